// Benchmark of the report view's pagination and of the DOCX writer on a merged document of
// 10,000 small topics, with LibreOffice converting the same document's RTF to DOCX and to
// PDF beside them as a yardstick. Not a test; run by hand, on one core:
//   taskset -c 7 build/bench/bench_pager
// Prints the first and the best of 3 runs of pagination (the first includes Qt's layout),
// the best of 3 of writing, one LibreOffice run each, and the
// peak memory of the process (after the document was built).

#include "BenchDocuments.h"
#include "libs/platform/richtext/RichDocxWriter.h"
#include "libs/platform/richtext/RichPager.h"
#include "libs/platform/richtext/RichRtfWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

using namespace mlr::richtext;
using namespace mlr::richtext::bench;

namespace {

constexpr int kPagerRuns = 3;
constexpr int kTextWidth = 602, kTextHeight = 931; // A4 less one-inch margins, 96 dpi

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;

    ReportHelper view;
    {
        Words words;
        QTextCursor c(&view.Document());
        c.beginEditBlock();
        for (int t = 0; t < kSmallTopics; ++t)
            WriteSmall(view.Style(), c, words, t > 0);
        c.endEditBlock();
    }
    RichDocParams params;
    params.pageWidth = 794;
    params.pageHeight = 1123;
    view.SetParams(params);
    const long builtMb = PeakMb();

    double paginate = 1e300, first = 0;
    int pages = 0;
    for (int run = 0; run < kPagerRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        view.Init(nullptr, kTextWidth);
        while (view.FormatNextPage(kTextHeight)) {
        }
        paginate = std::min(paginate, timer.nsecsElapsed() / 1e9);
        if (run == 0)
            first = timer.nsecsElapsed() / 1e9; // with Qt's first layout of the document
        pages = view.PagesCount();
    }
    const long paginatedMb = PeakMb();

    const QString docx = dir.filePath("merged.docx");
    double write = 1e300;
    for (int run = 0; run < kPagerRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (!DocxWriter(view.Document(), view.Style(), {}).Write(docx)) {
            std::printf("the DOCX could not be written\n");
            return 1;
        }
        write = std::min(write, timer.nsecsElapsed() / 1e9);
    }
    const long writtenMb = PeakMb();

    RtfWriteOptions options;
    options.section = true;
    const RichHooks none;
    const QString rtf = dir.filePath("merged.rtf");
    QFile f(rtf);
    f.open(QIODevice::WriteOnly);
    f.write(RtfWriter(view.Document(), view.Style(), none, options).Write());
    f.close();

    std::printf("%d topics, %d pages of %dx%d px\n", kSmallTopics, pages, kTextWidth, kTextHeight);
    std::printf("pagination: first %.2f s (with the layout), best of %d %.2f s, %.0f pages/s; peak memory %ld MB built, "
                "%ld MB paginated\n",
                first, kPagerRuns, paginate, pages / paginate, builtMb, paginatedMb);
    std::printf("DOCX writing (best of %d): %.2f s, %lld bytes; peak memory %ld MB\n", kPagerRuns, write,
                static_cast<long long>(QFileInfo(docx).size()), writtenMb);
    std::printf("LibreOffice, the same RTF (%lld bytes): to DOCX %.1f s, to PDF %.1f s (-1: missing or failed)\n",
                static_cast<long long>(QFileInfo(rtf).size()), LibreOffice(rtf, "docx", dir), LibreOffice(rtf, "pdf", dir));
    return 0;
}
