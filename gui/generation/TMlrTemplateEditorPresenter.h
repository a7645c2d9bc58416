#pragma once
// What the template editor window does, without widgets: the list of the templates of the
// HTML family and the report templates, the current template with the unsaved-changes
// question, creating, duplicating, renaming and deleting templates on disk, opening a
// template's folder, and the pages of an HTML template (general settings, variables,
// scripts, assets) or of a report template (TMlrReportPagesPresenter) on the in-memory
// model that saving writes back.
//
// Every dialog the editor opens (questions and messages, the input box, the duplication,
// variable, script and external-file dialogs, the file to import) goes through a seam; the
// window fills them with its windows, tests with their answers. Questions and messages
// default to the user notification service.
//
// A failed save is reported and stops whatever asked for it: the template stays modified
// and nothing is lost.
#include "libs/content/TMlrTemplates.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/generation/report/TMlrReportTemplate.h"
#include "libs/generation/templates/TMlrHtmlBasedTemplates.h"
#include "gui/generation/TMlrTemplateAssetModel.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class IMlrCliServiceStrings;
class IMlrCliServiceUtils;

// One entry of the template list.
struct TMlrTemplateListEntry {
    QString Description; // name and the standard suffix
    QString Value;       // "[kind] name" and the standard suffix
    TMlrTemplateInfo Template;
};

// The pages a template group shows, in gallery order. A group's pages are listed by
// TMlrTemplateEditorPresenter::PagesFor; the window makes one widget per page id.
enum class TMlrTemplatePageId {
    tpGeneral,
    tpVariables,
    tpScripts,
    tpAssets,
    tpPageSettings,
    tpCoverPage,
    tpHeadersFooters,
    tpTocLevels,
    tpTitleLevels,
};
struct TMlrTemplatePage {
    TMlrTemplatePageId Id;
    QString Caption;
    QString Description;
};

// One row of the variables grid.
struct TMlrTemplateVariableRow {
    QString Id;
    QString Name;
    QString Kind;
    QString DefaultValue;
};

class TMlrTemplateEditorPresenter {
public:
    // The template list of aTemplates (the global one when null).
    explicit TMlrTemplateEditorPresenter(TMlrTemplates* aTemplates = nullptr);
    ~TMlrTemplateEditorPresenter();
    TMlrTemplateEditorPresenter(const TMlrTemplateEditorPresenter&) = delete;
    TMlrTemplateEditorPresenter& operator=(const TMlrTemplateEditorPresenter&) = delete;

    // --- Seams ----------------------------------------------------------------------------
    // A message or question; the answer is a TMlrModalResult.
    std::function<int(const QString& aMessage, TMlrMsgDlgType aType, TMlrMsgDlgButtons aButtons)> Notify;
    // An input box; false when cancelled.
    std::function<bool(const QString& aTitle, const QString& aPrompt, QString& aValue)> InputBox;
    // The duplication dialog: a modal result, the name and kind on OK.
    std::function<int(const TMlrTemplateInfo& aTemplate, QString& aNewName, QString& aNewKind)> DuplicateDialog;
    // The variable dialog on a new variable (null when cancelled) or an existing one (true
    // when changed).
    std::function<std::unique_ptr<TMlrHtmlBasedTemplateVariable>(TMlrHtmlBasedTemplateVariableList& aList)> NewVariableDialog;
    std::function<bool(TMlrHtmlBasedTemplateVariableList& aList, TMlrHtmlBasedTemplateVariable& aVariable)> EditVariableDialog;
    // The script editor in template-edit mode: a modal result, the name and text on OK.
    std::function<int(QString& aName, QString& aContent, std::function<bool(const QString&)> aCheckUnique)> ScriptEditor;
    // The external-file dialog on a working copy, with the open-with chooser or not.
    std::function<int(const QString& aFile, bool aChooseProgram)> ExternalFileDialog;
    // The file to import (empty when cancelled).
    std::function<QString()> ChooseImportFile;
    // The selection changed by the presenter (a new or moved asset, a new template).
    std::function<void(TMlrTemplateAssetNode* aNode, bool anEditName)> OnAssetFocused;
    // The current template changed: the window refills its pages.
    std::function<void()> OnTemplateChanged;

    // --- The template list ----------------------------------------------------------------
    // Rescans the template folders and rebuilds the entries.
    void UpdateTemplateList();
    const std::vector<TMlrTemplateListEntry>& Entries() const { return FEntries; }
    // The entry of the template of that name and kind (case ignored); -1 when none.
    int FindEntry(const QString& aName, const QString& aKind) const;
    // -1 with no current template.
    int CurrentIndex() const { return FCurrentIndex; }
    const TMlrTemplateInfo& CurrentTemplate() const { return FCurrentTemplate; }
    bool HasCurrentTemplate() const { return !FCurrentTemplate.folder.isEmpty(); }
    bool IsStandard() const { return HasCurrentTemplate() && FCurrentTemplate.standard; }
    // A user template that loaded: its pages can be edited and it can be saved.
    bool Editable() const;
    // Selects the entry after the unsaved-changes question; false (and nothing changes) when
    // that was cancelled or a save failed.
    bool SetCurrentIndex(int anIndex);
    // The window's first showing: rebuilds the list and selects the template given, else
    // the first entry.
    void Show(const QString& anInitialName, const QString& anInitialKind);

    bool Modified() const { return FModified; }
    void SetModified() { FModified = true; }
    // Only when modified and not standard; true when saved (or nothing to save). A failure
    // shows "An error occurred while saving the template: " and the reason.
    bool Save();
    // Before an operation that leaves the template: true when it may go on.
    bool AskUnsavedChanges();

    // --- Template management ----------------------------------------------------------------
    void CreateTemplate(const QString& aKind);
    void DuplicateTemplate();
    void RenameTemplate();
    void DeleteTemplate();
    // True when the window is to close.
    bool OpenLocation();
    // The kinds of "New template" in menu order with their captions.
    static std::vector<std::pair<QString, QString>> NewTemplateKinds();

    // --- Pages ------------------------------------------------------------------------------
    static std::vector<TMlrTemplatePage> PagesFor(TMlrTemplateGroup aGroup);
    std::vector<TMlrTemplatePage> Pages() const;
    TMlrHtmlBasedTemplate& HtmlTemplate() { return *FHtmlTemplate; }
    // The model of a report template ("pdf", "word"); the defaults for other groups.
    TMlrReportTemplate& ReportTemplate() { return *FReportTemplate; }

    // General settings.
    QStringList InheritsChoices() const;
    int InheritsIndex() const;
    void SetFileExtension(const QString& aValue);
    void SetInheritsFrom(const QString& aValue);
    void SetLinkFormatTopics(const QString& aValue);
    void SetLinkFormatAnchors(const QString& aValue);

    // Variables.
    std::vector<TMlrTemplateVariableRow> VariableRows() const;
    void NewVariable();
    void EditVariable(int anIndex);
    void DeleteVariable(int anIndex);

    // Scripts.
    QStringList ScriptNames() const;
    void NewScript();
    void EditScript(const QString& aName);
    // Empty name: no script focused. False when refused (with its message).
    bool RenameScript(const QString& anOldName, const QString& aNewName);
    void DeleteScripts(const QStringList& aNames);

    // Assets.
    TMlrTemplateAssetModel& AssetModel() { return *FAssetModel; }
    std::vector<TMlrHtmlBasedTemplateAssetsAction>& AssetActions() { return FHtmlTemplate->FAssets.FActionList; }
    void ImportAsset();
    void NewAssetFile();
    void NewAssetFolder();
    bool RenameAsset(TMlrTemplateAssetNode* aNode, const QString& aNewName);
    // The selection and the focused node; the top folder is never deleted.
    void DeleteAssets(const std::vector<TMlrTemplateAssetNode*>& aSelected, TMlrTemplateAssetNode* aFocused);
    void MoveAssets(const std::vector<TMlrTemplateAssetNode*>& aNodes, TMlrTemplateAssetNode* aFolder);
    void EditAsset(TMlrTemplateAssetNode* aNode, bool aChooseProgram);

    // A name that can be a file of a folder: not blank, no "/", "\\" or NUL, not "." or "..".
    static bool IsValidFileName(const QString& aName);

private:
    int Ask(const QString& aQuestion, TMlrMsgDlgButtons aButtons, TMlrMsgDlgType aType = mtConfirmation);
    void Error(const QString& aMessage);
    static QString Message(const QString& aWhat, const QString& aReason);
    QString FilterName(const QString& aName, bool aKeepSpaces) const;
    void SelectTemplate(const QString& aName, const QString& aKind);
    void LoadCurrent();
    QString InfoFile() const;
    void CopyTemplate(const TMlrTemplateInfo& aTemplate, const QString& aName, const QString& aKind);
    bool ScriptNameTaken(const QString& aName, const QString& anExcept = QString()) const;
    void NewAssetItem(bool isFolder);
    TMlrTemplateAssetNode* AddAsset(const QString& aName, bool isFolder, const QString& aSource);
    void Record(TMlrHtmlBasedTemplateAssetsActionKind aKind, const QString& aPath, bool isFolder = false);

    TMlrTemplates* FTemplates;
    std::shared_ptr<IMlrCliServiceStrings> FSvcStrings;
    std::shared_ptr<IMlrCliServiceUtils> FSvcUtils;
    std::shared_ptr<IMlrCliServiceUserNotification> FSvcUserNotification;
    std::vector<TMlrTemplateListEntry> FEntries;
    int FCurrentIndex = -1;
    TMlrTemplateInfo FCurrentTemplate;
    bool FModified = false;
    bool FLoadFailed = false;
    std::unique_ptr<TMlrHtmlBasedTemplate> FHtmlTemplate;
    std::unique_ptr<TMlrReportTemplate> FReportTemplate;
    std::unique_ptr<TMlrTemplateAssetModel> FAssetModel;
};
