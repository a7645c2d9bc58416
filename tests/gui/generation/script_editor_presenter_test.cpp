// The script editor's presenter on a plain editor of the test's own, without QScintilla and
// without a project: the name rules, the new script, the modified check and the save.
#include "GenWindowWorld.h"

#include "libs/core/IMlrCliServiceUserNotification.h"
#include "gui/generation/TMlrScriptEditorPresenter.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "tests/support/RealLibrary.h"

#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Tests the script editor's presenter against an in-memory editor control, so that text, caret and
// modified flag are plain fields a test can set and read. The fixture connects the presenter to
// that control, to recorders for questions and errors, and to a save dialog whose outcome a test
// decides through the dialog class's runner. The tests then drive the presenter directly and look
// at three places: its return values, the fake's fields and the recorded messages.
class FakeEditor : public IMlrScriptEditorControl {
public:
    QString text;
    bool modified = false;
    int line = 0, column = 0;
    QString Text() const override { return text; }
    // Marks the text as modified even when the presenter sets it, so a presenter that fills the
    // editor must call SetUnmodified afterwards or the next check would ask about saving.
    void SetText(const QString& aText) override
    {
        text = aText;
        modified = true;
    }
    bool Modified() const override { return modified; }
    void SetUnmodified() override { modified = false; }
    void Caret(int& aLine, int& aColumn) const override
    {
        aLine = line;
        aColumn = column;
    }
    void SetCaret(int aLine, int aColumn) override
    {
        line = aLine;
        column = aColumn;
    }
};

class ScriptEditorPresenterTest : public mlrtest::RealLibraryTest {
protected:
    void SetUp() override
    {
        presenter = std::make_unique<TMlrScriptEditorPresenter>(editor);
        // The answer is read when the question comes, so a test can change it between two calls on
        // the same presenter.
        presenter->AskSave = [this](const QString& q) {
            questions << q;
            return answer;
        };
        presenter->ShowError = [this](const QString& m) { errors << m; };
        presenter->SaveDialog = &saveDialog;
    }
    // The runner is shared by the whole dialog class, and the tests' lambdas capture their own
    // locals; left in place, it would refer to variables that are gone.
    void TearDown() override { mlr::forms::TMlrFileDialog::Runner() = nullptr; }

    shelltest::ShellWorld world;
    // Declared before the presenter, which refers to both the editor and the dialog and is
    // therefore destroyed ahead of them.
    FakeEditor editor;
    mlr::forms::TMlrFileDialog saveDialog{mlr::forms::TMlrFileDialog::Kind::Save};
    std::unique_ptr<TMlrScriptEditorPresenter> presenter;
    QStringList errors;
    QStringList questions;
    int answer = mrCancel;
};

TEST_F(ScriptEditorPresenterTest, TemplateScriptNames)
{
    const char* const empty = "The script's name is empty. Please specify a valid unique name for that script.";
    const char* const used = "The script's name is already used by another script. Please specify a valid unique name for that script.";
    const char* const pas = "The script's name must include \".pas.\" before the extension. For example \"script.pas.html\" is a "
                            "valid script name while \"script.html.pas\" isn't.";
    const char* const fileName = "The script's name contains characters that are not allowed in file names. Please specify a "
                                 "valid unique name for that script.";
    // Blank names count as empty. "script.html.pas" ends in ".pas" with no dot after it, so it
    // fails the ".pas." rule, while the bare ".pas." meets it. The zero character is added as a
    // QChar because a C string would end there.
    const std::pair<QString, const char*> cases[] = {
        {"", empty},
        {"   ", empty},
        {"taken.pas.html", used},
        {"script.html.pas", pas},
        {"script.pas", pas},
        {"../x.pas.html", fileName},
        {"a\\b.pas.html", fileName},
        {QStringLiteral("a") + QChar(0) + QStringLiteral(".pas.html"), fileName},
        {"script.pas.html", ""},
        {"  script.pas.html  ", ""},
        {".pas.", ""},
    };
    // The callback returns true when a name is free, so "taken.pas.html" is the one name it
    // reports as used.
    presenter->StartTemplateEdit("old.pas.html", "text", [](const QString& n) { return n != "taken.pas.html"; });
    for (const auto& [name, message] : cases)
        EXPECT_EQ(presenter->NameError(name), QString::fromUtf8(message)) << name.toStdString();
}

TEST_F(ScriptEditorPresenterTest, ClosingWithOkHandsBackTheTrimmedNameAndTheText)
{
    QString box = " new.pas.txt ";
    // Captures the box by reference, so the later assignment to it acts like the user typing
    // another name.
    presenter->NameBoxText = [&] { return box; };
    presenter->StartTemplateEdit("old.pas.txt", "one", [](const QString&) { return true; });
    EXPECT_EQ(editor.line, 1);
    EXPECT_EQ(editor.column, 1);
    EXPECT_FALSE(editor.modified);
    // Writes the field directly, which leaves the modified flag false: the text is handed back on
    // OK whatever that flag says.
    editor.text = "two";
    EXPECT_TRUE(presenter->ModifiedCheck(false)) << "leaving without OK checks nothing";
    EXPECT_EQ(presenter->TemplateScriptName(), "old.pas.txt");
    ASSERT_TRUE(presenter->ModifiedCheck(true));
    EXPECT_EQ(presenter->TemplateScriptName(), "new.pas.txt");
    EXPECT_EQ(presenter->TemplateScriptContent(), "two");
    // Has no ".pas.", so the check fails with one error and the name accepted before stays in
    // place.
    box = "bad.txt";
    EXPECT_FALSE(presenter->ModifiedCheck(true));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(presenter->TemplateScriptName(), "new.pas.txt");
}

TEST_F(ScriptEditorPresenterTest, NewScriptAndTheSaveQuestion)
{
    presenter->NewScript();
    EXPECT_EQ(editor.text, "begin\n  \nend.");
    // The presenter counts lines and columns from 1, so this is the start of the indented line
    // between begin and end.
    EXPECT_EQ(editor.line, 2);
    EXPECT_EQ(editor.column, 1);
    EXPECT_FALSE(editor.modified);
    EXPECT_TRUE(presenter->ModifiedCheck(false)) << "nothing to ask";

    editor.text = "begin end.";
    editor.modified = true;
    // No goes on without saving, so its dialog result doesn't matter. Yes goes on only if the save
    // works, and here the dialog is refused. Cancel and the unknown answer -1 both stop; their
    // dialog would accept, so a save attempted by mistake would get past it.
    struct Case {
        int answer;
        bool dialogAccepts;
        bool goesOn;
    } const cases[] = {{mrNo, false, true}, {mrCancel, true, false}, {mrYes, false, false}, {-1, true, false}};
    for (const Case& c : cases) {
        answer = c.answer;
        questions.clear();
        mlr::forms::TMlrFileDialog::Runner() = [&](QFileDialog&) { return c.dialogAccepts; };
        EXPECT_EQ(presenter->ModifiedCheck(false), c.goesOn) << c.answer;
        EXPECT_TRUE(editor.modified);
        // The question is about the script, which is what would be lost.
        EXPECT_EQ(questions, QStringList{"The current script has been modified. Do you want to save it first ?"});
    }
}

TEST_F(ScriptEditorPresenterTest, AFolderWhereTheFileShouldBeFailsTheSave)
{
    QTemporaryDir dir;
    // A directory takes the name of the target, so the file can't be opened for writing whatever
    // rights the user has.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("taken.pas")));
    mlr::forms::TMlrFileDialog::Runner() = [&](QFileDialog& d) {
        d.selectFile(dir.filePath("taken.pas"));
        return true;
    };
    editor.text = "begin end.";
    editor.modified = true;
    EXPECT_FALSE(presenter->Save());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("An error occurred while saving the file: \"")) << errors[0].toStdString();
    EXPECT_TRUE(editor.modified);
    // The chosen path becomes the current file only after a successful write; otherwise the next
    // save would go to the bad path without asking.
    EXPECT_TRUE(presenter->CurrentFileName().isEmpty());
    EXPECT_TRUE(QFileInfo(dir.filePath("taken.pas")).isDir());

    // Not modified, or in template-edit mode: nothing to do.
    editor.modified = false;
    EXPECT_TRUE(presenter->Save());
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(ScriptEditorPresenterTest, BuildNeedsNoProject)
{
    editor.text = "begin\n  WriteLn(1 + );\nend.";
    EXPECT_FALSE(presenter->Build());
    // The four messages are the start line, the error count, the error itself and the closing
    // line, which puts the error's position at index 2.
    ASSERT_EQ(presenter->Messages().size(), 4) << presenter->Messages().join("\n").toStdString();
    EXPECT_TRUE(presenter->Messages()[2].startsWith("[Error] script(2, ")) << presenter->Messages()[2].toStdString();
    editor.text = "begin\nend.";
    EXPECT_TRUE(presenter->Build());
    // Exactly two messages, so a build starts its list afresh and the error of the build before is
    // gone.
    EXPECT_EQ(presenter->Messages(), (QStringList{"[Info] Building...", "[Info] Done."}));
}

} // namespace
