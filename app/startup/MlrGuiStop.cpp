#include "app/startup/MlrGuiStop.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t gGuiStopSignal = 0;
int gGuiStopPipe[2] = {-1, -1};
struct sigaction gGuiOldInt, gGuiOldTerm;

// Only async-signal-safe work: a store, a write to the pipe and resetting the
// dispositions, so that a second signal takes the default action.
void OnGuiStopSignal(int sig)
{
    const int savedErrno = errno;
    if (gGuiStopSignal == 0) {
        gGuiStopSignal = sig;
        const char byte = char(sig);
        // A full pipe already holds a wake-up; the notifier reads gGuiStopSignal, not the byte.
        [[maybe_unused]] const ssize_t written = ::write(gGuiStopPipe[1], &byte, 1);
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    errno = savedErrno;
}

} // namespace

MlrGuiStop::MlrGuiStop(std::function<void(int aSignal)> anOnStop) : FOnStop(std::move(anOnStop))
{
    gGuiStopSignal = 0;
    if (::pipe2(gGuiStopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without the pipe the signals keep their default action: the process ends as it
        // always did, which is no worse than before.
        gGuiStopPipe[0] = gGuiStopPipe[1] = -1;
        return;
    }
    FNotifier = new QSocketNotifier(gGuiStopPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &MlrGuiStop::Arrived);
    struct sigaction sa {};
    sa.sa_handler = OnGuiStopSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART: the GUI thread's system calls go on; the event loop sees the pipe.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &gGuiOldInt);
    ::sigaction(SIGTERM, &sa, &gGuiOldTerm);
}

MlrGuiStop::~MlrGuiStop()
{
    if (gGuiStopPipe[0] < 0)
        return;
    ::sigaction(SIGINT, &gGuiOldInt, nullptr);
    ::sigaction(SIGTERM, &gGuiOldTerm, nullptr);
    delete FNotifier;
    FNotifier = nullptr;
    ::close(gGuiStopPipe[0]);
    ::close(gGuiStopPipe[1]);
    gGuiStopPipe[0] = gGuiStopPipe[1] = -1;
    gGuiStopSignal = 0;
}

int MlrGuiStop::Signal() { return gGuiStopSignal; }

void MlrGuiStop::Arrived()
{
    char bytes[16];
    while (::read(gGuiStopPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (FHandled || gGuiStopSignal == 0)
        return;
    FHandled = true;
    FNotifier->setEnabled(false);
    // The last guard before Qt's event loop: the handler's own failure must not leave the
    // program running after it was asked to end.
    try {
        if (FOnStop)
            FOnStop(gGuiStopSignal);
    } catch (...) {
        QCoreApplication::exit(128 + gGuiStopSignal);
    }
}
