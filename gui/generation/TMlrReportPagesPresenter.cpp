/*
 * Turns what the report template pages ask for into reads and writes on the editor presenter's
 * TMlrReportTemplate. A setter leaves early if the template can't be edited or the value is
 * already there; otherwise it writes to the model and calls Changed, so a repeated value doesn't
 * mark the template modified. Documents and levels are handed by reference to the EditDocument and
 * EditTextLayout seams, and Changed follows only when the seam answers mrOk.
 */
#include "gui/generation/TMlrReportPagesPresenter.h"

#include "libs/common/MlrTables.h"

#include <algorithm>

using mlr::PaperSizeCount;
using mlr::PaperSizeFromName;
using mlr::PaperSizeName;
using mlr::TMlrPaperSize;

TMlrReportPagesPresenter::TMlrReportPagesPresenter(TMlrTemplateEditorPresenter& anEditor) : FEditor(anEditor) {}

const QStringList& TMlrReportPagesPresenter::PaperSizeNames()
{
    // Built on the first call and shared after that. The index of a name is the number of its
    // TMlrPaperSize, which is what lets PaperSizeIndex and SetPaperSizeIndex work with plain
    // numbers.
    static const QStringList names = [] {
        QStringList list;
        for (int i = 0; i < PaperSizeCount; ++i)
            list << PaperSizeName(static_cast<TMlrPaperSize>(i));
        return list;
    }();
    return names;
}

int TMlrReportPagesPresenter::PaperSizeIndex() const
{
    const auto size = PaperSizeFromName(FEditor.ReportTemplate().PageInfo().PaperSize());
    return size ? static_cast<int>(*size) : PaperSizeCount - 1;
}

void TMlrReportPagesPresenter::SetPaperSizeIndex(int anIndex)
{
    // An unknown stored name already reads as the last index, so choosing that entry returns here
    // and the stored name stays as it was.
    if (!Editable() || anIndex < 0 || anIndex >= PaperSizeCount || anIndex == PaperSizeIndex())
        return;
    Model().PageInfo().SetPaperSize(PaperSizeNames()[anIndex]);
    Changed();
}

bool TMlrReportPagesPresenter::CustomSizeEnabled() const { return PaperSizeIndex() == PaperSizeCount - 1; }

namespace {

// The getter and setter of each page value, in the order of TMlrReportPageValue.
struct TPageField {
    double (TMlrReportTemplatePageInfo::*Get)() const;
    void (TMlrReportTemplatePageInfo::*Set)(double);
};

const TPageField& PageField(TMlrReportPageValue aValue)
{
    using P = TMlrReportTemplatePageInfo;
    // Indexed by the enum's number, so the rows must follow the enum's order: MarginLeft is 4 and
    // takes the fifth row. A new enum value needs its row at the same place, or the lookup reads
    // the wrong field or past the end.
    static const TPageField fields[] = {
        {&P::PaperWidth, &P::SetPaperWidth},       {&P::PaperHeight, &P::SetPaperHeight}, {&P::MarginTop, &P::SetMarginTop},
        {&P::MarginBottom, &P::SetMarginBottom},   {&P::MarginLeft, &P::SetMarginLeft},   {&P::MarginRight, &P::SetMarginRight},
        {&P::HeaderFromTop, &P::SetHeaderFromTop}, {&P::FooterFromBottom, &P::SetFooterFromBottom}};
    return fields[static_cast<int>(aValue)];
}

} // namespace

double TMlrReportPagesPresenter::PageValue(TMlrReportPageValue aValue) const
{
    return (FEditor.ReportTemplate().PageInfo().*PageField(aValue).Get)();
}

void TMlrReportPagesPresenter::SetPageValue(TMlrReportPageValue aValue, double aNumber)
{
    // Clamped before the comparison: with 0 stored, -2.5 becomes 0 and counts as no change.
    const double number = std::max(0.0, aNumber);
    if (!Editable() || PageValue(aValue) == number)
        return;
    (Model().PageInfo().*PageField(aValue).Set)(number);
    Changed();
}

bool TMlrReportPagesPresenter::Landscape() const { return FEditor.ReportTemplate().PageInfo().Landscape(); }

void TMlrReportPagesPresenter::SetLandscape(bool aValue)
{
    if (!Editable() || Landscape() == aValue)
        return;
    Model().PageInfo().SetLandscape(aValue);
    Changed();
}

void TMlrReportPagesPresenter::Edit(QByteArray& aDocument)
{
    // An unset seam is the same as a cancelled dialog. The bytes aren't compared, so an OK without
    // an edit marks the template modified too.
    if (Editable() && EditDocument && EditDocument(aDocument) == mrOk)
        Changed();
}

void TMlrReportPagesPresenter::EditCover() { Edit(Model().Cover().CoverRVF()); }

TMlrReportTemplateHeadersFootersInfo& TMlrReportPagesPresenter::Part(TMlrReportPart aPart)
{
    return aPart == TMlrReportPart::Header ? Model().HeadersInfo() : Model().FootersInfo();
}

const TMlrReportTemplateHeadersFootersInfo& TMlrReportPagesPresenter::Part(TMlrReportPart aPart) const
{
    const TMlrReportTemplate& m = FEditor.ReportTemplate();
    return aPart == TMlrReportPart::Header ? m.HeadersInfo() : m.FootersInfo();
}

bool TMlrReportPagesPresenter::Specific(TMlrReportPart aPart, TMlrReportPartCase aCase) const
{
    // The model stores the opposite, "same as default", so the answer is inverted here and again
    // in SetSpecific.
    const TMlrReportTemplateHeadersFootersInfo& p = Part(aPart);
    switch (aCase) {
    case TMlrReportPartCase::FirstPage:
        return !p.FirstPageSameAsDefault();
    case TMlrReportPartCase::EvenPages:
        return !p.EvenPagesSameAsDefault();
    case TMlrReportPartCase::Default:
        break;
    }
    return true;
}

void TMlrReportPagesPresenter::SetSpecific(TMlrReportPart aPart, TMlrReportPartCase aCase, bool aChecked)
{
    if (!Editable() || aCase == TMlrReportPartCase::Default || Specific(aPart, aCase) == aChecked)
        return;
    // Only the flag is set here; the case's own document is neither cleared nor filled from the
    // default one.
    if (aCase == TMlrReportPartCase::FirstPage)
        Part(aPart).SetFirstPageSameAsDefault(!aChecked);
    else
        Part(aPart).SetEvenPagesSameAsDefault(!aChecked);
    Changed();
}

QByteArray& TMlrReportPagesPresenter::Document(TMlrReportPart aPart, TMlrReportPartCase aCase)
{
    TMlrReportTemplateHeadersFootersInfo& p = Part(aPart);
    switch (aCase) {
    case TMlrReportPartCase::FirstPage:
        return p.FirstPageRVF();
    case TMlrReportPartCase::EvenPages:
        return p.EvenPagesRVF();
    case TMlrReportPartCase::Default:
        break;
    }
    return p.DefaultRVF();
}

void TMlrReportPagesPresenter::EditPart(TMlrReportPart aPart, TMlrReportPartCase aCase) { Edit(Document(aPart, aCase)); }

void TMlrReportPagesPresenter::ClearPart(TMlrReportPart aPart, TMlrReportPartCase aCase)
{
    QByteArray& document = Document(aPart, aCase);
    // Clearing an empty document is no change and must not set the modified flag.
    if (!Editable() || document.isEmpty())
        return;
    document.clear();
    Changed();
}

std::vector<TMlrReportPreviewLine> TMlrReportPagesPresenter::PreviewLines(TTextLayoutMode aMode) const
{
    const TMlrReportTemplate& m = FEditor.ReportTemplate();
    return ReportPreviewLines(aMode == TTextLayoutMode::tlmToc ? m.FontForTocLevels() : m.FontForLevels(), aMode);
}

bool TMlrReportPagesPresenter::EditLevel(TTextLayoutMode aMode, int aTag)
{
    TMlrReportTemplateFontInfoList& levels = aMode == TTextLayoutMode::tlmToc ? Model().FontForTocLevels() : Model().FontForLevels();
    // The list may hold fewer than nine levels, so the tag is checked against its size as well as
    // against 8 before it is used as an index.
    if (!Editable() || !EditTextLayout || aTag < 0 || aTag > 8 || aTag >= static_cast<int>(levels.Items().size()))
        return false;
    if (EditTextLayout(*levels.Items()[static_cast<size_t>(aTag)], aMode) != mrOk)
        return false;
    Changed();
    return true;
}
