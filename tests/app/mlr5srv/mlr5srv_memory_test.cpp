// The server host's memory under clients that read slowly or never finish a request: the
// host's largest resident size stays under its MemoryLimit setting, other clients are
// answered meanwhile, and a client over the budget is told why. The hostile clients are
// Python processes (the ssl module), so that nothing of this test's event loop reads for
// them.
#include "tests/app/mlr5srv/ServerHostFixture.h"

#include "libs/data/contract/MlrProjectContract.h"

#include <QRandomGenerator>

using namespace mlrtest;

namespace {

using Client = HostClient;

constexpr qint64 kMiB = 1024 * 1024;

// Connects over TLS, sends the bytes of argv[2], then reads a byte a second for argv[3]
// seconds.
const char* const kSlowReader = R"(
import socket, ssl, sys, time
data = open(sys.argv[2], 'rb').read()
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
ctx.check_hostname = False
ctx.verify_mode = ssl.CERT_NONE
raw = socket.socket()
raw.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
raw.connect(('127.0.0.1', int(sys.argv[1])))
s = ctx.wrap_socket(raw)
s.sendall(data)
print('sent', flush=True)
end = time.time() + float(sys.argv[3])
while time.time() < end:
    s.recv(1)
    time.sleep(1)
)";

// argv[4] connections: each logs in with the frame of argv[2], then sends the length
// argv[3] and 100 MiB of it and stalls. Prints one line per connection: "refused REASON"
// when the host refused the request, "closed" when it closed the connection without a
// word, "open" when it is still open after 15 s.
const char* const kStaller = R"(
import select, socket, ssl, struct, sys, time
port, login, declared, count = int(sys.argv[1]), open(sys.argv[2], 'rb').read(), int(sys.argv[3]), int(sys.argv[4])
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
ctx.check_hostname = False
ctx.verify_mode = ssl.CERT_NONE
def frame(s):
    head = b''
    while len(head) < 4:
        b = s.recv(4 - len(head))
        if not b:
            return None
        head += b
    n = struct.unpack('<I', head)[0]
    body = b''
    while len(body) < n:
        b = s.recv(n - len(body))
        if not b:
            return None
        body += b
    return body
chunk = bytes(1024 * 1024)
socks = []
for i in range(count):
    s = ctx.wrap_socket(socket.create_connection(('127.0.0.1', port)))
    s.sendall(login)
    frame(s)
    try:
        s.sendall(struct.pack('<I', declared))
        for _ in range(100):
            s.sendall(chunk)
    except OSError:
        pass
    socks.append(s)
print('stalled', flush=True)
for s in socks:
    s.settimeout(15)
    try:
        m = frame(s)
    except (OSError, socket.timeout) as e:
        print('open' if isinstance(e, socket.timeout) else 'closed', flush=True)
        continue
    if m is None:
        print('closed', flush=True)
    else:
        print('refused ' + m.decode('utf-8', 'replace'), flush=True)
)";

class HostMemory : public HostFixture {
protected:
    // The request frames a real client sends for the calls `calls` makes, and its id.
    std::vector<QByteArray> Record(const std::function<void(Client&)>& calls, QUuid* clientId)
    {
        std::vector<QByteArray> frames;
        Client c(host.port, host.Fingerprint());
        c.channel.WireTap = [&](const QByteArray& request, const QByteArray&) { frames.push_back(mlr::rpc::Frame(request)); };
        calls(c);
        *clientId = c.client.ClientId();
        return frames;
    }

    // The same session again, once `makeProject` (which logs in, makes `project` and ends
    // with a call that reads) has left: its login, the project opened, and twenty times
    // the call that read, all at once.
    QByteArray TwentyReads(const QString& project, const std::function<void(Client&)>& makeProject)
    {
        QUuid id;
        const auto frames = Record(makeProject, &id);
        EXPECT_GE(frames.size(), 2u);
        EXPECT_TRUE(WaitFor([&] { return Count(host.ReadLog(), QStringLiteral("connection closed")) >= 1; }, 5000));
        QByteArray pipelined = frames.front() + RequestFrame(id, mlr::contract::SvcMlr5Name, QStringLiteral("OpenProject"),
                                                             {{QStringLiteral("aProjectName"), mlr::rpc::Value::WideString(project)},
                                                              {QStringLiteral("doApplyMigration"), mlr::rpc::Value::Boolean(false)}});
        for (int i = 0; i < 20; ++i)
            pipelined += frames.back();
        return pipelined;
    }

    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = host.dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    std::unique_ptr<QProcess> Python(const char* script, const QStringList& args)
    {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
};

} // namespace

TEST_F(HostMemory, ASlowReaderOfLargeAnswersHoldsItsBacklogOnlyAndOthersAreAnswered)
{
    Start(QStringLiteral("MemoryLimit=384\nAnswerBacklog=16\n"));
    // A project whose content table answers 24 MiB that no compression makes small.
    QByteArray content(24 * kMiB, Qt::Uninitialized);
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
    // Asked for twenty times at once, read a byte a second.
    const QByteArray pipelined = TwentyReads(QStringLiteral("big.mlr"), [&](Client& c) {
        ASSERT_TRUE(c.LogIn());
        ASSERT_FALSE(c.mlr5.NewProject(QStringLiteral("big.mlr")).isEmpty());
        ASSERT_TRUE(c.mlr5.SetTopicContent(QStringLiteral("923BBCA384CB4BD1B935C8C7AA8AB7CC"), content));
        EXPECT_GT(c.mlr5.GetData({QStringLiteral("topicscontent")}, {}).size(), 24 * kMiB);
    });
    auto reader = Python(kSlowReader, {QString::number(host.port), WriteFile(QStringLiteral("slow.bin"), pipelined), QStringLiteral("30")});
    ASSERT_TRUE(reader->waitForReadyRead(10000)) << reader->readAllStandardError().toStdString();
    // The host has answers of it queued by now ...
    QThread::msleep(3000);
    // ... and answers another client at once, several times over.
    Client other(host.port, host.Fingerprint());
    ASSERT_TRUE(other.LogIn());
    ExpectAnsweredAtOnce(other);
    const qint64 peak = host.PeakMemory();
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 384 * kMiB) << "peak " << peak / kMiB << " MiB";
    reader->kill();
    reader->waitForFinished(5000);
}

TEST_F(HostMemory, StalledLargeRequestsHoldTheBudgetUntilTheirDeadlineAndTheOthersAreToldWhy)
{
    Start(QStringLiteral("MemoryLimit=512\nRequestTimeout=3\n"));
    // Six logged-in connections, each sending 100 MiB of a request declared as 160 MiB:
    // three fit the budget, the others are refused.
    std::vector<std::unique_ptr<QProcess>> stallers;
    for (int i = 0; i < 6; ++i) {
        stallers.push_back(Python(kStaller, {QString::number(host.port),
                                             WriteFile(QStringLiteral("login%1.bin").arg(i), LoginFrame(QUuid::createUuid(), ServerHost::Password)),
                                             QString::number(160 * kMiB), QStringLiteral("1")}));
    }
    QStringList lines;
    for (auto& p : stallers) {
        ASSERT_TRUE(p->waitForFinished(25000)) << p->readAllStandardError().toStdString();
        lines << QString::fromUtf8(p->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
    }
    EXPECT_EQ(lines.filter(QStringLiteral("refused")).size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("too busy to take a request of 167772160 bytes")).size(), 3)
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("closed")).size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(WaitFor([&] { return Count(host.ReadLog(), QStringLiteral("a request did not arrive whole within 3 seconds")) == 3; },
                        5000))
        << host.log.toStdString();
    const qint64 peak = host.PeakMemory();
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 512 * kMiB) << "peak " << peak / kMiB << " MiB";
    // The budget is free again.
    Client c(host.port, host.Fingerprint());
    ASSERT_TRUE(c.LogIn());
    EXPECT_TRUE(c.mlr5.GetDbVersion().startsWith(QStringLiteral("SQLite: ")));
}

TEST_F(HostMemory, AnAnswerTooLargeToSendIsRefusedBeforeItIsBuilt)
{
    Start(QString());
    Client c(host.port, host.Fingerprint());
    ASSERT_TRUE(c.LogIn());
    ASSERT_FALSE(c.mlr5.NewProject(QStringLiteral("p.mlr")).isEmpty());
    // 30,000 bytes of content, asked for 10,000 times: 300 MB, over the 256 MiB a message
    // carries.
    ASSERT_TRUE(c.mlr5.SetTopicContent(QStringLiteral("923BBCA384CB4BD1B935C8C7AA8AB7CC"), QByteArray(30000, 'c')));
    const QStringList tables(10000, QStringLiteral("topicscontent"));
    QElapsedTimer t;
    t.start();
    try {
        c.mlr5.GetData(tables, {});
        ADD_FAILURE() << "an answer over the limit was built";
    } catch (const mlr::Exception& e) {
        EXPECT_EQ(e.ClassName(), QStringLiteral("ERpcAnswerTooLarge"));
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The answer to GetData would hold at least "))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("more than the 268435456 a message carries (10000 tables asked for"))) << e.Message().toStdString();
    }
    EXPECT_LT(t.elapsed(), 1000);
    // Fewer at a time are answered.
    EXPECT_GT(c.mlr5.GetData(QStringList(100, QStringLiteral("topicscontent")), {}).size(), 3000000);
}

// A content too large for any message (written by another program: no request carries
// it) is refused before it is read; a list of contents stops short of it.
TEST_F(HostMemory, AContentTooLargeToSendIsRefusedBeforeItIsRead)
{
    Start(QString());
    Client c(host.port, host.Fingerprint());
    ASSERT_TRUE(c.LogIn());
    const QString projectId = c.mlr5.NewProject(QStringLiteral("p.mlr"));
    ASSERT_TRUE(c.mlr5.SetTopicContent(QStringLiteral("SMALL"), QByteArray("small")));
    ASSERT_TRUE(c.mlr5.CloseProject());
    const auto r = RunProgram(QStringLiteral("sqlite3"),
                              {host.projects + QStringLiteral("/p.mlr"),
                               QStringLiteral("INSERT INTO topicscontent (idtopics, content, idproject) VALUES ('HUGE', zeroblob(%1), '%2')")
                                   .arg(300 * kMiB)
                                   .arg(projectId)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_FALSE(c.mlr5.OpenProject(QStringLiteral("p.mlr"), false).isEmpty());
    QElapsedTimer t;
    t.start();
    try {
        c.mlr5.GetTopicContent(QStringLiteral("HUGE"));
        ADD_FAILURE() << "a content over the limit was read";
    } catch (const mlr::Exception& e) {
        EXPECT_EQ(e.ClassName(), QStringLiteral("ERpcAnswerTooLarge"));
        EXPECT_EQ(e.Message(), QStringLiteral("The content of \"HUGE\" is 314572800 bytes, more than a message carries (268435456 bytes in all)"));
    }
    EXPECT_LT(t.elapsed(), 1000);
    const auto contents = c.mlr5.GetTopicContents({QStringLiteral("SMALL"), QStringLiteral("HUGE")});
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0], QByteArray("small"));
    EXPECT_THROW(c.mlr5.GetTopicContents({QStringLiteral("HUGE")}), mlr::Exception);
    EXPECT_LT(host.PeakMemory(), 256 * kMiB);
}

// A request over the connection's share is refused with the reason, which the program's
// client raises (and reports) as its failure; another connection is served as before.
TEST_F(HostMemory, ARequestOverTheConnectionsShareIsRefusedWithTheReason)
{
    Start(QStringLiteral("ConnectionMemory=1\n"));
    QByteArray noise(2 * kMiB, Qt::Uninitialized);
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    Client c(host.port, host.Fingerprint());
    ASSERT_TRUE(c.LogIn());
    ASSERT_FALSE(c.mlr5.NewProject(QStringLiteral("p.mlr")).isEmpty());
    try {
        c.mlr5.SetTopicContent(QStringLiteral("T1"), noise);
        ADD_FAILURE() << "a request over the share was taken";
    } catch (const mlr::rpc::ESocketError& e) {
        EXPECT_EQ(e.ErrorCode(), mlr::rpc::ESocketError::ConnectionAborted);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The server refuses a request of "))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("this connection would hold more than its share of 1048576 bytes.")))
            << e.Message().toStdString();
    }
    EXPECT_EQ(c.failures, 1);
    EXPECT_TRUE(LogShows(host, QStringLiteral("refused: The server refuses a request of"))) << host.log.toStdString();
    Client d(host.port, host.Fingerprint());
    ASSERT_TRUE(d.LogIn());
    EXPECT_FALSE(d.mlr5.OpenProject(QStringLiteral("p.mlr"), false).isEmpty());
    EXPECT_TRUE(d.mlr5.SetTopicContent(QStringLiteral("T1"), noise.left(256 * 1024)));
}

// Held for its backlog, a connection is read again as its answers drain: twenty requests
// sent at once, whose answers pass the backlog many times over, are all answered in order.
TEST_F(HostMemory, HeldRequestsAreAnsweredAsTheAnswersDrain)
{
    Start(QStringLiteral("AnswerBacklog=1\n"));
    const QByteArray pipelined = TwentyReads(QStringLiteral("p.mlr"), [&](Client& c) {
        ASSERT_TRUE(c.LogIn());
        ASSERT_FALSE(c.mlr5.NewProject(QStringLiteral("p.mlr")).isEmpty());
        ASSERT_TRUE(c.mlr5.SetTopicContent(QStringLiteral("T1"), QByteArray(2 * kMiB, 'c')));
        c.mlr5.GetTopicContent(QStringLiteral("T1"));
    });
    auto s = RawTls(host.port);
    s->write(pipelined);
    QByteArray bytes;
    std::vector<QByteArray> answers;
    ASSERT_TRUE(WaitFor([&] {
        s->waitForReadyRead(50);
        bytes += s->readAll();
        while (auto frame = mlr::rpc::TakeFrame(bytes))
            answers.push_back(*frame);
        return answers.size() >= 22;
    }, 15000)) << answers.size() << " answers";
    for (size_t i = 2; i < answers.size(); ++i) {
        const mlr::rpc::Message m = mlr::rpc::Decode(answers[i]);
        ASSERT_EQ(m.name, QStringLiteral("GetTopicContentResponse")) << i;
        EXPECT_EQ(m.Get(QStringLiteral("Result")).AsBinary().size(), 2 * kMiB) << i;
    }
}
