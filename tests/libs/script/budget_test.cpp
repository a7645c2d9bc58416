// A run's memory budget and the process-wide stop request.

#include "tests/libs/script/ScriptTestUtil.h"

#include <gtest/gtest.h>
#include <thread>

using namespace mlr::script;

namespace {

// Runs small scripts under a memory budget or under the stop request and checks how each run ends.
// runWithBudget puts a list of statements into a fixed program, runs it and hands back its output
// and messages; the two tests of growth and recovery are built on it. The other two use Program
// directly, for the default budget and for stopping. The stop request belongs to the process, not
// to one Program, so it stays in force after the run it ended and has to be cleared before another
// script can run.
struct BudgetRun {
    bool ran = false;
    QString output;
    QString errors;
};

// The declarations cover the variables the bodies use, so a body is statements only. It goes in
// with a single arg call, which does not scan the inserted text again, so the '%s%s' of the format
// case survives. A compile error is reported with its messages but does not end the function.
BudgetRun runWithBudget(const QString& body, int64_t budget)
{
    BudgetRun r;
    Program p(Library::global());
    p.setMemoryBudget(budget);
    p.onPrint = [&](const QString& s) { r.output += s; };
    const QString source = QStringLiteral("program p;\nvar A: array of Integer; S: array of string; B: array of array of Integer;\n"
                                          "  T, U: string; V: Variant; i, j: Integer;\nbegin\n%1\nend.").arg(body);
    EXPECT_TRUE(p.compile(QStringLiteral("m"), source)) << str(describeMessages(p.compileErrors()));
    r.ran = p.run();
    r.errors = describeMessages(p.runMessages());
    return r;
}

} // namespace

TEST(MemoryBudget, RunawayGrowthIsAnOutOfMemoryError)
{
    struct Case {
        const char* name;
        const char* body;
    };
    // Each grows without end; the string cap (2^27 characters) lies far beyond the budget.
    const Case cases[] = {
        {"array_by_steps", "i := 0; while True do begin SetLength(A, i + 1000); A[i] := i; i := i + 1000; end;"},
        {"array_doubling", "i := 1; while True do begin SetLength(A, i); i := i * 2; end;"},
        {"string_append", "T := 'x'; while True do T := T + T;"},
        {"string_concat", "T := 'x'; while True do T := 'y' + T + T;"},
        {"string_of_char_into_array", "i := 0; while True do begin SetLength(S, i + 1); S[i] := StringOfChar('x', 10000); i := i + 1; end;"},
        {"copies_of_a_shared_string", "T := StringOfChar('x', 100000); i := 0;\n"
                                      "while True do begin SetLength(S, i + 1); S[i] := T + ''; S[i] := S[i] + 'y'; i := i + 1; end;"},
        {"nested_arrays", "i := 0; while True do begin SetLength(B, i + 1); SetLength(B[i], 1000); i := i + 1; end;"},
        {"format", "T := 'x'; while True do T := Format('%s%s', [T, T]);"},
        {"set_length_string", "i := 1; while True do begin SetLength(T, i); i := i * 2; end;"},
        {"arrays_in_variants", "i := 0; while True do begin SetLength(A, 0); SetLength(A, 10000); V := A; SetLength(S, i + 1); S[i] := StringOfChar('z', 50000); i := i + 1; end;"},
    };
    for (const Case& c : cases) {
        // The budget is 2097152. A string that starts at one character and doubles has that many
        // characters after 21 steps, well below the cap of 134217728, so the budget is what must
        // stop it. Each case has its own Program, so nothing is carried over from the case before.
        const BudgetRun r = runWithBudget(QString::fromLatin1(c.body), 2 << 20);
        EXPECT_FALSE(r.ran) << c.name;
        // A false result alone would also fit any other run error; the text pins it to memory.
        EXPECT_TRUE(r.errors.contains(QLatin1String("Out of memory"))) << c.name << ": " << str(r.errors);
    }
}

TEST(MemoryBudget, TheScriptCanCatchItAndFreedMemoryComesBack)
{
    // Dropped strings and arrays give their memory back: many times the budget passes
    // through a run that never holds more than a part of it at once.
    const BudgetRun churn = runWithBudget(QStringLiteral(
        "for i := 1 to 400 do begin T := StringOfChar('x', 200000); SetLength(A, 0); SetLength(A, 20000); end;\n"
        "WriteLn(Length(T), ' ', Length(A));"), 4 << 20);
    // The 400 turns create 80 million characters and 8 million array elements against a budget of
    // 4194304. The run can succeed only if replaced values are taken off the count again.
    EXPECT_TRUE(churn.ran) << str(churn.errors);
    EXPECT_EQ(str(churn.output), "200000 20000\r\n");

    // Catching the error and letting go of the array lets the run go on.
    const BudgetRun caught = runWithBudget(QStringLiteral(
        "i := 0;\ntry\n  while True do begin SetLength(A, i + 1000); i := i + 1000; end;\n"
        "except\n  on E: EOutOfMemory do begin SetLength(A, 0); WriteLn(E.ClassName, ': ', E.Message); end;\nend;\n"
        "T := StringOfChar('y', 1000); WriteLn(Length(T));"), 4 << 20);
    EXPECT_TRUE(caught.ran) << str(caught.errors);
    // The first line shows that the script's own handler got the error under its class name, the
    // second that statements after the try block still ran.
    EXPECT_EQ(str(caught.output), "EOutOfMemory: Out of memory\r\n1000\r\n");
}

TEST(MemoryBudget, DefaultsToAQuarterOfPhysicalMemory)
{
    Program p(Library::global());
    EXPECT_GT(Program::defaultMemoryBudget(), int64_t(0));
    EXPECT_EQ(p.memoryBudget(), Program::defaultMemoryBudget());
    p.setMemoryBudget(1 << 20);
    EXPECT_EQ(p.memoryBudget(), 1 << 20);
    // Zero is not a budget of nothing: it brings back the default.
    p.setMemoryBudget(0);
    EXPECT_EQ(p.memoryBudget(), Program::defaultMemoryBudget());
}

TEST(StopAllRuns, StopsTheRunningScriptAndLaterOnesUntilCleared)
{
    Program p(Library::global());
    ASSERT_TRUE(p.compile(QStringLiteral("spin"), QStringLiteral("program p; begin while True do ; end.")));
    // The loop never ends by itself, so the request has to come from another thread. The delay
    // lets the run get going first; should the request still come earlier, the run ends at its
    // start, as the second program does below.
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        requestStopAllRuns();
    });
    const bool ok = p.run();
    // Joined before the fatal check below, which may leave the function: destroying a thread that
    // is still joinable terminates the process.
    stopper.join();
    EXPECT_FALSE(ok);
    ASSERT_EQ(p.runMessages().size(), 1u);
    EXPECT_EQ(str(p.runMessages()[0].text), "The script was stopped");

    // Still set: the next run stops at once, however short.
    EXPECT_TRUE(stopAllRunsRequested());
    Program q(Library::global());
    ASSERT_TRUE(q.compile(QStringLiteral("short"), QStringLiteral("program p; var i: Integer; begin for i := 1 to 3 do WriteLn(i); end.")));
    EXPECT_FALSE(q.run());
    // Without this, q would be stopped again, and so would scripts of later tests in the same
    // process. The run after it shows that a stopped Program can be run again without compiling
    // anew.
    clearStopAllRuns();
    EXPECT_TRUE(q.run());
}
