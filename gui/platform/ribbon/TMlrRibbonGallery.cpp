/*
 * Shows pictured items in groups through one view class in two places: a drop-down menu with the
 * full grid and its headers, and a strip in the ribbon that scrolls by rows. The gallery holds the
 * items and their selection; a view keeps cell rectangles with group and item numbers and reads
 * the items back when it paints. Changes to the gallery pass through Changed, which lays the views
 * out again, at once or at the outermost EndUpdate. Mouse input runs the other way: a view finds
 * the cell and calls Hover or Click, and the gallery emits the signals.
 */
#include "gui/platform/ribbon/TMlrRibbonGallery.h"
#include "gui/platform/ribbon/TMlrRibbonMenu.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace mlr::ribbon {

namespace {
const QColor kHover(0xFC, 0xE4, 0xA8);
const QColor kSelected(0xC5, 0xDE, 0xF7);
const QColor kSelectedFrame(0x3D, 0x7E, 0xC6);
const QColor kHeader(0xE8, 0xE8, 0xE8);
constexpr int kHeaderHeight = 20;
// The margin around a glyph; CellSize reserves it and paintEvent offsets by it, so both must use
// the same value.
constexpr int kPad = 2;
} // namespace

TMlrRibbonGallery::TMlrRibbonGallery(const QString& aCaption, QObject* aParent) : QObject(aParent), FCaption(aCaption)
{
    FMenu = new TMlrRibbonMenu(aCaption);
    // The view lays itself out in its constructor and reads this gallery's fields there, so they
    // must be initialised by now.
    FMenuView = new TMlrGalleryView(*this, false);
    FMenuAction = new QWidgetAction(FMenu);
    // The action takes ownership of the view, and the menu owns the action, so deleting FMenu in
    // the destructor frees all three.
    FMenuAction->setDefaultWidget(FMenuView);
    FMenu->addAction(FMenuAction);
    connect(FMenu, &QMenu::aboutToShow, this, [this] {
        // DroppedDown goes out first so that a directly connected listener can still fill the
        // gallery; the relayout then sizes the menu for the new contents.
        emit DroppedDown();
        FMenuView->Relayout();
    });
    connect(FMenu, &QMenu::aboutToHide, this, [this] { emit ClosedUp(); });
}

TMlrRibbonGallery::~TMlrRibbonGallery() { delete FMenu; }

void TMlrRibbonGallery::ClearGroups()
{
    FGroups.clear();
    Changed();
}

int TMlrRibbonGallery::AddGroup(const QString& aCaption, bool aShowHeader)
{
    TMlrRibbonGalleryGroup g;
    g.Caption = aCaption;
    // A header without a caption would be an empty bar, so an empty caption turns it off;
    // ShowGroupHeader keeps the same rule.
    g.ShowHeader = aShowHeader && !aCaption.isEmpty();
    FGroups << g;
    Changed();
    return int(FGroups.size()) - 1;
}

// Returns the item's index in its group, or -1 for an unknown group. Indices shift when a group is
// cleared and refilled; a Tag found by FindItemWithTag doesn't depend on them.
int TMlrRibbonGallery::AddItem(int aGroup, const TMlrRibbonGalleryItem& anItem)
{
    if (aGroup < 0 || aGroup >= FGroups.size())
        return -1;
    FGroups[aGroup].Items << anItem;
    Changed();
    return int(FGroups[aGroup].Items.size()) - 1;
}

void TMlrRibbonGallery::ClearGroup(int aGroup)
{
    if (aGroup >= 0 && aGroup < FGroups.size()) {
        FGroups[aGroup].Items.clear();
        Changed();
    }
}

void TMlrRibbonGallery::ShowGroupHeader(int aGroup, bool aShow)
{
    if (aGroup < 0 || aGroup >= FGroups.size())
        return;
    FGroups[aGroup].ShowHeader = aShow && !FGroups[aGroup].Caption.isEmpty();
    Changed();
}

int TMlrRibbonGallery::ItemCount() const
{
    int n = 0;
    for (const auto& g : FGroups)
        n += int(g.Items.size());
    return n;
}

// The first match in group order wins when tags repeat; {-1, -1} means none.
QPair<int, int> TMlrRibbonGallery::FindItemWithTag(int aTag) const
{
    for (int g = 0; g < FGroups.size(); ++g)
        for (int i = 0; i < FGroups[g].Items.size(); ++i)
            if (FGroups[g].Items[i].Tag == aTag)
                return {g, i};
    return {-1, -1};
}

void TMlrRibbonGallery::SetSelected(int aGroup, int anItem, bool aSelected)
{
    if (aGroup < 0 || aGroup >= FGroups.size() || anItem < 0 || anItem >= FGroups[aGroup].Items.size())
        return;
    bool& s = FGroups[aGroup].Items[anItem].Selected;
    // Setting the state an item already has emits nothing, so a listener that writes the same
    // selection back doesn't loop.
    if (s == aSelected)
        return;
    // With single selection the old choice is dropped first, and SelectionChanged follows once for
    // the whole swap. Deselecting touches just this item and may leave none selected.
    if (aSelected && !MultiSelect)
        for (auto& g : FGroups)
            for (auto& it : g.Items)
                it.Selected = false;
    s = aSelected;
    Changed();
    emit SelectionChanged();
}

// Compares each flag with its wanted value and signals once, however many flags flip. A pair that
// matches no item, such as the -1, -1 of ClearSelection, deselects everything.
void TMlrRibbonGallery::SelectOnly(int aGroup, int anItem)
{
    bool changed = false;
    for (int g = 0; g < FGroups.size(); ++g)
        for (int i = 0; i < FGroups[g].Items.size(); ++i) {
            const bool want = g == aGroup && i == anItem;
            changed = changed || FGroups[g].Items[i].Selected != want;
            FGroups[g].Items[i].Selected = want;
        }
    if (changed) {
        Changed();
        emit SelectionChanged();
    }
}

void TMlrRibbonGallery::ClearSelection() { SelectOnly(-1, -1); }

bool TMlrRibbonGallery::IsSelected(int aGroup, int anItem) const
{
    return aGroup >= 0 && aGroup < FGroups.size() && anItem >= 0 && anItem < FGroups[aGroup].Items.size() &&
           FGroups[aGroup].Items[anItem].Selected;
}

QList<QPair<int, int>> TMlrRibbonGallery::SelectedItems() const
{
    QList<QPair<int, int>> out;
    for (int g = 0; g < FGroups.size(); ++g)
        for (int i = 0; i < FGroups[g].Items.size(); ++i)
            if (FGroups[g].Items[i].Selected)
                out << qMakePair(g, i);
    return out;
}

QPair<int, int> TMlrRibbonGallery::SelectedItem() const
{
    const auto selected = SelectedItems();
    return selected.isEmpty() ? qMakePair(-1, -1) : selected.first();
}

void TMlrRibbonGallery::Hover(int aGroup, int anItem) { emit ItemHovered(aGroup, anItem); }

void TMlrRibbonGallery::Click(int aGroup, int anItem)
{
    if (aGroup < 0 || aGroup >= FGroups.size() || anItem < 0 || anItem >= FGroups[aGroup].Items.size())
        return;
    // With single selection SelectionChanged comes before ItemClicked, and clicking the selected
    // item again emits ItemClicked alone. With MultiSelect the flags stay as they are and a
    // listener decides what the click means.
    if (!MultiSelect)
        SelectOnly(aGroup, anItem);
    emit ItemClicked(aGroup, anItem);
}

// Builds the strip on the first call; later calls return the same frame and ignore aParent. The
// frame's object name is taken from the gallery's at that moment, so name the gallery first.
QWidget* TMlrRibbonGallery::InRibbonView(QWidget* aParent)
{
    if (FRibbonFrame)
        return FRibbonFrame;
    FRibbonFrame = new QFrame(aParent);
    FRibbonFrame->setObjectName(objectName().isEmpty() ? QString() : objectName() + QStringLiteral("InRibbon"));
    static_cast<QFrame*>(FRibbonFrame)->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(FRibbonFrame);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    FRibbonView = new TMlrGalleryView(*this, true, FRibbonFrame);
    row->addWidget(FRibbonView);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(0);
    auto make = [&](Qt::ArrowType anArrow) {
        auto* b = new QToolButton(FRibbonFrame);
        b->setArrowType(anArrow);
        b->setAutoRaise(true);
        // Three buttons stacked without spacing are 54 pixels high, the height that Relayout fills
        // with rows.
        b->setFixedSize(14, 18);
        buttons->addWidget(b);
        return b;
    };
    QToolButton* up = make(Qt::UpArrow);
    QToolButton* down = make(Qt::DownArrow);
    QToolButton* more = make(Qt::DownArrow);
    more->setObjectName(QStringLiteral("DropDown"));
    // A text glyph replaces the arrow that make set, so this button differs from the scroll button
    // above it.
    more->setToolButtonStyle(Qt::ToolButtonTextOnly);
    more->setText(QStringLiteral("\u25BE"));
    more->setArrowType(Qt::NoArrow);
    row->addLayout(buttons);
    connect(up, &QToolButton::clicked, this, [this] {
        FRibbonView->FirstRow = qMax(0, FRibbonView->FirstRow - 1);
        FRibbonView->update();
    });
    connect(down, &QToolButton::clicked, this, [this] {
        // The last first row is the one that still fills the view: 7 rows with 3 visible stop at
        // row 4. When all rows fit, the limit is 0.
        FRibbonView->FirstRow = qMin(qMax(0, FRibbonView->RowCount() - FRibbonView->VisibleRows()), FRibbonView->FirstRow + 1);
        FRibbonView->update();
    });
    connect(more, &QToolButton::clicked, this, [this] { DropDown(); });
    return FRibbonFrame;
}

void TMlrRibbonGallery::DropDown(const QPoint& aGlobalPos)
{
    QPoint at = aGlobalPos;
    // A null point, which is also (0, 0), means no position was given; the menu then opens over
    // the strip, at its top left corner.
    if (at.isNull() && FRibbonFrame)
        at = FRibbonFrame->mapToGlobal(QPoint(0, 0));
    // popup returns at once, so the result of the choice arrives through the signals and not after
    // this call.
    FMenu->popup(at);
}

void TMlrRibbonGallery::CloseUp() { FMenu->hide(); }
bool TMlrRibbonGallery::IsDroppedDown() const { return FMenu->isVisible(); }

void TMlrRibbonGallery::BeginUpdate() { ++FUpdateCount; }

void TMlrRibbonGallery::EndUpdate()
{
    // Only the outermost call of nested brackets lays out, and only if something changed; a call
    // without its BeginUpdate is ignored.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FDirty)
        Changed();
}

// Adding 50 items inside a bracket costs one relayout instead of 50. The bracket holds back only
// the layout: SelectionChanged is still emitted at once. Until it closes, the views' cells may
// name items that are gone, so close it before events are processed.
void TMlrRibbonGallery::Changed()
{
    if (FUpdateCount > 0) {
        FDirty = true;
        return;
    }
    FDirty = false;
    if (FMenuView)
        FMenuView->Relayout();
    if (FRibbonView)
        FRibbonView->Relayout();
}

QImage TMlrRibbonGallery::RenderDropDown() const
{
    // Works without opening the menu, and measures the present contents even inside an update
    // bracket.
    FMenuView->Relayout();
    FMenuView->resize(FMenuView->sizeHint());
    QImage img(FMenuView->size(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is filled before the view is drawn on it.
    img.fill(Qt::white);
    FMenuView->render(&img);
    return img;
}

// ---- the view

TMlrGalleryView::TMlrGalleryView(TMlrRibbonGallery& aGallery, bool anInRibbon, QWidget* aParent)
    : QWidget(aParent), FGallery(aGallery), FInRibbon(anInRibbon)
{
    // Without tracking, move events arrive only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    Relayout();
}

// At least one column, because Layout and RowCount divide by this.
int TMlrGalleryView::Columns() const { return qMax(1, FInRibbon ? FGallery.InRibbonColumnCount : FGallery.DropDownColumnCount); }

QSize TMlrGalleryView::CellSize() const
{
    QSize s = FGallery.ItemSize + QSize(2 * kPad, 2 * kPad);
    if (FGallery.ShowItemText) {
        s.rheight() += fontMetrics().height() + kPad;
        // Captions wider than the glyph ("No Spacing" under a 64-pixel sample) widen every
        // cell alike, up to half as wide again; only a longer one is elided (its hint shows it).
        int widest = 0;
        for (int g = 0; g < FGallery.GroupCount(); ++g)
            for (const auto& item : FGallery.Group(g).Items)
                widest = qMax(widest, fontMetrics().horizontalAdvance(item.Caption) + 2 * kPad + 2);
        // For a 64-pixel glyph the cell is 68 wide and may grow to 102. A caption 80 pixels wide
        // needs 86 and gets it in every cell; one of 120 needs 126, is held to 102 and gets
        // elided.
        s.rwidth() = qMax(s.width(), qMin(widest, s.width() * 3 / 2));
    }
    return s;
}

// Places the cells from the top down, each group starting on a new row. With 36-pixel square
// cells, 3 columns, a header and no row spacing, a group of 5 items has its header at 0, its rows
// at 20 and 56, and ends at 92.
void TMlrGalleryView::Layout(QList<Cell>& aCells, QList<Header>& aHeaders, QSize& aSize) const
{
    aCells.clear();
    aHeaders.clear();
    const QSize cell = CellSize();
    const int cols = Columns();
    int y = 0;
    int row = 0;
    for (int g = 0; g < FGallery.GroupCount(); ++g) {
        const auto& group = FGallery.Group(g);
        // The strip leaves out headers and all spacing, so its row n starts at exactly n times the
        // cell height. Scrolling by FirstRow relies on this.
        if (!FInRibbon && group.ShowHeader) {
            aHeaders << Header{g, QRect(0, y, cols * cell.width(), kHeaderHeight)};
            y += kHeaderHeight;
        }
        for (int i = 0; i < group.Items.size(); ++i) {
            const int c = i % cols;
            if (i > 0 && c == 0) {
                y += cell.height() + (FInRibbon ? 0 : group.RowSpacing);
                ++row;
            }
            aCells << Cell{g, i, QRect(c * cell.width(), y, cell.width(), cell.height())};
        }
        if (!group.Items.isEmpty()) {
            y += cell.height();
            ++row;
        }
        if (!FInRibbon && g + 1 < FGallery.GroupCount())
            y += FGallery.GroupSpacing;
    }
    // An empty gallery still gets the height of one cell, so the view never shrinks to nothing.
    aSize = QSize(cols * cell.width(), qMax(y, cell.height()));
}

void TMlrGalleryView::Relayout()
{
    Layout(FCells, FHeaders, FSize);
    // Cells 20 pixels high give 54 / 20 = 2 rows; cells of 60 give 0, which is raised to 1.
    if (FInRibbon) {
        // The ribbon shows as many rows as its height holds, three at most.
        setFixedSize(FSize.width(), CellSize().height() * qMax(1, qMin(3, 54 / qMax(1, CellSize().height()))));
    } else
        setFixedSize(FSize);
    updateGeometry();
    update();
}

// The strip reports its fixed window of rows, as FSize covers the scrolled-out rows too.
QSize TMlrGalleryView::sizeHint() const { return FInRibbon ? size() : FSize; }

int TMlrGalleryView::RowCount() const
{
    const int cols = Columns();
    int rows = 0;
    for (int g = 0; g < FGallery.GroupCount(); ++g)
        rows += (int(FGallery.Group(g).Items.size()) + cols - 1) / cols;
    return rows;
}

int TMlrGalleryView::VisibleRows() const { return qMax(1, height() / qMax(1, CellSize().height())); }

// In widget coordinates, so an item scrolled out of the strip gets a rectangle outside the widget;
// an unknown item gets an empty one.
QRect TMlrGalleryView::ItemRect(int aGroup, int anItem) const
{
    for (const Cell& c : FCells)
        if (c.group == aGroup && c.item == anItem)
            return c.rect.translated(0, FInRibbon ? -FirstRow * CellSize().height() : 0);
    return {};
}

QPair<int, int> TMlrGalleryView::ItemAt(const QPoint& aPos) const
{
    // Undoes the scroll shift: with FirstRow 2 and cells 20 high, y 5 becomes 45, in the third
    // row.
    const QPoint p = aPos + QPoint(0, FInRibbon ? FirstRow * CellSize().height() : 0);
    for (const Cell& c : FCells)
        if (c.rect.contains(p))
            return {c.group, c.item};
    return {-1, -1};
}

void TMlrGalleryView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int shift = FInRibbon ? -FirstRow * CellSize().height() : 0;
    for (const Header& h : FHeaders) {
        p.fillRect(h.rect, kHeader);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0x44, 0x44, 0x44));
        p.drawText(h.rect.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, FGallery.Group(h.group).Caption);
    }
    // Drops the bold header font; the captions are measured and elided with the plain one.
    p.setFont(font());
    for (const Cell& c : FCells) {
        const QRect r = c.rect.translated(0, shift);
        if (!r.intersects(rect()))
            continue;
        const auto& item = FGallery.Item(c.group, c.item);
        if (item.Selected) {
            p.fillRect(r.adjusted(1, 1, -1, -1), kSelected);
            p.setPen(kSelectedFrame);
            // drawRect paints one pixel beyond the rectangle's right and bottom, so -2 keeps the
            // frame within the fill.
            p.drawRect(r.adjusted(1, 1, -2, -2));
        } else if (FHover == qMakePair(c.group, c.item)) {
            p.fillRect(r.adjusted(1, 1, -1, -1), kHover);
        }
        const QRect glyph(r.x() + (r.width() - FGallery.ItemSize.width()) / 2, r.y() + kPad, FGallery.ItemSize.width(), FGallery.ItemSize.height());
        item.Glyph.paint(&p, glyph);
        if (FGallery.ShowItemText) {
            p.setPen(Qt::black);
            const QRect text(r.x(), glyph.bottom() + 1, r.width(), fontMetrics().height() + kPad);
            p.drawText(text, Qt::AlignCenter, fontMetrics().elidedText(item.Caption, Qt::ElideRight, r.width() - 2));
        }
    }
}

void TMlrGalleryView::mouseMoveEvent(QMouseEvent* e)
{
    const auto at = ItemAt(e->position().toPoint());
    // Hover is reported once per item entered, not on each move; going onto a gap only repaints.
    if (at != FHover) {
        FHover = at;
        update();
        if (at.first >= 0)
            FGallery.Hover(at.first, at.second);
    }
}

void TMlrGalleryView::mouseReleaseEvent(QMouseEvent* e)
{
    const auto at = ItemAt(e->position().toPoint());
    if (at.first < 0 || e->button() != Qt::LeftButton)
        return;
    // The click is handled before the menu closes, so ItemClicked reaches listeners ahead of
    // ClosedUp.
    FGallery.Click(at.first, at.second);
    if (!FInRibbon && FGallery.CloseOnClick)
        FGallery.CloseUp();
}

void TMlrGalleryView::leaveEvent(QEvent* e)
{
    // The gallery isn't told, so ItemHovered listeners hear nothing when the pointer leaves.
    FHover = {-1, -1};
    update();
    QWidget::leaveEvent(e);
}

bool TMlrGalleryView::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const auto at = ItemAt(help->pos());
        if (at.first >= 0) {
            const auto& item = FGallery.Item(at.first, at.second);
            QToolTip::showText(help->globalPos(), item.Description.isEmpty() ? item.Caption : item.Caption + QLatin1Char('\n') + item.Description, this);
        } else
            QToolTip::hideText();
        // Handled here even over a gap, so that QWidget's own tooltip doesn't appear.
        return true;
    }
    return QWidget::event(e);
}

} // namespace mlr::ribbon
