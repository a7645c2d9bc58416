#pragma once
// The project server host: serves the server library's dispatcher (libmlr5lsvr.so, loaded
// through the in-process channel) to clients over TLS, framed as the TCP channel frames it
// (libs/platform/rpc/tcp).
//
// One session per connection: the first request binds the connection to its client id,
// and a connection can't speak for another one's id. Calls are answered one at a time
// (the library's one service instance). A connection that goes away closes its session's
// project, which releases its lock, and ends the session.
//
// What a connection meets before its login, so that nobody unknown can wedge or slow the
// host for the others:
//   - Its TLS handshake must end within HandshakeTimeout; a handshake that fails or whose
//     client vanishes is dropped at once. Connections never wait in a queue of the
//     listener (a queue of pending handshakes would fill and stop every new client).
//   - MaxConnectionsPerAddress connections per client address; another one is told why
//     (an ERpcConnectionRefused frame once its handshake ends) and closed.
//   - It is closed after IdleTimeout without a byte from it, and when it sends more than
//     64 KiB in all (or one request over 64 KiB).
//   - Its requests are answered one at a time, each in a turn of its own of the event
//     loop. A password is hashed on a worker thread, never on the event loop's.
//   - Every failed login of an address makes the next login from it wait longer (a
//     quarter second doubled per failure, up to 30 s; forgotten after 10 minutes without
//     a failure or at a successful login).
//
// What bounds the host's memory, whatever the clients do (logged in or not):
//   - A request is counted at its length, before its bytes are read: against
//     ConnectionMemory with the connection's unsent answers, and against MemoryLimit with
//     every request being received and every answer not yet sent. A request that would
//     pass either is refused (ERpcConnectionRefused, with the reason) and its connection
//     closed. A request must arrive whole within RequestTimeout of its length.
//   - A connection whose unsent answers reach AnswerBacklog is not read from until they
//     drain, and no connection is while the host holds MemoryLimit: a client that reads
//     slowly holds at most that and one answer, and is the one that waits.
//   - Requests are read one at a time, only as they are taken up.
//
// What the host adds to the library's answers:
//   - Login checks the host's own credentials (ServerSettings::Accepts); an accepted
//     login opens the session in the library with the library's local-client
//     credentials, which never leave this machine.
//   - Project names from clients must lie inside the projects folder (ConfinedPath);
//     others are refused with the project service's error before the library sees them.
//   - ListProjects lists the projects of the projects folder that OpenProject would open
//     (a link that leads out of the folder is not listed).
//   - A saved change (UpdateData) is announced to the other sessions that have the same
//     project file open (whatever name they opened it by) as the event OnDataUpdate of
//     the sink DataUpdateEvent, once per changed table, naming the table and the project
//     (as that session named it).
// Passwords are never logged.

#include "app/mlr5srv/MlrServerSettings.h"
#include "libs/platform/rpc/RpcClient.h"

#include <QHostAddress>
#include <QObject>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>

class QSslConfiguration;
class QSslSocket;
class QTcpServer;
class QTextStream;
class QTimer;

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
        quint64 serial = 0;
        QString address;
        QByteArray pending;       // bytes read before a login, not yet taken as requests
        QByteArray header;        // the length of the next request, as far as it came
        QByteArray frame;         // the request being received, at its whole length
        qint64 frameSize = -1;    // its length (counted against the budgets); -1: none
        qint64 frameReceived = 0;
        qint64 receivedBeforeLogin = 0;
        QUuid clientId;
        bool encrypted = false;
        bool loggedIn = false;
        bool busy = false;        // a login of it is being checked
        bool scheduled = false;   // its next request waits for the next turn of the loop
        bool held = false;        // not read from until answers drain
        QString refusal;          // refused: told this, then closed
        QString project;          // the project its session has open, as it named it
        QString projectKey;       // that project's file, whichever name led to it
        QTimer* deadline = nullptr;
        QTimer* frameDeadline = nullptr;
    };
    enum class Read { Frame, Wait, Gone };
    struct Failures {
        int count = 0;
        qint64 lastMs = 0;
    };
    void OnIncoming(qintptr descriptor);
    void OnReadyRead(QSslSocket* socket);
    void OnGone(QSslSocket* socket);
    void Drop(QSslSocket* socket, const QString& why);
    Connection* Find(QSslSocket* socket, quint64 serial);
    void ArmDeadline(Connection& c, int ms, const QString& why);
    void ProcessFrames(Connection& c);
    // The next whole request of the connection into `frame`, reading only its bytes.
    Read ReadFrame(Connection& c, QByteArray& frame);
    qint64 Take(Connection& c, char* into, qint64 max);
    void Refuse(Connection& c, const QString& reason);
    static qint64 Unsent(const Connection& c);
    // What the host holds for requests being received and answers not yet sent.
    qint64 Holding() const;
    bool MustHold(const Connection& c) const;
    // Connections held for memory are read again once it drained.
    void ResumeHeld();
    void StartLogin(Connection& c, const rpc::Message& m);
    void FinishLogin(QSslSocket* socket, quint64 serial, rpc::Message m, bool accepted);
    // The connection's client id bound or checked: an error answer when refused.
    std::optional<QByteArray> Bind(Connection& c, const rpc::Message& m);
    QByteArray Handle(Connection& c, const QByteArray& request);
    QByteArray LoginAnswer(const QUuid& clientId, rpc::Message m, bool accepted);
    void NoteLogin(Connection& c, const QByteArray& answer, const rpc::Message& m);
    void EndSession(const QUuid& clientId);
    void Broadcast(const Connection& from, const QStringList& tables);
    // After a call that may open, close or move the session's project: which one it has.
    void NoteProject(Connection& c, const rpc::Message& m, const QByteArray& answer);
    // The project path a client's name stands for, or nothing when it leaves the folder.
    std::optional<QString> ProjectPath(const QString& name) const;

    ServerSettings m_settings;
    rpc::DllChannel m_library;
    std::function<void(const QString&)> m_log;
    QTcpServer* m_server = nullptr;
    QSslConfiguration* m_tls = nullptr;
    std::map<QSslSocket*, Connection> m_connections;
    std::map<QString, Failures> m_failures;
    quint64 m_nextSerial = 1;
    bool m_resumeScheduled = false;
};

} // namespace mlr::srv
