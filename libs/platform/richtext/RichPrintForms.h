#pragma once
// What a document becomes on its way to paged output and word processors: runs and
// paragraphs that lost their style are given the default one, and tables get fixed column
// widths for the writers that want them (RTF, DOCX). (The styles no item uses stay behind
// when the document goes to the report view: a stream holds only the styles its items
// use.) QtGui only.

#include "libs/platform/richtext/RichStyle.h"
#include "libs/platform/richtext/RichTables.h"

#include <vector>

class QTextCursor;
class QTextDocument;
class QTextTable;

namespace mlr::richtext {

// Repairs the document's formats where they lost their style (a run or paragraph whose
// format carries no number, or one outside the table, as text Qt put in by itself has):
// they take entry 0 and its derived format. Returns how many runs and paragraphs it
// repaired; the rest is left as it is.
int NormalizeFormats(const RichStyle& style, QTextDocument& document);

// The widths of a table's columns, in the unit of `available` (the width the table is laid
// out in; unitsPerPixel converts the table's pixel widths): the table's own width, or
// `available`; a column takes the width of its first cell with a width of its own, the
// columns without one share what is left, each at least `minimum`.
std::vector<int> TableColumnWidths(QTextTable* table, const RichTableProps& props, int available, int unitsPerPixel,
                                   int minimum);

} // namespace mlr::richtext
