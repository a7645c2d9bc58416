/*
 * Finishes a "word" build: the report already merged into the report view is paginated, its table
 * of contents gets page numbers, and the document goes out as a single DOCX or RTF file. Before
 * compiling, a default output name may be changed to ".rtf"; that relies on Compile having
 * recorded whether the caller named a file. DoFinishReport then drives the steps in order and
 * turns a failure into one error line in the log. WriteDocument connects the writers to the
 * generator through hooks for progress, links and the current topic, and fills the header and
 * footer parts both formats share.
 */
#include "libs/generation/report/TMlrGeneratorWord.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrProjects.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrProjectFiles.h"
#include "libs/common/MlrTables.h"
#include "libs/common/MlrUtils.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "libs/platform/richtext/RichDocxWriter.h"
#include "libs/platform/richtext/RichHooks.h"
#include "libs/platform/richtext/RichPager.h"
#include "libs/platform/richtext/RichRtfWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <optional>

using namespace mlr::richtext;

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TMlrGeneratorWord", text); }

// Exceptions and failed writes both end in this one sentence, so the log has the same form for
// either.
QString ErrorLine(const QString& aReason)
{
    return Tr("An error occurred while generating the Word documentation: \"%1\".").arg(aReason);
}

// A kind the section shows without a document of its own repeats the default one.
void RepeatDefault(std::array<RichPartDocument, 3>& aParts, bool titlePage, bool facingPages)
{
    // When the default part has no document either, the copy changes nothing that matters: the
    // shown part stays without one.
    const RichPartDocument fallback = aParts[static_cast<size_t>(RichPartKind::Default)];
    // A kind that isn't shown is skipped and keeps what it has. With titlePage on and facingPages
    // off, only an empty first-page part is filled.
    for (auto [kind, shown] : {std::pair{RichPartKind::First, titlePage}, std::pair{RichPartKind::Even, facingPages}}) {
        RichPartDocument& part = aParts[static_cast<size_t>(kind)];
        if (shown && !part.doc)
            part = fallback;
    }
}

// The format an output's name asks for: true for RTF, false for DOCX, none for a name of
// any other extension.
std::optional<bool> RtfByName(const QString& aFileName)
{
    // The suffix is what follows the last dot, so "manual.rtf.docx" counts as DOCX.
    const QString suffix = QFileInfo(aFileName).suffix();
    if (mlr::SameTextAscii(suffix, QStringLiteral("rtf")))
        return true;
    if (mlr::SameTextAscii(suffix, QStringLiteral("docx")))
        return false;
    return std::nullopt;
}

// The page (from 1) a part of that kind first stands on, among pages pages.
int FirstPageOf(RichPartKind aKind, bool titlePage, bool facingPages, int pages)
{
    // With a first page and even pages of their own, the default part starts on page 3, since 1
    // and 2 are taken. With only a first page of its own it starts on 2, otherwise on 1.
    int page = 1;
    if (aKind == RichPartKind::Even)
        page = 2;
    else if (aKind == RichPartKind::Default)
        page = !titlePage ? 1 : !facingPages ? 2 : 3;
    // A one-page report has no page 2, so its even part shows page 1. The inner max keeps the
    // upper bound from dropping below the lower one when the page count is 0, which std::clamp
    // doesn't allow.
    return std::clamp(page, 1, std::max(pages, 1));
}

} // namespace

TMlrGeneratorWord::TMlrGeneratorWord() { FKind = QStringLiteral("word"); }

TMlrGeneratorWord::~TMlrGeneratorWord() = default;

void TMlrGeneratorWord::AddWordVariables(TMlrTemplateVariableInfoArray& aVariableList)
{
    AddReportVariables(aVariableList);
    aVariableList.push_back(Variable("GenerateRTFFormat", "bool", QStringLiteral("0"), Tr("Generate RTF format"),
                                     Tr("Generate an RTF file instead of a DocX file. The RTF format is heavier but more compatible. "
                                        "Some formatting might be lost.")));
}

bool TMlrGeneratorWord::Compile(const QString& aFileName, const QString& aTemplatePath)
{
    // Noted before the base class runs, because OutputIsDefault reads it later. A name of blanks
    // counts as none.
    FOutputNamed = !aFileName.trimmed().isEmpty();
    return TMlrGeneratorBaseReport::Compile(aFileName, aTemplatePath);
}

bool TMlrGeneratorWord::SettingAsksRtf()
{
    // A build without the setting gives an invalid value and counts as asking for DOCX.
    const QVariant rtf = GeneratorInfo().GetCustomSettingValue(QStringLiteral("GenerateRTFFormat"));
    return rtf.isValid() && rtf.toBool();
}

// Decides whether the output name may be changed. A name the caller chose is kept, unless it
// equals the default of a build whose own output setting is blank.
bool TMlrGeneratorWord::OutputIsDefault()
{
    if (!FOutputNamed)
        return true;
    // The callers hand over the build's output or, for a build without one, the default.
    const QString build = GeneratorInfo().CurrentBuildId();
    // Without a running build or the build objects the answer is false, so the given name stays as
    // it is.
    return !build.isEmpty() && MlrBuilds && MlrBuildsEx && MlrBuilds->GetBuildOutput(build).trimmed().isEmpty() &&
           FileName() == MlrBuildsEx->GetValidBuildOutput(build, QString());
}

// Renames the output only if three things hold: the build asks for RTF, the name doesn't already
// end in ".rtf", and the name is the default one. The comparison with true also lets through a
// name with an extension that is neither of the two. The base class runs last and so sees the
// final name.
bool TMlrGeneratorWord::DoBeforeCompile()
{
    // The default name carries the template's extension: an RTF build's is made ".rtf".
    if (SettingAsksRtf() && RtfByName(FileName()) != true && OutputIsDefault()) {
        const QFileInfo output(FileName());
        // Only the last extension is replaced: "manual.v2.docx" becomes "manual.v2.rtf", and
        // "manual" becomes "manual.rtf".
        const QString rtf = output.dir().filePath((output.suffix().isEmpty() ? output.fileName() : output.completeBaseName()) +
                                                  QStringLiteral(".rtf"));
        // The new name isn't the one handed to Compile, so it is compared with the project's files
        // here, before anything is written to it.
        if (MlrProjects && mlr::IsProjectOrCompanionFile(rtf, MlrProjects->GetProjectName())) {
            Log(QStringLiteral("The output file \"%1\" is the project or one of its files").arg(rtf), ltError);
            return false;
        }
        SetFileName(rtf);
        // The generator info holds its own copy of the output name and has to follow the change.
        GeneratorInfo().OutputFile = FileName();
    }
    return TMlrGeneratorBaseReport::DoBeforeCompile();
}

bool TMlrGeneratorWord::DoFinishReport()
{
    if (!TMlrGeneratorBaseReport::DoFinishReport())
        return false;
    try {
        // Layout is at 96 logical dpi whatever the device; an image needs no display.
        QImage canvas(1, 1, QImage::Format_RGB32);
        // Qt images keep their resolution in dots per metre: 96 / 0.0254 is 3779.5, rounded to
        // 3780.
        const int dotsPerMeter = static_cast<int>(std::lround(mlr::ScreenPixelsPerInch / 0.0254));
        canvas.setDotsPerMeterX(dotsPerMeter);
        canvas.setDotsPerMeterY(dotsPerMeter);
        Log(Tr("Building Word report") + QStringLiteral("..."), ltInfo);
        Paginate(&canvas, Tr("Building page"));
        // A stopped build returns false without an error line; the check comes after each long
        // step.
        if (Stopping())
            return false;
        // The numbers exist only once the pages are laid out, so this can't come before Paginate.
        // A hidden table of contents has none to fill.
        if (!HideToc())
            UpdatePageNumbers();
        if (Stopping())
            return false;
        Log(Tr("Generating Word file"), ltInfo);
        const bool asked = SettingAsksRtf();
        // The extension decides when it is one of the two known ones; otherwise the setting does.
        // A build set to DOCX with an output "a.rtf" therefore writes RTF and logs the line below.
        const bool asRtf = RtfByName(FileName()).value_or(asked);
        if (asRtf != asked)
            Log(Tr("The output file \"%1\" is named for %2: %2 is written, though \"Generate RTF format\" is %3.")
                    .arg(QDir::toNativeSeparators(FileName()), asRtf ? QStringLiteral("RTF") : QStringLiteral("DOCX"),
                         asked ? Tr("on") : Tr("off")),
                ltInfo);
        QString reason;
        if (!WriteDocument(asRtf, reason)) {
            Log(ErrorLine(reason), ltError);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        // The debug log gets the exception with its place, the build log the sentence for the
        // user. Nothing derived from std::exception leaves this method.
        DebugLog(e, QStringLiteral("TMlrGeneratorWord.DoFinishReport"));
        Log(ErrorLine(mlr::ExceptionMessage(e)), ltError);
        return false;
    }
}

// Prepares the hooks and the options both formats share, then branches. The hooks capture this and
// are used while the writer runs, inside this call.
bool TMlrGeneratorWord::WriteDocument(bool asRtf, QString& aReason)
{
    RichHooks hooks;
    hooks.progress = [this](RichProgressStage aStage, int aPercent) {
        // The stage is converted by its number, so both enums must list their stages in the same
        // order.
        DoOnRvProgress(static_cast<TMlrProgressStage>(aStage), aPercent);
    };
    // A link whose target resolves to nothing is written as plain text.
    hooks.writeHyperlink = [](RichHyperlinkWrite& aLink) {
        // Cleared first, so that without an editor helper the target is empty and the link becomes
        // plain text.
        aLink.target.clear();
        if (MlrEditorHelper)
            MlrEditorHelper->DoOnWriteHyperlink(aLink);
    };
    // Written in document order: links and pictures after a topic's start know their topic.
    hooks.itemSave = [this](const RichItem& anItem, RichFormat, bool& doDefault) {
        // The hook only watches: the writer still saves the item itself.
        doDefault = true;
        if (anItem.kind == RichItemKind::Custom && anItem.styleNo == kMlrStyleInvisibleTopicBeginner)
            GeneratorInfo().SetCurrentTopic(anItem.text);
    };

    const TMlrReportTemplateHeadersFootersInfo& headers = FTemplateInfo.HeadersInfo();
    const TMlrReportTemplateHeadersFootersInfo& footers = FTemplateInfo.FootersInfo();
    RichDocParams params = FRVReport->Params();
    params.titlePage = !headers.FirstPageSameAsDefault() || !footers.FirstPageSameAsDefault();
    params.facingPages = !headers.EvenPagesSameAsDefault() || !footers.EvenPagesSameAsDefault();
    // Put back into the view before the write options are derived from it, so that both carry the
    // same two flags.
    FRVReport->SetParams(params);

    DocxWriteOptions parts = DocxOptionsOf(*FRVReport, TMlrEditorHelper::CompressIncludedPics());
    if (MlrProjects) {
        parts.subject = MlrProjects->GetProjectSummary();
        parts.language = mlr::LcidToLocaleName(MlrProjects->GetProjectLanguage());
    }
    // Needed because one flag covers both sets: headers with their own first page switch it on for
    // the footers too, and these would otherwise have an empty first page.
    RepeatDefault(parts.headers, params.titlePage, params.facingPages);
    RepeatDefault(parts.footers, params.titlePage, params.facingPages);
    // The pagination left the current page past the last one; each part's fields show the
    // page it first stands on, the text's the first.
    const int pages = TotalPageNumber();
    // A negative kind stands for the text itself. FirstPageOf counts from 1 and the current page
    // from 0, hence the subtraction: a default part that starts on page 2 sets 1.
    parts.partStarting = [this, params, pages](bool, int aKind) {
        SetCurrentPageNumber(aKind < 0 ? 0 : FirstPageOf(static_cast<RichPartKind>(aKind), params.titlePage, params.facingPages, pages) - 1);
    };

    if (!asRtf) {
        DocxWriter writer(FRVReport->Document(), FRVReport->Style(), hooks, parts);
        if (writer.Write(FileName()))
            return true;
        aReason = writer.ErrorString();
        return false;
    }

    RtfWriteOptions options;
    options.section = true;
    options.binaryPictures = false; // hex digits: what every RTF reader takes
    // The RTF option is the opposite of the DOCX one, so one setting for pictures governs both
    // formats.
    options.bitmapsAsDib = !parts.picturesAsPng;
    options.headers = parts.headers;
    options.footers = parts.footers;
    options.partStarting = parts.partStarting;
    const QByteArray bytes = RtfWriter(FRVReport->Document(), FRVReport->Style(), hooks, options).Write();
    QSaveFile file(FileName());
    // commit is reached only after all the bytes were taken; a short write fails the comparison,
    // and the temporary file is dropped with the QSaveFile object.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    aReason = QStringLiteral("\"%1\" could not be written: %2").arg(FileName(), file.errorString());
    return false;
}

std::unique_ptr<TMlrGeneratorBase> WordGeneratorClass() { return std::make_unique<TMlrGeneratorWord>(); }
