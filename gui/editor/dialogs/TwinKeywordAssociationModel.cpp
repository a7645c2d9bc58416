/*
 * Holds the set of topic ids chosen for one keyword: Load fills it from the stored links, Toggle
 * edits it in memory, and Apply brings the stored links into line with it.
 */
#include "gui/editor/dialogs/TwinKeywordAssociationModel.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrTopics.h"
#include "libs/data/TmodDataConnection.h"

#include <QCoreApplication>

void TwinKeywordAssociationModel::Load(const QString& aKeywordId)
{
    KeywordId = aKeywordId;
    KeywordCaption = MlrKeywords ? MlrKeywords->GetKeywordCaption(aKeywordId) : QString();
    // Emptied first, so nothing of an earlier keyword remains, even when the links service is
    // null.
    Associated.clear();
    if (MlrTopicsKeywords)
        for (const QString& topic : MlrTopicsKeywords->GetTopicsAssociatedWithKeyword(aKeywordId))
            Associated.insert(topic);
}

void TwinKeywordAssociationModel::Toggle(const QString& aTopicId)
{
    if (aTopicId.isEmpty() || aTopicId == ProjectTopicId)
        return;
    // remove() tells whether the id was in the set; if it wasn't, the topic is being ticked.
    if (!Associated.remove(aTopicId))
        Associated.insert(aTopicId);
}

QString TwinKeywordAssociationModel::StatsText() const
{
    return QCoreApplication::translate("TwinKeywordAssociation", "Keyword \"%1\" is associated with %2 topics.")
        .arg(KeywordCaption)
        .arg(Count());
}

void TwinKeywordAssociationModel::Apply()
{
    if (!MlrTopics || !MlrTopicsKeywords || KeywordId.isEmpty())
        return;
    // Lives until the method returns, so it spans the whole loop.
    TMlrDataControlsDetached detached;
    for (const TMlrTopicsInfo& topic : MlrTopics->GetTopicList(false)) {
        // Asked afresh, not remembered from Load. With A and B chosen and B and C linked, A is
        // linked, B left alone and C unlinked.
        const bool linked = MlrTopicsKeywords->AreTopicAndKeywordAssociated(topic.Id, KeywordId);
        if (IsAssociated(topic.Id) && !linked)
            MlrTopicsKeywords->AssociateTopicWithKeyword(topic.Id, KeywordId);
        else if (!IsAssociated(topic.Id) && linked)
            MlrTopicsKeywords->DissociateTopicFromKeyword(topic.Id, KeywordId);
    }
}
