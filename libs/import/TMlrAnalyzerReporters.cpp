/*
 * Gathers links, counts, library item uses, keywords and misspelled words while the analyzer runs.
 * A few free functions decide whether an item is a hyperlink, where it leads and which library
 * item it shows; the reporters and the library item merge share them, so their answers must stay
 * in step. Starting drops old results and loads what comes from the project's stores, and CallBack
 * adds what the documents hold. The spelling reporter instead makes its own forward walk in
 * ProcessWholeDocument.
 */
#include "libs/import/TMlrAnalyzerReporters.h"

#include "libs/editor/TMlrDictionaries.h"

#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrTemplates.h"
#include "libs/editor/MlrRVItems.h"

#include <QCoreApplication>
#include <QTextTable>
#include <algorithm>

using namespace mlr::richtext;

namespace {

// The custom styles whose tag carries a library item's id. Pictures are not among them, as their
// id is in the name.
bool IsLibraryBased(int aStyleNo)
{
    switch (aStyleNo) {
    case kMlrStyleLibVariable:
    case kMlrStyleLibMovie:
    case kMlrStyleLibMovieOld:
    case kMlrStyleLibDocument:
    case kMlrStyleLibHtmlCode:
    case kMlrStyleLibSnippet:
    case kMlrStyleImageMap:
        return true;
    default:
        return false;
    }
}

// The style of the document being walked (the defaults outside an analysis).
const RichStyle& StyleOf(const TMlrAnalyzerReporter& aReporter)
{
    // Static because a reference to it is returned and has to outlive the call.
    static const RichStyle none;
    const TMlrAnalyzer* analyzer = aReporter.Parent();
    return analyzer && analyzer->CurrentEditor() ? analyzer->CurrentEditor()->Style() : none;
}

int StartOf(RichItems& anItems, int anIndex) { return anItems.Range(anIndex).first; }

// An item's text: a picture's is its name, the id of its library item.
QString TextOf(const RichItem& anItem) { return anItem.kind == RichItemKind::Picture ? anItem.name : anItem.text; }

// Signs between blanks ("|", "--", "+") are no words: no dictionary has them.
bool HasLetterOrDigit(const QString& aWord)
{
    // One letter or digit is enough: "C++" is a word, "--" is not.
    return std::any_of(aWord.begin(), aWord.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

} // namespace

bool MlrIsHyperlinkItem(const RichStyle& aStyle, const RichItem& anItem)
{
    switch (anItem.kind) {
    case RichItemKind::Text:
        // A jump style alone makes the text a link, so linkTarget can be empty here.
        return !anItem.linkTarget.isEmpty() || aStyle.Text(anItem.styleNo).jump;
    case RichItemKind::Picture:
        return !anItem.linkTarget.isEmpty();
    case RichItemKind::Custom:
        // Only variables take a hyperlink tail.
        return anItem.styleNo == kMlrStyleLibVariable && !TMlrRVItemBase::TargetAsString(anItem.tag).isEmpty();
    default:
        return false;
    }
}

QString MlrHyperlinkTargetOf(const RichStyle& aStyle, const RichItem& anItem)
{
    // Has to agree with MlrIsHyperlinkItem: a custom item other than a variable is no link there
    // and has no target here.
    if (anItem.kind == RichItemKind::Custom)
        return anItem.styleNo == kMlrStyleLibVariable ? TMlrRVItemBase::TargetAsString(anItem.tag) : QString();
    return LinkTargetOf(aStyle, anItem);
}

// Empty means the item shows no library item. The merge writes its new id back to the same field
// this reads, the name of a picture or the tag of a custom item, so a change here needs one there.
QString MlrLibraryItemIdOf(const RichItem& anItem)
{
    if (anItem.kind == RichItemKind::Picture)
        return TextOf(anItem);
    if (anItem.kind == RichItemKind::Custom && IsLibraryBased(anItem.styleNo))
        return TMlrRVItemBase::TagAsString(anItem.tag);
    return {};
}

// --- links

TMlrAnalyzerReporterLinks::TMlrAnalyzerReporterLinks(TMlrAnalyzer* aParent) : TMlrAnalyzerReporter(aParent) {}

void TMlrAnalyzerReporterLinks::Starting()
{
    FLinks.clear();
    FAnchors.clear();
}

// Works item by item: a link spread over two differently formatted runs gives two entries, and one
// item can add both a link and an anchor. As the walk runs from a document's last item to its
// first, the entries of a topic don't come in reading order.
void TMlrAnalyzerReporterLinks::CallBack(const QString& TopicId, RichItems& RVData, const RichItem& Item, int ItemNo, bool&)
{
    const RichStyle& style = StyleOf(*this);
    if (MlrIsHyperlinkItem(style, Item))
        FLinks.push_back({TextOf(Item), MlrHyperlinkTargetOf(style, Item), TopicId, StartOf(RVData, ItemNo)});
    if (Item.checkpoint)
        FAnchors.push_back({Item.checkpoint->name, Item.checkpoint->tag, TopicId, StartOf(RVData, ItemNo)});
}

// --- counts

void TMlrAnalyzerReporterCounter::Starting()
{
    FCharacterCount = FParagraphCount = FLinkCount = FKeywordCount = FWordCount = 0;
    FLibItemDocumentCount = FLibItemHtmlCodeCount = FLibItemMovieCount = FLibItemPictureCount = FLibItemVariableCount = 0;
    // Keywords are counted once from the store, not from the documents; without the service the
    // count stays 0.
    if (MlrKeywords)
        FKeywordCount = static_cast<qint32>(MlrKeywords->GetKeywordList(false).size());
}

void TMlrAnalyzerReporterCounter::CallBack(const QString&, RichItems&, const RichItem& Item, int, bool&)
{
    switch (Item.kind) {
    // A run of "ab", a line separator and "cd" has size 5 and adds 4. The size is in UTF-16 units,
    // so a character outside the basic plane adds 2.
    case RichItemKind::Text:
        // A line break inside a paragraph is no character; a tab is one.
        FCharacterCount += static_cast<qint32>(Item.text.size() - Item.text.count(QChar::LineSeparator));
        break;
    case RichItemKind::Picture: // plain and hypertext pictures
        ++FLibItemPictureCount;
        break;
    case RichItemKind::Custom:
        // A variable counts as one whatever text style its label carries.
        switch (Item.styleNo) {
        case kMlrStyleLibVariable:
            ++FLibItemVariableCount;
            break;
        case kMlrStyleLibMovie:
        case kMlrStyleLibMovieOld:
            ++FLibItemMovieCount;
            break;
        case kMlrStyleLibDocument:
            ++FLibItemDocumentCount;
            break;
        case kMlrStyleLibHtmlCode:
            ++FLibItemHtmlCodeCount;
            break;
        // Snippets and image maps end here and raise none of the library item counts.
        default:
            break;
        }
        break;
    default: // tables and lines
        break;
    }
    // Independent of the kind counts above: a picture with a link raises both the picture and the
    // link count.
    if (MlrIsHyperlinkItem(StyleOf(*this), Item))
        ++FLinkCount;
    // Line breaks live inside their paragraph's runs, so every item that starts a
    // paragraph starts a real one.
    if (Item.newParagraph)
        ++FParagraphCount;
}

// --- library items

TMlrAnalyzerReporterLibraryItems::TMlrAnalyzerReporterLibraryItems(TMlrAnalyzer* aParent) : TMlrAnalyzerReporter(aParent) {}

// Translated at each call, so the caption follows the translator installed at that moment.
QString TMlrAnalyzerReporterLibraryItems::BrokenCaption()
{
    return QLatin1Char('<') + QCoreApplication::translate("TMlrAnalyzer", "Broken") + QLatin1Char('>');
}

// An id the library list doesn't hold gets an entry of its own, marked by the broken caption; its
// id stands only in the map key. Places are appended without a check for duplicates, so a topic
// that shows an item twice is listed twice.
void TMlrAnalyzerReporterLibraryItems::AddPlace(const QString& anItemId, const QString& aScheme, const QString& anOwnerId)
{
    auto it = FLibItemList.find(anItemId);
    if (it == FLibItemList.end()) {
        TMlrAnalyzerReporterLibItemInfo broken;
        broken.Caption = BrokenCaption();
        it = FLibItemList.emplace(anItemId, broken).first;
    }
    it->second.UsedInPlaces << QStringLiteral("%1://%2").arg(aScheme, anOwnerId);
}

void TMlrAnalyzerReporterLibraryItems::Starting()
{
    FLibItemList.clear();
    // The library has to be listed before any place is added: these assignments set an empty place
    // list and would wipe places noted earlier. An item this list leaves out shows up as broken
    // once something refers to it.
    if (MlrLibraryItems)
        for (const TMlrLibraryItemsInfo& item : MlrLibraryItems->GetItemList(FIncludingOnly))
            FLibItemList[item.Id] = {item.Id, item.Caption, item.Extension, item.Kind, item.Source, {}};
    if (!Parent())
        return;
    for (const TMlrBuildPictureSetting& setting : MlrBuildPictureSettings(Parent()->BuildList()))
        AddPlace(setting.ItemId, QStringLiteral("build"), setting.BuildId);
}

// Finds the library pictures chosen in the builds' settings by going through the variables of each
// build's template. Every entry keeps the build and variable ids, because the merge needs both to
// write a new item id to the same setting. If one of the three services is absent, the result is
// empty.
std::vector<TMlrBuildPictureSetting> MlrBuildPictureSettings(const TMlrBuildInfoArray& aBuilds)
{
    std::vector<TMlrBuildPictureSetting> out;
    if (!MlrTemplates || !MlrBuildsEx || !MlrBuildsMeta)
        return out;
    MlrTemplates->UpdateTemplateList();
    for (const TMlrBuildInfo& build : aBuilds) {
        TMlrTemplateInfo chosen = MlrTemplates->GetTemplateFromName(MlrBuildsEx->GetBuildTemplateOrDefault(build.Id), build.Kind);
        // A name that finds nothing leaves generation to the kind's default template.
        if (chosen.folder.isEmpty())
            chosen = MlrTemplates->GetDefaultTemplateFor(build.Kind);
        for (const TMlrTemplateVariableInfo& variable : chosen.variables) {
            if (variable.kind.compare(QLatin1String("libpicture"), Qt::CaseInsensitive) != 0)
                continue;
            const QString itemId = MlrBuildsMeta->GetItemMetaStringValue(build.Id, variable.id, QString());
            // Without this test, each unset picture variable would become a use of the empty id,
            // and the library item reporter would list it as broken.
            if (!itemId.isEmpty())
                out.push_back({build.Id, variable.id, itemId});
        }
    }
    return out;
}

void TMlrAnalyzerReporterLibraryItems::CallBack(const QString& TopicId, RichItems&, const RichItem& Item, int, bool&)
{
    const QString itemId = MlrLibraryItemIdOf(Item);
    if (!itemId.isEmpty())
        AddPlace(itemId, QStringLiteral("topic"), TopicId);
}

// --- keywords

TMlrAnalyzerReporterKeywords::TMlrAnalyzerReporterKeywords(TMlrAnalyzer* aParent) : TMlrAnalyzerReporter(aParent) {}

// The whole result comes from the stores, so it is complete before the first topic is walked. If
// the service that links topics to keywords is absent, the keywords are still listed, with no
// topics.
void TMlrAnalyzerReporterKeywords::Starting()
{
    FKeywordsList.clear();
    if (!MlrKeywords)
        return;
    for (const TMlrKeywordsInfo& keyword : MlrKeywords->GetKeywordList(false))
        FKeywordsList[keyword.Id] = {keyword.Id, keyword.Caption,
                                     MlrTopicsKeywords ? MlrTopicsKeywords->GetTopicsAssociatedWithKeyword(keyword.Id) : QStringList()};
}

// --- words and spelling

bool TMlrRvDxSpellHelper::IsDelimiter(QChar c) const
{
    // The object replacement character is what a Qt text document holds in place of an embedded
    // object. FDelimiters is filled by Run, so these tests depend on Run having been called for
    // the view.
    return c.isSpace() || c == QChar::ObjectReplacementCharacter || c == QChar::ParagraphSeparator || c == QChar::LineSeparator ||
           FDelimiters.contains(c);
}

void TMlrRvDxSpellHelper::Run(MlrRichDocument& aView)
{
    FDelimiters = aView.Delimiters();
    // The typographic apostrophe always splits, whatever the view's own delimiters are: "don",
    // U+2019 and "t" give the words "don" and "t".
    if (!FDelimiters.contains(QChar(0x2019)))
        FDelimiters += QChar(0x2019);
    WalkData(aView.Style(), RichData::Of(aView.Document()));
}

// Walks the items first to last and enters a table's cells where the table stands, so words are
// reported in reading order. Each text item is split on its own: a word whose first half is bold
// arrives as two words.
void TMlrRvDxSpellHelper::WalkData(const RichStyle& aStyle, RichData aData)
{
    RichItems items(aStyle, aData);
    // Read once, so a word handler must not add or remove items during the walk.
    const int count = items.Count();
    for (int i = 0; i < count; ++i) {
        if (QTextTable* table = items.Table(i)) {
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    // At a position covered by a merged cell, Qt returns the cell that covers it,
                    // with that cell's own first row and column. A cell over columns 0 and 1 is
                    // therefore walked at c = 0 and skipped at c = 1.
                    const QTextTableCell cell = table->cellAt(r, c);
                    if (cell.row() == r && cell.column() == c)
                        WalkData(aStyle, RichData::Cell(table, r, c));
                }
            continue;
        }
        // Kept in a member because the word handler reads it through CurrentItem to learn whether
        // the word stands in a link.
        FCurrentItem = items.Item(i);
        if (FCurrentItem.kind != RichItemKind::Text || !FOnWordFound)
            continue;
        const QString text = FCurrentItem.text;
        int start = -1;
        // Runs one step past the last character so that the end of the text closes an open word;
        // the size test comes first and keeps text[k] from being read there. In "a bc" the words
        // are 0 to 1 and 2 to 4, the end offset being exclusive.
        for (int k = 0; k <= text.size(); ++k) {
            const bool delimiter = k == text.size() || IsDelimiter(text[k]);
            if (!delimiter && start < 0)
                start = k;
            else if (delimiter && start >= 0) {
                const QString word = text.mid(start, k - start);
                if (HasLetterOrDigit(word))
                    FOnWordFound(items, word, i, start, k);
                start = -1;
            }
        }
    }
}

// Null when there is no dictionary at all. The project's dictionaries are asked for at every call,
// so they take over as soon as one becomes active. The caller doesn't own the result.
mlr::spell::SpellChecker* MlrAnalyzerSpellChecker()
{
    // The project's dictionaries once one of them is active.
    if (MlrDictionaries && MlrDictionaries->GetActiveDictionariesCount() > 0)
        return &MlrDictionaries->SpellChecker();
    // Opened the first time it is needed and kept for the rest of the run. A failure is kept as
    // well: the null stays and opening isn't tried again.
    static const std::unique_ptr<mlr::spell::HunspellDictionary> dictionary = [] {
        try {
            return mlr::spell::OpenDebianDictionary(QStringLiteral("en_US"));
        } catch (const mlr::spell::SpellDictionaryError&) {
            return std::unique_ptr<mlr::spell::HunspellDictionary>();
        }
    }();
    return dictionary.get();
}

TMlrAnalyzerReporterWordsAndSpelling::TMlrAnalyzerReporterWordsAndSpelling(TMlrAnalyzer* aParent)
    : TMlrAnalyzerReporter(aParent), FMlrRvDxSpellHelper(std::make_unique<TMlrRvDxSpellHelper>())
{
    // The helper keeps a pointer to this reporter, which holds because reporters can't be copied.
    FMlrRvDxSpellHelper->FOnWordFound = [this](RichItems& RVData, const QString& Word, int ItemNo, int StartOffs, int EndOffs) {
        OnWordFound(RVData, Word, ItemNo, StartOffs, EndOffs);
    };
}

void TMlrAnalyzerReporterWordsAndSpelling::Starting()
{
    FCurrentTopicId.clear();
    FMisspelledWordList.clear();
    FWordCount = 0;
}

// Runs before the analyzer's item walk, so it sees the text as it is before any CallBack changes
// it. The editor and topic id must be set before Run, which calls OnWordFound while it works.
void TMlrAnalyzerReporterWordsAndSpelling::ProcessWholeDocument(MlrRichDocument& RVEditor, const QString& aTopicId)
{
    FRvEditor = &RVEditor;
    FCurrentTopicId = aTopicId;
    FMlrRvDxSpellHelper->Run(RVEditor);
}

void TMlrAnalyzerReporterWordsAndSpelling::OnWordFound(RichItems& RVData, const QString& Word, int ItemNo, int StartOffs,
                                                       int EndOffs)
{
    // Counted ahead of the tests below, so words in links count too, and the total is right even
    // without a dictionary.
    ++FWordCount;
    if (FRvEditor && MlrIsHyperlinkItem(FRvEditor->Style(), FMlrRvDxSpellHelper->CurrentItem()))
        return;
    mlr::spell::SpellChecker* checker = MlrAnalyzerSpellChecker();
    if (!checker || checker->IsCorrect(Word))
        return;
    // Each occurrence gets its own entry, so a word misspelled three times is listed three times.
    TMlrRvItemSelection selection{FCurrentTopicId, 0, 0, Word};
    if (ItemNo >= 0) {
        // Turns offsets within the item into document positions: an item starting at 120 with a
        // word at 4 to 9 gives start 124 and length 5.
        const int itemStart = StartOf(RVData, ItemNo);
        selection.SelectionStart = itemStart + StartOffs;
        selection.SelectionLength = EndOffs - StartOffs;
    }
    FMisspelledWordList.push_back(selection);
}
