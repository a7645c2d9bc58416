// Damaged programs (characters cut out, repeated or swapped) must give a compile error or
// compile; never crash the compiler. The sources are the differential programs' kind.

#include "tests/support/TestPaths.h"
#include "tests/libs/script/ScriptTestUtil.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace mlr::script;

namespace {

QStringList sources()
{
    // The differential test file holds the programs as raw strings; take them from there.
    QFile f(mlrtest::SourceDir() + QStringLiteral("/tests/libs/script/differential_test.cpp"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(f.readAll());
    QStringList out;
    int pos = 0;
    for (;;) {
        int b = text.indexOf(QLatin1String("R\"("), pos);
        if (b < 0) break;
        int e = text.indexOf(QLatin1String(")\""), b + 3);
        if (e < 0) break;
        out << text.mid(b + 3, e - b - 3);
        pos = e + 2;
    }
    return out;
}

TEST(Mutation, DamagedProgramsNeverCrashTheCompiler)
{
    QStringList progs = sources();
    ASSERT_GE(progs.size(), 10);
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t n) { seed = seed * 1664525u + 1013904223u; return n ? (seed >> 8) % n : 0; };
    int compiled = 0, rejected = 0;
    for (const QString& src : progs) {
        for (int k = 0; k < 300; ++k) {
            QString m = src;
            int at = int(rnd(uint32_t(m.size())));
            switch (rnd(4)) {
            case 0: m.remove(at, 1 + int(rnd(6))); break;
            case 1: m.insert(at, m.mid(int(rnd(uint32_t(m.size()))), 1 + int(rnd(8)))); break;
            case 2: if (at + 1 < m.size()) std::swap(m[at], m[at + 1]); break;
            default: m.truncate(at); break;
            }
            Program p(Library::global());
            if (p.compile(QStringLiteral("m"), m)) ++compiled;
            else {
                ++rejected;
                ASSERT_EQ(p.compileErrors().size(), 1u);
                EXPECT_GE(p.compileErrors()[0].line, 1);
            }
        }
    }
    EXPECT_GT(rejected, 0);
    EXPECT_GT(compiled, 0);
}

} // namespace
