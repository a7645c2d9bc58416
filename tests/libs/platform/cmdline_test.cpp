/*
 * Runs whole argument lists through the command line parser and single words through its boolean
 * parser. Each table row builds a registry whose callbacks write option values into a capture
 * struct, while the command name and error texts come back in the parse result. The row is
 * compared with both, which also shows what a faulty argument leaves untouched.
 */
#include "libs/platform/cmdline/CommandLineParser.h"
#include <gtest/gtest.h>

using namespace mlr::cmdline;

namespace {

// Receives what the callbacks deliver; its defaults are what a row expects for an option not given
// or refused.
struct Captured {
    QString project, log;
    bool help = false, verbose = false;
    QStringList only;
};

// The callbacks keep a reference to c, so it must outlive the registry and any Parse call on it.
OptionsRegistry MakeRegistry(Captured& c)
{
    OptionsRegistry r;
    auto& g = r.DefaultCommand();
    g.RegisterUnnamed("Project path", [&c](const QString& v) { c.project = v; });
    g.RegisterBoolean("help", "h", "Help", [&c](bool v) { c.help = v; });
    g.RegisterString("log", "l", "Log", [&c](const QString& v) { c.log = v; });
    g.RegisterBoolean("verbose", "v", "Verbose", [&c](bool v) { c.verbose = v; });
    auto& b = r.RegisterCommand("build", "b", "Build", "", "", true);
    b.RegisterString("only", "x", "Only", [&c](const QString& v) { c.only << v; });
    // Shares the short name v with verbose above, so rows can test which of the two is chosen; the
    // value itself is not captured.
    b.RegisterString("variable", "v", "Variable", [](const QString&) {});
    return r;
}

} // namespace

TEST(CommandLineParser, OptionsCommandsAndValues)
{
    struct Case {
        QStringList args;
        QString command, project, log;
        bool help, verbose;
        QStringList only;
        QStringList errors;
    };
    // Names match in any letter case (-LOG, BUILD), and @ introduces an option as - does. An error
    // does not stop parsing: in the last row "maybe" is refused and help stays false, -foo is
    // reported second, and -v still sets verbose.
    const Case cases[] = {
        {{"/abs/p.mlr", "build", "-only=Web", "--only='Print'"}, "build", "/abs/p.mlr", "", false, false, {"Web", "Print"}, {}},
        {{"p.mlr", "BUILD"}, "build", "p.mlr", "", false, false, {}, {}},
        {{"p.mlr", "b"}, "build", "p.mlr", "", false, false, {}, {}},
        {{"-LOG=\"a b.log\"", "@h"}, "", "", "a b.log", true, false, {}, {}},
        {{"-log=\"x'"}, "", "", "x", false, false, {}, {}}, // any two quote characters enclose a value
        {{"-log=\""}, "", "", "\"", false, false, {}, {}}, // a lone quote is a value
        {{"-log=''"}, "", "", "", false, false, {}, {"Option [log] expected a following =<value> but none was found"}},
        {{"-log"}, "", "", "", false, false, {}, {"Option [log] expected a following =<value> but none was found"}},
        {{"-foo"}, "", "", "", false, false, {}, {"Unknown command line option : -foo"}},
        {{"a.mlr", "b.mlr"}, "", "a.mlr", "", false, false, {}, {"Unknown option : b.mlr"}},
        {{"p.mlr", "build", "extra"}, "build", "p.mlr", "", false, false, {}, {"Unknown option : extra"}},
        {{"-v"}, "", "", "", false, true, {}, {}},
        // after the command word, the command's own short name wins: -v is the variable
        {{"build", "-v"}, "build", "", "", false, false, {}, {"Option [variable] expected a following =<value> but none was found"}},
        {{"-verbose=off", "-h=YES"}, "", "", "", true, false, {}, {}},
        {{"-h=maybe", "-foo", "-v"}, "", "", "", false, true, {}, {"Invalid Boolean value for option [help] : maybe", "Unknown command line option : -foo"}},
    };
    for (const auto& c : cases) {
        // New for each row, because only is appended to and would carry values into the next row.
        Captured got;
        auto r = MakeRegistry(got);
        const ParseResult res = r.Parse(c.args);
        const QString where = c.args.join(' ');
        EXPECT_EQ(res.command, c.command) << where.toStdString();
        EXPECT_EQ(got.project, c.project) << where.toStdString();
        EXPECT_EQ(got.log, c.log) << where.toStdString();
        EXPECT_EQ(got.help, c.help) << where.toStdString();
        EXPECT_EQ(got.verbose, c.verbose) << where.toStdString();
        EXPECT_EQ(got.only, c.only) << where.toStdString();
        EXPECT_EQ(res.errors, c.errors) << where.toStdString();
    }
}

TEST(CommandLineParser, BooleanWords)
{
    // "-1" counts as true although "-" alone, in the list below, is false.
    for (const char* on : {"True", "t", "+", "YES", "y", "On", "enable", "Enabled", "1", "-1"}) {
        bool ok = false;
        EXPECT_TRUE(ParseBooleanValue(on, &ok)) << on;
        EXPECT_TRUE(ok) << on;
    }
    for (const char* off : {"false", "F", "-", "no", "N", "OFF", "disable", "Disabled", "0"}) {
        bool ok = false;
        EXPECT_FALSE(ParseBooleanValue(off, &ok)) << off;
        EXPECT_TRUE(ok) << off;
    }
    // Starts as true, so the check proves that the parser cleared it.
    bool ok = true;
    ParseBooleanValue("2", &ok);
    EXPECT_FALSE(ok);
}
