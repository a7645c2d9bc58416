// The server host under many clients and hostile ones: connections that vanish before
// their handshake, a flood of wrong logins, silent connections, and a project held by two
// sessions at once, whose locks stay until the last one leaves, however it leaves.
#include "tests/app/mlr5srv/ServerHostFixture.h"

#include "libs/data/contract/MlrProjectContract.h"
#include "libs/platform/rpc/RpcCodec.h"
#include "libs/platform/rpc/RpcServer.h"
#include "libs/platform/rpc/tcp/ChannelTCP.h"
#include "libs/platform/rpc/tcp/RpcFrames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpSocket>

#include <functional>

using namespace mlrtest;
using mlr::rpc::ChannelTCP;

namespace {

using Client = HostClient;

class HostileClients : public HostFixture {};

} // namespace

TEST_F(HostileClients, ConnectionsThatCloseBeforeTheirHandshakeNeverStopTheHost)
{
    Start();
    for (int i = 0; i < 40; ++i) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), host.port);
        ASSERT_TRUE(s.waitForConnected(5000)) << i;
        s.abort();
    }
    // A handshake that fails (plain bytes where TLS is spoken) is dropped as well.
    for (int i = 0; i < 5; ++i) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), host.port);
        ASSERT_TRUE(s.waitForConnected(5000));
        s.write("GET / HTTP/1.0\r\n\r\n");
        s.waitForBytesWritten(1000);
        s.waitForDisconnected(3000);
    }
    QElapsedTimer t;
    t.start();
    Client c(host.port, host.Fingerprint());
    EXPECT_TRUE(c.LogIn());
    EXPECT_LT(t.elapsed(), 2000) << host.ReadLog().toStdString();
}

TEST_F(HostileClients, WrongLoginsPipelinedOnOneConnectionCostAnotherClientNoTime)
{
    Start();
    Client b(host.port, host.Fingerprint());
    ASSERT_TRUE(b.LogIn());
    auto flood = RawTls(host.port);
    QByteArray frames;
    const QUuid floodId = QUuid::createUuid();
    for (int i = 0; i < 40; ++i)
        frames += LoginFrame(floodId, QStringLiteral("wrong %1").arg(i));
    flood->write(frames);
    ASSERT_TRUE(flood->waitForBytesWritten(5000));
    // The host has the flood in hand (at least its first login checked) ...
    ASSERT_TRUE(WaitFor([&] { return Count(host.ReadLog(), QStringLiteral("login of \"author\" refused")) >= 1; }, 10000))
        << host.log.toStdString();
    // ... and the other client's calls are answered at once, several times over.
    ExpectAnsweredAtOnce(b);
    // Failures slow the next logins of that address down: fewer than all forty were
    // checked by now.
    EXPECT_LT(Count(host.ReadLog(), QStringLiteral("login of \"author\" refused")), 40) << host.log.toStdString();
}

TEST_F(HostileClients, ManySmallFramesBeforeALoginCloseTheConnection)
{
    Start();
    auto s = RawTls(host.port);
    QByteArray frames;
    const QUuid id = QUuid::createUuid();
    while (frames.size() < 80 * 1024)
        frames += LoginFrame(id, QStringLiteral("wrong"));
    s->write(frames);
    s->waitForBytesWritten(5000);
    EXPECT_TRUE(WaitFor([&] {
        s->waitForReadyRead(50);
        s->readAll();
        return s->state() == QAbstractSocket::UnconnectedState;
    }, 10000));
    EXPECT_TRUE(LogShows(host, QStringLiteral("too many bytes before a login"))) << host.log.toStdString();
}

TEST_F(HostileClients, SilentConnectionsAreClosedAtTheirDeadlines)
{
    Start(QStringLiteral("IdleTimeout=1.5\nHandshakeTimeout=1\n"));
    // Through the handshake, then nothing.
    auto silent = RawTls(host.port);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(silent->state() == QAbstractSocket::ConnectedState);
    EXPECT_TRUE(silent->waitForDisconnected(10000) || silent->state() == QAbstractSocket::UnconnectedState);
    EXPECT_GE(t.elapsed(), 1000);
    EXPECT_LT(t.elapsed(), 8000);
    // Not even a handshake.
    QTcpSocket plain;
    plain.connectToHost(QStringLiteral("127.0.0.1"), host.port);
    ASSERT_TRUE(plain.waitForConnected(5000));
    t.restart();
    EXPECT_TRUE(plain.waitForDisconnected(10000) || plain.state() == QAbstractSocket::UnconnectedState);
    EXPECT_LT(t.elapsed(), 8000);
    EXPECT_TRUE(LogShows(host, QStringLiteral("nothing was sent before a login"))) << host.log.toStdString();
    EXPECT_TRUE(LogShows(host, QStringLiteral("the TLS handshake did not end in time"))) << host.log.toStdString();
    // A client that logs in is not closed for being quiet afterwards.
    Client c(host.port, host.Fingerprint());
    ASSERT_TRUE(c.LogIn());
    QThread::msleep(2500);
    EXPECT_NO_THROW(c.mlr5.GetDbVersion());
}

TEST_F(HostileClients, ConnectionsPerAddressAreLimitedAndAnotherOneIsToldWhy)
{
    // The default: 32 connections, and the 33rd is told why.
    Start();
    std::vector<std::unique_ptr<QSslSocket>> open;
    for (int i = 0; i < 32; ++i)
        open.push_back(RawTls(host.port));
    // Below the channel: the reason comes as the first frame, before anything was sent.
    auto extra = RawTls(host.port);
    QByteArray bytes;
    std::optional<QByteArray> frame;
    ASSERT_TRUE(WaitFor([&] {
        extra->waitForReadyRead(50);
        bytes += extra->readAll();
        frame = mlr::rpc::TakeFrame(bytes);
        return frame.has_value();
    }, 5000));
    const auto reason = mlr::rpc::RefusalReason(*frame);
    ASSERT_TRUE(reason.has_value());
    EXPECT_EQ(*reason, QStringLiteral("The server serves at most 32 connections from one address, and 32 are open from "
                                      "127.0.0.1: close one of them, or ask the server's administrator to raise "
                                      "MaxConnectionsPerAddress."));
    EXPECT_TRUE(WaitFor([&] {
        extra->waitForReadyRead(50);
        return extra->state() == QAbstractSocket::UnconnectedState;
    }, 10000));
    // The program's own client fails its login with that text, not with a closed connection.
    Client refused(host.port, host.Fingerprint());
    try {
        refused.LogIn();
        ADD_FAILURE() << "a 33rd connection logged in";
    } catch (const mlr::rpc::ESocketError& e) {
        EXPECT_EQ(e.ErrorCode(), mlr::rpc::ESocketError::ConnectionAborted);
        EXPECT_EQ(e.Message(), *reason);
    }
    EXPECT_EQ(refused.failures, 1);
    EXPECT_FALSE(refused.channel.Active());
    EXPECT_TRUE(LogShows(host, QStringLiteral("32 connections from that address are open"))) << host.log.toStdString();
    open.clear();
    EXPECT_TRUE(WaitFor([&] { return Count(host.ReadLog(), QStringLiteral("connection closed")) >= 32; }, 5000));
    Client c(host.port, host.Fingerprint());
    EXPECT_TRUE(c.LogIn());
}

// Two sessions on one project: whichever way the first leaves, the project stays locked
// (an outside `flock -n` on the project file is refused) and the second still saves; once
// the second leaves too, the lock is free.
TEST_F(HostileClients, AProjectStaysLockedUntilTheLastSessionLeavesWhicheverWay)
{
    Start();
    const QString project = host.projects + QStringLiteral("/p.mlr");
    {
        Client maker(host.port, host.Fingerprint());
        ASSERT_TRUE(maker.LogIn());
        ASSERT_FALSE(maker.mlr5.NewProject(QStringLiteral("p.mlr")).isEmpty());
        maker.mlr5.CloseProject();
    }
    ASSERT_TRUE(WaitFor([&] { return FlockFree(project); }, 5000));
    const std::pair<const char*, std::function<void(std::unique_ptr<Client>&)>> ways[] = {
        {"close", [](std::unique_ptr<Client>& c) { EXPECT_TRUE(c->mlr5.CloseProject()); }},
        {"disconnect", [](std::unique_ptr<Client>& c) { c.reset(); }},
        {"logout", [](std::unique_ptr<Client>& c) { c->login.Logout(); }},
        {"migrate the folder", [](std::unique_ptr<Client>& c) { EXPECT_FALSE(c->mlr5.MigrateDirectory(QStringLiteral(".")).isEmpty()); }},
    };
    for (const auto& [way, leave] : ways) {
        SCOPED_TRACE(way);
        auto first = std::make_unique<Client>(host.port, host.Fingerprint());
        Client second(host.port, host.Fingerprint());
        ASSERT_TRUE(first->LogIn() && second.LogIn());
        ASSERT_FALSE(first->mlr5.OpenProject(QStringLiteral("p.mlr"), false).isEmpty());
        ASSERT_FALSE(second.mlr5.OpenProject(QStringLiteral("p.mlr"), false).isEmpty());
        WaitFor([] { return false; }, 300);  // the host's log read up to now
        const int closedBefore = Count(host.ReadLog(), QStringLiteral("connection closed"));
        leave(first);
        if (!first)
            ASSERT_TRUE(WaitFor([&] { return Count(host.ReadLog(), QStringLiteral("connection closed")) > closedBefore; }, 5000));
        EXPECT_FALSE(FlockFree(project));
        EXPECT_FALSE(FlockFree(host.projects + QStringLiteral("/p.lck")));
        EXPECT_TRUE(second.mlr5.SetTopicContent(QStringLiteral("923BBCA384CB4BD1B935C8C7AA8AB7CC"), QByteArray(way)));
        EXPECT_EQ(second.mlr5.GetTopicContent(QStringLiteral("923BBCA384CB4BD1B935C8C7AA8AB7CC")), QByteArray(way));
        EXPECT_TRUE(second.mlr5.CloseProject());
        EXPECT_TRUE(WaitFor([&] { return FlockFree(project); }, 5000));
        EXPECT_FALSE(QFile::exists(host.projects + QStringLiteral("/p.lck")));
    }
}

TEST_F(HostileClients, ALogoutThenLeavingReleasesTheLock)
{
    Start();
    const QString project = host.projects + QStringLiteral("/p.mlr");
    {
        Client c(host.port, host.Fingerprint());
        ASSERT_TRUE(c.LogIn());
        ASSERT_FALSE(c.mlr5.NewProject(QStringLiteral("p.mlr")).isEmpty());
        EXPECT_FALSE(FlockFree(project));
        c.login.Logout();
        EXPECT_TRUE(WaitFor([&] { return FlockFree(project); }, 5000));
    }
    // Gone as well: nothing is left to release, and the project opens again.
    EXPECT_TRUE(WaitFor([&] { return FlockFree(project); }, 5000));
    Client d(host.port, host.Fingerprint());
    ASSERT_TRUE(d.LogIn());
    EXPECT_FALSE(d.mlr5.OpenProject(QStringLiteral("p.mlr"), false).isEmpty());
    WaitFor([] { return false; }, 300);
    EXPECT_FALSE(host.ReadLog().contains(QStringLiteral("ESessionNotFound"))) << host.log.toStdString();
}

TEST_F(HostileClients, ListProjectsListsOnlyWhatOpenProjectOpens)
{
    Start();
    Client c(host.port, host.Fingerprint());
    ASSERT_TRUE(c.LogIn());
    ASSERT_FALSE(c.mlr5.NewProject(QStringLiteral("in.mlr")).isEmpty());
    c.mlr5.CloseProject();
    // A project outside the folder, and a link to it inside.
    const QString outside = host.dir.filePath(QStringLiteral("outside.mlr"));
    ASSERT_TRUE(QFile::copy(host.projects + QStringLiteral("/in.mlr"), outside));
    ASSERT_TRUE(QFile::link(outside, host.projects + QStringLiteral("/link.mlr")));
    ASSERT_TRUE(QFile::link(QStringLiteral("in.mlr"), host.projects + QStringLiteral("/inner-link.mlr")));
    QStringList names;
    for (const auto& p : c.mlr5.ListProjects())
        names << p.FileName;
    EXPECT_EQ(names, (QStringList{QStringLiteral("in.mlr"), QStringLiteral("inner-link.mlr")}));
    for (const QString& n : names) {
        EXPECT_FALSE(c.mlr5.OpenProject(n, false).isEmpty()) << n.toStdString();
        c.mlr5.CloseProject();
    }
    EXPECT_THROW(c.mlr5.OpenProject(QStringLiteral("link.mlr"), false), std::exception);
}
