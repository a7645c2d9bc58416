// Benchmark of the PDF path: a generated report of about 300 and of about 3,000 pages
// paginated by the report view, its links and checkpoints collected from the layout,
// every page drawn (with a footer) onto the PDF writer and the file post-processed by
// libqpdf; LibreOffice converting the same document, written as RTF, to PDF beside it as
// a yardstick. Not a test; run by hand, on one core:
//   taskset -c 7 build/bench/bench_report_pager [topics...]
// Prints the times of each step, the drawing time per page over the first and the last
// tenth of the pages (drawing a page must not walk the whole document, so they match),
// and the peak memory of the process.

#include "BenchDocuments.h"
#include "libs/platform/pdf/PdfWriter.h"
#include "libs/platform/richtext/RichGraphic.h"
#include "libs/platform/richtext/RichPager.h"
#include "libs/platform/richtext/RichRtfWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>

using namespace mlr::richtext;
using namespace mlr::richtext::bench;

namespace {

constexpr int kLeft = 96, kTop = 96, kTextWidth = 602, kTextHeight = 931; // A4, one-inch margins, 96 dpi

// The items of the datas the events name: building a view of a data walks all of it, so an
// event handler that built one per event would make the pass quadratic.
class ItemsCache {
public:
    explicit ItemsCache(const RichStyle& style) : m_style(style) {}
    RichItem Item(RichData data, int item)
    {
        auto& items = m_items[std::tuple(data.frame, data.row, data.column)];
        if (!items)
            items = std::make_unique<RichItems>(m_style, data);
        return items->Item(item);
    }

private:
    const RichStyle& m_style;
    std::map<std::tuple<QTextFrame*, int, int>, std::unique_ptr<RichItems>> m_items;
};

double Seconds(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e9; }

// A topic: a heading with a checkpoint, three paragraphs of mixed runs, a link to an
// earlier topic, and every tenth topic a picture by name.
void WriteTopic(RichStyle& style, const Styles& s, QTextCursor& c, Words& words, int t)
{
    RichItem heading = Run(words.Next(3), s.big, true, s.heading1);
    heading.checkpoint = RichCheckpoint{QStringLiteral("_topic_%1").arg(t), QString::number(t), true};
    InsertItem(style, c, heading, t > 0);
    for (int p = 0; p < 3; ++p) {
        InsertItem(style, c, Run(words.Next(24) + QLatin1Char(' '), 0, true, p == 2 ? s.note : s.body), true);
        InsertItem(style, c, Run(words.Next(2), s.bold), false);
        InsertItem(style, c, Run(QLatin1Char(' ') + words.Next(10) + QLatin1Char(' '), 0), false);
        if (p == 1) {
            RichItem link = Run(words.Next(2), s.link);
            link.linkTarget = QStringLiteral("#_topic_%1").arg(t / 2);
            InsertItem(style, c, link, false);
        }
        InsertItem(style, c, Run(QStringLiteral("."), 0), false);
    }
    if (t % 10 == 5)
        InsertItem(style, c, PictureByName(t, 160, 100), false);
}

void Measure(int topics, const QTemporaryDir& dir)
{
    ReportHelper view;
    const QImage pixels = [] {
        QImage image(160, 100, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }();
    SetPictureNeeded(view.Document(), [&](const RichItem&) { return GraphicFromImage(pixels); });
    {
        Words words;
        const Styles s(view.Style());
        QTextCursor c(&view.Document());
        c.beginEditBlock();
        for (int t = 0; t < topics; ++t)
            WriteTopic(view.Style(), s, c, words, t);
        c.endEditBlock();
    }
    {
        QTextCursor f(&view.Part(RichPagePart::Footer, RichPartKind::Default).Document());
        InsertItem(view.Part(RichPagePart::Footer, RichPartKind::Default).Style(), f,
                   Run(QStringLiteral("Manulore benchmark report"), 0, true), false);
    }
    const long builtMb = PeakMb();

    mlr::pdf::PdfWriter writer(dir.path());
    const QString pdf = dir.filePath(QStringLiteral("report-%1.pdf").arg(topics));
    if (!writer.Begin(pdf, QSizeF(8.27, 11.69))) {
        std::printf("the PDF could not be begun: %s\n", qPrintable(writer.ErrorString()));
        return;
    }

    QElapsedTimer timer;
    timer.start();
    view.Init(writer.Painter().device(), kTextWidth);
    while (view.FormatNextPage(kTextHeight)) {
    }
    const double layout = Seconds(timer);
    const int pages = view.PagesCount();
    const long laidOutMb = PeakMb();

    struct Link {
        int page;
        QRectF area;
        QString target;
    };
    std::vector<Link> links;
    std::map<QString, std::pair<int, int>> checkpoints;
    int page = 0;
    ItemsCache items(view.Style());
    view.onDrawCheckpoint = [&](RichData data, int item, int, int y) {
        checkpoints.emplace(items.Item(data, item).checkpoint->name, std::pair{page, y + kTop});
    };
    view.onDrawHyperlink = [&](RichData data, int item, const QRectF& r) {
        links.push_back({page, r.translated(kLeft, kTop), items.Item(data, item).linkTarget});
    };
    timer.restart();
    for (page = 1; page <= pages; ++page)
        view.RaiseDrawEvents(page, kTextHeight);
    const double events = Seconds(timer);
    view.onDrawCheckpoint = {};
    view.onDrawHyperlink = {};

    ReportHelper& footer = view.Part(RichPagePart::Footer, RichPartKind::Default);
    std::vector<double> perPage;
    size_t next = 0;
    timer.restart();
    for (page = 1; page <= pages; ++page) {
        QElapsedTimer one;
        one.start();
        if (page > 1)
            writer.NewPage();
        footer.Init(writer.Painter().device(), kTextWidth);
        while (footer.FormatNextPage(0)) {
        }
        footer.DrawPage(1, writer.Painter(), kLeft, 1123 - 72, 30);
        view.DrawPage(page, writer.Painter(), kLeft, kTop, kTextHeight);
        for (; next < links.size() && links[next].page == page; ++next) {
            const auto hit = checkpoints.find(links[next].target.mid(1));
            if (hit != checkpoints.end())
                writer.AddLinkToPage(links[next].area, hit->second.first, hit->second.second);
        }
        perPage.push_back(Seconds(one));
    }
    const double draw = Seconds(timer);
    for (int t = 0; t < topics; ++t) {
        const auto hit = checkpoints.find(QStringLiteral("_topic_%1").arg(t));
        if (hit != checkpoints.end())
            writer.AddOutlineItem(QStringLiteral("Topic %1").arg(t), -1, hit->second.first, hit->second.second);
    }
    const long drawnMb = PeakMb();
    timer.restart();
    if (!writer.End()) {
        std::printf("the PDF could not be written: %s\n", qPrintable(writer.ErrorString()));
        return;
    }
    const double post = Seconds(timer);
    const long writtenMb = PeakMb();

    const size_t tenth = std::max<size_t>(1, perPage.size() / 10);
    double head = 0, tail = 0;
    for (size_t i = 0; i < tenth; ++i) {
        head += perPage[i];
        tail += perPage[perPage.size() - 1 - i];
    }

    RtfWriteOptions options;
    options.section = true;
    const RichHooks none;
    const QString rtf = dir.filePath(QStringLiteral("report-%1.rtf").arg(topics));
    QFile f(rtf);
    f.open(QIODevice::WriteOnly);
    f.write(RtfWriter(view.Document(), view.Style(), none, options).Write());
    f.close();

    std::printf("%d topics, %d pages, %zu links, %zu checkpoints\n", topics, pages, links.size(), checkpoints.size());
    std::printf("  layout %.2f s; links and checkpoints from the layout %.3f s; drawing %.2f s (%.2f ms a page: first "
                "tenth %.2f ms, last tenth %.2f ms); post-processing %.2f s; %lld bytes\n",
                layout, events, draw, 1e3 * draw / pages, 1e3 * head / tenth, 1e3 * tail / tenth, post,
                static_cast<long long>(QFileInfo(pdf).size()));
    std::printf("  peak memory %ld MB built, %ld MB laid out, %ld MB drawn, %ld MB written\n", builtMb, laidOutMb, drawnMb,
                writtenMb);
    std::printf("  LibreOffice, the same document as RTF (%lld bytes) to PDF: %.1f s (-1: missing or failed)\n",
                static_cast<long long>(QFileInfo(rtf).size()), LibreOffice(rtf, "pdf", dir));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(QByteArray(argv[i]).toInt());
    if (sizes.empty())
        sizes = {1000, 10000};
    for (int topics : sizes)
        Measure(topics, dir);
    return 0;
}
