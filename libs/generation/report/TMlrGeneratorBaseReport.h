#pragma once
// The common base of the paged outputs (PDF, Word): the generated topics of one build
// merged into one document laid out as a book (an optional cover, an optional table of
// contents whose lines get their page numbers, then each topic under a numbered heading),
// with the headers and footers of the report template.
//
// DoBeforeCompile reads the template and registers the heading and table-of-contents
// styles, DoCompile assembles the merged document in a document of the editor's (no
// widget: a console build runs without a widget application), DoAfterCompile
// moves it into the report view (the pager), attaches the headers and footers and calls
// DoFinishReport, which the descendants implement.
//
// Topic starts are named checkpoints "_topic_" + help id whose tag is their index in
// CheckpointList; table-of-contents page numbers are number items tagged "P#" + topic id
// until UpdatePageNumbers gives them their page.
//
// The whole assembly is one edit of the document (one edit block), so Qt lays it out once
// and not once per inserted piece.

#include "libs/generation/TMlrGeneratorBase.h"
#include "libs/generation/report/TMlrReportTemplate.h"
#include "libs/content/TMlrTopics.h"
#include "libs/platform/richtext/RichDocument.h"

#include <QHash>
#include <QRectF>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class IMlrCliServiceUtils;
class QPaintDevice;
class QTextCursor;
namespace mlr::richtext {
class MlrRichDocument;
class ReportHelper;
enum class RichPartKind;
} // namespace mlr::richtext

class TMlrGeneratorBaseReportCheckPoint {
public:
    QString Name;
    bool IsTopicCheckPoint = false;
    int Level = 0;
    int PageIndex = -1; // from 0; -1 until drawn
    double PageTop = 0; // page pixels
    int ParentIndexInToc = -1;
    QString Title;
    QString Url;
    bool VisibleInToc = false;
};

class TMlrGeneratorBaseReport : public TMlrGeneratorBase {
public:
    TMlrGeneratorBaseReport();
    ~TMlrGeneratorBaseReport() override;

    // TocTitle, HideCoverPage, HideToc and TocMaxLevels (the class method, for the
    // registration of the kinds).
    static void AddReportVariables(TMlrTemplateVariableInfoArray& aVariableList);
    void AddCustomVariables(TMlrTemplateVariableInfoArray& aVariableList) const override { AddReportVariables(aVariableList); }
    // A template setting with empty values and extra.
    static TMlrTemplateVariableInfo Variable(const char* anId, const char* aKind, const QString& aDefault, const QString& aName,
                                             const QString& aDescription);

    // The base run, with the data-aware controls detached for its whole length.
    bool Compile(const QString& aFileName, const QString& aTemplatePath) override;
    using TMlrGeneratorBase::Compile;

    TMlrGeneratorFamily GeneratorFamily() const override { return TMlrGeneratorFamily::Report; }
    int CurrentPageNumber() const override { return FCurrentPageNumber; }
    int TotalPageNumber() const override { return FTotalPageNumber; }
    // Stores the page and raises the total to it; the total never goes down.
    void SetCurrentPageNumber(int Value);

    const std::vector<std::unique_ptr<TMlrGeneratorBaseReportCheckPoint>>& CheckpointList() const { return FCheckpointList; }
    TMlrReportTemplate& TemplateInfo() { return FTemplateInfo; }
    mlr::richtext::ReportHelper* Report() const { return FRVReport; }

    // The page (from 1) of the report holding the topic's start; -1 when none.
    virtual int GetTopicTitlePageNb(const QString& aTopicId);

protected:
    bool DoBeforeCompile() override;
    bool DoCompile() override;
    bool DoAfterCompile() override;
    // Writes the finished report; true in the base.
    virtual bool DoFinishReport() { return true; }
    // The report view's drawing events (bound by the descendants while they collect).
    virtual void DoOnDrawCheckpoints(mlr::richtext::RichData aData, int anItemNo, int X, int Y) {}
    virtual void DoOnDrawHyperLinks(mlr::richtext::RichData aData, int anItemNo, const QRectF& aBounds) {}
    // How far left of the text column's right edge the table-of-contents tab sits.
    virtual int TocTabInset() const { return 1; }

    // One pass of pagination on that device at the template's text width, from page 0,
    // with the volatile line aLine + " #" + page for each page laid out.
    void Paginate(QPaintDevice* aDevice, const QString& aLine);
    // Where the body of the page at that index (from 0) starts and how tall it is: a header
    // that reaches past the top margin pushes the body below it, as word processors do.
    int BodyTop(int aPageIndex) const;
    int BodyHeight(int aPageIndex) const;
    // The header view the page at that index shows: the first page's for index 0, the
    // even pages' for odd indexes, the default one otherwise (and for a kind the template
    // has no own part of).
    mlr::richtext::RichPartKind HeaderKindOf(int aPageIndex) const;
    void AddTopicCheckpoint(const QString& aTopicId);
    void UpdatePageInfoAndStyles();
    void ResizeFitPictures();
    void UpdatePageNumbers();
    // False, each reason logged, when a value of the template can't be used.
    bool LoadTemplateInfo();
    TMlrReportTemplateFontInfo& GetFontInfoForLevel(int aLevel);
    TMlrReportTemplateFontInfo& GetFontInfoForTocLevel(int aLevel);

    void DebugLog(const std::exception& e, const QString& aTitle) const;
    // The run was asked to stop: by the window, or for every run (the console's SIGINT
    // and SIGTERM). The topic, layout, pagination and page loops ask at each turn.
    bool Stopping() const;
    // Ends the run's work by throwing mlr::Interrupted when it is to stop: for the steps
    // that would otherwise carry on with a report left half-made.
    void StopIfAsked() const;
    // The build's values of the report settings.
    bool HideToc() const;
    bool HideCoverPage() const;

    // Whether DoBeforeCompile and DoCompile both succeeded: DoAfterCompile writes nothing
    // from a document that was not assembled whole.
    bool FAssembled = false;

    std::shared_ptr<IMlrCliServiceUtils> FSvcUtils;
    int FCurrentPageNumber = 0;
    int FTotalPageNumber = 0;
    std::vector<std::unique_ptr<TMlrGeneratorBaseReportCheckPoint>> FCheckpointList;
    mlr::richtext::MlrRichDocument* FRVEditor = nullptr;
    mlr::richtext::MlrRichDocument* FRVHeaderDefault = nullptr;
    mlr::richtext::MlrRichDocument* FRVHeaderFirstPage = nullptr;
    mlr::richtext::MlrRichDocument* FRVHeaderEvenPages = nullptr;
    mlr::richtext::MlrRichDocument* FRVFooterDefault = nullptr;
    mlr::richtext::MlrRichDocument* FRVFooterFirstPage = nullptr;
    mlr::richtext::MlrRichDocument* FRVFooterEvenPages = nullptr;
    mlr::richtext::ReportHelper* FRVReport = nullptr;
    TMlrReportTemplate FTemplateInfo;
    TMlrTopicsInfoArray FTopicsGenerated;
    TMlrTopicsInfoArray FTopicsGeneratedInToc;

private:
    // Appends an item at the end of the merged document, with the pending checkpoint.
    void Append(QTextCursor& aCursor, mlr::richtext::RichItem anItem, bool aNewParagraph);
    QString NumberPrefix(const TMlrReportTemplateFontInfo& anInfo, const QString& aTopicId);
    void AddTableOfContents(QTextCursor& aCursor, bool& aNeedBreak);
    void AddTopics(QTextCursor& aCursor, bool& aNeedBreak);
    // Inserts a part document of the template (cover, header, footer) at the cursor.
    void InsertTemplatePart(QTextCursor& aCursor, mlr::richtext::RichStyle& aStyle, const QByteArray& aStream, const QString& aFile);
    // Lays the header views out on the device: how far each kind's header reaches below
    // the top margin.
    void MeasureHeaders(QPaintDevice* aDevice);
    std::array<int, 3> FBodyPush{};
    std::optional<mlr::richtext::RichCheckpoint> FPendingCheckpoint;
    // Topic id -> its chapter numbers (from 1) over every generated topic, counted once.
    QHash<QString, TMlrIntegerArray> FChapterNumbers;
    // Topic id -> its first index in FTopicsGeneratedInToc.
    QHash<QString, int> FTocIndex;
};
