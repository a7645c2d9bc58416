#pragma once
// The project tables as the program and the server library see them: names, columns in
// file-format order, and typed access to the columns of one row.
//
// Everything here comes from MlrSchemaTables.def, the one description of the columns.
// For a table T there are:
//   mlr::schema::T::Column   the column positions (mlr::schema::topics::caption == 4)
//   IT                       typed access to a row: for each column c
//                              Get<c>Value(), Set<c>Value(v), Get<c>IsNull(), Set<c>IsNull(flag)
//                            (a binary column has no value write); a null column reads as an
//                            empty text, 0, an invalid date-time or empty bytes.
// IT works on whatever row its IRowAccess gives: the current row of an in-memory table
// (client rules) or the new values of a delta change (server rules).

#include "libs/data/schema/MlrSchemaTables.def"
#include "libs/platform/dataset/DataTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace mlr::schema {

enum class Table {
#define MLR_SCHEMA_TABLE_ENUM(t) t,
    MLR_TABLES(MLR_SCHEMA_TABLE_ENUM)
#undef MLR_SCHEMA_TABLE_ENUM
};

constexpr int TableCount = 19;

// Tables in creation order.
const std::vector<Table>& AllTables();
QString TableName(Table t);
std::optional<Table> FindTable(const QString& name); // exact name
// The columns with the client's flags: required columns as the client checks them,
// defaults given to new rows, display labels.
const mlr::data::Fields& ClientFields(Table t);
// The columns as the database declares them: NOT NULL as required.
const mlr::data::Fields& DatabaseFields(Table t);
// Position of a column by exact name, -1 for none.
int ColumnIndex(Table t, const QString& column);
// The primary-key columns' positions.
std::vector<int> KeyColumns(Table t);

#define MLR_SCHEMA_COLUMN_ENUM(t, c, ...) c,
#define MLR_SCHEMA_TABLE_NS(t)                   \
    namespace t {                                \
    enum Column { MLR_TABLE_##t(MLR_SCHEMA_COLUMN_ENUM) ColumnCount }; \
    }
MLR_TABLES(MLR_SCHEMA_TABLE_NS)
#undef MLR_SCHEMA_TABLE_NS
#undef MLR_SCHEMA_COLUMN_ENUM

} // namespace mlr::schema

// Access to the columns of one row by position.
class IRowAccess {
public:
    virtual ~IRowAccess() = default;
    virtual QVariant GetColumnValue(int column) const = 0;
    virtual void SetColumnValue(int column, const QVariant& value) = 0;
};

namespace mlr::schema::detail {
template <mlr::data::FieldType> struct CppType;
template <> struct CppType<mlr::data::FieldType::String> { using type = QString; static QString From(const QVariant& v) { return v.toString(); } };
template <> struct CppType<mlr::data::FieldType::Memo> { using type = QString; static QString From(const QVariant& v) { return v.toString(); } };
template <> struct CppType<mlr::data::FieldType::Integer> { using type = int; static int From(const QVariant& v) { return v.toInt(); } };
template <> struct CppType<mlr::data::FieldType::SmallInt> { using type = qint8; static qint8 From(const QVariant& v) { return static_cast<qint8>(v.toInt()); } };
template <> struct CppType<mlr::data::FieldType::DateTime> { using type = QDateTime; static QDateTime From(const QVariant& v) { return v.toDateTime(); } };
template <> struct CppType<mlr::data::FieldType::Blob> { using type = QByteArray; static QByteArray From(const QVariant& v) { return v.toByteArray(); } };
template <mlr::data::FieldType T> using Cpp = typename CppType<T>::type;
// A binary column has no value write.
template <mlr::data::FieldType T> constexpr bool Writable = T != mlr::data::FieldType::Blob;
} // namespace mlr::schema::detail

#define MLR_SCHEMA_TYPED_OPS(t, c, name, type, ...)                                                                   \
    mlr::schema::detail::Cpp<mlr::data::FieldType::type> Get##c##Value() const                                 \
    {                                                                                                          \
        return mlr::schema::detail::CppType<mlr::data::FieldType::type>::From(GetColumnValue(mlr::schema::t::c)); \
    }                                                                                                          \
    template <bool W = mlr::schema::detail::Writable<mlr::data::FieldType::type>, std::enable_if_t<W, int> = 0> \
    void Set##c##Value(const mlr::schema::detail::Cpp<mlr::data::FieldType::type>& v)                          \
    {                                                                                                          \
        SetColumnValue(mlr::schema::t::c, QVariant::fromValue(v));                                             \
    }                                                                                                          \
    bool Get##c##IsNull() const { return !GetColumnValue(mlr::schema::t::c).isValid(); }                       \
    void Set##c##IsNull(bool isNull)                                                                           \
    {                                                                                                          \
        if (isNull)                                                                                            \
            SetColumnValue(mlr::schema::t::c, QVariant());                                                     \
    }

#define MLR_SCHEMA_TYPED_INTERFACE(t)                   \
    class I##t : public virtual IRowAccess {            \
    public:                                             \
        MLR_TABLE_##t(MLR_SCHEMA_TYPED_OPS)             \
    };
MLR_TABLES(MLR_SCHEMA_TYPED_INTERFACE)
#undef MLR_SCHEMA_TYPED_INTERFACE
