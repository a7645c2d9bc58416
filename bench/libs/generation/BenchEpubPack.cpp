// Benchmark (not a test): packing an EPUB book of the web benchmark's project (BenchProject.h,
// 10,000 topics unless told) against Python's zipfile on the same files. The book is built
// with the program's own EPUB template; our packing (the generator's
// PackageFiles over the zip layer) is timed on its own, then Python packs the same files in
// the same order the same way (mimetype first and stored, the rest deflated).
//
// "bench_epub_pack" packs 10,000 topics; "bench_epub_pack N" N topics.
#include "bench/libs/generation/BenchProject.h"
#include "libs/generation/html/TMlrGeneratorEPub.h"

#include "bench/libs/generation/BenchMain.h"
#include <QElapsedTimer>
#include <cstdio>

using namespace htmltest;
using namespace benchproject;

namespace {

// The files as PackageFiles takes them: mimetype first, then the others sorted by name.
const char* kPython = R"PY(import os, sys, time, zipfile
root, book = sys.argv[1], sys.argv[2]
names = []
for d, _, files in os.walk(root):
    for f in files:
        rel = os.path.relpath(os.path.join(d, f), root).replace(os.sep, '/')
        if rel != 'mimetype' and not rel.endswith('.epub'): names.append(rel)
names.sort()
start = time.monotonic()
with zipfile.ZipFile(book, 'w') as z:
    with open(os.path.join(root, 'mimetype'), 'rb') as f: z.writestr(zipfile.ZipInfo('mimetype'), f.read(), zipfile.ZIP_STORED)
    for n in names:
        with open(os.path.join(root, n), 'rb') as f: z.writestr(n, f.read(), zipfile.ZIP_DEFLATED)
print(int((time.monotonic() - start) * 1000), len(names) + 1, os.path.getsize(book))
)PY";

// Our packing timed, then Python's on the same files while they are still there.
class TimedEpub : public TMlrGeneratorEPub {
public:
    qint64 packing = -1;
    QString pythonBook;
    QStringList figures;
    TimedEpub()
    {
        OnLog = [](TMlrGeneratorBase&, const QString& text, TMlrGeneratorLogType type) {
            if (type == ltError)
                std::printf("  log: %s\n", qPrintable(text.left(300)));
        };
    }

protected:
    bool PackageFiles() override
    {
        QElapsedTimer clock;
        clock.start();
        const bool ok = TMlrGeneratorEPub::PackageFiles();
        packing = clock.elapsed();
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kPython), OutputPath(), pythonBook});
        python.waitForFinished(-1);
        figures = QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        if (python.exitCode() != 0 || figures.size() < 3)
            std::printf("  python: %s\n", python.readAllStandardError().constData());
        return ok;
    }
};


} // namespace

int main(int argc, char** argv)
{
    return benchmain::RunBench(argc, argv, [&] {
        const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
        HtmlWorld w;
        w.builds->SetBuildKind(w.build, QStringLiteral("epub"));
        WriteProject(w, Outline(count));
        w.projects->OpenProject(w.projectFile, false);
        const QString folder = w.outputRoot + QStringLiteral("/book");
        const QString book = folder + QStringLiteral("/bench.epub");
        TimedEpub g;
        g.pythonBook = w.outputRoot + QStringLiteral("/python.epub");
        g.GeneratorInfo().SetCurrentBuildId(w.build);
        const bool ok = g.Compile(book, mlrtest::BinDir() + QStringLiteral("/Templates/epub/default/"));
        const qint64 ours = g.packing;
        const qint64 ourSize = QFileInfo(book).size();
        const QStringList figures = g.figures;
        const qint64 theirs = figures.value(0).toLongLong();
        std::printf("%6d topics%s, %s files: ours %6lld ms (%lld bytes), Python zipfile %6lld ms (%s bytes); ours/Python %.2f\n", count,
                    ok ? "" : " (build failed)", qPrintable(figures.value(1)), static_cast<long long>(ours), static_cast<long long>(ourSize),
                    static_cast<long long>(theirs), qPrintable(figures.value(2).trimmed()), theirs > 0 ? double(ours) / theirs : 0.0);
    });
}
