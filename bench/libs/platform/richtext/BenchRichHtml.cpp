// Benchmark of the HTML export (and, beside it, the HTML import and the text output) on a
// large topic and on a merged document of many small topics with separators between them,
// as the HTML generators export it; pandoc converting the same HTML page to HTML is the
// yardstick. Not a test; run by hand, on one core:
//   taskset -c 7 build/bench/bench_richhtml
// Prints, best of 5 runs (pandoc: best of 3), milliseconds per document and MB/s over the
// HTML's UTF-8 bytes.

#include "BenchDocuments.h"
#include "libs/platform/richtext/RichHtml.h"
#include "libs/platform/richtext/RichHtmlReader.h"
#include "libs/platform/richtext/RichText.h"

#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

using namespace mlr::richtext;
using namespace mlr::richtext::bench;

namespace {

constexpr int kSeparStyleNo = -140;
constexpr int kPandocRuns = 3;

// The separator the generators put between topics: a line break they cut the HTML at.
class SeparItem : public RichCustomItem {
public:
    std::optional<QString> Html(bool) const override
    {
        return QStringLiteral("<br class=\"_MlrHtmlSepar\" id=\"%1\"/>").arg(item.text);
    }
};

RichItem Separ(const QString& id)
{
    RichItem item;
    item.kind = RichItemKind::Custom;
    item.styleNo = kSeparStyleNo;
    item.text = id;
    item.newParagraph = true;
    return item;
}

void WriteMerged(Topic& t, int topics)
{
    Words words;
    QTextCursor c(&t.doc);
    for (int i = 0; i < topics; ++i) {
        const QString id = QStringLiteral("%1-C").arg(i, 32, 16, QLatin1Char('0'));
        InsertItem(t.style, c, Separ(id + QLatin1Char('S')), i > 0);
        WriteSmall(t.style, c, words, true);
        InsertItem(t.style, c, Separ(id + QLatin1Char('E')), true);
    }
}

double PandocMs(const QString& page, const QString& out)
{
    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    if (pandoc.isEmpty())
        return -1;
    double best = 1e300;
    for (int run = 0; run < kPandocRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        QProcess p;
        p.start(pandoc, {QStringLiteral("-f"), QStringLiteral("html"), QStringLiteral("-t"), QStringLiteral("html"),
                         QStringLiteral("-o"), out, page});
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            return -1;
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

void Measure(const char* what, Topic& t, const QTemporaryDir& dir)
{
    RichHooks hooks;
    // As the generators do: pictures go to files the hook names.
    hooks.htmlPicture = [](RichHtmlPicture& p) {
        p.location = QStringLiteral("lib/") + p.item.name + QStringLiteral(".png");
        p.doDefault = false;
    };
    QString html, css;
    const double exportUs = Best([&] {
        HtmlWriter writer(t.doc, t.style, hooks);
        html = writer.Html();
        css = writer.Css();
    });
    const QByteArray page = (QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>t</title><style>\n") +
                             css + QStringLiteral("</style></head>\n<body>\n") + html + QStringLiteral("</body></html>\n"))
                                .toUtf8();
    const QString pagePath = dir.filePath(QStringLiteral("%1.html").arg(QLatin1String(what)));
    QFile f(pagePath);
    if (!f.open(QIODevice::WriteOnly) || f.write(page) != page.size())
        std::printf("%s: can't write %s\n", what, qPrintable(pagePath));
    f.close();

    const double importUs = Best([&] {
        Topic back;
        QTextCursor c(&back.doc);
        if (!HtmlReader({}, {dir.path(), dir.path()}).Insert(page, c, back.style))
            std::printf("%s: the import failed\n", what);
    });
    const double textUs = Best([&] { (void)TextOf(t.doc, t.style); });
    const double pandoc = PandocMs(pagePath, dir.filePath(QStringLiteral("%1-out.html").arg(QLatin1String(what))));

    const auto mbps = [&](double us) { return us > 0 ? double(page.size()) / us : 0.0; };
    std::printf("%-7s %10lld %10.1f %9.1f %10.1f %9.1f %8.1f ", what, static_cast<long long>(page.size()), exportUs / 1e3,
                mbps(exportUs), importUs / 1e3, mbps(importUs), textUs / 1e3);
    if (pandoc < 0)
        std::printf("%10s\n", "n/a");
    else
        std::printf("%10.1f %9.1f\n", pandoc, mbps(pandoc * 1e3));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The import's notes on pictures it can't find (the topics' pictures exist by name only).
    QLoggingCategory::setFilterRules(QStringLiteral("mlr.richtext.html.info=false"));
    RichItemRegistry::Global().Register(kSeparStyleNo, [] { return std::make_unique<SeparItem>(); });
    QTemporaryDir dir;

    Topic large;
    WriteLarge(large, 1000);
    Topic merged;
    WriteMerged(merged, kSmallTopics);

    std::printf("best of %d runs (pandoc %d); ms per document, MB/s over the page's UTF-8 bytes\n", kRuns, kPandocRuns);
    std::printf("%-7s %10s %10s %9s %10s %9s %8s %10s %9s\n", "set", "page bytes", "export ms", "exp MB/s", "import ms",
                "imp MB/s", "text ms", "pandoc ms", "pdc MB/s");
    Measure("large", large, dir);
    Measure("merged", merged, dir);
    return 0;
}
