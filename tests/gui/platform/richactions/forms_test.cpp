// The property dialogs: each one filled and accepted changes the selection as one undo
// step; a picture of each is kept.
#include "RichActionsWorld.h"
#include "gui/platform/forms/TMlrColorDialog.h"
#include "gui/platform/richactions/RichActionForms.h"
#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichTables.h"
#include "tests/support/TestArtifacts.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QTableWidget>

namespace richactionstest {
namespace {

using namespace mlr::richtext;

// Each test prepares a document, selects a part of it, sets the answer of a dialog and runs the
// action through RunUndoable. The two readers, TextAt and ParaOf, go from a format in the document
// to its entry in the style table, so the checks compare style values rather than Qt formats.
// Position and block arguments count from 0.
class Forms : public RichActionsWorld {
protected:
    // Runs the action, checks, and one undo gives the stream back.
    void RunUndoable(const char* action, const std::function<void()>& check)
    {
        // The stream is taken before the action and compared after a single undo, so an action
        // that leaves two steps behind, or a step that restores only part, fails. The check has to
        // run in between, while the change is still in the document.
        const QByteArray before = edit->SaveToStream();
        Run(action);
        check();
        Run("TrvActionUndo");
        EXPECT_EQ(edit->SaveToStream(), before) << action;
    }
    // QTextCursor gives the format of the character before its position, so TextAt(8) describes
    // the character at index 7. Positions in the tests are therefore one past the character they
    // mean.
    const TextStyle& TextAt(int position)
    {
        QTextCursor c(&edit->Document());
        c.setPosition(position);
        return edit->Style().Text(TextStyleNoOf(edit->Style(), c.charFormat()));
    }
    const ParaStyle& ParaOf(int block)
    {
        return edit->Style().Para(ParaStyleNoOf(edit->Style(), edit->Document().findBlockByNumber(block).blockFormat()));
    }
    // The text goes through the stream once before a test starts, so the comparisons in
    // RunUndoable begin with a document that has already been saved and loaded. In this text
    // "beta" begins at 6, "gamma" at 11 and the second paragraph at 17.
    void Prepare()
    {
        Type({QStringLiteral("Alpha beta gamma"), QStringLiteral("Second paragraph")});
        edit->LoadFromStream(edit->SaveToStream());
    }
};

TEST_F(Forms, FontDialogChangesOnlyWhatWasChanged)
{
    Prepare();
    SelectText(QStringLiteral("beta"));
    Answering<TrvFontForm>("richactions_font", [](TrvFontForm& f) {
        EXPECT_DOUBLE_EQ(f.seSize->value(), 10.0);
        f.seSize->setValue(14);
        f.cbItalic->setChecked(true);
        f.cmbVShift->setCurrentIndex(2);
        f.cbBack->setChecked(true);
        f.btnBack->SetColor(0xFFFF00);
    });
    RunUndoable("TrvActionFontEx", [&] {
        // Position 8 reads the "e" of "beta", inside the selection. The size is kept in half
        // points, so the 14 set in the dialog becomes 28.
        const TextStyle& s = TextAt(8);
        EXPECT_EQ(s.sizeHalfPoints, 28);
        EXPECT_TRUE(s.italic);
        EXPECT_EQ(s.vshift, VShift::Superscript);
        EXPECT_EQ(s.backColor, RichColor(0xFFFF00));
        EXPECT_EQ(s.fontFamily, QStringLiteral("Arial")) << "left as it was";
        EXPECT_FALSE(TextAt(3).italic) << "outside the selection";
    });
}

TEST_F(Forms, ColorActionsUseTheColourDialog)
{
    Prepare();
    SelectText(QStringLiteral("gamma"));
    // This dialog has a runner of its own, separate from the panel's, and it stays set until it is
    // replaced further down. The three parts of the colour are expected as 0x123456, red first.
    mlr::forms::TMlrColorDialog::Runner() = [](QColorDialog& d) {
        d.setCurrentColor(QColor(0x12, 0x34, 0x56));
        return true;
    };
    RunUndoable("TrvActionFontColor", [&] { EXPECT_EQ(TextAt(13).textColor, RichColor(0x123456)); });
    SelectText(QStringLiteral("gamma")); // undo took the selection
    RunUndoable("TrvActionFontBackColor", [&] { EXPECT_EQ(TextAt(13).backColor, RichColor(0x123456)); });
    // Cancelled: nothing changes, nothing to undo.
    mlr::forms::TMlrColorDialog::Runner() = [](QColorDialog&) { return false; };
    // Both changes above have been undone, so this is the prepared document again.
    const QByteArray before = edit->SaveToStream();
    Run("TrvActionFontColor");
    EXPECT_EQ(edit->SaveToStream(), before);
}

TEST_F(Forms, ParagraphAndBorderDialogs)
{
    Prepare();
    // The first paragraph has 16 characters and the second starts at 17, so 2 to 20 covers a part
    // of each. Paragraph settings must still reach both of them whole.
    Select(2, 20);
    Answering<TrvParagraphForm>("richactions_paragraph", [](TrvParagraphForm& f) {
        f.cmbAlignment->setCurrentIndex(3);
        f.seLeft->setValue(30);
        // A negative first indent makes a hanging one: with 30 on the left, the first line starts
        // at 20.
        f.seFirst->setValue(-10);
        f.seAfter->setValue(8);
        f.seLineSpacing->setValue(150);
    });
    RunUndoable("TrvActionParagraph", [&] {
        for (int b : {0, 1}) {
            EXPECT_EQ(ParaOf(b).alignment, ParaAlignment::Justify);
            EXPECT_EQ(ParaOf(b).leftIndent, 30);
            EXPECT_EQ(ParaOf(b).firstIndent, -10);
            EXPECT_EQ(ParaOf(b).spaceAfter, 8);
            EXPECT_EQ(ParaOf(b).lineSpacingPercent, 150);
        }
    });
    Select(2, 20); // undo took the selection
    Answering<TrvParaBorderForm>("richactions_borders", [](TrvParaBorderForm& f) {
        f.cmbStyle->setCurrentIndex(1);
        f.seWidth->setValue(2);
        f.btnColor->SetColor(0xFF0000);
        f.cbLeft->setChecked(false);
        f.sePadding->setValue(4);
        f.cbBack->setChecked(true);
        f.btnBack->SetColor(0xEEEEEE);
    });
    RunUndoable("TrvActionParaBorder", [&] {
        // One side is switched off on its own, so the left border must go while the top one stays.
        // The single padding value of the dialog arrives as the distance at the top.
        const ParaStyle& p = ParaOf(0);
        EXPECT_EQ(p.border.style, BorderStyle::Single);
        EXPECT_EQ(p.border.width, 2);
        EXPECT_EQ(p.border.color, RichColor(0xFF0000));
        EXPECT_FALSE(p.border.left);
        EXPECT_TRUE(p.border.top);
        EXPECT_EQ(p.border.offsetTop, 4);
        EXPECT_EQ(p.backColor, RichColor(0xEEEEEE));
    });
}

// The window sets a level of the caret's list: a new list is numbered as the level is; on
// a list already there the level's look changes for the whole list, which keeps counting as
// one, and the selected paragraphs take the level.
TEST_F(Forms, BulletsAndNumberingDialog)
{
    Prepare();
    Select(2, 20);
    Answering<TrvListForm>("richactions_bullets_numbering", [](TrvListForm& f) {
        EXPECT_GE(f.width(), f.fontMetrics().horizontalAdvance(f.windowTitle()) * 2) << "room for its whole title";
        f.seLevel->setValue(2); // first: a level shows its own settings
        f.cmbStyle->setCurrentIndex(4); // A, B, C
        f.seStart->setValue(3);
        f.seIndent->setValue(80);
    });
    RunUndoable("TrvActionParaList", [&] {
        for (int b : {0, 1}) {
            // The dialog counts levels from 1 and the document from 0, so level 2 in the window is
            // level 1 here and index 1 in the list style.
            const RichListMark mark = ListMarkOf(edit->Document().findBlockByNumber(b));
            ASSERT_TRUE(mark.InList());
            EXPECT_EQ(mark.level, 1);
            const ListLevel& level = edit->Style().ListStyles()[static_cast<size_t>(mark.listNo)].levels[1];
            EXPECT_EQ(level.type, ListType::UpperAlpha);
            EXPECT_EQ(level.start, 3);
            EXPECT_EQ(level.leftIndent, 80);
            // The marker has to stand left of the text, even though only the text's indent was set
            // in the dialog.
            EXPECT_LT(level.markerIndent, level.leftIndent);
        }
        // Letters that start at 3 give C to the first paragraph and D to the second, which shows
        // that both count in one list.
        EXPECT_EQ(ListMarkerText(edit->Style(), edit->Document().findBlockByNumber(1)), QStringLiteral("D."));
        EXPECT_TRUE(A("TrvActionParaNumbering")->isChecked());
    });
    // Both paragraphs numbered; the window on the second gives level 1 roman numerals and a
    // restart: the first keeps its list (the look of level 1 changed with it).
    Select(2, 20);
    // Runs without an undo behind it, since the list has to be there when the window opens next.
    Run("TrvActionParaNumbering");
    // An empty selection puts only the second paragraph under the dialog, so the restart goes to
    // that one alone.
    Select(20, 20);
    Answering<TrvListForm>("richactions_bullets_numbering_level", [](TrvListForm& f) {
        EXPECT_EQ(f.seLevel->value(), 1);
        EXPECT_EQ(f.cmbStyle->currentIndex(), 2) << "the caret's level shows";
        f.cmbStyle->setCurrentIndex(6); // I, II, III
        f.seStart->setValue(4);
        f.cbRestart->setChecked(true);
    });
    RunUndoable("TrvActionParaList", [&] {
        const RichListMark first = ListMarkOf(edit->Document().findBlockByNumber(0));
        const RichListMark second = ListMarkOf(edit->Document().findBlockByNumber(1));
        // The same list number on both shows that the restart didn't split the list in two.
        EXPECT_EQ(first.listNo, second.listNo);
        EXPECT_EQ(second.startFrom, 4);
        // The first item reads IV because the level now starts at 4. The second would go on with
        // V, and reads IV as well because of its own restart.
        EXPECT_EQ(ListMarkerText(edit->Style(), edit->Document().findBlockByNumber(0)), QStringLiteral("IV."));
        EXPECT_EQ(ListMarkerText(edit->Style(), edit->Document().findBlockByNumber(1)), QStringLiteral("IV."));
    });
}

// Increase and Decrease Indent move list items a level down and up (out of the list from
// the top), and keep stepping the indent of other paragraphs.
TEST_F(Forms, IndentStepsChangeAListItemsLevel)
{
    Prepare();
    Select(2, 20);
    Run("TrvActionParaBullets");
    ASSERT_TRUE(ListMarkOf(edit->Document().findBlockByNumber(1)).InList());
    // A caret in the second paragraph alone, so the first one must keep its level.
    Select(20, 20);
    RunUndoable("TrvActionIndentInc", [&] {
        EXPECT_EQ(ListMarkOf(edit->Document().findBlockByNumber(0)).level, 0);
        EXPECT_EQ(ListMarkOf(edit->Document().findBlockByNumber(1)).level, 1);
        EXPECT_EQ(ListMarkerText(edit->Style(), edit->Document().findBlockByNumber(1)), QString(QChar(0x25E6)));
        EXPECT_EQ(ParaOf(1).leftIndent, 0) << "the level's indent, not the paragraph's";
    });
    // The undo left the item at level 0. Two steps in and one out make 0, 1, 2, 1; the next two
    // steps out go through 0 and then leave the list.
    Run("TrvActionIndentInc");
    Run("TrvActionIndentInc");
    Run("TrvActionIndentDec");
    EXPECT_EQ(ListMarkOf(edit->Document().findBlockByNumber(1)).level, 1);
    Run("TrvActionIndentDec");
    Run("TrvActionIndentDec");
    EXPECT_FALSE(ListMarkOf(edit->Document().findBlockByNumber(1)).InList());
    Run("TrvActionIndentInc");
    EXPECT_EQ(ParaOf(1).leftIndent, 24) << "a plain paragraph steps its indent";
}

TEST_F(Forms, TablePropertiesAndSort)
{
    // Only the rows are set here. The test counts on the dialog's own number of columns being two,
    // which the sort form confirms further down.
    TMlrRichActionPanel::Runner() = [](QDialog& d) {
        dynamic_cast<TrvInsertTableForm&>(d).seRows->setValue(4);
        return true;
    };
    Run("TrvActionInsertTable");
    QTextTable* table = edit->textCursor().currentTable();
    const QStringList names = {"Name", "pear", "fig10", "fig9"};
    // The second column gets the row's original number, so that after sorting it tells which row a
    // name came from.
    for (int r = 0; r < 4; ++r) {
        table->cellAt(r, 0).firstCursorPosition().insertText(names[r]);
        table->cellAt(r, 1).firstCursorPosition().insertText(QString::number(r));
    }
    edit->LoadFromStream(edit->SaveToStream());
    // Loading rebuilds the document, so the old table pointer must not be used any more; the table
    // is fetched again as the first child frame of the root.
    table = qobject_cast<QTextTable*>(edit->Document().rootFrame()->childFrames().value(0));
    ASSERT_NE(table, nullptr);
    CaretAt(table->cellAt(1, 0).firstPosition());
    Answering<TrvTablePropsForm>("richactions_table_properties", [](TrvTablePropsForm& f) {
        // The negative width has to come through the dialog and into the table with its sign.
        f.seWidth->setValue(-80);
        f.seBorder->setValue(3);
        f.sePadding->setValue(6);
        f.cbBack->setChecked(true);
        f.btnBack->SetColor(0xDDEEFF);
    });
    RunUndoable("TrvActionTableProperties", [&] {
        const RichTableProps t = TablePropsOf(table);
        EXPECT_EQ(t.bestWidth, -80);
        EXPECT_EQ(t.borderWidth, 3);
        EXPECT_EQ(t.cellPadding, 6);
        EXPECT_EQ(t.backColor, RichColor(0xDDEEFF));
    });
    CaretAt(table->cellAt(1, 0).firstPosition());
    Answering<TrvSortForm>("richactions_sort", [](TrvSortForm& f) {
        EXPECT_EQ(f.cmbColumn->count(), 2);
        f.cmbColumn->setCurrentIndex(0);
        f.cbHeader->setChecked(true);
    });
    // Joins both cells of a row as "name/number", so a sort that moved only the chosen column
    // would show up as wrong pairs. It reads the table as it is at each call.
    const auto column = [&] {
        QStringList out;
        for (int r = 0; r < table->rows(); ++r)
            out << table->cellAt(r, 0).firstCursorPosition().block().text() + QLatin1Char('/') +
                       table->cellAt(r, 1).firstCursorPosition().block().text();
        return out;
    };
    // As plain text "fig10" would come before "fig9", since 1 sorts before 9; by value 9 comes
    // before 10. "Name" would fall between the figs and "pear" if the header row took part in the
    // sort.
    RunUndoable("TrvActionTableSort", [&] {
        // Numbers in words by value, case aside; the header row stays; rows move whole.
        EXPECT_EQ(column(), (QStringList{"Name/0", "fig9/3", "fig10/2", "pear/1"}));
    });
}

TEST_F(Forms, SymbolDialogInsertsInTheChosenFont)
{
    Prepare();
    // Position 5 is right behind "Alpha", so the symbol takes index 5 and pushes the space along.
    CaretAt(5);
    Answering<TrvSymbolForm>("richactions_symbol", [](TrvSymbolForm& f) {
        f.cmbFont->setCurrentFont(QFont(QStringLiteral("DejaVu Sans")));
        f.SelectChar(QChar(0x2192));
        // Choosing a character also moves the list of blocks: U+2192 lies in Arrows, which covers
        // U+2190 to U+21FF.
        EXPECT_EQ(f.cmbBlock->currentText(), QStringLiteral("Arrows"));
        EXPECT_EQ(f.Selected(), QChar(0x2192));
    });
    RunUndoable("TrvActionInsertSymbol", [&] {
        EXPECT_EQ(edit->Document().toPlainText().mid(5, 1), QString(QChar(0x2192)));
        // Position 6 reads the symbol at index 5, and position 5 reads the last letter of "Alpha",
        // whose font must not have changed.
        EXPECT_EQ(TextAt(6).fontFamily, QFont(QStringLiteral("DejaVu Sans")).family());
        EXPECT_EQ(TextAt(5).fontFamily, QStringLiteral("Arial"));
    });
}

} // namespace
} // namespace richactionstest
