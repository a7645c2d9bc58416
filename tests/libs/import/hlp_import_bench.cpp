// Benchmark (not a test; run by hand, build/bench/bench_import_hlp): a halibut help file of
// 2,000 topics (then 8,000, to see how it grows) decoded and imported into a project of the
// real server library, timed per phase.
//
//   bench_import_hlp [topics...]
//
// Phases: the decoder program alone (run beforehand), then the whole import split by its
// progress lines: decoding with reading the project file and loading the RTF, up to the
// first topic; making the topics with their keywords; the jumps; storing the contents. Last,
// saving the project.
#include "libs/content/TMlrKeywords.h"
#include "libs/common/MlrUtils.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "libs/import/TMlrImporterHlp.h"
#include "tests/libs/content/library/LibraryWorld.h"
#include "tests/libs/platform/winhelp/WinHelpTestSupport.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

double Ms(qint64 ns) { return static_cast<double>(ns) / 1e6; }

// The importer with the time of the first progress line of each phase.
class TimedImporter : public TMlrImporterHlp {
public:
    using TMlrImporterHlp::TMlrImporterHlp;
    bool DecodeOnly(QString& anOutput) { return DoDecompileHlp(anOutput); }
    QElapsedTimer clock;
    qint64 firstTopic = -1, firstContent = -1, lastTopic = -1;

protected:
    void DoLog(const QString& aText, int aPos, int aMax) override
    {
        const qint64 now = clock.nsecsElapsed();
        if (aText.startsWith(QStringLiteral("Creating topic"))) {
            if (firstTopic < 0)
                firstTopic = now;
            lastTopic = now;
        } else if (aText.startsWith(QStringLiteral("Importing topic")) && firstContent < 0) {
            firstContent = now;
        }
        TMlrImporterHlp::DoLog(aText, aPos, aMax);
    }
};

bool Bench(const QString& aFolder, int aTopics)
{
    const QString source =
        winhelptest::WriteBigSource(QDir(aFolder).filePath(QStringLiteral("big%1.but").arg(aTopics)), aTopics);
    const QString hlp = winhelptest::MakeHalibutHelp(aFolder, source, QStringLiteral("big%1").arg(aTopics));
    if (hlp.isEmpty()) {
        std::fprintf(stderr, "halibut is missing or failed\n");
        return false;
    }
    libtest::LibraryWorld w(nullptr, nullptr);
    w.objects.Make<TMlrEditor>(&MlrEditor);
    w.objects.Make<TMlrEditorHelper>(&MlrEditorHelper);
    w.objects.Make<TMlrKeywords>(&MlrKeywords, &w.Clone(QStringLiteral("tbl_keywords")));
    w.objects.Make<TMlrTopicsKeywords>(&MlrTopicsKeywords, &w.Clone(QStringLiteral("tbl_topics_keywords")));
    if (w.projects->NewProject(QDir(aFolder).filePath(QStringLiteral("bench%1.mlr").arg(aTopics))).isEmpty()) {
        std::fprintf(stderr, "the project can't be made\n");
        return false;
    }
    const QString work = QDir(aFolder).filePath(QStringLiteral("work%1").arg(aTopics));

    QElapsedTimer clock;
    qint64 decoding = -1;
    {
        TimedImporter alone(hlp);
        alone.SetOutputPath(work);
        QString output;
        clock.start();
        if (!alone.DecodeOnly(output)) {
            std::fprintf(stderr, "the decoder failed: %s\n", qPrintable(output));
            return false;
        }
        decoding = clock.nsecsElapsed();
    }

    const int before = w.topics->GetTopicCount();
    TimedImporter importer(hlp);
    importer.SetOutputPath(work);
    importer.clock.start();
    const bool ok = importer.Import();
    const qint64 total = importer.clock.nsecsElapsed();
    clock.restart();
    w.projects->SaveProject();
    const qint64 saving = clock.nsecsElapsed();

    std::printf("%d topics of halibut (%lld KB help file), %d topics made: %s\n", aTopics,
                static_cast<long long>(QFileInfo(hlp).size() / 1024), w.topics->GetTopicCount() - before, ok ? "ok" : "FAILED");
    std::printf("  alone: the decoder program          %9.1f ms\n", Ms(decoding));
    std::printf("  whole import                        %9.1f ms\n", Ms(total));
    std::printf("    decoding, project file, RTF load  %9.1f ms\n", Ms(importer.firstTopic));
    std::printf("    topics and keywords               %9.1f ms\n", Ms(importer.lastTopic - importer.firstTopic));
    std::printf("    jumps                             %9.1f ms\n", Ms(importer.firstContent - importer.lastTopic));
    std::printf("    contents                          %9.1f ms\n", Ms(total - importer.firstContent));
    std::printf("  saving the project                  %9.1f ms\n", Ms(saving));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    // The program folder too: the decoder is found in its vendors folder.
    mlrtest::UsePrivateFolders(tmp.path());
    QApplication app(argc, argv);
    mlr::InitializeUtils();
    RegisterMlrRVItems();
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {2000, 8000};
    bool ok = true;
    for (const int topics : sizes)
        ok = Bench(tmp.path(), topics) && ok;
    return ok ? 0 : 1;
}
