// Values the channel can't carry: the failure names the call and the value, reaches the
// caller (and the debug log on the server side), and stays readable for a caller whose
// callee swallowed it (rpc::LastCallFailure).
#include "libs/platform/rpc/RpcClient.h"
#include "libs/platform/rpc/RpcCodec.h"
#include "libs/platform/rpc/RpcServer.h"
#include "tests/libs/server/ServerModuleSupport.h"

#include <gtest/gtest.h>

using namespace mlr;
using namespace mlr::rpc;
using mlrtest::MessageOf;

namespace {

// Deeper than the codec carries.
Value TooDeep()
{
    // The loop wraps the integer in kMaxNesting + 2 arrays: with a limit of 3 that would be 5
    // arrays around one number.
    Value v = Value::Integer(1);
    for (int i = 0; i < kMaxNesting + 2; ++i)
        v = Value::Array(QStringLiteral("x"), {v});
    return v;
}

// Stands in for a transport: each request goes straight to the given function, which can answer
// with garbage or pass it to a Dispatcher in the same process.
class FixedChannel : public IChannel {
public:
    explicit FixedChannel(std::function<QByteArray(const QByteArray&)> answer) : m_answer(std::move(answer)) {}
    QByteArray Dispatch(const QByteArray& request) override { return m_answer(request); }

private:
    std::function<QByteArray(const QByteArray&)> m_answer;
};

} // namespace

// Covers both directions on the client: a request that fails to encode, then an answer that fails
// to decode. Each time the stored failure must equal the message the caller caught.
TEST(RpcFailures, ARequestOrAnswerThatCantBeCarriedNamesTheCallAndTheValue)
{
    // The stored failure outlives a call, so one left by an earlier test is cleared first.
    ClearLastCallFailure();
    // Set when the channel is reached, which tells a failed encoding from a failed answer.
    bool sent = false;
    FixedChannel garbage([&](const QByteArray&) {
        sent = true;
        return QByteArray("not a message");
    });
    Client client(garbage, QStringLiteral("Lib"));
    QString m = MessageOf([&] { client.Call(QStringLiteral("Svc"), QStringLiteral("Op"), {{QStringLiteral("p"), TooDeep()}}); });
    EXPECT_FALSE(sent) << "nothing is sent of a request that can't be encoded";
    EXPECT_EQ(m, QStringLiteral("The call Svc.Op can't be sent: Values nest too deeply to be sent (\"p\" of Op)"));
    EXPECT_EQ(LastCallFailure(), m);

    // Without parameters the request encodes well, so this time the channel's garbage is what
    // fails.
    m = MessageOf([&] { client.Call(QStringLiteral("Svc"), QStringLiteral("Other"), {}); });
    EXPECT_TRUE(m.startsWith(QStringLiteral("The answer to Svc.Other can't be read: Malformed message"))) << m.toStdString();
    EXPECT_EQ(LastCallFailure(), m);
    ClearLastCallFailure();
    EXPECT_TRUE(LastCallFailure().isEmpty());
}

// The handler itself succeeds and the encoding of its answer fails afterwards, on the server. The
// caller still gets a reason that names the call and the value.
TEST(RpcFailures, AnAnswerThatCantBeSentReachesTheCallerAndTheLog)
{
    Dispatcher server(QStringLiteral("Lib"));
    server.AddService(QStringLiteral("Svc"), false);
    server.AddOperation(QStringLiteral("Svc"), QStringLiteral("Deep"),
                        [](CallContext& c) { c.response.Add(QStringLiteral("Result"), TooDeep()); });
    QStringList logged;
    server.onException = [&](const QString& where, const std::exception& e) {
        logged << where + QStringLiteral(": ") + ExceptionMessage(e);
        throw std::runtime_error("the log itself fails");  // never costs the caller the reason
    };
    FixedChannel channel([&](const QByteArray& request) { return server.Process(request); });
    Client client(channel, QStringLiteral("Lib"));
    const QString m = MessageOf([&] { client.Call(QStringLiteral("Svc"), QStringLiteral("Deep"), {}); });
    // The value is placed in DeepResponse, the operation's name with Response added.
    EXPECT_EQ(m, QStringLiteral("The answer to Svc.Deep can't be sent: Values nest too deeply to be sent (\"Result\" of DeepResponse)"));
    // Comparing the whole list also proves that the failure was logged exactly once, with the text
    // the caller got.
    EXPECT_EQ(logged, QStringList{QStringLiteral("Svc.Deep: ") + m});

    // A failing log doesn't turn a handler's failure into an unknown error either.
    server.AddOperation(QStringLiteral("Svc"), QStringLiteral("Fails"),
                        [](CallContext&) { throw mlr::Exception(QStringLiteral("the real reason")); });
    EXPECT_EQ(MessageOf([&] { client.Call(QStringLiteral("Svc"), QStringLiteral("Fails"), {}); }), QStringLiteral("the real reason"));
}
