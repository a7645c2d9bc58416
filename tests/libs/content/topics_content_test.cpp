#include "ContentWorld.h"

#include <gtest/gtest.h>

using namespace contenttest;

namespace {
FakeProjectFile WithTwoTopics()
{
    FakeProjectFile f = NewProjectFile("P1");
    f.rows["topics"].push_back(TopicRow("T1", ProjectTopicId, 0));
    f.rows["topics"].push_back(TopicRow("T2", ProjectTopicId, 1));
    f.contents["T1"] = "stored one";
    return f;
}
int Count(const QStringList& calls, const QString& what) { return static_cast<int>(calls.count(what)); }
} // namespace

TEST(TopicContents, PendingContentsAndReadThrough)
{
    ContentWorld w;
    w.OpenWith(WithTwoTopics());
    TMlrTopics& t = *w.topics;

    // Read through to the server every time while nothing is pending.
    TMlrTopicContent c = t.GetTopicContent("T1");
    EXPECT_EQ(c.State, TMlrContentState::Content);
    EXPECT_EQ(c.Content, "stored one");
    t.GetTopicContent("T1");
    EXPECT_EQ(Count(w.server->calls, "GetTopicContent"), 2);
    c = t.GetTopicContent("T2");
    EXPECT_EQ(c.State, TMlrContentState::Content) << "no stored content is an empty content";
    EXPECT_TRUE(c.Content.isEmpty());
    EXPECT_EQ(t.GetTopicContent("MISSING").State, TMlrContentState::None);

    // Pending contents answer without the server; the second setting wins; empty is ignored.
    w.server->calls.clear();
    t.SetTopicContent("T1", "first");
    t.SetTopicContent("T1", "second");
    t.SetTopicContent("T1", QByteArray());
    t.SetTopicContent("MISSING", "nobody");
    QByteArray mine = "mine";
    t.SetTopicContent("T2", mine);
    mine[0] = 'X';
    EXPECT_EQ(t.GetTopicContent("T1").Content, "second");
    EXPECT_EQ(t.GetTopicContent("T2").Content, "mine") << "the store keeps its own copy";
    EXPECT_TRUE(w.server->calls.isEmpty());
    EXPECT_EQ(w.topicsContent->PendingCount(), 2);

    // Deleting a topic drops its pending content; the save sends each remaining one once.
    ASSERT_TRUE(t.DeleteTopic("T2"));
    EXPECT_FALSE(w.topicsContent->HasPendingContent("T2"));
    w.projects->SaveProject();
    EXPECT_EQ(Count(w.server->calls, "SetTopicContent:T1"), 1);
    EXPECT_EQ(Count(w.server->calls, "SetTopicContent:T2"), 0);
    EXPECT_EQ(w.server->Open().contents["T1"], "second");
    EXPECT_EQ(w.topicsContent->PendingCount(), 0);

    // Closing without saving discards; reopening shows what was stored.
    t.SetTopicContent("T1", "unsaved");
    const QString name = w.projects->GetProjectName();
    w.projects->CloseProject();
    EXPECT_EQ(w.topicsContent->PendingCount(), 0);
    w.projects->OpenProject(name, false);
    EXPECT_EQ(t.GetTopicContent("T1").Content, "second");
}

TEST(TopicContents, AFailedReadIsNoEmptyContent)
{
    ContentWorld w;
    w.OpenWith(WithTwoTopics());
    w.server->fail = [](const QString& op) { return op == "GetTopicContent"; };
    const TMlrTopicContent c = w.topics->GetTopicContent("T1");
    EXPECT_EQ(c.State, TMlrContentState::ReadFailed);
    EXPECT_FALSE(c.HasContent());
    ASSERT_EQ(w.notification->history.size(), 1);
    const auto& n = w.notification->history.first();
    EXPECT_EQ(n.Msg, "An error occurred while fetching the topic content from the project file. Make sure this is a valid "
                     "Manulore project: GetTopicContent failed on the server");
    EXPECT_EQ(n.DlgType, mtError);
    EXPECT_EQ(n.Buttons, MlrButton(mbOK));
    EXPECT_EQ(n.HelpCtx, -1);

    // Without a login nothing can be read either (the login told the user already).
    w.server->fail = nullptr;
    w.connection->Logout();
    w.login->accept = false;
    EXPECT_EQ(w.topicsContent->GetTopicContent("T1").State, TMlrContentState::ReadFailed);
    // ... and nothing is sent: the contents stay pending.
    w.topics->SetTopicContent("T1", "kept");
    w.topicsContent->_ApplyUpdates();
    EXPECT_EQ(w.topicsContent->PendingCount(), 1);
}

// Many contents read together answer as each topic's own read: pending ones from the store,
// stored ones from the server in answers that may stop short (asked again for the rest), no
// value for an id that no row has; a failed call fails the topics it was to read, told once.
TEST(TopicContents, ManyReadTogetherAnswerAsEachReadAlone)
{
    ContentWorld w;
    FakeProjectFile f = WithTwoTopics();
    for (const char* id : {"T3", "T4", "T5"}) {
        f.rows["topics"].push_back(TopicRow(id, ProjectTopicId, 2));
        f.contents[id] = QByteArray("stored ") + id;
    }
    w.OpenWith(f);
    TMlrTopics& t = *w.topics;
    t.SetTopicContent("T4", "pending four");
    const QStringList ids{"T1", "MISSING", "T2", "T4", "T3", "", "T5", "T1"};
    std::vector<TMlrTopicContent> alone;
    for (const QString& id : ids)
        alone.push_back(t.GetTopicContent(id));
    w.server->calls.clear();
    const std::vector<TMlrTopicContent> together = t.GetTopicContents(ids);
    ASSERT_EQ(together.size(), alone.size());
    for (size_t i = 0; i < alone.size(); ++i) {
        EXPECT_EQ(together[i].State, alone[i].State) << i;
        EXPECT_EQ(together[i].Content, alone[i].Content) << i;
    }
    // T1, T2, T3, T5, T1 from the server, two an answer.
    EXPECT_EQ(Count(w.server->calls, "GetTopicContents"), 3);
    EXPECT_EQ(Count(w.server->calls, "GetTopicContent"), 0);

    w.server->fail = [](const QString& op) { return op == "GetTopicContents"; };
    const std::vector<TMlrTopicContent> failed = t.GetTopicContents({"T1", "T4", "MISSING", "T3"});
    ASSERT_EQ(failed.size(), 4u);
    EXPECT_EQ(failed[0].State, TMlrContentState::ReadFailed);
    EXPECT_EQ(failed[1].Content, "pending four");
    EXPECT_EQ(failed[2].State, TMlrContentState::None);
    EXPECT_EQ(failed[3].State, TMlrContentState::ReadFailed);
    EXPECT_EQ(w.notification->history.size(), 1);
}
