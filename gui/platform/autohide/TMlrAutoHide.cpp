/*
 * Lets dock panes retreat to tabs on the edges of a main window and slide over its central area on
 * demand. The manager keeps the side and size of each pane and, in FSlid, the one pane that is
 * slid in; the pane's own methods ask the manager whenever it is auto-hidden. SetAutoHide moves a
 * pane between the dock layout and the edge, RebuildTabs makes the tabs anew, and OnFocusChanged
 * slides the pane out once the focus goes elsewhere in the window. SaveState and RestoreState
 * carry the arrangement as a versioned record. AutoHideScrollBars stands apart and shows scroll
 * bars only while scrolling.
 */
#include "gui/platform/autohide/TMlrAutoHide.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QDataStream>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace mlr::autohide {

namespace {

constexpr quint32 kRecordMagic = 0x4D4C4148; // "MLAH"
// ReadRecord accepts exactly this number, so it has to change whenever the fields written by
// SaveState do.
constexpr qint32 kRecordVersion = 1;

// Tells which dimension is a pane's size: the width on the left and right, the height at the top
// and bottom.
bool Vertical(Qt::DockWidgetArea side) { return side == Qt::LeftDockWidgetArea || side == Qt::RightDockWidgetArea; }

// A drawn pin: upright when the pane is pinned, lying when it auto-hides.
QIcon PinIcon(bool pinned)
{
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // Turns the drawing about the centre of the 16 by 16 picture. The needle's tip at (8, 14.5)
    // lands at (1.5, 8), so the pin points left.
    if (!pinned) {
        g.translate(8, 8);
        g.rotate(90);
        g.translate(-8, -8);
    }
    g.setPen(QPen(QColor(70, 70, 70), 1.2));
    g.setBrush(QColor(250, 250, 250));
    g.drawRect(QRectF(5.5, 1.5, 5, 7));
    g.drawLine(QPointF(3.5, 8.5), QPointF(12.5, 8.5));
    g.drawLine(QPointF(8, 8.5), QPointF(8, 14.5));
    return QIcon(p);
}

QIcon CloseIcon()
{
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(70, 70, 70), 1.4));
    g.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
    g.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
    return QIcon(p);
}

// The tab of an auto-hidden pane on the window edge; on the left and right its text runs
// from top to bottom.
class TMlrEdgeTab : public QAbstractButton {
public:
    TMlrEdgeTab(const QString& aText, Qt::DockWidgetArea aSide, QWidget* aParent) : QAbstractButton(aParent), FSide(aSide)
    {
        setText(aText);
        setCursor(Qt::PointingHandCursor);
        // A tab that took the focus would make OnFocusChanged slide the pane out on the press, and
        // the click would then slide it in again instead of closing it.
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override
    {
        // With a text 60 wide and 16 high the tab is 80 by 26, and on the left or right edge 26 by
        // 80.
        const QSize s(fontMetrics().horizontalAdvance(text()) + 20, fontMetrics().height() + 10);
        return Vertical(FSide) ? s.transposed() : s;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        const QRect r = rect().adjusted(1, 1, -1, -1);
        g.setPen(QColor(160, 160, 160));
        g.setBrush(underMouse() || isDown() ? QColor(220, 232, 246) : QColor(236, 236, 236));
        g.drawRect(r);
        g.setPen(palette().color(QPalette::WindowText));
        if (Vertical(FSide)) {
            // After the shift and the turn, x runs down from the top right corner and y runs to
            // the left. The text rectangle therefore swaps the sides: a tab 26 by 80 draws into 80
            // by 26.
            g.translate(width(), 0);
            g.rotate(90);
            g.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, text());
        } else
            g.drawText(r, Qt::AlignCenter, text());
    }
    void enterEvent(QEnterEvent* e) override
    {
        // paintEvent picks its colour by underMouse(), so entering and leaving must each ask for a
        // repaint.
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        update();
        QAbstractButton::leaveEvent(e);
    }

private:
    Qt::DockWidgetArea FSide;
};

Qt::ToolBarArea ToolBarAreaOf(Qt::DockWidgetArea side)
{
    switch (side) {
    case Qt::RightDockWidgetArea: return Qt::RightToolBarArea;
    case Qt::TopDockWidgetArea: return Qt::TopToolBarArea;
    case Qt::BottomDockWidgetArea: return Qt::BottomToolBarArea;
    // Takes the left area and any value that isn't a single side.
    default: return Qt::LeftToolBarArea;
    }
}

} // namespace

// The pane.

TMlrAutoHidePane::TMlrAutoHidePane(const QString& aName, const QString& aCaption, QWidget* aParent) : QDockWidget(aCaption, aParent)
{
    // The name is the pane's key in Pane() and in the saved record, so it must be unique within a
    // manager and stay the same between runs.
    setObjectName(aName);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, QColor(218, 218, 218));
    bar->setPalette(pal);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 2, 2, 2);
    layout->setSpacing(4);
    FImage = new QLabel(bar);
    FImage->hide();
    FCaption = new QLabel(aCaption, bar);
    FPin = new QToolButton(bar);
    FPin->setObjectName(QStringLiteral("pin"));
    FPin->setAutoRaise(true);
    FPin->setIcon(PinIcon(true));
    FPin->setToolTip(QStringLiteral("Auto Hide"));
    FClose = new QToolButton(bar);
    FClose->setAutoRaise(true);
    FClose->setIcon(CloseIcon());
    FClose->setToolTip(QStringLiteral("Close"));
    layout->addWidget(FImage);
    layout->addWidget(FCaption, 1);
    layout->addWidget(FPin);
    layout->addWidget(FClose);
    // Replaces the title bar Qt would draw, so that the pin can sit beside the close button.
    setTitleBarWidget(bar);
    connect(FPin, &QToolButton::clicked, this, [this] {
        // FManager is set by AddPane; until then the pin does nothing.
        if (FManager)
            FManager->SetAutoHide(this, !FAutoHide);
    });
    // Goes through closeEvent, so FClosable is respected here as well.
    connect(FClose, &QToolButton::clicked, this, [this] { close(); });
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable | QDockWidget::DockWidgetClosable);
}

void TMlrAutoHidePane::SetClosable(bool aValue)
{
    FClosable = aValue;
    FClose->setVisible(aValue);
    // Three things have to agree: the flag checked by closeEvent, the button and the dock feature.
    // The other features are left as they are.
    setFeatures(aValue ? features() | QDockWidget::DockWidgetClosable : features() & ~QDockWidget::DockWidgetClosable);
}

void TMlrAutoHidePane::closeEvent(QCloseEvent* event)
{
    // Also stops a close that doesn't come from the button, such as one the window system sends to
    // a floating pane.
    if (!FClosable) {
        event->ignore();
        return;
    }
    QDockWidget::closeEvent(event);
}

void TMlrAutoHidePane::changeEvent(QEvent* event)
{
    // The custom title bar doesn't follow the window title by itself.
    if (event->type() == QEvent::WindowTitleChange)
        FCaption->setText(windowTitle());
    QDockWidget::changeEvent(event);
}

void TMlrAutoHidePane::SetIcon(const QIcon& anIcon)
{
    setWindowIcon(anIcon);
    FImage->setPixmap(anIcon.pixmap(16, 16));
    FImage->setVisible(!anIcon.isNull());
}

// An auto-hidden pane counts as visible only while slid in. For a docked one isHidden() is asked,
// since isVisible() would also be false while the main window itself isn't shown.
bool TMlrAutoHidePane::PaneVisible() const { return FAutoHide ? (FManager && FManager->SlidPane() == this) : !isHidden(); }

void TMlrAutoHidePane::SetPaneVisible(bool aValue)
{
    if (FAutoHide) {
        if (!FManager)
            return;
        // Hiding an auto-hidden pane that isn't slid in does nothing, so another pane that is slid
        // in stays.
        if (aValue)
            FManager->SlideIn(this);
        else if (FManager->SlidPane() == this)
            FManager->SlideOut();
        return;
    }
    setVisible(aValue);
}

void TMlrAutoHidePane::Activate()
{
    if (FAutoHide) {
        SetPaneVisible(true);
    } else {
        show();
        raise();
    }
    // Focus inside the pane is also what lets it slide out later: OnFocusChanged acts when the
    // focus moves from here to another part of the window.
    if (widget())
        widget()->setFocus(Qt::OtherFocusReason);
}

// The manager.

TMlrAutoHideManager::TMlrAutoHideManager(QMainWindow* aWindow) : QObject(aWindow), FWindow(aWindow)
{
    connect(qApp, &QApplication::focusChanged, this, &TMlrAutoHideManager::OnFocusChanged);
}

TMlrAutoHideManager::~TMlrAutoHideManager() = default;

void TMlrAutoHideManager::AddPane(TMlrAutoHidePane* aPane, Qt::DockWidgetArea aSide)
{
    aPane->FManager = this;
    FPanes << aPane;
    FSides[aPane] = aSide;
    // Starting sizes, used until a real one is measured or restored.
    FSizes[aPane] = Vertical(aSide) ? 250 : 180;
    FWindow->addDockWidget(aSide, aPane);
    connect(aPane, &QDockWidget::dockLocationChanged, this, [this, aPane](Qt::DockWidgetArea area) {
        // Follows the user dragging the pane to another side. An auto-hidden pane isn't in the
        // layout, so its remembered side must not change here.
        if (area != Qt::NoDockWidgetArea && !aPane->FAutoHide)
            FSides[aPane] = area;
    });
}

TMlrAutoHidePane* TMlrAutoHideManager::Pane(const QString& aName) const
{
    for (auto* p : FPanes)
        if (p->objectName() == aName)
            return p;
    return nullptr;
}

QToolBar* TMlrAutoHideManager::EdgeBar(Qt::DockWidgetArea aSide)
{
    // A reference into the map, so the bar made below is stored for its side at once.
    QToolBar*& bar = FEdgeBars[int(aSide)];
    if (!bar) {
        bar = new QToolBar(FWindow);
        // The side's number makes the name unique: autoHideBar1 on the left, autoHideBar8 at the
        // bottom.
        bar->setObjectName(QStringLiteral("autoHideBar%1").arg(int(aSide)));
        bar->setMovable(false);
        bar->setFloatable(false);
        // Keeps the bar out of the main window's menu of panes and tool bars; RebuildTabs alone
        // decides whether it shows.
        bar->toggleViewAction()->setVisible(false);
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
        bar->setStyleSheet(QStringLiteral("QToolBar { border: 0px; spacing: 2px; padding: 1px; }"));
        FWindow->addToolBar(ToolBarAreaOf(aSide), bar);
    }
    return bar;
}

void TMlrAutoHideManager::RebuildTabs()
{
    // The tabs are deleted immediately, so a tab's own click must not lead here. SlideOut and
    // Activate, which it calls, don't.
    for (auto* t : FTabs)
        delete t;
    FTabs.clear();
    for (auto* bar : FEdgeBars)
        bar->clear();
    for (auto* p : FPanes) {
        if (!p->FAutoHide)
            continue;
        QToolBar* bar = EdgeBar(FSides[p]);
        auto* tab = new TMlrEdgeTab(p->windowTitle(), FSides[p], bar);
        tab->setObjectName(QStringLiteral("tab_") + p->objectName());
        // A second click on the tab of the slid pane puts it away again.
        connect(tab, &QAbstractButton::clicked, this, [this, p] {
            if (FSlid == p)
                SlideOut();
            else
                p->Activate();
        });
        bar->addWidget(tab);
        FTabs[p] = tab;
    }
    // An edge without tabs takes no room.
    for (auto* bar : FEdgeBars)
        bar->setVisible(!bar->actions().isEmpty());
}

QAbstractButton* TMlrAutoHideManager::Tab(TMlrAutoHidePane* aPane) const { return FTabs.value(aPane); }

void TMlrAutoHideManager::SetAutoHide(TMlrAutoHidePane* aPane, bool aValue)
{
    if (!aPane || aPane->FAutoHide == aValue)
        return;
    // FSlid must not go on pointing to a pane that gets docked, or the next focus change would
    // hide it.
    if (FSlid == aPane)
        SlideOut();
    // Set before the layout changes, because the dockLocationChanged handler in AddPane looks at
    // it.
    aPane->FAutoHide = aValue;
    aPane->FPin->setIcon(PinIcon(!aValue));
    aPane->FPin->setToolTip(aValue ? QStringLiteral("Dock") : QStringLiteral("Auto Hide"));
    if (aValue) {
        // Side and size are read before removeDockWidget, which ends the pane's place in the
        // layout. Sizes up to 40 are taken as not real: a pane 300 wide stores 300, one 30 wide
        // keeps the former number.
        const Qt::DockWidgetArea area = FWindow->dockWidgetArea(aPane);
        if (area != Qt::NoDockWidgetArea)
            FSides[aPane] = area;
        const int size = Vertical(FSides[aPane]) ? aPane->width() : aPane->height();
        if (size > 40)
            FSizes[aPane] = size;
        FWindow->removeDockWidget(aPane);
        aPane->setParent(FWindow);
        aPane->setFloating(false);
        aPane->hide();
    } else {
        FWindow->addDockWidget(FSides[aPane], aPane);
        aPane->show();
        // Without this the layout would choose the size itself. The orientation names the
        // dimension to set, horizontal for the width of a left or right pane.
        FWindow->resizeDocks({aPane}, {FSizes[aPane]}, Vertical(FSides[aPane]) ? Qt::Horizontal : Qt::Vertical);
    }
    // Inside BeginUpdate and EndUpdate the tabs wait for the last EndUpdate.
    if (FUpdateLevel == 0)
        RebuildTabs();
    emit aPane->AutoHideChanged(aValue);
}

void TMlrAutoHideManager::PlaceOverlay(bool aShown)
{
    TMlrAutoHidePane* p = FSlid;
    if (!p)
        return;
    // Over the central area, from the edge of the pane's side.
    QRect area = FWindow->centralWidget() ? FWindow->centralWidget()->geometry() : FWindow->rect();
    const Qt::DockWidgetArea side = FSides[p];
    // Never larger than the area covered, so a size remembered from a bigger window still fits.
    const int size = qMin(FSizes[p], Vertical(side) ? area.width() : area.height());
    QRect end = area, start = area;
    switch (side) {
    case Qt::RightDockWidgetArea:
        // right() is the last column inside the rectangle, hence the 1. With columns 0 to 999 and
        // a size of 250 the pane covers 750 to 999, and the slide starts with no width at 1000.
        end.setLeft(area.right() - size + 1);
        start = end.translated(size, 0);
        start.setWidth(0);
        break;
    case Qt::TopDockWidgetArea:
        end.setHeight(size);
        start.setHeight(0);
        break;
    case Qt::BottomDockWidgetArea:
        end.setTop(area.bottom() - size + 1);
        start = end.translated(0, size);
        start.setHeight(0);
        break;
    default:
        end.setWidth(size);
        start.setWidth(0);
        break;
    }
    // Sliding out just hides the pane, without an animation.
    if (!aShown) {
        p->hide();
        return;
    }
    p->raise();
    p->show();
    auto* anim = new QPropertyAnimation(p, "geometry", p);
    anim->setDuration(120);
    anim->setStartValue(start);
    anim->setEndValue(end);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    // Sets the final place at once, so a caller reading the geometry right after gets the end
    // rectangle; the later animation steps finish there too.
    p->setGeometry(end);
}

void TMlrAutoHideManager::SlideIn(TMlrAutoHidePane* aPane)
{
    if (!aPane || !aPane->FAutoHide)
        return;
    // Only one pane is slid in at a time, as FSlid holds just one.
    if (FSlid && FSlid != aPane)
        SlideOut();
    FSlid = aPane;
    PlaceOverlay(true);
}

void TMlrAutoHideManager::SlideOut()
{
    if (!FSlid)
        return;
    // Comes before the reset, because PlaceOverlay works on FSlid.
    PlaceOverlay(false);
    FSlid = nullptr;
}

void TMlrAutoHideManager::OnFocusChanged(QWidget*, QWidget* now)
{
    // No new focus widget means the focus left the program's widgets, for example for another
    // program; the pane then stays.
    if (!FSlid || !now)
        return;
    if (now == FSlid || FSlid->isAncestorOf(now))
        return;
    // Menus and pop-ups of the pane itself don't count as leaving it.
    if (now->window() != FWindow)
        return;
    SlideOut();
}

TMlrPaneState TMlrAutoHideManager::State(TMlrAutoHidePane* aPane) const
{
    TMlrPaneState s;
    s.AutoHide = aPane->FAutoHide;
    s.Visible = aPane->PaneVisible();
    s.Side = FSides.value(aPane, Qt::LeftDockWidgetArea);
    s.Size = FSizes.value(aPane, 250);
    // A docked pane's real size goes before the remembered one, under the same limit of 40 as in
    // SetAutoHide.
    if (!aPane->FAutoHide && !aPane->isHidden()) {
        const int size = Vertical(s.Side) ? aPane->width() : aPane->height();
        if (size > 40)
            s.Size = size;
    }
    return s;
}

void TMlrAutoHideManager::SetState(TMlrAutoHidePane* aPane, const TMlrPaneState& aState)
{
    if (!aPane)
        return;
    // Goes first because it may store the side and size of the layout being left; the values from
    // aState must come after it. A size of 0 keeps the present one.
    SetAutoHide(aPane, aState.AutoHide);
    if (aState.Size > 0)
        FSizes[aPane] = aState.Size;
    if (aState.AutoHide) {
        if (FSides[aPane] != aState.Side) {
            FSides[aPane] = aState.Side;
            if (FUpdateLevel == 0)
                RebuildTabs();
        }
        // An auto-hidden pane is slid out here if need be, but not slid in.
        if (!aState.Visible && FSlid == aPane)
            SlideOut();
    } else {
        // Adding a pane that is already docked moves it, so this is done only when the side
        // differs.
        if (FWindow->dockWidgetArea(aPane) != aState.Side)
            FWindow->addDockWidget(aState.Side, aPane);
        aPane->setVisible(aState.Visible);
    }
}

void TMlrAutoHideManager::BeginUpdate()
{
    if (FUpdateLevel++ == 0)
        FWindow->setUpdatesEnabled(false);
}

void TMlrAutoHideManager::EndUpdate()
{
    // A surplus call does nothing. With two open levels the first call only counts down, and the
    // second rebuilds the tabs while painting is still off.
    if (FUpdateLevel == 0 || --FUpdateLevel > 0)
        return;
    RebuildTabs();
    FWindow->setUpdatesEnabled(true);
}

QByteArray TMlrAutoHideManager::SaveState() const
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // The fixed stream version keeps the byte layout the same whichever Qt release writes or reads
    // it. ReadRecord must take the fields in exactly this order.
    s.setVersion(QDataStream::Qt_6_0);
    s << kRecordMagic << kRecordVersion << qint32(FPanes.size());
    for (auto* p : FPanes) {
        const TMlrPaneState st = State(p);
        s << p->objectName() << st.AutoHide << st.Visible << qint32(st.Side) << qint32(st.Size);
    }
    return out;
}

QMap<QString, TMlrPaneState> TMlrAutoHideManager::ReadRecord(const QByteArray& aRecord)
{
    QMap<QString, TMlrPaneState> out;
    QDataStream s(aRecord);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    qint32 version = 0, count = 0;
    s >> magic >> version >> count;
    // The record is accepted as a whole or not at all: each failed check answers an empty map. The
    // limit on count keeps a damaged number from driving the loop.
    if (s.status() != QDataStream::Ok || magic != kRecordMagic || version != kRecordVersion || count < 0 || count > 1000)
        return {};
    for (qint32 i = 0; i < count; ++i) {
        QString name;
        TMlrPaneState st;
        qint32 side = 0, size = 0;
        s >> name >> st.AutoHide >> st.Visible >> side >> size;
        if (s.status() != QDataStream::Ok)
            return {};
        if (side != Qt::LeftDockWidgetArea && side != Qt::RightDockWidgetArea && side != Qt::TopDockWidgetArea &&
            side != Qt::BottomDockWidgetArea)
            return {};
        st.Side = Qt::DockWidgetArea(side);
        // A negative size becomes 0, which SetState takes as no size given.
        st.Size = qBound(0, int(size), 10000);
        out.insert(name, st);
    }
    // Bytes left over mean that the record isn't of this layout.
    return s.atEnd() ? out : QMap<QString, TMlrPaneState>();
}

bool TMlrAutoHideManager::RestoreState(const QByteArray& aRecord)
{
    const auto states = ReadRecord(aRecord);
    // All panes are looked up before any is changed, so a refused record leaves the window as it
    // was. Names in the record that have no pane are ignored.
    for (auto* p : FPanes)
        if (!states.contains(p->objectName()))
            return false;
    BeginUpdate();
    for (auto* p : FPanes)
        SetState(p, states.value(p->objectName()));
    EndUpdate();
    return true;
}

// Scroll bars while scrolling.

void AutoHideScrollBars(QAbstractScrollArea* anArea, bool anOn)
{
    if (!anArea)
        return;
    // The timer doubles as the mark that the behaviour is on, so switching on twice doesn't
    // connect the scroll bars twice.
    auto* timer = anArea->findChild<QTimer*>(QStringLiteral("autoHideScrollBarsTimer"), Qt::FindDirectChildrenOnly);
    if (!anOn) {
        // Deleting the timer also ends the scroll bar connections below, because it is their
        // context object. On an area where the behaviour was off it is null, which delete allows.
        delete timer;
        anArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        anArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        return;
    }
    if (timer)
        return;
    timer = new QTimer(anArea);
    timer->setObjectName(QStringLiteral("autoHideScrollBarsTimer"));
    timer->setSingleShot(true);
    timer->setInterval(900);
    anArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    anArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QObject::connect(timer, &QTimer::timeout, anArea, [anArea] {
        anArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        anArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    });
    for (QScrollBar* bar : {anArea->verticalScrollBar(), anArea->horizontalScrollBar()})
        QObject::connect(bar, &QScrollBar::valueChanged, timer, [anArea, bar, timer] {
            // Only the bar that moved is shown.
            if (bar == anArea->verticalScrollBar())
                anArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            else
                anArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            // Starting again resets the 900 ms: with movements at 0 and 500 ms the bars go at 1400
            // ms. Both bars share the timer.
            timer->start();
        });
}

} // namespace mlr::autohide
