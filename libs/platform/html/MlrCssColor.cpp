/*
 * Converts between CSS colour text and 0xRRGGBB numbers. Reading trims and lower-cases the value
 * once, then picks a form by its start: hexadecimal digits, an rgb or hsl call, or else a name
 * looked up in a sorted table. The helpers rely on that lower-casing and return an empty optional
 * for malformed input, which goes straight back to the caller. Both call forms share the number
 * reader and the rounding to a channel. Writing goes the other way, as digits or through the same
 * table.
 */
#include "libs/platform/html/MlrCssColor.h"

#include <QStringList>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>

namespace mlr {

namespace {

// One table row. The lookup by name needs the rows in qstricmp order, so a new colour must go in
// at its alphabetical place.
struct NamedColor {
    const char* name;
    quint32 rgb;
};

// The named colours of CSS, sorted by name without regard to case for a binary search;
// spelt as the colour pickers show them.
constexpr NamedColor kNamedColors[] = {
    {"AliceBlue", 0xf0f8ff}, {"AntiqueWhite", 0xfaebd7}, {"Aqua", 0x00ffff}, {"Aquamarine", 0x7fffd4},
    {"Azure", 0xf0ffff}, {"Beige", 0xf5f5dc}, {"Bisque", 0xffe4c4}, {"Black", 0x000000},
    {"BlanchedAlmond", 0xffebcd}, {"Blue", 0x0000ff}, {"BlueViolet", 0x8a2be2}, {"Brown", 0xa52a2a},
    {"BurlyWood", 0xdeb887}, {"CadetBlue", 0x5f9ea0}, {"Chartreuse", 0x7fff00}, {"Chocolate", 0xd2691e},
    {"Coral", 0xff7f50}, {"CornflowerBlue", 0x6495ed}, {"Cornsilk", 0xfff8dc}, {"Crimson", 0xdc143c},
    {"Cyan", 0x00ffff}, {"DarkBlue", 0x00008b}, {"DarkCyan", 0x008b8b}, {"DarkGoldenrod", 0xb8860b},
    {"DarkGray", 0xa9a9a9}, {"DarkGreen", 0x006400}, {"DarkGrey", 0xa9a9a9}, {"DarkKhaki", 0xbdb76b},
    {"DarkMagenta", 0x8b008b}, {"DarkOliveGreen", 0x556b2f}, {"DarkOrange", 0xff8c00}, {"DarkOrchid", 0x9932cc},
    {"DarkRed", 0x8b0000}, {"DarkSalmon", 0xe9967a}, {"DarkSeaGreen", 0x8fbc8f}, {"DarkSlateBlue", 0x483d8b},
    {"DarkSlateGray", 0x2f4f4f}, {"DarkSlateGrey", 0x2f4f4f}, {"DarkTurquoise", 0x00ced1}, {"DarkViolet", 0x9400d3},
    {"DeepPink", 0xff1493}, {"DeepSkyBlue", 0x00bfff}, {"DimGray", 0x696969}, {"DimGrey", 0x696969},
    {"DodgerBlue", 0x1e90ff}, {"Firebrick", 0xb22222}, {"FloralWhite", 0xfffaf0}, {"ForestGreen", 0x228b22},
    {"Fuchsia", 0xff00ff}, {"Gainsboro", 0xdcdcdc}, {"GhostWhite", 0xf8f8ff}, {"Gold", 0xffd700},
    {"Goldenrod", 0xdaa520}, {"Gray", 0x808080}, {"Green", 0x008000}, {"GreenYellow", 0xadff2f}, {"Grey", 0x808080},
    {"Honeydew", 0xf0fff0}, {"HotPink", 0xff69b4}, {"IndianRed", 0xcd5c5c}, {"Indigo", 0x4b0082},
    {"Ivory", 0xfffff0}, {"Khaki", 0xf0e68c}, {"Lavender", 0xe6e6fa}, {"LavenderBlush", 0xfff0f5},
    {"LawnGreen", 0x7cfc00}, {"LemonChiffon", 0xfffacd}, {"LightBlue", 0xadd8e6}, {"LightCoral", 0xf08080},
    {"LightCyan", 0xe0ffff}, {"LightGoldenrodYellow", 0xfafad2}, {"LightGray", 0xd3d3d3}, {"LightGreen", 0x90ee90},
    {"LightGrey", 0xd3d3d3}, {"LightPink", 0xffb6c1}, {"LightSalmon", 0xffa07a}, {"LightSeaGreen", 0x20b2aa},
    {"LightSkyBlue", 0x87cefa}, {"LightSlateGray", 0x778899}, {"LightSlateGrey", 0x778899},
    {"LightSteelBlue", 0xb0c4de}, {"LightYellow", 0xffffe0}, {"Lime", 0x00ff00}, {"LimeGreen", 0x32cd32},
    {"Linen", 0xfaf0e6}, {"Magenta", 0xff00ff}, {"Maroon", 0x800000}, {"MediumAquamarine", 0x66cdaa},
    {"MediumBlue", 0x0000cd}, {"MediumOrchid", 0xba55d3}, {"MediumPurple", 0x9370db}, {"MediumSeaGreen", 0x3cb371},
    {"MediumSlateBlue", 0x7b68ee}, {"MediumSpringGreen", 0x00fa9a}, {"MediumTurquoise", 0x48d1cc},
    {"MediumVioletRed", 0xc71585}, {"MidnightBlue", 0x191970}, {"MintCream", 0xf5fffa}, {"MistyRose", 0xffe4e1},
    {"Moccasin", 0xffe4b5}, {"NavajoWhite", 0xffdead}, {"Navy", 0x000080}, {"OldLace", 0xfdf5e6},
    {"Olive", 0x808000}, {"OliveDrab", 0x6b8e23}, {"Orange", 0xffa500}, {"OrangeRed", 0xff4500},
    {"Orchid", 0xda70d6}, {"PaleGoldenrod", 0xeee8aa}, {"PaleGreen", 0x98fb98}, {"PaleTurquoise", 0xafeeee},
    {"PaleVioletRed", 0xdb7093}, {"PapayaWhip", 0xffefd5}, {"PeachPuff", 0xffdab9}, {"Peru", 0xcd853f},
    {"Pink", 0xffc0cb}, {"Plum", 0xdda0dd}, {"PowderBlue", 0xb0e0e6}, {"Purple", 0x800080},
    {"RebeccaPurple", 0x663399}, {"Red", 0xff0000}, {"RosyBrown", 0xbc8f8f}, {"RoyalBlue", 0x4169e1},
    {"SaddleBrown", 0x8b4513}, {"Salmon", 0xfa8072}, {"SandyBrown", 0xf4a460}, {"SeaGreen", 0x2e8b57},
    {"Seashell", 0xfff5ee}, {"Sienna", 0xa0522d}, {"Silver", 0xc0c0c0}, {"SkyBlue", 0x87ceeb},
    {"SlateBlue", 0x6a5acd}, {"SlateGray", 0x708090}, {"SlateGrey", 0x708090}, {"Snow", 0xfffafa},
    {"SpringGreen", 0x00ff7f}, {"SteelBlue", 0x4682b4}, {"Tan", 0xd2b48c}, {"Teal", 0x008080}, {"Thistle", 0xd8bfd8},
    {"Tomato", 0xff6347}, {"Turquoise", 0x40e0d0}, {"Violet", 0xee82ee}, {"Wheat", 0xf5deb3}, {"White", 0xffffff},
    {"WhiteSmoke", 0xf5f5f5}, {"Yellow", 0xffff00}, {"YellowGreen", 0x9acd32},
};

std::optional<quint32> FromName(const QString& lower)
{
    const QByteArray key = lower.toLatin1();
    const auto* end = std::end(kNamedColors);
    // The search gives the first name not below the key, which needn't be equal: "blu" lands on
    // "Blue". Hence the comparison that follows; an empty key lands on the first row and fails
    // there.
    const auto* it = std::lower_bound(std::begin(kNamedColors), end, key,
                                      [](const NamedColor& c, const QByteArray& k) { return qstricmp(c.name, k.constData()) < 0; });
    if (it != end && qstricmp(it->name, key.constData()) == 0)
        return it->rgb;
    return std::nullopt;
}

// Nothing is masked here: each part must already lie in 0 to 255, or it would spill into its
// neighbour's bits.
quint32 Rgb(int r, int g, int b) { return (quint32(r) << 16) | (quint32(g) << 8) | quint32(b); }

// Clamping comes before rounding, so a huge value can't overflow the integer. Halves round up:
// 127.5 gives 128.
int Channel(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); }

std::optional<quint32> FromHex(const QString& digits)
{
    // The length is tested on the text because the number alone can't tell "000" from "000000".
    if (digits.size() != 3 && digits.size() != 6)
        return std::nullopt;
    bool ok = false;
    const uint v = digits.toUInt(&ok, 16);
    // toUInt accepts a sign and blanks; only digits count here.
    const bool allHex = std::all_of(digits.begin(), digits.end(), [](QChar c) { return std::isxdigit(c.toLatin1()) && c.unicode() < 128; });
    // "+12" has three characters and passes toUInt; the digit test is what turns it down.
    if (!ok || !allHex)
        return std::nullopt;
    if (digits.size() == 6)
        return v;
    // Multiplying by 17 (0x11) repeats a hexadecimal digit: "1af" gives 1, 10 and 15, then 0x11,
    // 0xAA and 0xFF, so 0x11AAFF.
    const int r = (v >> 8) & 0xF, g = (v >> 4) & 0xF, b = v & 0xF;
    return Rgb(r * 17, g * 17, b * 17);
}

// A plain decimal number ("12", "-4.5", ".5"), with or without a trailing "%".
struct Number {
    double value = 0;
    // The value stays as written, so "50%" is 50 with this flag set; the callers do the scaling.
    bool percent = false;
};

std::optional<Number> ReadNumber(QString text)
{
    text = text.trimmed();
    Number n;
    if (text.endsWith(QLatin1Char('%'))) {
        n.percent = true;
        // The text isn't trimmed again after this, so "50 %" keeps its blank and is refused by the
        // loop below.
        text.chop(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Only a sign, digits and one point: toDouble would take exponents, "inf" and "nan".
    int points = 0, digits = 0;
    // A sign counts only at index 0. An exponent's letter, an inner blank or a second sign ends
    // the reading with no number.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('.'))
            ++points;
        else if (c.isDigit() && c.unicode() < 128)
            ++digits;
        else if (!(i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))))
            return std::nullopt;
    }
    // Refuses "1.2.3" as well as texts without a digit, such as "-" or "."; "5." and ".5" pass.
    if (points > 1 || digits == 0)
        return std::nullopt;
    // The conversion needs no success flag, as the loop has already settled the form.
    n.value = text.toDouble();
    return n;
}

// The three arguments of "name(a, b, c)", none when the value isn't that call.
std::optional<QStringList> Arguments(const QString& lower, const QString& function)
{
    if (!lower.startsWith(function) || !lower.endsWith(QLatin1Char(')')))
        return std::nullopt;
    QString inner = lower.mid(function.size());
    // The bracket must follow the name directly. This is what keeps "rgba(1, 2, 3)" out, though it
    // starts with "rgb"; "rgb (1, 2, 3)" is refused too.
    if (!inner.startsWith(QLatin1Char('(')))
        return std::nullopt;
    // Drops both brackets: "(1,2,3)" has 7 characters, and the 5 from index 1 are "1,2,3".
    inner = inner.mid(1, inner.size() - 2);
    // Empty parts are kept, so "1,,3" still counts as three and is refused later by ReadNumber.
    // Arguments parted by blanks alone make a single part and fail here.
    const QStringList parts = inner.split(QLatin1Char(','));
    if (parts.size() != 3)
        return std::nullopt;
    return parts;
}

std::optional<quint32> FromRgb(const QStringList& parts)
{
    double c[3];
    // Unset until the first part is read; that part then decides the kind the other two must have.
    std::optional<bool> percent;
    for (int i = 0; i < 3; ++i) {
        const auto n = ReadNumber(parts[i]);
        // The three are all numbers or all percentages.
        if (!n || (percent && *percent != n->percent))
            return std::nullopt;
        percent = n->percent;
        // Percentages are scaled to 255 unrounded: 50% is 127.5 here and becomes 128 in Channel.
        c[i] = n->percent ? n->value * 255.0 / 100.0 : n->value;
    }
    return Rgb(Channel(c[0]), Channel(c[1]), Channel(c[2]));
}

// Gives one channel, from 0 to 1, for a hue h counted in turns; m1 is the channel's lowest value
// and m2 its highest. Over a turn it climbs from m1 to m2 in the first sixth, stays at m2 up to a
// half, falls back by two thirds and then rests at m1. The caller shifts h by a third at most, so
// a single wrap each way brings it into 0 to 1.
double HueToChannel(double m1, double m2, double h)
{
    if (h < 0)
        h += 1;
    if (h > 1)
        h -= 1;
    if (h * 6 < 1)
        return m1 + (m2 - m1) * h * 6;
    if (h * 2 < 1)
        return m2;
    if (h * 3 < 2)
        return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
    return m1;
}

// The hue is wrapped rather than clamped: the inner fmod can leave a negative rest, so a turn is
// added and the rest taken again. Thus -120 becomes 240 and 480 becomes 120. Saturation and
// lightness are clamped to 0 to 1.
std::optional<quint32> FromHsl(const QStringList& parts)
{
    // Only the unit "deg" is taken off; another unit leaves letters behind, which ReadNumber
    // refuses.
    QString hueText = parts[0].trimmed();
    if (hueText.endsWith(QLatin1String("deg")))
        hueText.chop(3);
    const auto hue = ReadNumber(hueText);
    const auto sat = ReadNumber(parts[1]);
    const auto light = ReadNumber(parts[2]);
    if (!hue || hue->percent || !sat || !sat->percent || !light || !light->percent)
        return std::nullopt;
    // The conversion of the CSS colour module.
    const double h = std::fmod(std::fmod(hue->value, 360.0) + 360.0, 360.0) / 360.0;
    const double s = std::clamp(sat->value / 100.0, 0.0, 1.0);
    const double l = std::clamp(light->value / 100.0, 0.0, 1.0);
    // For hsl(120, 100%, 25%), l is 0.25 and s is 1, so m2 is 0.5 and m1 is 0. Green gets 0.5 *
    // 255 = 127.5, rounded to 128, and the others 0: 0x008000. With s at 0, m1 and m2 both equal
    // l, which gives a grey whatever the hue.
    const double m2 = l <= 0.5 ? l * (s + 1) : l + s - l * s;
    const double m1 = l * 2 - m2;
    return Rgb(Channel(HueToChannel(m1, m2, h + 1.0 / 3) * 255), Channel(HueToChannel(m1, m2, h) * 255),
               Channel(HueToChannel(m1, m2, h - 1.0 / 3) * 255));
}

} // namespace

std::optional<quint32> ReadCssColor(const QString& value)
{
    const QString lower = value.trimmed().toLower();
    if (lower.startsWith(QLatin1Char('#')))
        return FromHex(lower.mid(1));
    // Once the text has the shape of a call, the result is final: bad arguments give no colour and
    // the name table isn't tried.
    if (const auto args = Arguments(lower, QStringLiteral("rgb")))
        return FromRgb(*args);
    if (const auto args = Arguments(lower, QStringLiteral("hsl")))
        return FromHsl(*args);
    return FromName(lower);
}

QString CssColorText(quint32 rgb)
{
    // The mask drops bits above the lowest 24, so the text can't outgrow six digits; the padding
    // keeps leading zeros, so 0xff gives "#0000ff".
    return QLatin1Char('#') + QStringLiteral("%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// Scans the whole table, as it is sorted by name and not by value. The number is compared
// unmasked, so one with bits set above the lowest 24 finds no name.
QString CssColorName(quint32 rgb)
{
    // The table is in alphabetical order: the first match is the first name.
    for (const NamedColor& c : kNamedColors)
        if (c.rgb == rgb)
            return QString::fromLatin1(c.name);
    return QString();
}

} // namespace mlr
