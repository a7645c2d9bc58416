/*
 * Checks how a message is handed to registered forms and frames, either at once or through Qt's
 * event queue. The receivers append to one common log, so its order shows the order of delivery
 * across all of them. Registration is state shared by the whole process, so each test starts from
 * empty lists only because the fixture clears them.
 */
#include "libs/core/MlrWindowMessages.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

using namespace mlr;

namespace {

constexpr int WM_TEST = WM_APP + 51;

// Records the messages it gets in a shared log.
class Receiver : public QObject {
public:
    Receiver(QString name, QStringList& log) : m_name(std::move(name)), m_log(log) {}
    std::function<void()> onMessage;

protected:
    // From gives null for an event that isn't this message, and such events are ignored. The log
    // line is written before the callback runs, so a callback may destroy other receivers.
    void customEvent(QEvent* e) override
    {
        if (auto* m = TMlrMessageEvent::From(e, WM_TEST)) {
            m_log << QStringLiteral("%1:%2:%3:%4").arg(m_name).arg(m->WParam()).arg(m->LParam()).arg(m->Payload().toString());
            if (onMessage)
                onMessage();
        }
    }

private:
    QString m_name;
    QStringList& m_log;
};

class Broadcast : public ::testing::Test {
protected:
    // The receivers are locals of the tests, so their registration must not outlast them.
    void TearDown() override { ClearFormsAndFrames(); }
    QStringList log;
};

} // namespace

TEST_F(Broadcast, SendReachesFormsInCreationOrderThenFrames)
{
    Receiver formA(QStringLiteral("A"), log), formB(QStringLiteral("B"), log);
    Receiver frame1(QStringLiteral("f1"), log), frame2(QStringLiteral("f2"), log);
    RegisterForm(&formA);
    RegisterFrame(&frame2);
    RegisterForm(&formB);
    RegisterFrame(&frame1);
    RegisterFrame(&frame2);  // already there: stays in its place
    RegisterFrame(nullptr);  // nothing
    SendMessageToFormsAndFrames(WM_TEST, 1, 2, nullptr, nullptr, QStringLiteral("p"));
    EXPECT_EQ(log, (QStringList{"A:1:2:p", "B:1:2:p", "f2:1:2:p", "f1:1:2:p"}));

    log.clear();
    // The two receivers passed here are left out; the others keep their order.
    SendMessageToFormsAndFrames(WM_TEST, 3, 4, &formA, &frame1);
    EXPECT_EQ(log, (QStringList{"B:3:4:", "f2:3:4:"}));

    log.clear();
    // True takes the frame off the list.
    RegisterFrame(&frame2, true);
    SendMessageToFormsAndFrames(WM_TEST, 5, 6);
    EXPECT_EQ(log, (QStringList{"A:5:6:", "B:5:6:", "f1:5:6:"}));
}

TEST_F(Broadcast, DestroyedReceiversAreSkipped)
{
    auto gone = std::make_unique<Receiver>(QStringLiteral("gone"), log);
    auto later = std::make_unique<Receiver>(QStringLiteral("later"), log);
    Receiver first(QStringLiteral("first"), log);
    RegisterForm(&first);
    RegisterForm(gone.get());
    RegisterFrame(later.get());
    // Destroyed while still registered, before anything is sent.
    gone.reset();
    // A receiver that destroys a later one while handling the message.
    first.onMessage = [&] { later.reset(); };
    SendMessageToFormsAndFrames(WM_TEST, 0, 0);
    EXPECT_EQ(log, (QStringList{"first:0:0:"}));
}

TEST_F(Broadcast, PostArrivesWithTheEventLoop)
{
    Receiver form(QStringLiteral("F"), log), frame(QStringLiteral("f"), log);
    RegisterForm(&form);
    RegisterFrame(&frame);
    PostMessageToFormsAndFrames(WM_TEST, 7, 8);
    EXPECT_TRUE(log.isEmpty());
    // Delivers the queued events right here, without a running event loop.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(log, (QStringList{"F:7:8:", "f:7:8:"}));
}
