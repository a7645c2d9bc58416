// The view and edit controls: items at the caret and at a point, direct changes and edits,
// undo groups and limits, update brackets and change notification, search, words, the
// refused-load state, typing next to objects, the options they paint, a screenshot.
#include "RichFixture.h"
#include "gui/platform/richtext/RichControls.h"
#include "libs/platform/richtext/RichStream.h"
#include "tests/support/TestArtifacts.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace mlr::richtext;
using namespace mlr::richtext::test;

namespace {

// Carries a name but no image data, so whoever needs the graphic has to get it by name. The tests
// rely on the default name, the tag and the alt text.
RichItem Picture(const QString& name = QStringLiteral("LIB1"))
{
    RichItem p;
    p.kind = RichItemKind::Picture;
    p.styleNo = kPictureStyleNo;
    p.name = name;
    p.tag = QStringLiteral("pic-tag");
    p.picture.altText = QStringLiteral("A box");
    return p;
}

// Delivers a key press directly and returns after it was handled, so the widget needs neither
// focus nor to be shown. No release follows.
void Key(QWidget& w, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&w, &e);
}

// Counts the control's change notifications while it lives.
struct ChangeCount {
    explicit ChangeCount(MlrRichView& v) { QObject::connect(&v, &MlrRichView::Changed, &context, [this] { ++n; }); }
    int count() const { return n; }
    void clear() { n = 0; }
    // The receiver of the connection. The lambda captures this, and destroying context ends the
    // connection, so no notification can reach a counter that is gone.
    QObject context;
    int n = 0;
};

// Types "y" at the caret as a keyboard, an input method, or a keyboard after Enter does.
enum class TypedBy { Key, InputMethod, Enter };
void TypeY(MlrRichView& v, TypedBy how)
{
    if (how == TypedBy::InputMethod) {
        QInputMethodEvent e;
        // Only committed text, no composition before it. This reaches the control by the input
        // method event and not by a key press.
        e.setCommitString(QStringLiteral("y"));
        QApplication::sendEvent(&v, &e);
        return;
    }
    // Does not return: the Return key opens the new paragraph and the "y" below is typed into it.
    if (how == TypedBy::Enter)
        Key(v, Qt::Key_Return, QStringLiteral("\r"));
    Key(v, Qt::Key_Y, QStringLiteral("y"));
}

// Replaces the content with one run of plain text, no undo step.
void Write(MlrRichView& v, const QString& text)
{
    v.Document().clear();
    QTextCursor c(&v.Document());
    InsertTypedText(c, text);
    // Setting a limit drops the steps recorded so far, and -1 leaves later ones unlimited. Without
    // this, the first undo of a test could take back its starting text.
    v.SetUndoLimit(-1);
}

void SetCaret(MlrRichView& v, int position)
{
    QTextCursor c(&v.Document());
    // Moves the anchor along with the position, so an earlier selection is gone afterwards.
    // Positions count characters; an object and a paragraph end take one each.
    c.setPosition(position);
    v.setTextCursor(c);
}

// "abc" <picture> "de" | "xyz" (positions 0-2, 3, 4-5 | 7-9), written directly.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestItems();
        edit.resize(420, 300);
        QTextCursor c(&edit.Document());
        // The items get the indexes the tests use: 0 "abc", 1 the picture, 2 "de", 3 "xyz". The
        // last argument is true only for "xyz", which starts the second block; "abc" fills the
        // block an empty document already has.
        InsertItem(edit.Style(), c, TextRun(QStringLiteral("abc"), 0, true), false);
        InsertItem(edit.Style(), c, Picture(), false);
        InsertItem(edit.Style(), c, TextRun(QStringLiteral("de"), 0), false);
        InsertItem(edit.Style(), c, TextRun(QStringLiteral("xyz"), 0, true), true);
        edit.SetUndoLimit(-1); // the set-up is no undo step
    }
    // The picture shows up in this text as one U+FFFC character and the paragraph end as a line
    // feed.
    QString Text() { return edit.toPlainText(); }

    MlrRichEdit edit;
};

TEST_F(ControlTest, DirectChangesAreNoUndoStepsAndNotifyOnce)
{
    ChangeCount changed(edit);
    SetCaret(edit, 1);
    // The caret is behind "a", and the run has the same style 0 as "abc", so it joins that item as
    // "a!bc". The indexes of the other items stay, and "de" is still item 2 below.
    edit.InsertItemAtCaret(TextRun(QStringLiteral("!"), 0));
    ASSERT_TRUE(edit.CanUndo());
    changed.clear();

    RichItem run = edit.Item({RichData::Of(edit.Document()), 2});
    run.text = QStringLiteral("DE");
    run.tag = QStringLiteral("t");
    edit.SetItem({RichData::Of(edit.Document()), 2}, run);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(edit.Item({RichData::Of(edit.Document()), 2}).tag, QStringLiteral("t"));
    EXPECT_FALSE(edit.CanUndo()) << "steps before a direct change would replay at moved positions";

    // Takes a first index and a count: two items from index 1 leave "a!bc" and "xyz".
    edit.DeleteItems(RichData::Of(edit.Document()), 1, 2); // the picture and "DE"
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(Text(), QStringLiteral("a!bc\nxyz"));
    // Two items are left, so nine from index 1 run past the end. The range is refused before
    // anything is deleted, as the unchanged text confirms.
    EXPECT_THROW(edit.DeleteItems(RichData::Of(edit.Document()), 1, 9), std::out_of_range);
    EXPECT_EQ(Text(), QStringLiteral("a!bc\nxyz"));
}

// Shown, the control's layout would otherwise redo its work after every item.
TEST_F(ControlTest, WalksAndDeletionsAreLaidOutOnce)
{
    edit.show();
    QTextCursor c(&edit.Document());
    c.movePosition(QTextCursor::End);
    // Adds 67 pictures (i = 0, 3, ... 198) to the fixture's one. The two runs between pictures,
    // such as i = 1 and 2, get styles 1 and 0, because runs of equal style would merge into one
    // item. A new paragraph starts at every twentieth i.
    for (int i = 0; i < 200; ++i)
        InsertItem(edit.Style(), c, i % 3 ? TextRun(QStringLiteral("w%1 ").arg(i), i % 2) : Picture(), i % 20 == 0);
    // Lets the layout work of the insertions finish before the counter is connected, so that only
    // the walk is counted.
    QApplication::processEvents();
    edit.SetUndoLimit(-1);
    int layouts = 0;
    QObject context;
    QObject::connect(edit.Document().documentLayout(), &QAbstractTextDocumentLayout::update, &context, [&] { ++layouts; });
    ChangeCount changed(edit);

    int renamed = 0;
    EXPECT_TRUE(edit.IterateItems([&](RichItems& items, int i) {
        RichItem item = items.Item(i);
        if (item.kind == RichItemKind::Picture) {
            item.name = QStringLiteral("LIB%1").arg(i);
            items.SetItem(i, item);
            ++renamed;
        }
        return true;
    }));
    EXPECT_GT(renamed, 60);
    EXPECT_LE(layouts, 4) << "a few, not one per item";
    EXPECT_EQ(changed.count(), 1);
    edit.Undo();
    EXPECT_EQ(edit.Items().Item(1).name, QStringLiteral("LIB1")) << "the walk's changes are one undo step";

    layouts = 0;
    changed.clear();
    const int count = edit.Items().Count();
    // Removes everything from index 4 to the end, which is what the loop above added, and leaves
    // the four items of the fixture.
    edit.DeleteItems(RichData::Of(edit.Document()), 4, count - 4);
    EXPECT_EQ(edit.toPlainText().count(QChar::ObjectReplacementCharacter), 1) << "the one of the fixture";
    EXPECT_LE(layouts, 4) << "a few, not one per item";
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ControlTest, InsertingAnItemIsOneUndoStep)
{
    RichItem custom;
    custom.kind = RichItemKind::Custom;
    custom.styleNo = kMovieStyleNo;
    custom.text = QStringLiteral("[m]");
    RichItem table;
    table.kind = RichItemKind::Table;
    table.styleNo = kTableStyleNo;
    RichItem para = TextRun(QStringLiteral("new"), 0, true);
    para.pageBreakBefore = true;
    // The block counts are lower bounds. A table brings a block for each of its cells and so adds
    // more than the 2 given here.
    const struct {
        RichItem item;
        int blocksAdded;
    } cases[] = {{TextRun(QStringLiteral("run"), 0), 0}, {Picture(), 0}, {custom, 0}, {para, 1}, {table, 2}};
    for (const auto& c : cases) {
        const QString before = Text();
        const int blocks = edit.Document().blockCount();
        // Between "d" and "e", so that the insertion has to split a run and the undo has to join
        // it again. Each round starts from the fixture's text only because the undo of the round
        // before restored it.
        SetCaret(edit, 5);
        ChangeCount changed(edit);
        ASSERT_TRUE(edit.InsertItemAtCaret(c.item, 2, 2));
        EXPECT_EQ(changed.count(), 1) << int(c.item.kind);
        EXPECT_GE(edit.Document().blockCount() - blocks, c.blocksAdded);
        EXPECT_NE(Text(), before);
        edit.Undo();
        EXPECT_EQ(Text(), before) << int(c.item.kind);
        // Checked besides the text, so that the undo has to restore the block structure as well.
        EXPECT_EQ(edit.Document().blockCount(), blocks);
    }
}

TEST_F(ControlTest, ChangingTheCurrentItemIsOneUndoStep)
{
    SetCaret(edit, 4); // after the picture
    ASSERT_EQ(edit.CurrentItem().index, 1);
    // The callback edits two properties of the item at once, yet the single undo below has to
    // bring the old name back.
    ASSERT_TRUE(edit.ChangeCurrentItem([](RichItem& item) {
        item.name = QStringLiteral("LIB2");
        item.picture.width = 20;
    }));
    const RichItem changed = edit.Item(edit.CurrentItem());
    EXPECT_EQ(changed.name, QStringLiteral("LIB2"));
    EXPECT_EQ(changed.picture.width, 20);
    edit.Undo();
    EXPECT_EQ(edit.Item({RichData::Of(edit.Document()), 1}).name, QStringLiteral("LIB1"));
}

TEST_F(ControlTest, CurrentItemIsTheOneBeforeTheCaretOrStartingItsParagraph)
{
    // At 3 the caret stands behind "abc" and in front of the picture, and the item before it wins;
    // at 4 that is the picture. At 7 nothing precedes the caret in its paragraph, so "xyz", which
    // starts there, is taken, just as "abc" is at 0.
    const struct {
        int caret, item;
    } cases[] = {{0, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {10, 3}};
    for (const auto& c : cases) {
        SetCaret(edit, c.caret);
        EXPECT_EQ(edit.CurrentItem().index, c.item) << "caret " << c.caret;
        EXPECT_EQ(edit.CurrentItem().data.frame, edit.Document().rootFrame());
    }
    edit.SelectItem({RichData::Of(edit.Document()), 2});
    EXPECT_EQ(edit.textCursor().selectedText(), QStringLiteral("de"));
}

TEST_F(ControlTest, TheInnermostCellHoldsTheCurrentItem)
{
    // The caret is still in plain text outside a table, so there is no cell to give.
    EXPECT_FALSE(edit.InnermostCell());
    RichItem table;
    table.kind = RichItemKind::Table;
    table.styleNo = kTableStyleNo;
    SetCaret(edit, 10);
    ASSERT_TRUE(edit.InsertItemAtCaret(table, 2, 2));
    // Inserting a table leaves the caret inside it, which is how the test gets hold of the outer
    // table here and of the nested one below.
    QTextTable* outer = edit.textCursor().currentTable();
    ASSERT_TRUE(outer);
    SetCaret(edit, outer->cellAt(1, 1).firstPosition());
    edit.InsertItemAtCaret(table, 1, 2);
    QTextTable* inner = edit.textCursor().currentTable();
    ASSERT_NE(inner, outer);
    edit.InsertItemAtCaret(TextRun(QStringLiteral("deep"), 0));
    // In the middle of "deep", so the run is the current item without depending on how a caret at
    // a run's edge is treated.
    SetCaret(edit, inner->cellAt(0, 0).firstPosition() + 2);

    const std::optional<RichData> cell = edit.InnermostCell();
    ASSERT_TRUE(cell);
    // The caret is inside both tables at once; the answer has to be the nested one, with the
    // column counted in that table.
    EXPECT_EQ(cell->frame, inner);
    EXPECT_EQ(cell->column, 0);
    const RichItemRef current = edit.CurrentItem();
    EXPECT_EQ(current.data.frame, inner);
    EXPECT_EQ(edit.Item(current).text, QStringLiteral("deep"));
}

TEST_F(ControlTest, ItemAtAPointAndItemTops)
{
    edit.show();
    // Cursor rectangles and item tops come from the layout, so the shown control has to handle its
    // pending events first.
    QApplication::processEvents();
    const RichData root = RichData::Of(edit.Document());
    // Gives a viewport point inside the character that starts at pos: the cursor rectangle marks
    // its left edge, 3 pixels further lies within it, and the vertical centre keeps clear of the
    // neighbouring lines.
    const auto charAt = [&](int pos) {
        QTextCursor c(&edit.Document());
        c.setPosition(pos);
        const QRect r = edit.cursorRect(c);
        return QPoint(r.left() + 3, r.center().y());
    };
    EXPECT_EQ(edit.ItemAt(charAt(1)).index, 0);
    EXPECT_EQ(edit.ItemAt(charAt(3)).index, 1) << "the picture";
    EXPECT_EQ(edit.ItemAt(charAt(8)).index, 3);
    // Near the lower right corner of the 420 by 300 control, clear of both short paragraphs, so
    // the reference has to be invalid instead of naming the nearest item.
    EXPECT_FALSE(edit.ItemAt(QPoint(400, 280)).IsValid());
    // "abc" and "de" share one line with the picture between them, so their tops agree.
    EXPECT_EQ(edit.ItemTop({root, 0}), edit.ItemTop({root, 2}));

    edit.SetOptions(RichOption::AllowSelection | RichOption::ShowItemHints);
    // Sends the tool tip request that hovering would cause, in viewport coordinates together with
    // the matching global point, so the test needs no waiting and no real pointer.
    QHelpEvent hint(QEvent::ToolTip, charAt(3), edit.viewport()->mapToGlobal(charAt(3)));
    QApplication::sendEvent(edit.viewport(), &hint);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("A box")) << "the picture's alt text";
    QToolTip::hideText();
    EXPECT_GT(edit.ItemTop({root, 3}), edit.ItemTop({root, 0}) + 40) << "below the 50-pixel picture";
}

TEST_F(ControlTest, WordAtCaretByTheDelimiters)
{
    // Offsets for the table below: "alpha" 0-4, the dot 5, "beta" 6-9, the space 10, "gamma"
    // 11-15, the apostrophe 16. Carets 5 and 10 stand right in front of a delimiter and take the
    // word that ends there. The typographic apostrophe belongs to the word unless it is listed as
    // a delimiter.
    Write(edit, QStringLiteral("alpha.beta gamma\u2019s"));
    const struct {
        QString delimiters;
        int caret;
        QString word;
    } cases[] = {
        {QStringLiteral(" ."), 7, QStringLiteral("beta")},
        {QStringLiteral(" ."), 5, QStringLiteral("alpha")},
        {QString(), 7, QStringLiteral("alpha.beta")},
        {QStringLiteral(" ."), 12, QStringLiteral("gamma\u2019s")},
        {QStringLiteral(" .\u2019"), 12, QStringLiteral("gamma")},
        {QStringLiteral(" ."), 10, QStringLiteral("beta")},
    };
    for (const auto& c : cases) {
        edit.SetDelimiters(c.delimiters);
        SetCaret(edit, c.caret);
        EXPECT_EQ(edit.WordAtCaret(), c.word) << c.caret << " " << c.delimiters.toStdString();
    }
}

TEST_F(ControlTest, SearchSelectsTheMatch)
{
    // Matches lie at 0 "Cat", 7 inside "concatenate", 16 "cat" and 21 "CAT". From 1 with whole
    // words, 7 is skipped and 16 found; backward from 16, whole words give 0 while matching case
    // gives 7.
    Write(edit, QStringLiteral("Cat concatenate cat. CAT"));
    const struct {
        QString text;
        RichSearch how;
        int from, start; // -1: not found
    } cases[] = {
        {QStringLiteral("cat"), {}, 0, 0},
        {QStringLiteral("cat"), {.matchCase = true}, 0, 7},
        {QStringLiteral("cat"), {.matchCase = true, .wholeWords = true}, 0, 16},
        {QStringLiteral("cat"), {.wholeWords = true}, 1, 16},
        {QStringLiteral("CAT"), {.matchCase = true, .wholeWords = true}, 0, 21},
        {QStringLiteral("cat"), {.backward = true, .wholeWords = true}, 20, 16},
        {QStringLiteral("cat"), {.backward = true, .wholeWords = true}, 16, 0},
        {QStringLiteral("cat"), {.backward = true, .matchCase = true}, 16, 7},
        {QStringLiteral("dog"), {}, 0, -1},
        {QStringLiteral("conca"), {.wholeWords = true}, 0, -1},
    };
    for (const auto& c : cases) {
        SetCaret(edit, c.from);
        EXPECT_EQ(edit.Search(c.text, c.how), c.start >= 0) << c.text.toStdString() << " from " << c.from;
        if (c.start >= 0) {
            EXPECT_EQ(edit.textCursor().selectionStart(), c.start) << c.text.toStdString() << " from " << c.from;
            // Compares lengths, not texts, because a search that ignores case may select "Cat" for
            // "cat".
            EXPECT_EQ(edit.textCursor().selectedText().size(), c.text.size());
        } else {
            // A failed search leaves the caret where it was.
            EXPECT_EQ(edit.textCursor().position(), c.from);
        }
    }
}

TEST_F(ControlTest, UpdateBracketsGiveOneNotificationAtTheOutermostEnd)
{
    ChangeCount changed(edit);
    edit.BeginUpdate();
    edit.BeginUpdate();
    // Painting is off while a bracket is open, and comes back with the outermost end, checked
    // below.
    EXPECT_FALSE(edit.viewport()->updatesEnabled());
    edit.InsertItemAtCaret(TextRun(QStringLiteral("1"), 0));
    edit.InsertItemAtCaret(Picture());
    edit.EndUpdate();
    // The inner bracket is closed but the outer one is still open, so this change too is held back
    // until the last matching end.
    edit.InsertItemAtCaret(TextRun(QStringLiteral("2"), 0));
    EXPECT_EQ(changed.count(), 0);
    edit.EndUpdate();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(edit.viewport()->updatesEnabled());
    edit.EndUpdate(); // unmatched: nothing
    EXPECT_EQ(changed.count(), 1);

    Key(edit, Qt::Key_Q, QStringLiteral("q"));
    EXPECT_EQ(changed.count(), 2) << "a typed key is one change";
    edit.BeginUpdate();
    edit.EndUpdate();
    EXPECT_EQ(changed.count(), 2) << "nothing changed, nothing notified";
}

TEST_F(ControlTest, UndoGroupIsOneStep)
{
    const QString before = Text();
    SetCaret(edit, 10);
    edit.BeginUndoGroup();
    edit.InsertItemAtCaret(TextRun(QStringLiteral(" one"), 0));
    // A nested group must not split the outer one: its end leaves the group open, and the key
    // typed after it still belongs to the same step.
    edit.BeginUndoGroup();
    edit.InsertItemAtCaret(Picture());
    edit.EndUndoGroup();
    Key(edit, Qt::Key_T, QStringLiteral("t"));
    edit.EndUndoGroup();
    EXPECT_EQ(Text(), before + QStringLiteral(" one\uFFFCt"));
    edit.Undo();
    EXPECT_EQ(Text(), before);
    edit.Redo();
    EXPECT_EQ(Text(), before + QStringLiteral(" one\uFFFCt"));
}

TEST_F(ControlTest, ARestyleKeepsTheHistoryAndTheLookOfTheMoment)
{
    // The look the style set gives the moment, laid over the whole text.
    int weight = QFont::Normal;
    // Reads weight by reference. The control runs this function again on undo and redo, so
    // changing weight between the steps changes the look it applies. The locals it captures have
    // to live as long as the control may call it.
    const auto restyle = [&] {
        QTextCursor all(&edit.Document());
        all.select(QTextCursor::Document);
        QTextCharFormat f;
        f.setFontWeight(weight);
        // Merging sets the weight and leaves the other character properties as they are.
        all.mergeCharFormat(f);
    };
    // One weight for each format range of each block. The checks compare the list with one of
    // equal length holding a single weight, so one range left in the old look fails them.
    const auto weights = [&] {
        QList<int> out;
        for (QTextBlock b = edit.Document().begin(); b.isValid(); b = b.next())
            for (const QTextLayout::FormatRange& r : b.textFormats())
                out << r.format.fontWeight();
        return out;
    };
    const QString before = Text();
    SetCaret(edit, 0);
    edit.InsertItemAtCaret(TextRun(QStringLiteral("typed "), 0));
    weight = QFont::Bold;
    edit.RestyleKeepingHistory(restyle);
    EXPECT_EQ(weights(), QList<int>(weights().size(), QFont::Bold));
    ASSERT_TRUE(edit.CanUndo()) << "the history before the restyle stays";

    // One undo takes the author's step, through the restyle, and the look stays the new one.
    edit.Undo();
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(weights(), QList<int>(weights().size(), QFont::Bold));
    // The insertion was the only step to undo; the restyle did not add one of its own.
    EXPECT_FALSE(edit.CanUndo());
    // The redone text takes the look of the moment, not that of its time.
    weight = QFont::Light;
    edit.Redo();
    EXPECT_EQ(Text(), QStringLiteral("typed ") + before);
    EXPECT_EQ(weights(), QList<int>(weights().size(), QFont::Light));
    EXPECT_FALSE(edit.CanRedo());
    edit.Undo();
    EXPECT_EQ(Text(), before);
}

TEST_F(ControlTest, UndoLimit)
{
    // 0 keeps no step, -1 sets no limit, and a positive limit keeps the latest steps. With 2, the
    // insertions of "c" and "b" can be undone and that of "a" stays.
    const struct {
        int limit, undoable;
    } cases[] = {{0, 0}, {-1, 3}, {2, 2}, {1, 1}};
    for (const auto& c : cases) {
        edit.SetUndoLimit(c.limit);
        // Holds the text before the insertions and after each one, four entries in all. After k
        // undos the text has to equal entry 3 - k. The text grows from round to round, so the list
        // is rebuilt for each limit.
        std::vector<QString> states{Text()};
        for (const char* s : {"a", "b", "c"}) {
            SetCaret(edit, 0);
            edit.InsertItemAtCaret(TextRun(QString::fromLatin1(s), 0));
            states.push_back(Text());
        }
        int undone = 0;
        // The bound of 5 ends the loop even if CanUndo stays true; three steps are the most that
        // were made.
        while (edit.CanUndo() && undone < 5) {
            edit.Undo();
            ++undone;
            EXPECT_EQ(Text(), states[states.size() - 1 - undone]) << "limit " << c.limit;
        }
        EXPECT_EQ(undone, c.undoable) << "limit " << c.limit;
        // Ctrl+Z goes through the limit too.
        const QString now = Text();
        Key(edit, Qt::Key_Z, QStringLiteral("\x1a"), Qt::ControlModifier);
        EXPECT_EQ(Text(), now) << "limit " << c.limit;
        if (c.undoable > 0) {
            Key(edit, Qt::Key_Y, QStringLiteral("\x19"), Qt::ControlModifier);
            // One redo after all possible undos: with limit 2 the undos stop at entry 1, and the
            // redo leads to entry 4 - 2 = 2.
            EXPECT_EQ(Text(), states[states.size() - c.undoable]) << "redo, limit " << c.limit;
        }
    }
}

TEST_F(ControlTest, RefusedContentLeavesTheControlEmptyReadOnlyAndUnsaved)
{
    // Saved from the intact fixture; it serves as the source of the cut-off stream and later as
    // the content that has to load again.
    const QByteArray good = edit.SaveToStream();
    // No data, a foreign format and a stream cut in half. The three have to end in the same
    // message and the same state, and from the second on the control is already in the refused
    // state when it is asked to load.
    for (const QByteArray& bad : {QByteArray(), QByteArray("{\\rtf1 foreign}"), good.left(good.size() / 2)}) {
        try {
            edit.LoadFromStream(bad);
            ADD_FAILURE() << "loaded " << bad.toStdString();
        } catch (const RichStreamError& e) {
            EXPECT_STREQ(e.what(), "This content was saved in a format this version can't read");
        }
        EXPECT_TRUE(edit.Document().isEmpty());
        EXPECT_TRUE(edit.ContentRefused());
        EXPECT_TRUE(edit.isReadOnly());
        EXPECT_FALSE(edit.CanChange());
        EXPECT_FALSE(edit.InsertItemAtCaret(TextRun(QStringLiteral("x"), 0)));
        // In the refused state even a valid stream is turned down by returning false. Further
        // down, in a control that can be changed, a bad stream throws instead.
        EXPECT_FALSE(edit.InsertStreamAtCaret(good));
        Key(edit, Qt::Key_X, QStringLiteral("x"));
        EXPECT_TRUE(edit.Document().isEmpty());
        // The control is empty at this point, and throwing keeps that emptiness from being saved
        // in place of the content that could not be read.
        EXPECT_THROW(edit.SaveToStream(), RichStreamError);
    }
    std::vector<int> reported;
    // Set after the refused loads, so that the list holds just the start and the end of the one
    // that succeeds.
    edit.hooks.progress = [&](RichProgressStage, int percent) { reported.push_back(percent); };
    ChangeCount changed(edit);
    // A successful load lifts the refused state and makes the control editable again, without a
    // reset in between.
    edit.LoadFromStream(good);
    EXPECT_EQ(changed.count(), 0) << "loading is no change";
    EXPECT_EQ(reported, (std::vector<int>{0, 100}));
    EXPECT_FALSE(edit.ContentRefused());
    EXPECT_FALSE(edit.isReadOnly());
    EXPECT_FALSE(edit.CanUndo()) << "loading is no undo step";
    // Compares bytes, so loading and saving again has to reproduce the stream exactly, not just
    // equivalent content.
    EXPECT_EQ(edit.SaveToStream(), good);
    EXPECT_THROW(edit.InsertStreamAtCaret("not a stream"), RichStreamError);
    EXPECT_EQ(edit.SaveToStream(), good) << "a refused insertion changes nothing";

    // The plain view is read-only after a successful load as well, so being read-only does not by
    // itself mean refused content.
    MlrRichView view;
    view.LoadFromStream(good);
    EXPECT_TRUE(view.isReadOnly());
    EXPECT_FALSE(view.CanChange());
    EXPECT_EQ(view.toPlainText(), Text());
}

TEST_F(ControlTest, TypingNextToAnObjectCopiesNoIdentity)
{
    RichItem checkpointed = TextRun(QStringLiteral("mark"), 0);
    checkpointed.tag = QStringLiteral("run-tag");
    checkpointed.checkpoint = RichCheckpoint{QStringLiteral("anchor"), QStringLiteral("cp"), true};
    RichItem custom;
    custom.kind = RichItemKind::Custom;
    custom.styleNo = kMovieStyleNo;
    custom.text = QStringLiteral("[m]");
    custom.name = custom.tag = QStringLiteral("MOVIE");
    const RichItem objects[] = {Picture(), checkpointed, custom};
    // Nine combinations of object and way of typing. Each starts from an emptied control with an
    // "x" in front of the object and the caret behind the object, where the object's format is the
    // one at hand for new text.
    for (const RichItem& object : objects)
        for (const TypedBy how : {TypedBy::Key, TypedBy::InputMethod, TypedBy::Enter}) {
            Write(edit, {});
            edit.InsertItemAtCaret(TextRun(QStringLiteral("x"), 0, true));
            edit.InsertItemAtCaret(object);
            TypeY(edit, how);
            RichItems items = edit.Items();
            // The typed text ends the document, so it is the last item. Its own item is needed:
            // had "y" joined the checkpointed run, the tag and checkpoint checks below would fail.
            const RichItem typed = items.Item(items.Count() - 1);
            const std::string what = object.kind == RichItemKind::Text ? "checkpoint" : object.name.toStdString();
            EXPECT_EQ(typed.kind, RichItemKind::Text) << what;
            EXPECT_EQ(typed.text.right(1), QStringLiteral("y")) << what;
            EXPECT_TRUE(typed.name.isEmpty()) << what;
            EXPECT_TRUE(typed.tag.isEmpty()) << what;
            EXPECT_FALSE(typed.checkpoint) << what;
            if (how == TypedBy::Enter) {
                EXPECT_TRUE(typed.newParagraph);
                // The paragraph that Enter opens must not bring a page break with it.
                EXPECT_FALSE(typed.pageBreakBefore);
            }
        }
}

// Typing at a link's end goes on in the text around it, by key, input method and after
// Enter: neither the target nor the link's look spreads. Inside the link it extends it.
TEST_F(ControlTest, TypingAfterALinkLeavesItsLook)
{
    TextStyle link;
    link.jump = true;
    link.underline = true;
    link.textColor = 0x0000FF;
    const int linkNo = edit.Style().FindOrAddText(link);
    TextStyle bold;
    bold.bold = true;
    const int boldNo = edit.Style().FindOrAddText(bold);
    // With bold text in front, the typed text goes on in bold; with nothing in front of the link
    // it falls back to style 0. Typed inside, it becomes part of the link.
    const struct {
        TypedBy how;
        bool inside;   // typed inside the link, not at its end
        bool before;   // text before the link
        int wantStyle; // -1: the link's
    } cases[] = {
        {TypedBy::Key, false, true, boldNo}, {TypedBy::InputMethod, false, true, boldNo}, {TypedBy::Enter, false, true, boldNo},
        {TypedBy::Key, false, false, 0},     {TypedBy::Key, true, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.how) * 2 + int(c.inside));
        Write(edit, {});
        if (c.before)
            edit.InsertItemAtCaret(TextRun(QStringLiteral("See "), boldNo, true));
        // Starts the paragraph itself when there is no "See " in front of it.
        RichItem run = TextRun(QStringLiteral("here"), linkNo, !c.before);
        run.linkTarget = QStringLiteral("urltopic,https://example.org,");
        edit.InsertItemAtCaret(run);
        if (c.inside)
            SetCaret(edit, edit.textCursor().position() - 2);
        TypeY(edit, c.how);
        RichItems items = edit.Items();
        int at = 0;
        // Looks for the item by its letter, since its index depends on the text in front and on
        // where the typing happened. Neither "See " nor "here" contains a "y".
        while (at < items.Count() && !items.Item(at).text.contains(u'y'))
            ++at;
        ASSERT_LT(at, items.Count());
        const RichItem typed = items.Item(at);
        if (c.wantStyle < 0) {
            EXPECT_EQ(typed.text, QStringLiteral("heyre"));
            EXPECT_EQ(typed.linkTarget, run.linkTarget);
        } else {
            EXPECT_EQ(typed.text, QStringLiteral("y"));
            EXPECT_EQ(typed.styleNo, c.wantStyle);
            EXPECT_TRUE(typed.linkTarget.isEmpty());
            EXPECT_FALSE(edit.Style().Text(typed.styleNo).jump);
        }
    }
}

TEST_F(ControlTest, ConversionsGoThroughTheHooks)
{
    // The hooks change a style and the control supplies the value: 0x123456 passes through as the
    // colour and 48 as the indent.
    edit.hooks.textConversion = [](TextStyle& s, int v) { s.textColor = quint32(v); };
    edit.hooks.paraConversion = [](ParaStyle& s, int v) { s.leftIndent = v; };
    edit.selectAll();
    edit.ApplyStyleConversion(0x123456);
    edit.ApplyParaStyleConversion(48);
    RichItems items = edit.Items();
    // The three text runs; index 1 is the picture and is left out.
    for (const int i : {0, 2, 3}) {
        const RichItem item = items.Item(i);
        EXPECT_EQ(edit.Style().Text(item.styleNo).textColor, RichColor(0x123456)) << i;
    }
    EXPECT_EQ(edit.Style().Para(items.Item(3).paraStyleNo).leftIndent, 48);
    // Takes back the paragraph conversion, the later of the two steps. The items object was made
    // before the undo and is read after it, so it has to show the current document.
    edit.Undo();
    EXPECT_EQ(items.Item(3).paraStyleNo, 0);
}

// The control's picture-needed hook is the one its document asks, once per name.
TEST_F(ControlTest, PictureNeededHookReachesTheDocument)
{
    int asked = 0;
    edit.SetPictureNeededHook([&](const RichItem& item) {
        ++asked;
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // Answers for one name and returns null for others, meaning no graphic.
        return item.name == "LIB1" ? GraphicFromImage(image) : nullptr;
    });
    const RichItem picture = edit.Items().Item(1);
    ASSERT_TRUE(GraphicOf(edit.Document(), picture));
    // The second request for the same picture, which must not ask the hook again; the count below
    // stays 1. The size is that of the image the hook made.
    EXPECT_EQ(GraphicOf(edit.Document(), picture)->Size(), QSize(20, 10));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(edit.PictureNeeded());
}

TEST_F(ControlTest, MouseOptions)
{
    Write(edit, QStringLiteral("alpha.beta"));
    edit.show();
    QApplication::processEvents();
    QTextCursor c(&edit.Document());
    // Position 7 lies inside "beta", which covers 6 to 9.
    c.setPosition(7);
    const QPointF inBeta = edit.cursorRect(c).center();
    // Sends one mouse event at that point to the viewport, with the local and global positions in
    // agreement. A right click therefore takes two calls, press and release.
    const auto click = [&](QEvent::Type type, Qt::MouseButton button) {
        QMouseEvent e(type, inBeta, edit.viewport()->mapToGlobal(inBeta), button, button, Qt::NoModifier);
        QApplication::sendEvent(edit.viewport(), &e);
    };
    // The second round, with no options, shows that the behaviour comes from the options: the
    // double click selects nothing and the right click keeps the selection.
    for (const bool on : {true, false}) {
        edit.SetOptions(on ? RichOptions(RichOption::DoubleClickSelectsWord | RichOption::RightClickDeselects)
                           : RichOptions());
        // Also clears the selection the round before may have left.
        SetCaret(edit, 0);
        click(QEvent::MouseButtonDblClick, Qt::LeftButton);
        // "beta" and not "alpha.beta": the delimiters a new control starts with include the dot.
        EXPECT_EQ(edit.textCursor().selectedText(), on ? QStringLiteral("beta") : QString()) << on;
        edit.selectAll();
        click(QEvent::MouseButtonPress, Qt::RightButton);
        click(QEvent::MouseButtonRelease, Qt::RightButton);
        EXPECT_EQ(edit.textCursor().hasSelection(), !on) << on;
    }
}

TEST_F(ControlTest, TextWidthSelectionAndScrollOptions)
{
    edit.show();
    // Read after the control is shown, because the fourth case expects exactly this width.
    const int client = edit.viewport()->width();
    // The text width is the client width held between the two limits, where 0 means no limit. With
    // 0-200 the maximum applies, with 1000-0 the minimum, and with 100-2000 the client width
    // itself. With both at 0, or with ClientTextWidth, the text simply follows the widget.
    const struct {
        RichOptions options;
        int minWidth, maxWidth;
        QTextEdit::LineWrapMode mode;
        int width; // of a fixed mode
    } cases[] = {
        {{}, 0, 0, QTextEdit::WidgetWidth, 0},
        {{}, 0, 200, QTextEdit::FixedPixelWidth, 200},
        {{}, 1000, 0, QTextEdit::FixedPixelWidth, 1000},
        {{}, 100, 2000, QTextEdit::FixedPixelWidth, client},
        {RichOption::ClientTextWidth, 0, 200, QTextEdit::WidgetWidth, 0},
    };
    for (const auto& c : cases) {
        edit.SetOptions(c.options);
        edit.SetTextWidths(c.minWidth, c.maxWidth);
        EXPECT_EQ(edit.lineWrapMode(), c.mode) << c.minWidth << "-" << c.maxWidth;
        if (c.mode == QTextEdit::FixedPixelWidth) {
            EXPECT_EQ(edit.lineWrapColumnOrWidth(), c.width) << c.minWidth << "-" << c.maxWidth;
        }
    }

    MlrRichView view;
    EXPECT_TRUE(view.textInteractionFlags() & Qt::TextSelectableByMouse);
    view.SetOptions({});
    EXPECT_EQ(view.textInteractionFlags(), Qt::NoTextInteraction);
    view.SetOptions(RichOption::AllowSelection | RichOption::ScrollToEnd);
    view.resize(200, 100);
    view.show();
    QTextCursor c(&view.Document());
    // Forty lines in a view 100 pixels high, enough to make it scroll. The first line uses the
    // block that is already there.
    for (int i = 0; i < 40; ++i)
        InsertItem(view.Style(), c, TextRun(QStringLiteral("line %1").arg(i), 0, true), i > 0);
    view.Format();
    // Has to be above 0, or the comparison below would hold for a view that cannot scroll.
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
}

TEST_F(ControlTest, CopyingFollowsTheOptions)
{
    const QString native = QString::fromLatin1(kNativeMimeType);
    // The options decide which forms reach the clipboard: plain text, the native stream, or both.
    const struct {
        RichOptions options;
        bool text, stream;
    } cases[] = {{RichOption::CopyUnicodeText | RichOption::CopyNative, true, true},
                 {RichOption::CopyUnicodeText, true, false},
                 {RichOption::CopyNative, false, true}};
    for (const auto& c : cases) {
        edit.SetOptions(c.options);
        edit.selectAll();
        edit.copy();
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        ASSERT_TRUE(mime);
        EXPECT_EQ(mime->hasText(), c.text);
        EXPECT_EQ(mime->hasFormat(native), c.stream);
        if (c.text) {
            // The picture stays in the plain text as one U+FFFC character.
            EXPECT_EQ(mime->text(), QStringLiteral("abc\uFFFCde\nxyz"));
        }
        int pasted = 0;
        // A new, empty control for each case, so that leftovers of the case before cannot make the
        // paste look successful.
        MlrRichEdit target;
        QObject::connect(&target, &MlrRichView::AfterPaste, [&] { ++pasted; });
        target.paste();
        // Notified once per paste, also when the clipboard holds both forms or just the stream.
        EXPECT_EQ(pasted, 1);
        if (c.text) {
            EXPECT_FALSE(target.Document().isEmpty());
        }
        if (c.stream) {
            MlrRichView view;
            view.LoadFromStream(mime->data(native));
            EXPECT_EQ(view.toPlainText(), Text());
            // The stream keeps what plain text loses, here the name of the picture.
            EXPECT_EQ(view.Items().Item(1).name, QStringLiteral("LIB1"));
        }
    }
}

TEST(RichViewPaint, ShowsBordersGridLinesPicturesAndPageBreaks)
{
    RegisterTestItems();
    MlrRichView view;
    view.SetOptions(RichOption::AllowSelection | RichOption::ShowGridLines | RichOption::ShowPageBreaks |
                    RichOption::ShowAnchors);
    view.resize(420, 330);
    RichStyle& style = view.Style();
    ParaStyle boxed;
    boxed.border.style = BorderStyle::Single;
    boxed.border.width = 2;
    boxed.border.color = 0x0000FF;
    boxed.border.offsetLeft = boxed.border.offsetRight = boxed.border.offsetTop = boxed.border.offsetBottom = 4;
    boxed.backColor = 0xFFFF80;
    boxed.spaceBefore = boxed.spaceAfter = 10;
    boxed.leftIndent = boxed.rightIndent = 10;
    const int boxedNo = style.FindOrAddPara(boxed);

    QTextCursor c(&view.Document());
    // The insertions give these indexes: 0 this run, 1 the boxed paragraph, 2 the table, 3 "A
    // picture: ", 4 the picture, 5 the run after the page break. The page break check below uses
    // 5, so an item added before it shifts that number.
    InsertItem(style, c, TextRun(QStringLiteral("A small topic"), 0, true), false);
    RichItem boxedRun = TextRun(QStringLiteral("A bordered, shaded paragraph"), 0, true);
    boxedRun.paraStyleNo = boxedNo;
    boxedRun.checkpoint = RichCheckpoint{QStringLiteral("top"), {}, false};
    InsertItem(style, c, boxedRun, true);
    RichItem table;
    table.kind = RichItemKind::Table;
    table.styleNo = kTableStyleNo;
    QTextTable* t = InsertItem(style, c, table, false, 2, 3);
    QTextTableFormat tf = t->format();
    // With no border of its own, the table leaves the lines around its cells to the grid line
    // option, whose grey is counted below.
    tf.setBorder(0);
    tf.setCellPadding(3);
    t->setFormat(tf);
    for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 3; ++col)
            t->cellAt(r, col).firstCursorPosition().insertText(QStringLiteral("cell %1,%2").arg(r).arg(col));
    // Out of the table and into the block behind it, which the next run fills; hence the false
    // there.
    c.movePosition(QTextCursor::End);
    InsertItem(style, c, TextRun(QStringLiteral("A picture: "), 0, true), false);
    InsertItem(style, c, Picture(), false);
    RichItem broken = TextRun(QStringLiteral("After a page break"), 0, true);
    broken.pageBreakBefore = true;
    InsertItem(style, c, broken, true);

    view.show();
    QApplication::processEvents();
    // Converted to a fixed pixel format so that the colours can be compared as plain numbers.
    const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(mlrtest::SaveArtifact(image, QStringLiteral("richcontrols-view")).isEmpty());

    // Counts the pixels of exactly this colour in the area, with the top byte masked out. Blended
    // edge pixels do not match, so the checks use lower bounds. The loops include bottom() and
    // right(), which in a QRect are the last row and column inside.
    const auto count = [&](QRgb colour, const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    };
    const QRect all = image.rect();
    EXPECT_GT(count(0x0000FF, all), 200) << "the border";
    EXPECT_GT(count(0x808080, all), 100) << "the grid lines";
    EXPECT_GT(count(0x606060, all), 100) << "the page break line";
    EXPECT_GT(count(0x0040C0, all), 8) << "the anchor";
    // The dashed line lies just above the paragraph that breaks the page, only with the option.
    const int breakY = int(view.ItemTop({RichData::Of(view.Document()), 5})) - 1;
    const QRect breakRow(0, breakY, image.width(), 1);
    // The line is dashed, so it fills just part of a row about 420 pixels wide.
    EXPECT_GT(count(0x606060, breakRow), 150);
    view.SetOptions(RichOption::AllowSelection);
    QApplication::processEvents();
    // A second grab of the same row with the page break option off, so the colour found above is
    // shown to come from that option and not from the content.
    const QImage plain = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int dashes = 0;
    for (int x = 0; x < plain.width(); ++x)
        dashes += (plain.pixel(x, breakY) & 0xFFFFFF) == 0x606060;
    EXPECT_EQ(dashes, 0);
}

} // namespace
