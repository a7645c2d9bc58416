// The RAII layer over sqlite3, checked against the sqlite3 shell where the file matters.
#include "libs/platform/sqlite/SqliteDatabase.h"
#include "tests/libs/server/ServerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sqlite3.h>

using mlr::sqlite::Database;
using mlr::sqlite::ESqliteError;
using mlr::sqlite::Statement;
using mlr::sqlite::Transaction;
using mlrtest::Sqlite3;
using mlrtest::Sqlite3Value;

namespace {

// Gives each test an empty folder of its own. Many tests put the Database in an inner block, so
// that it is closed before the sqlite3 shell looks at the file.
class SqliteTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// SQLite itself gives special names a meaning: an empty one opens a temporary database, and
// ":memory:" one that never reaches the disk. The wrapper must refuse the first and treat the
// second as a file name.
TEST_F(SqliteTest, RefusesAnEmptyPathAndNeverReadsAPathAsAUri)
{
    try {
        // The braces matter: with parentheses, Database db(QString()) would declare a function and
        // open nothing.
        Database db{QString()};
        FAIL() << "an empty path opened a database";
    } catch (const ESqliteError& e) {
        EXPECT_EQ(e.PrimaryCode(), SQLITE_CANTOPEN);
    }

    // Relative names that SQLite would otherwise read as a memory database or a URI are
    // plain files in the working folder.
    const QString old = QDir::currentPath();
    // Relative names resolve against the working folder, so the test moves into its own folder to
    // keep the files out of the real one.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const QString& name : {QStringLiteral(":memory:"), QStringLiteral("file:x.db?mode=memory")}) {
        {
            Database db(name);
            db.Execute(QStringLiteral("CREATE TABLE t (a)"));
        }
        // The absolute path starts with a slash, so neither name is special to the shell, and it
        // reads the plain file.
        EXPECT_TRUE(QFile::exists(dir.path() + "/" + name)) << name.toStdString();
        EXPECT_EQ(Sqlite3Value(dir.path() + "/" + name, QStringLiteral("SELECT name FROM sqlite_master")), "t");
    }
    // The working folder belongs to the whole process, and this one is about to be removed, so
    // later tests need the old one back.
    QDir::setCurrent(old);

    // ReadWrite never creates a file.
    EXPECT_THROW(Database(Path("missing.db"), Database::Mode::ReadWrite), ESqliteError);
    // The exception alone wouldn't show this: an empty file could have been left behind before the
    // failure.
    EXPECT_FALSE(QFile::exists(Path("missing.db")));
}

// Writes four blobs and a text through the wrapper, reads them back through it, and then has the
// shell confirm what is stored, so that two matching mistakes in writing and reading can't hide
// each other.
TEST_F(SqliteTest, BlobsAndTextRoundTripExactly)
{
    QByteArray every;
    // All byte values, among them 0, which would cut off a blob treated as a C string, and those
    // above 127, which a text conversion would change.
    for (int i = 0; i < 256; ++i)
        every.append(static_cast<char>(i));
    // 1048576 bytes, far more than one database page holds.
    QByteArray large(1 << 20, '\0');
    for (int i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 7919) >> 3);
    // The characters take two, three and four bytes in UTF-8, and the emoji is a surrogate pair in
    // UTF-16.
    const QString text = QString::fromUtf8(u8"Gr\u00FC\u00DFe \u2014 \u65E5\u672C\u8A9E \U0001F600 \u00A9");

    {
        Database db(Path("rt.db"));
        db.Execute(QStringLiteral("CREATE TABLE t (id INT, b BLOB, s NTEXT)"));
        Statement ins = db.Prepare(QStringLiteral("INSERT INTO t (id, b, s) VALUES (:id, :b, :s)"));
        // The last two differ: QByteArray("") is empty but not null and must be stored as a blob
        // of length 0, while QByteArray() is null and must become NULL. The position in the list
        // is the row's id.
        const QList<QByteArray> blobs{every, large, QByteArray(""), QByteArray()};
        for (int i = 0; i < blobs.size(); ++i) {
            ins.Bind(QStringLiteral("id"), i).Bind(QStringLiteral("b"), blobs[i]).Bind(QStringLiteral("s"), text);
            ins.Execute();
        }
        Statement sel = db.Prepare(QStringLiteral("SELECT b, s FROM t ORDER BY id"));
        for (int i = 0; i < blobs.size(); ++i) {
            ASSERT_TRUE(sel.Step());
            EXPECT_EQ(sel.Blob(QStringLiteral("b")), blobs[i]) << i;
            // QByteArray's == treats null and empty as equal, so the comparison above can't tell
            // row 2 from row 3. These two checks can.
            EXPECT_EQ(sel.Blob(0).isNull(), blobs[i].isNull()) << i;
            EXPECT_EQ(sel.IsNull(0), blobs[i].isNull()) << i;
            EXPECT_EQ(sel.Text(QStringLiteral("s")), text);
        }
        // Four rows went in, so the fifth step has to report the end.
        EXPECT_FALSE(sel.Step());
    }
    // What the file holds, read by the shell: exact bytes, real blobs, UTF-8 text.
    const QString db = Path("rt.db");
    // SQL's hex() writes capitals and toHex() small letters, hence toUpper().
    EXPECT_EQ(Sqlite3Value(db, QStringLiteral("SELECT hex(b) FROM t WHERE id = 0")), QString::fromLatin1(every.toHex().toUpper()));
    EXPECT_EQ(Sqlite3Value(db, QStringLiteral("SELECT length(b) FROM t WHERE id = 1")),
              QString::number(large.size()));
    // Row 2 is a real blob without bytes; row 3 below is NULL.
    EXPECT_EQ(Sqlite3Value(db, QStringLiteral("SELECT typeof(b) || ',' || length(b) FROM t WHERE id = 2")), "blob,0");
    EXPECT_EQ(Sqlite3Value(db, QStringLiteral("SELECT typeof(b) FROM t WHERE id = 3")), "null");
    // hex() shows the bytes of the text as stored, so this also proves the encoding of the file.
    EXPECT_EQ(Sqlite3Value(db, QStringLiteral("SELECT hex(s) FROM t WHERE id = 0")), QString::fromLatin1(text.toUtf8().toHex().toUpper()));
    // The large blob compared byte for byte through the shell's own output.
    ASSERT_TRUE(mlrtest::WriteFile(Path("large.bin"), large));
    // readfile() belongs to the shell, not to the SQLite library, so this can't be asked through
    // Database. A blob never equals a text in SQLite, so the 1 confirms the type as well as the
    // bytes.
    EXPECT_EQ(Sqlite3Value(db, QStringLiteral("SELECT b = readfile('%1') FROM t WHERE id = 1").arg(Path("large.bin"))), "1");
}

// Covers the three parameter prefixes, bindings that outlast a run, reading by name and by index,
// and what happens with a wrong name, a wrong index or no row.
TEST_F(SqliteTest, BindsByNameWithAnyPrefixAndRefusesUnknownNames)
{
    Database db(Path("bind.db"));
    db.Execute(QStringLiteral("CREATE TABLE t (a, b, c, d, e)"));
    Statement st = db.Prepare(QStringLiteral("INSERT INTO t VALUES (:a, @b, $c, :d, :e)"));
    EXPECT_EQ(st.ParameterCount(), 5);
    // A bare name finds its parameter whatever the prefix in the SQL: "a" finds :a and "c" finds
    // $c. A name given with its prefix works too.
    st.Bind(QStringLiteral("a"), 7)
        .Bind(QStringLiteral("@b"), qint64(1) << 40)
        .Bind(QStringLiteral("c"), 2.5)
        .Bind(QStringLiteral(":d"), QStringLiteral("x"))
        .BindValue(QStringLiteral("e"), QVariant(true));
    // Execute returns the number of rows changed, one for this insert.
    EXPECT_EQ(st.Execute(), 1);
    EXPECT_EQ(db.LastInsertRowId(), 1);
    // Bindings stay after a run; ClearBindings makes them NULL.
    st.Execute();
    // The second run had no new Bind, so row 2 repeats the values of row 1. The third run, after
    // ClearBindings, inserts a row of NULLs.
    EXPECT_EQ(db.LastInsertRowId(), 2);
    st.ClearBindings();
    st.Execute();

    try {
        st.Bind(QStringLiteral("nosuch"), 1);
        FAIL() << "an unknown parameter was accepted";
    } catch (const ESqliteError& e) {
        // The code is the one SQLite uses for a parameter index out of range, and the message has
        // to name the parameter so that a typo can be found.
        EXPECT_EQ(e.PrimaryCode(), SQLITE_RANGE);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("nosuch")));
    }

    Statement sel = db.Prepare(QStringLiteral("SELECT a, b, c, d, e FROM t ORDER BY rowid"));
    ASSERT_TRUE(sel.Step());
    EXPECT_EQ(sel.Int(QStringLiteral("a")), 7);
    // 1 << 40 is 1099511627776, too large for 32 bits, so a detour through int would lose it.
    EXPECT_EQ(sel.Int64(QStringLiteral("b")), qint64(1) << 40);
    EXPECT_DOUBLE_EQ(sel.Double(QStringLiteral("c")), 2.5);
    EXPECT_EQ(sel.Text(QStringLiteral("d")), "x");
    // SQLite has no boolean type: the true bound above is stored as the integer 1 and comes back
    // as a 64-bit integer.
    EXPECT_EQ(sel.Value(QStringLiteral("e")), QVariant(qint64(1)));
    EXPECT_EQ(sel.Value(QStringLiteral("d")).typeId(), QMetaType::QString);
    EXPECT_THROW(sel.Text(QStringLiteral("nosuch")), ESqliteError);
    // The row has columns 0 to 4. SQLite leaves reading beyond them undefined, so the wrapper has
    // to check the index itself.
    EXPECT_THROW(sel.Text(9), ESqliteError);
    // Passes over row 2, the repeated one, to reach row 3 with its NULLs.
    ASSERT_TRUE(sel.Step());
    ASSERT_TRUE(sel.Step());
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(sel.IsNull(i)) << i;
    EXPECT_FALSE(sel.Step());
    EXPECT_THROW(sel.Text(0), ESqliteError);  // no current row
    // Reset takes the finished statement back to its start, so the next step finds the first row
    // again.
    sel.Reset();
    EXPECT_TRUE(sel.Step());
}

// Provokes five errors and compares code, message and class name, then shows that the same
// statement and connection go on working.
TEST_F(SqliteTest, ErrorsCarrySqlitesMessageAndExtendedCode)
{
    Database db(Path("err.db"));
    // NOT NULL is needed besides the key: SQLite lets a TEXT primary key hold NULL, so the second
    // case below wouldn't fail without it.
    db.Execute(QStringLiteral("CREATE TABLE t (k TEXT NOT NULL, PRIMARY KEY (k))"));
    Statement ins = db.Prepare(QStringLiteral("INSERT INTO t (k) VALUES (:k)"));
    ins.Bind(QStringLiteral("k"), QStringLiteral("a")).Execute();

    // The order counts. The first case runs the insert again with "a" still bound and hits the
    // key; the second then binds NULL to the same statement and leaves it so.
    struct Case {
        std::function<void()> run;
        int code;
        const char* text;
    } cases[] = {
        {[&] { ins.Execute(); }, SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: t.k"},
        {[&] { ins.Bind(QStringLiteral("k"), nullptr).Execute(); }, SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: t.k"},
        {[&] { db.Execute(QStringLiteral("SELEC 1")); }, SQLITE_ERROR, "syntax error"},
        {[&] { db.Execute(QStringLiteral("SELECT * FROM nosuch")); }, SQLITE_ERROR, "no such table: nosuch"},
        // A second statement would otherwise be dropped silently.
        {[&] { db.Prepare(QStringLiteral("SELECT 1; DELETE FROM t")); }, SQLITE_MISUSE, "one statement"},
    };
    for (const auto& c : cases) {
        try {
            c.run();
            // Unlike FAIL, this doesn't leave the test, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const ESqliteError& e) {
            // Extended codes carry the primary code in their low byte:
            // SQLITE_CONSTRAINT_PRIMARYKEY is 1555, that is 19 + 6 * 256, with 19 for
            // SQLITE_CONSTRAINT. Comparing primary codes couldn't tell the first two cases apart.
            EXPECT_EQ(e.ExtendedCode(), c.code) << c.text;
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.text))) << e.Message().toStdString();
            EXPECT_EQ(e.ClassName(), "ESqliteError");
        }
    }
    // The failed statement can run again once fixed.
    ins.Bind(QStringLiteral("k"), QStringLiteral("b")).Execute();
    // "a" from the start and "b" from the run just before; the failed inserts added nothing.
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT count(*) FROM t")).toInt(), 2);
    // Nothing of the refused two-statement text ran.
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT group_concat(k) FROM t")).toString(), "a,b");
}

// Ends a transaction in four ways: by commit, by an exception, by an explicit rollback and by SQL
// behind the object's back. Only the committed row may remain.
TEST_F(SqliteTest, TransactionRollsBackOnUnwindAndKeepsCommittedWork)
{
    const QString path = Path("tx.db");
    {
        Database db(path);
        db.Execute(QStringLiteral("CREATE TABLE t (a)"));
        {
            Transaction tx(db);
            db.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
            tx.Commit();
        }
        // The exception destroys tx before the handler runs, and its destructor rolls back.
        // SQLite's transactions cover schema changes as well, so table u has to vanish along with
        // row 2.
        try {
            Transaction tx(db);
            db.Execute(QStringLiteral("INSERT INTO t VALUES (2)"));
            db.Execute(QStringLiteral("CREATE TABLE u (b)"));
            throw std::runtime_error("unwind");
        } catch (const std::runtime_error&) {
        }
        // Without the rollback the connection would still be inside the transaction, and the next
        // BEGIN would fail.
        EXPECT_FALSE(db.InTransaction());
        {
            Transaction tx(db);
            db.Execute(QStringLiteral("INSERT INTO t VALUES (3)"));
            tx.Rollback();
            // After Rollback there is nothing to commit, and the caller must hear of it instead of
            // believing the row was saved.
            EXPECT_THROW(tx.Commit(), ESqliteError);
        }
        // A transaction that SQLite has already ended itself unwinds quietly.
        {
            // The ROLLBACK run as plain SQL ends the transaction without tx taking part. Another
            // ROLLBACK is an error in SQLite, and an exception leaving a destructor would normally
            // end the program, so the destructor must cope with this state.
            Transaction tx(db);
            db.Execute(QStringLiteral("ROLLBACK"));
        }
    }
    EXPECT_EQ(Sqlite3Value(path, QStringLiteral("SELECT group_concat(a) FROM t")), "1");
    EXPECT_EQ(Sqlite3Value(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'u'")), "0");
}

// Other processes are shut out in two steps: the first read keeps writers away, the first write
// keeps readers away too, and closing the database lets everyone back in.
TEST_F(SqliteTest, ExclusiveLockingKeepsOtherProcessesOut)
{
    const QString path = Path("excl.db");
    // The shell creates the file, since ReadWrite mode won't.
    ASSERT_EQ(Sqlite3(path, QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES (1);")).exitCode, 0);
    {
        Database db(path, Database::Mode::ReadWrite);
        db.SetExclusiveLocking();
        // In exclusive locking mode SQLite keeps a lock once taken instead of dropping it when the
        // statement ends. This read therefore leaves a shared lock that blocks the shell's insert
        // below.
        EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT a FROM t")).toInt(), 1);
        // After a read: others may read, not write.
        auto w = Sqlite3(path, QStringLiteral("INSERT INTO t VALUES (2)"));
        EXPECT_NE(w.exitCode, 0);
        EXPECT_TRUE(w.err.contains("database is locked")) << w.err.toStdString();
        // The write raises the lock to an exclusive one, which also stays after the statement is
        // done.
        db.Execute(QStringLiteral("INSERT INTO t VALUES (3)"));
        // After a write: not even read.
        auto r = Sqlite3(path, QStringLiteral("SELECT count(*) FROM t"));
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains("database is locked")) << r.err.toStdString();
    }
    EXPECT_EQ(Sqlite3(path, QStringLiteral("INSERT INTO t VALUES (4)")).exitCode, 0);
    // The 2 is missing because the shell's insert was refused; 4 went in after the block had
    // closed the connection.
    EXPECT_EQ(Sqlite3Value(path, QStringLiteral("SELECT group_concat(a) FROM t")), "1,3,4");
}

// Cached hands out a reference to a statement that the connection keeps under its SQL text. The
// test follows one such statement through reuse, a move of the connection and its closing.
TEST_F(SqliteTest, CachedStatementsAreReusedFreshAndGoWithTheConnection)
{
    const QString path = Path("cached.db");
    ASSERT_EQ(Sqlite3(path, QStringLiteral("CREATE TABLE t (k, v); INSERT INTO t VALUES (1, 'one'), (2, 'two');")).exitCode, 0);
    const QString query = QStringLiteral("SELECT v FROM t WHERE k = :k");
    {
        Database db(path, Database::Mode::ReadWrite);
        // Makes the check after Close mean something: the rows inserted below leave an exclusive
        // lock that only a real close gives up.
        db.SetExclusiveLocking();
        Statement& first = db.Cached(query);
        first.Bind(QStringLiteral("k"), 1);
        ASSERT_TRUE(first.Step());
        EXPECT_EQ(first.Text(0), QStringLiteral("one"));
        // The same statement again, before the first read ended: from the start, and with
        // its parameter back to NULL (no row matches).
        Statement& again = db.Cached(query);
        // Both references are the same object, so a caller still reading through first would find
        // its statement reset by the second call.
        EXPECT_EQ(&again, &first);
        // With k back to NULL the condition k = NULL is true for no row. Had the 1 stayed bound,
        // the row "one" would turn up again.
        EXPECT_FALSE(again.Step());
        // Rows written in between are seen; a reset statement leaves no read open, so
        // VACUUM (refused while a statement runs) goes through.
        db.Execute(QStringLiteral("INSERT INTO t VALUES (3, 'three')"));
        Statement& third = db.Cached(query);
        third.Bind(QStringLiteral("k"), 3);
        ASSERT_TRUE(third.Step());
        EXPECT_EQ(third.Text(0), QStringLiteral("three"));
        // The statement has returned a row but not reached its end, so it still counts as running
        // until this reset.
        third.Reset();
        EXPECT_NO_THROW(db.Execute(QStringLiteral("VACUUM")));
        // A text that doesn't prepare is refused every time, never kept.
        EXPECT_THROW(db.Cached(QStringLiteral("SELECT FROM")), ESqliteError);
        // The second try must fail like the first; a broken entry kept from the first could be
        // handed out as if it were usable.
        EXPECT_THROW(db.Cached(QStringLiteral("SELECT FROM")), ESqliteError);
        // A connection moved keeps its statements.
        Database moved(std::move(db));
        // Asked of the new owner, since db has given up its connection.
        Statement& there = moved.Cached(query);
        there.Bind(QStringLiteral("k"), 2);
        ASSERT_TRUE(there.Step());
        EXPECT_EQ(there.Text(0), QStringLiteral("two"));
        // Closing finalises the kept statements: otherwise SQLite would keep the file and
        // its exclusive lock until they went.
        moved.Close();
        EXPECT_EQ(Sqlite3(path, QStringLiteral("INSERT INTO t VALUES (4, 'four')")).exitCode, 0);
    }
    // Row 3 came through the connection before it moved, row 4 from the shell after the close.
    EXPECT_EQ(Sqlite3Value(path, QStringLiteral("SELECT group_concat(k) FROM t")), "1,2,3,4");
}

// First stores times through Bind and checks the text in the file, then feeds DateTimeFromSql the
// forms it must understand and those it must turn into an invalid time.
TEST_F(SqliteTest, DateTimesAreStoredAsLocalIsoTextAndReadFromTextOrNumber)
{
    // No zone is given, so this is local time. The milliseconds are there to catch a format that
    // stops at seconds.
    const QDateTime when(QDate(2026, 12, 15), QTime(10, 11, 12, 345));
    const QString path = Path("dt.db");
    {
        Database db(path);
        db.Execute(QStringLiteral("CREATE TABLE t (id INT, d DATETIME)"));
        Statement ins = db.Prepare(QStringLiteral("INSERT INTO t VALUES (:id, :d)"));
        ins.Bind(QStringLiteral("id"), 1).Bind(QStringLiteral("d"), when).Execute();
        // A time given in UTC is stored as the same instant in local time.
        ins.Bind(QStringLiteral("id"), 2).Bind(QStringLiteral("d"), when.toUTC()).Execute();
        ins.Bind(QStringLiteral("id"), 3).Bind(QStringLiteral("d"), QDateTime()).Execute();
        Statement sel = db.Prepare(QStringLiteral("SELECT d FROM t ORDER BY id"));
        ASSERT_TRUE(sel.Step());
        // QDateTime's == compares instants, so it wouldn't notice a row stored in UTC and read as
        // such. The shell checks below compare the text itself.
        EXPECT_EQ(sel.DateTime(0), when);
        ASSERT_TRUE(sel.Step());
        EXPECT_EQ(sel.DateTime(0), when);
        ASSERT_TRUE(sel.Step());
        // An invalid time goes in without an error and comes back invalid, not as some default
        // date.
        EXPECT_FALSE(sel.DateTime(0).isValid());
    }
    // The typeof part shows that the column declared DATETIME keeps the text as it is; SQLite
    // turns only text that looks like a number into one there.
    EXPECT_EQ(Sqlite3Value(path, QStringLiteral("SELECT typeof(d) || '|' || d FROM t WHERE id = 1")),
              "text|2026-12-15 10:11:12.345");
    EXPECT_EQ(Sqlite3Value(path, QStringLiteral("SELECT d FROM t WHERE id = 2")), "2026-12-15 10:11:12.345");

    using mlr::sqlite::DateTimeFromSql;
    // Numbers are days since 30 December 1899, with the time of day as the fraction: 45000.5 is 15
    // March 2023 at 12:00, and the text "45000.25" is the same day at 06:00. 0.99999999999 of a
    // day is 86399999.999 ms, which rounds to 86400000 and so moves on to the next date.
    const struct {
        QVariant stored;
        QDateTime expected;
    } cases[] = {
        {QStringLiteral("2026-12-15 10:11:12.345"), when},
        {QStringLiteral("2026-12-15T10:11:12.345"), when},
        {QStringLiteral("2026-12-15 10:11:12"), QDateTime(QDate(2026, 12, 15), QTime(10, 11, 12))},
        {QStringLiteral("2026-12-15"), QDateTime(QDate(2026, 12, 15), QTime(0, 0))},
        {QVariant(45000.5), QDateTime(QDate(2023, 3, 15), QTime(12, 0))},
        {QVariant(qint64(0)), QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {QVariant(0.99999999999), QDateTime(QDate(1899, 12, 31), QTime(0, 0))},  // rounds up to midnight
        {QStringLiteral("45000.25"), QDateTime(QDate(2023, 3, 15), QTime(6, 0))},
        {QStringLiteral("yesterday"), QDateTime()},
        {QStringLiteral(""), QDateTime()},
        {QVariant(), QDateTime()},
    };
    // The expected QDateTime() of the last three cases is invalid, and invalid times compare as
    // equal, so one comparison serves both kinds of case.
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeFromSql(c.stored), c.expected) << c.stored.toString().toStdString();
}

} // namespace
