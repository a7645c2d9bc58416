#pragma once
// The search behind the find and replace window, without its widgets: stored topic
// contents searched (Find All, Replace All) and the topic editor searched from its caret
// (Find Next, Replace).
//
// Positions are the rich-text document's linear character positions, the same as in the
// topic editor loading the stream, so that a result selects in the topic editor what the
// search found. Line and column are those of the caret placed at the match's end: its
// block (paragraph or table cell paragraph) and its column in it, both from 1.
//
// Find All scans each stored stream's text (mlr::richtext::StreamText) and finds in it
// what the loaded document's find would; no document is built. Replace All loads the
// topics that match into a temporary document and replaces there, as does Find All for a
// content the scan can't vouch for (one that wasn't read, or a stream that won't load).
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <algorithm>
#include <functional>

class QTextCursor;
struct TMlrTopicContent;
namespace mlr::richtext {
class MlrRichDocument;
class MlrRichEdit;
} // namespace mlr::richtext

struct TMlrFindResult {
    QString NodeId;
    QString NodeCaption;
    int SelStart = 0;
    int SelLength = 0;
    int SelLine = 0;
    int SelColumn = 0;
};
using TMlrFindResults = QList<TMlrFindResult>;

enum class TMlrReplaceWith { Nothing, Text, LibraryItem };

// The stretch of one topic's document a search keeps to, [Start, End) in linear positions
// (the scope "Selection"); by default the whole document. A replacement inside it moves
// its end by what the replacement added or took away, so it still ends where it did.
struct TMlrFindRange {
    int Start = 0;
    int End = -1; // -1: the document's end
    bool Holds(int aStart, int anEnd) const { return aStart >= Start && (End < 0 || anEnd <= End); }
    void Moved(int aDelta)
    {
        if (End >= 0)
            End = std::max(Start, End + aDelta);
    }
};

class TMlrFindReplaceEngine {
public:
    QString FindText;
    bool MatchCase = false;
    bool MatchWholeWord = false;
    bool SearchForward = true;
    TMlrReplaceWith ReplaceWith = TMlrReplaceWith::Nothing;
    QString ReplaceText;
    QString LibraryItemId; // the item a match is replaced by (nothing when empty)
    // What SearchTopic and FindInEditor keep to; SearchTopics searches each topic whole.
    TMlrFindRange Range;

    // The error a request gets, empty when it may run: no find text; in the current
    // document, no current topic, the project topic or a topic without content of its own.
    QString CheckRequest(bool isCurrentDocument, const QString& aCurrentTopicId) const;

    // One stored topic: every match from the start of Range up to its end, each replaced
    // when asked (the topic's content stored after each replacement) and the search going
    // on after it. Topics that are not normal topics give nothing.
    TMlrFindResults SearchTopic(const QString& aTopicId);
    // The topics in turn; after each, anAfterTopic(done, total) runs and may stop the loop
    // by answering false. The loop also ends when the project was closed meanwhile.
    TMlrFindResults SearchTopics(const QStringList& aTopicIds, const std::function<bool(int, int)>& anAfterTopic = {});
    // Every topic but the project topic, in tree order.
    static QStringList ProjectTopicIds();
    // A project is open (its topics table is active).
    static bool ProjectOpen();

    // In an editor from its caret, within Range: with doReplace, a selection that is a match
    // is first replaced (the caret after the new text when searching forward, before it
    // when backward); then the next match in the search direction is selected. True when
    // one was found. fromRangeEdge: the search starts at the start of Range (forward) or at
    // its end (backward), replacing nothing, for a range just taken from the selection.
    bool FindInEditor(mlr::richtext::MlrRichEdit& anEditor, bool doReplace, bool fromRangeEdge = false);
    // The editor's selection is a match where it stands, as the search would select it.
    bool SelectionIsMatch(mlr::richtext::MlrRichEdit& anEditor) const;

    QTextDocument::FindFlags Flags(bool doForward) const;
    static void CaretLineAndColumn(const QTextCursor& aCaret, int& aLine, int& aColumn);
    static QString HeaderLine(int aCount);
    static QString ResultLine(const TMlrFindResult& aResult);
    // The topics the last search loaded into a document to search them there.
    int LoadedTopics() const { return FLoadedTopics; }

private:
    // A normal topic's content as read: its matches found by the scan (with the caption
    // aCaption gives), or searched in the document that aDocument gives when replacing or when
    // the scan can't vouch for them. Both keep to aRange, whose end follows the replacements.
    TMlrFindResults SearchRead(const QString& aTopicId, const TMlrTopicContent& aRead, const std::function<QString()>& aCaption,
                               const std::function<mlr::richtext::MlrRichDocument*()>& aDocument, TMlrFindRange& aRange);
    // aRead: the topic's content as already read, or nullptr to read it.
    TMlrFindResults SearchTopicIn(mlr::richtext::MlrRichDocument* aDocument, const QString& aTopicId, TMlrFindRange& aRange,
                                  const TMlrTopicContent* aRead = nullptr);
    // The topic editor's document and a search's own alike: the caret is the editor's
    // cursor where a view shows the document.
    bool ReplaceSelection(mlr::richtext::MlrRichDocument& aDocument, bool doForward);
    bool FStop = false;
    int FLoadedTopics = 0;
};
