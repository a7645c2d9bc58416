// The program on a real terminal (a pseudo-terminal): the pause waits for a key, colours
// are used, and the terminal's mode comes back when the program is stopped mid-pause.
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Owns one child process and the master side of its terminal. Output gathers in seen and is not
// dropped, so WaitFor also matches text that came with an earlier read. Once Wait has collected
// the child, pid is -1 and the destructor neither waits nor kills.
struct Pty {
    int master = -1;
    pid_t pid = -1;
    QByteArray seen;

    explicit Pty(const std::vector<const char*>& args, bool noColor = false)
    {
        pid = forkpty(&master, nullptr, nullptr, nullptr);
        // In the child the terminal is already its stdin, stdout and stderr. This branch must end
        // in execv or _exit, or a second copy of the test runner would carry on.
        if (pid == 0) {
            if (noColor)
                setenv("NO_COLOR", "1", 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            const QByteArray prog = mlrtest::BinPath("mlr5").toLocal8Bit();
            std::vector<char*> argv{const_cast<char*>(prog.constData())};
            for (const char* a : args)
                argv.push_back(const_cast<char*>(a));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Pty()
    {
        // WNOHANG gives 0 only while the child still runs; the blocking wait after the kill leaves
        // no zombie.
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
                // On Linux, reading the master fails once the child's side is closed, so this is
                // the normal end of output.
                if (n <= 0)
                    return seen.contains(text);
                seen.append(buf, n);
            }
            ms -= 100;
        }
        return seen.contains(text);
    }
    // Returns the raw wait status for the WIF macros, or -1 if the child still runs after 150
    // tries 100 ms apart.
    int Wait()
    {
        int status = 0;
        for (int i = 0; i < 150; ++i) {
            WaitFor("\x01", 0); // keep draining output
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            usleep(100000);
        }
        return -1;
    }
    bool Echoing()
    {
        // Both ends share one set of modes, so the master shows what the child has set. Zeroed
        // flags make a failed call count as not echoing.
        termios t{};
        tcgetattr(master, &t);
        return (t.c_lflag & ECHO) && (t.c_lflag & ICANON);
    }
};

} // namespace

TEST(Terminal, PauseWaitsForAKeyAndErrorsAreColoured)
{
    Pty run({"-foo"});
    ASSERT_TRUE(run.WaitFor("Press any key..."));
    // The prompt may arrive before the mode has changed.
    usleep(200000);
    EXPECT_FALSE(run.Echoing()) << "raw mode while waiting";
    ASSERT_EQ(write(run.master, "\x1bOP", 3), 3); // F1 ends the wait
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(run.seen.contains("\x1b[91m[X] [APPLICATION] - Invalid command line")) << run.seen.toStdString();
    EXPECT_TRUE(run.Echoing());
}

TEST(Terminal, NoColourWithNoColorSet)
{
    Pty run({"-foo"}, true);
    ASSERT_TRUE(run.WaitFor("Press any key..."));
    ASSERT_EQ(write(run.master, "x", 1), 1);
    run.Wait();
    // Rejects every sequence starting with ESC [, not just colours.
    EXPECT_FALSE(run.seen.contains("\x1b[")) << run.seen.toStdString();
}

TEST(Terminal, ModeIsRestoredWhenStoppedDuringThePause)
{
    for (int sig : {SIGTERM, SIGINT}) {
        Pty run({"-h"});
        ASSERT_TRUE(run.WaitFor("Press any key..."));
        usleep(200000);
        ASSERT_FALSE(run.Echoing());
        kill(run.pid, sig);
        const int status = run.Wait();
        // Holds only if the signal itself ended the process; restoring the mode and then calling
        // exit would fail here.
        EXPECT_TRUE(WIFSIGNALED(status)) << sig;
        EXPECT_TRUE(run.Echoing()) << "terminal left in raw mode after signal " << sig;
    }
}
