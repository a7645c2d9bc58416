// The content editor on the sample project: a native document edited through its
// window and saved (pictures keep their bytes, checked with md5sum), the question of a
// close after typing, a write that fails, the font size box, the spelling menu with a
// stand-in checker and the system-variable sub-menu.
#include "DialogsWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "gui/editor/dialogs/TwinEditorPopup.h"
#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichStream.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace dialogstest;
using namespace mlr::richtext;

namespace {

// Draws a small two-colour picture and encodes it in memory, so the tests need no picture file on
// disk.
QByteArray Png()
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(2, 2, 10, 6, QColor(0x3D, 0x7E, 0xC6));
    p.drawLine(0, 15, 23, 0);
    // The painter has to let go of the image before it is encoded below; an active painter may
    // still hold drawing that is not finished.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A native document of one paragraph, with a picture that carries its bytes when given.
QByteArray NativeDocument(const QString& aText, const QByteArray& aPng = {})
{
    // Builds the content through a real editor control, so the stream has the same form as one the
    // application saves. With no picture bytes the document holds the text alone.
    MlrRichEdit e;
    e.insertPlainText(aText);
    if (!aPng.isEmpty()) {
        RichItem p;
        p.kind = RichItemKind::Picture;
        p.styleNo = kPictureStyleNo;
        p.picture.graphicClass = QStringLiteral("PNG");
        p.picture.data = aPng;
        e.InsertItemAtCaret(p);
    }
    // The picture bytes must be asked for here: the tests compare them after a save, and
    // ReadDocument takes them from the stream alone.
    return e.SaveToStream({.savePictureData = true});
}

// What a test compares of a stored document: its plain text, where a picture counts as one U+FFFC
// character, and the bytes of its picture, empty when there is none.
struct Read {
    QString text;
    QByteArray picture;
};
// Loads the bytes into a fresh editor and walks its items. Should a document hold several
// pictures, the last one is returned.
Read ReadDocument(const QByteArray& aBytes)
{
    MlrRichEdit e;
    e.LoadFromStream(aBytes);
    Read r{e.document()->toPlainText(), {}};
    auto items = e.Items();
    for (int i = 0; i < items.Count(); ++i)
        if (items.Item(i).kind == RichItemKind::Picture)
            r.picture = items.Item(i).picture.data;
    return r;
}

// Queues a step for the next turn of the event loop. EditFile returns only after the window is
// done, so the step must be queued before that call, and it has to close the window itself or the
// test would wait on. The steps capture locals by reference, which holds because EditFile runs
// them before it returns.
void WhenShown(const std::function<void()>& aStep) { QTimer::singleShot(0, aStep); }

// A checker with fixed answers: "wrongg" is its one misspelled word, and a test sets how many
// suggestions it offers. It also records the calls it gets, so a test can see when live spelling
// is updated or cleared and for which editor.
class StandInChecker : public IMlrSpellChecker {
public:
    int suggestions = 0;
    QStringList added;
    bool IsMisspelled(const QString& aWord) override { return aWord == "wrongg"; }
    int updates = 0;
    QList<QObject*> cleared;
    void UpdateLiveSpell() override { ++updates; }
    void ClearLiveSpell(QObject* anEditor) override { cleared << anEditor; }
    // The word asked about makes no difference. A count of 3 gives right1, right2 and right3; a
    // count of 0 gives an empty list.
    QStringList Suggestions(const QString&) override
    {
        QStringList s;
        for (int i = 1; i <= suggestions; ++i)
            s << QStringLiteral("right%1").arg(i);
        return s;
    }
    void AddToUserDictionary(const QString& aWord) override { added << aWord; }
};

class EditorPopup : public DialogsTest {
protected:
    void TearDown() override
    {
        // Some tests install a factory that hands out a checker living on their own stack. That
        // checker is gone once the test body ends, so the factory is dropped before the base class
        // tears down the rest.
        TopicEditorFactories().Dictionaries = nullptr;
        DialogsTest::TearDown();
    }
    // Returns the full path in the test's folder. The file closes when f goes out of scope, so the
    // bytes are written out before the caller opens the path. The check is an EXPECT because an
    // ASSERT can't be used in a function that returns a value.
    QString WriteFile(const QString& aName, const QByteArray& aBytes)
    {
        const QString path = dir.filePath(aName);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aBytes);
        return path;
    }
    // Shows the window on a stream with its editor focused and served.
    void ShowOn(TwinEditorPopup& w, QByteArray& aStream, bool isSnippetMode)
    {
        // The stream is passed by reference and the window writes back to it when accepted, so it
        // must outlive the window. An ASSERT that fails here leaves this helper only, not the test
        // that called it.
        ASSERT_TRUE(w.LoadStream(aStream, isSnippetMode));
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.rvEditor->setFocus();
        // Lets the focus change be handled before the check that the editor is the one being
        // served.
        QCoreApplication::processEvents();
        ASSERT_EQ(modGeneral->AttachedEditor(), w.rvEditor);
    }
    // Gives the size in half points, so 10.5 points reads as 21. Empty text items are passed over
    // because their style shows nothing; -1 means the document has no text.
    int FirstTextSize(TwinEditorPopup& w)
    {
        auto items = w.rvEditor->Items();
        for (int i = 0; i < items.Count(); ++i)
            if (items.Item(i).kind == RichItemKind::Text && !items.Item(i).text.isEmpty())
                return w.rvEditor->Style().Text(items.Item(i).styleNo).sizeHalfPoints;
        return -1;
    }
};

} // namespace

TEST_F(EditorPopup, EditFileSavesTheTypedTextAndKeepsThePictureBytes)
{
    const QString file = WriteFile("field.mlc", NativeDocument("Field text ", Png()));
    const Read before = ReadDocument(mlrtest::ReadFile(file));
    // Without this check two missing pictures would compare as equal at the end and the test would
    // prove nothing.
    ASSERT_FALSE(before.picture.isEmpty());
    // Md5 works on a file path, so the picture bytes are written to a file before and after the
    // edit and the two files are compared.
    QFile exported(dir.filePath("before.png"));
    ASSERT_TRUE(exported.open(QIODevice::WriteOnly));
    exported.write(before.picture);
    exported.close();

    TwinEditorPopup w(winMain);
    EXPECT_EQ(w.windowTitle(), "Content Editor");
    EXPECT_EQ(w.HeaderTitle(), "Content Editor");
    EXPECT_EQ(w.HeaderSubtitle(), "Edit and format the content of the field.");
    EXPECT_EQ(w.tbMain->windowTitle(), "Main");
    EXPECT_EQ(w.tbSecondary->windowTitle(), "Secondary");
    EXPECT_EQ(w.cmbFontSize->itemText(0), "8");
    EXPECT_EQ(w.cmbFontSize->itemText(w.cmbFontSize->count() - 1), "72");
    bool shown = false;
    WhenShown([&] {
        shown = true;
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        // Focus arrives through events after the window is shown, so it is waited for, up to two
        // seconds. Keys sent earlier could miss the editor.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.rvEditor->hasFocus(); }, 2000)) << "the editor takes the focus when shown";
        EXPECT_TRUE(w.tbMain->actions().contains(modGeneral->FindAction("rvActionFontBold")));
        QTest::keyClicks(w.rvEditor, "Typed words ");
        QCoreApplication::processEvents();
        EXPECT_FALSE(mlrtest::SaveArtifact(w.grab().toImage(), "content-editor").isEmpty());
        // Ends the modal run from inside the step: EditFile then returns mrOk below.
        w.btnOk->click();
    });
    EXPECT_EQ(w.EditFile(file, false), mrOk);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_FALSE(modGeneral->HyperlinkUseStandardAction()) << "a close gives the program's hyperlink dialog back";

    const Read after = ReadDocument(mlrtest::ReadFile(file));
    // U+FFFC is the picture in plain text. The typed words come after it, which shows that the
    // caret starts at the end of the loaded content.
    EXPECT_TRUE(after.text == "Field text \uFFFCTyped words ") << after.text.toStdString();
    QFile again(dir.filePath("after.png"));
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.write(after.picture);
    again.close();
    EXPECT_EQ(Md5(dir.filePath("after.png")), Md5(dir.filePath("before.png")));
    // The pattern needs a dot and more after the file's name, so field.mlc itself doesn't count;
    // hidden files are included.
    EXPECT_TRUE(QDir(dir.path()).entryList({"field.mlc.*"}, QDir::Files | QDir::Hidden).isEmpty()) << "no temporary file is left";

    // Opened again, the window shows what was typed.
    TwinEditorPopup second(winMain);
    ASSERT_TRUE(second.LoadFile(file, true));
    EXPECT_TRUE(second.rvEditor->document()->toPlainText() == after.text);
    // Loading a document must not count as a change, or closing an untouched window would ask
    // about saving.
    EXPECT_FALSE(second.IsModified());
}

TEST_F(EditorPopup, CancelAfterTypingAsksAndNoLeavesTheFileAlone)
{
    const QString file = WriteFile("field.mlc", NativeDocument("Kept as it is", Png()));
    const QString md5 = Md5(file);
    TwinEditorPopup w(winMain);
    QStringList steps;
    WhenShown([&] {
        QTest::keyClicks(w.rvEditor, "changed ");
        // The answer is set before the key press because the question is asked and answered while
        // the key is handled. Cancel returns to the editor with the text still modified, so the
        // Cancel button asks again, and No then closes.
        answer = mrCancel;
        QTest::keyClick(w.rvEditor, Qt::Key_Escape);
        QCoreApplication::processEvents();
        steps << (w.isVisible() ? "kept editing" : "closed");
        answer = mrNo;
        w.btnCancel->click();
        steps << (w.isVisible() ? "kept editing" : "closed");
    });
    EXPECT_EQ(w.EditFile(file, false), mrCancel);
    EXPECT_EQ(steps, QStringList({"kept editing", "closed"}));
    // One question for Escape and one for the Cancel button.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], "The content has been modified. Do you want to save it first ?");
    EXPECT_EQ(Md5(file), md5);

    // Yes saves, then closes.
    TwinEditorPopup yes(winMain);
    WhenShown([&] {
        QTest::keyClicks(yes.rvEditor, "Saved by yes ");
        answer = mrYes;
        yes.btnCancel->click();
    });
    yes.EditFile(file, false);
    EXPECT_TRUE(ReadDocument(mlrtest::ReadFile(file)).text.endsWith("Saved by yes "));

    // Unmodified, Cancel asks nothing.
    TwinEditorPopup quiet(winMain);
    WhenShown([&] { quiet.btnCancel->click(); });
    EXPECT_EQ(quiet.EditFile(file, false), mrCancel);
    // Two questions came from the first window and one from the second, so a count still at three
    // means this window asked nothing.
    EXPECT_EQ(messages.size(), 3);
}

TEST_F(EditorPopup, FailedWriteKeepsTheWindowAndUnreadableInputIsRefused)
{
    const QString file = WriteFile("field.mlc", NativeDocument("Original"));
    TwinEditorPopup w(winMain);
    bool stayed = false;
    WhenShown([&] {
        QTest::keyClicks(w.rvEditor, "More ");
        // A folder where the file is expected: the replacement can't take its place.
        QFile::remove(file);
        ASSERT_TRUE(QDir().mkdir(file));
        w.btnOk->click();
        stayed = w.isVisible();
        EXPECT_TRUE(w.rvEditor->document()->toPlainText() == "OriginalMore ") << "the document is still there";
        // The failed save leaves the content modified, so Cancel asks once more; No lets the
        // window close, and EditFile reports mrCancel. That question joins the messages, which is
        // why the count below is only a minimum.
        answer = mrNo;
        w.btnCancel->click();
    });
    EXPECT_EQ(w.EditFile(file, false), mrCancel);
    EXPECT_TRUE(stayed);
    ASSERT_GE(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The file \"%1\" can't be written").arg(file))) << messages[0].toStdString();

    // Damaged content: a clear error, no window, the bytes left as they are.
    const QString damaged = WriteFile("damaged.mlc", QByteArray("\xd9\xd9\xf7not a document", 19));
    const QString md5 = Md5(damaged);
    // Starts the count afresh, so the single message checked below can only come from the refused
    // file.
    messages.clear();
    TwinEditorPopup refused(winMain);
    // No step is queued to close a window: the call has to come back by itself when the content
    // can't be read.
    EXPECT_EQ(refused.EditFile(damaged, false), mrCancel);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("The content can't be edited")) << messages[0].toStdString();
    EXPECT_FALSE(modGeneral->HyperlinkUseStandardAction());
    EXPECT_EQ(Md5(damaged), md5);
}

TEST_F(EditorPopup, FontSizeIsReadAsADecimalNumberOfPoints)
{
    // Points are doubled and rounded to a whole number: "10.5" gives 21, and "0.3" gives 0.6,
    // rounded to 1. Spaces around the number are ignored, a decimal comma is not accepted, and
    // text that is no number gives -2. Zero and negative numbers are converted too, so a caller
    // has to check the result before using it.
    struct Case {
        const char* text;
        int halfPoints;
    } cases[] = {{"10.5", 21}, {"10", 20}, {" 8 ", 16}, {"72", 144}, {"0", 0}, {"abc", -2}, {"", -2}, {"-3", -6}, {"0.3", 1}, {"10,5", -2}};
    for (const Case& c : cases)
        EXPECT_EQ(TwinEditorPopupModel::HalfPointsOf(c.text), c.halfPoints) << c.text;

    QByteArray stream = NativeDocument("Sized words");
    TwinEditorPopup w(winMain);
    int beeps = 0;
    // Counts the beeps in place of sounding them, so a refused size can be told from an accepted
    // one.
    w.Beep = [&] { ++beeps; };
    ShowOn(w, stream, true);
    w.rvEditor->selectAll();
    w.FontSizeChanged("10.5");
    EXPECT_EQ(FirstTextSize(w), 21);
    EXPECT_EQ(beeps, 0);
    // "0" converts without error but is refused like "abc": the text keeps the 21 half points set
    // above, and each refusal beeps once.
    for (const char* refused : {"0", "abc"}) {
        w.rvEditor->selectAll();
        w.FontSizeChanged(refused);
        EXPECT_EQ(FirstTextSize(w), 21) << refused;
    }
    EXPECT_EQ(beeps, 2);
    // Chosen from the list, the same rule.
    w.rvEditor->selectAll();
    // Qt emits this signal for a choice made by the user, not for a change made in code, so the
    // test emits it itself. 14 points become 28 half points.
    emit w.cmbFontSize->textActivated("14");
    EXPECT_EQ(FirstTextSize(w), 28);
    w.rvEditor->selectAll();
    w.FontNameChanged("Courier New");
    auto items = w.rvEditor->Items();
    EXPECT_EQ(w.rvEditor->Style().Text(items.Item(0).styleNo).fontFamily, "Courier New");
    EXPECT_EQ(w.rvEditor->Style().Text(items.Item(0).styleNo).sizeHalfPoints, 28) << "only the name changed";
    // The boxes show the caret's font.
    EXPECT_EQ(w.cmbFontSize->currentText(), "14");
    w.reject();
}

TEST_F(EditorPopup, SpellingSuggestionsAreCutToNineAboveTen)
{
    StandInChecker checker;
    TopicEditorFactories().Dictionaries = [&checker] { return static_cast<IMlrSpellChecker*>(&checker); };
    QByteArray stream = NativeDocument("wrongg here");
    TwinEditorPopup w(winMain);
    ShowOn(w, stream, true);
    QTextCursor c(w.rvEditor->document());
    // In "wrongg here", position 2 falls inside the misspelled word and position 8 inside "here".
    // The menu is asked for by a point in the editor, so both positions are turned into points.
    c.setPosition(2);
    const QPoint onWord = w.rvEditor->cursorRect(c).center();
    QTextCursor h(w.rvEditor->document());
    h.setPosition(8);
    const QPoint onRightWord = w.rvEditor->cursorRect(h).center();

    // Names the last four entries of the menu, with "-" for a separator. The lower bound of 0
    // keeps a menu of fewer than four entries from being read before its start.
    const auto tail = [&w] {
        QStringList names;
        const auto actions = w.RVPopupMenu->actions();
        for (int i = qMax(0, actions.size() - 4); i < actions.size(); ++i)
            names << (actions[i]->isSeparator() ? QStringLiteral("-") : actions[i]->objectName());
        return names;
    };
    // Ten suggestions are all shown, while eleven are cut to nine, so the list gets shorter as the
    // checker offers more. The fixed commands must end the menu each time, which also shows that
    // nothing piles up from one preparation to the next.
    for (const auto& [given, shown] : {std::pair{15, 9}, {10, 10}, {11, 9}, {0, 0}}) {
        checker.suggestions = given;
        w.PrepareRVPopupMenu(onWord);
        EXPECT_EQ(w.SuggestionActions().size(), shown) << given;
        EXPECT_EQ(tail(), QStringList({"-", "actnCut", "actnCopy", "actnPaste"})) << given;
    }
    checker.suggestions = 15;
    w.PrepareRVPopupMenu(onWord);
    EXPECT_EQ(w.SuggestionActions().first()->text(), "right1");
    EXPECT_EQ(w.SuggestionActions().last()->text(), "right9");
    // Index 2 is the third suggestion, "right3"; triggering it replaces the word under the point
    // and leaves the rest of the text.
    w.SuggestionActions()[2]->trigger();
    EXPECT_TRUE(w.rvEditor->document()->toPlainText().startsWith("right3 here"));

    // A word spelled right, or no checker: only the clipboard commands.
    w.PrepareRVPopupMenu(onRightWord);
    EXPECT_TRUE(w.SuggestionActions().isEmpty());
    EXPECT_EQ(w.RVPopupMenu->actions().size(), 4);
    TopicEditorFactories().Dictionaries = nullptr;
    w.PrepareRVPopupMenu(onWord);
    EXPECT_TRUE(w.SuggestionActions().isEmpty());
    EXPECT_EQ(w.RVPopupMenu->actions().size(), 4);
    w.reject();
}

TEST_F(EditorPopup, SnippetModeHidesTheVariablesAndChoosesTheHyperlinkForm)
{
    const auto variables = MlrLibraryItems->GetItemList({likSystemVariable});
    // The entries are compared one by one and the first is triggered, so an empty list would make
    // the test meaningless.
    ASSERT_FALSE(variables.empty());
    QByteArray stream;
    TwinEditorPopup w(winMain);
    // An empty stream is accepted and opens as an empty document. False asks for the full editor,
    // with the variables button and the standard hyperlink action.
    ShowOn(w, stream, false);
    EXPECT_TRUE(modGeneral->HyperlinkUseStandardAction());
    EXPECT_TRUE(w.barBtnInsertSytemVariable->isVisible());
    const auto entries = w.mnuSystemVariables->actions();
    ASSERT_EQ(entries.size(), static_cast<int>(variables.size()));
    // The menu keeps the order of the library's list, and each entry carries its item's id as
    // data, so captions need not be unique for the right item to be found.
    for (size_t i = 0; i < variables.size(); ++i) {
        EXPECT_EQ(entries[static_cast<int>(i)]->text(), variables[i].Caption);
        EXPECT_EQ(entries[static_cast<int>(i)]->data().toString(), variables[i].Id);
    }
    entries[0]->trigger();
    EXPECT_TRUE(w.IsModified());
    EXPECT_FALSE(w.rvEditor->document()->toPlainText().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(mlrtest::SaveArtifact(w.grab().toImage(), "content-editor-variables").isEmpty());
    // The inserted variable made the content modified, so reject asks first; No closes the window
    // without writing to the stream.
    answer = mrNo;
    w.reject();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(modGeneral->HyperlinkUseStandardAction());
    EXPECT_TRUE(stream.isEmpty()) << "No keeps the stream as it was";

    TwinEditorPopup snippet(winMain);
    // The same stream serves again, still empty, so the text read at the end can only come from
    // this window.
    ShowOn(snippet, stream, true);
    EXPECT_FALSE(snippet.barBtnInsertSytemVariable->isVisible());
    EXPECT_FALSE(modGeneral->HyperlinkUseStandardAction());
    QTest::keyClicks(snippet.rvEditor, "Snippet words");
    // Accepting writes the document back into the caller's stream, which is read again on the next
    // line.
    snippet.accept();
    EXPECT_TRUE(ReadDocument(stream).text.startsWith("Snippet words"));
}

TEST_F(EditorPopup, FocusServesTheEditorAndWithoutAProjectNoVariableIsOffered)
{
    StandInChecker checker;
    TopicEditorFactories().Dictionaries = [&checker] { return static_cast<IMlrSpellChecker*>(&checker); };
    // The project has to be closed before the window is made: the variables menu is checked
    // straight after construction, before anything is shown or loaded.
    world->w->Close();
    QByteArray stream;
    TwinEditorPopup w(winMain);
    const auto entries = w.mnuSystemVariables->actions();
    ASSERT_EQ(entries.size(), 1);
    // One disabled entry stands in the menu in place of an empty list, so there is nothing to
    // trigger without a project.
    EXPECT_EQ(entries[0]->text(), "(no item in the library)");
    EXPECT_FALSE(entries[0]->isEnabled());

    ShowOn(w, stream, false);
    EXPECT_GE(checker.updates, 1) << "entering the editor updates live spelling";
    ASSERT_FALSE(checker.cleared.isEmpty());
    EXPECT_EQ(checker.cleared.last(), w.rvEditor);
    // The window's own font box keeps the editor served; leaving the box applies its
    // size and gives the focus back to the editor.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.cmbFontSize->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.cmbFontSize->hasFocus());
    EXPECT_EQ(modGeneral->AttachedEditor(), w.rvEditor);
    // The OK button is outside: the editor is no longer served.
    w.rvEditor->setFocus();
    // Entering the editor has already raised the counter, so the value is kept here and only a
    // further rise, on the move to OK, satisfies the last check.
    const int updates = checker.updates;
    w.btnOk->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(modGeneral->AttachedEditor(), nullptr);
    EXPECT_GT(checker.updates, updates);
    w.reject();
}
