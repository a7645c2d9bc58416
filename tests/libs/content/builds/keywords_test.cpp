/*
 * Checks the keyword tree and the links between topics and keywords. A keyword knows only its
 * parent, and siblings are read in caption order, so captions decide uniqueness, neighbours and
 * the reading order alike. The tests build trees through the content object and read them back
 * through it. Where they need rows that the object would refuse, or a change it didn't make
 * itself, they write through the base table's cursor instead.
 */
#include "World.h"

#include <gtest/gtest.h>

using namespace mlr::schema;
using Mode = TMlrKeywordsAttachMode;

namespace contentbuilds {

namespace {
// A keyword under the parent with the caption, through the content object.
QString Make(World& w, const QString& caption, const QString& parent = ProjectKeywordId)
{
    // A new keyword starts below the root, so it is moved before it gets its caption. The other
    // way round, the caption would be compared with the root's children: a second Keyword meant
    // for B would already have become Keyword 1. A caption taken under the final parent is still
    // numbered, and the change isn't reported here.
    const QString id = w.keywords->CreateKeyword();
    if (parent != ProjectKeywordId) {
        EXPECT_TRUE(w.keywords->MoveKeyword(id, parent, Mode::mkamAddChild));
    }
    w.keywords->SetKeywordCaption(id, caption);
    return id;
}

QStringList Captions(const TMlrKeywordsInfoArray& list)
{
    QStringList c;
    for (const auto& k : list)
        c << k.Caption;
    return c;
}
} // namespace

TEST(Keywords, CreatedCaptionsAreUniqueAmongTheRootsChildren)
{
    World w;
    QStringList captions;
    for (int i = 0; i < 3; ++i) {
        // The keywords keep their default captions, so each call has to find a number the calls
        // before it left free.
        const QString id = w.keywords->CreateKeyword();
        ASSERT_EQ(id.size(), 32);
        EXPECT_EQ(w.keywords->GetKeywordParent(id), ProjectKeywordId);
        captions << w.keywords->GetKeywordCaption(id);
    }
    EXPECT_EQ(captions, (QStringList{"New keyword", "New keyword 1", "New keyword 2"}));
}

TEST(Keywords, GenerateUniqueCaption)
{
    World w;
    const QString k2 = Make(w, "Keyword 2");
    Make(w, "keyword 2 3"); // taken in another case
    const QString deep = Make(w, "Deep", k2);
    Make(w, "Child", k2);
    // A base that is already free is only trimmed. When it is taken, a trailing number in it sets
    // where counting starts: Keyword 2 tries Keyword 2 3, which exists in another case, and
    // settles on Keyword 2 4. A base without a number, such as CHILD, starts at 1. The filtered
    // ids are left out of the comparison.
    struct Case {
        QString base, parent;
        QStringList filtered;
        QString want;
    } cases[] = {
        {"Keyword 2", ProjectKeywordId, {}, "Keyword 2 4"},     // the trailing number counts on, 2 3 is taken
        {"Keyword 2", ProjectKeywordId, {k2}, "Keyword 2"},     // the keyword itself isn't compared with
        {"  Fresh  ", ProjectKeywordId, {}, "Fresh"},
        {"   ", ProjectKeywordId, {}, "New keyword"},
        {"CHILD", k2, {}, "CHILD 1"},
        {"Child", ProjectKeywordId, {}, "Child"},               // only the parent's children count
        {"Child", QString(), {}, "Child 1"},                    // no parent: every keyword counts
        {"Deep", QString(), {deep, QString()}, "Deep"},         // empty entries skipped
    };
    for (const Case& c : cases)
        EXPECT_EQ(w.keywords->GenerateUniqueCaption(c.base, c.parent, c.filtered), c.want) << c.base.toStdString();

    // Base and number stay within the column's 255 characters.
    const QString longBase(255, QLatin1Char('x'));
    Make(w, longBase);
    // All 255 characters are in use, so the base must be cut to 253 to make room for the blank and
    // the 1.
    const QString unique = w.keywords->GenerateUniqueCaption(longBase, ProjectKeywordId, {});
    EXPECT_EQ(unique.size(), 255);
    EXPECT_TRUE(unique.endsWith(" 1"));
}

TEST(Keywords, CaptionsAndLookups)
{
    World w;
    const QString a = Make(w, "Alpha");
    const QString b = w.keywords->CreateKeyword();
    EXPECT_EQ(w.keywords->SetKeywordCaption(b, "ALPHA"), "ALPHA 1") << "a sibling has it in another case";
    EXPECT_EQ(w.keywords->SetKeywordCaption(a, "Alpha"), "Alpha") << "renaming to its own caption keeps it";
    // The returned text is the caption actually stored, so callers must use it and not the one
    // they passed; empty means there was no such keyword.
    EXPECT_EQ(w.keywords->SetKeywordCaption("missing", "x"), "");
    const QString k2 = Make(w, "Keyword 2");
    const QString other = w.keywords->CreateKeyword();
    EXPECT_EQ(w.keywords->SetKeywordCaption(other, "Keyword 2"), "Keyword 2 3") << "the base's own number counts on";
    // Both keyword 2 and keyword 2 3 are taken in another case, so the count goes on to 4.
    EXPECT_EQ(w.keywords->SetKeywordCaption(w.keywords->CreateKeyword(), "keyword 2"), "keyword 2 4");
    EXPECT_TRUE(w.keywords->DeleteKeyword(k2));
    // The root keeps its caption, and the call answers with that unchanged caption.
    EXPECT_EQ(w.keywords->SetKeywordCaption(ProjectKeywordId, "Renamed"), "Project keywords");

    const QString child = Make(w, "Éclair", a);
    EXPECT_EQ(w.keywords->GetKeywordByCaption("alpha", ""), a) << "empty parent: the root's children";
    EXPECT_EQ(w.keywords->GetKeywordByCaption("éclair", ""), "") << "not a child of the root";
    EXPECT_EQ(w.keywords->GetKeywordByCaption("ÉCLAIR", a), child) << "A-Z fold only, É matches itself";
    EXPECT_EQ(w.keywords->GetKeywordByCaption("éCLAIR", a), "") << "é and É differ";
    EXPECT_EQ(w.keywords->GetKeywordLevel(ProjectKeywordId), 0);
    EXPECT_EQ(w.keywords->GetKeywordLevel(child), 2);
    // An unknown id gives -1, which keeps it apart from the root's level 0.
    EXPECT_EQ(w.keywords->GetKeywordLevel("missing"), -1);
    // The four are Alpha, ALPHA 1, Keyword 2 3 and keyword 2 4. Keyword 2 was deleted, and Éclair
    // is a grandchild.
    EXPECT_EQ(w.keywords->GetKeywordDirectChildrenCount(ProjectKeywordId), 4);
}

TEST(Keywords, ReadingOrderFollowsCaptions)
{
    World w;
    // Created out of caption order, so that a list in creation order would be caught.
    const QString c = Make(w, "charlie");
    const QString a = Make(w, "Alpha");
    const QString b = Make(w, "bravo");
    const QString b2 = Make(w, "zulu", b);
    const QString b1 = Make(w, "Yankee", b);
    EXPECT_EQ(Captions(w.keywords->GetKeywordDirectChildrenList(ProjectKeywordId)), (QStringList{"Alpha", "bravo", "charlie"}));
    // A parent comes directly before its own children, so Yankee and zulu stand between bravo and
    // charlie. The flag decides whether the root leads the list.
    EXPECT_EQ(Captions(w.keywords->GetKeywordList(true)),
              (QStringList{"Project keywords", "Alpha", "bravo", "Yankee", "zulu", "charlie"}));
    EXPECT_EQ(w.keywords->GetKeywordList(false).size(), 5u);
    EXPECT_EQ(w.keywords->GetKeywordNext(b2), c) << "after the last child: the parent's next sibling";
    EXPECT_EQ(w.keywords->GetKeywordNext(c), "") << "the end";
    EXPECT_EQ(w.keywords->GetKeywordNextSibbling(a), b);
    EXPECT_EQ(w.keywords->GetKeywordPreviousSibbling(b), a);
    EXPECT_EQ(w.keywords->GetKeywordPreviousSibbling(a), "");
    EXPECT_EQ(w.keywords->GetKeywordNextSibbling(b1), b2);
}

TEST(Keywords, Moves)
{
    // The tree is A with A1 and A11 nested below it, a Keyword directly below the root, and
    // another Keyword below B that will clash with the first one.
    World w;
    const QString a = Make(w, "A");
    const QString b = Make(w, "B");
    const QString k = Make(w, "Keyword");
    Make(w, "Keyword", b);
    const QString a1 = Make(w, "A1", a);
    const QString a11 = Make(w, "A11", a1);

    // The insert and add modes put the keyword beside the target, under the target's parent; the
    // child modes put it below the target. The root has no parent, so nothing can stand beside it.
    EXPECT_FALSE(w.keywords->MoveKeyword(a, ProjectKeywordId, Mode::mkamInsert)) << "no sibling of the root";
    EXPECT_FALSE(w.keywords->MoveKeyword(ProjectKeywordId, a, Mode::mkamAddChild)) << "the root never moves";
    EXPECT_FALSE(w.keywords->MoveKeyword(a, "missing", Mode::mkamAddChild));
    EXPECT_FALSE(w.keywords->MoveKeyword(a, a11, Mode::mkamAddChild)) << "into its own subtree";
    EXPECT_FALSE(w.keywords->MoveKeyword(a, a, Mode::mkamAddChild));
    EXPECT_FALSE(w.keywords->MoveKeyword(a, a11, Mode::mkamAdd)) << "a sibling of its own descendant";
    // After all the refused moves A must still be where it was.
    EXPECT_EQ(w.keywords->GetKeywordParent(a), ProjectKeywordId);

    EXPECT_TRUE(w.keywords->MoveKeyword(k, b, Mode::mkamAddChildFirst));
    EXPECT_EQ(w.keywords->GetKeywordParent(k), b);
    EXPECT_EQ(w.keywords->GetKeywordCaption(k), "Keyword 1") << "its caption was taken under the new parent";

    // A is a child of the root, so being placed beside it lifts A11 from two levels further down
    // up to the root.
    EXPECT_TRUE(w.keywords->MoveKeyword(a11, a, Mode::mkamInsert)) << "beside a child of the root's child";
    EXPECT_EQ(w.keywords->GetKeywordParent(a11), ProjectKeywordId);

    EXPECT_FALSE(w.keywords->MoveKeywordLeft(a)) << "already a child of the root";
    EXPECT_TRUE(w.keywords->MoveKeywordLeft(a1));
    EXPECT_EQ(w.keywords->GetKeywordParent(a1), ProjectKeywordId);
    // At this point the root's children read A, A1, A11, B by caption. The one before B is A11,
    // which becomes its parent.
    EXPECT_TRUE(w.keywords->MoveKeywordRight(b)) << "into the previous sibling by caption";
    EXPECT_EQ(w.keywords->GetKeywordParent(b), a11);
    EXPECT_FALSE(w.keywords->MoveKeywordRight(a)) << "the first child has no previous sibling";
}

TEST(Keywords, DeleteRemovesTheSubtreeAndLeavesLinks)
{
    World w;
    const QString t = w.AddTopic("T1");
    const QString a = Make(w, "A");
    const QString a1 = Make(w, "A1", a);
    Make(w, "A11", a1);
    const QString b = Make(w, "B");
    // The link goes to a keyword inside the subtree, not to the one deleted by name, so its fate
    // shows what deleting a descendant does to links.
    ASSERT_TRUE(w.topicsKeywords->AssociateTopicWithKeyword(t, a1));
    EXPECT_FALSE(w.keywords->DeleteKeyword(ProjectKeywordId));
    EXPECT_TRUE(w.keywords->DeleteKeyword(a));
    // Five rows existed with the root; deleting A took A1 and A11 with it.
    EXPECT_EQ(w.Rows(Table::keywords), 2) << "the root and B";
    // The answer can therefore hold ids of keywords that no longer exist, and callers have to
    // expect that.
    EXPECT_EQ(w.topicsKeywords->GetKeywordsAssociatedWithTopic(t), QStringList{a1}) << "links of deleted keywords stay";
    w.keywords->DeleteAllKeywords();
    EXPECT_EQ(w.keywords->GetKeywordCaption(b), "");
    // Deleting all keywords spares the project keyword's id, while B now reads as empty.
    EXPECT_EQ(w.keywords->GetProjectKeyword(), ProjectKeywordId);
}

TEST(Keywords, TopicLinks)
{
    World w;
    const QString t1 = w.AddTopic("T1");
    const QString t2 = w.AddTopic("T2");
    const QString k = Make(w, "K");
    EXPECT_TRUE(w.topicsKeywords->AssociateTopicWithKeyword(t1, k));
    // Linking a pair that is already linked still reports success.
    EXPECT_TRUE(w.topicsKeywords->AssociateTopicWithKeyword(t1, k));
    EXPECT_EQ(w.Rows(Table::topics_keywords), 1) << "linking twice keeps one row";
    EXPECT_TRUE(w.topicsKeywords->AssociateTopicWithKeyword(t2, k));
    // Neither the project topic nor the root keyword can be linked, and both ids must exist.
    EXPECT_FALSE(w.topicsKeywords->AssociateTopicWithKeyword(ProjectTopicId, k));
    EXPECT_FALSE(w.topicsKeywords->AssociateTopicWithKeyword(t1, ProjectKeywordId));
    EXPECT_FALSE(w.topicsKeywords->AssociateTopicWithKeyword("nope", k));
    EXPECT_FALSE(w.topicsKeywords->AssociateTopicWithKeyword(t1, "nope"));
    EXPECT_EQ(w.topicsKeywords->GetTopicsAssociatedWithKeyword(k), (QStringList{t1, t2}));
    EXPECT_TRUE(w.topicsKeywords->AreTopicAndKeywordAssociated(t2, k));
    EXPECT_TRUE(w.topicsKeywords->DissociateTopicFromKeyword(t2, k));
    EXPECT_FALSE(w.topicsKeywords->AreTopicAndKeywordAssociated(t2, k));
    // One link is left after the dissociation, so the base cursor stands on it. The test never set
    // the project id.
    EXPECT_EQ(w.Base(Table::topics_keywords).Value(topics_keywords::idproject).toString(), "P1") << "stamped by the rules";
}

// The links are answered from what the rows hold at the moment, whichever cursor changed
// them: another cursor's edits, deletions and appends, a cancelled row, and rows loaded anew.
TEST(Keywords, TopicLinksFollowChangesOfTheRows)
{
    World w;
    const QString t1 = w.AddTopic("T1");
    const QString t2 = w.AddTopic("T2");
    const QString k1 = Make(w, "K1");
    const QString k2 = Make(w, "K2");
    ASSERT_TRUE(w.topicsKeywords->AssociateTopicWithKeyword(t1, k1));
    // This is the base table's cursor, not the clone that topicsKeywords works on. The object
    // isn't told of these changes through its own methods, so an answer remembered from an earlier
    // call would be wrong.
    auto& links = w.Base(Table::topics_keywords);
    auto linked = [&](const QString& t, const QString& k) { return w.topicsKeywords->AreTopicAndKeywordAssociated(t, k); };
    ASSERT_TRUE(links.Locate(QStringLiteral("idtopic"), t1));
    links.Edit();
    links.SetValue(topics_keywords::idkeyword, k2);
    links.Post();
    EXPECT_FALSE(linked(t1, k1)) << "the row now links the other keyword";
    EXPECT_TRUE(linked(t1, k2));
    links.Append();
    links.SetValue(topics_keywords::idtopic, t2);
    links.SetValue(topics_keywords::idkeyword, k1);
    links.Post();
    EXPECT_TRUE(linked(t2, k1)) << "a row appended by another cursor";
    // The pair is filled in completely before the cancel, so only the missing post keeps it from
    // counting as a link.
    links.Append();
    links.SetValue(topics_keywords::idtopic, t2);
    links.SetValue(topics_keywords::idkeyword, k2);
    links.Cancel();
    EXPECT_FALSE(linked(t2, k2)) << "a cancelled row";
    // The appends moved the cursor, so T1's row has to be found again before it is deleted.
    ASSERT_TRUE(links.Locate(QStringLiteral("idtopic"), t1));
    links.Delete();
    EXPECT_FALSE(linked(t1, k2)) << "a deleted row";
    EXPECT_TRUE(linked(t2, k1));
    links.LoadRows({});
    EXPECT_FALSE(linked(t2, k1)) << "rows loaded anew";
    // Linking must also work after the rows were replaced by none, and the second call must find
    // the row the first one added.
    EXPECT_TRUE(w.topicsKeywords->AssociateTopicWithKeyword(t2, k2));
    EXPECT_TRUE(w.topicsKeywords->AssociateTopicWithKeyword(t2, k2));
    EXPECT_EQ(w.Rows(Table::topics_keywords), 1) << "linking twice keeps one row";
}

TEST(Keywords, WalksEndOnStoredCycles)
{
    World w;
    auto& kw = w.Base(Table::keywords);
    // Written as raw rows because MoveKeyword refuses to form a cycle. A and B are each other's
    // parent, and C points to a keyword that doesn't exist.
    for (const auto& [id, parent] : {std::pair<QString, QString>{"A", "B"}, {"B", "A"}, {"C", "gone"}}) {
        kw.Append();
        kw.SetValue(keywords::idkeywords, id);
        kw.SetValue(keywords::idparent, parent);
        kw.SetValue(keywords::caption, id);
        kw.Post();
    }
    // From A the walk counts its parent B, and would then be back at A, so the level is 1.
    EXPECT_EQ(w.keywords->GetKeywordLevel("A"), 1);
    EXPECT_EQ(w.keywords->GetKeywordLevel("C"), 0) << "a missing parent ends the walk";
    // B is A's child and A is B's child, so the two answers alternate. A single call returns, but
    // a loop of such calls starting inside the cycle has no end of its own.
    EXPECT_EQ(w.keywords->GetKeywordNext("A"), "B");
    EXPECT_EQ(w.keywords->GetKeywordNext("B"), "A");
    EXPECT_EQ(w.keywords->GetKeywordList(true).size(), 1u) << "only what hangs below the root";
    EXPECT_FALSE(w.keywords->DeleteKeyword("A"));
    // The refused delete removed nothing: the root, A, B and C are all still there.
    EXPECT_EQ(w.Rows(Table::keywords), 4);
}

// The whole list is the chain of "next keyword" from the root, on a tree of many levels
// whose siblings come in no caption order, some captions equal but for case or altogether.
TEST(Keywords, TheListIsTheChainOfNextKeywords)
{
    World w;
    QStringList ids{ProjectKeywordId};
    // A fixed seed gives the same tree on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and the upper 16 bits are used to pick a number from 0 to n
    // - 1.
    quint32 seed = 7;
    const auto random = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(n));
    };
    const QStringList captions{"delta", "Alpha", "alpha", "Bravo", "charlie", "echo", "Delta", "alpha"};
    // The parent is drawn from the ids made so far, root included, so the tree grows to uneven
    // depth and can't contain a cycle.
    for (int i = 0; i < 300; ++i)
        ids << Make(w, captions[random(int(captions.size()))] + QString::number(random(3)), ids[random(int(ids.size()))]);
    QStringList chain;
    for (QString id = w.keywords->GetKeywordNext(ProjectKeywordId); !id.isEmpty(); id = w.keywords->GetKeywordNext(id))
        chain << id;
    QStringList listed;
    // The root is left out because the chain also starts at the keyword after it.
    for (const TMlrKeywordsInfo& k : w.keywords->GetKeywordList(false))
        listed << k.Id;
    // Without this count, a chain and a list that both stopped early at the same keyword would
    // still agree.
    EXPECT_EQ(chain.size(), 300);
    EXPECT_EQ(listed, chain);
}

TEST(Keywords, CursorStateIsKept)
{
    World w;
    Make(w, "B");
    Make(w, "A");
    auto& clone = w.Clone(Table::keywords);
    // The sort, filter and position are set on the very cursor the keywords object uses, as
    // another user of that clone might leave them.
    clone.SetSort({"caption"});
    clone.SetFilter(mlr::data::Filter::Where("idparent", ProjectKeywordId));
    clone.SetFiltered(true);
    clone.SetRecNo(2);
    // The new row passes the filter and its caption, New keyword, sorts after A and B. Record 2 is
    // therefore still B, and the position can be compared by number.
    w.keywords->CreateKeyword();
    w.keywords->GetKeywordList(true);
    EXPECT_EQ(clone.SortFieldNames(), QStringList{"caption"});
    EXPECT_TRUE(clone.Filtered());
    EXPECT_EQ(clone.RecNo(), 2);
}

TEST(NoProject, EveryObjectGivesItsEmptyAnswer)
{
    World w(false);
    EXPECT_EQ(w.keywords->CreateKeyword(), "");
    // Without open tables the level is 0, not the -1 that an unknown keyword gets in an open
    // project.
    EXPECT_EQ(w.keywords->GetKeywordLevel("x"), 0);
    EXPECT_TRUE(w.keywords->GetKeywordList(true).empty());
    EXPECT_FALSE(w.topicsKeywords->DissociateTopicFromKeyword("a", "b"));
    EXPECT_EQ(w.status->CreateStatus(), "");
    EXPECT_EQ(w.status->GetStatusCount(), 0);
    EXPECT_EQ(w.tags->CreateTag("x"), "");
    EXPECT_EQ(w.tags->GetTagCount(true), 0);
    EXPECT_EQ(w.builds->CreateBuild(), "");
    EXPECT_TRUE(w.builds->GetBuildList().empty());
    // The same answer as for an unknown build in an open project.
    EXPECT_TRUE(w.builds->GetBuildEnabled("x"));
}

} // namespace contentbuilds
