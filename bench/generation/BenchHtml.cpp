// Benchmark (not a test): the web site of a project of N topics (BenchProject.h) against
// Sphinx on the same text. The same text goes into a Sphinx source tree (index.rst with toctrees, one
// .rst per topic). Timed: "mlr5 bench.mlr build -only=Web" and "sphinx-build -b html -q",
// their ratio, and our phases from the arrival of the build's log lines (the program runs
// under a pseudo-terminal, so each line comes as it is written; its closing "Press any key"
// ends the timing): topic reading and merge,
// export, cut, scripts (pages, search index, writes), and the rest.
//
// "bench_html" runs 1,000, 5,000 and 10,000 topics; "bench_html N" one size.
#include "bench/generation/BenchProject.h"

#include "bench/generation/BenchMain.h"
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <cstdio>

using namespace htmltest;
using namespace benchproject;

namespace {

QString Title(const QString& aText)
{
    return aText + QLatin1Char('\n') + QString(aText.size(), QLatin1Char('=')) + QStringLiteral("\n\n");
}

void WriteSphinx(const QString& aFolder, const std::vector<Topic>& aTopics)
{
    WriteText(aFolder + QStringLiteral("/conf.py"), QStringLiteral("project = 'Bench'\nextensions = []\nhtml_theme = 'alabaster'\n"));
    std::map<QString, QStringList> children;
    QStringList chapters;
    for (const Topic& t : aTopics)
        (t.parent.isEmpty() ? chapters : children[t.parent]) << t.helpId;
    const auto toctree = [](const QStringList& aNames) {
        return aNames.isEmpty() ? QString() : QStringLiteral("\n.. toctree::\n\n   ") + aNames.join(QStringLiteral("\n   ")) + QLatin1Char('\n');
    };
    WriteText(aFolder + QStringLiteral("/index.rst"), Title(QStringLiteral("Bench")) + toctree(chapters));
    for (size_t i = 0; i < aTopics.size(); ++i) {
        const Topic& t = aTopics[i];
        QString text;
        if (t.keyword)
            text += QStringLiteral(".. index:: keyword %1\n\n").arg(i + 1);
        text += Title(t.caption);
        text += t.paragraphs.join(QStringLiteral("\n\n"));
        if (i + 1 < aTopics.size())
            text += QStringLiteral(" Next: :doc:`%1`").arg(aTopics[i + 1].helpId);
        text += QLatin1Char('\n');
        const auto it = children.find(t.id);
        if (it != children.end())
            text += toctree(it->second);
        WriteText(aFolder + QLatin1Char('/') + t.helpId + QStringLiteral(".rst"), text);
    }
}

struct Line {
    qint64 at;
    QString text;
};

// Runs the program under a pseudo-terminal ("script"), keeping each output line with the
// time it arrived.
std::vector<Line> RunTimed(const QString& aCommand, qint64& aTotal, int& anExitCode)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    std::vector<Line> lines;
    QByteArray pending;
    qint64 prompted = -1;
    const auto take = [&] {
        pending += p.readAll();
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
            lines.push_back({clock.elapsed(), QString::fromUtf8(pending.left(nl)).trimmed()});
            pending.remove(0, nl + 1);
        }
        // On a terminal the program waits for a key at the end: the run is over there.
        if (prompted < 0 && pending.contains("Press any key")) {
            prompted = clock.elapsed();
            p.write("\n");
        }
    };
    QObject::connect(&p, &QProcess::readyRead, take);
    clock.start();
    p.start(QStringLiteral("script"), {QStringLiteral("-qfec"), aCommand, QStringLiteral("/dev/null")});
    p.waitForFinished(-1);
    take();
    aTotal = prompted >= 0 ? prompted : clock.elapsed();
    anExitCode = p.exitCode();
    return lines;
}

qint64 At(const std::vector<Line>& aLines, const char* aStart, qint64 aFallback)
{
    for (const Line& l : aLines)
        if (l.text.contains(QLatin1String(aStart)))
            return l.at;
    return aFallback;
}

qint64 RunSize(int aCount)
{
    const std::vector<Topic> topics = Outline(aCount);
    HtmlWorld w;
    WriteProject(w, topics);
    const QString sphinx = w.dir.filePath(QStringLiteral("sphinx"));
    WriteSphinx(sphinx + QStringLiteral("/src"), topics);

    qint64 ours = 0;
    int exitCode = 0;
    const QString mlr5 = mlrtest::BinDir() + QStringLiteral("/mlr5");
    const std::vector<Line> lines = RunTimed(QStringLiteral("'%1' '%2' build -only=Web").arg(mlr5, w.projectFile), ours, exitCode);
    if (exitCode != 0)
        for (const Line& l : lines)
            std::printf("  mlr5: %s\n", qPrintable(l.text));
    const qint64 merge = At(lines, "Preparing topics", 0);
    const qint64 exportAt = At(lines, "Extracting HTML content", merge);
    // The cut ends where the scripts start (the first line after the export's).
    qint64 scripts = exportAt;
    for (const Line& l : lines)
        if (l.at > exportAt && !l.text.startsWith(QLatin1String("Progress")) && !l.text.contains(QLatin1String("Extracting"))) {
            scripts = l.at;
            break;
        }
    const qint64 done = At(lines, "Generation successful", ours);

    QElapsedTimer clock;
    clock.start();
    QProcess build;
    build.setProcessChannelMode(QProcess::MergedChannels);
    build.start(QStringLiteral("sphinx-build"), {QStringLiteral("-b"), QStringLiteral("html"), QStringLiteral("-q"), sphinx + QStringLiteral("/src"),
                                                 sphinx + QStringLiteral("/out")});
    build.waitForFinished(-1);
    const qint64 theirs = clock.elapsed();
    const QByteArray sphinxOut = build.readAll();
    if (build.exitCode() != 0)
        std::printf("  sphinx-build: %s\n", sphinxOut.left(2000).constData());
    const int pages = QDir(QFileInfo(w.outputRoot + QStringLiteral("/web/index.html")).absolutePath()).entryList({QStringLiteral("*.html")}).size();
    std::printf("%6d topics: mlr5 %7lld ms%s (%d pages), sphinx-build %8lld ms, sphinx/mlr5 %.1f; per topic %.3f ms\n", aCount,
                static_cast<long long>(ours), exitCode == 0 ? "" : " FAILED", pages, static_cast<long long>(theirs),
                ours > 0 ? double(theirs) / ours : 0.0, double(ours) / aCount);
    std::printf("        phases: start-up %lld, topic reading and merge %lld, export and cut %lld, scripts and writes %lld, rest %lld ms\n",
                static_cast<long long>(merge), static_cast<long long>(exportAt - merge), static_cast<long long>(scripts - exportAt),
                static_cast<long long>(done - scripts), static_cast<long long>(ours - done));
    std::fflush(stdout);
    return ours;
}

} // namespace

int main(int argc, char** argv)
{
    return benchmain::RunBench(argc, argv, [&] {
        if (argc > 1) {
            RunSize(QByteArray(argv[1]).toInt());
            return;
        }
        const qint64 small = RunSize(1000);
        RunSize(5000);
        const qint64 large = RunSize(10000);
        std::printf("per-topic time at 10,000 / at 1,000: %.2f\n", benchmain::PerTopicRatio(1000, small, 10000, large));
    });
}
