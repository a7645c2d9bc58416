#pragma once
// Helpers of the server tests: the sqlite3 shell as an independent reader of project files.
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace mlrtest {

// Runs one SQL text through the sqlite3 shell on the file (list mode, "|" between
// columns, no headers). The shell waits for no lock: a locked file fails at once.
inline ProcessResult Sqlite3(const QString& dbPath, const QString& sql)
{
    return RunProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-noheader"), dbPath, sql});
}

// The shell's output lines (trailing newline dropped).
inline QStringList Lines(const ProcessResult& r)
{
    QString s = QString::fromUtf8(r.out);
    if (s.endsWith(QLatin1Char('\n')))
        s.chop(1);
    return s.isEmpty() ? QStringList() : s.split(QLatin1Char('\n'));
}

// The single-line answer of a query.
inline QString Sqlite3Value(const QString& dbPath, const QString& sql)
{
    return QString::fromUtf8(Sqlite3(dbPath, sql).out).trimmed();
}

// Writes (replaces) a file; False when it can't.
inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace mlrtest
