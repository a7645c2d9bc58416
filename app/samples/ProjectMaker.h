#pragma once
// Writing a whole project file from a tool (make_sample, make_manual): the program's
// services, data modules and global content objects set up for the console, and the file
// made under a temporary name beside the target and moved into place once complete, so
// the target is never left half-written. An existing target is replaced only when forced,
// and never while a running program holds its lock.
#include "libs/core/IMlrCliOptionsSettings.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace mlr::sample {

// Prints "TOOL: MESSAGE" on the standard error.
void ToolFailure(const char* aTool, const QString& aMessage);

// A tool's "--help" (its usage on the standard output, exit code 0) or a command line it
// refused (the error and the usage on the standard error, exit code 1): true when the
// tool is done and anExitCode is what it returns.
bool ToolArgumentsHandled(const char* aTool, const char* aUsage, bool aHelp, const QString& anError, int& anExitCode);

// The services, data modules and global objects the content objects need, set up for the
// console (notifications are recorded, never shown), with the main window and its topic
// editor frame when asked (for windows drawn offscreen); torn down in reverse order. The
// user's recent lists are kept as they were.
class ProgramWorld {
public:
    explicit ProgramWorld(bool withMainWindow = false);
    ~ProgramWorld();
    ProgramWorld(const ProgramWorld&) = delete;
    ProgramWorld& operator=(const ProgramWorld&) = delete;
    // The error notifications raised so far (the content objects report some failures
    // only this way).
    QStringList Errors() const;

private:
    TMlrCliOptionsSettingsRecentList m_places, m_projects, m_httpPaths;
};

// Checks the target as given (relative to the working folder): not a folder, not existing
// unless forced, in a folder that exists. Then calls aWrite with a file name beside it that
// doesn't exist yet, inside the program world; aWrite
// makes the project there (raising mlr::Exception on failure). Any error notification
// raised on the way fails the run too. Returns the tool's exit code: 0 when the target was
// written, 1 after the reason was printed.
int MakeProjectFile(const char* aTool, const QString& aFile, bool aForce, const std::function<void(const QString&)>& aWrite);

} // namespace mlr::sample
