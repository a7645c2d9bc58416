#pragma once
// The project service of the server library. One instance serves every session, one
// call at a time; its per-client state lives in the caller's session ("ProjectName",
// "ProjectID"); the open databases live in the connection pool it is given.
//
// Opening a project locks it (the lock file), recognises the file by its first bytes,
// connects in exclusive mode and checks the schema version; only then is the session's
// previous project closed, so a refused open leaves that project open as it was.
//
// With no project open, the table and content operations raise "no project is open".
// Table and column names from a client must be the schema's, and every value from a
// client or a file reaches SQL as a bound parameter.
//
// Read-only opening (AllowReadOnlyOpen, for the console build): when the project's folder
// refuses its lock file (EACCES, EROFS, EPERM), OpenProject still takes the exclusive
// flock of the project file, opens SQLite read-only and marks the session read-only;
// every change (UpdateData, the content writes, VacuumProject) is then refused.
//
// Failures: OpenProject raises the contract's exception classes; the other project
// operations raise a plain exception 'context: "message - ClassName"' around what they
// caught (the debug log gets the original under the operation's name).

#include "libs/data/contract/MlrProjectContract.h"

#include <functional>

namespace mlr::sqlite { class Database; }
namespace mlr::rpc { struct Session; }

namespace mlr::server {

class TMlrSvrConnections;

class Tu_Svr_SvcMlr5 : public contract::Iu_Svr_SvcMlr5 {
public:
    explicit Tu_Svr_SvcMlr5(TMlrSvrConnections& connections) : m_connections(connections) {}
    ~Tu_Svr_SvcMlr5() override = default;

    // The rows of the named tables (in the order asked), restricted to the open project
    // except mlrmeta; MaxRecords >= 0 cuts a table to that many rows.
    QByteArray GetData(const QStringList& aTableNameArray,
                       const std::vector<contract::TableRequestInfo>& aTableRequestInfoArray) override;
    // Applies a delta list in one transaction through the server rules; the answer is
    // the delta list with every change's status and final values.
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
    bool SetTopicContents(const QStringList& aTopicIds, const std::vector<QByteArray>& aTopicContents) override;
    std::vector<QByteArray> GetTopicContents(const QStringList& aTopicIds) override;
    bool VacuumProject() override;
    bool AllowReadOnlyOpen(bool anAllow) override;
    bool IsProjectReadOnly() override;

    // The session's "ProjectName" (empty when none).
    QString SessionGetProjectName() const;
    QString SessionGetProjectId() const;
    // Closes the session's project (for a session that ends): its connection and its
    // locks go when no other session has the project open. Never raises.
    void CloseSessionProject(rpc::Session& session) noexcept;

private:
    void SessionSetProject(const QString& name, const QString& id, bool readOnly = false);
    bool SessionAllowsReadOnly() const;
    // The open project's connection; raises "no project is open" without one.
    sqlite::Database& ProjectConnection();
    // The same for a change: also raises when the project is open read-only.
    sqlite::Database& WritableProjectConnection();
    // Closes the session's project (connection, then lock) and clears the session.
    void DoCloseProject();
    QString DoOpenProject(const QString& aProjectName, bool doApplyMigration);
    bool DoCopyProject(const QString& aNewProjectName, bool OpenNewOne);
    bool DoDeleteProject(const QString& aProjectName);
    QByteArray ReadContent(const QString& sql, const QString& id);
    // The stored size of that content (0 for none), without reading it.
    qint64 ContentBytes(const QString& sql, const QString& id);
    void WriteContent(const QString& sql, const QString& id, const QByteArray& content);

    TMlrSvrConnections& m_connections;
};

} // namespace mlr::server
