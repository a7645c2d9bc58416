#pragma once
// The "Import files and folders" window: one file, or the known files of a folder, made into
// topics of the open project (a new one when none is open). The import command shows it
// modally; it closes only when the import run succeeded, else it stays open with the error
// shown, so the user can correct the choice.
//
// The rules live in TMlrImportRun.h; this class is the widgets around them. The file page
// picks through the action module's shared open dialog (its filter and filter index put
// back afterwards, also when cancelled), the folder page through FolderPicker(), which tests
// script.
#include "libs/import/TMlrImportRun.h"
#include "gui/platform/forms/TMlrForm.h"

#include <QString>
#include <functional>

namespace mlr::forms {
class TMlrFileDialog;
}
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class IMlrImportHost;

class TwinImport : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    // Installs the host's wait window as the importers' seam when none is installed.
    explicit TwinImport(QWidget* anOwner = nullptr, IMlrImportHost* aHost = nullptr);
    ~TwinImport() override;
    // The import command: the window owned by the main window, shown modally, freed on close.
    static void Execute(IMlrImportHost* aHost);

    // The eight filters of the file page's open dialog, "description|patterns" joined by "|".
    static QString OpenDialogFilter();
    // The folder selection: gets the window, the caption and the folder shown, answers the
    // chosen folder ('' when cancelled). Unset, Qt's folder dialog.
    using TFolderPicker = std::function<QString(QWidget* aParent, const QString& aCaption, const QString& aFolder)>;
    static TFolderPicker& FolderPicker();
    // The open dialog "Pick file" borrows: the action module's, else (a tool, a test) one
    // that stands in for it.
    static mlr::forms::TMlrFileDialog& OpenDialog();

    // Pages: 0 "File", 1 "Folder".
    void ShowPage(int anIndex);
    int CurrentPage() const;
    // The rows of the split levels as the widgets show them.
    const TMlrImportSplitLevels& SplitLevels() const { return FSplitLevels; }
    // The files "Import" would hand to the run.
    QStringList FileList() const;
    TMlrImportOptions Options() const;

    // Controls, by their names in the window.
    QListWidget* galImport = nullptr;
    QStackedWidget* pcImport = nullptr;
    QLineEdit* edtFile = nullptr;
    QToolButton* btnPickFile = nullptr;
    QCheckBox* chkSplit = nullptr;
    QWidget* pnlSplit = nullptr;
    QGroupBox* grpSplitMode = nullptr;
    QRadioButton* rbSplitByFontSize = nullptr;
    QRadioButton* rbSplitByOutlineLevel = nullptr;
    QTreeWidget* tlSplitLevels = nullptr;
    QLineEdit* edtFolder = nullptr;
    QToolButton* btnPickFolder = nullptr;
    QPushButton* lnkRefresh = nullptr;
    QCheckBox* chkSubFolders = nullptr;
    QListWidget* lstFiles = nullptr;
    QPushButton* lnkCheckAll = nullptr;
    QPushButton* lnkCheckNone = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void PickFile();
    void PickFolder();
    void Refresh();
    void CheckAll(bool aValue);
    // "Import": the list, the run; closes on success only.
    void ImportClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FilePathChanged();
    void FolderPathEdited();
    void SetRefreshUnderlined(bool aValue);
    void ModeChanged();
    void LevelChanged(QTreeWidgetItem* anItem, int aColumn);
    void ShowLevels();
    QSpinBox* ValueSpin(int aRow) const;

    TMlrImportSplitLevels FSplitLevels;
    bool FUpdatingCheck = false;
    QStringList FFileList;
};

// The host's wait window as the importers' and the merge's seam, when none is installed and
// there is a host.
void InstallImportWaitWindow(IMlrImportHost* aHost);

