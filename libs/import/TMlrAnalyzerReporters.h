#pragma once
// The analyzer's reporters: hyperlinks and anchors with their positions, counts of
// characters, paragraphs, links, keywords and library items, the library items with the
// places that use them, the keywords with their topics, and the words with the misspelled
// ones. Results are reset by Starting and stay readable until the next analysis.

#include "libs/import/TMlrAnalyzer.h"
#include "libs/platform/spell/SpellChecker.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct TMlrAnalyzerReporterLinkInfo {
    QString Caption;
    QString Info;    // a link's hyperlink target string, an anchor's tag
    QString TopicId;
    int LinearPos = 0;
    bool operator==(const TMlrAnalyzerReporterLinkInfo&) const = default;
};

struct TMlrAnalyzerReporterLibItemInfo {
    QString Id;
    QString Caption;
    QString Extension;
    int Kind = 0;
    int Source = 0;
    QStringList UsedInPlaces; // "topic://<id>" per occurrence, "build://<id>" per build setting
    bool operator==(const TMlrAnalyzerReporterLibItemInfo&) const = default;
};

struct TMlrAnalyzerReporterKeywordsInfo {
    QString Id;
    QString Caption;
    QStringList UsedInTopics;
    bool operator==(const TMlrAnalyzerReporterKeywordsInfo&) const = default;
};

struct TMlrRvItemSelection {
    QString TopicId;
    int SelectionStart = 0;
    int SelectionLength = 0;
    QString MisspelledWord;
    bool operator==(const TMlrRvItemSelection&) const = default;
};

// Whether an item acts as a hyperlink (a run of a hyperlink text style or with a target, a
// hypertext picture, a variable with a hyperlink tail), and the target it links to.
bool MlrIsHyperlinkItem(const mlr::richtext::RichStyle& aStyle, const mlr::richtext::RichItem& anItem);
QString MlrHyperlinkTargetOf(const mlr::richtext::RichStyle& aStyle, const mlr::richtext::RichItem& anItem);

// The library item an item shows: a picture's (or hot picture's) name, the id part of the
// tag of an own library-based item (variables, movies, documents, HTML code, snippets,
// image maps); empty for every other item.
QString MlrLibraryItemIdOf(const mlr::richtext::RichItem& anItem);

// A build setting that names a picture: a "libpicture" variable of the build's template
// (its own, or the kind's default when it has none or the name finds nothing) with a
// non-empty value under the variable's id in the build meta store.
struct TMlrBuildPictureSetting {
    QString BuildId;
    QString VariableId;
    QString ItemId;
};
// Of the builds in their order; refreshes the template list first.
std::vector<TMlrBuildPictureSetting> MlrBuildPictureSettings(const TMlrBuildInfoArray& aBuilds);

class TMlrAnalyzerReporterLinks : public TMlrAnalyzerReporter {
public:
    explicit TMlrAnalyzerReporterLinks(TMlrAnalyzer* aParent);
    void CallBack(const QString& TopicId, mlr::richtext::RichItems& RVData, const mlr::richtext::RichItem& Item, int ItemNo,
                  bool& doContinue) override;
    void Finished() override { TMlrAnalyzerReporter::Finished(); }
    void Starting() override;

    std::vector<TMlrAnalyzerReporterLinkInfo> FLinks;
    std::vector<TMlrAnalyzerReporterLinkInfo> FAnchors;
};

class TMlrAnalyzerReporterCounter : public TMlrAnalyzerReporter {
public:
    using TMlrAnalyzerReporter::TMlrAnalyzerReporter;
    void CallBack(const QString& TopicId, mlr::richtext::RichItems& RVData, const mlr::richtext::RichItem& Item, int ItemNo,
                  bool& doContinue) override;
    void Starting() override;

    qint32 FCharacterCount = 0;
    qint32 FParagraphCount = 0;
    qint32 FLinkCount = 0;
    qint32 FKeywordCount = 0;
    qint32 FWordCount = 0; // left at 0: the words reporter counts words
    qint32 FLibItemDocumentCount = 0;
    qint32 FLibItemHtmlCodeCount = 0;
    qint32 FLibItemMovieCount = 0;
    qint32 FLibItemPictureCount = 0;
    qint32 FLibItemVariableCount = 0;
};

class TMlrAnalyzerReporterLibraryItems : public TMlrAnalyzerReporter {
public:
    explicit TMlrAnalyzerReporterLibraryItems(TMlrAnalyzer* aParent);
    void CallBack(const QString& TopicId, mlr::richtext::RichItems& RVData, const mlr::richtext::RichItem& Item, int ItemNo,
                  bool& doContinue) override;
    void Starting() override;
    // The library item kinds to list; empty (the start) lists every kind. An id of a kind
    // left out that a topic or build uses is listed as broken.
    void IncludeOnly(const std::vector<int>& aKindList) { FIncludingOnly = aKindList; }

    std::map<QString, TMlrAnalyzerReporterLibItemInfo> FLibItemList;
    std::vector<int> FIncludingOnly;

    // "<Broken>", the caption of an entry whose id no listed item has.
    static QString BrokenCaption();

private:
    void AddPlace(const QString& anItemId, const QString& aScheme, const QString& anOwnerId);
};

class TMlrAnalyzerReporterKeywords : public TMlrAnalyzerReporter {
public:
    explicit TMlrAnalyzerReporterKeywords(TMlrAnalyzer* aParent);
    void Starting() override;

    std::map<QString, TMlrAnalyzerReporterKeywordsInfo> FKeywordsList;
};

// The word walker: every word of every text item of a document, tables included, in
// document order. Words are bounded by white space, line and paragraph ends, objects and
// the control's word delimiters (the right single quotation mark among them); a word never
// runs across two items, and signs without a letter or digit between blanks are none. StartOffs and EndOffs are offsets in the item's text (end
// excluded).
using TMlrRvDxSpellHelperOnWordFoundEvent = std::function<void(mlr::richtext::RichItems& RVData, const QString& Word,
                                                               int ItemNo, int StartOffs, int EndOffs)>;

class TMlrRvDxSpellHelper {
public:
    void Run(mlr::richtext::MlrRichDocument& aView);
    TMlrRvDxSpellHelperOnWordFoundEvent FOnWordFound;
    // The item whose words are being reported.
    const mlr::richtext::RichItem& CurrentItem() const { return FCurrentItem; }

private:
    mlr::richtext::RichItem FCurrentItem;
    void WalkData(const mlr::richtext::RichStyle& aStyle, mlr::richtext::RichData aData);
    bool IsDelimiter(QChar c) const;
    QString FDelimiters;
};

// The spell checker the words reporter asks: the project's dictionaries' while one of them
// is active, else Debian's en_US dictionary, opened on first use; null when it isn't
// installed (no word is then listed).
mlr::spell::SpellChecker* MlrAnalyzerSpellChecker();

class TMlrAnalyzerReporterWordsAndSpelling : public TMlrAnalyzerReporter {
public:
    explicit TMlrAnalyzerReporterWordsAndSpelling(TMlrAnalyzer* aParent);
    void ProcessWholeDocument(mlr::richtext::MlrRichDocument& RVEditor, const QString& aTopicId) override;
    void Starting() override;

    qint32 FWordCount = 0;
    std::vector<TMlrRvItemSelection> FMisspelledWordList;

private:
    void OnWordFound(mlr::richtext::RichItems& RVData, const QString& Word, int ItemNo, int StartOffs, int EndOffs);

    QString FCurrentTopicId;
    mlr::richtext::MlrRichDocument* FRvEditor = nullptr;
    std::unique_ptr<TMlrRvDxSpellHelper> FMlrRvDxSpellHelper;
};
