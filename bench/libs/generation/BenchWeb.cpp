// Benchmark (not a test): the web build of a project of N topics (BenchProject.h) through
// "mlr5 PROJECT build -only=Web", against the floor and, when one is named, against another
// build of the program, every run timed from outside.
//
// The floor is web_floor (web_floor.c beside this file): a C program that writes the very
// files of the site (names and bytes taken from this build's output) with open, write and
// close. Each round runs, for each program, a build into an empty folder ("fresh") and one
// into the folder that build filled ("again"), and the floor, the programs' order turned
// round from one round to the next; a row gives the median of the rounds' wall times with
// the user and system time of that run.
//
// "bench_web" runs 1,000, 10,000 and 20,000 topics; "bench_web N..." the sizes given.
// MLR_BENCH_BEFORE=path/to/mlr5 runs that program beside this build's (before and after a
// change); the outputs of the two are compared file by file (they are expected the same).
// MLR_BENCH_MLR5=path runs that program as this build's (a copy, while the build goes on).
// MLR_BENCH_ROUNDS=n rounds (3). MLR_BENCH_KEEP=1 keeps the projects and outputs.
#include "bench/libs/generation/BenchProject.h"

#include "bench/libs/generation/BenchMain.h"
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>

using namespace htmltest;
using namespace benchproject;

namespace {

struct Run {
    qint64 ms = -1;
    double user = 0, system = 0;
    long peakKb = 0;
    bool ok = false;
};

// A program under GNU time, its output dropped (shown when it fails).
Run Timed(const QString& aProgram, const QStringList& anArguments)
{
    QTemporaryFile times;
    times.open();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("/usr/bin/time"),
            QStringList{QStringLiteral("-f"), QStringLiteral("%U %S %M"), QStringLiteral("-o"), times.fileName(), aProgram} + anArguments);
    p.waitForFinished(-1);
    Run run;
    run.ms = clock.elapsed();
    run.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    const QList<QByteArray> fields = times.readAll().trimmed().split('\n').last().split(' ');
    if (fields.size() == 3) {
        run.user = fields[0].toDouble();
        run.system = fields[1].toDouble();
        run.peakKb = fields[2].toLong();
    }
    if (!run.ok)
        std::printf("  %s failed: %s\n", qPrintable(aProgram), p.readAll().right(2000).constData());
    return run;
}

Run Build(const QString& aProgram, const QString& aProject, const QString& aFolder)
{
    return Timed(aProgram, {aProject, QStringLiteral("build"), QStringLiteral("-only=Web"), QStringLiteral("-silent"),
                            QStringLiteral("-output=Web:%1/index.html").arg(aFolder)});
}

// The site's files for the floor, in the form web_floor reads.
qint64 WritePack(const QString& aSite, const QString& aPack)
{
    QFile pack(aPack);
    pack.open(QIODevice::WriteOnly | QIODevice::Truncate);
    qint64 files = 0;
    QStringList paths;
    for (QDirIterator it(aSite, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        paths << QDir(aSite).relativeFilePath(it.next());
    paths.sort();
    for (const QString& path : paths) {
        QFile f(aSite + QLatin1Char('/') + path);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        pack.write(path.toUtf8() + '\n' + QByteArray::number(bytes.size()) + '\n');
        pack.write(bytes);
        ++files;
    }
    return files;
}

// The first difference between two folders' files, empty when they hold the same.
QString Difference(const QString& a, const QString& b)
{
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-rq"), a, b});
    diff.waitForFinished(-1);
    return diff.exitCode() == 0 ? QString() : QString::fromUtf8(diff.readAll()).section(QLatin1Char('\n'), 0, 0);
}

void Remove(const QString& aFolder) { QDir(aFolder).removeRecursively(); }

struct Series {
    std::vector<Run> runs;
    void Add(const Run& aRun) { runs.push_back(aRun); }
    // The run of the median wall time.
    Run Median() const
    {
        if (runs.empty())
            return {};
        std::vector<Run> sorted = runs;
        std::sort(sorted.begin(), sorted.end(), [](const Run& a, const Run& b) { return a.ms < b.ms; });
        return sorted[sorted.size() / 2];
    }
    bool Ok() const
    {
        return !runs.empty() && std::all_of(runs.begin(), runs.end(), [](const Run& r) { return r.ok; });
    }
};

struct Row {
    int topics = 0;
    qint64 files = 0, bytes = 0;
    Series fresh, again, beforeFresh, beforeAgain, floor;
    QString difference;
};

Row RunSize(int aCount, const QString& aBefore, int aRounds)
{
    Row row;
    row.topics = aCount;
    HtmlWorld w;
    WriteProject(w, Outline(aCount));
    if (qgetenv("MLR_BENCH_KEEP") == "1") {
        w.dir.setAutoRemove(false);
        std::printf("  project kept: %s\n", qPrintable(w.projectFile));
    }
    const QString other = qEnvironmentVariable("MLR_BENCH_MLR5");
    const QString ours = other.isEmpty() ? mlrtest::BinDir() + QStringLiteral("/mlr5") : other;
    const QString floorProgram = mlrtest::BinDir() + QStringLiteral("/../bench/web_floor");
    const QString after = w.dir.filePath(QStringLiteral("after"));
    const QString before = w.dir.filePath(QStringLiteral("before"));
    const QString floor = w.dir.filePath(QStringLiteral("floor"));
    const QString pack = w.dir.filePath(QStringLiteral("site.pack"));
    for (int round = 0; round < aRounds; ++round) {
        // Ours first in even rounds, the other program first in odd ones.
        const bool oursFirst = round % 2 == 0;
        const auto fresh = [&](bool isOurs) {
            const QString folder = isOurs ? after : before;
            Remove(folder);
            (isOurs ? row.fresh : row.beforeFresh).Add(Build(isOurs ? ours : aBefore, w.projectFile, folder));
        };
        const auto again = [&](bool isOurs) {
            (isOurs ? row.again : row.beforeAgain).Add(Build(isOurs ? ours : aBefore, w.projectFile, isOurs ? after : before));
        };
        for (const bool isOurs : {oursFirst, !oursFirst})
            if (isOurs || !aBefore.isEmpty())
                fresh(isOurs);
        if (round == 0) {
            row.files = WritePack(after, pack);
            row.bytes = QFileInfo(pack).size();
            if (!aBefore.isEmpty())
                row.difference = Difference(before, after);
        }
        Remove(floor);
        row.floor.Add(Timed(floorProgram, {pack, floor}));
        for (const bool isOurs : {oursFirst, !oursFirst})
            if (isOurs || !aBefore.isEmpty())
                again(isOurs);
    }
    if (!aBefore.isEmpty() && row.difference.isEmpty())
        row.difference = Difference(before, after); // the outputs of the builds into filled folders
    std::printf("== %d topics: %lld files, %.1f MB; %s\n", aCount, static_cast<long long>(row.files), double(row.bytes) / 1e6,
                aBefore.isEmpty() ? "no other program"
                                  : row.difference.isEmpty() ? "both programs' outputs the same" : qPrintable(row.difference));
    std::fflush(stdout);
    return row;
}

double Ratio(qint64 a, qint64 b) { return a > 0 && b > 0 ? double(a) / double(b) : 0.0; }

void Line(int aTopics, const char* aWhat, const Series& aSeries, const Series& aFloor, const Series* aFresh)
{
    if (aSeries.runs.empty())
        return;
    const Run m = aSeries.Median();
    const Run f = aFloor.Median();
    std::printf("%7d  %-14s %8lld%s %7.2f %7.2f %8ld %9.2f", aTopics, aWhat, static_cast<long long>(m.ms), aSeries.Ok() ? " " : "!", m.user,
                m.system, m.peakKb / 1024, Ratio(m.ms, f.ms));
    if (aFresh)
        std::printf(" %9.2f", Ratio(m.ms, aFresh->Median().ms));
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    return benchmain::RunBench(argc, argv, [&] {
        std::vector<int> sizes;
        for (int i = 1; i < argc; ++i)
            sizes.push_back(QByteArray(argv[i]).toInt());
        if (sizes.empty())
            sizes = {1000, 10000, 20000};
        const QString before = qEnvironmentVariable("MLR_BENCH_BEFORE");
        const int rounds = std::max(1, qEnvironmentVariableIntValue("MLR_BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("MLR_BENCH_ROUNDS") : 3);
        std::vector<Row> rows;
        for (int n : sizes)
            rows.push_back(RunSize(n, before, rounds));
        std::printf("\nmedian of %d rounds (wall ms; user and system s of that run; peak MB)\n", rounds);
        std::printf("%7s  %-14s %9s %7s %7s %8s %9s %9s\n", "topics", "run", "ms", "user", "sys", "MB", "x floor", "x fresh");
        for (const Row& r : rows) {
            Line(r.topics, "floor", r.floor, r.floor, nullptr);
            Line(r.topics, "before fresh", r.beforeFresh, r.floor, nullptr);
            Line(r.topics, "before again", r.beforeAgain, r.floor, &r.beforeFresh);
            Line(r.topics, "fresh", r.fresh, r.floor, nullptr);
            Line(r.topics, "again", r.again, r.floor, &r.fresh);
        }
    });
}
