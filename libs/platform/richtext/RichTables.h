#pragma once
// What a table item carries beside its cells, kept in the QTextTable's formats: Qt draws
// the widths, borders, padding, spacing, backgrounds and vertical alignment from them;
// what it has no format for (a cell's visible sides drawn by our paint pass, a row's page
// break and "may split") stays in user properties of the same formats.
//
// Widths: 0 means "as the content needs", a positive value pixels, a negative one a
// percentage of the available width (-100 = 100 %).

#include "libs/platform/richtext/RichStyleEntries.h"

#include <vector>

class QTextCharFormat;
class QTextCursor;
class QTextTable;

namespace mlr::richtext {

enum class CellVAlign { Default, Top, Middle, Bottom };

struct RichCellProps {
    RichColor color;       // the cell's background
    RichColor borderColor; // of its border, no colour: the table's cell border colour
    bool left = true, top = true, right = true, bottom = true; // the sides its border shows
    CellVAlign vAlign = CellVAlign::Default;
    int bestWidth = 0;
    bool operator==(const RichCellProps&) const = default;
};

struct RichRowProps {
    bool pageBreakBefore = false;
    bool maySplit = true; // the row may be split between pages
    bool operator==(const RichRowProps&) const = default;
};

struct RichTableProps {
    int bestWidth = 0;
    int borderWidth = 1;
    RichColor borderColor = 0x000000;
    int cellBorderWidth = 1;
    RichColor cellBorderColor = 0x000000;
    int cellPadding = 2;
    int cellSpacing = 0;
    RichColor backColor;
    int headerRows = 0; // how many of the first rows are the table's header
    // Row by row; cells row-major (rows x columns, a covered position keeps the defaults).
    // Empty vectors leave rows and cells as they are when applied.
    std::vector<RichRowProps> rows;
    std::vector<RichCellProps> cells;
    bool operator==(const RichTableProps&) const = default;
};

RichTableProps TablePropsOf(const QTextTable* table);
// Applies the table's own properties, and the rows' and cells' when their vectors match
// the table's size.
void SetTableProps(QTextTable* table, const RichTableProps& props);

// Sets the character format of the cursor's paragraph end. Qt keeps a table cell's own
// format (its spans, padding, borders, background and the properties above) in that of
// the cell's first paragraph: there they are kept, where setting it whole would undo a
// merge and leave the table with positions no cell covers.
void SetBlockCharFormatKeepingCell(QTextCursor& cursor, const QTextCharFormat& format);

} // namespace mlr::richtext
