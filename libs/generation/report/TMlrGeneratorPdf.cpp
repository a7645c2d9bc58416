/*
 * Turns the assembled report into a PDF in three steps: pagination on the PDF canvas, a pass in
 * which draw events record where links and checkpoints lie, and a painting pass that writes the
 * pages with their links. The recorded positions are indexed by page before painting starts, so a
 * link can point forward to a page not painted yet. Handlers and page writers share the current
 * page number, counted from 0, while the pager and the engine take pages from 1. The engine calls
 * wrap a Qt-based writer that is created, configured and started before painting, then stopped to
 * produce the file.
 */
#include "libs/generation/report/TMlrGeneratorPdf.h"
#include "libs/generation/report/TMlrGeneratorWord.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrProjects.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/MlrStrings.h"
#include "libs/common/DebugTitle.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrUtils.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "libs/platform/pdf/PdfWriter.h"
#include "libs/platform/richtext/RichHooks.h"
#include "libs/platform/richtext/RichPager.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScopeGuard>
#include <tuple>

using namespace mlr::richtext;

namespace {

// The translation context is fixed, so the messages of TMlrGeneratorPdfQt are looked up under
// "TMlrGeneratorPdf" too.
QString Tr(const char* text) { return QCoreApplication::translate("TMlrGeneratorPdf", text); }

QString PdfTitle(const char* aMethod) { return QStringLiteral("TMlrGeneratorPdf.") + QLatin1String(aMethod); }

} // namespace

// One items view per data for a whole pass: building one per event would make a pass
// quadratic in the size of the document.
struct TMlrGeneratorPdf::TItemsCache {
    // The style is kept by reference, so the report view that owns it has to outlive the cache.
    explicit TItemsCache(const RichStyle& aStyle) : Style(aStyle) {}
    RichItem Item(RichData aData, int anIndex)
    {
        // The frame, row and column identify one run of items. The first lookup inserts a null
        // pointer, which the next lines fill; later events for the same data reuse that view.
        auto& items = Views[{aData.frame, aData.row, aData.column}];
        if (!items)
            items = std::make_unique<RichItems>(Style, aData);
        return items->Item(anIndex);
    }
    const RichStyle& Style;
    // The keys hold raw frame pointers, which mean something only while the report's document
    // stays as it is. DoFinishReport therefore drops the cache right after the collecting pass,
    // well before it clears the report.
    std::map<std::tuple<QTextFrame*, int, int>, std::unique_ptr<RichItems>> Views;
};

// The same key under which RegisterReportGenerators registers this generator.
TMlrGeneratorPdf::TMlrGeneratorPdf() { FKind = QStringLiteral("pdf"); }

// Defined here because TItemsCache is complete only in this file, and destroying the pointer that
// owns it needs the complete type.
TMlrGeneratorPdf::~TMlrGeneratorPdf() = default;

// Puts the settings shared by the paged outputs first, then the PDF's own. The default "0" means
// bookmarks are written; DoFinishReport reads the value back under the same id, so the two strings
// must stay equal.
void TMlrGeneratorPdf::AddPdfVariables(TMlrTemplateVariableInfoArray& aVariableList)
{
    AddReportVariables(aVariableList);
    aVariableList.push_back(Variable("DoNotGenerateBkm", "bool", QStringLiteral("0"), Tr("Do not generate bookmarks"),
                                     Tr("Do not generate any bookmarks in the PDF reader's bookmarks panel.")));
}

// The fonts not to embed when the build stores no list of its own; PDFEngineUpdate also falls back
// on it when there is no builds metadata at all.
QStringList TMlrGeneratorPdf::GetDefaultFontExclusionList()
{
    return {QStringLiteral("Arial"), QStringLiteral("Courier"), QStringLiteral("Courier New"), QStringLiteral("Times New Roman")};
}

// Reads a setting of the current build. The default serves both when the metadata object is absent
// and, passed on to it, as its own fallback; MetaBool works the same way.
int TMlrGeneratorPdf::MetaInt(const char* aKey, int aDefault)
{
    return MlrBuildsMeta ? MlrBuildsMeta->GetItemMetaIntValue(CurrentBuildId(), QLatin1String(aKey), aDefault) : aDefault;
}

bool TMlrGeneratorPdf::MetaBool(const char* aKey, bool aDefault)
{
    return MlrBuildsMeta ? MlrBuildsMeta->GetItemMetaBoolValue(CurrentBuildId(), QLatin1String(aKey), aDefault) : aDefault;
}

QString TMlrGeneratorPdf::MetaString(const char* aKey)
{
    return MlrBuildsMeta ? MlrBuildsMeta->GetItemMetaStringValue(CurrentBuildId(), QLatin1String(aKey), QString()) : QString();
}

// Creates the engine before the template is read, so a build without an engine ends here instead
// of after the whole document has been assembled. The engine is only created at this point: it has
// no canvas until PDFEngineStart. Exceptions are logged and passed on.
bool TMlrGeneratorPdf::DoBeforeCompile()
{
    try {
        if (!PDFEngineCreate())
            return false;
        return TMlrGeneratorBaseReport::DoBeforeCompile();
    } catch (const std::exception& e) {
        DebugLog(e, PdfTitle("DoBeforeCompile"));
        throw;
    }
}

// Lays the report out on the device DrawPdfPage later paints on, so that text is measured and
// painted with the same metrics. Before PDFEngineStart there is no canvas and the device passed is
// null, so call it only after a successful start.
void TMlrGeneratorPdf::Paginate(const QString& aLine)
{
    TMlrGeneratorBaseReport::Paginate(PDFEngineGetCanvas() ? PDFEngineGetCanvas()->device() : nullptr, aLine);
}

// Runs the whole PDF output on an assembled report and returns true only when PDFEngineStop
// reports success. From the engine check on, errors are logged and turned into false, not thrown
// to the caller.
bool TMlrGeneratorPdf::DoFinishReport()
{
    if (!TMlrGeneratorBaseReport::DoFinishReport())
        return false;
    if (!HasEngine()) {
        Log(Tr("An error occurred while generating the PDF documentation: \"%1\".").arg(Tr("The PDF engine couldn't be created")),
            ltError);
        return false;
    }
    bool result = false;
    try {
        // The document information, viewer preferences, font embedding and encryption are handed
        // over before the engine begins the document.
        PDFEngineUpdate();
        if (!PDFEngineStart()) {
            if (DebugLogging())
                DebugLogging()->LogError(QStringLiteral("PDF Engine didn't start"));
            Log(Tr("An error occurred while starting the PDF generator. Make sure the file is not already in use."), ltError);
            PDFEngineDestroy();
            return false;
        }
        const TMlrReportTemplatePageInfo& page = FTemplateInfo.PageInfo();
        SetupHeadersFooters();
        Log(Tr("Building PDF report") + QStringLiteral("..."), ltInfo);
        Paginate(Tr("Building page"));
        // The first pagination tells on which page each topic starts. Writing those numbers into
        // the table of contents can change its line widths and so its layout, hence the second
        // pagination before positions are recorded. With the table hidden, one pass is enough.
        if (!HideToc()) {
            UpdatePageNumbers();
            Paginate(Tr("Updating page"));
        }

        // Where links and checkpoints lie, from the layout.
        {
            FItems = std::make_unique<TItemsCache>(FRVReport->Style());
            FRVReport->onDrawHyperlink = [this](RichData d, int i, const QRectF& r) { DoOnDrawHyperLinks(d, i, r); };
            FRVReport->onDrawCheckpoint = [this](RichData d, int i, int x, int y) { DoOnDrawCheckpoints(d, i, x, y); };
            // The handlers look items up through FItems, so the guard unbinds them and drops the
            // cache together, also when an exception leaves the block.
            const auto unbind = qScopeGuard([this] {
                FRVReport->onDrawHyperlink = {};
                FRVReport->onDrawCheckpoint = {};
                FItems.reset();
            });
            Log(Tr("Getting links and checkpoints information"), ltInfo);
            for (int p = 0; p < FRVReport->PagesCount(); ++p) {
                // Leaving the loop is enough to stop: the painting loop below asks again, and the
                // check after it discards the engine.
                if (Stopping())
                    break;
                // Both handlers take their page from CurrentPageNumber, so it has to be set before
                // the events are raised. It counts from 0, while the pager counts from 1: p = 0
                // raises the events of page 1.
                SetCurrentPageNumber(p);
                Log(Tr("Processing page") + QStringLiteral(" #") + QString::number(p), ltVolatile);
                FRVReport->RaiseDrawEvents(p + 1, BodyHeight(p));
            }
        }
        // Built only now because the handlers may set names and append checkpoints during the pass
        // above. Names are lowered for lookup without regard to case, and emplace keeps the entry
        // already there, so the first of two equal names wins. The map points into
        // FCheckpointList, which must keep its elements while the links are written.
        FCheckpointByName.clear();
        for (const auto& cp : FCheckpointList)
            FCheckpointByName.emplace(cp->Name.toLower(), cp.get());
        IndexByPage();

        Log(Tr("Creating PDF pages") + QStringLiteral("..."), ltInfo);
        for (int p = 0; p < FRVReport->PagesCount(); ++p) {
            if (Stopping())
                break;
            SetCurrentPageNumber(p);
            Log(Tr("Creating page") + QStringLiteral(" #") + QString::number(p), ltVolatile);
            // Starting the engine already opens the first page; asking for a new one at p = 0
            // would put a blank page in front.
            if (p > 0)
                PDFEngineNewPage();
            if (QPainter* canvas = PDFEngineGetCanvas())
                DrawPdfPage(*canvas, true);
            WriteCheckpointsForCurrentPage();
            WriteLinksToCheckpointsForCurrentPage();
            WriteLinksToInternetForCurrentPage();
            PDFEngineEndPage();
        }
        // The bookmarks saved below come from FCheckpointList alone, so the report view is no
        // longer needed once the pages are painted.
        FRVReport->Clear();
        // A stopped run writes no file: the engine goes without ending the document.
        if (Stopping()) {
            PDFEngineDestroy();
            return false;
        }
        // Bookmarks go in after the pages, when their positions are known, and before
        // PDFEngineStop ends the document.
        if (!GeneratorInfo().GetCustomSettingValue(QStringLiteral("DoNotGenerateBkm")).toBool()) {
            Log(Tr("Saving table of contents"), ltInfo);
            SavePdfToc();
        }
        Log(Tr("Generating PDF file"), ltInfo);
        result = PDFEngineStop();
    } catch (const mlr::pdf::PdfPasswordError&) {
        Log(Tr("The PDF password contains characters that PDF encryption can't hold."), ltError);
        result = false;
    } catch (const std::exception& e) {
        DebugLog(e, QStringLiteral("PDF Generation Exception"));
        Log(Tr("An error occurred while generating the PDF documentation: \"%1\".").arg(mlr::ExceptionMessage(e)), ltError);
        result = false;
    }
    // Reached after success and after a caught exception alike; the early returns above that
    // follow a created engine destroy it themselves.
    PDFEngineDestroy();
    return result;
}

// Picks the view for each kind of page, using the default part when the template has no first-page
// or even-page one. With only a default header, all three header pointers refer to the same view.
// The views belong to the report, and these pointers do not own them.
void TMlrGeneratorPdf::SetupHeadersFooters()
{
    try {
        const auto part = [this](RichPagePart aPart, RichPartKind aKind) {
            return FRVReport->HasPart(aPart, aKind) ? &FRVReport->Part(aPart, aKind) : &FRVReport->Part(aPart, RichPartKind::Default);
        };
        FReportHeaderNormal = part(RichPagePart::Header, RichPartKind::Default);
        FReportHeaderFirst = part(RichPagePart::Header, RichPartKind::First);
        FReportHeaderEven = part(RichPagePart::Header, RichPartKind::Even);
        FReportFooterNormal = part(RichPagePart::Footer, RichPartKind::Default);
        FReportFooterFirst = part(RichPagePart::Footer, RichPartKind::First);
        FReportFooterEven = part(RichPagePart::Footer, RichPartKind::Even);
    } catch (const std::exception& e) {
        DebugLog(e, PdfTitle("SetupHeadersFooters"));
        throw;
    }
}

// Paints the page given by CurrentPageNumber, which the caller must set first, with its header and
// footer when withParts is true. The body uses the same BodyTop and BodyHeight as the collecting
// pass, which keeps the recorded link areas over the painted text.
void TMlrGeneratorPdf::DrawPdfPage(QPainter& aCanvas, bool withParts)
{
    try {
        const TMlrReportTemplatePageInfo& page = FTemplateInfo.PageInfo();
        const int index = CurrentPageNumber();
        if (withParts) {
            const auto draw = [&](ReportHelper* aView, const QRect& aRect) {
                if (!aView)
                    return;
                // The part is laid out afresh on the canvas device for each page; the empty loop
                // runs until the layout has no more to add. Only its first page is then drawn.
                aView->Init(aCanvas.device(), page.CalculatedDocWidthRounded());
                while (aView->FormatNextPage(0)) {
                }
                aView->DrawPage(1, aCanvas, aRect.left(), aRect.top(), aRect.height());
            };
            // The index counts from 0, so an odd index is an even page: index 1 is page 2. Index 0
            // is tested first and takes the first-page parts.
            const bool first = index == 0, even = index % 2 == 1;
            // The header is drawn whole: what reaches past the margin has pushed the body down.
            QRect header = page.CalculatedHeaderRectRounded();
            // The bottom of a QRect is inclusive, hence the -1: with a header top of 40 and a body
            // top of 120, the bottom is 119 and the height 80, ending just above the body.
            header.setBottom(BodyTop(index) - 1);
            draw(first ? FReportHeaderFirst : even ? FReportHeaderEven : FReportHeaderNormal, header);
            draw(first ? FReportFooterFirst : even ? FReportFooterEven : FReportFooterNormal, page.CalculatedFooterRectRounded());
        }
        FRVReport->DrawPage(index + 1, aCanvas, page.CalculatedDocLeftRounded(), BodyTop(index), BodyHeight(index));
    } catch (const std::exception& e) {
        DebugLog(e, PdfTitle("DrawPdfPage"));
        throw;
    }
}

// Records where a checkpoint lies. One whose tag is an index fills the existing entry in
// FCheckpointList; one without a tag is appended as a new entry, behind the others, so the indexes
// held in tags stay valid. Appended entries keep IsTopicCheckPoint false and so get no bookmark.
// An error costs this one anchor a warning and the pass goes on.
void TMlrGeneratorPdf::DoOnDrawCheckpoints(RichData aData, int anItemNo, int X, int Y)
{
    QString name;
    try {
        const RichItem item = FItems->Item(aData, anItemNo);
        if (!item.checkpoint)
            return;
        name = item.checkpoint->name;
        // Takes the body top but swaps the rounded document top for the exact one. With an exact
        // top of 96.4, rounded to 96, and a header that pushes the body to 116, the result is Y +
        // 116.4.
        const double top = Y + FTemplateInfo.PageInfo().CalculatedDocTop() + BodyTop(CurrentPageNumber()) -
                           FTemplateInfo.PageInfo().CalculatedDocTopRounded();
        if (!item.checkpoint->tag.isEmpty()) {
            bool ok = false;
            const int index = item.checkpoint->tag.toInt(&ok);
            // Caught below in this method, so a bad tag ends as a warning and does not abort the
            // PDF.
            if (!ok)
                throw mlr::Exception(QStringLiteral("The checkpoint tag \"%1\" is not a number").arg(item.checkpoint->tag));
            // An index outside the list is ignored without a message.
            if (index >= 0 && index < static_cast<int>(FCheckpointList.size())) {
                TMlrGeneratorBaseReportCheckPoint& cp = *FCheckpointList[static_cast<size_t>(index)];
                cp.Name = name;
                cp.PageIndex = CurrentPageNumber();
                cp.PageTop = top;
            }
            return;
        }
        auto cp = std::make_unique<TMlrGeneratorBaseReportCheckPoint>();
        cp->Name = name;
        cp->PageIndex = CurrentPageNumber();
        cp->PageTop = top;
        FCheckpointList.push_back(std::move(cp));
    } catch (const std::exception& e) {
        DebugLog(e, PdfTitle("DoOnDrawCheckpoints"));
        Log(Tr("An error occurred while generation anchor %1.").arg(name), ltWarning);
    }
}

// Asks the editor helper for the target of a link and files it as internal or external, with its
// area moved from body to page coordinates. An empty target leaves no link. Errors become
// warnings, so one bad link does not stop the report.
void TMlrGeneratorPdf::DoOnDrawHyperLinks(RichData aData, int anItemNo, const QRectF& aBounds)
{
    QString target;
    try {
        const TMlrReportTemplatePageInfo& page = FTemplateInfo.PageInfo();
        const QRectF area = aBounds.translated(page.CalculatedDocLeftRounded(), BodyTop(CurrentPageNumber()));
        RichHyperlinkWrite link;
        link.item = FItems->Item(aData, anItemNo);
        link.format = RichFormat::Rtf;
        // An item that is not custom and has no tag offers its own link target to the helper as
        // the tag.
        if (link.item.kind != RichItemKind::Custom && link.item.tag.isEmpty())
            link.item.tag = link.item.linkTarget;
        if (MlrEditorHelper)
            MlrEditorHelper->DoOnWriteHyperlink(link);
        target = link.target;
        if (target.isEmpty())
            return;
        // A leading "#" marks a checkpoint of this document and is cut off to match the checkpoint
        // names: "#_topic_12" is stored as "_topic_12". The two structures take their fields in
        // different orders, so the page number comes last in one and second in the other.
        if (target.startsWith(QLatin1Char('#')))
            FLinksToCheckpoints.push_back({area, target.mid(1), CurrentPageNumber()});
        else
            FLinksToInternet.push_back({area, CurrentPageNumber(), target});
    } catch (const std::exception& e) {
        DebugLog(e, PdfTitle("DoOnDrawHyperLinks"));
        Log(Tr("An error occurred while generation link %1.").arg(target), ltWarning);
    }
}

// Sorts the recorded checkpoints and links into one bucket per page, so that painting a page does
// not scan the full lists. The buckets hold indexes into those lists, which must not be reordered
// or shortened afterwards. Entries without a valid page, such as a checkpoint still at -1, are
// left out.
void TMlrGeneratorPdf::IndexByPage()
{
    FByPage.assign(static_cast<size_t>(std::max(0, FRVReport->PagesCount())), {});
    // The pointer to member selects which of the three lists of the page's bucket receives the
    // index.
    const auto add = [this](int aPage, std::vector<int> TPageEntries::*aList, size_t anIndex) {
        if (aPage >= 0 && static_cast<size_t>(aPage) < FByPage.size())
            (FByPage[static_cast<size_t>(aPage)].*aList).push_back(static_cast<int>(anIndex));
    };
    for (size_t i = 0; i < FCheckpointList.size(); ++i)
        add(FCheckpointList[i]->PageIndex, &TPageEntries::checkpoints, i);
    for (size_t i = 0; i < FLinksToCheckpoints.size(); ++i)
        add(FLinksToCheckpoints[i].PageIndex, &TPageEntries::linksToCheckpoints, i);
    for (size_t i = 0; i < FLinksToInternet.size(); ++i)
        add(FLinksToInternet[i].PageIndex, &TPageEntries::linksToInternet, i);
}

namespace {
// A named constant rather than a temporary, so the conditional expressions in the loops below
// refer to a page's list directly instead of copying it.
const std::vector<int> kNoEntries;
}

void TMlrGeneratorPdf::WriteCheckpointsForCurrentPage()
{
    const size_t page = static_cast<size_t>(CurrentPageNumber());
    for (int i : page < FByPage.size() ? FByPage[page].checkpoints : kNoEntries)
        PDFEngineWriteCheckpoint(*FCheckpointList[static_cast<size_t>(i)]);
}

// Writes the internal links of the current page, matching names without regard to case. A link
// whose checkpoint is unknown or was not drawn is skipped, which leaves its text on the page
// without a link.
void TMlrGeneratorPdf::WriteLinksToCheckpointsForCurrentPage()
{
    try {
        const size_t page = static_cast<size_t>(CurrentPageNumber());
        for (int i : page < FByPage.size() ? FByPage[page].linksToCheckpoints : kNoEntries) {
            const TMlrGeneratorPdfLinkToCheckpoint& link = FLinksToCheckpoints[static_cast<size_t>(i)];
            const auto found = FCheckpointByName.find(link.CheckpointName.toLower());
            if (found == FCheckpointByName.end() || found->second->PageIndex < 0)
                continue;
            const QRectF& a = link.Area;
            // The engine counts pages from 1, so the stored index 4 becomes page 5.
            PDFEngineAddLinkToPage(found->second->PageIndex + 1, link.CheckpointName, a.left(), a.top(), a.right(), a.bottom(),
                                   found->second->PageTop);
        }
    } catch (const std::exception& e) {
        DebugLog(e, PdfTitle("WriteLinksToCheckpointsForCurrentPage"));
        throw;
    }
}

void TMlrGeneratorPdf::WriteLinksToInternetForCurrentPage()
{
    try {
        const size_t page = static_cast<size_t>(CurrentPageNumber());
        for (int i : page < FByPage.size() ? FByPage[page].linksToInternet : kNoEntries) {
            const TMlrGeneratorPdfLinkToInternet& link = FLinksToInternet[static_cast<size_t>(i)];
            PDFEngineAddLinkToUri(link.URI, link.Area.left(), link.Area.top(), link.Area.right(), link.Area.bottom());
        }
    } catch (const std::exception& e) {
        DebugLog(e, PdfTitle("WriteLinksToInternetForCurrentPage"));
        throw;
    }
}

// Adds a bookmark for each topic checkpoint visible in the table of contents, in list order. A
// topic with an address of its own opens that address; the others go to their recorded page and
// height, so this has to run after the collecting pass.
void TMlrGeneratorPdf::SavePdfToc()
{
    try {
        for (const auto& cp : FCheckpointList) {
            if (!cp->IsTopicCheckPoint || !cp->VisibleInToc)
                continue;
            if (cp->Url.isEmpty())
                PDFEngineAddTocItem(*cp, cp->Title, cp->ParentIndexInToc, cp->PageIndex + 1, cp->PageTop);
            else
                PDFEngineAddTocItemUrl(*cp, cp->Title, cp->ParentIndexInToc, cp->Url);
        }
    } catch (const std::exception& e) {
        DebugLog(e, PdfTitle("SavePdfToc"));
        throw;
    }
}

// ---------------------------------------------------------------------------------------

TMlrGeneratorPdfQt::TMlrGeneratorPdfQt() = default;
TMlrGeneratorPdfQt::~TMlrGeneratorPdfQt() = default;

// A failure to create the writer or its temporary folder is logged and returned as false, which
// makes DoBeforeCompile end the build.
bool TMlrGeneratorPdfQt::PDFEngineCreate()
{
    try {
        FPDFEngine = std::make_unique<mlr::pdf::PdfWriter>(mlr::GetVolatileTempFolder(QStringLiteral("pdf")));
        return true;
    } catch (const std::exception& e) {
        DebugLog(e, QStringLiteral("TMlrGeneratorPdfQt.PDFEngineCreate"));
        LogException(e);
        return false;
    }
}

// Also the way to abandon a document: the writer goes without End being called. Calling it again
// does no harm, and afterwards PDFEngineGetCanvas returns null.
bool TMlrGeneratorPdfQt::PDFEngineDestroy()
{
    FPDFEngine.reset();
    return true;
}

void TMlrGeneratorPdfQt::PDFEngineUpdate()
{
    using namespace mlr::pdf;
    PdfInformation info;
    if (MlrProjects) {
        info.title = MlrProjects->GetProjectTitle();
        info.author = MlrProjects->GetProjectAuthor();
        info.subject = MlrProjects->GetProjectSummary();
    }
    info.creator = QStringLiteral("Manulore ") + MlrStrings::ProgramVersion();
    FPDFEngine->SetInformation(info);

    PdfViewerPreferences prefs;
    // Values other than 0, 2 and 3 give the one-column layout, as does the default 1; the mode
    // below falls back to no panel in the same way.
    switch (MetaInt("PdfPageLayout", 1)) {
    case 0: prefs.layout = PdfPageLayout::SinglePage; break;
    case 2: prefs.layout = PdfPageLayout::TwoColumnLeft; break;
    case 3: prefs.layout = PdfPageLayout::TwoColumnRight; break;
    default: prefs.layout = PdfPageLayout::OneColumn; break;
    }
    switch (MetaInt("PdfPageMode", 0)) {
    case 1: prefs.mode = PdfPageMode::UseOutlines; break;
    case 2: prefs.mode = PdfPageMode::UseThumbs; break;
    case 3: prefs.mode = PdfPageMode::FullScreen; break;
    default: prefs.mode = PdfPageMode::UseNone; break;
    }
    prefs.centerWindow = MetaBool("PdfCenterWindow", false);
    prefs.fitWindow = MetaBool("PdfFitWindow", false);
    prefs.hideMenubar = MetaBool("PdfHideMenu", false);
    prefs.hideToolbar = MetaBool("PdfHideToolbar", false);
    prefs.hideWindowUI = MetaBool("PdfHideWindowUI", false);
    FPDFEngine->SetViewerPreferences(prefs);
    // A negative level is raised to 0.
    FPDFEngine->SetCompressionLevel(std::max(0, MetaInt("PdfCompressionLevel", 3)));
    // 2 (whole fonts) embeds subsets too: Qt's engine writes nothing else.
    const QStringList excluded = MlrBuildsMeta ? MlrBuildsMeta->GetItemMetaListValue(CurrentBuildId(), QStringLiteral("PdfFontEmbedExclude"),
                                                                                      GetDefaultFontExclusionList())
                                               : GetDefaultFontExclusionList();
    // Only 0 turns embedding off; other values all give subsets, with the excluded fonts passed
    // along in both cases.
    FPDFEngine->SetFontEmbedding(MetaInt("PdfFontEmbed", 1) == 0 ? PdfFontEmbedding::None : PdfFontEmbedding::Subset, excluded);

    // The passwords and permissions are read only for an encrypted build. Each permission is
    // granted unless the build turns it off.
    if (MetaBool("PdfEncrypted", false)) {
        PdfPermissions perms;
        perms.copy = MetaBool("PdfPermCopy", true);
        perms.modify = MetaBool("PdfPermModify", true);
        perms.formFill = MetaBool("PdfPermFormFill", true);
        perms.print = MetaBool("PdfPermPrint", true);
        perms.annotation = MetaBool("PdfPermAnnotation", true);
        perms.accessibility = MetaBool("PdfPermAccessibility", true);
        perms.docAssembly = MetaBool("PdfPermDocAssembly", true);
        perms.highResPrint = MetaBool("PdfPermHighResPrint", true);
        // 0 keeps RC4 40-bit for old readers; the stronger level is AES-128 (RC4 is broken).
        const PdfEncryption method = MetaInt("PdfEncryptionLevel", 1) == 0 ? PdfEncryption::Rc4_40 : PdfEncryption::Aes128;
        FPDFEngine->SetEncryption(method, MetaString("PdfUserPwd"), MetaString("PdfOwnerPwd"), perms);
    }
}

bool TMlrGeneratorPdfQt::PDFEngineStart()
{
    try {
        const TMlrReportTemplatePageInfo& page = FTemplateInfo.PageInfo();
        // The pager lays out at 96 pixels an inch: the page geometry is in those pixels.
        const QSizeF inches(page.CalculatedWidth() / 96.0, page.CalculatedHeight() / 96.0);
        // The writer's own reason goes to the debug log; DoFinishReport shows the user a general
        // message when this returns false.
        if (!FPDFEngine->Begin(FileName(), inches, 96)) {
            if (DebugLogging())
                DebugLogging()->LogError(QStringLiteral("TMlrGeneratorPdfQt.PDFEngineStart: ") + FPDFEngine->ErrorString());
            return false;
        }
        return FPDFEngine->IsActive();
    } catch (const std::exception& e) {
        DebugLog(e, QStringLiteral("TMlrGeneratorPdfQt.PDFEngineStart"));
        LogException(e);
        return false;
    }
}

// Null before the start and after the engine is destroyed, so callers have to test it. The painter
// belongs to the writer.
QPainter* TMlrGeneratorPdfQt::PDFEngineGetCanvas() { return FPDFEngine && FPDFEngine->IsActive() ? &FPDFEngine->Painter() : nullptr; }

void TMlrGeneratorPdfQt::PDFEngineNewPage() { FPDFEngine->NewPage(); }

// The sides are page pixels and the page counts from 1. The checkpoint name is not used, since
// this writer addresses a target by page and height.
void TMlrGeneratorPdfQt::PDFEngineAddLinkToPage(int aPageNo, const QString&, double aLeft, double aTop, double aRight,
                                                double aBottom, double aDestTop)
{
    FPDFEngine->AddLinkToPage(QRectF(QPointF(aLeft, aTop), QPointF(aRight, aBottom)), aPageNo, aDestTop);
}

void TMlrGeneratorPdfQt::PDFEngineAddLinkToUri(const QString& aUri, double aLeft, double aTop, double aRight, double aBottom)
{
    FPDFEngine->AddLinkToUri(QRectF(QPointF(aLeft, aTop), QPointF(aRight, aBottom)), aUri);
}

void TMlrGeneratorPdfQt::PDFEngineAddTocItem(const TMlrGeneratorBaseReportCheckPoint&, const QString& aTitle, int aParentIndex,
                                             int aPageNo, double aTop)
{
    FPDFEngine->AddOutlineItem(aTitle, aParentIndex, aPageNo, aTop);
}

void TMlrGeneratorPdfQt::PDFEngineAddTocItemUrl(const TMlrGeneratorBaseReportCheckPoint&, const QString& aTitle, int aParentIndex,
                                                const QString& aUrl)
{
    FPDFEngine->AddOutlineUri(aTitle, aParentIndex, aUrl);
}

// Ends the document and reports whether that worked. An exception from End is not caught here:
// DoFinishReport logs it and returns false.
bool TMlrGeneratorPdfQt::PDFEngineStop()
{
    // A document that wasn't written fails the build: success is the file on disk.
    if (FPDFEngine->End())
        return true;
    if (DebugLogging())
        DebugLogging()->LogError(QStringLiteral("TMlrGeneratorPdfQt.PDFEngineStop: ") + FPDFEngine->ErrorString());
    Log(Tr("An error occurred while generating the PDF documentation: \"%1\".").arg(FPDFEngine->ErrorString()), ltError);
    return false;
}

std::unique_ptr<TMlrGeneratorBase> PdfGeneratorClass() { return std::make_unique<TMlrGeneratorPdfQt>(); }

// Ties each kind to the function that creates its generator and the one that lists its settings.
// The settings functions are static, so they can be listed without creating a generator.
void RegisterReportGenerators()
{
    TMlrGeneratorBase::RegisterGeneratorClass(QStringLiteral("pdf"), &PdfGeneratorClass, &TMlrGeneratorPdf::AddPdfVariables);
    TMlrGeneratorBase::RegisterGeneratorClass(QStringLiteral("word"), &WordGeneratorClass, &TMlrGeneratorWord::AddWordVariables);
}
