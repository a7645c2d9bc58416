/*
 * Connects the topic editor frame to the running application. Questions about the current topic go
 * to the main window or to MlrUI, tool tabs, galleries and menus to the main window, and named
 * actions, style ids and the open dialog to the action module. The globals behind these are tested
 * at the time of a call, so a missing window or module makes the call do nothing or return an
 * empty answer. The one piece of state kept here is the editor the ribbon commands act on.
 */
#include "gui/shell/IMlrTopicEditorHost.h"

#include "gui/platform/ribbon/TMlrRibbonMenu.h"
#include "gui/shell/TMlrMainRibbon.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TfrmBase.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/editorframe/TfrmTopicEditor.h"
#include "gui/shell/trees/TMlrContentTrees.h"

#include <QAction>
#include <QMimeData>
#include <QPointer>

namespace {

class TMainWindowHost : public IMlrTopicEditorHost {
public:
    QString CurrentTopicId() override
    {
        // The main window's topic comes first and MlrUI's stands in before that window exists.
        // With neither the id is empty, which the frame treats as no topic.
        if (winMain)
            return winMain->CurrentIdTopic();
        return MlrUI ? MlrUI->GetCurrentTopic() : QString();
    }
    bool MainWindowExists() override { return winMain != nullptr; }
    bool ActionModuleExists() override { return modGeneral != nullptr; }
    // The main window's ribbon: font combos, tool contexts, galleries, the pop-up menu.
    void ShowCurrentFont(const QString& aFontName, double aSizeInPoints) override
    {
        if (winMain)
            winMain->Ribbon()->ShowCurrentFont(aFontName, aSizeInPoints);
    }
    void ShowTableTools(bool aVisible) override
    {
        if (winMain)
            winMain->ShowTableTools(aVisible);
    }
    void ShowPictureTools(bool aVisible) override
    {
        if (winMain)
            winMain->ShowPictureTools(aVisible);
    }
    void UpdatePictureInfo() override
    {
        if (winMain)
            winMain->UpdatePictureInfo();
    }
    void PopupGallery(Gallery aGallery, const QPoint& aGlobalPos) override
    {
        if (!winMain)
            return;
        TMlrMainRibbon* r = winMain->Ribbon();
        // The casts give the branches one common type. A gallery that is neither header nor footer
        // opens the topic kind menu.
        QMenu* menu = aGallery == Gallery::TopicHeader   ? static_cast<QMenu*>(r->mnuTopicHeader)
                      : aGallery == Gallery::TopicFooter ? static_cast<QMenu*>(r->mnuTopicFooter)
                                                         : static_cast<QMenu*>(r->mnuChangeTopicKind);
        menu->popup(aGlobalPos);
    }
    void PopupRVMenu(QWidget* anEditor, const QPoint& aGlobalPos) override
    {
        if (winMain)
            winMain->Ribbon()->PopupRVMenu(anEditor, aGlobalPos);
    }
    bool ExecuteAction(const QString& anActionName) override
    {
        QAction* a = modGeneral ? modGeneral->FindAction(anActionName) : nullptr;
        // A missing module, an unknown name and a disabled action all answer false. True says that
        // the action was triggered, not that it succeeded.
        if (!a || !a->isEnabled())
            return false;
        a->trigger();
        return true;
    }
    void SetCurrentStyleTemplateId(int anId) override
    {
        if (modGeneral)
            modGeneral->SetCurrentStyleTemplateId(anId);
    }
    void SetRichCommandsEditor(QWidget* anEditor) override
    {
        // Stored before the module is tested, so RichCommandsEditor answers correctly without an
        // action module too.
        FRichCommandsEditor = anEditor;
        // The action module's rules and commands act on the attached editor; before a modal
        // window opens it runs the frame's exit processing and stores what was typed.
        if (!modGeneral)
            return;
        // The cast of a null editor gives null, so passing null ends in the branch that detaches.
        if (auto* edit = qobject_cast<TMlrRichViewEdit*>(anEditor))
            modGeneral->AttachEditor(edit, [] {
                // The frame is looked up when the callback runs, because it may be gone by then.
                // Its exit processing comes back to SetRichCommandsEditor with null, so the editor
                // is detached while this callback is still running.
                if (auto* frame = dynamic_cast<TfrmTopicEditor*>(frmTopicEditor)) {
                    frame->rvTopicContentExit();
                    frame->SaveContentToDb();
                }
            });
        else if (TMlrRichViewEdit* current = modGeneral->AttachedEditor())
            modGeneral->DetachEditor(current);
    }
    QWidget* RichCommandsEditor() override { return FRichCommandsEditor; }
    void SetStyleInspectorEditor(QWidget*) override {}
    QString ExecuteOpenDialog(const QString& aDefaultExt, const QString& aFilter, int aFilterIndex) override
    {
        // The action module's shared dialog, its own settings put back afterwards.
        if (!modGeneral)
            return {};
        mlr::forms::TMlrFileDialog& dialog = modGeneral->OpenDialog;
        const mlr::forms::TMlrFileDialogState keep(dialog);
        dialog.DefaultExt = aDefaultExt;
        dialog.Filter = aFilter;
        dialog.FilterIndex = aFilterIndex;
        // The result is built before keep goes out of scope, so the chosen name is read before the
        // dialog's old settings return.
        return dialog.Execute(winMain) ? dialog.FileName : QString();
    }
    bool IsLibraryTreeDrag(const QMimeData* aMime) override
    {
        return aMime && aMime->hasFormat(TMlrContentTrees::LibraryItemsMimeType());
    }

private:
    // Becomes null by itself when the editor widget is destroyed.
    QPointer<QWidget> FRichCommandsEditor;
};

} // namespace

std::unique_ptr<IMlrTopicEditorHost> MakeMainWindowTopicEditorHost() { return std::make_unique<TMainWindowHost>(); }
