/*
 * Copies a table's look between a QTextTable's formats and plain property structs, and shares out
 * a given width among its columns. Several settings are stored twice: the exact value as a user
 * property, which reading takes, and a Qt format derived from it for drawing. Border width,
 * padding, spacing and the header row count live in Qt's own table format alone. Cells are visited
 * by the position where they start, so a merged one is handled once, and a row's flags travel on
 * the first cell starting in it. Setting a paragraph's character format has to spare those same
 * cell properties.
 */
#include "libs/platform/richtext/RichTables.h"
#include "libs/platform/richtext/RichPrintForms.h"

#include "libs/platform/richtext/RichFormatProps.h"

#include <QBrush>
#include <algorithm>
#include <QColor>
#include <QTextCursor>
#include <QTextTable>

namespace mlr::richtext {

namespace {

using namespace props;

// Kept apart from the item and paragraph properties (RichDocument.h).
enum TableProperty : int {
    // The order counts: IsCellProperty takes the run from kCellColorProperty to
    // kRowMaySplitProperty as a cell's own, so a new cell or row property belongs inside that run
    // and a table property before it.
    kTableBestWidthProperty = QTextFormat::UserProperty + 0x200,
    kTableBorderColorProperty,
    kTableCellBorderWidthProperty,
    kTableCellBorderColorProperty,
    kTableBackColorProperty,
    kCellColorProperty,
    kCellBorderColorProperty,
    kCellSidesProperty,
    kCellVAlignProperty,
    kCellBestWidthProperty,
    kRowPageBreakProperty,
    kRowMaySplitProperty,
};

// The four bits of SidesOf together; a cell without the property reads as showing all its sides.
constexpr int kAllSides = 0xF;

// A percentage is capped at 100: 120 gives 120 pixels, -30 gives 30 %, -150 gives 100 %, and 0 a
// variable length that follows the content.
QTextLength LengthOf(int width)
{
    if (width > 0)
        return QTextLength(QTextLength::FixedLength, width);
    if (width < 0)
        return QTextLength(QTextLength::PercentageLength, std::min(100, -width));
    return QTextLength();
}

// QColor(QRgb) ignores the alpha bits, so a plain 0xRRGGBB value comes out opaque.
QBrush BrushOf(RichColor c) { return c ? QBrush(QColor(QRgb(*c))) : QBrush(Qt::NoBrush); }

// Left is 1, top 2, right 4, bottom 8, the bits CellPropsOf tests; a cell showing only left and
// bottom gives 1 + 8 = 9.
int SidesOf(const RichCellProps& c) { return (c.left ? 1 : 0) | (c.top ? 2 : 0) | (c.right ? 4 : 0) | (c.bottom ? 8 : 0); }

// The cell that starts at (row, column); a position a merged cell covers gives an invalid one.
QTextTableCell OwnCell(const QTextTable* table, int row, int column)
{
    const QTextTableCell cell = table->cellAt(row, column);
    return cell.row() == row && cell.column() == column ? cell : QTextTableCell();
}

RichCellProps CellPropsOf(const QTextTableCellFormat& f)
{
    RichCellProps c;
    c.color = Color(f, kCellColorProperty);
    c.borderColor = Color(f, kCellBorderColorProperty);
    const int sides = Int(f, kCellSidesProperty, kAllSides);
    c.left = sides & 1;
    c.top = sides & 2;
    c.right = sides & 4;
    c.bottom = sides & 8;
    // The clamp keeps the cast within the four CellVAlign values whatever number the format holds.
    c.vAlign = static_cast<CellVAlign>(std::clamp(Int(f, kCellVAlignProperty), 0, 3));
    c.bestWidth = Int(f, kCellBestWidthProperty);
    return c;
}

// Changes only the format passed in; the caller still has to set it on the cell. The table's
// properties are needed for the border width and for the colour of a cell that names none.
void WriteCell(QTextTableCellFormat& f, const RichCellProps& c, const RichTableProps& t)
{
    SetColor(f, kCellColorProperty, c.color);
    SetColor(f, kCellBorderColorProperty, c.borderColor);
    SetInt(f, kCellSidesProperty, SidesOf(c), kAllSides);
    SetInt(f, kCellVAlignProperty, static_cast<int>(c.vAlign));
    SetInt(f, kCellBestWidthProperty, c.bestWidth);
    // What Qt draws of it.
    if (c.color)
        f.setBackground(BrushOf(c.color));
    else
        f.clearBackground();
    const QBrush border = BrushOf(c.borderColor ? c.borderColor : t.cellBorderColor);
    const qreal width = t.cellBorderWidth;
    // A hidden side is drawn by giving it width 0; which sides are hidden is read back from
    // kCellSidesProperty, not from these widths.
    f.setLeftBorder(c.left ? width : 0);
    f.setTopBorder(c.top ? width : 0);
    f.setRightBorder(c.right ? width : 0);
    f.setBottomBorder(c.bottom ? width : 0);
    f.setBorderBrush(border);
    f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    switch (c.vAlign) {
    case CellVAlign::Middle:
        f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        break;
    case CellVAlign::Bottom:
        f.setVerticalAlignment(QTextCharFormat::AlignBottom);
        break;
    // Default and Top are drawn alike, so only kCellVAlignProperty tells them apart when the cell
    // is read back.
    default:
        f.setVerticalAlignment(QTextCharFormat::AlignTop);
        break;
    }
}

// Properties of a cell's format rather than of its first paragraph's text.
bool IsCellProperty(int id)
{
    // The first range takes in Qt's own cell properties from the row span on: spans, padding and
    // borders. The object index and type tie the character to its table.
    return (id >= QTextFormat::TableCellRowSpan && id < QTextFormat::TableCellRowSpan + 0x100) ||
           (id >= kCellColorProperty && id <= kRowMaySplitProperty) || id == QTextFormat::ObjectIndex ||
           id == QTextFormat::ObjectType || id == QTextFormat::BackgroundBrush;
}

} // namespace

void SetBlockCharFormatKeepingCell(QTextCursor& cursor, const QTextCharFormat& format)
{
    // The cell's mark is the character that opens its first paragraph (its objects not
    // being laid out inside an edit block, the cursor's table isn't known then).
    const QTextCharFormat current = cursor.blockCharFormat();
    if (current.objectType() != QTextFormat::TableCellObject) {
        cursor.setBlockCharFormat(format);
        return;
    }
    // The new format is the base and the cell's own values are laid over it, so they win where
    // both set a property.
    QTextCharFormat kept = format;
    const QMap<int, QVariant> own = current.properties();
    for (auto it = own.constBegin(); it != own.constEnd(); ++it)
        if (IsCellProperty(it.key()))
            kept.setProperty(it.key(), it.value());
    // Qt reads the cell's background from the same property a run's highlight uses: a cell
    // without one doesn't take the paragraph's.
    if (!own.contains(QTextFormat::BackgroundBrush))
        kept.clearProperty(QTextFormat::BackgroundBrush);
    cursor.setBlockCharFormat(kept);
}

// The row and cell vectors always get the table's size, so the result can go straight back into
// SetTableProps. Covered positions, and rows in which no cell starts, keep the struct defaults.
RichTableProps TablePropsOf(const QTextTable* table)
{
    RichTableProps t;
    const QTextTableFormat f = table->format();
    t.bestWidth = Int(f, kTableBestWidthProperty);
    t.borderWidth = static_cast<int>(f.border());
    // The fallbacks here match the defaults of RichTableProps and those SetTableProps passes when
    // writing; change them together.
    t.borderColor = Color(f, kTableBorderColorProperty, 0x000000);
    t.cellBorderWidth = Int(f, kTableCellBorderWidthProperty, 1);
    t.cellBorderColor = Color(f, kTableCellBorderColorProperty, 0x000000);
    t.cellPadding = static_cast<int>(f.cellPadding());
    t.cellSpacing = static_cast<int>(f.cellSpacing());
    t.backColor = Color(f, kTableBackColorProperty);
    t.headerRows = f.headerRowCount();
    const int rows = table->rows(), columns = table->columns();
    t.rows.resize(static_cast<size_t>(rows));
    t.cells.resize(static_cast<size_t>(rows * columns));
    for (int r = 0; r < rows; ++r) {
        bool rowRead = false;
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = OwnCell(table, r, c);
            if (!cell.isValid())
                continue;
            const QTextTableCellFormat cf = cell.format().toTableCellFormat();
            t.cells[static_cast<size_t>(r * columns + c)] = CellPropsOf(cf);
            // A row's own properties sit on its first cell.
            if (!rowRead) {
                t.rows[static_cast<size_t>(r)] = {Bool(cf, kRowPageBreakProperty), Bool(cf, kRowMaySplitProperty, true)};
                rowRead = true;
            }
        }
    }
    return t;
}

void SetTableProps(QTextTable* table, const RichTableProps& t)
{
    QTextTableFormat f = table->format();
    SetInt(f, kTableBestWidthProperty, t.bestWidth);
    f.setWidth(LengthOf(t.bestWidth));
    f.setBorder(std::max(0, t.borderWidth));
    SetColor(f, kTableBorderColorProperty, t.borderColor, 0x000000);
    f.setBorderBrush(BrushOf(t.borderColor));
    f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    SetInt(f, kTableCellBorderWidthProperty, t.cellBorderWidth, 1);
    SetColor(f, kTableCellBorderColorProperty, t.cellBorderColor, 0x000000);
    f.setCellPadding(std::max(0, t.cellPadding));
    f.setCellSpacing(std::max(0, t.cellSpacing));
    SetColor(f, kTableBackColorProperty, t.backColor);
    if (t.backColor)
        f.setBackground(BrushOf(t.backColor));
    else
        f.clearBackground();
    const int rows = table->rows(), columns = table->columns();
    f.setHeaderRowCount(std::clamp(t.headerRows, 0, rows));
    // Vectors of another size are ignored rather than applied in part. In a table of 3 rows and 4
    // columns, cells needs 12 entries and the cell at row 2, column 1 is entry 9.
    const bool cellsFit = t.cells.size() == static_cast<size_t>(rows * columns);
    const bool rowsFit = t.rows.size() == static_cast<size_t>(rows);
    // Column widths come from the first cell of each column that asks for one.
    QList<QTextLength> widths(columns);
    if (cellsFit)
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r)
                if (const int w = t.cells[static_cast<size_t>(r * columns + c)].bestWidth; w != 0 && OwnCell(table, r, c).isValid()) {
                    widths[c] = LengthOf(w);
                    break;
                }
    f.setColumnWidthConstraints(widths);
    table->setFormat(f);
    for (int r = 0; r < rows; ++r) {
        bool rowWritten = false;
        for (int c = 0; c < columns; ++c) {
            QTextTableCell cell = OwnCell(table, r, c);
            if (!cell.isValid())
                continue;
            // Starting from the cell's present format keeps what isn't written here, such as its
            // spans.
            QTextTableCellFormat cf = cell.format().toTableCellFormat();
            // Without matching cell entries the cell's own properties are read and written again,
            // because its drawn borders depend on the table's cell border width and colour, which
            // may have changed.
            const RichCellProps props = cellsFit ? t.cells[static_cast<size_t>(r * columns + c)] : CellPropsOf(cf);
            WriteCell(cf, props, t);
            if (rowsFit) {
                // Later cells of the row get the defaults, which clears flags left on a cell that
                // is no longer the first.
                const RichRowProps row = rowWritten ? RichRowProps{} : t.rows[static_cast<size_t>(r)];
                SetBool(cf, kRowPageBreakProperty, row.pageBreakBefore);
                SetBool(cf, kRowMaySplitProperty, row.maySplit, true);
                rowWritten = true;
            }
            cell.setFormat(cf);
        }
    }
}

// Returns one width per column in the caller's units. With 9000 available, 15 units per pixel, no
// table width and columns asking for 100, -25 and 0, the first two get 1500 and 2250 and the last
// the remaining 5250.
std::vector<int> TableColumnWidths(QTextTable* table, const RichTableProps& t, int available, int unitsPerPixel, int minimum)
{
    const int rows = table->rows(), columns = table->columns();
    const auto cellProps = [&](int r, int c) {
        const size_t i = static_cast<size_t>(r * columns + c);
        return i < t.cells.size() ? t.cells[i] : RichCellProps{};
    };
    // A cell's percentage is taken of this total, not of the available width.
    const int total = t.bestWidth > 0   ? t.bestWidth * unitsPerPixel
                      : t.bestWidth < 0 ? available * std::min(100, -t.bestWidth) / 100
                                        : available;
    std::vector<int> widths(static_cast<size_t>(std::max(0, columns)), 0);
    int fixed = 0, open = 0;
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows && !widths[static_cast<size_t>(c)]; ++r) {
            const QTextTableCell cell = table->cellAt(r, c);
            // A cell spanning several columns says nothing about the width of a single one, so the
            // search goes on down the column.
            if (cell.row() != r || cell.column() != c || cell.columnSpan() != 1)
                continue;
            const int w = cellProps(r, c).bestWidth;
            widths[static_cast<size_t>(c)] = w > 0 ? w * unitsPerPixel : w < 0 ? total * std::min(100, -w) / 100 : 0;
        }
        if (widths[static_cast<size_t>(c)])
            fixed += widths[static_cast<size_t>(c)];
        else
            ++open;
    }
    // Columns without a width share what is left equally. The minimum applies to them alone, and
    // also covers the case where the fixed columns already use up the total.
    for (int& w : widths)
        if (!w)
            w = std::max(minimum, (total - fixed) / std::max(1, open));
    return widths;
}

} // namespace mlr::richtext
