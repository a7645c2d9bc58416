#include "libs/core/TMlrCliServiceEvents.h"
#include "libs/common/MlrException.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>

using mlr::events::Connection;
using mlr::events::Event;

TEST(MlrEvent, HandlersRunInSubscriptionOrderWithTheArguments)
{
    Event<QString, int> ev;
    QStringList calls;
    std::vector<Connection> keep;
    for (int i = 0; i < 5; ++i)
        keep.push_back(ev.Subscribe([&calls, i](QString s, int n) { calls << QStringLiteral("%1:%2:%3").arg(i).arg(s).arg(n); }));
    ev.Invoke(QStringLiteral("x"), 7);
    EXPECT_EQ(calls, (QStringList{"0:x:7", "1:x:7", "2:x:7", "3:x:7", "4:x:7"}));

    Event<> none;
    EXPECT_NO_THROW(none.Invoke()); // nobody listens: nothing happens
}

TEST(MlrEvent, AnExceptionInAHandlerReachesTheFirer)
{
    Event<> ev;
    int after = 0;
    auto a = ev.Subscribe([] { throw mlr::EFileError(QStringLiteral("disk full")); });
    auto b = ev.Subscribe([&] { ++after; });
    try {
        ev.Invoke();
        FAIL() << "no exception";
    } catch (const mlr::EFileError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("disk full"));
    }
    EXPECT_EQ(after, 0);
}

TEST(MlrEvent, ADestroyedSubscriberIsNeverCalled)
{
    Event<int> ev;
    int calls = 0;
    {
        Connection c = ev.Subscribe([&](int) { ++calls; });
        ev.Invoke(1);
    }
    auto owner = std::make_unique<QObject>();
    ev.Subscribe(owner.get(), [&](int) { ++calls; });
    ev.Invoke(2);
    owner.reset();
    ev.Invoke(3);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ev.HandlerCount(), 0u);

    // A connection that outlives its event does no harm.
    auto ev2 = std::make_unique<Event<>>();
    Connection late = ev2->Subscribe([] {});
    ev2.reset();
    EXPECT_FALSE(late.IsConnected());
}

TEST(MlrEvent, ChangesDuringAFiring)
{
    Event<> ev;
    QStringList calls;
    Connection second;
    Connection added;
    auto first = ev.Subscribe([&] {
        calls << "first";
        second.Disconnect(); // not called any more in this firing
        if (!added.IsConnected())
            added = ev.Subscribe([&] { calls << "added"; }); // from the next firing on
    });
    second = ev.Subscribe([&] { calls << "second"; });
    ev.Invoke();
    ev.Invoke();
    EXPECT_EQ(calls, (QStringList{"first", "first", "added"}));

    // A lone handler (fired without a copy of the list) that adds one and then leaves: the
    // one added waits for the next firing, and the leaving handler's own state (the text it
    // holds) is still there for the rest of its run.
    Event<> lone;
    calls.clear();
    Connection self;
    Connection joined;
    self = lone.Subscribe([&, text = QStringLiteral("lone")] {
        joined = lone.Subscribe([&] { calls << "joined"; });
        self.Disconnect();
        calls << text;
    });
    lone.Invoke();
    lone.Invoke();
    EXPECT_EQ(calls, (QStringList{"lone", "joined"}));
}

TEST(EventsService, VarEventLetsAHandlerAnswerAndStaysEmptyWithoutOne)
{
    TMlrCliServiceEvents svc;
    QObject* editor = nullptr;
    svc.OnTopicEditorRvEditorNeeded().Invoke(editor);
    EXPECT_EQ(editor, nullptr);

    QObject control;
    auto c = svc.OnTopicEditorRvEditorNeeded().Subscribe([&](QObject*& out) { out = &control; });
    svc.OnTopicEditorRvEditorNeeded().Invoke(editor);
    EXPECT_EQ(editor, &control);

    QString id;
    int oldKind = -1, newKind = -1;
    auto h = svc.OnTopicHeaderKindChanged().Subscribe([&](QString t, int o, int n) { id = t; oldKind = o; newKind = n; });
    svc.OnTopicHeaderKindChanged().Invoke(QStringLiteral("T1"), 0, 2);
    EXPECT_EQ(id, QStringLiteral("T1"));
    EXPECT_EQ(oldKind, 0);
    EXPECT_EQ(newKind, 2);
    EXPECT_EQ(svc.ServiceName(), QStringLiteral("Events"));
}
