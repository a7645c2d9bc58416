#pragma once
// LibreOffice headless as the program runs it to convert documents (soffice --convert-to).
//
// Every run uses one profile of the program's own, kept in the user's cache folder: a
// fresh profile costs LibreOffice most of its start (several processor-seconds), and a
// LibreOffice already running with the profile takes the request of a later run through
// its own pipe, so that run only waits for it. The profile is never the desktop
// LibreOffice's (that one lives in the configuration folder).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>

namespace mlr {

// The folder of that profile: "mlr5-libreoffice" in the user's cache folder
// (XDG_CACHE_HOME, else ~/.cache). A run makes the folder, LibreOffice fills it.
QString OfficeProfileFolder();

// What every run starts with: that profile (as LibreOffice's URL), headless, no restore of
// documents an earlier, killed LibreOffice had open.
QStringList OfficeArguments();

struct TOfficeRun {
    bool started = false;  // false: error says why (the profile's folder can't be made, no such program)
    bool finished = false; // it ended by itself (false: it ran too long or was stopped, and was killed)
    bool stopped = false;  // aStop was set
    int exitCode = -1;
    QByteArray output; // standard output and error together
    QString error;
};

// Runs aProgram (soffice) with OfficeArguments() and then anArguments, waits at most
// aTimeoutMs, and kills it as soon as aStop is set. Runs of the profile go one at a time
// (the threads and processes of one user wait for each other's, as long again at most):
// LibreOffice itself doesn't keep two soffice of one profile that start together apart. A
// run that meets a LibreOffice of the profile still starting up or ending (one not started
// through here, such as the test run's) ends with exit code 1 and does nothing: such a run
// is made again, at most twice, a second apart.
TOfficeRun RunOffice(const QString& aProgram, const QStringList& anArguments, int aTimeoutMs,
                     const std::atomic<bool>* aStop = nullptr);

} // namespace mlr
