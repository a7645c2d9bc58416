/*
 * Starts mlr5 as the child of a new pseudo-terminal, so that a test can follow its output, look at
 * the terminal's mode and collect its exit status. The constructor forks, WaitFor gathers what the
 * child prints into one buffer that keeps growing over the calls, and Wait reaps the child and
 * marks it as gone for the destructor.
 */
#pragma once
// The program run on a pseudo-terminal, for the tests of what it does on a real terminal.
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QList>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace mlrtest {

struct Pty {
    int master = -1;
    pid_t pid = -1;
    QByteArray seen;

    // `env`: more "NAME=value" settings for the program.
    explicit Pty(const std::vector<const char*>& args, bool noColor = false, const QList<QByteArray>& env = {})
    {
        pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            if (noColor)
                setenv("NO_COLOR", "1", 1);
            for (const QByteArray& kv : env)
                setenv(kv.left(kv.indexOf('=')).constData(), kv.mid(kv.indexOf('=') + 1).constData(), 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            const QByteArray prog = mlrtest::BinPath("mlr5").toLocal8Bit();
            std::vector<char*> argv{const_cast<char*>(prog.constData())};
            for (const char* a : args)
                argv.push_back(const_cast<char*>(a));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv failed. _exit leaves without running the exit handlers copied
            // from the test process.
            _exit(127);
        }
    }
    ~Pty()
    {
        // Zero means the child still runs: it is killed, then waited for, so that no zombie stays
        // behind.
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            close(master);
    }
    // Reads until the text has been seen or the time is up.
    bool WaitFor(const QByteArray& text, int ms = 15000)
    {
        while (!seen.contains(text) && ms > 0) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[4096];
                const ssize_t n = read(master, buf, sizeof buf);
                // The far end is closed or the read failed; text gathered earlier still counts.
                if (n <= 0)
                    return seen.contains(text);
                seen.append(buf, n);
            }
            ms -= 100;
        }
        return seen.contains(text);
    }
    int Wait()
    {
        int status = 0;
        for (int i = 0; i < 150; ++i) {
            WaitFor("\x01", 0); // keep draining output
            if (waitpid(pid, &status, WNOHANG) == pid) {
                // Keeps the destructor from signalling a process id the system may have given away
                // again.
                pid = -1;
                return status;
            }
            usleep(100000);
        }
        // Still running after 150 rounds of 100 ms, about 15 seconds.
        return -1;
    }
    bool Echoing()
    {
        termios t{};
        tcgetattr(master, &t);
        return (t.c_lflag & ECHO) && (t.c_lflag & ICANON);
    }
};

} // namespace mlrtest
