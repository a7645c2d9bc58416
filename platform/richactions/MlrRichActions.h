#pragma once
// The rich-text commands the editor services execute and the shell's actions call too:
// paragraph alignment, the vertical alignment of table cells, page breaks. Each works on
// an editor's selection (at a caret: its paragraph or cell), is one undo step, and does
// nothing when the editor can't change.

namespace mlr::richtext {
class MlrRichView;
}

namespace mlr::richactions {

void AlignLeft(richtext::MlrRichView& anEditor);
void AlignCenter(richtext::MlrRichView& anEditor);
void AlignRight(richtext::MlrRichView& anEditor);
// The selected cells, else the cell that holds the caret; nothing outside tables.
void TableCellVAlignTop(richtext::MlrRichView& anEditor);
void TableCellVAlignMiddle(richtext::MlrRichView& anEditor);
void TableCellVAlignBottom(richtext::MlrRichView& anEditor);
// A page break before the caret's paragraph of the document; inside a table, before the
// table row of the caret's cell.
void InsertPageBreak(richtext::MlrRichView& anEditor);
void RemovePageBreak(richtext::MlrRichView& anEditor);
// Whether InsertPageBreak's place has a page break now.
bool HasPageBreak(richtext::MlrRichView& anEditor);

} // namespace mlr::richactions
