/*
 * Carries remote calls to a server library loaded into this process and turns each answer into a
 * message or an exception. Client::Call encodes the request, hands it to the channel and checks
 * that the decoded answer belongs to the operation. DllChannel guards its state with one recursive
 * mutex, held during the server's work and the callbacks. A call that fails with a standard
 * exception also leaves its message in a slot of the calling thread.
 */
#include "libs/platform/rpc/RpcClient.h"

#include "libs/platform/rpc/RpcCodec.h"

#include "libs/common/MlrUtils.h"

#include <QFileInfo>

#include <cstdlib>
#include <cstring>

namespace mlr::rpc {

// --- DllChannel -------------------------------------------------------------------------

DllChannel::DllChannel(QString libraryPath)
    : m_path(libraryPath.isEmpty() ? DefaultLibraryPath() : std::move(libraryPath))
{
}

DllChannel::~DllChannel()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_library.isLoaded()) {
        // Cleared before unloading, so that IsLoaded already answers false when onUnloaded asks;
        // the recursive mutex lets it ask from this thread.
        m_process = nullptr;
        m_library.unload();
        if (onUnloaded) {
            // An exception that left the destructor would end the program, so those of the
            // callback stop here.
            try {
                onUnloaded();
            } catch (...) {
            }
        }
    }
}

QString DllChannel::DefaultLibraryPath()
{
    // The parts are joined without a separator, so the folder must end with one.
    return GetProgramFolder() + QStringLiteral("libmlr5lsvr.so");
}

bool DllChannel::IsLoaded() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_process != nullptr;
}

bool DllChannel::SupportsEvents() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_supportsEvents;
}

void DllChannel::SetWireTap(std::function<void(const QByteArray&, const QByteArray&)> tap)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_tap = std::move(tap);
}

// Runs with the mutex held by Dispatch. The errors raised here come before m_process is set, so
// after one of them the next Dispatch tries to load again.
void DllChannel::Load()
{
    if (!QFileInfo::exists(m_path))
        throw ERpcChannelError(QStringLiteral("The server library \"%1\" doesn't exist").arg(m_path));
    m_library.setFileName(m_path);
    if (!m_library.load())
        throw ERpcChannelError(
            QStringLiteral("The server library \"%1\" could not be loaded: %2").arg(m_path, m_library.errorString()));
    auto process = reinterpret_cast<ProcessFn>(m_library.resolve("DLLProcessMessage"));
    if (!process) {
        m_library.unload();
        throw ERpcChannelError(QStringLiteral("The server library \"%1\" has no DLLProcessMessage").arg(m_path));
    }
    auto reg = reinterpret_cast<RegisterFn>(m_library.resolve("DLLRegisterEventHandler"));
    auto unreg = reinterpret_cast<UnregisterFn>(m_library.resolve("DLLUnRegisterEventHandler"));
    m_supportsEvents = false;
    // Events are optional, unlike the message entry point, but need both functions; with either
    // missing the answer stays false.
    if (reg && unreg) {
        // Asked once, with an empty session id and no handler: no sink is registered.
        const unsigned char none[16] = {};
        m_supportsEvents = reg(none, nullptr) != 0;
    }
    // Set before the callback, so a Dispatch made from onLoaded goes to the library and doesn't
    // load it again.
    m_process = process;
    if (onLoaded)
        onLoaded();
}

QByteArray DllChannel::Dispatch(const QByteArray& request)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_process)
        Load();
    const qsizetype n = request.size();
    // The length travels in four bytes, so a larger request can't be framed.
    if (static_cast<quint64>(n) > 0xFFFFFFFFull)
        throw ERpcChannelError(QStringLiteral("The request is too large"));
    auto* block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(n) + 4));
    if (!block)
        throw ERpcChannelError(QStringLiteral("Out of memory for a request of %1 bytes").arg(n));
    const auto len = static_cast<uint32_t>(n);
    // Writes the length with its lowest byte first: 300 is 0x12C and becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        block[i] = static_cast<unsigned char>((len >> (8 * i)) & 0xFF);
    std::memcpy(block + 4, request.constData(), static_cast<size_t>(n));
    unsigned char* answer = m_process(block);
    // The request block stays ours and is gone after this line, so the library must not keep a
    // pointer to it.
    std::free(block);
    if (!answer)
        throw ERpcChannelError(QStringLiteral("The server library gave no answer"));
    // Each byte is widened to unsigned first, because a byte of 0x80 or more shifted by 24 would
    // overflow a signed int.
    const uint32_t answerLen = uint32_t(answer[0]) | (uint32_t(answer[1]) << 8) | (uint32_t(answer[2]) << 16) |
                               (uint32_t(answer[3]) << 24);
    // Copies the bytes behind the length, so the answer can be released next. The library must
    // have allocated it with malloc of the same C runtime, as it is released with free.
    QByteArray result(reinterpret_cast<const char*>(answer + 4), static_cast<qsizetype>(answerLen));
    std::free(answer);
    // Called with the lock still held, after both blocks are released, so a tap that throws leaks
    // neither. An empty function turns it off.
    if (m_tap)
        m_tap(request, result);
    return result;
}

// --- ExceptionRegistry ------------------------------------------------------------------

void ExceptionRegistry::Register(const QString& className, Raiser raiser)
{
    m_raisers[className] = std::move(raiser);
}

void ExceptionRegistry::Raise(const Message& answer) const
{
    auto it = m_raisers.find(answer.name);
    if (it != m_raisers.end())
        it->second(answer);
    // Reached for an unknown class and also when a raiser returns without throwing, which keeps
    // the promise never to return.
    throw ERemoteException(answer.name, answer.exceptionMessage);
}

// --- Client -----------------------------------------------------------------------------

namespace {
QString& LastCallFailureSlot();
}

Client::Client(IChannel& channel, QString library, const ExceptionRegistry* exceptions, QUuid clientId)
    : m_channel(channel), m_library(std::move(library)), m_exceptions(exceptions), m_clientId(clientId)
{
}

Message Client::Call(const QString& interface, const QString& operation, std::vector<Field> params)
{
    Message request;
    request.kind = MessageKind::Request;
    request.clientId = m_clientId;
    request.library = m_library;
    request.interface = interface;
    request.name = operation;
    request.params = std::move(params);
    const QString where = interface + QLatin1Char('.') + operation;
    try {
        QByteArray requestBytes;
        try {
            requestBytes = Encode(request, true);
        } catch (const ERpcMessageError& e) {
            // Raised again as the same class with the call's name added; the outer handler then
            // records this fuller text.
            throw ERpcMessageError(QStringLiteral("The call %1 can't be sent: %2").arg(where, e.Message()));
        }
        const QByteArray answerBytes = m_channel.Dispatch(requestBytes);
        Message answer;
        try {
            answer = Decode(answerBytes);
        } catch (const ERpcMessageError& e) {
            throw ERpcMessageError(QStringLiteral("The answer to %1 can't be read: %2").arg(where, e.Message()));
        }
        // Checked before the name, because in an exception answer the name is the exception's
        // class and not the operation's.
        if (answer.kind == MessageKind::Exception) {
            if (m_exceptions)
                m_exceptions->Raise(answer);
            throw ERemoteException(answer.name, answer.exceptionMessage);
        }
        // A call of SetTopicContent accepts only an answer named SetTopicContentResponse.
        if (answer.kind != MessageKind::Response || answer.name != operation + QStringLiteral("Response"))
            throw ERpcMessageError(QStringLiteral("The answer to %1.%2 is \"%3\"").arg(interface, operation, answer.name));
        return answer;
    } catch (const std::exception& e) {
        // Records the message after the call's name was added. The bare throw keeps the
        // exception's own class for the caller.
        LastCallFailureSlot() = ExceptionMessage(e);
        throw;
    }
}

namespace {

QString& LastCallFailureSlot()
{
    // Each thread has its own slot, so a failure in one thread never replaces the message another
    // is about to read.
    thread_local QString last;
    return last;
}

} // namespace

QString LastCallFailure()
{
    // Returns a copy, which a later failure or clearing doesn't change.
    return LastCallFailureSlot();
}

void ClearLastCallFailure()
{
    LastCallFailureSlot().clear();
}

} // namespace mlr::rpc
