#pragma once
// Display data of the library items (caption, kind, source, movie size, hint texts) for the
// library tree, the editor and the preview hint, kept current by the application events:
// an invalidation refreshes the named items (every item for an empty list), a deletion
// removes them, a closing project empties the cache and an opened or new project fills it
// with all of its items. Also makes captions unique against the cached ones.

#include "libs/content/TMlrContentBase.h"
#include "libs/platform/events/MlrEvent.h"

#include <QStringList>
#include <QHash>
#include <QMultiHash>
#include <map>
#include <memory>
#include <vector>

class IMlrCliServiceEvents;

struct TMlrLibraryItemsCacheInfo {
    QString Id;
    QString Caption;
    int Kind = -1;
    int Source = -1;
    int Width = 0;
    int Height = 0;
    QString HintTitle;
    QString HintDescription;
};

class TMlrLibraryItemsCache : public TMlrContentBase {
public:
    explicit TMlrLibraryItemsCache(mlr::data::MemTable* aDataTable);
    ~TMlrLibraryItemsCache() override;
    QString ClassName() const override { return QStringLiteral("TMlrLibraryItemsCache"); }

    // The entry of the item or nullptr; the cache keeps it.
    const TMlrLibraryItemsCacheInfo* GetItemFromCache(const QString& anItemId) const;
    // The base ("NewItem" when empty or blank) filtered, cut to the caption column's size
    // and numbered on until no cached item outside aFilteredItems has it (A to Z compared
    // without case); the number continues the base's own trailing one.
    QString GenerateUniqueCaption(const QString& aBaseCaption, const QStringList& aFilteredItems = {});

    // The event handlers, callable directly.
    void InvalidateItems(const QStringList& anIds);
    void DeleteItems(const QStringList& anIds);
    void Clear();
    int Count() const { return static_cast<int>(FCacheData.size()); }

private:
    TMlrLibraryItemsCacheInfo& Entry(const QString& anId);
    void SetCaption(TMlrLibraryItemsCacheInfo& anEntry, const QString& aCaption);
    void Erase(std::map<QString, std::unique_ptr<TMlrLibraryItemsCacheInfo>>::iterator anEntry);

    std::shared_ptr<IMlrCliServiceEvents> FSvcEvents;
    std::map<QString, std::unique_ptr<TMlrLibraryItemsCacheInfo>> FCacheData;
    // Kept with the entries, so that a unique caption is found without reading them all:
    // how many entries have each caption, and the ids of the entries, both by their text
    // with A to Z in lower case.
    QHash<QString, int> FCaptionCounts;
    QMultiHash<QString, QString> FIdsByLowerId;
    std::vector<mlr::events::Connection> FSubscriptions;
};
