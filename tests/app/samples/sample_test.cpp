// make_sample, run as a program: the project file it writes is read back with the sqlite3
// shell, and the console build runs every one of its builds.
#include "libs/server/MlrProjectIds.h"
#include "libs/server/TMlrFileLocking.h"
#include "tests/libs/server/ServerTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <ostream>

// Readable failure messages.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using mlrtest::Sqlite3Value;

// The program's temporary folders go to the given one. Qt's runtime folder is a separate
// one: Qt makes it under TMPDIR when none is set.
QStringList Environment(const QString& tmp)
{
    // One runtime folder serves all runs of the test process and goes when the process ends. It
    // must not lie under tmp: tests list that folder after a run and expect it empty, and Qt's own
    // folder would show up there.
    static QTemporaryDir runtime;
    return {QStringLiteral("TMPDIR=") + tmp, QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path()};
}

// Runs the program as a separate process and hands back its exit code and captured output. The
// caller passes tmp so that it can look afterwards at what the run left in it.
mlrtest::ProcessResult MakeSample(const QStringList& args, const QString& tmp)
{
    return mlrtest::RunProgram(mlrtest::BinPath(QStringLiteral("make_sample")), args, Environment(tmp));
}

// Hidden and system entries count too, so a dot file or a dangling link left behind is seen.
// Sorting by name lets the result be compared with a literal list.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Fixture that runs the program once for the whole suite and keeps the project file and the run's
// result in static members. The tests query that one file, so a test that changed its rows would
// disturb the ones after it.
class SampleProject : public ::testing::Test {
protected:
    // One sample for the tests that only read it.
    static void SetUpTestSuite()
    {
        // The project and the temporary files get separate folders, so each can be listed by
        // itself. They are pointers because they have to be made when the suite starts and
        // deleted, folder contents included, when it ends.
        s_dir = new QTemporaryDir();
        s_tmp = new QTemporaryDir();
        s_file = s_dir->filePath(QStringLiteral("sample.mlr"));
        // The result is only stored here. SetUp checks it, so a failed run is reported by each
        // test together with the program's error text.
        s_made = MakeSample({s_file}, s_tmp->path());
    }
    static void TearDownTestSuite()
    {
        delete s_tmp;
        delete s_dir;
        s_tmp = s_dir = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no query is
        // sent to a project that was not made. The exit code is looked at only after the program
        // is known to have finished.
        ASSERT_TRUE(s_made.finished);
        ASSERT_EQ(s_made.exitCode, 0) << s_made.err.toStdString();
    }
    static QString Value(const QString& sql) { return Sqlite3Value(s_file, sql); }
    // An answer that is no whole number, such as empty output, counts as 0.
    static int Count(const QString& sql) { return Value(sql).toInt(); }

    static QTemporaryDir* s_dir;
    static QTemporaryDir* s_tmp;
    static QString s_file;
    static mlrtest::ProcessResult s_made;
};
QTemporaryDir* SampleProject::s_dir = nullptr;
QTemporaryDir* SampleProject::s_tmp = nullptr;
QString SampleProject::s_file;
mlrtest::ProcessResult SampleProject::s_made;

// Every topic with its level below the project topic (0), walking down from the root.
const QString kLevels = QStringLiteral("WITH RECURSIVE t(id, lvl) AS (SELECT idtopics, 0 FROM topics WHERE idparent = '%1' "
                                       "UNION ALL SELECT topics.idtopics, t.lvl + 1 FROM topics JOIN t ON topics.idparent = t.id) ")
                            .arg(mlr::server::NoParentId);

} // namespace

TEST_F(SampleProject, TopicTreeWithUniqueHelpIdsAndContexts)
{
    EXPECT_EQ(Value("PRAGMA integrity_check"), "ok");
    // The project topic is left out here but is the row the walk starts from, hence the topics + 1
    // below. A topic whose parent is missing, or that sits in a loop, is not reached from the root
    // and would make the walk's count fall short.
    const int topics = Count("SELECT count(*) FROM topics WHERE idtopics <> '" + mlr::server::ProjectTopicId + "'");
    EXPECT_GE(topics, 30);
    // Every topic hangs in the tree, several levels deep, each level populated.
    EXPECT_EQ(Count(kLevels + "SELECT count(*) FROM t"), topics + 1);
    // The inner query sorts the levels before group_concat joins them. "0,1,2,3" therefore means
    // the project topic and three levels below it, with no gap and nothing deeper.
    EXPECT_EQ(Value(kLevels + "SELECT group_concat(lvl) FROM (SELECT DISTINCT lvl FROM t ORDER BY lvl)"), "0,1,2,3");
    EXPECT_GE(Count(kLevels + "SELECT count(*) FROM t WHERE lvl = 1"), 5) << "chapters";
    // Help ids and contexts: every topic has both, none shared (help ids without regard to case).
    const QString others = " FROM topics WHERE idtopics <> '" + mlr::server::ProjectTopicId + "'";
    // NULL needs its own test: a comparison with NULL is not true in SQL, so helpid = '' or
    // helpcontext <= 0 alone would pass over such a row.
    EXPECT_EQ(Count("SELECT count(*)" + others + " AND (helpid IS NULL OR helpid = '' OR helpcontext IS NULL OR helpcontext <= 0)"), 0);
    // Equality with the number of topics means no two are the same. Two ids such as "Welcome" and
    // "welcome" would fold into one under lower() and leave the count one short.
    EXPECT_EQ(Count("SELECT count(DISTINCT lower(helpid))" + others), topics);
    EXPECT_EQ(Count("SELECT count(DISTINCT helpcontext)" + others), topics);
    // One known topic is pinned to exact values, since the counts above would also hold for ids
    // that are unique but wrong.
    EXPECT_EQ(Value("SELECT helpid || '|' || helpcontext FROM topics WHERE caption = 'Installing on Windows'"), "installing-windows|2110");
    // The project's title and default topic.
    EXPECT_EQ(Value("SELECT caption FROM topics WHERE idtopics = '" + mlr::server::ProjectTopicId + "'"), "Harbor Ledger 4 User Guide");
    // The join gives a row only if the project's default topic id belongs to a topic that exists.
    // A dangling id would give an empty answer, not "welcome".
    EXPECT_EQ(Value("SELECT t.helpid FROM projects p JOIN topics t ON t.idtopics = p.iddefaulttopic"), "welcome");
    // A link topic and one left out of the table of contents.
    EXPECT_EQ(Count("SELECT count(*) FROM topics WHERE kind = 2 AND urllink LIKE 'https://%'"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM topics WHERE visibility = 1"), 1);
}

TEST_F(SampleProject, KeywordsAndTagsAreLinked)
{
    // Keywords in two levels, each link joining a topic and a keyword that exist.
    EXPECT_GE(Count("SELECT count(*) FROM keywords WHERE idparent = '" + QStringLiteral("C674637898DE49E3BB4167F6BFCE2FEB") + "'"), 20);
    // Counts the second level: the parent p must itself have a parent other than NoParentId, so a
    // keyword directly under the top one is not counted.
    EXPECT_GE(Count("SELECT count(*) FROM keywords k JOIN keywords p ON k.idparent = p.idkeywords WHERE p.idparent <> '"
                    + mlr::server::NoParentId + "'"),
              10);
    const int links = Count("SELECT count(*) FROM topics_keywords");
    EXPECT_GE(links, 50);
    // Inner joins drop a link whose topic or keyword is missing, so the joined count equals the
    // plain count of links only when both ends of each link exist.
    EXPECT_EQ(Count("SELECT count(*) FROM topics_keywords l JOIN topics t ON t.idtopics = l.idtopic "
                    "JOIN keywords k ON k.idkeywords = l.idkeyword"),
              links);
    EXPECT_EQ(Value("SELECT p.caption || '/' || k.caption FROM keywords k JOIN keywords p ON k.idparent = p.idkeywords "
                    "WHERE k.caption = 'Windows'"),
              "installation/Windows");

    // Custom tags, on topics and on builds; every link names a custom tag or a build kind.
    EXPECT_EQ(Value("SELECT group_concat(name) FROM (SELECT name FROM tags ORDER BY name)"), "beta,internal,online,print");
    EXPECT_GE(Count("SELECT count(*) FROM topics_tags"), 4);
    EXPECT_GE(Count("SELECT count(*) FROM builds_tags"), 6);
    // Here the broken links are counted directly. The left joins keep a link without a partner and
    // fill the missing side with NULL, which is what the WHERE clause picks out.
    EXPECT_EQ(Count("SELECT count(*) FROM topics_tags l LEFT JOIN tags g ON g.name = l.tagName "
                    "LEFT JOIN topics t ON t.idtopics = l.idtopic WHERE g.name IS NULL OR t.idtopics IS NULL"),
              0);
    // The tag names of builds are held to the tags table as well, so they must be among the four
    // names listed above.
    EXPECT_EQ(Count("SELECT count(*) FROM builds_tags l LEFT JOIN tags g ON g.name = l.tagName "
                    "LEFT JOIN builds b ON b.idbuilds = l.idbuild WHERE g.name IS NULL OR b.idbuilds IS NULL"),
              0);
    // The names come in the order of the builds' `order` column. The backticks are needed because
    // order is an SQL keyword.
    EXPECT_EQ(Value("SELECT group_concat(name) FROM (SELECT b.name FROM builds_tags l JOIN builds b ON b.idbuilds = l.idbuild "
                    "WHERE l.tagName = 'print' ORDER BY b.`order`)"),
              "EPUB,Kindle,PDF,Word");
}

// The contents are binary, so the queries cut them up by byte, counting from 1. A variable's text
// begins at byte 5, after the four bytes of its length: 0D000000 read with the low byte first is
// 13, the number of bytes in "Harbor Ledger".
TEST_F(SampleProject, LibraryHoldsPicturesVariablesAndHtmlCode)
{
    // Shared middle part of the queries, with a blank at both ends so it can be set between a
    // column list and a WHERE. In the picture query, 8 signature bytes, 4 length bytes and 4 type
    // bytes come before the width, which therefore starts at byte 17. 00000140 by 00000060 is 320
    // by 96 pixels, and 00000280 by 00000190 is 640 by 400.
    const QString content = " FROM libraryitems i JOIN libraryitemscontent c ON c.idlibraryitems = i.idlibraryitems ";
    // Pictures: PNG files (signature, then the IHDR width and height) of the sizes drawn.
    EXPECT_EQ(Value("SELECT group_concat(x) FROM (SELECT i.caption || ':' || i.extension || ':' || hex(substr(c.content, 1, 8)) || ':' "
                    "|| hex(substr(c.content, 17, 8)) AS x" + content + "WHERE i.kind = 1 ORDER BY i.caption)"),
              "Logo:png:89504E470D0A1A0A:0000014000000060,Main window:png:89504E470D0A1A0A:0000028000000190");
    // Variables: a 32-bit little-endian byte count, then the UTF-8 text.
    EXPECT_EQ(Value("SELECT hex(substr(c.content, 1, 4)) || '|' || CAST(substr(c.content, 5) AS TEXT)" + content +
                    "WHERE i.kind = 5 AND i.caption = 'ProductName'"),
              "0D000000|Harbor Ledger");
    EXPECT_GE(Count("SELECT count(*)" + content + "WHERE i.kind = 5"), 5);
    // The pattern asks for text whose first character is "<" with a ">" somewhere after it. The
    // four length bytes are skipped first, or no text would match.
    EXPECT_EQ(Count("SELECT count(*)" + content + "WHERE i.kind = 6 AND CAST(substr(c.content, 5) AS TEXT) LIKE '<%>%'"), 2);
    // The items sit in folders under the library root; the built-in variables are all there.
    EXPECT_EQ(Value("SELECT group_concat(caption) FROM (SELECT caption FROM libraryitems WHERE kind = 8 ORDER BY caption)"),
              "HTML code,Images,Product");
    // The table is joined to itself to reach each item's parent. An item whose parent is missing
    // or is not a folder (kind 8) drops out of the left count, and the two sides differ.
    EXPECT_EQ(Count("SELECT count(*) FROM libraryitems i JOIN libraryitems f ON f.idlibraryitems = i.idparent "
                    "WHERE i.kind IN (1, 2, 5, 6) AND f.kind = 8"),
              Count("SELECT count(*) FROM libraryitems WHERE kind IN (1, 2, 5, 6)"));
    // An exact number: adding or removing a built-in variable means changing it here.
    EXPECT_EQ(Count("SELECT count(*) FROM libraryitems WHERE kind = 4"), 20);
}

// Every normal topic below the project topic has contents in the native stream, which
// starts with the CBOR self-describe tag.
TEST_F(SampleProject, NormalTopicsHaveNativeStreamContents)
{
    // The left join keeps a topic that has no contents row, with NULL as its content, so the check
    // below can count it. An inner join would hide just the topics looked for.
    const QString normal = QStringLiteral("FROM topics t LEFT JOIN topicscontent c ON c.idtopics = t.idtopics "
                                          "WHERE t.kind = 0 AND t.idparent <> '%1'")
                               .arg(mlr::server::NoParentId);
    // Must hold for the next check to mean something: with no matching topics at all, the count of
    // bad ones would be 0 too.
    EXPECT_GE(Count("SELECT count(*) " + normal), 50);
    // D9 announces a CBOR tag with a two-byte number, and D9F7 is 55799, the self-describe tag.
    // substr on a blob counts bytes and hex() writes capitals, so the literal has to be in
    // capitals.
    EXPECT_EQ(Count("SELECT count(*) " + normal + " AND (c.content IS NULL OR hex(substr(c.content, 1, 3)) <> 'D9D9F7')"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM topics t JOIN topicscontent c ON c.idtopics = t.idtopics WHERE t.kind <> 0"), 0)
        << "link topics have no contents";
}

// Python's CBOR reader walks every stored content: the item kinds and style numbers the
// sample promises are there, and the items name library items that exist.
TEST_F(SampleProject, ContentsHoldTheEditorsItems)
{
    // The system's interpreter is preferred to whichever python3 comes first on the PATH. The one
    // that runs needs the cbor2 module.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
    // The script walks the items of each document and goes into table cells by calling itself, an
    // empty cell counting as no items. It prints one line of three parts: the style numbers of
    // custom items in ascending order, the item kinds by name, and the number of items whose name
    // is not in the library followed by whether more than 50 topic links were found. Its end is
    // therefore "| 0 True" when all is well.
    const auto r = mlrtest::RunProgram(
        python,
        {QStringLiteral("-c"),
         QStringLiteral("import sqlite3, sys, cbor2\n"
                        "db = sqlite3.connect(sys.argv[1])\n"
                        "lib = {row[0] for row in db.execute('SELECT idlibraryitems FROM libraryitems')}\n"
                        "styles, kinds, missing, links = set(), set(), 0, 0\n"
                        "def walk(items):\n"
                        "    global missing, links\n"
                        "    for it in items:\n"
                        "        kinds.add(it['kind'])\n"
                        "        if it['kind'] == 'custom': styles.add(it['style'])\n"
                        "        of_library = it['kind'] == 'picture' or it.get('style') in (-210, -120, -90, -50, -230, -390)\n"
                        "        if of_library and it.get('name') not in lib: missing += 1\n"
                        "        if it.get('link', '').startswith('topiclink,'): links += 1\n"
                        "        for cell in it.get('cells', []): walk(cell or [])\n"
                        "for (content,) in db.execute('SELECT content FROM topicscontent'):\n"
                        "    doc = cbor2.loads(content)\n"
                        "    assert doc['mlrdoc'] == 1\n"
                        "    walk(doc['items'])\n"
                        "print(' '.join(str(s) for s in sorted(styles)), '|', ' '.join(sorted(kinds)), '|', missing, links > 50)\n"),
         s_file});
    // A missing module, contents that can't be read as CBOR and a failed assert in the script all
    // end Python with a non-zero code, and its error text tells which it was.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Had no custom style been found, the line would start with the bar. Trimming takes the blank
    // before it, the split then gives two parts, and the size check stops the test before parts[2]
    // is read.
    const QStringList parts = QString::fromUtf8(r.out).trimmed().split(QStringLiteral(" | "));
    ASSERT_EQ(parts.size(), 3) << r.out.toStdString();
    const QStringList styles = parts[0].split(QLatin1Char(' '));
    // These four must be present, and others may be. They are compared as whole list entries, not
    // as pieces of the line.
    for (const char* no : {"-210", "-390", "-50", "-170"})
        EXPECT_TRUE(styles.contains(QLatin1String(no))) << no << " in " << parts[0].toStdString();
    // The list of kinds is exact, so a sample that gains or loses an item kind has to change this
    // line.
    EXPECT_EQ(parts[1], QStringLiteral("custom picture table text"));
    EXPECT_EQ(parts[2], QStringLiteral("0 True")) << "every item names an existing library item; topic links throughout";
}

TEST_F(SampleProject, OneNamedBuildPerKind)
{
    // The rows are sorted by the `order` column, which must put the kinds in alphabetical order,
    // from chm to word. The console build test below expects the same sequence of names.
    EXPECT_EQ(Value("SELECT group_concat(x, ',') FROM (SELECT kind || '=' || name || ':' || enabled AS x FROM builds ORDER BY `order`)"),
              "chm=CHM:-1,code=Code:-1,epub=EPUB:-1,html=Web:-1,mobi=Kindle:-1,pdf=PDF:-1,qthelp=QtHelp:-1,word=Word:-1");
}

// Has to stay above the two build tests. The code build writes a Code folder next to the project
// in s_dir, and GoogleTest runs tests in the order they are defined unless told to shuffle them.
TEST_F(SampleProject, NothingIsLeftBehind)
{
    EXPECT_EQ(Entries(s_dir->path()), QStringList{"sample.mlr"}) << "no temporary project, journal or lock file";
    EXPECT_EQ(Entries(s_tmp->path()), QStringList()) << "the run's temporary folders are gone";
}

TEST_F(SampleProject, ConsoleBuildRunsEveryBuild)
{
    // The dump is the whole project as SQL text, so comparing it before and after covers every
    // table and ignores mere differences in how the file is laid out.
    const QByteArray before = mlrtest::Sqlite3(s_file, ".dump").out;
    // The builds get a temporary folder of their own, so s_tmp keeps showing only what make_sample
    // did.
    QTemporaryDir tmp;
    const auto r = mlrtest::RunProgram(mlrtest::BinPath(QStringLiteral("mlr5")), {s_file, "build", "-s"}, Environment(tmp.path()));
    ASSERT_TRUE(r.finished);
    // 1 while some generators are still missing; never a crash.
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode;
    // Each line is cut from "[Generating" on, so whatever stands before it does not matter. The
    // comparison with the full list then checks the names, their order and that each build runs
    // exactly once.
    QStringList generating;
    for (const QString& line : QString::fromUtf8(r.out).split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("[Generating \"")))
            generating << line.mid(line.indexOf(QLatin1String("[Generating")));
    EXPECT_EQ(generating, (QStringList{"[Generating \"CHM\"]", "[Generating \"Code\"]", "[Generating \"EPUB\"]",
                                       "[Generating \"Web\"]", "[Generating \"Kindle\"]", "[Generating \"PDF\"]",
                                       "[Generating \"QtHelp\"]", "[Generating \"Word\"]"}))
        << r.out.toStdString();
    EXPECT_EQ(mlrtest::Sqlite3(s_file, ".dump").out, before) << "a build never changes the project";
}

// The code build reads every topic's contents through the editor's items and succeeds.
TEST_F(SampleProject, CodeBuildOfTheSampleSucceeds)
{
    // Unlike the run of all builds above, this one accepts no exit code but 0. The -only option
    // narrows the run to the build named Code, and its header must appear in a Code folder beside
    // the project file.
    QTemporaryDir tmp;
    const auto r = mlrtest::RunProgram(mlrtest::BinPath(QStringLiteral("mlr5")), {s_file, "build", "-only=Code", "-s"},
                                       Environment(tmp.path()));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(s_dir->filePath(QStringLiteral("Code/HarborLedgerHelp.h"))));
}

// Each refused call must end with code 1 and its own message. The folder is compared once, after
// all of them, so a file made by any case would show up there.
TEST(MakeSample, RefusesWhatItMustNotReplace)
{
    QTemporaryDir dir, tmp;
    const QString file = dir.filePath(QStringLiteral("taken.mlr"));
    const QByteArray kept = "not a project, and kept";
    ASSERT_TRUE(mlrtest::WriteFile(file, kept));
    QDir(dir.path()).mkdir(QStringLiteral("folder.mlr"));
    struct Case {
        QStringList args;
        QString message;
    };
    // The message is a piece that must occur in the error output, not the whole text. The folder
    // case shows that --force allows replacing a file but not a folder, and the last case gives
    // two files that would both be acceptable alone.
    const Case cases[] = {
        {{file}, "already exists (--force replaces it)"},
        {{dir.filePath("folder.mlr"), "--force"}, "is a folder"},
        {{dir.filePath("missing/new.mlr")}, "does not exist"},
        {{file + "/new.mlr", "--force"}, "does not exist"}, // its folder is a regular file
        {{}, "no file given"},
        {{"-x", dir.filePath("new.mlr")}, "unknown option \"-x\""},
        {{dir.filePath("a.mlr"), dir.filePath("b.mlr")}, "more than one file given"},
    };
    for (const auto& c : cases) {
        const auto r = MakeSample(c.args, tmp.path());
        const std::string where = c.args.join(' ').toStdString();
        // A run that does not finish ends the test, while a wrong code or message is noted and the
        // remaining cases still run.
        ASSERT_TRUE(r.finished) << where;
        EXPECT_EQ(r.exitCode, 1) << where;
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.message)) << where << ": " << r.err.toStdString();
    }

    // A project that a running program holds (its lock taken) is never replaced.
    {
        // The lock belongs to the test process, and make_sample, being another process, must
        // respect it even with --force. The inner block ends the life of held before the folder is
        // listed, because the list below has no lock file in it.
        mlr::server::TMlrFileLocking held;
        ASSERT_TRUE(held.Lock(file));
        const auto r = MakeSample({"--force", file}, tmp.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(QString::fromUtf8(r.err).contains("is open in another program")) << r.err.toStdString();
    }
    EXPECT_EQ(mlrtest::ReadFile(file), kept);
    // None of the names tried above, such as new.mlr, a.mlr or b.mlr, may exist now.
    EXPECT_EQ(Entries(dir.path()), (QStringList{"folder.mlr", "taken.mlr"}));
}

TEST(MakeSample, ForceReplacesAnExistingFile)
{
    QTemporaryDir dir, tmp;
    const QString file = dir.filePath(QStringLiteral("old.mlr"));
    ASSERT_TRUE(mlrtest::WriteFile(file, "an older file"));
    // Uses the short form of the option; the refusal cases use --force.
    const auto r = MakeSample({"-f", file}, tmp.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The old text is no database, so an "ok" from SQLite shows that the file was really replaced.
    EXPECT_EQ(Sqlite3Value(file, "PRAGMA integrity_check"), "ok");
    // 31 is the lower bound of 30 topics used for the shared sample plus the project topic, which
    // this query does not leave out.
    EXPECT_GE(Sqlite3Value(file, "SELECT count(*) FROM topics").toInt(), 31);
    EXPECT_EQ(Entries(dir.path()), QStringList{"old.mlr"}) << "the lock taken for the replace is gone";
}

TEST(MakeSample, FailureHalfwayLeavesNothingBehind)
{
    QTemporaryDir dir, tmp;
    const QString file = dir.filePath(QStringLiteral("big.mlr"));
    // Writes past 64 KiB fail (EFBIG, the signal ignored across exec): the project can't
    // be finished.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // prlimit sets the limit for itself and then becomes make_sample, so the test process keeps
    // its own limit. Were SIGXFSZ not ignored, its default action would kill the program at the
    // first write past 65536 bytes, before it could clean up.
    const auto r = mlrtest::RunProgram(QStringLiteral("prlimit"),
                                       {QStringLiteral("--fsize=65536"), QStringLiteral("--"),
                                        mlrtest::BinPath(QStringLiteral("make_sample")), file},
                                       Environment(tmp.path()));
    // The old handler is put back before the first assertion, since a failed ASSERT leaves the
    // function at once.
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    // The program's own prefix shows that it noticed the failure and reported it, and did not just
    // die.
    EXPECT_TRUE(r.err.startsWith("make_sample: ")) << r.err.toStdString();
    EXPECT_EQ(Entries(dir.path()), QStringList()) << "no temporary project, journal or lock file";
}

TEST(MakeSample, LeavesTheRecentListsAsTheyWere)
{
    QTemporaryDir dir, tmp, config;
    const QString earlier = dir.filePath(QStringLiteral("earlier.mlr"));
    ASSERT_TRUE(mlrtest::WriteFile(earlier, "a project opened before"));
    // The file must lie exactly where the program keeps its settings below XDG_CONFIG_HOME. In
    // another place it would stay unchanged whatever the program did, and the test would prove
    // nothing.
    const QString ini = config.filePath(QStringLiteral("Orvane Software/Manulore/V5.ini"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ini).absolutePath()));
    ASSERT_TRUE(mlrtest::WriteFile(ini, "[RecentPlaces]\n0=\"" + dir.path().toUtf8() + "\"\n[RecentProjects]\n0=\"" +
                                            earlier.toUtf8() + "\"\n"));
    // XDG_CONFIG_HOME is added to the usual environment, so the run works on the prepared settings
    // and not on those of the user running the tests.
    const auto r = mlrtest::RunProgram(mlrtest::BinPath(QStringLiteral("make_sample")), {dir.filePath("new.mlr")},
                                       Environment(tmp.path()) << "XDG_CONFIG_HOME=" + config.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Read back with Python's INI reader: one entry in each list, the one from before.
    const auto read = mlrtest::RunProgram(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import configparser, sys\n"
                        "c = configparser.ConfigParser(interpolation=None); c.read(sys.argv[1])\n"
                        "for s in ('RecentPlaces', 'RecentProjects'):\n"
                        "    print(s, *[v for k, v in c.items(s)])\n"),
         ini});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    // Python's reader leaves the quotes on as part of the value, so they are expected here. The
    // script prints all values of a section on one line, so a second entry would lengthen the line
    // and fail the comparison.
    EXPECT_EQ(QString::fromUtf8(read.out),
              "RecentPlaces \"" + dir.path() + "\"\nRecentProjects \"" + earlier + "\"\n");
    EXPECT_FALSE(mlrtest::ReadFile(ini).contains("making"));
}
