// A new project file, read by the sqlite3 shell: schema text, initial rows, version, id.
#include "tests/support/TestPaths.h"
#include "libs/server/MlrProjectIds.h"
#include "libs/server/TMlrFileLocking.h"
#include "libs/server/TMlrSvrMigrations.h"
#include "tests/libs/server/ServerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using mlr::server::CreateProjectDatabase;
using mlr::server::OpenProjectDatabase;
using mlr::server::TMlrSvrMigrations;
using mlr::sqlite::Database;
using mlr::sqlite::ESqliteError;
using mlrtest::Lines;
using mlrtest::Sqlite3;
using mlrtest::Sqlite3Value;

namespace {

// Record ids are 32 upper-case hex digits without dashes or braces; the anchors refuse anything
// longer.
const QRegularExpression kRecordId(QStringLiteral("^[0-9A-F]{32}$"));

// Each test gets its own temporary folder, removed with the fixture, so file names can repeat
// between tests.
class SchemaTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    // A new project file, closed again so that the shell can read it.
    QString NewProject(const QString& name, QString* projectId = nullptr)
    {
        // CreateProjectDatabase fills in the id of the new project; callers that don't need it
        // leave projectId null.
        QString id;
        CreateProjectDatabase(Path(name), id);
        if (projectId)
            *projectId = id;
        return Path(name);
    }
    QTemporaryDir dir;
};

// Compares the text SQLite keeps for each statement with a stored list, so a change in spacing or
// quoting fails here even when the schema would behave the same.
TEST_F(SchemaTest, NewProjectHoldsTheFormatsStatementsVerbatim)
{
    const QString db = NewProject(QStringLiteral("new.mlr"));
    QFile fixture(mlrtest::SourceDir() + QStringLiteral("/tests/libs/server/data/schema_5000.sql"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // The fixture holds one statement per line; trimming keeps a final line break from adding an
    // empty entry to the list.
    const QStringList expected = QString::fromUtf8(fixture.readAll()).trimmed().split(QLatin1Char('\n'));
    // 38 is 19 tables plus 19 indexes, the two numbers counted separately below.
    ASSERT_EQ(expected.size(), 38);

    // Creation order: each table followed by its index.
    const auto r = Sqlite3(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Lines(r), expected);
    EXPECT_EQ(Sqlite3Value(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")), "19");
    // SQLite's own indexes behind PRIMARY KEY and UNIQUE have a NULL sql column; without that
    // condition they would be counted too.
    EXPECT_EQ(Sqlite3Value(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")), "19");
    EXPECT_EQ(Sqlite3Value(db, QStringLiteral("PRAGMA integrity_check")), "ok");
    // The version is kept as the text '5000', not as a number, and typeof would show the
    // difference.
    EXPECT_EQ(Sqlite3Value(db, QStringLiteral("SELECT typeof(value) || '|' || value FROM mlrmeta WHERE key = 'SchemaVersion'")),
              "text|5000");
    // The program version changes between releases, so its form of four numbers is checked and not
    // its value.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(Sqlite3Value(db, QStringLiteral("SELECT value FROM mlrmeta WHERE key = 'MlrVersion'")))
                    .hasMatch());
}

// Row counts come first, then the content of each table that starts with rows. Ids made for the
// project are compared with the id that creation returned, while the fixed ids are compared
// literally.
TEST_F(SchemaTest, NewProjectHoldsExactlyTheInitialRows)
{
    QString id;
    const QString db = NewProject(QStringLiteral("rows.mlr"), &id);
    EXPECT_TRUE(kRecordId.match(id).hasMatch()) << id.toStdString();

    // All 19 tables are listed, the empty ones too, so a stray initial row in any of them is
    // noticed. The two rows of mlrmeta are SchemaVersion and MlrVersion.
    const struct {
        const char* table;
        int rows;
    } counts[] = {{"mlrmeta", 2}, {"projects", 1}, {"projectsmeta", 0}, {"builds", 7}, {"buildsmeta", 0},
                  {"builds_status", 0}, {"builds_tags", 0}, {"keywords", 1}, {"keywordsmeta", 0},
                  {"libraryitems", 21}, {"libraryitemsmeta", 0}, {"libraryitemscontent", 0}, {"status", 0},
                  {"tags", 0}, {"topics", 1}, {"topicsmeta", 0}, {"topicscontent", 0}, {"topics_tags", 0},
                  {"topics_keywords", 0}};
    for (const auto& c : counts)
        EXPECT_EQ(Sqlite3Value(db, QStringLiteral("SELECT count(*) FROM `%1`").arg(QLatin1String(c.table))),
                  QString::number(c.rows))
            << c.table;

    // The project row: one id, defaults, the copyright pattern (with a real U+00A9).
    EXPECT_EQ(Sqlite3Value(db, QStringLiteral("SELECT idproject, author IS NULL, summary IS NULL, comment IS NULL, version, "
                                              "language, charset, iddefaulttopic IS NULL, datecreated IS NULL, "
                                              "datemodified IS NULL, lockedby IS NULL FROM projects")),
              id + QStringLiteral("|1|1|1|1.0|1033|0|1|1|1|1"));
    // Comparing hex checks the stored bytes themselves: the sign must be C2 A9, its UTF-8 form.
    // SQLite's hex gives upper case and toHex lower case, hence toUpper.
    EXPECT_EQ(Sqlite3Value(db, QStringLiteral("SELECT hex(copyright) FROM projects")),
              QString::fromLatin1(QByteArray("Copyright \xC2\xA9 <Dates> by <Authors>. All Rights Reserved.").toHex().toUpper()));

    // Seven builds in kind order, fresh ids, empty (not NULL) names, enabled -1.
    const auto builds = Lines(Sqlite3(db, QStringLiteral("SELECT `order`, kind, typeof(name), name, enabled, idproject, "
                                                         "output IS NULL AND template IS NULL, idbuilds FROM builds ORDER BY `order`")));
    // A kind's position here is also its expected `order` value, from 0 for chm to 6 for qthelp.
    const char* kinds[] = {"chm", "html", "word", "pdf", "epub", "mobi", "qthelp"};
    ASSERT_EQ(builds.size(), 7);
    QSet<QString> buildIds;
    for (int i = 0; i < 7; ++i) {
        // The shell separates columns with a bar and prints NULL and an empty text alike, which is
        // why the query also asks for typeof(name). The empty name still counts as a field, so
        // each row splits into 8.
        const QStringList f = builds[i].split(QLatin1Char('|'));
        ASSERT_EQ(f.size(), 8);
        // The first seven fields can be foretold; the eighth is the build's fresh id, so its form
        // is checked separately. The closing 1 says that output and template are both NULL.
        EXPECT_EQ(f.mid(0, 7), (QStringList{QString::number(i), QString::fromLatin1(kinds[i]), "text", "", "-1", id, "1"}));
        EXPECT_TRUE(kRecordId.match(f[7]).hasMatch());
        buildIds.insert(f[7]);
    }
    // A set drops duplicates, so seven entries mean seven different ids.
    EXPECT_EQ(buildIds.size(), 7);
    EXPECT_FALSE(buildIds.contains(id));

    // This row's own id and its parent's are the same in each new project; the project id at the
    // end is what differs. The first topic and the library root name the same parent id.
    EXPECT_EQ(Sqlite3Value(db, QStringLiteral("SELECT idkeywords, idparent, caption, idproject FROM keywords")),
              QStringLiteral("C674637898DE49E3BB4167F6BFCE2FEB|B83B441ACA1447F09375D76FE462A435|Project keywords|") + id);
    // The first topic also has a fixed id, which other code can address directly. Its order of
    // -9999 sorts it before siblings with ordinary positions, and the last two fields say that
    // helpid and datecreated are NULL.
    EXPECT_EQ(Sqlite3Value(db, QStringLiteral("SELECT idtopics, idparent, `order`, kind, caption, headerkind, footerkind, "
                                              "visibility, iconindex, idproject, helpid IS NULL, datecreated IS NULL FROM topics")),
              QStringLiteral("923BBCA384CB4BD1B935C8C7AA8AB7CC|B83B441ACA1447F09375D76FE462A435|-9999|0|"
                             "Title of this help project|0|0|0|-1|") + id + QStringLiteral("|1|1"));

    // The library: the root, then the 20 built-in variables in their order.
    const QStringList library{
        "0DD8935649914C1C90BDAF93AE2E51BF|B83B441ACA1447F09375D76FE462A435|Library items|-1|-1",
        "B9235B49A5C64DEEAD6502F78F73EC3D|0DD8935649914C1C90BDAF93AE2E51BF|Project Title|4|1",
        "AC51F826D7DC46FE87CA564F5541A6B7|0DD8935649914C1C90BDAF93AE2E51BF|Project Copyright|4|1",
        "CF7150479D3B46889E6D1C41742D7173|0DD8935649914C1C90BDAF93AE2E51BF|Project Author|4|1",
        "EEAE286DB25D4A9AB26A596ED5E76F39|0DD8935649914C1C90BDAF93AE2E51BF|Project Version|4|1",
        "3F8D1A5F6D97428C86FFC2BF75EA047C|0DD8935649914C1C90BDAF93AE2E51BF|Project Summary|4|1",
        "76216A9BE275454EA7B940F39655BE9E|0DD8935649914C1C90BDAF93AE2E51BF|Project Comment|4|1",
        "6B1CCA8480784B0DA83E2D173605ACEC|0DD8935649914C1C90BDAF93AE2E51BF|Date|4|1",
        "8A6A46D3C9D34B558D829A3EBDF9440D|0DD8935649914C1C90BDAF93AE2E51BF|Date - long|4|1",
        "AE9B94E597074036869BD4F5F6E43ED5|0DD8935649914C1C90BDAF93AE2E51BF|Day|4|1",
        "476707ED1F624EE48FF896D15DD5211A|0DD8935649914C1C90BDAF93AE2E51BF|Day - long|4|1",
        "3E656C47DBA342D8B1459F4A62A38956|0DD8935649914C1C90BDAF93AE2E51BF|Month|4|1",
        "D0BCC520090046CB9857363166EEB75C|0DD8935649914C1C90BDAF93AE2E51BF|Month - long|4|1",
        "48024B1A532C487987F5A4AC6F9F5148|0DD8935649914C1C90BDAF93AE2E51BF|Current Date/Time|4|1",
        "F8E10321CC6B4D6D981EB13776E2AA16|0DD8935649914C1C90BDAF93AE2E51BF|Current Page Number|4|1",
        "0A564A207AD24A2C8FA189CD7D5094E5|0DD8935649914C1C90BDAF93AE2E51BF|Total Number of Pages|4|1",
        "CA58D6C455B54579BB715B5963A94A82|0DD8935649914C1C90BDAF93AE2E51BF|Time|4|1",
        "BF107718A22A4A838A8BCBFB6939F484|0DD8935649914C1C90BDAF93AE2E51BF|Time - long|4|1",
        "28B12790AD814335B259D5BF8DC67AD1|0DD8935649914C1C90BDAF93AE2E51BF|Topic Title|4|1",
        "7F954CA9E198407099F1CF5A85D20F09|0DD8935649914C1C90BDAF93AE2E51BF|Year|4|1",
        "09911E0E49C44D75A706105FB8797E5A|0DD8935649914C1C90BDAF93AE2E51BF|Year - long|4|1",
    };
    // Sorting by rowid gives the order of insertion, so swapping two variables fails although the
    // rows are the same.
    EXPECT_EQ(Lines(Sqlite3(db, QStringLiteral("SELECT idlibraryitems, idparent, caption, kind, source FROM libraryitems ORDER BY rowid"))),
              library);
    // All 21 rows, the root included, must belong to this project and have no extension, link or
    // file.
    EXPECT_EQ(Sqlite3Value(db, QStringLiteral("SELECT count(*) FROM libraryitems WHERE idproject = '%1' AND extension IS NULL "
                                              "AND urllink IS NULL AND urlfile IS NULL").arg(id)),
              "21");

    // Two new projects never share ids.
    QString other;
    NewProject(QStringLiteral("other.mlr"), &other);
    EXPECT_NE(other, id);
}

// The readers are tried on a fresh file, then on rows changed step by step through the same
// connection. The steps build on each other, so their order matters.
TEST_F(SchemaTest, SchemaVersionProjectIdAndMigrationMarkerAreReadFromTheFile)
{
    const QString path = NewProject(QStringLiteral("read.mlr"));
    Database db = OpenProjectDatabase(path);
    EXPECT_EQ(TMlrSvrMigrations::GetSchemaVersionFromDb(db), 5000);
    EXPECT_TRUE(kRecordId.match(TMlrSvrMigrations::GetProjectIdFromDb(db)).hasMatch());
    // A new project has no marker row yet, so the answer is true even at version 5000; the answer
    // rests on the marker and not on the version.
    EXPECT_TRUE(TMlrSvrMigrations::IsMigrationFromV4Needed(db));

    // Text that isn't a number, NULL, an empty text and a missing row all read as -1. The DELETE
    // has to come last, since an UPDATE after it would find no row to change.
    const struct {
        const char* sql;
        int version;
    } versions[] = {
        {"UPDATE mlrmeta SET value = '4999' WHERE key = 'SchemaVersion'", 4999},
        {"UPDATE mlrmeta SET value = 'abc' WHERE key = 'SchemaVersion'", -1},
        {"UPDATE mlrmeta SET value = NULL WHERE key = 'SchemaVersion'", -1},
        {"UPDATE mlrmeta SET value = '' WHERE key = 'SchemaVersion'", -1},
        {"DELETE FROM mlrmeta WHERE key = 'SchemaVersion'", -1},
    };
    for (const auto& v : versions) {
        db.Execute(QString::fromLatin1(v.sql));
        EXPECT_EQ(TMlrSvrMigrations::GetSchemaVersionFromDb(db), v.version) << v.sql;
    }
    // The loop ended with the row deleted, so this call has to create it and the next one has to
    // replace it.
    mlr::server::TMlrSvrMigration::SaveSchemaVersion(db, 5000);
    EXPECT_EQ(TMlrSvrMigrations::GetSchemaVersionFromDb(db), 5000);
    mlr::server::TMlrSvrMigration::SaveSchemaVersion(db, 4000);  // replaces, never adds a row
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT count(*) FROM mlrmeta WHERE key = 'SchemaVersion'")).toInt(), 1);

    // The marker counts by its key: its value is empty, and 'X' is not the id of the project in
    // this file.
    db.Execute(QStringLiteral("INSERT INTO projectsmeta (key, value, idproject) VALUES ('MlrMig_LH42', '', 'X')"));
    EXPECT_FALSE(TMlrSvrMigrations::IsMigrationFromV4Needed(db));
    db.Execute(QStringLiteral("DELETE FROM projects"));
    // Without a project row the id is empty; that is an answer and not an error.
    EXPECT_EQ(TMlrSvrMigrations::GetProjectIdFromDb(db), QString());

    // A database without the tables fails with the database's error.
    Database empty(Path("empty.db"));
    // A missing row gave -1 or an empty id above, but a missing table must throw, so that a
    // foreign database isn't taken for a project without a version.
    EXPECT_THROW(TMlrSvrMigrations::GetSchemaVersionFromDb(empty), ESqliteError);
    EXPECT_THROW(TMlrSvrMigrations::GetProjectIdFromDb(empty), ESqliteError);
    EXPECT_THROW(TMlrSvrMigrations::IsMigrationFromV4Needed(empty), ESqliteError);
    // Initial content twice fails on its first repeated key.
    EXPECT_THROW(TMlrSvrMigrations::InsertInitialContent(db), ESqliteError);
}

// Three failures at different stages: before anything is created, after the file exists, and in
// the middle of the schema. None may leave a trace, neither on disk nor in the id passed in.
TEST_F(SchemaTest, CreationIsAllOrNothing)
{
    // An existing file is refused and left as it was.
    const QString existing = Path("existing.mlr");
    // Four bytes that are no database, so a takeover or a removal would show when the file is read
    // back.
    ASSERT_TRUE(mlrtest::WriteFile(existing, "mine"));
    QString id;
    // The message and the class name are both checked, which EXPECT_THROW alone can't do.
    try {
        CreateProjectDatabase(existing, id);
        FAIL() << "an existing file was taken over";
    } catch (const mlr::Exception& e) {
        EXPECT_EQ(e.Message(), "The specified file already exists");
        // The plain class name shows that the refusal is the service's own and didn't come up from
        // SQLite.
        EXPECT_EQ(e.ClassName(), "Exception");
    }
    EXPECT_EQ(mlrtest::ReadFile(existing), "mine");
    EXPECT_TRUE(id.isEmpty());

    // A failure after the file exists removes it: here SQLite can't write its journal.
    const QString failing = Path("failing.mlr");
    // SQLite names its rollback journal after the database with -journal added. A folder of that
    // name blocks it even for root, whom file permissions wouldn't stop.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("failing.mlr-journal")));
    EXPECT_THROW(CreateProjectDatabase(failing, id), ESqliteError);
    EXPECT_FALSE(QFile::exists(failing));
    // The id is handed out on success alone; a caller never sees the id of a file that was removed
    // again.
    EXPECT_TRUE(id.isEmpty());

    // Schema and content in one transaction: a failing table undoes all the others.
    Database db(Path("partial.db"));
    // This table clashes with the schema's own topics table, so CreateSchema is sure to fail on
    // that statement.
    db.Execute(QStringLiteral("CREATE TABLE topics (x)"));
    {
        // The transaction goes out of scope without a commit, which rolls back whatever
        // CreateSchema had already made.
        mlr::sqlite::Transaction tx(db);
        EXPECT_THROW(TMlrSvrMigrations::CreateSchema(db), ESqliteError);
    }
    // Any table or index left over would be listed beside topics, so the single name proves a full
    // rollback.
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT group_concat(name) FROM sqlite_master")).toString(), "topics");
}

// An open project is guarded twice: by the lock file, which keeps other servers out, and by
// SQLite's lock on the database, which also stops programs that know nothing of the lock file.
// Each is probed from outside and from this process.
TEST_F(SchemaTest, OpenProjectIsLockedAgainstOtherOpenersUntilUnlocked)
{
    const QString path = NewProject(QStringLiteral("open.mlr"));
    // The lock file takes the project's name with .lck in place of .mlr.
    const QString lck = Path("open.lck");
    mlr::server::TMlrFileLocking locking;
    ASSERT_TRUE(locking.Lock(path));
    {
        // The inner block closes the database before Unlock below, so the project is never open
        // without its lock file.
        Database db = OpenProjectDatabase(path);
        EXPECT_EQ(TMlrSvrMigrations::GetSchemaVersionFromDb(db), 5000);

        // With -n flock doesn't wait: it exits with 1 when the lock is held, and otherwise runs
        // true and exits with 0.
        auto probe = mlrtest::RunProgram(QStringLiteral("flock"), {QStringLiteral("-n"), lck, QStringLiteral("true")});
        EXPECT_EQ(probe.exitCode, 1) << "flock -n took the lock of an open project";
        mlr::server::TMlrFileLocking second;
        // A second locker in the same process is refused too; a lock that belonged to the whole
        // process would let it through.
        EXPECT_FALSE(second.Lock(path));

        // The shell doesn't look at the lock file, so what stops this write is SQLite's own lock.
        auto w = Sqlite3(path, QStringLiteral("UPDATE projects SET author = 'intruder'"));
        EXPECT_NE(w.exitCode, 0);
        EXPECT_TRUE(w.err.contains("database is locked")) << w.err.toStdString();

        // A database that is already held elsewhere can't be opened by the server either.
        EXPECT_THROW(
            {
                Database again = OpenProjectDatabase(path);
                again.Execute(QStringLiteral("UPDATE projects SET author = 'again'"));
            },
            ESqliteError);
    }
    locking.Unlock(path);
    EXPECT_FALSE(QFile::exists(lck));
    // Shows two things at once: the shell can read the project again, and neither refused write
    // reached the author column.
    EXPECT_EQ(Sqlite3Value(path, QStringLiteral("SELECT author IS NULL FROM projects")), "1");
}

// Rows are inserted with as few columns as possible, so that what is read back comes from the
// declared defaults and keys and not from the inserting code.
TEST_F(SchemaTest, ColumnDefaultsAndKeysBehaveAsDeclared)
{
    Database db = OpenProjectDatabase(NewProject(QStringLiteral("keys.mlr")));
    db.Execute(QStringLiteral("INSERT INTO topics (idtopics) VALUES ('T')"));
    // Joined without separators, the four zeros are kind, headerkind, footerkind and visibility,
    // and the -1 is iconindex.
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT kind || headerkind || footerkind || visibility || iconindex FROM topics "
                                           "WHERE idtopics = 'T'")).toString(),
              "0000-1");
    db.Execute(QStringLiteral("INSERT INTO libraryitems (idlibraryitems) VALUES ('L')"));
    // Items added without a kind or source get -1 for both, like the library root and unlike the
    // built-in variables with 4 and 1.
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT kind || ',' || source FROM libraryitems WHERE idlibraryitems = 'L'")).toString(),
              "-1,-1");
    // Meta keys differing in case are two rows; a tag name is unique in the whole file.
    db.Execute(QStringLiteral("INSERT INTO topicsmeta (key, idtopic) VALUES ('Color', 'T'), ('color', 'T')"));
    // The two tags differ in their project alone, so the second is refused only if the key is the
    // name by itself.
    db.Execute(QStringLiteral("INSERT INTO tags (name, idproject) VALUES ('beta', 'P1')"));
    try {
        db.Execute(QStringLiteral("INSERT INTO tags (name, idproject) VALUES ('beta', 'P2')"));
        FAIL() << "a tag name was stored twice";
    } catch (const ESqliteError& e) {
        // The extended code is 19, the general constraint error, plus 6 times 256: 19 + 1536 =
        // 1555. It tells the primary key from other constraints, which the plain code 19 would
        // not.
        EXPECT_EQ(e.ExtendedCode(), 1555);  // SQLITE_CONSTRAINT_PRIMARYKEY
    }
}

} // namespace
