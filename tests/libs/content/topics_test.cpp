/*
 * Runs the topic objects against a fake project file and checks the tree, the order values, the
 * help ids and contexts, the reads made for a build, and what happens on failure. A test usually
 * fills a FakeProjectFile with rows, opens it through a ContentWorld, calls TMlrTopics or
 * TMlrTopicsEx, and compares the outcome with a Dump string or an Ids list. Rows are put in before
 * OpenWith; later changes go through the topic objects or straight through the topics table. The
 * direct edits matter because the topic objects keep a tree between reads, which has to follow the
 * table.
 */
#include "ContentWorld.h"
#include "libs/content/IMlrBuildInclusionRule.h"
#include "libs/content/MlrContentSeams.h"
#include "libs/common/MlrException.h"
#include "libs/data/TMlrClientRules.h"

#include <gtest/gtest.h>

using namespace contenttest;
namespace sc = mlr::schema;

namespace {

// The tree below the project topic as "A(A1,A2),B(B1)".
QString Dump(TMlrTopics& topics, const QString& parent = ProjectTopicId)
{
    // Calls itself for the children of each topic, so one string shows both nesting and sibling
    // order. Rows that cannot be reached from the parent do not appear. It has no guard against
    // cycles and relies on the children lists for that.
    QStringList parts;
    for (const TMlrTopicsInfo& t : topics.GetTopicDirectChildrenList(parent)) {
        const QString below = Dump(topics, t.Id);
        parts << (below.isEmpty() ? t.Id : t.Id + "(" + below + ")");
    }
    return parts.join(",");
}

// Project: A(A1, A2), B(B1), C(C1).
FakeProjectFile SevenTopics()
{
    // The new file already holds the project topic as row 0, so A is row 1, A1 row 2, B row 4 and
    // B1 row 5. Tests that patch rows by index depend on this order of the pushes.
    FakeProjectFile f = NewProjectFile("P1");
    auto& rows = f.rows["topics"];
    rows.push_back(TopicRow("A", ProjectTopicId, 0));
    rows.push_back(TopicRow("A1", "A", 0));
    rows.push_back(TopicRow("A2", "A", 1));
    rows.push_back(TopicRow("B", ProjectTopicId, 1));
    rows.push_back(TopicRow("B1", "B", 0));
    rows.push_back(TopicRow("C", ProjectTopicId, 2));
    rows.push_back(TopicRow("C1", "C", 0));
    return f;
}

QStringList Ids(const TMlrTopicsInfoArray& list)
{
    // The order of the list is kept, so comparing with an expected list checks the sequence as
    // well as the members.
    QStringList ids;
    for (const auto& t : list)
        ids << t.Id;
    return ids;
}

} // namespace

TEST(Topics, AttachModes)
{
    struct Case {
        const char* topic;
        QString reference;
        TMlrTopicsAttachMode mode;
        bool result;
        const char* tree;
    };
    const char* unchanged = "A(A1,A2),B(B1),C(C1)";
    // The expected trees define the modes. With B as reference, mtamAdd puts the topic last among
    // B's siblings, mtamAddFirst first among them, and mtamInsert directly before B. The two child
    // modes put it last or first below B. A moved topic takes its subtree along, as A below B1
    // shows.
    const Case cases[] = {
        {"A1", "B", mtamAdd, true, "A(A2),B(B1),C(C1),A1"},
        {"A1", "B", mtamAddFirst, true, "A1,A(A2),B(B1),C(C1)"},
        {"A1", "B", mtamAddChild, true, "A(A2),B(B1,A1),C(C1)"},
        {"A1", "B", mtamAddChildFirst, true, "A(A2),B(A1,B1),C(C1)"},
        {"A1", "B", mtamInsert, true, "A(A2),A1,B(B1),C(C1)"},
        {"A1", "C1", mtamInsert, true, "A(A2),B(B1),C(A1,C1)"},
        {"B", ProjectTopicId, mtamAddChildFirst, true, "B(B1),A(A1,A2),C(C1)"},
        {"A", "B1", mtamAddChild, true, "B(B1(A(A1,A2))),C(C1)"},
        {"C1", "C1", mtamAdd, true, unchanged},
        {"C1", "A1", mtamAddChild, true, "A(A1(C1),A2),B(B1),C"},
        // Refused: cycles, the project topic, references no row has.
        {"A", "A1", mtamAddChild, false, unchanged},
        {"A", "A", mtamAddChild, false, unchanged},
        {"A", "A2", mtamInsert, false, unchanged},
        {"B", "B1", mtamAdd, false, unchanged},
        {"A", "A1", mtamAddChildFirst, false, unchanged},
        {"A1", ProjectTopicId, mtamAdd, false, unchanged},
        {"A1", ProjectTopicId, mtamAddFirst, false, unchanged},
        {"A1", ProjectTopicId, mtamInsert, false, unchanged},
        {"A1", "MISSING", mtamAddChild, false, unchanged},
        {"A1", "MISSING", mtamInsert, false, unchanged},
        {"MISSING", "B", mtamAddChild, false, unchanged},
    };
    for (const Case& c : cases) {
        // A new world for each case, because a successful move changes the tree that the next case
        // expects to start from.
        ContentWorld w;
        w.OpenWith(SevenTopics());
        EXPECT_EQ(w.topics->MoveTopic(c.topic, c.reference, c.mode), c.result) << c.topic << " " << int(c.mode);
        EXPECT_EQ(Dump(*w.topics), c.tree) << c.topic << " " << c.reference.toStdString() << " " << int(c.mode);
    }
    ContentWorld w;
    w.OpenWith(SevenTopics());
    // The project topic is refused as the topic to move, even with a valid reference, and keeps
    // NoParentId as its parent.
    EXPECT_FALSE(w.topics->MoveTopic(ProjectTopicId, "A", mtamAddChild));
    EXPECT_EQ(w.topics->GetTopicParent(ProjectTopicId), NoParentId);
}

TEST(Topics, OrderValuesOfInsertAppendAndDelete)
{
    ContentWorld w;
    FakeProjectFile f = NewProjectFile("P1");
    f.rows["topics"].push_back(TopicRow("P", ProjectTopicId, 0));
    f.rows["topics"].push_back(TopicRow("X", "P", 3));
    f.rows["topics"].push_back(TopicRow("R", "P", 5));
    f.rows["topics"].push_back(TopicRow("S", "P", 8));
    f.rows["topics"].push_back(TopicRow("T", ProjectTopicId, 1));
    w.OpenWith(f);
    // T takes the order 5 of its reference R. R and the siblings after it go up by one, R from 5
    // to 6 and S from 8 to 9, while X before it keeps 3. The gap between R and S is neither closed
    // nor used.
    ASSERT_TRUE(w.topics->MoveTopic("T", "R", mtamInsert));
    EXPECT_EQ(w.topics->GetTopicOrder("T"), 5);
    EXPECT_EQ(w.topics->GetTopicOrder("X"), 3);
    EXPECT_EQ(w.topics->GetTopicOrder("R"), 6);
    EXPECT_EQ(w.topics->GetTopicOrder("S"), 9);
    EXPECT_EQ(Dump(*w.topics, "P"), "X,T,R,S");

    // Appending takes the largest order plus one; gaps stay.
    ContentWorld v;
    FakeProjectFile g = NewProjectFile("P1");
    for (int i = 0; i < 3; ++i)
        g.rows["topics"].push_back(TopicRow(QString("K%1").arg(i), ProjectTopicId, i));
    v.OpenWith(g);
    // Removing K2 leaves 1 as the largest order, so the next topic gets 2 again.
    ASSERT_TRUE(v.topics->DeleteTopic("K2"));
    QString t = v.topics->CreateTopic();
    EXPECT_EQ(v.topics->GetTopicOrder(t), 2);
    // Now the orders 0 and 2 remain. The new topic gets 3, the largest plus one; taking the number
    // of siblings would give 2 and tie with the topic made before.
    ASSERT_TRUE(v.topics->DeleteTopic("K1"));
    t = v.topics->CreateTopic();
    EXPECT_EQ(v.topics->GetTopicOrder(t), 3);
}

TEST(Topics, OneStepMoves)
{
    struct Case {
        const char* what;
        std::function<bool(TMlrTopics&)> move;
        bool result;
        const char* tree;
    };
    const char* unchanged = "A(A1,A2),B(B1),C(C1)";
    // Moving left puts the topic directly after its former parent: A1 lands between A and B, not
    // at the end. Moving right makes it the last child of the sibling before it, so B follows A2
    // below A. A move with no place to go returns false and leaves the tree alone: up for a first
    // sibling, down for a last one, right without a sibling before, left at the top level.
    const Case cases[] = {
        {"up", [](TMlrTopics& t) { return t.MoveTopicUp("B"); }, true, "B(B1),A(A1,A2),C(C1)"},
        {"up first child", [](TMlrTopics& t) { return t.MoveTopicUp("A1"); }, false, unchanged},
        {"down", [](TMlrTopics& t) { return t.MoveTopicDown("A"); }, true, "B(B1),A(A1,A2),C(C1)"},
        {"down to last", [](TMlrTopics& t) { return t.MoveTopicDown("B"); }, true, "A(A1,A2),C(C1),B(B1)"},
        {"down last", [](TMlrTopics& t) { return t.MoveTopicDown("C"); }, false, unchanged},
        {"left", [](TMlrTopics& t) { return t.MoveTopicLeft("A1"); }, true, "A(A2),A1,B(B1),C(C1)"},
        {"left of a top-level topic", [](TMlrTopics& t) { return t.MoveTopicLeft("A"); }, false, unchanged},
        {"left of the project topic", [](TMlrTopics& t) { return t.MoveTopicLeft(ProjectTopicId); }, false, unchanged},
        {"right", [](TMlrTopics& t) { return t.MoveTopicRight("B"); }, true, "A(A1,A2,B(B1)),C(C1)"},
        {"right first child", [](TMlrTopics& t) { return t.MoveTopicRight("A"); }, false, unchanged},
        {"unknown", [](TMlrTopics& t) { return t.MoveTopicDown("MISSING"); }, false, unchanged},
    };
    for (const Case& c : cases) {
        ContentWorld w;
        w.OpenWith(SevenTopics());
        EXPECT_EQ(c.move(*w.topics), c.result) << c.what;
        EXPECT_EQ(Dump(*w.topics), c.tree) << c.what;
    }
}

// The tree snapshot is shared between reads; a change made on the table behind the
// topic object's back, or a project opened anew, must still be seen by the next read.
TEST(Topics, TreeReadsFollowChangesMadeOnTheTable)
{
    ContentWorld w;
    w.OpenWith(SevenTopics());
    // This first read builds the snapshot. Without it the later reads would have nothing outdated
    // to replace, and the test would prove little.
    EXPECT_EQ(Dump(*w.topics), "A(A1,A2),B(B1),C(C1)");
    mlr::data::MemTable& table = w.Clone("tbl_topics");
    ASSERT_TRUE(table.Locate("idtopics", "C1"));
    table.Edit();
    table.SetValue("idparent", "A");
    // A1 and A2 hold the orders 0 and 1, so 2 places C1 behind them.
    table.SetValue("order", 2);
    table.Post();
    EXPECT_EQ(Dump(*w.topics), "A(A1,A2,C1),B(B1),C");
    ASSERT_TRUE(table.Locate("idtopics", "B1"));
    table.Delete();
    EXPECT_EQ(Dump(*w.topics), "A(A1,A2,C1),B,C");

    // The same topics object is used across the change of project; X alone must be left of what it
    // had read before.
    FakeProjectFile other = NewProjectFile("P2");
    other.rows["topics"].push_back(TopicRow("X", ProjectTopicId, 0));
    w.OpenWith(other, "/projects/other.mlr");
    EXPECT_EQ(Dump(*w.topics), "X");
}

TEST(Topics, NewTopicsAndTheirHelpIds)
{
    ContentWorld w;
    w.OpenWith(NewProjectFile("P1"));
    EXPECT_EQ(w.topics->GetTopicFirst(), "");
    EXPECT_TRUE(w.topics->GetTopicList(false).isEmpty());
    // The count includes the project topic, whereas GetTopicFirst and GetTopicList(false) leave it
    // out. A new project therefore has a count of 1 and an empty list.
    EXPECT_EQ(w.topics->GetTopicCount(), 1);

    QStringList ids;
    for (int i = 0; i < 3; ++i)
        ids << w.topics->CreateTopic();
    // The help id is the caption without its space. The first topic gets it bare, and numbering
    // starts with 1 at the second.
    const QStringList helpIds{"Newtopic", "Newtopic1", "Newtopic2"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ids[i].size(), 32);
        EXPECT_EQ(w.topics->GetTopicCaption(ids[i]), "New topic");
        EXPECT_EQ(w.topics->GetTopicHelpId(ids[i]), helpIds[i]);
        EXPECT_EQ(w.topics->GetTopicHelpContext(ids[i]), i);
        EXPECT_EQ(w.topics->GetTopicOrder(ids[i]), i);
        EXPECT_EQ(w.topics->GetTopicParent(ids[i]), ProjectTopicId);
    }
    EXPECT_EQ(w.topics->GetTopicOrder(ProjectTopicId), -9999);
    // Locate makes the project topic the current row, which the IsNull on the next line reads. The
    // two lines have to stay in this order.
    EXPECT_TRUE(w.Clone("tbl_topics").Locate("idtopics", ProjectTopicId));
    EXPECT_TRUE(w.Clone("tbl_topics").IsNull("helpcontext")) << "the project topic has no help context";

    // Help ids follow captions.
    w.topics->SetTopicCaption(ids[0], "Getting started");
    EXPECT_EQ(w.topics->GetTopicHelpId(ids[0]), "Gettingstarted");
    w.topics->SetTopicCaption(ids[1], "Intro");
    // Only the letter case differs from the id of ids[1]. The new id keeps the spelling it was
    // asked for and gets a number: "intro1", not "Intro1".
    w.topics->SetTopicCaption(ids[2], "intro");
    EXPECT_EQ(w.topics->GetTopicHelpId(ids[2]), "intro1") << "help ids collide without regard to case";

    struct Case {
        QString base;
        QString want;
    };
    // From here on help ids are set up to be taken: "Topic007" by ids[0], the 32-character one by
    // a topic of its own and "Newtopic" by the last topic made. The topic t takes each case in
    // turn, and its own id never stands in its way.
    w.topics->SetTopicHelpId(ids[0], "Topic007");
    const QString wide = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef"; // 32 characters
    const QString t = w.topics->CreateTopic();
    w.topics->SetTopicHelpId(t, "Elsewhere");
    w.topics->SetTopicHelpId(w.topics->CreateTopic(), wide);
    EXPECT_EQ(w.topics->GetTopicHelpId(w.topics->CreateTopic()), "Newtopic");
    // A number at the end is counted up with its zeros kept: Topic007 gives Topic008. Ids have at
    // most 32 characters, so a taken one of full length loses its last character to the digit, and
    // a longer text is cut before it is compared. Blank text falls back to "Newtopic", which is
    // taken. Accents and spaces go. "Intro" and "intro1" are both in use, which leaves "Intro2".
    const Case cases[] = {
        {"Topic007", "Topic008"},
        {wide, wide.left(31) + "1"},
        {wide + "XYZ", wide.left(31) + "1"},
        {"", "Newtopic1"},
        {"  \t", "Newtopic1"},
        {"Été 2024", "Ete2024"},
        {"Intro", "Intro2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w.topics->SetTopicHelpId(t, c.base), c.want) << c.base.toStdString();
    // For an unknown topic the answer is an empty help id; the matching call for help contexts
    // answers -1.
    EXPECT_EQ(w.topics->SetTopicHelpId("MISSING", "x"), "");

    // Help contexts: the smallest free number from the base on.
    EXPECT_EQ(w.topics->GenerateUniqueHelpContext(-5, {}), 6) << "0 to 5 are taken";
    // Leaving ids[0] out of the comparison frees its number 0. The empty id in the list has no
    // effect, and the negative base starts the search at 0.
    EXPECT_EQ(w.topics->GenerateUniqueHelpContext(-5, {ids[0], ""}), 0);
    EXPECT_EQ(w.topics->SetTopicHelpContext(ids[1], 1), 1) << "a topic keeps its own number";
    // It asks for 1, which ids[1] holds, and the next number, 2, is its own and so counts as free.
    EXPECT_EQ(w.topics->SetTopicHelpContext(ids[2], 1), 2);
    EXPECT_EQ(w.topics->SetTopicHelpContext(ids[0], 100), 100);
    EXPECT_EQ(w.topics->SetTopicHelpContext("MISSING", 0), -1);

    // Not following captions when the project says so.
    w.projectsMeta->SetItemMetaBoolValue("P1", "SynchronizeHelpId", false);
    w.topics->SetTopicCaption(ids[0], "Elsewhere");
    EXPECT_EQ(w.topics->GetTopicHelpId(ids[0]), "Topic007");
}

TEST(Topics, CreateMultipleTopicsFromIndentedLines)
{
    ContentWorld w;
    w.OpenWith(NewProjectFile("P1"));
    QStringList ids;
    // Each leading tab is one level, and blank lines make no topic, so six lines give four ids in
    // line order. B has three tabs but follows A at depth 0, so it gets depth 1. C with one tab is
    // then B's sibling, and D returns to the top.
    w.topics->CreateMultipleTopics({"A", "\t\t\tB", "", "   ", "\tC", "D"}, ProjectTopicId, &ids);
    ASSERT_EQ(ids.size(), 4);
    QStringList captions;
    for (const QString& id : ids)
        captions << w.topics->GetTopicCaption(id);
    EXPECT_EQ(captions, (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(w.topics->GetTopicParent(ids[0]), ProjectTopicId);
    EXPECT_EQ(w.topics->GetTopicParent(ids[1]), ids[0]) << "depth clamped to one below the line before";
    EXPECT_EQ(w.topics->GetTopicNextSibbling(ids[1]), ids[2]);
    EXPECT_EQ(w.topics->GetTopicParent(ids[3]), ProjectTopicId);
    EXPECT_EQ(w.topics->GetTopicHelpId(ids[0]), "A");
}

TEST(Topics, MultipleTopicsGoUnderTheGivenParent)
{
    ContentWorld w;
    w.OpenWith(SevenTopics());
    QStringList ids;
    // Depth 0 means directly below the given parent, here A. X and W become children of A, Y goes
    // below X, Z below Y, and V below W.
    w.topics->CreateMultipleTopics({"X", "\tY", "\t\tZ", "W", "\tV"}, "A", &ids);
    ASSERT_EQ(ids.size(), 5);
    // The expected parent of each id at the same position; ids already made serve as parents of
    // later ones.
    const QString parents[] = {"A", ids[0], ids[1], "A", ids[3]};
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(w.topics->GetTopicParent(ids[i]), parents[i]) << i;
    EXPECT_EQ(Ids(w.topics->GetTopicDirectChildrenList("A")), (QStringList{"A1", "A2", ids[0], ids[3]})) << "after the parent's children";
    EXPECT_EQ(Ids(w.topics->GetTopicDirectChildrenList(ProjectTopicId)), (QStringList{"A", "B", "C"})) << "nothing beside the parent";
}

TEST(Topics, ReadingOrderLevelsAndIndexes)
{
    ContentWorld w;
    w.OpenWith(SevenTopics());
    TMlrTopics& t = *w.topics;
    // Reading order is depth first: a topic, then everything below it, then its next sibling. The
    // next and previous calls below step along this same sequence, which is why B comes after A2.
    EXPECT_EQ(Ids(t.GetTopicList(true)), (QStringList{ProjectTopicId, "A", "A1", "A2", "B", "B1", "C", "C1"}));
    EXPECT_EQ(t.GetTopicFirst(), "A");
    EXPECT_EQ(t.GetTopicLast(), "C1");
    EXPECT_EQ(t.GetTopicNext("A2"), "B");
    EXPECT_EQ(t.GetTopicNext("C1"), "");
    EXPECT_EQ(t.GetTopicPrevious("B"), "A2");
    // Going back from the first topic reaches the project topic, although GetTopicFirst does not
    // return it and starts at A.
    EXPECT_EQ(t.GetTopicPrevious("A"), ProjectTopicId);
    EXPECT_EQ(t.GetTopicPrevious(ProjectTopicId), "");
    EXPECT_EQ(t.GetTopicPreviousSibbling("A"), "");
    EXPECT_EQ(t.GetTopicDirectChildrenCount("A"), 2);
    EXPECT_EQ(t.GetTopicLevel(ProjectTopicId), 0);
    EXPECT_EQ(t.GetTopicLevel("B1"), 2);
    EXPECT_EQ(t.GetTopicLevel("MISSING"), -1);
    // The flag selects counting from 0. B is the second child, so it is 2 without the flag and 1
    // with it.
    EXPECT_EQ(t.GetTopicIndex("B", false), 2);
    EXPECT_EQ(t.GetTopicIndex("B", true), 1);
    EXPECT_EQ(t.GetTopicIndex(ProjectTopicId, false), -1);
    // One number per level from the top down: A is first and A2 is second below it, giving 1, 2.
    // The project topic adds no number.
    EXPECT_EQ(t.GetTopicIndexHierarchy("A2", false), (TMlrIntegerArray{1, 2}));
    EXPECT_EQ(t.GetTopicIndexHierarchy("C1", true), (TMlrIntegerArray{2, 0}));
    EXPECT_TRUE(t.GetTopicIndexHierarchy("MISSING", true).isEmpty());
}

TEST(Topics, BrokenTreesAreWalkedSafely)
{
    // Rows from a damaged file: an orphan, a two-topic cycle, a topic whose parent is itself.
    ContentWorld w;
    FakeProjectFile f = SevenTopics();
    f.rows["topics"].push_back(TopicRow("ORPHAN", "GONE", 0));
    f.rows["topics"].push_back(TopicRow("X", "Y", 0));
    f.rows["topics"].push_back(TopicRow("Y", "X", 0));
    f.rows["topics"].push_back(TopicRow("SELF", "SELF", 0));
    w.OpenWith(f);
    TMlrTopics& t = *w.topics;
    // The list is built downwards from the project topic, so the four damaged rows are not in it.
    // The count below goes by rows: the project topic, seven sound topics and these four make 12.
    EXPECT_EQ(Ids(t.GetTopicList(false)), (QStringList{"A", "A1", "A2", "B", "B1", "C", "C1"}));
    EXPECT_EQ(t.GetTopicCount(), 12);
    // A walk up ends at a parent no row has or at a row met a second time.
    struct Walk {
        const char* id;
        int level;
        TMlrIntegerArray chapters;
    } walks[] = {
        {"X", 1, {1, 1}}, {"Y", 1, {1, 1}}, {"SELF", 0, {1}}, {"ORPHAN", 0, {1}}, {"A2", 2, {1, 2}},
    };
    // From X the walk goes to Y and stops as X comes up again. That is one step, so level 1, with
    // a chapter number each for Y and X. SELF and ORPHAN stop at once: level 0 and one chapter. A2
    // is the sound topic to compare with; its walk ends at the project topic.
    for (const Walk& c : walks) {
        EXPECT_EQ(t.GetTopicLevel(c.id), c.level) << c.id;
        EXPECT_EQ(t.GetTopicIndexHierarchy(c.id, false), c.chapters) << c.id;
        EXPECT_EQ(w.topicsEx->GetTopicIndexHierarchyGenerated(c.id, false, false).size(), c.chapters.size()) << c.id;
    }
    EXPECT_EQ(t.GetTopicNext("Y"), "X");
    // The last argument asks about the parents too, so this walk goes up the cycle and has to end
    // as well.
    EXPECT_TRUE(w.topicsEx->GetTopicIsGenerated("X", false, true));
    EXPECT_FALSE(t.MoveTopic("X", "Y", mtamAddChild)) << "X is Y's ancestor";
    // Y is a child of X and goes with it, which takes the count from 12 to 10. The deletion has to
    // stop although X is in turn a child of Y.
    EXPECT_TRUE(t.DeleteTopic("X"));
    EXPECT_EQ(t.GetTopicCount(), 10);
}

TEST(Topics, AProjectTopicBelowItsOwnDescendantStaysTheRoot)
{
    // A damaged file: the project topic's parent is one of its grandchildren.
    ContentWorld w;
    FakeProjectFile f = SevenTopics();
    // Row 0 is the project topic. With A1 as its parent, the rows form a ring of project topic, A
    // and A1, which a walk without a stop would follow forever.
    f.rows["topics"][0] = TopicRow(ProjectTopicId, "A1", -9999, "My project", 0);
    f.rows["topics"].push_back(TopicRow("X", "Y", 0));
    f.rows["topics"].push_back(TopicRow("Y", "X", 0));
    w.OpenWith(f);
    TMlrTopics& t = *w.topics;
    const QStringList all{"A", "A1", "A2", "B", "B1", "C", "C1"};
    EXPECT_EQ(Ids(t.GetTopicList(false)), all);
    // A1 is named as parent by the project topic's row, yet it lists no child: the root is not
    // shown below its own descendant.
    EXPECT_TRUE(t.GetTopicDirectChildrenList("A1").isEmpty());
    // The walks a build makes end, each topic once.
    QStringList walked;
    // The bound of 100 turns a walk that does not end into a failed comparison instead of a test
    // that hangs.
    for (QString x = w.topicsEx->GetTopicNextGenerated(ProjectTopicId, false); !x.isEmpty() && walked.size() < 100;
         x = w.topicsEx->GetTopicNextGenerated(x, false))
        walked << x;
    EXPECT_EQ(walked, all);
    EXPECT_EQ(t.GetTopicLast(), "C1");
    EXPECT_EQ(Ids(t.GetTopicsOutsideTree()), (QStringList{"X", "Y"}));
}

TEST(Topics, CaptionsAreMatchedAsPlainText)
{
    ContentWorld w;
    FakeProjectFile f = SevenTopics();
    f.rows["topics"].push_back(TopicRow("Q1", "C", 1, "Say \"hi\" * or %"));
    f.rows["topics"].push_back(TopicRow("Q2", "C", 2, "a OR b"));
    w.OpenWith(f);
    struct Case {
        QString text;
        bool partial;
        QStringList ids;
    };
    // Quotes, * and % stand for themselves: "*" finds the one caption that contains it, and "%" as
    // a whole caption finds none. The text with "or caption <>" would match widely if it were
    // taken as part of a filter expression, but it finds nothing. Letter case is ignored, and
    // blank text finds nothing even as a partial match.
    const Case cases[] = {
        {"Say \"hi\" * or %", false, {"Q1"}},
        {"\"hi\"", true, {"Q1"}},
        {"*", true, {"Q1"}},
        {"%", false, {}},
        {"\" or caption <> \"", true, {}},
        {"a or b", false, {"Q2"}},
        {"a1", false, {"A1"}},
        {"  ", true, {}},
        {"My project", false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ids(w.topics->GetTopicListWithCaption(c.text, c.partial)), c.ids) << c.text.toStdString();
}

TEST(Topics, PropertiesDefaultsAndDerivedTexts)
{
    ContentWorld w;
    FakeProjectFile f = SevenTopics();
    // A row whose numeric columns hold no value. Kind then reads as 0 and the icon index as -1,
    // while -1 as a kind means that there is no such topic.
    Row nulls = TopicRow("N", ProjectTopicId, 3);
    nulls[sc::topics::kind] = QVariant();
    nulls[sc::topics::headerkind] = QVariant();
    nulls[sc::topics::iconindex] = QVariant();
    f.rows["topics"].push_back(nulls);
    f.rows["projects"][0][sc::projects::copyright] = "(c) 2026";
    w.OpenWith(f);
    TMlrTopics& t = *w.topics;
    EXPECT_EQ(t.GetTopicKind("MISSING"), -1);
    EXPECT_EQ(t.GetTopicKind("N"), 0);
    EXPECT_EQ(t.GetTopicIconIndex("N"), -1);
    EXPECT_EQ(t.SetTopicKind("N", 2), 2);
    EXPECT_EQ(t.SetTopicKind("MISSING", 2), -1);
    // For an unknown topic the text setter hands back the text it was given, unlike the kind
    // setter above, which answers -1.
    EXPECT_EQ(t.SetTopicHeaderText("MISSING", "h"), "h");
    EXPECT_EQ(t.GetTopicHeaderTextCalculated("N"), "N");
    t.SetTopicHeaderKind("N", hfkCustom);
    EXPECT_EQ(t.GetTopicHeaderTextCalculated("N"), "") << "custom without a text";
    EXPECT_EQ(t.SetTopicHeaderText("N", "Head"), "Head");
    EXPECT_EQ(t.GetTopicHeaderTextCalculated("N"), "Head");
    EXPECT_EQ(t.GetTopicFooterTextCalculated("N"), "(c) 2026");
    t.SetTopicFooterKind("N", hfkHidden);
    EXPECT_EQ(t.GetTopicFooterTextCalculated("N"), "");
    // The project topic cannot be hidden: the call leaves its visibility at 0, while the same call
    // on N takes effect.
    t.SetTopicVisibility(ProjectTopicId, tvHidden);
    EXPECT_EQ(t.GetTopicVisibility(ProjectTopicId), 0);
    t.SetTopicVisibility("N", tvHidden);
    EXPECT_EQ(t.GetTopicVisibility("N"), tvHidden);

    // The clone is left as it was found: filter, sort and current row.
    mlr::data::MemTable& clone = w.Clone("tbl_topics");
    // The filter leaves A1 and A2, and sorting by caption downwards puts A1 last, so Last makes it
    // the current row. The four calls further down read or change rows that this filter hides, and
    // still have to put filter, sort and position back.
    clone.SetFilter(mlr::data::Filter::Where("idparent", "A"));
    clone.SetFiltered(true);
    clone.SetSort({"caption"}, {mlr::data::SortDirection::Descending});
    clone.Last();
    const QString current = t.GetCurrentTopic();
    EXPECT_EQ(current, "A1");
    t.CreateTopic();
    t.MoveTopic("B", "C1", mtamInsert);
    t.GetTopicList(true);
    t.DeleteTopic("B1");
    EXPECT_TRUE(clone.Filtered());
    EXPECT_EQ(clone.GetFilter(), mlr::data::Filter::Where("idparent", "A"));
    EXPECT_EQ(clone.SortFieldNames(), QStringList{"caption"});
    EXPECT_EQ(t.GetCurrentTopic(), current);
    EXPECT_TRUE(t.SetCurrentTopic("A2"));
    EXPECT_EQ(t.GetCurrentTopic(), "A2");

    // With the state locked by a caller that manages the clone itself, reading the tree
    // still leaves its filter and sort order alone.
    t.LockState();
    t.GetTopicList(true);
    t.GetTopicDirectChildrenList("A");
    t.UnlockState();
    EXPECT_TRUE(clone.Filtered());
    EXPECT_EQ(clone.GetFilter(), mlr::data::Filter::Where("idparent", "A"));
    EXPECT_EQ(clone.SortFieldNames(), QStringList{"caption"});
}

namespace {
// Stands in for a generator at work. It counts as the running build while a
// TMlrRunningGeneratorScope made from it exists.
class BuildRun : public IMlrRunningGenerator {
public:
    TMlrGeneratorFamily GeneratorFamily() const override { return TMlrGeneratorFamily::Html; }
    QString CurrentBuildId() const override { return "BUILD1"; }
    // Returns the key inside a paragraph, so a test can see which key was asked for. For topic B
    // the expected "<p>B-C</p>" shows that the key is the topic id followed by "-C".
    QString GetHtmlPieceFromTopicPart(const QString& aKey) const override { return "<p>" + aKey + "</p>"; }
};
} // namespace

TEST(Topics, GeneratedTopics)
{
    ContentWorld w;
    FakeProjectFile f = SevenTopics();
    auto& rows = f.rows["topics"];
    rows[2][sc::topics::visibility] = tvHidden;     // A1
    rows[5][sc::topics::visibility] = tvHiddenInToc; // B1
    rows[4][sc::topics::visibility] = QVariant();   // B: no value counts as visible
    w.OpenWith(f);
    TMlrTopicsEx& x = *w.topicsEx;
    // The first argument adds the project topic, and the second asks for the table of contents. A1
    // is hidden and missing from both lists; B1 is missing from the second one alone.
    EXPECT_EQ(Ids(x.GetTopicListGenerated(false, false)), (QStringList{"A", "A2", "B", "B1", "C", "C1"}));
    EXPECT_EQ(Ids(x.GetTopicListGenerated(true, true)), (QStringList{ProjectTopicId, "A", "A2", "B", "C", "C1"}));
    // A1 is not generated and does not count, so A2 moves up to number 1. For the same reason A2
    // has no generated sibling before it further down.
    EXPECT_EQ(x.GetTopicIndexGenerated("A2", false, false), 1);
    EXPECT_EQ(x.GetTopicIndexGenerated("A1", true, false), 1) << "a hidden topic gets the generated siblings' count";
    EXPECT_EQ(x.GetTopicIndexHierarchyGenerated("B1", false, false), (TMlrIntegerArray{2, 1}));
    EXPECT_EQ(x.GetTopicNextGenerated("A", false), "A2");
    EXPECT_EQ(x.GetTopicPreviousGenerated("A2", false), "A");
    EXPECT_EQ(x.GetTopicNextGenerated("B", true), "C");
    EXPECT_EQ(x.GetTopicPreviousSibblingGenerated("A2", false), "");
    EXPECT_EQ(x.GetTopicDirectChildrenCountGenerated("B", true), 0);
    // An unknown topic counts as generated, as does the project topic, so a true result does not
    // prove that the topic exists.
    EXPECT_TRUE(x.GetTopicIsGenerated("MISSING", true, true));
    EXPECT_TRUE(x.GetTopicIsGenerated(ProjectTopicId, true, true));

    // A topic below a hidden parent.
    w.topics->SetTopicVisibility("A", tvHidden);
    // The last argument decides whether the parents are looked at. A2 itself is visible, so it is
    // refused only when its hidden parent A is considered. The lists do consider it, which is why
    // A2 is gone from those below.
    EXPECT_TRUE(x.GetTopicIsGenerated("A2", false, false));
    EXPECT_FALSE(x.GetTopicIsGenerated("A2", false, true));

    // While a build runs, the inclusion rule handed to the topics object decides too.
    struct LeavesOutC : IMlrBuildInclusionRule {
        // Keeps the build id of each question, so the test can tell both whether the rule was
        // asked and for which build.
        QStringList asked;
        bool IsTopicIncludedInBuild(const QString& topic, const QString& build) override
        {
            asked << build;
            // Refuses C by name and nothing else. When C1 is missing from a list too, that is
            // because its parent was left out, not because the rule said so.
            return !(build == "BUILD1" && topic == "C");
        }
    } rule;
    // A second object on the same table, differing from x in having the rule. Comparing the two
    // shows what the rule alone changes.
    TMlrTopicsEx ruled(w.connection->GetAPITable("tbl_topics"), &rule);
    EXPECT_EQ(Ids(ruled.GetTopicListGenerated(false, false)), (QStringList{"B", "B1", "C", "C1"})) << "no build is running";
    EXPECT_TRUE(rule.asked.isEmpty()) << "asked only while a build runs";
    {
        BuildRun run;
        // The build runs until the closing brace destroys the scope. The HTML read after the block
        // therefore gets the placeholder comment again.
        TMlrRunningGeneratorScope scope(run);
        EXPECT_EQ(Ids(ruled.GetTopicListGenerated(false, false)), (QStringList{"B", "B1"}));
        EXPECT_FALSE(ruled.GetTopicIsGenerated("C1", false, true));
        EXPECT_EQ(ruled.GetTopicNextGenerated("B1", false), "") << "C and below left out";
        EXPECT_EQ(Ids(x.GetTopicListGenerated(false, false)), (QStringList{"B", "B1", "C", "C1"})) << "no rule: every topic";
        EXPECT_EQ(w.topics->GetTopicContentAsHtml("B"), "<p>B-C</p>");
    }
    // The size is checked first because with no questions asked the two counts would both be 0 and
    // agree.
    EXPECT_TRUE(rule.asked.size() > 0 && rule.asked.count("BUILD1") == rule.asked.size()) << "asked for the running build";
    EXPECT_EQ(w.topics->GetTopicContentAsHtml("B"),
              "<!-- This HTML content is not available yet: it is only available when generating an HTML related "
              "documentation. -->");
}

TEST(Topics, DeletingAndHelpIdLookUps)
{
    ContentWorld w;
    w.OpenWith(SevenTopics());
    // The value is set on the child A1, while the topic deleted below is its parent A. This shows
    // that the meta rows of the whole subtree are removed.
    w.topicsMeta->SetItemMetaStringValue("A1", "k", "v");
    EXPECT_FALSE(w.topics->DeleteTopic(ProjectTopicId));
    EXPECT_FALSE(w.topics->DeleteTopic("MISSING"));
    EXPECT_TRUE(w.topics->DeleteTopic("A"));
    EXPECT_EQ(Dump(*w.topics), "B(B1),C(C1)");
    EXPECT_EQ(w.topicsMeta->GetItemMetaStringValue("A1", "k", "gone"), "gone") << "the topic's meta rows went with it";

    // Fills the help ids from the captions, so that B and B1 can be looked up. The search ignores
    // letter case, and an empty help id finds no topic.
    w.topicsEx->SynchronizeAllHelpIds();
    EXPECT_EQ(w.topics->GetTopicHelpId("B"), "B");
    EXPECT_EQ(w.topicsEx->FindTopicWithHelpId("b1"), "B1");
    EXPECT_EQ(w.topicsEx->FindTopicWithHelpId(""), "");
    w.topics->DeleteAllTopics();
    EXPECT_EQ(w.topics->GetTopicCount(), 1);
    EXPECT_EQ(w.topics->GetProjectTopic(), ProjectTopicId);
}

TEST(Topics, NoProjectOpen)
{
    // OpenWith is not called, so no project is open. The calls do not throw but give neutral
    // answers: an empty string for ids, -1 for kinds and help contexts, 0 for the count, false for
    // a move.
    ContentWorld w;
    TMlrTopics& t = *w.topics;
    EXPECT_EQ(t.CreateTopic(), "");
    EXPECT_EQ(t.GetProjectTopic(), "");
    EXPECT_EQ(t.GetTopicCount(), 0);
    EXPECT_EQ(t.GetTopicKind(ProjectTopicId), -1);
    EXPECT_EQ(t.GenerateUniqueHelpId("x", {}), "");
    EXPECT_EQ(t.GenerateUniqueHelpContext(0, {}), -1);
    EXPECT_FALSE(t.MoveTopic("A", "B", mtamAdd));
    EXPECT_EQ(t.GetTopicContent(ProjectTopicId).State, TMlrContentState::None);
    EXPECT_TRUE(w.topicsEx->GetTopicListGenerated(false, true).isEmpty());
}

TEST(Topics, AFailedWriteIsCancelledLoggedAndRaised)
{
    ContentWorld w;
    w.OpenWith(SevenTopics());
    // The rules stamp the project id on every post: make that fail.
    auto& env = ClientRulesEnvironment();
    // The environment is held by reference and shared with the code under test, so the hook is
    // saved here and put back before the state is checked.
    const auto projectId = env.projectId;
    env.projectId = []() -> QString { throw mlr::Exception("no stamp"); };
    EXPECT_THROW(w.topics->SetTopicCaption("A", "Renamed"), mlr::Exception);
    EXPECT_THROW(w.topics->SetTopicVisibility("B", tvHidden), mlr::Exception);
    EXPECT_THROW(w.topics->CreateTopic(), mlr::Exception);
    EXPECT_THROW(w.topics->CreateMultipleTopics({"x"}, "A", nullptr), mlr::Exception);
    EXPECT_THROW(w.topics->MoveTopic("A", "B", mtamAddChild), mlr::Exception);
    env.projectId = projectId;
    // CreateTopic appears twice: once for the direct call and once from inside
    // CreateMultipleTopics, which makes its topics through it. The inner call logs first and the
    // outer one after it, and the exception still reaches the caller.
    EXPECT_EQ(w.debugLog->exceptions,
              (QStringList{"TMlrTopics.SetTopicCaption(\"A\", \"Renamed\")", "TMlrTopics.SetTopicVisibility(\"B\", 2)",
                           "TMlrTopics.CreateTopic()", "TMlrTopics.CreateTopic()",
                           "TMlrTopics.CreateMultipleTopics(LIST, \"A\", LIST)"}))
        << "moves pass failures on without a log line";
    mlr::data::MemTable& clone = w.Clone("tbl_topics");
    // Browse shows that no edit or insert was left open on the clone. The next lines check that
    // the old values are back and that the eight rows, seven topics and the project topic, are all
    // there is.
    EXPECT_EQ(clone.State(), mlr::data::TableState::Browse);
    EXPECT_EQ(w.topics->GetTopicCaption("A"), "A");
    EXPECT_EQ(w.topics->GetTopicVisibility("B"), 0);
    EXPECT_EQ(w.topics->GetTopicCount(), 8) << "the new row was cancelled";
    EXPECT_EQ(Dump(*w.topics), "A(A1,A2),B(B1),C(C1)");
}

namespace {

// What the kept tree answers equals what a tree read afresh from the rows answers: the
// reading order with every topic's values, the sibling indexes and free values.
void ExpectAsReadAfresh(ContentWorld& w, const std::string& step)
{
    // A new object on the same table has no tree from earlier reads, so its answers come from the
    // rows as they are now.
    TMlrTopics fresh(&w.Clone("tbl_topics"));
    const TMlrTopicsInfoArray list = fresh.GetTopicList(true);
    EXPECT_EQ(w.topics->GetTopicList(true), list) << step;
    for (const TMlrTopicsInfo& t : list) {
        EXPECT_EQ(w.topics->GetTopicIndex(t.Id, true), fresh.GetTopicIndex(t.Id, true)) << step << " " << t.Id.toStdString();
        EXPECT_EQ(w.topics->GetTopicDirectChildrenCount(t.Id), fresh.GetTopicDirectChildrenCount(t.Id)) << step;
    }
    // Entry 0 is the project topic, so entry 2 is the second topic in reading order. With fewer
    // entries the id is empty, which leaves nothing out.
    const QString someone = list.size() > 2 ? list[2].Id : QString();
    for (const QStringList& left : {QStringList{}, QStringList{someone}}) {
        // The bases are a caption that loses its space, a plain word that one step below takes as
        // a help id, and blank text that falls back to the default.
        for (const QString base : {"New topic", "Topic", ""})
            EXPECT_EQ(w.topics->GenerateUniqueHelpId(base, left), fresh.GenerateUniqueHelpId(base, left))
                << step << " " << base.toStdString();
        for (int base : {0, 3})
            EXPECT_EQ(w.topics->GenerateUniqueHelpContext(base, left), fresh.GenerateUniqueHelpContext(base, left)) << step;
    }
}

} // namespace

TEST(Topics, TheKeptTreeAndFreeValuesFollowEveryChange)
{
    ContentWorld w;
    w.OpenWith(SevenTopics());
    // Edits go through the connection's table and so bypass the topics object, which has to notice
    // them by itself.
    mlr::data::MemTable& table = *w.connection->GetTable("tbl_topics");
    QStringList made;
    auto editRow = [&](const QString& id, const char* column, const QVariant& value) {
        // A failed ASSERT_TRUE leaves the lambda and not the test, so a missing row is reported
        // and the remaining steps still run.
        ASSERT_TRUE(table.Locate("idtopics", id));
        table.Edit();
        table.SetValue(column, value);
        table.Post();
    };
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    // The steps build on one another: they share one world and the ids in made, so neither their
    // order nor the positions in made can change freely.
    const Step steps[] = {
        {"new topics", [&] { for (int i = 0; i < 6; ++i) made << w.topics->CreateTopic(); }},
        {"a topic deleted frees its values", [&] { EXPECT_TRUE(w.topics->DeleteTopic(made[1])); }},
        {"the freed values are given again", [&] {
             // The deleted made[1] had "Newtopic1" and the help context 1. Both are the smallest
             // free values now, although higher ones are in use.
             const QString id = w.topics->CreateTopic();
             EXPECT_EQ(w.topics->GetTopicHelpId(id), "Newtopic1");
             EXPECT_EQ(w.topics->GetTopicHelpContext(id), 1);
         }},
        {"values changed through the table", [&] {
             // Three ways to free a value behind the object's back: another help id, another
             // number and no number at all.
             editRow(made[3], "helpid", "Elsewhere");
             editRow(made[4], "helpcontext", 100);
             editRow(made[5], "helpcontext", QVariant());
         }},
        {"a topic keeps its own value", [&] { EXPECT_EQ(w.topics->SetTopicHelpId(made[2], "New topic"), "Newtopic2"); }},
        {"moves", [&] {
             EXPECT_TRUE(w.topics->MoveTopic(made[0], "A1", mtamInsert));
             EXPECT_TRUE(w.topics->MoveTopic("C", "A", mtamAddChildFirst));
             EXPECT_TRUE(w.topics->MoveTopicRight(made[2]));
             EXPECT_TRUE(w.topics->MoveTopicLeft("A2"));
             EXPECT_TRUE(w.topics->MoveTopicDown("A"));
         }},
        {"siblings of the same order stay in row order", [&] {
             // B1 joins A1 below A and both get the order 1, so their place in the table decides
             // which comes first. C1 loses its order value altogether.
             editRow("B1", "idparent", "A");
             editRow("B1", "order", 1);
             editRow("A1", "order", 1);
             editRow("C1", "order", QVariant());
         }},
        {"a row placed before others", [&] {
             ASSERT_TRUE(table.Locate("idtopics", "B"));
             // Insert puts the new row in front of the current row B, where Append would put it at
             // the end. The kept tree must take row positions from the table and not assume that
             // new rows come last.
             table.Insert();
             table.SetValue("idtopics", "N");
             table.SetValue("idparent", "B");
             table.SetValue("helpid", "Topic");
             table.Post();
         }},
        {"a second row of an id, then gone again", [&] {
             table.Append();
             table.SetValue("idtopics", "A");
             table.SetValue("idparent", "B");
             table.Post();
             // Checked inside the step, because the next line removes the row and the check in the
             // loop would come too late to see the repeated id.
             ExpectAsReadAfresh(w, "with a repeated id");
             table.Delete();
         }},
        {"a topic deleted with its children", [&] { EXPECT_TRUE(w.topics->DeleteTopic("A")); }},
        {"a row deleted through the table", [&] {
             ASSERT_TRUE(table.Locate("idtopics", "N"));
             table.Delete();
         }},
        {"a topic made after the deletions", [&] { made << w.topics->CreateTopic(); }},
        {"lines", [&] { w.topics->CreateMultipleTopics({"One", "\tTwo", "Three"}, "B"); }},
        {"every change dropped", [&] { table.CancelUpdates(); }},
        {"after the drop", [&] { made = {w.topics->CreateTopic(), w.topics->CreateTopic()}; }},
    };
    // Also builds the kept tree before the first change, so the steps start from a tree that can
    // go out of date.
    ExpectAsReadAfresh(w, "opened");
    for (const Step& step : steps) {
        step.run();
        ExpectAsReadAfresh(w, step.name);
    }
}

TEST(Topics, MovesUpAndDownPassOneSiblingWhateverTheOrdersHold)
{
    struct Case {
        const char* name;
        // No value stands for a row without an order. The positions match the ids array in the
        // loop below.
        std::vector<QVariant> orders; // of A, B, C
        bool down;
        const char* topic;
        const char* tree;
    };
    const QVariant null;
    // With tied orders, exchanging the two values changes nothing: if A and B both hold 0, A would
    // stay first. The move must still pass exactly one sibling, so B goes before A and C stays
    // last. An A without an order sorts before B's 0 and has to move behind it all the same.
    const Case cases[] = {
        {"distinct, down", {0, 1, 2}, true, "A", "B(B1),A(A1,A2),C(C1)"},
        {"distinct with gaps, up", {0, 5, 9}, false, "C", "A(A1,A2),C(C1),B(B1)"},
        {"the first pair tied", {0, 0, 1}, true, "A", "B(B1),A(A1,A2),C(C1)"},
        {"the next pair tied", {0, 1, 1}, true, "A", "B(B1),A(A1,A2),C(C1)"},
        {"tied, up", {0, 1, 1}, false, "C", "A(A1,A2),C(C1),B(B1)"},
        {"a null first", {null, 0, 1}, true, "A", "B(B1),A(A1,A2),C(C1)"},
    };
    for (const Case& c : cases) {
        ContentWorld w;
        w.OpenWith(SevenTopics());
        mlr::data::MemTable& table = *w.connection->GetTable("tbl_topics");
        const char* ids[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(table.Locate("idtopics", ids[i]));
            // The orders are written through the table, since the topic calls would not create
            // ties or empty values on request.
            table.Edit();
            table.SetValue("order", c.orders[static_cast<size_t>(i)]);
            table.Post();
        }
        EXPECT_TRUE(c.down ? w.topics->MoveTopicDown(c.topic) : w.topics->MoveTopicUp(c.topic)) << c.name;
        EXPECT_EQ(Dump(*w.topics), c.tree) << c.name;
        // A move that repairs ties may change more rows than the two that trade places, so the
        // whole kept tree is compared, not just the shape.
        ExpectAsReadAfresh(w, c.name);
    }
}
