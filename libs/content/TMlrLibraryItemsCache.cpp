/*
 * Fills and looks up display data for library items in memory, keyed by item id, and keeps two
 * indexes beside it: how many entries share a lower-cased caption, and which cached ids share a
 * lower-cased id. Application events drive it, and their handlers end in InvalidateItems,
 * DeleteItems or Clear. InvalidateItems first copies the matching table rows and then updates the
 * entries through Entry and SetCaption, while single deletions go through Erase. These helpers
 * keep both indexes in step with the entries, and GenerateUniqueCaption relies on that because it
 * asks the indexes instead of scanning rows.
 */
#include "libs/content/TMlrLibraryItemsCache.h"
#include "libs/content/MlrAsciiText.h"
#include "libs/content/MlrBuiltInVariables.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/container/MlrContainer.h"

#include <QCoreApplication>
#include <QSet>

using mlr::data::MemTable;
namespace li = mlr::schema::libraryitems;

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("MlrContent", text); }

QString KindCaption(int aKind)
{
    switch (aKind) {
    case likPicture: return Tr("Picture");
    case likMovie: return Tr("Movie");
    case likDocument: return Tr("Document");
    case likSystemVariable: return Tr("System Variable");
    case likVariable: return Tr("Variable");
    case likHtmlCode: return Tr("HTML Code");
    case likSnippet: return Tr("Snippet");
    case likImageMap: return Tr("Image Map");
    default: return QString();
    }
}

bool ContainsAscii(const QStringList& list, const QString& id)
{
    for (const QString& s : list)
        if (mlr::SameTextAscii(s, id))
            return true;
    return false;
}

struct ItemRow {
    QString id, caption, urlFile, urlLink;
    int kind = -1, source = -1;
};

// QVariant::toInt() gives 0 for an invalid value too; the check keeps a missing value apart from a
// stored 0.
int IntOr(const QVariant& v, int fallback) { return v.isValid() ? v.toInt() : fallback; }

// The columns the cache takes from a row, read through `value`(column).
template <class Value>
ItemRow ReadItemRow(Value value)
{
    ItemRow r;
    r.id = value(li::idlibraryitems).toString();
    r.caption = value(li::caption).toString();
    r.urlFile = value(li::urlfile).toString();
    r.urlLink = value(li::urllink).toString();
    r.kind = IntOr(value(li::kind), likUnset);
    r.source = IntOr(value(li::source), lisUnset);
    return r;
}

} // namespace

TMlrLibraryItemsCache::TMlrLibraryItemsCache(MemTable* aDataTable)
    : TMlrContentBase(aDataTable), FSvcEvents(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceEvents>())
{
    // Without an event service the cache has no subscriptions and changes only when its methods
    // are called directly.
    if (!FSvcEvents)
        return;
    FSubscriptions.push_back(FSvcEvents->OnLibraryItemCacheDeletionNeeded().Subscribe([this](QStringList ids) { DeleteItems(ids); }));
    FSubscriptions.push_back(FSvcEvents->OnLibraryItemCacheInvalidationNeeded().Subscribe([this](QStringList ids) { InvalidateItems(ids); }));
    FSubscriptions.push_back(FSvcEvents->OnBeforeProjectClose().Subscribe([this] { Clear(); }));
    // A project that comes up brings all its items at once: unique captions and the
    // editor's hints must know them before any row of it is posted.
    FSubscriptions.push_back(FSvcEvents->OnAfterProjectOpen().Subscribe([this] { Clear(); InvalidateItems({}); }));
    // Clear goes first because InvalidateItems adds and updates entries but doesn't remove those
    // whose rows are gone.
    FSubscriptions.push_back(FSvcEvents->OnAfterProjectNew().Subscribe([this] { Clear(); InvalidateItems({}); }));
}

TMlrLibraryItemsCache::~TMlrLibraryItemsCache() = default;

// The id must match with its case, unlike in DeleteItems. An invalidation updates an entry in
// place, so the pointer stays valid until that entry is erased or the cache is cleared.
const TMlrLibraryItemsCacheInfo* TMlrLibraryItemsCache::GetItemFromCache(const QString& anItemId) const
{
    const auto found = FCacheData.find(anItemId);
    return found == FCacheData.end() ? nullptr : found->second.get();
}

void TMlrLibraryItemsCache::Clear()
{
    FCacheData.clear();
    FCaptionCounts.clear();
    FIdsByLowerId.clear();
}

// Returns the entry of the id, making it on first use. A new entry is counted under its empty
// caption at once, so SetCaption can take one off the old caption's count without a special case.
TMlrLibraryItemsCacheInfo& TMlrLibraryItemsCache::Entry(const QString& anId)
{
    auto& entry = FCacheData[anId];
    if (!entry) {
        entry = std::make_unique<TMlrLibraryItemsCacheInfo>();
        ++FCaptionCounts[mlr::AsciiLowerCase(entry->Caption)];
        FIdsByLowerId.insert(mlr::AsciiLowerCase(anId), anId);
    }
    return *entry;
}

// Moves the entry's count from the old caption to the new one. With entries "Logo" and "logo" the
// count under "logo" is 2; renaming one to "Banner" leaves 1 there and puts 1 under "banner".
void TMlrLibraryItemsCache::SetCaption(TMlrLibraryItemsCacheInfo& anEntry, const QString& aCaption)
{
    const QString before = mlr::AsciiLowerCase(anEntry.Caption);
    const QString after = mlr::AsciiLowerCase(aCaption);
    anEntry.Caption = aCaption;
    // A change of case alone, "Logo" to "LOGO", keeps the key, so only the stored caption changes.
    if (before == after)
        return;
    if (--FCaptionCounts[before] <= 0)
        FCaptionCounts.remove(before);
    ++FCaptionCounts[after];
}

void TMlrLibraryItemsCache::Erase(std::map<QString, std::unique_ptr<TMlrLibraryItemsCacheInfo>>::iterator anEntry)
{
    const QString caption = mlr::AsciiLowerCase(anEntry->second->Caption);
    if (--FCaptionCounts[caption] <= 0)
        FCaptionCounts.remove(caption);
    // Removes just the pair with this exact id; a cached id that differs in case alone shares the
    // key and stays. The map entry goes last because its id and caption are needed up to here.
    FIdsByLowerId.remove(mlr::AsciiLowerCase(anEntry->first), anEntry->first);
    FCacheData.erase(anEntry);
}

void TMlrLibraryItemsCache::DeleteItems(const QStringList& anIds)
{
    if (anIds.isEmpty()) {
        Clear();
        return;
    }
    // One id can match several cached ids that differ in case. values() returns a list of its own,
    // so Erase may change the index during the loop.
    for (const QString& id : anIds)
        for (const QString& cached : FIdsByLowerId.values(mlr::AsciiLowerCase(id))) {
            const auto it = FCacheData.find(cached);
            if (it != FCacheData.end())
                Erase(it);
        }
}

void TMlrLibraryItemsCache::InvalidateItems(const QStringList& anIds)
{
    Logged("InvalidateItems", {mlr::TitleArg(mlr::TitlePlaceholder::List)}, [&] {
        if (!FDataTable || !FDataTable->Active())
            return;
        // The rows are read through a cursor of the cache's own: invalidations arrive while
        // a content object is posting through the shared clone, whose place must not move.
        std::vector<ItemRow> rows;
        std::vector<const mlr::data::RowRecord*> records;
        if (anIds.size() == 1 && FDataTable->RowsWithKey(anIds.first(), true, records)) {
            // One item, as every posted row names: its rows by the key, by caption as below.
            std::stable_sort(records.begin(), records.end(), [](const auto* a, const auto* b) {
                return mlr::data::CompareValues(a->values.at(li::caption), b->values.at(li::caption), true) < 0;
            });
            for (const auto* record : records)
                rows.push_back(ReadItemRow([record](int column) { return record->values.at(column); }));
        } else {
            MemTable view;
            view.CloneCursor(*FDataTable);
            // Sorted so that the entries are updated, and caption changes announced, in caption
            // order.
            view.SetSort({QStringLiteral("caption")});
            for (view.First(); !view.Eof(); view.Next())
                if (anIds.isEmpty() || ContainsAscii(anIds, view.Value(li::idlibraryitems).toString()))
                    rows.push_back(ReadItemRow([&view](int column) { return view.Value(column); }));
        }
        auto contentText = [](const QString& id) {
            return MlrLibraryItems ? MlrTextContent::Decode(MlrLibraryItems->ReadItemContent(id).Content) : QString();
        };
        // The rows are copies by now, so reading contents and running event handlers below happens
        // with no scan of the table under way.
        for (const ItemRow& r : rows) {
            TMlrLibraryItemsCacheInfo& e = Entry(r.id);
            // Copied before SetCaption overwrites it. The comparison below respects case, so
            // "Logo" to "LOGO" is announced as well, and so is the first non-empty caption of a
            // new entry.
            const QString oldCaption = e.Caption;
            e.Id = r.id;
            SetCaption(e, r.caption);
            e.Kind = r.kind;
            e.Source = r.source;
            if (r.kind == likMovie) {
                e.Width = MlrLibraryItemsMeta ? MlrLibraryItemsMeta->GetItemMetaIntValue(r.id, QStringLiteral("width"), 320) : 320;
                e.Height = MlrLibraryItemsMeta ? MlrLibraryItemsMeta->GetItemMetaIntValue(r.id, QStringLiteral("height"), 200) : 200;
            }
            const QString kindCaption = KindCaption(r.kind);
            // The two-argument arg() replaces both places in one pass, so a caption that itself
            // contains "%2" is left as it is. A picture "Logo" gets "Logo  (Picture)".
            e.HintTitle = kindCaption.isEmpty() ? r.caption : QStringLiteral("%1  (%2)").arg(r.caption, kindCaption);
            switch (r.kind) {
            case likPicture:
            case likImageMap:
            case likMovie:
            case likDocument:
                e.HintDescription = QStringLiteral("%1: %2").arg(
                    Tr("Source"), r.source == lisEmbedded ? Tr("Included file") : r.source == lisExternalFile ? r.urlFile : r.urlLink);
                break;
            case likHtmlCode: {
                QString text = contentText(r.id);
                // A text of 60 characters becomes its first 50 and three dots; one of exactly 50
                // stays whole.
                if (text.size() > 50)
                    text = text.left(50) + QStringLiteral("...");
                e.HintDescription = text;
                break;
            }
            case likVariable: e.HintDescription = contentText(r.id); break;
            case likSystemVariable: e.HintDescription = GetSystemVariableValue(r.id); break;
            case likSnippet: e.HintDescription.clear(); break;
            default: break; // folders and unset kinds keep their description
            }
            // Announced after the entry's fields are set, so a handler that looks this item up
            // finds it complete; items later in the list may still hold old data.
            if (e.Caption != oldCaption && FSvcEvents)
                FSvcEvents->OnLibraryItemCaptionChanged().Invoke(e.Id, e.Caption);
        }
    });
}

QString TMlrLibraryItemsCache::GenerateUniqueCaption(const QString& aBaseCaption, const QStringList& aFilteredItems)
{
    // Used when there is no table, no caption column or no size given for it.
    int size = 45;
    if (FDataTable) {
        const int column = mlr::data::FindField(FDataTable->GetFields(), QStringLiteral("caption"));
        if (column >= 0 && FDataTable->GetFields()[column].size > 0)
            size = FDataTable->GetFields()[column].size;
    }
    QString base = TMlrLibraryItemsEx::FilterCaptionString(aBaseCaption).left(size);
    // A caption the filter empties is as good as none: an item never ends without one.
    if (base.trimmed().isEmpty())
        base = TMlrLibraryItemsEx::FilterCaptionString(Tr("NewItem")).left(size);
    int number = qMax(0, mlr::ExtractTrailingNumber(base));
    // The captions of the entries left out, each entry once.
    QHash<QString, int> leftOut;
    QSet<QString> seen;
    for (const QString& filtered : aFilteredItems)
        for (const QString& id : FIdsByLowerId.values(mlr::AsciiLowerCase(filtered)))
            if (!seen.contains(id)) {
                // An item named twice must be subtracted once only, or a caption that another
                // entry still has would look free.
                seen.insert(id);
                ++leftOut[mlr::AsciiLowerCase(FCacheData.at(id)->Caption)];
            }
    // Taken means that more entries have the caption than the left-out ones account for: with two
    // entries "Logo" and one of them left out, 2 - 1 = 1, so it is still taken.
    auto taken = [&](const QString& candidate) {
        const QString key = mlr::AsciiLowerCase(candidate);
        return FCaptionCounts.value(key) - leftOut.value(key) > 0;
    };
    QString candidate = base;
    while (taken(candidate)) {
        const QString digits = QString::number(++number);
        // The base gives way to the digits, so the result stays within the size: at size 45, a
        // base of 45 characters is cut to 43 before "10" is added.
        candidate = base.left(size - digits.size()) + digits;
    }
    return candidate;
}
