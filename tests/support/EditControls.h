#pragma once
// Edit and view controls set up as the topic editor's are (the editor helper's properties,
// the project's style templates), hidden and never shown, for tests of what only a control
// has: the topic editor's find, the rich-text actions, the caret of a view, the clipboard.
// A build and the other model code fill documents (TMlrEditor::CreateTemporaryDocument).
// The caller deletes the control; one left over goes with the application object.
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "gui/platform/richtext/RichControls.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace mlrtest {

namespace detail {

// The controls' hidden parent, the size a topic editor has in a window.
inline QWidget* HiddenParent()
{
    static QPointer<QWidget> parent;
    if (!parent) {
        parent = new QWidget();
        parent->setAttribute(Qt::WA_DontShowOnScreen);
        parent->resize(800, 600);
        qAddPostRoutine([] { delete parent.data(); });
    }
    return parent;
}

template <class Control>
Control* SetUp(Control* aControl)
{
    aControl->hide();
    if (MlrEditorHelper)
        MlrEditorHelper->SetupEditorProperties(aControl);
    if (MlrEditor)
        MlrEditor->UpdateStylesFromTemplate(aControl);
    // Nothing is laid out until a position is asked for, as in the program's documents.
    aControl->Model().Document().setPageSize(QSizeF(0, 0));
    return aControl;
}

} // namespace detail

inline mlr::richtext::MlrRichEdit* NewEditControl() { return detail::SetUp(new mlr::richtext::MlrRichEdit(detail::HiddenParent())); }
inline mlr::richtext::MlrRichView* NewViewControl() { return detail::SetUp(new mlr::richtext::MlrRichView(detail::HiddenParent())); }

} // namespace mlrtest
