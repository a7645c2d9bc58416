// A content that can't be read or loaded ends the analysis: never walked as an empty
// document, never stored back, the controls and the editor cleaned up.
#include "AnalyzerWorld.h"

namespace analyzertest {
namespace {

// Asks to store every topic: a failed content walked as empty would be stored as an empty
// document.
class StoreEverything : public TMlrAnalyzerReporter {
public:
    using TMlrAnalyzerReporter::TMlrAnalyzerReporter;
    bool DoSaveBack() override { return true; }
};

struct FailureCase {
    const char* name;
    bool failRead;        // the server fails the second content read
    QByteArray (*stored)(const QByteArray& aValid); // the second topic's stored bytes
};

class Failures : public AnalyzerWorld, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, EndTheAnalysisWithNothingStored)
{
    SetWorldTopicsKind(tkEmpty);
    const QString first = AddTopic(QStringLiteral("First"));
    const QString second = AddTopic(QStringLiteral("Second"));
    const QString third = AddTopic(QStringLiteral("Third"));
    MlrRichEdit& v = NewEditor();
    Add(v, Run(QStringLiteral("x")), true);
    const QByteArray valid = v.SaveToStream();
    // Stored on the server, so every read asks it.
    auto& contents = w.server->Open().contents;
    contents[first] = valid;
    contents[second] = GetParam().stored(valid);
    contents[third] = valid;
    const auto before = contents;
    int reads = 0;
    if (GetParam().failRead)
        w.server->fail = [&reads](const QString& op) { return op == QLatin1String("GetTopicContent") && ++reads == 2; };
    w.server->calls.clear();

    TMlrAnalyzer analyzer;
    TMlrAnalyzerReporterCounter counter(&analyzer);
    StoreEverything storer(&analyzer);
    RecordingReporter recorder(&analyzer);
    EXPECT_FALSE(analyzer.Analyze());

    EXPECT_TRUE(w.debugLog->exceptions.contains(QStringLiteral("TMlrAnalyzer.Analyze"))) << w.debugLog->exceptions.join("; ").toStdString();
    EXPECT_FALSE(w.connection->GetTable(QStringLiteral("tbl_topics"))->ControlsDisabled());
    EXPECT_FALSE(w.connection->GetTable(QStringLiteral("tbl_libraryitems"))->ControlsDisabled());
    EXPECT_TRUE(recorder.editor.isNull());
    // The first topic was walked (and stored back, as asked); the second and third never.
    EXPECT_EQ(counter.FCharacterCount, 1);
    EXPECT_EQ(recorder.calls.filter(QStringLiteral("Document ")), QStringList{QStringLiteral("Document ") + first});
    EXPECT_FALSE(w.topicsContent->HasPendingContent(second));
    EXPECT_FALSE(w.topicsContent->HasPendingContent(third));
    EXPECT_EQ(w.server->Open().contents, before);
    EXPECT_TRUE(w.server->calls.filter(QStringLiteral("SetTopicContent")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Contents, Failures,
    ::testing::Values(FailureCase{"ReadFails", true, [](const QByteArray& v) { return v; }},
                      FailureCase{"DamagedStream", false, [](const QByteArray& v) { return v.left(v.size() / 2); }},
                      FailureCase{"OldFormatStream", false,
                                  [](const QByteArray&) { return QByteArray("-8 1 4\r\n0 1 0 0 0 0\r\nHello\r\n"); }},
                      FailureCase{"NotAStream", false, [](const QByteArray&) { return QByteArray(64, '\xff'); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace analyzertest
