#pragma once
// "Edit template": the templates of the HTML family and the report templates installed on
// this machine. The author creates templates from a kind's default, duplicates, renames and
// deletes them, opens a template's folder, and edits the settings of user templates on the
// pages of the gallery "Edit template..." (a standard template is shown read-only). Its
// logic is TMlrTemplateEditorPresenter; this window binds the list, the actions and one
// widget per page to it. Page widgets are made per page id, so a template group with pages
// of its own adds them to BuildPage and to the presenter's PagesFor. A report template
// ("pdf", "word") shows the pages of TMlrReportPages instead of the HTML ones.
//
// "Save" saves and closes (a failed save keeps the window open); "Close", Esc and the
// title bar close after the unsaved-changes question.
#include "gui/generation/TMlrTemplateEditorPresenter.h"
#include "gui/generation/TMlrApprovedCloseForm.h"
#include "gui/generation/TMlrReportPagesPresenter.h"

#include <functional>
#include <map>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QTreeView;
class QTreeWidget;
class TMlrReportPages;
namespace mlr::forms {
class TMlrFileDialog;
}

struct TwinEditTemplateHooks {
    // The action module's shared open dialog ("Import"); unset: a dialog of the window's own.
    mlr::forms::TMlrFileDialog* openDialog = nullptr;
    // The content editor on a report template's part document (not in snippet mode): a
    // modal result; unset, the documents can't be edited.
    std::function<int(QWidget* anOwner, QByteArray& aDocument)> editDocument;
};
TwinEditTemplateHooks& EditTemplateHooks();

class TwinEditTemplate : public TMlrApprovedCloseForm {
    Q_OBJECT
public:
    explicit TwinEditTemplate(QWidget* anOwner = nullptr, TMlrTemplates* aTemplates = nullptr);
    ~TwinEditTemplate() override;

    // Shows the window modally on that template (empty: the first entry); the modal result.
    int EditTemplates(const QString& anInitialTemplateName, const QString& anInitialTemplateKind);
    TMlrTemplateEditorPresenter& Presenter() { return *FPresenter; }
    TMlrReportPagesPresenter& ReportPresenter() { return *FReportPresenter; }
    TMlrReportPages& ReportPages() { return *FReportPages; }
    // Shows the page of the gallery (as a click on it would).
    void ShowPage(TMlrTemplatePageId aPage);

    QComboBox* cmbTemplate = nullptr;
    QToolBar* tbTemplate = nullptr;
    QToolButton* btnTemplateNew = nullptr;
    QAction* actnTemplateRename = nullptr;
    QAction* actnTemplateDelete = nullptr;
    QAction* actnTemplateDuplicate = nullptr;
    QAction* actnTemplateOpenLocation = nullptr;
    std::map<QString, QAction*> actnNewTemplate; // by kind
    QLabel* lblStandard = nullptr;
    QListWidget* lbGallery = nullptr;
    QStackedWidget* pcPages = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    // General settings.
    QLineEdit* edExtension = nullptr;
    QComboBox* cbInherits = nullptr;
    QLineEdit* edLinkTopics = nullptr;
    QLineEdit* edLinkAnchors = nullptr;
    // Variables.
    QTreeWidget* tvVariables = nullptr;
    QAction* actnNewVariable = nullptr;
    QAction* actnEditVariable = nullptr;
    QAction* actnDeleteVariable = nullptr;
    // Scripts.
    QListWidget* lbScripts = nullptr;
    QAction* actnNewScript = nullptr;
    QAction* actnEditScript = nullptr;
    QAction* actnRenameScript = nullptr;
    QAction* actnDeleteScript = nullptr;
    // Assets.
    QTreeView* tvAssets = nullptr;
    QAction* actnImportAsset = nullptr;
    QAction* actnNewFolder = nullptr;
    QAction* actnNewFile = nullptr;
    QAction* actnRenameAsset = nullptr;
    QAction* actnDeleteAsset = nullptr;
    QAction* actnEditAsset = nullptr;
    QAction* actnEditAssetWith = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // "Save" saves (a failure keeps the window), any other close asks about unsaved changes.
    bool ApproveClose(bool aWithOk) override;
    void ShowGuardError(const QString& aMessage) override;

private:
    QWidget* BuildPage(TMlrTemplatePageId aPage);
    QWidget* BuildGeneralPage();
    QWidget* BuildVariablesPage();
    QWidget* BuildScriptsPage();
    QWidget* BuildAssetsPage();
    void FillList();
    void FillPages();
    void FillVariables();
    void FillScripts();
    void UpdateActions();
    // A template operation, then the list and the pages as the presenter left them.
    void Operation(const QString& aTitle, const std::function<void()>& aWork);
    TMlrTemplateAssetNode* FocusedAsset() const;
    std::vector<TMlrTemplateAssetNode*> SelectedAssets() const;
    QString ChooseImportFile();

    std::unique_ptr<TMlrTemplateEditorPresenter> FPresenter;
    std::unique_ptr<TMlrReportPagesPresenter> FReportPresenter;
    TMlrReportPages* FReportPages = nullptr;
    std::map<TMlrTemplatePageId, QWidget*> FPages;
    QString FInitialTemplateName, FInitialTemplateKind;
    bool FInitialized = false;
    bool FFilling = false;
};
