/*
 * Points every reference to a set of library items at one final item, first in the topics, then in
 * the build settings, and deletes the replaced items last. The merge list and the final id must be
 * set before Analyze, because Starting already reads them to note what to delete. Complete works
 * from those notes and from the analyzer's build list, so it belongs after a successful run.
 */
#include "libs/import/TMlrAnalyzerModifiers.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/import/TMlrAnalyzerReporters.h"
#include "libs/import/TMlrImporterBase.h"

#include <QCoreApplication>
#include <QScopeGuard>

using namespace mlr::richtext;

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TwinAnalyzerMerge", aText); }

} // namespace

TMlrAnalyzerModifierMergeLibItems::TMlrAnalyzerModifierMergeLibItems(TMlrAnalyzer* aParent) : TMlrAnalyzerReporter(aParent) {}

// The empty id is ruled out because MlrLibraryItemIdOf answers it for items without a library
// item.
bool TMlrAnalyzerModifierMergeLibItems::IsMerged(const QString& anItemId) const
{
    return !anItemId.isEmpty() && anItemId != FinalItem && FItemListToMerge.contains(anItemId);
}

void TMlrAnalyzerModifierMergeLibItems::Starting()
{
    FItemsToDelete.clear();
    FChangedTopics.clear();
    FTopicChanged = false;
    if (!MlrLibraryItems)
        return;
    // Goes through the library and not the merge list, so a listed id the library doesn't hold is
    // redirected but never passed to DeleteItem.
    for (const TMlrLibraryItemsInfo& item : MlrLibraryItems->GetItemList())
        if (IsMerged(item.Id) && item.Kind != likSystemVariable)
            FItemsToDelete << item.Id;
}

// Without this reset, each topic after the first changed one would be stored back too.
void TMlrAnalyzerModifierMergeLibItems::ProcessWholeDocument(MlrRichDocument&, const QString&) { FTopicChanged = false; }

void TMlrAnalyzerModifierMergeLibItems::CallBack(const QString& TopicId, RichItems& RVData, const RichItem& Item, int ItemNo, bool&)
{
    if (!IsMerged(MlrLibraryItemIdOf(Item)))
        return;
    RichItem changed = Item;
    if (Item.kind == RichItemKind::Picture) {
        changed.name = FinalItem;
    } else {
        const QString target = TMlrRVItemBase::TargetAsString(Item.tag);
        // With the final item "B", a target "T1" gives "B#/T1\#", and no target gives "B".
        changed.tag = target.isEmpty() ? FinalItem : FinalItem + QStringLiteral("#/") + target + QStringLiteral("\\#");
        // An image map (and a label made with its id as name) carries the id as its name too.
        if (Item.name == TMlrRVItemBase::TagAsString(Item.tag))
            changed.name = FinalItem;
    }
    RVData.SetItem(ItemNo, changed);
    // Tested before the flag is set, so a topic with three redirected items is listed once.
    if (!FTopicChanged)
        FChangedTopics << TopicId;
    FTopicChanged = true;
}

QStringList TMlrAnalyzerModifierMergeLibItems::Complete()
{
    // Settings are redirected before the deletion, so no build setting names an item that is
    // already gone.
    if (MlrBuildsMeta && Parent())
        for (const TMlrBuildPictureSetting& setting : MlrBuildPictureSettings(Parent()->BuildList()))
            if (IsMerged(setting.ItemId))
                MlrBuildsMeta->SetItemMetaStringValue(setting.BuildId, setting.VariableId, FinalItem);
    QStringList failed;
    for (const QString& id : FItemsToDelete)
        if (!MlrLibraryItems || !MlrLibraryItems->DeleteItem(id))
            failed << id;
    return failed;
}

bool MlrMergeLibraryItems(const QStringList& aMergeList, const QString& aFinalItem, QStringList* aFailedDeletions)
{
    IMlrImportWait* wait = MlrImportWait();
    TMlrAnalyzer analyzer;
    TMlrAnalyzerModifierMergeLibItems modifier(&analyzer);
    modifier.FItemListToMerge = aMergeList;
    modifier.FinalItem = aFinalItem;
    // This pair also spans Complete, which runs after Analyze has ended its own.
    if (modDataConnection)
        modDataConnection->BeginUpdateDataControls(AllDataCtrlGroups);
    if (wait)
        wait->Create();
    const auto undo = qScopeGuard([wait] {
        if (modDataConnection)
            modDataConnection->EndUpdateDataControls(AllDataCtrlGroups);
        if (wait) {
            wait->ForceClose();
            wait->Free();
        }
    });
    if (wait)
        wait->ShowMessage(Tr("Merging"), Tr("Merging selected library items"));
    if (!analyzer.Analyze())
        return false;
    const QStringList failed = modifier.Complete();
    if (aFailedDeletions)
        *aFailedDeletions = failed;
    // True even when deletions failed: the caller learns of those only through aFailedDeletions,
    // which stays untouched when the walk fails.
    return true;
}
