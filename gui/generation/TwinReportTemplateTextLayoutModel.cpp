/*
 * Keeps the text layout dialog's edits to one report level apart from the caller's level. Begin
 * loads the copy, the setters change it through Set, which marks the model modified only when a
 * value differs, and AssignTo writes the copy out. Typed numbers first pass through NumberOr, and
 * the pixel boxes share one table of member pointers. PreviewLine reads the copy as it stands, so
 * it follows each change.
 */
#include "gui/generation/TwinReportTemplateTextLayoutModel.h"

TwinReportTemplateTextLayoutModel::TwinReportTemplateTextLayoutModel() : FEditedFontInfo(QString()) {}

void TwinReportTemplateTextLayoutModel::Begin(const TMlrReportTemplateFontInfo& aFontInfo, TTextLayoutMode aMode)
{
    FEditedFontInfo.Reset();
    FEditedFontInfo.Assign(aFontInfo);
    FTextLayoutMode = aMode;
    // Loading bypasses Set, so the flag is cleared by hand. Set never clears it: changing a value
    // and changing it back still counts as modified.
    FModified = false;
}

// Copies whether or not anything was modified, and leaves the private copy and the flag as they
// are.
void TwinReportTemplateTextLayoutModel::AssignTo(TMlrReportTemplateFontInfo& aFontInfo) const { aFontInfo.Assign(FEditedFontInfo); }

// These are suggestions, not a limit: SetSizeText also accepts a size such as 13.
QStringList TwinReportTemplateTextLayoutModel::FontSizes()
{
    QStringList sizes;
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        sizes << QString::number(size);
    return sizes;
}

// SetNumberingFormat stores the text it gets without comparing it with this list.
QStringList TwinReportTemplateTextLayoutModel::NumberingFormats()
{
    return {QString(),          QStringLiteral("n"),       QStringLiteral("r"),       QStringLiteral("R"),        QStringLiteral("a"),
            QStringLiteral("A"), QStringLiteral("n.n.n.n"), QStringLiteral("R.r n.a"), QStringLiteral("A) n.n-n/")};
}

// Spaces around the number are ignored and a sign is accepted: " 12 " gives 12 and "-3" gives -3.
// Empty text, "12.5", "12px" and numbers too large for an int give the fallback.
int TwinReportTemplateTextLayoutModel::NumberOr(const QString& aText, int aFallback)
{
    bool ok = false;
    const int value = aText.trimmed().toInt(&ok);
    return ok ? value : aFallback;
}

void TwinReportTemplateTextLayoutModel::SetFont(const QString& aName) { Set(FEditedFontInfo.Font, aName); }
void TwinReportTemplateTextLayoutModel::SetSizeText(const QString& aText) { Set(FEditedFontInfo.Size, NumberOr(aText, 10)); }
void TwinReportTemplateTextLayoutModel::SetBold(bool aValue) { Set(FEditedFontInfo.Bold, aValue); }
void TwinReportTemplateTextLayoutModel::SetItalic(bool aValue) { Set(FEditedFontInfo.Italic, aValue); }
void TwinReportTemplateTextLayoutModel::SetUnderline(bool aValue) { Set(FEditedFontInfo.Underline, aValue); }
void TwinReportTemplateTextLayoutModel::SetAlign(TMlrHorizontalAlignment aValue) { Set(FEditedFontInfo.Align, aValue); }
void TwinReportTemplateTextLayoutModel::SetColor(const TMlrReportColor& aValue) { Set(FEditedFontInfo.Color, aValue); }
void TwinReportTemplateTextLayoutModel::SetBackgroundColor(const TMlrReportColor& aValue) { Set(FEditedFontInfo.BackgroundColor, aValue); }
void TwinReportTemplateTextLayoutModel::SetPageBreakBefore(bool aValue) { Set(FEditedFontInfo.PageBreakBefore, aValue); }
void TwinReportTemplateTextLayoutModel::SetNumberingFormat(const QString& aValue) { Set(FEditedFontInfo.NumberingFormat, aValue); }
void TwinReportTemplateTextLayoutModel::SetShowPageNumber(bool aValue) { Set(FEditedFontInfo.ShowPageNumber, aValue); }
void TwinReportTemplateTextLayoutModel::SetLeaderChar(const QString& aValue) { Set(FEditedFontInfo.LeaderChar, aValue); }
void TwinReportTemplateTextLayoutModel::SetBorderTop(bool aValue) { Set(FEditedFontInfo.BorderTop, aValue); }
void TwinReportTemplateTextLayoutModel::SetBorderBottom(bool aValue) { Set(FEditedFontInfo.BorderBottom, aValue); }
void TwinReportTemplateTextLayoutModel::SetBorderLeft(bool aValue) { Set(FEditedFontInfo.BorderLeft, aValue); }
void TwinReportTemplateTextLayoutModel::SetBorderRight(bool aValue) { Set(FEditedFontInfo.BorderRight, aValue); }
void TwinReportTemplateTextLayoutModel::SetBorderColor(const TMlrReportColor& aValue) { Set(FEditedFontInfo.BorderColor, aValue); }

int& TwinReportTemplateTextLayoutModel::PixelField(TMlrReportPixelField aField)
{
    // In the order of TMlrReportPixelField.
    using F = TMlrReportTemplateFontInfo;
    // The enumerator's value is the index: BorderSize is 4 and picks the fifth entry. A new
    // enumerator needs its member at the same position here, or the fields after it are mixed up.
    static constexpr int F::*fields[] = {&F::IndentLeft,         &F::IndentRight,     &F::SpaceBefore,
                                         &F::SpaceAfter,         &F::BorderSize,      &F::BorderOffsetTop,
                                         &F::BorderOffsetBottom, &F::BorderOffsetLeft, &F::BorderOffsetRight};
    return FEditedFontInfo.*fields[static_cast<int>(aField)];
}

void TwinReportTemplateTextLayoutModel::SetPixelText(TMlrReportPixelField aField, const QString& aText)
{
    Set(PixelField(aField), NumberOr(aText, 0));
}

// PixelField is not const because it returns a writable reference for SetPixelText. Here the value
// is only read and returned as a copy, so the cast changes nothing in the model.
int TwinReportTemplateTextLayoutModel::Pixels(TMlrReportPixelField aField) const
{
    return const_cast<TwinReportTemplateTextLayoutModel*>(this)->PixelField(aField);
}

TMlrReportPreviewLine TwinReportTemplateTextLayoutModel::PreviewLine() const
{
    return ReportPreviewLine(FEditedFontInfo, QStringLiteral("Topic title preview"), FTextLayoutMode, 0);
}
