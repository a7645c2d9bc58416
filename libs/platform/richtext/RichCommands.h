#pragma once
// The paragraph and table commands of a document that the editor services execute and the
// shell's actions call too: paragraph alignment, the vertical alignment of table cells, page
// breaks. Each works on the document's selection (at a caret: its paragraph or cell), is one
// undo step, and does nothing when the document can't change.
#include "libs/platform/richtext/RichEditing.h"

namespace mlr::richtext {

void AlignLeft(MlrRichDocument& aDocument);
void AlignCenter(MlrRichDocument& aDocument);
void AlignRight(MlrRichDocument& aDocument);
// The selected cells, else the cell that holds the caret; nothing outside tables.
void TableCellVAlignTop(MlrRichDocument& aDocument);
void TableCellVAlignMiddle(MlrRichDocument& aDocument);
void TableCellVAlignBottom(MlrRichDocument& aDocument);
// A page break before the caret's paragraph of the document; inside a table, before the
// table row of the caret's cell.
void InsertPageBreak(MlrRichDocument& aDocument);
void RemovePageBreak(MlrRichDocument& aDocument);
// Whether InsertPageBreak's place has a page break now.
bool HasPageBreak(MlrRichDocument& aDocument);

} // namespace mlr::richtext
