#pragma once
// The entries of the rich-text style tables: one text style (the look of a run), one
// paragraph style (the look of a block) and one list style (markers and indents per level).
// QtCore only, so that code which only stores or reads style sets needs no GUI library.
//
// Units: every length is in 96-dpi pixels; font sizes are in half-points (20 = 10 pt);
// colours are RGB values 0xRRGGBB, or no colour (std::nullopt, "transparent").
//
// Equality compares everything but the standard flag: two entries that look the same and
// refer to the same style templates with the same local changes are one entry, whether or
// not one of them is marked standard. That is what matching a wanted entry needs.
//
// Style templates give their values to the properties below (RichProp); an entry records
// which of its properties are local changes (set on the run or paragraph itself), and only
// those survive when a template is applied or changes.

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace mlr::richtext {

using RichColor = std::optional<quint32>;

// Kept in an entry but never compared (see above).
struct StandardFlag {
    bool value = false;
    bool operator==(const StandardFlag&) const { return true; }
};

// The properties a style template can define, text ones then paragraph ones.
enum class RichProp : int {
    FontFamily,
    FontSize,
    Bold,
    Italic,
    Underline,
    Strike,
    TextColor,
    TextBackColor,
    VShift,
    Hidden,
    Alignment,
    LeftIndent,
    RightIndent,
    FirstIndent,
    SpaceBefore,
    SpaceAfter,
    LineSpacing,
    ParaBackColor,
    Border,
    Tabs,
    KeepWithNext,
    KeepLinesTogether,
    OutlineLevel,
};
using RichProps = quint32;
constexpr RichProps PropBit(RichProp p) { return RichProps(1) << static_cast<int>(p); }
constexpr RichProps kTextProps = (PropBit(RichProp::Hidden) << 1) - 1;
constexpr RichProps kParaProps = ((PropBit(RichProp::OutlineLevel) << 1) - 1) & ~kTextProps;

enum class VShift { None, Subscript, Superscript };

struct TextStyle {
    QString fontFamily = QStringLiteral("Arial");
    int sizeHalfPoints = 20;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    RichColor textColor = 0x000000;
    RichColor backColor;
    VShift vshift = VShift::None;
    bool jump = false;      // a hyperlink run
    bool hidden = false;
    bool isProtected = false;
    int styleTemplateId = -1;     // the character (or both-kind) template of the run, -1 none
    int paraStyleTemplateId = -1; // the template of its paragraph, whose text values it takes
    RichProps localProps = 0;     // text properties set on the run itself
    StandardFlag standard;
    bool operator==(const TextStyle&) const = default;
};

enum class ParaAlignment { Left, Right, Center, Justify };
enum class BorderStyle { None, Single, Double, Dotted, Dashed };

struct ParaBorder {
    int width = 1;
    RichColor color = 0x000000;
    BorderStyle style = BorderStyle::None;
    int offsetLeft = 0, offsetTop = 0, offsetRight = 0, offsetBottom = 0;
    bool left = true, top = true, right = true, bottom = true;
    bool operator==(const ParaBorder&) const = default;
};

enum class TabAlignment { Left, Right, Center, Decimal };

struct TabStop {
    int position = 0;
    TabAlignment alignment = TabAlignment::Left;
    QString leader; // the character repeated up to the tab, empty for none
    bool operator==(const TabStop&) const = default;
};

struct ParaStyle {
    ParaAlignment alignment = ParaAlignment::Left;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineSpacingPercent = 100;
    RichColor backColor;
    ParaBorder border;
    std::vector<TabStop> tabs; // ordered by position
    bool keepWithNext = false;
    bool keepLinesTogether = false;
    int outlineLevel = 0; // 0 none, 1 to 9 a heading level
    int styleTemplateId = -1;
    RichProps localProps = 0; // paragraph properties set on the paragraph itself
    StandardFlag standard;
    bool operator==(const ParaStyle&) const = default;
};

enum class ListType { Bullet, Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman };

struct ListLevel {
    ListType type = ListType::Bullet;
    QString format;              // the marker text, "%d" standing for the level's counter
    QString markerFontFamily = QStringLiteral("Arial");
    int markerSizeHalfPoints = 20;
    int leftIndent = 24;   // of the text
    int markerIndent = 0;  // of the marker
    int firstIndent = 0;
    int start = 1;
    bool operator==(const ListLevel&) const = default;
};

struct ListStyle {
    std::vector<ListLevel> levels;
    bool numbered = false; // a numbered list rather than a bulleted one
    StandardFlag standard;
    bool operator==(const ListStyle&) const = default;
};

// The properties in which two entries differ (text properties for text styles, paragraph
// properties for paragraph styles).
RichProps DifferingProps(const TextStyle& a, const TextStyle& b);
RichProps DifferingProps(const ParaStyle& a, const ParaStyle& b);

// Copies the values of the given properties from one entry to another.
void CopyProps(TextStyle& to, const TextStyle& from, RichProps props);
void CopyProps(ParaStyle& to, const ParaStyle& from, RichProps props);

// The INI key of a property ("FontFamily", "Bold", ...) and the text form of its value in
// an entry; ReadProp returns false (and changes nothing) for a value that doesn't parse.
QString PropKey(RichProp p);
QString WriteProp(const TextStyle& s, const ParaStyle& p, RichProp prop);
bool ReadProp(TextStyle& s, ParaStyle& p, RichProp prop, const QString& text);
constexpr int kPropCount = static_cast<int>(RichProp::OutlineLevel) + 1;

} // namespace mlr::richtext
