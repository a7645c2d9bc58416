// The project service's table operations on a real project file, read back with the
// sqlite3 shell.
#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/dataset/DataError.h"
#include "libs/server/MlrProjectIds.h"
#include "libs/server/TMlrSvrMigrations.h"
#include "libs/server/TMlrSvrTableData.h"
#include "tests/libs/server/ServerTestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mlr::data;
using namespace mlr::server;
namespace sc = mlr::schema;

namespace {

// Exercises table reads, saves and size counts against a project file built afresh for each test
// in a temporary folder. Deltas go through UpdateData, whose answer is checked first, and the
// sqlite3 shell then reads the same file, so the stored result is judged apart from the service.
// The fixture owns the one open database and closes it whenever the shell takes over, so db is a
// new object after each such call and has to be fetched again. The tests expect a save to be all
// or nothing: one refused change leaves the file as it was.
struct Project {
    QTemporaryDir dir;
    // Member order matters: path is built from dir, and on destruction db closes the file before
    // dir removes the folder.
    QString path = dir.filePath("p.mlr");
    std::unique_ptr<mlr::sqlite::Database> db;
    QString id;
    Project()
    {
        db = std::make_unique<mlr::sqlite::Database>(path);
        TMlrSvrMigrations::CreateSchema(*db);
        id = TMlrSvrMigrations::InsertInitialContent(*db);
    }
    void Reopen()
    {
        // The old connection is closed first; assigning the new one directly would open the file a
        // second time while the old one still held it.
        db.reset();
        db = std::make_unique<mlr::sqlite::Database>(path);
    }
    QString Shell(const QString& sql)
    {
        db.reset(); // the shell reads the file itself
        const QString v = mlrtest::Sqlite3Value(path, sql);
        Reopen();
        return v;
    }
};

// Builds a row as wide as the client field list, so it lines up with TopicsDelta. Cells not set
// here stay null, which lets a test see what the server fills in. The topic hangs under the
// project topic.
Row TopicRow(const QString& id, const QVariant& caption, const QString& project)
{
    Row r(static_cast<int>(sc::ClientFields(sc::Table::topics).size()));
    r[sc::topics::idtopics] = id;
    r[sc::topics::idparent] = ProjectTopicId;
    r[sc::topics::caption] = caption;
    r[sc::topics::idproject] = project;
    return r;
}

// The field list gives the order of the cells in each row added later; the change list starts
// empty.
Delta TopicsDelta() { return Delta{"topics", sc::ClientFields(sc::Table::topics), {}}; }

} // namespace

// A project id filters tables that carry one: the foreign topic is absent when asking for p.id and
// is the single row when asking for its own project.
TEST(TableData, OnlyTheOpenProjectsRows)
{
    Project p;
    ASSERT_EQ(mlrtest::Sqlite3(p.path, "INSERT INTO topics (idtopics, caption, idproject) VALUES ('X1', 'foreign', 'OTHERPROJECT');"
                                       "INSERT INTO mlrmeta (key, value) VALUES ('Extra', 'kept');").exitCode, 0);
    // The row was written by another process, so the test continues on a fresh connection.
    p.Reopen();
    const TableData topics = GetTableData(*p.db, "topics", p.id);
    ASSERT_FALSE(topics.rows.empty());
    for (const Row& r : topics.rows)
        EXPECT_EQ(r[sc::topics::idproject].toString(), p.id);
    EXPECT_EQ(GetTableData(*p.db, "topics", "OTHERPROJECT").rows.size(), 1u);
    const TableData meta = GetTableData(*p.db, "mlrmeta", p.id);
    // Two rows, SchemaVersion and MlrVersion, come with a new project; the inserted Extra makes
    // three, though the table is read with a project id.
    EXPECT_EQ(meta.rows.size(), 3u) << "mlrmeta is not restricted";
    const TableData builds = GetTableData(*p.db, "builds", p.id);
    EXPECT_EQ(builds.rows.size(), 7u);
    // The table name can't be bound as a value in SQL, so a name that isn't a known table has to
    // throw before any statement is built from it.
    EXPECT_THROW(GetTableData(*p.db, "topics; DROP TABLE topics", p.id), mlr::Exception);
}

// Sends values the server must replace, normalise or ignore, and checks both the answer and the
// file. For T1 a null caption becomes "New topic", project "WRONG" becomes the open project's id,
// and icon index -7 becomes -1.
TEST(TableData, ServerRulesStampAndGuardRows)
{
    Project p;
    Delta topics = TopicsDelta();
    Row t1 = TopicRow("T1", QVariant(), "WRONG");
    t1[sc::topics::iconindex] = -7;
    topics.changes.push_back({1, ChangeType::Insert, {}, t1});
    // The caption mixes both kinds of quote with SQL text; it must come back character for
    // character, which shows it was stored as data.
    Row t2 = TopicRow("T2", "it's \"quoted\"'); DROP TABLE topics; --", QString());
    topics.changes.push_back({2, ChangeType::Insert, {}, t2});

    Delta lib{"libraryitems", sc::ClientFields(sc::Table::libraryitems), {}};
    Row pic(10);
    pic[sc::libraryitems::idlibraryitems] = "L1";
    // Stored as "jpg": the leading dot goes and the letters become lower case.
    pic[sc::libraryitems::extension] = ".JPG";
    pic[sc::libraryitems::kind] = 1;
    lib.changes.push_back({3, ChangeType::Insert, {}, pic});
    // Deleting a built-in variable is skipped while the rest of the delta applies.
    const TableData libRows = GetTableData(*p.db, "libraryitems", p.id);
    Row builtIn;
    for (const Row& r : libRows.rows)
        if (r[sc::libraryitems::kind].toInt() == 4)
            builtIn = r;
    // The cells of this row are indexed below, so an empty row has to end the test here.
    ASSERT_FALSE(builtIn.isEmpty());
    // Change 5 updates the same row that this change deletes, so it can only find its row because
    // the delete is skipped. Even so, the skipped change is answered as Resolved.
    lib.changes.push_back({4, ChangeType::Delete, builtIn, {}});
    Row renamed = builtIn;
    // Neither value gets through: the shell check below finds the old caption and source 1, not
    // the 2 sent here.
    renamed[sc::libraryitems::caption] = "User caption";
    renamed[sc::libraryitems::source] = 2;
    lib.changes.push_back({5, ChangeType::Update, builtIn, renamed});

    // The answer keeps the order of the deltas and their changes, so answer[0] is topics and its
    // changes[0] is T1.
    auto answer = UpdateData(*p.db, {topics, lib}, p.id);
    for (const auto& d : answer)
        for (const auto& c : d.changes)
            EXPECT_EQ(c.status, ChangeStatus::Resolved) << d.tableName.toStdString() << c.recId << c.message.toStdString();
    // The answer carries what the rules set.
    const Row& a1 = answer[0].changes[0].newValues;
    EXPECT_EQ(a1[sc::topics::caption].toString(), "New topic");
    EXPECT_EQ(a1[sc::topics::idproject].toString(), p.id);
    EXPECT_TRUE(a1[sc::topics::datecreated].toDateTime().isValid());

    // The shell joins columns with a bar: caption, kind 0 from a null cell, the clamped icon
    // index, then three conditions that must each be 1. A fresh insert has a creation date and no
    // modification date.
    EXPECT_EQ(p.Shell("SELECT caption, kind, iconindex, idproject = (SELECT idproject FROM projects), datecreated IS NOT NULL, "
                      "datemodified IS NULL FROM topics WHERE idtopics = 'T1'"),
              "New topic|0|-1|1|1|1");
    EXPECT_EQ(p.Shell("SELECT caption FROM topics WHERE idtopics = 'T2'"), "it's \"quoted\"'); DROP TABLE topics; --");
    EXPECT_EQ(p.Shell("SELECT extension FROM libraryitems WHERE idlibraryitems = 'L1'"), "jpg");
    EXPECT_EQ(p.Shell(QStringLiteral("SELECT caption || '|' || source FROM libraryitems WHERE idlibraryitems = '%1'")
                          .arg(builtIn[0].toString())),
              builtIn[sc::libraryitems::caption].toString() + "|1");

    // An update stamps datemodified and keeps datecreated as sent.
    Delta upd = TopicsDelta();
    // a1 refers into answer, so the old and new rows are copied out of it before the assignment
    // below replaces what it refers to.
    Row sent = a1;
    sent[sc::topics::caption] = "Renamed";
    upd.changes.push_back({1, ChangeType::Update, a1, sent});
    answer = UpdateData(*p.db, {upd}, p.id);
    ASSERT_EQ(answer[0].changes[0].status, ChangeStatus::Resolved);
    EXPECT_EQ(p.Shell("SELECT caption, datecreated IS NOT NULL, datemodified IS NOT NULL FROM topics WHERE idtopics = 'T1'"),
              "Renamed|1|1");
}

// Pairs a good insert with a bad change and expects neither to be stored. The good one comes back
// Pending rather than Resolved, and only the bad one is Failed with a message.
TEST(TableData, OneFailingChangeWritesNothing)
{
    Project p;
    const QString before = p.Shell("SELECT count(*) FROM topics");
    struct Case {
        const char* what;
        Change bad;
    };
    const Case cases[] = {
        {"duplicate key", {9, ChangeType::Insert, {}, TopicRow(ProjectTopicId, "dup", "")}},
        {"update of a missing row", {9, ChangeType::Update, TopicRow("NOPE", "a", ""), TopicRow("NOPE", "b", "")}},
        {"delete of a missing row", {9, ChangeType::Delete, TopicRow("NOPE", "a", ""), {}}},
    };
    for (const auto& c : cases) {
        Delta d = TopicsDelta();
        // The key GOOD is reused in each round, so a row left behind by an earlier round would
        // also show up as a duplicate key here.
        d.changes.push_back({1, ChangeType::Insert, {}, TopicRow("GOOD", "fine", "")});
        d.changes.push_back(c.bad);
        const auto answer = UpdateData(*p.db, {d}, p.id);
        EXPECT_EQ(answer[0].changes[0].status, ChangeStatus::Pending) << c.what;
        EXPECT_EQ(answer[0].changes[1].status, ChangeStatus::Failed) << c.what;
        EXPECT_FALSE(answer[0].changes[1].message.isEmpty()) << c.what;
        EXPECT_EQ(p.Shell("SELECT count(*) FROM topics"), before) << c.what;
    }
    // A delta the table can't take: every change of it fails with the reason, and the good
    // delta beside it is not written either.
    const Fields& all = sc::ClientFields(sc::Table::topics);
    // Copies the chosen fields in the order given and keeps repeats, which is how the delta naming
    // idtopics twice is made.
    auto columns = [&](std::initializer_list<int> which) {
        Fields f;
        for (int i : which)
            f.push_back(all[static_cast<size_t>(i)]);
        return f;
    };
    Fields captionAsInteger = columns({sc::topics::idtopics, sc::topics::caption});
    // Index 1 is caption, following the order passed above. The list is a copy, so the shared
    // schema stays unchanged.
    captionAsInteger[1].type = FieldType::Integer;
    Fields unknown = columns({sc::topics::idtopics});
    // The key column is present and valid, so the unknown name is the only reason left to refuse
    // the delta.
    unknown.push_back({"no_such_column", FieldType::String});
    struct Refused {
        Delta delta;
        Row values;
        QString message;
    };
    // Each entry has a single defect, and its values have one cell per listed field, so the
    // expected message can't be hidden by another error.
    const Refused refused[] = {
        {{"topics", captionAsInteger, {}}, {"T9", 5}, "The column \"caption\" of table \"topics\" is String, not Integer"},
        {{"topics", unknown, {}}, {"T9", "x"}, "Unknown column \"no_such_column\" in table \"topics\""},
        {{"topics", columns({sc::topics::idtopics, sc::topics::idtopics}), {}}, {"T9", "T9"},
         "The column \"idtopics\" is named twice in the delta of table \"topics\""},
        {{"topics", columns({sc::topics::caption}), {}}, {"x"}, "The delta of table \"topics\" lacks the key column \"idtopics\""},
        {{"sqlite_master", columns({sc::topics::idtopics}), {}}, {"T9"}, "Unknown table \"sqlite_master\""},
    };
    // Taken by value because the array is const and each delta gets its changes added below.
    for (Refused r : refused) {
        SCOPED_TRACE(r.message.toStdString());
        Delta good = TopicsDelta();
        good.changes.push_back({1, ChangeType::Insert, {}, TopicRow("GOOD", "fine", "")});
        r.delta.changes.push_back({2, ChangeType::Insert, {}, r.values});
        // A second change of another type shows that the whole delta is refused, not just the
        // first change in it.
        r.delta.changes.push_back({3, ChangeType::Update, r.values, r.values});
        const auto answer = UpdateData(*p.db, {good, r.delta}, p.id);
        EXPECT_EQ(answer[0].changes[0].status, ChangeStatus::Pending);
        for (const Change& c : answer[1].changes) {
            EXPECT_EQ(c.status, ChangeStatus::Failed);
            EXPECT_EQ(c.message, r.message);
        }
        EXPECT_EQ(p.Shell("SELECT count(*) FROM topics"), before);
    }
    EXPECT_EQ(p.Shell("PRAGMA integrity_check"), "ok");
}

// A change that would leave the file's rows belonging to no project it opens as, or the
// file unreadable by its schema version, fails the whole save and leaves every row as it was.
TEST(TableData, ChangesThatCutTheFileFromItsProjectAreRefused)
{
    Project p;
    // Finds a row through the service by its key cell and returns a copy, which stays valid after
    // the database is reopened. The lambda returns a row, so it can't use a fatal assertion; a
    // missing key records a failure and yields an empty row.
    auto rowOf = [&](const char* table, int keyColumn, const QString& key) {
        for (const Row& r : GetTableData(*p.db, QLatin1String(table), p.id).rows)
            if (r[keyColumn].toString() == key)
                return r;
        ADD_FAILURE() << table << " has no row " << key.toStdString();
        return Row();
    };
    const Row project = rowOf("projects", sc::projects::idproject, p.id);
    const Row schema = rowOf("mlrmeta", sc::mlrmeta::key, "SchemaVersion");
    const Row version = rowOf("mlrmeta", sc::mlrmeta::key, "MlrVersion");
    const Row topic = rowOf("topics", sc::topics::idtopics, ProjectTopicId);
    // The row is passed by value, so the original remains available as the old values of the same
    // change.
    auto with = [](Row r, int column, const QVariant& v) {
        r[column] = v;
        return r;
    };
    const QString otherId = QStringLiteral("22222222222222222222222222222222");
    // Each change is sent in a delta of its own. For SchemaVersion, changing the value, renaming
    // the key and deleting the row are all refused; for MlrVersion the tested case is the rename.
    const struct {
        const char* table;
        Change change;
        const char* message;
    } cases[] = {
        {"projects", {1, ChangeType::Update, project, with(project, sc::projects::idproject, otherId)},
         "The id of a project can't be changed"},
        {"projects", {1, ChangeType::Insert, {}, with(project, sc::projects::idproject, otherId)},
         "A project file holds one project: no other can be added to it"},
        {"projects", {1, ChangeType::Delete, project, {}}, "The project of a project file can't be deleted"},
        {"mlrmeta", {1, ChangeType::Update, schema, with(schema, sc::mlrmeta::value, "4")},
         "The schema version of the project file can't be changed from 5000"},
        {"mlrmeta", {1, ChangeType::Update, schema, with(schema, sc::mlrmeta::key, "Other")},
         "The schema version of the project file can't be renamed"},
        {"mlrmeta", {1, ChangeType::Delete, schema, {}}, "The schema version of the project file can't be deleted"},
        {"mlrmeta", {1, ChangeType::Update, version, with(version, sc::mlrmeta::key, "Other")},
         "The program version of the project file can't be renamed"},
        {"topics", {1, ChangeType::Delete, topic, {}}, "The project topic can't be deleted"},
        {"topics", {1, ChangeType::Update, topic, with(topic, sc::topics::idtopics, otherId)},
         "The id of the project topic can't be changed"},
    };
    // The snapshot is compared as text, so tables with several rows are sorted to give the same
    // order each time.
    const QString everyRow = QStringLiteral("SELECT * FROM projects; SELECT * FROM mlrmeta ORDER BY key; "
                                            "SELECT idtopics, idparent, caption FROM topics ORDER BY idtopics");
    const QString before = p.Shell(everyRow);
    // Guards the comparison itself: if the shell returned nothing, an empty before would equal an
    // empty after and the checks below would prove nothing.
    ASSERT_TRUE(before.contains(p.id));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Delta good = TopicsDelta();
        good.changes.push_back({1, ChangeType::Insert, {}, TopicRow("GOOD", "fine", "")});
        // FindTable's result is dereferenced unchecked, so a table named in the cases must be one
        // the schema knows.
        Delta bad{QLatin1String(c.table), sc::ClientFields(*sc::FindTable(QLatin1String(c.table))), {c.change}};
        const auto answer = UpdateData(*p.db, {good, bad}, p.id);
        EXPECT_EQ(answer[0].changes[0].status, ChangeStatus::Pending);
        EXPECT_EQ(answer[1].changes[0].status, ChangeStatus::Failed);
        EXPECT_EQ(answer[1].changes[0].message, QLatin1String(c.message));
        EXPECT_EQ(p.Shell(everyRow), before);
    }
    // The project's own values, and the schema version left as it is, still save.
    Delta edit{"projects", sc::ClientFields(sc::Table::projects),
               {{1, ChangeType::Update, project, with(project, sc::projects::author, "Ann")}}};
    // Old and new values are equal here, so the guard has to look at what changes and not at which
    // row is touched.
    Delta same{"mlrmeta", sc::ClientFields(sc::Table::mlrmeta), {{2, ChangeType::Update, schema, schema}}};
    const auto answer = UpdateData(*p.db, {edit, same}, p.id);
    EXPECT_EQ(answer[0].changes[0].status, ChangeStatus::Resolved) << answer[0].changes[0].message.toStdString();
    EXPECT_EQ(answer[1].changes[0].status, ChangeStatus::Resolved) << answer[1].changes[0].message.toStdString();
    EXPECT_EQ(p.Shell("SELECT author FROM projects"), "Ann");
}

// The file's size bounds what an answer's tables count, so an opening needn't count them
// row by row: also when each stored value counts more than it takes (numbers printed in
// text columns of a file another program made, rows of small values with their null maps),
// never when a column added after its rows reads a default that none of their bytes hold.
TEST(TableData, TheFilesSizeBoundsTheCountOfItsTablesUnlessShortRowsReadADefault)
{
    auto fileBytes = [](const Project& p) { return QFileInfo(p.path).size(); };
    auto counted = [](Project& p, const QStringList& tables) {
        qint64 sum = 0;
        for (const QString& t : tables)
            sum += TableDataBytes(*p.db, t, p.id, -1);
        return sum;
    };
    // Unlike Project::Shell, this runs statements that write and reports only whether they
    // succeeded.
    auto shell = [](Project& p, const QString& sql) {
        p.db.reset();  // the shell writes the file itself
        const auto r = mlrtest::Sqlite3(p.path, sql);
        p.Reopen();
        return r.exitCode == 0;
    };
    // A subquery yielding the numbers 1 to %1, one per row, ready to follow FROM. The count is
    // filled in first, and the resulting text then replaces %1 in the statements below.
    const QString rows = QStringLiteral("(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) SELECT i FROM n)");

    Project p;
    // The columns have no declared type, so the numbers stay 8-byte reals, while their printed
    // form runs to about twenty characters. Adding i is lost in rounding at this magnitude, so the
    // keys repeat, which the recreated table allows because it has no primary key.
    ASSERT_TRUE(shell(p, QStringLiteral("DROP TABLE mlrmeta; CREATE TABLE mlrmeta (key, value, lockedby);"
                                        "INSERT INTO mlrmeta SELECT -1.2345678901234567e308 + i, -2.2345678901234567e307, "
                                        "-3.2345678901234567e306 FROM %1;")
                             .arg(rows.arg(40000))));
    // Shows that the bare file size is not a bound, so the bound checked below has to allow for
    // values that grow when counted.
    EXPECT_GT(counted(p, {"mlrmeta"}), fileBytes(p)) << "the numbers count more than the file holds";
    ASSERT_TRUE(shell(p, QStringLiteral("INSERT INTO topicscontent (idtopics, content, idproject) SELECT 'C' || i, i * 1.5e300, "
                                        "(SELECT idproject FROM projects) FROM %1;"
                                        "INSERT INTO topics (idtopics, caption, idproject) SELECT 'ü' || i, 'Überschrift ' || i, "
                                        "(SELECT idproject FROM projects) FROM %1;")
                             .arg(rows.arg(5000))));
    QStringList all;
    for (int t = 0; t < sc::TableCount; ++t)
        all << sc::TableName(sc::Table(t));
    EXPECT_GE(TableDataBytesBound(*p.db, all), counted(p, all));
    // One unknown name leaves the whole list without a bound, reported as -1.
    EXPECT_EQ(TableDataBytesBound(*p.db, {"topics", "no such table"}), -1);

    // Twenty thousand rows stored without `output`, which is then added with a default
    // of a kilobyte: each row reads it.
    Project q;
    // SQLite adds a column without rewriting existing rows. The 20000 rows therefore read 1000
    // characters each, some 20 million in total, while the default's text is stored once, in the
    // table's definition.
    ASSERT_TRUE(shell(q, QStringLiteral("DROP TABLE builds; CREATE TABLE builds (idbuilds NVARCHAR(32) NOT NULL, `order` INT, "
                                        "name NVARCHAR(255), kind NVARCHAR(16), enabled TINYINT, template NVARCHAR(1024), "
                                        "idproject NVARCHAR(32), lockedby NVARCHAR(32), PRIMARY KEY (idbuilds));"
                                        "INSERT INTO builds (idbuilds, idproject) SELECT i, (SELECT idproject FROM projects) FROM %1;"
                                        "ALTER TABLE builds ADD COLUMN output NVARCHAR(1024) DEFAULT '%2';")
                             .arg(rows.arg(20000), QString(1000, QLatin1Char('o')))));
    EXPECT_GT(counted(q, {"builds"}), 8 * fileBytes(q));
    EXPECT_EQ(TableDataBytesBound(*q.db, {"topics", "builds"}), -1);
    // The same file still gets a bound when builds is not among the tables asked for, so the short
    // rows matter only for lists that include their table.
    EXPECT_GE(TableDataBytesBound(*q.db, {"topics", "keywords"}), counted(q, {"topics", "keywords"}));
}
