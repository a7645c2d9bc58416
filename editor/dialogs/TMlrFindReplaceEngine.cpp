#include "editor/dialogs/TMlrFindReplaceEngine.h"

#include "content/MlrContentObjects.h"
#include "content/TMlrProjects.h"
#include "content/TMlrTopics.h"
#include "data/TmodDataConnection.h"
#include "editor/TMlrEditor.h"
#include "platform/richtext/RichControls.h"

#include <QCoreApplication>
#include <QTextBlock>
#include <QTextCursor>

namespace {

QString tr(const char* aText) { return QCoreApplication::translate("TwinFindAndReplace", aText); }

// The data-aware controls wait while topics are read, so no tree follows the cursor.
using DataControlsBracket = TMlrDataControlsDetached;

class TemporaryEditor {
public:
    TemporaryEditor() : edit(MlrEditor ? MlrEditor->CreateTemporaryEditor() : nullptr) {}
    ~TemporaryEditor()
    {
        if (MlrEditor)
            MlrEditor->DestroyTemporaryEditor(edit);
    }
    TemporaryEditor(const TemporaryEditor&) = delete;
    TemporaryEditor& operator=(const TemporaryEditor&) = delete;
    mlr::richtext::MlrRichEdit* edit;
};

int KindOf(const QString& aTopicId)
{
    try {
        return MlrTopics ? MlrTopics->GetTopicKind(aTopicId) : -1;
    } catch (...) {
        return -1;
    }
}

} // namespace

QString TMlrFindReplaceEngine::CheckRequest(bool isCurrentDocument, const QString& aCurrentTopicId) const
{
    if (FindText.isEmpty())
        return tr("The text to find is empty. Specify which text to find.");
    if (isCurrentDocument) {
        DataControlsBracket bracket;
        if (aCurrentTopicId.isEmpty() || aCurrentTopicId == ProjectTopicId || KindOf(aCurrentTopicId) != tkNormal)
            return tr("No topic is currently selected or the topic does not contain any content. Select a topic with content to "
                      "perform the search.");
    }
    return {};
}

QTextDocument::FindFlags TMlrFindReplaceEngine::Flags(bool doForward) const
{
    QTextDocument::FindFlags flags;
    if (MatchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (MatchWholeWord)
        flags |= QTextDocument::FindWholeWords;
    if (!doForward)
        flags |= QTextDocument::FindBackward;
    return flags;
}

void TMlrFindReplaceEngine::CaretLineAndColumn(const QTextCursor& aCaret, int& aLine, int& aColumn)
{
    aLine = aCaret.block().blockNumber() + 1;
    aColumn = aCaret.positionInBlock() + 1;
}

QString TMlrFindReplaceEngine::HeaderLine(int aCount) { return tr("Search results: %1 items found").arg(aCount) + QStringLiteral("..."); }

QString TMlrFindReplaceEngine::ResultLine(const TMlrFindResult& aResult)
{
    return QStringLiteral("... ") + tr("in topic \"%1\" at Line: %2 - Column: %3").arg(aResult.NodeCaption).arg(aResult.SelLine).arg(aResult.SelColumn);
}

bool TMlrFindReplaceEngine::ReplaceSelection(mlr::richtext::MlrRichEdit& anEditor, bool doForward)
{
    QTextCursor c = anEditor.textCursor();
    if (!c.hasSelection())
        return false;
    if (ReplaceWith == TMlrReplaceWith::Text) {
        const int start = c.selectionStart();
        c.insertText(ReplaceText);
        if (!doForward)
            c.setPosition(start);
        anEditor.setTextCursor(c);
        return true;
    }
    if (ReplaceWith == TMlrReplaceWith::LibraryItem && !LibraryItemId.isEmpty() && MlrEditor) {
        const int start = c.selectionStart();
        MlrEditor->InsertLibraryItem(&anEditor, LibraryItemId, false);
        if (!doForward) {
            c = anEditor.textCursor();
            c.setPosition(start);
            anEditor.setTextCursor(c);
        }
        return true;
    }
    return false;
}

TMlrFindResults TMlrFindReplaceEngine::SearchTopic(const QString& aTopicId)
{
    TemporaryEditor temporary;
    return SearchTopicIn(temporary.edit, aTopicId);
}

TMlrFindResults TMlrFindReplaceEngine::SearchTopicIn(mlr::richtext::MlrRichEdit* anEditor, const QString& aTopicId)
{
    TMlrFindResults results;
    if (FindText.isEmpty() || !MlrTopics || !MlrEditor || !anEditor)
        return results;
    DataControlsBracket bracket;
    if (KindOf(aTopicId) != tkNormal)
        return results;
    mlr::richtext::MlrRichEdit& edit = *anEditor;
    MlrEditor->Clear(&edit);
    MlrEditor->InsertTopicContent(&edit, aTopicId);
    const QString caption = MlrTopics->GetTopicCaption(aTopicId);
    QTextDocument& doc = edit.Document();
    QTextCursor from(&doc);
    for (;;) {
        const QTextCursor found = doc.find(FindText, from, Flags(true));
        if (found.isNull())
            break;
        TMlrFindResult r;
        r.NodeId = aTopicId;
        r.NodeCaption = caption;
        r.SelStart = found.selectionStart();
        r.SelLength = found.selectionEnd() - found.selectionStart();
        CaretLineAndColumn(found, r.SelLine, r.SelColumn);
        results << r;
        from = found;
        if (ReplaceWith != TMlrReplaceWith::Nothing) {
            edit.setTextCursor(found);
            if (ReplaceSelection(edit, true)) {
                MlrEditor->SetAsTopicContent(&edit, aTopicId);
                from = edit.textCursor();
            }
        }
        from.clearSelection();
    }
    return results;
}

TMlrFindResults TMlrFindReplaceEngine::SearchTopics(const QStringList& aTopicIds, const std::function<bool(int, int)>& anAfterTopic)
{
    TMlrFindResults results;
    // One bracket and one hidden editor serve every topic: switching the data-aware controls
    // back on after each topic would cost more than its search.
    DataControlsBracket bracket;
    TemporaryEditor temporary;
    for (int i = 0; i < aTopicIds.size(); ++i) {
        if (!ProjectOpen())
            break;
        results += SearchTopicIn(temporary.edit, aTopicIds[i]);
        if (anAfterTopic && !anAfterTopic(i + 1, int(aTopicIds.size())))
            break;
    }
    return results;
}

bool TMlrFindReplaceEngine::ProjectOpen()
{
    auto* topics = modDataConnection ? modDataConnection->GetTable(QStringLiteral("tbl_topics")) : nullptr;
    return topics && topics->Active();
}

QStringList TMlrFindReplaceEngine::ProjectTopicIds()
{
    QStringList ids;
    if (!MlrTopics)
        return ids;
    DataControlsBracket bracket;
    for (const TMlrTopicsInfo& t : MlrTopics->GetTopicList(false))
        ids << t.Id;
    return ids;
}

bool TMlrFindReplaceEngine::FindInEditor(mlr::richtext::MlrRichEdit& anEditor, bool doReplace)
{
    if (doReplace)
        ReplaceSelection(anEditor, SearchForward);
    QTextCursor from = anEditor.textCursor();
    // A selection left by the last match is searched past, not found again.
    if (from.hasSelection())
        from.setPosition(SearchForward ? from.selectionEnd() : from.selectionStart());
    const QTextCursor found = anEditor.Document().find(FindText, from, Flags(SearchForward));
    if (found.isNull())
        return false;
    anEditor.setTextCursor(found);
    return true;
}
