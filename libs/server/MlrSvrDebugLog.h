#pragma once
// The server library's debug log: its own session "SiServerDll" on a debug-log sink.
//
// The library starts with a switched-off sink; its start-up installs the configured one.
// Every routine here is safe to call at any time and never raises.

#include "libs/platform/debuglog/DebugLogSink.h"

#include <QString>
#include <exception>
#include <memory>

namespace mlr::server {

// Installs the sink (nullptr switches the log off).
void SetServerDebugSink(std::shared_ptr<debuglog::Sink> sink) noexcept;
std::shared_ptr<debuglog::Sink> ServerDebugSink() noexcept;

// An exception under a "Class.Method(args)" title: the detail is "ClassName: message".
void SvrLogException(const QString& title, const std::exception& e) noexcept;
void SvrLogError(const QString& text) noexcept;
void SvrLogWarning(const QString& text) noexcept;
void SvrLogVerbose(const QString& text) noexcept;

} // namespace mlr::server
