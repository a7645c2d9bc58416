// Benchmark (not a test; run by hand, build/bench/bench_import_split): a split import of
// one large HTML manual on the real project server library.
//
//   bench_import_split [sections]
//
// The manual has the given number of sections (default 2,000): h1 and h2 headings in turn,
// each section three paragraphs of about 40 words with a link to the anchor of a section
// further on. Prints the time of the whole import (loading, the walk, the topics, the
// anchor links pointed at their topics, each section saved alone and stored), the time of
// its first two steps measured alone beforehand, and the time of saving the project.
#include "ImportBenchWorld.h"
#include "libs/import/TMlrImporterDocument.h"
#include "gui/platform/richtext/RichControls.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

double Ms(qint64 ns) { return static_cast<double>(ns) / 1e6; }

QByteArray Manual(int aSections)
{
    QByteArray html = "<html><body><p>Preface</p>";
    const QByteArray words = "The harbour ledger keeps every berth, every vessel and every invoice of the season in one "
                             "place, so that the harbour master sees at a glance what is due and what has been paid. ";
    for (int s = 0; s < aSections; ++s) {
        const QByteArray tag = s % 2 ? "h2" : "h1";
        html += "<" + tag + " id=\"s" + QByteArray::number(s) + "\">Section " + QByteArray::number(s) + "</" + tag + ">";
        for (int p = 0; p < 3; ++p)
            html += "<p>" + words + "<a href=\"#s" + QByteArray::number((s + 7) % aSections) + "\">see further</a></p>";
    }
    return html + "</body></html>";
}

} // namespace

int main(int argc, char** argv)
{
    ImportBenchWorld bench(argc, argv);
    const int sections = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;

    const QString file = bench.tmp.filePath(QStringLiteral("manual.html"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(Manual(sections)) < 0)
        return 1;
    out.close();

    if (!bench.NewProject(QStringLiteral("bench.mlr")))
        return 1;
    libtest::LibraryWorld& w = *bench.world;

    // The phases, timed through the importer's own steps.
    QElapsedTimer clock;
    clock.start();
    mlr::richtext::MlrRichDocument* editor = MlrEditor->CreateTemporaryDocument();
    MlrEditor->InsertFile(editor, file);
    const qint64 loading = clock.nsecsElapsed();
    const auto found = TMlrImporterDocument::FindSections(*editor, smOutlineLevel, {{0, 1}, {0, 2}});
    const qint64 walking = clock.nsecsElapsed() - loading;
    MlrEditor->DestroyTemporaryDocument(editor);

    // The whole import as the window runs it.
    const int before = w.topics->GetTopicCount();
    TMlrImporterDocument importer(file);
    importer.SetSplit(true);
    importer.SetSplitLevels({{0, 1}, {0, 2}});
    clock.restart();
    const bool ok = importer.Import();
    const qint64 total = clock.nsecsElapsed();
    clock.restart();
    w.projects->SaveProject();
    const qint64 saving = clock.nsecsElapsed();

    std::printf("split import of %d sections (%zu found, %d topics made): %s\n", sections, found.size(),
                w.topics->GetTopicCount() - before, ok ? "ok" : "FAILED");
    std::printf("  whole import                  %9.1f ms\n", Ms(total));
    std::printf("  alone: loading the HTML       %9.1f ms\n", Ms(loading));
    std::printf("  alone: finding the sections   %9.1f ms\n", Ms(walking));
    std::printf("  saving the project            %9.1f ms\n", Ms(saving));
    return ok ? 0 : 1;
}
