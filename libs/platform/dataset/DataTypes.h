#pragma once
// Column definitions, rows, changes and filters shared by the in-memory tables, the data
// streams and the project server's delta processor.
//
// A value is a QVariant; an invalid QVariant is null. Values are kept in their column's
// type: String/Memo as QString, Integer/SmallInt/LargeInt as int / qint8 / qint64 held in
// a qlonglong-compatible QVariant, Boolean as bool, Float as double, DateTime as QDateTime
// (local time; the project server keeps them as UTC QDateTimes of the same instant, see
// DataStreams.h), Blob as QByteArray.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <cstdint>
#include <vector>

namespace mlr::data {

enum class FieldType : uint8_t {
    String = 1,   // wide text of at most size characters (size is metadata, not enforced)
    Memo = 2,     // wide text without limit
    Integer = 3,  // 32-bit signed
    SmallInt = 4, // 8-bit signed
    DateTime = 5,
    Blob = 6,
    Boolean = 7,
    Float = 8,
    LargeInt = 9, // 64-bit signed
};

QString FieldTypeName(FieldType t);

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;
    bool required = false;     // a row is not accepted while this column is null
    bool inPrimaryKey = false;
    QVariant defaultValue;     // given to new rows whose column is still null
    QString displayLabel;      // empty: the name
    QString businessRulesId;   // column rules (change hooks) by id

    QString Label() const { return displayLabel.isEmpty() ? name : displayLabel; }
};

using Fields = std::vector<FieldDef>;
using Row = QVector<QVariant>;

// Index of the named column (names compared without regard to case), -1 for none.
int FindField(const Fields& fields, const QString& name);

// Converts a value to the column type; an invalid value stays null. Raises
// mlr::data::EDataError when the value cannot be held by the column.
QVariant Coerce(const QVariant& value, FieldType type, const QString& fieldName);

// Values compared as the table compares them (sorting, locating): nulls first.
int CompareValues(const QVariant& a, const QVariant& b, bool caseInsensitive = false);
bool SameValue(const QVariant& a, const QVariant& b);

enum class ChangeType : uint8_t { Insert = 1, Update = 2, Delete = 3 };
enum class ChangeStatus : uint8_t { Pending = 0, Resolved = 1, Failed = 2 };

// One change of a delta. Old values are those the row had when it was loaded (or last
// merged); new values are the row as it is now. Deletes carry old values only, inserts
// new values only.
struct Change {
    uint64_t recId = 0;
    ChangeType type = ChangeType::Update;
    Row oldValues;
    Row newValues;
    ChangeStatus status = ChangeStatus::Pending;
    QString message;
};

struct Delta {
    QString tableName;
    Fields fields;
    std::vector<Change> changes;
};

struct TableData {
    QString tableName;
    Fields fields;
    std::vector<Row> rows;
};

// A filter is structured data, never text assembled from values: an OR of AND groups of
// column conditions.
struct Condition {
    enum Op : uint8_t { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, IsNull, NotNull, StartsWith, Contains };
    QString field;
    Op op = Equal;
    QVariant value;
    bool caseInsensitive = false;
};

class Filter {
public:
    Filter() = default;
    static Filter Where(const QString& field, const QVariant& value, bool caseInsensitive = false);
    Filter& And(const Condition& c);
    Filter& And(const QString& field, const QVariant& value, bool caseInsensitive = false);
    Filter& Or(const Filter& other);

    bool IsEmpty() const { return m_groups.empty(); }
    // A readable form: idtopic = "A1B2", with conditions joined by and / or.
    QString ToText() const;
    // Reads the small text form  field = "value" [and field = "value"]...  (also <>, and
    // values in single quotes or bare numbers); raises EDataError on anything else.
    static Filter Parse(const QString& text);

    bool operator==(const Filter& o) const;
    bool operator!=(const Filter& o) const { return !(*this == o); }

private:
    friend class BoundFilter;
    std::vector<std::vector<Condition>> m_groups;
};

// A filter matched against rows of a table, its columns looked up once in the table's
// fields for all the rows it sees. The filter must outlive it.
class BoundFilter {
public:
    BoundFilter(const Filter& filter, const Fields& fields);
    bool Matches(const Row& row) const;

private:
    struct Bound {
        const Condition* condition;
        int column; // -1: no such column
    };
    std::vector<std::vector<Bound>> m_groups;
};

} // namespace mlr::data
