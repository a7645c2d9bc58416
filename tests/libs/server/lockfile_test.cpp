// The project lock file, checked with flock(1) and a second locking process.
#include "libs/server/TMlrFileLocking.h"
#include "tests/libs/server/ServerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using mlr::server::TMlrFileLocking;
using mlrtest::RunProgram;

namespace {

// Exit code of "flock -n FILE true": 0 when nobody holds the file, 1 when it is locked.
int FlockProbe(const QString& file)
{
    return RunProgram(QStringLiteral("flock"), {QStringLiteral("-n"), QStringLiteral("-E"), QStringLiteral("7"), file,
                                                QStringLiteral("true")})
        .exitCode;
}

class LockFileTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir;
};

TEST_F(LockFileTest, LockFileNames)
{
    const struct {
        const char* project;
        const char* lock;
    } cases[] = {
        {"/p/guide.mlr", "/p/guide.lck"},
        {"/p/guide.draft.mlr", "/p/guide.draft.lck"},
        {"/p/guide", "/p/guide.lck"},
        {"/p.v2/guide", "/p.v2/guide.lck"},
        {"/p/Guide.MLR", "/p/Guide.lck"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMlrFileLocking::LockFilePath(QString::fromUtf8(c.project)), QString::fromUtf8(c.lock)) << c.project;
}

TEST_F(LockFileTest, HeldLockKeepsEveryOtherOpenerOut)
{
    const QString project = Path("guide.mlr");
    const QString lck = Path("guide.lck");
    TMlrFileLocking first;
    ASSERT_TRUE(first.Lock(project));
    EXPECT_TRUE(QFile::exists(lck));
    EXPECT_EQ(FlockProbe(lck), 7) << "flock -n got the lock of a held project";

    // Another holder (its own descriptor, as another library copy would have) is refused
    // and doesn't disturb the first.
    TMlrFileLocking second;
    EXPECT_FALSE(second.Lock(project));
    EXPECT_TRUE(first.IsHeld(project));
    EXPECT_TRUE(QFile::exists(lck));
    EXPECT_EQ(FlockProbe(lck), 7);

    // A second Lock here counts nothing: one Unlock releases it and removes the file.
    EXPECT_TRUE(first.Lock(project));
    first.Unlock(project);
    EXPECT_FALSE(first.IsHeld(project));
    EXPECT_FALSE(QFile::exists(lck));
    EXPECT_TRUE(second.Lock(project));
    second.Unlock(project);
    first.Unlock(Path("never-locked.mlr"));  // does nothing
}

TEST_F(LockFileTest, ALockHeldByAnotherProcessRefusesUntilItIsLetGo)
{
    const QString project = Path("shared.mlr");
    const QString lck = Path("shared.lck");
    QProcess holder;
    holder.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import fcntl, sys\n"
                                 "f = open(sys.argv[1], 'a')\n"
                                 "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                 "print('held', flush=True)\n"
                                 "sys.stdin.read()\n"),
                  lck});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_EQ(holder.readAll().trimmed(), "held");

    TMlrFileLocking locking;
    EXPECT_FALSE(locking.Lock(project));
    EXPECT_TRUE(QFile::exists(lck)) << "the refused attempt removed the other holder's file";

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    // The file the other process left behind is stale now and does not block.
    ASSERT_TRUE(QFile::exists(lck));
    EXPECT_TRUE(locking.Lock(project));
    EXPECT_EQ(FlockProbe(lck), 7);
}

TEST_F(LockFileTest, StaleLockFileIsTakenOverAndKept)
{
    const QString project = Path("crashed.mlr");
    const QString lck = Path("crashed.lck");
    ASSERT_TRUE(mlrtest::WriteFile(lck, QByteArray()));
    {
        TMlrFileLocking locking;
        ASSERT_TRUE(locking.Lock(project));
        EXPECT_EQ(FlockProbe(lck), 7);
    }
    // Not made by this object: released, never removed.
    ASSERT_TRUE(QFile::exists(lck));
    EXPECT_EQ(mlrtest::ReadFile(lck), QByteArray());
    EXPECT_EQ(FlockProbe(lck), 0);
    // One this object makes is removed again.
    QFile::remove(lck);
    {
        TMlrFileLocking locking;
        ASSERT_TRUE(locking.Lock(project));
        EXPECT_TRUE(QFile::exists(lck));
    }
    EXPECT_FALSE(QFile::exists(lck));
}

TEST_F(LockFileTest, WhatIsNotALockFileIsReportedAndKept)
{
    // A non-empty file: never a lock file.
    ASSERT_TRUE(mlrtest::WriteFile(Path("data.lck"), "data\n"));
    TMlrFileLocking locking;
    mlr::server::LockResult r = locking.TryLock(Path("data.mlr"));
    EXPECT_EQ(r.status, mlr::server::LockStatus::Refused);
    EXPECT_TRUE(r.reason.contains("is not empty")) << r.reason.toStdString();
    locking.UnlockAll();
    EXPECT_EQ(mlrtest::ReadFile(Path("data.lck")), "data\n");

    // A folder, a pipe, a dangling link.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.lck"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.lck")).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(Path("nowhere"), Path("dangling.lck")));
    for (const char* name : {"folder", "pipe", "dangling"}) {
        r = locking.TryLock(Path(QString::fromLatin1(name) + ".mlr"));
        EXPECT_EQ(r.status, mlr::server::LockStatus::Refused) << name;
        EXPECT_TRUE(r.reason.contains("is not a regular file")) << r.reason.toStdString();
        EXPECT_TRUE(r.reason.endsWith("remove it")) << r.reason.toStdString();
    }
    EXPECT_TRUE(QFileInfo(Path("folder.lck")).isDir());
    EXPECT_TRUE(QFileInfo(Path("pipe.lck")).exists());
    EXPECT_TRUE(QFileInfo(Path("dangling.lck")).isSymLink());

    // Another user's empty file, held by nobody: not taken (only root can make one here).
    if (::geteuid() == 0) {
        ASSERT_TRUE(mlrtest::WriteFile(Path("theirs.lck"), QByteArray()));
        ASSERT_EQ(::chown(QFile::encodeName(Path("theirs.lck")).constData(), 65534, 65534), 0);
        r = locking.TryLock(Path("theirs.mlr"));
        EXPECT_EQ(r.status, mlr::server::LockStatus::Refused);
        EXPECT_TRUE(r.reason.contains("belongs to another user (user id 65534)")) << r.reason.toStdString();
        EXPECT_TRUE(QFile::exists(Path("theirs.lck")));
        EXPECT_EQ(FlockProbe(Path("theirs.lck")), 0);
    }

    // A folder where nothing can be made: the real cause (root may write anywhere).
    if (::geteuid() != 0) {
        ASSERT_TRUE(QDir(dir.path()).mkdir("closed"));
        ASSERT_TRUE(mlrtest::WriteFile(Path("closed/p.mlr"), "x"));
        ASSERT_EQ(::chmod(QFile::encodeName(Path("closed")).constData(), 0555), 0);
        r = locking.TryLock(Path("closed/p.mlr"));
        EXPECT_EQ(r.status, mlr::server::LockStatus::Refused);
        EXPECT_EQ(r.error, EACCES);
        EXPECT_TRUE(r.reason.startsWith("Can't create the lock file")) << r.reason.toStdString();
        EXPECT_TRUE(r.reason.endsWith(": Permission denied")) << r.reason.toStdString();
        ::chmod(QFile::encodeName(Path("closed")).constData(), 0755);
    }
}

TEST_F(LockFileTest, TheProjectFileItselfIsLockedSoAHardLinkIsRefused)
{
    const QString project = Path("p.mlr");
    const QString link = Path("q.mlr");
    ASSERT_TRUE(mlrtest::WriteFile(project, "SQLite format 3"));
    ASSERT_EQ(::link(QFile::encodeName(project).constData(), QFile::encodeName(link).constData()), 0);
    TMlrFileLocking first;
    ASSERT_TRUE(first.Lock(project));
    EXPECT_GE(first.ProjectFileDescriptor(project), 0);
    EXPECT_EQ(FlockProbe(project), 7) << "the project file is flocked";
    // Another path to the same file: refused, here (without opening it) and elsewhere.
    EXPECT_EQ(first.TryLock(link).status, mlr::server::LockStatus::HeldElsewhere);
    TMlrFileLocking second;
    EXPECT_EQ(second.TryLock(link).status, mlr::server::LockStatus::HeldElsewhere);
    EXPECT_FALSE(QFile::exists(Path("q.lck"))) << "the refused attempt leaves nothing";
    first.Unlock(project);
    EXPECT_EQ(FlockProbe(project), 0);
    EXPECT_TRUE(second.Lock(link));
    second.Unlock(link);

    // A project path that is not a regular file is never opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo.mlr")).constData(), 0644), 0);
    const mlr::server::LockResult r = first.TryLock(Path("fifo.mlr"));
    EXPECT_EQ(r.status, mlr::server::LockStatus::Refused);
    EXPECT_TRUE(r.reason.contains("a named pipe")) << r.reason.toStdString();
}

TEST_F(LockFileTest, RefusedPathsTouchNothing)
{
    TMlrFileLocking locking;
    const QString refused[] = {
        QString(),
        Path(QStringLiteral("tab\tname.mlr")),
        Path(QStringLiteral("line\nbreak.mlr")),
        Path(QStringLiteral("own.lck")),  // would be its own lock file
        // Not valid in a project path, though Linux would take them.
        Path(QStringLiteral("a|b.mlr")),
        Path(QStringLiteral("quote\".mlr")),
        Path(QStringLiteral("<angle>.mlr")),
        Path(QStringLiteral("pipe|folder/guide.mlr")),
    };
    for (const QString& p : refused) {
        EXPECT_FALSE(locking.Lock(p)) << p.toStdString();
        EXPECT_FALSE(locking.IsHeld(p));
    }
    const auto why = locking.TryLock(Path(QStringLiteral("a|b.mlr")));
    EXPECT_EQ(why.status, mlr::server::LockStatus::Refused);
    EXPECT_EQ(why.reason, QStringLiteral("The file name \"%1\" holds the character |, which a project path may not hold")
                              .arg(Path(QStringLiteral("a|b.mlr"))));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden).isEmpty());

    // A link planted where the lock file goes is not followed.
    const QString target = Path("target.txt");
    ASSERT_TRUE(mlrtest::WriteFile(target, "keep"));
    ASSERT_TRUE(QFile::link(target, Path("linked.lck")));
    EXPECT_FALSE(locking.Lock(Path("linked.mlr")));
    EXPECT_EQ(mlrtest::ReadFile(target), "keep");
    EXPECT_EQ(FlockProbe(target), 0);
}

TEST_F(LockFileTest, CaseMakesADifferentFileAndTwoWritingsOfOneFileOneLock)
{
    TMlrFileLocking locking;
    // Guide.mlr and guide.mlr are two files with two lock files.
    ASSERT_TRUE(locking.Lock(Path("Guide.mlr")));
    ASSERT_TRUE(locking.Lock(Path("guide.mlr")));
    EXPECT_TRUE(QFile::exists(Path("Guide.lck")));
    EXPECT_TRUE(QFile::exists(Path("guide.lck")));
    locking.Unlock(Path("guide.mlr"));
    EXPECT_TRUE(QFile::exists(Path("Guide.lck")));
    EXPECT_FALSE(QFile::exists(Path("guide.lck")));

    // Two writings of one file (a link, "..") are one lock.
    ASSERT_TRUE(mlrtest::WriteFile(Path("real.mlr"), {}));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    ASSERT_TRUE(QFile::link(Path("real.mlr"), Path("sub/alias.mlr")));
    ASSERT_TRUE(locking.Lock(Path("sub/alias.mlr")));
    EXPECT_TRUE(QFile::exists(Path("real.lck")));
    EXPECT_TRUE(locking.IsHeld(Path("sub/../real.mlr")));
    locking.Unlock(Path("real.mlr"));
    EXPECT_FALSE(QFile::exists(Path("real.lck")));

    locking.UnlockAll();
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.lck")}, QDir::Files).size(), 0);
}

} // namespace
