/*
 * Builds the main window: one frame at a time in the centre, dockable panes with the trees and the
 * find results around it, and the ribbon. The constructor makes the widgets and restores docking,
 * bars and placement from the registry; _DoFinishLoading is the second stage, which binds ribbon
 * and trees, subscribes to the service events and shows the first frame. After that, work arrives
 * as shortcuts, service events or window messages; messages run from event() through Guarded into
 * HandleMessage. Closing the window stores the layout that the next construction reads.
 */
#include "gui/shell/TwinMain.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceHintManager.h"
#include "libs/core/IMlrCliServiceLocalization.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/core/MlrStrings.h"
#include "libs/core/MlrWindowMessages.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrRegistry.h"
#include "libs/data/TMlrClientRules.h"
#include "libs/data/TmodDataConnection.h"
#include "gui/editor/dialogs/TwinAutoCompletion.h"
#include "gui/platform/autohide/TMlrAutoHide.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/server/MlrProjectIds.h"
#include "gui/shell/IMlrTopicEditorFrame.h"
#include "gui/shell/MlrHelp.h"
#include "gui/shell/MlrShellMessages.h"
#include "gui/shell/TMlrMainRibbon.h"
#include "gui/shell/TfrmBase.h"
#include "gui/shell/MlrErrorDisplay.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinWait.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QStyleFactory>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

using mlr::autohide::TMlrAutoHidePane;
using mlr::autohide::TMlrPaneState;

// The destructor clears this if it still points to the window being destroyed, so users test it
// for null, as ShownTopicEditorFrame does.
TwinMain* winMain = nullptr;

namespace {

// The registry section of the docking layout and the auto-hide record; the window's placement goes
// under kForms. Loading and saving must use the same section and value names.
const QString kDocking = QStringLiteral("Docking");
const QString kForms = QStringLiteral("Forms");
// What restoring the placement adds to the height, and saving takes away again.
constexpr int kHeightAllowance = 31;

using mlr::di::Service;

// Looks a caption up in the table of built-in variables by exact comparison; a caption that isn't
// there gives an empty string.
QString BuiltInVariableId(const QString& aCaption)
{
    for (const auto& v : mlr::server::BuiltInVariables)
        if (QLatin1String(v.caption) == aCaption)
            return QLatin1String(v.id);
    return {};
}

// The migration the user accepted: opened again, with migrations, under the wait window,
// which goes also when the opening fails.
void MigrateProject(QWidget* anOwner, const QString& aFileName)
{
    auto* wait = new TwinWait(anOwner);
    winWait = wait;
    // Set up before the opening starts, so the wait window also goes when OpenProject throws.
    // winWait is cleared before the delete, and only if it still points to this window, so it
    // never dangles and a later wait window keeps its pointer.
    const auto done = qScopeGuard([wait] {
        wait->ForceClose();
        wait->close();
        if (winWait == wait)
            winWait = nullptr;
        delete wait;
    });
    wait->ShowMessage(QStringLiteral("Migrating project"),
                      QStringLiteral("Manulore is currently migrating a project. This can take some time."));
    // Lets the wait window paint before OpenProject occupies the thread.
    QCoreApplication::processEvents();
    if (modGeneral)
        modGeneral->OpenProject(aFileName, true, true);
}

} // namespace

// First stage of the start. Services come first, then the widgets, then the stored state, which
// needs the widgets to be there. With a settings reset the constructor returns early and skips the
// docking, bar and placement reads further down.
TwinMain::TwinMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("winMain"));
    // 1. Options and services.
    FOptionsGlobal = Service<IMlrCliOptionsGlobal>();
    // A service can be absent, so the methods below test these pointers before they call through
    // them.
    FOptionsSettings = Service<IMlrCliOptionsSettings>();
    FSvcDebugLogging = Service<IMlrCliServiceDebugLogging>();
    FSvcEvents = Service<IMlrCliServiceEvents>();
    FSvcHintManager = Service<IMlrCliServiceHintManager>();
    FSvcUserNotification = Service<IMlrCliServiceUserNotification>();
    // Paired with the call in the destructor that passes true.
    mlr::RegisterForm(this);

    // The look: Fusion on a light grey palette, the whole program alike.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    // Taken after the style is set, so the colours below change Fusion's palette and not that of
    // the style before it.
    QPalette pal = QApplication::style()->standardPalette();
    pal.setColor(QPalette::Window, QColor(0xEE, 0xEE, 0xEE));
    pal.setColor(QPalette::Button, QColor(0xE6, 0xE6, 0xE6));
    pal.setColor(QPalette::Highlight, QColor(0x3D, 0x7E, 0xC6));
    QApplication::setPalette(pal);

    setWindowTitle(QStringLiteral("Manulore"));
    resize(1024, 700);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    // 2. Fields (the trees hold theirs).
    FSavedPanelStatus = TUiPanelStatus();
    FRibbon = new TMlrMainRibbon(this);
    // Has to run before the docking layout is loaded or reset: both work on the four panes made
    // here.
    BuildPanes();
    BuildShortcuts();
    // The topic editor's auto-completion pop-up, kept for the run.
    InstallAutoCompletion(this);
    // 3. The help file.
    FHelpFile = MlrHelpFile();
    // 5. to 12.: without the settings when they are to be reset.
    if (FOptionsGlobal && FOptionsGlobal->GetResetSettings()) {
        // The fixed layout takes the place of LoadDockingLayout, and DefaultPlacement that of
        // RestorePlacement.
        ApplyResetLayout();
        FRibbon->AttachContexts();
        FRibbon->ResetGroups();
        FRibbon->ActivateStart();
        FRibbon->PrepareGalleries();
        DefaultPlacement();
        return;
    }
    LoadDockingLayout();
    if (FOptionsSettings && FOptionsSettings->GetLanguageChangedSinceLastRun()) {
        // Comes before LoadBars, so that captions customised under the former language are gone
        // from the registry when the bars load.
        if (auto localization = Service<IMlrCliServiceLocalization>())
            localization->ClearRibbonCustomCaptionFromRegistry();
        // Cleared even without a localization service, so the next start doesn't treat the
        // language as changed again.
        FOptionsSettings->SetLanguageChangedSinceLastRun(false);
    }
    // 8. to 11.: the bars, the contexts, the groups, the start tabs.
    FRibbon->LoadBars();
    FRibbon->AttachContexts();
    FRibbon->ResetGroups();
    FRibbon->ActivateStart();
    RestorePlacement();
    // 13., 14.: the colour galleries (made with the ribbon) and the table gallery.
    FRibbon->PrepareGalleries();
}

TwinMain::~TwinMain()
{
    // The handlers capture this window and use its ribbon and trees, so they are cut off before
    // anything is taken down.
    FSubscriptions.DisconnectAll();
    mlr::RegisterForm(this, true);
    // The frames are the loader's: they leave the pane before the window goes.
    if (FFrameHost)
        for (TfrmBase* f : FFrameHost->findChildren<TfrmBase*>(Qt::FindDirectChildrenOnly))
            f->setParent(nullptr);
    if (winMain == this)
        winMain = nullptr;
}

QColor TwinMain::GetColorBackground() { return QColor(0xF7, 0xF7, 0xF7); }

void TwinMain::BuildPanes()
{
    FDocking = new mlr::autohide::TMlrAutoHideManager(this);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlMain"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(central);
    bar->setObjectName(QStringLiteral("pnlMainCaption"));
    bar->setAutoFillBackground(true);
    QPalette barPal = bar->palette();
    barPal.setColor(QPalette::Window, QColor(0xD8, 0xD8, 0xD8));
    bar->setPalette(barPal);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 3, 6, 3);
    FMainImage = new QLabel(bar);
    FMainImage->hide();
    FMainCaption = new QLabel(QStringLiteral("Topic Editor"), bar);
    barLayout->addWidget(FMainImage);
    barLayout->addWidget(FMainCaption, 1);
    FFrameHost = new QWidget(central);
    FFrameHost->setObjectName(QStringLiteral("pnlMainClient"));
    FFrameHost->setAutoFillBackground(true);
    QPalette hostPal = FFrameHost->palette();
    hostPal.setColor(QPalette::Window, GetColorBackground());
    FFrameHost->setPalette(hostPal);
    auto* hostLayout = new QVBoxLayout(FFrameHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(FFrameHost, 1);
    // Lets the centre itself take the focus, which Ctrl+F3 relies on when the topic editor isn't
    // the current frame.
    central->setFocusPolicy(Qt::StrongFocus);
    pnlMain = central;
    setCentralWidget(central);

    // The object names are part of the stored layout: Qt matches docks by them, and
    // LoadDockingLayout looks for each one in the auto-hide record. After a renaming, a layout
    // stored earlier is refused and the designed one is used.
    pnlToc = new TMlrAutoHidePane(QStringLiteral("pnlToc"), QStringLiteral("Table of contents"), this);
    pnlLibrary = new TMlrAutoHidePane(QStringLiteral("pnlLibrary"), QStringLiteral("Library"), this);
    pnlKeywords = new TMlrAutoHidePane(QStringLiteral("pnlKeywords"), QStringLiteral("Keywords"), this);
    pnlFindResults = new TMlrAutoHidePane(QStringLiteral("pnlFindResults"), QStringLiteral("Find results"), this);
    // Loading or restoring a layout brings these three back whenever they aren't auto-hidden. The
    // find results pane stays closable.
    for (auto* p : {pnlToc, pnlLibrary, pnlKeywords})
        p->SetClosable(false);

    // This object makes the three tree views and holds the current node and id of each; the
    // window's accessors further down only pass these on. The panes then take the views as their
    // content.
    FTrees = new TMlrContentTrees(this, this, true);
    FTrees->tvToc->setObjectName(QStringLiteral("tvToc"));
    FTrees->tvKeywords->setObjectName(QStringLiteral("tvKeywords"));
    FTrees->tvLibrary->setObjectName(QStringLiteral("tvLibrary"));
    pnlToc->setWidget(FTrees->tvToc);
    pnlLibrary->setWidget(FTrees->tvLibrary);
    pnlKeywords->setWidget(FTrees->tvKeywords);

    auto* results = new QWidget(pnlFindResults);
    auto* resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->setSpacing(0);
    tbFindResults = new QToolBar(QStringLiteral("Search results"), results);
    tbFindResults->setObjectName(QStringLiteral("tbFindResults"));
    tbFindResults->setIconSize(QSize(16, 16));
    lbFindResults = new QListWidget(results);
    lbFindResults->setObjectName(QStringLiteral("lbFindResults"));
    lbFindResults->setFrameShape(QFrame::NoFrame);
    // A double click runs the same action as the "locate" command that _DoFinishLoading puts on
    // the toolbar.
    connect(lbFindResults, &QListWidget::itemDoubleClicked, this,
            [] { TMlrContentTrees::TriggerAction(QStringLiteral("actnSearchLocate")); });
    resultsLayout->addWidget(tbFindResults);
    resultsLayout->addWidget(lbFindResults, 1);
    pnlFindResults->setWidget(results);

    // The designed layout: the table of contents on the left, library above keywords on
    // the right, the find results along the bottom.
    FDocking->AddPane(pnlToc, Qt::LeftDockWidgetArea);
    FDocking->AddPane(pnlLibrary, Qt::RightDockWidgetArea);
    FDocking->AddPane(pnlKeywords, Qt::RightDockWidgetArea);
    // Splits the place the library already has in the right area, so it follows both AddPane
    // calls; keywords end up below.
    splitDockWidget(pnlLibrary, pnlKeywords, Qt::Vertical);
    FDocking->AddPane(pnlFindResults, Qt::BottomDockWidgetArea);
    // Both bottom corners go to the side areas, so the side panes reach down the full height and
    // the find results lie between them.
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    // Keywords need no width of their own, since they share the library's column. ApplyResetLayout
    // uses the same 260 and 240.
    resizeDocks({pnlToc, pnlLibrary}, {260, 240}, Qt::Horizontal);
}

void TwinMain::BuildShortcuts()
{
    // Application-wide, so that floating panes have them too.
    auto add = [this](const QKeySequence& keys, std::function<void()> f) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::ApplicationShortcut);
        // Each handler runs inside Guarded, because an exception must not travel through Qt's
        // signal code. The function is moved into the connection and so lives as long as the
        // shortcut.
        connect(s, &QShortcut::activated, this, [this, f = std::move(f)] { Guarded(QStringLiteral("TwinMain.FormKeyDown"), f); });
    };
    // F1: the help of the window it was pressed in (a form's own, this window's is the
    // manual's contents). Modal forms answer it themselves.
    add(QKeySequence(Qt::Key_F1), [] { MlrShowHelpFor(QApplication::activeWindow()); });
    // Ctrl+F2 to Ctrl+F6. The key is captured by value, as the loop variable has changed by the
    // time a shortcut fires.
    for (int key = Qt::Key_F2; key <= Qt::Key_F6; ++key)
        add(QKeySequence(Qt::CTRL | Qt::Key(key)), [this, key] { ActivatePane(key); });
}

// Ctrl+F2, F4, F5 and F6 go to a pane, Ctrl+F3 to the centre. A pane key needs both the pane and
// its control, since the focus belongs in the control.
void TwinMain::ActivatePane(int aKey)
{
    // Activating shows the pane, sliding an auto-hidden one in; the focus then goes to
    // its control when that can take it.
    auto focusIn = [](TMlrAutoHidePane* pane, QWidget* control) {
        pane->Activate();
        if (pane->PaneVisible() && control->isVisible() && control->isEnabled())
            control->setFocus(Qt::ShortcutFocusReason);
    };
    switch (aKey) {
    case Qt::Key_F2: focusIn(pnlToc, FTrees->tvToc); break;
    case Qt::Key_F4: focusIn(pnlLibrary, FTrees->tvLibrary); break;
    case Qt::Key_F5: focusIn(pnlKeywords, FTrees->tvKeywords); break;
    case Qt::Key_F6: focusIn(pnlFindResults, lbFindResults); break;
    case Qt::Key_F3:
        FDocking->SlideOut();
        // The centre takes the focus first and keeps it on the welcome page or the project
        // options; only a visible, enabled topic editor that is the current frame takes it over.
        pnlMain->setFocus(Qt::ShortcutFocusReason);
        if (FCurrentFrame && FCurrentFrame == frmTopicEditor && FCurrentFrame->isVisible() && FCurrentFrame->isEnabled())
            FCurrentFrame->setFocus(Qt::ShortcutFocusReason); // its focus proxy is the editor
        break;
    default: break;
    }
}

// Layout.

void TwinMain::ApplyResetLayout()
{
    // All four panes are set within one update, each with its area and size, so the result doesn't
    // depend on the state they had before.
    FDocking->BeginUpdate();
    FDocking->SetState(pnlFindResults, {false, false, Qt::BottomDockWidgetArea, 180});
    FDocking->SetState(pnlToc, {false, true, Qt::LeftDockWidgetArea, 260});
    FDocking->SetState(pnlLibrary, {true, false, Qt::RightDockWidgetArea, 240});
    FDocking->SetState(pnlKeywords, {true, false, Qt::RightDockWidgetArea, 240});
    FDocking->EndUpdate();
}

// Takes the stored layout whole or not at all: Qt's dock state and the auto-hide record must both
// be present, complete and accepted, else the layout the window was built with comes back. The
// visibility rules at the end apply in either case.
void TwinMain::LoadDockingLayout()
{
    // Both halves of the designed layout are captured before anything is changed; they are the way
    // back when the stored layout fails half way.
    const QByteArray designedLayout = saveState();
    const QByteArray designedRecord = FDocking->SaveState();
    FDocking->BeginUpdate();
    bool ok = false;
    try {
        mlr::TMlrRegistry reg;
        const QByteArray layout = reg.ReadBinary(kDocking, QStringLiteral("Layout"));
        const QByteArray record = reg.ReadBinary(kDocking, QStringLiteral("AutoHide"));
        // The record first: it names every pane, where Qt's state skips auto-hidden ones.
        ok = !layout.isEmpty() && !mlr::autohide::TMlrAutoHideManager::ReadRecord(record).isEmpty();
        if (ok) {
            const auto states = mlr::autohide::TMlrAutoHideManager::ReadRecord(record);
            // One missing pane refuses the whole record: with three of the four names in it, ok
            // turns false and the designed layout is used.
            for (auto* p : FDocking->Panes())
                ok = ok && states.contains(p->objectName());
        }
        // The && chain stops at the first failure, so the window is untouched unless the checks
        // above passed. The auto-hide record goes on top of Qt's state, so it comes second.
        ok = ok && restoreState(layout) && FDocking->RestoreState(record);
        // A pane that is neither auto-hidden nor in a dock area would be out of the user's reach,
        // so such a layout counts as failed.
        for (auto* p : FDocking->Panes())
            if (ok && !p->AutoHide() && dockWidgetArea(p) == Qt::NoDockWidgetArea)
                ok = false;
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TwinMain.LoadDockingLayout"));
        // An exception while reading is logged and then treated like a missing layout; the start
        // goes on.
        ok = false;
    }
    if (!ok) {
        // Every pane is made an ordinary dock first, since Qt's state passes over auto-hidden
        // ones; only then can restoreState put each back in its designed place.
        for (auto* p : FDocking->Panes())
            FDocking->SetAutoHide(p, false);
        restoreState(designedLayout);
        FDocking->RestoreState(designedRecord);
    }
    // The stored state may have hidden a tree pane, and these panes are always offered.
    for (auto* p : {pnlToc, pnlLibrary, pnlKeywords})
        if (!p->AutoHide())
            p->SetPaneVisible(true);
    // Each start begins without search results, so their pane starts hidden even if it was open at
    // the last save. An auto-hidden one stays as it is.
    if (!pnlFindResults->AutoHide())
        pnlFindResults->SetPaneVisible(false);
    FDocking->EndUpdate();
}

void TwinMain::SaveDockingLayout()
{
    // While the welcome page holds the panes hidden, the user's layout is the held one.
    const bool held = FPanelsHeld;
    // Surrounds the temporary restore and the second hiding; PanelsRestore and PanelsHide open and
    // close their own updates within this one.
    FDocking->BeginUpdate();
    // Tests the local copy, because PanelsRestore clears FPanelsHeld and the second test below
    // would otherwise never hide the panes again.
    if (held)
        PanelsRestore();
    mlr::TMlrRegistry reg;
    // The two values belong together: LoadDockingLayout refuses one without the other.
    reg.WriteBinary(kDocking, QStringLiteral("Layout"), saveState());
    reg.WriteBinary(kDocking, QStringLiteral("AutoHide"), FDocking->SaveState());
    reg.Sync();
    // Hiding records the pane states anew from the layout just restored, so the user's arrangement
    // is still there for the next PanelsRestore.
    if (held)
        PanelsHide();
    FDocking->EndUpdate();
}

// Records each pane's state in FSavedPanelStatus and then hides all four. It records whatever it
// finds, so it is to be followed by PanelsRestore before it is called again; a second call in a
// row would record hidden panes as the user's choice.
void TwinMain::PanelsHide()
{
    FDocking->BeginUpdate();
    auto keep = [this](TMlrAutoHidePane* p, bool& autoHide, bool& visible) {
        autoHide = p->AutoHide();
        // An auto-hidden pane counts as visible whether or not it is slid in at the moment.
        visible = p->AutoHide() || p->PaneVisible();
    };
    keep(pnlFindResults, FSavedPanelStatus.PanelFindResulsAutoHide, FSavedPanelStatus.PanelFindResulsVisible);
    keep(pnlKeywords, FSavedPanelStatus.PanelKeywordsAutoHide, FSavedPanelStatus.PanelKeywordsVisible);
    keep(pnlLibrary, FSavedPanelStatus.PanelLibraryAutoHide, FSavedPanelStatus.PanelLibraryVisible);
    keep(pnlToc, FSavedPanelStatus.PanelTocAutoHide, FSavedPanelStatus.PanelTocVisible);
    for (auto* p : {pnlFindResults, pnlKeywords, pnlLibrary, pnlToc}) {
        // Auto-hide goes off first, so each pane is an ordinary dock when it is hidden. The loop
        // starts only after all four states are recorded.
        FDocking->SetAutoHide(p, false);
        p->SetPaneVisible(false);
    }
    FPanelsHeld = true;
    FDocking->EndUpdate();
}

// Puts back what PanelsHide recorded. Without a PanelsHide before it, the values are the defaults
// of TUiPanelStatus that the constructor set.
void TwinMain::PanelsRestore()
{
    FDocking->BeginUpdate();
    auto put = [this](TMlrAutoHidePane* p, bool autoHide, bool visible) {
        FDocking->SetAutoHide(p, autoHide);
        // Visibility is set only on ordinary docks; an auto-hidden pane is left to the docking
        // manager.
        if (!autoHide)
            p->SetPaneVisible(visible);
    };
    put(pnlFindResults, FSavedPanelStatus.PanelFindResulsAutoHide, FSavedPanelStatus.PanelFindResulsVisible);
    put(pnlLibrary, FSavedPanelStatus.PanelLibraryAutoHide, FSavedPanelStatus.PanelLibraryVisible);
    put(pnlKeywords, FSavedPanelStatus.PanelKeywordsAutoHide, FSavedPanelStatus.PanelKeywordsVisible);
    put(pnlToc, FSavedPanelStatus.PanelTocAutoHide, FSavedPanelStatus.PanelTocVisible);
    // The tree panes always come back, at least as tabs.
    for (auto* p : {pnlToc, pnlLibrary, pnlKeywords})
        if (!p->AutoHide() && !p->PaneVisible())
            p->SetPaneVisible(true);
    FPanelsHeld = false;
    FDocking->EndUpdate();
}

// Placement. Stored sizes and positions are device pixels; Qt's are device-independent.

void TwinMain::DefaultPlacement()
{
    // Four fifths of the screen's free area each way, centred: the ribbon and the panes
    // have room without the window hiding the desktop.
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect free = s->availableGeometry();
    // Multiplying before dividing keeps the integer result exact to the pixel: a free area of 1920
    // by 1040 gives 1536 by 832, placed at 192, 104 from its corner.
    resize(free.width() * 4 / 5, free.height() * 4 / 5);
    // Reads the size back from the window, so the centring also holds where the minimum size kept
    // resize from going as small as asked.
    move(free.x() + (free.width() - width()) / 2, free.y() + (free.height() - height()) / 2);
}

// Reads what SavePlacement wrote, scales the size from the stored density to the present one and
// converts to Qt's units. Without a usable record it falls back to DefaultPlacement; afterwards
// the window is checked against the screens in either case.
void TwinMain::RestorePlacement()
{
    mlr::TMlrRegistry reg;
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* current = screen() ? screen() : QGuiApplication::primaryScreen();
    const qreal ratio = current ? current->devicePixelRatio() : 1.0;
    const int monitor = reg.ReadInteger(kForms, QStringLiteral("MainFrmMonitor"), 0);
    int dpi = reg.ReadInteger(kForms, QStringLiteral("MainFrmDpi"), 96);
    // A density of 0 or less isn't one: the stored size reads as at 96, the stored
    // position isn't trusted.
    const bool dpiKnown = dpi > 0;
    if (!dpiKnown)
        dpi = 96;
    // The stored width stands for the whole record. A monitor number beyond the present screens,
    // such as 1 with a single screen left, discards the record.
    const bool usable = reg.ValueExists(kForms, QStringLiteral("MainFrmWidth")) && monitor >= 0 && monitor < screens.size();
    // Centres on the whole screen, panels included; KeepInsideScreen at the end then moves the
    // window off them where needed.
    auto centre = [this] {
        QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        if (!s)
            return;
        const QRect r = s->geometry();
        move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
    };
    if (usable) {
        const qreal c = 96.0 * ratio;
        const int devWidth = qRound(width() * ratio), devHeight = qRound(height() * ratio);
        int w = reg.ReadInteger(kForms, QStringLiteral("MainFrmWidth"), devWidth);
        int h = reg.ReadInteger(kForms, QStringLiteral("MainFrmHeight"), devHeight);
        // Scales between densities: a width of 1500 stored at 144 becomes 1000 device pixels at
        // ratio 1 (96), or 2000 at ratio 2 (192), which is 1000 of Qt's pixels both times. A
        // stored size of zero or less gives way to the present one.
        w = w > 0 ? qRound(w * c / dpi) : devWidth;
        h = h > 0 ? qRound(h * c / dpi) : devHeight;
        // Unlike the size, the position isn't scaled by the stored density; it is only divided by
        // the present ratio further down.
        const int left = reg.ReadInteger(kForms, QStringLiteral("MainFrmLeft"), qRound(x() * ratio));
        const int top = reg.ReadInteger(kForms, QStringLiteral("MainFrmTop"), qRound(y() * ratio));
        // Screencast mode fixes the size at 1280 by 720 in Qt's pixels whatever was stored, but
        // keeps the stored position.
        if (FOptionsGlobal && FOptionsGlobal->GetScreencastMode()) {
            w = qRound(1280 * ratio);
            h = qRound(720 * ratio);
        }
        // Added in device pixels, before the division by the ratio, because SavePlacement
        // subtracts it in device pixels too.
        h += kHeightAllowance;
        resize(qRound(w / ratio), qRound(h / ratio));
        move(qRound(left / ratio), qRound(top / ratio));
        // Runs after the resize, as the centre depends on the size.
        if (!dpiKnown)
            centre();
        // 1 is minimized, 2 maximized, anything else normal, as SavePlacement writes them. The
        // state is set after size and position, so that leaving it returns to the stored
        // rectangle.
        const int state = reg.ReadInteger(kForms, QStringLiteral("MainFrmState"), 0);
        if (state == 1)
            setWindowState(Qt::WindowMinimized);
        else if (state == 2)
            setWindowState(Qt::WindowMaximized);
    } else
        DefaultPlacement();
    // Somewhere on a monitor, by more than 100 pixels each way.
    bool onScreen = false;
    // A single screen must show enough of the window to grab it. On a lone screen 1920 wide, a
    // window at x = 1850 shows only 70 pixels and is centred again.
    for (QScreen* s : screens) {
        const QRect common = s->geometry().intersected(frameGeometry());
        onScreen = onScreen || (common.width() > 100 && common.height() > 100);
    }
    if (!onScreen)
        centre();
    // First pass, with the frame margins known so far; showEvent repeats it once.
    KeepInsideScreen();
}

// Shrinks and shifts the window until it fits the free area of one screen, frame included. It
// never enlarges it and does nothing when it already fits.
void TwinMain::KeepInsideScreen()
{
    // In these states the size and position aren't the window's own normal ones, so they are left
    // alone.
    if (isMaximized() || isMinimized())
        return;
    // The screen that holds most of the window; its free area (less panels) holds all of it.
    QScreen* best = nullptr;
    // Starts below zero so that a window touching no screen, with an area of 0 everywhere, still
    // gets the first one.
    qint64 most = -1;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect common = s->geometry().intersected(frameGeometry());
        // Widened to 64 bits before multiplying, so that large screens can't overflow an int.
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > most) {
            most = area;
            best = s;
        }
    }
    if (!best)
        return;
    const QRect free = best->availableGeometry();
    // What the title bar and borders add to the client size. resize() takes the client size while
    // move() places the frame, so both sums below need it.
    const QSize frameExtra = frameGeometry().size() - size();
    // With a free width of 1280 and 16 for the frame, a window 1500 wide becomes 1264. The minimum
    // size wins over the screen, so the window can still be too large afterwards.
    const int w = std::min(width(), std::max(minimumWidth(), free.width() - frameExtra.width()));
    const int h = std::min(height(), std::max(minimumHeight(), free.height() - frameExtra.height()));
    if (w != width() || h != height())
        resize(w, h);
    const QSize outer = size() + frameExtra;
    // QRect::right() is the last pixel inside, hence the + 1: a free area from 0 to 1919 and an
    // outer width of 1000 allow x up to 920. The inner max keeps the upper limit from falling
    // below the lower one, which std::clamp doesn't allow; a window that is too wide then starts
    // at the left edge.
    const int x = std::clamp(pos().x(), free.left(), std::max(free.left(), free.right() + 1 - outer.width()));
    const int y = std::clamp(pos().y(), free.top(), std::max(free.top(), free.bottom() + 1 - outer.height()));
    if (QPoint(x, y) != pos())
        move(x, y);
}

// Writes size and position in device pixels together with the density they were measured at, which
// RestorePlacement needs to scale them on another screen.
void TwinMain::SavePlacement()
{
    QScreen* current = screen() ? screen() : QGuiApplication::primaryScreen();
    const qreal ratio = current ? current->devicePixelRatio() : 1.0;
    // Positions are the frame's, as move() takes them; sizes the client area's.
    const QPoint frameOffset = geometry().topLeft() - pos();
    // A maximized or minimized window stores its normal rectangle, so that leaving that state in
    // the next run gives the former size.
    QRect normal = (isMaximized() || isMinimized()) && normalGeometry().isValid() ? normalGeometry() : geometry();
    // Moves the client rectangle's corner to the frame's corner; the size stays that of the client
    // area.
    normal.translate(-frameOffset);
    mlr::TMlrRegistry reg;
    // indexOf gives -1 for a screen that isn't in the list; the first screen is stored then, since
    // RestorePlacement refuses negative numbers.
    reg.WriteInteger(kForms, QStringLiteral("MainFrmMonitor"), qMax(0, int(QGuiApplication::screens().indexOf(current))));
    // A ratio of 1.5 is stored as 144.
    reg.WriteInteger(kForms, QStringLiteral("MainFrmDpi"), qRound(96 * ratio));
    reg.WriteInteger(kForms, QStringLiteral("MainFrmWidth"), qRound(normal.width() * ratio));
    // At ratio 1.5 a height of 700 is 1050 device pixels and is stored as 1019; restoring adds the
    // 31 again and arrives at 700. The lower limit of 1 matters because RestorePlacement takes
    // zero or less as no height.
    reg.WriteInteger(kForms, QStringLiteral("MainFrmHeight"), qMax(1, qRound(normal.height() * ratio) - kHeightAllowance));
    reg.WriteInteger(kForms, QStringLiteral("MainFrmLeft"), qRound(normal.x() * ratio));
    reg.WriteInteger(kForms, QStringLiteral("MainFrmTop"), qRound(normal.y() * ratio));
    reg.WriteInteger(kForms, QStringLiteral("MainFrmState"), isMinimized() ? 1 : isMaximized() ? 2 : 0);
    reg.Sync();
}

// Second stage.

void TwinMain::_DoFinishLoading()
{
    if (FFinishedLoading)
        return;
    // Set before the work starts, so a nested call, for instance out of processEvents below,
    // returns at once. A second pass would subscribe every handler twice.
    FFinishedLoading = true;
    // 1. Caption.
    FCaption = FOptionsGlobal && FOptionsGlobal->GetScreencastMode() ? QStringLiteral("Manulore")
                                                                      : QStringLiteral("Manulore ") + MlrStrings::ProgramVersion();
    setWindowTitle(FCaption);
    // 3., 5., 6.: the ribbon bound to the actions, its galleries filled, its colour bars.
    FRibbon->FinishLoading();
    // The find results' toolbar carries the action module's commands for its list.
    if (modGeneral && tbFindResults->actions().isEmpty()) {
        // The toolbar is filled only while it is empty, and an action the module doesn't know is
        // left out.
        tbFindResults->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        for (const char* name : {"actnSearchClearResults", "actnSearchLocate"})
            if (QAction* a = modGeneral->FindAction(QLatin1String(name)))
                tbFindResults->addAction(a);
    }
    // 4. The trees: keywords, library, topics, the topic tree in compact mode.
    FTrees->Bind();
    FTrees->SetTocTreeViewExtendedMode(false);
    // 7. The events, in this order.
    if (FSvcEvents) {
        // The subscriptions gather in FSubscriptions, which the destructor disconnects. They come
        // after the ribbon and the trees are bound, because the handlers use both.
        FSubscriptions += FSvcEvents->OnStyleTemplatesChanged().Subscribe([this] { FRibbon->FillStylesGallery(); });
        FSubscriptions += FSvcEvents->OnTopicHelpIdChanged().Subscribe(
            [this](const QString& aTopicId, const QString&, const QString& aNew) { FRibbon->OnTopicHelpIdChanged(aTopicId, aNew); });
        FSubscriptions += FSvcEvents->OnProjectNameChanged().Subscribe([this] { DoOnProjectNameChanged(); });
        FSubscriptions += FSvcEvents->OnAfterProjectClose().Subscribe([this] { SetCurrentFrame(frmWelcome); });
        FSubscriptions += FSvcEvents->OnAfterProjectNew().Subscribe([this] { DoOnAfterProjectNew(); });
        // Counterpart of the next line: the tree states are stored just before the project is
        // saved and read back after it is opened.
        FSubscriptions += FSvcEvents->OnAfterProjectOpen().Subscribe([this] { FTrees->LoadTreeViewsStatuses(); });
        FSubscriptions += FSvcEvents->OnBeforeProjectSave().Subscribe([this] { FTrees->SaveTreeViewsStatuses(); });
        FSubscriptions += FSvcEvents->OnSettingsChanged().Subscribe([this] { ApplyAutoHideScrollbars(); });
    }
    // 8. The welcome page.
    SetCurrentFrame(frmWelcome);
    // 9. A project named on the command line.
    const QString path = FOptionsGlobal ? FOptionsGlobal->GetProjectPath() : QString();
    // Comes last, so that the events of this opening already reach the handlers subscribed above.
    // A path that isn't an existing file is passed over and the welcome page stays.
    if (!path.isEmpty() && QFileInfo(path).isFile() && modGeneral) {
        // Lets the window paint before the opening occupies the thread.
        QCoreApplication::processEvents();
        modGeneral->OpenProject(path, false, false);
    }
}

void TwinMain::DoOnProjectNameChanged()
{
    // Only the file part of the project's path is shown; without a project list the name is empty.
    const QString name = MlrProjects ? QFileInfo(MlrProjects->GetProjectName()).fileName() : QString();
    // With the screencast caption, a path ending in /docs/Guide gives "Guide - Manulore"; an empty
    // name leaves the plain caption.
    setWindowTitle(name.isEmpty() ? FCaption : name + QStringLiteral(" - ") + FCaption);
    FRibbon->barRibbon->SetDocumentName(name);
}

void TwinMain::DoOnAfterProjectNew()
{
    // Painting is held while all the nodes expand, so the tree is drawn once and not node by node.
    FTrees->tvLibrary->setUpdatesEnabled(false);
    FTrees->tvLibrary->expandAll();
    FTrees->tvLibrary->setUpdatesEnabled(true);
    FTrees->FocusFirstTopic(true);
}

void TwinMain::ApplyAutoHideScrollbars()
{
    // Without the settings service the scroll bars stay visible. The call below runs for false
    // too, so that switching the option off takes effect.
    const bool on = FOptionsSettings && FOptionsSettings->GetAutoHideScrollbars();
    for (QAbstractScrollArea* a : {static_cast<QAbstractScrollArea*>(FTrees->tvToc), static_cast<QAbstractScrollArea*>(FTrees->tvLibrary),
                                   static_cast<QAbstractScrollArea*>(FTrees->tvKeywords), static_cast<QAbstractScrollArea*>(lbFindResults)})
        mlr::autohide::AutoHideScrollBars(a, on);
}

// Frames.

void TwinMain::SetCurrentFrame(TfrmBase* aFrame)
{
    // 1. The picture and table tools go with the frame they served.
    FRibbon->HideContexts();
    // The current frame may have been hidden by CloseCurrentFrame, which keeps the pointer: a
    // visible frame is asked for fresh content, a hidden one is shown again.
    if (aFrame && aFrame == FCurrentFrame) {
        if (aFrame->isVisible())
            aFrame->UpdateContent();
        else
            aFrame->show();
        return;
    }
    // Hides the old frame before FCurrentFrame changes; afterwards nothing here would know which
    // one to hide.
    CloseCurrentFrame();
    FCurrentFrame = aFrame;
    if (!aFrame)
        return;
    // A frame moves into the host the first time it is used; later switches only hide and show it.
    // The host is its parent for display only, and the destructor releases it again.
    if (aFrame->parentWidget() != FFrameHost) {
        aFrame->setParent(FFrameHost);
        FFrameHost->layout()->addWidget(aFrame);
    }
    aFrame->setAutoFillBackground(true);
    QPalette pal = aFrame->palette();
    pal.setColor(QPalette::Window, GetColorBackground());
    aFrame->setPalette(pal);
    aFrame->show();
    FMainCaption->setText(aFrame->Caption());
    FMainImageIndex = aFrame->ImageIndex();
    // The icon comes from the topic tree's set. Without a NodeIcon function, or with a negative
    // index, the icon is null and the label is hidden.
    const QIcon icon = FTrees->NodeIcon && FMainImageIndex >= 0 ? FTrees->NodeIcon(TMlrContentTree::Toc, FMainImageIndex) : QIcon();
    FMainImage->setPixmap(icon.pixmap(16, 16));
    FMainImage->setVisible(!icon.isNull());
}

// Only hides the frame. FCurrentFrame stays set, so SaveCurrentFrameToDB still reaches it and
// SetCurrentFrame can show it again.
void TwinMain::CloseCurrentFrame()
{
    if (FCurrentFrame)
        FCurrentFrame->hide();
}

void TwinMain::SaveCurrentFrameToDB()
{
    if (FCurrentFrame)
        FCurrentFrame->SaveContentToDb();
}

// From here on the methods pass on to the ribbon, which exists from the constructor onwards and
// keeps the state, such as UpdatingFontCombo.
void TwinMain::UpdatePictureInfo() { FRibbon->UpdatePictureInfo(); }
void TwinMain::ShowPictureTools(bool bShow) { FRibbon->ShowPictureTools(bShow); }
void TwinMain::ShowTableTools(bool bShow) { FRibbon->ShowTableTools(bShow); }
void TwinMain::SelectStyleTemplateWithId(int anId) { FRibbon->SelectStyleTemplateWithId(anId); }
void TwinMain::RepaintTextColorButton() { FRibbon->RepaintTextColorButton(); }
void TwinMain::RepaintHighlightColorButton() { FRibbon->RepaintHighlightColorButton(); }
void TwinMain::RepaintParagraphColorButton() { FRibbon->RepaintParagraphColorButton(); }
void TwinMain::RepaintPictureBackColorButton() { FRibbon->RepaintPictureBackColorButton(); }
bool TwinMain::UpdatingFontCombo() const { return FRibbon->UpdatingFontCombo; }
void TwinMain::SetUpdatingFontCombo(bool aValue) { FRibbon->UpdatingFontCombo = aValue; }

QString TwinMain::MainCaption() const { return FMainCaption->text(); }

// The trees hold these values. During a topic change CurrentIdTopic still gives the former topic
// until TocFocusedNodeChanged has run.
QString TwinMain::CurrentIdTopic() const { return FTrees->FCurrentIdTopic; }
QString TwinMain::CurrentIdKeyword() const { return FTrees->FCurrentIdKeyword; }
QString TwinMain::CurrentIdLibraryItem() const { return FTrees->FCurrentIdLibraryItem; }
// Persistent indexes follow their node when rows move and turn invalid when it is removed.
QPersistentModelIndex TwinMain::CurrentNodeTopic() const { return FTrees->FCurrentNodeTopic; }
QPersistentModelIndex TwinMain::CurrentNodeKeyword() const { return FTrees->FCurrentNodeKeyword; }
QPersistentModelIndex TwinMain::CurrentNodeLibraryItem() const { return FTrees->FCurrentNodeLibraryItem; }
bool TwinMain::TocChangeLocked() const { return FTrees->TocChangeLocked; }
void TwinMain::SetTocChangeLocked(bool aValue) { FTrees->TocChangeLocked = aValue; }

// Messages.

void TwinMain::OnTocFocusedNodeChanged()
{
    // Every group but the topics: re-attaching tbl_topics rebuilds the topic tree, which
    // puts its focus back and so would post this message again, for ever.
    constexpr TMlrDataCtrlGroups groups = AllDataCtrlGroups & ~DataCtrlGroup(dcgTopics);
    if (modDataConnection)
        modDataConnection->BeginUpdateDataControls(groups);
    // Runs on every way out, the early return below included, so each BeginUpdateDataControls gets
    // its end and the topic title is invalidated even when the topic stays the same.
    const auto done = qScopeGuard([this] {
        if (modDataConnection)
            modDataConnection->EndUpdateDataControls(groups);
        InvalidateVariables({QStringLiteral("Topic Title")});
    });
    auto* model = FTrees->Model(TMlrContentTree::Toc);
    const QString id = model ? model->IdOf(FTrees->FCurrentNodeTopic) : QString();
    // No focused node, or the focus back on the topic already current: there is nothing to switch.
    if (id.isEmpty() || id == FTrees->FCurrentIdTopic)
        return;
    // The id and the keyword marks follow the node.
    FTrees->TocFocusedNodeChanged();
    // The project's own node shows the project options, every other one the topic editor. The
    // ribbon is refreshed after this, when the new topic's id and frame are in place.
    SetCurrentFrame(id == ProjectTopicId ? frmProjectOptions : frmTopicEditor);
    FRibbon->SelectCurrentTopicIcon();
    FRibbon->UpdateTopicStatsCaption();
    FRibbon->UpdateTopicRibbonState();
    FRibbon->UpdateCurrentTopicTags();
}

// Turns captions into variable ids and sends them out in one event, so that items cached with the
// old values can be renewed. Without the event service nothing happens.
void TwinMain::InvalidateVariables(const QStringList& aCaptions)
{
    QStringList ids;
    for (const QString& c : aCaptions)
        ids << BuiltInVariableId(c);
    if (FSvcEvents)
        FSvcEvents->OnLibraryItemCacheInvalidationNeeded().Invoke(ids);
}

void TwinMain::LibraryFilesDropped()
{
    // Empties the list on every way out, also when the import throws or no import function is set,
    // so a later message can't import the same files again.
    const auto clear = qScopeGuard([this] { FTrees->FDroppedFileList.clear(); });
    if (ImportLibraryFiles && !FTrees->FDroppedFileList.isEmpty())
        ImportLibraryFiles(FTrees->FDroppedFileList);
}

void TwinMain::Guarded(const QString& aTitle, const std::function<void()>& aWork) { MlrGuarded(aTitle, aWork); }

// Qt's own events go straight to the base class; only user events, where the program's messages
// lie, take the guarded path.
bool TwinMain::event(QEvent* e)
{
    if (e->type() < QEvent::User)
        return QMainWindow::event(e);
    // Starts as true because an exception in HandleMessage skips the assignment: a message whose
    // work failed counts as handled and doesn't go on to the base class.
    bool handled = true;
    Guarded(QStringLiteral("TwinMain.Message"), [&] { handled = HandleMessage(e); });
    return handled || QMainWindow::event(e);
}

// Tries the messages one after another; From gives null when the event isn't the message asked
// for. Parameters travel in the event: WParam chooses between restoring (1) and hiding the panes,
// and the payload carries the file name of a migration. False means unknown, and event() then
// gives it to QMainWindow.
bool TwinMain::HandleMessage(QEvent* e)
{
    using mlr::TMlrMessageEvent;
    if (TMlrMessageEvent::From(e, CM_TocFocusedNodeChanged))
        OnTocFocusedNodeChanged();
    else if (auto* m = TMlrMessageEvent::From(e, CM_PanelsHideRestore))
        m->WParam() == 1 ? PanelsRestore() : PanelsHide();
    else if (TMlrMessageEvent::From(e, CMsg_Field_ProjectTitle_Changed))
        InvalidateVariables({QStringLiteral("Project Title")});
    else if (TMlrMessageEvent::From(e, CM_SaveDockingLayout))
        SaveDockingLayout();
    else if (TMlrMessageEvent::From(e, CM_CancelTocEdit))
        FTrees->CancelEdit(TMlrContentTree::Toc);
    else if (TMlrMessageEvent::From(e, CM_CancelKeywordsEdit))
        FTrees->CancelEdit(TMlrContentTree::Keywords);
    else if (TMlrMessageEvent::From(e, CM_CancelLibraryEdit))
        FTrees->CancelEdit(TMlrContentTree::Library);
    else if (TMlrMessageEvent::From(e, CM_SaveBarsLayout))
        FRibbon->SaveBars();
    else if (TMlrMessageEvent::From(e, CM_UpdateTopicState))
        FRibbon->UpdateTopicRibbonState();
    else if (auto* m = TMlrMessageEvent::From(e, CM_ServerConnectionChanged))
        FRibbon->ServerConnectionChanged(m->WParam() != 0);
    else if (TMlrMessageEvent::From(e, CM_LibraryFilesDropped))
        LibraryFilesDropped();
    else if (auto* m = TMlrMessageEvent::From(e, CM_MigrateProject))
        MigrateProject(this, m->Payload().toString());
    else if (TMlrMessageEvent::From(e, CMsg_Field_ProjectProperties_Changed))
        InvalidateVariables({QStringLiteral("Project Author"), QStringLiteral("Project Version"), QStringLiteral("Project Copyright"),
                             QStringLiteral("Project Summary"), QStringLiteral("Project Comment")});
    else
        return false;
    return true;
}

void TwinMain::closeEvent(QCloseEvent* event)
{
    // A refusal keeps the window open and leaves the stored layout untouched.
    if (modGeneral && !modGeneral->CanCloseCurrentProject()) {
        event->ignore();
        return;
    }
    SaveWindowLayout();
    event->accept();
}

// Docking and bars go through the window's own messages, so each runs in its own Guarded call.
// sendEvent returns only when the work is done, which is why the events can live on the stack and
// why the layout is written before the window goes.
void TwinMain::SaveWindowLayout()
{
    mlr::TMlrMessageEvent docking(CM_SaveDockingLayout, 0, 0);
    QCoreApplication::sendEvent(this, &docking);
    mlr::TMlrMessageEvent bars(CM_SaveBarsLayout, 0, 0);
    QCoreApplication::sendEvent(this, &bars);
    SavePlacement();
}

void TwinMain::changeEvent(QEvent* event)
{
    // ActivationChange comes for gaining and losing the activation alike; the hint goes only on
    // losing it. Showing the preview doesn't cause this, as it never activates.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && FSvcHintManager)
        FSvcHintManager->Hide();
    QMainWindow::changeEvent(event);
}

void TwinMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only a shown window knows its frame.
    if (!FKeptOnScreen) {
        // Once per window: later shows, after a minimize for instance, leave the place the user
        // chose.
        FKeptOnScreen = true;
        KeepInsideScreen();
    }
    try {
        if (!QCoreApplication::closingDown() && !(FOptionsGlobal && FOptionsGlobal->GetIsRunningFromCommandLine()))
            ApplyAutoHideScrollbars();
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TwinMain.FormShow"));
        // Logged here and passed on, so the caller still sees the failure.
        throw;
    }
}

// Gives null before the main window exists, after it is gone, and while another frame, such as the
// welcome page, is the current one.
TfrmBase* ShownTopicEditorFrame()
{
    return winMain && frmTopicEditor && winMain->CurrentFrame() == frmTopicEditor ? frmTopicEditor : nullptr;
}
