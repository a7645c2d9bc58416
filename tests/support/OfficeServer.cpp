// One headless LibreOffice for a whole test run, with the program's kept profile (the
// test run points the cache folder into the build folder). Every soffice a test or the
// program starts with that profile hands its conversion to this one through LibreOffice's
// own pipe and only waits for it: the start of a LibreOffice (several processor-seconds)
// is paid once instead of by each of them.
//
//   mlr_test_office_server start   starts it and returns once it has taken a conversion
//   mlr_test_office_server stop    kills it (and whatever it started) and waits for that
//
// It runs under timeout(1), so a test run killed before its stop leaves it behind an hour
// at most. Without LibreOffice installed both do nothing: the tests skip themselves.
#include "libs/common/MlrOffice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>
#include <cstdio>
#include <signal.h>

namespace {

constexpr int kLifeSeconds = 3600;

// Beside the profile, not in it: the server's process id, its output and the document it
// keeps open (a headless LibreOffice ends after a forwarded conversion once no document is
// left open).
QString ServerFile(const QString& name)
{
    return QDir(mlr::OfficeProfileFolder() + QStringLiteral("-server")).filePath(name);
}

void Say(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

// The process group of the server named in the pid file, when it is still ours: a number
// left from an earlier run may name somebody else's process by now.
qint64 RunningServer()
{
    QFile file(ServerFile(QStringLiteral("pid")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 pid = file.readAll().trimmed().toLongLong();
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (pid <= 1 || !cmdline.open(QIODevice::ReadOnly))
        return 0;
    return cmdline.readAll().contains(mlr::OfficeProfileFolder().toLocal8Bit()) ? pid : 0;
}

bool Alive(qint64 pid) { return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }

bool WaitGone(qint64 pid, int steps)
{
    for (int i = 0; i < steps && Alive(pid); ++i)
        QThread::msleep(100);
    return !Alive(pid);
}

int Stop()
{
    const qint64 pid = RunningServer();
    if (pid) {
        // timeout(1) leads its own process group: LibreOffice's starter and soffice.bin with
        // it. Killed, not asked: soffice.bin takes many seconds over a SIGTERM and its starter
        // ignores one. The lock it leaves in the profile is no matter to the next LibreOffice.
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
        WaitGone(pid, 100);
    }
    QFile::remove(ServerFile(QStringLiteral("pid")));
    return pid && Alive(pid) ? 1 : 0;
}

// A conversion by a second soffice of the profile; true when the server wrote it (its
// output names the file), false when that soffice had to do it itself or nothing came.
bool TakesAConversion(const QString& soffice)
{
    const QString probe = ServerFile(QStringLiteral("probe-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".rtf"));
    QFile in(probe);
    if (!in.open(QIODevice::WriteOnly) || in.write("{\\rtf1 ready\\par}") < 0)
        return false;
    in.close();
    const QString out = ServerFile(QStringLiteral("probe-out"));
    const mlr::TOfficeRun run = mlr::RunOffice(soffice, {QStringLiteral("--convert-to"), QStringLiteral("txt"),
                                                         QStringLiteral("--outdir"), out, probe},
                                               120000);
    const QString txt = QDir(out).filePath(QFileInfo(probe).completeBaseName() + QStringLiteral(".txt"));
    QFile log(ServerFile(QStringLiteral("log")));
    const bool byServer = log.open(QIODevice::ReadOnly) && log.readAll().contains(QFileInfo(probe).completeBaseName().toLocal8Bit());
    const bool written = QFileInfo::exists(txt);
    QFile::remove(probe);
    QDir(out).removeRecursively();
    if (!run.finished || run.exitCode != 0)
        Say(QStringLiteral("the conversion through the server failed (exit code %1): %2")
                .arg(run.exitCode)
                .arg(QString::fromLocal8Bit(run.output)));
    return written && byServer;
}

int Start()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString timeout = QStandardPaths::findExecutable(QStringLiteral("timeout"));
    if (soffice.isEmpty() || timeout.isEmpty()) {
        Say(QStringLiteral("LibreOffice (soffice) or timeout isn't installed: no server"));
        return 0;
    }
    // One left by a killed test run (or started by a test run going on beside this one)
    // serves while it takes conversions.
    if (const qint64 pid = RunningServer(); pid && TakesAConversion(soffice)) {
        Say(QStringLiteral("LibreOffice is up already (process group %1)").arg(pid));
        return 0;
    }
    Stop();
    QFile::remove(mlr::OfficeProfileFolder() + QStringLiteral("/.lock"));
    if (!QDir().mkpath(mlr::OfficeProfileFolder() + QStringLiteral("-server"))) {
        Say(QStringLiteral("the server's folder can't be made: ") + ServerFile(QString()));
        return 1;
    }
    QFile keep(ServerFile(QStringLiteral("open.txt")));
    if (!keep.open(QIODevice::WriteOnly)) {
        Say(QStringLiteral("the server's document can't be written: ") + keep.errorString());
        return 1;
    }
    keep.close();
    for (int attempt = 0; attempt < 2; ++attempt) {
        QFile::remove(ServerFile(QStringLiteral("log")));
        QProcess server;
        server.setProgram(timeout);
        server.setArguments(QStringList{QStringLiteral("--signal=KILL"), QString::number(kLifeSeconds), soffice} +
                            mlr::OfficeArguments() + QStringList{QStringLiteral("--nologo"), keep.fileName()});
        server.setStandardInputFile(QProcess::nullDevice());
        server.setStandardOutputFile(ServerFile(QStringLiteral("log")), QIODevice::Append);
        server.setStandardErrorFile(ServerFile(QStringLiteral("log")), QIODevice::Append);
        qint64 pid = 0;
        if (!server.startDetached(&pid)) {
            Say(QStringLiteral("LibreOffice can't be started: ") + server.errorString());
            return 1;
        }
        QFile pidFile(ServerFile(QStringLiteral("pid")));
        if (!pidFile.open(QIODevice::WriteOnly) || pidFile.write(QByteArray::number(pid)) < 0) {
            Say(QStringLiteral("the server's process id can't be written: ") + pidFile.errorString());
            return 1;
        }
        pidFile.close();
        // Its lock file says it is under way; a second soffice before it would start a
        // LibreOffice of its own.
        for (int i = 0; i < 600 && Alive(pid) && !QFileInfo::exists(mlr::OfficeProfileFolder() + QStringLiteral("/.lock")); ++i)
            QThread::msleep(100);
        for (int probe = 0; probe < 3 && Alive(pid); ++probe)
            if (TakesAConversion(soffice)) {
                Say(QStringLiteral("LibreOffice is up (process group %1)").arg(pid));
                return 0;
            }
        Stop();
    }
    QFile log(ServerFile(QStringLiteral("log")));
    Say(QStringLiteral("LibreOffice didn't take a conversion; its output:\n") +
        (log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : log.errorString()));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && args[1] == QLatin1String("start"))
        return Start();
    if (args.size() == 2 && args[1] == QLatin1String("stop"))
        return Stop();
    Say(QStringLiteral("usage: mlr_test_office_server start|stop"));
    return 2;
}
