#pragma once
// The server host (mlr5srv beside the benchmark) set up and started for a benchmark: in a
// private folder, with a certificate of its own and the credentials "bench" /
// "bench password".
#include "libs/common/MlrUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace mlrbench {

inline void Require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

// Runs a program to its end; its exit code.
inline int Run(const QString& program, const QStringList& args, const QByteArray& input = {}, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    Require(p.waitForStarted(), "a program did not start");
    p.write(input);
    p.closeWriteChannel();
    Require(p.waitForFinished(600000), "a program did not finish");
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitCode();
}

struct BenchHost {
    QString program, settings, cert, projects;
    QProcess process;
    quint16 port = 0;

    // Settings, certificate and credentials in `tmp`; `serverLines` are more lines of the
    // [Server] section.
    BenchHost(const QTemporaryDir& tmp, const QString& serverLines = QString())
        : program(mlr::GetProgramFolder() + QStringLiteral("mlr5srv")), settings(tmp.filePath(QStringLiteral("mlr5srv.ini"))),
          cert(tmp.filePath(QStringLiteral("cert.pem"))), projects(tmp.filePath(QStringLiteral("projects")))
    {
        QDir().mkpath(projects);
        const QString key = tmp.filePath(QStringLiteral("key.pem"));
        Require(Run(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                                QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                                                QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                                                QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}) == 0,
                "openssl req failed");
        Require(Run(program, {QStringLiteral("-config=") + settings, QStringLiteral("-set-credentials")}, "bench\nbench password\n") == 0,
                "the credentials could not be set");
        QFile f(settings);
        Require(f.open(QIODevice::Append), "settings");
        f.write(QStringLiteral("\n[Server]\nProjectsFolder=%1\nCertificate=%2\nKey=%3\n").arg(projects, cert, key).toUtf8());
        f.write(serverLines.toUtf8());
    }

    // Starts the host on a free port of 127.0.0.1.
    void Start()
    {
        process.start(program, {QStringLiteral("-config=") + settings, QStringLiteral("-listen=127.0.0.1:0")});
        Require(process.waitForStarted(), "mlr5srv did not start");
        QByteArray out;
        const QRegularExpression re(QStringLiteral("on 127\\.0\\.0\\.1:(\\d+)"));
        for (int i = 0; i < 300 && !port && process.state() == QProcess::Running; ++i) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
            if (const auto m = re.match(QString::fromUtf8(out)); m.hasMatch())
                port = static_cast<quint16>(m.captured(1).toUInt());
        }
        Require(port != 0, "mlr5srv did not serve");
    }

    void Stop()
    {
        process.terminate();
        Require(process.waitForFinished(30000), "mlr5srv did not stop");
    }

    QString Fingerprint() const
    {
        return QString::fromLatin1(
            QCryptographicHash::hash(QSslCertificate::fromPath(cert).value(0).toDer(), QCryptographicHash::Sha256).toHex());
    }
};

// A host started for `clients` connections from this machine, set up in `tmp`, which also
// becomes this process's TMPDIR and XDG_CONFIG_HOME; its log goes to tmp/host.log.
inline std::unique_ptr<BenchHost> StartHostFor(const QTemporaryDir& tmp, int clients)
{
    qputenv("TMPDIR", tmp.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", tmp.filePath(QStringLiteral("config")).toUtf8());
    auto host = std::make_unique<BenchHost>(tmp, QStringLiteral("MaxConnectionsPerAddress=%1\n").arg(clients + 8));
    host->process.setStandardErrorFile(tmp.filePath(QStringLiteral("host.log")));
    host->Start();
    return host;
}

} // namespace mlrbench
