// Benchmark (not a test): the HTML export pipeline of an html build over 1,000 and 10,000
// topics of 5 paragraphs of 60 words each (topic rows and contents written straight into
// the project file with sqlite3). The topics go through it one at a time (into the emptied
// document between their separators, conditional sections, library items, export, cut of
// the piece), so the phases interleave: timed are the first topic (up to its export), the
// rest of the topics, and the style sheet at the end. The per-topic times tell whether the
// pipeline stays linear. Beside the wall-clock time each phase's processor time
// is given (the project server runs in the process): on a machine busy with other work the
// wall clock counts the waits for a processor, the processor time doesn't.
//
// "bench_html_pipeline" runs both sizes; "bench_html_pipeline N" one size.
#include "tests/libs/generation/html/HtmlWorld.h"

#include "bench/libs/generation/BenchMain.h"
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <ctime>
#include <utility>

using namespace htmltest;

namespace {

// Milliseconds of wall-clock and of processor time.
struct Instant {
    qint64 wall = 0, cpu = 0;
    Instant operator-(const Instant& o) const { return {wall - o.wall, cpu - o.cpu}; }
    Instant operator+(const Instant& o) const { return {wall + o.wall, cpu + o.cpu}; }
};

// The process's resident and peak resident memory in MB (Linux /proc).
std::pair<long, long> ResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    long rss = 0, hwm = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 2 && f[0] == "VmRSS:")
                rss = f[1].toLong() / 1024;
            else if (f.size() >= 2 && f[0] == "VmHWM:")
                hwm = f[1].toLong() / 1024;
        }
    return {rss, hwm};
}

struct Clock {
    QElapsedTimer wall;
    void start() { wall.start(); }
    Instant elapsed() const
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return {wall.elapsed(), qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000};
    }
};

// The html generator with a clock at each phase boundary.
class TimedGenerator : public TMlrGeneratorHtml {
public:
    Clock clock;
    Instant start, firstExport, topicsEnd, sheetEnd;
    std::pair<long, long> memoryAtStart, memoryAtEnd;
    qsizetype pieces = 0;

    TimedGenerator()
    {
        OnLog = [this](TMlrGeneratorBase&, const QString& text, TMlrGeneratorLogType type) {
            if (type == ltError || type == ltWarning)
                std::printf("  log: %s\n", qPrintable(text));
            if (text.startsWith(QLatin1String("Extracting HTML content")))
                firstExport = clock.elapsed();
        };
    }

protected:
    void DoBeforeAddTopics(QObject*) override
    {
        memoryAtStart = ResidentMb();
        start = clock.elapsed();
    }
    void DoAfterParseHtml() override
    {
        topicsEnd = clock.elapsed();
        memoryAtEnd = ResidentMb();
    }
    void DoProcessCss(QString& aCss) override
    {
        TMlrGeneratorHtml::DoProcessCss(aCss);
        sheetEnd = clock.elapsed();
    }
    void AddHtmlPiece(const QString& aKey, QStringView aHtml) override
    {
        TMlrGeneratorHtml::AddHtmlPiece(aKey, aHtml);
        if (aHtml.isEmpty())
            ++pieces; // each topic's piece is created with an empty append first
    }
};

struct Figures {
    Instant first, rest, sheet;
    Instant Total() const { return first + rest + sheet; }
};

Figures RunSize(int count)
{
    HtmlWorld w;
    FillLargeProject(w, count);
    const QString empty = w.userRoot + QStringLiteral("/html/empty/");
    gentest::WriteFile(empty + QStringLiteral("template.info"), "[config]\nname=Empty\nextension=html\n");
    w.templates->UpdateTemplateList();

    TimedGenerator g;
    g.GeneratorInfo().SetCurrentBuildId(w.build);
    g.clock.start();
    const bool ok = g.Compile(w.output, empty);
    const Figures f{g.firstExport - g.start, g.topicsEnd - g.firstExport, g.sheetEnd - g.topicsEnd};
    const Instant all = f.Total();
    std::printf("%6d topics (%lld pieces%s), wall (processor) ms: first topic %5lld (%5lld), the others %5lld (%5lld), style sheet %4lld (%4lld); "
                "together %5lld (%5lld), %.3f (%.3f) a topic\n",
                w.topics->GetTopicCount() - 1, static_cast<long long>(g.pieces), ok ? "" : ", run failed",
                static_cast<long long>(f.first.wall), static_cast<long long>(f.first.cpu), static_cast<long long>(f.rest.wall),
                static_cast<long long>(f.rest.cpu), static_cast<long long>(f.sheet.wall), static_cast<long long>(f.sheet.cpu),
                static_cast<long long>(all.wall), static_cast<long long>(all.cpu), double(all.wall) / count, double(all.cpu) / count);
    std::printf("        resident MB at the first topic %ld (peak %ld), after the last %ld (peak %ld)\n", g.memoryAtStart.first,
                g.memoryAtStart.second, g.memoryAtEnd.first, g.memoryAtEnd.second);
    std::fflush(stdout);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    return benchmain::RunBench(argc, argv, [&] {
        if (argc > 1) {
            RunSize(QByteArray(argv[1]).toInt());
            return;
        }
        const Instant small = RunSize(1000).Total();
        const Instant large = RunSize(10000).Total();
        std::printf("per-topic time at 10,000 / at 1,000: %.2f wall, %.2f processor\n",
                    benchmain::PerTopicRatio(1000, small.wall, 10000, large.wall), benchmain::PerTopicRatio(1000, small.cpu, 10000, large.cpu));
    });
}
