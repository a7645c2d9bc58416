#pragma once
// Qt's own messages (warnings about the environment, plugin notes, ...) kept off the
// console: the console belongs to what the program says, and a very silent run prints
// nothing at all. They go to the debug log instead, where a developer who switched it on
// finds them.

#include <QString>
#include <QtGlobal>
#include <memory>

namespace mlr::debuglog {

class Sink;

// Installs the handler that routes Qt's messages; returns the handler it replaced. Until
// a sink is given, messages are kept (the first few hundred) and handed to it then. A
// fatal message is also written to standard error, since the process ends with it.
QtMessageHandler InstallQtMessageHandler() noexcept;

// Where routed messages go from now on, as entries of `session`; nullptr drops them.
void RouteQtMessagesTo(std::shared_ptr<Sink> sink, const QString& session) noexcept;

} // namespace mlr::debuglog
