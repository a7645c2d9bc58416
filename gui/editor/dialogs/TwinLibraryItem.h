#pragma once
// The library item dialog: creates an item of a kind under a library folder, or edits an
// item: its name and, by kind, its included or linked file, URL, variable value, HTML
// code, snippet, image map, or nothing more for a folder. TwinLibraryItemModel holds what
// it edits; this window shows it.
//
// One instance, winLibraryItem, is made by the global object loader in a GUI run and
// reused: the library's add and edit commands, the edited topic's insert commands and the
// topic editor's double click open it. OK checks and saves (the dialog stays open on a
// refused value or a failed save); Cancel and Escape close without saving, except that
// the two conversions have changed the item's kind at once.
#include "gui/editor/dialogs/TwinLibraryItemModel.h"
#include "gui/platform/forms/TMlrForm.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolBar;
class QToolButton;
class TMlrRichViewEdit;
namespace mlr::vectorview {
class TMlrImageMapView;
}

class TwinLibraryItem : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinLibraryItem(QWidget* anOwner = nullptr);
    ~TwinLibraryItem() override;

    // Each shows the dialog for a new item under the parent; mrOk when it was saved.
    int InsertPicture(const QString& aParentItem);
    int InsertMovie(const QString& aParentItem);
    int InsertDocument(const QString& aParentItem);
    int InsertVariable(const QString& aParentItem);
    int InsertHtmlCode(const QString& aParentItem);
    int InsertSnippet(const QString& aParentItem);
    int InsertFolder(const QString& aParentItem);
    int InsertImageMap(const QString& aParentItem);
    // A system variable gives mrCancel without showing anything. On OK the item is
    // invalidated in the library cache and refreshed in the rich-text commands' editor.
    int EditLibraryItem(const QString& aLibraryItem);

    // What the calls above do before showing the dialog (false: nothing to show).
    void PrepareInsert(int aKind, const QString& aParentItem);
    bool PrepareEdit(const QString& aLibraryItem);

    // The properties whose writing sets up the dialog.
    bool InsertMode() const { return model.InsertMode; }
    void SetInsertMode(bool aValue);
    int LibraryItemKind() const { return model.LibraryItemKind; }
    void SetLibraryItemKind(int aKind);
    QString LibraryItemId() const { return model.LibraryItemId; }
    void SetLibraryItemId(const QString& anId);
    // A file path chosen now, or the stored content (see TwinLibraryItemModel).
    void SetIncludedFile(TMlrIncludedFile aState, const QString& aPath = {});
    QString ImageMapData() const { return model.ImageMapData; }
    void SetImageMapData(const QString& aText);

    // Shows the page (and checks its gallery item).
    void ShowPage(TMlrLibraryItemPage aPage);
    TMlrLibraryItemPage CurrentPage() const;

    // The tool bar commands.
    void IncludeFileExecute();
    void RemoveFileExecute();
    void ExportFileExecute();
    void ConvertToImageMapExecute();
    void ConvertToPictureExecute();
    void ImageMapUpdateExecute();
    void SnippetUpdateExecute();
    void SnippetClearExecute();
    void DoLoadSnippetPreview();
    // Reads the boxes into the model.
    void ReadControls();

    void done(int r) override;

    TwinLibraryItemModel model;
    QLineEdit* edItemName = nullptr;
    QListWidget* galCustomizeItem = nullptr;
    QStackedWidget* pcItemSettings = nullptr;
    QLabel* imgIncludedPreview = nullptr;
    QLineEdit* edExternalPath = nullptr;
    QToolButton* btnExternalBrowse = nullptr;
    QLineEdit* edURL = nullptr;
    QToolButton* btnUrlBrowse = nullptr;
    QLineEdit* edVariableValue = nullptr;
    QPlainTextEdit* edHtmlCodeValue = nullptr;
    TMlrRichViewEdit* rvSnippet = nullptr;
    mlr::vectorview::TMlrImageMapView* imgImageMap = nullptr;
    QWidget* pnlMovieProperties = nullptr;
    QLineEdit* edMoviePropWidth = nullptr;
    QLineEdit* edMoviePropHeight = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    QAction* actnIncludedIncludeFile = nullptr;
    QAction* actnIncludedRemoveFile = nullptr;
    QAction* actnIncludedExportFile = nullptr;
    QAction* actnIncludedConvertToImgMap = nullptr;
    QAction* actnIncludedActions = nullptr;
    QAction* actnImgMapIncludeFile = nullptr;
    QAction* actnImgMapRemoveFile = nullptr;
    QAction* actnImgMapExportFile = nullptr;
    QAction* actnImgMapConvertToPicture = nullptr;
    QAction* actnImgMapUpdate = nullptr;
    QAction* actnImgMapActions = nullptr;
    QAction* actnSnippetUpdate = nullptr;
    QAction* actnSnippetClear = nullptr;
    // Refreshes the commands' captions and enabling.
    void UpdateActions();

protected:
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;
    void showEvent(QShowEvent* anEvent) override;

private:
    int Run();
    void ShowModel();
    void ShowIncluded();
    void BrowseExternal();
    void FocusName();

    bool FCreating = true;
    bool FDropAcceptIncluded = false;
    bool FDropAcceptImgMap = false;
};

// The program's one library item dialog (null until the loader made it).
extern TwinLibraryItem* winLibraryItem;
// Makes it, owned by the main window, and lets the topic editor frame open it (the global
// object loader connects the library's commands).
void InstallLibraryItemWindow(QWidget* aMainWindow);
void FreeLibraryItemWindow();
