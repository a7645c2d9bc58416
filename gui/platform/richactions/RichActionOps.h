#pragma once
// What the actions share inside this library: changing the control as one undo step and
// reading the format at the caret.
#include "gui/platform/richtext/RichControls.h"

#include <functional>

namespace mlr::richactions {

// Runs a change on the control's cursor as one undo step; the cursor's new place (and
// typing format) goes back to the control. False, nothing done, when it can't change.
bool Change(richtext::MlrRichView& control, const std::function<void(QTextCursor& cursor)>& change);
const richtext::TextStyle& TextAtCaret(richtext::MlrRichView& control);
const richtext::ParaStyle& ParaAtCaret(richtext::MlrRichView& control);
// Style conversions of the selection (the typing format at a caret), one undo step each.
void ConvertText(richtext::MlrRichView& control, const richtext::TextConversion& handler);
void ConvertParas(richtext::MlrRichView& control, const richtext::ParaConversion& handler);
// Each block the selection (or the caret) touches, in order.
void ForEachBlock(QTextCursor& cursor, const std::function<void(QTextCursor& blockCursor)>& visit);

} // namespace mlr::richactions
