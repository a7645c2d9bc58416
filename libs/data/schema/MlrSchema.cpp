/*
 * Expands the column descriptions into one entry per table, built on first use and shared by the
 * lookups below. An entry holds two parallel column lists, one with the client's flags and one
 * with the database's, so a position found in one fits the other. Lookups by table index straight
 * into the list with the enum value; lookups by name scan it.
 */
#include "libs/data/schema/MlrSchema.h"

#include <QHash>

namespace mlr::schema {

namespace {

using mlr::data::FieldDef;
using mlr::data::FieldType;
using mlr::data::Fields;

struct TableInfo {
    Table table;
    QString name;
    Fields client;
    Fields database;
};

// Marks a column without a default, so 0 stays usable as a real default.
constexpr int NoDefault = 0x7fffffff;

FieldDef MakeField(const char* name, FieldType type, int size, bool required, bool key, int dflt)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = size;
    f.required = required;
    f.inPrimaryKey = key;
    if (dflt != NoDefault)
        f.defaultValue = dflt;
    return f;
}

std::vector<TableInfo> MakeTables()
{
    std::vector<TableInfo> list;
// One column yields two definitions that differ only in the required flag: required for the
// client, notNull for the database.
#define MLR_SCHEMA_CLIENT_FIELD(t, c, name, type, size, notNull, required, key, dflt) \
    info.client.push_back(MakeField(name, FieldType::type, size, required, key, dflt));  \
    info.database.push_back(MakeField(name, FieldType::type, size, notNull, key, dflt));
#define MLR_SCHEMA_TABLE_INFO(t)           \
    {                                      \
        TableInfo info;                    \
        info.table = Table::t;             \
        info.name = QStringLiteral(#t);    \
        MLR_TABLE_##t(MLR_SCHEMA_CLIENT_FIELD) \
        list.push_back(std::move(info));   \
    }
    // The same list expands into enum Table, so the entry at position i describes the table with
    // value i. The indexing in TableName, ClientFields and DatabaseFields depends on this.
    MLR_TABLES(MLR_SCHEMA_TABLE_INFO)
#undef MLR_SCHEMA_TABLE_INFO
#undef MLR_SCHEMA_CLIENT_FIELD
    // The one display label that differs from the column's name.
    for (auto& info : list)
        if (info.table == Table::topics_tags)
            info.client[topics_tags::tagName].displayLabel = QStringLiteral("idtag");
    return list;
}

const std::vector<TableInfo>& Tables()
{
    // Never changed once built, so references handed out by ClientFields and DatabaseFields stay
    // valid between calls.
    static const std::vector<TableInfo> tables = MakeTables();
    return tables;
}

} // namespace

const std::vector<Table>& AllTables()
{
    static const std::vector<Table> all = [] {
        std::vector<Table> v;
        for (const auto& t : Tables())
            v.push_back(t.table);
        return v;
    }();
    return all;
}

QString TableName(Table t) { return Tables()[static_cast<size_t>(t)].name; }

std::optional<Table> FindTable(const QString& name)
{
    for (const auto& t : Tables())
        if (t.name == name)
            return t.table;
    return std::nullopt;
}

const Fields& ClientFields(Table t) { return Tables()[static_cast<size_t>(t)].client; }
const Fields& DatabaseFields(Table t) { return Tables()[static_cast<size_t>(t)].database; }

// Gives the same number as the table's Column enum, since both follow the column order of the
// table's macro: "caption" in topics gives 4. The comparison is case-sensitive.
int ColumnIndex(Table t, const QString& column)
{
    const Fields& f = ClientFields(t);
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i].name == column)
            return static_cast<int>(i);
    return -1;
}

// Positions come in ascending column order: key flags on columns 0 and 2 give {0, 2}.
std::vector<int> KeyColumns(Table t)
{
    std::vector<int> keys;
    const Fields& f = ClientFields(t);
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i].inPrimaryKey)
            keys.push_back(static_cast<int>(i));
    return keys;
}

} // namespace mlr::schema
