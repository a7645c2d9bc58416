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

// Path of a built program or library in the output folder.
QString BinPath(const QString& name);

QByteArray ReadFile(const QString& path);

// Every path below a folder (folders too, links not followed), relative to it, sorted.
QStringList FilesBelow(const QString& folder);

} // namespace mlrtest
