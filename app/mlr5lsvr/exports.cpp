// The three entry points of the in-process project server (libs/platform/rpc/WIRE-FORMAT.md,
// "The in-process channel"). No C++ exception crosses this boundary: every failure
// becomes an exception answer. Memory blocks are a 32-bit little-endian length followed
// by that many bytes; answers are allocated with malloc and freed by the caller.
//
// One mutex lets one request in at a time. The server state is made on the first
// request and freed when the library is unloaded, which ends every session, closes every
// project connection and removes every lock file.

#include "libs/platform/rpc/RpcCodec.h"
#include "libs/server/TServerDataModule.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#define MLR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Deliberately never destroyed: the unload below runs while static objects go away.
std::mutex& Lock()
{
    static auto* m = new std::mutex;
    return *m;
}

mlr::server::TServerDataModule* g_module = nullptr;

unsigned char* MakeBlock(const QByteArray& bytes)
{
    const auto n = static_cast<uint32_t>(bytes.size());
    auto* block = static_cast<unsigned char*>(std::malloc(4 + static_cast<size_t>(n)));
    if (!block)
        return nullptr;
    for (int i = 0; i < 4; ++i)
        block[i] = static_cast<unsigned char>((n >> (8 * i)) & 0xFF);
    std::memcpy(block + 4, bytes.constData(), n);
    return block;
}

// An exception answer without a request to answer (a null block, a failed start).
unsigned char* FailureBlock(const QString& className, const QString& message) noexcept
{
    try {
        mlr::rpc::Message m;
        m.kind = mlr::rpc::MessageKind::Exception;
        m.library = QStringLiteral("u_Svr_LibMlr5");
        m.name = className;
        m.exceptionMessage = message;
        return MakeBlock(mlr::rpc::Encode(m, false));
    } catch (...) {
        return nullptr;
    }
}

__attribute__((destructor)) void UnloadServer()
{
    std::lock_guard<std::mutex> lock(Lock());
    delete g_module;
    g_module = nullptr;
}

} // namespace

// Answers one request block with a new answer block.
MLR_EXPORT unsigned char* DLLProcessMessage(const unsigned char* request)
{
    try {
        std::lock_guard<std::mutex> lock(Lock());
        if (!request)
            return FailureBlock(QStringLiteral("ERpcMessageError"), QStringLiteral("No request was given"));
        const uint32_t n = uint32_t(request[0]) | (uint32_t(request[1]) << 8) | (uint32_t(request[2]) << 16) |
                           (uint32_t(request[3]) << 24);
        if (n > mlr::rpc::kMaxBodySize + mlr::rpc::kHeaderSize)
            return FailureBlock(QStringLiteral("ERpcMessageError"),
                                QStringLiteral("Malformed message: a request of %1 bytes is over the limit").arg(n));
        const QByteArray bytes(reinterpret_cast<const char*>(request + 4), static_cast<qsizetype>(n));
        if (!g_module)
            g_module = new mlr::server::TServerDataModule();
        return MakeBlock(g_module->ProcessMessage(bytes));
    } catch (const std::exception& e) {
        return FailureBlock(mlr::ExceptionClassName(e), mlr::ExceptionMessage(e));
    } catch (...) {
        return FailureBlock(QStringLiteral("Exception"), QStringLiteral("An unknown error occurred in the server library"));
    }
}

// This library delivers no events over the in-process channel: 0 for every session.
MLR_EXPORT int DLLRegisterEventHandler(const unsigned char* /*sessionId*/, void* /*handler*/)
{
    return 0;
}

MLR_EXPORT int DLLUnRegisterEventHandler(const unsigned char* /*sessionId*/)
{
    return 0;
}
