#pragma once
// A project service that has only the table operations, in process: the server's own
// table code on one project file, with the real table and delta streams. For tests and
// the client-side benchmark, which measure the client without the library channel.
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/platform/dataset/DataStreams.h"
#include "libs/server/TMlrSvrMigrations.h"
#include "libs/server/TMlrSvrTableData.h"

namespace mlrtest {

// The project service's table operations, in process, on one project file.
class TableOnlyService : public mlr::contract::Iu_Svr_SvcMlr5 {
public:
    explicit TableOnlyService(const QString& path) : m_path(path)
    {
        mlr::sqlite::Database db(path);
        mlr::server::TMlrSvrMigrations::CreateSchema(db);
        projectId = mlr::server::TMlrSvrMigrations::InsertInitialContent(db);
    }
    QString projectId;
    int getDataCalls = 0;

    QByteArray GetData(const QStringList& names, const std::vector<mlr::contract::TableRequestInfo>&) override
    {
        ++getDataCalls;
        mlr::sqlite::Database db(m_path);
        std::vector<mlr::data::TableData> tables;
        for (const QString& n : names)
            tables.push_back(mlr::server::GetTableData(db, n, projectId));
        return mlr::data::WriteTableList(tables);
    }
    QByteArray UpdateData(const QByteArray& d) override
    {
        mlr::sqlite::Database db(m_path);
        return mlr::data::WriteDeltaList(mlr::server::UpdateData(db, mlr::data::ReadDeltaList(d), projectId));
    }
    void _GenerateException() override {}
    bool CloseProject() override { return true; }
    bool CopyProject(const QString&, bool) override { return false; }
    bool DeleteLibraryItemContent(const QString&) override { return false; }
    bool DeleteProject(const QString&) override { return false; }
    QDateTime GetDateTime() override { return {}; }
    QString GetDbVersion() override { return {}; }
    QByteArray GetLibraryItemContent(const QString&) override { return {}; }
    QString GetLibraryItemContentChecksum(const QString&) override { return {}; }
    QStringList GetLibraryItemsWithSameContent(const QString&, const QStringList&) override { return {}; }
    qint64 GetMemoryUsed_FastMM() override { return 0; }
    qint64 GetMemoryUsed_PageFile() override { return 0; }
    QByteArray GetTopicContent(const QString&) override { return {}; }
    mlr::contract::AMlrProjectInfo ListProjects() override { return {}; }
    QStringList MigrateDirectory(const QString&) override { return {}; }
    bool MoveProject(const QString&) override { return false; }
    QString NewProject(const QString&) override { return {}; }
    QString OpenProject(const QString&, bool) override { return projectId; }
    bool SetLibraryItemContent(const QString&, const QByteArray&) override { return false; }
    bool SetTopicContent(const QString&, const QByteArray&) override { return false; }
    bool VacuumProject() override { return false; }

private:
    QString m_path;
};

} // namespace mlrtest
