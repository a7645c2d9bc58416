#pragma once
// A project server host (mlr5srv) run as a child process on 127.0.0.1 with a free port, in
// a folder of its own: a certificate made by `openssl req` for this run, a projects
// folder, a settings file whose credentials were set through `mlr5srv -set-credentials`.

#include "libs/data/contract/MlrProjectContract.h"
#include "libs/platform/rpc/RpcCodec.h"
#include "libs/platform/rpc/tcp/ChannelTCP.h"
#include "libs/platform/rpc/tcp/RpcFrames.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace mlrtest {

struct ServerHost {
    inline static const QString User = QStringLiteral("author");
    inline static const QString Password = QStringLiteral("correct horse battery staple");

    QTemporaryDir dir;
    QString projects, settings, cert, key;
    std::unique_ptr<QProcess> process;
    quint16 port = 0;
    QString log; // what the host wrote to its standard error so far

    ServerHost()
    {
        projects = dir.filePath(QStringLiteral("projects"));
        QDir().mkpath(projects);
        QDir().mkpath(dir.filePath(QStringLiteral("config")));
    }
    ~ServerHost() { Stop(); }

    // A fresh self-signed certificate (and key) for 127.0.0.1 under the given name.
    static bool MakeCertificate(const QString& certFile, const QString& keyFile)
    {
        const auto r = RunProgram(QStringLiteral("openssl"),
                                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyFile, QStringLiteral("-out"), certFile,
                                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        return r.exitCode == 0;
    }

    QStringList Env() const
    {
        return {QStringLiteral("XDG_CONFIG_HOME=") + dir.filePath(QStringLiteral("config")),
                QStringLiteral("TMPDIR=") + dir.path(), QStringLiteral("HOME=") + dir.path()};
    }

    // Writes the settings (and the credentials through the host itself); `serverLines`
    // are more lines of the [Server] section ("IdleTimeout=1\n").
    void Configure(bool withCredentials = true, const QString& serverLines = QString())
    {
        cert = dir.filePath(QStringLiteral("cert.pem"));
        key = dir.filePath(QStringLiteral("key.pem"));
        ASSERT_TRUE(MakeCertificate(cert, key));
        settings = dir.filePath(QStringLiteral("config/mlr5srv.ini"));
        if (withCredentials) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const QString& e : Env())
                env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
            p.setProcessEnvironment(env);
            p.start(BinPath(QStringLiteral("mlr5srv")), {QStringLiteral("-config=") + settings, QStringLiteral("-set-credentials")});
            ASSERT_TRUE(p.waitForStarted());
            p.write((User + QLatin1Char('\n') + Password + QLatin1Char('\n')).toUtf8());
            p.closeWriteChannel();
            ASSERT_TRUE(p.waitForFinished(60000));
            ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        }
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::Append | QIODevice::Text));
        f.write(QStringLiteral("\n[Server]\nProjectsFolder=%1\nCertificate=%2\nKey=%3\n").arg(projects, cert, key).toUtf8());
        f.write(serverLines.toUtf8());
    }

    // Starts the host; false (with the reason in `log`) when it did not come up.
    bool Start()
    {
        process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& e : Env())
            env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
        process->setProcessEnvironment(env);
        process->start(BinPath(QStringLiteral("mlr5srv")),
                       {QStringLiteral("-config=") + settings, QStringLiteral("-listen=127.0.0.1:0")});
        if (!process->waitForStarted())
            return false;
        QByteArray out;
        const QRegularExpression re(QStringLiteral("on 127\\.0\\.0\\.1:(\\d+)"));
        for (int i = 0; i < 300 && process->state() == QProcess::Running; ++i) {
            process->waitForReadyRead(100);
            out += process->readAllStandardOutput();
            const auto m = re.match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                port = static_cast<quint16>(m.captured(1).toUInt());
                return true;
            }
        }
        ReadLog();
        return false;
    }

    const QString& ReadLog()
    {
        if (process)
            log += QString::fromUtf8(process->readAllStandardError());
        return log;
    }

    void Kill()
    {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
    }

    void Stop()
    {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(10000))
                Kill();
        }
    }

    // The host's largest resident size so far (VmHWM), in bytes; -1 when unknown.
    qint64 PeakMemory() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(process ? process->processId() : 0));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        return -1;
    }

    QString Fingerprint() const
    {
        const auto certs = QSslCertificate::fromPath(cert);
        return certs.isEmpty() ? QString() : QString::fromLatin1(QCryptographicHash::hash(certs.first().toDer(), QCryptographicHash::Sha256).toHex());
    }
};

// A client of its own: channel, message client and the two services.
struct HostClient {
    mlr::rpc::ChannelTCP channel;
    mlr::rpc::Client client{channel, mlr::contract::LibraryName, &mlr::contract::ContractExceptions()};
    mlr::contract::Tu_Svr_SvcMlr5_Proxy mlr5{client};
    mlr::contract::Tu_Svr_SvcLogin_Proxy login{client};
    std::vector<mlr::rpc::Message> events;
    int failures = 0;
    int lastCode = 0;

    HostClient(quint16 port, const QString& fingerprint)
    {
        channel.SetPort(port);
        channel.TrustedFingerprint = fingerprint;
        channel.TimeoutMs = 20000;
        channel.onEvent = [this](const mlr::rpc::Message& m) { events.push_back(m); };
        channel.onFailure = [this](const std::exception& e) {
            ++failures;
            if (auto* s = dynamic_cast<const mlr::rpc::ESocketError*>(&e))
                lastCode = s->ErrorCode();
        };
    }
    bool LogIn(const QString& user = ServerHost::User, const QString& pass = ServerHost::Password)
    {
        mlr::contract::UserInfo info;
        return login.Login(user, pass, info);
    }
};

// The client's calls are answered within a second, three times over a second.
inline void ExpectAnsweredAtOnce(HostClient& c)
{
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(c.mlr5.GetDbVersion().startsWith(QStringLiteral("SQLite: ")));
        EXPECT_LT(t.elapsed(), 1000) << "call " << i;
        QThread::msleep(300);
    }
}

// Whether `flock -n` can take the lock file right now.
inline bool FlockFree(const QString& file)
{
    return RunProgram(QStringLiteral("flock"), {QStringLiteral("-n"), file, QStringLiteral("true")}).exitCode == 0;
}

// Waits (a bounded time) for the condition, letting events run.
inline bool WaitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// A TLS connection of its own, below the channel: sends what a test makes it send.
inline std::unique_ptr<QSslSocket> RawTls(quint16 port)
{
    auto s = std::make_unique<QSslSocket>();
    s->setPeerVerifyMode(QSslSocket::VerifyNone);
    s->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(s->waitForEncrypted(10000)) << s->errorString().toStdString();
    return s;
}

// One request as a client frames it.
inline QByteArray RequestFrame(const QUuid& clientId, const QString& interface, const QString& operation,
                               std::vector<mlr::rpc::Field> params)
{
    mlr::rpc::Message m;
    m.kind = mlr::rpc::MessageKind::Request;
    m.clientId = clientId;
    m.library = mlr::contract::LibraryName;
    m.interface = interface;
    m.name = operation;
    m.params = std::move(params);
    return mlr::rpc::Frame(mlr::rpc::Encode(m, false));
}

inline QByteArray LoginFrame(const QUuid& clientId, const QString& password)
{
    return RequestFrame(clientId, mlr::contract::SvcLoginName, QStringLiteral("Login"),
                        {{QStringLiteral("aUserID"), mlr::rpc::Value::Utf8String(ServerHost::User.toUtf8())},
                         {QStringLiteral("aPassword"), mlr::rpc::Value::Utf8String(password.toUtf8())}});
}

// Whether the host's log shows the text within a few seconds (its output is read as the
// events come).
inline bool LogShows(ServerHost& host, const QString& text)
{
    return WaitFor([&] { return host.ReadLog().contains(text); }, 5000);
}

inline int Count(const QString& text, const QString& what)
{
    return static_cast<int>(text.count(what));
}

// A test with a host of its own, started with more lines of its [Server] section.
class HostFixture : public ::testing::Test {
protected:
    void Start(const QString& serverLines = QString())
    {
        host.Configure(true, serverLines);
        ASSERT_TRUE(host.Start()) << host.log.toStdString();
    }
    ServerHost host;
};

} // namespace mlrtest
