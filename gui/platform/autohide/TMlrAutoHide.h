#pragma once
// Auto-hide panes for a QMainWindow, on QDockWidget (the docking library Debian ships is
// built for Qt 5 only).
//
// A TMlrAutoHidePane is a dock widget with its own title bar: the caption, a pin button
// and, when the pane may be closed, a close button. Unpinning it auto-hides the pane: it
// leaves its dock area and becomes a tab on the window edge of its side; clicking the tab
// (or Activate) slides the pane in over the central area, and it slides out again when
// the focus goes elsewhere. Pinning it docks it back on its side.
//
// A pane that refuses closing (SetClosable(false)) has no close button and ignores close
// requests; it can still be hidden (SetPaneVisible) or auto-hidden.
//
// TMlrAutoHideManager keeps the panes of one window and the state of each (auto-hide,
// visible, side, size) as one record: SaveState / RestoreState. Docked positions and sizes
// of pinned panes are QMainWindow::saveState's business; the record carries what Qt's
// state can't: which panes are auto-hidden, their sides and slide-in sizes.
#include <QByteArray>
#include <QDockWidget>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QAbstractScrollArea;
class QMainWindow;
class QToolBar;
class QToolButton;
class QLabel;

namespace mlr::autohide {

class TMlrAutoHideManager;

// What the record holds of one pane.
struct TMlrPaneState {
    bool AutoHide = false;
    // Pinned: shown in its dock area. Auto-hidden: slid in (the tab shows either way).
    bool Visible = true;
    Qt::DockWidgetArea Side = Qt::LeftDockWidgetArea;
    // The pane's width (left, right) or height (top, bottom) in device-independent pixels.
    int Size = 250;
};

class TMlrAutoHidePane : public QDockWidget {
    Q_OBJECT
public:
    TMlrAutoHidePane(const QString& aName, const QString& aCaption, QWidget* aParent = nullptr);

    bool Closable() const { return FClosable; }
    void SetClosable(bool aValue);
    bool AutoHide() const { return FAutoHide; }
    // Shown: docked and visible, or auto-hidden and slid in.
    bool PaneVisible() const;
    void SetPaneVisible(bool aValue);
    // Shows the pane (sliding it in when auto-hidden) and raises it.
    void Activate();
    // The pane's image beside its caption.
    void SetIcon(const QIcon& anIcon);
    TMlrAutoHideManager* Manager() const { return FManager; }
    QToolButton* PinButton() const { return FPin; }

signals:
    void AutoHideChanged(bool aAutoHide);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TMlrAutoHideManager;
    QLabel* FCaption = nullptr;
    QLabel* FImage = nullptr;
    QToolButton* FPin = nullptr;
    QToolButton* FClose = nullptr;
    bool FClosable = true;
    bool FAutoHide = false;
    TMlrAutoHideManager* FManager = nullptr;
};

class TMlrAutoHideManager : public QObject {
    Q_OBJECT
public:
    explicit TMlrAutoHideManager(QMainWindow* aWindow);
    ~TMlrAutoHideManager() override;

    // Docks the pane on that side of the window (the manager's from now on).
    void AddPane(TMlrAutoHidePane* aPane, Qt::DockWidgetArea aSide);
    QList<TMlrAutoHidePane*> Panes() const { return FPanes; }
    TMlrAutoHidePane* Pane(const QString& aName) const;

    void SetAutoHide(TMlrAutoHidePane* aPane, bool aValue);
    // Slides an auto-hidden pane in or out (nothing for a pinned one).
    void SlideIn(TMlrAutoHidePane* aPane);
    void SlideOut();
    // The pane slid in now, nullptr for none.
    TMlrAutoHidePane* SlidPane() const { return FSlid; }
    // The tab of an auto-hidden pane on the window edge (nullptr when pinned).
    QAbstractButton* Tab(TMlrAutoHidePane* aPane) const;

    TMlrPaneState State(TMlrAutoHidePane* aPane) const;
    void SetState(TMlrAutoHidePane* aPane, const TMlrPaneState& aState);

    // Layout changes between these are laid out once, at the outermost end.
    void BeginUpdate();
    void EndUpdate();

    // The record of every pane's state, and putting it back. RestoreState refuses (false,
    // nothing changed) a record that isn't one or that lacks any pane of the manager.
    QByteArray SaveState() const;
    bool RestoreState(const QByteArray& aRecord);
    // The states a record holds, by pane name; empty when it isn't one.
    static QMap<QString, TMlrPaneState> ReadRecord(const QByteArray& aRecord);

private:
    void OnFocusChanged(QWidget* old, QWidget* now);
    QToolBar* EdgeBar(Qt::DockWidgetArea aSide);
    void RebuildTabs();
    void PlaceOverlay(bool aShown);
    QMainWindow* FWindow;
    QList<TMlrAutoHidePane*> FPanes;
    QMap<TMlrAutoHidePane*, QAbstractButton*> FTabs;
    QMap<TMlrAutoHidePane*, Qt::DockWidgetArea> FSides;
    QMap<TMlrAutoHidePane*, int> FSizes;
    QMap<int, QToolBar*> FEdgeBars;
    QPointer<TMlrAutoHidePane> FSlid;
    int FUpdateLevel = 0;
};

// Shows a scroll area's scroll bars only while it scrolls: they come when its position
// moves (wheel, keys, dragging) and go again shortly after it stops.
void AutoHideScrollBars(QAbstractScrollArea* anArea, bool anOn);

} // namespace mlr::autohide
