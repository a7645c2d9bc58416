/*
 * Runs LibreOffice as a child process without a window and gives back its output, exit code and
 * how the run ended. RunOffice repeats a run that ended with exit code 1; RunOnce does the work of
 * a single run. A profile folder of its own keeps these runs apart from the user's LibreOffice
 * settings.
 */
#include "core/common/MlrOffice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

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

// A null pointer means that the caller never stops the run.
bool Stopped(const std::atomic<bool>* aStop) { return aStop && *aStop; }

// One run, waited for in short steps so that a stop is seen at once.
TOfficeRun RunOnce(const QString& aProgram, const QStringList& anArguments, int aTimeoutMs, const std::atomic<bool>* aStop)
{
    TOfficeRun run;
    if (!QDir().mkpath(OfficeProfileFolder())) {
        run.error = QStringLiteral("the LibreOffice profile folder \"%1\" can't be made").arg(OfficeProfileFolder());
        return run;
    }
    QProcess process;
    process.setProgram(aProgram);
    process.setArguments(OfficeArguments() + anArguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Reading from the null device gives end of file at once, so the child can't hang waiting for
    // input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(10000)) {
        run.error = process.errorString();
        return run;
    }
    run.started = true;
    QElapsedTimer clock;
    clock.start();
    // The state is checked as well because waitForFinished also returns false for a process that
    // has already ended.
    while (!(run.finished = process.waitForFinished(200)) && process.state() != QProcess::NotRunning &&
           clock.elapsed() < aTimeoutMs && !Stopped(aStop)) {
    }
    run.finished = run.finished || process.state() == QProcess::NotRunning;
    if (!run.finished) {
        process.kill();
        // Gives the killed process up to five seconds to go; finished stays false, which tells a
        // timeout or stop from a normal end.
        process.waitForFinished(5000);
        run.stopped = Stopped(aStop);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.output = process.readAll();
    return run;
}

} // namespace

TOfficeRun RunOffice(const QString& aProgram, const QStringList& anArguments, int aTimeoutMs, const std::atomic<bool>* aStop)
{
    TOfficeRun run = RunOnce(aProgram, anArguments, aTimeoutMs, aStop);
    // At most three runs in all, with a second's pause before each repeat. The timeout holds for
    // each run, so the total can come near three times aTimeoutMs.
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
