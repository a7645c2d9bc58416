#include "libs/server/TMlrSvrTableData.h"
#include "libs/platform/dataset/DataError.h"
#include "libs/server/TMlrSvrBizRules.h"

#include <QHash>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace mlr::server {

using mlr::data::Change;
using mlr::data::ChangeStatus;
using mlr::data::ChangeType;
using mlr::data::Delta;
using mlr::data::FieldType;
namespace sc = mlr::schema;

namespace {

sc::Table RequireTable(const QString& name)
{
    const auto t = sc::FindTable(name);
    if (!t)
        throw mlr::Exception(QStringLiteral("Unknown table \"%1\"").arg(name));
    return *t;
}

QString Quoted(const QString& column) { return QLatin1Char('`') + column + QLatin1Char('`'); }

// A stored value in the column's type. Values of the wrong storage class are converted
// as far as they can be; contents stored as text are read as their bytes.
QVariant FromSql(const mlr::sqlite::Statement& st, int index, const mlr::data::FieldDef& f)
{
    if (st.IsNull(index))
        return QVariant();
    switch (f.type) {
    case FieldType::String:
    case FieldType::Memo: return st.Text(index);
    case FieldType::Integer: return st.Int(index);
    case FieldType::SmallInt: return static_cast<int>(static_cast<qint8>(st.Int(index)));
    case FieldType::LargeInt: return st.Int64(index);
    case FieldType::Boolean: return st.Int(index) != 0;
    case FieldType::Float: return st.Double(index);
    case FieldType::DateTime: {
        // As UTC: the value only travels on, and a UTC QDateTime gives its instant for free.
        const std::optional<qint64> ms = st.DateTimeMs(index);
        return ms ? QVariant(QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC)) : QVariant();
    }
    case FieldType::Blob: return st.Blob(index);
    }
    return QVariant();
}

} // namespace

mlr::data::TableData GetTableData(mlr::sqlite::Database& db, const QString& tableName, const QString& projectId)
{
    const sc::Table table = RequireTable(tableName);
    const mlr::data::Fields& fields = sc::ClientFields(table);
    QStringList cols;
    for (const auto& f : fields)
        cols << Quoted(f.name);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QLatin1Char(',')), Quoted(tableName));
    const bool restricted = table != sc::Table::mlrmeta;
    if (restricted)
        sql += QStringLiteral(" WHERE `idproject` = :idproject");
    auto st = db.Prepare(sql);
    if (restricted)
        st.Bind(QStringLiteral("idproject"), projectId);
    mlr::data::TableData data;
    data.tableName = tableName;
    data.fields = fields;
    while (st.Step()) {
        mlr::data::Row row(static_cast<int>(fields.size()));
        for (int i = 0; i < row.size(); ++i)
            row[i] = FromSql(st, i, fields[i]);
        data.rows.push_back(std::move(row));
    }
    return data;
}

qint64 TableDataBytes(mlr::sqlite::Database& db, const QString& tableName, const QString& projectId, int maxRecords)
{
    const sc::Table table = RequireTable(tableName);
    const mlr::data::Fields& fields = sc::ClientFields(table);
    // length() of a blob is its size without loading it; texts are counted as UTF-8.
    QStringList cols;
    QStringList lengths;
    for (const auto& f : fields) {
        cols << Quoted(f.name);
        if (f.type == FieldType::Blob)
            lengths << QStringLiteral("IFNULL(LENGTH(%1), 0)").arg(Quoted(f.name));
        else if (f.type == FieldType::String || f.type == FieldType::Memo)
            lengths << QStringLiteral("IFNULL(LENGTH(CAST(%1 AS BLOB)), 0)").arg(Quoted(f.name));
    }
    if (lengths.isEmpty())
        lengths << QStringLiteral("0");
    const bool restricted = table != sc::Table::mlrmeta;
    QString rows = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QLatin1Char(',')), Quoted(tableName));
    if (restricted)
        rows += QStringLiteral(" WHERE `idproject` = :idproject");
    rows += QStringLiteral(" LIMIT :limit");
    auto st = db.Prepare(QStringLiteral("SELECT COUNT(*), IFNULL(SUM(%1), 0) FROM (%2)").arg(lengths.join(QLatin1Char('+')), rows));
    if (restricted)
        st.Bind(QStringLiteral("idproject"), projectId);
    st.Bind(QStringLiteral("limit"), maxRecords < 0 ? -1 : maxRecords);
    if (!st.Step())
        return 0;
    // Each row has its null map.
    return st.Int64(1) + st.Int64(0) * static_cast<qint64>((fields.size() + 7) / 8);
}

qint64 TableDataBytesBound(mlr::sqlite::Database& db, const QStringList& tableNames)
{
    // What a table's count can reach per byte of the pages its rows take: a text or blob
    // counts at most its stored bytes, a number stored in such a column its printed form
    // (a real or an integer takes at most three times its bytes with their type byte:
    // "-1.23456789012346e+308" from nine), and each row, of at least one byte, its null map.
    int perByte = 0;
    for (const QString& name : tableNames) {
        const auto table = sc::FindTable(name);
        if (!table)
            return -1;  // the count raises its error
        const mlr::data::Fields& fields = sc::ClientFields(*table);
        perByte = std::max(perByte, 3 + static_cast<int>((fields.size() + 7) / 8));
        // A row stored before a column was added reads that column's default, which none of
        // its bytes hold: only columns without one are bounded by the file.
        auto st = db.Prepare(QStringLiteral("SELECT name FROM pragma_table_info(:table) WHERE dflt_value IS NOT NULL"));
        st.Bind(QStringLiteral("table"), name);
        while (st.Step()) {
            const int i = sc::ColumnIndex(*table, st.Text(0));
            const FieldType type = i >= 0 ? fields[static_cast<size_t>(i)].type : FieldType::Integer;
            if (type == FieldType::Blob || type == FieldType::String || type == FieldType::Memo)
                return -1;
        }
    }
    // Every table's rows lie in the database's pages.
    const qint64 pages = db.QueryValue(QStringLiteral("PRAGMA page_count")).toLongLong();
    const qint64 pageSize = db.QueryValue(QStringLiteral("PRAGMA page_size")).toLongLong();
    return pages * pageSize * perByte;
}

namespace {

// The delta's columns, checked against the table's and mapped onto them.
struct ColumnMap {
    std::vector<int> tableIndex;  // the table's column for each column of the delta
    std::vector<bool> present;    // by table column: the delta carries it
    bool complete = true;         // the delta carries every column of the table
};

// Refuses a column the table doesn't have, one declared with another type than the
// table's, a column named twice, and a delta without every key column (nothing could be
// located or created without them).
ColumnMap MapColumns(sc::Table table, const Delta& d)
{
    const mlr::data::Fields& fields = sc::ClientFields(table);
    ColumnMap m;
    m.present.assign(fields.size(), false);
    for (const auto& f : d.fields) {
        const int i = sc::ColumnIndex(table, f.name);
        if (i < 0)
            throw mlr::Exception(QStringLiteral("Unknown column \"%1\" in table \"%2\"").arg(f.name, d.tableName));
        const auto& column = fields[static_cast<size_t>(i)];
        if (f.type != column.type)
            throw mlr::Exception(QStringLiteral("The column \"%1\" of table \"%2\" is %3, not %4")
                                     .arg(column.name, d.tableName, mlr::data::FieldTypeName(column.type),
                                          mlr::data::FieldTypeName(f.type)));
        if (m.present[static_cast<size_t>(i)])
            throw mlr::Exception(QStringLiteral("The column \"%1\" is named twice in the delta of table \"%2\"")
                                     .arg(column.name, d.tableName));
        m.present[static_cast<size_t>(i)] = true;
        m.tableIndex.push_back(i);
    }
    for (int k : sc::KeyColumns(table))
        if (!m.present[static_cast<size_t>(k)])
            throw mlr::Exception(QStringLiteral("The delta of table \"%1\" lacks the key column \"%2\"")
                                     .arg(d.tableName, fields[static_cast<size_t>(k)].name));
    m.complete = d.fields.size() == fields.size();
    return m;
}

// A row of the delta in table order (columns the delta lacks are null).
mlr::data::Row ToTableRow(const mlr::data::Row& row, const ColumnMap& map, const mlr::data::Fields& fields)
{
    mlr::data::Row out(static_cast<int>(fields.size()));
    for (size_t k = 0; k < map.tableIndex.size() && static_cast<int>(k) < row.size(); ++k) {
        const int i = map.tableIndex[k];
        out[i] = mlr::data::Coerce(row[static_cast<int>(k)], fields[static_cast<size_t>(i)].type, fields[static_cast<size_t>(i)].name);
    }
    return out;
}

mlr::data::Row ToDeltaRow(const mlr::data::Row& row, const ColumnMap& map)
{
    mlr::data::Row out(static_cast<int>(map.tableIndex.size()));
    for (size_t k = 0; k < map.tableIndex.size(); ++k)
        out[static_cast<int>(k)] = row[map.tableIndex[k]];
    return out;
}

class Writer {
public:
    Writer(mlr::sqlite::Database& db, sc::Table table) : m_db(db), m_table(table), m_fields(sc::ClientFields(table)) {}

    // Runs the change's SQL; the number of rows it touched. An insert writes the columns
    // marked in `written` (the others get the column's default).
    int Apply(const Change& c, const std::vector<bool>& written)
    {
        switch (c.type) {
        case ChangeType::Insert: return Insert(c.newValues, written);
        case ChangeType::Update: return Update(c.oldValues, c.newValues);
        case ChangeType::Delete: return Delete(c.oldValues);
        }
        return 0;
    }

    // The stored row that the old values' key names; false when there is none.
    bool ReadStored(const mlr::data::Row& old, mlr::data::Row& stored)
    {
        auto& st = Prepared(QStringLiteral("select"), [this] {
            QStringList cols;
            for (const auto& f : m_fields)
                cols << Quoted(f.name);
            return QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(cols.join(QLatin1Char(',')), Name(), KeyWhere());
        });
        BindKeys(st, old);
        if (!st.Step())
            return false;
        stored = mlr::data::Row(static_cast<int>(m_fields.size()));
        for (int i = 0; i < stored.size(); ++i)
            stored[i] = FromSql(st, i, m_fields[static_cast<size_t>(i)]);
        return true;
    }

private:
    QString Name() const { return Quoted(sc::TableName(m_table)); }

    void BindKeys(mlr::sqlite::Statement& st, const mlr::data::Row& old)
    {
        for (int k : sc::KeyColumns(m_table))
            st.BindValue(QStringLiteral("k%1").arg(k), old[k]);
    }

    QString KeyWhere() const
    {
        QStringList parts;
        for (int k : sc::KeyColumns(m_table))
            parts << QStringLiteral("%1 = :k%2").arg(Quoted(m_fields[k].name)).arg(k);
        return parts.join(QStringLiteral(" AND "));
    }

    mlr::sqlite::Statement& Prepared(const QString& kind, const std::function<QString()>& makeSql)
    {
        auto it = m_statements.find(kind);
        if (it == m_statements.end())
            it = m_statements.emplace(kind, m_db.Prepare(makeSql())).first;
        it->second.Reset();
        it->second.ClearBindings();
        return it->second;
    }

    int Insert(const mlr::data::Row& row, const std::vector<bool>& written)
    {
        QString kind = QStringLiteral("insert:");
        for (bool w : written)
            kind += QLatin1Char(w ? '1' : '0');
        auto& st = Prepared(kind, [&] {
            QStringList cols, params;
            for (size_t i = 0; i < m_fields.size(); ++i)
                if (written[i]) {
                    cols << Quoted(m_fields[i].name);
                    params << QStringLiteral(":v%1").arg(i);
                }
            return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(Name(), cols.join(QLatin1Char(',')), params.join(QLatin1Char(',')));
        });
        for (int i = 0; i < row.size(); ++i)
            if (written[static_cast<size_t>(i)])
                st.BindValue(QStringLiteral("v%1").arg(i), row[i]);
        return st.Execute();
    }

    int Update(const mlr::data::Row& old, const mlr::data::Row& row)
    {
        auto& st = Prepared(QStringLiteral("update"), [this] {
            QStringList sets;
            for (size_t i = 0; i < m_fields.size(); ++i)
                sets << QStringLiteral("%1 = :v%2").arg(Quoted(m_fields[i].name)).arg(i);
            return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(Name(), sets.join(QLatin1Char(',')), KeyWhere());
        });
        for (int i = 0; i < row.size(); ++i)
            st.BindValue(QStringLiteral("v%1").arg(i), row[i]);
        BindKeys(st, old);
        return st.Execute();
    }

    int Delete(const mlr::data::Row& old)
    {
        auto& st = Prepared(QStringLiteral("delete"),
                            [this] { return QStringLiteral("DELETE FROM %1 WHERE %2").arg(Name(), KeyWhere()); });
        BindKeys(st, old);
        const int deleted = st.Execute();
        // The content of a topic lives in a table the client doesn't hold: it goes with
        // the topic's row, or nothing would ever remove it.
        if (deleted > 0 && m_table == sc::Table::topics) {
            auto& content = Prepared(QStringLiteral("delete content"),
                                     [] { return QStringLiteral("DELETE FROM `topicscontent` WHERE `idtopics` = :id"); });
            content.BindValue(QStringLiteral("id"), old[sc::topics::idtopics]);
            content.Execute();
        }
        return deleted;
    }

    mlr::sqlite::Database& m_db;
    sc::Table m_table;
    const mlr::data::Fields& m_fields;
    std::map<QString, mlr::sqlite::Statement> m_statements;
};

void Fail(Change& c, const QString& message)
{
    c.status = ChangeStatus::Failed;
    c.message = message;
}

// A row the change leaves in the table must name a project: one without an id (in a
// table whose rules don't set it: every table but topics, keywords, libraryitems and
// status) would be written and never read again, as the project's reads keep to its own
// rows. Another project's id is stored as sent, as every value of those tables is.
void CheckProjectOfRow(sc::Table table, const mlr::data::Fields& fields, const Change& work)
{
    if (table == sc::Table::mlrmeta || work.type == ChangeType::Delete)
        return;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name != QLatin1String("idproject"))
            continue;
        const QVariant v = work.newValues[static_cast<int>(i)];
        const QString id = v.isValid() ? v.toString() : QString();
        if (id.isEmpty())
            throw mlr::Exception(QStringLiteral("A row of \"%1\" needs the open project's id in its column idproject "
                                                "(the server sets it only for topics, keywords, libraryitems and status)")
                                     .arg(sc::TableName(table)));
        return;
    }
}

// A text longer than its column's declared length is refused, not stored: a key of
// megabytes in a 32-character column would be carried by every read of the table.
void CheckLengths(sc::Table table, const mlr::data::Fields& fields, const Change& work)
{
    if (work.type == ChangeType::Delete)
        return;
    for (size_t i = 0; i < fields.size(); ++i) {
        const mlr::data::FieldDef& f = fields[i];
        if (f.type != FieldType::String || f.size <= 0)
            continue;
        const QVariant& v = work.newValues[static_cast<int>(i)];
        if (!v.isValid() || v.isNull())
            continue;
        const QString text = v.toString();
        // UTF-16 units are never fewer than characters: most texts need no count.
        if (text.size() <= f.size)
            continue;
        const qsizetype characters = text.toUcs4().size();
        if (characters > f.size)
            throw mlr::Exception(QStringLiteral("The value of column %1 of \"%2\" is %3 characters long; the column "
                                                "holds at most %4")
                                     .arg(f.name, sc::TableName(table))
                                     .arg(characters)
                                     .arg(f.size));
    }
}

// Applies the changes of one delta; false when any of them failed.
bool ApplyDelta(mlr::sqlite::Database& db, Delta& d, TMlrSvrRulesContext& context)
{
    std::optional<sc::Table> table = sc::FindTable(d.tableName);
    ColumnMap map;
    QString refusal;
    if (!table) {
        refusal = QStringLiteral("Unknown table \"%1\"").arg(d.tableName);
    } else {
        try {
            map = MapColumns(*table, d);
        } catch (const std::exception& e) {
            refusal = mlr::ExceptionMessage(e);
        }
    }
    if (!refusal.isEmpty()) {
        for (Change& c : d.changes)
            Fail(c, refusal);
        return d.changes.empty();
    }
    const mlr::data::Fields& fields = sc::ClientFields(*table);
    auto rules = CreateServerRules(*table);
    Writer writer(db, *table);
    bool ok = true;
    for (Change& c : d.changes) {
        // Work in table order; the answer goes back in the delta's order.
        Change work = c;
        work.oldValues = c.oldValues.isEmpty() ? mlr::data::Row() : ToTableRow(c.oldValues, map, fields);
        work.newValues = c.newValues.isEmpty() ? mlr::data::Row() : ToTableRow(c.newValues, map, fields);
        if ((work.type != ChangeType::Insert && work.oldValues.isEmpty())
            || (work.type != ChangeType::Delete && work.newValues.isEmpty())) {
            Fail(c, QStringLiteral("The change carries no values"));
            ok = false;
            continue;
        }
        bool apply = true;
        try {
            // A change that names only some columns leaves the others as they are: an
            // update takes them from the stored row (so the rules judge the row as it
            // is); an insert leaves them to the columns' defaults.
            if (!map.complete && work.type == ChangeType::Update) {
                mlr::data::Row stored;
                if (!writer.ReadStored(work.oldValues, stored))
                    throw mlr::Exception(QStringLiteral("The row to change was not found"));
                for (size_t i = 0; i < fields.size(); ++i)
                    if (!map.present[i])
                        work.oldValues[static_cast<int>(i)] = work.newValues[static_cast<int>(i)] = stored[static_cast<int>(i)];
            }
            if (rules) {
                rules->Bind(&work, &context);
                rules->BeforeProcessChange(work.type, apply);
            }
            CheckProjectOfRow(*table, fields, work);
            CheckLengths(*table, fields, work);
            std::vector<bool> written = map.present;
            if (work.type == ChangeType::Insert)
                for (size_t i = 0; i < written.size(); ++i)
                    written[i] = written[i] || work.newValues[static_cast<int>(i)].isValid();  // set by the rules
            if (apply && writer.Apply(work, written) == 0 && work.type != ChangeType::Insert)
                throw mlr::Exception(QStringLiteral("The row to change was not found"));
            c.status = ChangeStatus::Resolved;
            c.message.clear();
            if (work.type != ChangeType::Delete)
                c.newValues = ToDeltaRow(work.newValues, map);
        } catch (const std::exception& e) {
            Fail(c, mlr::ExceptionMessage(e));
            ok = false;
        }
    }
    return ok;
}

} // namespace

std::vector<Delta> UpdateData(mlr::sqlite::Database& db, std::vector<Delta> deltas, const QString& projectId)
{
    TMlrSvrRulesContext context{projectId};
    bool anyFailed = false;
    {
        mlr::sqlite::Transaction transaction(db);
        for (Delta& d : deltas)
            if (!ApplyDelta(db, d, context))
                anyFailed = true;
        if (!anyFailed)
            transaction.Commit();
    }
    if (anyFailed)
        for (Delta& d : deltas)
            for (Change& c : d.changes)
                if (c.status != ChangeStatus::Failed)
                    c.status = ChangeStatus::Pending;
    return deltas;
}

} // namespace mlr::server
