// Benchmark of word builds (not a test): the generated project of the pdf benchmark with
// 1,000 topics, built by the program as DOCX and as RTF. Prints the time of each phase
// (pagination from "Building Word report", the page-number update from "Updating the
// table of contents", writing from "Generating Word file"), the file sizes and the peak
// memory. The peer is LibreOffice turning the same DOCX into ODT (skipped without soffice).
#include "tests/libs/generation/report/ReportBench.h"

#include <QApplication>
#include <QStandardPaths>

using namespace gentest;

namespace {

void RunPeer(const QString& docx, const QString& folder)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty()) {
        std::printf("  peer: soffice not found, skipped\n");
        return;
    }
    QProcess office;
    QElapsedTimer clock;
    clock.start();
    office.start(soffice, {"--headless", "-env:UserInstallation=file://" + folder + "/lo-profile", "--convert-to", "odt",
                           "--outdir", folder + "/lo", docx});
    office.waitForFinished(900000);
    const QString odt = folder + "/lo/" + QFileInfo(docx).completeBaseName() + ".odt";
    std::printf("  peer: soffice --convert-to odt of the DOCX: %lld ms, exit %d, %lld KB\n", static_cast<long long>(clock.elapsed()),
                office.exitCode(), static_cast<long long>(QFileInfo(odt).size() / 1024));
}

void Run(int topics)
{
    QTemporaryDir keep;
    const QString project = keep.filePath("Bench.mlr");
    const QString docx = keep.filePath("out/Bench.docx");
    const QString rtf = keep.filePath("out/Bench.rtf");
    MakeBenchProject(project, topics, [&](GenWorld& w) {
        w.builds->SetBuildKind(w.build, "word");
        w.builds->SetBuildName(w.build, "Docx");
        w.builds->SetBuildOutput(w.build, docx);
        const QString asRtf = w.builds->CreateBuild();
        w.builds->SetBuildKind(asRtf, "word");
        w.builds->SetBuildName(asRtf, "Rtf");
        w.builds->SetBuildOutput(asRtf, rtf);
        w.buildsMeta->SetItemMetaStringValue(asRtf, "GenerateRTFFormat", "1");
    });
    TimedBuild(project, "Docx", docx, QString("%1 topics as DOCX").arg(topics));
    TimedBuild(project, "Rtf", rtf, QString("%1 topics as RTF").arg(topics));
    RunPeer(docx, keep.path());
}

} // namespace

int main(int argc, char** argv)
{
    return RunReportBench(argc, argv, [] {
        Run(1000);
        return 0;
    });
}
