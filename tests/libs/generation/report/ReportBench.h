#pragma once
// What the report benchmarks share: the generated project (three levels, two paragraphs a
// topic, a picture every tenth topic, a link every fifth) and a build run by the program
// whose phases are timed from when their log lines arrive.
#include "tests/libs/generation/report/ReportWorld.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace gentest {

// The text of paragraph p (from 0) of topic n (from 1).
inline QString BenchParagraph(int p, int n)
{
    return QString("Paragraph %1 of topic %2: a sentence or two of ordinary text that fills the line and wraps "
                   "onto the next one, as a manual's paragraphs do.")
        .arg(p + 1)
        .arg(n);
}

inline QByteArray BenchContent(int n, const QString& picture, const QString& linkTo)
{
    using namespace mlr::richtext;
    QTextDocument doc;
    RichStyle style;
    TextStyle jump;
    jump.jump = true;
    const int jumpNo = style.FindOrAddText(jump);
    QTextCursor c(&doc);
    for (int p = 0; p < 2; ++p) {
        RichItem run;
        run.text = BenchParagraph(p, n);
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
    return SaveStream(doc, style);
}

class ReportBench : public GenerationTest {
public:
    void TestBody() override {}
    static void Up() { SetUpTestSuite(); }
    static void Down() { TearDownTestSuite(); }
};

// The start of the report benchmarks: no display, private settings, the generation world
// set up around the body, whose result is the exit code.
template <class Body>
int RunReportBench(int argc, char** argv, Body aBody)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    ReportBench::Up();
    const int code = aBody();
    ReportBench::Down();
    return code;
}

// A project of that many topics in the file; the builds are the caller's. The topics'
// contents, in tree order.
inline std::vector<QByteArray> MakeBenchProject(const QString& aProject, int topics, const std::function<void(GenWorld&)>& addBuilds)
{
    std::vector<QByteArray> contents;
    GenWorld w;
    w.projects->CopyProject(aProject, true);
    const QString picture = AddPicture(w, QSize(800, 300), "Picture");
    QStringList ids;
    QString level1, level2;
    for (int i = 0; i < topics; ++i) {
        // Three levels: one chapter per ten topics, one section per three.
        const QString parent = i % 10 == 0 ? QString() : i % 3 == 1 ? level1 : level2;
        const QString id = w.AddTopic(QString("Topic %1").arg(i + 1), parent);
        if (i % 10 == 0)
            level1 = id;
        else if (i % 3 == 1)
            level2 = id;
        ids << id;
    }
    for (int i = 0; i < topics; ++i) {
        contents.push_back(BenchContent(i + 1, i % 10 == 9 ? picture : QString(), i % 5 == 4 ? ids[(i * 7) % topics] : QString()));
        w.topics->SetTopicContent(ids[i], contents.back());
    }
    addBuilds(w);
    w.projects->SaveProject();
    w.projects->CloseProject();
    return contents;
}

// What a timed build measured.
struct BuildFigures {
    int exitCode = -1;
    qint64 ms = 0;
    long peakKb = 0; // the program's own peak (GNU time), else that of the children so far
};

// Runs the build with the program and prints the time of each phase (from its info line
// to the next), the output's size and the peak memory, GNU time's when it is there.
inline BuildFigures TimedBuild(const QString& aProject, const QString& aBuild, const QString& anOutput, const QString& aTitle)
{
    QProcess mlr5;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    mlr5.setProcessEnvironment(env);
    QElapsedTimer clock;
    std::vector<std::pair<qint64, QString>> lines;
    QByteArray pending;
    QObject::connect(&mlr5, &QProcess::readyReadStandardOutput, [&] {
        pending += mlr5.readAllStandardOutput();
        for (int nl; (nl = pending.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            if (line.startsWith("(i)"))
                lines.emplace_back(clock.elapsed(), line.mid(QStringLiteral("(i) [GLOBAL] - ").size()));
        }
    });
    const QString program = QCoreApplication::applicationDirPath() + "/../bin/mlr5";
    const QStringList arguments{aProject, "build", "-s", "-only=" + aBuild};
    const bool gnuTime = QFileInfo(QStringLiteral("/usr/bin/time")).isExecutable();
    clock.start();
    if (gnuTime)
        mlr5.start(QStringLiteral("/usr/bin/time"), QStringList{"-v", program} + arguments);
    else
        mlr5.start(program, arguments);
    mlr5.waitForFinished(3600000);
    BuildFigures figures;
    figures.ms = clock.elapsed();
    figures.exitCode = mlr5.exitCode();
    const QString err = QString::fromUtf8(mlr5.readAllStandardError());
    static const QRegularExpression peak(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"));
    if (const QRegularExpressionMatch m = peak.match(err); m.hasMatch()) {
        figures.peakKb = m.captured(1).toLong();
    } else {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        figures.peakKb = usage.ru_maxrss;
    }
    const qint64 total = figures.ms;
    std::printf("\n%s: exit %d, %lld ms in all, peak memory %ld MB, %lld KB\n", qPrintable(aTitle), mlr5.exitCode(),
                static_cast<long long>(total), figures.peakKb / 1024, static_cast<long long>(QFileInfo(anOutput).size() / 1024));
    for (size_t i = 0; i < lines.size(); ++i) {
        const qint64 end = i + 1 < lines.size() ? lines[i + 1].first : total;
        std::printf("  %7lld ms  %s\n", static_cast<long long>(end - lines[i].first), qPrintable(lines[i].second));
    }
    std::fflush(stdout);
    return figures;
}

} // namespace gentest
