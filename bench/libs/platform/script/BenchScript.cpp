// Benchmark of the script engine beside lua5.4 on the same work: integer loops, calls of
// script routines, string building, and calls of host methods. Not a test; run by hand:
//   build/bench/bench_script [lua5.4 path]
// Prints the time of each part for both and the ratio (ours / Lua).

#include "libs/platform/script/Script.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>

using namespace mlr::script;

namespace {

// Both sources of a part must do the same work and print the same single result, since main
// compares the two outputs.
struct Part {
    const char* name;
    const char* pascal;
    const char* lua;
};

// The left operand of each mod stays at zero or above, because Pascal's mod and Lua's % disagree
// on negative numbers. The loop counts are written into both sources and must be changed together.
// The expected results can be worked out: string building adds a digit and a comma a million
// times, so it prints 2000000; host methods adds 2, 2, 2, 3 and 4 over every five steps, 13 in
// all, so it prints 7800000.
const Part kParts[] = {
    {"integer loop",
     "var i, n: Integer; begin n := 0; for i := 1 to 10000000 do n := (n + i * 7) mod 1000003; WriteLn(n); end.",
     "local n = 0; for i = 1, 10000000 do n = (n + i * 7) % 1000003 end; print(n)"},
    {"while + if",
     "var i, n: Integer; begin i := 0; n := 0; while i < 5000000 do begin if i mod 3 = 0 then n := n + 1 else n := n - 1; i := i + 1; end; WriteLn(n); end.",
     "local i, n = 0, 0; while i < 5000000 do if i % 3 == 0 then n = n + 1 else n = n - 1 end; i = i + 1 end; print(n)"},
    {"script calls",
     "function Add(a, b: Integer): Integer; begin Result := a + b; end;\n"
     "var i, n: Integer; begin n := 0; for i := 1 to 3000000 do n := Add(n, i) mod 1000003; WriteLn(n); end.",
     "local function add(a, b) return a + b end; local n = 0; for i = 1, 3000000 do n = add(n, i) % 1000003 end; print(n)"},
    {"recursion",
     "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); end;\n"
     "begin WriteLn(Fib(27)); end.",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end; print(fib(27))"},
    {"string building",
     "var i: Integer; s: string; begin s := ''; for i := 1 to 1000000 do s := s + IntToStr(i mod 10) + ','; WriteLn(Length(s)); end.",
     "local t = {}; for i = 1, 1000000 do t[#t + 1] = tostring(i % 10) .. ',' end; local s = table.concat(t); print(#s)"},
    {"host methods",
     "var i, n: Integer; begin n := 0; for i := 1 to 3000000 do n := n + Bench.Max(i mod 5, 2); WriteLn(n); end.",
     "local n = 0; local m = math; for i = 1, 3000000 do n = n + m.max(i % 5, 2) end; print(n)"},
    {"array work",
     "var a: array of Integer; i, j, n: Integer; begin SetLength(a, 1000); n := 0;\n"
     "for j := 1 to 2000 do for i := 0 to 999 do begin a[i] := a[i] + i; n := n + a[i] mod 3; end; WriteLn(n); end.",
     "local a = {}; for i = 0, 999 do a[i] = 0 end; local n = 0; for j = 1, 2000 do for i = 0, 999 do a[i] = a[i] + i; n = n + a[i] % 3 end end; print(n)"},
};

// It adds nothing to Instance; the inherited constructor lets main create an object of the
// registered class.
struct BenchObj : Instance {
    using Instance::Instance;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A path on the command line wins over the search. If neither gives one, the string stays
    // empty and the Lua side of each part is skipped.
    QString lua = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStandardPaths::findExecutable(QStringLiteral("lua5.4"));

    Library& lib = Library::global();
    ClassInfo* cls = lib.registerClass(QStringLiteral("TBench"));
    // The class, its method and the Bench variable are registered before any part is compiled, as
    // the host methods part refers to Bench.Max. The handler reads its arguments by position, in
    // the order of the declaration.
    lib.registerMethod(cls, QStringLiteral("function Max(a, b: Integer): Integer;"),
                       [](HostCall& c) { c.result().i = std::max(c.argInt(0), c.argInt(1)); });
    Value bench;
    bench.o = Ref<Obj>(new BenchObj(cls));
    // The getter holds a reference to the local bench, which therefore has to outlive every run of
    // a part.
    lib.registerVariable(QStringLiteral("Bench"), QStringLiteral("TBench"), [&bench] { return bench; });

    double oursTotal = 0, luaTotal = 0;
    std::printf("%-16s %10s %10s %8s\n", "part", "ours ms", "lua ms", "ratio");
    for (const Part& part : kParts) {
        // Each part gets its own Program, and its printed text is gathered in out for the
        // comparison with Lua.
        Program p(lib);
        QString out;
        p.onPrint = [&](const QString& s) { out += s; };
        if (!p.compile(QStringLiteral("bench"), QString::fromLatin1(part.pascal))) {
            std::printf("%s: compile error %s\n", part.name, qPrintable(p.compileErrors().front().text));
            return 1;
        }
        QElapsedTimer t;
        // The clock starts after compile, so only the run is measured. Lua is treated alike: it
        // compiles the whole -e chunk before os.clock is first read, and its process start isn't
        // counted either.
        t.start();
        bool ok = p.run();
        double ours = double(t.nsecsElapsed()) / 1e6;
        if (!ok) { std::printf("%s: run error %s\n", part.name, qPrintable(p.runMessages().front().text)); return 1; }

        double luaMs = -1;
        QString luaOut;
        if (!lua.isEmpty()) {
            // The time goes to stderr so that stdout holds just the part's result. os.clock gives
            // processor time, whereas our side is measured in elapsed time.
            QString script = QStringLiteral("local t0 = os.clock()\n") + QString::fromLatin1(part.lua)
                             + QStringLiteral("\nio.stderr:write(string.format('%.3f', (os.clock() - t0) * 1000))\n");
            QProcess proc;
            proc.start(lua, {QStringLiteral("-e"), script});
            proc.waitForFinished(-1);
            luaOut = QString::fromUtf8(proc.readAllStandardOutput()).trimmed();
            // Text that isn't a number, such as an error message, converts to 0, which the code
            // below treats as no time, like the -1 of a missing Lua.
            luaMs = QString::fromUtf8(proc.readAllStandardError()).toDouble();
        }
        oursTotal += ours;
        luaTotal += luaMs > 0 ? luaMs : 0;
        // A ratio of 2.00 means we took twice as long as Lua; 0.00 means there was no Lua time.
        // Differing results are only marked on the row, and an empty Lua output isn't compared.
        std::printf("%-16s %10.1f %10.1f %8.2f%s\n", part.name, ours, luaMs, luaMs > 0 ? ours / luaMs : 0.0,
                    luaOut.isEmpty() || luaOut == out.trimmed() ? "" : "  (results differ)");
    }
    std::printf("%-16s %10.1f %10.1f %8.2f\n", "total", oursTotal, luaTotal, luaTotal > 0 ? oursTotal / luaTotal : 0.0);
    return 0;
}
