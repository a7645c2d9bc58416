#pragma once
// The report template of the PDF and Word outputs: a template folder whose "template.info"
// describes the page (section "config"), the headings of topic levels 1 to 9 ("level1" ...
// "level9"), the table-of-contents lines ("toclevel1" ... "toclevel9") and which headers
// and footers the first and even pages use ("HeadersAndFooters"), and whose part documents
// hold the cover, headers and footers:
//   cover.mlc, header-default.mlc, header-first.mlc, header-even.mlc,
//   footer-default.mlc, footer-first.mlc, footer-even.mlc
// The generators load it, the template editor edits it and writes it back.
//
// Stored forms: booleans "1"/"0" (any other integer reads as true when not 0), integers in
// decimal, floating-point numbers with "." (read with "." or ","), colours as CSS colour
// values (mlr::ReadCssColor) written "#rrggbb", no colour as an empty value. A value that
// doesn't read keeps the key's default. Part documents are the native stream of the
// rich-text layer, kept as opaque bytes: they are never parsed here, so a document the
// layer can't read (an old format) is written back as it came.
//
// Page geometry is in pixels of the screen resolution (mlr::ScreenPixelsPerPoint): paper
// inches x 72 x pixels per point; margins and header/footer distances are pixels already.

#include "libs/platform/ini/MlrIniFile.h"
#include "libs/platform/richtext/RichStyleEntries.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QFont;

// A colour of a template; none (no background, no border colour) is std::nullopt.
using TMlrReportColor = mlr::richtext::RichColor;

enum class TMlrHorizontalAlignment { hhaLeft, hhaRight, hhaCenter, hhaJustify };

// An in-memory "template.info" that knows where it lies: the part documents are next to it.
class TMlrReportIniFile : public mlr::ini::IniFile {
public:
    explicit TMlrReportIniFile(QString aFileName) : FileName(std::move(aFileName)) {}
    // The folder of the file, with a trailing "/".
    QString Folder() const;
    QString FileName;
};

// The text and paragraph layout of one heading level or table-of-contents level, stored
// under its section (ItemName).
class TMlrReportTemplateFontInfo {
public:
    explicit TMlrReportTemplateFontInfo(const QString& anItemName);

    void Reset();
    // Reset, then every key of the section (nothing more without an INI file).
    void LoadFromIni(const TMlrReportIniFile* anIniFile);
    // Every key of the section, in the stored order.
    void SaveToIni(TMlrReportIniFile* anIniFile) const;

    // Colour, family and size; bold, italic and underline exactly as set.
    void ApplyToFont(QFont& aFont) const;
    // Gives the layout to a text style and a paragraph style of the rich-text layer; either
    // may be null. The numbers are those the entries have (or get) in their tables, kept in
    // TextStyleNo and ParaStyleNo. The outline level is set only when above 0.
    void ApplyToTextAndParaStyle(mlr::richtext::TextStyle* aTextStyle, int aTextStyleNo, mlr::richtext::ParaStyle* aParaStyle,
                                 int aParaStyleNo, bool isJump, int anOutlineLevel);

    // Every field, the section name and the style numbers included.
    void Assign(const TMlrReportTemplateFontInfo& Source);
    // Colour, family, size, bold, italic and underline of a font.
    void Assign(const QFont& Source);

    TMlrHorizontalAlignment Align = TMlrHorizontalAlignment::hhaLeft;
    TMlrReportColor BackgroundColor;
    bool Bold = false;
    bool BorderBottom = false;
    TMlrReportColor BorderColor;
    bool BorderLeft = false;
    int BorderOffsetBottom = 2;
    int BorderOffsetLeft = 2;
    int BorderOffsetRight = 2;
    int BorderOffsetTop = 2;
    bool BorderRight = false;
    int BorderSize = 1;
    bool BorderTop = false;
    TMlrReportColor Color = 0x000000;
    QString Font = QStringLiteral("Arial");
    int IndentLeft = 0;
    int IndentRight = 0;
    bool Italic = false;
    QString ItemName;
    QString LeaderChar = QStringLiteral(".");
    QString NumberingFormat;
    bool PageBreakBefore = false;
    int ParaStyleNo = -1; // not stored: set while a document is generated
    bool ShowPageNumber = true;
    int Size = 12; // points
    int SpaceAfter = 0;
    int SpaceBefore = 0;
    int TextStyleNo = -1; // not stored
    bool Underline = false;
};

class TMlrReportTemplateFontInfoList {
public:
    // Empties the list and adds aNumberOfLevels font infos named the prefix and 1, 2, ...
    void Reset(int aNumberOfLevels, const QString& anItemNamePrefix);
    void LoadFromIni(const TMlrReportIniFile* anIniFile);
    void SaveToIni(TMlrReportIniFile* anIniFile) const;
    // The font info at the index clamped into the list; raises mlr::Exception
    // "No font info in the list" when the list is empty.
    TMlrReportTemplateFontInfo& GetFontInfoForItem(int anItemIndex) const;
    void Assign(const TMlrReportTemplateFontInfoList& Source);

    const std::vector<std::unique_ptr<TMlrReportTemplateFontInfo>>& Items() const { return FItems; }

private:
    std::vector<std::unique_ptr<TMlrReportTemplateFontInfo>> FItems;
};

// The page (section "config"). Every setter that changes a stored value recalculates, so
// the calculated geometry always matches the stored values.
class TMlrReportTemplatePageInfo {
public:
    TMlrReportTemplatePageInfo();

    void Reset();
    void LoadFromIni(const TMlrReportIniFile* anIniFile);
    void SaveToIni(TMlrReportIniFile* anIniFile) const;
    void Assign(const TMlrReportTemplatePageInfo& Source);
    void Recalculate();

    double FooterFromBottom() const { return FFooterFromBottom; }
    double HeaderFromTop() const { return FHeaderFromTop; }
    bool Landscape() const { return FLandscape; }
    double MarginBottom() const { return FMarginBottom; }
    double MarginLeft() const { return FMarginLeft; }
    double MarginRight() const { return FMarginRight; }
    double MarginTop() const { return FMarginTop; }
    double PaperHeight() const { return FPaperHeight; }
    QString PaperSize() const { return FPaperSize; }
    double PaperWidth() const { return FPaperWidth; }
    void SetFooterFromBottom(double v) { Store(FFooterFromBottom, v); }
    void SetHeaderFromTop(double v) { Store(FHeaderFromTop, v); }
    void SetLandscape(bool v) { Store(FLandscape, v); }
    void SetMarginBottom(double v) { Store(FMarginBottom, v); }
    void SetMarginLeft(double v) { Store(FMarginLeft, v); }
    void SetMarginRight(double v) { Store(FMarginRight, v); }
    void SetMarginTop(double v) { Store(FMarginTop, v); }
    void SetPaperHeight(double v) { Store(FPaperHeight, v); }
    void SetPaperSize(const QString& v) { Store(FPaperSize, v); }
    void SetPaperWidth(double v) { Store(FPaperWidth, v); }

    // In pixels.
    double CalculatedDocBottom() const { return FCalculatedDocBottom; }
    int CalculatedDocHeightRounded() const { return FCalculatedDocHeightRounded; }
    double CalculatedDocLeft() const { return FCalculatedDocLeft; }
    int CalculatedDocLeftRounded() const { return FCalculatedDocLeftRounded; }
    double CalculatedDocRight() const { return FCalculatedDocRight; }
    double CalculatedDocTop() const { return FCalculatedDocTop; }
    int CalculatedDocTopRounded() const { return FCalculatedDocTopRounded; }
    int CalculatedDocWidthRounded() const { return FCalculatedDocWidthRounded; }
    // Left, top, right and bottom edges as computed (QRect's right() and bottom() are one
    // less than these: use QRect::left() + width(), top() + height()).
    QRect CalculatedFooterRectRounded() const { return FCalculatedFooterRectRounded; }
    QRect CalculatedHeaderRectRounded() const { return FCalculatedHeaderRectRounded; }
    double CalculatedHeight() const { return FCalculatedHeight; }
    double CalculatedWidth() const { return FCalculatedWidth; }

private:
    template <class T>
    void Store(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Recalculate();
    }

    double FFooterFromBottom = 40;
    double FHeaderFromTop = 40;
    bool FLandscape = false;
    double FMarginBottom = 80;
    double FMarginLeft = 80;
    double FMarginRight = 80;
    double FMarginTop = 80;
    double FPaperHeight = 0;
    QString FPaperSize = QStringLiteral("A4");
    double FPaperWidth = 0;

    double FCalculatedDocBottom = 0;
    int FCalculatedDocHeightRounded = 0;
    double FCalculatedDocLeft = 0;
    int FCalculatedDocLeftRounded = 0;
    double FCalculatedDocRight = 0;
    double FCalculatedDocTop = 0;
    int FCalculatedDocTopRounded = 0;
    int FCalculatedDocWidthRounded = 0;
    QRect FCalculatedFooterRectRounded;
    QRect FCalculatedHeaderRectRounded;
    double FCalculatedHeight = 0;
    double FCalculatedWidth = 0;
};

class TMlrReportTemplateCover {
public:
    void Reset() { FCoverRVF.clear(); }
    // "cover.mlc" of the INI file's folder when it exists.
    void LoadFromIni(const TMlrReportIniFile* anIniFile);
    // Writes "cover.mlc", empty or not, creating the folder when needed.
    void SaveToIni(TMlrReportIniFile* anIniFile) const;
    void Assign(const TMlrReportTemplateCover& Source) { FCoverRVF = Source.FCoverRVF; }

    QByteArray& CoverRVF() { return FCoverRVF; }
    const QByteArray& CoverRVF() const { return FCoverRVF; }

private:
    QByteArray FCoverRVF;
};

// The headers (base name "header-%s") or the footers ("footer-%s").
class TMlrReportTemplateHeadersFootersInfo {
public:
    explicit TMlrReportTemplateHeadersFootersInfo(const QString& aBaseName) : FBaseName(aBaseName) {}

    void Reset();
    void LoadFromIni(const TMlrReportIniFile* anIniFile);
    // Writes the three part documents (empty ones too) and the two keys.
    void SaveToIni(TMlrReportIniFile* anIniFile) const;
    void Assign(const TMlrReportTemplateHeadersFootersInfo& Source);

    QString BaseName() const { return FBaseName; }
    QByteArray& DefaultRVF() { return FDefaultRVF; }
    QByteArray& EvenPagesRVF() { return FEvenPagesRVF; }
    QByteArray& FirstPageRVF() { return FFirstPageRVF; }
    const QByteArray& DefaultRVF() const { return FDefaultRVF; }
    const QByteArray& EvenPagesRVF() const { return FEvenPagesRVF; }
    const QByteArray& FirstPageRVF() const { return FFirstPageRVF; }
    bool EvenPagesSameAsDefault() const { return FEvenPagesSameAsDefault; }
    bool FirstPageSameAsDefault() const { return FFirstPageSameAsDefault; }
    void SetEvenPagesSameAsDefault(bool v) { FEvenPagesSameAsDefault = v; }
    void SetFirstPageSameAsDefault(bool v) { FFirstPageSameAsDefault = v; }

    // "header-default.mlc" and the like: the base name filled with the case.
    QString PartFileName(const QString& aCase) const;

private:
    QString FBaseName;
    QByteArray FDefaultRVF;
    QByteArray FEvenPagesRVF;
    bool FEvenPagesSameAsDefault = true;
    QByteArray FFirstPageRVF;
    bool FFirstPageSameAsDefault = true;
};

class TMlrReportTemplate {
public:
    TMlrReportTemplate();

    void Reset();
    // Reset; then, when the file exists, every part from it and its folder. A missing file
    // leaves the defaults and loads no part document.
    void LoadFromIniFile(const QString& anIniFilePath);
    // Only when the file exists (this model never makes a "template.info"): every part, in
    // the order of loading, into the file's text and folder; other sections and keys stay.
    void SaveToIniFile(const QString& anIniFilePath) const;
    void Assign(const TMlrReportTemplate& Source);
    // The values no document can be made with (a font size below 1 point, a custom page
    // of no size or larger than any format's), each naming its section, key and value;
    // empty when every value can be used.
    QStringList OutOfRange() const;

    TMlrReportTemplateCover& Cover() { return FCover; }
    TMlrReportTemplateFontInfoList& FontForLevels() { return FFontForLevels; }
    TMlrReportTemplateFontInfoList& FontForTocLevels() { return FFontForTocLevels; }
    TMlrReportTemplateHeadersFootersInfo& FootersInfo() { return FFootersInfo; }
    TMlrReportTemplateHeadersFootersInfo& HeadersInfo() { return FHeadersInfo; }
    TMlrReportTemplatePageInfo& PageInfo() { return FPageInfo; }
    const TMlrReportTemplateCover& Cover() const { return FCover; }
    const TMlrReportTemplateFontInfoList& FontForLevels() const { return FFontForLevels; }
    const TMlrReportTemplateFontInfoList& FontForTocLevels() const { return FFontForTocLevels; }
    const TMlrReportTemplateHeadersFootersInfo& FootersInfo() const { return FFootersInfo; }
    const TMlrReportTemplateHeadersFootersInfo& HeadersInfo() const { return FHeadersInfo; }
    const TMlrReportTemplatePageInfo& PageInfo() const { return FPageInfo; }

private:
    TMlrReportTemplateCover FCover;
    TMlrReportTemplateFontInfoList FFontForLevels;
    TMlrReportTemplateFontInfoList FFontForTocLevels;
    TMlrReportTemplateHeadersFootersInfo FFootersInfo{QStringLiteral("footer-%s")};
    TMlrReportTemplateHeadersFootersInfo FHeadersInfo{QStringLiteral("header-%s")};
    TMlrReportTemplatePageInfo FPageInfo;
};
