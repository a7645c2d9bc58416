/*
 * Describes each style property once, in two constant tables, and does all comparing, copying,
 * writing and reading of properties through them. The public functions pick the text or paragraph
 * table by the property's number, or loop over a whole table with a bit mask. Text conversion is
 * left to the overloaded Encode and Decode pairs, chosen by field type. Each Decode builds its
 * result aside and assigns it only on success, so a bad value leaves the entry as it was.
 */
#include "libs/platform/richtext/RichStyleEntries.h"

#include <QStringList>
#include <array>
#include <climits>
#include <type_traits>

namespace mlr::richtext {

namespace {

// Value codecs of the INI form, one per field type.
QString Encode(int v) { return QString::number(v); }
// The number is parsed into a separate variable because a failed toInt yields 0, which would
// otherwise overwrite the caller's value.
bool Decode(const QString& t, int& v)
{
    bool ok = false;
    const int n = t.toInt(&ok);
    if (ok)
        v = n;
    return ok;
}

QString Encode(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }
// Other spellings such as "yes" or "2" are refused rather than taken as false.
bool Decode(const QString& t, bool& v)
{
    if (t == u"1" || t.compare(u"true", Qt::CaseInsensitive) == 0)
        v = true;
    else if (t == u"0" || t.compare(u"false", Qt::CaseInsensitive) == 0)
        v = false;
    else
        return false;
    return true;
}

QString Encode(const QString& v) { return v; }
bool Decode(const QString& t, QString& v)
{
    v = t;
    return true;
}

QString Encode(const RichColor& v)
{
    if (!v)
        return QStringLiteral("none");
    // Six digits with leading zeros, since reading insists on that length: 0x0000FF becomes
    // "#0000ff".
    return QStringLiteral("#%1").arg(*v & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}
bool Decode(const QString& t, RichColor& v)
{
    if (t.compare(u"none", Qt::CaseInsensitive) == 0) {
        v.reset();
        return true;
    }
    // The length check leaves room for no more than six hex digits, so the value can't exceed
    // 0xFFFFFF.
    if (t.size() != 7 || !t.startsWith(QLatin1Char('#')))
        return false;
    bool ok = false;
    const uint rgb = t.mid(1).toUInt(&ok, 16);
    if (ok)
        v = rgb;
    return ok;
}

// How many values each enum read from text has; a number beyond reads as not parsed, as
// the derived formats index tables by these values.
template <class E>
constexpr int kEnumCount = 0;
// These counts have to grow with their enums. A new last enumerator would still be written as its
// number, but reading it back would fail until the count is raised.
template <>
constexpr int kEnumCount<VShift> = 3;
template <>
constexpr int kEnumCount<ParaAlignment> = 4;
template <>
constexpr int kEnumCount<BorderStyle> = 5;
template <>
constexpr int kEnumCount<TabAlignment> = 4;

template <class E>
    requires std::is_enum_v<E>
QString Encode(E v)
{
    return QString::number(static_cast<int>(v));
}
template <class E>
    requires std::is_enum_v<E>
bool Decode(const QString& t, E& v)
{
    int n = 0;
    // An enum type without its own count keeps 0 and stops the build here instead of having every
    // value refused at run time.
    static_assert(kEnumCount<E> > 0);
    // For VShift, with a count of 3, "2" reads as Superscript and "3" is refused.
    if (!Decode(t, n) || n < 0 || n >= kEnumCount<E>)
        return false;
    v = static_cast<E>(n);
    return true;
}

// "width,colour,style,left,top,right,bottom offsets,sides" with the sides as four 0/1
// digits in the order left, top, right, bottom.
QString Encode(const ParaBorder& b)
{
    const QString sides = Encode(b.left) + Encode(b.top) + Encode(b.right) + Encode(b.bottom);
    // A default border gives "1,#000000,0,0,0,0,0,1111". None of the parts contains a comma, so
    // splitting on commas gets exactly these eight back.
    return QStringList{Encode(b.width),        Encode(b.color),       Encode(b.style),
                       Encode(b.offsetLeft),   Encode(b.offsetTop),   Encode(b.offsetRight),
                       Encode(b.offsetBottom), sides}
        .join(QLatin1Char(','));
}
bool Decode(const QString& t, ParaBorder& v)
{
    const QStringList f = t.split(QLatin1Char(','));
    ParaBorder b;
    // Checked before any part is indexed, as the lines below use f[0] to f[7] without further
    // tests.
    if (f.size() != 8 || f[7].size() != 4)
        return false;
    bool ok = Decode(f[0], b.width) && Decode(f[1], b.color) && Decode(f[2], b.style) &&
              Decode(f[3], b.offsetLeft) && Decode(f[4], b.offsetTop) && Decode(f[5], b.offsetRight) &&
              Decode(f[6], b.offsetBottom);
    // Must list the sides in the order in which Encode joins their digits.
    bool* sides[] = {&b.left, &b.top, &b.right, &b.bottom};
    // Each side is read from a single character, so only "0" and "1" can pass here, not the longer
    // words the bool codec accepts.
    for (int i = 0; i < 4 && ok; ++i)
        ok = Decode(f[7].mid(i, 1), *sides[i]);
    if (ok)
        v = b;
    return ok;
}

// "position:alignment:leader" per tab, joined with ";", the leader as its code point (0 none).
QString Encode(const std::vector<TabStop>& tabs)
{
    QStringList parts;
    // The header template's tabs, centred at 312 and right-aligned at 624 without leaders, become
    // "312:2:0;624:1:0". Only the first code point of a leader is written.
    for (const TabStop& t : tabs)
        parts << QStringLiteral("%1:%2:%3")
                     .arg(t.position)
                     .arg(static_cast<int>(t.alignment))
                     .arg(t.leader.isEmpty() ? 0u : t.leader.toUcs4().value(0));
    return parts.join(QLatin1Char(';'));
}
bool Decode(const QString& t, std::vector<TabStop>& v)
{
    std::vector<TabStop> tabs;
    // Skipping empty parts makes an empty text read as no tabs, which is how an empty list is
    // written.
    for (const QString& item : t.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = item.split(QLatin1Char(':'));
        TabStop tab;
        int leader = 0;
        // One bad tab refuses the whole list; the tabs read so far are in a local list and are
        // dropped.
        if (f.size() != 3 || !Decode(f[0], tab.position) || !Decode(f[1], tab.alignment) || !Decode(f[2], leader) ||
            leader < 0)
            return false;
        if (leader > 0) {
            const char32_t c = static_cast<char32_t>(leader);
            tab.leader = QString::fromUcs4(&c, 1);
        }
        tabs.push_back(tab);
    }
    v = std::move(tabs);
    return true;
}

// One property of an entry type S: its field, compared, copied and written through one
// description so that the lists below are the only place naming the fields.
template <class S>
struct PropField {
    RichProp prop;
    const char16_t* key;
    // Compares this one field, so differences elsewhere in the entry don't count.
    bool (*same)(const S&, const S&);
    void (*copy)(S&, const S&);
    QString (*write)(const S&);
    // Returns false and leaves the entry alone if the text doesn't parse or is out of range.
    bool (*read)(S&, const QString&);
};

// Integer fields may limit what a style file can give them (a size of 0 or an outline
// level of 12 would reach the formats).
template <class S, auto M, int Min = INT_MIN, int Max = INT_MAX>
constexpr PropField<S> Field(RichProp prop, const char16_t* key)
{
    // The field is a template argument, so the lambdas capture nothing and convert to plain
    // function pointers; that is what lets the tables be constexpr.
    return {prop,
            key,
            [](const S& a, const S& b) { return a.*M == b.*M; },
            [](S& to, const S& from) { to.*M = from.*M; },
            [](const S& s) { return Encode(s.*M); },
            [](S& s, const QString& t) {
                auto value = s.*M;
                if (!Decode(t, value))
                    return false;
                // The range applies to int fields alone. A FontSize of "0" decodes well but is
                // below 1, so it is refused before the entry is written.
                if constexpr (std::is_same_v<decltype(value), int>)
                    if (value < Min || value > Max)
                        return false;
                s.*M = value;
                return true;
            }};
}

using T = TextStyle;
using P = ParaStyle;
// A new text property needs its row at the same position as in RichProp. FontSize accepts 1 to
// 3276 half-points, which is 0.5 to 1638 pt.
constexpr std::array<PropField<T>, 10> kTextFields{
    Field<T, &T::fontFamily>(RichProp::FontFamily, u"FontFamily"),
    Field<T, &T::sizeHalfPoints, 1, 3276>(RichProp::FontSize, u"FontSize"),
    Field<T, &T::bold>(RichProp::Bold, u"Bold"),
    Field<T, &T::italic>(RichProp::Italic, u"Italic"),
    Field<T, &T::underline>(RichProp::Underline, u"Underline"),
    Field<T, &T::strike>(RichProp::Strike, u"Strike"),
    Field<T, &T::textColor>(RichProp::TextColor, u"TextColor"),
    Field<T, &T::backColor>(RichProp::TextBackColor, u"TextBackColor"),
    Field<T, &T::vshift>(RichProp::VShift, u"VShift"),
    Field<T, &T::hidden>(RichProp::Hidden, u"Hidden"),
};
// Indents have no lower limit and may be negative, while spacing before and after starts at 0.
constexpr std::array<PropField<P>, 13> kParaFields{
    Field<P, &P::alignment>(RichProp::Alignment, u"Alignment"),
    Field<P, &P::leftIndent>(RichProp::LeftIndent, u"LeftIndent"),
    Field<P, &P::rightIndent>(RichProp::RightIndent, u"RightIndent"),
    Field<P, &P::firstIndent>(RichProp::FirstIndent, u"FirstIndent"),
    Field<P, &P::spaceBefore, 0>(RichProp::SpaceBefore, u"SpaceBefore"),
    Field<P, &P::spaceAfter, 0>(RichProp::SpaceAfter, u"SpaceAfter"),
    Field<P, &P::lineSpacingPercent, 1, 10000>(RichProp::LineSpacing, u"LineSpacing"),
    Field<P, &P::backColor>(RichProp::ParaBackColor, u"ParaBackColor"),
    Field<P, &P::border>(RichProp::Border, u"Border"),
    Field<P, &P::tabs>(RichProp::Tabs, u"Tabs"),
    Field<P, &P::keepWithNext>(RichProp::KeepWithNext, u"KeepWithNext"),
    Field<P, &P::keepLinesTogether>(RichProp::KeepLinesTogether, u"KeepLinesTogether"),
    Field<P, &P::outlineLevel, 0, 9>(RichProp::OutlineLevel, u"OutlineLevel"),
};

// The lists are indexed by property.
template <class S, size_t N>
constexpr bool InPropertyOrder(const std::array<PropField<S>, N>& fields, size_t first)
{
    for (size_t i = 0; i < N; ++i)
        if (static_cast<size_t>(fields[i].prop) != first + i)
            return false;
    return true;
}
static_assert(kTextFields.size() + kParaFields.size() == kPropCount);
// Lookups index the tables directly, so a row out of order would silently read another property's
// field; this turns that into a build error.
static_assert(InPropertyOrder(kTextFields, 0) && InPropertyOrder(kParaFields, kTextFields.size()));

bool IsTextProp(RichProp p) { return (PropBit(p) & kTextProps) != 0; }
const PropField<T>& TextField(RichProp p) { return kTextFields[static_cast<size_t>(p)]; }
// Paragraph properties start at 10, the size of the text table: Alignment (10) is row 0 and Border
// (18) is row 8. Call it only for a property that IsTextProp refuses, or the subtraction wraps
// round.
const PropField<P>& ParaField(RichProp p) { return kParaFields[static_cast<size_t>(p) - kTextFields.size()]; }

template <class S, size_t N>
RichProps Differing(const std::array<PropField<S>, N>& fields, const S& a, const S& b)
{
    // Two text styles that differ in bold and italic give bits 2 and 3, so 12. Fields that aren't
    // properties, such as jump or the template ids, never show up in the result.
    RichProps result = 0;
    for (const auto& f : fields)
        if (!f.same(a, b))
            result |= PropBit(f.prop);
    return result;
}

template <class S, size_t N>
void Copy(const std::array<PropField<S>, N>& fields, S& to, const S& from, RichProps props)
{
    // Bits of the other entry kind match no row and are ignored. The local-change mask and
    // template ids aren't copied either, so the target keeps its own.
    for (const auto& f : fields)
        if (props & PropBit(f.prop))
            f.copy(to, from);
}

} // namespace

RichProps DifferingProps(const TextStyle& a, const TextStyle& b) { return Differing(kTextFields, a, b); }
RichProps DifferingProps(const ParaStyle& a, const ParaStyle& b) { return Differing(kParaFields, a, b); }
void CopyProps(TextStyle& to, const TextStyle& from, RichProps props) { Copy(kTextFields, to, from, props); }
void CopyProps(ParaStyle& to, const ParaStyle& from, RichProps props) { Copy(kParaFields, to, from, props); }

QString PropKey(RichProp p)
{
    return QString::fromUtf16(IsTextProp(p) ? TextField(p).key : ParaField(p).key);
}

QString WriteProp(const TextStyle& s, const ParaStyle& p, RichProp prop)
{
    // Both entries are passed so that callers can loop over all properties without sorting them by
    // kind; only the matching one is read.
    return IsTextProp(prop) ? TextField(prop).write(s) : ParaField(prop).write(p);
}

bool ReadProp(TextStyle& s, ParaStyle& p, RichProp prop, const QString& text)
{
    return IsTextProp(prop) ? TextField(prop).read(s, text) : ParaField(prop).read(p, text);
}

} // namespace mlr::richtext
