#pragma once
// The peak resident memory of a benchmark process, and starting it over.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <malloc.h>

namespace editortest {

// Gives freed memory back to the system and starts the peak over from what is resident
// now, so that the next peak is the next step's own.
inline void ResetPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The process's peak resident memory in KiB.
inline long PeakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Runs the program itself once per argument, each run in a process of its own so that
// each peak is its own; 1 when a run failed.
inline int RunEachInItsOwnProcess(const QStringList& anArguments)
{
    for (const QString& argument : anArguments) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {argument});
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return 1;
    }
    return 0;
}

} // namespace editortest
