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
