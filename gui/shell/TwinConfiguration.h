#pragma once
// The program options window ("Options" command): four pages over the per-user settings,
// each control bound to its settings pair through TMlrConfigurationPresenter. "General
// Settings" is the page shown each time; nothing is stored before OK, except "Reset" of a
// folder and "Clear history", which act at once.
//
// The tool paths are browsed with the action module's shared open dialog (its filter and
// index put back afterwards), the folders with the folder picker: FolderPicker() when set
// (tests), else QFileDialog::getExistingDirectory.
#include "gui/platform/forms/TMlrForm.h"
#include "gui/shell/TMlrConfigurationPresenter.h"

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

class TwinConfiguration : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinConfiguration(QWidget* anOwner = nullptr);
    ~TwinConfiguration() override;

    // Shows the window modally: OK stores, Cancel keeps the settings.
    static void Execute(QWidget* anOwner);

    using TFolderPicker = std::function<QString(QWidget* aParent, const QString& aCaption, const QString& aFolder)>;
    static TFolderPicker& FolderPicker();

    QTabWidget* pgcOptions = nullptr;
    QCheckBox* cbShowRss = nullptr;
    QCheckBox* cbShowRuler = nullptr;
    QCheckBox* cbShowBreadCrumb = nullptr;
    QCheckBox* cbAutoHideScrollBars = nullptr;
    QComboBox* cmbLanguages = nullptr;
    QLineEdit* edChmCompilerPath = nullptr;
    QLineEdit* edKindleGenPath = nullptr;
    QLineEdit* edQtHelpPath = nullptr;
    QCheckBox* cbUseSystemChmDecompiler = nullptr;
    // In the order of TMlrConfigurationFolder.
    std::array<QLineEdit*, MlrConfigurationFolderCount> FolderEdits{};
    std::array<QPushButton*, MlrConfigurationFolderCount> FolderBrowse{};
    std::array<QLabel*, MlrConfigurationFolderCount> FolderReset{};
    std::array<QPushButton*, MlrConfigurationToolCount> ToolBrowse{};
    std::array<QLabel*, MlrConfigurationToolCount> ToolDownload{};
    QSpinBox* edHttpServerPort = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnClearHistory = nullptr;

    TMlrConfigurationPresenter& Presenter() { return FPresenter; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int r) override;

private:
    QWidget* GeneralPage();
    QWidget* CompilersPage();
    QWidget* PathsPage();
    QWidget* ServerPage();
    void ValuesToControls(const TMlrConfigurationValues& aValues);
    TMlrConfigurationValues ControlsToValues() const;
    void BrowseTool(int aTool);
    void BrowseFolder(int aFolder);
    QLineEdit* ToolEdit(int aTool) const;

    TMlrConfigurationPresenter FPresenter;
};
