// Benchmark (not a test; run by hand, build/bench/bench_import_chm): a CHM import on the
// real project server library.
//
//   bench_import_chm [chapters]
//
// halibut writes a manual of three levels (chapters of 9 sections of 10 subsections each,
// one page apiece: 100 topics a chapter; default 10 chapters, 1,000 topics) as a CHM, and
// the same manual with four times the chapters. For each: the extraction by the program's
// own extractor (peer: chmlib's extract_chmLib), the parse of the contents file, the
// topic creation, the page import (peer, for the smaller manual: LibreOffice headless
// converting the same pages) and the save of the project. Topic creation of the larger
// manual should cost about four times that of the smaller one.
#include "ImportBenchWorld.h"
#include "libs/import/TMlrImporterChm.h"
#include "tests/libs/content/library/LibraryWorld.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include "libs/common/MlrUtils.h"
#include "libs/editor/MlrEditorComponents.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <sys/resource.h>

namespace {

double Ms(qint64 ns) { return static_cast<double>(ns) / 1e6; }

// The manual's source in halibut's markup.
QByteArray Manual(int aChapters)
{
    QByteArray but = "\\cfg{html-leaf-level}{infinite}\n\n\\cfg{chm-leaf-level}{infinite}\n\n\\title Bench manual\n\n";
    // About forty words a page, as a short help page has.
    const QByteArray words = "Open the settings window from the tools menu, choose the page you want to change and press "
                             "Apply: the program keeps your choice for the next start and shows it in the status bar at once.";
    for (int c = 0; c < aChapters; ++c) {
        const QByteArray cn = QByteArray::number(c);
        but += "\\C{c" + cn + "} Chapter " + cn + "\n\n" + words + "\n\n";
        for (int h = 0; h < 9; ++h) {
            const QByteArray hn = cn + "h" + QByteArray::number(h);
            but += "\\H{" + hn + "} Section " + hn + "\n\n" + words + " See \\k{c0}.\n\n";
            for (int s = 0; s < 10; ++s) {
                const QByteArray sn = hn + "s" + QByteArray::number(s);
                but += "\\S{" + sn + "} Subsection " + sn + "\n\n" + words + " See \\k{" + hn + "}.\n\n";
            }
        }
    }
    return but;
}

qint64 RunTimed(const QString& aProgram, const QStringList& anArgs, const QString& aFolder = QString())
{
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    if (!aFolder.isEmpty())
        p.setWorkingDirectory(aFolder);
    p.start(aProgram, anArgs);
    mlrtest::Finish(p, 1800000);
    return clock.nsecsElapsed();
}

class BenchImporter : public TMlrImporterChm {
public:
    using TMlrImporterChm::TMlrImporterChm;
    using TMlrImporterChm::TocCount;
};

struct Figures {
    int topics = 0;
    qint64 extract = 0, peerExtract = 0, parse = 0, create = 0, pages = 0, save = 0, peerPages = -1;
    bool ok = false;
};

Figures Measure(const QString& aFolder, int aChapters, bool withLibreOffice)
{
    Figures f;
    QDir().mkpath(aFolder);
    QFile src(aFolder + QStringLiteral("/manual.but"));
    if (!src.open(QIODevice::WriteOnly) || src.write(Manual(aChapters)) < 0)
        return f;
    src.close();
    RunTimed(QStringLiteral("halibut"), {QStringLiteral("--chm=manual.chm"), QStringLiteral("manual.but")}, aFolder);
    const QString chm = aFolder + QStringLiteral("/manual.chm");

    // The extractors alone.
    const QString own = aFolder + QStringLiteral("/own"), peer = aFolder + QStringLiteral("/peer");
    QDir().mkpath(own);
    f.extract = RunTimed(mlrtest::BinDir() + QStringLiteral("/Vendors/mlr-chmextract"), {QStringLiteral("extractall"), chm, own});
    f.peerExtract = RunTimed(QStringLiteral("extract_chmLib"), {chm, peer});

    libtest::LibraryWorld w(nullptr, nullptr);
    mlr::richtext::RichStyle styles;
    TMlrHtmlViewImporter html;
    TMlrEditorComponents components{&styles, &html, nullptr};
    w.objects.Make<TMlrEditor>(&MlrEditor);
    w.objects.Make<TMlrEditorHelper>(&MlrEditorHelper);
    w.objects.Publish(&MlrEditorComponents, &components);
    if (w.projects->NewProject(aFolder + QStringLiteral("/bench.mlr")).isEmpty())
        return f;
    BenchImporter importer(chm);
    if (!importer.Import())
        return f;
    QByteArray bytes;
    for (const QString& n : QDir(importer.OutputPath()).entryList({QStringLiteral("*.hhc")}, QDir::Files)) {
        QFile h(importer.OutputPath() + n);
        if (h.open(QIODevice::ReadOnly))
            bytes = h.readAll();
    }
    QElapsedTimer clock;
    clock.start();
    importer.ParseTableOfContents(bytes);
    f.parse = clock.nsecsElapsed();
    f.topics = importer.TocCount();
    const QString project = w.topics->GetProjectTopic();
    clock.restart();
    importer.CreateTopics(project);
    f.create = clock.nsecsElapsed();
    clock.restart();
    importer.ImportPages();
    f.pages = clock.nsecsElapsed();
    clock.restart();
    w.projects->SaveProject();
    f.save = clock.nsecsElapsed();
    f.ok = w.topics->GetTopicCount() == f.topics + 1;

    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (withLibreOffice && !soffice.isEmpty()) {
        QStringList args{QStringLiteral("--headless"),
                         QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(aFolder + QStringLiteral("/lo")).toString(),
                         QStringLiteral("--convert-to"), QStringLiteral("odt"), QStringLiteral("--outdir"),
                         aFolder + QStringLiteral("/odt")};
        for (const QString& n : QDir(own).entryList({QStringLiteral("*.html")}, QDir::Files))
            args << own + QLatin1Char('/') + n;
        f.peerPages = RunTimed(soffice, args);
    }
    return f;
}

void Print(const Figures& f)
{
    std::printf("%d topics: %s\n", f.topics, f.ok ? "ok" : "FAILED");
    std::printf("  extraction (mlr-chmextract)   %9.1f ms   peer extract_chmLib %9.1f ms\n", Ms(f.extract), Ms(f.peerExtract));
    std::printf("  contents parse                %9.1f ms\n", Ms(f.parse));
    std::printf("  topic creation                %9.1f ms\n", Ms(f.create));
    if (f.peerPages >= 0)
        std::printf("  page import                   %9.1f ms   peer LibreOffice    %9.1f ms\n", Ms(f.pages), Ms(f.peerPages));
    else
        std::printf("  page import                   %9.1f ms\n", Ms(f.pages));
    std::printf("  save                          %9.1f ms\n", Ms(f.save));
}

} // namespace

int main(int argc, char** argv)
{
    ImportBenchWorld bench(argc, argv);
    const QTemporaryDir& tmp = bench.tmp;
    const int chapters = argc > 1 ? QByteArray(argv[1]).toInt() : 10;
    const Figures small = Measure(tmp.filePath(QStringLiteral("small")), chapters, true);
    Print(small);
    const Figures large = Measure(tmp.filePath(QStringLiteral("large")), chapters * 4, false);
    Print(large);
    // A hostile contents file: lists nested 25,000 deep, refused by the capped parse.
    {
        QByteArray hhc = "<HTML><BODY>";
        for (int i = 0; i < 25000; ++i)
            hhc += "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Level\"></OBJECT>";
        BenchImporter importer(QStringLiteral("deep.chm"));
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        QElapsedTimer clock;
        clock.start();
        const bool parsed = importer.ParseTableOfContents(hhc);
        const qint64 ns = clock.nsecsElapsed();
        getrusage(RUSAGE_SELF, &after);
        std::printf("contents nested 25,000 deep: %s in %.1f ms, peak memory %ld MB (%ld MB more than before)\n",
                    parsed ? "READ (should be refused)" : "refused", Ms(ns), after.ru_maxrss / 1024,
                    (after.ru_maxrss - before.ru_maxrss) / 1024);
    }
    const auto Ratio = [](qint64 a, qint64 b) { return b > 0 ? static_cast<double>(a) / static_cast<double>(b) : 0.0; };
    std::printf("ratio at %d topics: extraction to extract_chmLib %.2f; at %d topics: page import to LibreOffice %.2f;"
                " topic creation for four times the topics %.2f\n",
                large.topics, Ratio(large.extract, large.peerExtract), small.topics, Ratio(small.pages, small.peerPages),
                Ratio(large.create, small.create));
    mlr::DeleteSessionTempDirectory();
    return small.ok && large.ok ? 0 : 1;
}
