// The edited document without a widget: edits at its own caret, undo, the refused load,
// the word processor's list and table moves, and its stream, with no widget made; and the
// view over one, whose cursor is the document's caret.
#include "RichFixture.h"
#include "gui/platform/richtext/RichControls.h"
#include "libs/platform/richtext/RichEditing.h"
#include "libs/platform/richtext/RichStream.h"

#include <QApplication>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>

using namespace mlr::richtext;
using namespace mlr::richtext::test;

namespace {

// "abc" | "xyz" written directly, no undo step.
void Fill(MlrRichDocument& doc)
{
    RegisterTestItems();
    QTextCursor c(&doc.Document());
    InsertItem(doc.Style(), c, TextRun(QStringLiteral("abc"), 0, true), false);
    // The last argument starts a second paragraph here, so the text reads "abc\nxyz": position 3
    // is the end of the first paragraph and position 4 the start of the second. The caret
    // positions in the tests count on this.
    InsertItem(doc.Style(), c, TextRun(QStringLiteral("xyz"), 0, true), true);
    // Set after the inserts, so undo starts from the filled text: an Undo in the tests goes back
    // to "abc\nxyz" and not to an empty document.
    doc.SetUndoLimit(-1);
}

void MoveCaret(MlrRichDocument& doc, int position)
{
    QTextCursor c(&doc.Document());
    c.setPosition(position);
    doc.SetCaret(c);
}

TEST(RichDocumentModel, WithoutAViewItEditsAtItsOwnCaretUndoesAndMakesNoWidget)
{
    // Counted before the document exists, so the comparison at the end covers its construction,
    // edits, search, saving and loading.
    const qsizetype widgets = QApplication::allWidgets().size();
    MlrRichDocument doc;
    Fill(doc);
    int changes = 0;
    QObject::connect(&doc, &MlrRichDocument::Changed, [&changes] { ++changes; });

    MoveCaret(doc, 3);
    ASSERT_TRUE(doc.InsertItemAtCaret(TextRun(QStringLiteral("!"), 0)));
    EXPECT_EQ(doc.Document().toPlainText(), QStringLiteral("abc!\nxyz"));
    EXPECT_EQ(doc.Caret().position(), 4) << "the caret after what went in";
    EXPECT_EQ(changes, 1);
    // The "!" has the same style number 0 as "abc", and the caret behind it still belongs to item
    // 0.
    EXPECT_EQ(doc.CurrentItem().index, 0);
    ASSERT_TRUE(doc.CanUndo());
    doc.Undo();
    EXPECT_EQ(doc.Document().toPlainText(), QStringLiteral("abc\nxyz"));
    doc.Redo();
    EXPECT_EQ(doc.Document().toPlainText(), QStringLiteral("abc!\nxyz"));

    // A hit is left selected in the caret itself, which is why the next check reads the selection
    // from Caret().
    ASSERT_TRUE(doc.Search(QStringLiteral("xyz"), {}));
    EXPECT_EQ(doc.Caret().selectedText(), QStringLiteral("xyz"));
    doc.SetEditable(false);
    // The return value tells of the refusal; the stream read back below, still "abc!\nxyz", shows
    // that no "?" got in.
    EXPECT_FALSE(doc.InsertItemAtCaret(TextRun(QStringLiteral("?"), 0)));
    doc.SetEditable(true);

    // Its stream reads back into another document as it stands.
    MlrRichDocument copy;
    copy.LoadFromStream(doc.SaveToStream());
    EXPECT_EQ(copy.Document().toPlainText(), QStringLiteral("abc!\nxyz"));
    EXPECT_FALSE(copy.CanUndo()) << "loading is no undo step";

    // A refused load both throws and marks the document: it then takes no edits and will not save,
    // so content that was never read cannot be written back over its source.
    EXPECT_THROW(copy.LoadFromStream("not a stream"), RichStreamError);
    EXPECT_TRUE(copy.ContentRefused());
    EXPECT_FALSE(copy.CanChange());
    EXPECT_THROW(copy.SaveToStream(), RichStreamError);

    EXPECT_EQ(QApplication::allWidgets().size(), widgets) << "a document is no widget and makes none";
}

TEST(RichDocumentModel, ListAndTableMovesWorkWithoutAView)
{
    MlrRichDocument doc;
    Fill(doc);
    // Into a numbered list and a level down, then the table's cells.
    const int list = doc.Style().AppendList(DefaultListStyle(true));
    MoveCaret(doc, 0);
    // The callback answers for each paragraph with a new mark. An unselected one gets the default
    // mark, in no list, and the selected one starts at level 0, which the single step below takes
    // to 1.
    ASSERT_TRUE(doc.ChangeListMarks([list](const RichListMark&, bool selected) {
        RichListMark m;
        if (selected)
            m.listNo = list;
        return m;
    }));
    EXPECT_TRUE(doc.StepListLevel(true));
    const RichListMark mark = ListMarkOf(doc.Document().begin());
    EXPECT_EQ(mark.listNo, list);
    EXPECT_EQ(mark.level, 1);
    EXPECT_FALSE(ListMarkOf(doc.Document().lastBlock()).InList()) << "only the caret's paragraph";
    EXPECT_TRUE(doc.RemoveListMarker());
    EXPECT_FALSE(ListMarkOf(doc.Document().begin()).marker);

    RichItem table;
    table.kind = RichItemKind::Table;
    table.styleNo = kTableStyleNo;
    // characterCount() includes the closing paragraph separator, so the last valid position is one
    // less: 7 for "abc\nxyz", behind the "z".
    MoveCaret(doc, doc.Document().characterCount() - 1);
    ASSERT_TRUE(doc.InsertItemAtCaret(table, 1, 2));
    ASSERT_TRUE(doc.InnermostCell().has_value());
    // The table has one row of two cells and the caret starts in the first. This move reaches the
    // second; the next finds no cell left, so rows() becomes 2.
    EXPECT_TRUE(doc.MoveToCell(true));
    EXPECT_TRUE(doc.MoveToCell(true)) << "past the last cell a row is added";
    EXPECT_EQ(qobject_cast<QTextTable*>(doc.InnermostCell()->frame)->rows(), 2);
}

TEST(RichDocumentModel, AViewsCursorIsItsDocumentsCaret)
{
    MlrRichEdit edit;
    Fill(edit.Model());
    int changes = 0;
    QObject::connect(&edit, &MlrRichView::Changed, [&changes] { ++changes; });
    MoveCaret(edit.Model(), 2);
    EXPECT_EQ(edit.textCursor().position(), 2);
    // Position 2 lies between "b" and "c", so the text becomes "ab-c" and the caret moves to 3, in
    // the document and in the view alike.
    ASSERT_TRUE(edit.Model().InsertItemAtCaret(TextRun(QStringLiteral("-"), 0)));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("ab-c\nxyz"));
    EXPECT_EQ(edit.textCursor().position(), 3);
    EXPECT_EQ(changes, 1) << "the document's change reaches the view's listeners";
    // The view's own read-only state stops the document's edits.
    edit.setReadOnly(true);
    EXPECT_FALSE(edit.Model().CanChange());
    EXPECT_FALSE(edit.Model().InsertItemAtCaret(TextRun(QStringLiteral("?"), 0)));
}

} // namespace
