// Benchmark (not a test): the HTML export pipeline of an html build over 1,000 and 10,000
// topics of 5 paragraphs of 60 words each (topic rows and contents written straight into
// the project file with sqlite3), each phase timed on its own: the merge (topics appended
// between their separators, conditional sections, library items), the one export of the
// merged document to HTML and CSS, and the cut into topic pieces. The per-topic times tell
// whether the pipeline stays linear.
//
// "bench_html_pipeline" runs both sizes; "bench_html_pipeline N" one size.
#include "HtmlWorld.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>

using namespace htmltest;

namespace {

// The html generator with a clock at each phase boundary.
class TimedGenerator : public TMlrGeneratorHtml {
public:
    QElapsedTimer clock;
    qint64 mergeStart = -1, exportStart = -1, exportEnd = -1, cutStart = -1, cutEnd = -1;
    qsizetype pieces = 0;

    TimedGenerator()
    {
        OnLog = [this](TMlrGeneratorBase&, const QString& text, TMlrGeneratorLogType type) {
            if (type == ltError || type == ltWarning)
                std::printf("  log: %s\n", qPrintable(text));
            if (text.startsWith(QLatin1String("Extracting HTML content")))
                exportStart = clock.elapsed();
        };
    }

protected:
    void DoBeforeAddTopics(QWidget*) override { mergeStart = clock.elapsed(); }
    void DoProcessCss(QString& aCss) override
    {
        exportEnd = clock.elapsed();
        TMlrGeneratorHtml::DoProcessCss(aCss);
    }
    void DoBeforeParseHtml() override { cutStart = clock.elapsed(); }
    void DoAfterParseHtml() override { cutEnd = clock.elapsed(); }
    void AddHtmlPiece(const QString& aKey, const QString& aHtml) override
    {
        TMlrGeneratorHtml::AddHtmlPiece(aKey, aHtml);
        if (aHtml.isEmpty())
            ++pieces; // each topic's piece is created with an empty append first
    }
};

struct Figures {
    qint64 merge, exportHtml, cut;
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
    const Figures f{g.exportStart - g.mergeStart, g.exportEnd - g.exportStart, g.cutEnd - g.cutStart};
    std::printf("%6d topics (%lld pieces%s): merge %6lld ms, export %6lld ms, cut %5lld ms; together %6lld ms, %.3f ms a topic\n",
                w.topics->GetTopicCount() - 1, static_cast<long long>(g.pieces), ok ? "" : ", run failed",
                static_cast<long long>(f.merge), static_cast<long long>(f.exportHtml), static_cast<long long>(f.cut),
                static_cast<long long>(f.merge + f.exportHtml + f.cut), double(f.merge + f.exportHtml + f.cut) / count);
    std::fflush(stdout);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    mlrtest::UsePrivateFolders(tmp.path());
    QApplication app(argc, argv);
    qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8());
    mlr::InitializeUtils();
    if (argc > 1) {
        RunSize(QByteArray(argv[1]).toInt());
    } else {
        const Figures small = RunSize(1000);
        const Figures large = RunSize(10000);
        const double perSmall = double(small.merge + small.exportHtml + small.cut) / 1000;
        const double perLarge = double(large.merge + large.exportHtml + large.cut) / 10000;
        std::printf("per-topic time at 10,000 / at 1,000: %.2f\n", perSmall > 0 ? perLarge / perSmall : 0.0);
    }
    mlr::DeleteSessionTempDirectory();
    mlr::FinalizeUtils();
    return 0;
}
