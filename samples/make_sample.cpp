// make_sample [--force] FILE.mlr
//
// Writes the sample manual (samples/SampleManual.h) into a new project file through the
// program's services, data modules and global content objects, with the real project
// server library loaded from the program's folder. The project is made under a temporary
// name beside the target and moved into place once it is complete, so FILE is never left
// half-written; an existing FILE is refused unless --force, and a FILE that a running
// program has open (its lock is held) is never replaced.
//
// Exit code 0 when the file was written, 1 otherwise.

#include "platform/debuglog/QtMessages.h"
#include "samples/SampleManual.h"

#include "content/MlrContentObjects.h"
#include "content/TMlrProjects.h"
#include "core/IMlrCliOptions.h"
#include "core/IMlrCliOptionsSettings.h"
#include "core/IMlrCliServiceUserNotification.h"
#include "core/MlrStringRes.h"
#include "core/MlrWindowMessages.h"
#include "app/startup/MlrGlobalObjects.h"
#include "app/startup/TMlrCliInit.h"
#include "core/common/MlrException.h"
#include "core/common/MlrProjectFiles.h"
#include "core/common/MlrTables.h"
#include "core/common/MlrUtils.h"
#include "data/TmodDataConnection.h"
#include "platform/container/MlrContainer.h"
#include "server/TMlrFileLocking.h"
#include "shell/TmodGeneral.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>

namespace {

const char* const Usage = "Usage: make_sample [--force] FILE.mlr\n"
                          "Writes the sample project (a user guide of 50-odd topics with keywords, library items,\n"
                          "tags and one build of each kind) into FILE.\n"
                          "  -f, --force   replace FILE when it exists\n"
                          "  -h, --help    show this text\n";

struct Arguments {
    QString file;
    bool force = false;
    bool help = false;
    QString error;
};

Arguments ParseArguments(int argc, char* argv[])
{
    Arguments a;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (!optionsEnded && arg == QLatin1String("--"))
            optionsEnded = true;
        else if (!optionsEnded && (arg == QLatin1String("-f") || arg == QLatin1String("--force")))
            a.force = true;
        else if (!optionsEnded && (arg == QLatin1String("-h") || arg == QLatin1String("--help")))
            a.help = true;
        else if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1)
            a.error = QStringLiteral("unknown option \"%1\"").arg(arg);
        else if (a.file.isEmpty())
            a.file = arg;
        else
            a.error = QStringLiteral("more than one file given");
    }
    if (a.error.isEmpty() && !a.help && a.file.isEmpty())
        a.error = QStringLiteral("no file given");
    return a;
}

void Fail(const QString& aMessage) { std::fprintf(stderr, "make_sample: %s\n", qPrintable(aMessage)); }

// A name beside the target that nothing has: the project is made there first.
QString TemporarySibling(const QString& aTarget)
{
    const QFileInfo info(aTarget);
    for (int attempt = 0;; ++attempt) {
        const QString name = info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() +
                             QStringLiteral(".making-") + mlr::NewShortGuid(8) + QStringLiteral(".mlr");
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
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

// The services, data modules and global objects the content objects need, torn down in
// reverse order.
class ProgramWorld {
public:
    ProgramWorld()
    {
        mlr::InitializeUtils();
        mlr::InitializeStringRes();
        TMlrCliInit::BuildDiContainer();
        // Notifications go to the console: nothing here may wait for a dialog.
        mlr::di::GlobalContainer().Resolve<IMlrCliOptionsGlobal>()->SetIsRunningFromCommandLine(true);
        modGeneral = new TmodGeneral();
        modDataConnection = new TmodDataConnection();
        CreateGlobalObjects();
        auto settings = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>();
        m_places = settings->GetRecentPlaces();
        m_projects = settings->GetRecentProjects();
        m_httpPaths = settings->GetRecentHttpServerPaths();
    }
    ~ProgramWorld()
    {
        if (MlrProjects && !MlrProjects->GetProjectId().isEmpty()) {
            try {
                MlrProjects->CloseProject();
            } catch (...) {
            }
        }
        // Making the project under its temporary name put that name (and its folder) on
        // the user's recent lists; they are saved as they were before.
        try {
            auto settings = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>();
            settings->ClearRecentPlacesAndProjects();
            for (auto it = m_places.crbegin(); it != m_places.crend(); ++it)
                settings->AddRecentPlace(it->path);
            for (auto it = m_projects.crbegin(); it != m_projects.crend(); ++it)
                settings->AddRecentProject(it->path);
            for (auto it = m_httpPaths.crbegin(); it != m_httpPaths.crend(); ++it)
                settings->AddRecentHttpServerPaths(it->path);
        } catch (...) {
        }
        FreeGlobalObjects();
        delete modDataConnection;
        modDataConnection = nullptr;
        delete modGeneral;
        modGeneral = nullptr;
        mlr::di::GlobalContainer().Reset();
        mlr::ClearFormsAndFrames();
        mlr::FreeLanguageList();
        mlr::DeleteSessionTempDirectory();
    }
    // The error notifications raised so far (the content objects report some failures only
    // this way).
    QStringList Errors() const
    {
        QStringList errors;
        for (const auto& n : mlr::di::GlobalContainer().Resolve<IMlrCliServiceUserNotification>()->GetPastNotifications())
            if (n.DlgType == mtError)
                errors << n.Msg;
        return errors;
    }

private:
    TMlrCliOptionsSettingsRecentList m_places, m_projects, m_httpPaths;
};

// Makes the project under a temporary name and moves it to the target: over an existing
// one only when forced, and never over one whose lock is held.
int MakeSample(const QString& aTarget, bool aForce)
{
    mlr::server::TMlrFileLocking locks;
    if (aForce && !locks.Lock(aTarget)) {
        Fail(QStringLiteral("\"%1\" is open in another program (or its lock file can't be made)").arg(aTarget));
        return 1;
    }
    const QString temporary = TemporarySibling(aTarget);
    try {
        {
            ProgramWorld world;
            mlr::sample::WriteSampleProject(temporary);
            const QStringList errors = world.Errors();
            if (!errors.isEmpty())
                throw mlr::Exception(errors.join(QLatin1Char('\n')));
        }
        const QByteArray from = QFile::encodeName(temporary);
        const QByteArray to = QFile::encodeName(aTarget);
        const int moved = aForce ? ::rename(from.constData(), to.constData())
                                 : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (moved != 0)
            throw mlr::Exception(QStringLiteral("\"%1\" can't be written: %2").arg(aTarget, QString::fromLocal8Bit(std::strerror(errno))));
    } catch (const std::exception& e) {
        RemoveWithCompanions(temporary);
        Fail(mlr::ExceptionMessage(e));
        return 1;
    }
    locks.UnlockAll();
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt's own chatter (no desktop session, and the like) belongs in the debug log, as in
    // the program.
    mlr::debuglog::InstallQtMessageHandler();
    const Arguments args = ParseArguments(argc, argv);
    if (args.help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (!args.error.isEmpty()) {
        Fail(args.error);
        std::fputs(Usage, stderr);
        return 1;
    }
    const QFileInfo target(QDir::current().absoluteFilePath(args.file));
    if (target.isDir()) {
        Fail(QStringLiteral("\"%1\" is a folder").arg(args.file));
        return 1;
    }
    if ((target.exists() || target.isSymLink()) && !args.force) {
        Fail(QStringLiteral("\"%1\" already exists (--force replaces it)").arg(args.file));
        return 1;
    }
    if (!target.absoluteDir().exists()) {
        Fail(QStringLiteral("the folder of \"%1\" does not exist").arg(args.file));
        return 1;
    }

    // Pictures are drawn with Qt's painter; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Manulore"));
    const int result = MakeSample(target.absoluteFilePath(), args.force);
    if (result == 0)
        std::printf("Sample project written: %s\n", qPrintable(QDir::toNativeSeparators(target.absoluteFilePath())));
    return result;
}
