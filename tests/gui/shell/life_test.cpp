// The project life cycle of the action module through the real main window and project
// server library: what the user is asked and told (read from the notification history),
// which file dialogs appear, and what the project files hold afterwards (read back with
// sqlite3, md5sum and flock).
#include "LifeWorld.h"
#include "tests/gui/shell/ActionModuleRoles.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/shell/TMlrAction.h"
#include "gui/shell/TfrmBase.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/TwinWait.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <deque>
#include <optional>

// GoogleTest uses this overload to show a QString in a failure message. It has to be declared
// before the assertions and in the global namespace, where the lookup for QString finds it.
void PrintTo(const QString& s, std::ostream* os); // beside the trees' tests

using namespace shelltest;
using mlrtest::SqliteShell;

namespace {

// Compared as a whole, so the space before the question mark counts.
const QString kSaveFirst = "The current project has been modified. Do you want to save it first ?";

// Both values go in with one arg call, so a "%2" inside a file name would not be taken for a
// placeholder. An empty reason gives just the fixed beginning, which the text file case uses as a
// prefix.
QString CannotOpen(const QString& file, const QString& reason)
{
    return QStringLiteral("Manulore hasn't been able to open \"%1\". Error message: %2").arg(file, reason);
}

QString Md5(const QString& file)
{
    const auto r = mlrtest::RunProgram("md5sum", {file});
    // md5sum prints 32 hex digits and then the file name; the cut leaves the digits alone.
    return QString::fromLatin1(r.out.left(32));
}

using LifeCycle = LifeWorldTest;

// Goes through a table of files, each opened while the unmodified project a is open, and compares
// the result, the messages and whether a project is open afterwards. The plain text file comes
// last and apart, since the wording of its reason is not fixed here.
TEST_F(LifeCycle, OpeningAsksAndTellsByWhatTheServerFound)
{
    const QString a = MakeProject("a.mlr");
    const QString b = MakeProject("b.mlr");
    const QString tooOld = MakeProject("too-old.mlr");
    ASSERT_EQ(SqliteShell(tooOld, "UPDATE mlrmeta SET value = '4' WHERE key = 'SchemaVersion'"), "");
    const QString tooNew = MakeProject("too-new.mlr");
    // One above 5000, the version a migrated file holds in the migration test below.
    ASSERT_EQ(SqliteShell(tooNew, "UPDATE mlrmeta SET value = '5001' WHERE key = 'SchemaVersion'"), "");
    const QString locked = MakeProject("locked.mlr");
    const QString text = Path("x.mlr");
    {
        // The block ends the life of the QFile, which flushes and closes it before the project
        // library reads the file.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just some text\n");
    }
    // Another program holds the lock file.
    QProcess holder;
    // The lock file has the project's name with another extension: "locked.mlr" loses its last 4
    // characters and becomes "locked.lck". With -n, flock gives up at once if the lock is taken,
    // and sleep keeps it held while the cases run.
    holder.start("flock", {"-n", locked.chopped(4) + ".lck", "sleep", "60"});
    ASSERT_TRUE(holder.waitForStarted());
    // waitForStarted only says that the process runs, not that it has the lock yet. After the
    // pause, a flock that could not get the lock would have ended, so the Running check below also
    // shows that the lock is held.
    QTest::qWait(300);
    ASSERT_EQ(holder.state(), QProcess::Running);

    const QString oldText = "This project is too old to be opened with this version of Manulore. Please open it and save it using "
                            "Manulore version 4.9 to convert it first.";
    const QString lockedText = "This project is already opened by another software or instance of Manulore. Please close the "
                               "project first.";
    const QString newText = "This project can't be opened as it has been edited with a newer version of Manulore. Please use a "
                            "newer version of Manulore to open this project.";
    // One row of the table: the file to open, what OpenProject returns, and the messages expected
    // in their order. An empty list means that nothing may be asked or told.
    struct Case {
        const char* name;
        QString file;
        bool result;
        std::vector<Told> told;
    };
    // The rows with a help number expect a Help button beside OK; the row with -1 expects OK
    // alone.
    const std::vector<Case> cases = {
        {"unmodified project: no question", b, true, {}},
        {"version 4 to convert first", tooOld, false, {{CannotOpen(tooOld, oldText), mtError, OkHelp, 159}}},
        {"locked by another program", locked, false, {{CannotOpen(locked, lockedText), mtError, OkHelp, 158}}},
        {"schema newer than this program", tooNew, false, {{CannotOpen(tooNew, newText), mtError, Ok, -1}}},
    };
    for (const Case& c : cases) {
        // Opened anew in each round, because a failed case leaves nothing open. The mark is taken
        // after it, so whatever this open reports is not counted for the case.
        ASSERT_TRUE(modGeneral->OpenProject(a, true, false)) << c.name;
        const size_t mark = Mark();
        EXPECT_EQ(modGeneral->OpenProject(c.file, false, false), c.result) << c.name;
        const auto told = Since(mark);
        // Has to be an ASSERT: the loop below indexes both lists by the same i.
        ASSERT_EQ(told.size(), c.told.size()) << c.name;
        for (size_t i = 0; i < told.size(); ++i) {
            EXPECT_EQ(told[i].text, c.told[i].text) << c.name;
            EXPECT_EQ(told[i].type, c.told[i].type) << c.name;
            EXPECT_EQ(told[i].buttons, c.told[i].buttons) << c.name;
            EXPECT_EQ(told[i].help, c.told[i].help) << c.name;
        }
        // A failed open leaves no project open: the one before was closed first.
        EXPECT_EQ(IsOpen(), c.result) << c.name;
    }
    holder.kill();
    holder.waitForFinished();

    // A text file: the server's own reason in the frame.
    const size_t mark = Mark();
    EXPECT_FALSE(modGeneral->OpenProject(text, true, false));
    const auto told = Since(mark);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].text.startsWith(CannotOpen(text, ""))) << told[0].text.toStdString();
    // The reason is the server's own, so only its presence is checked: more than 5 characters have
    // to follow the fixed beginning.
    EXPECT_GT(told[0].text.size(), CannotOpen(text, "").size() + 5);
    EXPECT_EQ(told[0].type, mtError);
}

// Runs the open command three times in one session: cancelled at the question, carried through to
// another file, and cancelled in the dialog. The order matters, because the second run uses up the
// first-dialog state that the first run must leave alone.
TEST_F(LifeCycle, OpenCommandAsksBeforeTheDialogAndStartsInTheProjectsFolderOnce)
{
    const QString a = MakeProject("a.mlr");
    const QString b = MakeProject("b.mlr");
    auto settings = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>();
    settings->SetProjectsUserPath(dir.path());

    // Modified, and Cancel: no dialog.
    ASSERT_TRUE(modGeneral->OpenProject(a, true, false));
    Modify();
    // Sets the buttons that the next message boxes are answered with; here one question is
    // expected and it gets Cancel.
    boxes->answers = {QMessageBox::Cancel};
    size_t mark = Mark();
    Run("actnOpen");
    // The list of shown dialogs is still empty, so Cancel ended the command before any dialog came
    // up.
    EXPECT_EQ(shownDialogs, QStringList());
    ASSERT_EQ(Since(mark).size(), 1u);
    EXPECT_EQ(Since(mark)[0].text, kSaveFirst);
    EXPECT_EQ(Since(mark)[0].buttons, MlrButton(mbYes) | MlrButton(mbNo) | MlrButton(mbCancel));
    EXPECT_EQ(MlrProjects->GetProjectName(), a);
    EXPECT_TRUE(MlrProjects->GetProjectModified());
    EXPECT_TRUE(modGeneral->FirstOpenSaveInSession()) << "no dialog used it";

    // No: one question, then the dialog in the projects folder, and b opens unsaved a.
    boxes->answers = {QMessageBox::No};
    // The file that the next dialog is answered with. std::nullopt in its place, as further down,
    // stands for a dialog the user cancels.
    chosenFiles = {b};
    mark = Mark();
    Run("actnOpen");
    EXPECT_EQ(Since(mark).size(), 1u) << "asked once";
    // The list holds the folder each dialog started in. Both paths are compared in absolute form.
    EXPECT_EQ(shownDialogs, QStringList{QDir(dir.path()).absolutePath()});
    EXPECT_EQ(MlrProjects->GetProjectName(), b);
    // The sqlite3 shell can read a now because opening b closed it. The count of 0 shows that
    // answering No dropped the changed caption.
    EXPECT_EQ(SqliteShell(a, "SELECT count(*) FROM topics WHERE caption = 'Changed'"), "0");
    EXPECT_EQ(modGeneral->OpenDialog.Filter, "") << "the dialog's own settings come back";
    EXPECT_EQ(modGeneral->OpenDialog.DefaultExt, "");
    EXPECT_FALSE(modGeneral->FirstOpenSaveInSession());

    // Later dialogs start in the last open/save folder.
    chosenFiles = {std::nullopt};
    // Project b is unmodified, so no question comes first and no answer has to be prepared.
    Run("actnOpen");
    ASSERT_EQ(shownDialogs.size(), 2);
    // The list has grown over the whole test, so index 1 is this dialog and index 0 the one that
    // started in the projects folder.
    EXPECT_EQ(QDir(shownDialogs[1]).absolutePath(), QDir(settings->GetLastProjectOpenSavePath()).absolutePath());
}

// Opens the same version 4 file twice. No must leave it at version 4, which the second half needs
// as its starting point; Yes must end with the project open and the file at version 5000.
TEST_F(LifeCycle, MigrationNoLeavesNothingOpenAndYesOpensItMigrated)
{
    const QString v4 = Path("old.mlr");
    // The old project is built from an SQL script by the sqlite3 program, so the test does not
    // depend on this program being able to write the old format.
    const auto made = mlrtest::RunProgram("sqlite3", {v4, ".read " + QDir(mlrtest::SourceDir()).filePath("tests/gui/shell/fixtures/v4-project.sql")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString question = "This project can't be opened because it needs a migration first. Migrate this project to the newer "
                             "Manulore file format ? This action can't be undone.";

    boxes->answers = {QMessageBox::No};
    size_t mark = Mark();
    EXPECT_FALSE(modGeneral->OpenProject(v4, false, false));
    // A migration would start from the message loop, so the queued events are run before checking
    // that No started none.
    ShellWorld::Flush();
    ASSERT_EQ(Since(mark).size(), 1u);
    EXPECT_EQ(Since(mark)[0].text, question);
    EXPECT_EQ(Since(mark)[0].type, mtConfirmation);
    EXPECT_EQ(Since(mark)[0].buttons, YesNo);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(SqliteShell(v4, "SELECT value FROM mlrmeta WHERE key = 'SchemaVersion'"), "4");

    // Yes: the main window migrates it under the wait window, from the message loop.
    QString waitTitle;
    // Notes the title of the wait window at the moment it is shown. The window comes and goes
    // within one Flush, so the test can't look at it afterwards. The filter sits on the
    // application and so sees the events of all objects; returning false lets each event go on to
    // its receiver.
    struct WaitSpy : QObject {
        QString* title;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                if (auto* wait = qobject_cast<TwinWait*>(o))
                    *title = wait->lblTitle->text();
            return false;
        }
    } spy;
    spy.title = &waitTitle;
    qApp->installEventFilter(&spy);
    boxes->answers = {QMessageBox::Yes};
    // Yes works in two steps: this call still returns false with nothing open, and the migration
    // and the second open happen when Flush runs the message loop.
    EXPECT_FALSE(modGeneral->OpenProject(v4, false, false)) << "the failed open returns first";
    EXPECT_FALSE(IsOpen());
    ShellWorld::Flush();
    qApp->removeEventFilter(&spy);
    EXPECT_EQ(waitTitle, "Migrating project");
    EXPECT_EQ(winWait, nullptr) << "the wait window is gone";
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(MlrProjects->GetProjectName(), v4);
    EXPECT_FALSE(TopicByCaption("Intro").isEmpty());
    MlrProjects->CloseProject(); // the server holds the file in exclusive mode while it is open
    // Was 4 after the answer No; the migration has raised it to 5000 in the same file.
    EXPECT_EQ(SqliteShell(v4, "SELECT value FROM mlrmeta WHERE key = 'SchemaVersion'"), "5000");
}

// Tries save as on the open file under three names, then on another existing file with Cancel and
// with Yes. The change made at the start stays pending through all refusals, so the last save has
// something to carry over.
TEST_F(LifeCycle, SaveAsRefusesTheOpenFileAndAsksBeforeReplacing)
{
    const QString a = MakeProject("a.mlr");
    const QString other = MakeProject("other.mlr");
    const QString link = Path("link.mlr");
    // On Unix this makes a symbolic link, a second name that leads to the same file as a.
    ASSERT_TRUE(QFile::link(a, link));
    ASSERT_TRUE(modGeneral->OpenProject(a, true, false));
    Modify();
    const QString same = "It is not possible to save as the same opened file. Please specify another file name to save to.";
    // Three spellings of one file: its own path, the link, and a way through a subfolder and back.
    // Comparing the names as text would catch only the first.
    for (const QString& target : {a, link, Path("sub/../a.mlr")}) {
        // The folder has to exist, because the system resolves "sub/.." only through a real
        // folder.
        QDir(dir.path()).mkpath("sub");
        chosenFiles = {target};
        const size_t mark = Mark();
        EXPECT_FALSE(modGeneral->SaveCurrentProjectAs()) << target.toStdString();
        ASSERT_EQ(Since(mark).size(), 1u);
        EXPECT_EQ(Since(mark)[0].text, same);
        EXPECT_EQ(Since(mark)[0].type, mtError);
    }
    // A refused save must not count as a save: the project still has its change waiting.
    EXPECT_TRUE(MlrProjects->GetProjectModified());

    // An existing file: Cancel leaves it as it was, Yes replaces it.
    const QString before = Md5(other);
    const QString overwrite = "The file you are trying to save to already exists. Do you want to overwrite this file ? All information "
                              "contained in it will be lost.";
    boxes->answers = {QMessageBox::Cancel};
    chosenFiles = {other};
    size_t mark = Mark();
    EXPECT_FALSE(modGeneral->SaveCurrentProjectAs());
    ASSERT_EQ(Since(mark).size(), 1u);
    EXPECT_EQ(Since(mark)[0].text, overwrite);
    EXPECT_EQ(Since(mark)[0].buttons, MlrButton(mbYes) | MlrButton(mbCancel));
    EXPECT_EQ(Md5(other), before);
    EXPECT_EQ(MlrProjects->GetProjectName(), a);

    boxes->answers = {QMessageBox::Yes};
    chosenFiles = {other};
    EXPECT_TRUE(modGeneral->SaveCurrentProjectAs());
    EXPECT_NE(Md5(other), before);
    // After a save as, the new file is the open project and a has been let go, which is why the
    // shell can read a at the end.
    EXPECT_EQ(MlrProjects->GetProjectName(), other);
    EXPECT_FALSE(MlrProjects->GetProjectModified());
    EXPECT_EQ(modGeneral->SaveDialog.Filter, "");
    MlrProjects->CloseProject(); // the server holds the file in exclusive mode while it is open
    EXPECT_EQ(SqliteShell(other, "SELECT count(*) FROM topics WHERE caption = 'Changed'"), "1") << "the pending change went in";
    EXPECT_EQ(SqliteShell(a, "SELECT count(*) FROM topics WHERE caption = 'Changed'"), "0") << "the old file keeps its state";
}

// Follows one new project through a cancelled save, a window close that is called off, and a close
// that discards it. Each step needs the project the step before has left open and unsaved.
TEST_F(LifeCycle, ANewProjectStaysUnsavedWhenItsSaveAsIsCancelled)
{
    modGeneral->SetNewProjectWindow(nullptr); // without the window: an empty project
    Run("actnNewProject");
    ASSERT_TRUE(IsOpen());
    EXPECT_TRUE(MlrProjects->GetProjectNeverSaved());
    // A project that was never saved counts as modified from the start, without any edit, and this
    // is what leads to the save question below.
    EXPECT_TRUE(MlrProjects->GetProjectModified());
    // The enabled states are refreshed by this call, so it has to come before they are read, here
    // and after the close.
    modGeneral->UpdateActions();
    EXPECT_TRUE(modGeneral->FindAction("actnSave")->isEnabled());

    // "Save" goes through save as; cancelled, nothing changes.
    chosenFiles = {std::nullopt};
    Run("actnSave");
    EXPECT_EQ(shownDialogs.size(), 1);
    EXPECT_TRUE(MlrProjects->GetProjectNeverSaved());
    EXPECT_TRUE(MlrProjects->GetProjectModified());

    // Closing the window: Yes, then a cancelled save as, keeps the window and the project.
    boxes->answers = {QMessageBox::Yes};
    chosenFiles = {std::nullopt};
    const size_t mark = Mark();
    // close() returns false when the window refuses. The chain is question, Yes, save as,
    // cancelled dialog, and the cancel has to travel all the way back so that the project is not
    // lost.
    EXPECT_FALSE(winMain->close());
    EXPECT_TRUE(winMain->isVisible());
    EXPECT_TRUE(IsOpen());
    ASSERT_EQ(Since(mark).size(), 1u);
    EXPECT_EQ(Since(mark)[0].text, kSaveFirst);

    // "Close" with No discards it.
    boxes->answers = {QMessageBox::No};
    Run("actnClose");
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(winMain->CurrentFrame(), frmWelcome);
    modGeneral->UpdateActions();
    // These four need an open project; the three after them have to work without one.
    for (const char* name : {"actnSave", "actnSaveAs", "actnClose", "actnVacuumProject"})
        EXPECT_FALSE(modGeneral->FindAction(name)->isEnabled()) << name;
    for (const char* name : {"actnNewProject", "actnOpen", "actnExit"})
        EXPECT_TRUE(modGeneral->FindAction(name)->isEnabled()) << name;
}

// Replaces the window with a function that returns a ready answer, and changes that function for
// each button. What the command makes of an answer is read from the saved file.
TEST_F(LifeCycle, NewProjectsByTheWindowsButtons)
{
    // "Create empty project".
    NewProjectWindowStandIn window([] {
        TmodGeneral::TMlrNewProjectAnswer a;
        a.button = TmodGeneral::TMlrNewProjectAnswer::CreateEmptyProject;
        a.Title = "ignored";
        return a;
    });
    Run("actnNewProject");
    const QString empty = Path("empty.mlr");
    chosenFiles = {empty};
    ASSERT_TRUE(modGeneral->SaveCurrentProjectAs());
    MlrProjects->CloseProject(); // the server holds the file in exclusive mode while it is open
    EXPECT_EQ(SqliteShell(empty, "SELECT language FROM projects"), "1033");
    EXPECT_EQ(SqliteShell(empty, "SELECT count(*) FROM topics"), "1") << "only the project topic";
    // No topic is set as the default in an empty project; ifnull turns a NULL into the empty text
    // compared here.
    EXPECT_EQ(SqliteShell(empty, "SELECT ifnull(iddefaulttopic, '') FROM projects"), "");

    // "Create project" with a title, a language and two levels of topics; after the save
    // question (the project is saved: none).
    window.answer = [] {
        TmodGeneral::TMlrNewProjectAnswer a;
        a.button = TmodGeneral::TMlrNewProjectAnswer::CreateProject;
        a.Title = "Handbook";
        a.LanguageId = 1036;
        // A leading tab puts a topic one level down. "Setup" goes under "Intro", the line above
        // it, and "Reference" without a tab goes back to the top level under the title.
        a.Topics = {"Intro", "\tSetup", "Reference"};
        return a;
    };
    Run("actnNewProject");
    const QString made = Path("made.mlr");
    chosenFiles = {made};
    ASSERT_TRUE(modGeneral->SaveCurrentProjectAs());
    MlrProjects->CloseProject();
    EXPECT_EQ(SqliteShell(made, "SELECT language FROM projects"), "1036");
    // Joins each topic with its parent and prints "child<parent". "Handbook" has no parent, so it
    // appears only on the right-hand side. ORDER BY fixes the order of the rows for the
    // comparison.
    EXPECT_EQ(SqliteShell(made, "SELECT t.caption || '<' || p.caption FROM topics t JOIN topics p ON p.idtopics = t.idparent "
                                "ORDER BY t.caption"),
              "Intro<Handbook\nReference<Handbook\nSetup<Intro");
    // The first topic of the list has become the project's default topic.
    EXPECT_EQ(SqliteShell(made, "SELECT t.caption FROM projects p JOIN topics t ON t.idtopics = p.iddefaulttopic"), "Intro");

    // Cancel: nothing new.
    ASSERT_TRUE(modGeneral->OpenProject(made, true, false));
    // An answer with nothing filled in counts as Cancel, so the project that was open has to stay
    // open.
    window.answer = [] { return TmodGeneral::TMlrNewProjectAnswer(); };
    Run("actnNewProject");
    EXPECT_EQ(MlrProjects->GetProjectName(), made);
}

// Runs the command with No and then with Yes: No ends it after the question, Yes adds a second
// message once the work is done.
TEST_F(LifeCycle, VacuumAsksThenTellsAndLeavesASoundFile)
{
    const QString a = MakeProject("a.mlr");
    ASSERT_TRUE(modGeneral->OpenProject(a, true, false));
    // No: nothing more.
    boxes->answers = {QMessageBox::No};
    size_t mark = Mark();
    Run("actnVacuumProject");
    ASSERT_EQ(Since(mark).size(), 1u);
    EXPECT_EQ(Since(mark)[0].buttons, YesNo);

    boxes->answers = {QMessageBox::Yes};
    mark = Mark();
    Run("actnVacuumProject");
    const auto told = Since(mark);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].text, "This will rebuild and repack the currently opened project to minimize its file size. This can take some "
                            "time based on the project size. Do you want to continue?");
    EXPECT_EQ(told[1].text, "The project has been successfully vacuumed.");
    EXPECT_EQ(told[1].type, mtInformation);
    EXPECT_EQ(told[1].buttons, Ok);
    MlrProjects->CloseProject();
    // SQLite answers "ok" here when it finds no damage. The project has to be closed first, or the
    // shell could not read the file.
    EXPECT_EQ(SqliteShell(a, "PRAGMA integrity_check"), "ok");
}

} // namespace
