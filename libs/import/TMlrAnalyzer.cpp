/*
 * Loads the topics one after another into a single temporary document, shows each to the reporters
 * first whole and then item by item, and stores it back when a reporter asks for that. Analyze
 * fills the topic and build lists before it calls Starting, so reporters can rely on them there.
 * Failures in a topic are thrown up to Analyze, which logs them and answers false, while a scope
 * guard undoes the set-up. Analyzer and reporters hold plain pointers to each other, and whichever
 * is destroyed first clears the other's.
 */
#include "libs/import/TMlrAnalyzer.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/common/MlrException.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/editor/MlrRVUtils.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/platform/container/MlrContainer.h"

#include <QCoreApplication>
#include <QImage>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

using namespace mlr::richtext;

TMlrAnalyzerReporter::TMlrAnalyzerReporter(TMlrAnalyzer* aParent) : FParent(aParent)
{
    if (FParent)
        FParent->RegisterReporter(this);
}

// The derived part is already gone here, so unregistering may only compare the pointer and must
// not call the reporter.
TMlrAnalyzerReporter::~TMlrAnalyzerReporter()
{
    if (FParent)
        FParent->UnregisterReporter(this);
}

void TMlrAnalyzerReporter::CallBack(const QString&, RichItems&, const RichItem&, int, bool&) {}

void TMlrAnalyzerReporter::ProcessWholeDocument(MlrRichDocument&, const QString&) {}

// The debug log is optional: each use tests the pointer first.
TMlrAnalyzer::TMlrAnalyzer() : FSvcDebugLogging(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>()) {}

TMlrAnalyzer::~TMlrAnalyzer()
{
    // Reporters may outlive their analyzer: they must not unregister from it then.
    for (TMlrAnalyzerReporter* reporter : FAnalyzerReporterList)
        reporter->FParent = nullptr;
}

void TMlrAnalyzer::RegisterReporter(TMlrAnalyzerReporter* aReporter)
{
    // A reporter listed twice would get every callback twice and double its counts.
    if (aReporter && std::find(FAnalyzerReporterList.begin(), FAnalyzerReporterList.end(), aReporter) == FAnalyzerReporterList.end())
        FAnalyzerReporterList.push_back(aReporter);
}

void TMlrAnalyzer::UnregisterReporter(TMlrAnalyzerReporter* aReporter)
{
    std::erase(FAnalyzerReporterList, aReporter);
}

QString TMlrAnalyzer::GetTopicCaptionForTopicId(const QString& aTopicId) const
{
    for (const TMlrTopicsInfo& topic : FTopicList)
        if (topic.Id == aTopicId)
            return topic.Caption;
    return {};
}

QString TMlrAnalyzer::GetBuildCaptionForBuildId(const QString& aBuildId) const
{
    for (const TMlrBuildInfo& build : FBuildList)
        if (build.Id == aBuildId)
            return build.Name;
    return {};
}

// Pending events run inside this call, so other code can act between two topics. Analyze calls it
// only outside a topic's load and walk.
void TMlrAnalyzer::Progress(int aPosition, int aMax)
{
    if (OnProgress)
        OnProgress(*this, aPosition, aMax);
    QCoreApplication::processEvents();
}

namespace {

// Pictures are never decoded during an analysis: every one is this 1 x 1 stand-in.
PictureNeededHook PlaceholderPictures()
{
    // Made once, at the first analysis, and shared by every later one.
    static const RichGraphicPtr placeholder = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.fill(Qt::white);
        return GraphicFromImage(image);
    }();
    return [](const RichItem&) { return placeholder; };
}

} // namespace

bool TMlrAnalyzer::Analyze()
{
    // Both flags are declared ahead of the guard and record how far the set-up got, so a failure
    // halfway undoes just the steps that were done.
    MlrRichDocument* editor = nullptr;
    bool detached = false;
    const auto restore = qScopeGuard([&] {
        FCurrentEditor = nullptr;
        if (detached && modDataConnection)
            modDataConnection->EndUpdateDataControls(AllDataCtrlGroups);
        if (editor && MlrEditor)
            MlrEditor->DestroyTemporaryDocument(editor);
    });
    try {
        if (!MlrEditor || !MlrTopics || !MlrBuilds)
            throw mlr::Exception(QStringLiteral("The analyzer needs the editor services, the topics and the builds"));
        editor = MlrEditor->CreateTemporaryDocument();
        if (!editor)
            throw mlr::Exception(QStringLiteral("No temporary editor could be made"));
        // The hook has to be in place before the first content is loaded, since loading may
        // already ask for pictures.
        editor->SetPictureNeededHook(PlaceholderPictures());
        // Nothing a reporter gathers needs the document laid out (positions are character
        // positions), and a layout would size every object: an image map's size is its
        // decoded picture's.
        editor->Document().setLayoutEnabled(false);
        FCurrentEditor = editor;
        if (modDataConnection) {
            modDataConnection->BeginUpdateDataControls(AllDataCtrlGroups);
            detached = true;
        }
        FTopicList = MlrTopics->GetTopicList(false);
        FBuildList = MlrBuilds->GetBuildList();
        const int count = static_cast<int>(FTopicList.size());
        Progress(0, count);
        // The size is read again each round, so a reporter registered by another one's Starting is
        // started too.
        for (size_t k = 0; k < FAnalyzerReporterList.size(); ++k)
            FAnalyzerReporterList[k]->Starting();
        for (int i = 0; i < count; ++i) {
            AnalyzeTopic(*editor, FTopicList[i]);
            Progress(i + 1, count);
        }
        return true;
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TMlrAnalyzer.Analyze"));
    } catch (...) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(QStringLiteral("TMlrAnalyzer.Analyze"));
    }
    return false;
}

void TMlrAnalyzer::AnalyzeTopic(MlrRichDocument& anEditor, const TMlrTopicsInfo& aTopic)
{
    // Set before the kind is tested, so CurrentTopicId also names topics that are not walked.
    // Clearing first keeps the previous topic's content out of the document.
    FCurrentTopicId = aTopic.Id;
    MlrEditor->Clear(&anEditor);
    if (aTopic.Kind != tkNormal)
        return;
    // Three cases follow: a failed read throws, a topic without content or with an empty stream is
    // walked as the cleared document, and a stream that SetContent refuses throws.
    const TMlrTopicContent content = MlrTopics->GetTopicContent(aTopic.Id);
    if (content.State == TMlrContentState::ReadFailed)
        throw mlr::Exception(QStringLiteral("The content of the topic \"%1\" (%2) could not be read").arg(aTopic.Caption, aTopic.Id));
    if (content.HasContent() && !content.Content.isEmpty() && !MlrEditor->SetContent(&anEditor, content.Content))
        throw mlr::Exception(
            QStringLiteral("The content of the topic \"%1\" (%2) could not be loaded").arg(aTopic.Caption, aTopic.Id));
    // What reporters change is one edit: Qt would lay the document out after each change
    // otherwise, and cursors inside an edit block don't measure where they stand.
    QTextCursor block(&anEditor.Document());
    block.beginEditBlock();
    {
        // The guard closes the edit block even when a reporter throws, and the inner braces close
        // it before the document is stored back.
        const auto end = qScopeGuard([&block] { block.endEditBlock(); });
        // Every reporter gets the whole document before the first item is shown to any of them, so
        // a change made here is what the item walk then sees.
        for (size_t k = 0; k < FAnalyzerReporterList.size(); ++k)
            FAnalyzerReporterList[k]->ProcessWholeDocument(anEditor, aTopic.Id);
        WalkItems(anEditor);
    }
    // One yes is enough, since all reporters work on the same document and it is stored once.
    // Those after the first yes are not asked, so DoSaveBack can't serve as an end-of-topic
    // signal.
    for (size_t k = 0; k < FAnalyzerReporterList.size(); ++k)
        if (FAnalyzerReporterList[k]->DoSaveBack()) {
            MlrEditor->SetAsTopicContent(&anEditor, aTopic.Id);
            break;
        }
}

void TMlrAnalyzer::WalkItems(MlrRichDocument& anEditor)
{
    IterateRVItems(anEditor.Style(), RichData::Of(anEditor.Document()), [&](RichItems& items, int index) {
        // A copy taken before the reporters run: when one of them changes the item through
        // SetItem, those after it still get the item as it was. The first to clear doContinue also
        // keeps the later ones from seeing this item, and it ends the topic's walk for all.
        const RichItem item = items.Item(index);
        bool doContinue = true;
        // By index: a reporter may unregister (be freed) while the walk runs.
        for (size_t k = 0; k < FAnalyzerReporterList.size() && doContinue; ++k)
            FAnalyzerReporterList[k]->CallBack(FCurrentTopicId, items, item, index, doContinue);
        return doContinue;
    });
}
