/*
 * Answers what dialogs ask of their host by passing the calls on to the shell's globals: winMain
 * for the window, its trees and the find results, modGeneral for file dialogs, actions and the
 * attached editor, and MlrUI for the current topic. TShellDialogHost keeps no fields, so a global
 * that appears or goes between two calls is noticed at the next one. Where a global is missing the
 * answer is null, false, an empty value or no action, and callers have to expect that. Only the
 * lock of the table of contents carries state, which ends with the TTocLock object.
 */
#include "gui/shell/TMlrDialogHost.h"

#include "gui/platform/autohide/TMlrAutoHide.h"
#include "gui/shell/IMlrTopicEditorFrame.h"
#include "gui/shell/MlrErrorDisplay.h"
#include "gui/shell/MlrHelp.h"
#include "gui/shell/MlrShellPictures.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TfrmBase.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/trees/TMlrContentTrees.h"

#include <QListWidget>
#include <QPointer>

namespace {

// Any value other than Toc ends up as the library tree, so a third tree added to the interface
// needs its own case here.
TMlrContentTree ContentTree(IMlrDialogHost::Tree aTree)
{
    return aTree == IMlrDialogHost::Tree::Toc ? TMlrContentTree::Toc : TMlrContentTree::Library;
}

// The table of contents of that main window, locked and disabled until the lock goes.
class TTocLock : public IMlrDialogHost::TocLock {
public:
    explicit TTocLock(TwinMain* aMainWindow) : FMainWindow(aMainWindow)
    {
        // The flag is set even when the window has no trees yet; only the disabling needs the
        // widget.
        FMainWindow->SetTocChangeLocked(true);
        if (FMainWindow->Trees() && FMainWindow->Trees()->tvToc)
            FMainWindow->Trees()->tvToc->setEnabled(false);
    }
    ~TTocLock() override
    {
        // The window may be destroyed before the lock. The QPointer is null then and there is
        // nothing left to unlock.
        if (!FMainWindow)
            return;
        if (FMainWindow->Trees() && FMainWindow->Trees()->tvToc)
            FMainWindow->Trees()->tvToc->setEnabled(true);
        FMainWindow->SetTocChangeLocked(false);
    }

private:
    QPointer<TwinMain> FMainWindow;
};

class TShellDialogHost : public IMlrDialogHost {
public:
    QWidget* MainWindow() override { return winMain; }
    mlr::forms::TMlrFileDialog* OpenDialog() override { return modGeneral ? &modGeneral->OpenDialog : nullptr; }
    mlr::forms::TMlrFileDialog* SaveDialog() override { return modGeneral ? &modGeneral->SaveDialog : nullptr; }
    bool Guarded(const QString& aTitle, const std::function<void()>& aWork) override { return MlrGuarded(aTitle, aWork); }
    void ShowHelp(int aContext) override { MlrShowHelp(aContext); }
    QPixmap TopicPicture(int anIndex, int aSize) override { return MlrTopicPicture(anIndex, aSize); }
    QPixmap LibraryPicture(int anIndex, int aSize) override { return MlrLibraryPicture(anIndex, aSize); }

    void SaveCurrentFrame() override
    {
        if (winMain)
            winMain->SaveCurrentFrameToDB();
    }
    // MlrUI's answer wins even when it is empty; the main window is asked only when there is no
    // MlrUI.
    QString CurrentTopicId() override
    {
        if (MlrUI)
            return MlrUI->GetCurrentTopic();
        return winMain ? winMain->CurrentIdTopic() : QString();
    }
    // True says only that the request was passed on, not that the topic exists.
    bool SetCurrentTopic(const QString& anId) override
    {
        if (!MlrUI)
            return false;
        MlrUI->SetCurrentTopic(anId);
        return true;
    }
    TMlrRichViewEdit* TopicEditor() override
    {
        IMlrTopicEditorFrame* frame = TopicEditorFrameOfRun();
        return frame ? frame->CurrentRichEdit() : nullptr;
    }
    void ReloadShownTopicEditor() override
    {
        // The cast gives null both for no frame and for a frame that isn't a topic editor, so
        // either case does nothing.
        if (auto* frame = dynamic_cast<IMlrTopicEditorFrame*>(ShownTopicEditorFrame()))
            frame->ReloadTopicContent();
    }
    void UpdateShownTopicEditor() override
    {
        if (TfrmBase* frame = ShownTopicEditorFrame())
            frame->UpdateContent();
    }

    // The caller owns the lock and must keep the pointer: a result that is dropped unlocks the
    // tree again at once. It is null without a main window.
    std::unique_ptr<TocLock> LockTableOfContents() override
    {
        return winMain ? std::make_unique<TTocLock>(winMain) : nullptr;
    }

    void ShowFindResults(const std::function<void(QListWidget& aList)>& aFill) override
    {
        if (!winMain || !winMain->lbFindResults)
            return;
        // Clearing comes before aFill, otherwise it would take the new rows away with the old
        // ones.
        if (modGeneral)
            modGeneral->ExecuteAction(modGeneral->Action(QStringLiteral("actnSearchClearResults")));
        aFill(*winMain->lbFindResults);
        if (!winMain->pnlFindResults)
            return;
        // BeginUpdate and EndUpdate enclose both the end of auto-hide and the showing of the pane,
        // so keep them paired when adding an exit between them.
        if (winMain->Docking()) {
            winMain->Docking()->BeginUpdate();
            winMain->Docking()->SetAutoHide(winMain->pnlFindResults, false);
        }
        winMain->pnlFindResults->SetPaneVisible(true);
        if (winMain->Docking())
            winMain->Docking()->EndUpdate();
    }

    const mlr::dataaware::TMlrDbTreeModel* TreeModel(Tree aTree) override
    {
        TMlrContentTrees* trees = winMain ? winMain->Trees() : nullptr;
        return trees ? trees->Model(ContentTree(aTree)) : nullptr;
    }
    // The function returned keeps the trees' pointer and reads NodeIcon at each call, so it may be
    // used only while the trees exist. It is empty when there are no trees or no NodeIcon; test it
    // before calling.
    std::function<QIcon(int anImageIndex)> TreeIcons(Tree aTree) override
    {
        TMlrContentTrees* trees = winMain ? winMain->Trees() : nullptr;
        if (!trees || !trees->NodeIcon)
            return {};
        return [trees, tree = ContentTree(aTree)](int anImageIndex) { return trees->NodeIcon(tree, anImageIndex); };
    }

    TMlrRichViewEdit* AttachedEditor() override { return modGeneral ? modGeneral->AttachedEditor() : nullptr; }
    void AttachEditor(TMlrRichViewEdit* anEditor) override
    {
        if (modGeneral)
            modGeneral->AttachEditor(anEditor);
    }
    void DetachEditor(TMlrRichViewEdit* anEditor) override
    {
        if (modGeneral)
            modGeneral->DetachEditor(anEditor);
    }
    QAction* FindAction(const QString& aName) override { return modGeneral ? modGeneral->FindAction(aName) : nullptr; }
    mlr::richactions::TMlrRichActionPanel* RichActionPanel() override
    {
        // The module keeps ownership of the panel; the caller gets a plain pointer.
        return modGeneral ? modGeneral->RichActionPanel.get() : nullptr;
    }
    mlr::richtext::RichStyle* StyleTemplates() override { return modGeneral ? &modGeneral->RVStyleTemplates : nullptr; }
    void SetHyperlinkUseStandardAction(bool aValue) override
    {
        if (modGeneral)
            modGeneral->SetHyperlinkUseStandardAction(aValue);
    }
};

} // namespace

std::unique_ptr<IMlrDialogHost> MakeShellDialogHost() { return std::make_unique<TShellDialogHost>(); }
