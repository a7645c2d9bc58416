/*
 * Sends a table fetch or a set of deltas through the project service and raises when the answer
 * does not line up with the request, so callers can pair answers with requests by index.
 */
#include "libs/data/TMlrTableTransfer.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/platform/dataset/DataError.h"
#include "libs/platform/dataset/DataStreams.h"

std::vector<mlr::data::TableData> FetchTables(mlr::contract::Iu_Svr_SvcMlr5& service, const QStringList& tableNames)
{
    // One default request info goes with each name, so both lists have the same length.
    std::vector<mlr::contract::TableRequestInfo> infos(static_cast<size_t>(tableNames.size()));
    std::vector<mlr::data::TableData> tables = mlr::data::ReadTableList(service.GetData(tableNames, infos));
    if (tables.size() != static_cast<size_t>(tableNames.size()))
        throw mlr::data::EDataError(QStringLiteral("The server sent %1 tables for %2").arg(tables.size()).arg(tableNames.size()));
    // The count alone does not prove the order: asked for topics and builds, an answer of builds
    // and topics has two tables, yet raises at i = 0.
    for (qsizetype i = 0; i < tableNames.size(); ++i)
        if (tables[static_cast<size_t>(i)].tableName != tableNames[i])
            throw mlr::data::EDataError(QStringLiteral("The server sent table \"%1\" for \"%2\"")
                                            .arg(tables[static_cast<size_t>(i)].tableName, tableNames[i]));
    return tables;
}

std::vector<mlr::data::Delta> UpdateTables(mlr::contract::Iu_Svr_SvcMlr5& service, const std::vector<mlr::data::Delta>& deltas)
{
    std::vector<mlr::data::Delta> answer = mlr::data::ReadDeltaList(service.UpdateData(mlr::data::WriteDeltaList(deltas)));
    if (answer.size() != deltas.size())
        throw mlr::data::EDataError(QStringLiteral("The server answered %1 of %2 deltas").arg(answer.size()).arg(deltas.size()));
    return answer;
}
