#pragma once
// The table operations of the project service: the rows of one table of the open project
// for the client, and the client's deltas applied to the file.
//
// Table and column names come from the client: only those of the project schema are
// accepted, and every value reaches SQL as a bound parameter.
//
// GetTableData gives DATETIME values as UTC QDateTimes (the instant, which is all the
// stream carries), converted without depending on the host's TZ.
//
// UpdateData applies every delta of a call in one transaction. Each change first passes
// the table's server rules (which may correct it or skip it), then becomes an INSERT, or
// an UPDATE / DELETE that locates its row by the old values of the key columns. A delta
// may carry only some of its table's columns (every key column among them): an update
// leaves the columns it lacks as stored (the rules see the stored values), an insert
// leaves them to the columns' defaults. A delta whose table is unknown, or with a column
// the table lacks, declared with another type than the table's, or named twice, or
// without a key column, is refused: each of its changes fails with that message. A change
// that violates a constraint, or an update or delete that finds no row, fails too; when
// any change fails nothing is written: the failed changes come back with their message,
// the others as still pending. When all succeed every change comes back resolved with the
// row as written (what the rules set included, in the delta's columns), so the client can
// take those values over. UpdateData raises only when the database itself fails.

#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/sqlite/SqliteDatabase.h"

#include <vector>

namespace mlr::server {

// The rows of the table; every table but mlrmeta only with the project's rows.
mlr::data::TableData GetTableData(mlr::sqlite::Database& db, const QString& tableName, const QString& projectId);
// At least the bytes GetTableData's rows take in a table-data stream (their texts and
// blobs, at most `maxRecords` rows, -1: all), counted by the database without reading a
// row: an answer too large to send is refused before it is built.
qint64 TableDataBytes(mlr::sqlite::Database& db, const QString& tableName, const QString& projectId, int maxRecords);
// At least what TableDataBytes counts for all of these tables together (each named once),
// from the database's size and the tables' declarations, without reading a row: an answer
// that can't pass the limit needs no count. -1 when the file doesn't bound them (a table
// the schema lacks, a counted column with a default a short row reads without storing it).
qint64 TableDataBytesBound(mlr::sqlite::Database& db, const QStringList& tableNames);

std::vector<mlr::data::Delta> UpdateData(mlr::sqlite::Database& db, std::vector<mlr::data::Delta> deltas,
                                         const QString& projectId);

} // namespace mlr::server
