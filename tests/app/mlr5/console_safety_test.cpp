// The real program against what can go wrong around its console and log file: a log that
// is no regular file, a log that is the project, a disk that fills up, text from the
// project that carries terminal controls, Qt's own chatter, settings that can't be saved.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Child {
    QStringList set;   // "NAME=value"
    QStringList unset; // names
    // Writes past this many bytes into any file fail with EFBIG (SIGXFSZ ignored).
    qint64 fileSizeLimit = 0;
    QString workingDir;
};

mlrtest::ProcessResult Run(const QString& program, const QStringList& args, const Child& child = {})
{
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "");
    for (const QString& kv : child.set)
        env.insert(kv.section('=', 0, 0), kv.section('=', 1));
    for (const QString& name : child.unset)
        env.remove(name);
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    if (!child.workingDir.isEmpty())
        p.setWorkingDirectory(child.workingDir);
    // An ignored signal stays ignored across exec: the child then sees EFBIG instead of
    // being killed when it writes past the limit.
    void (*previous)(int) = SIG_DFL;
    if (child.fileSizeLimit > 0) {
        previous = std::signal(SIGXFSZ, SIG_IGN);
        p.start("prlimit", QStringList{"--fsize=" + QString::number(child.fileSizeLimit), "--", program} + args);
    } else {
        p.start(program, args);
    }
    const mlrtest::ProcessResult r = mlrtest::Finish(p);
    if (child.fileSizeLimit > 0)
        std::signal(SIGXFSZ, previous);
    return r;
}

mlrtest::ProcessResult Mlr5(const QStringList& args, const Child& child = {})
{
    return Run(mlrtest::BinPath("mlr5"), args, child);
}

QByteArray Md5(const QString& path)
{
    return mlrtest::RunProgram("md5sum", {path}).out.left(32);
}

void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

// One sample project per test program, copied for each test that changes it.
class ConsoleSafety : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        samples = new QTemporaryDir;
        const auto r = mlrtest::MakeSample(samples->filePath("sample.mlr"));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete samples;
        samples = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFile::copy(samples->filePath("sample.mlr"), project));
    }

    static QTemporaryDir* samples;
    QTemporaryDir dir;
    QString project = dir.filePath("p.mlr");
};
QTemporaryDir* ConsoleSafety::samples = nullptr;

} // namespace

TEST_F(ConsoleSafety, LogThatIsNoRegularFileIsRefusedAtOnce)
{
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {fifo, "It is a named pipe, not a regular file"}, // nobody reads it: opening must not wait
        {"/dev/null", "It is a device, not a regular file"},
        {dir.path(), "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto r = Mlr5({project, "build", "-s", "-only=Code", "-log=" + c.path});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.contains("Log initialization error: \"Cannot open file \"" + c.path.toUtf8() + "\". " + c.reason))
            << r.out.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Code")));
}

TEST_F(ConsoleSafety, LogIsNeverTheProjectOrOneOfItsFiles)
{
    const QString link = dir.filePath("same.mlr");
    ASSERT_EQ(::link(QFile::encodeName(project).constData(), QFile::encodeName(link).constData()), 0);
    const QByteArray before = Md5(project);
    ASSERT_EQ(before.size(), 32);
    for (const QString& log : {project, dir.filePath("p.lck"), project + "-journal", project + "-wal", link,
                               QString("p.mlr")}) {
        SCOPED_TRACE(log.toStdString());
        // A relative name is taken from the folder the program runs in.
        const auto r = Mlr5({project, "build", "-s", "-only=Code", "-log=" + log}, {.workingDir = dir.path()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.contains("Cannot open file \"" + QDir(dir.path()).absoluteFilePath(log).toUtf8() + "\"."))
            << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("It is the project \"" + project.toUtf8() + "\"")) << r.out.toStdString();
        EXPECT_EQ(Md5(project), before);
    }
    for (const char* companion : {"p.lck", "p.mlr-journal", "p.mlr-wal"})
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(companion))) << companion;
}

TEST_F(ConsoleSafety, LogWriteErrorFailsTheRunWithItsReason)
{
    // The log is nearly at the limit already; every other file the run writes is small.
    const QString log = dir.filePath("build.log");
    const qint64 limit = 200000;
    WriteFile(log, QByteArray("\xEF\xBB\xBF") + QByteArray(limit - 150, 'x'));
    const auto r = Mlr5({project, "build", "-s", "-only=Code", "-log=" + log}, {.fileSizeLimit = limit});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Cannot write to the log file \"" + log.toUtf8() + "\": File too large"))
        << r.out.toStdString();
    EXPECT_EQ(QFileInfo(log).size(), limit);

    // The same build with room in the log succeeds: the limit alone is not the cause.
    WriteFile(log, {});
    const auto ok = Mlr5({project, "build", "-s", "-only=Code", "-log=" + log}, {.fileSizeLimit = limit});
    EXPECT_EQ(ok.exitCode, 0) << ok.out.toStdString();
}

TEST_F(ConsoleSafety, ProjectTextCannotDriveTheTerminalOrForgeLines)
{
    // A build name that would retitle the terminal, clear the screen and rewrite its line.
    const auto set = mlrtest::RunProgram(
        "sqlite3", {project, "UPDATE builds SET name = 'Co' || char(27) || ']0;owned' || char(7) || char(27) || '[2J' "
                             "|| char(13) || char(155) || 'de' WHERE kind = 'code';"});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    const QString name = QString::fromUtf8("Co\x1b]0;owned\x07\x1b[2J\r\xc2\x9b" "de");
    const QString log = dir.filePath("build.log");
    const auto r = Mlr5({project, "build", "-s", "-only=" + name, "-log=" + log});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    const QByteArray shown = QString::fromUtf8("[Generating \"Co\u241b]0;owned\u2407\u241b[2J\u240d\ufffdde\"]").toUtf8();
    const QByteArray file = mlrtest::ReadFile(log);
    for (const QByteArray& text : {r.out, file}) {
        EXPECT_TRUE(text.contains(shown)) << text.toStdString();
        EXPECT_FALSE(text.contains('\x1b'));
        EXPECT_FALSE(text.contains('\x07'));
        EXPECT_FALSE(text.contains("\xc2\x9b"));
    }
    EXPECT_FALSE(r.out.contains('\r'));
    EXPECT_EQ(file.count('\r'), file.count('\n')) << "CR only in the file's line ends";
}

TEST_F(ConsoleSafety, VerySilentRunPrintsNothingAtAll)
{
    for (const QStringList& args : {QStringList{"-ss", "-foo"}, QStringList{project, "build", "-ss", "-only=Nothing"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto r = Mlr5(args, {.unset = {"XDG_RUNTIME_DIR"}});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, QByteArray());
        EXPECT_EQ(r.err, QByteArray());
    }
    // Qt's messages go to the debug log, where a developer who turned it on finds them.
    QTemporaryDir home;
    const QString debugLog = home.filePath("debug.log");
    QDir().mkpath(home.filePath("Documents/Manulore/Log"));
    WriteFile(home.filePath("Documents/Manulore/Log/ConfigClient.sic"), "enabled = true\nfile = " + debugLog.toUtf8() + "\n");
    const auto r = Mlr5({"-ss", "-foo"}, {.set = {"HOME=" + home.path(), "XDG_DOCUMENTS_DIR=" + home.filePath("Documents")},
                                          .unset = {"XDG_RUNTIME_DIR"}});
    EXPECT_EQ(r.err, QByteArray());
    EXPECT_TRUE(mlrtest::ReadFile(debugLog).contains("XDG_RUNTIME_DIR")) << mlrtest::ReadFile(debugLog).toStdString();
}

TEST_F(ConsoleSafety, SettingsThatCantBeSavedAreAWarningNotAFailure)
{
    const QString file = dir.filePath("plain-file");
    WriteFile(file, "in the way");
    const QString folderIni = dir.filePath("config/Orvane Software/Manulore/V5.ini");
    ASSERT_TRUE(QDir().mkpath(folderIni));
    const struct {
        QString config;
        const char* reason;
    } cases[] = {
        {file + "/config", "Not a directory"}, // the settings folder would be below a regular file
        {dir.filePath("config"), "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config.toStdString());
        QDir(dir.filePath("Code")).removeRecursively();
        const QString log = dir.filePath("build.log");
        QFile::remove(log);
        // A first run: no password for the local server is stored anywhere yet.
        const auto r = Mlr5({project, "build", "-s", "-only=Code", "-log=" + log}, {.set = {"XDG_CONFIG_HOME=" + c.config}});
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
        const QByteArray warning = "/!\\ [SETTINGS] - Settings can't be saved to \"" + c.config.toUtf8() +
                                   "/Orvane Software/Manulore/V5.ini\": " + c.reason + ".";
        EXPECT_TRUE(r.out.contains(warning)) << r.out.toStdString();
        EXPECT_TRUE(mlrtest::ReadFile(log).contains(warning));
        EXPECT_TRUE(QFileInfo(dir.filePath("Code/HarborLedgerHelp.h")).isFile());
    }
    EXPECT_EQ(mlrtest::ReadFile(file), QByteArray("in the way"));
    EXPECT_TRUE(QDir(folderIni).isEmpty());

    // Settings that can be written give no warning.
    const auto quiet = Mlr5({project, "build", "-s", "-only=Code"}, {.set = {"XDG_CONFIG_HOME=" + dir.filePath("ok")}});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_FALSE(quiet.out.contains("[SETTINGS]")) << quiet.out.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("ok/Orvane Software/Manulore/V5.ini")).isFile());
}
