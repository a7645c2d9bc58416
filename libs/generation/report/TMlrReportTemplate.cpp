/*
 * Loads, saves, checks and copies a report template: an INI file with settings for fonts, page and
 * part flags, and separate part files beside it for the cover, headers and footers.
 * TMlrReportTemplate resets its members and lets them read their own sections through
 * SectionReader, where an absent or unusable value leaves the default in place. Saving runs the
 * same way through SectionWriter, and the INI file itself goes to disk last. The page info derives
 * pixel sizes and rectangles from its settings after each load, reset or copy. The font infos are
 * finally applied to fonts or to the styles of the rich text document.
 */
#include "libs/generation/report/TMlrReportTemplate.h"

#include "libs/core/MlrStringRes.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrTables.h"
#include "libs/platform/html/MlrCssColor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLocale>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

using mlr::richtext::PropBit;
using mlr::richtext::RichProp;

namespace {

const QString kConfig = QStringLiteral("config");
const QString kHeadersAndFooters = QStringLiteral("HeadersAndFooters");
// Gives the sections level1 to level9 and toclevel1 to toclevel9.
constexpr int kLevelCount = 9;

// Typed values of one section, each read with the current value as its default.
class SectionReader {
public:
    // Holds the INI file by reference, so the reader must not outlive it.
    SectionReader(const mlr::ini::IniFile& ini, const QString& section) : m_ini(ini), m_section(section) {}

    // Tells a missing key from an empty one, which matters for texts and colours: an empty value
    // there is a setting of its own.
    bool HasValue(const QString& key) const { return m_ini.HasKey(m_section, key); }
    QString Raw(const QString& key) const { return m_ini.Value(m_section, key); }

    // A key that is present but empty overwrites v with an empty text; only a missing key keeps
    // the default.
    void Read(const QString& key, QString& v) const
    {
        if (HasValue(key))
            v = Raw(key);
    }
    // Text that is no whole decimal number, such as "12.5" or "12px", leaves v unchanged.
    void Read(const QString& key, int& v) const
    {
        bool ok = false;
        const int read = Raw(key).toInt(&ok, 10);
        if (ok)
            v = read;
    }
    // Booleans are stored as numbers: 0 is false and another number true. The word "true" is no
    // number, so it leaves v unchanged.
    void Read(const QString& key, bool& v) const
    {
        bool ok = false;
        const int read = Raw(key).toInt(&ok, 10);
        if (ok)
            v = read != 0;
    }
    // "." or "," as the decimal separator, whatever the machine's locale: a template made
    // on a machine with the other one keeps its margins.
    void Read(const QString& key, double& v) const
    {
        // "12,5" and "12.5" both give 12.5. With a thousands separator, "1.234,5" turns into
        // "1.234.5", which is no number, and the default stays.
        QString text = Raw(key);
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double read = QLocale::c().toDouble(text, &ok);
        // The conversion also accepts "inf" and "nan"; such a value would spread through the whole
        // page calculation.
        if (ok && std::isfinite(read))
            v = read;
    }
    // An empty value is no colour; one that is no CSS colour keeps the default.
    void Read(const QString& key, TMlrReportColor& v) const
    {
        if (!HasValue(key))
            return;
        const QString text = Raw(key).trimmed();
        if (text.isEmpty()) {
            v.reset();
            return;
        }
        if (const auto read = mlr::ReadCssColor(text))
            v = *read;
    }

private:
    const mlr::ini::IniFile& m_ini;
    QString m_section;
};

// The counterpart of SectionReader, with a text form for each type that the reader takes back. It
// changes only the INI object in memory; the file changes when that object is saved.
class SectionWriter {
public:
    SectionWriter(mlr::ini::IniFile& ini, const QString& section) : m_ini(ini), m_section(section) {}

    void Write(const QString& key, const QString& v) const { m_ini.SetValue(m_section, key, v); }
    // Without this overload a char pointer would go to the bool one, as C++ prefers that built-in
    // conversion to making a QString, and an alignment would be written as "1".
    void Write(const QString& key, const char* v) const { Write(key, QString::fromLatin1(v)); }
    void Write(const QString& key, int v) const { Write(key, QString::number(v)); }
    void Write(const QString& key, bool v) const { Write(key, QString::fromLatin1(v ? "1" : "0")); }
    // "." whatever the locale; as few digits as give the value back.
    void Write(const QString& key, double v) const { Write(key, QLocale::c().toString(v, 'g', QLocale::FloatingPointShortest)); }
    // No colour is written as an empty value, which the reader turns back into no colour. Leaving
    // the key out would bring back the default instead.
    void Write(const QString& key, const TMlrReportColor& v) const { Write(key, v ? mlr::CssColorText(*v) : QString()); }

private:
    mlr::ini::IniFile& m_ini;
    QString m_section;
};

// The words of the alignments, compared exactly when read.
const char* const kAlignWords[] = {"left", "right", "center", "justify"};

// The position of the word is the value of the enum, so kAlignWords must keep the enum's order;
// SaveToIni uses the same array the other way round. An unknown word, or one in other letter case
// such as "Right", gives left.
TMlrHorizontalAlignment AlignFromWord(const QString& word)
{
    // The bound is the length of kAlignWords and must grow with it.
    for (int i = 0; i < 4; ++i)
        if (word == QLatin1String(kAlignWords[i]))
            return static_cast<TMlrHorizontalAlignment>(i);
    return TMlrHorizontalAlignment::hhaLeft;
}

// A missing part is normal and gives empty bytes. One that exists but can't be opened throws, so
// it isn't mistaken for an empty part and saved back as such.
QByteArray ReadPart(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    QFile f(path);
    // A folder opens on Linux and reads as nothing: it is no part document.
    if (info.isDir() || !f.open(QIODevice::ReadOnly))
        throw mlr::EFileError(QStringLiteral("The template part \"%1\" can't be read: %2").arg(path, f.errorString()));
    return f.readAll();
}

// A temporary file renamed into place: a failed write leaves the old part whole.
void WritePart(const QString& folder, const QString& name, const QByteArray& bytes)
{
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        throw mlr::EFileError(QStringLiteral("The template folder \"%1\" can't be made").arg(folder));
    // Joined without a separator: the folder must end in a slash, as Folder() returns it.
    const QString path = folder + name;
    QSaveFile f(path);
    // The conditions run from left to right and stop at the first failure, so commit replaces the
    // old part only after all the bytes were written. Empty bytes are a valid part and leave an
    // empty file.
    if (QFileInfo(path).isDir() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw mlr::EFileError(QStringLiteral("The template part \"%1\" can't be written: %2").arg(path, f.errorString()));
}

} // namespace

// Gives the folder of the INI file with a slash at its end, so callers can append a file name. A
// root folder has its slash already and doesn't get a second one.
QString TMlrReportIniFile::Folder() const
{
    const QString dir = QFileInfo(FileName).absolutePath();
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// ---- TMlrReportTemplateFontInfo ----

// The members' initial values are the defaults.
TMlrReportTemplateFontInfo::TMlrReportTemplateFontInfo(const QString& anItemName) : ItemName(anItemName) {}

// A new object replaces the old one, which also puts back the style numbers
// ApplyToTextAndParaStyle stored. ItemName is handed over because it names the INI section.
void TMlrReportTemplateFontInfo::Reset() { *this = TMlrReportTemplateFontInfo(ItemName); }

// Starts from the defaults, so a key missing from the file gives the default and not the value of
// a template loaded before. With no INI file the defaults are the result.
void TMlrReportTemplateFontInfo::LoadFromIni(const TMlrReportIniFile* anIniFile)
{
    Reset();
    if (!anIniFile)
        return;
    const SectionReader r(*anIniFile, ItemName);
    // The check is needed because AlignFromWord answers left for an empty word too; without it a
    // missing key would override the default.
    if (r.HasValue(QStringLiteral("Align")))
        Align = AlignFromWord(r.Raw(QStringLiteral("Align")));
    r.Read(QStringLiteral("BackgroundColor"), BackgroundColor);
    r.Read(QStringLiteral("Bold"), Bold);
    r.Read(QStringLiteral("BorderBottom"), BorderBottom);
    r.Read(QStringLiteral("BorderColor"), BorderColor);
    r.Read(QStringLiteral("BorderLeft"), BorderLeft);
    r.Read(QStringLiteral("BorderOffsetBottom"), BorderOffsetBottom);
    r.Read(QStringLiteral("BorderOffsetLeft"), BorderOffsetLeft);
    r.Read(QStringLiteral("BorderOffsetRight"), BorderOffsetRight);
    r.Read(QStringLiteral("BorderOffsetTop"), BorderOffsetTop);
    r.Read(QStringLiteral("BorderRight"), BorderRight);
    r.Read(QStringLiteral("BorderSize"), BorderSize);
    r.Read(QStringLiteral("BorderTop"), BorderTop);
    r.Read(QStringLiteral("Color"), Color);
    r.Read(QStringLiteral("Font"), Font);
    r.Read(QStringLiteral("Italic"), Italic);
    // Templates written before the keys took their documented names keep their layout; a
    // template that has both keys takes the documented one.
    r.Read(QStringLiteral("IndentLeft"), IndentLeft);
    // The later read wins: IndentLeft=20 with LeftIndent=30 gives 30, and IndentLeft=20 alone
    // gives 20. The two reads must keep this order, as must the two for the leader character
    // below.
    r.Read(QStringLiteral("LeftIndent"), IndentLeft);
    r.Read(QStringLiteral("LeaderChar"), LeaderChar);
    r.Read(QStringLiteral("PageLeaderCharacter"), LeaderChar);
    r.Read(QStringLiteral("NumberingFormat"), NumberingFormat);
    r.Read(QStringLiteral("PageBreakBefore"), PageBreakBefore);
    r.Read(QStringLiteral("RightIndent"), IndentRight);
    r.Read(QStringLiteral("ShowPageNumber"), ShowPageNumber);
    r.Read(QStringLiteral("Size"), Size);
    r.Read(QStringLiteral("SpaceAfter"), SpaceAfter);
    r.Read(QStringLiteral("SpaceBefore"), SpaceBefore);
    r.Read(QStringLiteral("Underline"), Underline);
}

// Writes the section under the key names LoadFromIni reads; a new setting has to be added to both
// methods.
void TMlrReportTemplateFontInfo::SaveToIni(TMlrReportIniFile* anIniFile) const
{
    if (!anIniFile)
        return;
    const SectionWriter w(*anIniFile, ItemName);
    w.Write(QStringLiteral("Align"), kAlignWords[static_cast<int>(Align)]);
    w.Write(QStringLiteral("BackgroundColor"), BackgroundColor);
    w.Write(QStringLiteral("Bold"), Bold);
    w.Write(QStringLiteral("BorderBottom"), BorderBottom);
    w.Write(QStringLiteral("BorderColor"), BorderColor);
    w.Write(QStringLiteral("BorderLeft"), BorderLeft);
    w.Write(QStringLiteral("BorderOffsetBottom"), BorderOffsetBottom);
    w.Write(QStringLiteral("BorderOffsetLeft"), BorderOffsetLeft);
    w.Write(QStringLiteral("BorderOffsetRight"), BorderOffsetRight);
    w.Write(QStringLiteral("BorderOffsetTop"), BorderOffsetTop);
    w.Write(QStringLiteral("BorderRight"), BorderRight);
    w.Write(QStringLiteral("BorderSize"), BorderSize);
    w.Write(QStringLiteral("BorderTop"), BorderTop);
    w.Write(QStringLiteral("Color"), Color);
    w.Write(QStringLiteral("Font"), Font);
    w.Write(QStringLiteral("Italic"), Italic);
    // The former names go, so the file holds one value of each.
    anIniFile->RemoveKey(ItemName, QStringLiteral("IndentLeft"));
    anIniFile->RemoveKey(ItemName, QStringLiteral("LeaderChar"));
    w.Write(QStringLiteral("LeftIndent"), IndentLeft);
    w.Write(QStringLiteral("PageLeaderCharacter"), LeaderChar);
    w.Write(QStringLiteral("NumberingFormat"), NumberingFormat);
    w.Write(QStringLiteral("PageBreakBefore"), PageBreakBefore);
    w.Write(QStringLiteral("RightIndent"), IndentRight);
    w.Write(QStringLiteral("ShowPageNumber"), ShowPageNumber);
    w.Write(QStringLiteral("Size"), Size);
    w.Write(QStringLiteral("SpaceAfter"), SpaceAfter);
    w.Write(QStringLiteral("SpaceBefore"), SpaceBefore);
    w.Write(QStringLiteral("Underline"), Underline);
}

// Sets each of these attributes whether on or off, so nothing of the font's earlier look in them
// remains.
void TMlrReportTemplateFontInfo::ApplyToFont(QFont& aFont) const
{
    aFont.setFamily(Font);
    // Qt takes only point sizes above 0, so a size of 0 or less from the template becomes 1.
    aFont.setPointSize(std::max(1, Size));
    aFont.setBold(Bold);
    aFont.setItalic(Italic);
    aFont.setUnderline(Underline);
    // The template has no strike-out setting; one left in the font passed in would otherwise stay.
    aFont.setStrikeOut(false);
}

// Copies the entry into the document's styles and remembers their numbers. Either pointer may be
// null: that half is skipped and its stored number stays as it was.
void TMlrReportTemplateFontInfo::ApplyToTextAndParaStyle(mlr::richtext::TextStyle* aTextStyle, int aTextStyleNo,
                                                         mlr::richtext::ParaStyle* aParaStyle, int aParaStyleNo, bool isJump,
                                                         int anOutlineLevel)
{
    // What is set here is the entry's own (a local change): a change of the document's
    // style templates keeps it.
    if (aTextStyle) {
        TextStyleNo = aTextStyleNo;
        auto& t = *aTextStyle;
        // The style counts in half points, so a Size of 11 becomes 22.
        t.sizeHalfPoints = Size * 2;
        t.textColor = Color;
        t.localProps |= PropBit(RichProp::FontSize) | PropBit(RichProp::TextColor);
        // An empty "Font=" keeps the document's font: no run is written with a nameless one.
        if (!Font.trimmed().isEmpty()) {
            t.fontFamily = Font.trimmed();
            t.localProps |= PropBit(RichProp::FontFamily);
        }
        // Bold, italic and underline are only switched on here. When a flag is off, the style
        // keeps its own value and the property isn't marked as local.
        if (Bold) {
            t.bold = true;
            t.localProps |= PropBit(RichProp::Bold);
        }
        if (Italic) {
            t.italic = true;
            t.localProps |= PropBit(RichProp::Italic);
        }
        if (Underline) {
            t.underline = true;
            t.localProps |= PropBit(RichProp::Underline);
        }
        if (isJump)
            t.jump = true;
    }
    if (aParaStyle) {
        ParaStyleNo = aParaStyleNo;
        auto& p = *aParaStyle;
        // A level of 0 or less leaves the style's outline level untouched and unmarked.
        if (anOutlineLevel > 0) {
            p.outlineLevel = anOutlineLevel;
            p.localProps |= PropBit(RichProp::OutlineLevel);
        }
        p.backColor = BackgroundColor;
        // The line style is fixed; the four side flags below choose which sides get a border.
        p.border.style = mlr::richtext::BorderStyle::Single;
        p.border.color = BorderColor;
        p.border.width = BorderSize;
        p.border.left = BorderLeft;
        p.border.top = BorderTop;
        p.border.right = BorderRight;
        p.border.bottom = BorderBottom;
        p.border.offsetLeft = BorderOffsetLeft;
        p.border.offsetTop = BorderOffsetTop;
        p.border.offsetRight = BorderOffsetRight;
        p.border.offsetBottom = BorderOffsetBottom;
        p.spaceBefore = SpaceBefore;
        p.spaceAfter = SpaceAfter;
        // Converted by number, so both alignment enums must have the same order.
        p.alignment = static_cast<mlr::richtext::ParaAlignment>(static_cast<int>(Align));
        p.leftIndent = IndentLeft;
        p.rightIndent = IndentRight;
        // Unlike the text flags, these are marked whatever their value: a spacing of 0 or no
        // background counts as the entry's own setting too.
        p.localProps |= PropBit(RichProp::ParaBackColor) | PropBit(RichProp::Border) | PropBit(RichProp::SpaceBefore)
            | PropBit(RichProp::SpaceAfter) | PropBit(RichProp::Alignment) | PropBit(RichProp::LeftIndent)
            | PropBit(RichProp::RightIndent);
    }
}

// Copies the whole object, ItemName included, so the copy then loads from and saves to the
// source's INI section.
void TMlrReportTemplateFontInfo::Assign(const TMlrReportTemplateFontInfo& Source)
{
    if (&Source != this)
        *this = Source;
}

// Takes only what a QFont knows; colours, borders, spacing and ItemName stay.
void TMlrReportTemplateFontInfo::Assign(const QFont& Source)
{
    Font = Source.family();
    // A font whose size was set in pixels reports -1 points; the former Size is then kept.
    if (Source.pointSize() > 0)
        Size = Source.pointSize();
    Bold = Source.bold();
    Italic = Source.italic();
    Underline = Source.underline();
}

// ---- TMlrReportTemplateFontInfoList ----

void TMlrReportTemplateFontInfoList::Reset(int aNumberOfLevels, const QString& anItemNamePrefix)
{
    // Frees the old entries, so references handed out by GetFontInfoForItem end here.
    FItems.clear();
    // Names count from 1 while positions count from 0: the entry at index 0 is "level1" for the
    // prefix "level".
    for (int i = 1; i <= aNumberOfLevels; ++i)
        FItems.push_back(std::make_unique<TMlrReportTemplateFontInfo>(anItemNamePrefix + QString::number(i)));
}

// Reads only the entries that exist, so Reset must have made them first. Without an INI file they
// keep their values.
void TMlrReportTemplateFontInfoList::LoadFromIni(const TMlrReportIniFile* anIniFile)
{
    if (!anIniFile)
        return;
    for (const auto& item : FItems)
        item->LoadFromIni(anIniFile);
}

void TMlrReportTemplateFontInfoList::SaveToIni(TMlrReportIniFile* anIniFile) const
{
    if (!anIniFile)
        return;
    for (const auto& item : FItems)
        item->SaveToIni(anIniFile);
}

// The index counts from 0 and is moved into range: with nine entries, 12 gives the last one (index
// 8) and -3 the first. The reference allows changes, though the method is const, and holds until
// the list is reset or assigned to.
TMlrReportTemplateFontInfo& TMlrReportTemplateFontInfoList::GetFontInfoForItem(int anItemIndex) const
{
    // An empty list has no nearest entry, and the upper bound of the clamp would be -1, below the
    // lower one.
    if (FItems.empty())
        throw mlr::Exception(QStringLiteral("No font info in the list"));
    const int last = static_cast<int>(FItems.size()) - 1;
    return *FItems[static_cast<size_t>(std::clamp(anItemIndex, 0, last))];
}

// Makes new entries, so the two lists can be changed separately afterwards. The check for
// self-assignment is vital: clearing first would empty the source as well.
void TMlrReportTemplateFontInfoList::Assign(const TMlrReportTemplateFontInfoList& Source)
{
    if (&Source == this)
        return;
    FItems.clear();
    for (const auto& item : Source.FItems)
        FItems.push_back(std::make_unique<TMlrReportTemplateFontInfo>(*item));
}

// ---- TMlrReportTemplatePageInfo ----

TMlrReportTemplatePageInfo::TMlrReportTemplatePageInfo() { Reset(); }

// Distances are in pixels. The paper width and height can be 0 because A4 takes its size from the
// paper table.
void TMlrReportTemplatePageInfo::Reset()
{
    FFooterFromBottom = 40;
    FHeaderFromTop = 40;
    FLandscape = false;
    FMarginBottom = 80;
    FMarginLeft = 80;
    FMarginRight = 80;
    FMarginTop = 80;
    FPaperHeight = 0;
    FPaperSize = QStringLiteral("A4");
    FPaperWidth = 0;
    Recalculate();
}

// The settings start from the defaults, and the derived values are computed once all of them are
// read, also when there is no INI file.
void TMlrReportTemplatePageInfo::LoadFromIni(const TMlrReportIniFile* anIniFile)
{
    Reset();
    if (anIniFile) {
        const SectionReader r(*anIniFile, kConfig);
        r.Read(QStringLiteral("FooterFromBottom"), FFooterFromBottom);
        r.Read(QStringLiteral("HeaderFromTop"), FHeaderFromTop);
        r.Read(QStringLiteral("Landscape"), FLandscape);
        r.Read(QStringLiteral("MarginBottom"), FMarginBottom);
        r.Read(QStringLiteral("MarginLeft"), FMarginLeft);
        r.Read(QStringLiteral("MarginRight"), FMarginRight);
        r.Read(QStringLiteral("MarginTop"), FMarginTop);
        r.Read(QStringLiteral("PageSize"), FPaperSize);
        r.Read(QStringLiteral("PageWidth"), FPaperWidth);
        r.Read(QStringLiteral("PageHeight"), FPaperHeight);
    }
    Recalculate();
}

// Saves only the settings; the calculated values are left out, since loading derives them again.
void TMlrReportTemplatePageInfo::SaveToIni(TMlrReportIniFile* anIniFile) const
{
    if (!anIniFile)
        return;
    const SectionWriter w(*anIniFile, kConfig);
    w.Write(QStringLiteral("FooterFromBottom"), FFooterFromBottom);
    w.Write(QStringLiteral("HeaderFromTop"), FHeaderFromTop);
    w.Write(QStringLiteral("Landscape"), FLandscape);
    w.Write(QStringLiteral("MarginBottom"), FMarginBottom);
    w.Write(QStringLiteral("MarginLeft"), FMarginLeft);
    w.Write(QStringLiteral("MarginRight"), FMarginRight);
    w.Write(QStringLiteral("MarginTop"), FMarginTop);
    w.Write(QStringLiteral("PageSize"), FPaperSize);
    w.Write(QStringLiteral("PageWidth"), FPaperWidth);
    w.Write(QStringLiteral("PageHeight"), FPaperHeight);
}

void TMlrReportTemplatePageInfo::Assign(const TMlrReportTemplatePageInfo& Source)
{
    if (&Source != this)
        *this = Source;
    Recalculate();
}

// Derives the pixel sizes, the text area and the header and footer rectangles from the settings. A
// method that changes a setting must call it afterwards, or the calculated values still describe
// the old page.
void TMlrReportTemplatePageInfo::Recalculate()
{
    double width = FPaperWidth;
    double height = FPaperHeight;
    // A known paper name takes its size from the table, and PageWidth and PageHeight are ignored.
    // "Custom" or an unknown name uses those two.
    const auto size = mlr::PaperSizeFromName(FPaperSize);
    if (size && *size != mlr::TMlrPaperSize::Custom) {
        const auto& row = mlr::PaperSizeTable[static_cast<int>(*size)];
        width = row.Width;
        height = row.Height;
    }
    // Inches to points to pixels: at 4/3 pixels to a point, a width of 8 inches is 576 points or
    // 768 pixels.
    FCalculatedWidth = width * 72 * mlr::ScreenPixelsPerPoint;
    FCalculatedHeight = height * 72 * mlr::ScreenPixelsPerPoint;
    // Swapped before the margins are taken off, so the left margin is at the left of the turned
    // page.
    if (FLandscape)
        std::swap(FCalculatedWidth, FCalculatedHeight);

    FCalculatedDocLeft = FMarginLeft;
    FCalculatedDocRight = FCalculatedWidth - FMarginRight;
    FCalculatedDocTop = FMarginTop;
    FCalculatedDocBottom = FCalculatedHeight - FMarginBottom;

    FCalculatedDocLeftRounded = qRound(FCalculatedDocLeft);
    FCalculatedDocTopRounded = qRound(FCalculatedDocTop);
    // Rounded from the exact difference, not from the rounded edges, so rounded left plus width
    // can differ by a pixel from the rounded right edge.
    FCalculatedDocWidthRounded = qRound(FCalculatedDocRight - FCalculatedDocLeft);
    FCalculatedDocHeightRounded = qRound(FCalculatedDocBottom - FCalculatedDocTop);

    const int left = FCalculatedDocLeftRounded;
    const int areaWidth = FCalculatedDocWidthRounded;
    // The header reaches from here down to the text area. By default it starts at 40 and the text
    // at 80, which leaves 40 pixels. A HeaderFromTop of 100 with a top margin of 80 is held at 80,
    // so the height becomes 0 and not negative.
    const int headerTop = std::min(qRound(FHeaderFromTop), qRound(FCalculatedDocTop));
    FCalculatedHeaderRectRounded = QRect(left, headerTop, areaWidth, FCalculatedDocTopRounded - headerTop);
    // The mirror of the header: the footer starts at the lower of the two edges, so it never
    // begins inside the text area. With the defaults on a page 1000 high, max(960, 920) gives 960
    // and a height of 40.
    const int footerTop = std::max(qRound(FCalculatedHeight - FFooterFromBottom), qRound(FCalculatedDocBottom));
    FCalculatedFooterRectRounded = QRect(left, footerTop, areaWidth, qRound(FCalculatedHeight) - footerTop);
}

// ---- TMlrReportTemplateCover ----

namespace {
const QString kCoverFile = QStringLiteral("cover.mlc");
}

// Without an INI file the present cover stays; this differs from the headers and footers, which
// are reset first.
void TMlrReportTemplateCover::LoadFromIni(const TMlrReportIniFile* anIniFile)
{
    if (!anIniFile)
        return;
    // Emptied before the read, so if ReadPart throws, the cover of an earlier template doesn't
    // remain.
    FCoverRVF.clear();
    FCoverRVF = ReadPart(anIniFile->Folder() + kCoverFile);
}

// An empty cover is written too, as an empty file, so that an old cover in the folder doesn't come
// back on the next load.
void TMlrReportTemplateCover::SaveToIni(TMlrReportIniFile* anIniFile) const
{
    if (anIniFile)
        WritePart(anIniFile->Folder(), kCoverFile, FCoverRVF);
}

// ---- TMlrReportTemplateHeadersFootersInfo ----

void TMlrReportTemplateHeadersFootersInfo::Reset()
{
    // FBaseName is left alone: it says which files and keys this object uses and isn't part of the
    // template's content.
    FDefaultRVF.clear();
    FEvenPagesRVF.clear();
    FFirstPageRVF.clear();
    // With both flags on, a template that lacks the keys shows its default part on all pages.
    FEvenPagesSameAsDefault = true;
    FFirstPageSameAsDefault = true;
}

// Puts the case in place of "%s": a base name "x_%s" with "even" gives "x_even.mlc". The
// replacement works on a copy, since QString::replace changes the text it is called on.
QString TMlrReportTemplateHeadersFootersInfo::PartFileName(const QString& aCase) const
{
    return QString(FBaseName).replace(QLatin1String("%s"), aCase) + QStringLiteral(".mlc");
}

// Reads all three parts whatever the flags say, so an even or first part that is switched off is
// still there when the template is saved again.
void TMlrReportTemplateHeadersFootersInfo::LoadFromIni(const TMlrReportIniFile* anIniFile)
{
    Reset();
    if (!anIniFile)
        return;
    const QString folder = anIniFile->Folder();
    FDefaultRVF = ReadPart(folder + PartFileName(QStringLiteral("default")));
    FEvenPagesRVF = ReadPart(folder + PartFileName(QStringLiteral("even")));
    FFirstPageRVF = ReadPart(folder + PartFileName(QStringLiteral("first")));
    const SectionReader r(*anIniFile, kHeadersAndFooters);
    // The flag's key comes from the same pattern as the file names, so headers and footers can
    // share one section without clashing as long as their base names differ.
    r.Read(QString(FBaseName).replace(QLatin1String("%s"), QLatin1String("EvenAsDefault")), FEvenPagesSameAsDefault);
    r.Read(QString(FBaseName).replace(QLatin1String("%s"), QLatin1String("FirstAsDefault")), FFirstPageSameAsDefault);
}

// The part files reach the disk at once, the two flags only the INI object; they are stored when
// the caller saves that.
void TMlrReportTemplateHeadersFootersInfo::SaveToIni(TMlrReportIniFile* anIniFile) const
{
    if (!anIniFile)
        return;
    const QString folder = anIniFile->Folder();
    WritePart(folder, PartFileName(QStringLiteral("default")), FDefaultRVF);
    WritePart(folder, PartFileName(QStringLiteral("even")), FEvenPagesRVF);
    WritePart(folder, PartFileName(QStringLiteral("first")), FFirstPageRVF);
    const SectionWriter w(*anIniFile, kHeadersAndFooters);
    w.Write(QString(FBaseName).replace(QLatin1String("%s"), QLatin1String("EvenAsDefault")), FEvenPagesSameAsDefault);
    w.Write(QString(FBaseName).replace(QLatin1String("%s"), QLatin1String("FirstAsDefault")), FFirstPageSameAsDefault);
}

// FBaseName is not copied, so the target goes on using its own files and keys.
void TMlrReportTemplateHeadersFootersInfo::Assign(const TMlrReportTemplateHeadersFootersInfo& Source)
{
    FDefaultRVF = Source.FDefaultRVF;
    FEvenPagesRVF = Source.FEvenPagesRVF;
    FFirstPageRVF = Source.FFirstPageRVF;
    FEvenPagesSameAsDefault = Source.FEvenPagesSameAsDefault;
    FFirstPageSameAsDefault = Source.FFirstPageSameAsDefault;
}

// ---- TMlrReportTemplate ----

TMlrReportTemplate::TMlrReportTemplate() { Reset(); }

void TMlrReportTemplate::Reset()
{
    FPageInfo.Reset();
    FCover.Reset();
    FHeadersInfo.Reset();
    FFootersInfo.Reset();
    // Builds the entries the lists read into later. The prefix and number are also the section
    // names in the INI file, so changing either one cuts off existing templates.
    FFontForLevels.Reset(kLevelCount, QStringLiteral("level"));
    FFontForTocLevels.Reset(kLevelCount, QStringLiteral("toclevel"));
}

// A path that is no file isn't an error: the template is left with its defaults.
void TMlrReportTemplate::LoadFromIniFile(const QString& anIniFilePath)
{
    Reset();
    if (!QFileInfo(anIniFilePath).isFile())
        return;
    // The path also tells Folder() where the part files lie.
    TMlrReportIniFile ini(anIniFilePath);
    ini.LoadFromFile(anIniFilePath);
    // A part that exists but can't be read throws out of this method, and the members after it
    // keep their defaults.
    FCover.LoadFromIni(&ini);
    FFontForLevels.LoadFromIni(&ini);
    FFontForTocLevels.LoadFromIni(&ini);
    FHeadersInfo.LoadFromIni(&ini);
    FFootersInfo.LoadFromIni(&ini);
    FPageInfo.LoadFromIni(&ini);
}

// Only reports: each value outside its limits gives one message, and nothing is corrected. An
// empty list means none was found.
QStringList TMlrReportTemplate::OutOfRange() const
{
    QStringList out;
    // Both limits are allowed values. A Size of 0 in level3 gives: the value 0 of "Size" in
    // [level3] is out of range (1 to 1638).
    const auto range = [&out](const QString& section, const char* key, double value, double low, double high) {
        if (value < low || value > high)
            out << QStringLiteral("the value %1 of \"%2\" in [%3] is out of range (%4 to %5)")
                       .arg(value)
                       .arg(QLatin1String(key), section)
                       .arg(low)
                       .arg(high);
    };
    // Word's own limit on a font size, in points.
    constexpr double kLargestFont = 1638;
    for (const TMlrReportTemplateFontInfoList* list : {&FFontForLevels, &FFontForTocLevels})
        for (const auto& info : list->Items())
            range(info->ItemName, "Size", info->Size, 1, kLargestFont);
    // A custom page in inches, up to the largest a PDF page may be (200 inches).
    const auto size = mlr::PaperSizeFromName(FPageInfo.PaperSize());
    // The same condition as in Recalculate: width and height count only without a known paper
    // name. A custom page whose size was never set has 0 for both and gives two messages.
    if (!size || *size == mlr::TMlrPaperSize::Custom) {
        range(kConfig, "PageWidth", FPageInfo.PaperWidth(), 0.1, 200);
        range(kConfig, "PageHeight", FPageInfo.PaperHeight(), 0.1, 200);
    }
    return out;
}

// Saves only over an existing INI file; for another path it returns without writing anything.
void TMlrReportTemplate::SaveToIniFile(const QString& anIniFilePath) const
{
    if (!QFileInfo(anIniFilePath).isFile())
        return;
    TMlrReportIniFile ini(anIniFilePath);
    // The present content is loaded first, so sections and keys the template doesn't use survive
    // the save.
    ini.LoadFromFile(anIniFilePath);
    FCover.SaveToIni(&ini);
    FFontForLevels.SaveToIni(&ini);
    FFontForTocLevels.SaveToIni(&ini);
    FHeadersInfo.SaveToIni(&ini);
    FFootersInfo.SaveToIni(&ini);
    FPageInfo.SaveToIni(&ini);
    // Comes last, so if writing a part throws, the INI file on disk stays as it was, though parts
    // written before that are already replaced.
    ini.SaveToFile(anIniFilePath);
}

void TMlrReportTemplate::Assign(const TMlrReportTemplate& Source)
{
    // Without this check the Reset below would wipe the source before it is copied.
    if (&Source == this)
        return;
    Reset();
    FCover.Assign(Source.FCover);
    FFontForLevels.Assign(Source.FFontForLevels);
    FFontForTocLevels.Assign(Source.FFontForTocLevels);
    FHeadersInfo.Assign(Source.FHeadersInfo);
    FFootersInfo.Assign(Source.FFootersInfo);
    FPageInfo.Assign(Source.FPageInfo);
}
