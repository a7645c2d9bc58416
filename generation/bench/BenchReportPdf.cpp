// Benchmark of pdf builds (not a test): generated projects of 250 and 1,000 topics (three
// levels, two paragraphs each, a picture every tenth topic, a link every fifth), built by
// the program; the time of each phase is taken from when its log line arrives. Prints
// the phases, the pages, the size and the peak memory of the program. The peer is
// LibreOffice turning the same topics, merged into one document and written as RTF by the
// rich-text layer, into a PDF (skipped without soffice).
#include "tests/generation/report/ReportWorld.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichStream.h"
#include "platform/richtext/RichRtfWriter.h"
#include "platform/richtext/RichHooks.h"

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

// Builds one topic's content as a stored stream. An empty picture or linkTo leaves that paragraph
// out.
QByteArray Content(int n, const QString& picture, const QString& linkTo)
{
    QTextDocument doc;
    RichStyle style;
    TextStyle jump;
    jump.jump = true;
    // The number is an index into this topic's own style table, so the style has to be added
    // before the link item below can refer to it.
    const int jumpNo = style.FindOrAddText(jump);
    QTextCursor c(&doc);
    for (int p = 0; p < 2; ++p) {
        RichItem run;
        run.text = QString("Paragraph %1 of topic %2: a sentence or two of ordinary text that fills the line and wraps "
                           "onto the next one, as a manual's paragraphs do.").arg(p + 1).arg(n);
        run.newParagraph = true;
        InsertItem(style, c, run, p > 0);
    }
    if (!picture.isEmpty()) {
        RichItem pic;
        pic.kind = RichItemKind::Picture;
        pic.styleNo = kPictureStyleNo;
        pic.name = picture;
        pic.newParagraph = true;
        InsertItem(style, c, pic, true);
    }
    if (!linkTo.isEmpty()) {
        RichItem link;
        link.text = "See the linked topic.";
        link.styleNo = jumpNo;
        link.tag = "topiclink," + linkTo + ",,";
        link.newParagraph = true;
        InsertItem(style, c, link, true);
    }
    // The items refer to styles by number, so the document is saved together with the table that
    // holds them.
    return SaveStream(doc, style);
}

// Lets main use the test fixture without a test runner: the empty TestBody makes the class
// concrete, and Up and Down open the suite's set-up and tear-down to outside callers.
class Bench : public GenerationTest {
public:
    void TestBody() override {}
    static void Up() { SetUpTestSuite(); }
    static void Down() { TearDownTestSuite(); }
};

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
    // One edit block around all the insertions spares the document an update after each of them.
    c.beginEditBlock();
    for (const QByteArray& content : contents) {
        // Going back to the end before each insertion keeps the topics in order, wherever the last
        // one left the cursor.
        c.movePosition(QTextCursor::End);
        InsertStream(content, c, style);
    }
    c.endEditBlock();
    const QString rtf = folder + "/Merged.rtf";
    QFile file(rtf);
    if (!file.open(QIODevice::WriteOnly) || file.write(RtfWriter(merged, style, RichHooks{}).Write()) < 0)
        return;
    // Closing flushes the buffered data, so that soffice reads the complete file.
    file.close();
    QProcess office;
    QElapsedTimer clock;
    // The clock starts after the merge and the RTF writing, so the time covers the start of
    // soffice and the conversion.
    clock.start();
    // A profile in the temporary folder keeps the run apart from the user's own LibreOffice and
    // its settings, even if that is open.
    office.start(soffice, {"--headless", "-env:UserInstallation=file://" + folder + "/lo-profile", "--convert-to", "pdf",
                           "--outdir", folder + "/lo", rtf});
    office.waitForFinished(900000);
    std::printf("  peer: soffice --convert-to pdf of the merged RTF (%lld KB): %lld ms, exit %d\n",
                static_cast<long long>(QFileInfo(rtf).size() / 1024), static_cast<long long>(clock.elapsed()),
                office.exitCode());
}

void Run(int topics)
{
    std::vector<QByteArray> contents;
    // Holds the project, the PDF and the peer's files, and is removed on return, so it must
    // outlive both child processes.
    QTemporaryDir keep;
    const QString project = keep.filePath("Bench.mlr");
    const QString out = keep.filePath("out/Bench.pdf");
    {
        // The inner block ends the world that made the project before the program under
        // measurement opens it.
        GenWorld w;
        w.projects->CopyProject(project, true);
        const QString picture = AddPicture(w, QSize(800, 300), "Picture");
        QStringList ids;
        QString level1, level2;
        for (int i = 0; i < topics; ++i) {
            // Three levels: one chapter per ten topics, one section per three.
            const QString parent = i % 10 == 0 ? QString() : i % 3 == 1 ? level1 : level2;
            // The first topics trace as follows: i = 0 is a chapter, 1 a section below it, 2 and 3
            // lie below that section, and 4 is the next section.
            const QString id = w.AddTopic(QString("Topic %1").arg(i + 1), parent);
            // These tests must match the choice of parent above, in the same order: i = 10
            // satisfies both and counts as a chapter.
            if (i % 10 == 0)
                level1 = id;
            else if (i % 3 == 1)
                level2 = id;
            ids << id;
        }
        // A second pass is needed because links can point forward, and all ids must exist first.
        // With 250 topics, i = 4 links to index 28, the topic numbered 29. The contents are kept
        // for the peer.
        for (int i = 0; i < topics; ++i) {
            contents.push_back(Content(i + 1, i % 10 == 9 ? picture : QString(), i % 5 == 4 ? ids[(i * 7) % topics] : QString()));
            w.topics->SetTopicContent(ids[i], contents.back());
        }
        w.builds->SetBuildKind(w.build, "pdf");
        w.builds->SetBuildName(w.build, "Bench");
        w.builds->SetBuildOutput(w.build, out);
        w.projects->SaveProject();
        w.projects->CloseProject();
    }
    QProcess mlr5;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // main sets this variable for the benchmark itself; the child starts without it. The temporary
    // configuration folder is still inherited.
    env.remove("QT_QPA_PLATFORM");
    mlr5.setProcessEnvironment(env);
    QElapsedTimer clock;
    std::vector<std::pair<qint64, QString>> lines;
    QByteArray pending;
    // Connected before the start so that no line is missed. The handler runs while waitForFinished
    // below waits, which is when the times are taken.
    QObject::connect(&mlr5, &QProcess::readyReadStandardOutput, [&] {
        pending += mlr5.readAllStandardOutput();
        // A chunk can end in the middle of a line; the rest stays in pending until its newline
        // arrives.
        for (int nl; (nl = pending.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            // The prefix is cut by length, so "(i) [GLOBAL] - Name" is kept as "Name".
            if (line.startsWith("(i)"))
                lines.emplace_back(clock.elapsed(), line.mid(QStringLiteral("(i) [GLOBAL] - ").size()));
        }
    });
    clock.start();
    mlr5.start(QCoreApplication::applicationDirPath() + "/../bin/mlr5", {project, "build", "-s", "-only=Bench"});
    // Waits ten minutes at most.
    mlr5.waitForFinished(600000);
    const qint64 total = clock.elapsed();
    rusage usage{};
    // This is the peak of the largest child waited for so far, not a sum. It never falls between
    // runs, and the second run's figure also takes in the first run's soffice and pdfinfo. Linux
    // reports it in KB, hence the division for MB.
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("\n%d topics: exit %d, %lld ms in all, peak memory of the children so far %ld MB, %lld KB\n", topics,
                mlr5.exitCode(), static_cast<long long>(total), usage.ru_maxrss / 1024,
                static_cast<long long>(QFileInfo(out).size() / 1024));
    for (size_t i = 0; i < lines.size(); ++i) {
        // A phase lasts until the next line arrives, and the last one until the end: lines at 100
        // and 400 ms with a total of 1000 give 300 and 600. Time before the first line belongs to
        // no phase.
        const qint64 end = i + 1 < lines.size() ? lines[i + 1].first : total;
        std::printf("  %7lld ms  %s\n", static_cast<long long>(end - lines[i].first), qPrintable(lines[i].second));
    }
    QProcess info;
    // If pdfinfo can't be started there is no output, and the page count is simply left out.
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
    // Qt reads the platform when the application object is made, so this must come before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    // An empty configuration folder keeps the user's settings from affecting the times; child
    // processes inherit it.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    // The suite is set up once for both runs, after the application object exists, and torn down
    // before that object goes.
    Bench::Up();
    Run(250);
    Run(1000);
    Bench::Down();
    return 0;
}
