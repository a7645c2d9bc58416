/*
 * Passes the server library's messages to one shared sink under a fixed session name. A mutex
 * guards the sink pointer only: Write takes its own reference and calls the sink after the mutex
 * is released, so a sink replaced meanwhile lives until that call returns. With no sink installed
 * a message is dropped.
 */
#include "libs/server/MlrSvrDebugLog.h"

#include "libs/common/MlrException.h"

#include <mutex>

namespace mlr::server {

namespace {

const QString kSession = QStringLiteral("SiServerDll");

// Never destroyed: the library's unload may still log after other statics are gone.
std::mutex& SinkMutex()
{
    static auto* m = new std::mutex;
    return *m;
}

std::shared_ptr<debuglog::Sink>& SinkRef()
{
    static auto* sink = new std::shared_ptr<debuglog::Sink>;
    return *sink;
}

void Write(debuglog::Level level, const QString& title, const QString& detail = {}) noexcept
{
    try {
        if (auto sink = ServerDebugSink())
            sink->Write(level, kSession, title, detail);
    } catch (...) {
    }
}

} // namespace

void SetServerDebugSink(std::shared_ptr<debuglog::Sink> sink) noexcept
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    SinkRef() = std::move(sink);
}

std::shared_ptr<debuglog::Sink> ServerDebugSink() noexcept
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    return SinkRef();
}

void SvrLogException(const QString& title, const std::exception& e) noexcept
{
    try {
        // The text is put together before Write is entered, so its own try block must catch what
        // that throws.
        Write(debuglog::Level::Error, title, ExceptionClassName(e) + QStringLiteral(": ") + ExceptionMessage(e));
    } catch (...) {
    }
}

void SvrLogError(const QString& text) noexcept
{
    Write(debuglog::Level::Error, text);
}

void SvrLogWarning(const QString& text) noexcept
{
    Write(debuglog::Level::Warning, text);
}

void SvrLogVerbose(const QString& text) noexcept
{
    Write(debuglog::Level::Verbose, text);
}

} // namespace mlr::server
