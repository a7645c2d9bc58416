/*
 * Keeps custom tags and the links that tie them to topics and builds in client tables, and answers
 * from them whether a topic goes into a build. TMlrTags holds the tag rows; TMlrItemsTags does the
 * work on links, and its topic and build subclasses supply just the id column and the test that
 * the item exists. Data flows one way: a link is stored only after the item and the tag have been
 * found, and IsTopicIncludedInBuild then compares the tag names read back from both link tables.
 * The classes reach each other through the global pointers, which are tested for null before use.
 */
#include "libs/content/TMlrTags.h"
#include "libs/common/MlrUtils.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrTopics.h"
#include "libs/common/MlrException.h"
#include "libs/data/schema/MlrSchema.h"

#include <QCoreApplication>
#include <algorithm>

TMlrTags* MlrTags = nullptr;
TMlrTopicsTags* MlrTopicsTags = nullptr;
TMlrBuildsTags* MlrBuildsTags = nullptr;
TMlrBuildsTagsEx* MlrBuildsTagsEx = nullptr;

using mlr::data::Filter;
using mlr::data::LocateOptions;

namespace {
const QString NameField = QStringLiteral("name");
const QString TagNameField = QStringLiteral("tagName");

// Sorted without regard to case, a name that differs from another only by case once.
QStringList SortedUnique(QStringList names)
{
    // The sort is stable, so among names that differ only by case the one that came first in the
    // input stays first and is the one kept: beta, Alpha, BETA gives Alpha, beta.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList out;
    // Comparing with the last name taken is enough, because sorting has put equal names next to
    // each other.
    for (const QString& n : names)
        if (out.isEmpty() || out.last().compare(n, Qt::CaseInsensitive) != 0)
            out << n;
    return out;
}

bool ListHolds(const QStringList& list, const QString& name) { return list.contains(name, Qt::CaseInsensitive); }
} // namespace

// Tags.

QStringList TMlrTags::GetTagListSystem()
{
    return {QStringLiteral("chm"), QStringLiteral("code"), QStringLiteral("epub"), QStringLiteral("html"),
            QStringLiteral("mobi"), QStringLiteral("pdf"), QStringLiteral("qthelp"), QStringLiteral("word")};
}

bool TMlrTags::IsSystemTag(const QString& aTagName)
{
    // Trimmed here as well, so " pdf " is recognised as pdf and callers may pass the name as
    // typed.
    const QString name = aTagName.trimmed();
    const QStringList system = GetTagListSystem();
    return std::any_of(system.begin(), system.end(), [&](const QString& s) { return mlr::SameTextAscii(s, name); });
}

// An existing tag keeps its stored spelling, while the result has the caller's: with beta stored,
// " Beta " adds no row and returns Beta.
QString TMlrTags::CreateTag(const QString& aTagName)
{
    return Logged("CreateTag", {aTagName}, [&] {
        return Within(QString(), [&]() -> QString {
            const QString name = aTagName.trimmed();
            if (name.isEmpty() || IsSystemTag(name))
                return {};
            // Measured after trimming, so blanks around the name don't count towards the limit.
            if (name.size() > MlrTagNameMaxLength)
                throw mlr::Exception(QCoreApplication::translate("MlrContent", "The tag \"%1\" can't be created: a tag name has at most %2 characters.")
                                         .arg(name)
                                         .arg(MlrTagNameMaxLength));
            // The filter goes off before the search; a row hidden by it would not be found and the
            // tag would be added a second time.
            FDataTable->SetFiltered(false);
            if (!FDataTable->Locate(NameField, name, LocateOptions{true, false}))
                mlr::content::AppendAndPost(*FDataTable, [&] { FDataTable->SetValue(mlr::schema::tags::name, name); });
            return name;
        });
    });
}

// Deletes the row in the tag table. Links hold the name in rows of their own, which the
// DissociateAllForTag methods of the two link classes delete. A blank or unknown name changes
// nothing.
void TMlrTags::DeleteCustomTag(const QString& aTagName)
{
    Logged("DeleteCustomTag", {aTagName}, [&] {
        Within([&] {
            const QString name = aTagName.trimmed();
            FDataTable->SetFiltered(false);
            if (!name.isEmpty() && FDataTable->Locate(NameField, name, LocateOptions{true, false}))
                FDataTable->Delete();
        });
    });
}

void TMlrTags::DeleteAllCustomTags()
{
    // The empty filter selects every row. System tags are unaffected, since they come from a fixed
    // list and not from the table.
    Logged("DeleteAllCustomTags", {}, [&] { Within([&] { mlr::content::DeleteRows(*FDataTable, {}); }); });
}

int TMlrTags::GetTagCount(bool doIncludeSystemTags)
{
    return Logged("GetTagCount", {doIncludeSystemTags}, [&] {
        return Within(0, [&] {
            // RecordCount is taken with the filter off so that it covers the whole table. With
            // three custom rows the result is 3, or 11 with the eight system tags.
            FDataTable->SetFiltered(false);
            return FDataTable->RecordCount() + (doIncludeSystemTags ? static_cast<int>(GetTagListSystem().size()) : 0);
        });
    });
}

QStringList TMlrTags::GetTagListCustom()
{
    return Logged("GetTagListCustom", {}, [&] {
        return SortedUnique(Within(QStringList(), [&] { return mlr::content::ColumnValues(*FDataTable, {}, mlr::schema::tags::name); }));
    });
}

// The system names stand first in the joined list, so the stable sort keeps their spelling if a
// custom row has the same name in another case.
QStringList TMlrTags::GetTagListAll() { return SortedUnique(GetTagListSystem() + GetTagListCustom()); }

bool TMlrTags::IsTag(const QString& aTagName)
{
    // System tags have no rows, so they must be answered before the table is searched.
    if (IsSystemTag(aTagName))
        return true;
    return Within(false, [&] {
        FDataTable->SetFiltered(false);
        return FDataTable->Locate(NameField, aTagName, LocateOptions{true, false});
    });
}

// Links.

bool TMlrItemsTags::AreAssociated(const char* aMethod, const QString& anId, const QString& aTagName)
{
    // The name of the public method is passed down so that the log shows the call the outside code
    // made, not this shared helper.
    return Logged(aMethod, {anId, aTagName}, [&] {
        return Within(false, [&] {
            FDataTable->SetFiltered(false);
            return FDataTable->Locate(QStringList{ItemField(), TagNameField}, QVariantList{anId, aTagName}, LocateOptions{true, false});
        });
    });
}

// True means that the link exists afterwards, whether it was added now or was there before. False
// means that the item or the tag is unknown, and nothing is written.
bool TMlrItemsTags::Associate(const char* aMethod, const QString& anId, const QString& aTagName)
{
    return Logged(aMethod, {anId, aTagName}, [&] {
        return Within(false, [&] {
            // Tags are known by their trimmed names: a link kept with the blanks would match
            // no build.
            const QString name = aTagName.trimmed();
            if (!ItemExists(anId) || !MlrTags || !MlrTags->IsTag(name))
                return false;
            // As in CreateTag, the search needs the unfiltered table, or a hidden link would be
            // stored twice.
            FDataTable->SetFiltered(false);
            if (!FDataTable->Locate(QStringList{ItemField(), TagNameField}, QVariantList{anId, name}, LocateOptions{true, false}))
                mlr::content::AppendAndPost(*FDataTable, [&] {
                    FDataTable->SetValue(ItemField(), anId);
                    FDataTable->SetValue(TagNameField, name);
                });
            return true;
        });
    });
}

// The result is true even if no row matched, so it doesn't tell whether a link was there.
bool TMlrItemsTags::Dissociate(const char* aMethod, const QString& anId, const QString& aTagName)
{
    return Logged(aMethod, {anId, aTagName}, [&] {
        return Within(false, [&] {
            // The same comparison as the association test, so a pair that reads as linked
            // can always be unlinked.
            mlr::content::DeleteRows(*FDataTable, Filter::Where(ItemField(), anId, true).And(TagNameField, aTagName, true));
            return true;
        });
    });
}

void TMlrItemsTags::DissociateAllWhere(const char* aMethod, const QString& aField, const QString& aValue)
{
    Logged(aMethod, {aValue}, [&] { Within([&] { mlr::content::DeleteRows(*FDataTable, Filter::Where(aField, aValue)); }); });
}

QStringList TMlrItemsTags::ValuesWhere(const char* aMethod, const QString& aField, const QString& aValue, const QString& aResultField)
{
    return Logged(aMethod, {aValue}, [&] {
        // A build asks this for every topic: at rest and in load order, the rows the filter
        // would show are read where they are, without filtering the cursor and back.
        mlr::data::MemTable& t = *FDataTable;
        // The direct read is allowed only if the stored rows are what a filtered cursor would
        // deliver: no lock is held, no edit is under way and no sort order is set. Otherwise the
        // slower path below is taken. Both paths use the same filter and result column, so a
        // change to one belongs in the other too.
        if (FLockStateCount == 0 && t.Active() && t.State() == mlr::data::TableState::Browse && t.SortFieldNames().isEmpty())
            return mlr::content::StoredColumnValues(t, Filter::Where(aField, aValue), t.FieldIndex(aResultField));
        return Within(QStringList(), [&] {
            return mlr::content::ColumnValues(*FDataTable, Filter::Where(aField, aValue), FDataTable->FieldIndex(aResultField));
        });
    });
}

// A level of zero or more stands for a topic that exists. Without a topics object no topic is
// known, so Associate refuses every link.
bool TMlrTopicsTags::ItemExists(const QString& anId) { return MlrTopics && MlrTopics->GetTopicLevel(anId) >= 0; }

bool TMlrTopicsTags::AreTopicAndTagAssociated(const QString& aTopicId, const QString& aTagName)
{
    return AreAssociated("AreTopicAndTagAssociated", aTopicId, aTagName);
}

bool TMlrTopicsTags::AssociateTopicWithTag(const QString& aTopicId, const QString& aTagName)
{
    // The project topic is in every build whatever its tags, so a link for it would have no
    // effect.
    if (aTopicId == ProjectTopicId)
        return false;
    return Associate("AssociateTopicWithTag", aTopicId, aTagName);
}

bool TMlrTopicsTags::DissociateTopicFromTag(const QString& aTopicId, const QString& aTagName)
{
    return Dissociate("DissociateTopicFromTag", aTopicId, aTagName);
}

void TMlrTopicsTags::DissociateAllForTopic(const QString& aTopicId) { DissociateAllWhere("DissociateAllForTopic", ItemField(), aTopicId); }
void TMlrTopicsTags::DissociateAllForTag(const QString& aTagName) { DissociateAllWhere("DissociateAllForTag", TagNameField, aTagName); }

QStringList TMlrTopicsTags::GetTagsAssociatedWithTopic(const QString& aTopicId)
{
    return ValuesWhere("GetTagsAssociatedWithTopic", ItemField(), aTopicId, TagNameField);
}

QStringList TMlrTopicsTags::GetTopicsAssociatedWithTag(const QString& aTagName)
{
    return ValuesWhere("GetTopicsAssociatedWithTag", TagNameField, aTagName, ItemField());
}

bool TMlrBuildsTags::ItemExists(const QString& anId) { return MlrBuilds && MlrBuilds->BuildExists(anId); }

bool TMlrBuildsTags::AreBuildAndTagAssociated(const QString& aBuildId, const QString& aTagName)
{
    return AreAssociated("AreBuildAndTagAssociated", aBuildId, aTagName);
}

bool TMlrBuildsTags::AssociateBuildWithTag(const QString& aBuildId, const QString& aTagName)
{
    return Associate("AssociateBuildWithTag", aBuildId, aTagName);
}

bool TMlrBuildsTags::DissociateBuildFromTag(const QString& aBuildId, const QString& aTagName)
{
    return Dissociate("DissociateBuildFromTag", aBuildId, aTagName);
}

void TMlrBuildsTags::DissociateAllForBuild(const QString& aBuildId) { DissociateAllWhere("DissociateAllForBuild", ItemField(), aBuildId); }
void TMlrBuildsTags::DissociateAllForTag(const QString& aTagName) { DissociateAllWhere("DissociateAllForTag", TagNameField, aTagName); }

QStringList TMlrBuildsTags::GetTagsAssociatedWithBuild(const QString& aBuildId)
{
    return ValuesWhere("GetTagsAssociatedWithBuild", ItemField(), aBuildId, TagNameField);
}

QStringList TMlrBuildsTags::GetBuildsAssociatedWithTag(const QString& aTagName)
{
    return ValuesWhere("GetBuildsAssociatedWithTag", TagNameField, aTagName, ItemField());
}

// Condition lists and inclusion.

namespace {
// Without a tags object the system tags alone are the known conditions.
QStringList AllTags() { return MlrTags ? MlrTags->GetTagListAll() : SortedUnique(TMlrTags::GetTagListSystem()); }
} // namespace

void TMlrBuildsTagsEx::ConditionAdd(const QString& aCondition, QStringList* aConditionList)
{
    // Names that are no tag and names already in the list are ignored, so adding pdf to a list
    // with PDF changes nothing.
    if (!aConditionList || !ListHolds(AllTags(), aCondition) || ListHolds(*aConditionList, aCondition))
        return;
    // Stored in upper case, unlike the names that ConditionInvert and ConditionReset put in, so
    // one list can mix spellings and has to be compared without regard to case.
    aConditionList->append(aCondition.toUpper());
}

bool TMlrBuildsTagsEx::ConditionRemove(const QString& aCondition, QStringList* aConditionList)
{
    if (!aConditionList)
        return false;
    const QString upper = aCondition.toUpper();
    for (qsizetype i = 0; i < aConditionList->size(); ++i)
        if (aConditionList->at(i).compare(upper, Qt::CaseInsensitive) == 0) {
            // The loop ends right after the removal, so the shifted indexes are not used again;
            // one entry goes per call.
            aConditionList->removeAt(i);
            return true;
        }
    return false;
}

void TMlrBuildsTagsEx::ConditionInvert(QStringList* aConditionList)
{
    if (!aConditionList)
        return;
    // Built apart from the caller's list, which is still being read. With system tags only, PDF
    // and WORD become chm, code, epub, html, mobi and qthelp. Entries that are no known tag are
    // dropped.
    QStringList inverted;
    for (const QString& tag : AllTags())
        if (!ListHolds(*aConditionList, tag))
            inverted << tag;
    *aConditionList = inverted;
}

void TMlrBuildsTagsEx::ConditionReset(QStringList* aConditionList)
{
    if (aConditionList)
        *aConditionList = AllTags();
}

// One shared tag is enough. A topic tagged pdf and beta goes into a build of kind pdf that has no
// tags, but not into an html build tagged internal.
bool TMlrBuildsTagsEx::IsTopicIncludedInBuild(const QString& aTopicId, const QString& aBuildId)
{
    if (aTopicId == ProjectTopicId)
        return true;
    // The topic's tags first: most topics have none, and a build asks for every topic.
    const QStringList topicTags = MlrTopicsTags ? MlrTopicsTags->GetTagsAssociatedWithTopic(aTopicId) : QStringList();
    if (topicTags.isEmpty())
        return true;
    QStringList buildTags = MlrBuildsTags ? MlrBuildsTags->GetTagsAssociatedWithBuild(aBuildId) : QStringList();
    // The build's kind joins its linked tags here, so a topic tagged with a system tag needs no
    // stored link on the build side.
    buildTags << (MlrBuilds ? MlrBuilds->GetBuildKind(aBuildId) : QString());
    for (const QString& t : topicTags)
        for (const QString& b : buildTags)
            if (mlr::SameTextAscii(t, b))
                return true;
    return false;
}
