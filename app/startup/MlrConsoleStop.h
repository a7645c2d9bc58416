#pragma once
// Stopping a console build from outside: Ctrl+C (SIGINT) or a termination request
// (SIGTERM). While a guard lives, the first of them asks the running template script, and
// every later one, to stop ("The script was stopped"), and marks the run as stopped; the
// build then ends through its normal tear-down (the generator undoes the run's overrides,
// the project's lock and the run's temporary folders go) with exit code 1. A second
// signal while stopping ends the process at once, as the signal normally does.

class MlrConsoleStop {
public:
    // Installs the handlers; the destructor puts the previous ones back and forgets the
    // request.
    MlrConsoleStop();
    ~MlrConsoleStop();
    MlrConsoleStop(const MlrConsoleStop&) = delete;
    MlrConsoleStop& operator=(const MlrConsoleStop&) = delete;

    // True once a stop signal arrived while a guard lived.
    static bool Requested();
    // The signal that asked for the stop (0: none).
    static int Signal();
};
