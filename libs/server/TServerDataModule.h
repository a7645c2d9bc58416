#pragma once
// The state of the server library: the dispatch table of the project and login services,
// the client sessions, the project service's one instance, and the library's debug log
// and temporary root. The library creates it on the first request and frees it when it
// is unloaded; freeing it ends every session, closes every project connection and
// releases every lock file.

#include "libs/platform/rpc/RpcServer.h"
#include "libs/server/TMlrSvrConnections.h"
#include "libs/server/TMlrSvrProjectService.h"

#include <QByteArray>
#include <memory>

namespace mlr::server {

class TServerDataModule {
public:
    // `settingsFile` empty: the user's settings file (the expected login).
    explicit TServerDataModule(QString settingsFile = QString());
    ~TServerDataModule();
    TServerDataModule(const TServerDataModule&) = delete;
    TServerDataModule& operator=(const TServerDataModule&) = delete;

    // Answers one encoded request; never raises (failures are exception answers).
    QByteArray ProcessMessage(const QByteArray& request) noexcept;

    rpc::Dispatcher& Dispatcher() { return m_dispatcher; }
    rpc::SessionManager& Sessions() { return m_dispatcher.Sessions(); }
    // The open project databases, one connection per file, kept between calls.
    TMlrSvrConnections& Connections() { return m_connections; }

private:
    QString m_settingsFile;
    rpc::Dispatcher m_dispatcher;
    TMlrSvrConnections m_connections;
    std::unique_ptr<Tu_Svr_SvcMlr5> m_projectService;
};

// Sets up the library's debug log from "<documents>/Manulore/Log/ConfigServer.sic" (a
// debug-log configuration; without it the log stays off). Never raises.
void SetUpServerDebugLog() noexcept;

} // namespace mlr::server
