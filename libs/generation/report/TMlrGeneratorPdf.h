#pragma once
// The "pdf" build: the merged report paginated, drawn page by page with the template's
// headers and footers, completed with links (inside the document and to the web),
// bookmarks from the topic tree, document information, viewer settings, compression and
// encryption from the build's settings.
//
// TMlrGeneratorPdf holds the procedure and reaches the PDF writer only through the
// thirteen PDFEngine operations, which do nothing here; TMlrGeneratorPdfQt implements them
// on libs/platform/pdf's PdfWriter.
//
// Passes over the pages: pagination; pagination again after the table of contents got
// its page numbers (the numbers may change the layout); collection of where links and
// checkpoints lie (from the layout, without drawing); the PDF pages.
//
// Passwords never reach a log: titles of the debug log write PASSWORD in their place.

#include "libs/generation/report/TMlrGeneratorBaseReport.h"

#include <QRectF>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

class QPainter;
namespace mlr::pdf {
class PdfWriter;
}

struct TMlrGeneratorPdfLinkToCheckpoint {
    QRectF Area; // page pixels
    QString CheckpointName;
    int PageIndex = 0; // from 0
};

struct TMlrGeneratorPdfLinkToInternet {
    QRectF Area;
    int PageIndex = 0;
    QString URI;
};

class TMlrGeneratorPdf : public TMlrGeneratorBaseReport {
public:
    TMlrGeneratorPdf();
    ~TMlrGeneratorPdf() override;

    QString Kind() const override { return QStringLiteral("pdf"); }
    // The report settings, then DoNotGenerateBkm.
    static void AddPdfVariables(TMlrTemplateVariableInfoArray& aVariableList);
    void AddCustomVariables(TMlrTemplateVariableInfoArray& aVariableList) const override { AddPdfVariables(aVariableList); }
    // The fonts never embedded when the build names none.
    static QStringList GetDefaultFontExclusionList();

    const std::vector<TMlrGeneratorPdfLinkToCheckpoint>& LinksToCheckpoints() const { return FLinksToCheckpoints; }
    const std::vector<TMlrGeneratorPdfLinkToInternet>& LinksToInternet() const { return FLinksToInternet; }

protected:
    bool DoBeforeCompile() override;
    bool DoFinishReport() override;
    void DoOnDrawCheckpoints(mlr::richtext::RichData aData, int anItemNo, int X, int Y) override;
    void DoOnDrawHyperLinks(mlr::richtext::RichData aData, int anItemNo, const QRectF& aBounds) override;
    int TocTabInset() const override { return 15; }

    // The engine operations.
    virtual void PDFEngineWriteCheckpoint(const TMlrGeneratorBaseReportCheckPoint& aCheckpoint) {}
    virtual void PDFEngineAddLinkToPage(int aPageNo, const QString& aCheckpointName, double aLeft, double aTop, double aRight,
                                        double aBottom, double aDestTop) {}
    virtual void PDFEngineAddLinkToUri(const QString& aUri, double aLeft, double aTop, double aRight, double aBottom) {}
    virtual void PDFEngineNewPage() {}
    virtual void PDFEngineAddTocItem(const TMlrGeneratorBaseReportCheckPoint& aCheckpoint, const QString& aTitle, int aParentIndex,
                                     int aPageNo, double aTop) {}
    virtual void PDFEngineAddTocItemUrl(const TMlrGeneratorBaseReportCheckPoint& aCheckpoint, const QString& aTitle,
                                        int aParentIndex, const QString& aUrl) {}
    virtual bool PDFEngineCreate() { return true; }
    virtual bool PDFEngineDestroy() { return true; }
    virtual void PDFEngineEndPage() {}
    virtual QPainter* PDFEngineGetCanvas() { return nullptr; }
    virtual bool PDFEngineStart() { return true; }
    virtual bool PDFEngineStop() { return true; }
    virtual void PDFEngineUpdate() {}
    // Whether the engine exists (creation succeeded).
    virtual bool HasEngine() const { return true; }

    // The build's PDF settings (build meta of the running build).
    int MetaInt(const char* aKey, int aDefault);
    bool MetaBool(const char* aKey, bool aDefault);
    QString MetaString(const char* aKey);

private:
    void Paginate(const QString& aLine);
    void SetupHeadersFooters();
    // Draws the page CurrentPageNumber, with its header and footer when asked.
    void DrawPdfPage(QPainter& aCanvas, bool withParts);
    void WriteCheckpointsForCurrentPage();
    void WriteLinksToCheckpointsForCurrentPage();
    void WriteLinksToInternetForCurrentPage();
    void SavePdfToc();

    std::vector<TMlrGeneratorPdfLinkToCheckpoint> FLinksToCheckpoints;
    std::vector<TMlrGeneratorPdfLinkToInternet> FLinksToInternet;
    // The indices into FCheckpointList, FLinksToCheckpoints and FLinksToInternet of each
    // page's entries, in list order: each page writes its own, not a scan of all.
    struct TPageEntries {
        std::vector<int> checkpoints, linksToCheckpoints, linksToInternet;
    };
    std::vector<TPageEntries> FByPage;
    void IndexByPage();
    // Lower-case name -> the first checkpoint of that name.
    std::map<QString, const TMlrGeneratorBaseReportCheckPoint*> FCheckpointByName;
    // The six header and footer views (the report view's part views; null: none).
    mlr::richtext::ReportHelper* FReportFooterEven = nullptr;
    mlr::richtext::ReportHelper* FReportFooterFirst = nullptr;
    mlr::richtext::ReportHelper* FReportFooterNormal = nullptr;
    mlr::richtext::ReportHelper* FReportHeaderEven = nullptr;
    mlr::richtext::ReportHelper* FReportHeaderFirst = nullptr;
    mlr::richtext::ReportHelper* FReportHeaderNormal = nullptr;
    struct TItemsCache;
    std::unique_ptr<TItemsCache> FItems;
};

// The engine operations on the PDF writer of the platform layer.
class TMlrGeneratorPdfQt : public TMlrGeneratorPdf {
public:
    TMlrGeneratorPdfQt();
    ~TMlrGeneratorPdfQt() override;

protected:
    void PDFEngineAddLinkToPage(int aPageNo, const QString& aCheckpointName, double aLeft, double aTop, double aRight,
                                double aBottom, double aDestTop) override;
    void PDFEngineAddLinkToUri(const QString& aUri, double aLeft, double aTop, double aRight, double aBottom) override;
    void PDFEngineNewPage() override;
    void PDFEngineAddTocItem(const TMlrGeneratorBaseReportCheckPoint& aCheckpoint, const QString& aTitle, int aParentIndex,
                             int aPageNo, double aTop) override;
    void PDFEngineAddTocItemUrl(const TMlrGeneratorBaseReportCheckPoint& aCheckpoint, const QString& aTitle, int aParentIndex,
                                const QString& aUrl) override;
    bool PDFEngineCreate() override;
    bool PDFEngineDestroy() override;
    QPainter* PDFEngineGetCanvas() override;
    bool PDFEngineStart() override;
    bool PDFEngineStop() override;
    void PDFEngineUpdate() override;
    bool HasEngine() const override { return FPDFEngine != nullptr; }

private:
    std::unique_ptr<mlr::pdf::PdfWriter> FPDFEngine;
};

// The class of "pdf" builds.
std::unique_ptr<TMlrGeneratorBase> PdfGeneratorClass();

// Registers the report kinds with the generator base (start-up).
void RegisterReportGenerators();
