/*
 * Exercises the helpers that touch the system: temporary folders, directory copies, file locks,
 * running tools with a time limit, and keeping paths inside a root. The tests work on real files
 * and processes. Temporary folders hang under one root per run, which InitializeUtils sets up and
 * which DeleteSessionTempDirectory followed by FinalizeUtils takes down. That state is shared by
 * the whole process, so the fixture and PrivateSystemTemp both reset it around a test.
 */
#include "libs/common/MlrUtils.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mlr;

TEST(NewShortGuid, GivesUpperHexOfRequestedLengthAndNeverRepeats)
{
    // The anchors and the count make the match cover the whole id, so a longer or shorter one
    // fails too.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString g = NewShortGuid(32);
        ASSERT_TRUE(hex.match(g).hasMatch()) << g.toStdString();
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 1000);
    EXPECT_EQ(NewShortGuid(8).size(), 8);
    EXPECT_EQ(NewShortGuid(0), QString());
}

TEST(AddTrailingDelimiter, Cases)
{
    // An empty path stays empty; with a delimiter added it would name the file system root.
    EXPECT_EQ(AddTrailingDelimiter(QString()), QString());
    EXPECT_EQ(AddTrailingDelimiter(QStringLiteral("/a/b/")), QStringLiteral("/a/b/"));
    EXPECT_EQ(AddTrailingDelimiter(QStringLiteral("/a/b")), QStringLiteral("/a/b/"));
}

// Removes the temporary root after each test, even when an assertion ended the test early, so the
// next one starts afresh. Several tests never call InitializeUtils and ask for a folder straight
// away, so the folder functions must work without it.
class TempFolders : public ::testing::Test {
protected:
    void TearDown() override
    {
        DeleteSessionTempDirectory();
        FinalizeUtils();
    }
};

TEST_F(TempFolders, RootIsPrivateAndFoldersComeBackAfterRemoval)
{
    InitializeUtils();
    const QString root = GetTempRoot();
    ASSERT_TRUE(root.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(root.startsWith(GetSystemTempFolder() + QLatin1Char('/')));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(root).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: 0700 lets the owner alone in.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const QString lib = GetSessionTempFolder(QStringLiteral("lib"));
    EXPECT_EQ(lib, root + QStringLiteral("session/lib/"));
    EXPECT_TRUE(QFileInfo(lib).isDir());
    EXPECT_EQ(GetVolatileTempFolder(), root + QStringLiteral("volatile/"));

    // Someone removes the session folder during the run: the next request makes it again.
    ASSERT_TRUE(QDir(root + QStringLiteral("session")).removeRecursively());
    EXPECT_TRUE(QFileInfo(GetSessionTempFolder(QStringLiteral("x"))).isDir());

    DeleteSessionTempDirectory();
    // The whole root goes, not just its session part, but the system folder above it must stay.
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(QFileInfo(GetSystemTempFolder()).isDir());
}

TEST_F(TempFolders, EachRunGetsANewRoot)
{
    InitializeUtils();
    const QString first = GetTempRoot();
    // Dropping the root and the state before the second InitializeUtils stands in for the end of
    // one run and the start of another.
    DeleteSessionTempDirectory();
    FinalizeUtils();
    InitializeUtils();
    EXPECT_NE(GetTempRoot(), first);
}

namespace {
// Points the system temporary folder at a folder of the test's own while it lives.
struct PrivateSystemTemp {
    // As a member, the folder is removed after the destructor body, when TMPDIR no longer points
    // at it.
    QTemporaryDir dir;
    // Read before the constructor body changes the variable. A null value means it was not set,
    // which the destructor tells apart from set but empty.
    QByteArray saved = qgetenv("TMPDIR");
    PrivateSystemTemp()
    {
        // Any root from before is dropped first, so that the next InitializeUtils makes its root
        // under the new TMPDIR.
        DeleteSessionTempDirectory();
        FinalizeUtils();
        qputenv("TMPDIR", dir.path().toLocal8Bit());
    }
    ~PrivateSystemTemp()
    {
        // The root made under the private folder must go before TMPDIR is put back.
        DeleteSessionTempDirectory();
        FinalizeUtils();
        if (saved.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", saved);
    }
    // A root as a run leaves it, with something inside and, when asked, its owner marker.
    QString Root(const QString& name, bool marker)
    {
        // The nested folders and the file mean that a sweep has to remove a full tree, not just an
        // empty folder.
        const QString root = dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(root + QStringLiteral("/session/lib")));
        QFile f(root + QStringLiteral("/session/lib/item.bin"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        if (marker) {
            // Opening for writing creates an empty marker, and closing it at the end of the block
            // leaves it without a lock, as after a run that has ended.
            QFile m(root + QStringLiteral("/manulore.owner"));
            EXPECT_TRUE(m.open(QIODevice::WriteOnly));
        }
        return root;
    }
};
} // namespace

TEST(StaleTempRoots, OnlyOrphanedRootsWithTheMarkerAreSweptAtStart)
{
    PrivateSystemTemp tmp;
    // Only this root meets all conditions: a name of 32 upper-case hex digits, a marker, and no
    // lock on it. Each of the next four breaks one of them.
    const QString stale = tmp.Root(NewShortGuid(32), true);
    const QString running = tmp.Root(NewShortGuid(32), true);
    const QString unmarked = tmp.Root(NewShortGuid(32), false);
    const QString lowerCase = tmp.Root(NewShortGuid(32).toLower(), true);
    const QString otherName = tmp.Root(QStringLiteral("not-a-root"), true);
    // A link named like a root, to an orphaned root elsewhere: neither is followed.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("target"));
    QDir().mkpath(target);
    { QFile m(target + QStringLiteral("/manulore.owner")); ASSERT_TRUE(m.open(QIODevice::WriteOnly)); }
    const QString link = tmp.dir.filePath(NewShortGuid(32));
    ASSERT_TRUE(QFile::link(target, link));

    // The owner of `running` is another process that still holds its marker (-o: its
    // child does not inherit the lock, so killing the owner frees it).
    QProcess owner;
    owner.start(QStringLiteral("flock"), {QStringLiteral("-o"), running + QStringLiteral("/manulore.owner"), QStringLiteral("cat")});
    ASSERT_TRUE(owner.waitForStarted());
    // A started process need not hold the lock yet, so this polls for up to 200 * 20 ms, or 4
    // seconds. Without the wait, the sweep could run first and take the root.
    for (int i = 0; i < 200 && !IsFileLocked(running + QStringLiteral("/manulore.owner")); ++i)
        QThread::msleep(20);
    ASSERT_TRUE(IsFileLocked(running + QStringLiteral("/manulore.owner")));

    // The sweep happens inside this call, so all the candidates must be in place before it.
    InitializeUtils();
    // This path ends in a slash, unlike those from Root(), so the marker name is appended without
    // one.
    const QString own = GetTempRoot();
    EXPECT_FALSE(QFileInfo::exists(stale));
    // The link target has no item.bin, so the condition lets it pass; its marker is checked
    // further down instead.
    for (const QString& kept : {running, unmarked, lowerCase, otherName, target})
        EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/session/lib/item.bin")) || kept == target) << kept.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/manulore.owner")));
    // This run's root carries its marker, locked for as long as the run lives.
    EXPECT_TRUE(IsFileLocked(own + QStringLiteral("manulore.owner")));
    EXPECT_TRUE(SweepStaleTempRoots().isEmpty()) << "a second sweep finds nothing, and never this run's root";
    EXPECT_TRUE(QFileInfo::exists(own));

    // Once the owner is gone, its root goes at the next sweep.
    owner.kill();
    owner.waitForFinished();
    // The kernel drops the lock with the owner's last descriptor; on a loaded machine that
    // can trail the owner's exit report.
    for (int i = 0; i < 200 && IsFileLocked(running + QStringLiteral("/manulore.owner")); ++i)
        QThread::msleep(20);
    // The sweep returns the paths it removed. Comparing the whole list also shows that none of the
    // kept roots was taken this time.
    EXPECT_EQ(SweepStaleTempRoots(), QStringList{running});
    EXPECT_FALSE(QFileInfo::exists(running));
}

namespace {
// Makes the parent folders first, so callers can name a file in a folder that doesn't exist yet.
void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}
// The marker text keeps a file that can't be opened apart from an empty one, so a comparison shows
// which it was.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

TEST_F(TempFolders, CopyDirectorySkipsSvnAndOverwrites)
{
    const QString src = GetVolatileTempFolder(QStringLiteral("src"));
    const QString dst = GetVolatileTempFolder(QStringLiteral("dst"));
    WriteFile(src + QStringLiteral("a.txt"), "one");
    WriteFile(src + QStringLiteral("sub/b.txt"), "two");
    WriteFile(src + QStringLiteral(".svn/entries"), "x");
    // Folders are skipped by the ending of their name and in any case, so "Old.SVN" is left out
    // just like ".svn".
    WriteFile(src + QStringLiteral("sub/Old.SVN/entries"), "x");
    QStringList copied;
    CopyDirectory(src, dst, &copied);
    // The list holds destination paths of files, without the folders, in the order they were
    // copied.
    EXPECT_EQ(copied, (QStringList{dst + QStringLiteral("a.txt"), dst + QStringLiteral("sub/b.txt")}));
    EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral(".svn")));
    EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("sub/Old.SVN")));

    WriteFile(src + QStringLiteral("a.txt"), "changed");
    CopyDirectory(src, dst);
    EXPECT_EQ(Read(dst + QStringLiteral("a.txt")), QByteArray("changed"));

    // A file that can't be copied is an error, not a silent gap in the copy.
    const QString locked = dst + QStringLiteral("ro");
    QDir().mkpath(locked);
    WriteFile(src + QStringLiteral("ro/c.txt"), "three");
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    if (::geteuid() != 0) { // root ignores permissions
        EXPECT_THROW(CopyDirectory(src, dst), EFileError);
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EmptyDirectory(dst);
    EXPECT_TRUE(QFileInfo(dst).isDir());
    // The Hidden flag matters: without it a leftover dot file would go unseen and the folder would
    // pass as empty.
    EXPECT_TRUE(QDir(dst).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(DeleteDirectory(dst));
    // The folder is already gone, and the second call reports that as false.
    EXPECT_FALSE(DeleteDirectory(dst));
}

TEST_F(TempFolders, IsFileLockedSeesAnotherProcesssLock)
{
    const QString file = GetVolatileTempFolder() + QStringLiteral("lock me");
    // A file that doesn't exist counts as not locked.
    EXPECT_FALSE(IsFileLocked(file));
    WriteFile(file, "x");
    EXPECT_FALSE(IsFileLocked(file));
    // flock(1) holds the lock while its child runs; the child says when and waits for input.
    QProcess holder;
    holder.start(QStringLiteral("flock"),
                 {file, QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo locked; read x")});
    // The shell starts only after flock has the lock, so its first output proves that the lock is
    // held. No polling is needed here.
    ASSERT_TRUE(holder.waitForReadyRead());
    EXPECT_TRUE(IsFileLocked(file));
    // Closing the input ends the shell's read, so the shell and then flock exit and the lock is
    // released.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished());
    EXPECT_FALSE(IsFileLocked(file));
}

TEST_F(TempFolders, RunProcessReportsOutputAndFailure)
{
    QString out;
    // Prints on both channels and exits non-zero: the output is kept, the run failed.
    EXPECT_FALSE(RunProcessAndCaptureOutput(
        QString(), QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("echo; echo out; echo; echo; echo err >&2; exit 3")}, out));
    // The blank line at the start and the final break are trimmed, the three breaks in the middle
    // shrink to one, and error output follows normal output.
    EXPECT_EQ(out, QStringLiteral("out\nerr"));
    // An exit-code check decides success.
    EXPECT_TRUE(RunProcessAndCaptureOutput(QString(), QStringLiteral("/bin/sh"),
                                           {QStringLiteral("-c"), QStringLiteral("exit 3")}, out,
                                           [](int code) { return code == 3; }));
    // Nothing printed and a failure: a system error text.
    EXPECT_FALSE(RunProcessAndCaptureOutput(QString(), QStringLiteral("/bin/false"), {}, out));
    EXPECT_TRUE(out.startsWith(QStringLiteral("System Error: "))) << out.toStdString();
    // A tool that can't be started is reported in the same form as one that fails without a word.
    EXPECT_FALSE(RunProcessAndCaptureOutput(QString(), QStringLiteral("/no/such/tool"), {}, out));
    EXPECT_TRUE(out.startsWith(QStringLiteral("System Error: "))) << out.toStdString();
    // The capture files are gone.
    EXPECT_TRUE(QDir(GetVolatileTempFolder()).isEmpty(QDir::Files));
}

namespace {

// A process that is gone, or a zombie nobody reaped yet: either way killed.
bool ProcessEnded(qint64 pid)
{
    // Killing takes effect with a delay, so this looks up to 100 times, 50 ms apart, about 5
    // seconds in all.
    for (int i = 0; i < 100; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        // The line reads like "42 (name) Z 1". The name may itself hold brackets or spaces, so the
        // last ")" marks its end, and the state letter stands two characters further on.
        const qsizetype close = text.lastIndexOf(')');
        if (close > 0 && text.mid(close + 2, 1) == "Z")
            return true;
        ::usleep(50 * 1000);
    }
    return false;
}

// Sets time limits in the "Tools" settings for as long as it lives. The destructor clears them
// even when an assertion leaves the test early. It clears the section as a whole, not just the
// names written here.
struct ToolTimeouts {
    ToolTimeouts(std::initializer_list<std::pair<QString, int>> values)
    {
        TMlrRegistry reg;
        for (const auto& [name, seconds] : values)
            reg.WriteInteger(QStringLiteral("Tools"), name, seconds);
        reg.Sync();
    }
    ~ToolTimeouts()
    {
        TMlrRegistry reg;
        reg.DeleteValues(QStringLiteral("Tools"));
        reg.Sync();
    }
};

} // namespace

TEST_F(TempFolders, RunProcessStopsAToolAndWhatItStartedAtItsTimeLimit)
{
    // The setting is looked up by the tool's file name without its folder, and a tool with no
    // setting gets the default.
    EXPECT_EQ(ToolTimeoutSeconds(QStringLiteral("/usr/bin/chmcmd")), DefaultToolTimeoutSeconds);
    const ToolTimeouts limits{{QStringLiteral("sleep"), 1}, {QStringLiteral("sh"), 1}, {QStringLiteral("true"), 0}};
    EXPECT_EQ(ToolTimeoutSeconds(QStringLiteral("/bin/sleep")), 1);
    EXPECT_EQ(ToolTimeoutSeconds(QStringLiteral("true")), DefaultToolTimeoutSeconds) << "0 is no limit of its own";

    QString out;
    // The exit-code check accepts every code, yet the run must still fail: reaching the time limit
    // outranks the check.
    EXPECT_FALSE(RunProcessAndCaptureOutput(QString(), QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, out,
                                            [](int) { return true; }));
    EXPECT_EQ(out, QStringLiteral("System Error: The program \"sleep\" was stopped after 1 second, its time limit "
                                  "(setting \"Tools\\sleep\")."));

    // A shell that started a child of its own: both go, and what was printed is kept.
    const QString pidFile = GetVolatileTempFolder() + QStringLiteral("child.pid");
    EXPECT_FALSE(RunProcessAndCaptureOutput(
        QString(), QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("sleep 60 & echo $! > \"$1\"; echo started; wait"), QStringLiteral("sh"), pidFile},
        out));
    // What the tool printed comes first, and the reason for the stop follows on a line of its own.
    EXPECT_TRUE(out.startsWith(QStringLiteral("started\nSystem Error: The program \"sh\" was stopped after 1 second")))
        << out.toStdString();
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The shell wrote its child's process id to the path given as "$1"; the extra "sh" before that
    // path fills "$0".
    const qint64 child = f.readAll().trimmed().toLongLong();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(ProcessEnded(child));
    // The test made this file itself, so it has to go before the folder is checked for leftover
    // capture files.
    f.remove();
    // Only what this run made was in the volatile folder, and it is gone.
    EXPECT_TRUE(QDir(GetVolatileTempFolder()).isEmpty(QDir::Files));
}

TEST_F(TempFolders, RunProcessPassesAwkwardPathsAsOneArgumentAndDecodesByBom)
{
    const QString dir = GetVolatileTempFolder(QStringLiteral("work dir"));
    // A shell would split this name at the spaces and act on the quotes, the semicolon and the
    // $(x). It has to arrive as a single argument, unchanged.
    const QString odd = dir + QStringLiteral("a \"quoted\" name; $(x).txt");
    QString out;
    ASSERT_TRUE(RunProcessAndCaptureOutput(dir, QStringLiteral("python3"),
                                           {QStringLiteral("-c"),
                                            QStringLiteral("import sys, os; print(len(sys.argv) - 1); print(sys.argv[1]); print(os.getcwd())"),
                                            odd},
                                           out));
    // The tool reports its working folder without a trailing slash, so cleanPath takes it off here
    // as well.
    EXPECT_EQ(out, QStringLiteral("1\n") + odd + QLatin1Char('\n') + QDir::cleanPath(dir));

    // UTF-16 output with a byte-order mark is recognised.
    ASSERT_TRUE(RunProcessAndCaptureOutput(
        QString(), QStringLiteral("python3"),
        {QStringLiteral("-c"), QStringLiteral("import sys; sys.stdout.buffer.write('\\ufeffgr\\u00fc\\u00dfe'.encode('utf-16-le'))")},
        out));
    // The mark itself must not show up in the text, or the comparison would fail on its first
    // character.
    EXPECT_EQ(out, QString::fromUtf8("grüße"));
}

TEST_F(TempFolders, ConfinedPathRefusesWhatLeavesTheRoot)
{
    const QString root = GetVolatileTempFolder(QStringLiteral("root"));
    const QString outside = GetVolatileTempFolder(QStringLiteral("outside"));
    QFile::link(outside, root + QStringLiteral("link"));
    // The base has no trailing slash, so each expected part brings its own, and "." gives exactly
    // the base.
    const QString base = QDir::cleanPath(root);
    // Paths that don't exist yet are allowed, and ".." is fine while the result stays inside:
    // "a/../b.txt" gives "/b.txt", but "a/../../x" climbs out. The link is refused both on its own
    // and as a step on the way, because it leads outside.
    const struct {
        const char* relative;
        const char* expected; // nullptr: refused
    } cases[] = {
        {"a/b.txt", "/a/b.txt"}, {"a/../b.txt", "/b.txt"}, {".", ""}, {"new/deeper/file", "/new/deeper/file"},
        {"../outside/x", nullptr}, {"a/../../x", nullptr}, {"/etc/passwd", nullptr}, {"link/x", nullptr},
        {"link", nullptr},
    };
    for (const auto& c : cases) {
        // An empty expected string is a valid answer, the root itself, so refusal is told by a
        // null pointer and not by empty text.
        if (c.expected)
            EXPECT_EQ(ConfinedPath(root, QString::fromUtf8(c.relative)), base + QString::fromUtf8(c.expected)) << c.relative;
        else
            EXPECT_THROW(ConfinedPath(root, QString::fromUtf8(c.relative)), EFileError) << c.relative;
    }
}
