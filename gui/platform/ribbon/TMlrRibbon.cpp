/*
 * Draws the ribbon: a title row, a tab row and a stack of tab pages holding groups of controls.
 * Buttons start as disabled placeholders carrying an action name, and BindActions later gives them
 * their actions. Whenever a page is resized, shown or given a group, the tab tries narrower levels
 * on its groups until they fit, and scrolls what is still too wide. The tab bar is not edited in
 * place but rebuilt by SyncTabBar from the tab list and the visible contexts, each entry carrying
 * a pointer to its page.
 */
#include "gui/platform/ribbon/TMlrRibbon.h"
#include "gui/platform/ribbon/TMlrBackstage.h"
#include "gui/platform/ribbon/TMlrRibbonGallery.h"
#include "gui/platform/ribbon/TMlrRibbonMenu.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <array>

namespace mlr::ribbon {

namespace {
// Three rows of 22 pixels with 1 pixel between them need 68 of the panel's 96; the rest is left
// for the caption and margins.
constexpr int kSmallRows = 3;
constexpr int kPanelHeight = 96;
const QColor kRibbonBack(0xF3, 0xF3, 0xF3);
const QColor kAccent(0x2B, 0x57, 0x9A);
} // namespace

// ---- button

TMlrRibbonButton::TMlrRibbonButton(TMlrRibbon& aRibbon, const QString& anActionName, bool aLarge, TMlrRibbonButtonKind aKind, QWidget* aParent)
    : QToolButton(aParent), FRibbon(aRibbon), FActionName(anActionName), FLarge(aLarge), FKind(aKind)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    SetShape(aLarge ? TMlrRibbonButtonShape::Large : TMlrRibbonButtonShape::Small);
    if (aKind == TMlrRibbonButtonKind::DropDown)
        setPopupMode(QToolButton::InstantPopup);
    else if (aKind == TMlrRibbonButtonKind::Split)
        setPopupMode(QToolButton::MenuButtonPopup);
    // Leaves the button disabled, showing its action name, until Bind gives it an action.
    SetPlaceholderCaption(anActionName);
}

void TMlrRibbonButton::SetShape(TMlrRibbonButtonShape aShape)
{
    // A small button its maker showed without caption (Bold, Italic...) stays so.
    if (FShape == TMlrRibbonButtonShape::Small && toolButtonStyle() == Qt::ToolButtonIconOnly && FShaped)
        FCaptionless = true;
    // A new QToolButton is icon-only by default, so without this flag the first call would take
    // each button for a captionless one.
    FShaped = true;
    // FCaptionless is not reset here, so the choice survives a passage through Large, where the
    // caption does show.
    if (aShape == TMlrRibbonButtonShape::Small && FCaptionless)
        aShape = TMlrRibbonButtonShape::IconOnly;
    FShape = aShape;
    if (aShape == TMlrRibbonButtonShape::Large) {
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setIconSize(QSize(32, 32));
        // The minimum height of 0 and the open maximum below undo the fixed 22 pixels of a button
        // that was small before.
        setMinimumSize(48, 0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
        return;
    }
    setToolButtonStyle(aShape == TMlrRibbonButtonShape::Small ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    setIconSize(QSize(16, 16));
    // Takes back the 48 pixels of the large shape, which would keep an icon-only button wide.
    setMinimumWidth(0);
    setFixedHeight(22);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

void TMlrRibbonButton::SetPlaceholderCaption(const QString& aCaption)
{
    // Once an action is bound, its own text and enabled state rule the button.
    if (defaultAction())
        return;
    setText(aCaption);
    setEnabled(false);
}

// Turns a placeholder into a working button; a null action leaves it disabled with its placeholder
// text.
void TMlrRibbonButton::Bind(QAction* anAction)
{
    if (!anAction)
        return;
    QMenu* keep = menu();
    // Has to precede setDefaultAction, which applies the action's own enabled state; the other way
    // round, a disabled action would get an enabled button.
    setEnabled(true);
    setDefaultAction(anAction);
    // setDefaultAction takes the action's menu; ours stays.
    if (keep)
        setMenu(keep);
}

// Null when the button has no menu or has one of another class.
TMlrRibbonMenu* TMlrRibbonButton::DropDownMenu() const { return qobject_cast<TMlrRibbonMenu*>(menu()); }

void TMlrRibbonButton::contextMenuEvent(QContextMenuEvent* e) { FRibbon.ShowButtonMenu(*this, e->globalPos()); }

// ---- captioned edit

TMlrRibbonEdit::TMlrRibbonEdit(const QString& aCaption, int anEditWidth, QWidget* aParent) : QWidget(aParent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(4);
    FLabel = new QLabel(aCaption, this);
    FEdit = new QLineEdit(this);
    FEdit->setFixedWidth(anEditWidth);
    FEdit->setFixedHeight(20);
    row->addWidget(FLabel);
    row->addStretch(1);
    row->addWidget(FEdit);
    setFixedHeight(22);
    // Focus loss and Escape go to the inner edit and not to this widget, so they are caught by a
    // filter.
    FEdit->installEventFilter(this);
    connect(FEdit, &QLineEdit::returnPressed, this, &TMlrRibbonEdit::Confirm);
}

QString TMlrRibbonEdit::Text() const { return FEdit->text(); }

void TMlrRibbonEdit::SetText(const QString& aText)
{
    // Text set by the program counts as already confirmed, so leaving the field without typing
    // emits nothing.
    FShown = aText;
    FEdit->setText(aText);
}

void TMlrRibbonEdit::Confirm()
{
    // Confirms a change once: leaving after Enter does not confirm it again.
    if (FEdit->text() == FShown)
        return;
    // Stored before the signal, so a receiver that moves the focus does not set off a second
    // confirmation. With "10" shown and "12" typed, Enter emits "12" and the later focus loss
    // finds both texts equal.
    FShown = FEdit->text();
    emit Confirmed(FShown);
}

bool TMlrRibbonEdit::eventFilter(QObject* o, QEvent* e)
{
    // Escape puts back the last confirmed text, so the focus loss that follows has nothing to
    // confirm.
    if (o == FEdit && e->type() == QEvent::FocusOut)
        Confirm();
    else if (o == FEdit && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
        FEdit->setText(FShown);
    return QWidget::eventFilter(o, e);
}

// ---- group

TMlrRibbonGroup::TMlrRibbonGroup(TMlrRibbon& aRibbon, const QString& aCaption, QWidget* aParent)
    : QFrame(aParent), FRibbon(aRibbon), FCaption(aCaption)
{
    setFrameShape(QFrame::NoFrame);
    // Style sheets write the "::" of a namespace as "--", hence the second selector.
    setStyleSheet(QStringLiteral("TMlrRibbonGroup, mlr--ribbon--TMlrRibbonGroup { border-right: 1px solid #D5D5D5; }"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(3, 2, 4, 1);
    v->setSpacing(1);
    // The items live in a widget of their own, so that collapsing can move them all into the popup
    // in one step.
    FItemsHost = new QWidget(this);
    FItemsHost->setObjectName(QStringLiteral("GroupItems"));
    FItems = new QHBoxLayout(FItemsHost);
    FItems->setSpacing(2);
    FItems->setContentsMargins(0, 0, 0, 0);
    v->addWidget(FItemsHost, 1);
    FCollapsed = new QToolButton(this);
    FCollapsed->setObjectName(QStringLiteral("GroupCollapsed"));
    FCollapsed->setText(aCaption + QStringLiteral(" \u25BE"));
    FCollapsed->setToolTip(aCaption);
    FCollapsed->setAutoRaise(true);
    FCollapsed->setFocusPolicy(Qt::NoFocus);
    FCollapsed->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    FCollapsed->setIconSize(QSize(32, 32));
    FCollapsed->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    // Takes the place of the items only at the Collapsed level; SetLevel swaps the two.
    FCollapsed->hide();
    v->addWidget(FCollapsed, 1);
    connect(FCollapsed, &QToolButton::clicked, this, &TMlrRibbonGroup::ShowCollapsedPopup);
    // A Qt::Popup window closes by itself on a click outside it. Being a child of the group, it
    // also keeps the moved items among the group's descendants.
    FPopup = new QFrame(this, Qt::Popup);
    FPopup->setObjectName(QStringLiteral("GroupPopup"));
    FPopup->setFrameShape(QFrame::StyledPanel);
    FPopup->setAutoFillBackground(true);
    FPopup->setPalette(aRibbon.palette());
    auto* pv = new QVBoxLayout(FPopup);
    pv->setContentsMargins(4, 4, 4, 4);
    FCaptionRow = new QHBoxLayout;
    FCaptionRow->setContentsMargins(0, 0, 0, 0);
    FCaptionLabel = new QLabel(aCaption, this);
    FCaptionLabel->setObjectName(QStringLiteral("GroupCaption"));
    FCaptionLabel->setAlignment(Qt::AlignCenter);
    QPalette pal = FCaptionLabel->palette();
    pal.setColor(QPalette::WindowText, QColor(0x66, 0x66, 0x66));
    FCaptionLabel->setPalette(pal);
    FCaptionLabel->setTextFormat(Qt::PlainText);
    FCaptionRow->addWidget(FCaptionLabel, 1);
    v->addLayout(FCaptionRow);
}

// Made on the first call, so a group that is never asked for it shows no such button; later calls
// return the same one.
QToolButton* TMlrRibbonGroup::CaptionButton()
{
    if (!FCaptionButton) {
        FCaptionButton = new QToolButton(this);
        FCaptionButton->setObjectName(QStringLiteral("CaptionButton"));
        FCaptionButton->setAutoRaise(true);
        FCaptionButton->setText(QStringLiteral("\u2198"));
        FCaptionButton->setFixedSize(14, 14);
        FCaptionRow->addWidget(FCaptionButton);
        connect(FCaptionButton, &QToolButton::clicked, this, &TMlrRibbonGroup::CaptionButtonClicked);
    }
    return FCaptionButton;
}

TMlrRibbonButton* TMlrRibbonGroup::AddButton(const QString& aName, const QString& anActionName, bool aLarge, TMlrRibbonButtonKind aKind,
                                             TMlrRibbonMenu* aMenu)
{
    auto* b = new TMlrRibbonButton(FRibbon, anActionName, aLarge, aKind, FItemsHost);
    b->setObjectName(aName);
    // QToolButton does not take ownership of a menu set this way.
    if (aMenu)
        b->setMenu(aMenu);
    // A command run from the collapsed group's popup closes it.
    connect(b, &QToolButton::triggered, FPopup, &QWidget::hide);
    // LargeButton and not Large, since a button may shrink when the tab runs out of room.
    Add(b, aLarge ? TItem::LargeButton : TItem::Small);
    return b;
}

// Records the item and lays the whole group out again; FEntries, not the layout, is the lasting
// record that Arrange works from.
void TMlrRibbonGroup::Add(QWidget* w, TItem anItem)
{
    w->setParent(FItemsHost);
    FEntries.append({w, anItem, FNextNewColumn});
    // A small item after a wide one starts a column of its own; further small ones fill that
    // column until it is full or NewColumn is called.
    FNextNewColumn = anItem != TItem::Small;
    // A collapsed group keeps its items in the popup, where they are laid out as designed.
    Arrange(FLevel == TMlrRibbonGroupLevel::Collapsed ? TMlrRibbonGroupLevel::Designed : FLevel);
}

// Takes the layout apart and builds it again from FEntries for one level. The widgets themselves
// survive, so this can run as often as the width changes.
void TMlrRibbonGroup::Arrange(TMlrRibbonGroupLevel aLevel)
{
    while (QLayoutItem* item = FItems->takeAt(0)) {
        // A column's layout goes with its items, never with their widgets.
        if (QLayout* column = item->layout())
            delete column;
        else
            delete item;
    }
    const bool designed = aLevel == TMlrRibbonGroupLevel::Designed;
    const auto small = aLevel == TMlrRibbonGroupLevel::IconsOnly ? TMlrRibbonButtonShape::IconOnly : TMlrRibbonButtonShape::Small;
    QVBoxLayout* column = nullptr;
    int inColumn = 0;
    TItem previous = TItem::Large;
    for (const TEntry& e : FEntries) {
        auto* button = qobject_cast<TMlrRibbonButton*>(e.Widget);
        // Galleries and large widgets keep their size at each level; only buttons made large by
        // AddButton give way, and only outside Designed.
        const bool asLarge = e.Item == TItem::Large || e.Item == TItem::Gallery || (e.Item == TItem::LargeButton && designed);
        if (button)
            button->SetShape(asLarge ? TMlrRibbonButtonShape::Large : small);
        if (asLarge) {
            FItems->addWidget(e.Widget, 0, e.Item == TItem::Gallery ? Qt::AlignTop : Qt::Alignment());
            // The next small item must not go back to a column that stands to the left of this
            // widget.
            column = nullptr;
        } else {
            // Large buttons made small share columns with each other.
            const bool newColumn = e.Item == TItem::LargeButton ? previous != TItem::LargeButton : e.NewColumn;
            // Five large buttons made small fill one column with three and a second with two. A
            // small item after them has NewColumn set by Add and so opens a third.
            if (!column || inColumn >= kSmallRows || newColumn) {
                column = new QVBoxLayout;
                column->setSpacing(1);
                column->setContentsMargins(0, 0, 0, 0);
                column->setAlignment(Qt::AlignTop);
                FItems->addLayout(column);
                inColumn = 0;
            }
            column->addWidget(e.Widget, 0, Qt::AlignLeft);
            ++inColumn;
        }
        previous = e.Item;
    }
    // The layouts above keep the old sizes until told.
    FItems->invalidate();
    FItemsHost->updateGeometry();
    updateGeometry();
}

// Moves the group to a level. Collapsing and expanding also carry the items' host between the
// group and its popup; the other steps only rearrange it in place.
void TMlrRibbonGroup::SetLevel(TMlrRibbonGroupLevel aLevel)
{
    if (aLevel == FLevel)
        return;
    const bool collapse = aLevel == TMlrRibbonGroupLevel::Collapsed;
    if (collapse) {
        Arrange(TMlrRibbonGroupLevel::Designed);
        // Adding the host to the popup's layout takes it out of the group, as a widget has one
        // parent.
        FPopup->layout()->addWidget(FItemsHost);
        // The first command's picture stands for the group.
        for (const TEntry& e : FEntries)
            if (auto* b = qobject_cast<QToolButton*>(e.Widget); b && !b->icon().isNull()) {
                // Only a button that already has a picture counts, so before the actions are bound
                // there may be none to take.
                FCollapsed->setIcon(b->icon());
                break;
            }
    } else {
        if (FLevel == TMlrRibbonGroupLevel::Collapsed) {
            // Closed first, so that no emptied popup is left on the screen.
            FPopup->hide();
            // Place 0 with stretch 1 is where the constructor put the host, above the collapsed
            // button and the caption row.
            static_cast<QVBoxLayout*>(layout())->insertWidget(0, FItemsHost, 1);
        }
        Arrange(aLevel);
    }
    // Changing a widget's parent hides it, so the host must be shown again after either move.
    FItemsHost->setVisible(true);
    FCollapsed->setVisible(collapse);
    FCaptionLabel->setVisible(!collapse);
    if (FCaptionButton)
        FCaptionButton->setVisible(!collapse);
    FLevel = aLevel;
    layout()->invalidate();
    updateGeometry();
}

void TMlrRibbonGroup::ShowCollapsedPopup()
{
    if (FLevel != TMlrRibbonGroupLevel::Collapsed)
        return;
    // The items were measured while hidden in the group; lay them out anew for the popup.
    FItems->activate();
    FPopup->layout()->activate();
    FPopup->resize(FPopup->sizeHint());
    // A popup is placed in screen coordinates, hence the mapping; it opens just below the button.
    FPopup->move(FCollapsed->mapToGlobal(QPoint(0, FCollapsed->height())));
    FPopup->show();
}

TMlrRibbonButton* TMlrRibbonGroup::AddLargeButton(const QString& aName, const QString& anActionName, TMlrRibbonButtonKind aKind,
                                                  TMlrRibbonMenu* aMenu)
{
    return AddButton(aName, anActionName, true, aKind, aMenu);
}

TMlrRibbonButton* TMlrRibbonGroup::AddSmallButton(const QString& aName, const QString& anActionName, TMlrRibbonButtonKind aKind,
                                                  TMlrRibbonMenu* aMenu)
{
    return AddButton(aName, anActionName, false, aKind, aMenu);
}

// Holds for the next item added and is used up by it, even if that item is large.
void TMlrRibbonGroup::NewColumn() { FNextNewColumn = true; }

QComboBox* TMlrRibbonGroup::AddCombo(const QString& aName, int aWidth, bool anEditable)
{
    auto* c = new QComboBox(FItemsHost);
    c->setObjectName(aName);
    c->setEditable(anEditable);
    c->setFixedWidth(aWidth);
    c->setFixedHeight(22);
    // Text typed into an editable box is not added to its list.
    c->setInsertPolicy(QComboBox::NoInsert);
    Add(c, TItem::Small);
    return c;
}

TMlrRibbonEdit* TMlrRibbonGroup::AddEdit(const QString& aName, const QString& aCaption, int anEditWidth)
{
    auto* e = new TMlrRibbonEdit(aCaption, anEditWidth, FItemsHost);
    e->setObjectName(aName);
    // Gives the inner field a name of its own: "Size" holds "SizeEdit".
    e->Edit()->setObjectName(aName + QStringLiteral("Edit"));
    Add(e, TItem::Small);
    return e;
}

void TMlrRibbonGroup::AddGallery(TMlrRibbonGallery* aGallery) { Add(aGallery->InRibbonView(FItemsHost), TItem::Gallery); }

void TMlrRibbonGroup::AddWidget(QWidget* aWidget, bool aLarge) { Add(aWidget, aLarge ? TItem::Large : TItem::Small); }

// The search goes through all descendants, so buttons are found in a collapsed group's popup too.
QList<TMlrRibbonButton*> TMlrRibbonGroup::Buttons() const { return findChildren<TMlrRibbonButton*>(); }

// ---- tab

TMlrRibbonTab::TMlrRibbonTab(TMlrRibbon& aRibbon, const QString& aCaption, QWidget* aParent)
    : QWidget(aParent), FRibbon(aRibbon), FCaption(aCaption)
{
    // The groups sit on an inner widget that may be wider than the tab; scrolling only shifts it
    // to the left.
    FInner = new QWidget(this);
    FLayout = new QHBoxLayout(FInner);
    FLayout->setContentsMargins(4, 2, 4, 2);
    FLayout->setSpacing(2);
    // The closing stretch takes up spare width and so keeps the groups at the left edge.
    FLayout->addStretch(1);
    auto arrow = [this](Qt::ArrowType aType, const char* aName, int aStep) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(aName));
        b->setArrowType(aType);
        b->setAutoRaise(true);
        b->setAutoRepeat(true);
        b->setFixedWidth(16);
        // Opaque, so the group under it doesn't show through and read as cut-off text.
        b->setStyleSheet(QStringLiteral("QToolButton { background: #E4E4E4; border: 1px solid #C8C8C8; }"
                                        "QToolButton:hover { background: #D0D8E8; }"));
        b->hide();
        connect(b, &QToolButton::clicked, this, [this, aStep] { ScrollBy(aStep); });
        return b;
    };
    // Children of the tab and not of the inner widget, so the arrows stay put while the groups
    // scroll; a held arrow repeats its 120-pixel step.
    FScrollLeft = arrow(Qt::LeftArrow, "RibbonScrollLeft", -120);
    FScrollRight = arrow(Qt::RightArrow, "RibbonScrollRight", 120);
}

void TMlrRibbonTab::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    LayoutGroups();
}

void TMlrRibbonTab::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    LayoutGroups();
}

// Picks a level for each group so that together they fit the tab's width. It first narrows from
// the right, then widens again from the left where room is left, and last applies the choice. When
// even the narrowest choice is too wide, LayoutGroups scrolls.
void TMlrRibbonTab::FitGroups()
{
    using L = TMlrRibbonGroupLevel;
    constexpr L levels[] = {L::Designed, L::SmallButtons, L::IconsOnly, L::Collapsed};
    const int count = int(FGroups.size());
    // Each group's width at each level, measured when first needed.
    QList<std::array<int, 4>> widths(count, {-1, -1, -1, -1});
    const auto widthAt = [&](int i, int l) {
        // isHidden is true only for a group hidden on purpose, not for one whose tab is at the
        // back, so tabs can be measured unseen.
        if (FGroups[i]->isHidden())
            return 0;
        if (widths[i][l] < 0) {
            // Measuring really switches the group to that level; whatever it is left at is put
            // right by the last loop.
            FGroups[i]->SetLevel(levels[l]);
            widths[i][l] = FGroups[i]->sizeHint().width();
        }
        return widths[i][l];
    };
    // With margins of 4 on each side and a spacing of 2, three shown groups use up 14 pixels
    // before their own widths count.
    const QMargins m = FLayout->contentsMargins();
    int shown = 0;
    for (TMlrRibbonGroup* g : FGroups)
        shown += !g->isHidden();
    // The spacing runs between the groups and before the closing stretch.
    const int fixed = m.left() + m.right() + FLayout->spacing() * shown;
    // Holds indexes into levels. Say 280 pixels are free for A (100, 90, 80 at the first three
    // levels) and B (300, 200, 150). The sum falls from 400 to 300 with B at 1, to 290 with A at 1
    // and to 240 with B at 2. A then returns to 0, as 250 still fits, while B stays at 2, as 300
    // would not.
    QList<int> chosen(count, 0);
    const auto total = [&] {
        int sum = fixed;
        for (int i = 0; i < count; ++i)
            sum += widthAt(i, chosen[i]);
        return sum;
    };
    // Office's order: the rightmost group gives in first, each a step at a time.
    for (int l = 1; l < 4 && total() > width(); ++l)
        for (int i = count - 1; i >= 0 && total() > width(); --i)
            // A step that makes no group narrower is skipped (one large button with a
            // short caption is no wider than it would be small).
            if (widthAt(i, l) < widthAt(i, chosen[i]))
                chosen[i] = l;
    // The room a last big step left goes back to the groups, the leftmost first.
    for (int i = 0; i < count; ++i)
        for (int l = 0; l < chosen[i]; ++l) {
            // Tries the widest level first and keeps the first that fits; a failed try is undone
            // before the next one.
            const int was = chosen[i];
            chosen[i] = l;
            if (total() <= width())
                break;
            chosen[i] = was;
        }
    // Needed even for groups whose choice did not change, since measuring may have left them at
    // another level.
    for (int i = 0; i < count; ++i)
        FGroups[i]->SetLevel(levels[chosen[i]]);
    FLayout->invalidate();
}

void TMlrRibbonTab::ScrollBy(int aPixels)
{
    // May run past either end here; LayoutGroups brings it back into range.
    FOffset += aPixels;
    LayoutGroups();
}

void TMlrRibbonTab::LayoutGroups()
{
    // Fitting changes the groups' sizes, and a layout request arising from that must not start a
    // second fitting inside the first.
    if (FFitting)
        return;
    FFitting = true;
    FitGroups();
    FFitting = false;
    // The inner widget is at least as wide as the tab, so the upper bound of the offset below is
    // never negative.
    const int full = qMax(width(), FInner->sizeHint().width());
    // With 1000 pixels of groups in an 800-pixel tab the offset stays within 0 to 200: two clicks
    // to the right give 120, then 200 instead of 240. After the tab grows, an offset now too large
    // shrinks as well.
    FOffset = qBound(0, FOffset, full - width());
    FInner->setGeometry(-FOffset, 0, full, height());
    // The arrows lie over the groups' edges and take no room from the layout; each shows only
    // while there is something to scroll to on its side.
    FScrollLeft->setGeometry(0, 0, FScrollLeft->width(), height());
    FScrollRight->setGeometry(width() - FScrollRight->width(), 0, FScrollRight->width(), height());
    FScrollLeft->setVisible(FOffset > 0);
    FScrollRight->setVisible(FOffset < full - width());
    FScrollLeft->raise();
    FScrollRight->raise();
}

TMlrRibbonGroup* TMlrRibbonTab::AddGroup(const QString& aName, const QString& aCaption)
{
    auto* g = new TMlrRibbonGroup(FRibbon, aCaption, this);
    g->setObjectName(aName);
    // Goes in before the closing stretch, which has to stay last.
    FLayout->insertWidget(FLayout->count() - 1, g);
    FGroups << g;
    LayoutGroups();
    return g;
}

// ---- ribbon

TMlrRibbon::TMlrRibbon(QWidget* aWindow) : QWidget(aWindow)
{
    setObjectName(QStringLiteral("barRibbon"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kRibbonBack);
    setPalette(pal);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // The title row: quick access toolbar, document name, help button.
    auto* title = new QWidget(this);
    title->setObjectName(QStringLiteral("RibbonTitle"));
    title->setAutoFillBackground(true);
    QPalette tpal = title->palette();
    tpal.setColor(QPalette::Window, kAccent);
    tpal.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(tpal);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(4, 1, 4, 1);
    FQuickAccess = new QToolBar(QStringLiteral("Quick Access Toolbar"), title);
    FQuickAccess->setObjectName(QStringLiteral("barQuickAccess"));
    FQuickAccess->setIconSize(QSize(16, 16));
    FQuickAccess->setToolButtonStyle(Qt::ToolButtonIconOnly);
    FQuickAccess->setStyleSheet(QStringLiteral("QToolBar { background: transparent; border: none; } QToolButton { color: white; }"));
    FQuickAccess->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FQuickAccess, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QAction* a = FQuickAccess->actionAt(p);
        // A right click on an empty part of the toolbar finds no action and opens no menu.
        if (!a)
            return;
        QMenu m;
        m.addAction(tr("Remove from Quick Access Toolbar"), this, [this, a] { RemoveFromQuickAccess(a); });
        m.exec(FQuickAccess->mapToGlobal(p));
    });
    FDocumentName = new QLabel(title);
    FDocumentName->setObjectName(QStringLiteral("DocumentName"));
    FDocumentName->setAlignment(Qt::AlignCenter);
    FHelpButton = new QToolButton(title);
    FHelpButton->setObjectName(QStringLiteral("HelpButton"));
    FHelpButton->setText(QStringLiteral("?"));
    FHelpButton->setToolTip(tr("Help"));
    FHelpButton->setAutoRaise(true);
    FHelpButton->setStyleSheet(QStringLiteral("QToolButton { color: white; font-weight: bold; padding: 0 6px; }"));
    connect(FHelpButton, &QToolButton::clicked, this, &TMlrRibbon::HelpClicked);
    titleRow->addWidget(FQuickAccess);
    titleRow->addWidget(FDocumentName, 1);
    titleRow->addWidget(FHelpButton);
    v->addWidget(title);

    // The tab row: the application button, then the tabs.
    auto* tabs = new QWidget(this);
    tabs->setObjectName(QStringLiteral("RibbonTabs"));
    tabs->setAutoFillBackground(true);
    tabs->setPalette(tpal);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    FApplicationButton = new QToolButton(tabs);
    FApplicationButton->setObjectName(QStringLiteral("ApplicationButton"));
    FApplicationButton->setText(QStringLiteral("File"));
    FApplicationButton->setStyleSheet(
        QStringLiteral("QToolButton { background: #2B579A; color: white; border: none; padding: 4px 16px; }"
                       "QToolButton:hover { background: #3E6DB5; }"));
    FTabBar = new QTabBar(tabs);
    FTabBar->setObjectName(QStringLiteral("RibbonTabBar"));
    FTabBar->setDrawBase(false);
    FTabBar->setExpanding(false);
    FTabBar->setStyleSheet(
        QStringLiteral("QTabBar::tab { background: transparent; color: white; padding: 4px 14px; border: none; }"
                       "QTabBar::tab:selected { background: #F3F3F3; color: #2B579A; }"
                       "QTabBar::tab:hover:!selected { background: #3E6DB5; }"));
    tabRow->addWidget(FApplicationButton);
    tabRow->addWidget(FTabBar);
    tabRow->addStretch(1);
    v->addWidget(tabs);

    FStack = new QStackedWidget(this);
    // The same height for each tab, so the window's contents below do not move when the tab
    // changes.
    FStack->setFixedHeight(kPanelHeight);
    v->addWidget(FStack);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #D5D5D5;"));
    v->addWidget(line);

    connect(FTabBar, &QTabBar::currentChanged, this, [this](int anIndex) {
        // While SyncTabBar rebuilds the bar, the current tab changes several times, and a new
        // entry has no page pointer yet.
        if (FSyncing || anIndex < 0)
            return;
        // SyncTabBar stores the pointer as a TMlrRibbonTab turned into void*, so it must be cast
        // back to exactly that type.
        if (auto* tab = static_cast<TMlrRibbonTab*>(FTabBar->tabData(anIndex).value<void*>()))
            FStack->setCurrentWidget(tab);
    });

    // Its parent is the window, so that it can cover more than the ribbon; without a window it
    // covers the ribbon alone.
    FBackstage = new TMlrBackstage(aWindow ? aWindow : this);
    connect(FApplicationButton, &QToolButton::clicked, FBackstage, &TMlrBackstage::Open);
}

TMlrRibbon::~TMlrRibbon() = default;

TMlrRibbonTab* TMlrRibbon::AddTab(const QString& aName, const QString& aCaption)
{
    auto* tab = new TMlrRibbonTab(*this, aCaption, FStack);
    tab->setObjectName(aName);
    FStack->addWidget(tab);
    FTabs << tab;
    // The first tab added becomes the active one here; later ones leave the active tab as it is.
    SyncTabBar();
    return tab;
}

// Also finds tabs whose context is hidden; null when no tab has the name.
TMlrRibbonTab* TMlrRibbon::Tab(const QString& aName) const
{
    for (auto* t : FTabs)
        if (t->objectName() == aName)
            return t;
    return nullptr;
}

QStringList TMlrRibbon::VisibleTabCaptions() const
{
    QStringList out;
    // Read from the bar and not from FTabs, so tabs of hidden contexts are left out.
    for (int i = 0; i < FTabBar->count(); ++i)
        out << FTabBar->tabText(i);
    return out;
}

// Does nothing for a tab that is not in the bar, such as one of a hidden context.
void TMlrRibbon::SetActiveTab(TMlrRibbonTab* aTab)
{
    for (int i = 0; i < FTabBar->count(); ++i)
        if (FTabBar->tabData(i).value<void*>() == aTab) {
            FTabBar->setCurrentIndex(i);
            // Set directly as well, because the bar emits no signal when this index is already
            // current.
            FStack->setCurrentWidget(aTab);
        }
}

TMlrRibbonTab* TMlrRibbon::ActiveTab() const
{
    const int at = FTabBar->currentIndex();
    return at < 0 ? nullptr : static_cast<TMlrRibbonTab*>(FTabBar->tabData(at).value<void*>());
}

QList<TMlrRibbonGroup*> TMlrRibbon::Groups() const
{
    QList<TMlrRibbonGroup*> out;
    for (auto* t : FTabs)
        out << t->Groups();
    return out;
}

int TMlrRibbon::AddContext(const QString& aCaption, const QColor& aColor)
{
    // A new context starts hidden. The index returned is the handle for the other context calls.
    FContexts << Context{aCaption, aColor, false};
    return int(FContexts.size()) - 1;
}

void TMlrRibbon::SetContextTab(int aContext, TMlrRibbonTab* aTab)
{
    if (aContext < 0 || aContext >= FContexts.size() || !aTab)
        return;
    // A tab with a negative FContext belongs to no context and always shows; from here on this tab
    // shows only with its context, and so may vanish at once.
    aTab->FContext = aContext;
    SyncTabBar();
}

void TMlrRibbon::SetContextVisible(int aContext, bool aVisible)
{
    // An unchanged state returns early and spares the rebuilding of the bar.
    if (aContext < 0 || aContext >= FContexts.size() || FContexts[aContext].Visible == aVisible)
        return;
    FContexts[aContext].Visible = aVisible;
    SyncTabBar();
}

bool TMlrRibbon::ContextVisible(int aContext) const
{
    return aContext >= 0 && aContext < FContexts.size() && FContexts[aContext].Visible;
}

void TMlrRibbon::SyncTabBar()
{
    // Read before the bar is emptied, since the active tab is known only from the bar's data. It
    // is kept as a pointer because its index may shift: a context tab appearing before it moves it
    // from 1 to 2.
    TMlrRibbonTab* active = ActiveTab();
    FSyncing = true;
    while (FTabBar->count() > 0)
        FTabBar->removeTab(0);
    int activeAt = -1;
    for (auto* t : FTabs) {
        if (t->FContext >= 0 && !FContexts[t->FContext].Visible)
            continue;
        const int at = FTabBar->addTab(t->Caption());
        FTabBar->setTabData(at, QVariant::fromValue(static_cast<void*>(t)));
        if (t->FContext >= 0) {
            FTabBar->setTabTextColor(at, FContexts[t->FContext].Color);
            FTabBar->setTabToolTip(at, FContexts[t->FContext].Caption);
        }
        if (t == active)
            activeAt = at;
    }
    // Cleared before the index is set, so that a real change reaches the handler again.
    FSyncing = false;
    if (FTabBar->count() == 0)
        return;
    // A tab that went with its context leaves the first tab active.
    const int now = activeAt >= 0 ? activeAt : 0;
    FTabBar->setCurrentIndex(now);
    // The first tab added to an empty bar becomes current by itself, so setting index 0 emits
    // nothing and the page must be changed here.
    FStack->setCurrentWidget(static_cast<TMlrRibbonTab*>(FTabBar->tabData(now).value<void*>()));
}

// Looks up an action for each button by its name; aResolve must be callable. A name it answers
// with null leaves its button a disabled placeholder, and a later call can still bind it.
void TMlrRibbon::BindActions(const std::function<QAction*(const QString&)>& aResolve)
{
    for (auto* b : findChildren<TMlrRibbonButton*>())
        if (!b->ActionName().isEmpty())
            b->Bind(aResolve(b->ActionName()));
    // The actions' captions and pictures give the buttons their widths.
    for (TMlrRibbonTab* t : FTabs)
        t->LayoutGroups();
}

bool TMlrRibbon::InQuickAccess(QAction* anAction) const { return anAction && FQuickAccess->actions().contains(anAction); }

void TMlrRibbon::AddToQuickAccess(QAction* anAction)
{
    // An action stands in the toolbar once; adding it again emits no signal.
    if (!anAction || InQuickAccess(anAction))
        return;
    FQuickAccess->addAction(anAction);
    emit QuickAccessChanged();
}

void TMlrRibbon::RemoveFromQuickAccess(QAction* anAction)
{
    if (!InQuickAccess(anAction))
        return;
    FQuickAccess->removeAction(anAction);
    emit QuickAccessChanged();
}

QStringList TMlrRibbon::QuickAccessNames() const
{
    QStringList out;
    // Actions without an object name are left out, as SetQuickAccessNames could not find them
    // again.
    for (QAction* a : FQuickAccess->actions())
        if (!a->objectName().isEmpty())
            out << a->objectName();
    return out;
}

// Replaces the toolbar's contents in the order of the names. Names without an action and repeated
// ones are dropped, and one signal is emitted at the end instead of one for each action.
void TMlrRibbon::SetQuickAccessNames(const QStringList& aNames, const std::function<QAction*(const QString&)>& aResolve)
{
    FQuickAccess->clear();
    for (const QString& n : aNames)
        if (QAction* a = aResolve ? aResolve(n) : nullptr)
            if (!InQuickAccess(a))
                FQuickAccess->addAction(a);
    emit QuickAccessChanged();
}

void TMlrRibbon::ShowButtonMenu(TMlrRibbonButton& aButton, const QPoint& aGlobalPos)
{
    // A button not yet bound has nothing to add, so it gets no menu.
    QAction* a = aButton.defaultAction();
    if (!a)
        return;
    QMenu m;
    if (InQuickAccess(a))
        m.addAction(tr("Remove from Quick Access Toolbar"), this, [this, a] { RemoveFromQuickAccess(a); });
    else
        m.addAction(tr("Add to Quick Access Toolbar"), this, [this, a] { AddToQuickAccess(a); });
    // Blocks until the menu closes, so the menu can live on the stack.
    m.exec(aGlobalPos);
}

void TMlrRibbon::BeginUpdate()
{
    // Calls may be nested: only the outermost BeginUpdate stops the painting, and only its
    // matching EndUpdate starts it again.
    if (FUpdateCount++ == 0)
        setUpdatesEnabled(false);
}

void TMlrRibbon::EndUpdate()
{
    // An EndUpdate without a BeginUpdate is ignored, as the count does not go below 0.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        setUpdatesEnabled(true);
}

void TMlrRibbon::SetDocumentName(const QString& aName) { FDocumentName->setText(aName); }

} // namespace mlr::ribbon
