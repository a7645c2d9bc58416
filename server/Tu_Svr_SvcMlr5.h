#pragma once
// The project service of the server library. One instance serves every session, one
// call at a time; its per-client state lives in the caller's session ("ProjectName",
// "ProjectID").
//
// This stage answers the operations that need no open project (ListProjects,
// GetDateTime, GetDbVersion, the memory figures, _GenerateException); the project and
// content operations answer with an error naming the operation until they are built.

#include "data/contract/u_Svr_LibMlr5.h"

namespace mlr::server {

class Tu_Svr_SvcMlr5 : public contract::Iu_Svr_SvcMlr5 {
public:
    Tu_Svr_SvcMlr5() = default;
    ~Tu_Svr_SvcMlr5() override = default;

    QByteArray GetData(const QStringList& aTableNameArray,
                       const std::vector<contract::TableRequestInfo>& aTableRequestInfoArray) override;
    QByteArray UpdateData(const QByteArray& aDelta) override;
    void _GenerateException() override;
    bool CloseProject() override;
    bool CopyProject(const QString& aNewProjectName, bool OpenNewOne) override;
    bool DeleteLibraryItemContent(const QString& anItemId) override;
    bool DeleteProject(const QString& aProjectName) override;
    QDateTime GetDateTime() override;
    QString GetDbVersion() override;
    QByteArray GetLibraryItemContent(const QString& anItemId) override;
    QString GetLibraryItemContentChecksum(const QString& anItemId) override;
    QStringList GetLibraryItemsWithSameContent(const QString& anItemId, const QStringList& anExclustionList) override;
    qint64 GetMemoryUsed_FastMM() override;
    qint64 GetMemoryUsed_PageFile() override;
    QByteArray GetTopicContent(const QString& aTopicId) override;
    contract::AMlrProjectInfo ListProjects() override;
    QStringList MigrateDirectory(const QString& aDirectory) override;
    bool MoveProject(const QString& aNewProjectName) override;
    QString NewProject(const QString& aProjectName) override;
    QString OpenProject(const QString& aProjectName, bool doApplyMigration) override;
    bool SetLibraryItemContent(const QString& anItemId, const QByteArray& anItemContent) override;
    bool SetTopicContent(const QString& aTopicId, const QByteArray& aTopicContent) override;
    bool VacuumProject() override;
};

} // namespace mlr::server
