// The console build run on project files made by the server's own code.
#include "libs/server/TMlrFileLocking.h"
#include "libs/server/TMlrSvrMigrations.h"
#include "tests/libs/server/ServerTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kHeader = "Manulore v5.0.0.1\nCopyright (c) Orvane Software. All rights reserved.\n\n";

// The html build runs its generator and the program's own web template.
QString WebBlock(const QString& anOutput, const QString& aRelativeNote = QString())
{
    // The complete output expected of one successful Web build, compared character by character.
    // aRelativeNote goes right after the heading, because the path is made absolute before the
    // template is prepared.
    return "\n(i) [GLOBAL] - [Generating \"Web\"]\n" + aRelativeNote
        + "(i) [GLOBAL] - Preparing final template with inherited data...\n(i) [GLOBAL] - No inheritence information for this template\n"
          "(i) [GLOBAL] - Assets found for this template. Copying assets to the output folder.\n"
          "/!\\ [GLOBAL] - No default topic setup for this project: this could cause problems with the generated documentation.\n"
          "(i) [GLOBAL] - Preparing topics...\n(i) [GLOBAL] - Replacing library items\n(i) [GLOBAL] - Extracting HTML content...\n"
          // The default web template sizes its text in percent of the reader's font.
          "(i) [GLOBAL] - Converting font sizes to percent...\n"
          "(i) [GLOBAL] - Processing template files...\n(i) [GLOBAL] - Generation successful: " + anOutput + "\n";
}

// Expected for a build whose kind has no generator: one error line without a "Generating" heading,
// since the build is skipped before it starts.
QString Block(const QString& name, const QString& kind)
{
    return "\n[X] [GLOBAL] - Invalid build kind \"" + kind + "\": the build \"" + name + "\" is skipped.\n";
}

// A project file of its own for each test, with three builds under known names. dir is declared
// first because path and web are built from it and members are initialised in the order of their
// declaration; its destructor removes the files.
struct Project {
    QTemporaryDir dir;
    QString path = dir.filePath("Manual.mlr");
    QString web = dir.filePath("site/index.html");
    Project()
    {
        QString id;
        { mlr::server::CreateProjectDatabase(path, id); }
        // Named builds: Help and Print are builds of a kind no generator has,
        // Print disabled and Help ordered first.
        const auto r = mlrtest::Sqlite3(path, "UPDATE builds SET name = 'Web', enabled = 1, output = '" + web + "' WHERE kind = 'html';"
                                              "UPDATE builds SET name = 'Help', enabled = 1, `order` = -1, kind = 'wordperfect' WHERE kind = 'word';"
                                              "UPDATE builds SET name = 'Print', enabled = 0, kind = 'wordperfect' WHERE kind = 'pdf';");
        // An EXPECT, since gtest's ASSERT macros can't be used in a constructor.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    QByteArray Dump() { return mlrtest::Sqlite3(path, ".dump").out; }
};

mlrtest::ProcessResult Mlr5(const QStringList& args)
{
    return mlrtest::RunProgram(mlrtest::BinPath("mlr5"), args, {"QT_QPA_PLATFORM="});
}

} // namespace

TEST(ConsoleBuild, SelectionAndResults)
{
    Project p;
    // Taken before the first run and compared after the last, to catch an override written to the
    // file.
    const QByteArray before = p.Dump();
    struct Case {
        QStringList options;
        int exitCode;
        QString afterHeader;
    };
    const QString none = "/!\\ [GLOBAL] - No valid build to generate.\n";
    // In the fourth case "Web " matches no build, so only the disabled Print is tried. In the
    // last, Help comes first through its order of -1 and is skipped for its kind, then Web
    // succeeds; the one skipped build is enough for exit code 1. Web's "out/index.html" is
    // resolved against the project's folder.
    const Case cases[] = {
        {{"-only=Nothing"}, 1, none},
        {{"-only=web"}, 0, WebBlock(p.web)},
        {{"-only=Web", "-except=WEB"}, 1, none},             // except wins over only
        {{"-only=Web ", "-only=Print"}, 1, Block("Print", "wordperfect")}, // a trailing blank counts; disabled builds run
        // build order, whatever the order of the names; a relative output is made absolute
        {{"-only=Web", "-only=Help", "-output=Web:out/index.html", "-variable=Version:2.0", "-tags=Web:"}, 1,
         Block("Help", "wordperfect") + WebBlock(p.dir.filePath("out/index.html"), "(i) [GLOBAL] - Exporting to a relative path. Changed to \""
             + p.dir.filePath("out/index.html") + "\"\n")},
    };
    for (const auto& c : cases) {
        const auto r = Mlr5(QStringList{p.path, "build", "-s"} + c.options);
        const std::string where = c.options.join(' ').toStdString();
        // Stops at a run that didn't finish, whose exit code and output would tell nothing.
        ASSERT_TRUE(r.finished) << where;
        EXPECT_EQ(r.exitCode, c.exitCode) << where;
        EXPECT_EQ(QString::fromUtf8(r.out).toStdString(), (kHeader + c.afterHeader).toStdString()) << where;
    }
    EXPECT_EQ(p.Dump(), before) << "overrides are never saved to the project";
    EXPECT_FALSE(QFile::exists(mlr::server::TMlrFileLocking::LockFilePath(p.path))) << "the lock is released";
}

TEST(ConsoleBuild, LockedProjectAndQuietRuns)
{
    Project p;
    {
        mlr::server::TMlrFileLocking other;
        ASSERT_TRUE(other.Lock(p.path));
        const auto r = Mlr5({p.path, "build", "-s"});
        EXPECT_EQ(r.exitCode, 1);
        const QString out = QString::fromUtf8(r.out);
        EXPECT_TRUE(out.contains("[X] [APPLICATION] - Invalid or missing project file specified: \"" + p.path + "\""))
            << out.toStdString();
        // Released before the quiet run below, which can't open the project while another holder
        // has the lock.
        other.Unlock(p.path);
    }
    QTemporaryDir logDir;
    const QString log = logDir.filePath("build.log");
    const auto quiet = Mlr5({p.path, "build", "-verysilent", "-log=" + log, "-only=Web"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_TRUE(quiet.out.isEmpty());
    // The log holds the detail lines too, with CR LF line ends after a byte order mark.
    const QByteArray written = mlrtest::ReadFile(log);
    // The log's header is the console's with CR LF line ends, so the expected text is converted
    // before the three bytes of the mark go in front.
    QString header = kHeader;
    header.replace("\n", "\r\n");
    EXPECT_TRUE(written.startsWith(QByteArray("\xEF\xBB\xBF") + header.toUtf8())) << written.toStdString();
    EXPECT_TRUE(written.endsWith(("(i) [GLOBAL] - Generation successful: " + p.web + "\r\n").toUtf8())) << written.toStdString();
}

// Keywords and library items whose parents loop (one its own parent, two each other's):
// every kind that walks those trees (the index, the pictures, the report) ends.
TEST(ConsoleBuild, KeywordAndLibraryTreesThatLoopStillBuild)
{
    QTemporaryDir dir;
    const QString project = dir.filePath("sample.mlr");
    const auto made = mlrtest::MakeSample(project);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // Keyword invoices becomes its own parent, backup and locked become each other's; the library
    // items get the same two shapes with Logo, then Support box and Main window. Ids are looked up
    // by caption.
    const auto r = mlrtest::Sqlite3(
        project, "UPDATE keywords SET idparent = idkeywords WHERE caption = 'invoices';"
                "UPDATE keywords SET idparent = (SELECT idkeywords FROM keywords WHERE caption = 'locked') WHERE caption = 'backup';"
                "UPDATE keywords SET idparent = (SELECT idkeywords FROM keywords WHERE caption = 'backup') WHERE caption = 'locked';"
                "UPDATE libraryitems SET idparent = idlibraryitems WHERE caption = 'Logo';"
                "UPDATE libraryitems SET idparent = (SELECT idlibraryitems FROM libraryitems WHERE caption = 'Main window') "
                "WHERE caption = 'Support box';"
                "UPDATE libraryitems SET idparent = (SELECT idlibraryitems FROM libraryitems WHERE caption = 'Support box') "
                "WHERE caption = 'Main window';"
                "SELECT total_changes();");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Six updates of one row each. A caption missing from the sample would change no row and give
    // 5, so the test can't go on without having made its loops.
    ASSERT_EQ(r.out.trimmed(), "6");
    for (const char* build : {"Web", "CHM", "PDF"}) {
        // The output is set per build, so Web writes to Web/out below the temporary folder and the
        // three builds stay apart.
        const auto run = mlrtest::RunProgram(mlrtest::BinPath("mlr5"),
                                             {project, "build", "-s", QStringLiteral("-only=%1").arg(build),
                                              QStringLiteral("-output=%1:%2/%1/out").arg(build, dir.path())},
                                             {"QT_QPA_PLATFORM="}, 60000);
        EXPECT_EQ(run.exitCode, 0) << build << run.out.toStdString();
    }
}

TEST(ConsoleBuild, ATreeThatLoopsIsBuiltWithTheTopicsItLeavesOutNamed)
{
    // The project topic below its own grandchild, and two topics that are each other's
    // parent: a damaged file a build must still end on.
    Project p;
    // Makes the chain project topic, Chapter (A), Section (B) and back to the project topic, and
    // beside it X and Y pointing at each other. The lowest rowid picks the topic created with the
    // file, not one of the four inserted here. idproject is filled in for all rows, so the new
    // topics belong to the project.
    const auto r = mlrtest::Sqlite3(
        p.path, "INSERT INTO topics (idtopics, idparent, `order`, kind, caption) VALUES"
                " ('A', (SELECT idtopics FROM topics LIMIT 1), 0, 0, 'Chapter'), ('B', 'A', 0, 0, 'Section'),"
                " ('X', 'Y', 0, 0, 'Lost one'), ('Y', 'X', 0, 0, 'Lost two');"
                "UPDATE topics SET idproject = (SELECT idproject FROM projects);"
                "UPDATE topics SET idparent = 'B' WHERE idtopics = (SELECT idtopics FROM topics ORDER BY rowid LIMIT 1);");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto run = mlrtest::RunProgram(mlrtest::BinPath("mlr5"), {p.path, "build", "-s", "-only=Web"}, {"QT_QPA_PLATFORM="}, 30000);
    const QString out = QString::fromUtf8(run.out);
    EXPECT_EQ(run.exitCode, 0) << out.toStdString();
    EXPECT_EQ(out.count("are not under the project topic"), 1) << out.toStdString();
    // Only X and Y can't be reached from the root. Chapter and Section loop too, but the build
    // starts at the project topic and comes to them from there.
    EXPECT_TRUE(out.contains("2 topics are not under the project topic (their parents are missing or form a loop) and are left out: "
                             "\"Lost one\", \"Lost two\""))
        << out.toStdString();
    EXPECT_EQ(out.count("The project topic is stored below the topic \"Section\", one of its own: the build takes it as the root."), 1)
        << out.toStdString();
    // Both messages leave the build a success: the exit code is 0 and the page is written.
    EXPECT_TRUE(QFileInfo::exists(p.web));
    const QByteArray page = mlrtest::ReadFile(p.web);
    EXPECT_FALSE(page.isEmpty());
}
