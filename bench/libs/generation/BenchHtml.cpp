// Benchmark (not a test): the web site, EPUB book and CHM of a project of N topics
// (BenchProject.h) built by the program, against its peers on the same text and against the
// floor, in one run. The same text goes into a Sphinx source tree (index.rst with toctrees,
// one .rst per topic, theme "basic"); Sphinx builds it as html and as epub, pandoc (up to
// 2,000 topics: it takes minutes and gigabytes beyond) makes an EPUB of it as Markdown. The
// floor is this program writing the web build's own files (read beforehand) with plain
// POSIX calls. Every run is timed from outside, its peak memory taken by GNU time.
//
// Ours: "mlr5 bench.mlr build -only=Web" (into a fresh folder, then again into the folder
// it filled), "-only=Epub", "-only=Chm". The program runs under a pseudo-terminal, so each
// log line comes as it is written; the phases are read from their arrival: start-up, topic
// reading and merge, export and cut, scripts and writes, the rest; for CHM chmcmd's run.
//
// "bench_html" runs 1,000, 2,000, 5,000 and 10,000 topics; "bench_html N..." the sizes given.
// MLR_BENCH_NO_PEERS=1 leaves Sphinx and pandoc out (for quick comparisons of our side);
// MLR_BENCH_MLR5=path runs another build of the program (an earlier one, for before/after);
// MLR_BENCH_KEEP=1 keeps the projects and their outputs (for profiling and comparisons).
#include "bench/libs/generation/BenchProject.h"

#include "bench/libs/generation/BenchMain.h"
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace htmltest;
using namespace benchproject;

namespace {

QString Title(const QString& aText)
{
    return aText + QLatin1Char('\n') + QString(aText.size(), QLatin1Char('=')) + QStringLiteral("\n\n");
}

void WriteSphinx(const QString& aFolder, const std::vector<Topic>& aTopics)
{
    WriteText(aFolder + QStringLiteral("/conf.py"), QStringLiteral("project = 'Bench'\nextensions = []\nhtml_theme = 'basic'\n"));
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

// The same text as one Markdown file for pandoc (headings by depth in the tree).
void WriteMarkdown(const QString& aFile, const std::vector<Topic>& aTopics)
{
    std::map<QString, int> depth;
    QString md;
    for (size_t i = 0; i < aTopics.size(); ++i) {
        const Topic& t = aTopics[i];
        const int d = t.parent.isEmpty() ? 1 : depth[t.parent] + 1;
        depth[t.id] = d;
        md += QString(d, QLatin1Char('#')) + QLatin1Char(' ') + t.caption + QStringLiteral(" {#") + t.helpId + QStringLiteral("}\n\n");
        md += t.paragraphs.join(QStringLiteral("\n\n"));
        if (i + 1 < aTopics.size())
            md += QStringLiteral(" Next: [%1](#%2)").arg(aTopics[i + 1].caption, aTopics[i + 1].helpId);
        md += QStringLiteral("\n\n");
    }
    WriteText(aFile, md);
}

struct Line {
    qint64 at;
    QString text;
};

struct Run {
    qint64 ms = -1;
    long peakKb = 0;
    int exitCode = -1;
    std::vector<Line> lines;
    bool Ok() const { return exitCode == 0 && ms >= 0; }
};

long PeakKb(const QString& aTimeFile)
{
    QFile f(aTimeFile);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression peak(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"));
    const QRegularExpressionMatch m = peak.match(QString::fromUtf8(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLong() : 0;
}

QString Quoted(const QString& aText) { return QLatin1Char('\'') + aText + QLatin1Char('\''); }

// The program under a pseudo-terminal ("script") and GNU time, keeping each output line with
// the time it arrived; on a terminal it waits for a key at the end, and the run is over there.
Run RunProgram(const QString& aProject, const QString& aBuild)
{
    QTemporaryFile times;
    times.open();
    const QString other = qEnvironmentVariable("MLR_BENCH_MLR5");
    const QString program = other.isEmpty() ? mlrtest::BinDir() + QStringLiteral("/mlr5") : other;
    const QString command = QStringLiteral("/usr/bin/time -v -o %1 %2 %3 build -only=%4")
                                .arg(Quoted(times.fileName()), Quoted(program), Quoted(aProject), aBuild);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    Run run;
    QByteArray pending;
    qint64 prompted = -1;
    const auto take = [&] {
        pending += p.readAll();
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
            run.lines.push_back({clock.elapsed(), QString::fromUtf8(pending.left(nl)).trimmed()});
            pending.remove(0, nl + 1);
        }
        if (prompted < 0 && pending.contains("Press any key")) {
            prompted = clock.elapsed();
            p.write("\n");
        }
    };
    QObject::connect(&p, &QProcess::readyRead, take);
    clock.start();
    p.start(QStringLiteral("script"), {QStringLiteral("-qfec"), command, QStringLiteral("/dev/null")});
    p.waitForFinished(-1);
    take();
    run.ms = prompted >= 0 ? prompted : clock.elapsed();
    run.exitCode = p.exitCode();
    run.peakKb = PeakKb(times.fileName());
    if (!run.Ok())
        for (const Line& l : run.lines)
            std::printf("  mlr5: %s\n", qPrintable(l.text));
    return run;
}

// An outside program under GNU time.
Run RunPeer(const QString& aProgram, const QStringList& anArguments, const QString& aFolder)
{
    Run run;
    if (QStandardPaths::findExecutable(aProgram).isEmpty())
        return run;
    QTemporaryFile times;
    times.open();
    QProcess p;
    p.setWorkingDirectory(aFolder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-v"), QStringLiteral("-o"), times.fileName(), aProgram} + anArguments);
    p.waitForFinished(-1);
    run.ms = clock.elapsed();
    run.exitCode = p.exitCode();
    run.peakKb = PeakKb(times.fileName());
    if (!run.Ok())
        std::printf("  %s: %s\n", qPrintable(aProgram), p.readAll().right(2000).constData());
    return run;
}

qint64 At(const std::vector<Line>& aLines, const char* aStart, qint64 aFallback)
{
    for (const Line& l : aLines)
        if (l.text.contains(QLatin1String(aStart)))
            return l.at;
    return aFallback;
}

// The floor: the web build's files, read into memory first, written again into a fresh
// folder by open/write/close.
Run Floor(const QString& aBuilt, const QString& aFolder)
{
    std::vector<std::pair<QByteArray, QByteArray>> files;
    QStringList folders;
    for (QDirIterator it(aBuilt, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QString relative = QDir(aBuilt).relativeFilePath(path);
        if (relative.contains(QLatin1Char('/')) && !folders.contains(QFileInfo(relative).path()))
            folders << QFileInfo(relative).path();
        files.emplace_back((aFolder + QLatin1Char('/') + relative).toLocal8Bit(), f.readAll());
    }
    Run run;
    QElapsedTimer clock;
    clock.start();
    ::mkdir(aFolder.toLocal8Bit().constData(), 0755);
    for (const QString& folder : folders)
        ::mkdir((aFolder + QLatin1Char('/') + folder).toLocal8Bit().constData(), 0755);
    bool ok = true;
    for (const auto& [path, bytes] : files) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ok = ok && fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        if (fd >= 0)
            ::close(fd);
    }
    run.ms = clock.elapsed();
    run.exitCode = ok && !files.empty() ? 0 : 1;
    return run;
}

struct Row {
    int topics = 0;
    Run web, webAgain, epub, chm, floor, sphinxHtml, sphinxEpub, pandocEpub;
    qint64 chmcmd = 0;
    qint64 bytes = 0;
    int pages = 0;
};

double Ratio(qint64 a, qint64 b) { return a > 0 && b > 0 ? double(a) / double(b) : 0.0; }

void PrintPhases(const char* aKind, const Run& aRun)
{
    const qint64 merge = At(aRun.lines, "Preparing topics", 0);
    const qint64 exportAt = At(aRun.lines, "Extracting HTML content", merge);
    qint64 scripts = exportAt;
    for (const Line& l : aRun.lines)
        if (l.at > exportAt && !l.text.startsWith(QLatin1String("Progress")) && !l.text.contains(QLatin1String("Extracting"))) {
            scripts = l.at;
            break;
        }
    const qint64 done = At(aRun.lines, "Generation successful", aRun.ms);
    std::printf("    %-9s phases: start-up %lld, topic reading and merge %lld, export and cut %lld, scripts, writes and the rest %lld ms\n",
                aKind, static_cast<long long>(merge), static_cast<long long>(exportAt - merge), static_cast<long long>(scripts - exportAt),
                static_cast<long long>(done - scripts));
}

Row RunSize(int aCount, bool aPeers)
{
    Row row;
    row.topics = aCount;
    const std::vector<Topic> topics = Outline(aCount);
    HtmlWorld w;
    const auto addBuild = [&](const char* aKind, const char* aName, const QString& anOutput) {
        const QString b = w.builds->CreateBuild();
        w.builds->SetBuildKind(b, QString::fromLatin1(aKind));
        w.builds->SetBuildName(b, QString::fromLatin1(aName));
        w.builds->SetBuildOutput(b, anOutput);
    };
    addBuild("epub", "Epub", w.outputRoot + QStringLiteral("/epub/bench.epub"));
    addBuild("chm", "Chm", w.outputRoot + QStringLiteral("/chm/bench.chm"));
    WriteProject(w, topics);
    const QString web = w.outputRoot + QStringLiteral("/web");
    if (qgetenv("MLR_BENCH_KEEP") == "1") {
        w.dir.setAutoRemove(false);
        std::printf("  project kept: %s\n", qPrintable(w.projectFile));
    }

    row.web = RunProgram(w.projectFile, QStringLiteral("Web"));
    for (QDirIterator it(web, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        row.bytes += it.fileInfo().size();
    row.pages = QDir(web).entryList({QStringLiteral("*.html")}).size();
    row.webAgain = RunProgram(w.projectFile, QStringLiteral("Web"));
    row.floor = Floor(web, w.dir.filePath(QStringLiteral("floor")));
    row.epub = RunProgram(w.projectFile, QStringLiteral("Epub"));
    row.chm = RunProgram(w.projectFile, QStringLiteral("Chm"));
    const qint64 chmcmdAt = At(row.chm.lines, "Running the CHM compiler", -1);
    if (chmcmdAt >= 0)
        row.chmcmd = At(row.chm.lines, "Deleting temporary files", row.chm.ms) - chmcmdAt;

    if (aPeers) {
        const QString sphinx = w.dir.filePath(QStringLiteral("sphinx"));
        WriteSphinx(sphinx + QStringLiteral("/src"), topics);
        row.sphinxHtml = RunPeer(QStringLiteral("sphinx-build"),
                                 {QStringLiteral("-b"), QStringLiteral("html"), QStringLiteral("-q"), QStringLiteral("src"), QStringLiteral("html")}, sphinx);
        row.sphinxEpub = RunPeer(QStringLiteral("sphinx-build"),
                                 {QStringLiteral("-b"), QStringLiteral("epub"), QStringLiteral("-q"), QStringLiteral("src"), QStringLiteral("epub")}, sphinx);
        if (aCount <= 2000) {
            WriteMarkdown(sphinx + QStringLiteral("/bench.md"), topics);
            row.pandocEpub = RunPeer(QStringLiteral("pandoc"), {QStringLiteral("bench.md"), QStringLiteral("-o"), QStringLiteral("bench.epub")}, sphinx);
        }
    }
    std::printf("\n== %d topics: web %d pages, %.1f MB\n", aCount, row.pages, double(row.bytes) / 1e6);
    PrintPhases("web", row.web);
    PrintPhases("web again", row.webAgain);
    PrintPhases("epub", row.epub);
    PrintPhases("chm", row.chm);
    std::printf("    chm: chmcmd %lld ms of %lld ms\n", static_cast<long long>(row.chmcmd), static_cast<long long>(row.chm.ms));
    std::fflush(stdout);
    return row;
}

QString Ms(const Run& aRun)
{
    if (aRun.ms < 0)
        return QStringLiteral("-");
    return QString::number(aRun.ms) + (aRun.Ok() ? QString() : QStringLiteral("!"));
}

} // namespace

int main(int argc, char** argv)
{
    return benchmain::RunBench(argc, argv, [&] {
        std::vector<int> sizes;
        for (int i = 1; i < argc; ++i)
            sizes.push_back(QByteArray(argv[i]).toInt());
        if (sizes.empty())
            sizes = {1000, 2000, 5000, 10000};
        const bool peers = qgetenv("MLR_BENCH_NO_PEERS") != "1";
        std::vector<Row> rows;
        for (int n : sizes)
            rows.push_back(RunSize(n, peers));
        std::printf("\n%7s  %-10s %9s %-12s %9s %9s %9s %8s %8s %8s\n", "topics", "kind", "ours ms", "peer", "peer ms", "floor ms",
                    "peer/ours", "ours/floor", "ours MB", "peer MB");
        const auto line = [](int n, const char* aKind, const Run& ours, const char* aPeer, const Run& peer, const Run* floor) {
            std::printf("%7d  %-10s %9s %-12s %9s %9s %9.2f %8.2f %8ld %8ld\n", n, aKind, qPrintable(Ms(ours)), aPeer, qPrintable(Ms(peer)),
                        floor ? qPrintable(Ms(*floor)) : "-", Ratio(peer.ms, ours.ms), floor ? Ratio(ours.ms, floor->ms) : 0.0,
                        ours.peakKb / 1024, peer.peakKb / 1024);
        };
        for (const Row& r : rows) {
            line(r.topics, "web", r.web, "sphinx html", r.sphinxHtml, &r.floor);
            line(r.topics, "web again", r.webAgain, "sphinx html", r.sphinxHtml, &r.floor);
            line(r.topics, "epub", r.epub, "sphinx epub", r.sphinxEpub, nullptr);
            if (r.pandocEpub.ms >= 0)
                line(r.topics, "epub", r.epub, "pandoc epub", r.pandocEpub, nullptr);
            std::printf("%7d  %-10s %9s %-12s %9s %9s %9s %8s %8ld %8s   (outside chmcmd %lld ms = %.2f x web; chmcmd %.0f%%)\n", r.topics,
                        "chm", qPrintable(Ms(r.chm)), "-", "-", "-", "-", "-", r.chm.peakKb / 1024, "-",
                        static_cast<long long>(r.chm.ms - r.chmcmd), Ratio(r.chm.ms - r.chmcmd, r.web.ms), 100.0 * Ratio(r.chmcmd, r.chm.ms));
        }
        const Row& first = rows.front();
        const Row& last = rows.back();
        std::printf("ratio at %d topics: sphinx html / web %.1f, web / floor %.1f, web again / web %.2f, sphinx epub / epub %.1f, "
                    "chm outside chmcmd / web %.2f (chmcmd %.0f%% of chm); web per topic %d vs %d: %.2f\n",
                    last.topics, Ratio(last.sphinxHtml.ms, last.web.ms), Ratio(last.web.ms, last.floor.ms), Ratio(last.webAgain.ms, last.web.ms),
                    Ratio(last.sphinxEpub.ms, last.epub.ms), Ratio(last.chm.ms - last.chmcmd, last.web.ms), 100.0 * Ratio(last.chmcmd, last.chm.ms),
                    last.topics, first.topics, benchmain::PerTopicRatio(first.topics, first.web.ms, last.topics, last.web.ms));
    });
}
