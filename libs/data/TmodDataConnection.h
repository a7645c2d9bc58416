#pragma once
// The connection data module: the client's only door to the project server. It holds the
// two services of the contract, the 17 client tables of the project (tbl_topics, ...)
// with a clone each (tbl_topics_clone, ...) that shares the table's rows and pending
// changes but has its own cursor, logs in and out, applies every pending change when the
// project is saved, and marks the project modified on every change.
//
// Windows bind to the tables; content objects work on the clones (GetAPITable).

#include "libs/platform/dataset/MemTable.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace mlr::contract {
struct SMlrProjectInfo;
using AMlrProjectInfo = std::vector<SMlrProjectInfo>;
class Iu_Svr_SvcMlr5;
class Iu_Svr_SvcLogin;
} // namespace mlr::contract
namespace mlr::rpc {
class Client;
class DllChannel;
class ChannelTCP;
} // namespace mlr::rpc
class QTimer;
class IMlrCliServiceDebugLogging;
class IMlrCliServiceEvents;
class IMlrPendingContents;
class IMlrServerLoginPrompt;

// Groups of tables whose data-aware controls are switched together.
enum TMlrDataCtrlGroup { dcgMlr, dcgProject, dcgTopics, dcgKeywors, dcgLibrary, dcgBuilds, dcgTags, dcgStatus };
using TMlrDataCtrlGroups = unsigned; // a set of TMlrDataCtrlGroup bits
constexpr TMlrDataCtrlGroups DataCtrlGroup(TMlrDataCtrlGroup g) { return 1u << g; }
constexpr TMlrDataCtrlGroups AllDataCtrlGroups = 0xFF;

class TmodDataConnection {
public:
    // The prompt (null: nobody to ask) is the shell's, handed in by the start-up; it outlives
    // the module.
    explicit TmodDataConnection(IMlrServerLoginPrompt* aLoginPrompt = nullptr);
    ~TmodDataConnection();
    TmodDataConnection(const TmodDataConnection&) = delete;
    TmodDataConnection& operator=(const TmodDataConnection&) = delete;

    // Opens (fetching their rows from the server) or closes the 17 client tables; a table
    // already in the asked state is skipped. Each opened table gets its clone anew.
    void ActivateTables(bool doActivate);
    // Sends every pending change: the tables' deltas in one update, then the pending
    // library-item contents, then the pending topic contents. A refused change fails the
    // save (the error lists the refused changes) and keeps everything pending.
    void ApplyUpdates();

    void BeginUpdateDataControls(TMlrDataCtrlGroups aIncludedGroups);
    void EndUpdateDataControls(TMlrDataCtrlGroups aIncludedGroups);
    void ForceDataControlsActivation(TMlrDataCtrlGroups aIncludedGroups);
    void ForceDataControlsDeactivation(TMlrDataCtrlGroups aIncludedGroups);

    // The clone of the client table with this component name (tbl_topics gives
    // tbl_topics_clone); nullptr (after a debug-log error) for any other name.
    mlr::data::MemTable* GetAPITable(const QString& aTableName);
    // The client table itself (for windows); nullptr for an unknown name.
    mlr::data::MemTable* GetTable(const QString& aTableName);
    // Component names in the module's order.
    QStringList TableNames() const;

    bool Login(const QString& aUserName, const QString& aPassword);
    void Logout();

    bool IsConnected() const { return FIsConnected; }
    bool IsLoggedIn() const { return FIsLoggedIn; }
    bool IsServerMode() const { return FIsServerMode; }

    // The remote services. By default they reach the in-process server library through
    // the library channel, loaded on the first call.
    mlr::contract::Iu_Svr_SvcMlr5& ServiceMlr5();
    mlr::contract::Iu_Svr_SvcLogin& ServiceLogin();
    // Points both services elsewhere (tests, another channel).
    void SetServices(std::shared_ptr<mlr::contract::Iu_Svr_SvcMlr5> mlr5, std::shared_ptr<mlr::contract::Iu_Svr_SvcLogin> login);

    // --- the remote server over TCP ---
    // The TCP channel (made on first use): host and port from the settings' defaults
    // (127.0.0.1, 8095), automatic reconnection off, events on the main thread.
    mlr::rpc::ChannelTCP& ChannelTCP();
    // Points the project service and then the login service at the TCP channel, or back
    // at the library channel. Either way the client has to log in again.
    void UseChannelTCP();
    void UseChannelDLL();
    bool ServicesUseTCP() const { return FServicesOnTCP; }
    void SetIsConnected(bool aValue);
    // The DataUpdateEvent handler: it does nothing (the refresh timer brings changes in).
    void OnDataUpdate(const QString& TableName);
    int DataUpdateEventsReceived() const { return FDataUpdateEvents; }
    bool HasEventReceiver() const { return FEventReceiver; }
    // What the refresh timer does every 10 s while the project service uses the TCP channel.
    void RefreshFromServer();
    bool RefreshTimerActive() const;
    int RefreshIntervalMs() const;
    // Logs in to the remote server: with the login remembered for this run, else through
    // the login prompt. True when logged in afterwards.
    bool LoginToRemoteServer(const QString& aServerMessage);
    // The login remembered for this run (memory only; the password only when the user
    // asked for it).
    void SetRememberedLogin(const QString& aUserName, const QString& aPassword);
    const QString& RememberedUserName() const { return FUserName; }
    bool RemembersPassword() const { return !FUserPass.isEmpty(); }
    // Told when the TCP connection comes or goes (the server window listens).
    std::function<void(bool connected)> OnServerConnectionChanged;

    // What the save sends after the tables' deltas: the pending library-item contents and
    // the pending topic contents (null: none); not owned.
    void SetPendingContents(IMlrPendingContents* aContents) { FPendingContents = aContents; }
    IMlrPendingContents* PendingContents() const { return FPendingContents; }
    // Called on every change of any client table (marks the project modified).
    std::function<void()> OnProjectModified;

private:
    void SetupDataTables();
    void HookTopicFields(mlr::data::MemTable& topics);
    void MarkProjectModified();
    std::vector<mlr::data::MemTable*> GroupTables(TMlrDataCtrlGroups groups) const;
    void EnsureChannel();

    struct ClientTable {
        QString componentName;
        TMlrDataCtrlGroup group;
        std::unique_ptr<mlr::data::MemTable> table;
        std::unique_ptr<mlr::data::MemTable> clone;
    };
    std::vector<ClientTable> FTables;
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::shared_ptr<IMlrCliServiceEvents> FSvcEvents;
    IMlrServerLoginPrompt* FLoginPrompt = nullptr;
    IMlrPendingContents* FPendingContents = nullptr;
    int FDataControlsUpdateCount = 0;
    bool FIsConnected = false;
    bool FIsLoggedIn = false;
    bool FIsServerMode = false;
    std::unique_ptr<mlr::rpc::DllChannel> FChannelDLL;
    std::unique_ptr<mlr::rpc::Client> FClient;
    std::shared_ptr<mlr::contract::Iu_Svr_SvcMlr5> FServiceMlr5;
    std::shared_ptr<mlr::contract::Iu_Svr_SvcLogin> FServiceLogin;

    // Before the logout: the timer and the event receiver; after it: the channel.
    void ShutDownTCP(bool beforeLogout);
    void ChannelTCPConnected();
    void ChannelTCPDisconnected();
    bool ChannelTCPLoginNeeded(const QString& aServerMessage);
    void ChannelTCPException(const std::exception& e);
    void RefreshTable(ClientTable& ct);
    std::unique_ptr<mlr::rpc::ChannelTCP> FChannelTCP;
    std::unique_ptr<mlr::rpc::Client> FClientTCP;
    std::unique_ptr<QTimer> FRefreshTimer;
    std::pair<std::shared_ptr<mlr::contract::Iu_Svr_SvcMlr5>, std::shared_ptr<mlr::contract::Iu_Svr_SvcLogin>> FRetiredServices;
    bool FServicesOnTCP = false;
    bool FEventReceiver = false;
    int FDataUpdateEvents = 0;
    QString FUserName;
    QString FUserPass;
    bool FUserSave = true;
};

extern TmodDataConnection* modDataConnection;

// The login guard of the content operations that reach the server.
class TMlrCliFuncServer {
public:
    // True when the client is logged in afterwards (logging in with the local-client
    // credentials when it is not); tells the user when the login is refused.
    static bool EnforceLogin();
    static bool IsLoggedIn();
    // The server's projects (after EnforceLogin); empty without a login.
    static mlr::contract::AMlrProjectInfo ListProjects();
};

// The data-aware controls of every group detached while the object lives, also when what
// runs in between raises.
class TMlrDataControlsDetached {
public:
    TMlrDataControlsDetached()
    {
        if (modDataConnection)
            modDataConnection->BeginUpdateDataControls(AllDataCtrlGroups);
    }
    ~TMlrDataControlsDetached()
    {
        if (modDataConnection)
            modDataConnection->EndUpdateDataControls(AllDataCtrlGroups);
    }
    TMlrDataControlsDetached(const TMlrDataControlsDetached&) = delete;
    TMlrDataControlsDetached& operator=(const TMlrDataControlsDetached&) = delete;
};
