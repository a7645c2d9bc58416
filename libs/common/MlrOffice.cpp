#include "libs/common/MlrOffice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mlr {

QString OfficeProfileFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("mlr5-libreoffice"));
}

QStringList OfficeArguments()
{
    return {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(OfficeProfileFolder()).toString(),
            QStringLiteral("--headless"), QStringLiteral("--norestore")};
}

namespace {

bool Stopped(const std::atomic<bool>* aStop) { return aStop && *aStop; }

// One run, waited for in short steps so that a stop is seen at once.
TOfficeRun RunOnce(const QString& aProgram, const QStringList& anArguments, int aTimeoutMs, const std::atomic<bool>* aStop)
{
    TOfficeRun run;
    QProcess process;
    process.setProgram(aProgram);
    process.setArguments(OfficeArguments() + anArguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(10000)) {
        run.error = process.errorString();
        return run;
    }
    run.started = true;
    QElapsedTimer clock;
    clock.start();
    while (!(run.finished = process.waitForFinished(200)) && process.state() != QProcess::NotRunning &&
           clock.elapsed() < aTimeoutMs && !Stopped(aStop)) {
    }
    run.finished = run.finished || process.state() == QProcess::NotRunning;
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
        run.stopped = Stopped(aStop);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.output = process.readAll();
    return run;
}

// An exclusive lock on a file beside the profile, held while it lives (the system drops
// it with the process that held it).
class RunLock {
public:
    RunLock() : m_fd(::open(QFile::encodeName(OfficeProfileFolder() + QStringLiteral(".run")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
    ~RunLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // and with it the lock
    }
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    // Waits for it in short steps; false when it can't be had, was stopped or took too long.
    bool Take(int aTimeoutMs, const std::atomic<bool>* aStop, TOfficeRun& aRun)
    {
        if (m_fd < 0) {
            aRun.error = QStringLiteral("the LibreOffice lock file \"%1.run\" can't be made").arg(OfficeProfileFolder());
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                aRun.error = QStringLiteral("the LibreOffice lock file can't be locked: ") + QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            if (Stopped(aStop) || clock.elapsed() >= aTimeoutMs) {
                aRun.started = true; // waited on like a run: it counts as one that didn't finish
                aRun.stopped = Stopped(aStop);
                return false;
            }
            QThread::msleep(50);
        }
        return true;
    }

private:
    int m_fd;
};

} // namespace

TOfficeRun RunOffice(const QString& aProgram, const QStringList& anArguments, int aTimeoutMs, const std::atomic<bool>* aStop)
{
    // One conversion of the profile at a time: of two soffice that start together with no
    // LibreOffice running one fails (exit code 1, nothing written), and a LibreOffice that
    // ends after its own conversion drops one handed to it meanwhile (its soffice waits as
    // long as that conversion and then fails).
    TOfficeRun run;
    if (!QDir().mkpath(OfficeProfileFolder())) {
        run.error = QStringLiteral("the LibreOffice profile folder \"%1\" can't be made").arg(OfficeProfileFolder());
        return run;
    }
    RunLock lock;
    if (!lock.Take(aTimeoutMs, aStop, run))
        return run;
    run = RunOnce(aProgram, anArguments, aTimeoutMs, aStop);
    for (int again = 0; again < 2 && run.finished && run.exitCode == 1 && !Stopped(aStop); ++again) {
        for (int step = 0; step < 10 && !Stopped(aStop); ++step)
            QThread::msleep(100);
        if (Stopped(aStop)) {
            run.stopped = true;
            break;
        }
        run = RunOnce(aProgram, anArguments, aTimeoutMs, aStop);
    }
    return run;
}

} // namespace mlr
