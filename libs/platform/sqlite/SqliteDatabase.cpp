/*
 * Wraps an SQLite connection, its statements and transactions in owning C++ objects and turns
 * error codes into ESqliteError. A Database prepares Statements; a Statement is bound by parameter
 * name, stepped, and read by column while a row is current. Statements borrow the connection
 * pointer for error texts and own only their own handle. Dates are written as local time text and
 * read back from text or day counts as UTC milliseconds. A Transaction begins in its constructor
 * and rolls back in its destructor unless it was ended before.
 */
#include "libs/platform/sqlite/SqliteDatabase.h"

#include "libs/common/MlrDayCount.h"
#include "libs/common/MlrLocalTime.h"

#include <QDir>
#include <QTimeZone>

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <utility>

namespace mlr::sqlite {

namespace {

// The connection's message describes its latest failed call, so it must be fetched before another
// call on that connection replaces it. Without a connection only the general text for the code is
// left.
QString ErrorText(sqlite3* db, int code)
{
    if (db)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(code));
}

int ErrorCode(sqlite3* db, int code)
{
    return db ? sqlite3_extended_errcode(db) : code;
}

// A day count (older files): the instant of its local date and time.
std::optional<qint64> FromDays(double days)
{
    const QDateTime dt = mlr::DaysToDateTime(days);
    if (!dt.isValid())
        return std::nullopt;
    return mlr::LocalToUtcMs(dt.date(), dt.time());
}

// Tries the layer's own format first, then the looser forms, then a plain number. Text that fits
// none of them gives no value instead of an error.
std::optional<qint64> FromText(QString text)
{
    // What this layer writes, read without Qt's format parser.
    QDate date;
    QTime time;
    if (mlr::ParseLocalDateTimeText(text, &date, &time))
        return mlr::LocalToUtcMs(date, time);
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Lets one set of formats serve both separators: "2024-05-01T08:30" becomes "2024-05-01 08:30"
    // and matches the format without seconds. A date alone means midnight.
    text.replace(QLatin1Char('T'), QLatin1Char(' '));
    static const char* const formats[] = {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss.z", "yyyy-MM-dd HH:mm:ss",
                                          "yyyy-MM-dd HH:mm", "yyyy-MM-dd"};
    for (const char* f : formats) {
        const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(f));
        if (dt.isValid())
            return mlr::LocalToUtcMs(dt.date(), dt.time());
    }
    // A number kept as text.
    bool ok = false;
    const double days = text.toDouble(&ok);
    return ok ? FromDays(days) : std::nullopt;
}

} // namespace

QString DateTimeToSql(const QDateTime& value)
{
    return mlr::LocalDateTimeText(value);
}

// The stored type decides the reading: a QDateTime is already an instant, and numbers, integers
// included, are day counts rather than epoch times. Text and blobs go through FromText.
std::optional<qint64> DateTimeMsFromSql(const QVariant& stored)
{
    if (!stored.isValid() || stored.isNull())
        return std::nullopt;
    switch (stored.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = stored.toDateTime();
        return dt.isValid() ? std::optional<qint64>(dt.toMSecsSinceEpoch()) : std::nullopt;
    }
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FromDays(stored.toDouble());
    case QMetaType::QByteArray:
        return FromText(QString::fromUtf8(stored.toByteArray()));
    default:
        return FromText(stored.toString());
    }
}

QDateTime DateTimeFromSql(const QVariant& stored)
{
    const std::optional<qint64> ms = DateTimeMsFromSql(stored);
    return ms ? mlr::LocalDateTimeFromUtcMs(*ms) : QDateTime();
}

// --- Database ---------------------------------------------------------------------------

Database::Database(const QString& path, Mode mode)
{
    // An empty name would otherwise become the current folder when the path is made absolute.
    if (path.isEmpty())
        throw ESqliteError(QStringLiteral("No database file was named"), SQLITE_CANTOPEN);
    // SQLite takes the name as a C string and would stop at the NUL, opening a different file from
    // the one named.
    if (path.contains(QChar(0)))
        throw ESqliteError(QStringLiteral("The database path contains a NUL character"), SQLITE_CANTOPEN);
    // SQLite is built to read "file:" names as URIs (which can name a memory database or
    // change the open mode). An absolute path never starts that way, so the file opened is
    // always the file named.
    // (QFileInfo won't do: it takes ":name" for a Qt resource and leaves it as it is.)
    const QString absolute =
        path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    int flags = SQLITE_OPEN_FULLMUTEX;
    // Only ReadWriteCreate may make a new file. In the other two modes a missing file is an error
    // instead of a new, empty database.
    switch (mode) {
    case Mode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    }
    sqlite3* db = nullptr;
    const QByteArray name = absolute.toUtf8();
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    // SQLite usually hands out a connection even when opening fails. It carries the message, so
    // text and code are taken first, and it still has to be closed.
    if (rc != SQLITE_OK) {
        const QString msg = ErrorText(db, rc);
        const int code = ErrorCode(db, rc);
        sqlite3_close_v2(db);
        throw ESqliteError(msg, code);
    }
    // Later calls then return the detailed codes, for instance SQLITE_CONSTRAINT_UNIQUE instead of
    // plain SQLITE_CONSTRAINT.
    sqlite3_extended_result_codes(db, 1);
    m_db = db;
    m_path = absolute;
}

Database::~Database()
{
    Close();
}

// The connection itself doesn't move, so the pointers held by cached statements stay valid. The
// source is left with a null pointer and closes nothing.
Database::Database(Database&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_path(std::move(other.m_path)), m_cached(std::move(other.m_cached))
{
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        Close();
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
        m_cached = std::move(other.m_cached);
    }
    return *this;
}

void Database::Close() noexcept
{
    // Cached statements go first, because SQLite keeps a connection alive until its last statement
    // is finalized. A statement still held by a caller delays the real close in the same way.
    m_cached.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Database::Fail(int code) const
{
    throw ESqliteError(ErrorText(m_db, code), ErrorCode(m_db, code));
}

Statement Database::Prepare(const QString& sql)
{
    if (!m_db)
        throw ESqliteError(QStringLiteral("The database is not open"), SQLITE_MISUSE);
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // The length includes the terminating NUL, which spares SQLite a copy of the text.
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size()) + 1, &stmt, &tail);
    if (rc != SQLITE_OK)
        Fail(rc);
    // Blank text or a lone comment prepares without an error but yields no statement.
    if (!stmt)
        throw ESqliteError(QStringLiteral("The statement is empty"), SQLITE_MISUSE);
    // A second statement in the text would be silently ignored.
    for (const char* p = tail; p && *p; ++p) {
        // "SELECT 1; " passes, while "SELECT 1; SELECT 2" is refused, and so is a comment after
        // the semicolon. No Statement owns the handle yet, so it is finalized by hand.
        if (*p != ';' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
            sqlite3_finalize(stmt);
            throw ESqliteError(QStringLiteral("Only one statement can be prepared at a time"), SQLITE_MISUSE);
        }
    }
    return Statement(m_db, stmt);
}

// Returns one shared statement per SQL text, with its position and bindings cleared. Asking for
// the same text again inside a loop over its rows restarts that loop. The reference stays good
// while the cache grows, because the map holds pointers, and ends with Close.
Statement& Database::Cached(const QString& sql)
{
    auto it = m_cached.find(sql);
    if (it == m_cached.end())
        it = m_cached.emplace(sql, std::make_unique<Statement>(Prepare(sql))).first;
    Statement& st = *it->second;
    st.Reset();
    st.ClearBindings();
    return st;
}

int Database::Execute(const QString& sql)
{
    return Prepare(sql).Execute();
}

// No row and a NULL value both come back as an invalid QVariant, so a caller that must tell them
// apart has to step a statement itself.
QVariant Database::QueryValue(const QString& sql)
{
    Statement st = Prepare(sql);
    if (!st.Step() || st.ColumnCount() == 0)
        return QVariant();
    return st.Value(0);
}

void Database::SetExclusiveLocking()
{
    Statement st = Prepare(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    while (st.Step()) {
    }
}

qint64 Database::LastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int Database::Changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

bool Database::InTransaction() const
{
    // SQLite turns autocommit off at BEGIN and on again when the transaction ends, also when it
    // rolls back by itself after an error.
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

void Database::Begin()
{
    // A plain BEGIN takes no lock yet; that happens at the first read or write, which can
    // therefore be the call that fails as busy. A BEGIN inside an open transaction is an error.
    Execute(QStringLiteral("BEGIN"));
}

void Database::Commit()
{
    Execute(QStringLiteral("COMMIT"));
}

void Database::Rollback()
{
    Execute(QStringLiteral("ROLLBACK"));
}

QString Database::EngineVersion()
{
    return QString::fromUtf8(sqlite3_libversion());
}

// --- Statement --------------------------------------------------------------------------

Statement::~Statement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_hasRow(std::exchange(other.m_hasRow, false))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_hasRow = std::exchange(other.m_hasRow, false);
    }
    return *this;
}

void Statement::Check(int code) const
{
    if (code != SQLITE_OK)
        throw ESqliteError(ErrorText(m_db, code), ErrorCode(m_db, code));
}

// Finds the parameter with or without its prefix: "id" tries ":id", "@id" and "$id" in that order,
// while ":id" is looked up only as written. SQLite numbers parameters from 1 and returns 0 for an
// unknown name.
int Statement::ParameterIndex(const QString& name) const
{
    if (!m_stmt)
        throw ESqliteError(QStringLiteral("The statement is not prepared"), SQLITE_MISUSE);
    int index = 0;
    const QChar first = name.isEmpty() ? QChar() : name.front();
    if (first == QLatin1Char(':') || first == QLatin1Char('@') || first == QLatin1Char('$')) {
        index = sqlite3_bind_parameter_index(m_stmt, name.toUtf8().constData());
    } else {
        for (const char* prefix : {":", "@", "$"}) {
            index = sqlite3_bind_parameter_index(m_stmt, (QByteArray(prefix) + name.toUtf8()).constData());
            if (index > 0)
                break;
        }
    }
    if (index <= 0)
        throw ESqliteError(QStringLiteral("The statement has no parameter named \"%1\"").arg(name), SQLITE_RANGE);
    return index;
}

// A null string is stored as NULL and an empty one as ''. As with the other overloads, a statement
// in the middle of its rows must be reset first, or SQLite refuses the binding and Check throws.
Statement& Statement::Bind(const QString& name, const QString& value)
{
    const int i = ParameterIndex(name);
    if (value.isNull()) {
        Check(sqlite3_bind_null(m_stmt, i));
    } else {
        // The buffer ends with this block, so SQLITE_TRANSIENT tells SQLite to make its own copy.
        const QByteArray utf8 = value.toUtf8();
        Check(sqlite3_bind_text64(m_stmt, i, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                  SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    return *this;
}

Statement& Statement::Bind(const QString& name, const QByteArray& value)
{
    const int i = ParameterIndex(name);
    // Keeps an empty array apart from a null one: it is stored as a blob of length zero, and Blob
    // returns it as empty but not null.
    if (value.isNull())
        Check(sqlite3_bind_null(m_stmt, i));
    else if (value.isEmpty())
        Check(sqlite3_bind_zeroblob(m_stmt, i, 0));
    else
        Check(sqlite3_bind_blob64(m_stmt, i, value.constData(), static_cast<sqlite3_uint64>(value.size()),
                                  SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::Bind(const QString& name, int value)
{
    Check(sqlite3_bind_int(m_stmt, ParameterIndex(name), value));
    return *this;
}

Statement& Statement::Bind(const QString& name, qint64 value)
{
    Check(sqlite3_bind_int64(m_stmt, ParameterIndex(name), value));
    return *this;
}

Statement& Statement::Bind(const QString& name, double value)
{
    Check(sqlite3_bind_double(m_stmt, ParameterIndex(name), value));
    return *this;
}

Statement& Statement::Bind(const QString& name, const QDateTime& value)
{
    return Bind(name, DateTimeToSql(value));
}

Statement& Statement::Bind(const QString& name, std::nullptr_t)
{
    Check(sqlite3_bind_null(m_stmt, ParameterIndex(name)));
    return *this;
}

// Picks the overload by the stored type. Null values are sorted out first, because converting a
// null integer variant would store 0 instead of NULL.
Statement& Statement::BindValue(const QString& name, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return Bind(name, nullptr);
    switch (value.typeId()) {
    case QMetaType::QByteArray: return Bind(name, value.toByteArray());
    case QMetaType::Bool: return Bind(name, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
        return Bind(name, value.toInt());
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
        return Bind(name, value.toLongLong());
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // SQLite integers are signed 64-bit. Anything above 9223372036854775807 would turn
        // negative in the cast, so it is refused.
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            throw ESqliteError(QStringLiteral("The value of parameter \"%1\" is too large").arg(name), SQLITE_RANGE);
        return Bind(name, static_cast<qint64>(u));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return Bind(name, value.toDouble());
    case QMetaType::QDateTime: return Bind(name, value.toDateTime());
    // A bare date is stored as a full date and time at the start of that day.
    case QMetaType::QDate: return Bind(name, value.toDate().startOfDay());
    default: return Bind(name, value.toString());
    }
}

int Statement::ParameterCount() const
{
    return m_stmt ? sqlite3_bind_parameter_count(m_stmt) : 0;
}

void Statement::ClearBindings()
{
    if (m_stmt)
        Check(sqlite3_clear_bindings(m_stmt));
}

bool Statement::Step()
{
    if (!m_stmt)
        throw ESqliteError(QStringLiteral("The statement is not prepared"), SQLITE_MISUSE);
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_hasRow = true;
        return true;
    }
    // Cleared before a possible throw, so column reads are refused both after the last row and
    // after an error.
    m_hasRow = false;
    if (rc == SQLITE_DONE)
        return false;
    // Read before the reset, which is another call on the same connection.
    const QString msg = ErrorText(m_db, rc);
    const int code = ErrorCode(m_db, rc);
    // Leaves the statement ready to run again.
    sqlite3_reset(m_stmt);
    throw ESqliteError(msg, code);
}

int Statement::Execute()
{
    // Rows are stepped through and dropped, so a statement that returns some still runs to its
    // end.
    while (Step()) {
    }
    // SQLite updates this count only for INSERT, UPDATE and DELETE. After a DELETE of 3 rows, a
    // CREATE INDEX still returns 3 here.
    const int changed = sqlite3_changes(m_db);
    sqlite3_reset(m_stmt);
    return changed;
}

// Makes the statement ready to run again but keeps its bindings. The result of sqlite3_reset only
// repeats the error of the last step, which Step has already thrown.
void Statement::Reset()
{
    m_hasRow = false;
    if (m_stmt)
        sqlite3_reset(m_stmt);
}

int Statement::ColumnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString Statement::ColumnName(int index) const
{
    if (!m_stmt || index < 0 || index >= ColumnCount())
        return QString();
    return QString::fromUtf8(sqlite3_column_name(m_stmt, index));
}

// Compares exactly, case included, and takes the leftmost of several columns with one name, as in
// a join with two "id" columns. It walks the names on each call, so look the index up once before
// a loop over many rows.
int Statement::ColumnIndex(const QString& name) const
{
    const int n = ColumnCount();
    for (int i = 0; i < n; ++i)
        if (ColumnName(i) == name)
            return i;
    return -1;
}

int Statement::Column(const QString& name) const
{
    const int i = ColumnIndex(name);
    if (i < 0)
        throw ESqliteError(QStringLiteral("The result has no column named \"%1\"").arg(name), SQLITE_RANGE);
    return i;
}

// SQLite leaves column reads without a current row undefined, so the typed getters come through
// here first.
void Statement::CheckColumn(int index) const
{
    if (!m_stmt || !m_hasRow)
        throw ESqliteError(QStringLiteral("There is no current row"), SQLITE_MISUSE);
    if (index < 0 || index >= sqlite3_column_count(m_stmt))
        throw ESqliteError(QStringLiteral("Column %1 is out of range").arg(index), SQLITE_RANGE);
}

bool Statement::IsNull(int index) const
{
    CheckColumn(index);
    return sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}

QString Statement::Text(int index) const
{
    CheckColumn(index);
    // The type is asked before the text, because fetching text may convert the value and change
    // what SQLite reports.
    if (sqlite3_column_type(m_stmt, index) == SQLITE_NULL)
        return QString();
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    // Must follow sqlite3_column_text, so that it counts the bytes of the UTF-8 form. Passing the
    // length on keeps NUL characters inside the text.
    const int n = sqlite3_column_bytes(m_stmt, index);
    if (!p)
        return QStringLiteral("");
    return QString::fromUtf8(p, n);
}

QByteArray Statement::Blob(int index) const
{
    CheckColumn(index);
    if (sqlite3_column_type(m_stmt, index) == SQLITE_NULL)
        return QByteArray();
    const void* p = sqlite3_column_blob(m_stmt, index);
    const int n = sqlite3_column_bytes(m_stmt, index);
    // SQLite returns a null pointer for a blob of length zero; the literal keeps the result from
    // looking like NULL.
    if (!p || n == 0)
        return QByteArray("");
    return QByteArray(static_cast<const char*>(p), n);
}

int Statement::Int(int index) const
{
    CheckColumn(index);
    // SQLite converts instead of failing: NULL gives 0, the text "12abc" gives 12, and a larger
    // integer keeps its low 32 bits, so 4294967297 reads as 1. Use IsNull to tell NULL from 0.
    return sqlite3_column_int(m_stmt, index);
}

qint64 Statement::Int64(int index) const
{
    CheckColumn(index);
    return sqlite3_column_int64(m_stmt, index);
}

double Statement::Double(int index) const
{
    CheckColumn(index);
    return sqlite3_column_double(m_stmt, index);
}

std::optional<qint64> Statement::DateTimeMs(int index) const
{
    return DateTimeMsFromSql(Value(index));
}

QDateTime Statement::DateTime(int index) const
{
    return DateTimeFromSql(Value(index));
}

QVariant Statement::Value(int index) const
{
    CheckColumn(index);
    switch (sqlite3_column_type(m_stmt, index)) {
    // Integers come out as 64-bit values, which DateTimeMs then takes as day counts.
    case SQLITE_INTEGER: return QVariant(static_cast<qint64>(sqlite3_column_int64(m_stmt, index)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, index));
    case SQLITE_TEXT: return QVariant(Text(index));
    case SQLITE_BLOB: return QVariant(Blob(index));
    default: return QVariant();
    }
}

QString Statement::Sql() const
{
    return m_stmt ? QString::fromUtf8(sqlite3_sql(m_stmt)) : QString();
}

// --- Transaction ------------------------------------------------------------------------

Transaction::Transaction(Database& db) : m_db(db)
{
    // If BEGIN throws, the object never comes to exist and its destructor doesn't roll back a
    // transaction that someone else opened.
    m_db.Begin();
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    // The destructor may run while another exception is on its way, and a second one escaping from
    // it would end the program.
    try {
        // SQLite may have ended the transaction itself after some errors.
        if (m_db.InTransaction())
            m_db.Rollback();
    } catch (...) {
    }
}

void Transaction::Commit()
{
    if (!m_open)
        throw ESqliteError(QStringLiteral("The transaction has already ended"), SQLITE_MISUSE);
    // The flag falls only after COMMIT has succeeded. If it fails, for instance because the
    // database is busy, the caller can try again, or the destructor rolls back.
    m_db.Commit();
    m_open = false;
}

void Transaction::Rollback()
{
    if (!m_open)
        return;
    // Cleared first, so a ROLLBACK that throws isn't repeated by the destructor. After a commit or
    // an earlier rollback the call does nothing.
    m_open = false;
    if (m_db.InTransaction())
        m_db.Rollback();
}

} // namespace mlr::sqlite
