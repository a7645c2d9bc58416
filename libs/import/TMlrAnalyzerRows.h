#pragma once
// What the project analyzer window shows, made from the reporters' results without any
// widget: the rows of the hyperlinks, library items, keywords and spelling grids, the
// descriptions of the kind and source codes, the library items similar to one, and the
// checks the merge and delete commands make before they act.
#include "libs/import/TMlrAnalyzerReporters.h"

#include <QString>
#include <QStringList>
#include <vector>

// "Topic", "Navigation", "Internet/E-Mail", "File"; library kinds 1 "Picture" to 9 "Image
// map"; sources 1 "Included", 2 "External file", 3 "URL". Empty for other codes.
QString MlrHyperlinkKindText(int aKind);
QString MlrLibraryKindText(int aKind);
QString MlrLibrarySourceText(int aSource);
// "<Broken>", the text of a link to a topic that is gone and of an item no one has.
QString MlrAnalyzerBrokenText();

struct TMlrAnalyzerLinkRow {
    int Kind = 0;
    QString Caption;
    QString Action; // the target, a linked topic's caption, or the broken text
    QString Extra;  // "Anchor: ", "Subject: " or "Target: " and the second parameter; an anchor
                    // its topic doesn't have is followed by the broken text
    bool AnchorMissing = false;
    QString Topic;  // caption of the topic holding the link
    QString TopicId;
    int LinearPos = 0;
    bool operator==(const TMlrAnalyzerLinkRow&) const = default;
};
// One row per link, in the reporter's order; topic captions from the analysis's list. A
// topic link's anchor is looked up among the anchors the reporter found in that topic.
std::vector<TMlrAnalyzerLinkRow> MlrAnalyzerLinkRows(const TMlrAnalyzer& anAnalyzer,
                                                     const std::vector<TMlrAnalyzerReporterLinkInfo>& aLinks,
                                                     const std::vector<TMlrAnalyzerReporterLinkInfo>& anAnchors);

struct TMlrAnalyzerLibraryRow {
    QString Id;
    QString Caption;
    int Kind = 0;
    int Source = 0;
    QString Place;  // "topic://<id>" or "build://<id>"; empty for an unused item
    QString UsedBy; // "Topic: <caption>" or "Build: <name>"
    QString PlaceScheme;
    QString PlaceId;
    bool operator==(const TMlrAnalyzerLibraryRow&) const = default;
};
// One row per place of each entry (one with empty place columns for an unused entry), in
// id order.
std::vector<TMlrAnalyzerLibraryRow> MlrAnalyzerLibraryRows(const TMlrAnalyzer& anAnalyzer,
                                                           const std::map<QString, TMlrAnalyzerReporterLibItemInfo>& anItems);
// The place split as an address: scheme and host part (the id).
void MlrSplitAnalyzerPlace(const QString& aPlace, QString& aScheme, QString& anId);

struct TMlrAnalyzerKeywordRow {
    QString Id;
    QString Caption;
    int AssociatedTopics = 0;
    QStringList TopicIds;
};
std::vector<TMlrAnalyzerKeywordRow> MlrAnalyzerKeywordRows(const std::map<QString, TMlrAnalyzerReporterKeywordsInfo>& aKeywords);

struct TMlrAnalyzerSpellingRow {
    QString Word;
    QString Topic;
    QString TopicId;
    int SelectionStart = 0;
    int SelectionLength = 0;
};
std::vector<TMlrAnalyzerSpellingRow> MlrAnalyzerSpellingRows(const TMlrAnalyzer& anAnalyzer,
                                                             const std::vector<TMlrRvItemSelection>& aWords);

// The ids similar to the item, itself included: for an external file the listed items of
// the same kind, source and extension with the same linked file; for a URL likewise with
// the same linked address; otherwise the items whose stored content equals this one's
// (of any kind). Reads stored contents: unsaved changes are not seen.
QStringList MlrSimilarLibraryItems(const QString& anItemId);

// The merge command's check of the selected rows (id and kind, in selection order).
enum class TMlrMergeCheck { Ok, NotEnough, MixedKinds, SystemVariables };
struct TMlrMergeSelection {
    TMlrMergeCheck Check = TMlrMergeCheck::Ok;
    QStringList Ids; // the non-empty ids, each once
};
TMlrMergeSelection MlrCheckMergeSelection(const std::vector<std::pair<QString, int>>& aRows);
// The message of a failed check (empty for Ok).
QString MlrMergeCheckMessage(TMlrMergeCheck aCheck);

// The ids to delete, each once, empty ones left out (an item has one row per place).
QStringList MlrDistinctIds(const QStringList& anIds);
// The keywords to delete: each once, without those whose ancestor is also deleted (the
// ancestor's deletion takes them).
QStringList MlrKeywordsToDelete(const QStringList& aKeywordIds);
