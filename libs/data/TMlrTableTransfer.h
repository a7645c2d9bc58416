#pragma once
// Moving client tables through the project service: the rows of several tables in one
// request, and every delta of a save in one update.
#include "libs/platform/dataset/DataTypes.h"

#include <QStringList>
#include <vector>

namespace mlr::contract { class Iu_Svr_SvcMlr5; }

// The rows of the named tables, in the order asked; raises when the answer lacks one.
std::vector<mlr::data::TableData> FetchTables(mlr::contract::Iu_Svr_SvcMlr5& service, const QStringList& tableNames);
// The server's answer to the deltas, one per delta in the same order.
std::vector<mlr::data::Delta> UpdateTables(mlr::contract::Iu_Svr_SvcMlr5& service, const std::vector<mlr::data::Delta>& deltas);
