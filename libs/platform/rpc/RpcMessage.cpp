/*
 * Implements the typed values that messages carry and the lookup of parameters by name. A Value
 * keeps its type beside separate storage members, and some types share one: both integer types use
 * m_int, Double and DateTime m_double, Utf8String and Binary m_bytes. The static makers set type
 * and storage together, and the readers check the type before touching the storage, so a mismatch
 * raises ERpcMessageError instead of giving a default. Lookups hand out pointers and references
 * into the value or message, which must outlive them.
 */
#include "libs/platform/rpc/RpcMessage.h"

#include "libs/common/MlrDayCount.h"

#include <cmath>

namespace mlr::rpc {

// A number outside the enum still gives usable text, such as "type 12", for error messages.
QString ValueTypeName(ValueType type)
{
    switch (type) {
    case ValueType::Null: return QStringLiteral("Null");
    case ValueType::Boolean: return QStringLiteral("Boolean");
    case ValueType::Integer: return QStringLiteral("Integer");
    case ValueType::Int64: return QStringLiteral("Int64");
    case ValueType::Double: return QStringLiteral("Double");
    case ValueType::DateTime: return QStringLiteral("DateTime");
    case ValueType::WideString: return QStringLiteral("WideString");
    case ValueType::Utf8String: return QStringLiteral("Utf8String");
    case ValueType::Binary: return QStringLiteral("Binary");
    case ValueType::Guid: return QStringLiteral("Guid");
    case ValueType::Array: return QStringLiteral("Array");
    case ValueType::Struct: return QStringLiteral("Struct");
    }
    return QStringLiteral("type %1").arg(static_cast<int>(type));
}

// --- Value ------------------------------------------------------------------------------

Value Value::Boolean(bool v)
{
    Value r;
    r.m_type = ValueType::Boolean;
    r.m_bool = v;
    return r;
}

Value Value::Integer(int32_t v)
{
    Value r;
    r.m_type = ValueType::Integer;
    r.m_int = v;
    return r;
}

Value Value::Int64(int64_t v)
{
    Value r;
    r.m_type = ValueType::Int64;
    r.m_int = v;
    return r;
}

Value Value::Double(double v)
{
    Value r;
    r.m_type = ValueType::Double;
    r.m_double = v;
    return r;
}

// 1.5 days means noon on 1899-12-31, counting from the base date 1899-12-30.
Value Value::DateTime(double days)
{
    Value r;
    r.m_type = ValueType::DateTime;
    r.m_double = days;
    return r;
}

Value Value::DateTime(const QDateTime& v)
{
    // AsDateTime turns the Null back into an invalid QDateTime, so "no date" survives the round
    // trip.
    return v.isValid() ? DateTime(mlr::DateTimeToDays(v)) : Value();
}

Value Value::WideString(const QString& v)
{
    Value r;
    r.m_type = ValueType::WideString;
    r.m_text = v;
    return r;
}

// The bytes are kept as given, with no check that they are valid UTF-8.
Value Value::Utf8String(const QByteArray& v)
{
    Value r;
    r.m_type = ValueType::Utf8String;
    r.m_bytes = v;
    return r;
}

Value Value::Binary(const QByteArray& v)
{
    Value r;
    r.m_type = ValueType::Binary;
    r.m_bytes = v;
    return r;
}

Value Value::Guid(const QUuid& v)
{
    Value r;
    r.m_type = ValueType::Guid;
    r.m_guid = v;
    return r;
}

// The items aren't compared with elementType; keeping the two consistent is up to the caller.
Value Value::Array(const QString& elementType, std::vector<Value> items)
{
    Value r;
    r.m_type = ValueType::Array;
    r.m_typeName = elementType;
    r.m_items = std::move(items);
    return r;
}

Value Value::StringArray(const QStringList& items)
{
    std::vector<Value> v;
    v.reserve(items.size());
    for (const QString& s : items)
        v.push_back(Utf8String(s.toUtf8()));
    return Array(QStringLiteral("Utf8String"), std::move(v));
}

Value Value::Struct(const QString& typeName, std::vector<Field> fields)
{
    Value r;
    r.m_type = ValueType::Struct;
    r.m_typeName = typeName;
    r.m_fields = std::move(fields);
    return r;
}

void Value::Expect(ValueType t) const
{
    if (m_type != t)
        throw ERpcMessageError(
            QStringLiteral("Expected a value of type %1, got %2").arg(ValueTypeName(t), ValueTypeName(m_type)));
}

bool Value::AsBool() const
{
    Expect(ValueType::Boolean);
    return m_bool;
}

// Int64 is refused even when its number would fit. The cast loses nothing, because an Integer is
// made from an int32_t.
int32_t Value::AsInteger() const
{
    Expect(ValueType::Integer);
    return static_cast<int32_t>(m_int);
}

int64_t Value::AsInt64() const
{
    if (m_type == ValueType::Integer)
        return m_int;
    Expect(ValueType::Int64);
    return m_int;
}

double Value::AsDouble() const
{
    // Integers beyond 2^53 may be rounded: 9007199254740993 reads as 9007199254740992. A DateTime
    // is refused although it shares the storage.
    if (m_type == ValueType::Integer || m_type == ValueType::Int64)
        return static_cast<double>(m_int);
    Expect(ValueType::Double);
    return m_double;
}

double Value::AsDateTimeDays() const
{
    Expect(ValueType::DateTime);
    return m_double;
}

QDateTime Value::AsDateTime() const
{
    if (m_type == ValueType::Null)
        return QDateTime();
    return mlr::DaysToDateTime(AsDateTimeDays());
}

QString Value::AsString() const
{
    // Invalid UTF-8 comes out as replacement characters here, while AsUtf8 returns the same bytes
    // untouched.
    if (m_type == ValueType::Utf8String)
        return QString::fromUtf8(m_bytes);
    Expect(ValueType::WideString);
    return m_text;
}

QByteArray Value::AsUtf8() const
{
    if (m_type == ValueType::WideString)
        return m_text.toUtf8();
    Expect(ValueType::Utf8String);
    return m_bytes;
}

QByteArray Value::AsBinary() const
{
    if (m_type == ValueType::Null)
        return QByteArray();
    Expect(ValueType::Binary);
    return m_bytes;
}

QUuid Value::AsGuid() const
{
    Expect(ValueType::Guid);
    return m_guid;
}

QStringList Value::AsStringList() const
{
    QStringList out;
    if (m_type == ValueType::Null)
        return out;
    // Goes by the items and not by the array's type name, so WideString and Utf8String items may
    // be mixed. Any other item, a Null included, raises an error.
    for (const Value& v : Items())
        out << v.AsString();
    return out;
}

const std::vector<Value>& Value::Items() const
{
    Expect(ValueType::Array);
    return m_items;
}

const std::vector<Field>& Value::Fields() const
{
    Expect(ValueType::Struct);
    return m_fields;
}

// Returns the first field with exactly this name; later duplicates can't be reached this way. On a
// value that isn't a structure it raises an error through Fields() rather than returning nullptr.
const Value* Value::FindField(const QString& name) const
{
    for (const Field& f : Fields())
        if (f.name == name)
            return &f.value;
    return nullptr;
}

const Value& Value::FieldValue(const QString& name) const
{
    if (const Value* v = FindField(name))
        return *v;
    throw ERpcMessageError(QStringLiteral("The structure %1 has no field \"%2\"").arg(m_typeName, name));
}

bool Value::operator==(const Value& o) const
{
    // Types must match exactly: Integer 5 differs from Int64 5, and a WideString from a Utf8String
    // with the same text, though the readers convert between them.
    if (m_type != o.m_type)
        return false;
    switch (m_type) {
    case ValueType::Null: return true;
    case ValueType::Boolean: return m_bool == o.m_bool;
    case ValueType::Integer:
    case ValueType::Int64: return m_int == o.m_int;
    // NaN counts as equal to NaN here, unlike in plain comparison, so a value holding one still
    // equals its decoded copy.
    case ValueType::Double:
    case ValueType::DateTime: return m_double == o.m_double || (std::isnan(m_double) && std::isnan(o.m_double));
    case ValueType::WideString: return m_text == o.m_text;
    case ValueType::Utf8String:
    case ValueType::Binary: return m_bytes == o.m_bytes;
    case ValueType::Guid: return m_guid == o.m_guid;
    // Compares items recursively and in order; for structures, the order of fields counts too.
    case ValueType::Array: return m_typeName == o.m_typeName && m_items == o.m_items;
    case ValueType::Struct: return m_typeName == o.m_typeName && m_fields == o.m_fields;
    }
    return false;
}

// --- Message ----------------------------------------------------------------------------

const Value* Message::Find(const QString& paramName) const
{
    for (const Field& f : params)
        if (f.name == paramName)
            return &f.value;
    return nullptr;
}

// The reference points into params, so a later Add may move the elements and leave it dangling.
const Value& Message::Get(const QString& paramName) const
{
    if (const Value* v = Find(paramName))
        return *v;
    throw ERpcMessageError(QStringLiteral("The message %1 has no parameter \"%2\"").arg(name, paramName));
}

} // namespace mlr::rpc
