#include "gui/editor/dialogs/TMlrFindReplaceEngine.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/editor/TMlrEditor.h"
#include "gui/platform/richtext/RichControls.h"
#include "libs/platform/richtext/RichStream.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <memory>
#include <optional>

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TwinFindAndReplace", aText); }

// The data-aware controls wait while topics are read, so no tree follows the cursor.
using DataControlsBracket = TMlrDataControlsDetached;

// The document a search loads topics into, freed on every way out.
class TemporaryDocument {
public:
    TemporaryDocument() : doc(MlrEditor ? MlrEditor->CreateTemporaryDocument() : nullptr)
    {
        // Finding and replacing work on character positions and never need the document laid
        // out; laying out every loaded topic cost many times its search.
        if (doc)
            doc->Document().setLayoutEnabled(false);
    }
    ~TemporaryDocument()
    {
        if (MlrEditor)
            MlrEditor->DestroyTemporaryDocument(doc);
    }
    TemporaryDocument(const TemporaryDocument&) = delete;
    TemporaryDocument& operator=(const TemporaryDocument&) = delete;
    mlr::richtext::MlrRichDocument* doc;
};

// The document of a search, made when first asked for: a search that loads no topic makes
// none.
std::function<mlr::richtext::MlrRichDocument*()> OnDemand(std::unique_ptr<TemporaryDocument>& aHolder)
{
    return [&aHolder] {
        if (!aHolder)
            aHolder = std::make_unique<TemporaryDocument>();
        return aHolder->doc;
    };
}

int KindOf(const QString& aTopicId)
{
    try {
        return MlrTopics ? MlrTopics->GetTopicKind(aTopicId) : -1;
    } catch (...) {
        return -1;
    }
}

// A match where the document's find makes it: its start and, for the caret at its end,
// the block's number and the column, both from 1.
struct TextMatch {
    int start = 0;
    int line = 0;
    int column = 0;
};

bool EndsBlock(QChar c)
{
    // A paragraph's end and the frame marks of table cells (Qt's QTextBeginningOfFrame and
    // QTextEndOfFrame): what ends a QTextBlock.
    return c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// Every match that the document's forward find (QTextDocument::find, from the end of each
// match on) makes in a document's text (mlr::richtext::StreamText), as that find makes it:
// each block on its own with a no-break space read as a space; a whole word needs a
// character beside it that is no letter or digit, or its block's edge, and past a match
// that isn't one the search goes on one character after its end, as Qt's does.
QList<TextMatch> FindInText(QString aText, const QString& aFind, QTextDocument::FindFlags aFlags)
{
    QList<TextMatch> matches;
    const Qt::CaseSensitivity cs = aFlags & QTextDocument::FindCaseSensitively ? Qt::CaseSensitive : Qt::CaseInsensitive;
    aText.replace(QChar::Nbsp, QLatin1Char(' '));
    // A match lies in a block, so a text without one anywhere has none (most topics).
    if (aFind.isEmpty() || aText.indexOf(aFind, 0, cs) < 0)
        return matches;
    const bool wholeWords = aFlags & QTextDocument::FindWholeWords;
    const qsizetype length = aFind.size();
    const QStringView text(aText);
    int line = 1;
    for (qsizetype from = 0; from <= text.size(); ++line) {
        qsizetype to = from;
        while (to < text.size() && !EndsBlock(text[to]))
            ++to;
        const QStringView block = text.mid(from, to - from);
        for (qsizetype offset = 0; offset <= block.size();) {
            const qsizetype at = block.indexOf(aFind, offset, cs);
            if (at < 0)
                break;
            const qsizetype end = at + length;
            if (wholeWords && ((at > 0 && block[at - 1].isLetterOrNumber()) || (end < block.size() && block[end].isLetterOrNumber()))) {
                offset = end + 1;
                continue;
            }
            matches.append({int(from + at), line, int(end + 1)});
            offset = end;
        }
        from = to + 1;
    }
    return matches;
}

// What a stored content holds of the text, told without loading it: no match, the matches
// the loaded document's find would make, or (for a content the scan can't vouch for: a
// failed read, bytes that can't be walked, or a match in a stream that loading would
// refuse) that the loaded document must tell, as it did before.
struct StoredMatches {
    bool sure = true;
    QList<TextMatch> matches;
};

StoredMatches ScanStored(const TMlrTopicContent& aStored, const QString& aText, QTextDocument::FindFlags aFlags)
{
    // A read that failed is the editor's to report; a topic without a row has nothing.
    if (aStored.State == TMlrContentState::ReadFailed)
        return {false, {}};
    if (aStored.State != TMlrContentState::Content || aStored.Content.isEmpty())
        return {};
    const std::optional<QString> text = mlr::richtext::StreamText(aStored.Content);
    if (!text)
        return {false, {}};
    StoredMatches scan{true, FindInText(*text, aText, aFlags)};
    // Matches count only where the document would hold them: a refused stream loads nothing
    // (and the editor reports why).
    if (!scan.matches.isEmpty() && !mlr::richtext::StreamReadable(aStored.Content))
        return {false, {}};
    return scan;
}

// The topics whose stored contents are read in one go: few enough that a content changed
// meanwhile (the loop lets events run after each topic) is seldom read before the change.
constexpr qsizetype kContentsReadTogether = 128;

} // namespace

QString TMlrFindReplaceEngine::CheckRequest(bool isCurrentDocument, const QString& aCurrentTopicId) const
{
    if (FindText.isEmpty())
        return Tr("The text to find is empty. Specify which text to find.");
    // No data-controls bracket here: the kind comes from the content objects' own copy of the
    // topics table, which no control follows, and attaching the controls again rebuilds the
    // table of contents, whose new focus reloads the topic editor. The caret went back to the
    // start after every Find Next, which so found the first match at every click.
    if (isCurrentDocument) {
        if (aCurrentTopicId.isEmpty() || aCurrentTopicId == ProjectTopicId || KindOf(aCurrentTopicId) != tkNormal)
            return Tr("No topic is currently selected or the topic does not contain any content. Select a topic with content to "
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

QString TMlrFindReplaceEngine::HeaderLine(int aCount) { return Tr("Search results: %1 items found").arg(aCount) + QStringLiteral("..."); }

QString TMlrFindReplaceEngine::ResultLine(const TMlrFindResult& aResult)
{
    return QStringLiteral("... ") + Tr("in topic \"%1\" at Line: %2 - Column: %3").arg(aResult.NodeCaption).arg(aResult.SelLine).arg(aResult.SelColumn);
}

bool TMlrFindReplaceEngine::ReplaceSelection(mlr::richtext::MlrRichDocument& aDocument, bool doForward)
{
    QTextCursor c = aDocument.Caret();
    if (!c.hasSelection())
        return false;
    if (ReplaceWith == TMlrReplaceWith::Text) {
        const int start = c.selectionStart();
        c.insertText(ReplaceText);
        if (!doForward)
            c.setPosition(start);
        aDocument.SetCaret(c);
        return true;
    }
    if (ReplaceWith == TMlrReplaceWith::LibraryItem && !LibraryItemId.isEmpty() && MlrEditor) {
        const int start = c.selectionStart();
        MlrEditor->InsertLibraryItem(&aDocument, LibraryItemId, false);
        if (!doForward) {
            c = aDocument.Caret();
            c.setPosition(start);
            aDocument.SetCaret(c);
        }
        return true;
    }
    return false;
}

TMlrFindResults TMlrFindReplaceEngine::SearchTopic(const QString& aTopicId)
{
    FLoadedTopics = 0;
    if (FindText.isEmpty() || !MlrTopics || !MlrEditor)
        return {};
    DataControlsBracket bracket;
    if (KindOf(aTopicId) != tkNormal)
        return {};
    std::unique_ptr<TemporaryDocument> temporary;
    return SearchRead(aTopicId, MlrTopics->GetTopicContent(aTopicId), [&] { return MlrTopics->GetTopicCaption(aTopicId); },
                      OnDemand(temporary), Range);
}

TMlrFindResults TMlrFindReplaceEngine::SearchRead(const QString& aTopicId, const TMlrTopicContent& aRead,
                                                  const std::function<QString()>& aCaption,
                                                  const std::function<mlr::richtext::MlrRichDocument*()>& aDocument,
                                                  TMlrFindRange& aRange)
{
    StoredMatches scan = ScanStored(aRead, FindText, Flags(true));
    const int length = int(FindText.size());
    scan.matches.removeIf([&](const TextMatch& m) { return !aRange.Holds(m.start, m.start + length); });
    if (scan.sure && scan.matches.isEmpty())
        return {};
    if (scan.sure && ReplaceWith == TMlrReplaceWith::Nothing) {
        // The results straight from the scan: Find All builds no document.
        TMlrFindResults results;
        const QString caption = aCaption();
        for (const TextMatch& m : scan.matches)
            results.append({aTopicId, caption, m.start, length, m.line, m.column});
        return results;
    }
    ++FLoadedTopics;
    return SearchTopicIn(aDocument(), aTopicId, aRange, &aRead);
}

TMlrFindResults TMlrFindReplaceEngine::SearchTopicIn(mlr::richtext::MlrRichDocument* aDocument, const QString& aTopicId,
                                                     TMlrFindRange& aRange, const TMlrTopicContent* aRead)
{
    TMlrFindResults results;
    if (FindText.isEmpty() || !MlrTopics || !MlrEditor || !aDocument)
        return results;
    DataControlsBracket bracket;
    if (KindOf(aTopicId) != tkNormal)
        return results;
    mlr::richtext::MlrRichDocument& edit = *aDocument;
    MlrEditor->Clear(&edit);
    if (aRead)
        MlrEditor->InsertReadTopicContent(&edit, aTopicId, *aRead);
    else
        MlrEditor->InsertTopicContent(&edit, aTopicId);
    const QString caption = MlrTopics->GetTopicCaption(aTopicId);
    QTextDocument& doc = edit.Document();
    QTextCursor from(&doc);
    from.setPosition(std::clamp(aRange.Start, 0, doc.characterCount() - 1));
    for (;;) {
        const QTextCursor found = doc.find(FindText, from, Flags(true));
        // Searching forward, a match past the range's end has none after it in the range.
        if (found.isNull() || !aRange.Holds(found.selectionStart(), found.selectionEnd()))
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
            edit.SetCaret(found);
            const int before = doc.characterCount();
            if (ReplaceSelection(edit, true)) {
                aRange.Moved(doc.characterCount() - before);
                MlrEditor->SetAsTopicContent(&edit, aTopicId);
                from = edit.Caret();
            }
        }
        from.clearSelection();
    }
    return results;
}

TMlrFindResults TMlrFindReplaceEngine::SearchTopics(const QStringList& aTopicIds, const std::function<bool(int, int)>& anAfterTopic)
{
    FLoadedTopics = 0;
    TMlrFindResults results;
    // One bracket and one document serve every topic: switching the data-aware controls
    // back on after each topic would cost more than its search.
    DataControlsBracket bracket;
    std::unique_ptr<TemporaryDocument> temporary;
    // The kinds and captions of all topics from one walk of the tree: asking the table for
    // each topic's costs more than scanning its content.
    const TMlrTopicsInfoArray list = MlrTopics && !FindText.isEmpty() ? MlrTopics->GetTopicList(false) : TMlrTopicsInfoArray();
    QHash<QString, qsizetype> listed;
    listed.reserve(list.size());
    for (qsizetype k = 0; k < list.size(); ++k)
        listed.insert(list[k].Id, k);
    const auto kindOf = [&](const QString& anId) {
        const auto at = listed.constFind(anId);
        return at != listed.constEnd() ? list[*at].Kind : KindOf(anId);
    };
    std::vector<int> kinds(static_cast<size_t>(aTopicIds.size()), -1);
    if (!FindText.isEmpty())
        for (qsizetype i = 0; i < aTopicIds.size(); ++i)
            kinds[static_cast<size_t>(i)] = kindOf(aTopicIds[i]);
    // The stored contents of the normal topics of the next stretch of ids, read together: one
    // server call for many topics instead of one each; readFor gives each place of the
    // stretch its content. When replacing, a topic met again after its search (the list may
    // repeat it) is read anew, since a replacement may have changed it.
    const bool replacing = ReplaceWith != TMlrReplaceWith::Nothing;
    std::vector<TMlrTopicContent> read;
    std::vector<qsizetype> readFor;
    qsizetype readFrom = 0, readUpTo = 0;
    QSet<QString> searched;
    for (int i = 0; i < aTopicIds.size(); ++i) {
        if (!ProjectOpen())
            break;
        const QString& id = aTopicIds[i];
        if (kinds[static_cast<size_t>(i)] == tkNormal && MlrTopics) {
            if (i >= readUpTo) {
                QStringList ids;
                readFor.clear();
                for (readFrom = readUpTo = i; readUpTo < aTopicIds.size() && ids.size() < kContentsReadTogether; ++readUpTo) {
                    const bool normal = kinds[static_cast<size_t>(readUpTo)] == tkNormal;
                    readFor.push_back(normal ? ids.size() : -1);
                    if (normal)
                        ids << aTopicIds[readUpTo];
                }
                read = MlrTopics->GetTopicContents(ids);
            }
            const qsizetype at = readFor[static_cast<size_t>(i - readFrom)];
            const bool readHere = at >= 0 && static_cast<size_t>(at) < read.size() && !(replacing && searched.contains(id));
            const auto caption = [&] {
                const auto listedAt = listed.constFind(id);
                return listedAt != listed.constEnd() ? list[*listedAt].Caption : MlrTopics->GetTopicCaption(id);
            };
            // A topic loaded into the editor takes the content the scan read, not read a
            // second time.
            TMlrFindRange whole;
            results += SearchRead(id, readHere ? read[static_cast<size_t>(at)] : MlrTopics->GetTopicContent(id), caption,
                                  OnDemand(temporary), whole);
            if (replacing)
                searched.insert(id);
        }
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

bool TMlrFindReplaceEngine::SelectionIsMatch(mlr::richtext::MlrRichEdit& anEditor) const
{
    const QTextCursor selection = anEditor.textCursor();
    if (FindText.isEmpty() || !selection.hasSelection() || !Range.Holds(selection.selectionStart(), selection.selectionEnd()))
        return false;
    // The document's own find from the selection's start tells, with the same options (case,
    // whole words, a no-break space read as a space), whether it would select just this.
    QTextCursor at(&anEditor.Document());
    at.setPosition(selection.selectionStart());
    const QTextCursor found = anEditor.Document().find(FindText, at, Flags(true));
    return !found.isNull() && found.selectionStart() == selection.selectionStart() && found.selectionEnd() == selection.selectionEnd();
}

bool TMlrFindReplaceEngine::FindInEditor(mlr::richtext::MlrRichEdit& anEditor, bool doReplace, bool fromRangeEdge)
{
    QTextDocument& doc = anEditor.Document();
    // Only a match is replaced: a selection the author made for some other reason (or the
    // stretch a search in the selection keeps to) is searched from, never overwritten.
    if (doReplace && !fromRangeEdge && SelectionIsMatch(anEditor)) {
        const int before = doc.characterCount();
        if (ReplaceSelection(anEditor.Model(), SearchForward))
            Range.Moved(doc.characterCount() - before);
    }
    const QTextCursor caret = anEditor.textCursor();
    int at = 0;
    if (fromRangeEdge)
        at = SearchForward ? Range.Start : (Range.End < 0 ? doc.characterCount() - 1 : Range.End);
    else if (caret.hasSelection()) // a selection left by the last match is searched past, not found again
        at = SearchForward ? caret.selectionEnd() : caret.selectionStart();
    else
        at = caret.position();
    if (SearchForward)
        at = std::max(at, Range.Start);
    else if (Range.End >= 0)
        at = std::min(at, Range.End);
    QTextCursor from(&doc);
    from.setPosition(std::clamp(at, 0, doc.characterCount() - 1));
    for (;;) {
        const QTextCursor found = doc.find(FindText, from, Flags(SearchForward));
        if (found.isNull())
            return false;
        if (Range.Holds(found.selectionStart(), found.selectionEnd())) {
            anEditor.setTextCursor(found);
            return true;
        }
        // Forward, the first match past the range's end has no other in the range after it;
        // backward, a match may start before the range's end and run past it, and an earlier
        // one may still lie inside.
        if (SearchForward || found.selectionStart() <= Range.Start)
            return false;
        from.setPosition(found.selectionStart());
    }
}
