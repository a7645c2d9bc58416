#pragma once
// A small RAII layer over the sqlite3 C API: what the project server needs of its database
// and nothing more.
//
//   Database     one connection, opened read-write (creating a missing file) or read-only.
//                An empty path is refused: SQLite would open a private temporary database
//                and every later write would "succeed" into nothing.
//   Statement    one prepared statement; parameters bound by name (":name", "@name" or
//                "$name"; the prefix may be left out when binding), typed column getters by
//                index or by column name, Step() to walk the rows.
//   Transaction  BEGIN on construction, Commit() to keep the work; a transaction that is
//                neither committed nor rolled back rolls back when it goes out of scope,
//                so an exception unwinding through it undoes the work.
//   ESqliteError every failure: SQLite's own message (sqlite3_errmsg) and its extended
//                result code, e.g. "database is locked" with SQLITE_BUSY.
//
// Text crosses this boundary as UTF-8 both ways; blobs as the exact bytes.
//
// Date-times. SQLite has no date type; a column declared DATETIME holds whatever was
// written. We write ISO text "YYYY-MM-DD HH:MM:SS.zzz" in local time (sortable, readable in
// the sqlite3 shell, and the form the older writers of project files used). When reading
// we accept that text (with or without milliseconds, "T" or blank between date and time)
// and a number: a day count from 1899-12-30 whose fraction is the time of day, the other
// form older files carry.
//
// Not thread-safe: one connection belongs to one thread at a time.

#include "libs/common/MlrException.h"

#include <QByteArray>
#include <QDateTime>
#include <optional>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <map>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace mlr::sqlite {

class ESqliteError : public mlr::Exception {
public:
    ESqliteError(QString message, int extendedCode) : Exception(std::move(message)), m_code(extendedCode) {}
    QString ClassName() const override { return QStringLiteral("ESqliteError"); }
    // SQLite's extended result code (SQLITE_BUSY, SQLITE_CONSTRAINT_PRIMARYKEY, ...).
    int ExtendedCode() const { return m_code; }
    // The primary result code (the low byte of the extended one).
    int PrimaryCode() const { return m_code & 0xFF; }

private:
    int m_code;
};

// The DATETIME text we store, and its reading (see the header comment). An invalid
// date-time reads back as an invalid QDateTime; NULL columns too.
// Both convert through the process's time zone loaded once (libs/common/MlrLocalTime.h),
// whatever the host's TZ; the QDateTime read is at the local offset of its instant.
QString DateTimeToSql(const QDateTime& value);
QDateTime DateTimeFromSql(const QVariant& stored);
// The instant read, in milliseconds since 1970 UTC (nothing for NULL or a value that is no
// date-time).
std::optional<qint64> DateTimeMsFromSql(const QVariant& stored);

class Statement;

class Database {
public:
    enum class Mode { ReadWriteCreate, ReadWrite, ReadOnly };

    Database() = default;  // not open
    // Opens `path`; raises ESqliteError (also for an empty path).
    explicit Database(const QString& path, Mode mode = Mode::ReadWriteCreate);
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool IsOpen() const { return m_db != nullptr; }
    const QString& Path() const { return m_path; }
    // Closes the connection (finalising nothing on the caller's behalf: statements must be
    // gone first, or SQLite keeps the file open until they are).
    void Close() noexcept;

    Statement Prepare(const QString& sql);
    // The connection's own prepared statement of `sql`, made at the first call and reset
    // with its parameters back to NULL at each later one: a query run once per item (a
    // topic's content) costs less than preparing its text. It stays valid until the next
    // Cached call with the same text or the connection closes; Reset() it when done, or
    // its read stays open.
    Statement& Cached(const QString& sql);
    // Runs one statement without parameters to its end; returns the rows it changed.
    int Execute(const QString& sql);
    // The first column of the first row of a query, or an invalid QVariant without rows.
    QVariant QueryValue(const QString& sql);

    // Keeps every lock the connection takes until it is closed: after the first read no
    // other connection can write the file, after the first write none can read it.
    void SetExclusiveLocking();

    qint64 LastInsertRowId() const;
    int Changes() const;
    bool InTransaction() const;
    void Begin();
    void Commit();
    void Rollback();

    // The engine's version ("3.40.1").
    static QString EngineVersion();

    sqlite3* Handle() const { return m_db; }

private:
    [[noreturn]] void Fail(int code) const;
    sqlite3* m_db = nullptr;
    QString m_path;
    // Finalised before the connection closes.
    std::map<QString, std::unique_ptr<Statement>> m_cached;
    friend class Statement;
};

class Statement {
public:
    Statement() = default;
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // --- parameters (by name; an unknown name raises ESqliteError) ---
    Statement& Bind(const QString& name, const QString& value);  // a null QString binds NULL
    Statement& Bind(const QString& name, const char* value) { return Bind(name, QString::fromUtf8(value)); }
    Statement& Bind(const QString& name, const QByteArray& value);  // blob; a null array binds NULL
    Statement& Bind(const QString& name, int value);
    Statement& Bind(const QString& name, qint64 value);
    Statement& Bind(const QString& name, double value);
    Statement& Bind(const QString& name, const QDateTime& value);  // invalid binds NULL
    Statement& Bind(const QString& name, std::nullptr_t);
    // By the variant's type: strings as text, byte arrays as blobs, integers, floating
    // numbers, Booleans as 0/1, date-times as DATETIME text; null or invalid as NULL.
    Statement& BindValue(const QString& name, const QVariant& value);
    int ParameterCount() const;
    // Sets every parameter back to NULL.
    void ClearBindings();

    // --- running ---
    // Advances to the next row: True when there is one, False at the end.
    bool Step();
    // Runs to the end (for statements that return no rows); returns the rows changed.
    int Execute();
    // Back to before the first row; the bindings stay.
    void Reset();

    // --- the current row ---
    int ColumnCount() const;
    QString ColumnName(int index) const;
    // Index of the named column (exact name), -1 when there is none.
    int ColumnIndex(const QString& name) const;
    bool IsNull(int index) const;
    QString Text(int index) const;          // NULL gives a null QString
    QByteArray Blob(int index) const;       // NULL gives a null QByteArray
    int Int(int index) const;
    qint64 Int64(int index) const;
    double Double(int index) const;
    QDateTime DateTime(int index) const;
    std::optional<qint64> DateTimeMs(int index) const;
    // The stored value with its stored type: text, blob, integer, real or null.
    QVariant Value(int index) const;

    bool IsNull(const QString& column) const { return IsNull(Column(column)); }
    QString Text(const QString& column) const { return Text(Column(column)); }
    QByteArray Blob(const QString& column) const { return Blob(Column(column)); }
    int Int(const QString& column) const { return Int(Column(column)); }
    qint64 Int64(const QString& column) const { return Int64(Column(column)); }
    double Double(const QString& column) const { return Double(Column(column)); }
    QDateTime DateTime(const QString& column) const { return DateTime(Column(column)); }
    QVariant Value(const QString& column) const { return Value(Column(column)); }

    QString Sql() const;

private:
    friend class Database;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    int ParameterIndex(const QString& name) const;
    // Index of a column by name; raises ESqliteError for an unknown name.
    int Column(const QString& name) const;
    void CheckColumn(int index) const;
    void Check(int code) const;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_hasRow = false;
};

class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();
    void Rollback();

private:
    Database& m_db;
    bool m_open = true;
};

} // namespace mlr::sqlite
