#pragma once
// The library import dialog: many files into the library at once. The user adds files
// with "Add files..." or by dropping them on the grid, chooses per row how each is
// imported and whether its content is included or linked, picks the parent folder and
// confirms; OK then makes one library item per row. TwinLibraryImportModel holds what it
// edits; this window shows it.
//
// Made for each use: the library's import command opens it empty, the main window's
// library drop and the topic editor's drop hand it their files and read LastImportedIds.
#include "gui/editor/dialogs/TwinLibraryImportModel.h"
#include "gui/platform/forms/TMlrForm.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QToolBar;

class TwinLibraryImport : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    enum Column { colName, colImportAs, colSource, colFilePath, colInitialKind };

    explicit TwinLibraryImport(QWidget* anOwner = nullptr);

    // Shows the dialog modally with the files (none: empty) and gives its modal result.
    int ShowImportForFiles(const QStringList& aFileList);
    // Without a list: 0, nothing shown.
    int ShowImportForFiles(const QStringList* aFileList);
    // The ids the last confirmed import made, in row order.
    QStringList LastImportedIds() const { return model.LastImportedIds; }
    // The files the next showing adds.
    void SetFilesToImport(const QStringList& aFiles) { FFileListToImport = aFiles; }

    // What showing does: reset, the folder list, then the handed-over files.
    void FormShow();
    // The commands.
    void AddFilesExecute();
    void RemoveItemsExecute();
    void TogglePictureImageMapExecute();
    void ToggleIncludedExternalExecute();
    void CreateFolderExecute();
    // Files dropped on the grid.
    void DropFiles(const QStringList& aFiles);
    QList<int> SelectedRows() const;
    // Redraws the rows and the folder list from the model, and the commands' enabling.
    void ShowRows();
    void ShowFolders();
    void UpdateActions();

    void done(int r) override;

    TwinLibraryImportModel model;
    QTableWidget* grdItems = nullptr;
    QToolBar* tbImport = nullptr;
    QAction* actnAddFiles = nullptr;
    QAction* actnRemoveItems = nullptr;
    QAction* actnTogglePictureImageMap = nullptr;
    QAction* actnToggleIncludedExternal = nullptr;
    QAction* actnUpdateSelection = nullptr;
    QWidget* pnlLayout = nullptr;
    QCheckBox* cbRelativePaths = nullptr;
    QComboBox* cmbParentFolder = nullptr;
    QLabel* lblCreateFolder = nullptr;
    QProgressBar* pbImport = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;
    void showEvent(QShowEvent* anEvent) override;

private:
    void Import();
    void SetBusy(bool aBusy);
    QStringList FFileListToImport;
    bool FShowingRows = false;
};

// The topic editor's drop opens the dialog (the global object loader connects the
// library's import command and the main window's library drop).
void InstallLibraryImportWindow();
void FreeLibraryImportWindow();
