#pragma once
// What the text layout dialog does, without widgets: a private copy of one level's layout
// (FEditedFontInfo) that the dialog's controls change and that goes back to the caller's
// level only when the dialog closes with OK; the mode decides which groups are shown and
// whether the preview has a page number.
//
// Typed numbers fall back instead of failing: a size that is not a whole number is 10,
// a pixel value that is not one is 0.
#include "libs/generation/report/TMlrReportTemplate.h"
#include "gui/generation/TMlrReportPreviewLine.h"

#include <QStringList>

// The pixel boxes of the dialog (the model keeps a table in this order).
enum class TMlrReportPixelField {
    IndentLeft,
    IndentRight,
    SpaceBefore,
    SpaceAfter,
    BorderSize,
    BorderOffsetTop,
    BorderOffsetBottom,
    BorderOffsetLeft,
    BorderOffsetRight,
};

class TwinReportTemplateTextLayoutModel {
public:
    TwinReportTemplateTextLayoutModel();

    // Resets the private copy, assigns the level to it and keeps the mode.
    void Begin(const TMlrReportTemplateFontInfo& aFontInfo, TTextLayoutMode aMode);
    // The private copy back to the caller's level (on OK).
    void AssignTo(TMlrReportTemplateFontInfo& aFontInfo) const;

    TMlrReportTemplateFontInfo& FontInfo() { return FEditedFontInfo; }
    const TMlrReportTemplateFontInfo& FontInfo() const { return FEditedFontInfo; }
    TTextLayoutMode Mode() const { return FTextLayoutMode; }
    bool Modified() const { return FModified; }
    // "Alignment :" and "Page break before" are for titles, the page-number group for
    // table-of-contents lines.
    bool ShowsTitleControls() const { return FTextLayoutMode == TTextLayoutMode::tlmTitle; }
    bool ShowsPageNumberGroup() const { return FTextLayoutMode == TTextLayoutMode::tlmToc; }

    static QStringList FontSizes();
    static QStringList NumberingFormats();
    // The whole number of a text, or the fallback.
    static int NumberOr(const QString& aText, int aFallback);

    void SetFont(const QString& aName);
    void SetSizeText(const QString& aText);
    void SetBold(bool aValue);
    void SetItalic(bool aValue);
    void SetUnderline(bool aValue);
    void SetAlign(TMlrHorizontalAlignment aValue);
    void SetColor(const TMlrReportColor& aValue);
    void SetBackgroundColor(const TMlrReportColor& aValue);
    void SetPixelText(TMlrReportPixelField aField, const QString& aText);
    int Pixels(TMlrReportPixelField aField) const;
    void SetPageBreakBefore(bool aValue);
    void SetNumberingFormat(const QString& aValue);
    void SetShowPageNumber(bool aValue);
    void SetLeaderChar(const QString& aValue);
    void SetBorderTop(bool aValue);
    void SetBorderBottom(bool aValue);
    void SetBorderLeft(bool aValue);
    void SetBorderRight(bool aValue);
    void SetBorderColor(const TMlrReportColor& aValue);

    // The preview's one paragraph: the sample, then "Topic title preview".
    TMlrReportPreviewLine PreviewLine() const;

private:
    int& PixelField(TMlrReportPixelField aField);
    template <class T>
    void Set(T& aField, const T& aValue)
    {
        if (aField == aValue)
            return;
        aField = aValue;
        FModified = true;
    }

    TMlrReportTemplateFontInfo FEditedFontInfo;
    TTextLayoutMode FTextLayoutMode = TTextLayoutMode::tlmToc;
    bool FModified = false;
};
