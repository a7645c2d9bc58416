#pragma once
// Helpers for tests: running the real program and reading files.
#include <QByteArray>
#include <QString>
#include <QStringList>

class QProcess;

namespace mlrtest {

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool finished = false;
};

// Runs a program with arguments (no shell), standard input closed; environment additions
// as "NAME=value".
ProcessResult RunProgram(const QString& program, const QStringList& args, const QStringList& env = {},
                         int timeoutMs = 60000);

// Waits for a process started by the caller (killed after timeoutMs) and collects its
// results.
ProcessResult Finish(QProcess& process, int timeoutMs = 60000);

// Runs LibreOffice's soffice from the PATH headless with the program's kept profile
// (libs/common/MlrOffice.h) and the arguments: under ctest the run's one LibreOffice
// (OfficeServer.cpp) takes the conversion and this soffice only waits for it, so what it
// prints says nothing of the conversion: read the files it wrote. Standard output and error
// both come in `err`. Pages (.html, .htm) are read as text documents unless the arguments
// name an input filter.
ProcessResult RunOffice(const QStringList& args, int timeoutMs = 600000);

// Debian's epubcheck, where it is installed.
QString EpubCheckJar();

// Runs epubcheck on a book. Its JVM stops at the quick compiler: a run is too short for the
// optimizing one to pay back the processor time it costs (about half of the whole run's).
ProcessResult RunEpubCheck(const QString& book, int timeoutMs = 300000);

// The sample project as make_sample writes it, copied to aFile (a file there is replaced).
// make_sample runs once for each build of it and of what it reads (the server library, the
// template and dictionary lists) into the build folder; every test process after that copies
// that project instead of making its own. The result is make_sample's run, or a successful
// one for a copy.
ProcessResult MakeSample(const QString& aFile);

// Path of a built program or library in the output folder.
QString BinPath(const QString& name);

QByteArray ReadFile(const QString& path);

// Every path below a folder (folders too, links not followed), relative to it, sorted.
QStringList FilesBelow(const QString& folder);

} // namespace mlrtest
