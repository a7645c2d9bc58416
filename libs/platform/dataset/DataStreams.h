#pragma once
// Binary streams of table data and deltas, as they travel between the program and the
// project server. All integers are little-endian.
//
//   text      = u32 byte count, UTF-8 bytes
//   bytes     = u32 byte count, bytes
//   field     = text name, u8 type (FieldType), i32 size, u8 flags (1 required,
//               2 primary key), text display label, u8 has-default, [value default]
//   fields    = u16 count, field...
//   value     = by column type: String/Memo text; Integer i32; SmallInt i8; LargeInt i64;
//               Boolean u8; Float f64 (IEEE bits as u64); DateTime i64 milliseconds
//               since 1970-01-01 00:00 UTC; Blob bytes
//   row       = null map (ceil(columns / 8) bytes; column i is null when bit i % 8 of
//               byte i / 8 is set, bit 0 the lowest), then the value of every column that
//               is not null, in column order
//
//   table data = "MLTD", u8 version 1, text table name, fields, u32 row count, row...
//   delta      = "MLDL", u8 version 1, text table name, fields, u32 change count, change...
//   change     = u64 record id, u8 kind (1 insert, 2 update, 3 delete), u8 status
//                (0 pending, 1 resolved, 2 failed), text message, u8 has-old, [row old],
//                u8 has-new, [row new]
//
//   table list = "MLTL", u8 version 1, u32 count, bytes (table data)...
//   delta list = "MLDS", u8 version 1, u32 count, bytes (delta)...
//
// libs/platform/rpc/WIRE-FORMAT.md describes these streams for clients of the project server,
// with examples.
//
// Decoding checks every length against what remains and refuses unknown types, so a
// damaged or hostile stream gives an EDataError and never reads past its end.

#include "libs/platform/dataset/DataTypes.h"
#include <QByteArray>

namespace mlr::data {

// How DateTime values are read: as Qt local time (what the program works with), or as UTC
// QDateTimes of the same instant, which cost no local-time conversion: a reader that only
// stores them (the project server) does not depend on its host's time zone settings.
enum class DateTimeSpec : uint8_t { LocalTime, Utc };

QByteArray WriteTableData(const TableData& data);
TableData ReadTableData(const QByteArray& bytes, DateTimeSpec dates = DateTimeSpec::LocalTime);

QByteArray WriteDelta(const Delta& delta);
Delta ReadDelta(const QByteArray& bytes, DateTimeSpec dates = DateTimeSpec::LocalTime);

// Several tables or deltas in one message (the rows of a project's tables, one save).
QByteArray WriteTableList(const std::vector<TableData>& tables);
std::vector<TableData> ReadTableList(const QByteArray& bytes, DateTimeSpec dates = DateTimeSpec::LocalTime);
QByteArray WriteDeltaList(const std::vector<Delta>& deltas);
std::vector<Delta> ReadDeltaList(const QByteArray& bytes, DateTimeSpec dates = DateTimeSpec::LocalTime);

} // namespace mlr::data
