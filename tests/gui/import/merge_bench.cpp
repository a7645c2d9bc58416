// Benchmark (not a test; run by hand, build/bench/bench_merge): a project of 5,000 topics on
// the real project server library, each with a paragraph of text, a link and one of three
// byte-identical pictures A, B and C in turn, saved. Prints the time of
//   - an analysis with the five reporters of the project analyzer window;
//   - the window's "Analyze": the same analysis and the filling of its grids;
//   - merging A and C into B (the walk, two thirds of the topics stored back, two deletions);
//   - saving the merged project, beside the first save of the new topics.
//
//   bench_merge [topics]
#include "libs/import/TMlrAnalyzerModifiers.h"
#include "libs/import/TMlrAnalyzerReporters.h"
#include "gui/import/TwinAnalyzer.h"
#include "tests/libs/import/AnalyzerBenchWorld.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrTemplates.h"
#include "libs/common/MlrUtils.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "tests/support/EditControls.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTreeView>
#include <cstdio>

using namespace mlr::richtext;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    mlrtest::UsePrivateFolders(tmp.path());
    QApplication app(argc, argv);
    mlr::InitializeUtils();
    const int topicCount = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;

    libtest::LibraryWorld w(nullptr, nullptr);
    analyzertest::MakeAnalyzerObjects(w, tmp.filePath(QStringLiteral("user")));
    const QString file = tmp.filePath(QStringLiteral("merge.mlr"));
    if (w.projects->NewProject(file).isEmpty()) {
        std::fprintf(stderr, "the project can't be made\n");
        return 1;
    }

    QByteArray png;
    {
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    QStringList pictures;
    for (const char* caption : {"A", "B", "C"}) {
        const QString id = w.AddItem(likPicture, QLatin1String(caption));
        w.items->SetItemExtension(id, QStringLiteral("png"));
        w.items->SetItemContent(id, png);
        pictures << id;
    }
    QStringList lines;
    for (int i = 0; i < topicCount; ++i)
        lines << QStringLiteral("Topic %1").arg(i);
    QStringList ids;
    w.topics->CreateMultipleTopics(lines, w.topics->GetProjectTopic(), &ids);
    MlrRichEdit* editor = mlrtest::NewEditControl();
    for (int i = 0; i < ids.size(); ++i) {
        MlrEditor->Clear(editor);
        QTextCursor c(&editor->Document());
        RichItem text;
        text.text = QStringLiteral("Paragraph %1 of the benchmark with a few words in it and ").arg(i);
        InsertItem(editor->Style(), c, text, false);
        RichItem link;
        link.text = QStringLiteral("a link");
        link.linkTarget = QStringLiteral("topiclink,%1,,").arg(ids[(i + 1) % ids.size()]);
        InsertItem(editor->Style(), c, link, false);
        RichItem picture;
        picture.kind = RichItemKind::Picture;
        picture.styleNo = kPictureStyleNo;
        picture.name = pictures[i % 3];
        picture.newParagraph = true;
        InsertItem(editor->Style(), c, picture, true);
        w.topics->SetTopicContent(ids[i], editor->SaveToStream());
    }
    delete editor;
    QElapsedTimer clock;
    clock.start();
    w.projects->SaveProject();
    std::printf("first save of the %d new topics: %.0f ms\n", topicCount, clock.nsecsElapsed() / 1e6);

    {
        TMlrAnalyzer analyzer;
        TMlrAnalyzerReporterCounter counter(&analyzer);
        TMlrAnalyzerReporterLinks links(&analyzer);
        TMlrAnalyzerReporterLibraryItems items(&analyzer);
        TMlrAnalyzerReporterKeywords keywords(&analyzer);
        TMlrAnalyzerReporterWordsAndSpelling words(&analyzer);
        clock.start();
        if (!analyzer.Analyze())
            return 1;
        std::printf("analysis of %d topics, five reporters: %.0f ms\n", topicCount, clock.nsecsElapsed() / 1e6);
    }
    {
        TwinAnalyzer window;
        clock.start();
        window.Analyze();
        std::printf("window Analyze (analysis and grids: %d link rows, %d library rows): %.0f ms\n",
                    window.mdHyperlinks->rowCount(), window.mdLibraryItems->rowCount(), clock.nsecsElapsed() / 1e6);
    }
    clock.start();
    if (!MlrMergeLibraryItems(pictures, pictures[1]))
        return 1;
    std::printf("merge of A and C into B: %.0f ms\n", clock.nsecsElapsed() / 1e6);
    clock.start();
    w.projects->SaveProject();
    std::printf("save after the merge: %.0f ms\n", clock.nsecsElapsed() / 1e6);
    return 0;
}
