/*
 * Builds and tears down the shell's global world for GUI tests and benchmarks. The ShellWorld
 * constructor fills the container, the modules and the global objects in a fixed order, and the
 * destructor closes the project before it frees them. Open, Save and Close act on those globals
 * and then run Flush, so that posted tree messages have arrived when they return. The free
 * functions work on the same globals and need a living world, apart from those that make one or
 * prepare its start. RunOnLargeProject ties these together for a benchmark's main function.
 */
#include "ShellWorld.h"

#include "app/startup/MlrGlobalObjects.h"
#include "app/startup/TMlrCliInit.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrTopics.h"
#include "libs/common/MlrTables.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/core/MlrStringRes.h"
#include "libs/core/MlrWindowMessages.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/shell/MlrShellMessages.h"
#include "gui/shell/TfrmBase.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QDir>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>

namespace shelltest {

// The trees handle the topic change first, so the id recorded after it is the one they settled on.
// The trees pointer must be set before such a message arrives.
bool Owner::event(QEvent* e)
{
    if (mlr::TMlrMessageEvent::From(e, CM_TocFocusedNodeChanged)) {
        trees->TocFocusedNodeChanged();
        messages << QStringLiteral("toc:") + trees->FCurrentIdTopic;
        return true;
    }
    if (mlr::TMlrMessageEvent::From(e, CM_LibraryFilesDropped)) {
        messages << QStringLiteral("files");
        return true;
    }
    return QObject::event(e);
}

ShellWorld::ShellWorld() : ShellWorld(false) {}

// The string resources and the container come first because the later steps resolve from them.
// Globals are filled here, so two worlds must not live at the same time.
ShellWorld::ShellWorld(bool withMainWindow, const std::function<void()>& beforeWindow)
{
    mlr::InitializeUtils();
    mlr::InitializeStringRes();
    TMlrCliInit::BuildDiContainer();
    // Notifications are recorded, never shown: nothing may wait for a dialog.
    mlr::di::GlobalContainer().Resolve<IMlrCliOptionsGlobal>()->SetIsRunningFromCommandLine(true);
    // Runs after the command-line flag was set, so the callback can turn it off again, as a test
    // that wants real message boxes does.
    if (beforeWindow)
        beforeWindow();
    if (withMainWindow)
        winMain = new TwinMain();
    modGeneral = new TmodGeneral();
    // The connection is given the address of a member; the destructor's body frees the program's
    // objects before that member goes.
    modDataConnection = new TmodDataConnection(&loginPrompt);
    CreateGlobalObjects();
    // Tests the global and not the flag, so winMain must be null on entry for a world without a
    // main window.
    if (winMain) {
        trees = winMain->Trees();
    } else {
        trees = new TMlrContentTrees(&owner, &window);
        owner.trees = trees;
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(trees->tvToc);
        layout->addWidget(trees->tvKeywords);
        layout->addWidget(trees->tvLibrary);
        window.resize(900, 500);
        trees->Bind();
    }
    // The program's own pictures, so the screenshots show what a user sees.
    trees->NodeIcon = [](TMlrContentTree aTree, int anIndex) { return modGeneral ? modGeneral->TreeNodeIcon(aTree, anIndex) : QIcon(); };
    if (winMain)
        winMain->show();
    else
        window.show();
}

ShellWorld::~ShellWorld()
{
    Close();
    // Only trees made by this class are deleted here, while the window holding their widgets still
    // exists; otherwise they came from the main window.
    if (!winMain)
        delete trees;
    trees = nullptr;
    FreeProgramWorld();
}

bool ShellWorld::Open(const QString& aFile)
{
    const bool ok = modGeneral->OpenProject(aFile, true, false);
    Flush();
    return ok;
}

bool ShellWorld::Save()
{
    const bool ok = modGeneral->SaveCurrentProject();
    Flush();
    return ok;
}

void ShellWorld::Close()
{
    if (MlrProjects && !MlrProjects->GetProjectId().isEmpty()) {
        // The destructor comes through here too, and an exception leaving a destructor would end
        // the program, so a failed close is swallowed.
        try {
            MlrProjects->CloseProject();
        } catch (...) {
        }
    }
    Flush();
}

void ShellWorld::Flush()
{
    // Several rounds, because handling one event can set off work that is only ready in the next
    // round. It doesn't wait for longer timers.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QStringList ShellWorld::Errors() const
{
    // The history runs newest first, so prepending turns it round: errors C, B, A come out as A,
    // B, C.
    QStringList out;
    for (const auto& n : mlr::di::GlobalContainer().Resolve<IMlrCliServiceUserNotification>()->GetPastNotifications())
        if (n.DlgType == mtError)
            out.prepend(n.Msg);
    return out;
}

bool TypeIntoTopicCaption(TMlrContentTrees& aTrees, const QString& aTopicId, const QString& aText)
{
    const QModelIndex node = aTrees.Model(TMlrContentTree::Toc)->IndexOfId(aTopicId);
    aTrees.tvToc->scrollTo(node);
    aTrees.tvToc->edit(node);
    auto* editor = aTrees.tvToc->findChild<QLineEdit*>();
    // No editor exists when the edit didn't start, for instance because the id gave no valid node.
    // On success the text stays in the open editor, uncommitted.
    if (!editor)
        return false;
    editor->setText(aText);
    return true;
}

void MakeLargeProject(const QString& file)
{
    // Lives only for this function, so its world is gone before the caller makes one of its own on
    // the saved file.
    ShellWorld w;
    // A new project counts as never saved, so its first save goes through "save as": made
    // under a working name, it is saved as the benchmark's file without a dialog waiting.
    const QString working = QFileInfo(file).dir().filePath(QStringLiteral("making.mlr"));
    if (MlrProjects->NewProject(working).isEmpty())
        throw std::runtime_error("no project");
    // A leading tab puts a line one level below the chapter before it: "Chapter 7" is followed by
    // "\tSection 7.0" to "\tSection 7.2". That gives 5,000 × 4 = 20,000 lines.
    QStringList lines;
    for (int c = 0; c < 5000; ++c) {
        lines << QStringLiteral("Chapter %1").arg(c);
        for (int k = 0; k < 3; ++k)
            lines << QStringLiteral("\tSection %1.%2").arg(c).arg(k);
    }
    modDataConnection->BeginUpdateDataControls(AllDataCtrlGroups);
    MlrTopics->CreateMultipleTopics(lines, MlrTopics->GetProjectTopic());
    for (int k = 0; k < 5000; ++k)
        MlrKeywords->SetKeywordCaption(MlrKeywords->CreateKeyword(), QStringLiteral("keyword %1").arg(k));
    for (int i = 0; i < 2000; ++i)
        MlrLibraryItems->SetItemCaption(MlrLibraryItems->CreateItem(), QStringLiteral("Item %1").arg(i));
    modDataConnection->EndUpdateDataControls(AllDataCtrlGroups);
    mlr::forms::TMlrFileDialog::Runner() = [&](QFileDialog& d) {
        d.selectFile(file);
        return true;
    };
    const bool saved = w.Save();
    // The runner is global and holds a reference to the parameter, so it is cleared before the
    // function returns.
    mlr::forms::TMlrFileDialog::Runner() = {};
    // The name is compared as well, so a save that stayed under the working name counts as a
    // failure.
    if (!saved || MlrProjects->GetProjectName() != file)
        throw std::runtime_error("not saved");
}

namespace {
class CaptionedFrame : public TfrmBase {
public:
    explicit CaptionedFrame(const QString& aCaption) : FCaption(aCaption) {}
    QString Caption() const override { return FCaption; }

private:
    QString FCaption;
};
} // namespace

void InstallCaptionedFrames()
{
    // Overwrites the global pointers without freeing earlier frames, so call it before anything
    // else has filled them.
    frmWelcome = new CaptionedFrame(QStringLiteral("Welcome"));
    frmProjectOptions = new CaptionedFrame(QStringLiteral("Project options"));
    frmTopicEditor = new CaptionedFrame(QStringLiteral("Topic editor"));
}

int RunOnLargeProject(int argc, char** argv, const char* aProgram, const std::function<void(const QString& aFile)>& aBody)
{
    // Declared before the application, so the folder is removed only after the application is
    // gone.
    QTemporaryDir root;
    mlrtest::UsePrivateFolders(root.path());
    // Must be set before the QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8());
    QApplication app(argc, argv);
    const QString file = root.filePath(QStringLiteral("big.mlr"));
    try {
        MakeLargeProject(file);
        aBody(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", aProgram, e.what());
        return 1;
    }
    return 0;
}

QString TopicByCaption(const QString& aCaption)
{
    // The match is exact and case-sensitive; among equal captions the first in list order wins.
    for (const auto& t : MlrTopics->GetTopicList(true))
        if (t.Caption == aCaption)
            return t.Id;
    return {};
}

QString SampleCopy(const QString& aFolder)
{
    const QString copy = QDir(aFolder).filePath(QStringLiteral("sample.mlr"));
    return mlrtest::MakeSample(copy).exitCode == 0 ? copy : QString();
}

} // namespace shelltest
