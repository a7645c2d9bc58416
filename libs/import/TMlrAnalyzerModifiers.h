#pragma once
// The library item merge: a modifying analyzer reporter that redirects every reference to
// the merged library items to one final item, and the run that drives it.
//
// The walk redirects pictures and hot pictures (their name), own library-based items (their
// tag: the final id alone, or with the hyperlink tail kept: id + "#/" + target + "\#") and
// image maps (tag and name). A label's caption is left as it is: it follows its library
// item when the content is next loaded. Only a topic in which a reference was redirected
// is stored back, so a topic the merge does not concern never gets pending content.
//
// Nothing is deleted during the walk. Only when every topic was walked (Analyze returned
// true) does Complete redirect the builds' "libpicture" settings and delete the merged
// items; a walk that fails leaves every item in the library, so no topic is left pointing
// at a deleted item. System variables are redirected like any item but never deleted.
#include "libs/import/TMlrAnalyzer.h"

#include <QString>
#include <QStringList>

class TMlrAnalyzerModifierMergeLibItems : public TMlrAnalyzerReporter {
public:
    explicit TMlrAnalyzerModifierMergeLibItems(TMlrAnalyzer* aParent);

    void CallBack(const QString& TopicId, mlr::richtext::RichItems& RVData, const mlr::richtext::RichItem& Item, int ItemNo,
                  bool& doContinue) override;
    // True when the topic just walked had a reference redirected.
    bool DoSaveBack() override { return FTopicChanged; }
    void ProcessWholeDocument(mlr::richtext::MlrRichDocument& RVEditor, const QString& aTopicId) override;
    // Notes the items Complete will delete: every listed one but the final item and the
    // system variables.
    void Starting() override;
    // After a successful analysis: redirects the build settings and deletes the noted
    // items; answers the ids whose deletion failed.
    QStringList Complete();

    // Whether the id is merged away (listed and not the final item).
    bool IsMerged(const QString& anItemId) const;
    const QStringList& ItemsToDelete() const { return FItemsToDelete; }
    // Topics stored back by the last analysis.
    const QStringList& ChangedTopics() const { return FChangedTopics; }

    QStringList FItemListToMerge;
    QString FinalItem;

private:
    QStringList FItemsToDelete;
    QStringList FChangedTopics;
    bool FTopicChanged = false;
};

// Merges the items into the final one: the analyzer with the modifier, the data-aware
// controls detached and the wait window of the moment (MlrImportWait, none: nothing shown)
// showing "Merging" / "Merging selected library items", both undone on every path; Complete after a successful walk. False when the walk
// failed (nothing is then deleted); what the deletions left is in aFailedDeletions.
bool MlrMergeLibraryItems(const QStringList& aMergeList, const QString& aFinalItem, QStringList* aFailedDeletions = nullptr);
