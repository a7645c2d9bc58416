// Opening a project never destroys anything: the console build run (the real mlr5 as a
// child process) on files that are not what they seem, and the files stay byte-identical.
#include "tests/libs/server/ServerTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both places are filled by one arg(path, reason) call, so a percent sign inside a path isn't
// taken for a place marker.
const QString kCannotOpen = "[X] Manulore hasn't been able to open \"%1\". Error message: %2";
const QString kAlreadyOpened =
    "This project is already opened by another software or instance of Manulore. Please close the project first.";
const QString kNotAProject =
    "This project is not a valid Manulore project. Please make sure you choose a valid Manulore project.";

// The platform entry comes before the caller's `env`. A run that could hang on a pipe gets a
// shorter timeout from its caller, which then checks `finished`, because an exit code means
// nothing for a run that was cut off.
mlrtest::ProcessResult Mlr5(const QStringList& args, const QStringList& env = {}, int timeoutMs = 60000)
{
    return mlrtest::RunProgram(mlrtest::BinPath("mlr5"), args, QStringList{"QT_QPA_PLATFORM="} + env, timeoutMs);
}

// The digest covers the content only, not rights or times. A test takes it after its own edits to
// the copy and compares it after the runs.
QByteArray Md5(const QString& path)
{
    return QCryptographicHash::hash(mlrtest::ReadFile(path), QCryptographicHash::Md5).toHex();
}

// One valid sample project per test program, copied where a test needs it.
QString Sample()
{
    // The folder is static, so the sample lives until the program ends and is then deleted with
    // it. The checks here are EXPECT because ASSERT can't be used in a function that returns a
    // value. `path` is set even when making the sample failed, so the slow step isn't repeated for
    // each copy.
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        const QString p = dir.filePath("sample.mlr");
        const auto r = mlrtest::MakeSample(p);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        path = p;
    }
    return path;
}

QString CopyOfSample(const QString& target)
{
    // QFile::copy refuses to overwrite, so an older file of that name has to go first.
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(Sample(), target));
    // The copy takes over the sample's rights, whatever they are. They are set to 0644 here so
    // that the owner can edit the copy, and another user, as in the read-only folder test, can
    // still read it.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return target;
}

// googletest makes a new fixture object for each test, so each one starts in an empty folder and
// no lock file or project of one test can affect another.
class OpenSafety : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

// The lock file has the project's name with the ending .lck. The test puts four things in that
// place in turn: a file with content, a folder, a symbolic link and an empty file. Only the last
// one lets the build run.
TEST_F(OpenSafety, AFileInThePlaceOfTheLockFileIsNeverTaken)
{
    // Not a lock file (lock files are empty): reported, kept as it was.
    ASSERT_TRUE(mlrtest::WriteFile(Path("important.lck"), "data\n"));
    // This isn't a valid project either, yet the expected message is about the lock file: the
    // lock's place is judged before the project's content.
    ASSERT_TRUE(mlrtest::WriteFile(Path("important.mlr"), "x\n"));
    auto r = Mlr5({Path("important.mlr"), "build", "-s"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(mlrtest::ReadFile(Path("important.lck")), "data\n");
    EXPECT_EQ(mlrtest::ReadFile(Path("important.mlr")), "x\n");
    EXPECT_TRUE(QString::fromUtf8(r.out).contains(
        kCannotOpen.arg(Path("important.mlr"),
                        "The lock file \"" + Path("important.lck") + "\" is not empty, so it is not a lock file")))
        << r.out.toStdString();

    // A folder at the lock file's place of a valid project.
    const QString guide = CopyOfSample(Path("guide.mlr"));
    // Taken once and compared after the folder step and again at the end, so it also covers the
    // run with the link and the successful build.
    const QByteArray before = Md5(guide);
    ASSERT_TRUE(QDir(dir.path()).mkdir("guide.lck"));
    ASSERT_TRUE(mlrtest::WriteFile(Path("guide.lck/keep.txt"), "keep"));
    r = Mlr5({guide, "build", "-s", "-only=Code"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.out).contains(
        kCannotOpen.arg(guide, "The lock file \"" + Path("guide.lck") + "\" is not a regular file (it is a folder): remove it\n")))
        << r.out.toStdString();
    EXPECT_EQ(mlrtest::ReadFile(Path("guide.lck/keep.txt")), "keep");
    EXPECT_EQ(Md5(guide), before);

    // A link there is not followed, and stays.
    ASSERT_TRUE(QDir(Path("guide.lck")).removeRecursively());
    // The link's target doesn't exist. A program that opened the link for writing would create
    // elsewhere.txt, and the check that this file is absent would show it.
    ASSERT_TRUE(QFile::link(Path("elsewhere.txt"), Path("guide.lck")));
    r = Mlr5({guide, "build", "-s", "-only=Code"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.out).contains("is not a regular file (it is a symbolic link): remove it"))
        << r.out.toStdString();
    // isSymLink looks at the link itself. QFile::exists would follow it and answer false, because
    // the target is missing.
    EXPECT_TRUE(QFileInfo(Path("guide.lck")).isSymLink());
    EXPECT_FALSE(QFile::exists(Path("elsewhere.txt")));

    // A stale lock file (empty, ours, held by nobody) is taken over, and left as found.
    ASSERT_TRUE(QFile::remove(Path("guide.lck")));
    ASSERT_TRUE(mlrtest::WriteFile(Path("guide.lck"), QByteArray()));
    // The output goes to a folder that doesn't exist yet, so the build has to create it. It stays
    // apart from the project, whose digest must not change even in a successful build.
    r = Mlr5({guide, "build", "-s", "-only=Code", "-output=Code:" + Path("out/Help.h")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(QFile::exists(Path("out/Help.h")));
    // The run found this lock file and didn't make it, so it must leave it there. A lock file that
    // a run made itself is removed at the end, as the hard link test checks.
    EXPECT_TRUE(QFile::exists(Path("guide.lck")));
    EXPECT_EQ(Md5(guide), before);
}

// p.mlr and q.mlr are two names of one file, but their lock files would be p.lck and q.lck. Those
// alone can't show that the file is in use, so the refusal must rest on something both names
// share. The test holds the first build inside its script, tries the second name, then lets the
// first one finish.
TEST_F(OpenSafety, AHardLinkToAProjectBeingBuiltIsRefused)
{
    const QString p = CopyOfSample(Path("p.mlr"));
    const QString q = Path("q.mlr");
    // A hard link needs both names on one file system, which the common folder ensures. The system
    // call takes the name in the file system's encoding, hence encodeName.
    ASSERT_EQ(::link(QFile::encodeName(p).constData(), QFile::encodeName(q).constData()), 0);
    // A code template that waits until the file "go" appears.
    const QString home = Path("home");
    const QString templ = home + "/Documents/Manulore/Templates/code/wait";
    ASSERT_TRUE(QDir().mkpath(templ));
    // The command line picks the template by this name, "Wait", not by its folder.
    ASSERT_TRUE(mlrtest::WriteFile(templ + "/template.info", "[config]\nname=Wait\nextension=txt\n"));
    const QString go = Path("go");
    // The counter ends the loop even if "go" never appears, so the script can't run forever. The
    // text after the closing mark is the whole output, which makes "done" the proof that the
    // script got to its end.
    ASSERT_TRUE(mlrtest::WriteFile(templ + "/wait.pas.txt",
                                   ("<%\nvar i: Integer;\nbegin\n  i := 0;\n  while (not FileExists('" + go
                                    + "')) and (i < 100000000) do\n    i := i + 1;\nend;\n%>done\n")
                                       .toUtf8()));
    const QStringList env{"HOME=" + home, "XDG_DOCUMENTS_DIR=" + home + "/Documents", "QT_QPA_PLATFORM="};

    QProcess first;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // The name is what stands before the first "=", the value is everything after it. "HOME=/a=b"
    // gives HOME and /a=b, so a value may hold the sign itself.
    for (const QString& kv : env)
        e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    first.setProcessEnvironment(e);
    first.setStandardInputFile(QProcess::nullDevice());
    first.start(mlrtest::BinPath("mlr5"),
                {p, "build", "-s", "-only=Code", "-template=Code:Wait", "-output=Code:" + Path("out/wait.txt")});
    ASSERT_TRUE(first.waitForStarted(10000));
    // The lock file appears once both locks are held; the build then waits for "go".
    for (int i = 0; i < 300 && !QFile::exists(Path("p.lck")); ++i)
        QThread::msleep(50);
    // The wait above lasts at most 300 times 50 ms, that is 15 seconds. If the lock file is still
    // missing the test ends here, because without a held lock the second build would have no
    // reason to be refused.
    ASSERT_TRUE(QFile::exists(Path("p.lck")));

    // This call returns only after the second run has ended, while the first still waits for "go".
    // Its output has a folder of its own, so a build that wrongly ran couldn't disturb the first
    // one's file.
    const auto second = Mlr5({q, "build", "-s", "-only=Code", "-output=Code:" + Path("out2/Help.h")}, env);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(second.out).contains(kCannotOpen.arg(q, kAlreadyOpened))) << second.out.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running) << "the first build was not disturbed";
    // A refused run must not leave a lock file under its own name, or the link would look used
    // later.
    EXPECT_FALSE(QFile::exists(Path("q.lck")));

    // Creating the file lets the script leave its loop. Nothing before this line may depend on the
    // first build having ended.
    ASSERT_TRUE(mlrtest::WriteFile(go, "go"));
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardOutput().toStdString();
    EXPECT_EQ(mlrtest::ReadFile(Path("out/wait.txt")), "done\n");
    EXPECT_FALSE(QFile::exists(Path("p.lck"))) << "the lock file it made is removed";
    // Free again: the link opens now.
    EXPECT_EQ(Mlr5({q, "build", "-s", "-only=Code", "-output=Code:" + Path("out2/Help.h")}, env).exitCode, 0);
}

TEST_F(OpenSafety, AFolderWithoutWriteRightsIsBuiltReadOnly)
{
    // Root isn't bound by the folder's rights, so as root the test would prove nothing. The
    // program is then started through setpriv under another user id.
    const bool root = ::geteuid() == 0;
    if (root && mlrtest::RunProgram("setpriv", {"--version"}).exitCode != 0)
        GTEST_SKIP() << "setpriv is not available";
    // The project's folder can't take a lock file; settings, temporary files and the output
    // folder can be written.
    ASSERT_TRUE(QDir(dir.path()).mkdir("project"));
    const QString project = CopyOfSample(Path("project/guide.mlr"));
    const QByteArray before = Md5(project);
    for (const char* writable : {"out", "config", "tmp"}) {
        ASSERT_TRUE(QDir(dir.path()).mkdir(writable));
        // mkdir's result depends on the umask, so the rights are set by hand. The other user id
        // owns none of these folders and needs the write right for everyone.
        ASSERT_EQ(::chmod(QFile::encodeName(Path(writable)).constData(), 0777), 0);
    }
    // QTemporaryDir makes its folder for the owner only. Without this the other user couldn't even
    // reach the project below it.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // 0555 lets the program list the folder and read the project, but not create a file beside it.
    // The project file keeps its own rights.
    ASSERT_EQ(::chmod(QFile::encodeName(Path("project")).constData(), 0555), 0);
    const QStringList env{"XDG_CONFIG_HOME=" + Path("config"), "TMPDIR=" + Path("tmp"), "HOME=" + Path("tmp"),
                          "XDG_RUNTIME_DIR=" + Path("tmp"), "QT_QPA_PLATFORM="};
    QStringList args{project, "build", "-s", "-only=Code", "-output=Code:" + Path("out/Help.h")};
    QString program = mlrtest::BinPath("mlr5");
    if (root) {
        // The old value of `program` is used here as setpriv's argument, so this line must come
        // before the next one replaces it. The result is setpriv, its options, mlr5, then mlr5's
        // own arguments.
        args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + args;
        program = "setpriv";
    }
    const auto r = mlrtest::RunProgram(program, args, env);
    // A log file in that folder can't be made either: the run says why instead of building.
    const QString log = Path("project/build.log");
    // Both runs are done and the folder's write right is given back before anything is checked. A
    // failed ASSERT returns at once, and would otherwise skip the chmod and leave a folder that is
    // hard to delete.
    const auto logged = mlrtest::RunProgram(program, args + QStringList{"-log=" + log}, env);
    ::chmod(QFile::encodeName(Path("project")).constData(), 0755);
    EXPECT_EQ(logged.exitCode, 1) << logged.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(logged.out).contains("Log initialization error")) << logged.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(logged.out).contains("Permission denied")) << logged.out.toStdString();
    EXPECT_FALSE(QFile::exists(log));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    const QString out = QString::fromUtf8(r.out);
    EXPECT_TRUE(out.contains("/!\\ The folder \"" + Path("project") + "\" doesn't let Manulore make the project's lock file: \""
                             + project + "\" is opened read-only for this run, and can't be saved.\n"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("Generation successful: " + Path("out/Help.h"))) << out.toStdString();
    EXPECT_TRUE(QFile::exists(Path("out/Help.h")));
    EXPECT_EQ(Md5(project), before);
    // Hidden names are listed too, so a lock file, journal or log left beside the project would
    // make the list longer than one name.
    EXPECT_EQ(QDir(Path("project")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"guide.mlr"});
}

TEST_F(OpenSafety, JunkVersionsDamagedFilesAndPipesAreRefusedUntouched)
{
    struct Case {
        QString name;
        QString sql;  // applied to a copy of the sample
        QString reason;
    };
    // A plain conversion to a number would turn 'abc' into 0, and -5000 is below zero. Either
    // could pass for a very old version, so the runs below also check that "too old" isn't what
    // the user is told.
    const Case cases[] = {
        {"letters.mlr", "UPDATE mlrmeta SET value = 'abc' WHERE key = 'SchemaVersion'", kNotAProject},
        {"null.mlr", "UPDATE mlrmeta SET value = NULL WHERE key = 'SchemaVersion'", kNotAProject},
        {"negative.mlr", "UPDATE mlrmeta SET value = '-5000' WHERE key = 'SchemaVersion'", kNotAProject},
    };
    for (const Case& c : cases) {
        const QString path = CopyOfSample(Path(c.name));
        // The edit itself changes the file, so the digest is taken only after it.
        ASSERT_EQ(mlrtest::Sqlite3(path, c.sql).exitCode, 0);
        const QByteArray before = Md5(path);
        // Silent or not, the reason is on the console.
        for (const QStringList& quiet : {QStringList{"-s"}, QStringList{}}) {
            const auto r = Mlr5(QStringList{path, "build"} + quiet);
            EXPECT_EQ(r.exitCode, 1) << c.name.toStdString();
            EXPECT_TRUE(QString::fromUtf8(r.out).contains(kCannotOpen.arg(path, c.reason) + "\n")) << r.out.toStdString();
            EXPECT_FALSE(QString::fromUtf8(r.out).contains("too old")) << r.out.toStdString();
        }
        EXPECT_EQ(Md5(path), before) << c.name.toStdString();
    }

    // A page in the middle overwritten with garbage.
    const QString damaged = CopyOfSample(Path("damaged.mlr"));
    // seek counts blocks of 4096 bytes. A file of 40 pages gets its block 20 replaced, bytes 81920
    // to 86015. With more than 10 pages, the block hit is at least number 5, well behind the
    // header. conv=notrunc keeps the rest, as dd would otherwise cut the file after the block it
    // wrote.
    const qint64 pages = QFileInfo(damaged).size() / 4096;
    ASSERT_GT(pages, 10);
    const auto dd = mlrtest::RunProgram("dd", {"if=/dev/urandom", "of=" + damaged, "bs=4096",
                                               QString("seek=%1").arg(pages / 2), "count=1", "conv=notrunc"});
    ASSERT_EQ(dd.exitCode, 0) << dd.err.toStdString();
    QByteArray before = Md5(damaged);
    auto r = Mlr5({damaged, "build", "-s"});
    EXPECT_EQ(r.exitCode, 1);
    // The expected text stops at the bracket because the detail after it depends on what the
    // random bytes hit.
    EXPECT_TRUE(QString::fromUtf8(r.out).contains(kCannotOpen.arg(damaged, "The project file \"" + damaged + "\" is damaged (")))
        << r.out.toStdString();
    EXPECT_EQ(Md5(damaged), before);
    EXPECT_FALSE(QFile::exists(Path("damaged.lck")));

    // The header itself destroyed: SQLite's own verdict, the same message.
    const QString notADb = CopyOfSample(Path("header.mlr"));
    {
        QFile f(notADb);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // An SQLite header is 100 bytes long. The first 16, the format's signature, stay as they
        // are and the other 84 are overwritten, so the file still begins like a database. The
        // block closes the file, which writes the bytes out before the digest is taken.
        ASSERT_TRUE(f.seek(16));
        ASSERT_EQ(f.write(QByteArray(84, '\xAB')), 84);
    }
    before = Md5(notADb);
    r = Mlr5({notADb, "build", "-s"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.out).contains("The project file \"" + notADb + "\" is damaged (")) << r.out.toStdString();
    EXPECT_EQ(Md5(notADb), before);

    // A named pipe, a folder, devices: refused before anything opens them, at once.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.mlr")).constData(), 0644), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.mlr"));
    const struct {
        QString path;
        QString kind;
    } others[] = {{Path("pipe.mlr"), "a named pipe"},
                  {Path("folder.mlr"), "a folder"},
                  {"/dev/null", "a device"},
                  {"/dev/stdin", "a device"}};  // the child's standard input is the null device
    for (const auto& o : others) {
        r = Mlr5({o.path, "build", "-s"}, {}, 20000);
        ASSERT_TRUE(r.finished) << "the open of " << o.path.toStdString() << " blocked";
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(QString::fromUtf8(r.out).contains(kCannotOpen.arg(
            o.path, "This project is not a valid Manulore project: \"" + o.path + "\" is " + o.kind + ", not a project file.")))
            << r.out.toStdString();
    }
    EXPECT_TRUE(QFileInfo(Path("pipe.mlr")).exists());
    EXPECT_FALSE(QFile::exists(Path("pipe.lck")));
    EXPECT_FALSE(QFile::exists(Path("folder.lck")));
}

TEST_F(OpenSafety, ALockFileThatCantBeTakenKeepsItsReasonInTheLogWhenVerySilent)
{
    // A lock file that can't be taken (a pipe there): the real cause, also very silent.
    const QString project = CopyOfSample(Path("guide.mlr"));
    // Here the pipe is in the lock file's place and the project itself is valid. An open of it
    // could block, so this run has the short limit too.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("guide.lck")).constData(), 0644), 0);
    const auto r = Mlr5({project, "build", "-verysilent", "-log=" + Path("run.log")}, {}, 20000);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    // Very silent: nothing on the console, the reason in the log file.
    EXPECT_TRUE(QString::fromUtf8(mlrtest::ReadFile(Path("run.log")))
                    .contains("The lock file \"" + Path("guide.lck") + "\" is not a regular file (it is a named pipe): remove it"))
        << mlrtest::ReadFile(Path("run.log")).toStdString();
}
