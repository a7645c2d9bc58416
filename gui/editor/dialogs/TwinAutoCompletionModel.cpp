/*
 * Turns the word typed in an editor into a filtered list with one selected row, and turns that row
 * into the answer. Start picks the mode and the filter text, Fill reads the rows of the mode and
 * SetRows stores them; from there, as after a filter change, Refilter rebuilds the list that is
 * shown. The full rows stay in FRows, while the selection counts in the filtered copy, so each
 * rebuild sets it again.
 */
#include "gui/editor/dialogs/TwinAutoCompletionModel.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrTopics.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/TmodDataConnection.h"

#include <QCoreApplication>
#include <QScopeGuard>

namespace {
QString Tr(const char* aText) { return QCoreApplication::translate("TwinAutoCompletion", aText); }
} // namespace

const QString& TwinAutoCompletionModel::HyperlinkEntryId()
{
    static const QString id = QStringLiteral("{5B1D61A8-4999-433E-9FEA-9317D6E141D8}");
    return id;
}

TwinAutoCompletionMode TwinAutoCompletionModel::ModeOf(const QString& aWord, QString* aFilterText)
{
    if (aFilterText)
        *aFilterText = aWord;
    // A lone "!" leaves an empty filter text, and since every caption contains the empty text, all
    // library items are then listed.
    if (aWord.startsWith(QLatin1Char('!'))) {
        if (aFilterText)
            *aFilterText = aWord.mid(1);
        return amInsertLibraryItem;
    }
    static const char* const schemes[] = {"http://", "https://", "ftp://", "ftps://", "sftp://", "mailto://"};
    // The slashes count: "mailto:bob" is long enough but matches none of the prefixes, so it
    // searches the topics.
    if (aWord.size() >= 6)
        for (const char* scheme : schemes) {
            const QString s = QLatin1String(scheme);
            if (mlr::SameTextAscii(aWord.left(s.size()), s))
                return amInsertHyperlink;
        }
    return amInsertTopicLink;
}

QString TwinAutoCompletionModel::CaptionOf(TwinAutoCompletionMode aMode)
{
    switch (aMode) {
    case amInsertLibraryItem: return Tr("Auto-completion: insert library item") + QStringLiteral("...");
    case amInsertHyperlink: return Tr("Auto-completion: insert hyperlink") + QStringLiteral("...");
    case amInsertTopicLink: break;
    }
    return Tr("Auto-completion: link to topic") + QStringLiteral("...");
}

// The text goes in by plain replacement, so a "%20" in a typed address appears unchanged.
QString TwinAutoCompletionModel::HyperlinkCaption(const QString& aText) { return Tr("Insert hyperlink to %s").replace(QStringLiteral("%s"), aText); }

void TwinAutoCompletionModel::Start(const QString& aWord)
{
    QString text;
    FMode = ModeOf(aWord, &text);
    // Set before Fill, which builds the hyperlink caption from it and filters the new rows by it.
    FFilter = text;
    Fill();
}

void TwinAutoCompletionModel::Fill()
{
    std::vector<Row> rows;
    if (FMode == amInsertHyperlink) {
        rows.push_back({HyperlinkEntryId(), HyperlinkCaption(FFilter)});
    } else {
        // Every group but the topics': re-attaching the topics rebuilds the table of
        // contents, whose focus coming back reloads the topic being typed in.
        constexpr TMlrDataCtrlGroups groups = AllDataCtrlGroups & ~DataCtrlGroup(dcgTopics);
        if (modDataConnection)
            modDataConnection->BeginUpdateDataControls(groups);
        // Ends the update when this block is left, also by an exception while the list is read, so
        // that the begin above has its end before the rows are filtered.
        const auto end = qScopeGuard([] {
            if (modDataConnection)
                modDataConnection->EndUpdateDataControls(groups);
        });
        if (FMode == amInsertTopicLink && MlrTopics) {
            for (const TMlrTopicsInfo& t : MlrTopics->GetTopicList(false))
                rows.push_back({t.Id, t.Caption});
        } else if (FMode == amInsertLibraryItem && MlrLibraryItems) {
            for (const TMlrLibraryItemsInfo& i : MlrLibraryItems->GetItemList())
                rows.push_back({i.Id, i.Caption});
        }
    }
    SetRows(std::move(rows));
}

void TwinAutoCompletionModel::SetRows(std::vector<Row> aRows)
{
    FRows = std::move(aRows);
    Refilter();
}

void TwinAutoCompletionModel::SetFilter(const QString& aText)
{
    FFilter = aText;
    Refilter();
}

void TwinAutoCompletionModel::Refilter()
{
    FVisible.clear();
    for (Row& r : FRows) {
        const bool hyperlink = r.Id == HyperlinkEntryId();
        // The caption changes in FRows before the row is copied, so the visible copy carries the
        // new text.
        if (hyperlink && FMode == amInsertHyperlink)
            r.Caption = HyperlinkCaption(FFilter);
        if (hyperlink || r.Caption.contains(FFilter, Qt::CaseInsensitive))
            FVisible.push_back(r);
    }
    FCurrent = FVisible.empty() ? -1 : 0;
}

void TwinAutoCompletionModel::Select(int anIndex)
{
    if (anIndex >= 0 && anIndex < static_cast<int>(FVisible.size()))
        FCurrent = anIndex;
}

void TwinAutoCompletionModel::SelectNext()
{
    // With three rows, row 2 leads to (2 + 1) % 3 = 0. Testing for an empty list also avoids a
    // division by zero.
    if (!FVisible.empty())
        FCurrent = (FCurrent + 1) % static_cast<int>(FVisible.size());
}

void TwinAutoCompletionModel::SelectPrevious()
{
    if (!FVisible.empty())
        FCurrent = FCurrent <= 0 ? static_cast<int>(FVisible.size()) - 1 : FCurrent - 1;
}

std::optional<TwinAutoCompletionAction> TwinAutoCompletionModel::Accept() const
{
    if (FCurrent < 0 || FCurrent >= static_cast<int>(FVisible.size()))
        return std::nullopt;
    const Row& r = FVisible[static_cast<size_t>(FCurrent)];
    // For a hyperlink the text is the bare address; the caption would bring the words around it
    // along.
    return TwinAutoCompletionAction{FMode, r.Id, FMode == amInsertHyperlink ? FFilter : r.Caption};
}
