/*
 * Exercises tags, their links to topics and builds, the rule that decides whether a topic goes
 * into a build, and the project's status list. Each test builds a fresh World, so it starts
 * without custom tags or links, and then works through the service objects while counting or
 * reading rows in the tables behind them. Tags come from two sources: eight fixed system names
 * that need no row, and custom ones stored in the tags table. The steps inside a test build on
 * each other, so the expected counts depend on their order.
 */
#include "World.h"

#include <gtest/gtest.h>

using namespace mlr::schema;

namespace contentbuilds {

TEST(Tags, CreateAndList)
{
    World w;
    EXPECT_EQ(TMlrTags::GetTagListSystem(), (QStringList{"chm", "code", "epub", "html", "mobi", "pdf", "qthelp", "word"}));
    // The cases run in order against one World, so rowsAfter is a running total and not the effect
    // of a single call. " Draft " adds the first row, the next four names add none, the
    // 32-character name makes it 2 and "Ärger" makes it 3. Moving a case changes the numbers of
    // those after it.
    struct Case {
        QString name, want;
        int rowsAfter;
    } cases[] = {
        {" Draft ", "Draft", 1},
        {"draft", "draft", 1},   // exists in another case: nothing added, the caller's case back
        {"HTML", "", 1},         // a system tag in any case
        {" qtHelp", "", 1},
        {"   ", "", 1},
        {QString(32, 'a'), QString(32, 'a'), 2},
        {"Ärger", "Ärger", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.tags->CreateTag(c.name), c.want) << c.name.toStdString();
        EXPECT_EQ(w.Rows(Table::tags), c.rowsAfter) << c.name.toStdString();
    }
    // Links hold 32 characters: a longer name is refused, not cut, and the refusal says why.
    const QString tooLong = QString(33, 'b');
    try {
        // The blanks show that the name is trimmed before it is measured and quoted: the argument
        // has 35 characters, the message holds only the 33 b's.
        w.tags->CreateTag(" " + tooLong + " ");
        // Reached only when nothing was thrown. Without this line a missing refusal would go
        // unnoticed, since the message check sits in the handler.
        ADD_FAILURE() << "a 33-character tag was created";
    } catch (const mlr::Exception& e) {
        EXPECT_EQ(e.Message(), "The tag \"" + tooLong + "\" can't be created: a tag name has at most 32 characters.");
    }
    EXPECT_EQ(w.Rows(Table::tags), 3);
    EXPECT_EQ(w.tags->GetTagCount(false), 3);
    // With true the system tags are counted too: 3 custom and 8 system give 11.
    EXPECT_EQ(w.tags->GetTagCount(true), 11);
    // The order ignores case, so the run of a's precedes "Draft" although capitals have lower
    // character codes, and "Ärger" follows the plain letters.
    EXPECT_EQ(w.tags->GetTagListCustom(), (QStringList{QString(32, 'a'), "Draft", "Ärger"}));
    // Only a whole name that equals a system tag is refused. "Html5" merely begins like "html", so
    // it becomes the fourth custom row and is sorted in among the system names.
    w.tags->CreateTag("Html5");
    EXPECT_EQ(w.tags->GetTagListAll(), (QStringList{QString(32, 'a'), "chm", "code", "Draft", "epub", "html", "Html5", "mobi", "pdf",
                                                    "qthelp", "word", "Ärger"}));
    EXPECT_TRUE(TMlrTags::IsSystemTag(" PDF "));
    EXPECT_FALSE(TMlrTags::IsSystemTag("pdfx"));
    // Deleting trims and ignores case as well: " DRAFT " removes "Draft", and the 4 rows become 3.
    w.tags->DeleteCustomTag(" DRAFT ");
    EXPECT_EQ(w.Rows(Table::tags), 3);
    w.tags->DeleteAllCustomTags();
    EXPECT_EQ(w.tags->GetTagCount(true), 8);
}

TEST(Tags, LinksOfTopicsAndBuilds)
{
    World w;
    const QString t = w.AddTopic("T1");
    const QString b = w.AddBuild("B1", "Web", "html", 1);
    w.tags->CreateTag("Draft");
    EXPECT_FALSE(w.topicsTags->AssociateTopicWithTag(ProjectTopicId, "Draft")) << "the project topic carries no tags";
    EXPECT_FALSE(w.topicsTags->AssociateTopicWithTag(t, "Nope")) << "neither custom nor system";
    EXPECT_FALSE(w.topicsTags->AssociateTopicWithTag("missing", "Draft"));
    EXPECT_EQ(w.Rows(Table::topics_tags), 0);
    EXPECT_TRUE(w.topicsTags->AssociateTopicWithTag(t, "draft"));
    EXPECT_TRUE(w.topicsTags->AssociateTopicWithTag(t, "DRAFT"));
    EXPECT_EQ(w.Rows(Table::topics_tags), 1) << "linking twice adds one row";
    // "PDF" was never created here. A system tag can be linked without a row in the tags table,
    // again in any case.
    EXPECT_TRUE(w.topicsTags->AssociateTopicWithTag(t, "PDF"));
    EXPECT_EQ(w.topicsTags->GetTagsAssociatedWithTopic(t), (QStringList{"draft", "PDF"})) << "in the caller's case";
    // The link was stored as "draft", the spelling of the first call, so this list is found only
    // under that spelling. The association test a few lines down ignores case.
    EXPECT_EQ(w.topicsTags->GetTopicsAssociatedWithTag("draft"), QStringList{t});
    EXPECT_TRUE(w.topicsTags->GetTopicsAssociatedWithTag("Draft").isEmpty()) << "lists compare exactly";
    EXPECT_TRUE(w.topicsTags->AreTopicAndTagAssociated(t, "Draft"));

    // Unlinking compares as the association test does.
    EXPECT_TRUE(w.topicsTags->DissociateTopicFromTag(t, "Draft"));
    EXPECT_FALSE(w.topicsTags->AreTopicAndTagAssociated(t, "draft"));

    EXPECT_TRUE(w.buildsTags->AssociateBuildWithTag(b, "Draft"));
    EXPECT_FALSE(w.buildsTags->AssociateBuildWithTag("missing", "Draft"));
    EXPECT_EQ(w.buildsTags->GetBuildsAssociatedWithTag("Draft"), QStringList{b});
    w.tags->DeleteCustomTag("Draft");
    EXPECT_EQ(w.buildsTags->GetTagsAssociatedWithBuild(b), QStringList{"Draft"}) << "deleting a tag leaves its links";
    // The tag itself is already gone at this point, so links are removed by build and do not
    // depend on the tag still existing.
    w.buildsTags->DissociateAllForBuild(b);
    EXPECT_TRUE(w.buildsTags->GetTagsAssociatedWithBuild(b).isEmpty());
    // No call here passes a project id; the new link row gets "P1", the id that World supplies to
    // the client rules.
    EXPECT_EQ(w.Base(Table::topics_tags).Value(topics_tags::idproject).toString(), "P1");
}

TEST(Tags, InclusionRule)
{
    World w;
    const QString epubBuild = w.AddBuild("BE", "E", "epub", 1);
    const QString htmlBuild = w.AddBuild("BH", "H", "html", 2);
    const QString taggedHtml = w.AddBuild("BT", "T", "html", 3);
    const QString internal = w.AddBuild("BI", "I", "pdf", 4);
    w.tags->CreateTag("Internal");
    // The html build gets a second kind this way: it takes topics tagged html through its own kind
    // and topics tagged epub through this link.
    ASSERT_TRUE(w.buildsTags->AssociateBuildWithTag(taggedHtml, "EPUB"));
    ASSERT_TRUE(w.buildsTags->AssociateBuildWithTag(internal, "internal"));
    const QString plain = w.AddTopic("TP");
    const QString epubTopic = w.AddTopic("TE");
    const QString internalTopic = w.AddTopic("TI");
    ASSERT_TRUE(w.topicsTags->AssociateTopicWithTag(epubTopic, "epub"));
    ASSERT_TRUE(w.topicsTags->AssociateTopicWithTag(internalTopic, "Internal"));
    // Names are linked trimmed: a topic tagged " epub " goes into the epub builds.
    const QString blanks = w.AddTopic("TB");
    ASSERT_TRUE(w.topicsTags->AssociateTopicWithTag(blanks, " epub "));
    ASSERT_TRUE(w.topicsTags->AssociateTopicWithTag(blanks, "epub "));
    EXPECT_EQ(w.topicsTags->GetTagsAssociatedWithTopic(blanks), QStringList{"epub"});
    // A topic is included when it has no tags, or when at least one of its tags equals the build's
    // kind or a tag linked to the build, ignoring case. For example, the topic tagged "epub"
    // enters the epub build by kind and the tagged html build by its "EPUB" link, but not the
    // plain html build. The project topic is included even where the build id does not exist.
    struct Case {
        QString topic, build;
        bool want;
    } cases[] = {
        {plain, htmlBuild, true},        {plain, internal, true},          // no tags: everywhere
        {epubTopic, epubBuild, true},                                      // the build's kind counts as its tag
        {epubTopic, htmlBuild, false},   {epubTopic, taggedHtml, true},    // the build carries EPUB
        {epubTopic, internal, false},    {internalTopic, internal, true},  // custom tag, case ignored
        {internalTopic, epubBuild, false},
        {blanks, epubBuild, true},       {blanks, taggedHtml, true},       {blanks, htmlBuild, false},
        {ProjectTopicId, internal, true}, {ProjectTopicId, "missing", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w.buildsTagsEx->IsTopicIncludedInBuild(c.topic, c.build), c.want) << c.topic.toStdString() << " in " << c.build.toStdString();
    w.topicsTags->DissociateAllForTopic(epubTopic);
    EXPECT_TRUE(w.buildsTagsEx->IsTopicIncludedInBuild(epubTopic, htmlBuild)) << "untagged again: everywhere";
}

TEST(Tags, ConditionLists)
{
    World w;
    w.tags->CreateTag("Draft");
    QStringList list;
    // Entries are kept in upper case and once each, so "html" and "HTML" leave a single "HTML". A
    // name that is no known tag, such as "nothing", is dropped without an error.
    w.buildsTagsEx->ConditionAdd("html", &list);
    w.buildsTagsEx->ConditionAdd("HTML", &list);
    w.buildsTagsEx->ConditionAdd("draft", &list);
    w.buildsTagsEx->ConditionAdd("nothing", &list);
    EXPECT_EQ(list, (QStringList{"HTML", "DRAFT"}));
    EXPECT_TRUE(w.buildsTagsEx->ConditionRemove("Html", &list));
    EXPECT_FALSE(w.buildsTagsEx->ConditionRemove("Html", &list));
    EXPECT_EQ(list, QStringList{"DRAFT"});
    // Inverting replaces the list with the known tags it did not hold. "DRAFT" was in it, so the
    // eight system tags remain, now in their own spelling.
    w.buildsTagsEx->ConditionInvert(&list);
    EXPECT_EQ(list, (QStringList{"chm", "code", "epub", "html", "mobi", "pdf", "qthelp", "word"}));
    w.buildsTagsEx->ConditionReset(&list);
    // After the reset the list holds each known tag: 8 system tags and the custom "Draft".
    EXPECT_EQ(list.size(), 9);
    w.buildsTagsEx->ConditionAdd("html", nullptr); // a null list is left alone
    EXPECT_FALSE(w.buildsTagsEx->ConditionRemove("html", nullptr));
}

TEST(Status, List)
{
    World w;
    EXPECT_TRUE(w.status->GetStatusList().empty());
    const QString a = w.status->CreateStatus();
    const QString b = w.status->CreateStatus();
    EXPECT_EQ(w.status->GetStatusCaption(a), "New status");
    EXPECT_EQ(w.status->GetStatusCaption(b), "New status") << "captions are not made unique";
    auto& base = w.Base(Table::status);
    // Locate moves the cursor to the first status row; the two checks after it read whichever row
    // is current, so they mean nothing if it fails.
    ASSERT_TRUE(base.Locate("idstatus", a));
    EXPECT_TRUE(base.IsNull(status::order));
    EXPECT_EQ(base.Value(status::idproject).toString(), "P1");
    // Unlike tag names, captions are stored with their blanks, as the list below confirms.
    w.status->SetStatusCaption(b, "  Review ");
    w.status->SetStatusColor(b, 0x00FF00);
    EXPECT_EQ(w.status->GetStatusList(), (TMlrStatusInfoArray{{a, "New status", 0}, {b, "  Review ", 0x00FF00}}));
    // An unknown id gives 0, the same value as a status whose colour was never set.
    EXPECT_EQ(w.status->GetStatusColor("missing"), 0);
    EXPECT_FALSE(w.status->DeleteStatus("missing"));
    EXPECT_TRUE(w.status->DeleteStatus(a));
    EXPECT_EQ(w.status->GetStatusCount(), 1);
    w.status->DeleteAllStatus();
    EXPECT_EQ(w.status->GetStatusCount(), 0);
}

} // namespace contentbuilds
