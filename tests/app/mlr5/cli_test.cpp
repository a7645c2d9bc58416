// The real program's command line: exit codes and what reaches the console and log file.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the built mlr5 program with chosen arguments and compares its exit code and output with
// text spelled out here. The usage constants, Header and ErrorLayout are the pieces from which the
// tests put together the exact expected text, so one changed space or blank line in the program
// fails a case. Mlr5 starts the process for the first three tests; the last calls RunProgram
// directly because it needs other environment variables. Tests share only these constants and
// helpers, and those that need files work in temporary folders of their own.
const QString kAllUsage =
    "usage : mlr5 [project] [global-options] [command] [command-options]\n"
    "\n"
    "commands :\n"
    " build               Build a project\n"
    "\n"
    "global options :\n"
    " -help         (-h)  Help on this software\n"
    " -log          (-l)  Log file path\n"
    " -reset        (-r)  Reset Manulore settings\n"
    " -silent       (-s)  Silent mode\n"
    " -verbose      (-v)  Verbose mode\n"
    " -verysilent   (-ss) Very silent mode\n";

// The global options are repeated from kAllUsage, so a change to one of them must be made in both
// texts. Here -h and -v each stand in both lists with different meanings.
const QString kBuildUsage =
    "usage : mlr5 [project] [global-options] build [command-options]\n"
    "\n"
    "  Build a project\n"
    "    Build a specific Manulore project from the command line\n"
    "\n"
    "global options :\n"
    " -help         (-h)  Help on this software\n"
    " -log          (-l)  Log file path\n"
    " -reset        (-r)  Reset Manulore settings\n"
    " -silent       (-s)  Silent mode\n"
    " -verbose      (-v)  Verbose mode\n"
    " -verysilent   (-ss) Very silent mode\n"
    "\n"
    "command options :\n"
    " -except       (-e)  Except specified build names\n"
    " -help         (-h)  Help on this command\n"
    " -only         (-x)  Only specified build names\n"
    " -output       (-o)  Override output path\n"
    " -tags         (-a)  Override tags\n"
    " -template     (-t)  Override template\n"
    " -variable     (-v)  Override variable\n";

// Kept apart from the usage texts because silent runs end without it. Its leading newline makes
// the blank line after the usage.
const QString kPause = "\nPress any key...\n";

QString Header()
{
    return "Manulore v5.0.0.1\nCopyright (c) Orvane Software. All rights reserved.\n\n";
}

// Parse errors are passed in with a newline of their own, which gives two blank lines before the
// usage; the missing project text has none and gives one.
QString ErrorLayout(const QString& error, const QString& usage)
{
    return Header() + "[X] [APPLICATION] - Invalid command line\n[X] [APPLICATION] - " + error + "\n\n" + usage;
}

mlrtest::ProcessResult Mlr5(const QStringList& args)
{
    return mlrtest::RunProgram(mlrtest::BinPath("mlr5"), args, {"QT_QPA_PLATFORM="});
}

} // namespace

TEST(Cli, ExitCodesAndConsoleOutput)
{
    struct Case {
        QStringList args;
        int exitCode;
        QString out;
    };
    const QString missing = "Invalid or missing project file specified: \"nowhere.mlr\"";
    // The command word is matched in any case and can be shortened to "b". Its presence picks the
    // usage shown: "extra" after build brings kBuildUsage, while a second project name without a
    // command brings kAllUsage.
    const Case cases[] = {
        {{"-h"}, 0, Header() + kAllUsage + kPause},
        {{"--help", "-silent"}, 0, Header() + kAllUsage},
        {{"-screencast", "-h"}, 0, Header() + kAllUsage + kPause}, // works, never listed
        {{"-h", "build"}, 0, Header() + kAllUsage + kPause},      // global help before the command word
        {{"build", "-h"}, 0, Header() + kBuildUsage + kPause},
        {{"p.mlr", "BUILD", "--HELP=yes"}, 0, Header() + kBuildUsage + kPause},
        {{"-foo"}, 1, ErrorLayout("Unknown command line option : -foo\n", kAllUsage + kPause)},
        {{"-log"}, 1, ErrorLayout("Option [log] expected a following =<value> but none was found\n", kAllUsage + kPause)},
        {{"p.mlr", "build", "extra", "-s"}, 1, ErrorLayout("Unknown option : extra\n", kBuildUsage)},
        {{"a.mlr", "b.mlr", "-s"}, 1, ErrorLayout("Unknown option : b.mlr\n", kAllUsage)},
        // a project that cannot be opened: the build header, its reason (silent skips the
        // pause only), then the error layout with its own header
        {{"nowhere.mlr", "b", "-silent"}, 1,
         Header() + "[X] Manulore hasn't been able to open \"nowhere.mlr\". Error message: The specified file doesn't exist\n"
             + ErrorLayout(missing, kBuildUsage)},
        {{"nowhere.mlr", "Build"}, 1,
         Header() + "[X] Manulore hasn't been able to open \"nowhere.mlr\". Error message: The specified file doesn't exist\n"
             + ErrorLayout(missing, kBuildUsage + kPause)},
        {{"-verysilent", "-foo"}, 1, ""},
        {{"-ss", "nowhere.mlr", "build"}, 1, ""},
        {{"-verysilent=false", "-h", "-s"}, 0, Header() + kAllUsage},
    };
    for (const auto& c : cases) {
        const auto r = Mlr5(c.args);
        const std::string where = c.args.join(' ').toStdString();
        // ASSERT leaves the whole test, so later rows don't run after a hang; the EXPECT lines
        // below let the loop go on.
        ASSERT_TRUE(r.finished) << where;
        EXPECT_EQ(r.exitCode, c.exitCode) << where;
        EXPECT_EQ(QString::fromUtf8(r.out), c.out) << where;
        EXPECT_FALSE(r.out.contains('\x1b')) << "no colours without a terminal: " << where;
    }
}

TEST(Cli, LogFileGetsTheSameLines)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("run.log");
    // (a parse error comes before the log file is opened: use a failing build run)
    const auto r = Mlr5({"-verysilent", "-log=" + log, "nowhere.mlr", "build"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    QString expected = Header()
        + "[X] Manulore hasn't been able to open \"nowhere.mlr\". Error message: The specified file doesn't exist\n"
        + ErrorLayout("Invalid or missing project file specified: \"nowhere.mlr\"", kBuildUsage);
    // The log has CRLF line ends. This must come after the whole text is joined, so that every
    // line is converted.
    expected.replace("\n", "\r\n");
    EXPECT_EQ(mlrtest::ReadFile(log), QByteArray("\xEF\xBB\xBF") + expected.toUtf8());

    // a second run appends
    const auto again = Mlr5({"-s", "-l=" + log, "-h"});
    EXPECT_EQ(again.exitCode, 0);
    const QByteArray text = mlrtest::ReadFile(log);
    QString tail = Header() + kAllUsage;
    // Only the end is compared, since the first run's lines still stand before it.
    EXPECT_TRUE(text.endsWith(tail.replace("\n", "\r\n").toUtf8()));
    // The byte order mark belongs at the start of the file alone, so appending must not write a
    // second.
    EXPECT_EQ(text.count("\xEF\xBB\xBF"), 1);
}

TEST(Cli, LogThatCannotBeOpenedEndsTheRunBeforeHelp)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath("no/such/folder/run.log");
    const auto r = Mlr5({"-s", "-log=" + bad, "-h"});
    // The same -h exits with 0 when the log can be opened.
    EXPECT_EQ(r.exitCode, 1);
    const QString out = QString::fromUtf8(r.out);
    // The multiline option lets ^ and $ match at a line inside the output. The greedy group runs
    // to the line's last quote, so quotes within the message stay in the capture.
    const QRegularExpression line("^\\[X\\] \\[APPLICATION\\] - Log initialization error: \"(.*)\"$",
                                  QRegularExpression::MultilineOption);
    const auto m = line.match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    EXPECT_TRUE(m.captured(1).contains(bad)) << out.toStdString();
    EXPECT_TRUE(m.captured(1).contains("No such file or directory")) << out.toStdString();
    EXPECT_TRUE(out.endsWith(kAllUsage)) << out.toStdString();
}

TEST(Cli, NoTemporaryFolderIsLeftBehind)
{
    QTemporaryDir tmp, runtime; // Qt puts a runtime folder of its own in TMPDIR without one
    for (const QStringList& args : {QStringList{"-h", "-s"}, QStringList{"-foo", "-s"}, QStringList{"p.mlr", "build", "-s"}}) {
        const auto r = mlrtest::RunProgram(mlrtest::BinPath("mlr5"), args, {"TMPDIR=" + tmp.path(), "XDG_RUNTIME_DIR=" + runtime.path()});
        EXPECT_TRUE(r.finished);
        // Without the Hidden flag, a leftover whose name starts with a dot would go unnoticed.
        EXPECT_TRUE(QDir(tmp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << args.join(' ').toStdString() << ": " << QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(',').toStdString();
    }
}
