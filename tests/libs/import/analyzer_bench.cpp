// Benchmark (not a test; run by hand, build/bench/bench_import): the analysis of a project
// of 5,000 topics of about 300 words each, with the five reporters of the project analyzer
// window, on the real project server library. The topics are the sample manual's contents
// (samples/, made by make_sample) joined in turn until each has 300 words, stored and saved,
// so every content is read from the project file during the analysis.
//
//   bench_import [topics]
//
// Prints the total time of Analyze, split into loading (reading the content from the
// server and loading the native stream), spelling (the word walker with Hunspell) and
// walking (the items shown to the reporters), and beside it the hunspell program's time
// for the same plain text.
#include "libs/import/TMlrAnalyzerReporters.h"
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
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>

using namespace mlr::richtext;

namespace {

double Ms(qint64 ns) { return static_cast<double>(ns) / 1e6; }

// Marks the phases of each topic: A is registered first (its document call ends the
// loading, its save-back question ends the walk), B after the words reporter (its document
// call ends the spelling).
struct Phases {
    QElapsedTimer clock;
    qint64 last = 0, loading = 0, spelling = 0, walking = 0;
    qint64 Lap()
    {
        const qint64 now = clock.nsecsElapsed(), lap = now - last;
        last = now;
        return lap;
    }
};

class ClockA : public TMlrAnalyzerReporter {
public:
    ClockA(TMlrAnalyzer* aParent, Phases& aPhases) : TMlrAnalyzerReporter(aParent), FPhases(aPhases) {}
    void Starting() override { FPhases.Lap(); }
    void ProcessWholeDocument(MlrRichDocument&, const QString&) override { FPhases.loading += FPhases.Lap(); }
    bool DoSaveBack() override
    {
        FPhases.walking += FPhases.Lap();
        return false;
    }

private:
    Phases& FPhases;
};

class ClockB : public TMlrAnalyzerReporter {
public:
    ClockB(TMlrAnalyzer* aParent, Phases& aPhases) : TMlrAnalyzerReporter(aParent), FPhases(aPhases) {}
    void ProcessWholeDocument(MlrRichDocument&, const QString&) override { FPhases.spelling += FPhases.Lap(); }

private:
    Phases& FPhases;
};

int Words(const QString& aText) { return static_cast<int>(aText.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size()); }

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    mlrtest::UsePrivateFolders(tmp.path());
    QApplication app(argc, argv);
    mlr::InitializeUtils();
    const int topicCount = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;

    const QString sample = tmp.filePath(QStringLiteral("sample.mlr"));
    const auto made = mlrtest::RunProgram(mlrtest::BinPath(QStringLiteral("make_sample")), {sample});
    if (made.exitCode != 0) {
        std::fprintf(stderr, "make_sample failed: %s\n", made.err.constData());
        return 1;
    }

    libtest::LibraryWorld w(nullptr, nullptr);
    analyzertest::MakeAnalyzerObjects(w, tmp.filePath(QStringLiteral("user")));
    if (w.projects->OpenProject(sample, false).isEmpty()) {
        std::fprintf(stderr, "the sample doesn't open\n");
        return 1;
    }

    // The sample's contents, each joined with the ones after it until it has 300 words.
    std::vector<QByteArray> contents;
    for (const TMlrTopicsInfo& topic : w.topics->GetTopicList(false))
        if (topic.Kind == tkNormal)
            contents.push_back(w.topics->GetTopicContent(topic.Id).Content);
    std::vector<QByteArray> variants;
    std::vector<QString> texts;
    MlrRichEdit* joiner = mlrtest::NewEditControl();
    for (size_t v = 0; v < contents.size(); ++v) {
        MlrEditor->SetContent(joiner, contents[v]);
        for (size_t next = v + 1; Words(MlrEditor->GetContentAsText(joiner)) < 300; ++next) {
            QTextCursor end(&joiner->Document());
            end.movePosition(QTextCursor::End);
            joiner->setTextCursor(end);
            joiner->InsertStreamAtCaret(contents[next % contents.size()]);
        }
        variants.push_back(joiner->SaveToStream());
        texts.push_back(MlrEditor->GetContentAsText(joiner));
    }
    delete joiner;

    w.topics->DeleteAllTopics();
    QStringList lines;
    for (int i = 0; i < topicCount; ++i)
        lines << QStringLiteral("Topic %1").arg(i);
    QStringList ids;
    w.topics->CreateMultipleTopics(lines, w.topics->GetProjectTopic(), &ids);
    QFile plain(tmp.filePath(QStringLiteral("plain.txt")));
    plain.open(QIODevice::WriteOnly);
    qint64 words = 0;
    for (int i = 0; i < ids.size(); ++i) {
        const size_t v = static_cast<size_t>(i) % variants.size();
        w.topics->SetTopicContent(ids[i], variants[v]);
        plain.write(texts[v].toUtf8() + "\r\n");
        words += Words(texts[v]);
    }
    plain.close();
    w.projects->SaveProject();

    TMlrAnalyzer analyzer;
    Phases phases;
    ClockA clockA(&analyzer, phases);
    TMlrAnalyzerReporterWordsAndSpelling spelling(&analyzer);
    ClockB clockB(&analyzer, phases);
    TMlrAnalyzerReporterCounter counter(&analyzer);
    TMlrAnalyzerReporterLinks links(&analyzer);
    TMlrAnalyzerReporterLibraryItems libraryItems(&analyzer);
    TMlrAnalyzerReporterKeywords keywords(&analyzer);
    libraryItems.IncludeOnly({1, 2, 3, 4, 5, 6, 7, 9});
    MlrAnalyzerSpellChecker(); // the dictionary is loaded once per run, not per analysis
    phases.clock.start();
    const bool ok = analyzer.Analyze();
    const qint64 total = phases.clock.nsecsElapsed();
    if (!ok) {
        std::fprintf(stderr, "the analysis failed\n");
        return 1;
    }

    // The loading's parts, measured apart on the same topics: the read from the server, the
    // editor's clearing and the native stream's load, in an editor that doesn't lay its
    // document out (as the analyzer's) and in one that does (as a shown editor).
    qint64 readNs = 0, clearNs = 0, loadNs = 0, laidOutNs = 0;
    MlrRichEdit* probe = mlrtest::NewEditControl();
    MlrRichEdit* laidOut = mlrtest::NewEditControl();
    probe->Document().setLayoutEnabled(false);
    QElapsedTimer part;
    for (const QString& id : ids) {
        part.start();
        const QByteArray bytes = w.topics->GetTopicContent(id).Content;
        readNs += part.nsecsElapsed();
        part.start();
        MlrEditor->Clear(probe);
        clearNs += part.nsecsElapsed();
        part.start();
        MlrEditor->SetContent(probe, bytes);
        loadNs += part.nsecsElapsed();
        part.start();
        MlrEditor->SetContent(laidOut, bytes);
        laidOutNs += part.nsecsElapsed();
    }
    delete probe;
    delete laidOut;

    QElapsedTimer peer;
    peer.start();
    const auto hunspell = mlrtest::RunProgram(QStringLiteral("hunspell"), {QStringLiteral("-i"), QStringLiteral("UTF-8"), QStringLiteral("-d"),
                                                                           QStringLiteral("en_US"), QStringLiteral("-l"), plain.fileName()});
    const qint64 peerNs = peer.nsecsElapsed();
    const qsizetype peerMisspelled = QString::fromUtf8(hunspell.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();

    std::printf("topics %d, words %lld (walker %d), items' characters %d, links %zu, misspelled %zu\n", topicCount, words,
                spelling.FWordCount, counter.FCharacterCount, links.FLinks.size(), spelling.FMisspelledWordList.size());
    std::printf("Analyze      %9.1f ms  %7.3f ms/topic\n", Ms(total), Ms(total) / topicCount);
    std::printf("  loading    %9.1f ms\n", Ms(phases.loading));
    std::printf("    apart: read %.1f ms, clear %.1f ms, stream load %.1f ms (laid out: %.1f ms)\n", Ms(readNs), Ms(clearNs),
                Ms(loadNs), Ms(laidOutNs));
    std::printf("  spelling   %9.1f ms\n", Ms(phases.spelling));
    std::printf("  walking    %9.1f ms\n", Ms(phases.walking));
    std::printf("  other      %9.1f ms  (progress, events, starting)\n",
                Ms(total - phases.loading - phases.spelling - phases.walking));
    std::printf("hunspell -l  %9.1f ms  misspelled %lld (exit %d)\n", Ms(peerNs), static_cast<long long>(peerMisspelled),
                hunspell.exitCode);
    // The words each side lists most often: the plain text also holds the variables' labels,
    // which are no words of the documents' text.
    auto top = [](const QStringList& aWords) {
        std::map<QString, int> counts;
        for (const QString& word : aWords)
            ++counts[word];
        std::vector<std::pair<int, QString>> sorted;
        for (const auto& [word, n] : counts)
            sorted.emplace_back(-n, word);
        std::sort(sorted.begin(), sorted.end());
        QStringList out;
        for (size_t i = 0; i < sorted.size() && i < 8; ++i)
            out << QStringLiteral("%1 %2").arg(sorted[i].second).arg(-sorted[i].first);
        return out.join(QStringLiteral(", ")).toStdString();
    };
    QStringList ours;
    for (const TMlrRvItemSelection& s : spelling.FMisspelledWordList)
        ours << s.MisspelledWord;
    std::printf("  walker's most listed:   %s\n", top(ours).c_str());
    std::printf("  hunspell's most listed: %s\n", top(QString::fromUtf8(hunspell.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)).c_str());
    return 0;
}
