/*
 * Flattens the reporters' results into rows a grid can show, and does the work the merge and
 * delete commands need before they act. The row builders only read the lists they are given and
 * keep their order; ids are turned into captions by asking the analyzer, so they belong after an
 * analysis has filled both. A link or library entry that points at nothing is still given a row,
 * marked with the broken text. Since one library item can fill several rows, selections taken from
 * those rows go through the helpers at the end, which reduce them to distinct ids.
 */
#include "libs/import/TMlrAnalyzerRows.h"

#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/common/MlrUtils.h"
#include "libs/editor/TMlrEditorHelper.h"

#include <QCoreApplication>
#include <QSet>
#include <QUrl>

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TwinAnalyzer", aText); }

// A label over an empty value would read as a value that went missing, so an absent one shows nothing.
QString LabelledExtra(const QString& aLabel, const QString& aValue)
{
    return aValue.isEmpty() ? QString() : aLabel + QStringLiteral(": ") + aValue;
}

} // namespace

QString MlrHyperlinkKindText(int aKind)
{
    switch (aKind) {
    case 0:
        return Tr("Topic");
    case 1:
        return Tr("Navigation");
    case 2:
        return Tr("Internet/E-Mail");
    case 3:
        return Tr("File");
    default:
        return {};
    }
}

QString MlrLibraryKindText(int aKind)
{
    // The untranslated names are what is kept static; Tr runs at each call, so a change of the
    // program's language is followed. Codes start at 1 and the array at 0: kind 7 reads names[6],
    // "Snippet". The range test must grow with the array.
    static const char* const names[] = {"Picture",  "Movie",     "Document", "System variable", "Variable",
                                        "HTML code", "Snippet",  "Folder",   "Image map"};
    return aKind >= 1 && aKind <= 9 ? Tr(names[aKind - 1]) : QString();
}

QString MlrLibrarySourceText(int aSource)
{
    switch (aSource) {
    case 1:
        return Tr("Included");
    case 2:
        return Tr("External file");
    case 3:
        return Tr("URL");
    default:
        return {};
    }
}

QString MlrAnalyzerBrokenText() { return TMlrAnalyzerReporterLibraryItems::BrokenCaption(); }

std::vector<TMlrAnalyzerLinkRow> MlrAnalyzerLinkRows(const TMlrAnalyzer& anAnalyzer,
                                                     const std::vector<TMlrAnalyzerReporterLinkInfo>& aLinks,
                                                     const std::vector<TMlrAnalyzerReporterLinkInfo>& anAnchors)
{
    // Anchor names are compared as written, as a browser compares fragments.
    QSet<QPair<QString, QString>> anchors;
    // Keyed by topic and name together, since two topics may each have an anchor of the same name.
    for (const TMlrAnalyzerReporterLinkInfo& anchor : anAnchors)
        anchors.insert({anchor.TopicId, anchor.Caption});
    std::vector<TMlrAnalyzerLinkRow> rows;
    rows.reserve(aLinks.size());
    for (const TMlrAnalyzerReporterLinkInfo& link : aLinks) {
        // Without the editor helper the info stays as constructed, and the link still gets its
        // row.
        TMlrHyperlinkInfo info;
        if (MlrEditorHelper)
            info = MlrEditorHelper->GetHyperlinkInfoFromString(link.Info);
        TMlrAnalyzerLinkRow row;
        row.Kind = info.Kind;
        row.Caption = link.Caption;
        row.Action = info.Param1;
        row.Extra = info.Param2;
        if (info.Kind == mlkTopic) {
            // A topic link without a target keeps an empty action; only an id that is set but not
            // in the topic list is shown as broken.
            if (!info.Param1.isEmpty()) {
                bool found = false;
                for (const TMlrTopicsInfo& topic : anAnalyzer.TopicList())
                    if (topic.Id == info.Param1) {
                        row.Action = topic.Caption;
                        found = true;
                        break;
                    }
                if (!found)
                    row.Action = MlrAnalyzerBrokenText();
                // A link into an analysed topic at an anchor it doesn't have lands at its top.
                row.AnchorMissing = found && !info.Param2.isEmpty() && !anchors.contains({info.Param1, info.Param2});
            }
            row.Extra = LabelledExtra(Tr("Anchor"), info.Param2);
            // AnchorMissing implies a non-empty Param2, so the label is there to append to. A link
            // to topic "t7" at "intro", with "t7" listed but no such anchor in it, reads "Anchor:
            // intro <Broken>". If "t7" itself is gone, only the action is marked.
            if (row.AnchorMissing)
                row.Extra += QLatin1Char(' ') + MlrAnalyzerBrokenText();
        } else if (info.Kind == mlkInternetMail) {
            row.Extra = LabelledExtra(mlr::IsMailtoUrl(info.Param1) ? Tr("Subject") : Tr("Target"), info.Param2);
        }
        row.Topic = anAnalyzer.GetTopicCaptionForTopicId(link.TopicId);
        row.TopicId = link.TopicId;
        row.LinearPos = link.LinearPos;
        rows.push_back(row);
    }
    return rows;
}

void MlrSplitAnalyzerPlace(const QString& aPlace, QString& aScheme, QString& anId)
{
    const QUrl url(aPlace);
    aScheme = url.scheme();
    // The host part of an address is folded to lower case: the id is taken as written.
    const int at = aPlace.indexOf(QStringLiteral("://"));
    anId = at < 0 ? QString() : aPlace.mid(at + 3);
}

std::vector<TMlrAnalyzerLibraryRow> MlrAnalyzerLibraryRows(const TMlrAnalyzer& anAnalyzer,
                                                           const std::map<QString, TMlrAnalyzerReporterLibItemInfo>& anItems)
{
    std::vector<TMlrAnalyzerLibraryRow> rows;
    for (const auto& [id, item] : anItems) {
        // Filled by position, so the order of the fields in TMlrAnalyzerLibraryRow matters here.
        // The four empty values are the place columns, which stay empty for an unused item.
        TMlrAnalyzerLibraryRow base{id, item.Caption, item.Kind, item.Source, {}, {}, {}, {}};
        if (item.UsedInPlaces.isEmpty()) {
            rows.push_back(base);
            continue;
        }
        // An item used twice in one topic has that place twice and so gets two equal rows. A place
        // of another scheme keeps its row with an empty UsedBy.
        for (const QString& place : item.UsedInPlaces) {
            TMlrAnalyzerLibraryRow row = base;
            row.Place = place;
            MlrSplitAnalyzerPlace(place, row.PlaceScheme, row.PlaceId);
            if (row.PlaceScheme == QLatin1String("topic"))
                row.UsedBy = QStringLiteral("%1: %2").arg(Tr("Topic"), anAnalyzer.GetTopicCaptionForTopicId(row.PlaceId));
            else if (row.PlaceScheme == QLatin1String("build"))
                row.UsedBy = QStringLiteral("%1: %2").arg(Tr("Build"), anAnalyzer.GetBuildCaptionForBuildId(row.PlaceId));
            rows.push_back(row);
        }
    }
    return rows;
}

std::vector<TMlrAnalyzerKeywordRow> MlrAnalyzerKeywordRows(const std::map<QString, TMlrAnalyzerReporterKeywordsInfo>& aKeywords)
{
    std::vector<TMlrAnalyzerKeywordRow> rows;
    for (const auto& [id, keyword] : aKeywords)
        rows.push_back({id, keyword.Caption, static_cast<int>(keyword.UsedInTopics.size()), keyword.UsedInTopics});
    return rows;
}

std::vector<TMlrAnalyzerSpellingRow> MlrAnalyzerSpellingRows(const TMlrAnalyzer& anAnalyzer,
                                                             const std::vector<TMlrRvItemSelection>& aWords)
{
    std::vector<TMlrAnalyzerSpellingRow> rows;
    for (const TMlrRvItemSelection& word : aWords)
        rows.push_back({word.MisspelledWord, anAnalyzer.GetTopicCaptionForTopicId(word.TopicId), word.TopicId,
                        word.SelectionStart, word.SelectionLength});
    return rows;
}

QStringList MlrSimilarLibraryItems(const QString& anItemId)
{
    QStringList similar;
    if (!MlrLibraryItems || anItemId.isEmpty())
        return similar;
    const int kind = MlrLibraryItems->GetItemKind(anItemId);
    const int source = MlrLibraryItems->GetItemSource(anItemId);
    // Linked items are compared by the text of their link, not by what the file or address holds;
    // two different paths to equal files are not similar here.
    if (source == lisExternalFile || source == lisUrl) {
        const QString extension = MlrLibraryItems->GetItemExtension(anItemId);
        const QString link = source == lisUrl ? MlrLibraryItems->GetItemUrlLink(anItemId) : MlrLibraryItems->GetItemUrlFile(anItemId);
        for (const TMlrLibraryItemsInfo& item : MlrLibraryItems->GetItemList({kind}))
            if (item.Source == source && item.Extension == extension && item.Kind == kind &&
                (source == lisUrl ? MlrLibraryItems->GetItemUrlLink(item.Id) : MlrLibraryItems->GetItemUrlFile(item.Id)) == link)
                similar << item.Id;
        return similar;
    }
    for (const TMlrLibraryItemsInfo& item : MlrLibraryItems->GetItemsWithSameContent(anItemId, {anItemId}))
        similar << item.Id;
    // The item itself comes last, after its matches, so the result holds at least one id even when
    // nothing else has the same content.
    similar << anItemId;
    return similar;
}

TMlrMergeSelection MlrCheckMergeSelection(const std::vector<std::pair<QString, int>>& aRows)
{
    // Look at Check before using Ids: on MixedKinds the list holds just the ids met before the
    // first row of another kind, and on SystemVariables it is complete although the merge is
    // refused. Rows a, b, a of one kind give the ids a, b.
    TMlrMergeSelection out;
    if (aRows.size() < 2) {
        out.Check = TMlrMergeCheck::NotEnough;
        return out;
    }
    const int kind = aRows.front().second;
    for (const auto& [id, rowKind] : aRows) {
        if (rowKind != kind) {
            out.Check = TMlrMergeCheck::MixedKinds;
            return out;
        }
        if (!id.isEmpty() && !out.Ids.contains(id))
            out.Ids << id;
    }
    if (kind == likSystemVariable)
        out.Check = TMlrMergeCheck::SystemVariables;
    return out;
}

QString MlrMergeCheckMessage(TMlrMergeCheck aCheck)
{
    switch (aCheck) {
    case TMlrMergeCheck::NotEnough:
        return Tr("Not enough items selected. Select at least two items.");
    case TMlrMergeCheck::MixedKinds:
        return Tr("Only items of the same kind can be merged. Please select items of the same kind only.");
    case TMlrMergeCheck::SystemVariables:
        return Tr("System variables can't be merged. Please select other library items to merge.");
    default:
        return {};
    }
}

QStringList MlrDistinctIds(const QStringList& anIds)
{
    // The first occurrence decides the position, so b, a, b becomes b, a. A set alone would lose
    // the selection order.
    QStringList out;
    for (const QString& id : anIds)
        if (!id.isEmpty() && !out.contains(id))
            out << id;
    return out;
}

QStringList MlrKeywordsToDelete(const QStringList& aKeywordIds)
{
    // Each chosen keyword's ancestors are walked upwards until a chosen one is met. With A over B
    // over C and A and C chosen, C's walk passes B, finds A and drops C, so only A is returned,
    // although B was never chosen.
    const QStringList ids = MlrDistinctIds(aKeywordIds);
    const QSet<QString> chosen(ids.begin(), ids.end());
    QStringList out;
    for (const QString& id : ids) {
        bool underChosen = false;
        // The visited ids, starting with the keyword itself, end the walk should the parents form
        // a loop.
        QSet<QString> seen{id};
        // Without a keyword store the first parent is empty, so the body and the step, which uses
        // the pointer unchecked, never run, and all distinct ids are returned.
        for (QString parent = MlrKeywords ? MlrKeywords->GetKeywordParent(id) : QString(); !parent.isEmpty() && !seen.contains(parent);
             parent = MlrKeywords->GetKeywordParent(parent)) {
            if (chosen.contains(parent)) {
                underChosen = true;
                break;
            }
            seen.insert(parent);
        }
        if (!underChosen)
            out << id;
    }
    return out;
}
