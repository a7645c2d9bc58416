// Undo steps, enabling and checking of the actions on the control's state.
#include "RichActionsWorld.h"

namespace richactionstest {
namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class State : public RichActionsWorld {};

TEST_F(State, ThreeActionsThenThreeUndosGiveBackTheStreamByteForByte)
{
    Type({QStringLiteral("Alpha beta"), QStringLiteral("Gamma")});
    // Loading the document's own stream drops the undo steps that typing left, as the check on
    // Undo confirms, so the steps counted later come from the actions alone.
    edit->LoadFromStream(edit->SaveToStream());
    panel->UpdateActions();
    EXPECT_FALSE(A("TrvActionUndo")->isEnabled()) << "nothing to undo at start";
    const QByteArray before = edit->SaveToStream();
    SelectText(QStringLiteral("beta"));
    Run("TrvActionFontItalic");
    Run("TrvActionAlignRight");
    Run("TrvActionParaNumbering");
    // Without this check, three actions that did nothing would pass the comparison after the undos
    // as well.
    EXPECT_NE(edit->SaveToStream(), before);
    for (int i = 0; i < 3; ++i)
        Run("TrvActionUndo");
    EXPECT_EQ(edit->SaveToStream(), before);
    EXPECT_FALSE(A("TrvActionUndo")->isEnabled()) << "nothing left to undo";
    EXPECT_TRUE(A("TrvActionRedo")->isEnabled());
    // The undos went back through numbering, alignment and italic, so the first redo brings back
    // italic, the action that ran first.
    Run("TrvActionRedo");
    EXPECT_TRUE(A("TrvActionFontItalic")->isChecked());
}

TEST_F(State, EachChangeIsOneUndoStep)
{
    // Taken before anything is typed; each round of the loop loads it, so one action's changes
    // don't carry over to the next.
    const QByteArray empty = edit->SaveToStream();
    // Actions whose change the editor can take back in one step, from a selection over
    // two paragraphs of a table-free document.
    for (const char* name : {"TrvActionFontBold", "TrvActionFontUnderline", "TrvActionFontStrikeout", "TrvActionSubscript",
                             "TrvActionFontGrowOnePoint", "TrvActionFontShrinkOnePoint", "TrvActionCharCase",
                             "TrvActionAlignJustify", "TrvActionIndentInc", "TrvActionLineSpacing150",
                             "TrvActionClearBoth", "TrvActionParaBullets", "TrvActionInsertHLine", "TrvActionInsertPageBreak"}) {
        edit->LoadFromStream(empty);
        Type({QStringLiteral("one two"), QStringLiteral("three")});
        // Drops the steps of typing, so that after one undo an enabled Undo can only mean that the
        // action took more than one step.
        edit->LoadFromStream(edit->SaveToStream());
        const QByteArray before = edit->SaveToStream();
        // "one two" fills positions 0 to 6, the paragraph break is 7 and "three" starts at 8, so
        // the selection begins inside the first word and reaches into the second paragraph.
        Select(2, 10);
        Run(name);
        // An action that did nothing would otherwise get through the comparison after the undo.
        EXPECT_NE(edit->SaveToStream(), before) << name << " changed nothing";
        Run("TrvActionUndo");
        EXPECT_EQ(edit->SaveToStream(), before) << name;
        panel->UpdateActions();
        EXPECT_FALSE(A("TrvActionUndo")->isEnabled()) << name << " took more than one step";
    }
}

TEST_F(State, IncreaseIndentStopsAt200)
{
    Type({QStringLiteral("Indented")});
    int steps = 0;
    // The state is refreshed before each test of isEnabled. The limit of 50 ends the loop if the
    // action is never disabled, and the count of steps then fails.
    for (panel->UpdateActions(); A("TrvActionIndentInc")->isEnabled() && steps < 50; panel->UpdateActions()) {
        A("TrvActionIndentInc")->trigger();
        ++steps;
    }
    const auto& para = edit->Style().Para(mlr::richtext::ParaStyleNoOf(edit->Style(), edit->textCursor().blockFormat()));
    EXPECT_EQ(para.leftIndent, 200);
    // Eight steps give 8 * 24 = 192; a full ninth would give 216, so it is cut to 200.
    EXPECT_EQ(steps, 9); // 24 a step: the ninth stops at 200
    EXPECT_TRUE(A("TrvActionIndentDec")->isEnabled());
    A("TrvActionIndentDec")->trigger();
    // Decreasing takes a full step off the capped value, 200 - 24 = 176, and doesn't go back to
    // the 192 before the cap. The style number is looked up again because the changed paragraph
    // may have another one.
    EXPECT_EQ(edit->Style().Para(mlr::richtext::ParaStyleNoOf(edit->Style(), edit->textCursor().blockFormat())).leftIndent, 176);
}

TEST_F(State, CharacterCaseCyclesLowerUpperTitle)
{
    Type({QStringLiteral("Mixed words here")});
    // The selection is made once, so it has to survive each change for the cycle to go on over the
    // same two words. "here" lies outside it and keeps its case.
    SelectText(QStringLiteral("Mixed words"));
    Run("TrvActionCharCase");
    EXPECT_EQ(edit->Document().toPlainText(), QStringLiteral("mixed words here"));
    Run("TrvActionCharCase");
    EXPECT_EQ(edit->Document().toPlainText(), QStringLiteral("MIXED WORDS here"));
    Run("TrvActionCharCase");
    EXPECT_EQ(edit->Document().toPlainText(), QStringLiteral("Mixed Words here"));
    // No selection: the word at the caret.
    CaretAt(13);
    // "Mixed Words " is 12 characters long, so position 13 is just after the "h" of "here". The
    // word is all lower case, and the next form in the cycle is upper case.
    Run("TrvActionCharCase");
    EXPECT_EQ(edit->Document().toPlainText(), QStringLiteral("Mixed Words HERE"));
}

// The actions that stay enabled on a read-only control. ReadOnlyDisablesEveryChangingAction holds
// every action against this list, so a new action that changes nothing has to be added here.
const char* const kNonChanging[] = {"TrvActionSelectAll", "TrvActionTableSelectTable", "TrvActionTableSelectRows",
                                    "TrvActionTableSelectCols", "TrvActionTableSelectCell", "TrvActionBookmarks",
                                    "TrvActionStyleInspector"};

bool IsNonChanging(const QString& name)
{
    for (const char* n : kNonChanging)
        if (name == QLatin1String(n))
            return true;
    return false;
}

TEST_F(State, NoControlDisablesEveryAction)
{
    panel->SetDefaultControl(nullptr);
    for (const auto& [name, action] : actions)
        EXPECT_FALSE(action->isEnabled()) << name.toStdString();
    // Triggered all the same, it does nothing.
    A("TrvActionFontBold")->trigger();
    // Setting the control again is enough to enable the action; no UpdateActions call comes
    // between.
    panel->SetDefaultControl(edit.get());
    EXPECT_TRUE(A("TrvActionFontBold")->isEnabled());
    // The control going away detaches it too.
    edit.reset();
    // No UpdateActions here either: the panel has to notice by itself that the control was
    // destroyed. The edit pointer is null from here on.
    for (const auto& [name, action] : actions)
        EXPECT_FALSE(action->isEnabled()) << name.toStdString();
}

TEST_F(State, TableActionsNeedTheCaretInATable)
{
    Type({QStringLiteral("Before")});
    panel->UpdateActions();
    // The prefix leaves out TrvActionInsertTable, which has to work outside a table.
    for (const auto& [name, action] : actions)
        if (name.startsWith(QLatin1String("TrvActionTable")))
            EXPECT_FALSE(action->isEnabled()) << name.toStdString();
    // Stands in for showing the dialog: returning true accepts it with the values it opened with.
    TMlrRichActionPanel::Runner() = [](QDialog&) { return true; };
    Run("TrvActionInsertTable");
    ASSERT_NE(edit->textCursor().currentTable(), nullptr);
    panel->UpdateActions();
    // In a 2 x 2 table with the caret in its first cell (nothing merged, the first row).
    for (const char* name : {"TrvActionTableInsertRowsBelow", "TrvActionTableInsertColLeft", "TrvActionTableDeleteRows",
                             "TrvActionTableDeleteTable", "TrvActionTableSelectCell", "TrvActionTableCellAllBorders",
                             "TrvActionTableCellVAlignMiddle", "TrvActionTableToText"})
        EXPECT_TRUE(A(name)->isEnabled()) << name;
    // TrvActionTableSplit is off with the caret in row 0; TableEditing runs it from row 1.
    for (const char* name : {"TrvActionTableMergeCells", "TrvActionTableSplitCells", "TrvActionTableSplit"})
        EXPECT_FALSE(A(name)->isEnabled()) << name;
}

TEST_F(State, ReadOnlyDisablesEveryChangingAction)
{
    Type({QStringLiteral("Text")});
    TMlrRichActionPanel::Runner() = [](QDialog&) { return true; };
    Run("TrvActionInsertTable");
    // Undoing and redoing the insertion leaves a step to undo, so a disabled Undo below comes from
    // the read-only state. It is also why the table is looked up in the document afterwards.
    Run("TrvActionUndo");
    Run("TrvActionRedo");
    // The caret in the table, so that only the control's state disables what changes.
    auto* table = qobject_cast<QTextTable*>(edit->Document().rootFrame()->childFrames().value(0));
    // value(0) gives null for an empty list and qobject_cast passes null on, so a missing table
    // ends the test here and not in a crash on the next line.
    ASSERT_NE(table, nullptr);
    CaretAt(table->cellAt(0, 0).firstPosition());
    edit->setReadOnly(true);
    panel->UpdateActions();
    // Checked both ways: a changing action left enabled fails, and so does a listed one that was
    // disabled.
    for (const auto& [name, action] : actions)
        EXPECT_EQ(action->isEnabled(), IsNonChanging(name)) << name.toStdString();
}

TEST_F(State, TableEditing)
{
    // Sets three rows and keeps the dialog's own column count, which the loop below takes to be 2.
    // The cast to a reference throws if another dialog turns up.
    TMlrRichActionPanel::Runner() = [](QDialog& d) {
        dynamic_cast<TrvInsertTableForm&>(d).seRows->setValue(3);
        return true;
    };
    Run("TrvActionInsertTable");
    QTextTable* table = edit->textCursor().currentTable();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) {
            // Each text names the cell's first row and column, so later checks can tell which cell
            // has moved where.
            QTextCursor cc = table->cellAt(r, c).firstCursorPosition();
            cc.insertText(QStringLiteral("r%1c%2").arg(r).arg(c));
        }
    CaretAt(table->cellAt(0, 0).firstPosition());
    // With the caret in column 0 the new column gets index 1 and "r0c1" moves on to column 2;
    // deleting column 1 brings it back.
    Run("TrvActionTableInsertColRight");
    EXPECT_EQ(table->columns(), 3);
    EXPECT_TRUE(table->cellAt(0, 1).firstCursorPosition().block().text().isEmpty());
    CaretAt(table->cellAt(0, 1).firstPosition());
    Run("TrvActionTableDeleteCols");
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(table->cellAt(0, 1).firstCursorPosition().block().text(), QStringLiteral("r0c1"));
    // Row 1 serves both the border actions and the split further down, which divides the table at
    // the caret's row.
    CaretAt(table->cellAt(1, 0).firstPosition());
    Run("TrvActionTableCellNoBorders");
    EXPECT_TRUE(A("TrvActionTableCellNoBorders")->isChecked());
    EXPECT_FALSE(A("TrvActionTableCellLeftBorder")->isChecked());
    // Turning on one border has to uncheck "no borders", just as "no borders" left the left border
    // unchecked above.
    Run("TrvActionTableCellLeftBorder");
    EXPECT_TRUE(A("TrvActionTableCellLeftBorder")->isChecked());
    EXPECT_FALSE(A("TrvActionTableCellNoBorders")->isChecked());
    Run("TrvActionTableSplit");
    QTextTable* second = edit->textCursor().currentTable();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, table);
    // The first table keeps row 0 and the second takes rows 1 and 2, so the old row 2 is now row 1
    // and cell (1, 1) there reads "r2c1".
    EXPECT_EQ(table->rows(), 1);
    EXPECT_EQ(second->rows(), 2);
    EXPECT_EQ(second->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("r2c1"));
    Run("TrvActionTableToText");
    EXPECT_EQ(edit->textCursor().currentTable(), nullptr);
    EXPECT_TRUE(edit->Document().toPlainText().contains(QStringLiteral("r2c1")));
    // No cell text contains a tab, so a tab in the document comes from the conversion.
    EXPECT_TRUE(edit->Document().toPlainText().contains(QStringLiteral("\t")));
    // The first table was neither converted nor deleted, so its pointer still serves to place the
    // caret.
    CaretAt(table->cellAt(0, 0).firstPosition());
    Run("TrvActionTableDeleteTable");
    EXPECT_FALSE(edit->Document().toPlainText().contains(QStringLiteral("r0c1")));
}

} // namespace
} // namespace richactionstest
