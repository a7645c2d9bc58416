// Word and PDF builds of a large project run to their end: 2,500 topics (the benchmarks'
// project: three levels, a picture every tenth topic, a link every fifth), judged by
// pdfinfo and pdftotext and by Python's zipfile. A size check, not a time limit. SIGINT
// and SIGTERM stop such a build at each of its long steps, and no file is left.
#include "tests/libs/generation/report/ReportBench.h"
#include "tests/support/TestSupport.h"

#include <csignal>

namespace {

using namespace gentest;

constexpr int kTopics = 2500;

class LargeReport : public GenerationTest {
protected:
    static void SetUpTestSuite()
    {
        GenerationTest::SetUpTestSuite();
        s_keep = new QTemporaryDir;
        MakeBenchProject(Project(), kTopics, [&](GenWorld& w) {
            w.builds->SetBuildKind(w.build, "word");
            w.builds->SetBuildName(w.build, "Docx");
            w.builds->SetBuildOutput(w.build, Docx());
            const QString asPdf = w.builds->CreateBuild();
            w.builds->SetBuildKind(asPdf, "pdf");
            w.builds->SetBuildName(asPdf, "Pdf");
            w.builds->SetBuildOutput(asPdf, Pdf());
        });
    }
    static void TearDownTestSuite()
    {
        delete s_keep;
        s_keep = nullptr;
        GenerationTest::TearDownTestSuite();
    }
    static QString Project() { return s_keep->filePath("Large.mlr"); }
    static QString Docx() { return s_keep->filePath("out/Large.docx"); }
    static QString Pdf() { return s_keep->filePath("out/Large.pdf"); }
    static inline QTemporaryDir* s_keep = nullptr;
};

TEST_F(LargeReport, SigintOrSigtermStopsABuildAtEachStep)
{
    struct Case {
        const char* build;
        const char* step; // the log line after which the signal goes
        int signal;
    };
    // Four moments of each: reading the topics, the library items (pictures decoded in one
    // long layout), pagination, and the writing.
    const Case cases[] = {
        {"Docx", "Preparing topics", SIGTERM},
        {"Docx", "Replacing library items", SIGINT},
        {"Docx", "Building Word report", SIGINT},
        {"Docx", "Generating Word file", SIGTERM},
        {"Pdf", "Preparing topics", SIGTERM},
        {"Pdf", "Replacing library items", SIGTERM},
        {"Pdf", "Building PDF report", SIGINT},
        {"Pdf", "Creating PDF pages", SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.build) + " at " + c.step);
        QFile::remove(Docx());
        QFile::remove(Pdf());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        p.start(mlrtest::BinPath("mlr5"), {Project(), "build", "-s", QString("-only=") + c.build});
        ASSERT_TRUE(p.waitForStarted());
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains(c.step) && p.state() == QProcess::Running && t.elapsed() < 300000) {
            p.waitForReadyRead(50);
            out += p.readAll();
        }
        ASSERT_TRUE(out.contains(c.step)) << out.toStdString();
        ASSERT_EQ(p.state(), QProcess::Running) << "the build ended before the signal";
        t.restart();
        ASSERT_EQ(::kill(pid_t(p.processId()), c.signal), 0);
        ASSERT_TRUE(p.waitForFinished(20000)) << "still running 20 s after the signal";
        EXPECT_LT(t.elapsed(), 2000) << "the build ended " << t.elapsed() << " ms after the signal";
        out += p.readAll();
        EXPECT_FALSE(out.contains("Generation successful")) << out.toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << out.toStdString();
        EXPECT_EQ(p.exitCode(), 1) << out.toStdString();
        EXPECT_TRUE(out.contains("The build was stopped.")) << out.toStdString();
        EXPECT_FALSE(QFile::exists(Docx()));
        EXPECT_FALSE(QFile::exists(Pdf()));
    }
}

TEST_F(LargeReport, WordAndPdfOfTwoThousandFiveHundredTopicsComplete)
{
    const QString project = Project(), docx = Docx(), pdf = Pdf();
    const auto built = mlrtest::RunProgram(mlrtest::BinPath("mlr5"), {project, "build", "-s", "-only=Docx", "-only=Pdf"},
                                           {"QT_QPA_PLATFORM="}, 600000);
    ASSERT_TRUE(built.finished) << built.out.toStdString();
    ASSERT_EQ(built.exitCode, 0) << built.out.toStdString();

    // Every topic's heading is in the DOCX, the last one too: the paragraphs that hold a
    // caption alone (the contents' lines hold a tab and a field as well).
    const auto words = mlrtest::RunProgram(
        "python3",
        {"-c",
         "import re, sys, zipfile\n"
         "xml = zipfile.ZipFile(sys.argv[1]).read('word/document.xml').decode()\n"
         "found = set()\n"
         "for p in re.findall(r'<w:p[ >].*?</w:p>', xml, re.S):\n"
         "    if '<w:tab/>' in p or 'instrText' in p or 'fldSimple' in p:\n"
         "        continue\n"
         "    m = re.fullmatch(r'(?:[\\d.]+\\s+)?Topic (\\d+)', ''.join(re.findall(r'<w:t[^>]*>([^<]*)</w:t>', p)))\n"
         "    if m:\n"
         "        found.add(int(m.group(1)))\n"
         "print(len(found), max(found))\n",
         docx});
    ASSERT_EQ(words.exitCode, 0) << words.err.toStdString();
    EXPECT_EQ(words.out.trimmed(), QByteArray::number(kTopics) + " " + QByteArray::number(kTopics));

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
