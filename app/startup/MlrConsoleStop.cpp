#include "app/startup/MlrConsoleStop.h"

#include "libs/platform/script/Script.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t gSignal = 0;
struct sigaction gOldInt, gOldTerm;

// Only async-signal-safe work: two stores and resetting the dispositions, so that a
// second signal takes the default action.
void OnStopSignal(int sig)
{
    gSignal = sig;
    mlr::script::requestStopAllRuns();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

} // namespace

MlrConsoleStop::MlrConsoleStop()
{
    gSignal = 0;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a wait for a key or a child returns, and the run looks at the request.
    sa.sa_flags = 0;
    ::sigaction(SIGINT, &sa, &gOldInt);
    ::sigaction(SIGTERM, &sa, &gOldTerm);
}

MlrConsoleStop::~MlrConsoleStop()
{
    ::sigaction(SIGINT, &gOldInt, nullptr);
    ::sigaction(SIGTERM, &gOldTerm, nullptr);
    mlr::script::clearStopAllRuns();
    gSignal = 0;
}

bool MlrConsoleStop::Requested() { return gSignal != 0; }

int MlrConsoleStop::Signal() { return gSignal; }
