// Zip archives written in order, read by Python's zipfile; failures leave the target.
#include "libs/platform/zip/ZipWriter.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using mlr::zip::ZipWriter;

namespace {

// Writes archives with ZipWriter and has Python's zipfile read them back, then checks that a
// failed write leaves an older file as it was. Entries go in through Add, and Commit finishes the
// archive at the target. The script gets the archive's path, checks the stored checksums with
// testzip, and prints name, method and contents for each entry in directory order; the test
// compares these lines.
const char* const kListing = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for i in z.infolist():
        print(i.filename, i.compress_type, z.read(i).decode('utf-8'))
)";

TEST(ZipWriter, EntriesInOrderStoredOrDeflated)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 missing";
    QTemporaryDir dir;
    const QString target = dir.filePath("out.zip");
    ZipWriter writer(target);
    ASSERT_TRUE(writer.Add("[Content_Types].xml", "first"));
    // The literal is split because "d" is a hex digit and would otherwise become part of the \xa9
    // escape.
    ASSERT_TRUE(writer.Add(QString::fromUtf8("word/m\xc3\xa9" "dia.txt"), QByteArray(2000, 'x').replace(0, 4, "abcd")));
    ASSERT_TRUE(writer.Add("stored.png", "raw bytes", false));
    ASSERT_TRUE(writer.Add("empty", ""));
    ASSERT_TRUE(writer.Commit()) << writer.ErrorString().toStdString();
    const auto r = mlrtest::RunProgram(python, {"-c", kListing, target});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.split('\n');
    ASSERT_GE(lines.size(), 4);
    // Method 8 is deflate and 0 is stored.
    EXPECT_EQ(lines[0], "[Content_Types].xml 8 first");
    EXPECT_TRUE(lines[1].startsWith("word/m\xc3\xa9" "dia.txt 8 abcdxxx"));
    EXPECT_EQ(lines[2], "stored.png 0 raw bytes");
    // An empty entry leaves a space behind the method, which trimmed() removes.
    EXPECT_EQ(lines[3].trimmed(), "empty 8");
    // Hidden files are listed too, so a leftover temporary file would be seen.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.zip"});
}

TEST(ZipWriter, FailureLeavesTheTarget)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("old.zip");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older output");
    }
    {
        ZipWriter writer(target);
        ASSERT_TRUE(writer.Add("a", "1"));
        EXPECT_FALSE(writer.Add("a", "2")); // a name twice
        // The refused second Add makes the commit fail as well, though the first entry was fine.
        EXPECT_FALSE(writer.Commit());
        EXPECT_FALSE(writer.ErrorString().isEmpty());
    }
    EXPECT_EQ(mlrtest::ReadFile(target), "older output");
    // A folder where the file is expected.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.zip"));
    ZipWriter writer(dir.filePath("folder.zip"));
    ASSERT_TRUE(writer.Add("a", "1"));
    EXPECT_FALSE(writer.Commit());
    EXPECT_TRUE(writer.ErrorString().contains("folder.zip"));
    // The folder itself isn't listed, as QDir::Files leaves folders out.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.zip"});
}

} // namespace
