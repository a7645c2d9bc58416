/*
 * Keeps the run's dialog host and opens the hyperlink and condition forms for the rich-text
 * commands. Both forms take the host's main window as parent, or none when no host is installed. A
 * condition marker is edited as a copy of the caret's item, and the document changes only once the
 * dialog is accepted.
 */
#include "gui/editor/dialogs/MlrEditorDialogs.h"

#include "libs/editor/MlrRVItems.h"
#include "libs/editor/TMlrEditor.h"
#include "gui/editor/dialogs/IMlrDialogHost.h"
#include "gui/editor/dialogs/IMlrTopicEditorWindows.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"
#include "gui/editor/dialogs/TwinCondition.h"
#include "gui/editor/dialogs/TwinHyperlink.h"
#include "gui/platform/richtext/RichControls.h"

#include <QCoreApplication>
#include <QTextCursor>

namespace {

// The run's host, installed and removed by the global object loader.
std::unique_ptr<IMlrDialogHost> TheHost;

} // namespace

IMlrDialogHost* DialogHost() { return TheHost.get(); }

void SetDialogHost(std::unique_ptr<IMlrDialogHost> aHost) { TheHost = std::move(aHost); }

QWidget* MlrDialogParent() { return DialogHost() ? DialogHost()->MainWindow() : nullptr; }

bool MlrDialogGuarded(const QString& aTitle, const std::function<void()>& aWork)
{
    // Without a host the work runs bare: an exception reaches the caller, and true only says that
    // the work returned.
    if (IMlrDialogHost* host = DialogHost())
        return host->Guarded(aTitle, aWork);
    aWork();
    return true;
}

TMlrTopicEditorFactories& TopicEditorFactories()
{
    // Built on the first call, so code that registers factories during static initialization
    // already finds it constructed.
    static TMlrTopicEditorFactories factories;
    return factories;
}

bool MlrHyperlinkForm(QString& aStyleTemplateName, bool anInsertNew, QString& aText, QString& aTarget)
{
    TwinHyperlink dialog(MlrDialogParent());
    return dialog.Process(&aStyleTemplateName, anInsertNew, aText, aTarget);
}

void MlrInsertOrEditCondition(QWidget* anEditor)
{
    // The cast gives null for a null pointer and for another kind of widget, and the command then
    // ends silently.
    auto* edit = qobject_cast<mlr::richtext::MlrRichEdit*>(anEditor);
    if (!edit || !MlrEditor)
        return;
    // Tested before the marker lookup, so a marker that already stands in a table isn't opened for
    // editing either.
    if (edit->textCursor().currentTable()) {
        MlrDialogError(QCoreApplication::translate("TmodGeneral", "Inserting a condition within a table is not yet supported."));
        return;
    }
    TwinCondition dialog(MlrDialogParent());
    const mlr::richtext::RichItemRef ref = edit->CurrentItem();
    if (ref.IsValid() && edit->Item(ref).styleNo == kMlrStyleConditional) {
        TMlrRVItemConditional marker;
        marker.item = edit->Item(ref);
        edit->setUpdatesEnabled(false);
        const int result = dialog.EditCondition(&marker);
        // After a cancel the item keeps its old text and tag; the updates switched off above come
        // back on either way.
        if (result == QDialog::Accepted)
            edit->ChangeCurrentItem([&](mlr::richtext::RichItem& item) {
                item.text = marker.Operation();
                item.tag = marker.Condition();
            });
        edit->setUpdatesEnabled(true);
        edit->viewport()->update();
        return;
    }
    QString operation, condition;
    if (dialog.InsertOperation(operation, condition) == QDialog::Accepted)
        MlrEditor->InsertCondition(edit, operation, condition);
}
