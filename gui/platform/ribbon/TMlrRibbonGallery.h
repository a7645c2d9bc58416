#pragma once
// A gallery of the ribbon: items in groups, each with a glyph, a caption, a description
// (its hint) and an integer tag, drawn as a grid of columns. It shows in the ribbon (a
// few columns with scroll and drop-down buttons: InRibbonView) and in its drop-down menu
// (all groups, with headers, in DropDownColumnCount columns); the menu may carry entries of
// its own before and after the gallery (insert before GalleryMenuAction, or add after).
//
// An item's caption is its hint when item texts are hidden (a swatch's colour name).
// Selection is single (a click selects the item alone) or multiple (the owner selects,
// for instance from ItemHovered). Hovering an item tells ItemHovered, a click ItemClicked
// (after the selection was settled); opening the drop-down DroppedDown, closing it
// ClosedUp. Changes made inside a BeginUpdate/EndUpdate bracket repaint once, at the end.
#include <QIcon>
#include <QList>
#include <QObject>
#include <QSize>
#include <QVariant>
#include <QWidget>

class QWidgetAction;

namespace mlr::ribbon {

class TMlrRibbonMenu;
class TMlrGalleryView;

struct TMlrRibbonGalleryItem {
    QIcon Glyph;
    QString Caption;
    QString Description;
    int Tag = 0;
    // A value of the owner's (a colour, a path).
    QVariant Data;
    bool Selected = false;
};

struct TMlrRibbonGalleryGroup {
    QString Caption;
    bool ShowHeader = true;
    // Space between the group's rows, in pixels.
    int RowSpacing = 2;
    QList<TMlrRibbonGalleryItem> Items;
};

class TMlrRibbonGallery : public QObject {
    Q_OBJECT
public:
    explicit TMlrRibbonGallery(const QString& aCaption, QObject* aParent = nullptr);
    ~TMlrRibbonGallery() override;

    QString Caption() const { return FCaption; }
    // The look.
    int DropDownColumnCount = 4;
    int InRibbonColumnCount = 4;
    QSize ItemSize{24, 24};
    bool ShowItemText = false;
    bool MultiSelect = false;
    int GroupSpacing = 4;
    // Whether a click in the drop-down closes it.
    bool CloseOnClick = true;

    // Groups and items; an item is addressed by its group and its index in that group.
    void ClearGroups();
    int AddGroup(const QString& aCaption = QString(), bool aShowHeader = true);
    int AddItem(int aGroup, const TMlrRibbonGalleryItem& anItem);
    void ClearGroup(int aGroup);
    int GroupCount() const { return int(FGroups.size()); }
    TMlrRibbonGalleryGroup& Group(int aGroup) { return FGroups[aGroup]; }
    const TMlrRibbonGalleryGroup& Group(int aGroup) const { return FGroups[aGroup]; }
    const TMlrRibbonGalleryItem& Item(int aGroup, int anItem) const { return FGroups[aGroup].Items[anItem]; }
    // Shows or hides a group's header in the drop-down (a group without a caption has none).
    void ShowGroupHeader(int aGroup, bool aShow);
    int ItemCount() const;
    // The first item with that tag (group, item), or (-1, -1).
    QPair<int, int> FindItemWithTag(int aTag) const;

    // Selection.
    void SetSelected(int aGroup, int anItem, bool aSelected);
    // Selects that item alone (an item of (-1, -1) selects none).
    void SelectOnly(int aGroup, int anItem);
    void ClearSelection();
    bool IsSelected(int aGroup, int anItem) const;
    QList<QPair<int, int>> SelectedItems() const;
    // The first selected item, (-1, -1) for none.
    QPair<int, int> SelectedItem() const;

    // As the mouse does: hovering and clicking an item.
    void Hover(int aGroup, int anItem);
    void Click(int aGroup, int anItem);

    // The widget for the ribbon (made on first call, owned by its parent).
    QWidget* InRibbonView(QWidget* aParent = nullptr);
    // The drop-down menu holding the gallery; created with the gallery.
    TMlrRibbonMenu* DropDownMenu() const { return FMenu; }
    QWidgetAction* GalleryMenuAction() const { return FMenuAction; }
    // Opens the drop-down at a screen point (below the in-ribbon view for a null point).
    void DropDown(const QPoint& aGlobalPos = QPoint());
    void CloseUp();
    bool IsDroppedDown() const;

    void BeginUpdate();
    void EndUpdate();

    // The drop-down grid as it would be drawn now (tests, screenshots).
    QImage RenderDropDown() const;

signals:
    void ItemHovered(int aGroup, int anItem);
    void ItemClicked(int aGroup, int anItem);
    void SelectionChanged();
    void DroppedDown();
    void ClosedUp();

private:
    friend class TMlrGalleryView;
    void Changed();

    QString FCaption;
    QList<TMlrRibbonGalleryGroup> FGroups;
    TMlrRibbonMenu* FMenu = nullptr;
    QWidgetAction* FMenuAction = nullptr;
    TMlrGalleryView* FMenuView = nullptr;
    TMlrGalleryView* FRibbonView = nullptr;
    QWidget* FRibbonFrame = nullptr;
    int FUpdateCount = 0;
    bool FDirty = false;
};

// One drawing of a gallery: all groups in DropDownColumnCount columns (the drop-down), or
// the items alone in InRibbonColumnCount columns from a first row on (the ribbon).
class TMlrGalleryView : public QWidget {
    Q_OBJECT
public:
    TMlrGalleryView(TMlrRibbonGallery& aGallery, bool anInRibbon, QWidget* aParent = nullptr);
    QSize sizeHint() const override;
    void Relayout();
    // The ribbon view's first shown row.
    int FirstRow = 0;
    int RowCount() const;
    int VisibleRows() const;
    // The item under a point, (-1, -1) for none.
    QPair<int, int> ItemAt(const QPoint& aPos) const;
    QRect ItemRect(int aGroup, int anItem) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    struct Cell {
        int group;
        int item;
        QRect rect;
    };
    struct Header {
        int group;
        QRect rect;
    };
    void Layout(QList<Cell>& aCells, QList<Header>& aHeaders, QSize& aSize) const;
    QSize CellSize() const;
    int Columns() const;

    TMlrRibbonGallery& FGallery;
    bool FInRibbon;
    QList<Cell> FCells;
    QList<Header> FHeaders;
    QSize FSize;
    QPair<int, int> FHover{-1, -1};
};

} // namespace mlr::ribbon
