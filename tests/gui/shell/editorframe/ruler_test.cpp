// The ruler over an edit control: what it reads of the caret's paragraph and table, and
// that each drag's change is one undo step that keeps the paragraph's style number.
#include "gui/editor/MlrRichViewEdit.h"
#include "gui/shell/editorframe/TMlrRuler.h"
#include "libs/platform/richtext/RichTextFormats.h"
#include "tests/support/TestArtifacts.h"

#include <QMouseEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mlr::richtext;

namespace {

// Three paragraphs in a shown window, so the layout gives the ruler and the edit control real
// geometry. The caret starts in the middle paragraph, block 1, and block 0 serves as the neighbour
// that must stay untouched.
class Ruler : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        ruler = new TMlrRuler(&window);
        editor = new TMlrRichViewEdit(&window);
        layout->addWidget(ruler);
        layout->addWidget(editor, 1);
        window.resize(700, 300);
        window.show();
        QTextCursor c(editor->document());
        c.insertText("First paragraph of the text.");
        c.insertBlock();
        c.insertText("Second paragraph, where the caret is.");
        c.insertBlock();
        c.insertText("Third paragraph.");
        // Typing the sample text filled the undo stack. Emptied here, it lets a test take one Undo
        // followed by a false CanUndo as proof of a single step.
        editor->document()->clearUndoRedoStacks();
        ruler->SetEditor(editor);
        Caret(1);
    }
    // Blocks count from 0. The ruler is refreshed by hand after the caret is set, so its marks
    // belong to the new paragraph before a test reads or changes them.
    void Caret(int block)
    {
        QTextCursor c(editor->document()->findBlockByNumber(block));
        editor->setTextCursor(c);
        ruler->UpdateRulerIndents();
    }
    QTextBlockFormat Format(int block) { return editor->document()->findBlockByNumber(block).blockFormat(); }
    // Goes from the block's format to its style number and from there to the style record, so a
    // check can compare what the text shows with what the style stores.
    const ParaStyle& Style(int block) { return editor->Style().Para(ParaStyleNoOf(editor->Style(), Format(block))); }

    // Parent of the ruler and the editor, which Qt deletes with it; the two pointers below own
    // nothing.
    QWidget window;
    TMlrRuler* ruler = nullptr;
    TMlrRichViewEdit* editor = nullptr;
};

} // namespace

TEST_F(Ruler, IndentsAndTabsAreOneUndoStepEachThroughTheParagraphStyle)
{
    EXPECT_EQ(ruler->CurrentMarks().left, 0);
    EXPECT_GT(ruler->CurrentMarks().width, 500) << "the text area of the document";
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<bool()> changed;
    };
    // Each check runs twice, after the change and after its undo, so it has to be false for an
    // untouched paragraph. In the "left" case a left margin of 48 with a sum of 0 means a text
    // indent of -48: the first line stays where it was and the other lines move.
    const std::vector<Case> cases = {
        {"left", [&] { ruler->SetLeftIndent(48); },
         [&] { return Format(1).leftMargin() == 48 && Style(1).leftIndent == 48 && Format(1).leftMargin() + Format(1).textIndent() == 0; }},
        {"first", [&] { ruler->SetFirstIndent(24); }, [&] { return Format(1).textIndent() == 24 && Style(1).firstIndent == 24; }},
        {"right", [&] { ruler->SetRightIndent(96); }, [&] { return Format(1).rightMargin() == 96 && Style(1).rightIndent == 96; }},
        {"add tab", [&] { ruler->AddTab(150); }, [&] { return Style(1).tabs.size() == 1 && Style(1).tabs[0].position == 150; }},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_TRUE(c.changed()) << c.what;
        EXPECT_EQ(Format(0).leftMargin() + Format(0).textIndent() + Format(0).rightMargin(), 0) << "other paragraphs stay";
        ASSERT_TRUE(editor->CanUndo()) << c.what;
        editor->Undo();
        EXPECT_FALSE(c.changed()) << c.what << " undone";
        EXPECT_FALSE(editor->CanUndo()) << c.what << " was one step";
        Caret(1); // undoing moved the caret
    }
    // A tab moved, then dragged off the ruler.
    ruler->AddTab(150);
    // The first argument is the tab's index, 0 for the only one; the second is its new position. A
    // position of -1 removes the tab instead of being stored.
    ruler->MoveTab(0, 200);
    EXPECT_EQ(Style(1).tabs.size(), 1u);
    EXPECT_EQ(Style(1).tabs[0].position, 200);
    ruler->MoveTab(0, -1);
    EXPECT_TRUE(Style(1).tabs.empty());
}

TEST_F(Ruler, ColumnBordersOfTheCaretsTable)
{
    QTextCursor c(editor->document());
    c.movePosition(QTextCursor::End);
    editor->setTextCursor(c);
    RichItem table;
    table.kind = RichItemKind::Table;
    table.styleNo = kTableStyleNo;
    table.newParagraph = true;
    table.table.bestWidth = -100; // the whole width, so the columns have room to give
    ASSERT_TRUE(editor->InsertItemAtCaret(table, 2, 3));
    editor->textCursor().insertText("cell");
    // Drops the steps of inserting the table and the cell text, leaving the border drag as the
    // only thing to undo.
    editor->document()->clearUndoRedoStacks();
    ruler->UpdateRulerIndents();
    // A copy, since the positions before the drag are compared with those after the move and after
    // the undo.
    const auto borders = ruler->CurrentMarks().columns;
    // Three columns have four borders: 0 is the table's left edge, 3 its right edge, and 1 divides
    // the first two columns.
    ASSERT_EQ(borders.size(), 4u);
    EXPECT_TRUE(ruler->CurrentMarks().inTable);
    for (size_t i = 1; i < borders.size(); ++i)
        EXPECT_GT(borders[i], borders[i - 1]);
    // The target is an absolute position on the same scale as the marks, not a distance. The marks
    // are read straight afterwards without a refresh, so the move has to update them itself.
    ruler->MoveColumnBorder(1, borders[1] + 60);
    const auto moved = ruler->CurrentMarks().columns;
    ASSERT_EQ(moved.size(), 4u);
    EXPECT_NEAR(moved[1], borders[1] + 60, 4);
    EXPECT_NEAR(moved[0], borders[0], 1) << "the table's left edge stays";
    mlrtest::SaveArtifact(window.grab().toImage(), "topic-editor-ruler-table");
    ASSERT_TRUE(editor->CanUndo());
    editor->Undo();
    ruler->UpdateRulerIndents();
    EXPECT_NEAR(ruler->CurrentMarks().columns[1], borders[1], 1);
    EXPECT_FALSE(editor->CanUndo()) << "one step";
}

TEST_F(Ruler, DraggingTheLeftMarkerWithTheMouse)
{
    // The left marker sits at the bottom, at the paragraph's left edge.
    const QPoint origin = editor->viewport()->mapTo(&window, QPoint(0, 0)) - ruler->mapTo(&window, QPoint(0, 0));
    // Adds up in the ruler's coordinates: the left edge of the editor's viewport, the document's
    // margin, then the paragraph's left indent, here 0.
    const int x = origin.x() + int(editor->document()->documentMargin()) + ruler->CurrentMarks().left;
    const QPoint press(x, ruler->height() - 3);
    QTest::mousePress(ruler, Qt::LeftButton, Qt::NoModifier, press);
    // Built by hand so that the event carries the held left button, as a move during a drag does.
    QMouseEvent move(QEvent::MouseMove, QPointF(press + QPoint(60, 0)), ruler->mapToGlobal(QPointF(press + QPoint(60, 0))),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ruler, &move);
    QTest::mouseRelease(ruler, Qt::LeftButton, Qt::NoModifier, press + QPoint(60, 0));
    // The paragraph started at 0 and the pointer went 60 pixels right; the tolerance allows for
    // rounding.
    EXPECT_NEAR(Format(1).leftMargin(), 60, 2);
    EXPECT_EQ(Format(0).leftMargin(), 0);
    // A single undo must bring the margin back to 0, so press, move and release may not leave a
    // half-way margin as a step of their own.
    editor->Undo();
    EXPECT_EQ(Format(1).leftMargin(), 0);
}
