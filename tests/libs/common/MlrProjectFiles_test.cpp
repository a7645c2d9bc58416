/*
 * Checks how a project path is turned into its lock file path, and how a path is recognised as the
 * project itself or as a file kept beside it. The second test builds real files, links and a
 * subfolder, because some matches depend on the file system and not on spelling. Its table runs
 * first, and the later steps reuse the same files for a linked folder, relative paths and empty
 * arguments.
 */
#include "libs/common/MlrProjectFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mlr;

namespace {

void Touch(const QString& path)
{
    // ASSERT_TRUE returns from this helper alone, so after a failed open the calling test still
    // goes on.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
}

} // namespace

TEST(ProjectFiles, LockFileReplacesOnlyTheLastExtension)
{
    EXPECT_EQ(ProjectLockFilePath(QStringLiteral("/a/guide.draft.mlr")), QStringLiteral("/a/guide.draft.lck"));
    // The dot in the folder name is no extension: "guide" has none, so ".lck" is appended.
    EXPECT_EQ(ProjectLockFilePath(QStringLiteral("/a.b/guide")), QStringLiteral("/a.b/guide.lck"));
}

// Every way of naming the project or a file SQLite or the lock keep beside it is caught;
// neighbours with similar names are not.
TEST(ProjectFiles, RecognisesTheProjectAndItsCompanionsByPlaceAndByInode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    const QString project = root + QStringLiteral("/p.mlr");
    Touch(project);
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("sub")));
    ASSERT_EQ(::link(QFile::encodeName(project).constData(), QFile::encodeName(root + QStringLiteral("/hard.h")).constData()), 0);
    ASSERT_TRUE(QFile::link(project, root + QStringLiteral("/soft.h")));
    Touch(root + QStringLiteral("/other.h"));

    // "/p.lck" and the SQLite names are never created, so they must match without existing.
    // "/P.mlr" expects names to be case-sensitive.
    struct Case {
        const char* candidate;
        bool expected;
    } cases[] = {
        {"/p.mlr", true},        {"/sub/../p.mlr", true}, {"/p.lck", true},      {"/p.mlr-journal", true},
        {"/p.mlr-wal", true},    {"/p.mlr-shm", true},    {"/hard.h", true},     {"/soft.h", true},
        {"/other.h", false},     {"/p.mlr.h", false},     {"/sub/p.mlr", false}, {"/P.mlr", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsProjectOrCompanionFile(root + QString::fromUtf8(c.candidate), project), c.expected) << c.candidate;

    // A project reached through a linked folder is the same project.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/sub/loop")));
    EXPECT_TRUE(IsProjectOrCompanionFile(root + QStringLiteral("/sub/loop/p.lck"), project));
    EXPECT_TRUE(IsProjectOrCompanionFile(project, root + QStringLiteral("/sub/loop/p.mlr")));

    // Relative candidates are taken from the current folder.
    const QString cwd = QDir::currentPath();
    // The current folder belongs to the whole process. Only EXPECT checks stand between here and
    // the restore, so a failure can't skip it.
    ASSERT_TRUE(QDir::setCurrent(root + QStringLiteral("/sub")));
    EXPECT_TRUE(IsProjectOrCompanionFile(QStringLiteral("../p.mlr"), project));
    EXPECT_FALSE(IsProjectOrCompanionFile(QStringLiteral("p.mlr"), project));
    QDir::setCurrent(cwd);
    EXPECT_FALSE(IsProjectOrCompanionFile(QString(), project));
    EXPECT_FALSE(IsProjectOrCompanionFile(project, QString()));
}
