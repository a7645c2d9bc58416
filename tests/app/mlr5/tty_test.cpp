// The program on a real terminal (a pseudo-terminal): the pause waits for a key, colours
// are used, and the terminal's mode comes back when the program is stopped mid-pause.
#include "tests/app/mlr5/Pty.h"

#include <gtest/gtest.h>
#include <csignal>

using mlrtest::Pty;

TEST(Terminal, PauseWaitsForAKeyAndErrorsAreColoured)
{
    Pty run({"-foo"});
    ASSERT_TRUE(run.WaitFor("Press any key..."));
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
        EXPECT_TRUE(WIFSIGNALED(status)) << sig;
        EXPECT_TRUE(run.Echoing()) << "terminal left in raw mode after signal " << sig;
    }
}
