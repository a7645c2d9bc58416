// Console builds stopped from outside, templates that want too much memory, and the
// temporary folders of killed runs, on the real program and the sample project.
#include "libs/server/TMlrFileLocking.h"
#include "tests/app/mlr5/Pty.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

namespace {

// A run's temporary roots: 32 upper-case hexadecimal characters.
QStringList Roots(const QString& folder)
{
    // The name must match from start to end, so other folders in the temporary folder aren't
    // counted. Names are returned, not paths.
    static const QRegularExpression name(QStringLiteral("^[0-9A-F]{32}$"));
    QStringList roots;
    for (const QString& entry : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (name.match(entry).hasMatch())
            roots << entry;
    return roots;
}

void WriteFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failed ASSERT leaves only this helper, and the caller goes on. WriteOnly empties an
    // existing file, so writing a path again replaces its text.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

class ConsoleStop : public ::testing::Test {
protected:
    static inline QTemporaryDir* work = nullptr;
    static inline QString sample;

    static void SetUpTestSuite()
    {
        work = new QTemporaryDir;
        sample = work->filePath("sample.mlr");
        const auto made = mlrtest::MakeSample(sample);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete work;
        work = nullptr;
    }

    QTemporaryDir run;   // this test's project copy, templates, temporary and settings folders
    // These members are built from `run`, and members are initialised in the order they are
    // declared, so `run` has to stay above them.
    QString project = run.filePath("sample.mlr");
    QString tmp = run.filePath("tmp");
    QString config = run.filePath("config");

    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(sample, project));
        QDir().mkpath(tmp);
        Settings("");
    }

    // The user's settings: the user template folder is this test's, plus `more`.
    void Settings(const QByteArray& more)
    {
        // The whole file is written anew, so a second call replaces the `more` of the first.
        // `more` comes after the section's line and belongs to [V5]; it must be whole lines.
        WriteFile(config + "/Orvane Software/Manulore/V5.ini",
                  "[V5]\nUserPathTemplates=\"" + run.filePath("templates").toUtf8() + "\"\n" + more);
    }

    // A code template of one page in the user template folder; its name.
    QString Template(const QString& name, const QByteArray& page)
    {
        // The folder and the template have the same name. It is returned so that a call can stand
        // right inside a run's argument list, where the files are written before the program
        // starts.
        const QString folder = run.filePath("templates/code/" + name);
        WriteFile(folder + "/template.info", "[config]\nname=" + name.toUtf8() + "\nextension=txt\n");
        WriteFile(folder + "/index.pas.txt", page);
        return name;
    }

    QStringList Environment() const
    {
        return {"TMPDIR=" + tmp, "XDG_CONFIG_HOME=" + config, "XDG_RUNTIME_DIR=" + run.path(), "QT_QPA_PLATFORM="};
    }

    // Starts the Code build with a template and waits until it generates.
    void Start(QProcess& p, const QString& templateName)
    {
        auto env = QProcessEnvironment::systemEnvironment();
        for (const QString& kv : Environment())
            env.insert(kv.section('=', 0, 0), kv.section('=', 1));
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        // With both channels merged, the one search below finds the line wherever the program
        // prints it.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(mlrtest::BinPath("mlr5"), {project, "build", "-s", "-only=Code", "-template=Code:" + templateName});
        ASSERT_TRUE(p.waitForStarted(10000));
        QByteArray out;
        QElapsedTimer t;
        t.start();
        // The wait ends when the line appears, after 60 seconds, or when the program ends early.
        // The ASSERT after the loop tells the first from the others.
        while (!out.contains("[Generating \"Code\"]") && t.elapsed() < 60000 && p.state() == QProcess::Running) {
            p.waitForReadyRead(100);
            // peek leaves the output in the buffer, so the test's later readAll still gets it from
            // the beginning. Up to 1 MiB is looked at.
            out = p.peek(1 << 20);
        }
        ASSERT_TRUE(out.contains("[Generating \"Code\"]")) << out.toStdString();
    }

    // The path comes from the program's own locking code, so the test doesn't repeat the naming
    // rule.
    bool Locked() const { return QFile::exists(mlr::server::TMlrFileLocking::LockFilePath(project)); }
};

// The script neither writes nor ends, so a run with it stops only from outside.
const QByteArray kEndless = "<% while True do begin end; %>";

} // namespace

TEST_F(ConsoleStop, SigintOrSigtermStopsTheScriptAndTearsDown)
{
    const QString loop = Template("Loop", kEndless);
    // Both rounds build the same project. The second can start only if the first gave up its lock.
    for (int sig : {SIGINT, SIGTERM}) {
        QProcess p;
        Start(p, loop);
        // The line Start() waits for announces the build and may come before the script runs. The
        // second gives the script time to begin, so that the signal meets the loop itself.
        QThread::msleep(1000);
        ASSERT_EQ(p.state(), QProcess::Running) << "the script runs until stopped";
        QElapsedTimer t;
        t.start();
        ASSERT_EQ(::kill(pid_t(p.processId()), sig), 0);
        ASSERT_TRUE(p.waitForFinished(10000)) << "signal " << sig;
        EXPECT_LT(t.elapsed(), 10000);
        const QString out = QString::fromUtf8(p.readAll());
        // A process that a signal kills is reported as CrashExit. NormalExit with code 1 shows
        // that the program caught the signal and left by itself.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << out.toStdString();
        EXPECT_EQ(p.exitCode(), 1) << out.toStdString();
        EXPECT_TRUE(out.contains("The script was stopped")) << out.toStdString();
        EXPECT_TRUE(out.contains("The build was stopped.")) << out.toStdString();
        EXPECT_FALSE(Locked()) << "signal " << sig;
        EXPECT_EQ(Roots(tmp), QStringList()) << "signal " << sig;
    }
}

TEST_F(ConsoleStop, FoldersOfAKilledRunAreSweptAtTheNextStart)
{
    const QString loop = Template("Loop", kEndless);
    {
        QProcess p;
        Start(p, loop);
        ASSERT_FALSE(Roots(tmp).isEmpty());
        // kill() sends SIGKILL, which a program can't catch, so nothing of its own cleaning up can
        // run.
        p.kill();
        p.waitForFinished();
    }
    const QStringList left = Roots(tmp);
    ASSERT_FALSE(left.isEmpty()) << "a killed run has no tear-down";
    // A folder of the same shape that no run of ours marked stays.
    const QString foreign = tmp + "/0123456789ABCDEF0123456789ABCDEF";
    QDir().mkpath(foreign);

    // Asking for the help is enough, since the sweep belongs to the start and not to a build. It
    // needs the same TMPDIR as the killed run to find its folders.
    const auto next = mlrtest::RunProgram(mlrtest::BinPath("mlr5"), {"-h", "-s"}, Environment());
    EXPECT_EQ(next.exitCode, 0) << next.out.toStdString();
    EXPECT_EQ(Roots(tmp), QStringList{"0123456789ABCDEF0123456789ABCDEF"});
}

TEST_F(ConsoleStop, TemplatesThatGrowWithoutEndRunOutOfMemory)
{
    // A small budget through the setting (megabytes).
    Settings("ScriptMemoryLimitMB=16\n");
    struct Case {
        const char* name;
        QByteArray page;
    };
    // One script grows an array by 100000 elements a pass, the other doubles a string. Starting
    // from one character, 24 doublings make 16777216 characters, so the small budget is used up
    // within moments.
    const Case cases[] = {
        {"Array", "<% var A: array of Integer; i: Integer;\n"
                  "begin i := 0; while True do begin SetLength(A, i + 100000); i := i + 100000; end; end; %>"},
        {"Text", "<% var S: string;\nbegin S := 'x'; while True do S := S + S; end; %>"},
    };
    for (const Case& c : cases) {
        const auto r = mlrtest::RunProgram(mlrtest::BinPath("mlr5"),
                                           {project, "build", "-s", "-only=Code", "-template=Code:" + Template(c.name, c.page)},
                                           Environment(), 60000);
        const QString out = QString::fromUtf8(r.out);
        // Exit code 1 with a message is a failed build, not a crash of the program, and the lock
        // must be gone as after any other failure.
        EXPECT_EQ(r.exitCode, 1) << c.name << out.toStdString();
        EXPECT_TRUE(out.contains("Out of memory")) << c.name << out.toStdString();
        EXPECT_FALSE(Locked()) << c.name;
    }
}

TEST_F(ConsoleStop, AStopAtTheFinalPauseOnATerminalStillTearsDown)
{
    // The program's own C constants template: the build succeeds and waits for a key.
    const QList<QByteArray> env{"TMPDIR=" + tmp.toLocal8Bit(), "XDG_CONFIG_HOME=" + config.toLocal8Bit(),
                                "XDG_RUNTIME_DIR=" + run.path().toLocal8Bit()};
    // Kept in a variable because the argument list holds only a pointer to its bytes.
    const QByteArray path = project.toLocal8Bit();
    for (int sig : {SIGTERM, SIGINT}) {
        // Without -s the program pauses at the end, and this time its input is a terminal, where a
        // key press is possible.
        mlrtest::Pty pty({path.constData(), "build", "-only=Code"}, true, env);
        ASSERT_TRUE(pty.WaitFor("Press any key...")) << pty.seen.toStdString();
        ASSERT_TRUE(pty.seen.contains("Generation successful")) << pty.seen.toStdString();
        // The prompt may show a moment before the program really waits for the key. The 200 ms let
        // it get there.
        usleep(200000);
        kill(pty.pid, sig);
        const int status = pty.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig << ": " << pty.seen.toStdString();
        // The build had already succeeded, but a stop during the pause still gives 1.
        EXPECT_EQ(WEXITSTATUS(status), 1) << "signal " << sig;
        // The terminal outlives the program. If echo stayed off, whoever uses it next wouldn't see
        // what they type.
        EXPECT_TRUE(pty.Echoing()) << "signal " << sig;
        EXPECT_FALSE(Locked()) << "signal " << sig;
        EXPECT_EQ(Roots(tmp), QStringList()) << "signal " << sig;
    }
}
