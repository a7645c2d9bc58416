// The TCP half of the connection data module: the channel to a remote project server,
// its event handlers, the login it asks for, the data-update event receiver and the
// refresh timer.
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/common/DebugTitle.h"
#include "libs/common/MlrRegistry.h"
#include "libs/data/TMlrTableTransfer.h"
#include "libs/data/IMlrPendingContents.h"
#include "libs/data/IMlrServerLoginPrompt.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/rpc/tcp/ChannelTCP.h"

#include <QTimer>

using mlr::data::MemTable;
using mlr::rpc::ChannelTCP;
using mlr::rpc::ESocketError;

namespace {

const QString kRemoteServerSection = QStringLiteral("RemoteServer");

// Host and port both go into the key, so each server endpoint keeps its own entry: host myhost
// with port 8095 gives TrustedCertificate_myhost_8095.
QString TrustKey(const ChannelTCP& c)
{
    return QStringLiteral("TrustedCertificate_%1_%2").arg(c.Host()).arg(c.Port());
}

void Notify(const QString& message)
{
    if (auto n = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
        n->NotifyUser(message, mtError, MlrButton(mbOK));
}

} // namespace

// Channel, handlers, client and timer are made together on the first call, so once it has
// returned, FClientTCP and FRefreshTimer exist too. The connect handler relies on this when it
// starts the timer.
ChannelTCP& TmodDataConnection::ChannelTCP()
{
    if (!FChannelTCP) {
        FChannelTCP = std::make_unique<mlr::rpc::ChannelTCP>();
        mlr::rpc::ChannelTCP& c = *FChannelTCP;
        c.onConnected = [this] { ChannelTCPConnected(); };
        c.onDisconnected = [this] { ChannelTCPDisconnected(); };
        c.onLoginNeeded = [this](const QString& m) { return ChannelTCPLoginNeeded(m); };
        c.onFailure = [this](const std::exception& e) { ChannelTCPException(e); };
        c.onEvent = [this](const mlr::rpc::Message& m) {
            // The receiver exists only while connected over TCP.
            if (FEventReceiver && m.interface == mlr::contract::DataUpdateEventName && m.name == QLatin1String("OnDataUpdate"))
                if (const mlr::rpc::Value* t = m.Find(QStringLiteral("TableName")))
                    OnDataUpdate(t->AsString());
        };
        // Without a prompt nobody can confirm the certificate, so the answer is false.
        c.onTrustCertificate = [this](const QString& host, const QString& fingerprint) {
            return FLoginPrompt && FLoginPrompt->TrustCertificate(host, fingerprint);
        };
        // Stored under the channel's current host and port, where the next UseChannelTCP looks it
        // up.
        c.onCertificateTrusted = [this](const QString& fingerprint) {
            mlr::TMlrRegistry reg;
            reg.WriteString(kRemoteServerSection, TrustKey(*FChannelTCP), fingerprint);
        };
        FClientTCP = std::make_unique<mlr::rpc::Client>(c, mlr::contract::LibraryName, &mlr::contract::ContractExceptions());
        FRefreshTimer = std::make_unique<QTimer>();
        // RefreshIntervalMs repeats this value for the time before the timer exists; change both
        // together.
        FRefreshTimer->setInterval(10000);
        QObject::connect(FRefreshTimer.get(), &QTimer::timeout, [this] {
            try {
                RefreshFromServer();
            } catch (...) {
                // Logged by the refresh; a timer has no caller to hand it to.
            }
        });
    }
    return *FChannelTCP;
}

// Host and port have to be set on the channel before this call, because they pick the stored
// fingerprint.
void TmodDataConnection::UseChannelTCP()
{
    mlr::rpc::ChannelTCP& c = ChannelTCP();
    // The certificate this user chose to trust for the host and port, if any.
    c.TrustedFingerprint = mlr::TMlrRegistry().ReadString(kRemoteServerSection, TrustKey(c));
    FRetiredServices = {std::move(FServiceMlr5), std::move(FServiceLogin)};
    FServiceMlr5 = std::make_shared<mlr::contract::Tu_Svr_SvcMlr5_Proxy>(*FClientTCP);
    FServiceLogin = std::make_shared<mlr::contract::Tu_Svr_SvcLogin_Proxy>(*FClientTCP);
    FServicesOnTCP = true;
    FIsLoggedIn = false;
}

void TmodDataConnection::UseChannelDLL()
{
    // A call through the old services may still be unwinding (a failure switches back
    // from inside it): they live until the next switch.
    FRetiredServices = {std::move(FServiceMlr5), std::move(FServiceLogin)};
    FServicesOnTCP = false;
    FIsLoggedIn = false;
    // The moved-from members are null, so this builds fresh library proxies and reuses the library
    // channel if it was made earlier.
    EnsureChannel();
    // onLoaded reports only the moment of loading. A library loaded before the remote session has
    // to be recognised by asking the channel; one not yet loaded leaves the flag false until it
    // loads.
    FIsConnected = FChannelDLL && FChannelDLL->IsLoaded();
}

void TmodDataConnection::SetIsConnected(bool aValue)
{
    try {
        FIsConnected = aValue;
        // Losing the connection switches the receiver off on either channel; gaining one switches
        // it on only for TCP.
        if (!aValue)
            FEventReceiver = false;
        else if (FServicesOnTCP)
            FEventReceiver = true; // registered for the sink "DataUpdateEvent"
    } catch (...) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(mlr::DebugTitle(QStringLiteral("TmodDataConnection.SetIsConnected"), {aValue}));
        throw;
    }
}

void TmodDataConnection::OnDataUpdate(const QString& /*TableName*/)
{
    ++FDataUpdateEvents;
}

void TmodDataConnection::ChannelTCPConnected()
{
    // The listener is told last, so that it finds the connected state and server mode already
    // updated.
    SetIsConnected(true);
    FIsServerMode = true;
    FRefreshTimer->start();
    if (OnServerConnectionChanged)
        OnServerConnectionChanged(true);
}

// After a switch back to the library, a late disconnect leaves FIsLoggedIn alone, since the flag
// then describes the library session.
void TmodDataConnection::ChannelTCPDisconnected()
{
    if (FRefreshTimer)
        FRefreshTimer->stop();
    SetIsConnected(false);
    FIsServerMode = false;
    // The server ends the session with the connection.
    if (FServicesOnTCP)
        FIsLoggedIn = false;
    if (OnServerConnectionChanged)
        OnServerConnectionChanged(false);
}

bool TmodDataConnection::LoginToRemoteServer(const QString& aServerMessage)
{
    (void)aServerMessage;
    // The remembered login is tried only when name and password are both set. If the server
    // refuses it, the prompt is handed the same values.
    if (!FUserName.isEmpty() && !FUserPass.isEmpty() && Login(FUserName, FUserPass))
        return true;
    QString user = FUserName;
    QString pass = FUserPass;
    bool save = FUserSave;
    if (!FLoginPrompt || !FLoginPrompt->Login(user, pass, save)) {
        Notify(QStringLiteral("Login has been cancelled. Please try again to access the server."));
        return false;
    }
    // Remembered before the server has judged them: with save on, a refused login is tried first
    // again next time and then leads back to the prompt. With save off only the name stays.
    FUserName = user;
    FUserSave = save;
    FUserPass = save ? pass : QString();
    if (Login(user, pass))
        return true;
    if (FSvcDebugLogging)
        FSvcDebugLogging->LogError(QStringLiteral("Invalid login credentials provided"));
    return false;
}

bool TmodDataConnection::ChannelTCPLoginNeeded(const QString& aServerMessage)
{
    try {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogWarning(QStringLiteral("TmodDataConnection.ChannelTCPLoginNeeded.ReturnedExceptionFromServer: \"%1\"")
                                             .arg(aServerMessage));
        return LoginToRemoteServer(aServerMessage);
    } catch (...) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(QStringLiteral("TmodDataConnection.ChannelTCPLoginNeeded"));
        throw;
    }
}

void TmodDataConnection::SetRememberedLogin(const QString& aUserName, const QString& aPassword)
{
    // An empty password is allowed: LoginToRemoteServer then skips the silent attempt and hands
    // the prompt the user name.
    FUserName = aUserName;
    FUserPass = aPassword;
}

void TmodDataConnection::ChannelTCPException(const std::exception& e)
{
    const QString message = mlr::ExceptionMessage(e);
    if (FSvcDebugLogging)
        FSvcDebugLogging->LogWarning(QStringLiteral("Exception in TmodDataConnection.ChannelTCPException: %1").arg(message));
    const auto* socketError = dynamic_cast<const ESocketError*>(&e);
    // Other exceptions are only logged here; a socket error alone leads to the switch back.
    if (!socketError)
        return;
    // Closed before the switch, so that a disconnect handler run by SetActive cannot overwrite the
    // FIsConnected value that UseChannelDLL sets afterwards.
    if (FChannelTCP)
        FChannelTCP->SetActive(false);
    // The in-process server takes over again; nothing of the remote project is kept.
    if (FServicesOnTCP)
        UseChannelDLL();
    switch (socketError->ErrorCode()) {
    case ESocketError::ConnectionAborted:
    case ESocketError::TimedOut:
    case ESocketError::ConnectionRefused:
        Notify(QStringLiteral("An error occurred while connecting to the server: %1").arg(message));
        break;
    case ESocketError::ConnectionReset:
        Notify(QStringLiteral("The connection with the server has been broken: %1").arg(message));
        break;
    default:
        Notify(QStringLiteral("An error occurred while communicating with the server: %1").arg(message));
        break;
    }
}

bool TmodDataConnection::RefreshTimerActive() const
{
    return FRefreshTimer && FRefreshTimer->isActive();
}

int TmodDataConnection::RefreshIntervalMs() const
{
    return FRefreshTimer ? FRefreshTimer->interval() : 10000;
}

void TmodDataConnection::RefreshTable(ClientTable& ct)
{
    MemTable& t = *ct.table;
    t.DisableControls();
    // The local object re-enables the controls on every way out, including an exception from a
    // server call.
    struct Enable {
        MemTable& t;
        ~Enable() { t.EnableControls(); }
    } enable{t};
    const uint64_t current = t.CurrentRecId();
    const int recNo = t.RecNo();
    (void)current;
    // Local changes go up before the fetch, so the rows read next can already contain them.
    if (t.HasChanges()) {
        const std::vector<mlr::data::Delta> answer = UpdateTables(ServiceMlr5(), {t.GetDelta()});
        if (!answer.empty())
            t.MergeDelta(answer.front());
    }
    std::vector<mlr::data::TableData> data = FetchTables(ServiceMlr5(), {t.LogicalName()});
    t.LoadRows(std::move(data.front().rows));
    // The cursor returns to its row number, not to a particular record. With recNo 5 and 3 rows
    // left after the reload, the call is skipped.
    if (recNo > 0 && recNo <= t.RecordCount())
        t.SetRecNo(recNo);
}

void TmodDataConnection::RefreshFromServer()
{
    if (!FServicesOnTCP)
        return;
    try {
        for (auto& ct : FTables) {
            // A table in the middle of an edit or insert waits for a later tick, so that the
            // reload does not disturb the record being typed.
            if (!ct.table->Active() || ct.table->State() == mlr::data::TableState::Edit ||
                ct.table->State() == mlr::data::TableState::Insert)
                continue;
            RefreshTable(ct);
            if (FPendingContents) {
                FPendingContents->ApplyPendingTopicContents();
                FPendingContents->ApplyPendingLibraryItemContents();
            }
            // ChannelTCPException may have switched to the library during these calls; going on
            // would load the remaining tables from the in-process server.
            if (!FServicesOnTCP)
                return; // the connection failed meanwhile
        }
    } catch (...) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(QStringLiteral("TmodDataConnection.tmrRefreshTimer"));
        throw;
    }
}

void TmodDataConnection::ShutDownTCP(bool beforeLogout)
{
    if (beforeLogout) {
        if (FRefreshTimer)
            FRefreshTimer->stop();
        FEventReceiver = false;
        return;
    }
    // The remembered password goes with the run.
    FUserPass.fill(QChar(0));
    FUserPass.clear();
    if (FChannelTCP) {
        // The handlers go first, so that closing the channel cannot call back into a module being
        // destroyed or show a message.
        FChannelTCP->onDisconnected = nullptr;
        FChannelTCP->onFailure = nullptr;
        FChannelTCP->SetActive(false);
    }
}

mlr::contract::AMlrProjectInfo TMlrCliFuncServer::ListProjects()
{
    // A true result also proves that modDataConnection is set, so it is used below without a
    // check.
    if (!EnforceLogin())
        return {};
    return modDataConnection->ServiceMlr5().ListProjects();
}
