// File routines of the project service, checked against the file system and md5sum.
#include "libs/common/MlrException.h"
#include "libs/server/TMlrSvrProjectFiles.h"
#include "tests/libs/server/ServerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mlr::server;

// Each case writes a few bytes to a file named after it and asks for the kind. A file shorter than
// two bytes, another letter case or a byte order mark before the XML gives Unknown, so the first
// bytes must match exactly.
TEST(ProjectFiles, KindIsToldByTheFirstTwoBytes)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        ProjectFileKind kind;
    };
    // The explicit lengths matter: built from a plain literal, the sqlite case would stop at its
    // NUL and hold 15 bytes instead of 16.
    const Case cases[] = {
        {"empty", QByteArray(), ProjectFileKind::Unknown},
        {"one", "<", ProjectFileKind::Unknown},
        {"xml", "<?xml version=\"1.0\"?>", ProjectFileKind::Xml},
        {"zip", QByteArray("PK\x03\x04", 4), ProjectFileKind::Zip},
        {"sqlite", QByteArray("SQLite format 3\0", 16), ProjectFileKind::Sqlite},
        {"lower", "sqlite format 3", ProjectFileKind::Unknown},
        {"bom", "\xEF\xBB\xBF<?xml", ProjectFileKind::Unknown},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(mlrtest::WriteFile(path, c.bytes));
        EXPECT_EQ(GetProjectFileKind(path), c.kind) << c.name;
    }
    EXPECT_EQ(GetProjectFileKind(dir.filePath("missing")), ProjectFileKind::Unknown);
    // A null path answers like a missing file instead of throwing.
    EXPECT_EQ(GetProjectFileKind(QString()), ProjectFileKind::Unknown);
    // Something that exists but can't be read as a file is an error, not a kind.
    EXPECT_THROW(GetProjectFileKind(dir.path()), mlr::EFileError);
}

TEST(ProjectFiles, NamesLoseOuterBlanksAndControlCharactersOnly)
{
    EXPECT_EQ(TrimProjectName(QStringLiteral("  /a b/c.mlr \t\r\n")), "/a b/c.mlr");
    // Control characters go from both ends, here 0x01 and 0x1F.
    EXPECT_EQ(TrimProjectName(QStringLiteral("\x01/x\x1f")), "/x");
    EXPECT_EQ(TrimProjectName(QStringLiteral(" \t ")), "");
    // The no-break space U+00A0 at the end is neither a plain blank nor a control character, so it
    // stays part of the name.
    EXPECT_EQ(TrimProjectName(QStringLiteral("/\u00e9t\u00e9.mlr\u00a0")), QStringLiteral("/\u00e9t\u00e9.mlr\u00a0"));
    // Trimming leaves inner characters alone, so a line break inside a path has to be refused
    // here.
    EXPECT_THROW(CheckProjectPath(QStringLiteral("/a\nb.mlr")), mlr::EFileError);
    EXPECT_THROW(CheckProjectPath(QString()), mlr::EFileError);
    EXPECT_NO_THROW(CheckProjectPath(QStringLiteral("/a \"b\" <c>|.mlr")));
}

TEST(ProjectFiles, SameFileWhateverLeadsThere)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.mlr");
    ASSERT_TRUE(mlrtest::WriteFile(a, "a"));
    // The same byte as in a.mlr but a file of its own: comparing contents would wrongly call the
    // two the same.
    ASSERT_TRUE(mlrtest::WriteFile(dir.filePath("b.mlr"), "a"));
    ASSERT_TRUE(QFile::link(a, dir.filePath("sym.mlr")));
    // A hard link has no target path to resolve, so comparing resolved paths wouldn't recognise
    // it.
    ASSERT_EQ(mlrtest::RunProgram("ln", {a, dir.filePath("hard.mlr")}).exitCode, 0);
    for (const char* other : {"a.mlr", "./a.mlr", "sym.mlr", "hard.mlr"})
        EXPECT_TRUE(IsSameFile(a, dir.filePath(other))) << other;
    for (const char* other : {"b.mlr", "missing.mlr"})
        EXPECT_FALSE(IsSameFile(a, dir.filePath(other))) << other;
}

TEST(ProjectFiles, ACopyReplacesWholeOrLeavesTheTargetAsItWas)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source.mlr");
    // 9 bytes 300000 times make 2700000 bytes with a NUL in each repeat, so a copy that stops at a
    // NUL or after one small buffer shows up in cmp.
    const QByteArray bytes = QByteArray("\0\x01project", 9).repeated(300000);
    ASSERT_TRUE(mlrtest::WriteFile(source, bytes));
    const QString target = dir.filePath("target.mlr");
    ASSERT_TRUE(mlrtest::WriteFile(target, "old target"));
    CopyProjectFile(source, target);
    EXPECT_EQ(mlrtest::RunProgram("cmp", {source, target}).exitCode, 0);

    // The good copy replaced the old content; it is put back so that the failing copies below can
    // be seen to leave it alone.
    ASSERT_TRUE(mlrtest::WriteFile(target, "old target"));
    EXPECT_THROW(CopyProjectFile(dir.filePath("missing.mlr"), target), mlr::EFileError);
    EXPECT_THROW(CopyProjectFile(source, dir.filePath("no/folder/t.mlr")), mlr::EFileError);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.mlr"));
    EXPECT_THROW(CopyProjectFile(source, dir.filePath("folder.mlr")), mlr::EFileError);
    EXPECT_EQ(mlrtest::ReadFile(target), "old target");
    // Nothing half-written is left beside the targets.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"folder.mlr", "source.mlr", "target.mlr"}));
    // The refused copy must not have landed inside the folder either.
    EXPECT_TRUE(QDir(dir.filePath("folder.mlr")).isEmpty());

    DeleteProjectFile(target);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_THROW(DeleteProjectFile(target), mlr::EFileError);
}

TEST(ProjectFiles, ChecksumIsMd5sumOfTheBytes)
{
    QTemporaryDir dir;
    // No bytes, one byte, bytes that aren't text with a NUL first, and a long run.
    for (const QByteArray& bytes : {QByteArray(""), QByteArray("a"), QByteArray("\0\xff\x80", 3), QByteArray(100000, 'z')}) {
        const QString path = dir.filePath("blob");
        ASSERT_TRUE(mlrtest::WriteFile(path, bytes));
        const auto md5 = mlrtest::RunProgram("md5sum", {path});
        // md5sum prints 32 hex digits and then the file name, so the first 32 characters are the
        // sum.
        EXPECT_EQ(GetStreamMD5Hex(bytes), QString::fromLatin1(md5.out.left(32)));
    }
}
