// The user-facing log: console and log-file rules by run mode.
#include "libs/core/IMlrCliServiceConsole.h"
#include "libs/core/TMlrCliOptions.h"
#include "libs/core/TMlrCliServiceLogging.h"
#include "libs/common/MlrException.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <sys/stat.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Records what reaches the console, with the colour in force for each line.
class FakeConsole : public TMlrService, public IMlrCliServiceConsole {
public:
    QString ClassName() const override { return "FakeConsole"; }
    QStringList lines;
    std::vector<int> colours;
    int pauses = 0;
    // The colour in force now. WriteLn copies it into colours, so a test sees what was set before
    // the line was written, even after a reset.
    int colour = ccLightGray;

    void AllocConsole() override {}
    QChar ReadKey() override { return QChar(0); }
    // Adds to lines but not to colours, so the two lists match by index only while whole lines are
    // written.
    void Write(const QString& t) override { lines << t; }
    void WriteLn(const QString& t) override { lines << t; colours.push_back(colour); }
    QChar Pause(const QString&) override { ++pauses; return QChar(0); }
    void GetScreenSizes(uint16_t& w, uint16_t& h) override { w = 80; h = 25; }
    uint16_t ScreenWidth() override { return 80; }
    uint16_t ScreenHeight() override { return 25; }
    int GetCursorX() override { return 0; }
    int GetCursorY() override { return 0; }
    void SetCursorPos(uint16_t, uint16_t) override {}
    void ResetColors() override { colour = ccLightGray; }
    void SetBackColor(uint8_t) override {}
    void SetBackColor(IMlrCliServiceConsoleColor) override {}
    void SetTextColor(uint8_t c) override { colour = c; }
    void SetTextColor(IMlrCliServiceConsoleColor c) override { colour = c; }
    void Scroll(int, int, int, int, int) override {}
    void InsertLine() override {}
    void DeleteLine() override {}
};

struct Fixture {
    std::shared_ptr<TMlrCliOptionsGlobal> options = std::make_shared<TMlrCliOptionsGlobal>();
    std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();
    // Declared last because it is built from options and console, and members are initialised in
    // the order of their declaration.
    TMlrCliServiceLogging log{options, console};

    // The expected texts in the tests follow this order. Both verbose calls are needed, as they
    // differ outside verbose mode: the text given to Log with llVerbose still reaches the log
    // file, the one given to LogVerbose doesn't.
    void WriteEveryKind()
    {
        log.LogRaw("raw");
        log.LogInfo("info", "Application");
        log.LogWarning("warn", "Global");
        log.LogError("err", "Global");
        log.Log("generator text", llVerbose, "Global");
        log.LogVerbose("verbose only", "Global");
        log.WaitForUserInput();
    }
};

} // namespace

TEST(Logging, ConsoleLinesByMode)
{
    struct Case {
        bool silent, verySilent, verbose;
        QStringList console;
        int pauses;
    };
    // Raw text has no mark and no service name. The other lines start with the mark of their
    // level, and the service name appears in capitals.
    const QStringList normal = {"raw", "(i) [APPLICATION] - info", "/!\\ [GLOBAL] - warn", "[X] [GLOBAL] - err"};
    const QStringList verbose = normal + QStringList{"... [GLOBAL] - generator text", "... [GLOBAL] - verbose only"};
    const Case cases[] = {
        {false, false, false, normal, 1},
        {true, false, false, normal, 0},    // silent: every line, no pause
        {true, true, false, {}, 0},         // very silent: nothing at all
        {false, false, true, verbose, 1},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so that lines and pauses don't add up from one mode to the
        // next.
        Fixture f;
        f.options->SetIsSilent(c.silent);
        f.options->SetIsVerySilent(c.verySilent);
        f.options->SetIsVerbose(c.verbose);
        f.WriteEveryKind();
        EXPECT_EQ(f.console->lines, c.console) << c.silent << c.verySilent << c.verbose;
        EXPECT_EQ(f.console->pauses, c.pauses);
        EXPECT_EQ(f.console->colour, ccLightGray) << "colours are reset after each line";
    }
}

TEST(Logging, LevelColours)
{
    Fixture f;
    f.options->SetIsVerbose(true);
    f.log.LogVerbose("v", "X");
    f.log.LogInfo("i", "X");
    f.log.LogWarning("w", "X");
    f.log.LogError("e", "X");
    // One colour for each line, in the order of the calls above, where verbose mode is on so that
    // the first one is shown at all.
    EXPECT_EQ(f.console->colours, (std::vector<int>{ccWhite, ccCyan, ccYellow, ccLightRed}));
}

TEST(Logging, FileGetsEveryLineWithBomAndCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("run.log");
    {
        Fixture f;
        // Very silent keeps the console empty, but the file still gets its lines.
        f.options->SetIsVerySilent(true);
        f.options->SetIsSilent(true);
        f.options->SetLogFilePath("  " + path + "  ");
        // Opens the file, so the options have to be set before it. The blanks around the path are
        // dropped on the way.
        f.log.InitLogging();
        f.WriteEveryKind();
        f.log.LogError("two\nlines", "Global");
        // flushed per line: the file is complete while the writer is still open
        EXPECT_EQ(mlrtest::ReadFile(path),
                  QByteArray("\xEF\xBB\xBF" "raw\r\n(i) [APPLICATION] - info\r\n/!\\ [GLOBAL] - warn\r\n"
                             "[X] [GLOBAL] - err\r\n... [GLOBAL] - generator text\r\n[X] [GLOBAL] - two\r\n    lines\r\n"));
    }
    {
        Fixture f; // a second run appends, without a second byte-order mark
        f.options->SetLogFilePath(path);
        f.log.InitLogging();
        f.log.LogRaw("second run \u00e9");
    }
    const QByteArray text = mlrtest::ReadFile(path);
    // The old text stands right before the new line, so the second run kept what was there. The é
    // is written as the two UTF-8 bytes C3 A9.
    EXPECT_TRUE(text.endsWith("    lines\r\nsecond run \xC3\xA9\r\n"));
    EXPECT_EQ(text.count("\xEF\xBB\xBF"), 1);
}

TEST(Logging, LogPathsThatOpenNothingOrFail)
{
    Fixture blank;
    // A path of blanks counts as no path: no file is opened, no error is raised, and the console
    // works as usual.
    blank.options->SetLogFilePath("   ");
    EXPECT_NO_THROW(blank.log.InitLogging());
    blank.log.LogRaw("console only");
    EXPECT_EQ(blank.console->lines, QStringList{"console only"});

    QTemporaryDir dir;
    // The first path lies in a folder that doesn't exist, which isn't created for the log, and the
    // second is itself a folder.
    for (const QString& bad : {dir.filePath("missing/folder/x.log"), dir.path()}) {
        Fixture f;
        f.options->SetLogFilePath(bad);
        try {
            f.log.InitLogging();
            ADD_FAILURE() << "no error for " << bad.toStdString();
        } catch (const mlr::EFileError& e) {
            EXPECT_TRUE(e.Message().contains(bad)) << e.Message().toStdString();
        }
    }
}

TEST(Logging, TextIsShownWithItsControlsVisible)
{
    // A control character below 0x20 becomes the symbol at U+2400 plus its code: ESC, 0x1B, is
    // shown as U+241B. DEL has its own symbol, U+2421, and the controls from 0x80 up become
    // U+FFFD. A break inside the text is followed by four blanks, with CR LF counted as one break,
    // while breaks at the very end stay as they are.
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"plain \xc3\xa9", "plain \xc3\xa9"},
        {"a\x1b[2Jb", "a\xe2\x90\x9b[2Jb"},                 // ESC
        {"x\ry", "x\xe2\x90\x8dy"},                          // a lone CR rewrites no line
        {"t\tb\x07\x08", "t\xe2\x90\x89" "b\xe2\x90\x87\xe2\x90\x88"},
        {"del\x7f", "del\xe2\x90\xa1"},
        {"c1 \xc2\x9b" "31m \xc2\x85", "c1 \xef\xbf\xbd" "31m \xef\xbf\xbd"},
        {"one\ntwo\r\nthree", "one\n    two\n    three"}, // no text starts a line of its own
        {"ends with a break\n", "ends with a break\n"},
        {"a\n\nb\n\n", "a\n    \n    b\n\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMlrCliServiceLogging::LineText(QString::fromUtf8(c.text)).toUtf8(), QByteArray(c.shown)) << c.text;

    QTemporaryDir dir;
    Fixture f;
    f.options->SetLogFilePath(dir.filePath("run.log"));
    f.log.InitLogging();
    f.log.LogInfo("[Generating \"N\x1b]0;t\x07\"]", "Global");
    // Verbose mode is off, so this line goes to the file alone. The service name is treated like
    // the text, so its ESC is made visible too.
    f.log.Log("hidden\x1b", llVerbose, "Glo\x1b" "bal");
    const QByteArray expected = "(i) [GLOBAL] - [Generating \"N\xe2\x90\x9b]0;t\xe2\x90\x87\"]";
    EXPECT_EQ(f.console->lines, QStringList{QString::fromUtf8(expected)});
    EXPECT_EQ(mlrtest::ReadFile(dir.filePath("run.log")),
              "\xEF\xBB\xBF" + expected + "\r\n... [GLO\xe2\x90\x9b" "BAL] - hidden\xe2\x90\x9b\r\n");
}

TEST(Logging, LogThatIsNoRegularFileOrTheProjectIsRefusedUntouched)
{
    QTemporaryDir dir;
    const QString project = dir.filePath("guide.mlr");
    {
        // The inner scope closes the file, so its content is on disk before the log is pointed at
        // it.
        QFile f(project);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SQLite format 3");
    }
    const QString fifo = dir.filePath("fifo");
    // Opening a named pipe for writing normally waits until somebody reads from it. A log that
    // simply opened its path would hang the test here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString log;
        const char* reason;
    } cases[] = {
        {fifo, "It is a named pipe, not a regular file"},
        {"/dev/null", "It is a device, not a regular file"},
        {project, "It is the project"},
        {dir.filePath("guide.lck"), "It is the project"},
        {project + "-wal", "It is the project"},
    };
    for (const auto& c : cases) {
        Fixture f;
        // The log path is judged against this one, so it has to be set before InitLogging. The
        // .lck and -wal names count as the project even though neither file exists here.
        f.options->SetProjectPath(project);
        f.options->SetLogFilePath(c.log);
        try {
            f.log.InitLogging();
            ADD_FAILURE() << "no error for " << c.log.toStdString();
        } catch (const mlr::EFileError& e) {
            EXPECT_TRUE(e.Message().startsWith("Cannot open file \"" + c.log + "\". " + c.reason)) << e.Message().toStdString();
        }
        // Logging goes on after the refusal, and this line must not reach the refused file.
        f.log.LogRaw("console only");
    }
    EXPECT_EQ(mlrtest::ReadFile(project), QByteArray("SQLite format 3"));
    // The refusal comes before anything is created, so the two names belonging to the project are
    // still free.
    EXPECT_FALSE(QFile::exists(dir.filePath("guide.lck")));
    EXPECT_FALSE(QFile::exists(project + "-wal"));
}
