// Benchmark of the native rich-text stream beside QTextDocument's HTML on the same
// documents: one large topic, and many small ones. Not a test; run by hand, on one core:
//   taskset -c 7 build/bench/bench_richtext
// Prints, best of 5 runs, the time per topic and the throughput over each format's own bytes.

#include "BenchDocuments.h"
#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichStream.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <cstdio>
#include <memory>
#include <vector>

using namespace mlr::richtext;
using namespace mlr::richtext::bench;

namespace {
struct Row {
    const char* what;
    const char* format;
    qint64 bytes;  // over all topics
    double saveUs; // over all topics
    double loadUs;
};

void Print(const Row& row, int topics)
{
    auto mbps = [&](double us) { return us > 0 ? double(row.bytes) / us : 0.0; }; // bytes per µs = MB/s
    std::printf("%-6s %-7s %7d %11.0f %12.1f %10.1f %12.1f %10.1f\n", row.what, row.format, topics,
                double(row.bytes) / topics, row.saveUs / topics, mbps(row.saveUs), row.loadUs / topics,
                mbps(row.loadUs));
}

// Measures both formats over `topics`, with a fresh document and style for every load
// (made inside the timing, as an editor opening a topic would; freed outside it).
void Measure(const char* what, std::vector<std::unique_ptr<Topic>>& topics)
{
    const int n = static_cast<int>(topics.size());
    std::vector<QByteArray> streams(topics.size());
    std::vector<QString> html(topics.size());
    qint64 streamBytes = 0, htmlBytes = 0;
    for (int i = 0; i < n; ++i) {
        streams[i] = SaveStream(topics[i]->doc, topics[i]->style);
        html[i] = topics[i]->doc.toHtml();
        streamBytes += streams[i].size();
        htmlBytes += html[i].toUtf8().size();
    }

    // A load that doesn't give back what was saved would make its time meaningless.
    {
        Topic back;
        LoadStream(streams[0], back.doc, back.style);
        if (SaveStream(back.doc, back.style) != streams[0])
            std::printf("%s: the stream doesn't survive a load and save\n", what);
    }

    double saveStream = Best([&] {
        for (int i = 0; i < n; ++i)
            streams[i] = SaveStream(topics[i]->doc, topics[i]->style);
    });
    double saveHtml = Best([&] {
        for (int i = 0; i < n; ++i)
            html[i] = topics[i]->doc.toHtml();
    });

    auto loadBest = [&](auto load) {
        double best = 1e300;
        for (int run = 0; run < kRuns; ++run) {
            std::vector<std::unique_ptr<Topic>> loaded(topics.size());
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < n; ++i) {
                loaded[i] = std::make_unique<Topic>();
                load(i, *loaded[i]);
            }
            best = std::min(best, double(timer.nsecsElapsed()) / 1e3);
        }
        return best;
    };
    double loadStream = loadBest([&](int i, Topic& t) { LoadStream(streams[i], t.doc, t.style); });
    double loadHtml = loadBest([&](int i, Topic& t) { t.doc.setHtml(html[i]); });

    Print({what, "stream", streamBytes, saveStream, loadStream}, n);
    Print({what, "html", htmlBytes, saveHtml, loadHtml}, n);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    std::vector<std::unique_ptr<Topic>> large;
    large.push_back(std::make_unique<Topic>());
    WriteLarge(*large[0], 800);

    std::vector<std::unique_ptr<Topic>> small;
    Words words;
    for (int i = 0; i < kSmallTopics; ++i) {
        small.push_back(std::make_unique<Topic>());
        WriteSmall(*small.back(), words);
    }

    std::printf("best of %d runs; MB/s over each format's own bytes (UTF-8 for HTML)\n", kRuns);
    std::printf("%-6s %-7s %7s %11s %12s %10s %12s %10s\n", "set", "format", "topics", "bytes/topic",
                "save µs/topic", "save MB/s", "load µs/topic", "load MB/s");
    Measure("large", large);
    Measure("small", small);
    return 0;
}
