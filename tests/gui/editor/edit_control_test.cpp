// The topic edit control with the editor helper's keys, its clipboard and how it paints
// the program's own items.
#include "ServicesWorld.h"

#include "libs/core/IMlrCliServiceEvents.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichTextFormats.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"
#include "WebPictureServer.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextTable>
#include <QTextBlock>
#include <QTextCursor>

using namespace mlr::richtext;

namespace editortest {
namespace {

// The event is built on the stack and sent straight to the widget, so its handling is finished
// when this returns, and focus plays no part in where it goes. The key code and the text travel
// separately: a test that wants to see whether a character gets typed must pass that character
// too, as with Qt::Key_Tab and "\t". No key release follows.
void Key(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&w, &e);
}

// Googletest builds a new object of this class for each test, so each one starts with a new
// control and undo history. What the tests name without declaring it, such as helper, editor, w
// and the library item names, is inherited. Most tests follow one path: put content in, set the
// caret, send a key or paste, then read the document, the style tables or the items back.
class EditControl : public ServicesWorld {
protected:
    EditControl()
    {
        // The helper attaches itself first, since the key tests expect its handling and not the
        // bare control's.
        helper->SetupEditorProperties(&edit);
        edit.SetUndoLimit(-1);
        // Template() and the heading tests look templates up by name, so the control's style needs
        // a set that has "Normal" and the headings before any text goes in.
        edit.Style().AssignStyleTemplates(StyleTemplateSet::BuiltIn());
        edit.resize(640, 480);
        events = mlr::di::GlobalContainer().Resolve<IMlrCliServiceEvents>();
    }
    // One paragraph of text with the caret at a position.
    void Text(const QString& aText, int aCaret = 0)
    {
        // Clearing first lets one test call this repeatedly. With an empty string it leaves an
        // empty document, which is how the paste tests get a clean target.
        editor->Clear(&edit);
        QTextCursor c(&edit.Document());
        InsertTypedText(c, aText);
        Caret(aCaret);
    }
    // The position counts characters from the start of the document, and each paragraph end takes
    // one: after "Alpha" the next paragraph starts at 6. Setting the position without KeepAnchor
    // moves the anchor along, so an earlier selection is dropped.
    void Caret(int aPosition)
    {
        QTextCursor c(&edit.Document());
        c.setPosition(aPosition);
        edit.setTextCursor(c);
    }
    // Applies the template at the caret with nothing selected by Caret(). The name must be in the
    // control's current set, because the lookup's result is dereferenced at once.
    void Template(const QString& aName)
    {
        QTextCursor c = edit.textCursor();
        ApplyStyleTemplate(edit.Style(), c, edit.Style().StyleTemplates().FindByName(aName)->id);
    }
    // Asks the helper and not the style table, so the tests see what the program would report. The
    // name starts out empty, and the heading test uses an empty name for a paragraph without a
    // template.
    QString TemplateName()
    {
        int id = -1;
        QString name;
        helper->GetCurrentStyleTemplateInfo(&edit, id, name);
        return name;
    }
    // Goes from the caret's block format to a paragraph style number and from there into the style
    // table. A key may give the paragraph another style number, so call it again after each key
    // instead of keeping the reference.
    const ParaStyle& Para() { return edit.Style().Para(ParaStyleNoOf(edit.Style(), edit.textCursor().block().blockFormat())); }

    // As a member of the derived class the control is destroyed before the inherited part of the
    // fixture. It must never be left as the child of a shorter-lived widget, which would delete
    // it.
    TMlrRichViewEdit edit;
    std::shared_ptr<IMlrCliServiceEvents> events;
};

TEST_F(EditControl, CtrlShiftSpaceTypesOneNoBreakSpaceAsOneUndoStep)
{
    // With the caret at 1 the new character lands between the letters, at index 1.
    Text(QStringLiteral("ab"), 1);
    // The text passed is an ordinary space, so a control that merely typed the key's text would
    // fail the character check below.
    Key(edit, Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral(" "));
    // (toPlainText would show the no-break space as a space)
    EXPECT_EQ(edit.Document().characterAt(1), QChar(0x00A0));
    // Three characters, "a", the no-break space and "b", plus the paragraph end that Qt counts in
    // each document, make four.
    EXPECT_EQ(edit.Document().characterCount(), 4);
    // A single Undo has to restore "ab" exactly: a key recorded as two steps would leave something
    // behind, and one merged with the setup text would take letters away.
    edit.Undo();
    EXPECT_EQ(edit.Document().toPlainText(), QStringLiteral("ab"));
}

TEST_F(EditControl, TabStepsTheIndentsAndShiftTabStepsBack)
{
    Text(QStringLiteral("Some text"));
    // (first-line indent, left indent) after each Tab, then after each Shift+Tab.
    std::vector<std::pair<int, int>> forward{{48, 0}};
    // Ten more pairs, (48, 48) up to (48, 480). With the first pair, (48, 0), that makes eleven
    // Tabs until both indents are at their limit.
    for (int left = 48; left <= 480; left += 48)
        forward.emplace_back(48, left);
    for (const auto& [first, left] : forward) {
        Key(edit, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        EXPECT_EQ(Para().firstIndent, first);
        EXPECT_EQ(Para().leftIndent, left);
    }
    // The twelfth Tab has no indent left to raise, so the indent stays at 480 and the character
    // goes in before the text.
    Key(edit, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")); // at the maximum: a Tab is typed
    EXPECT_EQ(Para().leftIndent, 480);
    EXPECT_EQ(edit.Document().toPlainText(), QStringLiteral("\tSome text"));
    // Starts again without the typed tab, so that the text check at the end can tell whether a
    // Shift+Tab touched the text.
    Text(QStringLiteral("Some text"));
    // One Tab for the first-line indent and ten for the left indent bring the paragraph back to
    // (48, 480).
    for (int i = 0; i < 11; ++i)
        Key(edit, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    // Shift+Tab: the first-line indent goes first, then the left indent step by step.
    std::vector<std::pair<int, int>> back{{0, 480}};
    // The left indent falls from 432 to 0 in ten steps. Together with the first pair, (0, 480),
    // eleven Shift+Tabs undo the eleven Tabs, though not in the mirrored order: the first-line
    // indent was the first to come and is also the first to go.
    for (int left = 432; left >= 0; left -= 48)
        back.emplace_back(0, left);
    for (const auto& [first, left] : back) {
        // Qt reports Shift+Tab as its own key, Key_Backtab, with the Shift modifier still set.
        // Key_Tab with Shift would be a different event.
        Key(edit, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(Para().firstIndent, first);
        EXPECT_EQ(Para().leftIndent, left);
    }
    EXPECT_EQ(edit.Document().toPlainText(), QStringLiteral("Some text"));
    // The helper's paragraph conversion is the control's again.
    helper->CurrentParaColor = 0x00C0FF;
    // The colour must be set on the helper before this call, because the conversion is expected to
    // take it from there. If the indent keys had left their own conversion in place, the
    // background colour would not arrive.
    edit.ApplyParaStyleConversion(1001);
    EXPECT_EQ(Para().backColor, mlr::richtext::RichColor(0x00C0FF));
}

TEST_F(EditControl, TabInsideTextOrOnAnEmptyParagraphTypesATab)
{
    // Two cases in which a Tab must not indent: the caret after the "a" of "abc", giving "a\tbc",
    // and an empty paragraph, where the caret is at the start but there is no text to indent.
    for (const auto& [text, caret] : std::vector<std::pair<QString, int>>{{QStringLiteral("abc"), 1}, {QString(), 0}}) {
        Text(text, caret);
        Key(edit, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        EXPECT_TRUE(edit.Document().toPlainText().contains(u'\t')) << text.toStdString();
        EXPECT_EQ(Para().firstIndent, 0);
    }
}

TEST_F(EditControl, TabAtTheStartOfAListItemRaisesItsLevel)
{
    Text(QStringLiteral("item"));
    ListStyle list;
    // Three levels make 2 the deepest, which the third Tab in the loop needs in order to meet the
    // limit.
    list.levels = {ListLevel{}, ListLevel{}, ListLevel{}};
    const int no = edit.Style().FindOrAddList(list);
    // Puts the paragraph into the list at level 0. The test stops here if the item can't be
    // changed, since the levels checked later would then mean nothing.
    ASSERT_TRUE(edit.ChangeCurrentItem([no](RichItem& i) { i.list = {no, 0, -1}; }));
    Caret(0);
    // The first two Tabs raise the level from 0 to 1 and then 2. The third finds no deeper level,
    // leaves it at 2 and is typed, which accounts for the one tab in the final text.
    for (int level : {1, 2, 2}) {
        Key(edit, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        EXPECT_EQ(ListMarkOf(edit.Document().firstBlock()).level, level);
    }
    // At the deepest level the Tab is typed.
    EXPECT_EQ(edit.Document().toPlainText(), QStringLiteral("\titem"));
}

// What the keys do in lists and tables, as a word processor: (fixture, caret, key) ->
// (list level, marker, paragraphs, cell, focus, text). The edit sits in a window beside
// another focusable widget, so a key that lets the focus go shows.
TEST_F(EditControl, ListAndTableKeysAsAWordProcessor)
{
    // Inside this test the name hides the fixture's Para(), so the paragraph style can't be read
    // through that method here.
    struct Para {
        QString text;
        int level; // -1: not in a list
        bool marker = true;
    };
    // One row drives either fixture, and which one decides how the fields are read: paragraphs is
    // a block count for a list but a row count for a table, and text is the whole document for a
    // list but only the selection for a table.
    struct Case {
        const char* name;
        std::vector<Para> list; // empty: the table fixture
        int caretPara;           // the caret's paragraph (list) or cell (table)
        int caretOffset;
        int key;
        Qt::KeyboardModifiers mods;
        // Afterwards, of the caret's paragraph:
        int level;
        // Compared only when the caret's paragraph is still in a list, so its value in rows with
        // level -1 has no effect.
        bool marker;
        int paragraphs; // in the document (list fixture) / rows (table fixture)
        int cell;       // the caret's cell, -1 outside tables
        QString text;   // the whole plain text (list) or the caret cell's selected text (table)
    };
    const QString A = QStringLiteral("Alpha"), B = QStringLiteral("Beta");
    // The rows spell out a ladder. Shift+Tab, or Enter on an empty item, goes up one level and at
    // level 0 leaves the list. Backspace takes two presses: the first hides the marker and keeps
    // the level, the second leaves the list. In a table, Tab and Shift+Tab select the content of
    // the cell they reach. Tab in the last cell adds a row and lands in cell 3, while Shift+Tab in
    // the first cell stays put.
    const std::vector<Case> cases{
        {"Tab at an item's start", {{A, 0}, {B, 0}}, 1, 0, Qt::Key_Tab, {}, 1, true, 2, -1, "Alpha\nBeta"},
        {"Tab in an item's text", {{A, 0}, {B, 0}}, 1, 2, Qt::Key_Tab, {}, 0, true, 2, -1, "Alpha\nBe\tta"},
        {"Shift+Tab at a level 1 item's start", {{A, 0}, {B, 1}}, 1, 0, Qt::Key_Backtab, Qt::ShiftModifier, 0, true, 2, -1,
         "Alpha\nBeta"},
        {"Shift+Tab at a level 0 item's start", {{A, 0}}, 0, 0, Qt::Key_Backtab, Qt::ShiftModifier, -1, true, 1, -1, "Alpha"},
        {"Shift+Tab in an item's text", {{A, 0}, {B, 1}}, 1, 2, Qt::Key_Backtab, Qt::ShiftModifier, 1, true, 2, -1,
         "Alpha\nBeta"},
        {"Enter on an empty item, level 0", {{A, 0}, {"", 0}}, 1, 0, Qt::Key_Return, {}, -1, true, 2, -1, "Alpha\n"},
        {"Enter on an empty item, level 1", {{A, 0}, {"", 1}}, 1, 0, Qt::Key_Return, {}, 0, true, 2, -1, "Alpha\n"},
        {"Enter at an item's end", {{A, 0}}, 0, 5, Qt::Key_Return, {}, 0, true, 2, -1, "Alpha\n"},
        {"Backspace at an item's start", {{A, 0}, {B, 0}}, 1, 0, Qt::Key_Backspace, {}, 0, false, 2, -1, "Alpha\nBeta"},
        {"Backspace at a markerless item's start", {{A, 0}, {B, 0, false}}, 1, 0, Qt::Key_Backspace, {}, -1, true, 2, -1,
         "Alpha\nBeta"},
        {"Tab in a middle cell", {}, 1, 1, Qt::Key_Tab, {}, -1, true, 1, 2, "C1"},
        {"Shift+Tab in a middle cell", {}, 1, 1, Qt::Key_Backtab, Qt::ShiftModifier, -1, true, 1, 0, "A1"},
        {"Tab in the last cell", {}, 2, 1, Qt::Key_Tab, {}, -1, true, 2, 3, ""},
        {"Shift+Tab in the last cell", {}, 2, 1, Qt::Key_Backtab, Qt::ShiftModifier, -1, true, 1, 1, "B1"},
        {"Shift+Tab in the first cell", {}, 0, 1, Qt::Key_Backtab, Qt::ShiftModifier, -1, true, 1, 0, ""},
        {"Ctrl+Tab in a cell", {}, 1, 1, Qt::Key_Tab, Qt::ControlModifier, -1, true, 1, 1, ""},
    };
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(other);
    // Adding the control to the layout makes it a child of the window, which would then delete it
    // on destruction.
    layout->addWidget(&edit);
    window.show();
    // Without an active window the application reports no focus widget, and the focus check in the
    // loop would fail whatever the key did.
    QApplication::setActiveWindow(&window);
    // The window is a local and the control a member of the fixture. Declared after the window,
    // this guard runs before the window's destructor and takes the control out, so it isn't
    // deleted as a child. It also runs when a failed assertion leaves the test early.
    const auto restore = qScopeGuard([&] { edit.setParent(nullptr); });
    // Registered once and used for each list row and for the save and load after the loop, so the
    // rows differ only in level and marker.
    const int listNo = edit.Style().FindOrAddList(DefaultListStyle(true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->Clear(&edit);
        QTextTable* table = nullptr;
        QTextCursor at(&edit.Document());
        if (c.list.empty()) {
            table = at.insertTable(1, 3);
            const QStringList texts{"A1", "B1", "C1"};
            for (int i = 0; i < 3; ++i)
                table->cellAt(0, i).firstCursorPosition().insertText(texts[i]);
            // The offset counts from the cell's first position. Cell 1 with offset 1 puts the
            // caret between the "B" and the "1" of "B1".
            at = table->cellAt(0, c.caretPara).firstCursorPosition();
            at.setPosition(at.position() + c.caretOffset);
        } else {
            // An empty document already has one block, so a new one is inserted only from the
            // second item on. A new block starts with the format of the one before it, list mark
            // included, which is why each item then sets its own level and marker.
            for (size_t i = 0; i < c.list.size(); ++i) {
                if (i > 0)
                    at.insertBlock();
                at.insertText(c.list[i].text);
                if (c.list[i].level >= 0)
                    SetListMark(edit.Style(), at, {listNo, c.list[i].level, -1, c.list[i].marker});
            }
            at = QTextCursor(edit.Document().findBlockByNumber(c.caretPara));
            at.setPosition(at.position() + c.caretOffset);
        }
        edit.setTextCursor(at);
        edit.setFocus();
        // Only Tab and Return carry text, as they would from a keyboard. Shift+Tab and Backspace
        // come with none.
        Key(edit, c.key, c.mods, c.key == Qt::Key_Tab ? QStringLiteral("\t") : c.key == Qt::Key_Return ? QStringLiteral("\r") : QString());
        // Read after the key, because several rows expect the caret in another paragraph or cell
        // than the one it was set to.
        const QTextCursor now = edit.textCursor();
        EXPECT_EQ(QApplication::focusWidget(), &edit) << "the focus stays in the editor";
        const RichListMark mark = ListMarkOf(now.block());
        EXPECT_EQ(mark.InList() ? mark.level : -1, c.level);
        if (mark.InList())
            EXPECT_EQ(mark.marker, c.marker);
        if (table) {
            EXPECT_EQ(table->rows(), c.paragraphs);
            const QTextTableCell cell = table->cellAt(now);
            // Cells are numbered along the rows, three to a row: row 1, column 0 gives 3, the
            // first cell of the row that Tab adds.
            EXPECT_EQ(cell.row() * 3 + cell.column(), c.cell);
            // Entering a cell selects its content, so "C1" here means both the right cell and the
            // whole of it. A caret without a selection gives an empty string, as after Ctrl+Tab.
            EXPECT_EQ(now.selectedText(), c.text);
            // True only for the Ctrl+Tab row, where the caret stays in its cell and the tab goes
            // in between the two characters.
            if (c.mods == Qt::ControlModifier)
                EXPECT_EQ(cell.firstCursorPosition().block().text(), QStringLiteral("B\t1"));
        } else {
            EXPECT_EQ(edit.Document().blockCount(), c.paragraphs);
            EXPECT_EQ(edit.Document().toPlainText(), c.text);
            EXPECT_EQ(now.currentTable(), nullptr);
        }
    }
    // The marker a Backspace removed stays removed through a save and a load.
    editor->Clear(&edit);
    QTextCursor c(&edit.Document());
    c.insertText(A);
    // Set before the new block is inserted, so "Beta" takes over the same list mark without a call
    // of its own.
    SetListMark(edit.Style(), c, {listNo, 0, -1});
    c.insertBlock();
    c.insertText(B);
    // "Alpha" fills positions 0 to 4 and its paragraph end is 5, so 6 is the start of "Beta".
    Caret(6);
    Key(edit, Qt::Key_Backspace);
    edit.LoadFromStream(edit.SaveToStream());
    // The expected list number is read from the loaded block itself, so a load may number the
    // lists differently. What is checked is that level 0 and the removed marker came back.
    EXPECT_EQ(ListMarkOf(edit.Document().lastBlock()), (RichListMark{ListMarkOf(edit.Document().lastBlock()).listNo, 0, -1, false}));
    EXPECT_EQ(ListMarkerText(edit.Style(), edit.Document().lastBlock()), QString());
}

TEST_F(EditControl, ShiftAltArrowsPromoteAndDemoteHeadings)
{
    struct Case {
        QString from; // empty: no template
        int key;
        QString to;
    };
    // Left from "Normal" gives the top heading and Right the second. "heading 3" goes up to 2,
    // "heading 1" can go no higher, and Right on "heading 9" is expected to come out at "heading
    // 2". A paragraph without any template stays without one.
    const std::vector<Case> cases{
        {QStringLiteral("Normal"), Qt::Key_Left, QStringLiteral("heading 1")},
        {QStringLiteral("Normal"), Qt::Key_Right, QStringLiteral("heading 2")},
        {QStringLiteral("heading 9"), Qt::Key_Right, QStringLiteral("heading 2")},
        {QStringLiteral("heading 3"), Qt::Key_Left, QStringLiteral("heading 2")},
        {QStringLiteral("heading 1"), Qt::Key_Left, QStringLiteral("heading 1")},
        {QString(), Qt::Key_Left, QString()},
    };
    for (const Case& c : cases) {
        // The text is rebuilt for each row, so no template is carried over from the row before.
        // The caret is placed inside the word to show that the key acts on the whole paragraph.
        Text(QStringLiteral("Title"), 2);
        if (!c.from.isEmpty())
            Template(c.from);
        Key(edit, c.key, Qt::ShiftModifier | Qt::AltModifier);
        EXPECT_EQ(TemplateName(), c.to) << c.from.toStdString();
        EXPECT_EQ(edit.Document().toPlainText(), QStringLiteral("Title"));
    }
}

TEST_F(EditControl, CtrlShiftNAppliesNormalAndIsConsumed)
{
    Text(QStringLiteral("Title"), 1);
    Template(QStringLiteral("heading 2"));
    // The event carries an "N", so a key that was handled but not consumed would show up in the
    // text as "TNitle".
    Key(edit, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("N"));
    EXPECT_EQ(TemplateName(), QStringLiteral("Normal"));
    EXPECT_EQ(edit.Document().toPlainText(), QStringLiteral("Title"));
    // Without a template of that name nothing changes, and nothing is typed either.
    edit.Style().AssignStyleTemplates({});
    Key(edit, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("N"));
    EXPECT_EQ(edit.Document().toPlainText(), QStringLiteral("Title"));
}

TEST_F(EditControl, CtrlKAndCtrlSpaceFireTheirEventsWithTheWordBySpaces)
{
    std::vector<std::pair<QObject*, QString>> keywords, completions;
    // Both handlers write to the two vectors by reference. The subscription results are declared
    // after the vectors and so are destroyed before them.
    auto k = events->OnAddWordToKeywords().Subscribe([&](QObject* s, QString w) { keywords.emplace_back(s, w); });
    auto a = events->OnAutoCompletionNeeded().Subscribe([&](QObject* s, QString w) { completions.emplace_back(s, w); });
    const QString text = QStringLiteral("re-use, now");
    // In "re-use, now" the comma is character 6, so position 7 lies between it and the space. Cut
    // at spaces only, the word there is "re-use,". With the comma counted as a delimiter it would
    // come out differently.
    Text(text, 7); // after the comma
    // "\x0B" is the control character that belongs to Ctrl+K. Passing it makes the later text
    // check notice if the control had typed it.
    Key(edit, Qt::Key_K, Qt::ControlModifier, QStringLiteral("\x0B"));
    Key(edit, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    ASSERT_EQ(keywords.size(), 1u);
    ASSERT_EQ(completions.size(), 1u);
    // The sender has to be the control itself, so that a subscriber can tell which editor the word
    // came from.
    EXPECT_EQ(keywords[0].first, &edit);
    EXPECT_EQ(keywords[0].second, QStringLiteral("re-use,"));
    EXPECT_EQ(completions[0].first, &edit);
    EXPECT_EQ(completions[0].second, QStringLiteral("re-use,"));
    // Neither typed nor deleted anything; the delimiters are the control's again.
    EXPECT_EQ(edit.Document().toPlainText(), text);
    EXPECT_TRUE(edit.Delimiters().contains(QChar(0x2019)));
    EXPECT_TRUE(edit.Delimiters().contains(u','));
}

TEST_F(EditControl, AControlWithItsOwnKeyPressHandlerKeepsIt)
{
    MlrRichEdit other;
    int pressed = 0;
    // Counts the call and returns false through the comma operator. It is set before the helper is
    // attached, which is the order the test is about.
    other.keyPress = [&](QChar, Qt::KeyboardModifiers) { return ++pressed, false; };
    helper->SetupEditorProperties(&other);
    // On finding a key press handler the helper leaves out its key down handler as well, so the
    // Tab sent next reaches the control's own handler and is counted once.
    EXPECT_FALSE(other.keyDown);
    Key(other, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_EQ(pressed, 1);
}

TEST_F(EditControl, TextTypedAfterAnAnchorAVariableOrAPictureIsPlainText)
{
    RichItem anchor;
    anchor.text = QStringLiteral("x");
    anchor.checkpoint = RichCheckpoint{QStringLiteral("here")};
    RichItem picture;
    picture.kind = RichItemKind::Picture;
    picture.styleNo = kPictureStyleNo;
    picture.name = imageMap;
    // Each of these items carries something that must not spread to the next letter: a checkpoint,
    // a variable's name and tag, or a picture's kind and name.
    for (const RichItem& before : {anchor, Made<TMlrRVItemLibVariable>(variable), picture}) {
        editor->Clear(&edit);
        QTextCursor c(&edit.Document());
        InsertItem(edit.Style(), c, before, false);
        // Inserting has moved the cursor past the item, so the letter is typed directly behind it.
        edit.setTextCursor(c);
        Key(edit, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
        RichItems items = edit.Items();
        // The letter is at the end of the document, so the last item is the one that holds it. Its
        // text is checked only for its ending, which leaves open whether the letter stands alone.
        const RichItem typed = items.Item(items.Count() - 1);
        EXPECT_EQ(typed.kind, RichItemKind::Text) << before.styleNo;
        EXPECT_TRUE(typed.text.endsWith(u'y'));
        EXPECT_TRUE(typed.name.isEmpty()) << before.styleNo;
        EXPECT_TRUE(typed.tag.isEmpty()) << before.styleNo;
        EXPECT_FALSE(typed.checkpoint) << before.styleNo;
    }
}

TEST_F(EditControl, OwnItemsGiveTheirHintTextAndDescriptionForTheFramesHints)
{
    TMlrRVItemConditional condition(QStringLiteral("IF"), 0);
    condition.SetCondition(QStringLiteral("PDF"));
    // A hint has two parts divided by a carriage return and line feed: a text and a description. A
    // condition has no description, so the divider ends the string, while the variable checked
    // next fills both parts.
    EXPECT_EQ(MlrOwnItemHint(condition.item), QStringLiteral("IF PDF\r\n"));
    const QStringList variableHint = MlrOwnItemHint(Made<TMlrRVItemLibVariable>(variable)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(variableHint.size(), 2);
    EXPECT_TRUE(variableHint[0].contains(QStringLiteral("ProductName"))) << variableHint[0].toStdString();
    EXPECT_FALSE(variableHint[1].isEmpty());
    EXPECT_EQ(MlrOwnItemHint(RichItem{}), QString());

    // The view asks the program for the hint of the item under the mouse.
    Text(QStringLiteral("Hover over this text"));
    edit.show();
    // The mouse position below is matched against the layout, so the text is laid out before the
    // event is sent.
    edit.Format();
    int asked = 0;
    // The count shows that the view asked exactly once for one tooltip event. The lambda then
    // returns the item's own hint.
    edit.itemHint = [&](const RichItemRef& ref) { return ++asked, MlrOwnItemHint(edit.Item(ref)); };
    // The point is in viewport coordinates, near the start of the first line. The event goes to
    // the viewport, where a scrolling text control gets its mouse and help events.
    QHelpEvent help(QEvent::ToolTip, QPoint(12, 8), edit.viewport()->mapToGlobal(QPoint(12, 8)));
    QApplication::sendEvent(edit.viewport(), &help);
    EXPECT_EQ(asked, 1);
}

TEST_F(EditControl, TheOwnItemUnderTheMouseIsHotAndLeavingEndsIt)
{
    editor->Clear(&edit);
    QTextCursor c(&edit.Document());
    InsertTypedText(c, QStringLiteral("Before "));
    TMlrRVItemConditional condition(QStringLiteral("IF"), 0);
    condition.SetCondition(QStringLiteral("PDF"));
    InsertItem(edit.Style(), c, condition.item, false);
    edit.show();
    edit.Format();
    QTextCursor at(&edit.Document());
    // "Before " fills positions 0 to 6, so the condition sits at 7. The caret rectangle there is
    // the item's left edge.
    at.setPosition(7);
    const QRect caret = edit.cursorRect(at);
    // Six pixels to the right and half the line height down puts the pointer inside the item and
    // not on its border with the text.
    const QPoint over = caret.topLeft() + QPoint(6, caret.height() / 2);
    QMouseEvent move(QEvent::MouseMove, over, edit.viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &move);
    // The document property holds the position of the item under the mouse, 7 here. Leaving the
    // viewport must remove the property altogether, which is why the last check asks for an
    // invalid value and not for 0.
    EXPECT_EQ(edit.Document().property(kHotItemProperty), QVariant(7));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(edit.viewport(), &leave);
    EXPECT_FALSE(edit.Document().property(kHotItemProperty).isValid());
}

// ---------------------------------------------------------------- clipboard

QByteArray LibreOfficeRtf(const QString& aFolder)
{
    // A document LibreOffice writes: the independent producer of RTF.
    const QString html = aFolder + QStringLiteral("/in.html");
    QFile f(html);
    f.open(QIODevice::WriteOnly);
    f.write("<html><body><p><b>Bold</b> and <i>italic</i> from the office</p></body></html>");
    // Closed before the office starts, so that the text is on disk when the other process reads
    // the file.
    f.close();
    const auto r = mlrtest::RunOffice(
        {QStringLiteral("--convert-to"), QStringLiteral("rtf:Rich Text Format"), QStringLiteral("--outdir"), aFolder, html}, 120000);
    // The converter names its output after the input and puts it into the output folder: in.html
    // becomes in.rtf.
    QFile rtf(aFolder + QStringLiteral("/in.rtf"));
    // A failed run and a missing output both give an empty array, which the caller checks before
    // it pastes.
    return r.exitCode == 0 && rtf.open(QIODevice::ReadOnly) ? rtf.readAll() : QByteArray();
}

TEST_F(EditControl, ASelectionCopiedFromOneControlPastesAsTheSameItems)
{
    editor->Clear(&edit);
    QTextCursor c(&edit.Document());
    InsertTypedText(c, QStringLiteral("See "));
    InsertItem(edit.Style(), c, Made<TMlrRVItemLibVariable>(variable, QStringLiteral("ProductName")), false);
    RichItem picture;
    picture.kind = RichItemKind::Picture;
    picture.styleNo = kPictureStyleNo;
    picture.name = imageMap;
    InsertItem(edit.Style(), c, picture, false);
    // The document now holds four items in a row: the text "See ", the variable, the picture and "
    // end". The check on item 2 at the end of the test relies on this order.
    InsertTypedText(c, QStringLiteral(" end"));
    edit.selectAll();
    edit.copy();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    // The private format keeps the items whole between two of these controls, while the RTF ones
    // are for other programs.
    for (const char* type : {kNativeMimeType, "text/rtf", "application/rtf"})
        EXPECT_TRUE(mime->hasFormat(QString::fromLatin1(type))) << type;
    EXPECT_TRUE(mime->data(QStringLiteral("text/rtf")).startsWith("{\\rtf"));
    EXPECT_TRUE(mime->hasText());

    // A second control with its own style table, so equal style numbers after the paste are a
    // result and not simply the same table read twice.
    TMlrRichViewEdit other;
    helper->SetupEditorProperties(&other);
    int pastes = 0;
    // Counts only a call that names the receiving control as sender.
    other.OnAfterPaste = [&](QObject* s) { pastes += s == &other; };
    other.Paste();
    EXPECT_EQ(pastes, 1);
    RichItems a = edit.Items(), b = other.Items();
    // The counts must agree before the loop reads both lists by the same index.
    ASSERT_EQ(b.Count(), a.Count());
    for (int i = 0; i < a.Count(); ++i) {
        RichItem x = a.Item(i), y = b.Item(i);
        EXPECT_EQ(y.kind, x.kind) << i;
        EXPECT_EQ(y.styleNo, x.styleNo) << i;
        EXPECT_EQ(y.text, x.text) << i;
        EXPECT_EQ(y.name, x.name) << i;
        EXPECT_EQ(y.tag, x.tag) << i;
    }
    // The picture travelled with its bytes, for a project whose library doesn't know it.
    EXPECT_FALSE(b.Item(2).picture.data.isEmpty());
}

TEST_F(EditControl, AnRtfWrittenByLibreOfficePastesFromAnRtfOnlyClipboard)
{
    // The office suite is an optional tool on the machine, so its absence skips the test instead
    // of failing it.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir dir;
    const QByteArray rtf = LibreOfficeRtf(dir.path());
    ASSERT_FALSE(rtf.isEmpty()) << "LibreOffice wrote no RTF";
    // The clipboard takes ownership of the data object, so it is allocated here and not deleted by
    // the test. The same goes for the other paste tests.
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/rtf"), rtf);
    QApplication::clipboard()->setMimeData(mime);
    Text(QString());
    edit.Paste();
    EXPECT_TRUE(edit.Document().toPlainText().contains(QStringLiteral("Bold and italic from the office")))
        << edit.Document().toPlainText().toStdString();
    QTextCursor bold(&edit.Document());
    // A cursor reports the format of the character before it, so position 2 reads the "o" of
    // "Bold", well inside the bold run.
    bold.setPosition(2);
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(EditControl, AnImagePastesAsAPlainPictureAndOnAfterPasteFires)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(QColor(0x10, 0x80, 0x40));
    auto* mime = new QMimeData;
    mime->setImageData(image);
    QApplication::clipboard()->setMimeData(mime);
    Text(QString());
    int pastes = 0;
    edit.OnAfterPaste = [&](QObject*) { ++pastes; };
    edit.Paste();
    EXPECT_EQ(pastes, 1);
    RichItems items = edit.Items();
    ASSERT_GE(items.Count(), 1);
    const RichItem pasted = items.Item(items.Count() - 1);
    EXPECT_EQ(pasted.kind, RichItemKind::Picture);
    // Reading a pixel back from the item's stored bytes shows that they decode to the image that
    // was on the clipboard.
    EXPECT_EQ(QImage::fromData(pasted.picture.data).pixelColor(3, 3), QColor(0x10, 0x80, 0x40));
    EXPECT_TRUE(pasted.name.isEmpty()); // a plain picture until the frame makes an item of it
}

// A page as a browser puts it on the clipboard: headings, bold, a link, a nested list, a
// table, a picture inline and one on the web.
QString BrowserPage(const QString& aWebPicture, const QByteArray& anInlinePng)
{
    // Both addresses are filled in by one arg() call with two values, which replaces them in a
    // single pass. With two chained calls, a "%1" or "%2" inside the first value would be taken
    // for a placeholder.
    return QStringLiteral(
               "<html><head><meta charset=\"utf-8\"><style>.note { color: #808080 }</style></head><body>"
               "<!--StartFragment--><h1>Getting help</h1>"
               "<p>Call <b>support</b> or see <a href=\"https://example.org/help\">the help site</a>.</p>"
               "<h2>Steps</h2>"
               "<ul><li>Open the menu<ul><li>Choose Help</li></ul></li><li>Read on</li></ul>"
               "<table border=\"1\"><tr><th>Key</th><th>Does</th></tr><tr><td>F1</td><td>Help</td></tr></table>"
               "<p class=\"note\">Pictures: <img src=\"data:image/png;base64,%1\" alt=\"Blue dot\"> and "
               "<img src=\"%2\" alt=\"Red square\"></p>"
               "<h3>Caf\u00e9 notes</h3><!--EndFragment--></body></html>")
        .arg(QString::fromLatin1(anInlinePng.toBase64()), aWebPicture);
}

// The top-level paragraphs (tables as "[table]"): text, style template, list level (-1 none).
struct Paragraph {
    QString text;
    QString templateName;
    int listLevel = -1;
    // Compares all three fields, so a row of expected values that leaves out the level still
    // demands -1, meaning no list.
    bool operator==(const Paragraph&) const = default;
};

// Googletest finds this by the type's namespace and uses it to print a failed comparison in
// readable form. It has to stay in the same namespace as the struct.
void PrintTo(const Paragraph& p, std::ostream* os)
{
    *os << '"' << p.text.toStdString() << "\" " << p.templateName.toStdString() << ' ' << p.listLevel;
}

std::vector<Paragraph> Paragraphs(MlrRichView& aView)
{
    std::vector<Paragraph> out;
    const RichStyle& style = aView.Style();
    // Walks only the direct children of the root frame. Text inside a table belongs to frames
    // further down and doesn't appear in the result.
    for (auto it = aView.Document().rootFrame()->begin(); !it.atEnd(); ++it) {
        if (it.currentFrame()) {
            out.push_back({QStringLiteral("[table]"), QString(), -1});
            continue;
        }
        const QTextBlock b = it.currentBlock();
        const QTextBlockFormat f = b.blockFormat();
        // The way to the name runs from the block format to the paragraph style and from its
        // template id to the template. An id that isn't in the set gives null, which becomes an
        // empty name.
        const StyleTemplate* t = style.StyleTemplates().FindById(style.Para(ParaStyleNoOf(style, f)).styleTemplateId);
        out.push_back({b.text(), t ? t->name : QString(), f.hasProperty(kListNoProperty) ? f.intProperty(kListLevelProperty) : -1});
    }
    return out;
}

// Returns the first item whose text matches exactly, or null, so callers assert on it before use.
// The pointer goes into the caller's vector, which must outlive it and not be changed meanwhile.
// An exact match also means the words must form a run of their own.
const RichItem* RunOf(const std::vector<RichItem>& anItems, const QString& aText)
{
    for (const RichItem& i : anItems)
        if (i.text == aText)
            return &i;
    return nullptr;
}

std::vector<RichItem> AllItems(MlrRichView& aView)
{
    std::vector<RichItem> out;
    RichItems items = aView.Items();
    for (int i = 0; i < items.Count(); ++i)
        out.push_back(items.Item(i));
    return out;
}

TEST_F(EditControl, PastedPagesAndTextGoInAsTheAuthorsOwn)
{
    const QByteArray blue = webtest::PngOf(Qt::blue), red = webtest::PngOf(Qt::red);
    // The server knows this one path, so the request list at the end shows precisely what the
    // paste fetched.
    webtest::WebPictureServer server({{"/pictures/red-square.png", {200, "image/png", red, {}}}});
    ASSERT_GT(server.Port(), 0);
    // As the topic editor does after a paste.
    edit.OnAfterPaste = [this](QObject*) { helper->ImportImagesToLibrary(&edit); };

    auto* page = new QMimeData;
    page->setHtml(BrowserPage(server.Url(QStringLiteral("/pictures/red-square.png")), blue));
    QApplication::clipboard()->setMimeData(page);
    Text(QString());
    edit.Paste();
    EXPECT_TRUE(edit.PasteLeftOut().empty());
    // Rows without a third value expect no list. Each picture appears in the paragraph text as
    // U+FFFC, the character Qt puts in place of an inline object. The nested "Choose Help" is at
    // level 1 between two items of level 0.
    const std::vector<Paragraph> wanted{
        {QStringLiteral("Getting help"), QStringLiteral("heading 1")},
        {QStringLiteral("Call support or see the help site."), QString()},
        {QStringLiteral("Steps"), QStringLiteral("heading 2")},
        {QStringLiteral("Open the menu"), QString(), 0},
        {QStringLiteral("Choose Help"), QString(), 1},
        {QStringLiteral("Read on"), QString(), 0},
        {QStringLiteral("[table]"), QString()},
        {QStringLiteral("Pictures: \uFFFC and \uFFFC"), QString()},
        {QStringLiteral("Caf\u00e9 notes"), QStringLiteral("heading 3")},
    };
    EXPECT_EQ(Paragraphs(edit), wanted);
    const std::vector<RichItem> items = AllItems(edit);
    const RichItem* bold = RunOf(items, QStringLiteral("support"));
    ASSERT_TRUE(bold);
    EXPECT_TRUE(edit.Style().Text(bold->styleNo).bold);
    const RichItem* link = RunOf(items, QStringLiteral("the help site"));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->tag.startsWith(QStringLiteral("urltopic,https://example.org/help,"))) << link->tag.toStdString();
    QTextTable* table = nullptr;
    // Stops at the first table. Other frames and plain blocks give null in the cast, and the walk
    // goes on.
    for (auto it = edit.Document().rootFrame()->begin(); !it.atEnd() && !table; ++it)
        table = qobject_cast<QTextTable*>(it.currentFrame());
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rows(), 2);
    ASSERT_EQ(table->columns(), 2);
    EXPECT_EQ(table->cellAt(1, 0).firstCursorPosition().block().text(), QStringLiteral("F1"));
    // Both pictures are library items, named from where they came from, holding their bytes.
    const std::vector<RichItem> pictures = PicturesOf(edit);
    ASSERT_EQ(pictures.size(), 2u);
    // The picture held in the page has no file name, so its caption comes from the alt text. The
    // one from the web is called after the file in its address, "red-square", although its alt
    // text says "Red square".
    const std::pair<QString, QColor> named[] = {{QStringLiteral("Blue dot"), Qt::blue}, {QStringLiteral("red-square"), Qt::red}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(named[i].first.toStdString());
        EXPECT_EQ(w.items->GetItemKind(pictures[i].name), likPicture);
        EXPECT_EQ(w.items->GetItemCaption(pictures[i].name), named[i].first);
        // After the import the item refers to the library by name and holds no bytes of its own.
        // The next check finds them in the library's content.
        EXPECT_TRUE(pictures[i].picture.data.isEmpty());
        EXPECT_EQ(QImage::fromData(w.items->GetItemContent(pictures[i].name).Content).pixelColor(2, 2), named[i].second);
    }
    // One entry means that the web picture was fetched once and that the import into the library
    // did not ask for it again.
    EXPECT_EQ(server.Requests(), QStringList{QStringLiteral("GET /pictures/red-square.png")});

    // Plain text: a paragraph a line, so a heading given to the first line stays there.
    auto* text = new QMimeData;
    // Both kinds of line ending are mixed on purpose, and each must end a paragraph without
    // leaving a stray carriage return in the text.
    text->setText(QStringLiteral("First line\nSecond line\r\nThird line"));
    QApplication::clipboard()->setMimeData(text);
    Text(QString());
    edit.Paste();
    Caret(0);
    // A heading belongs to a whole paragraph. Had the lines been pasted as line breaks within one
    // paragraph, the template would cover all three.
    Template(QStringLiteral("heading 1"));
    const std::vector<Paragraph> lines{{QStringLiteral("First line"), QStringLiteral("heading 1")},
                                       {QStringLiteral("Second line"), QString()},
                                       {QStringLiteral("Third line"), QString()}};
    EXPECT_EQ(Paragraphs(edit), lines);
}

// A pasted page's links of other schemes would go live in every build: only their text
// stays; web, mail and in-page links stay links.
TEST_F(EditControl, PastedLinksKeepOnlyTheWebMailAndPageOnes)
{
    auto* page = new QMimeData;
    // The second address has a leading space, mixed case and a tab inside the scheme, so comparing
    // the plain start of the string with "javascript:" would miss it. The last three are the kinds
    // that stay links.
    page->setHtml(QStringLiteral("<p><a href=\"javascript:alert(1)\">one</a> <a href=\" JaVa\tScRiPt:x\">two</a> "
                                 "<a href=\"vbscript:x\">three</a> <a href=\"data:text/html,x\">four</a> "
                                 "<a href=\"file:///etc/passwd\">five</a> <a href=\"https://example.org/\">six</a> "
                                 "<a href=\"mailto:a@example.org\">seven</a> <a href=\"#here\">eight</a></p>"));
    QApplication::clipboard()->setMimeData(page);
    Text(QString());
    edit.Paste();
    const std::vector<RichItem> items = AllItems(edit);
    for (const char* word : {"one", "two", "three", "four", "five"}) {
        const RichItem* run = RunOf(items, QString::fromLatin1(word));
        ASSERT_TRUE(run) << word;
        // Finding the run shows that the word itself was kept. Both fields that can hold a target
        // must be empty.
        EXPECT_TRUE(run->tag.isEmpty() && run->linkTarget.isEmpty()) << word << " " << run->tag.toStdString();
    }
    for (const char* word : {"six", "seven", "eight"}) {
        const RichItem* run = RunOf(items, QString::fromLatin1(word));
        ASSERT_TRUE(run) << word;
        EXPECT_FALSE(run->tag.isEmpty()) << word;
    }
}

// What a paste can't have of a page's pictures is named and said why; a page that is only a
// picture beside that picture's bytes (a browser's "copy image") pastes the bytes.
TEST_F(EditControl, PicturesOfAPastedPageComeFromWhereItSays)
{
    QTemporaryDir dir;
    const QByteArray red = webtest::PngOf(Qt::red), green = webtest::PngOf(Qt::green);
    // The login path answers 200 but sends a page, so a picture can't be recognised by the status
    // alone. The path red-copy.png has the same bytes as red.png under another name, which gives
    // its row a caption of its own.
    webtest::WebPictureServer server({{"/red.png", {200, "image/png", red, {}}},
                                      {"/red-copy.png", {200, "image/png", red, {}}},
                                      {"/login.png", {200, "text/html", "<html>sign in</html>", {}}}});
    ASSERT_GT(server.Port(), 0);
    // The space in the name tests the way from a file address back to a path: the item must report
    // the path itself as its source.
    const QString shot = dir.filePath(QStringLiteral("screen shot.png"));
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    {
        // The inner block ends the life of both files, which flushes and closes them before a
        // paste reads them.
        QFile f(shot);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(webtest::PngOf(Qt::blue));
        QFile n(notes);
        ASSERT_TRUE(n.open(QIODevice::WriteOnly));
        n.write("not a picture");
    }
    const QString missing = server.Url(QStringLiteral("/missing.png"));
    const QString login = server.Url(QStringLiteral("/login.png"));
    struct Case {
        const char* name;
        QString html;
        QByteArray image;     // the clipboard's picture beside the page, if any
        QColor colour;        // of the picture pasted; invalid: none
        QString source;       // its image file name
        QString caption;      // the library item's
        std::vector<RichPictureLeftOut> leftOut;
    };
    // The last two rows put a green picture on the clipboard beside the page. Where the address
    // leads nowhere, the green bytes are used but named after the address, "missing". Where the
    // server has the picture, its red one wins over the green.
    const Case cases[] = {
        {"a picture on the web", QStringLiteral("<p>See <img src=\"%1\"></p>").arg(server.Url(QStringLiteral("/red.png"))), {},
         Qt::red, server.Url(QStringLiteral("/red.png")), QStringLiteral("red"), {}},
        {"a file the address names", QStringLiteral("<p>See <img src=\"%1\"></p>").arg(QUrl::fromLocalFile(shot).toString()), {},
         Qt::blue, shot, QStringLiteral("screen shot"), {}},
        {"the server hasn't it", QStringLiteral("<p>See <img src=\"%1\"></p>").arg(missing), {}, QColor(), {}, {},
         {{missing, QStringLiteral("the server answered 404")}}},
        {"the server sends no picture", QStringLiteral("<p>See <img src=\"%1\"></p>").arg(login), {}, QColor(), {}, {},
         {{login, QStringLiteral("not a picture")}}},
        {"a file that is no picture", QStringLiteral("<p>See <img src=\"%1\"></p>").arg(QUrl::fromLocalFile(notes).toString()), {},
         QColor(), {}, {}, {{QUrl::fromLocalFile(notes).toString(), QStringLiteral("not a picture")}}},
        {"copy image: the bytes, named by the page", QStringLiteral("<meta charset=\"utf-8\"><img src=\"%1\">").arg(missing), green,
         Qt::green, missing, QStringLiteral("missing"), {}},
        {"copy image of a picture the page has", QStringLiteral("<img src=\"%1\">").arg(server.Url(QStringLiteral("/red-copy.png"))),
         green, Qt::red, server.Url(QStringLiteral("/red-copy.png")), QStringLiteral("red-copy"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* mime = new QMimeData;
        mime->setHtml(c.html);
        if (!c.image.isEmpty())
            mime->setImageData(QImage::fromData(c.image));
        QApplication::clipboard()->setMimeData(mime);
        Text(QString());
        edit.Paste();
        const std::vector<RichItem> pictures = PicturesOf(edit);
        ASSERT_EQ(pictures.size(), c.colour.isValid() ? 1u : 0u);
        // The sizes are checked before the loop reads by index, and a row that expects nothing
        // left out must find the list empty again after the row before it.
        ASSERT_EQ(edit.PasteLeftOut().size(), c.leftOut.size());
        for (size_t i = 0; i < c.leftOut.size(); ++i) {
            EXPECT_EQ(edit.PasteLeftOut()[i].source, c.leftOut[i].source);
            EXPECT_EQ(edit.PasteLeftOut()[i].reason, c.leftOut[i].reason);
        }
        if (!c.colour.isValid()) {
            // The text around the picture stays, and no placeholder character is left where the
            // picture would have been.
            EXPECT_EQ(edit.Document().toPlainText(), QStringLiteral("See "));
            continue;
        }
        // The bytes and the source are read before the import, because the import moves a picture
        // into the library and its item no longer holds the bytes.
        EXPECT_EQ(QImage::fromData(pictures[0].picture.data).pixelColor(2, 2), c.colour);
        EXPECT_EQ(pictures[0].picture.imageFileName, c.source);
        helper->ImportImagesToLibrary(&edit);
        EXPECT_EQ(w.items->GetItemCaption(PicturesOf(edit).at(0).name), c.caption);
    }
}

// What copying offers a browser: a page of its own, read back with Python's html.parser.
TEST_F(EditControl, CopyOffersAPageOfItsOwn)
{
    const QByteArray blue = webtest::PngOf(Qt::blue);
    edit.OnAfterPaste = [this](QObject*) { helper->ImportImagesToLibrary(&edit); };
    auto* pasted = new QMimeData;
    // Both pictures are given as data addresses here, so this test needs no server.
    pasted->setHtml(BrowserPage(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(webtest::PngOf(Qt::red).toBase64()), blue));
    QApplication::clipboard()->setMimeData(pasted);
    Text(QString());
    edit.Paste();
    ASSERT_EQ(PicturesOf(edit).size(), 2u);
    ASSERT_FALSE(PicturesOf(edit)[0].name.isEmpty()) << "known by name: the copy gives its bytes";
    edit.selectAll();
    edit.copy();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    for (const char* type : {"text/plain", "text/html", "text/rtf", kNativeMimeType})
        EXPECT_TRUE(mime->hasFormat(QString::fromLatin1(type))) << type;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("copied.html"));
    {
        // Written in its own block, so that the file is closed before Python opens it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(mime->html().toUtf8());
    }
    // Every text with the elements it is in (name, class, href), the pictures, the style
    // sheet and the document's declarations.
    const auto r = mlrtest::RunProgram(
        QStringLiteral("python3"),
        {QStringLiteral("-c"), QStringLiteral(R"PY(
import json, sys
from html.parser import HTMLParser
VOID = {'br', 'img', 'meta', 'hr', 'col', 'input', 'link'}
class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.open, self.texts, self.imgs, self.css, self.decl, self.charset = [], [], [], '', '', ''
    def handle_decl(self, d): self.decl = d
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'meta' and 'charset' in a: self.charset = a['charset']
        if tag == 'img': self.imgs.append({'src': a.get('src', '')[:15], 'alt': a.get('alt', '')})
        if tag not in VOID: self.open.append([tag, a.get('class', ''), a.get('href', '')])
    def handle_endtag(self, tag):
        while self.open and self.open.pop()[0] != tag: pass
    def handle_data(self, d):
        if self.open and self.open[-1][0] == 'style': self.css += d
        elif d.strip(): self.texts.append({'text': d, 'in': [list(e) for e in self.open]})
p = Page()
p.feed(open(sys.argv[1], encoding='utf-8').read())
print(json.dumps({'decl': p.decl, 'charset': p.charset, 'css': p.css, 'texts': p.texts, 'imgs': p.imgs}))
)PY"),
         file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject page = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(page[QStringLiteral("decl")].toString().toLower(), QStringLiteral("doctype html"));
    EXPECT_EQ(page[QStringLiteral("charset")].toString().toLower(), QStringLiteral("utf-8"));
    const QString css = page[QStringLiteral("css")].toString();
    // The elements a text is in, by name, and the declarations their classes have.
    const auto within = [&](const QString& aText) {
        for (const QJsonValue& t : page[QStringLiteral("texts")].toArray())
            if (t[QStringLiteral("text")].toString() == aText)
                return t[QStringLiteral("in")].toArray();
        ADD_FAILURE() << "no text " << aText.toStdString();
        return QJsonArray();
    };
    const auto names = [](const QJsonArray& anOpen) {
        QStringList out;
        for (const QJsonValue& e : anOpen)
            out << e[0].toString();
        return out;
    };
    // Returns what stands between the braces of the first rule for a class, or an empty string if
    // the sheet has none. The class name is escaped, so characters in it aren't read as part of
    // the pattern.
    const auto ruleOf = [&](const QString& aClass) {
        const QRegularExpression rule(QStringLiteral("\\.") + QRegularExpression::escape(aClass) + QStringLiteral("\\s*\\{([^}]*)\\}"));
        return rule.match(css).captured(1);
    };
    struct Heading {
        const char* text;
        const char* element;
    };
    for (const Heading& h : {Heading{"Getting help", "h1"}, Heading{"Steps", "h2"}, Heading{"Caf\u00e9 notes", "h3"}})
        EXPECT_TRUE(names(within(QString::fromUtf8(h.text))).contains(QString::fromLatin1(h.element))) << h.text;
    const QJsonArray bold = within(QStringLiteral("support"));
    // Bold may be written as an element or through a class whose rule sets the weight, and either
    // way counts.
    bool isBold = names(bold).contains(QStringLiteral("b")) || names(bold).contains(QStringLiteral("strong"));
    for (const QJsonValue& e : bold)
        isBold = isBold || ruleOf(e[1].toString()).contains(QStringLiteral("font-weight: bold"));
    EXPECT_TRUE(isBold) << css.toStdString();
    const QJsonArray link = within(QStringLiteral("the help site"));
    ASSERT_FALSE(link.isEmpty());
    // The last entry is the innermost element, so the text must stand directly in the link. Index
    // 2 of the entry is its address.
    EXPECT_EQ(link.last()[0].toString(), QStringLiteral("a"));
    EXPECT_EQ(link.last()[2].toString(), QStringLiteral("https://example.org/help")) << "an address a browser follows";
    // Two open list items mean that the inner list is inside an item of the outer one. "Read on"
    // must show one, which proves that the inner list was closed before it.
    EXPECT_EQ(names(within(QStringLiteral("Choose Help"))).count(QStringLiteral("li")), 2) << "a list in a list";
    EXPECT_EQ(names(within(QStringLiteral("Read on"))).count(QStringLiteral("li")), 1);
    const QStringList cell = names(within(QStringLiteral("F1")));
    EXPECT_TRUE(cell.contains(QStringLiteral("table")) && cell.contains(QStringLiteral("tr")) &&
                (cell.contains(QStringLiteral("td")) || cell.contains(QStringLiteral("th"))))
        << cell.join(' ').toStdString();
    const QJsonArray imgs = page[QStringLiteral("imgs")].toArray();
    ASSERT_EQ(imgs.size(), 2);
    // The script keeps only the first 15 characters of each source, "data:image/png;" for a PNG,
    // so no more than this beginning can be compared.
    for (const QJsonValue& img : imgs)
        EXPECT_TRUE(img[QStringLiteral("src")].toString().startsWith(QStringLiteral("data:image/png"))) << "the pictures travel with it";
}

// ---------------------------------------------------------------- painting

TEST_F(EditControl, GrabShowsEveryOwnItemABorderedParagraphATableAndASelection)
{
    editor->Clear(&edit);
    // Larger than the fixture's usual size, to give the many paragraphs room in one picture.
    edit.resize(900, 900);
    QTextCursor c(&edit.Document());
    // Groups the insertions into one edit, so the document is laid out when it ends and not after
    // each item. The matching end must come before the selection is set and the picture taken.
    c.beginEditBlock();
    InsertTypedText(c, QStringLiteral("Variable: "));
    InsertItem(edit.Style(), c, Made<TMlrRVItemLibVariable>(variable, QStringLiteral("ProductName")), false);
    TMlrRVItemConditional condition(QStringLiteral("IF"), 0);
    condition.SetCondition(QStringLiteral("PDF"));
    InsertItem(edit.Style(), c, condition.item, false);
    InsertTypedText(c, QStringLiteral(" selected text "));
    TMlrRVItemConditional end(QStringLiteral("END"), 0);
    InsertItem(edit.Style(), c, end.item, false);
    for (const RichItem& box : {Made<TMlrRVItemLibMovie>(movie, QStringLiteral("Intro video")),
                                Made<TMlrRVItemLibDocument>(document, QStringLiteral("Licence text")),
                                Made<TMlrRVItemLibHtmlCode>(html, QStringLiteral("Support box")),
                                Made<TMlrRVItemLibSnippet>(snippet, QStringLiteral("Warning note"))}) {
        // The list's elements are const, so a copy takes the flag that puts each box into a
        // paragraph of its own.
        RichItem b = box;
        b.newParagraph = true;
        InsertItem(edit.Style(), c, b, true);
    }
    TMlrRVItemImageMap map(imageMap);
    map.item.newParagraph = true;
    InsertItem(edit.Style(), c, map.item, true);
    RichItem bordered;
    bordered.text = QStringLiteral("A paragraph with a border");
    bordered.newParagraph = true;
    ParaStyle boxed;
    boxed.border.style = BorderStyle::Single;
    boxed.border.width = 1;
    boxed.border.color = 0x0000C0;
    // The border is a paragraph style and must be in the style table before the item can refer to
    // it by number.
    bordered.paraStyleNo = edit.Style().FindOrAddPara(boxed);
    InsertItem(edit.Style(), c, bordered, true);
    RichItem table;
    table.kind = RichItemKind::Table;
    table.styleNo = kTableStyleNo;
    table.newParagraph = true;
    // For a table item the insertion returns the new table, here with two rows and two columns, so
    // that a cell can be filled.
    if (QTextTable* t = InsertItem(edit.Style(), c, table, true, 2, 2)) {
        QTextCursor cell = t->cellAt(0, 0).firstCursorPosition();
        InsertTypedText(cell, QStringLiteral("cell"));
    }
    c.endEditBlock();
    // The selection holds both conditions, the text between them and the movie's box.
    QTextCursor sel(&edit.Document());
    // "Variable: " fills 0 to 9 and the variable is at 10, so 11 is the first condition. The 15
    // characters of " selected text " run from 12 to 26, the end condition is at 27, its paragraph
    // ends at 28 and the movie box is at 29. Position 30 lies just behind the box, so any change
    // to the texts above moves these numbers.
    sel.setPosition(11);
    sel.setPosition(30, QTextCursor::KeepAnchor);
    edit.setTextCursor(sel);
    // Renders the control into an image without it having to be shown on a screen.
    const QImage shot = edit.grab().toImage();
    EXPECT_FALSE(mlrtest::SaveArtifact(shot, QStringLiteral("topic-edit-control")).isEmpty());
    // The point is used as a pair, with the selection's start as x and its end as y.
    EXPECT_EQ(edit.Document().property(kSelectionProperty).toPoint(), QPoint(11, 30));
}

} // namespace
} // namespace editortest
