// Benchmark (not a test): CHM and Qt help builds of 10,000 topics of 5 paragraphs of 60
// words each, with the program's own templates and the real tools; our part (export, cut,
// pages and project files) and the tool's run are timed apart.
//
// "bench_help_compilers" runs 10,000 topics; "bench_help_compilers N" N topics.
#include "tests/libs/generation/html/HtmlWorld.h"

#include "libs/generation/html/TMlrGeneratorChm.h"
#include "libs/generation/html/TMlrGeneratorQtHelp.h"

#include "bench/libs/generation/BenchMain.h"
#include <QElapsedTimer>
#include <cstdio>

using namespace htmltest;

namespace {

// A compiled-help generator with a clock around the tool's run.
template <class TBase>
class Timed : public TBase {
public:
    QElapsedTimer clock;
    qint64 toolStart = -1, toolEnd = -1;

    Timed()
    {
        this->OnLog = [](TMlrGeneratorBase&, const QString& text, TMlrGeneratorLogType type) {
            if (type == ltError || type == ltWarning)
                std::printf("  log: %s\n", qPrintable(text.left(300)));
        };
    }

protected:
    void DoBeforeRunCompiler() override
    {
        toolStart = clock.elapsed();
        TBase::DoBeforeRunCompiler();
    }
    bool CompilerSucceeded(int anExitCode, QString& anOutput) override
    {
        toolEnd = clock.elapsed();
        return TBase::CompilerSucceeded(anExitCode, anOutput);
    }
};

template <class TGenerator>
void RunKind(HtmlWorld& w, const char* aKind, const QString& anOutput)
{
    w.builds->SetBuildKind(w.build, QString::fromLatin1(aKind));
    TGenerator g;
    g.GeneratorInfo().SetCurrentBuildId(w.build);
    g.clock.start();
    const bool ok = g.Compile(anOutput, mlrtest::BinDir() + QStringLiteral("/Templates/") + QLatin1String(aKind) + QStringLiteral("/default/"));
    const qint64 total = g.clock.elapsed();
    const qint64 tool = g.toolEnd >= 0 ? g.toolEnd - g.toolStart : 0;
    std::printf("%-6s %6d topics%s: our part %6lld ms, tool %6lld ms, clean-up %4lld ms; output %lld bytes\n", aKind,
                w.topics->GetTopicCount() - 1, ok ? "" : " (run failed)", static_cast<long long>(g.toolStart),
                static_cast<long long>(tool), static_cast<long long>(total - g.toolEnd), static_cast<long long>(QFileInfo(anOutput).size()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    return benchmain::RunBench(argc, argv, [&] {
        HtmlWorld w;
        FillLargeProject(w, argc > 1 ? QByteArray(argv[1]).toInt() : 10000);
        RunKind<Timed<TMlrGeneratorChm>>(w, "chm", w.outputRoot + QStringLiteral("/chm/help.chm"));
        RunKind<Timed<TMlrGeneratorQtHelp>>(w, "qthelp", w.outputRoot + QStringLiteral("/qt/help.qhc"));
    });
}
