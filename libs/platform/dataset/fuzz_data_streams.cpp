// Fuzz target of the table-data and delta streams: any bytes read as each of the four
// streams (each refuses the others' signatures at once); what reads is written again and
// must read back to the same bytes.
#include "fuzz/FuzzSupport.h"
#include "libs/platform/dataset/DataError.h"
#include "libs/platform/dataset/DataStreams.h"

#include <cstdio>

using namespace mlr::data;

namespace {

template <class Read, class Write>
void RoundTrip(const QByteArray& bytes, Read read, Write write, const char* what)
{
    QByteArray written;
    try {
        written = write(read(bytes));
    } catch (const EDataError&) {
        return;
    }
    try {
        if (write(read(written)) != written) {
            std::fprintf(stderr, "%s: what was written reads back differently\n", what);
            std::abort();
        }
    } catch (const EDataError& e) {
        std::fprintf(stderr, "%s: what was written can't be read: %s\n", what, e.what());
        std::abort();
    }
}

// A table with a column of every type (a row of values, a row of nulls) and a delta with an
// insert, an update and a delete, alone and in lists.
mlr::fuzz::Seeds MakeSeeds()
{
    TableData table;
    table.tableName = QStringLiteral("topics");
    const FieldType types[] = {FieldType::String, FieldType::Memo, FieldType::Integer, FieldType::SmallInt, FieldType::DateTime,
                               FieldType::Blob, FieldType::Boolean, FieldType::Float, FieldType::LargeInt};
    for (const FieldType t : types) {
        FieldDef f;
        f.name = FieldTypeName(t).toLower();
        f.type = t;
        f.size = t == FieldType::String ? 32 : 0;
        f.required = t == FieldType::Integer;
        f.inPrimaryKey = t == FieldType::String;
        f.displayLabel = t == FieldType::Memo ? QStringLiteral("Notes") : QString();
        f.defaultValue = t == FieldType::Boolean ? QVariant(false) : QVariant();
        table.fields.push_back(f);
    }
    table.rows.push_back({QStringLiteral("A1B2"), QStringLiteral("line\nline"), 42, 7, QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC),
                          QByteArray("\x89PNG", 4), true, 0.125, qint64(1) << 40});
    table.rows.push_back(Row(table.fields.size()));
    Delta delta;
    delta.tableName = table.tableName;
    delta.fields = table.fields;
    delta.changes.push_back({1, ChangeType::Insert, {}, table.rows[0], ChangeStatus::Pending, {}});
    delta.changes.push_back({2, ChangeType::Update, table.rows[1], table.rows[0], ChangeStatus::Resolved, {}});
    delta.changes.push_back({3, ChangeType::Delete, table.rows[0], {}, ChangeStatus::Failed, QStringLiteral("locked")});
    return {{QStringLiteral("table"), WriteTableData(table)}, {QStringLiteral("delta"), WriteDelta(delta)},
            {QStringLiteral("tables"), WriteTableList({table, TableData{}})}, {QStringLiteral("deltas"), WriteDeltaList({delta})}};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    mlr::fuzz::WriteSeedsIfAsked(MakeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = mlr::fuzz::Bytes(data, size);
    // UTC: no time zone conversion, so that a date reads back to the same milliseconds.
    constexpr auto utc = DateTimeSpec::Utc;
    RoundTrip(bytes, [](const QByteArray& b) { return ReadTableData(b, utc); }, [](const TableData& t) { return WriteTableData(t); }, "table data");
    RoundTrip(bytes, [](const QByteArray& b) { return ReadDelta(b, utc); }, [](const Delta& d) { return WriteDelta(d); }, "delta");
    RoundTrip(bytes, [](const QByteArray& b) { return ReadTableList(b, utc); }, [](const std::vector<TableData>& t) { return WriteTableList(t); }, "table list");
    RoundTrip(bytes, [](const QByteArray& b) { return ReadDeltaList(b, utc); }, [](const std::vector<Delta>& d) { return WriteDeltaList(d); }, "delta list");
    // Local time as the program reads them; only that it reads.
    try {
        ReadTableData(bytes);
        ReadDelta(bytes);
    } catch (const EDataError&) {
    }
    return 0;
}
