// The real server library, reached through the channel class the program uses.
#include "tests/support/TestPaths.h"
#include "libs/data/contract/MlrLocalCredentials.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/common/MlrRegistry.h"
#include "libs/platform/rpc/RpcCodec.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace mlr;
using namespace mlr::contract;
using mlr::rpc::Client;
using mlr::rpc::DllChannel;

namespace {

// Tests the built server library through DllChannel, from its exported symbols to its behaviour
// under several threads. Most tests open a channel on this path, put a client on it and talk
// through the login and project proxies; some send raw bytes with Dispatch to reach cases the
// proxies cannot produce. A login ties a session to the client's id, and project calls are refused
// without one. The tests share one temporary root, set up before the first of them loads the
// library.
QString LibraryPath()
{
    return mlrtest::BinPath(QStringLiteral("libmlr5lsvr.so"));
}

// Shares one temporary folder among the tests of the suite. It is made once, before the first
// test, because the library places its own root under TMPDIR when it is loaded.
class ServerLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The library makes its temporary root under TMPDIR: keep it out of /tmp.
        s_tmp = new QTemporaryDir();
        qputenv("TMPDIR", s_tmp->path().toUtf8());
    }
    static void TearDownTestSuite()
    {
        // Deleting the object also removes the folder with what the library left in it.
        delete s_tmp;
        s_tmp = nullptr;
    }
    static QTemporaryDir* s_tmp;
};
QTemporaryDir* ServerLibraryTest::s_tmp = nullptr;

TEST_F(ServerLibraryTest, ExportsExactlyTheThreeEntryPointsAndNoGui)
{
    // The --wide option keeps readelf from shortening long symbol names.
    const auto syms = mlrtest::RunProgram(QStringLiteral("readelf"), {QStringLiteral("--dyn-syms"), QStringLiteral("--wide"), LibraryPath()});
    ASSERT_EQ(syms.exitCode, 0) << syms.err.toStdString();
    QStringList defined;
    for (const QString& line : QString::fromUtf8(syms.out).split(QLatin1Char('\n'))) {
        // After simplified() a row splits into eight fields, with the section index in f[6] and
        // the name in f[7]. UND marks symbols the library imports, and "Ndx" is the heading row,
        // whose first field also ends in a colon. The nameless first entry has only seven fields
        // and drops out by its size.
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        // Num: Value Size Type Bind Vis Ndx Name
        if (f.size() >= 8 && f[0].endsWith(QLatin1Char(':')) && f[6] != QLatin1String("UND") && f[6] != QLatin1String("Ndx"))
            defined << f[7];
    }
    // The symbol table has no useful order, so the names are sorted before they are compared.
    defined.sort();
    EXPECT_EQ(defined, (QStringList{"DLLProcessMessage", "DLLRegisterEventHandler", "DLLUnRegisterEventHandler"}));

    const auto deps = mlrtest::RunProgram(QStringLiteral("readelf"), {QStringLiteral("-d"), LibraryPath()});
    EXPECT_TRUE(deps.out.contains("libQt6Core"));
    EXPECT_FALSE(deps.out.contains("libQt6Gui")) << "the server library must not need QtGui";
}

TEST_F(ServerLibraryTest, LocalLoginOpensASessionWrongCredentialsDoNot)
{
    // This call comes first because it creates the settings file when there is none, and the
    // checks below need that file.
    const LocalCredentials creds = ReadLocalCredentials();
    EXPECT_EQ(creds.userName, DefaultLocalUserName);
    // 64 hex digits stand for 32 bytes.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(creds.password).hasMatch());
    // The settings file holding the generated password is private.
    const auto mode = mlrtest::RunProgram(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a"),
                                                                   TMlrRegistry::UserFileName()});
    EXPECT_EQ(mode.out.trimmed(), "600");
    EXPECT_EQ(ReadLocalCredentials().password, creds.password) << "a second read made a new password";

    DllChannel channel(LibraryPath());
    // Creating a channel does not load the library; the first call does, as the check after the
    // loop shows.
    EXPECT_FALSE(channel.IsLoaded());

    // Wrong credentials: False, no session, and the project service refuses the caller.
    for (const auto& [user, password] : {std::pair{creds.userName, creds.password + "x"},
                                         std::pair{QStringLiteral("someone"), creds.password},
                                         std::pair{QString(), QString()}}) {
        // A new client for each attempt, so that no attempt can profit from the state of another.
        Client client(channel, LibraryName, &ContractExceptions());
        Tu_Svr_SvcLogin_Proxy login(client);
        Tu_Svr_SvcMlr5_Proxy project(client);
        UserInfo info;
        EXPECT_FALSE(login.Login(user, password, info));
        EXPECT_TRUE(info.SessionID.isEmpty());
        try {
            project.ListProjects();
            ADD_FAILURE() << "a caller without a session was served";
        } catch (const mlr::Exception& e) {
            // Compared by class name, which must come through even though the exception is caught
            // as the general base class.
            EXPECT_EQ(e.ClassName(), "ESessionNotFound");
        }
    }
    EXPECT_TRUE(channel.IsLoaded());
    EXPECT_FALSE(channel.SupportsEvents());
    // Loading made the library's own temporary root: private (0700), not read-only.
    const QStringList roots = QDir(s_tmp->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(roots.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(roots[0]).hasMatch());
    EXPECT_EQ(mlrtest::RunProgram(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a"),
                                                           s_tmp->filePath(roots[0])}).out.trimmed(), "700");

    Client client(channel, LibraryName, &ContractExceptions());
    Tu_Svr_SvcLogin_Proxy login(client);
    Tu_Svr_SvcMlr5_Proxy project(client);
    UserInfo info;
    ASSERT_TRUE(login.Login(creds.userName, creds.password, info));
    // The session id is the client's own id as upper-case text in braces: 32 digits, 4 hyphens and
    // 2 braces make the 38 characters checked next.
    EXPECT_EQ(info.SessionID, client.ClientId().toString(QUuid::WithBraces).toUpper());
    EXPECT_EQ(info.SessionID.size(), 38);
    EXPECT_EQ(info.UserID, creds.userName);
    EXPECT_FALSE(login.LoginEx(QStringLiteral("anything")));

    EXPECT_TRUE(project.ListProjects().empty());
    EXPECT_TRUE(project.GetDbVersion().startsWith(QStringLiteral("SQLite: 3.")));
    // The difference is taken without its sign, so the server's clock reading may lie up to five
    // seconds to either side.
    EXPECT_LE(std::abs(project.GetDateTime().secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_GT(project.GetMemoryUsed_FastMM(), 0);
    // Must return normally, because an exception leaving this call would fail the test.
    project._GenerateException();

    // Only the contract's operations exist: nothing runs SQL text sent by a client.
    try {
        // Goes past the proxy, which has no such method. The client is logged in at this point, so
        // the refusal is about the operation and not about a missing session.
        client.Call(SvcMlr5Name, QStringLiteral("SQLExecuteCommand"), {{"aSQLText", rpc::Value::Utf8String("DELETE")}});
        ADD_FAILURE() << "an SQL operation was answered";
    } catch (const mlr::Exception& e) {
        EXPECT_EQ(e.ClassName(), "ERpcUnknownOperation");
        EXPECT_TRUE(e.Message().contains(QStringLiteral("SQLExecuteCommand")));
    }

    // After logout the session is gone.
    login.Logout();
    EXPECT_THROW(project.ListProjects(), rpc::ESessionNotFound);
}

TEST_F(ServerLibraryTest, RequestsFrom4096BytesTravelCompressedAndAreUnderstood)
{
    QTemporaryDir dir;
    DllChannel channel(LibraryPath());
    QByteArray lastRequest, lastAnswer;
    // The tap sees the bytes of each call in both directions; the variables keep those of the
    // latest call.
    channel.SetWireTap([&](const QByteArray& rq, const QByteArray& an) {
        lastRequest = rq;
        lastAnswer = an;
    });
    Client client(channel, LibraryName, &ContractExceptions());
    Tu_Svr_SvcLogin_Proxy login(client);

    // The body of a login request whose user name has `n` characters.
    auto bodySize = [&](int n) {
        rpc::Message m;
        m.clientId = client.ClientId();
        m.library = LibraryName;
        m.interface = SvcLoginName;
        m.name = QStringLiteral("Login");
        m.Add(QStringLiteral("aUserID"), rpc::Value::Utf8String(QByteArray(n, 'u')));
        m.Add(QStringLiteral("aPassword"), rpc::Value::Utf8String("pw"));
        return rpc::EncodeBody(m).size();
    };
    const int base = static_cast<int>(bodySize(0));
    QStringList files;
    for (int body : {4095, 4096}) {
        UserInfo info;
        // The login is meant to fail, as no such user exists. Only the size of the request matters
        // here.
        EXPECT_FALSE(login.Login(QString(body - base, QLatin1Char('u')), QStringLiteral("pw"), info));
        // Guards the calculation: if it missed the target, the compression check below would test
        // the wrong side of the limit.
        ASSERT_EQ(bodySize(body - base), body);
        EXPECT_EQ(rpc::IsCompressed(lastRequest), body >= 4096) << body;
        EXPECT_FALSE(rpc::IsCompressed(lastAnswer)) << "the server compressed its answer";
        EXPECT_EQ(rpc::Decode(lastAnswer).name, "LoginResponse");
        files << dir.filePath(QStringLiteral("req%1").arg(body));
        QFile f(files.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file closes at the end of the loop pass, so its contents are complete when Python
        // reads it.
        f.write(lastRequest);
    }
    // Python's zlib reads what was sent and finds the whole body with the user name.
    const auto r = mlrtest::RunProgram(
        QStringLiteral("python3"),
        QStringList{QStringLiteral("-c"),
                    QStringLiteral("import sys, zlib\n"
                                   "for name in sys.argv[1:]:\n"
                                   "    d = open(name, 'rb').read()\n"
                                   "    b = zlib.decompress(d[16:]) if d[5] & 1 else d[16:]\n"
                                   "    print(d[5] & 1, len(b), b.count(b'u' * 3900))\n")} +
            files);
    // The script prints the compression flag from byte 5, the body length, and how often a run of
    // 3900 "u" occurs. A body of about 4096 bytes has room for one such run, so 1 shows that the
    // user name arrived whole.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "0 4095 1\n1 4096 1\n");
}

TEST_F(ServerLibraryTest, MalformedRequestsGetErrorAnswersAndTheLibraryKeepsServing)
{
    DllChannel channel(LibraryPath());
    Client client(channel, LibraryName, &ContractExceptions());
    rpc::Message m;
    m.clientId = client.ClientId();
    m.library = LibraryName;
    m.interface = SvcLoginName;
    m.name = QStringLiteral("LoginEx");
    m.Add(QStringLiteral("aLoginString"), rpc::Value::Utf8String("x"));
    // Left uncompressed so that the cases below can change header fields at known offsets.
    const QByteArray good = rpc::Encode(m, false);

    QByteArray oversized = good;
    // Bytes 8 and 9 are the low half of the stored size, which becomes 65535 while the message
    // stays short.
    oversized[8] = '\xFF';
    oversized[9] = '\xFF';
    // Sets the compression flag, keeps the stored size and declares a body of 0x10000000 bytes,
    // 256 MiB. The lengths are given explicitly because the pieces contain zero bytes.
    QByteArray bomb = good.left(5) + QByteArray("\x01\x00\x00", 3) + good.mid(8, 4) + QByteArray("\x00\x00\x00\x10", 4) + good.mid(16);
    const QByteArray cases[] = {
        QByteArray(),
        good.left(good.size() - 1),
        good.left(20),
        oversized,
        bomb,
        QByteArray("this is no message at all, just some text"),
        QByteArray(5000, '\xAB'),
    };
    for (const QByteArray& wire : cases) {
        const QByteArray answer = channel.Dispatch(wire);
        // The answer must itself be a valid message: bad input comes back as an encoded exception,
        // not as a failure of the channel.
        const rpc::Message a = rpc::Decode(answer);
        EXPECT_EQ(a.kind, rpc::MessageKind::Exception);
        EXPECT_EQ(a.name, "ERpcMessageError") << a.exceptionMessage.toStdString();
    }
    // Unknown library, service and operation are error answers too.
    for (auto [lib, svc, op] : {std::tuple{"other", "u_Svr_SvcLogin", "LoginEx"}, std::tuple{"u_Svr_LibMlr5", "nosuch", "LoginEx"},
                                std::tuple{"u_Svr_LibMlr5", "u_Svr_SvcLogin", "nosuch"}}) {
        rpc::Message u = m;
        u.library = QString::fromLatin1(lib);
        u.interface = QString::fromLatin1(svc);
        u.name = QString::fromLatin1(op);
        EXPECT_EQ(rpc::Decode(channel.Dispatch(rpc::Encode(u, false))).name, "ERpcUnknownOperation") << op;
    }
    // A parameter of the wrong type or a missing one is refused by name.
    rpc::Message wrong = m;
    // The operation expects a string here, and a number must not be converted silently.
    wrong.params[0].value = rpc::Value::Integer(1);
    EXPECT_EQ(rpc::Decode(channel.Dispatch(rpc::Encode(wrong, false))).name, "ERpcMessageError");
    wrong.params.clear();
    const rpc::Message missing = rpc::Decode(channel.Dispatch(rpc::Encode(wrong, false)));
    EXPECT_TRUE(missing.exceptionMessage.contains(QStringLiteral("aLoginString")));

    // Still serving.
    const LocalCredentials creds = ReadLocalCredentials();
    Tu_Svr_SvcLogin_Proxy login(client);
    UserInfo info;
    EXPECT_TRUE(login.Login(creds.userName, creds.password, info));
    EXPECT_TRUE(Tu_Svr_SvcMlr5_Proxy(client).ListProjects().empty());
}

TEST_F(ServerLibraryTest, UnloadingTheLibraryEndsItsSessions)
{
    const LocalCredentials creds = ReadLocalCredentials();
    // Both clients get this fixed id. With a new id the second one would have no session anyway,
    // and the test would prove nothing.
    const QUuid id = QUuid::createUuid();
    {
        DllChannel channel(LibraryPath());
        Client client(channel, LibraryName, &ContractExceptions(), id);
        UserInfo info;
        ASSERT_TRUE(Tu_Svr_SvcLogin_Proxy(client).Login(creds.userName, creds.password, info));
        // Shows that the session works before the block ends. Leaving the block destroys the
        // channel, which unloads the library and its sessions.
        EXPECT_TRUE(Tu_Svr_SvcMlr5_Proxy(client).ListProjects().empty());
    }
    // The program's channel finds the library in the program's folder.
    qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8());
    DllChannel channel;
    // The channel has taken its path from the variable on construction, so it can be removed at
    // once and does not affect later tests.
    qunsetenv("MLR_PROGRAM_FOLDER");
    // Compares resolved paths, since the two may be spelled differently or lead through links.
    EXPECT_EQ(QFileInfo(channel.LibraryPath()).canonicalFilePath(), QFileInfo(LibraryPath()).canonicalFilePath());
    Client client(channel, LibraryName, &ContractExceptions(), id);
    EXPECT_THROW(Tu_Svr_SvcMlr5_Proxy(client).ListProjects(), rpc::ESessionNotFound);
}

TEST_F(ServerLibraryTest, AMissingLibraryOrOneWithoutTheEntryPointIsRefused)
{
    const QString missing = QDir::temp().filePath(QStringLiteral("no-such-dir/libmlr5lsvr.so"));
    // A wrong path is no error yet; it shows up at the first Dispatch, with the path in the
    // message.
    DllChannel none(missing);
    try {
        none.Dispatch(QByteArray("x"));
        FAIL() << "a missing library answered";
    } catch (const rpc::ERpcChannelError& e) {
        EXPECT_TRUE(e.Message().contains(missing));
    }
    // Any shared library without DLLProcessMessage: zlib's.
    QString other;
    // Looks in the two usual places on an x86-64 system. Where neither exists, the assertion below
    // stops the test instead of letting it pass unchecked.
    for (const char* p : {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1"})
        if (QFile::exists(QString::fromLatin1(p)))
            other = QString::fromLatin1(p);
    ASSERT_FALSE(other.isEmpty());
    DllChannel wrong(other);
    try {
        wrong.Dispatch(QByteArray("x"));
        FAIL() << "a library without the entry point was used";
    } catch (const rpc::ERpcChannelError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("DLLProcessMessage")));
    }
    // A library that lacks the entry point must not count as loaded after the failed attempt.
    EXPECT_FALSE(wrong.IsLoaded());
}

TEST_F(ServerLibraryTest, CallsFromSeveralThreadsAreServedOneAtATime)
{
    const LocalCredentials creds = ReadLocalCredentials();
    // Each thread has its own channel and client (and session): only the library's own
    // lock keeps the calls apart.
    std::vector<std::unique_ptr<DllChannel>> channels;
    for (int t = 0; t < 4; ++t)
        channels.push_back(std::make_unique<DllChannel>(LibraryPath()));
    // Several threads add to this at once, so it has to be atomic.
    std::atomic<int> served{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop goes on changing t while the thread
        // starts.
        threads.emplace_back([&, t] {
            Client client(*channels[t], LibraryName, &ContractExceptions());
            UserInfo info;
            // A failed login ends the thread early and leaves its 100 calls out of the count, so
            // the final check notices it.
            if (!Tu_Svr_SvcLogin_Proxy(client).Login(creds.userName, creds.password, info))
                return;
            Tu_Svr_SvcMlr5_Proxy project(client);
            for (int i = 0; i < 100; ++i)
                if (project.ListProjects().empty() && project.GetDbVersion().startsWith(QStringLiteral("SQLite: ")))
                    ++served;
        });
    }
    for (auto& th : threads)
        th.join();
    // Four threads with 100 rounds each make 400; one wrong or mixed-up answer gives a lower
    // number.
    EXPECT_EQ(served.load(), 400);
}

} // namespace
