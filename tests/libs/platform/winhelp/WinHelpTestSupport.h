/*
 * Runs external programs for the tests and produces help files by feeding a generated or given
 * source to halibut. A source path goes into MakeHalibutHelp, which runs the tool through RunIn
 * and hands back the path of the help file, and Slurp loads it. Failures come back as empty
 * strings or arrays or an unfinished ToolRun, so callers must check before going on.
 */
#pragma once
// What the WinHelp tests share: halibut help files made on the fly and a private folder.
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace winhelptest {

inline QString Which(const QString& program) { return QStandardPaths::findExecutable(program); }

inline QString ManualSource() { return mlrtest::SourceDir() + QStringLiteral("/tests/libs/platform/winhelp/manual.but"); }

// Keeps these defaults when the program never started or ran out of time; whatever it had printed
// is then dropped.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    bool finished = false;
};

inline ToolRun RunIn(const QString& folder, const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ToolRun r;
    if (!p.waitForStarted(10000))
        return r;
    // End of input for the child: a tool that reads standard input stops there and doesn't wait
    // out the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash leaves this false, and exitCode then means nothing, so test both.
    r.finished = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAll();
    return r;
}

// Runs halibut on `source` in `folder`, writing <name>.hlp and <name>.txt; empty when halibut is
// missing or fails.
inline QString MakeHalibutHelp(const QString& folder, const QString& source, const QString& name)
{
    const QString halibut = Which(QStringLiteral("halibut"));
    if (halibut.isEmpty())
        return {};
    const ToolRun r = RunIn(folder, halibut,
                        {QStringLiteral("--winhelp=%1.hlp").arg(name), QStringLiteral("--text=%1.txt").arg(name), source});
    const QString hlp = QDir(folder).filePath(name + QStringLiteral(".hlp"));
    return r.finished && r.exitCode == 0 && QFile::exists(hlp) ? hlp : QString();
}

// A halibut source of `topics` topics, twenty to a chapter, each with an index term and two
// cross-references.
inline QString WriteBigSource(const QString& path, int topics)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    QByteArray s = "\\title A Manual of " + QByteArray::number(topics) + " Topics\n\n\\copyright Copyright 2026 Example\n\n";
    const int perChapter = 20;
    for (int i = 0; i < topics; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i % perChapter == 0)
            s += "\\C{c" + n + "} Chapter number " + QByteArray::number(i / perChapter) + "\n\n";
        else
            s += "\\H{s" + n + "} Section number " + n + "\n\n";
        // Topic 21 refers to c0 and to itself as s21; topic 40 opens a chapter, so its own label
        // is c40. Subjects repeat every 97 topics, so index terms are shared.
        s += "This is the text of topic " + n + ". It talks about \\i{subject " + QByteArray::number(i % 97) +
             "} and refers to \\k{c0} and to \\k{" + (i % perChapter ? "s" : "c") + n + "}.\n\n" +
             "A second paragraph repeats a few words: the quick brown fox jumps over the lazy dog, " +
             QByteArray::number(i * 7919 % 10007) + " times.\n\n";
    }
    f.write(s);
    return path;
}

inline QByteArray Slurp(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace winhelptest
