// Benchmark of report builds by size (not a test): the generated project of the pdf and
// word benchmarks (three levels, two paragraphs a topic, a picture every tenth topic, a
// link every fifth) at 1,000, 2,000, 5,000 and 10,000 topics (or the sizes given on the
// command line), built by the program as DOCX and as PDF. Prints each build's phases (from
// their log lines), its time and peak memory (GNU time), and beside it the peer: pandoc
// writing the same text, as Markdown, to DOCX. The last line is the ratio at the largest
// size.
#include "tests/libs/generation/report/ReportBench.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QStandardPaths>

using namespace gentest;

namespace {

struct Peer {
    qint64 ms = -1;
    long peakKb = 0;
};

// The same topics as Markdown (headings by level, the paragraphs, the picture, the link
// as text) turned into DOCX by pandoc.
Peer RunPandoc(int topics, const QString& folder)
{
    Peer peer;
    if (QStandardPaths::findExecutable("pandoc").isEmpty())
        return peer;
    QImage image(QSize(800, 300), QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.save(folder + "/picture.png");
    QString md;
    for (int i = 0; i < topics; ++i) {
        const int level = i % 10 == 0 ? 1 : i % 3 == 1 ? 2 : 3;
        md += QString(level, '#') + QString(" Topic %1\n\n").arg(i + 1);
        for (int p = 0; p < 2; ++p)
            md += BenchParagraph(p, i + 1) + "\n\n";
        if (i % 10 == 9)
            md += "![](picture.png)\n\n";
        if (i % 5 == 4)
            md += "See the linked topic.\n\n";
    }
    QFile file(folder + "/peer.md");
    if (!file.open(QIODevice::WriteOnly) || file.write(md.toUtf8()) < 0)
        return peer;
    file.close();
    QProcess pandoc;
    pandoc.setWorkingDirectory(folder);
    QElapsedTimer clock;
    clock.start();
    pandoc.start("/usr/bin/time", {"-v", "pandoc", "peer.md", "-o", "peer.docx"});
    pandoc.waitForFinished(3600000);
    peer.ms = pandoc.exitCode() == 0 ? clock.elapsed() : -1;
    static const QRegularExpression peak(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"));
    if (const QRegularExpressionMatch m = peak.match(QString::fromUtf8(pandoc.readAllStandardError())); m.hasMatch())
        peer.peakKb = m.captured(1).toLong();
    return peer;
}

struct Row {
    int topics;
    BuildFigures docx, pdf;
    Peer pandoc;
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(QByteArray(argv[i]).toInt());
    if (sizes.empty())
        sizes = {1000, 2000, 5000, 10000};
    return RunReportBench(argc, argv, [&] {
        std::vector<Row> rows;
        for (int topics : sizes) {
            QTemporaryDir keep;
            const QString project = keep.filePath("Bench.mlr");
            const QString docx = keep.filePath("out/Bench.docx");
            const QString pdf = keep.filePath("out/Bench.pdf");
            QElapsedTimer made;
            made.start();
            MakeBenchProject(project, topics, [&](GenWorld& w) {
                w.builds->SetBuildKind(w.build, "word");
                w.builds->SetBuildName(w.build, "Docx");
                w.builds->SetBuildOutput(w.build, docx);
                const QString asPdf = w.builds->CreateBuild();
                w.builds->SetBuildKind(asPdf, "pdf");
                w.builds->SetBuildName(asPdf, "Pdf");
                w.builds->SetBuildOutput(asPdf, pdf);
            });
            std::printf("\n== %d topics (project made in %lld ms, not measured)\n", topics, static_cast<long long>(made.elapsed()));
            Row row{topics, {}, {}, {}};
            row.docx = TimedBuild(project, "Docx", docx, QString("%1 topics as DOCX").arg(topics));
            row.pdf = TimedBuild(project, "Pdf", pdf, QString("%1 topics as PDF").arg(topics));
            row.pandoc = RunPandoc(topics, keep.path());
            std::printf("  peer: pandoc Markdown -> DOCX of the same text: %lld ms, peak %ld MB\n",
                        static_cast<long long>(row.pandoc.ms), row.pandoc.peakKb / 1024);
            std::fflush(stdout);
            rows.push_back(row);
        }
        std::printf("\n%8s  %-5s %10s %10s %9s %9s %6s\n", "topics", "kind", "Manulore", "pandoc", "peak MB", "pandoc MB", "ratio");
        for (const Row& r : rows)
            for (const auto& [kind, f] : {std::pair{"DOCX", r.docx}, std::pair{"PDF", r.pdf}})
                std::printf("%8d  %-5s %8lld ms %7lld ms %9ld %9ld %6.2f%s\n", r.topics, kind, static_cast<long long>(f.ms),
                            static_cast<long long>(r.pandoc.ms), f.peakKb / 1024, r.pandoc.peakKb / 1024,
                            r.pandoc.ms > 0 ? double(f.ms) / double(r.pandoc.ms) : 0.0, f.exitCode == 0 ? "" : "  FAILED");
        const Row& last = rows.back();
        std::printf("ratio DOCX/pandoc at %d topics: %.2f; PDF/pandoc-DOCX: %.2f; DOCX time per topic %d vs %d topics: %.2f\n",
                    last.topics, last.pandoc.ms > 0 ? double(last.docx.ms) / double(last.pandoc.ms) : 0.0,
                    last.pandoc.ms > 0 ? double(last.pdf.ms) / double(last.pandoc.ms) : 0.0, last.topics, rows.front().topics,
                    (double(last.docx.ms) / last.topics) / (double(rows.front().docx.ms) / rows.front().topics));
        bool ok = true;
        for (const Row& r : rows)
            ok = ok && r.docx.exitCode == 0 && r.pdf.exitCode == 0;
        return ok ? 0 : 1;
    });
}
