// Word and PDF builds of a large project run to their end: 2,500 topics (the benchmarks'
// project: three levels, a picture every tenth topic, a link every fifth), judged by
// pdfinfo and pdftotext and by Python's zipfile. A size check, not a time limit.
#include "tests/generation/report/ReportBench.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace gentest;

class LargeReport : public GenerationTest {};

TEST_F(LargeReport, WordAndPdfOfTwoThousandFiveHundredTopicsComplete)
{
    constexpr int kTopics = 2500;
    QTemporaryDir keep;
    const QString project = keep.filePath("Large.mlr");
    const QString docx = keep.filePath("out/Large.docx");
    const QString pdf = keep.filePath("out/Large.pdf");
    MakeBenchProject(project, kTopics, [&](GenWorld& w) {
        w.builds->SetBuildKind(w.build, "word");
        w.builds->SetBuildName(w.build, "Docx");
        w.builds->SetBuildOutput(w.build, docx);
        const QString asPdf = w.builds->CreateBuild();
        w.builds->SetBuildKind(asPdf, "pdf");
        w.builds->SetBuildName(asPdf, "Pdf");
        w.builds->SetBuildOutput(asPdf, pdf);
    });
    const auto built = mlrtest::RunProgram(mlrtest::BinPath("mlr5"), {project, "build", "-s", "-only=Docx", "-only=Pdf"},
                                           {"QT_QPA_PLATFORM="}, 600000);
    ASSERT_TRUE(built.finished) << built.out.toStdString();
    ASSERT_EQ(built.exitCode, 0) << built.out.toStdString();

    // Every topic's heading is in the DOCX, the last one too.
    const auto words = mlrtest::RunProgram(
        "python3",
        {"-c",
         "import re, sys, zipfile\n"
         "xml = zipfile.ZipFile(sys.argv[1]).read('word/document.xml').decode()\n"
         "text = ''.join(re.findall(r'<w:t[^>]*>([^<]*)</w:t>', xml))\n"
         "print(len(set(re.findall(r'Topic (\\d+)(?!\\d)', text))))\n",
         docx});
    ASSERT_EQ(words.exitCode, 0) << words.err.toStdString();
    EXPECT_EQ(words.out.trimmed().toInt(), kTopics);

    const auto info = mlrtest::RunProgram("pdfinfo", {pdf});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const int pageCount = pages.match(QString::fromUtf8(info.out)).captured(1).toInt();
    // Two paragraphs a topic, about ten topics a page, and a contents of ~2,500 lines.
    EXPECT_GT(pageCount, kTopics / 10);
    const auto text = mlrtest::RunProgram("pdftotext", {"-f", QString::number(pageCount - 2), pdf, "-"});
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains(QString("Paragraph 2 of topic %1").arg(kTopics).toUtf8())) << text.out.right(400).toStdString();
}

} // namespace
