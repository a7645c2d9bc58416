#pragma once
// A gallery of clickable items in captioned groups, as the welcome page and the ribbon's
// backstage view show recent projects, places, tasks and links: each item has a picture, a
// caption, a description under it and a value of the owner's (Data). A click on an item
// tells OnItemClick with the group and item indexes.
#include <QIcon>
#include <QList>
#include <QVariant>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

struct TMlrGalleryItem {
    QIcon Image;
    QString Caption;
    QString Description;
    QVariant Data;
};

struct TMlrGalleryGroup {
    QString Caption;
    QList<TMlrGalleryItem> Items;
};

class TMlrItemGallery : public QWidget {
    Q_OBJECT
public:
    explicit TMlrItemGallery(const QString& aCaption, QWidget* aParent = nullptr);

    QString Caption() const;
    const QList<TMlrGalleryGroup>& Groups() const { return FGroups; }
    void ClearGroups();
    // Adds a group; returns its index.
    int AddGroup(const QString& aCaption = QString());
    void AddItem(int aGroup, const TMlrGalleryItem& anItem);
    // Removes the first item with that caption; false when none has it.
    bool RemoveItem(const QString& aCaption);
    // The item of that caption (group, item), or (-1, -1).
    QPair<int, int> FindItem(const QString& aCaption) const;
    // As a click on the item does.
    void ClickItem(int aGroup, int anItem);

    std::function<void(int aGroup, int anItem, const TMlrGalleryItem& anEntry)> OnItemClick;

private:
    void Rebuild();

    QLabel* FCaption = nullptr;
    QVBoxLayout* FItemsLayout = nullptr;
    QWidget* FItems = nullptr;
    QList<TMlrGalleryGroup> FGroups;
};
