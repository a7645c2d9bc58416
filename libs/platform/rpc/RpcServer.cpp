/*
 * Keeps client sessions and routes encoded requests to registered handlers. Process decodes the
 * bytes, Dispatch finds service, operation and session and runs the handler, and the answer is
 * encoded without compression. Failures on the way become exception answers, with simpler
 * fallbacks when building one fails too. During a handler its context can also be reached through
 * CurrentCall, by a pointer kept per thread. Services and operations have to be registered before
 * requests for them can succeed.
 */
#include "libs/platform/rpc/RpcServer.h"

#include "libs/platform/rpc/RpcCodec.h"

namespace mlr::rpc {

namespace {

// One per thread, so calls handled at the same time on different threads don't see each other's
// context.
thread_local CallContext* t_current = nullptr;

// Restores the earlier pointer rather than null, so a call dispatched from within a handler leaves
// the outer call current when it ends. The destructor also runs when the handler throws.
struct CurrentCallScope {
    explicit CurrentCallScope(CallContext* c) : saved(t_current) { t_current = c; }
    ~CurrentCallScope() { t_current = saved; }
    CallContext* saved;
};

} // namespace

// --- SessionManager ---------------------------------------------------------------------

Session* SessionManager::Find(const QUuid& id)
{
    auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return nullptr;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Expiry happens on lookup: with a limit of 600 seconds, a session idle for 600 is still
    // found, while at 601 it is deleted and reported as missing. A successful lookup restarts the
    // idle time.
    if (it->second->lastAccess.secsTo(now) > m_maxIdle) {
        Delete(id);
        return nullptr;
    }
    it->second->lastAccess = now;
    return it->second.get();
}

// An existing session with this id is deleted first, so onDeleted runs for the old one before
// onCreated runs for the new one. The reference stays good after the move, since only the owning
// pointer moves and not the session.
Session& SessionManager::Create(const QUuid& id)
{
    Delete(id);
    auto s = std::make_unique<Session>();
    s->id = id;
    s->lastAccess = QDateTime::currentDateTimeUtc();
    Session& ref = *s;
    m_sessions.emplace(id, std::move(s));
    if (onCreated)
        onCreated(ref);
    return ref;
}

void SessionManager::Delete(const QUuid& id)
{
    auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return;
    // Taken out of the map before the callback, so onDeleted sees a manager that no longer has the
    // session, while the object lives until this method returns. `id` must not be used after the
    // erase: Clear passes the key stored in the erased entry.
    std::unique_ptr<Session> s = std::move(it->second);
    m_sessions.erase(it);
    if (onDeleted)
        onDeleted(*s);
}

void SessionManager::Clear()
{
    // Starts from begin() each round because Delete invalidates the iterator, and its callback may
    // change the map.
    while (!m_sessions.empty())
        Delete(m_sessions.begin()->first);
}

// --- Dispatcher -------------------------------------------------------------------------

CallContext& CurrentCall()
{
    if (!t_current)
        throw mlr::Exception(QStringLiteral("No remote call is being handled"));
    return *t_current;
}

void Dispatcher::AddService(const QString& interface, bool requiresSession)
{
    m_services[interface].requiresSession = requiresSession;
}

void Dispatcher::AddOperation(const QString& interface, const QString& operation, Handler handler)
{
    // Creates the service entry if needed, and AddService only sets its flag, so the two may be
    // called in either order. Adding the same operation again replaces the handler.
    m_services[interface].operations[operation] = std::move(handler);
}

Message Dispatcher::ExceptionAnswer(const Message& request, const std::exception& e)
{
    Message answer;
    answer.kind = MessageKind::Exception;
    answer.clientId = request.clientId;
    answer.library = request.library;
    answer.interface = request.interface;
    answer.name = ExceptionClassName(e);
    answer.exceptionMessage = ExceptionMessage(e);
    // A cross-cast: exceptions that also implement IRpcExceptionFields send their fields along,
    // others get null here and send none.
    if (auto* fields = dynamic_cast<const IRpcExceptionFields*>(&e))
        answer.params = fields->RpcFields();
    return answer;
}

Message Dispatcher::Dispatch(const Message& request) noexcept
{
    const QString where = request.interface + QLatin1Char('.') + request.name;
    try {
        if (request.kind != MessageKind::Request)
            throw ERpcMessageError(QStringLiteral("A request was expected"));
        auto service = m_services.find(request.interface);
        if (request.library != m_library || service == m_services.end())
            throw ERpcUnknownOperation(
                QStringLiteral("Unknown service \"%1\" of library \"%2\"").arg(request.interface, request.library));
        auto op = service->second.operations.find(request.name);
        if (op == service->second.operations.end())
            throw ERpcUnknownOperation(QStringLiteral("Unknown operation \"%1\"").arg(where));
        // Looked up even when the service needs no session, so such calls also keep the session
        // alive. Requests for unknown services or operations fail earlier and don't touch it.
        Session* session = m_sessions.Find(request.clientId);
        if (service->second.requiresSession && !session)
            throw ESessionNotFound(QStringLiteral("Session %1 could not be found")
                                       .arg(request.clientId.toString(QUuid::WithBraces).toUpper()));
        Message response;
        response.kind = MessageKind::Response;
        response.clientId = request.clientId;
        response.library = request.library;
        response.interface = request.interface;
        response.name = request.name + QStringLiteral("Response");
        CallContext ctx{request, response, session, m_sessions};
        // Ends with the try block, so the onException call below no longer sees this call as
        // current.
        CurrentCallScope scope(&ctx);
        op->second(ctx);
        return response;
    } catch (const std::exception& e) {
        // The answer keeps the real reason even when recording it fails.
        try {
            if (onException)
                onException(where, e);
        } catch (...) {
        }
        try {
            return ExceptionAnswer(request, e);
        } catch (...) {
        }
    } catch (...) {
    }
    // Reached when something other than a std::exception was thrown, or when building the regular
    // answer failed. It calls nothing on the exception.
    Message failed;
    failed.kind = MessageKind::Exception;
    failed.clientId = request.clientId;
    failed.name = QStringLiteral("Exception");
    failed.exceptionMessage = QStringLiteral("An unknown error occurred in %1").arg(where);
    return failed;
}

QByteArray Dispatcher::Process(const QByteArray& request) noexcept
{
    try {
        Message decoded;
        try {
            decoded = Decode(request);
        } catch (const std::exception& e) {
            if (onException)
                onException(QStringLiteral("Dispatcher.Process"), e);
            // The request couldn't be read, so the answer has no client id or interface to repeat;
            // only the library is filled in.
            Message none;
            none.library = m_library;
            return Encode(ExceptionAnswer(none, e), false);
        }
        const Message answer = Dispatch(decoded);
        try {
            return Encode(answer, false);
        } catch (const std::exception& e) {
            // The answer itself could not be encoded (a value too large, say): the caller
            // gets the reason, naming the call, and the debug log records it too.
            const QString where = decoded.interface + QLatin1Char('.') + decoded.name;
            // The failed answer is dropped and replaced by a small one that carries Encode's
            // reason as text, so that it can be encoded in turn.
            const ERpcAnswerTooLarge failure(QStringLiteral("The answer to %1 can't be sent: %2").arg(where, ExceptionMessage(e)));
            try {
                if (onException)
                    onException(where, failure);
            } catch (...) {
            }
            return Encode(ExceptionAnswer(decoded, failure), false);
        }
    } catch (const std::exception& e) {
        try {
            Message none;
            none.library = m_library;
            return Encode(ExceptionAnswer(none, e), false);
        } catch (...) {
        }
    } catch (...) {
    }
    // An empty array means that not even an exception answer could be built; callers must expect
    // it.
    return QByteArray();
}

} // namespace mlr::rpc
