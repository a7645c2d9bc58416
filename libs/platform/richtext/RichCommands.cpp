/*
 * Applies paragraph alignment, vertical cell alignment and page breaks at the document's caret,
 * and tells whether a page break is in force there. The public commands pass a fixed value to one
 * of three helpers, which do nothing when the document refuses changes and otherwise make their
 * edit in one undo group. Table edits take a copy of the table's properties, alter it and hand it
 * back whole, so nothing changes until SetTableProps runs. HasPageBreak looks in the places the
 * page break helper writes to, and needs no permission to change.
 */
#include "libs/platform/richtext/RichCommands.h"

#include "libs/platform/richtext/RichTables.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <QTextCursor>
#include <QTextTable>

namespace mlr::richtext {

namespace {

// One undo group around a change, closed on every way out.
struct UndoGroup {
    explicit UndoGroup(MlrRichDocument& d) : doc(d) { doc.BeginUndoGroup(); }
    ~UndoGroup() { doc.EndUndoGroup(); }
    MlrRichDocument& doc;
};

void Align(MlrRichDocument& aDocument, ParaAlignment anAlignment)
{
    if (!aDocument.CanChange())
        return;
    UndoGroup group(aDocument);
    QTextCursor c = aDocument.Caret();
    // The callback touches only the alignment, so the other attributes of the style it is given
    // stay as they were.
    ApplyParaStyleConversion(aDocument.Style(), c, [anAlignment](ParaStyle& s, int) { s.alignment = anAlignment; }, 0);
}

void SetCellVAlign(MlrRichDocument& aDocument, CellVAlign anAlign)
{
    if (!aDocument.CanChange())
        return;
    QTextCursor c = aDocument.Caret();
    QTextTable* table = c.currentTable();
    if (!table)
        return;
    int firstRow = 0, rows = 0, firstColumn = 0, columns = 0;
    c.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
    // Without a cell selection Qt reports no positive counts; the caret's cell then stands as a 1
    // by 1 range.
    if (rows <= 0 || columns <= 0) {
        const QTextTableCell cell = table->cellAt(c);
        firstRow = cell.row();
        firstColumn = cell.column();
        rows = columns = 1;
    }
    RichTableProps props = TablePropsOf(table);
    const int tableColumns = table->columns();
    // Cells are stored row by row, so with 4 columns the cell at row 2, column 1 has index 2 * 4 +
    // 1 = 9. A list of another size would make such indexes wrong, and leaving here opens no undo
    // group.
    if (props.cells.size() != static_cast<size_t>(table->rows() * tableColumns))
        return;
    for (int r = firstRow; r < firstRow + rows; ++r)
        for (int col = firstColumn; col < firstColumn + columns; ++col)
            props.cells[static_cast<size_t>(r * tableColumns + col)].vAlign = anAlign;
    UndoGroup group(aDocument);
    SetTableProps(table, props);
}

void SetPageBreak(MlrRichDocument& aDocument, bool on)
{
    if (!aDocument.CanChange())
        return;
    QTextCursor c = aDocument.Caret();
    UndoGroup group(aDocument);
    if (QTextTable* table = c.currentTable()) {
        // Inside a table the break goes before the caret's row; removing it also clears
        // one before the table itself.
        RichTableProps props = TablePropsOf(table);
        const int row = table->cellAt(c).row();
        if (row >= 0 && static_cast<size_t>(row) < props.rows.size()) {
            props.rows[static_cast<size_t>(row)].pageBreakBefore = on;
            SetTableProps(table, props);
        }
        if (!on) {
            // The format is read after SetTableProps, so writing it back keeps what that call may
            // have set in it.
            QTextTableFormat tf = table->format();
            tf.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
            table->setFormat(tf);
        }
        return;
    }
    // Only the break policy is set here, and merging leaves the block's other properties alone.
    QTextBlockFormat f;
    f.setPageBreakPolicy(on ? QTextFormat::PageBreak_AlwaysBefore : QTextFormat::PageBreak_Auto);
    QTextCursor block = c;
    block.mergeBlockFormat(f);
}

} // namespace

void AlignLeft(MlrRichDocument& aDocument) { Align(aDocument, ParaAlignment::Left); }
void AlignCenter(MlrRichDocument& aDocument) { Align(aDocument, ParaAlignment::Center); }
void AlignRight(MlrRichDocument& aDocument) { Align(aDocument, ParaAlignment::Right); }
void TableCellVAlignTop(MlrRichDocument& aDocument) { SetCellVAlign(aDocument, CellVAlign::Top); }
void TableCellVAlignMiddle(MlrRichDocument& aDocument) { SetCellVAlign(aDocument, CellVAlign::Middle); }
void TableCellVAlignBottom(MlrRichDocument& aDocument) { SetCellVAlign(aDocument, CellVAlign::Bottom); }
void InsertPageBreak(MlrRichDocument& aDocument) { SetPageBreak(aDocument, true); }
void RemovePageBreak(MlrRichDocument& aDocument) { SetPageBreak(aDocument, false); }

bool HasPageBreak(MlrRichDocument& aDocument)
{
    const QTextCursor c = aDocument.Caret();
    QTextTable* table = c.currentTable();
    // The policy is a set of flags, so a break before counts even when combined with a break
    // after.
    if (!table)
        return c.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
    // A break before the table counts for a caret in any of its rows.
    if (table->format().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        return true;
    const RichTableProps props = TablePropsOf(table);
    const int row = table->cellAt(c).row();
    return row >= 0 && static_cast<size_t>(row) < props.rows.size() && props.rows[static_cast<size_t>(row)].pageBreakBefore;
}

} // namespace mlr::richtext
