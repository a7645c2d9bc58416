#pragma once
// A project server host (mlr5srv) run as a child process on 127.0.0.1 with a free port, in
// a folder of its own: a certificate made by `openssl req` for this run, a projects
// folder, a settings file whose credentials were set through `mlr5srv -set-credentials`.

#include "data/contract/u_Svr_LibMlr5.h"
#include "platform/rpc/tcp/ChannelTCP.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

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

// Whether `flock -n` can take the lock file right now.
inline bool FlockFree(const QString& file)
{
    return RunProgram(QStringLiteral("flock"), {QStringLiteral("-n"), file, QStringLiteral("true")}).exitCode == 0;
}

} // namespace mlrtest
