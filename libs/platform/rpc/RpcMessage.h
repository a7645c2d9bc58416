#pragma once
// Messages of our remote-procedure layer: a request names a library, an interface and an
// operation and carries typed, named parameters; a response carries the result and out
// parameters by name; an exception answer carries the exception's class name, message
// and fields. libs/platform/rpc/WIRE-FORMAT.md gives the byte layout; RpcCodec.h encodes it.

#include "libs/common/MlrException.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <vector>

namespace mlr::rpc {

// A malformed or unexpected message, or a value read as the wrong type.
MLR_DECLARE_EXCEPTION(ERpcMessageError, mlr::Exception);
// The answer would be larger than a message can carry: the caller asks for less at a time.
MLR_DECLARE_EXCEPTION(ERpcAnswerTooLarge, mlr::Exception);

enum class ValueType : uint8_t {
    Null = 0,
    Boolean = 1,
    Integer = 2,     // signed 32-bit
    Int64 = 3,       // signed 64-bit
    Double = 4,      // IEEE 754 binary64
    DateTime = 5,    // binary64: days since 1899-12-30, time of day as the fraction
    WideString = 6,  // text (UTF-8 on the wire)
    Utf8String = 7,  // bytes that hold UTF-8 text
    Binary = 8,      // bytes
    Guid = 9,        // 16 bytes
    Array = 10,      // element type name and items
    Struct = 11,     // type name and named fields
};

QString ValueTypeName(ValueType type);

struct Field;

class Value {
public:
    Value() = default;  // Null
    static Value Boolean(bool v);
    static Value Integer(int32_t v);
    static Value Int64(int64_t v);
    static Value Double(double v);
    static Value DateTime(double days);
    static Value DateTime(const QDateTime& v);  // invalid gives Null
    static Value WideString(const QString& v);
    static Value Utf8String(const QByteArray& v);
    static Value Binary(const QByteArray& v);
    static Value Guid(const QUuid& v);
    static Value Array(const QString& elementType, std::vector<Value> items);
    // A StringArray: an array of Utf8String items.
    static Value StringArray(const QStringList& items);
    static Value Struct(const QString& typeName, std::vector<Field> fields);

    ValueType Type() const { return m_type; }
    bool IsNull() const { return m_type == ValueType::Null; }

    // Typed readers: each raises ERpcMessageError when the value has another type.
    // (An Integer reads as Int64, a Utf8String as text, an Integer or Double as double.)
    bool AsBool() const;
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    double AsDateTimeDays() const;
    QDateTime AsDateTime() const;  // local time
    QString AsString() const;      // WideString or Utf8String
    QByteArray AsUtf8() const;     // Utf8String or WideString, as UTF-8 bytes
    QByteArray AsBinary() const;   // Null reads as an empty block
    QUuid AsGuid() const;
    QStringList AsStringList() const;  // an array of strings; Null reads as empty

    // Arrays and structures.
    const QString& TypeName() const { return m_typeName; }  // element type or structure type
    const std::vector<Value>& Items() const;
    const std::vector<Field>& Fields() const;
    // A structure field by name (exact); nullptr when absent.
    const Value* FindField(const QString& name) const;
    // A structure field that must exist.
    const Value& FieldValue(const QString& name) const;

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

private:
    void Expect(ValueType t) const;
    ValueType m_type = ValueType::Null;
    bool m_bool = false;
    int64_t m_int = 0;
    double m_double = 0.0;
    QString m_text;
    QByteArray m_bytes;
    QUuid m_guid;
    QString m_typeName;
    std::vector<Value> m_items;
    std::vector<Field> m_fields;
};

struct Field {
    QString name;
    Value value;
    bool operator==(const Field& o) const { return name == o.name && value == o.value; }
};

enum class MessageKind : uint8_t { Request = 1, Response = 2, Exception = 3, Event = 4 };

struct Message {
    MessageKind kind = MessageKind::Request;
    QUuid clientId;      // the caller's client id; its session on the server
    QString library;     // "u_Svr_LibMlr5"
    QString interface;   // "u_Svr_SvcMlr5"
    QString name;        // operation; operation + "Response"; exception class; event name
    QString exceptionMessage;  // exception answers only
    std::vector<Field> params; // parameters, result and out parameters, exception fields

    void Add(const QString& paramName, Value value) { params.push_back({paramName, std::move(value)}); }
    const Value* Find(const QString& paramName) const;
    // A parameter that must be there; raises ERpcMessageError naming it when it is not.
    const Value& Get(const QString& paramName) const;
};

} // namespace mlr::rpc
