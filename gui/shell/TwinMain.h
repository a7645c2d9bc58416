#pragma once
// The main window of the GUI run: the table of contents, library and keywords panes, the
// find results at the bottom and the central pane pnlMain, which shows one content frame
// (welcome page, project options or topic editor) under a caption bar.
//
// The panes are auto-hide panes: the three tree panes refuse closing but can be hidden or
// auto-hidden. Their layout is kept in the settings subkey "Docking" (the window's own
// state and the auto-hide record), the window placement in "Forms".
//
// Creation only builds the window and restores its layout and placement; everything that
// needs the content objects, the frames or the action module waits for _DoFinishLoading.
#include "libs/platform/events/MlrEvent.h"
#include "gui/shell/trees/TMlrContentTrees.h"

#include <QColor>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QToolBar;
class TfrmBase;
class TMlrMainRibbon;
class IMlrCliOptionsGlobal;
class IMlrCliOptionsSettings;
class IMlrCliServiceDebugLogging;
class IMlrCliServiceEvents;
class IMlrCliServiceHintManager;
class IMlrCliServiceUserNotification;

namespace mlr::autohide {
class TMlrAutoHideManager;
class TMlrAutoHidePane;
} // namespace mlr::autohide

// The side panes' states while the welcome page holds them hidden.
struct TUiPanelStatus {
    bool PanelFindResulsAutoHide = false;
    bool PanelFindResulsVisible = false;
    bool PanelKeywordsAutoHide = true;
    bool PanelKeywordsVisible = false;
    bool PanelLibraryAutoHide = true;
    bool PanelLibraryVisible = false;
    bool PanelTocAutoHide = false;
    bool PanelTocVisible = true;
};

class TwinMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TwinMain(QWidget* parent = nullptr);
    ~TwinMain() override;

    // Finishes the window's set-up once the global objects exist; runs once.
    void _DoFinishLoading();

    TfrmBase* CurrentFrame() const { return FCurrentFrame; }
    void SetCurrentFrame(TfrmBase* aFrame);
    // Hides the current frame; CurrentFrame keeps pointing at it.
    void CloseCurrentFrame();
    // Asks the current frame to store its pending edits.
    void SaveCurrentFrameToDB();

    QString CurrentIdTopic() const;
    QString CurrentIdKeyword() const;
    QString CurrentIdLibraryItem() const;
    QPersistentModelIndex CurrentNodeTopic() const;
    QPersistentModelIndex CurrentNodeKeyword() const;
    QPersistentModelIndex CurrentNodeLibraryItem() const;
    bool TocChangeLocked() const;
    void SetTocChangeLocked(bool aValue);

    TMlrContentTrees* Trees() const { return FTrees; }
    mlr::autohide::TMlrAutoHideManager* Docking() const { return FDocking; }
    mlr::autohide::TMlrAutoHidePane* pnlToc = nullptr;
    mlr::autohide::TMlrAutoHidePane* pnlLibrary = nullptr;
    mlr::autohide::TMlrAutoHidePane* pnlKeywords = nullptr;
    mlr::autohide::TMlrAutoHidePane* pnlFindResults = nullptr;
    QWidget* pnlMain = nullptr;
    QListWidget* lbFindResults = nullptr;
    QToolBar* tbFindResults = nullptr;
    // The caption and image of pnlMain.
    QString MainCaption() const;
    int MainImageIndex() const { return FMainImageIndex; }

    // The content frames' background.
    static QColor GetColorBackground();

    // The ribbon with its backstage, galleries, menus and editor tools.
    TMlrMainRibbon* Ribbon() const { return FRibbon; }
    void UpdatePictureInfo();
    void ShowPictureTools(bool bShow);
    void ShowTableTools(bool bShow);
    void SelectStyleTemplateWithId(int anId);
    void RepaintTextColorButton();
    void RepaintHighlightColorButton();
    void RepaintParagraphColorButton();
    void RepaintPictureBackColorButton();
    bool UpdatingFontCombo() const;
    void SetUpdatingFontCombo(bool aValue);

    TUiPanelStatus FSavedPanelStatus;
    // The program's help file.
    QString HelpFile() const { return FHelpFile; }

    // Stores the docking layout, the bars and the placement, as closing the window does;
    // an end of the program that doesn't close the window (a termination request) calls it.
    void SaveWindowLayout();

    // The library import that receives dropped files (the import dialog, once it exists).
    std::function<void(const QStringList& aFiles)> ImportLibraryFiles;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Guarded(const QString& aTitle, const std::function<void()>& aWork);
    bool HandleMessage(QEvent* e);
    void BuildPanes();
    void BuildShortcuts();
    void ApplyResetLayout();
    void LoadDockingLayout();
    void SaveDockingLayout();
    // The placement without a stored one.
    void DefaultPlacement();
    void RestorePlacement();
    // A restored or default placement moved and shrunk into the free area of its screen.
    void KeepInsideScreen();
    bool FKeptOnScreen = false;
    void SavePlacement();
    void OnTocFocusedNodeChanged();
    void PanelsHide();
    void PanelsRestore();
    void LibraryFilesDropped();
    void ActivatePane(int aKey);
    void ApplyAutoHideScrollbars();
    void DoOnProjectNameChanged();
    void DoOnAfterProjectNew();
    void InvalidateVariables(const QStringList& aCaptions);

    std::shared_ptr<IMlrCliOptionsGlobal> FOptionsGlobal;
    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::shared_ptr<IMlrCliServiceEvents> FSvcEvents;
    std::shared_ptr<IMlrCliServiceHintManager> FSvcHintManager;
    std::shared_ptr<IMlrCliServiceUserNotification> FSvcUserNotification;

    TMlrContentTrees* FTrees = nullptr;
    TMlrMainRibbon* FRibbon = nullptr;
    mlr::autohide::TMlrAutoHideManager* FDocking = nullptr;
    TfrmBase* FCurrentFrame = nullptr;
    QWidget* FFrameHost = nullptr;
    QLabel* FMainCaption = nullptr;
    QLabel* FMainImage = nullptr;
    int FMainImageIndex = -1;
    QString FHelpFile;
    QString FCaption;
    bool FFinishedLoading = false;
    // The welcome page holds the side panes hidden; their states are in FSavedPanelStatus.
    bool FPanelsHeld = false;
    mlr::events::ConnectionGroup FSubscriptions;
};

extern TwinMain* winMain;
