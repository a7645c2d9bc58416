/*
 * Runs a project-writing callback inside a temporarily built program environment and puts the
 * finished file in place. MakeProjectFile checks the target, takes its lock when replacing is
 * allowed, and picks a temporary name in the same folder. It then creates a ProgramWorld, calls
 * the writer and collects the error notifications. The world is torn down before the rename, so
 * the project is closed by the time its file is moved. A standard exception on the way removes the
 * temporary files and becomes a printed message with exit code 1.
 */
#include "app/samples/ProjectMaker.h"

#include "app/startup/MlrGlobalObjects.h"
#include "app/startup/TMlrCliInit.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/core/MlrStringRes.h"
#include "libs/core/MlrWindowMessages.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrProjectFiles.h"
#include "libs/common/MlrTables.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/server/TMlrFileLocking.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/editorframe/TfrmTopicEditor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>

namespace mlr::sample {

void ToolFailure(const char* aTool, const QString& aMessage) { std::fprintf(stderr, "%s: %s\n", aTool, qPrintable(aMessage)); }

// The order matters: the container is built before anything is resolved from it, and the global
// content objects come after the data modules.
ProgramWorld::ProgramWorld(bool withMainWindow)
{
    mlr::InitializeUtils();
    mlr::InitializeStringRes();
    TMlrCliInit::BuildDiContainer();
    // Notifications go to the console: nothing here may wait for a dialog.
    mlr::di::GlobalContainer().Resolve<IMlrCliOptionsGlobal>()->SetIsRunningFromCommandLine(true);
    if (withMainWindow) {
        frmTopicEditor = CreateTopicEditorFrame();
        winMain = new TwinMain();
    }
    modGeneral = new TmodGeneral();
    modDataConnection = new TmodDataConnection();
    CreateGlobalObjects();
    auto settings = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>();
    // Copied before any project is made, so the destructor can put back the lists as they were at
    // this point.
    m_places = settings->GetRecentPlaces();
    m_projects = settings->GetRecentProjects();
    m_httpPaths = settings->GetRecentHttpServerPaths();
}

ProgramWorld::~ProgramWorld()
{
    // A writer that closed its project leaves an empty id here; this covers one that stopped
    // halfway. Exceptions are swallowed because one leaving a destructor would end the program.
    if (MlrProjects && !MlrProjects->GetProjectId().isEmpty()) {
        try {
            MlrProjects->CloseProject();
        } catch (...) {
        }
    }
    // Making the project under its temporary name put that name (and its folder) on the
    // user's recent lists; they are saved as they were before.
    try {
        auto settings = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>();
        settings->ClearRecentPlacesAndProjects();
        // The lists are walked from the end, so the entry that was first is added last.
        for (auto it = m_places.crbegin(); it != m_places.crend(); ++it)
            settings->AddRecentPlace(it->path);
        for (auto it = m_projects.crbegin(); it != m_projects.crend(); ++it)
            settings->AddRecentProject(it->path);
        for (auto it = m_httpPaths.crbegin(); it != m_httpPaths.crend(); ++it)
            settings->AddRecentHttpServerPaths(it->path);
    } catch (...) {
    }
    FreeProgramWorld();
    mlr::DeleteSessionTempDirectory();
}

QStringList ProgramWorld::Errors() const
{
    QStringList errors;
    // Only notifications of type mtError count; warnings and information don't fail a run.
    for (const auto& n : mlr::di::GlobalContainer().Resolve<IMlrCliServiceUserNotification>()->GetPastNotifications())
        if (n.DlgType == mtError)
            errors << n.Msg;
    return errors;
}

bool ToolArgumentsHandled(const char* aTool, const char* aUsage, bool aHelp, const QString& anError, int& anExitCode)
{
    // Help wins over a command line error. When neither applies, anExitCode is left untouched and
    // the tool carries on.
    if (aHelp) {
        std::fputs(aUsage, stdout);
        anExitCode = 0;
        return true;
    }
    if (!anError.isEmpty()) {
        ToolFailure(aTool, anError);
        std::fputs(aUsage, stderr);
        anExitCode = 1;
        return true;
    }
    return false;
}

namespace {

// A name beside the target that nothing has: the project is made there first.
QString TemporarySibling(const QString& aTarget)
{
    // "/d/Guide.mlr" gives "/d/.Guide.making-", eight generated characters and ".mlr". Staying in
    // the target's folder lets a plain rename move the file.
    const QFileInfo info(aTarget);
    for (int attempt = 0;; ++attempt) {
        const QString name = info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() +
                             QStringLiteral(".making-") + mlr::NewShortGuid(8) + QStringLiteral(".mlr");
        // exists() follows symbolic links and is false for one that points nowhere, so links are
        // tested separately.
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
        // Attempts count from 0, so twelve names are tried before giving up.
        if (attempt > 10)
            throw mlr::Exception(QStringLiteral("No temporary name is free beside \"%1\"").arg(aTarget));
    }
}

// The temporary project and everything SQLite and the server made beside it.
void RemoveWithCompanions(const QString& aProject)
{
    for (const QString& file : mlr::ProjectCompanionFiles(aProject))
        if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
            QFile::remove(file);
}

} // namespace

// Makes the project under a temporary name and moves it to the target: over an existing
// one only when forced, and never over one whose lock is held.
int MakeProjectFile(const char* aTool, const QString& aFile, bool aForce, const std::function<void(const QString&)>& aWrite)
{
    const QFileInfo info(QDir::current().absoluteFilePath(aFile));
    if (info.isDir()) {
        ToolFailure(aTool, QStringLiteral("\"%1\" is a folder").arg(aFile));
        return 1;
    }
    if ((info.exists() || info.isSymLink()) && !aForce) {
        ToolFailure(aTool, QStringLiteral("\"%1\" already exists (--force replaces it)").arg(aFile));
        return 1;
    }
    if (!info.absoluteDir().exists()) {
        ToolFailure(aTool, QStringLiteral("the folder of \"%1\" does not exist").arg(aFile));
        return 1;
    }
    const QString aTarget = info.absoluteFilePath();
    mlr::server::TMlrFileLocking locks;
    // Taken before anything is written and held until after the rename, so a target in use is
    // refused early and can't be locked by another program in between.
    if (aForce && !locks.Lock(aTarget)) {
        ToolFailure(aTool, QStringLiteral("\"%1\" is open in another program (or its lock file can't be made)").arg(aTarget));
        return 1;
    }
    const QString temporary = TemporarySibling(aTarget);
    try {
        {
            // This inner block ends the world before the rename. On an exception the world is gone
            // before the catch block too, so the project is closed when its files are removed.
            ProgramWorld world;
            aWrite(temporary);
            // Read while the world still exists, because the notifications come from its service
            // container.
            const QStringList errors = world.Errors();
            if (!errors.isEmpty())
                throw mlr::Exception(errors.join(QLatin1Char('\n')));
        }
        const QByteArray from = QFile::encodeName(temporary);
        const QByteArray to = QFile::encodeName(aTarget);
        // rename replaces the old target in one step. Without force, RENAME_NOREPLACE makes the
        // move fail if a file has appeared under that name since the check above.
        const int moved = aForce ? ::rename(from.constData(), to.constData())
                                 : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (moved != 0)
            throw mlr::Exception(QStringLiteral("\"%1\" can't be written: %2").arg(aTarget, QString::fromLocal8Bit(std::strerror(errno))));
    } catch (const std::exception& e) {
        RemoveWithCompanions(temporary);
        ToolFailure(aTool, mlr::ExceptionMessage(e));
        return 1;
    }
    locks.UnlockAll();
    return 0;
}

} // namespace mlr::sample
