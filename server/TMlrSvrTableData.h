#pragma once
// The table operations of the project service: the rows of one table of the open project
// for the client, and the client's deltas applied to the file.
//
// Table and column names come from the client: only those of the project schema are
// accepted, and every value reaches SQL as a bound parameter.
//
// UpdateData applies every delta of a call in one transaction. Each change first passes
// the table's server rules (which may correct it or skip it), then becomes an INSERT, or
// an UPDATE / DELETE that locates its row by the old values of the key columns. A change
// that violates a constraint, or an update or delete that finds no row, fails; when any
// change fails nothing is written: the failed changes come back with their message, the
// others as still pending. When all succeed every change comes back resolved with the row
// as written (what the rules set included), so the client can take those values over.

#include "data/schema/MlrSchema.h"
#include "platform/sqlite/SqliteDatabase.h"

#include <vector>

namespace mlr::server {

// The rows of the table; every table but mlrmeta only with the project's rows.
mlr::data::TableData GetTableData(mlr::sqlite::Database& db, const QString& tableName, const QString& projectId);

std::vector<mlr::data::Delta> UpdateData(mlr::sqlite::Database& db, std::vector<mlr::data::Delta> deltas,
                                         const QString& projectId);

} // namespace mlr::server
