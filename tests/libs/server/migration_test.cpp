// Version-4 project files converted to the current layout. The old files are written by the
// sqlite3 shell from SQL scripts here; the results are read back with the shell too.
#include "libs/server/MlrProjectIds.h"
#include "libs/server/MlrSvrDebugLog.h"
#include "libs/server/TMlrSvrMigrationV4.h"
#include "libs/server/TMlrSvrMigrations.h"
#include "tests/libs/server/ServerModuleSupport.h"
#include "tests/libs/server/ServerTestSupport.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using mlr::server::CreateProjectDatabase;
using mlr::server::OpenProjectDatabase;
using mlr::server::SplitV4TagList;
using mlr::server::TMlrSvrMigrations;
using mlr::server::TMlrSvrMigrations_V4ToV5;
using mlr::sqlite::Database;
using mlr::sqlite::ESqliteError;
using mlrtest::Lines;
using mlrtest::Sqlite3;
using mlrtest::Sqlite3Value;

namespace {

// Ids of the fixture. B1 and B2 are 32 characters long, as the custom-setting keys need.
#define P "11111111111111111111111111111111"
// These macros are plain string literals, so the compiler joins them with the literals beside
// them. Inside a raw string the name would stay ordinary text, which is why the scripts close the
// raw string before each use and open it again after it.
#define B1 "B1B1B1B1B1B1B1B1B1B1B1B1B1B1B1B1"
#define B2 "B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2"
// The topic at the top of the fixture: T1 and T2 name it as their parent, and its own parent is
// NOPARENT.
#define TROOT "923BBCA384CB4BD1B935C8C7AA8AB7CC"
// The library row stored with an empty parent. The migration has to put it under NOPARENT, and put
// L1 (parent NULL) and L2 (parent empty) under it.
#define LROOT "0DD8935649914C1C90BDAF93AE2E51BF"
// A parent id that no row of the fixture has as its own id. Walking up a tree ends here, so a
// migrated root must carry exactly this value.
#define NOPARENT "B83B441ACA1447F09375D76FE462A435"

// The version-4 tables: no primary keys, some indexes under the names the new tables use,
// topics with `isvisible` and `content`, a column of their own that the migration drops.
const char* const kV4Tables = R"SQL(
CREATE TABLE mlrmeta (`key` NVARCHAR(255) NOT NULL, `value` NTEXT NULL);
CREATE INDEX mlrmetaIndex ON mlrmeta(`key`);
CREATE TABLE projects (`idproject` NVARCHAR(32) NOT NULL, `author` NVARCHAR(255), `summary` NVARCHAR(255),
  `copyright` NVARCHAR(255), `comment` NTEXT, `version` NVARCHAR(20), `language` INT, `charset` INT,
  `iddefaulttopic` NVARCHAR(32), `datecreated` DATETIME, `datemodified` DATETIME, `title` NVARCHAR(255));
CREATE INDEX projectsIndex ON projects(`idproject`);
CREATE TABLE projectsmeta (`key` NVARCHAR(255) NOT NULL, `value` NTEXT, `idproject` NVARCHAR(32));
CREATE INDEX projectsmetaIndex ON projectsmeta(`key`, `idproject`);
CREATE TABLE keywords (`idkeywords` NVARCHAR(32) NOT NULL, `idparent` NVARCHAR(32), `caption` NVARCHAR(255), `idproject` NVARCHAR(32));
CREATE INDEX keywordsIndex ON keywords(`idkeywords`);
CREATE TABLE keywordsmeta (`key` NVARCHAR(255), `value` NTEXT, `idkeywords` NVARCHAR(32), `idproject` NVARCHAR(32));
CREATE TABLE libraryitems (`idlibraryitems` NVARCHAR(32) NOT NULL, `idparent` NVARCHAR(32), `caption` NVARCHAR(45),
  `extension` NVARCHAR(16), `urllink` NVARCHAR(512), `urlfile` NVARCHAR(512), `kind` TINYINT, `source` TINYINT,
  `idproject` NVARCHAR(32));
CREATE INDEX libraryitemsIndex ON libraryitems(`idlibraryitems`, `idparent`);
CREATE TABLE libraryitemsmeta (`key` NVARCHAR(255), `value` NTEXT, `idlibraryitem` NVARCHAR(32), `idproject` NVARCHAR(32));
CREATE TABLE status (`idstatus` NVARCHAR(32) NOT NULL, `caption` NVARCHAR(255), `color` INT, `idproject` NVARCHAR(32));
CREATE TABLE topics (`idtopics` NVARCHAR(32) NOT NULL, `idparent` NVARCHAR(32), `order` INT, `kind` TINYINT,
  `caption` NVARCHAR(255), `urllink` NVARCHAR(1024), `urlfile` NVARCHAR(1024), `headertext` NTEXT, `headerkind` TINYINT,
  `footertext` NTEXT, `footerkind` TINYINT, `helpid` NVARCHAR(32), `helpcontext` INT, `isvisible` TINYINT,
  `iconindex` INT, `datecreated` DATETIME, `datemodified` DATETIME, `idstatus` NVARCHAR(32), `idproject` NVARCHAR(32),
  `content` BLOB, `wordcount` INT);
CREATE INDEX topicsIndex ON topics(`idtopics`, `idparent`);
CREATE TABLE topicsmeta (`key` NVARCHAR(255), `value` NTEXT, `idtopic` NVARCHAR(32), `idproject` NVARCHAR(32));
CREATE INDEX topicsmetaIndex ON topicsmeta(`key`, `idtopic`);
CREATE TABLE topics_keywords (`idtopic` NVARCHAR(32), `idkeyword` NVARCHAR(32), `idproject` NVARCHAR(32));
)SQL";

// libraryitemscontent as most version-4 files have it (no key), with one, or missing.
#define CONTENT_ROWS "INSERT INTO libraryitemscontent (idlibraryitems, content, idproject) VALUES ('L2', X'01', '" P "'), ('L3', X'03', '" P "');\n"
// Nothing here stops one id from being stored twice, so kContentRepeat can add a second L2.
// CONTENT_ROWS names its columns, which lets the same rows go into a table that has an extra
// column such as `lockedby`.
const char* const kContentWithoutKey =
    "CREATE TABLE libraryitemscontent (`idlibraryitems` NVARCHAR(32) NOT NULL, `content` BLOB, `idproject` NVARCHAR(32));\n"
    CONTENT_ROWS;
// The primary key allows one row for each id, so kContentRepeat can't be combined with this table:
// its second L2 would break the key and the script would fail in WriteV4.
const char* const kContentWithKey =
    "CREATE TABLE libraryitemscontent (`idlibraryitems` NVARCHAR(32) NOT NULL, `content` BLOB, `idproject` NVARCHAR(32), "
    "PRIMARY KEY (`idlibraryitems`));\n"
    "CREATE INDEX libraryitemscontentIndex ON libraryitemscontent(`idlibraryitems`, `idproject`);\n" CONTENT_ROWS;
// kV4Tables doesn't create libraryitemscontent, so a script built with this text yields a file
// without that table.
const char* const kNoContentTable = "";

// The rows are chosen for their edge cases: exact repeats (MlrVersion, K1's meta row), repeats
// with other values (StatusKw), keys differing in case only, rows whose owner doesn't exist, NULL
// names and unreadable numbers. Most inserts give values by position, so a new or moved column in
// kV4Tables has to be followed here. A changed row usually changes an expected result in
// CarriesEveryTableOverAndTurnsKeysIntoRows too.
const char* const kV4Rows = R"SQL(
INSERT INTO mlrmeta VALUES ('SchemaVersion', '4'), ('MlrVersion', '4.9.1.0'), ('MlrVersion', '4.9.1.0');
INSERT INTO projects VALUES (')SQL" P R"SQL(', 'Ann', 'Sum', '(c) Ann', 'Note', '2.1', 1031, 1, NULL,
  '2020-01-02 03:04:05.000', '2021-01-02 03:04:05.000', 'old title');

INSERT INTO projectsmeta VALUES
  ('MlrMig_LH42', '1', ')SQL" P R"SQL('),
  ('ActiveDictionaryList', 'en_US', ')SQL" P R"SQL('), ('StyleTemplates', 'st', ')SQL" P R"SQL('),
  ('StatusToc', '-1', ')SQL" P R"SQL('), ('StatusKw', 'first', ')SQL" P R"SQL('), ('StatusKw', 'second', ')SQL" P R"SQL('),
  ('StatusLib', '0', ')SQL" P R"SQL('), ('SynchronizeHelpId', '-1', ')SQL" P R"SQL('),
  ('CompressIncludedPics', '0', ')SQL" P R"SQL('), ('compressincludedpics', 'x', ')SQL" P R"SQL('),
  ('StatusToc', 'orphan', 'NOSUCHPROJECT'), ('WindowLayout', 'abc', ')SQL" P R"SQL('),
  ('DefaultTopic', 'T1', ')SQL" P R"SQL('),
  ('BuildTags', 'a|B|A|b', ')SQL" P R"SQL('),
  ('build_)SQL" B1 R"SQL(_name', 'Web "help" it''s', ')SQL" P R"SQL('),
  ('build_)SQL" B1 R"SQL(_kind', 'html', ')SQL" P R"SQL('),
  ('build_)SQL" B1 R"SQL(_order', '2', ')SQL" P R"SQL('),
  ('build_)SQL" B1 R"SQL(_enabled', 'False', ')SQL" P R"SQL('),
  ('BUILD_)SQL" B1 R"SQL(_OUTPUT', '/out/web', ')SQL" P R"SQL('),
  ('build_)SQL" B1 R"SQL(_template', 'Tpl', ')SQL" P R"SQL('),
  ('build_)SQL" B1 R"SQL(_cstm_ProjectSettingsOverride_caption', 'My caption', ')SQL" P R"SQL('),
  ('build_)SQL" B1 R"SQL(_cstm_Caption_name', 'v', ')SQL" P R"SQL('),
  ('build_)SQL" B1 R"SQL(_cstm_TagList', 'x,y,X,notatag', ')SQL" P R"SQL('),
  ('build_)SQL" B2 R"SQL(_name', 'Chm', ')SQL" P R"SQL('),
  ('build_)SQL" B2 R"SQL(_order', '1', ')SQL" P R"SQL('),
  ('build_)SQL" B2 R"SQL(_enabled', 'True', ')SQL" P R"SQL('),
  ('build_b3_name', 'Only name and kind', ')SQL" P R"SQL('), ('build_b3_kind', 'pdf', ')SQL" P R"SQL('),
  ('build_b4_enabled', '1', ')SQL" P R"SQL('), ('build_b4_order', 'seven', ')SQL" P R"SQL('),
  ('build_b5_enabled', 'maybe', ')SQL" P R"SQL('),
  ('build_b6_enabled', '0', ')SQL" P R"SQL('),
  ('build_b7_name', NULL, ')SQL" P R"SQL('),
  ('build_b8_colour', 'red', ')SQL" P R"SQL(');

INSERT INTO keywords VALUES ('C674637898DE49E3BB4167F6BFCE2FEB', ')SQL" NOPARENT R"SQL(', 'Project keywords', ')SQL" P R"SQL('),
  ('K1', 'C674637898DE49E3BB4167F6BFCE2FEB', 'alpha', ')SQL" P R"SQL('), ('K2', 'C674637898DE49E3BB4167F6BFCE2FEB', 'beta', ')SQL" P R"SQL(');
INSERT INTO keywordsmeta VALUES ('k', 'v', 'K1', ')SQL" P R"SQL('), ('k', 'v', 'K1', ')SQL" P R"SQL('),
  ('k', 'v', 'GONE', ')SQL" P R"SQL('), ('k', 'v', NULL, ')SQL" P R"SQL(');

INSERT INTO libraryitems VALUES (')SQL" LROOT R"SQL(', '', 'Library items', NULL, NULL, NULL, -1, -1, ')SQL" P R"SQL('),
  ('L1', NULL, 'Pictures', NULL, NULL, NULL, 8, -1, ')SQL" P R"SQL('),
  ('L2', '', 'logo', 'png', NULL, NULL, 1, 1, ')SQL" P R"SQL('),
  ('L3', 'L1', 'photo', 'jpg', NULL, 'c:\p.jpg', 1, 2, ')SQL" P R"SQL(');
INSERT INTO libraryitemsmeta VALUES ('w', '10', 'L2', ')SQL" P R"SQL('), ('w', '10', 'NOITEM', ')SQL" P R"SQL(');

INSERT INTO status VALUES ('S1', 'Draft', 255, ')SQL" P R"SQL(');

INSERT INTO topics (`idtopics`, `idparent`, `order`, `kind`, `caption`, `helpid`, `helpcontext`, `isvisible`, `iconindex`,
                    `idstatus`, `idproject`, `content`, `datecreated`) VALUES
  (')SQL" TROOT R"SQL(', ')SQL" NOPARENT R"SQL(', -9999, 0, 'My help', NULL, NULL, 0, -1, NULL, ')SQL" P R"SQL(', NULL, NULL),
  ('T1', ')SQL" TROOT R"SQL(', 1, 0, 'Intro', 'intro', 10, 1, 3, 'S1', ')SQL" P R"SQL(', X'CAFE', '2020-05-06 07:08:09.000'),
  ('T2', ')SQL" TROOT R"SQL(', 2, 1, 'Empty', NULL, NULL, 2, -1, NULL, ')SQL" P R"SQL(', NULL, NULL);
INSERT INTO topicsmeta VALUES ('taglist', 'a|zzz|A', 'T1', ')SQL" P R"SQL('),
  ('taglist', 'B|a', 'T2', ')SQL" P R"SQL('), ('taglist', 'B', 'T2', 'OTHERPROJECT'),
  ('Color', 'red', 'T1', ')SQL" P R"SQL('), ('color', 'blue', 'T1', ')SQL" P R"SQL('),
  ('Color', 'red', 'T1', ')SQL" P R"SQL('), ('TagList', 'kept', 'T1', ')SQL" P R"SQL('),
  ('Color', 'red', 'GONE', ')SQL" P R"SQL(');
INSERT INTO topics_keywords VALUES ('T1', 'K1', ')SQL" P R"SQL('), ('T1', 'K1', ')SQL" P R"SQL('), ('T2', 'K2', ')SQL" P R"SQL(');
)SQL";

// The rows libraryitemscontent gets when it has no key: L2 stored twice, the later wins.
const char* const kContentRepeat = "INSERT INTO libraryitemscontent VALUES ('L2', X'02', '" P "');\n";

// Sends the server's debug log to a file while it lives.
class ServerLogCapture {
public:
    // Has to be created before the call whose messages are wanted, since lines logged earlier
    // don't reach the file.
    explicit ServerLogCapture(const QString& path) : m_path(path)
    {
        mlr::server::SetServerDebugSink(mlr::debuglog::Sink::ToFile(path, QStringLiteral("test")));
    }
    // Runs even when a failed ASSERT leaves the test early, so a later test doesn't go on with a
    // sink that points into a deleted directory.
    ~ServerLogCapture() { mlr::server::SetServerDebugSink(nullptr); }
    // Reads the file anew on each call while the sink is still set. The tests call it once the
    // migration has returned or thrown, when its lines have been logged.
    std::string Text() const { return mlrtest::ReadFile(m_path).toStdString(); }

private:
    QString m_path;
};

// Lists as gtest prints them readably.
std::vector<std::string> Std(const QStringList& list)
{
    std::vector<std::string> out;
    // toStdString encodes as UTF-8, so names beyond ASCII are compared byte by byte with the
    // expected ones.
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// Each test gets a fixture object, and so a directory, of its own. The usual course is WriteV4 to
// make the old file, Migrate to convert it, then Schema, Dump or a single query to look at the
// result. These reads go through the shell and not through the connection under test, so they see
// what really reached the file.
class MigrationTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    // Writes a version-4 file with the shell.
    QString WriteV4(const QString& name, const QString& script)
    {
        const QString path = Path(name);
        // EXPECT and not ASSERT, because a gtest ASSERT can't be used in a function that returns a
        // value. After a failed script the path is still returned and the test goes on, so the
        // first failure reported is the one to look at.
        const auto r = Sqlite3(path, script);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The error output has to be empty as well, so that a statement the shell complained about
        // can't leave an incomplete fixture unnoticed.
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        return path;
    }
    // The order matters: tables, rows, the contents table, then `extra`. As `extra` runs last, it
    // can change, delete or contradict anything set up before it, which is how the failure cases
    // are made.
    static QString Script(const char* contentTable, const QString& extra = {})
    {
        return QString::fromUtf8(kV4Tables) + QString::fromUtf8(kV4Rows) + QString::fromUtf8(contentTable) + extra;
    }

    // Opens the file as the project service does, reads its version and migrates.
    static void Migrate(const QString& path)
    {
        // The connection is local to this function, so it is gone, after a failure too, before the
        // caller reads the file with the shell.
        Database db = OpenProjectDatabase(path);
        // The version comes from the file and isn't fixed at 4, so a test can alter the
        // SchemaVersion row and see what the migration makes of it. Exceptions pass through to the
        // caller.
        TMlrSvrMigrations_V4ToV5::ApplyMigration(db, TMlrSvrMigrations::GetSchemaVersionFromDb(db));
    }

    // sqlite_master of a file, one sorted line per object (type, name, table, statement).
    static std::vector<std::string> Schema(const QString& path, const QString& exceptTable = {})
    {
        // The filter is on tbl_name and not on name, so leaving out a table leaves out its indexes
        // too, whatever they are called.
        const auto r = Sqlite3(path, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                                    "WHERE tbl_name <> '%1' ORDER BY type, name").arg(exceptTable));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return Std(Lines(r));
    }
    // The whole file as SQL text, schema and rows together. Two equal dumps mean that no table,
    // index or row differs, which is what the tests compare before and after a migration.
    static std::vector<std::string> Dump(const QString& path)
    {
        const auto r = Sqlite3(path, QStringLiteral(".dump"));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return Std(Lines(r));
    }
    // Creates a project in the current layout with the server's own code, as the model for
    // migrated files. The id it hands out isn't needed, only the schema.
    QString NewProject(const QString& name)
    {
        QString id;
        CreateProjectDatabase(Path(name), id);
        return Path(name);
    }

    // Deletes the directory with all its files when the fixture goes. Databases and log captures
    // are locals of the test bodies, so they are gone before that.
    QTemporaryDir dir;
};

// ---- the splitting of tag lists ----

TEST(MigrationTagList, SplitsAtTheDelimiterOnlyDropsRepeatsAndSortsIgnoringCase)
{
    // The names are listed in the order they must come back in, as the comparison is sensitive to
    // order. Of names equal but for case the first spelling stays: "a|B|A|b" is cut into a, B, A,
    // b; A repeats a and b repeats B, which leaves a and B.
    const struct {
        const char* text;
        char delimiter;
        QStringList names;
    } cases[] = {
        {"a|B|A|b", '|', {"a", "B"}},
        {"zeta|Alpha|beta", '|', {"Alpha", "beta", "zeta"}},
        {"", '|', {}},
        {"one", '|', {"one"}},
        {" a | b", '|', {" a ", " b"}},                    // blanks stay
        {"a||b", '|', {"", "a", "b"}},                      // an empty piece between two bars
        {"a|", '|', {"", "a"}},                             // and after a trailing one
        {"\"x|y\"|z", '|', {"x|y", "z"}},                   // quoted text keeps the delimiter
        {"\"say \"\"hi\"\"\"|q", '|', {"q", "say \"hi\""}}, // a doubled quote is one quote
        {"x,y,X,notatag", ',', {"notatag", "x", "y"}},
        {"a|b,c", ',', {"a|b", "c"}},                       // only the given delimiter cuts
        {"\u00c4rger|\u00e4rger", '|', {"\u00c4rger"}},     // case beyond ASCII folds too
    };
    // The input text is printed with a failure, since the cases have no other label.
    for (const auto& c : cases)
        EXPECT_EQ(Std(SplitV4TagList(QString::fromUtf8(c.text), QLatin1Char(c.delimiter))), Std(c.names)) << c.text;
}

// ---- a full version-4 file ----

TEST_F(MigrationTest, CarriesEveryTableOverAndTurnsKeysIntoRows)
{
    // The contents table ends up with L2 = 01, L3 = 03 and then L2 = 02. The migrated table must
    // hold L2 = 02 and L3 = 03.
    const QString path = WriteV4(QStringLiteral("v4.mlr"), Script(kContentWithoutKey, QString::fromUtf8(kContentRepeat)));
    // Makes sure that the repeated L2 is really in the old file, so the later check on the
    // surviving row starts from a true repeat.
    ASSERT_EQ(Sqlite3Value(path, QStringLiteral("SELECT count(*) FROM libraryitemscontent")), "3");
    // ASSERT, because none of the checks below means anything on a file that wasn't converted.
    ASSERT_NO_THROW(Migrate(path));

    // Keys of the form build_<id>_<field> become one row for each id. Six ids give a build: B1, B2
    // and b3 to b6. b7 has only a NULL name and b8 only an unknown field, so neither does.
    // `enabled` is 0 for "False", "0" or no key at all, and -1 for "True", "1" and the unreadable
    // "maybe"; the order "seven" becomes 0. Keys with _cstm_ go to buildsmeta, except TagList,
    // which fills builds_tags.
    const struct {
        const char* what;
        // The shell prints NULL as nothing, just like an empty text, so queries that must tell
        // them apart use IS NULL, ifnull or CASE. In B2's line "1|Chm||-1|||" the gaps are the
        // kind, output and template it has no keys for.
        const char* sql;
        // Topic tags can be traced through the tags a and B, which come from BuildTags. T1 has
        // "a|zzz|A": zzz isn't defined and A repeats a, so only a stays. T2 has "B|a" and, under
        // another project, "B" again, and gets B and a once each. The key "TagList" isn't the
        // exact "taglist", so that row stays in topicsmeta. Queries ordered by rowid also check
        // the order in which the rows were written.
        const char* expected;  // the shell's lines joined by "\n"
    } checks[] = {
        {"schema version", "SELECT value FROM mlrmeta WHERE key = 'SchemaVersion'", "5000"},
        {"mlrmeta repeats dropped", "SELECT key || '=' || value FROM mlrmeta ORDER BY key", "MlrVersion=4.9.1.0\nSchemaVersion=5000"},
        {"project columns", "SELECT idproject, author, summary, copyright, comment, version, language, charset, datecreated, "
                            "datemodified, lockedby IS NULL FROM projects",
         P "|Ann|Sum|(c) Ann|Note|2.1|1031|1|2020-01-02 03:04:05.000|2021-01-02 03:04:05.000|1"},
        {"default topic from DefaultTopic", "SELECT iddefaulttopic FROM projects", "T1"},
        {"the seven projectsmeta keys, first of repeats, no orphans",
         "SELECT key || '=' || value || '|' || idproject FROM projectsmeta ORDER BY key",
         "ActiveDictionaryList=en_US|" P "\nCompressIncludedPics=0|" P "\nStatusKw=first|" P "\nStatusLib=0|" P
         "\nStatusToc=-1|" P "\nStyleTemplates=st|" P "\nSynchronizeHelpId=-1|" P},
        {"tags of BuildTags a|B|A|b, ascending ignoring case", "SELECT name || '|' || idproject FROM tags ORDER BY rowid",
         "a|" P "\nB|" P},
        {"builds in order, unchanged order values",
         "SELECT idbuilds, `order`, name, kind, enabled, output, template, idproject FROM builds "
         "WHERE idbuilds IN ('" B1 "', '" B2 "') ORDER BY rowid",
         B2 "|1|Chm||-1|||" P "\n" B1 "|2|Web \"help\" it's|html|0|/out/web|Tpl|" P},
        {"enabled from the value: absent, 1, unreadable, 0",
         "SELECT idbuilds || '=' || enabled || ',' || `order` FROM builds WHERE idbuilds LIKE 'b_' ORDER BY idbuilds",
         "b3=0,0\nb4=-1,0\nb5=-1,0\nb6=0,0"},
        {"a build of name and kind only", "SELECT name, kind, output IS NULL FROM builds WHERE idbuilds = 'b3'",
         "Only name and kind|pdf|1"},
        {"no build from NULL values, foreign endings or custom settings", "SELECT count(*) FROM builds", "6"},
        {"custom settings become buildsmeta rows",
         "SELECT key || '=' || value || '|' || idbuild || '|' || idproject FROM buildsmeta ORDER BY key",
         "Caption_name=v|" B1 "|" P "\nProjectSettingsOverride_caption=My caption|" B1 "|" P},
        {"build tags keep every name once", "SELECT tagName || '|' || idbuild FROM builds_tags ORDER BY rowid",
         "notatag|" B1 "\nx|" B1 "\ny|" B1},
        {"keywords", "SELECT idkeywords || '|' || idparent || '|' || caption FROM keywords WHERE idkeywords LIKE 'K_' ORDER BY 1",
         "K1|C674637898DE49E3BB4167F6BFCE2FEB|alpha\nK2|C674637898DE49E3BB4167F6BFCE2FEB|beta"},
        {"keywordsmeta: repeats, orphans and owner-less rows dropped", "SELECT key || value || idkeywords FROM keywordsmeta", "kvK1"},
        {"library parents: empty and NULL under the root, root under no parent",
         "SELECT idlibraryitems || '|' || idparent FROM libraryitems ORDER BY rowid",
         LROOT "|" NOPARENT "\nL1|" LROOT "\nL2|" LROOT "\nL3|L1"},
        {"library columns", "SELECT caption, extension, urlfile, kind, source FROM libraryitems WHERE idlibraryitems = 'L3'",
         "photo|jpg|c:\\p.jpg|1|2"},
        {"libraryitemsmeta orphans dropped", "SELECT idlibraryitem FROM libraryitemsmeta", "L2"},
        {"library contents: the last of each id", "SELECT idlibraryitems || '=' || hex(content) FROM libraryitemscontent ORDER BY 1",
         "L2=02\nL3=03"},
        {"status without order", "SELECT caption || '|' || color || '|' || (`order` IS NULL) FROM status", "Draft|255|1"},
        {"builds_status exists, empty", "SELECT count(*) FROM builds_status", "0"},
        {"visibility from isvisible, project topic NULL",
         "SELECT idtopics || '=' || ifnull(visibility, 'NULL') FROM topics ORDER BY `order`",
         TROOT "=NULL\nT1=1\nT2=2"},
        {"topic columns", "SELECT caption, helpid, helpcontext, iconindex, idstatus, datecreated, urlcontent IS NULL "
                          "FROM topics WHERE idtopics = 'T1'",
         "Intro|intro|10|3|S1|2020-05-06 07:08:09.000|1"},
        {"topic contents moved, NULL where none",
         "SELECT idtopics || '=' || CASE WHEN content IS NULL THEN 'NULL' ELSE hex(content) END || '|' || idproject FROM topicscontent ORDER BY rowid",
         TROOT "=NULL|" P "\nT1=CAFE|" P "\nT2=NULL|" P},
        {"topic tags: only defined tags, exact, each once",
         "SELECT idtopic || '|' || tagName || '|' || idproject FROM topics_tags ORDER BY idtopic, tagName",
         "T1|a|" P "\nT2|B|" P "\nT2|a|" P},
        {"topicsmeta: taglist gone, keys differing in case kept",
         "SELECT key || '=' || value || '|' || idtopic FROM topicsmeta ORDER BY key", "Color=red|T1\nTagList=kept|T1\ncolor=blue|T1"},
        {"topic keywords stored once", "SELECT idtopic || '|' || idkeyword FROM topics_keywords ORDER BY 1", "T1|K1\nT2|K2"},
        {"lockedby NULL everywhere",
         "SELECT (SELECT count(*) FROM topics WHERE lockedby IS NOT NULL) + (SELECT count(*) FROM libraryitems WHERE lockedby IS NOT NULL)",
         "0"},
        {"no table left aside", "SELECT count(*) FROM sqlite_master WHERE name LIKE '%\\_old' ESCAPE '\\'", "0"},
        {"integrity", "PRAGMA integrity_check", "ok"},
    };
    // EXPECT throughout, so one run reports every table that came out wrong, each under its label.
    for (const auto& c : checks) {
        const auto r = Sqlite3(path, QString::fromUtf8(c.sql));
        EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.err.toStdString();
        EXPECT_EQ(Lines(r).join(QLatin1Char('\n')).toStdString(), c.expected) << c.what;
    }

    // The file now reads as current and is not migrated again.
    Database db = OpenProjectDatabase(path);
    // The number Migrate would pass on a second run; CurrentOrNewerVersionsAreLeftAlone covers
    // what ApplyMigration does with it.
    EXPECT_EQ(TMlrSvrMigrations::GetSchemaVersionFromDb(db), 5000);
    EXPECT_EQ(TMlrSvrMigrations::GetProjectIdFromDb(db), P);
}

// ---- the resulting layout ----

TEST_F(MigrationTest, LayoutEqualsANewProjectsExceptAKeyedContentTableKeptInPlace)
{
    const QString fresh = NewProject(QStringLiteral("new.mlr"));
    const auto expected = Schema(fresh);
    // Guards the comparisons below: had the shell returned nothing for the new project, an equally
    // empty result for a migrated file would pass. 19 tables with 3 objects each make 57 lines. A
    // table added to the layout changes this number.
    ASSERT_EQ(expected.size(), 19 * 3);  // table, its index, its primary-key index
    const QString table = QStringLiteral("libraryitemscontent");
    // For files that keep their own contents table. Its statement and index names, such as byId,
    // differ from a new project's, so only the other tables can be compared word for word.
    const auto expectedOthers = Schema(fresh, table);

#define CONTENT_COLUMNS "(`idlibraryitems` NVARCHAR(32) NOT NULL, `content` BLOB, `idproject` NVARCHAR(32)"
    // What decides is whether the id alone is unique for all rows. A key on id and project still
    // lets L2 stand once for P and once for OTHER, and an index with a condition doesn't cover
    // rows whose project is NULL, so both tables are rebuilt.
    const struct {
        const char* what;
        QString contentTable;
        // Chooses the comparison: the whole schema for a rebuilt table, all but the contents table
        // for a kept one.
        bool keptInPlace;
    } cases[] = {
        {"no key: rebuilt, the later of two rows kept", QString::fromUtf8(kContentWithoutKey) + kContentRepeat, false},
        {"primary key on the id: kept", QString::fromUtf8(kContentWithKey), true},
        {"unique index on the id: kept",
         "CREATE TABLE libraryitemscontent " CONTENT_COLUMNS ");\n"
         "CREATE UNIQUE INDEX byId ON libraryitemscontent(idlibraryitems);\n" CONTENT_ROWS,
         true},
        {"already has the reserved column: kept as it is",
         "CREATE TABLE libraryitemscontent " CONTENT_COLUMNS ", `lockedby` NVARCHAR(32), PRIMARY KEY (`idlibraryitems`));\n"
         CONTENT_ROWS,
         true},
        {"unique only together with the project: rebuilt",
         "CREATE TABLE libraryitemscontent " CONTENT_COLUMNS ", PRIMARY KEY (`idlibraryitems`, `idproject`));\n"
         CONTENT_ROWS "INSERT INTO libraryitemscontent VALUES ('L2', X'02', 'OTHER');\n",
         false},
        {"unique only where a condition holds: rebuilt",
         "CREATE TABLE libraryitemscontent " CONTENT_COLUMNS ");\n"
         "CREATE UNIQUE INDEX someIds ON libraryitemscontent(idlibraryitems) WHERE idproject IS NOT NULL;\n" CONTENT_ROWS,
         false},
    };
#undef CONTENT_COLUMNS
    int n = 0;
    for (const auto& c : cases) {
        // The contents table goes in as `extra` here. With nothing before it, it lands in the same
        // place in the script as the third part would.
        const QString path = WriteV4(QStringLiteral("content%1.mlr").arg(++n), Script("", c.contentTable));
        ASSERT_NO_THROW(Migrate(path)) << c.what;
        if (c.keptInPlace)
            EXPECT_EQ(Schema(path, table), expectedOthers) << c.what;
        else
            EXPECT_EQ(Schema(path), expected) << c.what;
        // A kept table must gain `lockedby` as its last column, and one that had it already must
        // not get a second. The order of the columns equals that of a rebuilt table.
        EXPECT_EQ(Sqlite3Value(path, QStringLiteral("SELECT group_concat(name, ',') FROM pragma_table_info('libraryitemscontent')")),
                  "idlibraryitems,content,idproject,lockedby")
            << c.what;
        // L3 is stored once in every case, so it must come through both ways exactly once. The
        // saving check after this expects "109", the count 1 followed by the content 09. Without a
        // unique id, OR REPLACE would add a row beside the old L2 and the answer would begin with
        // 2.
        EXPECT_EQ(Sqlite3Value(path, QStringLiteral("SELECT count(*) FROM libraryitemscontent WHERE idlibraryitems = 'L3'")), "1")
            << c.what;
        // Saving a content by id replaces the row.
        EXPECT_EQ(Sqlite3Value(path, QStringLiteral("INSERT OR REPLACE INTO libraryitemscontent (idlibraryitems, content) "
                                                    "VALUES ('L2', X'09'); SELECT count(*) || hex(max(content)) FROM "
                                                    "libraryitemscontent WHERE idlibraryitems = 'L2'")),
                  "109")
            << c.what;
        EXPECT_EQ(Sqlite3Value(path, QStringLiteral("PRAGMA integrity_check")), "ok") << c.what;
    }

    // No contents table and no SchemaVersion row at all: created, and migrated from "-1".
    const QString missing = WriteV4(QStringLiteral("missing.mlr"),
                                    Script(kNoContentTable, QStringLiteral("DELETE FROM mlrmeta WHERE key = 'SchemaVersion';")));
    {
        // The braces end the capture right after this migration, before the schema is compared.
        ServerLogCapture log(Path(QStringLiteral("missing.log")));
        ASSERT_NO_THROW(Migrate(missing));
        // The finished layout is the same whether the table was rebuilt or created, so the log is
        // what shows that the missing table was noticed.
        EXPECT_NE(log.Text().find("Couldn't migrate libraryitemscontent table. Trying to re-create it instead..."),
                  std::string::npos);
    }
    // With the table created from nothing there is no old statement to keep, so the full schema
    // has to match.
    EXPECT_EQ(Schema(missing), expected);
    // The row was deleted from the old file, so the migration has to insert it; an update alone
    // would find nothing to change.
    EXPECT_EQ(Sqlite3Value(missing, QStringLiteral("SELECT value FROM mlrmeta WHERE key = 'SchemaVersion'")), "5000");
}

// ---- failures change nothing ----

TEST_F(MigrationTest, AFailureAnywhereLeavesTheFileAsItWas)
{
    // The cases break the migration at different points, from the first step to the last, so
    // tables already converted have to be undone too. Exact repeats are dropped in a good file;
    // here the repeats contradict each other, as SchemaVersion 4 and 3 do, and there is no telling
    // which one counts.
    const struct {
        const char* what;
        const char* extra;
    } cases[] = {
        {"mlrmeta key twice with different values (first step)", "INSERT INTO mlrmeta VALUES ('SchemaVersion', '3');"},
        {"a table the migration creates already exists", "CREATE TABLE tags (name);"},
        {"a table left aside already exists", "CREATE TABLE topics_old (x);"},
        {"a topic meta key twice for one topic with different values",
         "INSERT INTO topicsmeta VALUES ('Color', 'green', 'T1', '" P "');"},
        {"a keyword id stored twice", "INSERT INTO keywords VALUES ('K1', NULL, 'again', '" P "');"},
        {"a topic keyword link without a keyword (last step)", "INSERT INTO topics_keywords VALUES ('T1', NULL, '" P "');"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new file for each case, numbered from 1, so one failure can't influence the next.
        const QString path = WriteV4(QStringLiteral("fail%1.mlr").arg(++n), Script(kContentWithoutKey, QString::fromUtf8(c.extra)));
        const auto before = Dump(path);
        // An empty dump would equal another empty dump and prove nothing, so the file must have
        // real content first.
        ASSERT_GT(before.size(), 20) << c.what;
        // ApplyMigration lets the database's own exception class through. The change to a plain
        // Exception happens further up, as the OpenProject test shows.
        EXPECT_THROW(Migrate(path), ESqliteError) << c.what;
        // Compares everything, including tables and *_old names that a half-finished run would
        // leave behind.
        EXPECT_EQ(Dump(path), before) << c.what;
        EXPECT_EQ(Sqlite3Value(path, QStringLiteral("PRAGMA integrity_check")), "ok") << c.what;
    }
}

// Through OpenProject, every failure of a migration is one plain Exception whose message
// names the migration, the step and the database's reason; the file stays as it was and
// nothing stays locked.
TEST_F(MigrationTest, OpenProjectAnswersAFailedMigrationAsOneClassNamingTheStepAndTheReason)
{
    // Kept so that it can be put back at the end: the environment belongs to the whole process and
    // not to this test.
    const QByteArray tmpdir = qgetenv("TMPDIR");
    // Set before the server is created, so that it works with the test's own directory, which is
    // also where the check for a leftover .lck file looks.
    qputenv("TMPDIR", dir.path().toUtf8());
    {
        // Lives in a block of its own, so that server and client are gone before TMPDIR is changed
        // back.
        mlrtest::ModuleServer server(Path(QStringLiteral("settings.ini")));
        mlrtest::ModuleClient c(server.module, server.creds);
        // The opening words shared by the failures inside a migration. The name of the step
        // follows directly, so each case only appends it.
        const QString failedIn = QStringLiteral("The migration of the project from schema version 4 to 5000 failed in ");
        const QString leftAsItWas = QStringLiteral("The project file was left as it was.");
        // Only the start and the end of a message are compared, as the database's reason stands
        // between them. For the table `tags` the start stops at "Migrate_Table_", which leaves
        // open the step that meets it. The last case spells out open6.mlr because it is the sixth:
        // a case put in before it shifts the number, and the name has to follow.
        const struct {
            const char* extra;
            QString start;
            QString end;
        } cases[] = {
            {"INSERT INTO mlrmeta VALUES ('SchemaVersion', '3');", failedIn + "Migrate_Table_MlrMeta", leftAsItWas},
            {"CREATE TABLE tags (name);", failedIn + "Migrate_Table_", leftAsItWas},
            {"INSERT INTO topics_keywords VALUES ('T1', NULL, '" P "');", failedIn + "Migrate_Table_TopicsKeywords", leftAsItWas},
            // What the file would open as is checked before anything is written.
            {"DELETE FROM projects;",
             failedIn + "CheckBeforeMigration: the file holds no project (its table \"projects\" has no row)", leftAsItWas},
            {"INSERT INTO projects (idproject) VALUES ('00000000000000000000000000000000');",
             failedIn + "CheckBeforeMigration: the file holds 2 projects", leftAsItWas},
            {"DROP TABLE mlrmeta;", "The project file \"" + Path("open6.mlr") + "\" is damaged (it has no table \"mlrmeta\")",
             "restore it from a backup."},
        };
        int n = 0;
        for (const auto& k : cases) {
            const QString path = WriteV4(QStringLiteral("open%1.mlr").arg(++n), Script(kContentWithoutKey, QString::fromUtf8(k.extra)));
            const auto before = Dump(path);
            // Stricter than the dump: pages or header fields could be rewritten without any change
            // to the SQL text, and the raw bytes would show it.
            const QByteArray bytes = mlrtest::ReadFile(path);
            try {
                c.project.OpenProject(path, true);
                // Without this line a project that opened after all would pass, since the checks
                // in the catch block would just not run.
                ADD_FAILURE() << k.extra << ": opened";
            } catch (const std::exception& e) {
                const QString m = mlr::ExceptionMessage(e);
                // The class name is compared as well as the text, because callers should get the
                // same plain class whatever went wrong underneath.
                EXPECT_EQ(mlr::ExceptionClassName(e), QStringLiteral("Exception")) << k.extra;
                EXPECT_TRUE(m.startsWith(k.start)) << m.toStdString();
                EXPECT_TRUE(m.endsWith(k.end)) << m.toStdString();
            }
            EXPECT_EQ(Dump(path), before) << k.extra;
            // Hashes are compared instead of the contents, so a failure prints two short hex texts
            // and not two whole database files.
            EXPECT_EQ(QCryptographicHash::hash(mlrtest::ReadFile(path), QCryptographicHash::Sha256).toHex(),
                      QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
                << k.extra;
            // `n` was already raised when the path was built, so this is the lock file that
            // belongs to the project just tried.
            EXPECT_FALSE(QFile::exists(Path(QStringLiteral("open%1.lck").arg(n)))) << k.extra;
        }
    }
    // Comes after the block, so tests that run later in this process don't use a directory that is
    // about to be deleted.
    qputenv("TMPDIR", tmpdir);
}

// Parents that run in a cycle would make every walk of the tree endless: each cycle is cut,
// the project topic made the root again and any other cycle hung below it, and logged.
TEST_F(MigrationTest, ATopicTreeWithACycleIsMendedBelowTheProjectTopic)
{
    // Makes three cycles. T1 already lies under the project topic, so the two updates close the
    // ring from the project topic to T2 to T1 and back. T3 and T4 are each other's parent, and T5
    // is its own.
    const QString path = WriteV4(QStringLiteral("cycle.mlr"), Script(kContentWithoutKey, QStringLiteral(
        "UPDATE topics SET idparent = 'T2' WHERE idtopics = '" TROOT "';"
        "UPDATE topics SET idparent = 'T1' WHERE idtopics = 'T2';"
        "INSERT INTO topics (idtopics, idparent, caption, idproject) VALUES "
        "('T4', 'T3', 'four', '" P "'), ('T3', 'T4', 'three', '" P "'), ('T5', 'T5', 'self', '" P "');")));
    // Set only after the fixture is written and before the migration, whose messages about the
    // cycles are checked below.
    ServerLogCapture log(Path(QStringLiteral("cycle.log")));
    ASSERT_NO_THROW(Migrate(path));
    // One link is cut in each cycle and the others stay. The project topic goes back under
    // NOPARENT, which leaves T1 under it and T2 under T1. T3 moves below the project topic and
    // keeps T4 as its child; T5 moves there alone.
    EXPECT_EQ(Lines(Sqlite3(path, QStringLiteral("SELECT idtopics || '|' || idparent FROM topics ORDER BY idtopics"))).join('\n').toStdString(),
              TROOT "|" NOPARENT "\nT1|" TROOT "\nT2|T1\nT3|" TROOT "\nT4|T3\nT5|" TROOT);
    const std::string text = log.Text();
    // A cycle is written from child to parent, starting with the topic that gets moved. T4 was
    // inserted before T3, yet the line starts with T3, so the order of insertion isn't what picks
    // the topic.
    for (const char* line : {"The topic tree had a cycle (" TROOT " -> T2 -> T1): the topic \"" TROOT "\" was moved below \"" NOPARENT "\"",
                             "The topic tree had a cycle (T3 -> T4): the topic \"T3\" was moved below \"" TROOT "\"",
                             "The topic tree had a cycle (T5): the topic \"T5\" was moved below \"" TROOT "\""})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// One failure leaves three traces: the step that failed, the general message, and the entry point
// with its arguments. The exception is therefore logged in the step and passed on, not swallowed
// there.
TEST_F(MigrationTest, AFailureIsLoggedUnderTheStepAndTheEntryPoint)
{
    // The link without a keyword is refused in the step for topics_keywords, the last one, so all
    // steps before it have run by then.
    const QString path = WriteV4(QStringLiteral("log.mlr"),
                                 Script(kContentWithoutKey, QStringLiteral("INSERT INTO topics_keywords VALUES ('T1', NULL, NULL);")));
    ServerLogCapture log(Path(QStringLiteral("fail.log")));
    EXPECT_THROW(Migrate(path), ESqliteError);
    const std::string text = log.Text();
    // The expected texts stop after the class name, so the wording of SQLite's own message may
    // change without breaking the test.
    for (const char* line : {"[Error] [SiServerDll] TMlrSvrMigrations_V4ToV5.Migrate_Table_TopicsKeywords: ESqliteError: ",
                             "[Error] [SiServerDll] Migration failed",
                             "[Error] [SiServerDll] TMlrSvrMigrations_V4ToV5.ApplyMigration(CONNECTION, 4): ESqliteError: "})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// SQLite doesn't run VACUUM inside a transaction, so the compaction can only come after the
// commit. An error there reaches the caller but can no longer undo the conversion, and a caller
// mustn't take the exception as proof that the file is still in the old layout.
TEST_F(MigrationTest, AFailedCompactionFailsTheCallButTheFileStaysMigrated)
{
    const QString path = WriteV4(QStringLiteral("vacuum.mlr"), Script(kContentWithoutKey));
    {
        Database db = OpenProjectDatabase(path);
        // A statement still running on the connection: VACUUM refuses, the rest doesn't mind.
        mlr::sqlite::Statement running = db.Prepare(QStringLiteral("SELECT 1 UNION ALL SELECT 2"));
        // Takes the first of two rows and leaves the statement unfinished, which is what makes it
        // count as running.
        ASSERT_TRUE(running.Step());
        EXPECT_THROW(TMlrSvrMigrations_V4ToV5::ApplyMigration(db, TMlrSvrMigrations::GetSchemaVersionFromDb(db)),
                     ESqliteError);
    }
    // Read after the block has closed the connection. The new version in the file shows that the
    // commit had taken place before the exception.
    EXPECT_EQ(Sqlite3Value(path, QStringLiteral("SELECT value FROM mlrmeta WHERE key = 'SchemaVersion'")), "5000");
    // One row for each of the three topics, the project topic, T1 and T2, so the contents were
    // moved and not just the version number raised.
    EXPECT_EQ(Sqlite3Value(path, QStringLiteral("SELECT count(*) FROM topicscontent")), "3");
    EXPECT_EQ(Sqlite3Value(path, QStringLiteral("PRAGMA integrity_check")), "ok");
}

TEST_F(MigrationTest, CurrentOrNewerVersionsAreLeftAlone)
{
    const QString path = WriteV4(QStringLiteral("v.mlr"), Script(kContentWithoutKey));
    const auto before = Dump(path);
    // The file itself still says version 4. Only the number passed in differs, so this shows that
    // ApplyMigration goes by its argument and doesn't look the version up again.
    for (int version : {5000, 5001}) {
        Database db = OpenProjectDatabase(path);
        EXPECT_NO_THROW(TMlrSvrMigrations_V4ToV5::ApplyMigration(db, version)) << version;
        // Closed before the dump, so the shell reads a file that no other connection holds open.
        db.Close();
        // The dump includes the SchemaVersion row, so it also shows that the version wasn't raised
        // along the way.
        EXPECT_EQ(Dump(path), before) << version;
    }
}

} // namespace
