// The contract's exceptions and structures across the message layer (in process).
#include "libs/data/contract/MlrLocalCredentials.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/platform/rpc/RpcCodec.h"

#include <gtest/gtest.h>

using namespace mlr;
using namespace mlr::contract;

namespace {

// Runs the contract's proxies against a dispatcher in the same process, with no library loaded. A
// proxy call goes through the client to this channel, which hands the request bytes to
// Dispatcher::Process and returns the answer bytes, so calls are still fully encoded and decoded.
// The tests register their own handlers and check what arrives on each side: exception classes and
// their fields, parameter names, and results. The event and credential tests need no dispatcher
// and call the contract functions directly.
class Loopback : public rpc::IChannel {
public:
    explicit Loopback(rpc::Dispatcher& d) : m_d(d) {}
    QByteArray Dispatch(const QByteArray& request) override { return m_d.Process(request); }

private:
    // Held by reference, so the dispatcher must outlive the channel. The tests declare the
    // dispatcher first for that reason.
    rpc::Dispatcher& m_d;
};

TEST(Contract, ServerExceptionsArriveAsTheirOwnClassesWithTheirFields)
{
    rpc::Dispatcher d(LibraryName);
    d.AddService(SvcMlr5Name, false);
    // The handler captures this by reference, so setting it before a call selects what that call
    // throws.
    int which = 0;
    d.AddOperation(SvcMlr5Name, QStringLiteral("OpenProject"), [&](rpc::CallContext&) {
        switch (which) {
        case 0: throw EMlrProjectIsTooOldException(QStringLiteral("too old, use 3.9"), 3);
        case 1: throw EMlrProjectIsLockedException(QStringLiteral("locked"));
        case 2: throw mlr::Exception(QStringLiteral("plain"));
        default: throw std::runtime_error("runtime");
        }
    });
    Loopback channel(d);
    rpc::Client client(channel, LibraryName, &ContractExceptions());
    Tu_Svr_SvcMlr5_Proxy proxy(client);

    which = 0;
    try {
        proxy.OpenProject(QStringLiteral("/p.mlr"), false);
        // Reached only if the call returned normally, which would mean the server's exception was
        // lost.
        FAIL();
    } catch (const EMlrProjectIsTooOldException& e) {
        // The number travels as a field beside the message, so it must be 3 although the text
        // speaks of 3.9.
        EXPECT_EQ(e.VersionToUseToMigrate(), 3);
        EXPECT_EQ(e.Message(), "too old, use 3.9");
    }
    which = 1;
    EXPECT_THROW(proxy.OpenProject(QString(), false), EMlrProjectIsLockedException);
    which = 1;
    // The same exception as before, now caught through its base class, so callers can handle
    // server errors as a group.
    EXPECT_THROW(proxy.OpenProject(QString(), false), EMlrServerException);  // its base
    // Neither exception is a contract class. Both arrive as ERemoteException under the class name
    // "Exception" with their text kept, and for std::runtime_error that text is what().
    for (int w : {2, 3}) {
        which = w;
        try {
            proxy.OpenProject(QString(), false);
            FAIL();
        } catch (const rpc::ERemoteException& e) {
            EXPECT_EQ(e.ClassName(), "Exception");
            EXPECT_EQ(e.Message(), w == 2 ? "plain" : "runtime");
        }
    }
}

TEST(Contract, ParametersTravelUnderTheirContractNames)
{
    rpc::Dispatcher d(LibraryName);
    d.AddService(SvcMlr5Name, false);
    // Collects the parameter names of each request as the server sees them, one list per call.
    std::vector<QStringList> seen;
    d.AddOperation(SvcMlr5Name, QStringLiteral("GetLibraryItemsWithSameContent"), [&](rpc::CallContext& c) {
        QStringList names;
        for (const auto& p : c.request.params)
            names << p.name;
        seen.push_back(names);
        // Sends the received list back as the result, so the proxy's return value shows that the
        // contents survived both directions. The spelling anExclustionList is the name on the
        // wire; changing it on one side only would make Get fail.
        c.response.Add(QStringLiteral("Result"), rpc::Value::StringArray(c.request.Get(QStringLiteral("anExclustionList")).AsStringList()));
    });
    d.AddOperation(SvcMlr5Name, QStringLiteral("ListProjects"), [&](rpc::CallContext& c) {
        c.response.Add(QStringLiteral("Result"), ProjectInfoArrayToValue({{QStringLiteral("/a.mlr")}, {QString::fromUtf8(u8"/\u00E9.mlr")}}));
    });
    Loopback channel(d);
    rpc::Client client(channel, LibraryName, &ContractExceptions());
    Tu_Svr_SvcMlr5_Proxy proxy(client);
    // An empty exclusion list is still sent.
    EXPECT_TRUE(proxy.GetLibraryItemsWithSameContent(QStringLiteral("ID"), {}).isEmpty());
    EXPECT_EQ(proxy.GetLibraryItemsWithSameContent(QStringLiteral("ID"), {"A", "B"}), (QStringList{"A", "B"}));
    ASSERT_EQ(seen.size(), 2u);
    // seen[0] belongs to the call with the empty list, and it must still carry both names, in this
    // order.
    EXPECT_EQ(seen[0], (QStringList{"anItemId", "anExclustionList"}));
    const AMlrProjectInfo projects = proxy.ListProjects();
    ASSERT_EQ(projects.size(), 2u);
    // The second name has a non-ASCII letter, to show that paths keep their characters on the way.
    EXPECT_EQ(projects[1].FileName, QString::fromUtf8(u8"/\u00E9.mlr"));
}

TEST(Contract, DataUpdateEventReachesItsReceiver)
{
    struct Receiver : IDataUpdateEvent {
        QString table;
        void OnDataUpdate(const QString& TableName) override { table = TableName; }
    } r;
    const QUuid sender = QUuid::createUuid();
    // Encoding and decoding first makes the receiver work on what would really arrive, with the
    // sender carried as the client id.
    const rpc::Message event = rpc::Decode(rpc::Encode(DataUpdateEventMessage(sender, QStringLiteral("topics")), false));
    EXPECT_EQ(event.clientId, sender);
    InvokeDataUpdateEvent(event, r);
    EXPECT_EQ(r.table, "topics");
    // Only the name differs from the event that was just accepted, so the refusal must come from
    // the name.
    rpc::Message other = event;
    other.name = QStringLiteral("OnSomethingElse");
    EXPECT_THROW(InvokeDataUpdateEvent(other, r), rpc::ERpcMessageError);
}

TEST(Contract, CredentialsCompareExactly)
{
    // Covers a difference in case, a trailing space, an empty string against a filled one, and an
    // accented letter (the two bytes C3 A9) against its plain form. None of these may count as
    // equal.
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {{"secret", "secret", true}, {"secret", "Secret", false}, {"secret", "secret ", false},
                 {"", "", true}, {"", "x", false}, {"\xC3\xA9", "e", false}};
    for (const auto& c : cases)
        EXPECT_EQ(CredentialsEqual(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.equal) << c.a << "|" << c.b;
}

} // namespace
