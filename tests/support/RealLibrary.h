#pragma once
// Tests on real project files: the project server library is loaded from the output folder
// and keeps its temporary root in the test's own folder; the files are read back with the
// sqlite3 shell.

#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mlrtest {

class RealLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_tmp = new QTemporaryDir();
        qputenv("TMPDIR", s_tmp->path().toUtf8());
        qputenv("MLR_PROGRAM_FOLDER", BinDir().toUtf8());
    }
    static void TearDownTestSuite()
    {
        qunsetenv("MLR_PROGRAM_FOLDER");
        qunsetenv("TMPDIR");
        delete s_tmp;
        s_tmp = nullptr;
    }
    static inline QTemporaryDir* s_tmp = nullptr;
};

// What the sqlite3 shell prints for the statement, trimmed; a failure of the shell fails
// the test.
inline QString SqliteShell(const QString& db, const QString& sql)
{
    const auto r = RunProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-noheader"), db, sql});
    EXPECT_EQ(r.exitCode, 0) << sql.toStdString() << ": " << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

} // namespace mlrtest
