// The server host as a client meets it: TLS with a certificate made for the run, its own
// credentials, the projects folder as the only place a client can name, a session per
// connection whose project is closed when the connection goes, data-update events to the
// other sessions, and the socket failures the client tells the user about.
#include "tests/app/mlr5srv/ServerHostFixture.h"

#include "libs/data/contract/MlrProjectContract.h"
#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/dataset/DataStreams.h"
#include "libs/platform/rpc/RpcCodec.h"
#include "libs/platform/rpc/RpcServer.h"
#include "libs/platform/rpc/tcp/ChannelTCP.h"
#include "libs/platform/rpc/tcp/RpcFrames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <sys/stat.h>

using namespace mlrtest;
using mlr::rpc::ChannelTCP;
using mlr::rpc::ESocketError;

namespace {

using Client = HostClient;

// Runs this thread's event loop for at least ms milliseconds, so socket signals and the clients'
// event callbacks are delivered. A plain sleep would leave them queued. processEvents returns
// early when nothing is pending, so an idle wait goes round the loop again and again until the
// time is up.
void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class ServerHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Configure comes before Start, because a host without credentials exits with code 1
        // instead of serving. The fatal assertion keeps the test body from running against a host
        // that never came up.
        host.Configure();
        ASSERT_TRUE(host.Start()) << host.log.toStdString();
    }
    // gtest builds a new fixture for each test, so each one has its own host and may kill it or
    // leave projects behind.
    ServerHost host;
};

} // namespace

TEST(ServerHostStart, RefusesWithoutCredentialsAndShowsUsage)
{
    ServerHost host;
    host.Configure(false);
    EXPECT_FALSE(host.Start());
    // The exit code means something only once the process has ended, so the test waits for that,
    // up to 10 s.
    host.process->waitForFinished(10000);
    EXPECT_EQ(host.process->exitCode(), 1);
    EXPECT_TRUE(host.ReadLog().contains(QStringLiteral("-set-credentials"))) << host.log.toStdString();

    // Help is an answer and an unknown option is an error: the first goes to standard output with
    // exit code 0, the second to standard error with exit code 1. Scripts can rely on both.
    const auto help = RunProgram(BinPath(QStringLiteral("mlr5srv")), {QStringLiteral("-h")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: mlr5srv"));
    const auto bad = RunProgram(BinPath(QStringLiteral("mlr5srv")), {QStringLiteral("-nonsense")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains("Invalid option \"-nonsense\"")) << bad.err.toStdString();
}

TEST(ServerHostStart, StoresOnlyASaltedHashInAPrivateFile)
{
    ServerHost host;
    host.Configure();
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(host.settings).constData(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QByteArray text = ReadFile(host.settings);
    EXPECT_FALSE(text.contains(ServerHost::Password.toUtf8()));
    EXPECT_TRUE(text.contains("Salt=")) << text.toStdString();
    EXPECT_TRUE(text.contains("Hash=")) << text.toStdString();
    // The hash is PBKDF2-HMAC-SHA256 of the password as another implementation computes it.
    QSettings ini(host.settings, QSettings::IniFormat);
    // The salt is stored as hex text and the iteration count as a number beside it. Both are read
    // back from the file, so this check still holds if the host changes its iteration count.
    const QString salt = ini.value(QStringLiteral("Credentials/Salt")).toString();
    const QString iterations = ini.value(QStringLiteral("Credentials/Iterations")).toString();
    // With -c the script's own arguments start at sys.argv[1], so password, salt and iterations
    // are 1, 2 and 3. A derived key of 32 bytes prints as 64 hex digits.
    const auto r = RunProgram(QStringLiteral("python3"),
                              {QStringLiteral("-c"), QStringLiteral("import hashlib,sys; print(hashlib.pbkdf2_hmac('sha256', "
                                                                    "sys.argv[1].encode(), bytes.fromhex(sys.argv[2]), "
                                                                    "int(sys.argv[3]), 32).hex())"),
                               ServerHost::Password, salt, iterations});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // trimmed() drops the newline that print adds. The comparison is case-sensitive, so the host
    // has to store the hash in lower-case hex, as Python's hex() writes it.
    EXPECT_EQ(QString::fromLatin1(r.out).trimmed(), ini.value(QStringLiteral("Credentials/Hash")).toString());
}

TEST_F(ServerHostTest, LogsInWithItsOwnCredentialsOnly)
{
    Client c(host.port, host.Fingerprint());
    // One half of the credentials is right in each attempt: first the user with a wrong password,
    // then the right password under another user name. A host that checked only one of them would
    // let one attempt through.
    EXPECT_FALSE(c.LogIn(ServerHost::User, QStringLiteral("wrong")));
    EXPECT_FALSE(c.LogIn(QStringLiteral("mlr5"), ServerHost::Password));
    // The library's own local-client credentials are no way in either.
    EXPECT_THROW(c.mlr5.ListProjects(), mlr::rpc::ESessionNotFound);
    // Two refused logins don't spoil the connection: the same client gets in with the right pair
    // and finds an empty projects folder.
    EXPECT_TRUE(c.LogIn());
    EXPECT_TRUE(c.mlr5.ListProjects().empty());
    EXPECT_FALSE(host.ReadLog().contains(ServerHost::Password)) << host.log.toStdString();
    // This looks for the bare word, so no log message may contain "wrong" in its own text either,
    // or the test fails without a password having leaked.
    EXPECT_FALSE(host.log.contains(QStringLiteral("wrong")));
}

TEST_F(ServerHostTest, ListsAndOpensTheFolderProjectsOnlyAndReleasesTheLockWhenTheClientGoes)
{
    const QString lock = host.projects + QStringLiteral("/b.lck");
    {
        Client c(host.port, host.Fingerprint());
        ASSERT_TRUE(c.LogIn());
        EXPECT_FALSE(c.mlr5.NewProject(QStringLiteral("b.mlr")).isEmpty());
        EXPECT_TRUE(c.mlr5.CloseProject());
        // The copy goes past the host, which must find files that others put into the folder.
        // Since a.mlr is made after b.mlr but expected first, the list has to be sorted by name,
        // not by age.
        QFile::copy(host.projects + QStringLiteral("/b.mlr"), host.projects + QStringLiteral("/a.mlr"));
        QFile(host.projects + QStringLiteral("/notes.txt")).open(QIODevice::WriteOnly);
        // A folder with a project's extension and a text file both have to stay out of the list,
        // so neither the extension nor being a file is enough alone.
        QDir().mkpath(host.projects + QStringLiteral("/folder.mlr"));
        QStringList names;
        for (const auto& p : c.mlr5.ListProjects())
            names << p.FileName;
        EXPECT_EQ(names, (QStringList{QStringLiteral("a.mlr"), QStringLiteral("b.mlr")}));

        EXPECT_FALSE(c.mlr5.OpenProject(QStringLiteral("b.mlr"), false).isEmpty());
        // The open project is seen from outside through its lock file: as long as the session has
        // b.mlr open, nobody else can take the lock on b.lck.
        EXPECT_FALSE(FlockFree(lock));
        // Names that leave the folder are refused before the library sees them.
        for (const QString& bad : {QStringLiteral("../x.mlr"), QStringLiteral("/etc/passwd"), QStringLiteral("sub/../../x.mlr"),
                                   QStringLiteral("")}) {
            try {
                // "sub/../../x.mlr" goes down one folder and up two, so it means the same as
                // "../x.mlr". A check that looked only at the start of the name would miss it.
                c.mlr5.OpenProject(bad, false);
                ADD_FAILURE() << bad.toStdString() << " was opened";
            } catch (const std::exception& e) {
                // Two wordings pass, because an empty name is not a path that leaves the folder
                // and can have a message of its own.
                EXPECT_TRUE(mlr::ExceptionMessage(e).contains(QStringLiteral("projects folder")) ||
                            mlr::ExceptionMessage(e).contains(QStringLiteral("no project name")))
                    << mlr::ExceptionMessage(e).toStdString();
            }
            // Deleting and copying take a name from the client too, so the same names must be
            // refused there and not just on opening.
            EXPECT_THROW(c.mlr5.DeleteProject(bad), std::exception) << bad.toStdString();
            EXPECT_THROW(c.mlr5.CopyProject(bad, false), std::exception) << bad.toStdString();
        }
        // Neither a project nor a lock file may have appeared under the name the climbing paths
        // end in. Looking for x.lck as well catches a refusal that comes only after the lock was
        // made.
        EXPECT_FALSE(QFile::exists(host.dir.filePath(QStringLiteral("x.mlr"))));
        EXPECT_FALSE(QFile::exists(host.dir.filePath(QStringLiteral("x.lck"))));
        EXPECT_TRUE(QFile::exists(QStringLiteral("/etc/passwd")));
        // Still the session's project after the refusals.
        EXPECT_FALSE(FlockFree(lock));
    }
    // The client went away without closing: the host closes the project for it.
    for (int i = 0; i < 100 && !FlockFree(lock); ++i)
        QThread::msleep(50);
    // Leaving the block destroyed the client while its project was open. The host notices in its
    // own time, so the loop above gives it up to 100 times 50 ms, 5 s in all. Sleeping will do
    // there, as no client in this process is waiting for events.
    EXPECT_TRUE(FlockFree(lock));
}

TEST_F(ServerHostTest, AConnectionCantSpeakForAnotherOnesSession)
{
    Client a(host.port, host.Fingerprint());
    ASSERT_TRUE(a.LogIn());
    ChannelTCP other;
    other.SetPort(host.port);
    other.TrustedFingerprint = host.Fingerprint();
    // This client has its own TLS connection with the right fingerprint but takes over the id of
    // a's logged-in session. The id alone must not be enough: the host has to tie a session to the
    // connection it was opened on.
    mlr::rpc::Client thief(other, mlr::contract::LibraryName, &mlr::contract::ContractExceptions(), a.client.ClientId());
    mlr::contract::Tu_Svr_SvcMlr5_Proxy svc(thief);
    try {
        svc.ListProjects();
        ADD_FAILURE() << "a second connection used the first one's session";
    } catch (const std::exception& e) {
        EXPECT_TRUE(mlr::ExceptionMessage(e).contains(QStringLiteral("another connection"))) << mlr::ExceptionMessage(e).toStdString();
    }
    // Refusing the second connection must not cost the first one its session.
    EXPECT_NO_THROW(a.mlr5.ListProjects());
}

TEST_F(ServerHostTest, AnUntrustedOrChangedCertificateIsRefusedBeforeAnythingIsSent)
{
    // Counts the wire tap calls of both refused clients below. It has to stay 0, which shows that
    // the certificate is checked before the login with its password goes out.
    int sent = 0;
    {
        // The first two characters are replaced and the rest kept, so the fingerprint has the
        // right length and is refused for its value, not its form.
        Client c(host.port, QStringLiteral("00") + host.Fingerprint().mid(2));
        c.channel.WireTap = [&](const QByteArray&, const QByteArray&) { ++sent; };
        try {
            c.LogIn();
            ADD_FAILURE() << "a changed certificate was accepted";
        } catch (const ESocketError& e) {
            // A refused certificate has a code of its own, apart from a reset or a refused
            // connection, so the user can be told what really happened.
            EXPECT_EQ(e.ErrorCode(), ESocketError::ConnectionAborted);
            EXPECT_TRUE(e.Message().contains(QStringLiteral("certificate has changed"))) << e.Message().toStdString();
        }
        EXPECT_FALSE(c.channel.Active());
    }
    {
        Client c(host.port, QString());
        bool asked = false;
        // The callback is given the fingerprint the host presented, which is what a user would
        // compare. Returning false refuses the certificate and makes LogIn throw.
        c.channel.onTrustCertificate = [&](const QString&, const QString& fp) {
            asked = true;
            EXPECT_EQ(fp, host.Fingerprint());
            return false;
        };
        c.channel.WireTap = [&](const QByteArray&, const QByteArray&) { ++sent; };
        EXPECT_THROW(c.LogIn(), ESocketError);
        EXPECT_TRUE(asked);
    }
    EXPECT_EQ(sent, 0);
    // The host is another process and writes its log in its own time. Without this wait a late
    // login entry could be missed and the next check would pass too early.
    Pump(200);
    EXPECT_FALSE(host.ReadLog().contains(QStringLiteral("login"))) << host.log.toStdString();
    {
        // Trusted once, kept: the next connection does not ask again.
        Client c(host.port, QString());
        QString kept;
        c.channel.onTrustCertificate = [](const QString&, const QString&) { return true; };
        // The accepted fingerprint is handed over here so that the caller can store it. It must
        // equal the host's own, or a later connection would be checked against the wrong value.
        c.channel.onCertificateTrusted = [&](const QString& fp) { kept = fp; };
        EXPECT_TRUE(c.LogIn());
        EXPECT_EQ(kept, host.Fingerprint());
    }
}

TEST_F(ServerHostTest, APlainTcpClientGetsNothing)
{
    QTcpSocket plain;
    plain.connectToHost(QStringLiteral("127.0.0.1"), host.port);
    ASSERT_TRUE(plain.waitForConnected(5000));
    // A well-formed login request, framed as the host expects but written to the bare socket
    // without a TLS handshake. Only the missing encryption keeps it from being answered.
    mlr::rpc::Message m;
    m.clientId = QUuid::createUuid();
    m.library = mlr::contract::LibraryName;
    m.interface = mlr::contract::SvcLoginName;
    m.name = QStringLiteral("Login");
    m.Add(QStringLiteral("aUserID"), mlr::rpc::Value::Utf8String(ServerHost::User.toUtf8()));
    m.Add(QStringLiteral("aPassword"), mlr::rpc::Value::Utf8String("not the password"));
    plain.write(mlr::rpc::Frame(mlr::rpc::Encode(m, false)));
    plain.waitForBytesWritten(2000);
    QByteArray got;
    QElapsedTimer t;
    t.start();
    // No event loop runs here. waitForReadyRead itself drives the socket, so it also brings in the
    // host's disconnect and the state changes. The loop ends at that point, or after about 3 s.
    while (t.elapsed() < 3000 && plain.state() == QAbstractSocket::ConnectedState) {
        if (plain.waitForReadyRead(200))
            got += plain.readAll();
    }
    // Whatever came back is no message of ours (at most a TLS alert), and the host closed.
    EXPECT_FALSE(got.contains("MLR1"));
    EXPECT_FALSE(got.contains("LoginResponse"));
    // Silence is not enough: if the loop above ran out of time with the connection still open, the
    // test fails here.
    EXPECT_NE(plain.state(), QAbstractSocket::ConnectedState);
}

TEST_F(ServerHostTest, SocketFailuresCarryTheCodesOfTheirMessages)
{
    Client c(host.port, host.Fingerprint());
    ASSERT_TRUE(c.LogIn());
    // The channel still counts as active at this point, so the next call is what runs into the
    // dead connection.
    host.Kill();
    try {
        c.mlr5.ListProjects();
        ADD_FAILURE() << "a call to a killed server succeeded";
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.ErrorCode(), ESocketError::ConnectionReset) << e.Message().toStdString();
    }
    EXPECT_FALSE(c.channel.Active());
    // The error is thrown to the caller and also reported as a failure, but just once, so the user
    // would not see two messages for one lost connection.
    EXPECT_EQ(c.failures, 1);

    // A port nobody listens on: taken free, then closed.
    quint16 closed = 0;
    {
        QTcpServer s;
        // Port 0 lets the system choose a free port. The server is destroyed at the end of the
        // block, and from then on connecting to that port is refused.
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        closed = s.serverPort();
    }
    Client d(closed, host.Fingerprint());
    try {
        // Connecting without a call makes the error come from the connection attempt itself. No
        // certificate is checked, as a refused connection never reaches the TLS handshake.
        d.channel.SetActive(true);
        ADD_FAILURE() << "connected to a closed port";
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.ErrorCode(), ESocketError::ConnectionRefused) << e.Message().toStdString();
    }
    EXPECT_EQ(d.lastCode, ESocketError::ConnectionRefused);
}

TEST_F(ServerHostTest, AServerThatGoesAwayBetweenCallsIsNoticedWithoutACall)
{
    Client c(host.port, host.Fingerprint());
    ASSERT_TRUE(c.LogIn());
    host.Kill();
    for (int i = 0; i < 100 && c.failures == 0; ++i)
        Pump(50);
    // Nothing was called after the kill: the disconnect arrived only through the event loop, which
    // the loop above ran for up to 5 s. It must be reported once and leave the channel inactive,
    // just like a failure during a call.
    EXPECT_EQ(c.failures, 1);
    EXPECT_EQ(c.lastCode, ESocketError::ConnectionReset);
    EXPECT_FALSE(c.channel.Active());
}

// ... and to them only: not to a session with another project open, one that closed it,
// or one without any; each event names the project as that session opened it.
TEST_F(ServerHostTest, ASavedChangeIsAnnouncedToTheOtherSessionsOfTheProject)
{
    // Here a makes the change, b has the project open under the same name and byLink under
    // another. The remaining three must hear nothing, each for a different reason.
    Client a(host.port, host.Fingerprint());
    Client b(host.port, host.Fingerprint());
    Client byLink(host.port, host.Fingerprint());
    Client other(host.port, host.Fingerprint());
    Client closed(host.port, host.Fingerprint());
    Client none(host.port, host.Fingerprint());
    for (Client* c : {&a, &b, &byLink, &other, &closed, &none})
        ASSERT_TRUE(c->LogIn());
    a.mlr5.NewProject(QStringLiteral("shared.mlr"));
    a.mlr5.CloseProject();
    other.mlr5.NewProject(QStringLiteral("other.mlr"));
    // A relative link target is resolved from the link's own folder, so alias.mlr leads to
    // shared.mlr in the projects folder. The host has to see two names as one project.
    ASSERT_TRUE(QFile::link(QStringLiteral("shared.mlr"), host.projects + QStringLiteral("/alias.mlr")));
    // The sessions hold the project at once.
    ASSERT_FALSE(a.mlr5.OpenProject(QStringLiteral("shared.mlr"), false).isEmpty());
    ASSERT_FALSE(b.mlr5.OpenProject(QStringLiteral("shared.mlr"), false).isEmpty());
    ASSERT_FALSE(byLink.mlr5.OpenProject(QStringLiteral("alias.mlr"), false).isEmpty());
    ASSERT_FALSE(closed.mlr5.OpenProject(QStringLiteral("shared.mlr"), false).isEmpty());
    // A refused open leaves the project it had.
    EXPECT_THROW(other.mlr5.OpenProject(QStringLiteral("missing.mlr"), false), std::exception);
    EXPECT_TRUE(closed.mlr5.CloseProject());
    const auto topics = mlr::data::ReadTableList(a.mlr5.GetData({QStringLiteral("topics")}, {}));
    ASSERT_EQ(topics.size(), 1u);
    ASSERT_FALSE(topics[0].rows.empty());
    // The row is kept as it was read, because the update carries both the old and the new values.
    // Only the caption differs between them.
    const mlr::data::Row row = topics[0].rows.front();
    mlr::data::Row changed = row;
    changed[mlr::schema::topics::caption] = QStringLiteral("Renamed by a");
    const mlr::data::Delta delta{QStringLiteral("topics"), topics[0].fields, {{1, mlr::data::ChangeType::Update, row, changed}}};
    const auto answer = mlr::data::ReadDeltaList(a.mlr5.UpdateData(mlr::data::WriteDeltaList({delta})));
    // Stops here unless the change was resolved, since without a saved change the waits for events
    // below would prove nothing.
    ASSERT_EQ(answer[0].changes[0].status, mlr::data::ChangeStatus::Resolved);
    for (int i = 0; i < 100 && b.events.empty(); ++i)
        Pump(20);
    for (int i = 0; i < 100 && byLink.events.empty(); ++i)
        Pump(20);
    // The events come in through the event loop, and nothing fixes which session gets its one
    // first, so each was waited for separately, up to 100 times 20 ms. Exactly one must arrive for
    // one changed row.
    ASSERT_EQ(b.events.size(), 1u);
    EXPECT_EQ(b.events[0].interface, QStringLiteral("DataUpdateEvent"));
    EXPECT_EQ(b.events[0].name, QStringLiteral("OnDataUpdate"));
    EXPECT_EQ(b.events[0].Get(QStringLiteral("TableName")).AsString(), QStringLiteral("topics"));
    EXPECT_EQ(b.events[0].Get(QStringLiteral("ProjectName")).AsString(), QStringLiteral("shared.mlr"));
    ASSERT_EQ(byLink.events.size(), 1u);
    EXPECT_EQ(byLink.events[0].Get(QStringLiteral("ProjectName")).AsString(), QStringLiteral("alias.mlr"));
    // The others' calls bring in whatever the host sent them.
    for (Client* c : {&other, &closed, &none})
        c->mlr5.GetDbVersion();
    // That something does not arrive can only be shown by giving it time, so late events get
    // another 200 ms before the lists are checked for being empty.
    Pump(200);
    EXPECT_TRUE(a.events.empty()); // not to the sender
    EXPECT_TRUE(other.events.empty());
    EXPECT_TRUE(closed.events.empty());
    EXPECT_TRUE(none.events.empty());
    // b reads what a saved.
    const auto seen = mlr::data::ReadTableList(b.mlr5.GetData({QStringLiteral("topics")}, {}));
    EXPECT_EQ(seen[0].rows.front()[mlr::schema::topics::caption].toString(), QStringLiteral("Renamed by a"));
}

TEST_F(ServerHostTest, ALargeRequestBeforeALoginClosesTheConnection)
{
    Client c(host.port, host.Fingerprint());
    // Opens the connection without logging in, so the host meets the large request as the first
    // one on it.
    c.channel.SetActive(true);
    // 100 KiB of content that no compression makes small, before any login: the host
    // hangs up rather than read it.
    QByteArray noise(100 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run. fillRange writes 32-bit words: 102400
    // bytes make 25600 words, with no bytes left over.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    try {
        c.mlr5.SetTopicContent(QStringLiteral("T1"), noise);
        ADD_FAILURE() << "a large request before a login was answered";
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.ErrorCode(), ESocketError::ConnectionReset) << e.Message().toStdString();
    }
    Pump(100);
    EXPECT_TRUE(host.ReadLog().contains(QStringLiteral("too large before a login"))) << host.log.toStdString();
    // After a login the same request is read (and answered: no project is open).
    Client d(host.port, host.Fingerprint());
    // A new client is needed, as the host closed the first one's connection. The same bytes are
    // sent again, so the login is the only difference.
    ASSERT_TRUE(d.LogIn());
    try {
        d.mlr5.SetTopicContent(QStringLiteral("T1"), noise);
        ADD_FAILURE() << "content was stored without an open project";
    } catch (const std::exception& e) {
        // The message shows that the request was read and turned down by the service. A closed
        // connection would also end up in this catch, but with another text.
        EXPECT_TRUE(mlr::ExceptionMessage(e).contains(QStringLiteral("no project is open"))) << mlr::ExceptionMessage(e).toStdString();
    }
}
