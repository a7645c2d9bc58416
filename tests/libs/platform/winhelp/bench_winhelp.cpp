// Benchmark: decoding a halibut help file of 2,000 topics (and of 8,000, to see how it grows),
// timed per phase. Run by hand: build/bench/bench_winhelp
#include "libs/platform/winhelp/WinHelp.h"
#include "tests/libs/platform/winhelp/WinHelpTestSupport.h"

#include <QElapsedTimer>
#include <cstdio>

using namespace mlr::winhelp;

// Times one manual size from source to written project. The source is written before the clock
// starts, so the halibut figure covers only finding and running the tool.
static void Bench(const QString& folder, int topics)
{
    const QString source =
        winhelptest::WriteBigSource(QDir(folder).filePath(QStringLiteral("big%1.but").arg(topics)), topics);
    QElapsedTimer t;
    t.start();
    const QString hlp = winhelptest::MakeHalibutHelp(folder, source, QStringLiteral("big%1").arg(topics));
    const qint64 makeMs = t.elapsed();
    if (hlp.isEmpty()) {
        std::printf("halibut is missing or failed\n");
        return;
    }
    const QByteArray data = winhelptest::Slurp(hlp);
    // The best of three runs of each phase.
    qint64 fsMs = -1, decodeMs = -1, writeMs = -1;
    qsizetype internalFiles = 0;
    HlpDocument doc;
    const QString out = QDir(folder).filePath(QStringLiteral("out%1").arg(topics));
    QDir().mkpath(out);
    // A slot of -1 means not yet measured, so the first run replaces it and later runs can only
    // lower it: 12, 9, 11 ms gives 9.
    auto best = [](qint64& slot, qint64 v) { slot = slot < 0 ? v : qMin(slot, v); };
    for (int run = 0; run < 3; ++run) {
        t.restart();
        internalFiles = ReadInternalFiles(data).size();
        best(fsMs, t.elapsed());
        t.restart();
        // The last decoded document outlives the loop, as its topic count is printed below.
        doc = DecodeHelpFile(data);
        best(decodeMs, t.elapsed());
        t.restart();
        // Each run writes the same names into the same folder.
        WriteHelpProject(doc, out, QStringLiteral("big"));
        best(writeMs, t.elapsed());
    }
    const auto& files = internalFiles;
    std::printf("%d topics (%lld KB help file, %lld internal files): halibut %lld ms; file system %lld ms; "
                "decode %lld ms; write %lld ms\n",
                int(doc.topics.size()), (long long)(data.size() / 1024), (long long)files, (long long)makeMs,
                (long long)fsMs, (long long)decodeMs, (long long)writeMs);
}

// The second size is four times the first, so a phase that grows linearly should take about four
// times as long. A missing halibut still gives exit code 0.
int main()
{
    QTemporaryDir dir;
    Bench(dir.path(), 2000);
    Bench(dir.path(), 8000);
    return 0;
}
