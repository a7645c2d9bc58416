// Benchmark (not a test; run by hand, build/bench/bench_import_html): one large HTML page
// imported as the import window imports it, on the real project server library.
//
//   bench_import_html [paragraphs] [split]
//
// The page has the given number of paragraphs (default 250,000, about 50 MB), a level-1
// heading before every 500th and a link to a heading further on in every 50th. Without
// "split" the page becomes one topic, with it one topic a heading. Prints the size, the
// time of the import run, the time of saving the project and the peak memory of the
// process.
#include "ImportBenchWorld.h"
#include "libs/import/TMlrImportRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <sys/resource.h>

namespace {

double Ms(qint64 ns) { return static_cast<double>(ns) / 1e6; }

long PeakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

QByteArray Page(int aParagraphs)
{
    QByteArray html = "<html><head><title>Ledger</title></head><body>";
    html.reserve(aParagraphs * 210);
    const QByteArray words = "The harbour ledger keeps every berth, every vessel and every invoice of the season in one "
                             "place, so that the master sees what is due and what has been paid";
    for (int p = 0; p < aParagraphs; ++p) {
        if (p % 500 == 0)
            html += "<h1 id=\"h" + QByteArray::number(p / 500) + "\">Part " + QByteArray::number(p / 500) + "</h1>";
        html += "<p>" + words + " (" + QByteArray::number(p) + ")";
        if (p % 50 == 0)
            html += " <a href=\"#h" + QByteArray::number((p / 500 + 3) % (aParagraphs / 500 + 1)) + "\">further</a>";
        html += ".</p>\n";
    }
    return html + "</body></html>";
}

} // namespace

int main(int argc, char** argv)
{
    ImportBenchWorld bench(argc, argv);
    const int paragraphs = argc > 1 ? QByteArray(argv[1]).toInt() : 250000;
    const bool split = argc > 2 && QByteArray(argv[2]) == "split";

    const QString file = bench.tmp.filePath(QStringLiteral("ledger.html"));
    QFile out(file);
    const QByteArray page = Page(paragraphs);
    if (!out.open(QIODevice::WriteOnly) || out.write(page) != page.size())
        return 1;
    out.close();

    if (!bench.NewProject(QStringLiteral("bench.mlr")))
        return 1;
    libtest::LibraryWorld& w = *bench.world;
    const long before = PeakMb();
    TMlrImportOptions options;
    options.Split = split;
    options.SplitLevels = {{0, 1}};
    const int topics = w.topics->GetTopicCount();
    QElapsedTimer clock;
    clock.start();
    const bool ok = TMlrImportRun().Run({file}, options);
    const qint64 importing = clock.nsecsElapsed();
    clock.restart();
    w.projects->SaveProject();
    const qint64 saving = clock.nsecsElapsed();

    std::printf("import of %d paragraphs (%.1f MB of HTML, %s): %s, %d topics made\n", paragraphs, page.size() / 1048576.0,
                split ? "split at level 1" : "one topic", ok ? "ok" : "FAILED", w.topics->GetTopicCount() - topics);
    std::printf("  import run          %10.1f ms\n", Ms(importing));
    std::printf("  saving the project  %10.1f ms\n", Ms(saving));
    std::printf("  peak memory         %10ld MB (%ld MB before the import)\n", PeakMb(), before);
    return ok ? 0 : 1;
}
