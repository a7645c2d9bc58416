#pragma once
// The project server host: serves the server library's dispatcher (libmlr5lsvr.so, loaded
// through the in-process channel) to clients over TLS, framed as the TCP channel frames it
// (platform/rpc/tcp).
//
// One session per connection: the first request binds the connection to its client id,
// and a connection can't speak for another one's id. Calls are answered one at a time
// (the library's one service instance). A connection that goes away closes its session's
// project, which releases its lock, and ends the session.
//
// What the host adds to the library's answers:
//   - Login checks the host's own credentials (ServerSettings::Accepts); an accepted
//     login opens the session in the library with the library's local-client
//     credentials, which never leave this machine.
//   - Project names from clients must lie inside the projects folder (ConfinedPath);
//     others are refused with the project service's error before the library sees them.
//   - ListProjects lists the projects folder.
//   - A saved change (UpdateData) is announced to the other sessions as the event
//     OnDataUpdate of the sink DataUpdateEvent, once per changed table.
// Passwords are never logged.

#include "app/mlr5srv/MlrServerSettings.h"
#include "platform/rpc/RpcClient.h"

#include <QHostAddress>
#include <QObject>
#include <QUuid>

#include <map>
#include <memory>

class QSslServer;
class QSslSocket;
class QTextStream;

namespace mlr::srv {

class MlrServerHost : public QObject {
    Q_OBJECT
public:
    // `log` gets one line per connection, login and refusal (never a password).
    MlrServerHost(ServerSettings settings, QString libraryPath, std::function<void(const QString&)> log);
    ~MlrServerHost() override;

    // Raises EFileError / mlr::Exception with the reason when it can't serve.
    void Listen(const QHostAddress& address, quint16 port);
    quint16 ServingPort() const;

    // One request answered (what a connection's frame gets back); public for tests.
    QByteArray Answer(const QUuid& connectionClientId, const QByteArray& request, QStringList* changedTables);

private:
    struct Connection {
        QSslSocket* socket = nullptr;
        QByteArray buffer;
        QUuid clientId;
        bool loggedIn = false;
    };
    void OnNewConnection();
    void OnReadyRead(QSslSocket* socket);
    void OnGone(QSslSocket* socket);
    QByteArray Handle(Connection& c, const QByteArray& request);
    void EndSession(const QUuid& clientId);
    void Broadcast(const Connection& from, const QStringList& tables);

    ServerSettings m_settings;
    rpc::DllChannel m_library;
    std::function<void(const QString&)> m_log;
    QSslServer* m_server = nullptr;
    std::map<QSslSocket*, Connection> m_connections;
};

} // namespace mlr::srv
