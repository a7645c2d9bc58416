#pragma once
// Ending the windowed program from outside: a termination request (SIGTERM, what a desktop
// logout or a service manager sends) or Ctrl+C (SIGINT) in the terminal it was started
// from. Without this the signal ends the process on the spot and nothing is saved: not the
// settings (they are written when the services are torn down), not the window sizes.
//
// While a guard lives, the signal handler only writes the signal's number into a pipe; a
// socket notifier on the pipe's other end runs the stop handler on the GUI thread, inside
// the event loop, where the program's own code may run. The handler is expected to store
// what closing the windows would store and to leave every event loop, so that the run ends
// through its normal tear-down. A second signal while that runs ends the process at once,
// as the signal normally does.
#include <QObject>
#include <functional>

class QSocketNotifier;

class MlrGuiStop : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; anOnStop gets the signal, once.
    explicit MlrGuiStop(std::function<void(int aSignal)> anOnStop);
    // Puts the previous handlers back and forgets the request.
    ~MlrGuiStop() override;
    MlrGuiStop(const MlrGuiStop&) = delete;
    MlrGuiStop& operator=(const MlrGuiStop&) = delete;

    // The signal that asked for the stop while a guard lived (0: none).
    static int Signal();

private:
    void Arrived();

    std::function<void(int)> FOnStop;
    QSocketNotifier* FNotifier = nullptr;
    bool FHandled = false;
};
