// Benchmark of pdf builds (not a test): generated projects of 250 and 1,000 topics (three
// levels, two paragraphs each, a picture every tenth topic, a link every fifth), built by
// the program; the time of each phase is taken from when its log line arrives. Prints
// the phases, the pages, the size and the peak memory of the program. The peer is
// LibreOffice turning the same topics, merged into one document and written as RTF by the
// rich-text layer, into a PDF (skipped without soffice).
#include "tests/libs/generation/report/ReportBench.h"
#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichStream.h"
#include "libs/platform/richtext/RichRtfWriter.h"
#include "libs/platform/richtext/RichHooks.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>
#include <sys/resource.h>

using namespace gentest;
using namespace mlr::richtext;

namespace {

// LibreOffice's time for the same topics, merged and written as RTF.
void RunPeer(const std::vector<QByteArray>& contents, const QString& folder)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty()) {
        std::printf("  peer: soffice not found, skipped\n");
        return;
    }
    QTextDocument merged;
    RichStyle style;
    QTextCursor c(&merged);
    c.beginEditBlock();
    for (const QByteArray& content : contents) {
        c.movePosition(QTextCursor::End);
        InsertStream(content, c, style);
    }
    c.endEditBlock();
    const QString rtf = folder + "/Merged.rtf";
    QFile file(rtf);
    if (!file.open(QIODevice::WriteOnly) || file.write(RtfWriter(merged, style, RichHooks{}).Write()) < 0)
        return;
    file.close();
    QProcess office;
    QElapsedTimer clock;
    clock.start();
    office.start(soffice, {"--headless", "-env:UserInstallation=file://" + folder + "/lo-profile", "--convert-to", "pdf",
                           "--outdir", folder + "/lo", rtf});
    office.waitForFinished(900000);
    std::printf("  peer: soffice --convert-to pdf of the merged RTF (%lld KB): %lld ms, exit %d\n",
                static_cast<long long>(QFileInfo(rtf).size() / 1024), static_cast<long long>(clock.elapsed()),
                office.exitCode());
}

void Run(int topics)
{
    QTemporaryDir keep;
    const QString project = keep.filePath("Bench.mlr");
    const QString out = keep.filePath("out/Bench.pdf");
    const std::vector<QByteArray> contents = MakeBenchProject(project, topics, [&](GenWorld& w) {
        w.builds->SetBuildKind(w.build, "pdf");
        w.builds->SetBuildName(w.build, "Bench");
        w.builds->SetBuildOutput(w.build, out);
    });
    TimedBuild(project, "Bench", out, QString("%1 topics").arg(topics));
    QProcess info;
    info.start("pdfinfo", {out});
    info.waitForFinished();
    for (const QString& l : QString::fromUtf8(info.readAllStandardOutput()).split('\n'))
        if (l.startsWith("Pages:"))
            std::printf("  %s\n", qPrintable(l.simplified()));
    RunPeer(contents, keep.path());
}

} // namespace

int main(int argc, char** argv)
{
    return RunReportBench(argc, argv, [] {
        Run(250);
        Run(1000);
        return 0;
    });
}
