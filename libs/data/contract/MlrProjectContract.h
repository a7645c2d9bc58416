#pragma once
// The client/server contract between the program and the project server library: the
// project service u_Svr_SvcMlr5 and the login service u_Svr_SvcLogin, their structures,
// the seven exception classes and the DataUpdateEvent sink; the client proxies and the
// server invokers that move them through our remote-procedure layer (libs/platform/rpc).
//
// Operation and parameter names are part of the wire contract and are spelled as the
// contract has them (anExclustionList included). Of the inherited table operations only
// GetData and UpdateData exist: nothing lets a client send SQL text or commands.
//
// QtCore only: both deliverables link it.

#include "libs/common/MlrException.h"
#include "libs/platform/rpc/RpcClient.h"
#include "libs/platform/rpc/RpcServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace mlr::contract {

inline const QString LibraryName = QStringLiteral("u_Svr_LibMlr5");
inline const QString SvcMlr5Name = QStringLiteral("u_Svr_SvcMlr5");
inline const QString SvcLoginName = QStringLiteral("u_Svr_SvcLogin");
inline const QString DataUpdateEventName = QStringLiteral("DataUpdateEvent");

// --- exceptions -------------------------------------------------------------------------

MLR_DECLARE_EXCEPTION(EMlrServerException, mlr::Exception);
MLR_DECLARE_EXCEPTION(EMlrProjectNeedsMigrationException, EMlrServerException);
MLR_DECLARE_EXCEPTION(EMlrProjectIsTooNewException, EMlrServerException);
MLR_DECLARE_EXCEPTION(EMlrProjectIsLockedException, EMlrServerException);
MLR_DECLARE_EXCEPTION(EMlrProjectFormatIsUnknownException, EMlrServerException);
MLR_DECLARE_EXCEPTION(EMlrProjectFileDoesntExistException, EMlrServerException);

class EMlrProjectIsTooOldException : public EMlrServerException, public rpc::IRpcExceptionFields {
public:
    EMlrProjectIsTooOldException(QString anExceptionMessage, int aVersionToUseToMigrate)
        : EMlrServerException(std::move(anExceptionMessage)), m_version(aVersionToUseToMigrate) {}
    QString ClassName() const override { return QStringLiteral("EMlrProjectIsTooOldException"); }
    // The major version of the program that can convert the file.
    int VersionToUseToMigrate() const { return m_version; }
    std::vector<rpc::Field> RpcFields() const override;

private:
    int m_version;
};

// Raises each contract exception class from an exception answer.
const rpc::ExceptionRegistry& ContractExceptions();

// --- structures -------------------------------------------------------------------------

struct SMlrProjectInfo {
    QString FileName;
    rpc::Value ToValue() const;
    static SMlrProjectInfo FromValue(const rpc::Value& v);
    bool operator==(const SMlrProjectInfo&) const = default;
};
using AMlrProjectInfo = std::vector<SMlrProjectInfo>;
rpc::Value ProjectInfoArrayToValue(const AMlrProjectInfo& items);
AMlrProjectInfo ProjectInfoArrayFromValue(const rpc::Value& v);

// The login's user information (of the data-access standard library).
struct UserInfo {
    QString SessionID;
    QString UserID;
    QStringList Privileges;
    std::vector<rpc::Value> Attributes;
    QByteArray UserData;
    rpc::Value ToValue() const;
    static UserInfo FromValue(const rpc::Value& v);
};

// What GetData is asked for each table.
struct TableRequestInfo {
    int MaxRecords = -1;       // -1: every row
    bool IncludeSchema = false;
    rpc::Value ToValue() const;
    static TableRequestInfo FromValue(const rpc::Value& v);
};

// --- services ---------------------------------------------------------------------------

class Iu_Svr_SvcMlr5 {
public:
    virtual ~Iu_Svr_SvcMlr5() = default;
    // Table operations: rows of tables, and a delta applied (binary table streams).
    virtual QByteArray GetData(const QStringList& aTableNameArray,
                               const std::vector<TableRequestInfo>& aTableRequestInfoArray) = 0;
    virtual QByteArray UpdateData(const QByteArray& aDelta) = 0;
    // Own operations, in the contract's order.
    virtual void _GenerateException() = 0;
    virtual bool CloseProject() = 0;
    virtual bool CopyProject(const QString& aNewProjectName, bool OpenNewOne) = 0;
    virtual bool DeleteLibraryItemContent(const QString& anItemId) = 0;
    virtual bool DeleteProject(const QString& aProjectName) = 0;
    virtual QDateTime GetDateTime() = 0;
    virtual QString GetDbVersion() = 0;
    virtual QByteArray GetLibraryItemContent(const QString& anItemId) = 0;
    virtual QString GetLibraryItemContentChecksum(const QString& anItemId) = 0;
    virtual QStringList GetLibraryItemsWithSameContent(const QString& anItemId, const QStringList& anExclustionList) = 0;
    virtual qint64 GetMemoryUsed_FastMM() = 0;
    virtual qint64 GetMemoryUsed_PageFile() = 0;
    virtual QByteArray GetTopicContent(const QString& aTopicId) = 0;
    virtual AMlrProjectInfo ListProjects() = 0;
    virtual QStringList MigrateDirectory(const QString& aDirectory) = 0;
    virtual bool MoveProject(const QString& aNewProjectName) = 0;
    virtual QString NewProject(const QString& aProjectName) = 0;
    virtual QString OpenProject(const QString& aProjectName, bool doApplyMigration) = 0;
    virtual bool SetLibraryItemContent(const QString& anItemId, const QByteArray& anItemContent) = 0;
    virtual bool SetTopicContent(const QString& aTopicId, const QByteArray& aTopicContent) = 0;
    virtual bool VacuumProject() = 0;
    // Additions of this program to the contract (after the original operations):
    // AllowReadOnlyOpen lets the session's later OpenProject calls open a project
    // read-only when its folder refuses the lock file (the console build, which never
    // saves); it returns the previous setting. IsProjectReadOnly tells whether the
    // session's project was opened so (every change to it is then refused). A server
    // without them answers as one that never opens read-only.
    virtual bool AllowReadOnlyOpen(bool anAllow) { (void)anAllow; return false; }
    virtual bool IsProjectReadOnly() { return false; }
    // SetTopicContents stores the contents of several topics (the same count of ids and
    // contents) in one transaction, all or none: a save of thousands of topics then costs
    // one commit to the disk, not one each. A server without it stores them one by one.
    virtual bool SetTopicContents(const QStringList& aTopicIds, const std::vector<QByteArray>& aTopicContents)
    {
        for (qsizetype i = 0; i < aTopicIds.size() && i < static_cast<qsizetype>(aTopicContents.size()); ++i)
            SetTopicContent(aTopicIds[i], aTopicContents[static_cast<size_t>(i)]);
        return true;
    }
    // GetTopicContents reads the stored contents of several topics in one call: those of the
    // first ids, in their order, each as GetTopicContent answers it (empty: none stored). An
    // answer stops short of the ids once its contents pass kTopicContentsAnswerBytes (it holds
    // at least one), and the caller asks again for the rest. A server without it reads them
    // one by one.
    static constexpr qsizetype kTopicContentsAnswerBytes = 32 * 1024 * 1024;
    virtual std::vector<QByteArray> GetTopicContents(const QStringList& aTopicIds)
    {
        std::vector<QByteArray> contents;
        contents.reserve(static_cast<size_t>(aTopicIds.size()));
        for (const QString& id : aTopicIds)
            contents.push_back(GetTopicContent(id));
        return contents;
    }
};

class Iu_Svr_SvcLogin {
public:
    virtual ~Iu_Svr_SvcLogin() = default;
    virtual bool LoginEx(const QString& aLoginString) = 0;
    virtual void Logout() = 0;
    virtual bool Login(const QString& aUserID, const QString& aPassword, UserInfo& aUserInfo) = 0;
};

// The client's proxies: each call is one request through the client.
class Tu_Svr_SvcMlr5_Proxy : public Iu_Svr_SvcMlr5 {
public:
    explicit Tu_Svr_SvcMlr5_Proxy(rpc::Client& client) : m_client(client) {}
    QByteArray GetData(const QStringList& aTableNameArray,
                       const std::vector<TableRequestInfo>& aTableRequestInfoArray) override;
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
    AMlrProjectInfo ListProjects() override;
    QStringList MigrateDirectory(const QString& aDirectory) override;
    bool MoveProject(const QString& aNewProjectName) override;
    QString NewProject(const QString& aProjectName) override;
    QString OpenProject(const QString& aProjectName, bool doApplyMigration) override;
    bool SetLibraryItemContent(const QString& anItemId, const QByteArray& anItemContent) override;
    bool SetTopicContent(const QString& aTopicId, const QByteArray& aTopicContent) override;
    bool VacuumProject() override;
    bool AllowReadOnlyOpen(bool anAllow) override;
    bool IsProjectReadOnly() override;
    bool SetTopicContents(const QStringList& aTopicIds, const std::vector<QByteArray>& aTopicContents) override;
    std::vector<QByteArray> GetTopicContents(const QStringList& aTopicIds) override;

private:
    rpc::Message Call(const QString& operation, std::vector<rpc::Field> params = {});
    rpc::Client& m_client;
};

class Tu_Svr_SvcLogin_Proxy : public Iu_Svr_SvcLogin {
public:
    explicit Tu_Svr_SvcLogin_Proxy(rpc::Client& client) : m_client(client) {}
    bool LoginEx(const QString& aLoginString) override;
    void Logout() override;
    bool Login(const QString& aUserID, const QString& aPassword, UserInfo& aUserInfo) override;

private:
    rpc::Client& m_client;
};

// The server's invokers: each operation of the service, read from a request, run on the
// object the factory gives, its result written to the response. The project service
// requires a session; the login service does not.
void RegisterSvcMlr5Invoker(rpc::Dispatcher& dispatcher, std::function<Iu_Svr_SvcMlr5&()> instance);
// The login service gets a new object per call.
void RegisterSvcLoginInvoker(rpc::Dispatcher& dispatcher, std::function<std::unique_ptr<Iu_Svr_SvcLogin>()> factory);

// --- the DataUpdateEvent sink -----------------------------------------------------------

class IDataUpdateEvent {
public:
    virtual ~IDataUpdateEvent() = default;
    // The named table changed on the server.
    virtual void OnDataUpdate(const QString& TableName) = 0;
};
// The event message that tells the sessions a table changed (the writer).
rpc::Message DataUpdateEventMessage(const QUuid& senderSession, const QString& TableName);
// Hands a received event message to the receiver (the invoker); raises for another event.
void InvokeDataUpdateEvent(const rpc::Message& event, IDataUpdateEvent& receiver);

} // namespace mlr::contract
