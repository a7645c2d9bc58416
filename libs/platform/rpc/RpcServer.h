#pragma once
// The server side of our remote-procedure layer: a dispatch table of services and their
// operations, in-memory sessions keyed by the caller's client id, and the turning of any
// failure into an exception answer.
//
//   Dispatcher::Process(request bytes) -> answer bytes, never raising: a malformed
//   request, an unknown library, service or operation, a call without the session its
//   service requires, and any exception of an operation all become exception answers
//   (class name, message and the exception's fields; see WIRE-FORMAT.md).
//
// An operation's handler reads its parameters from the request and adds Result and its
// out parameters to the response. During a call, CurrentCall() gives the handler the
// call's client id, its session (if any) and the session manager.
//
// Not thread-safe: the caller serialises calls (the server library holds one mutex).

#include "libs/platform/rpc/RpcMessage.h"

#include <QDateTime>
#include <QHash>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>

namespace mlr::rpc {

// The caller has no session (it has not logged in, or logged out).
MLR_DECLARE_EXCEPTION(ESessionNotFound, mlr::Exception);
// The request names a library, service or operation this server does not offer.
MLR_DECLARE_EXCEPTION(ERpcUnknownOperation, mlr::Exception);

// Implemented by exceptions that carry fields of their own across the wire.
class IRpcExceptionFields {
public:
    virtual ~IRpcExceptionFields() = default;
    virtual std::vector<Field> RpcFields() const = 0;
};

struct Session {
    QUuid id;
    QHash<QString, QVariant> values;
    QDateTime lastAccess;
};

class SessionManager {
public:
    // Sessions not used for this long are gone.
    explicit SessionManager(qint64 maxIdleSeconds = 365LL * 24 * 3600) : m_maxIdle(maxIdleSeconds) {}
    // The live session of the id (touching it), or nullptr.
    Session* Find(const QUuid& id);
    // A new session for the id, replacing any older one.
    Session& Create(const QUuid& id);
    void Delete(const QUuid& id);
    void Clear();
    int Count() const { return static_cast<int>(m_sessions.size()); }
    // Called for every session as it is created / deleted (also by Clear).
    std::function<void(Session&)> onCreated;
    std::function<void(Session&)> onDeleted;

private:
    qint64 m_maxIdle;
    std::map<QUuid, std::unique_ptr<Session>> m_sessions;
};

struct CallContext {
    const Message& request;
    Message& response;
    Session* session;  // nullptr for a caller without a session
    SessionManager& sessions;
};

// The context of the call being handled on this thread; raises when there is none.
CallContext& CurrentCall();

using Handler = std::function<void(CallContext&)>;

class Dispatcher {
public:
    explicit Dispatcher(QString library) : m_library(std::move(library)) {}

    void AddService(const QString& interface, bool requiresSession);
    // Replaces an earlier handler of the same operation.
    void AddOperation(const QString& interface, const QString& operation, Handler handler);

    // Answers one encoded request; never raises. Answers are never compressed.
    QByteArray Process(const QByteArray& request) noexcept;
    // Answers one decoded request; never raises.
    Message Dispatch(const Message& request) noexcept;

    SessionManager& Sessions() { return m_sessions; }
    // Called with every failure turned into an answer (for the debug log).
    std::function<void(const QString& where, const std::exception& e)> onException;

    // The exception answer for a failure.
    static Message ExceptionAnswer(const Message& request, const std::exception& e);

private:
    struct Service {
        bool requiresSession = false;
        std::map<QString, Handler> operations;
    };
    QString m_library;
    std::map<QString, Service> m_services;
    SessionManager m_sessions;
};

} // namespace mlr::rpc
