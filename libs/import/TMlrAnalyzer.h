#pragma once
// The project analyzer: reads the content of every normal topic of the open project once
// and shows each item of each document to the registered reporters, which gather counts
// and lists or change the document (it is then stored back as the topic's content).
//
// The item walk goes over the model's item view: a data's items from the last to the
// first, and before a table item every cell of the table (rows from the top, cells from
// the left, cells merged into others skipped), each walked the same way. A reporter that
// answers doContinue false ends the walk of that topic at any depth; the next topic is
// walked as usual.
//
// A content that can't be read (the topic store's ReadFailed) or loaded (a foreign, older
// or damaged stream) is never walked as an empty document: walking it as empty would let a
// modifying reporter store an empty document that wipes the topic at the next save. It ends
// the analysis like any other failure: Analyze writes the exception to the debug log
// ("TMlrAnalyzer.Analyze") and returns false, and the reporters keep what they gathered.
//
// The documents are loaded into one temporary editor whose pictures are 1 x 1 stand-ins and
// whose document is never laid out, so no picture is ever decoded (an image map would
// decode its own to learn its size); the data-aware controls stay detached meanwhile.
//
// Positions a reporter records are linear positions: the document's character position,
// which counts a paragraph end and each non-text item as one; the editor's range selection
// takes the same numbers.

#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrTopics.h"
#include "libs/platform/richtext/RichEditing.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class IMlrCliServiceDebugLogging;
class TMlrAnalyzer;

using TMlrAnalyzerProgress = std::function<void(TMlrAnalyzer& Sender, int aPosition, int aMax)>;

// A reporter registers with its analyzer when made and unregisters when destroyed; the
// analyzer never owns it.
class TMlrAnalyzerReporter {
public:
    explicit TMlrAnalyzerReporter(TMlrAnalyzer* aParent);
    virtual ~TMlrAnalyzerReporter();
    TMlrAnalyzerReporter(const TMlrAnalyzerReporter&) = delete;
    TMlrAnalyzerReporter& operator=(const TMlrAnalyzerReporter&) = delete;

    TMlrAnalyzer* Parent() const { return FParent; }

    // Each item of a topic's document. RVData is the data (document or cell) that holds
    // it: a reporter may change the item through it (RVData.SetItem(ItemNo, ...)); the
    // items still to come lie before it and stay valid.
    virtual void CallBack(const QString& TopicId, mlr::richtext::RichItems& RVData, const mlr::richtext::RichItem& Item,
                          int ItemNo, bool& doContinue);
    // Asked after a topic's walk: true has the document stored back.
    virtual bool DoSaveBack() { return false; }
    // An end hook the analyzer never calls.
    virtual void Finished() {}
    // Once per topic with the loaded document, before its items are walked.
    virtual void ProcessWholeDocument(mlr::richtext::MlrRichDocument& RVEditor, const QString& aTopicId);
    // Once at the start of each analysis: results of an earlier one are dropped here.
    virtual void Starting() {}

private:
    friend class TMlrAnalyzer;
    TMlrAnalyzer* FParent;
};

class TMlrAnalyzer {
public:
    TMlrAnalyzer();
    ~TMlrAnalyzer();
    TMlrAnalyzer(const TMlrAnalyzer&) = delete;
    TMlrAnalyzer& operator=(const TMlrAnalyzer&) = delete;

    // Appends the reporter unless it is registered already.
    void RegisterReporter(TMlrAnalyzerReporter* aReporter);
    void UnregisterReporter(TMlrAnalyzerReporter* aReporter);
    const std::vector<TMlrAnalyzerReporter*>& Reporters() const { return FAnalyzerReporterList; }

    // One analysis; false when anything failed (written to the debug log).
    bool Analyze();

    // (0, n) before the first topic and (i + 1, n) after topic i; pending events are
    // processed after each report, so a progress bar moves.
    TMlrAnalyzerProgress OnProgress;

    // Of the last analysis: every topic but the project topic in tree order, and the
    // builds in build order.
    const TMlrTopicsInfoArray& TopicList() const { return FTopicList; }
    const TMlrBuildInfoArray& BuildList() const { return FBuildList; }
    QString CurrentTopicId() const { return FCurrentTopicId; }
    // The temporary editor that holds the topic being walked; null outside an analysis.
    mlr::richtext::MlrRichDocument* CurrentEditor() const { return FCurrentEditor; }
    // Empty when the id isn't in the last analysis's list (or before any analysis).
    QString GetTopicCaptionForTopicId(const QString& aTopicId) const;
    QString GetBuildCaptionForBuildId(const QString& aBuildId) const;

private:
    void Progress(int aPosition, int aMax);
    void AnalyzeTopic(mlr::richtext::MlrRichDocument& anEditor, const TMlrTopicsInfo& aTopic);
    void WalkItems(mlr::richtext::MlrRichDocument& anEditor);

    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::vector<TMlrAnalyzerReporter*> FAnalyzerReporterList;
    QString FCurrentTopicId;
    mlr::richtext::MlrRichDocument* FCurrentEditor = nullptr;
    TMlrBuildInfoArray FBuildList;
    TMlrTopicsInfoArray FTopicList;
};
