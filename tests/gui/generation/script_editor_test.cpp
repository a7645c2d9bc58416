// The script editor window on the sample project opened through the real project server
// library: template-edit names, building and running scripts against the project (read back
// with sqlite3), saving and loading through the shared dialogs, the scripts gallery.
#include "GenWindowWorld.h"

#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/data/TmodDataConnection.h"
#include "gui/generation/TwinScriptEditor.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/shell/TMlrAction.h"
#include "gui/shell/TmodGeneral.h"
#include "tests/gui/shell/ShellWorld.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestSupport.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using mlr::forms::TMlrFileDialog;

// The first row sqlite3 prints for the query, read from a copy of the open project.
QString Sql(const QString& aFile, const QString& aQuery) { return genwintest::Sql(aFile, aQuery).value(0); }

// Copies the rows from top to bottom, so the result can still be compared after a later build or
// run has refilled the list.
QStringList Lines(const QListWidget* aList)
{
    QStringList out;
    for (int i = 0; i < aList->count(); ++i)
        out << aList->item(i)->text();
    return out;
}

// Makes the parent folders first. A failed mkpath isn't checked by itself: it shows up as a failed
// open and so as false. A short write, or the -1 of a failed one, doesn't match the size and gives
// false too.
bool WriteFile(const QString& aPath, const QByteArray& aBytes)
{
    QDir().mkpath(QFileInfo(aPath).path());
    QFile f(aPath);
    return f.open(QIODevice::WriteOnly) && f.write(aBytes) == aBytes.size();
}

// Opens a fresh copy of the sample project for each test and puts a script editor window on it.
// Tests act through the window's own actions, buttons and editor, then read the message list, the
// recorded questions, the errors kept by the world, or the saved project file. File dialogs are
// answered by a runner that the test installs, and the save question by the answer field.
class ScriptEditorTest : public mlrtest::RealLibraryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = shelltest::SampleCopy(dir.path());
        ASSERT_FALSE(file.isEmpty()) << "no sample";
        ASSERT_TRUE(world.Open(file)) << world.Errors().join("\n").toStdString();
        settings = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>();
        // Points the user scripts folder into the temporary directory, so the tests don't touch
        // the real one of whoever runs them.
        settings->SetScriptsUserPath(dir.filePath("user-scripts"));
        QDir().mkpath(dir.filePath("user-scripts"));
        // The editor borrows the program's shared dialogs, so the hooks are set before the window
        // is created.
        ScriptEditorHooks().openDialog = &modGeneral->OpenDialog;
        ScriptEditorHooks().saveDialog = &modGeneral->SaveDialog;
        win = std::make_unique<TwinScriptEditor>();
        // Replaces the question box, which would wait for a user, with a recorder that returns the
        // current answer.
        win->Presenter().AskSave = [this](const QString& q) {
            questions << q;
            return answer;
        };
    }
    void TearDown() override
    {
        // The runner usually captures locals of the test body by reference, and those are gone by
        // now. The window goes before the hooks are reset, so it doesn't outlive the dialogs it
        // was given.
        TMlrFileDialog::Runner() = nullptr;
        win.reset();
        ScriptEditorHooks() = TwinScriptEditorHooks();
    }
    void ShowStandAlone()
    {
        win->show();
        shelltest::ShellWorld::Flush();
    }
    // The editor's text as typed by the user: the editor is then modified.
    void Type(const QString& aText)
    {
        win->synEditor->selectAll();
        win->synEditor->replaceSelectedText(aText);
    }
    // Replaces the whole script, runs it through the action and returns the complete message list,
    // which includes the lines of the build that comes before the run.
    QStringList Run(const QString& aScript)
    {
        win->synEditor->setText(aScript);
        win->actnScriptRun->trigger();
        return Lines(win->lbDebug);
    }
    QString Shot(const QString& aName)
    {
        // Lets pending layout and paint events finish first, so the picture shows the state the
        // test has just set.
        shelltest::ShellWorld::Flush();
        return mlrtest::SaveArtifact(win->grab().toImage(), aName);
    }

    // Declared first and so destroyed last: the folder is removed after the world that has the
    // project open in it.
    QTemporaryDir dir;
    QString file;
    shelltest::ShellWorld world;
    std::shared_ptr<IMlrCliOptionsSettings> settings;
    std::unique_ptr<TwinScriptEditor> win;
    QStringList questions;
    int answer = mrCancel;
};

// --- template-edit mode

struct NameCase {
    const char* name;
    bool withSave;       // closed with "Save" (else "Close")
    const char* refusal; // the start of the error shown, nullptr when accepted
};

// EditTemplateScript blocks until the window closes, so each case does its typing and clicking
// from a timer that fires inside that call. The name and content are in-out arguments, and the
// test checks that they change on an accepted Save and stay as they were otherwise.
TEST_F(ScriptEditorTest, TemplateEditNamesAreCheckedOnlyWhenClosingWithSave)
{
    // The name ".." has no ".pas." and gets that message, while "../x.pas.html" has it and is
    // refused for its characters. The last row shows that Close accepts even an empty name,
    // because it checks nothing.
    const NameCase cases[] = {
        {"", true, "The script's name is empty."},
        {"used.pas.html", true, "The script's name is already used by another script."},
        {"script.html.pas", true, "The script's name must include \".pas.\" before the extension."},
        {"../x.pas.html", true, "The script's name contains characters that are not allowed in file names."},
        {"..", true, "The script's name must include"},
        {"script.pas.html", true, nullptr},
        {"", false, nullptr},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.withSave ? " / Save" : " / Close"));
        QString name = QStringLiteral("page.pas.html");
        QString content = QStringLiteral("<p><%= 1 + 1 %></p>");
        // The world collects errors over all the cases, so the count taken here lets the checks
        // below look at this case's errors alone.
        const int errorsBefore = world.Errors().size();
        bool refusedStayedOpen = false;
        // Queued before the blocking call below and run once its event loop starts. The captures
        // by reference are valid because the call returns within the same pass of the loop.
        QTimer::singleShot(0, [&] {
            EXPECT_EQ(win->edScriptName->text(), "page.pas.html");
            EXPECT_EQ(win->synEditor->text(), content);
            win->edScriptName->setText(QString::fromUtf8(c.name));
            win->synEditor->append(QStringLiteral("\n<p>more</p>"));
            (c.withSave ? win->btnSave : win->btnClose)->click();
            // A refused Save leaves the window open, so it has to be closed here or
            // EditTemplateScript wouldn't return.
            if (c.refusal) {
                refusedStayedOpen = win->isVisible();
                win->btnClose->click();
            }
        });
        const int result = win->EditTemplateScript(name, content, [](const QString& n) { return n != "used.pas.html"; });
        const QStringList errors = world.Errors().mid(errorsBefore);
        if (c.refusal) {
            EXPECT_TRUE(refusedStayedOpen);
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].startsWith(QString::fromUtf8(c.refusal))) << errors[0].toStdString();
        } else {
            EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        }
        // Name and content come back together or not at all. In the accepted case the content is
        // the old text plus the appended line; in the others both keep the values they were given.
        if (c.withSave && !c.refusal) {
            EXPECT_EQ(result, QDialog::Accepted);
            EXPECT_EQ(name, "script.pas.html");
            EXPECT_EQ(content, "<p><%= 1 + 1 %></p>\n<p>more</p>");
        } else {
            EXPECT_EQ(result, QDialog::Rejected);
            EXPECT_EQ(name, "page.pas.html");
            EXPECT_EQ(content, "<p><%= 1 + 1 %></p>");
        }
        EXPECT_FALSE(win->Presenter().TemplateEditMode()) << "closing ends the mode";
    }
    EXPECT_TRUE(questions.isEmpty()) << "template-edit mode asks nothing";
}

// All checks on the open window are made from the timer, while EditTemplateScript is blocked. What
// the build and the name box showed is kept in locals and compared after the call has returned.
TEST_F(ScriptEditorTest, TemplateEditModeShowsTheNameBoxAndHidesTheFileCommands)
{
    QString name = QStringLiteral("index.pas.html");
    QString content = QStringLiteral("<html><% var i: Integer; %>\n<ul><% for i := 1 to 3 do begin %><li><%= i %></li><% end; %></ul>\n</html>\n");
    QString tip, shot;
    QStringList built;
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(win->LexerLanguage(), "HTML");
        EXPECT_TRUE(win->edScriptName->isVisible());
        EXPECT_TRUE(win->btnSave->isVisible());
        // The expression is false only when the action is both disabled and hidden; a hidden
        // action that stayed enabled could still be reached by its shortcut.
        for (QAction* a : {win->actnScriptNew, win->actnScriptLoad, win->actnScriptSave, win->actnScriptRun})
            EXPECT_FALSE(a->isEnabled() || a->isVisible()) << a->objectName().toStdString();
        EXPECT_TRUE(win->actnScriptBuild->isEnabled());
        EXPECT_FALSE(win->synEditor->isModified());
        int line = 0, col = 0;
        win->synEditor->getCursorPosition(&line, &col);
        EXPECT_EQ(line, 0);
        EXPECT_EQ(col, 0);
        // The page compiles as a page under its own name.
        win->actnScriptBuild->trigger();
        built = Lines(win->lbDebug);
        // The box validates as it is typed in.
        win->edScriptName->setText("  index.html.pas ");
        tip = win->edScriptName->toolTip();
        // A valid name has to clear the tooltip left by the refused one, or the box would go on
        // showing an old error.
        win->edScriptName->setText("index.pas.html");
        EXPECT_EQ(win->edScriptName->toolTip(), "");
        // Puts a refused name back so that the picture shows the box in its error state. Close
        // then works all the same, since it doesn't check the name.
        win->edScriptName->setText("index.html.pas");
        shot = Shot("script_editor_template_mode");
        win->btnClose->click();
    });
    win->EditTemplateScript(name, content, [](const QString&) { return true; });
    EXPECT_EQ(built, (QStringList{"[Info] Building...", "[Info] Done."}));
    EXPECT_TRUE(tip.startsWith("The script's name must include \".pas.\"")) << tip.toStdString();
    EXPECT_FALSE(shot.isEmpty());
}

// --- stand-alone: new, build, run

TEST_F(ScriptEditorTest, StandAloneStartsWithANewPascalScript)
{
    ShowStandAlone();
    EXPECT_EQ(win->objectName(), "winScriptEditor");
    EXPECT_EQ(win->HeaderTitle(), "Create and execute Manulore scripts");
    EXPECT_EQ(win->HeaderSubtitle(), "Load, edit and execute scripts using the Manulore API");
    EXPECT_EQ(win->LexerLanguage(), "Pascal");
    EXPECT_EQ(win->synEditor->text(), "begin\n  \nend.");
    EXPECT_FALSE(win->synEditor->isModified());
    int line = -1, col = -1;
    win->synEditor->getCursorPosition(&line, &col);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(col, 0);
    EXPECT_FALSE(win->edScriptName->isVisible());
    EXPECT_FALSE(win->btnSave->isVisible());
    EXPECT_TRUE(win->btnClose->isVisible());
    const std::pair<QAction*, const char*> actions[] = {
        {win->actnScriptNew, "New script"},   {win->actnScriptLoad, "Load script"}, {win->actnScriptSave, "Save script"},
        {win->actnScriptBuild, "Build script"}, {win->actnScriptRun, "Run script"},
    };
    for (const auto& [a, caption] : actions) {
        EXPECT_EQ(a->text(), caption);
        EXPECT_EQ(a->toolTip(), caption);
        EXPECT_TRUE(a->isEnabled());
    }
    EXPECT_EQ(win->actnScriptHelp->text(), "Help");
    EXPECT_EQ(win->actnScriptHelp->toolTip(), "Help on script syntax");
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(ScriptEditorTest, BuildListsTheCompilerMessagesOfASyntaxError)
{
    ShowStandAlone();
    win->synEditor->setText("begin\n  WriteLn('a');\n  WriteLn('b' +);\nend.");
    win->actnScriptBuild->trigger();
    const QStringList lines = Lines(win->lbDebug);
    // The expected error row is put together from the compiler's own message, so the test fixes
    // the row's format without depending on the compiler's wording or column.
    const TMlrScriptMessageList messages = win->Presenter().Scripter()->GetMessagesCompile();
    ASSERT_EQ(messages.size(), 1);
    const TMlrScriptMessage& m = messages[0];
    EXPECT_EQ(lines, (QStringList{"[Info] Building...", "[Error] 1 errors occurred while building the Templates",
                                  QStringLiteral("[Error] script(%1, %2): %3").arg(m.line).arg(m.col).arg(m.msg), "[Info] Done."}));
    // The operand missing after the plus sign is on the third line of the script, so compiler
    // lines count from 1.
    EXPECT_EQ(m.line, 3);
    // Four rows are listed, so the last one has index 3.
    EXPECT_EQ(win->lbDebug->currentRow(), 3) << "the newest line is selected";
    // The build must leave the tables' controls attached, also when it ends with an error.
    EXPECT_FALSE(modDataConnection->GetTable("tbl_topics")->ControlsDisabled());
}

TEST_F(ScriptEditorTest, RunPrintsOneLinePerPrintedText)
{
    ShowStandAlone();
    // Reads the title straight from the database, so the script's answer is compared with a source
    // that doesn't go through the scripting code.
    const QString title = Sql(file, QStringLiteral("select caption from topics where idtopics = '%1'").arg(ProjectTopicId));
    ASSERT_FALSE(title.isEmpty());
    EXPECT_EQ(Run("begin\n  printfln('%s', [MlrProjects.GetProjectTitle]);\nend."),
              (QStringList{"[Info] Building...", "[Info] Done.", "[Info] Running...", title, "[Info] Done."}));
    // printf adds no line end, yet its "a" gets a row of its own, as the texts of WriteLn and
    // printfln do. The list has none of the first run's lines, so each run starts with an empty
    // one.
    EXPECT_EQ(Run("begin printf('a', []); WriteLn('b'); printfln('c%d', [1]); end."),
              (QStringList{"[Info] Building...", "[Info] Done.", "[Info] Running...", "a", "b", "c1", "[Info] Done."}));
}

TEST_F(ScriptEditorTest, RunChangesTheProjectWithTheControlsDetached)
{
    ShowStandAlone();
    // Counted in the file before the run and compared after the save at the end.
    const int before = Sql(file, "select count(*) from topics").toInt();
    // While the script runs the data-aware controls are detached.
    bool detachedWhileRunning = false;
    // Keeps the window's own handler, because the replacement must still pass each line on:
    // without that call the list would stay empty and the check on its last row would fail.
    auto shown = win->Presenter().OnMessageAdded;
    win->Presenter().OnMessageAdded = [&](const QString& aLine) {
        // The script prints this word after it has created the topic, which gives the test a
        // moment in mid-run to look at the table's state.
        if (aLine == "during")
            detachedWhileRunning = modDataConnection->GetTable("tbl_topics")->ControlsDisabled();
        shown(aLine);
    };
    const QStringList lines = Run("var Id: string;\nbegin\n  Id := MlrTopics.CreateTopic;\n  printfln('during', []);\nend.");
    EXPECT_EQ(lines.last(), "[Info] Done.");
    EXPECT_TRUE(detachedWhileRunning);
    EXPECT_FALSE(modDataConnection->GetTable("tbl_topics")->ControlsDisabled());
    // The new topic reaches the file when the project is saved, so the save has to come before the
    // second count. One CreateTopic call makes the count exactly one higher.
    ASSERT_TRUE(world.Save()) << world.Errors().join("\n").toStdString();
    EXPECT_EQ(Sql(file, "select count(*) from topics").toInt(), before + 1);
}

// An exception raised by a script must end up as a row in the list. The run still finishes with
// its closing line and attaches the controls of every table again, and no error is shown through
// the program's own error path.
TEST_F(ScriptEditorTest, AnUnhandledExceptionIsListedAndTheControlsComeBack)
{
    ShowStandAlone();
    const QStringList lines = Run("begin\n  raise Exception.Create('out of coffee');\nend.");
    // Three opening rows, at least one error row and the closing row make five.
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"[Info] Building...", "[Info] Done.", "[Info] Running..."}));
    EXPECT_EQ(lines.last(), "[Info] Done.");
    const QStringList errors = lines.filter(QRegularExpression("^\\[Error\\] .*out of coffee"));
    EXPECT_EQ(errors.size(), 1) << lines.join("\n").toStdString();
    for (const QString& t : modDataConnection->TableNames())
        EXPECT_FALSE(modDataConnection->GetTable(t)->ControlsDisabled()) << t.toStdString();
    EXPECT_TRUE(world.Errors().isEmpty()) << "listed, not raised";
}

// --- save and load through the shared dialogs

struct DialogSettings {
    QString filter, ext, dir;
    int index;
};

DialogSettings SettingsOf(const TMlrFileDialog& d) { return {d.Filter, d.DefaultExt, d.InitialDir, d.FilterIndex}; }
// Fills a shared dialog with settings that differ from the script editor's in every field, so one
// that isn't replaced during use, or isn't put back afterwards, shows up in the comparison.
void Borrowed(TMlrFileDialog& d)
{
    d.Filter = "Manulore project (*.mlr)|*.mlr|All files (*.*)|*.*";
    d.FilterIndex = 2;
    d.DefaultExt = "mlr";
    d.InitialDir = "/nowhere";
}
void ExpectSame(const DialogSettings& a, const DialogSettings& b)
{
    EXPECT_EQ(a.filter, b.filter);
    EXPECT_EQ(a.ext, b.ext);
    EXPECT_EQ(a.dir, b.dir);
    EXPECT_EQ(a.index, b.index);
}

TEST_F(ScriptEditorTest, SavingANewScriptWritesItsTextAsUtf8)
{
    ShowStandAlone();
    Borrowed(modGeneral->SaveDialog);
    const DialogSettings before = SettingsOf(modGeneral->SaveDialog);
    const QString target = dir.filePath("mine.pas");
    QStringList seen;
    // Runs in place of showing the dialog, after the editor has set it up. Each call adds four
    // entries, so the size check below also proves that one dialog was asked for.
    TMlrFileDialog::Runner() = [&](QFileDialog& d) {
        seen << d.nameFilters().join(";") << d.defaultSuffix() << QDir(d.directory()).absolutePath() << d.selectedNameFilter();
        d.selectFile(target);
        return true;
    };
    // The letters ü and ß take two bytes each in UTF-8 and the euro sign takes three, so a file
    // written in a one-byte encoding would differ.
    const QString text = QStringLiteral("begin\n  printfln('Grüße € %d', [1]);\nend.\n");
    Type(text);
    ASSERT_TRUE(win->synEditor->isModified());
    win->actnScriptSave->trigger();
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0], "Manulore Script file (*.pas);All Files (*)");
    EXPECT_EQ(seen[1], "pas");
    EXPECT_EQ(seen[2], QDir(settings->GetScriptsUserPath()).absolutePath());
    EXPECT_EQ(seen[3], "Manulore Script file (*.pas)");
    // The editor's filter, extension and folder were in use during the call, and the other owner's
    // settings are back now.
    ExpectSame(SettingsOf(modGeneral->SaveDialog), before);
    EXPECT_FALSE(win->synEditor->isModified());
    EXPECT_EQ(win->Presenter().CurrentFileName(), target);
    // The file's bytes are the text in UTF-8, without a byte-order mark.
    const QString expected = dir.filePath("expected.bin");
    ASSERT_TRUE(WriteFile(expected, text.toUtf8()));
    // cmp ends with 0 only when both files have the same bytes, which also rules out a byte-order
    // mark or changed line ends.
    EXPECT_EQ(mlrtest::RunProgram("cmp", {expected, target}).exitCode, 0);

    // A second save goes to the same file without a dialog.
    seen.clear();
    win->synEditor->append("// more\n");
    win->actnScriptSave->trigger();
    EXPECT_TRUE(seen.isEmpty());
    ASSERT_TRUE(WriteFile(expected, (text + "// more\n").toUtf8()));
    EXPECT_EQ(mlrtest::RunProgram("cmp", {expected, target}).exitCode, 0);
}

// The runner picks a file name and then refuses. The name is there to be read, so an editor that
// ignored the dialog's result would create the file and be caught. The script stays modified and
// without a file name.
TEST_F(ScriptEditorTest, ACancelledSaveDialogWritesNothing)
{
    ShowStandAlone();
    Borrowed(modGeneral->SaveDialog);
    const DialogSettings before = SettingsOf(modGeneral->SaveDialog);
    TMlrFileDialog::Runner() = [&](QFileDialog& d) {
        d.selectFile(dir.filePath("never.pas"));
        return false;
    };
    Type("begin end.");
    win->actnScriptSave->trigger();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("never.pas")));
    EXPECT_TRUE(win->synEditor->isModified());
    EXPECT_TRUE(win->Presenter().CurrentFileName().isEmpty());
    ExpectSame(SettingsOf(modGeneral->SaveDialog), before);
}

TEST_F(ScriptEditorTest, YesToTheSaveQuestionGoesOnOnlyWhenSaved)
{
    ShowStandAlone();
    // A path below a regular file can't be written, even by root.
    ASSERT_TRUE(WriteFile(dir.filePath("plain"), "x"));
    const QString target = dir.filePath("plain/new.pas");
    TMlrFileDialog::Runner() = [&](QFileDialog& d) {
        d.selectFile(target);
        return true;
    };
    const QString text = QStringLiteral("begin\n  WriteLn('keep me');\nend.");
    Type(text);
    answer = mrYes;
    // New asks first, Yes starts a save, and that save fails because "plain" is a file and not a
    // folder. The failure has to stop New as well, or the user's text would be replaced without a
    // copy on disk.
    win->actnScriptNew->trigger();
    EXPECT_EQ(questions, QStringList{"The current script has been modified. Do you want to save it first ?"});
    EXPECT_EQ(win->synEditor->text(), text) << "the script is kept";
    EXPECT_TRUE(win->synEditor->isModified());
    ASSERT_FALSE(world.Errors().isEmpty());
    EXPECT_TRUE(world.Errors().last().startsWith("An error occurred while saving the file: \"")) << world.Errors().last().toStdString();

    // Cancel keeps it too; No throws it away.
    answer = mrCancel;
    win->actnScriptNew->trigger();
    EXPECT_EQ(win->synEditor->text(), text);
    answer = mrNo;
    win->actnScriptNew->trigger();
    EXPECT_EQ(win->synEditor->text(), "begin\n  \nend.");
    // One question for each of the three New commands: Yes, Cancel and No.
    EXPECT_EQ(questions.size(), 3);

    // Closing asks the same question once, and Cancel keeps the window open.
    Type(text);
    answer = mrCancel;
    questions.clear();
    win->close();
    EXPECT_TRUE(win->isVisible());
    // Asking on the close event as well as on the button could give two questions for one close,
    // so the count is checked after each way of closing.
    EXPECT_EQ(questions.size(), 1);
    answer = mrNo;
    win->btnClose->click();
    EXPECT_FALSE(win->isVisible());
    // The list wasn't cleared in between, so this is one question from the refused close and one
    // from the button.
    EXPECT_EQ(questions.size(), 2);
}

// Esc in the code editor closes the window as its Close button does: after the question
// about the script when it is modified, which Cancel answers by staying open.
TEST_F(ScriptEditorTest, EscClosesTheWindowAfterTheScriptQuestion)
{
    // The unmodified row has Cancel as its answer, so a question asked there by mistake would keep
    // the window open and fail the row.
    const struct {
        const char* name;
        bool modified;
        int answer;
        bool asked;
        bool closes;
    } cases[] = {
        {"unmodified", false, mrCancel, false, true},
        {"modified, Cancel", true, mrCancel, true, false},
        {"modified, No", true, mrNo, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShowStandAlone();
        if (c.modified)
            Type("begin WriteLn('unsaved'); end.");
        questions.clear();
        answer = c.answer;
        win->synEditor->setFocus();
        QTest::keyClick(win->synEditor, Qt::Key_Escape);
        shelltest::ShellWorld::Flush();
        EXPECT_EQ(questions, c.asked ? QStringList{"The current script has been modified. Do you want to save it first ?"}
                                     : QStringList());
        EXPECT_EQ(win->isVisible(), !c.closes);
        if (!c.closes)
            EXPECT_TRUE(win->synEditor->text().contains("unsaved"));
        // The row that stays open is closed here with No, so that the next one starts from a
        // hidden window and not from this row's text.
        if (win->isVisible()) {
            answer = mrNo;
            win->btnClose->click();
        }
        ASSERT_FALSE(win->isVisible());
    }
    // Esc with the completion list open closes the list, not the window.
    ShowStandAlone();
    win->synEditor->setAutoCompletionSource(QsciScintilla::AcsDocument);
    // Both "alpha" and "alphabet" begin with "al", so the document itself supplies the entries of
    // the completion list.
    win->synEditor->setText("begin\n  WriteLn(alpha); WriteLn(alphabet);\nend.\n");
    win->synEditor->setModified(false);
    win->synEditor->setCursorPosition(3, 0);
    win->synEditor->insert("al");
    // Completion works on the word before the caret, so the caret is put behind the two inserted
    // letters.
    win->synEditor->setCursorPosition(3, 2);
    win->synEditor->autoCompleteFromDocument();
    // Without an open list the key press below would test the closing of the window instead, so
    // the test stops here if none came up.
    ASSERT_TRUE(win->synEditor->isListActive());
    QTest::keyClick(win->synEditor, Qt::Key_Escape);
    EXPECT_FALSE(win->synEditor->isListActive());
    EXPECT_TRUE(win->isVisible());
}

// The file dialogs start in the user scripts folder, made when it doesn't exist yet.
TEST_F(ScriptEditorTest, TheDialogsStartInTheUserScriptsFolderMadeWhenMissing)
{
    // Three levels are missing below the temporary folder, so making only the last one wouldn't be
    // enough.
    const QString folder = dir.filePath("docs/Manulore/Scripts");
    settings->SetScriptsUserPath(folder);
    ASSERT_FALSE(QFileInfo::exists(folder));
    ShowStandAlone();
    QStringList started;
    // Notes the starting folder and refuses, so nothing is loaded or saved and the script typed
    // below stays modified for the later save.
    TMlrFileDialog::Runner() = [&](QFileDialog& d) {
        started << QDir(d.directory()).absolutePath();
        return false;
    };
    win->actnScriptLoad->trigger();
    // An unmodified script is saved without any dialog, so there has to be a change first.
    Type("begin end.");
    win->actnScriptSave->trigger();
    EXPECT_EQ(started, QStringList({folder, folder}));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // A folder that can't be made (below a regular file): the nearest folder above it.
    ASSERT_TRUE(WriteFile(dir.filePath("plain"), "x"));
    settings->SetScriptsUserPath(dir.filePath("plain/Scripts"));
    started.clear();
    win->actnScriptSave->trigger();
    // "plain" is a file, so the first existing folder on the way up from "plain/Scripts" is the
    // temporary directory itself.
    EXPECT_EQ(started, QStringList({QDir(dir.path()).absolutePath()}));
}

TEST_F(ScriptEditorTest, LoadReadsAFileThroughTheOpenDialog)
{
    ShowStandAlone();
    Borrowed(modGeneral->OpenDialog);
    const DialogSettings before = SettingsOf(modGeneral->OpenDialog);
    // windows-1252 bytes: not valid UTF-8.
    const QString path = dir.filePath("user-scripts/old.pas");
    // The byte E9 opens a three-byte sequence in UTF-8, but an apostrophe follows it, so decoding
    // as UTF-8 fails. The editor must then read the byte as é and not put a replacement character
    // in its place.
    ASSERT_TRUE(WriteFile(path, QByteArray("begin WriteLn('caf\xe9'); end.")));
    TMlrFileDialog::Runner() = [&](QFileDialog& d) {
        d.selectFile(path);
        return true;
    };
    win->actnScriptLoad->trigger();
    EXPECT_EQ(win->synEditor->text(), QStringLiteral("begin WriteLn('café'); end."));
    EXPECT_FALSE(win->synEditor->isModified());
    // A loaded file becomes the current one, so the next save writes back to it without a dialog.
    EXPECT_EQ(win->Presenter().CurrentFileName(), path);
    ExpectSame(SettingsOf(modGeneral->OpenDialog), before);
}

// --- gallery

TEST_F(ScriptEditorTest, TheGalleryListsTheScriptsDirectlyInBothFolders)
{
    ShowStandAlone();
    const QString program = dir.filePath("program");
    // The folder comes back with a slash at its end, which is why the file names below are added
    // to it directly.
    const QString user = settings->GetScriptsUserPath();
    // Besides the scripts to be listed there is a text file and one script in a subfolder of each
    // place; none of those three may appear. "b.pas" is written before "a.pas" so that the order
    // in the menu comes from sorting.
    for (const QString& p : {program + "/Scripts/b.pas", program + "/Scripts/a.pas", program + "/Scripts/notes.txt",
                             program + "/Scripts/sub/deep.pas", user + "u.pas", user + "more/v.pas"})
        ASSERT_TRUE(WriteFile(p, "begin WriteLn('" + QFileInfo(p).fileName().toUtf8() + "'); end."));
    const QByteArray keep = qgetenv("MLR_PROGRAM_FOLDER");
    qputenv("MLR_PROGRAM_FOLDER", program.toUtf8());
    // The menu is filled when it is about to show, so the program folder is switched just for this
    // signal and put back at once for the code that still needs the real one.
    emit win->mnuOpenScripts->aboutToShow();
    qputenv("MLR_PROGRAM_FOLDER", keep);
    QStringList shown;
    QAction* userScript = nullptr;
    QAction* systemScript = nullptr;
    for (QAction* a : win->mnuOpenScripts->actions()) {
        // Separators carry the section titles; the added dash tells them from the scripts in the
        // expected list.
        shown << (a->isSeparator() ? "-" + a->text() : a->text());
        if (a->text() == "u.pas")
            userScript = a;
        if (a->text() == "a.pas")
            systemScript = a;
    }
    EXPECT_EQ(shown, (QStringList{"-System scripts", "a.pas", "b.pas", "-User scripts", "u.pas"}));
    const QString shot = mlrtest::SaveArtifact(win->mnuOpenScripts->grab().toImage(), "script_editor_gallery");
    EXPECT_FALSE(shot.isEmpty());

    ASSERT_TRUE(userScript && systemScript);
    userScript->trigger();
    EXPECT_EQ(win->synEditor->text(), "begin WriteLn('u.pas'); end.");
    EXPECT_EQ(win->Presenter().CurrentFileName(), user + "u.pas");
    // A script gone since the gallery opened.
    ASSERT_TRUE(QFile::remove(program + "/Scripts/a.pas"));
    // The menu entry still holds the path from when the gallery was filled. Its file is gone, so
    // the command reports the error and leaves the script in the editor as it is.
    systemScript->trigger();
    ASSERT_FALSE(world.Errors().isEmpty());
    EXPECT_EQ(world.Errors().last(), QStringLiteral("File \"%1\" doesn't exist").arg(QDir::cleanPath(program + "/Scripts/a.pas")));
    EXPECT_EQ(win->synEditor->text(), "begin WriteLn('u.pas'); end.");
}

// --- the window in the program

TEST_F(ScriptEditorTest, TheActionModuleOpensANewWindowThatFreesItselfOnClose)
{
    // Destroys the fixture's own window, so the one found among the top-level widgets below can
    // only come from the command.
    win.reset();
    int helpContext = -1;
    TMlrAction* command = modGeneral->Action("actnScriptEditor");
    ASSERT_TRUE(command && command->OnExecute);
    command->OnExecute(*command);
    shelltest::ShellWorld::Flush();
    QList<TwinScriptEditor*> open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<TwinScriptEditor*>(w); e && e->isVisible())
            open << e;
    ASSERT_EQ(open.size(), 1);
    // Becomes null when the window is deleted, which is how the end of the test sees that it freed
    // itself.
    QPointer<TwinScriptEditor> editor = open[0];
    EXPECT_FALSE(editor->isModal());
    EXPECT_TRUE(editor->testAttribute(Qt::WA_DeleteOnClose));
    // The window is already open at this point, so this also shows that the hook is looked up when
    // help is asked for and not stored at creation.
    ScriptEditorHooks().showHelp = [&](int c) { helpContext = c; };
    editor->actnScriptHelp->trigger();
    EXPECT_EQ(helpContext, 32);
    // Lends the window to the fixture because Shot takes its picture of win. It must be released
    // again before the close: the window deletes itself, and a pointer still owning it would
    // delete it a second time.
    win.reset(editor.data());
    EXPECT_FALSE(Shot("script_editor_standalone").isEmpty());
    win.release();
    editor->btnClose->click();
    shelltest::ShellWorld::Flush();
    // Deferred deletions aren't carried out by an ordinary processing of events outside a running
    // event loop, so they are sent explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
}

} // namespace

// GoogleTest finds PrintTo through the namespace of its argument, so it has to be in the same one
// as QString. The macros open a namespace only when Qt was built inside one. With it, a failed
// comparison shows the text in quotes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& aText, std::ostream* anOut) { *anOut << '"' << aText.toStdString() << '"'; }
QT_END_NAMESPACE
