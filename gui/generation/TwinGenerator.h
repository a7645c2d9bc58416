#pragma once
// The "Generate documentation" window: the project's builds (list on the left) and the
// settings of the selected one (right). There is nothing to confirm: every change is
// written at once through TMlrBuildSettingsPresenter, and the second footer button, Esc
// and the title bar only close the window. Closing commits the edit that has the focus
// first, as leaving it would.
//
// The "Output" page runs generation: batch generation of every build ("Generate"), or
// quick generation of one format (QuickGenerate), both on the GUI thread, written into the
// log (TMlrGenerationLog) and ended by a summary whose links copy, open or serve the
// output. While a run goes on, closing the window (the second button, Esc, the title bar)
// asks the run to stop: the current build still undoes its overrides (and a temporary
// build is deleted), the remaining builds are not run, the log ends with "Generation
// stopped by the user." and the window closes once the run has unwound.
//
// This library sits below the shell: what the window needs of the main window and the
// action module comes through TwinGeneratorHooks, filled at start-up.
#include "gui/generation/TMlrBuildListModel.h"
#include "gui/generation/TMlrBuildSettingsPresenter.h"
#include "gui/generation/TMlrGenerationLog.h"
#include "gui/platform/forms/TMlrForm.h"

#include <QGroupBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QTextBrowser;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QTreeView;
class QVBoxLayout;
class QButtonGroup;
namespace mlr::forms {
class TMlrFileDialog;
}

struct TwinGeneratorHooks {
    // The main window stores the pending edits of its current content frame.
    std::function<void()> saveCurrentFrame;
    // The action module's shared save dialog.
    mlr::forms::TMlrFileDialog* saveDialog = nullptr;
    // The template editor on a template name and kind (unset: "Edit" does nothing).
    std::function<void(const QString& aName, const QString& aKind)> editTemplate;
    // The build tag dialog; true when it returned OK.
    std::function<bool()> manageTags;
    // The date/time format dialog in override mode; true when the formats were changed.
    std::function<bool(TMlrProjectDateTimeFormat& aFormat)> customizeDateTime;
    // Repaints the main window's frame when it shows the project options.
    std::function<void()> repaintProjectOptions;
};
TwinGeneratorHooks& GeneratorHooks();

// A group whose content can be collapsed: by its expand button, or by a double click on
// its top border.
class TMlrExpandGroup : public QGroupBox {
    Q_OBJECT
public:
    TMlrExpandGroup(const QString& aTitle, QWidget* aParent = nullptr);
    QWidget* Content() const { return FContent; }
    QToolButton* ExpandButton() const { return FButton; }
    bool Expanded() const;
    void SetExpanded(bool anExpanded);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* FContent;
    QToolButton* FButton;
};

// A button that shows a list of check items as a drop-down; its text names the checked
// items, or the empty text when none is checked.
class TMlrCheckList : public QPushButton {
    Q_OBJECT
public:
    TMlrCheckList(const QStringList& anItems, const QString& anEmptyText, QWidget* aParent = nullptr);
    bool Checked(int anIndex) const;
    void SetChecked(int anIndex, bool aChecked); // no signal
    QList<QAction*> Items() const;

signals:
    void ItemToggled(int anIndex, bool aChecked);

private:
    void UpdateText();
    QMenu* FMenu;
    QString FEmptyText;
};

class TwinGenerator : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinGenerator(QWidget* anOwner = nullptr);
    ~TwinGenerator() override;

    TMlrBuildSettingsPresenter Presenter;
    // Log mode: the window opens on the "Output" page without the "Generate" button.
    bool LogMode() const { return FLogMode; }
    void SetLogMode(bool aValue);
    // Generates one format with the project's first build of its kind, or a temporary
    // build when there is none; shows the window modally and returns Compile's result.
    // An empty template path means the build's template.
    bool QuickGenerate(const TMlrGeneratorBase::TMlrGeneratorClass& aGeneratorClass, const QString& aTemplatePath);
    // The main button: generates every build, or ("Back") returns to the settings.
    void GenerateOrBack();
    // What a click on a link of the log does, by its tag.
    void LogLinkClicked(const QString& aTag);
    bool Running() const { return FRunning; }
    bool LastGenerationResult() const { return FLastGenerationResult; }
    bool CanClose() override;

    QString CurrentBuild() const { return Presenter.CurrentBuild(); }
    void SetCurrentBuild(const QString& aBuildId);
    bool CustomizeSettings() const { return Presenter.CustomizeSettings(); }
    void SetCustomizeSettings(bool aValue);
    // Answers the delete question (Yes true); by default the notification service.
    std::function<bool(const QString& aQuestion)> Confirm;

    // The list.
    QTreeView* tvBuild = nullptr;
    TMlrBuildListModel* BuildModel = nullptr;
    int FNodeIndexToSelect = -1;
    QSplitter* Splitter = nullptr;
    QStackedWidget* pcMain = nullptr;
    QAction* actnAdd[8] = {};
    QAction *actnRename = nullptr, *actnDelete = nullptr, *actnBuildMoveUp = nullptr, *actnBuildMoveDown = nullptr;
    QAction *actnEnableAll = nullptr, *actnEnableNone = nullptr, *actnEnableInvert = nullptr, *actnEnableOnlySelected = nullptr;
    QMenu* mnuAdd = nullptr;
    QMenu* mnuEnable = nullptr;
    QMenu* mnuContext = nullptr;

    // The right side.
    QLabel* lblHint = nullptr;
    QWidget* grpOutput = nullptr;
    QLineEdit* edOutput = nullptr;
    QToolButton* btnOutput = nullptr;
    QWidget* grpTemplate = nullptr;
    QLabel* lblTemplateName = nullptr;
    QLabel* lnkEdit = nullptr;
    QLabel* lnkCustomize = nullptr;
    QMenu* mnuTemplates = nullptr;
    QTabWidget* pcSettings = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnGenerate = nullptr;
    QProgressBar* pbGeneration = nullptr;
    QTextBrowser* tbLog = nullptr;
    std::unique_ptr<TMlrGenerationLog> Log;

    // Template settings: one editor per row, in row order, and the description line.
    QWidget* pgTemplate = nullptr;
    std::vector<QWidget*> TemplateEditors;
    QLabel* lblVariableDescription = nullptr;
    // Included tags.
    QListWidget* lstTags = nullptr;
    QPushButton* btnManageTags = nullptr;
    // Options overrides, in the order of their fields.
    QLineEdit *edTitle = nullptr, *edAuthor = nullptr, *edVersion = nullptr, *edCopyright = nullptr, *edSummary = nullptr;
    QPlainTextEdit* mmComment = nullptr;
    QComboBox *cbDefaultTopic = nullptr, *cbLanguage = nullptr, *cbCharset = nullptr;
    QPushButton *btnDateTimeCustomize = nullptr, *btnOptionsReset = nullptr;
    // Variables overrides, one edit per variable in row order.
    std::vector<QLineEdit*> VariableEditors;
    QWidget* pgVariables = nullptr;
    // CHM settings.
    QToolButton* ChmButtons[11] = {};
    QCheckBox* ChmSwitches[5] = {};
    QLineEdit* ChmTexts[5] = {};
    QComboBox* cbChmFont = nullptr;
    QSpinBox* ChmNumbers[6] = {};
    QToolButton* btnChmReset[3] = {};
    // PDF settings.
    QComboBox *cbPdfPageLayout = nullptr, *cbPdfPageMode = nullptr;
    TMlrCheckList* clPdfViewer = nullptr;
    QToolButton* btnPdfViewerReset = nullptr;
    QButtonGroup* rgPdfCompression = nullptr;
    QCheckBox* cbPdfEncrypted = nullptr;
    QComboBox* cbPdfEncryptionLevel = nullptr;
    QLineEdit *edPdfOwnerPwd = nullptr, *edPdfUserPwd = nullptr;
    QGroupBox* grpPdfPermissions = nullptr;
    QComboBox *cbPdfPrint = nullptr, *cbPdfCopy = nullptr;
    TMlrCheckList* clPdfModify = nullptr;
    QButtonGroup* rgPdfFontEmbed = nullptr;
    QLabel* lblPdfFontEmbedNote = nullptr;
    QPlainTextEdit* mmPdfExclude = nullptr;

    // Refills the list and the settings (the parts of FormShow after the frame is saved).
    void RefillBuildList();
    void RefreshSettings();

    void AddBuild(const QString& aKind);
    void RenameSelected();
    void DeleteSelected();
    void MoveSelected(bool anUp);
    int SelectedRow() const;
    // Chooses a template as the popup's item would.
    void ChooseTemplate(const QString& aName);
    void ChooseOutputFile();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int r) override;
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;

private:
    void BuildList(QWidget* aParent);
    void BuildSettings(QWidget* aParent);
    QWidget* BuildTemplatePage();
    QWidget* BuildTagsPage();
    QWidget* BuildOptionsPage();
    QWidget* BuildVariablesPage();
    QWidget* BuildChmPage();
    QWidget* BuildPdfPage();
    void RefreshTemplatePage();
    void RefreshTagsPage();
    void RefreshOptionsPage();
    void RefreshVariablesPage();
    void RefreshChmPage();
    void RefreshPdfPage();
    void UpdateCustomizeLink();
    void UpdateActions();
    void UpdatePdfEncryption();
    void ShowTemplatePopup();
    void FocusedRowChanged();
    // Runs a handler: what the content layer raises goes to the debug log under the title
    // and is shown as an error.
    void Guarded(const QString& aTitle, const std::function<void()>& aWork);

    // The run.
    void RunBuild(const TMlrBuildInfo& aBuild, std::vector<TMlrGenerationSummary>& aRecords);
    void RunQuick();
    void BindLog(TMlrGeneratorBase& aGenerator);
    void LogMissingTemplate(const QString& aTemplateName, const QString& aKind);
    void LogWritten(bool aForce);
    void SetScrollBarsShown(bool aShown);
    void UpdateCaptions();
    void EndOfRun();
    void OpenFile(const QString& aFileName);
    void LaunchWebServer(const QString& aFileName);
    bool FLogMode = false;
    bool FAlreadyActivated = false;
    bool FRunning = false;
    bool FStopRequested = false;
    TMlrGeneratorBase* FCurrentGenerator = nullptr;
    std::unique_ptr<TMlrGeneratorBase> FWaitingGenerator; // the quick run's, until it starts
    QString FQuickBuild; // the build a quick run uses
    QString FTempBuild;
    bool FLastGenerationResult = false;
    QElapsedTimer FSinceEvents;
    QObject* FScreenWatched = nullptr; // the window whose screen changes redraw the icons

    std::vector<TMlrTemplateSettingRow> FTemplateRows;
    std::vector<TMlrVariableOverrideRow> FVariableRows;
    bool FDefaultTopicsFilled = false;
    int FLoading = 0; // change events of the controls are ignored while loading
    int FDesignedListWidth = 300;
};

extern TwinGenerator* winGenerator;
