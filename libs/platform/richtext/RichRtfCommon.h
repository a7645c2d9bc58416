#pragma once
// What the RTF writer and reader share: units and the text form of RTF. Internal to
// libs/platform/richtext.

#include <QByteArray>
#include <QString>

namespace mlr::richtext::rtf {

// Lengths are kept in 96-dpi pixels; RTF counts twips (1440 an inch).
constexpr int kTwipsPerPixel = 15;
// The header a placeable WMF file has before the metafile that RTF holds.
constexpr int kPlaceableWmfHeader = 22;

inline QByteArray HexByte(int value)
{
    static const char kHex[] = "0123456789abcdef";
    return QByteArray("\\'") + kHex[(value >> 4) & 0xF] + kHex[value & 0xF];
}

// Text as RTF: ASCII as it is (the three special characters escaped), tabs, line breaks and
// no-break spaces as their control words, everything else as \uN with "?" for readers
// that don't know \u (\uc1). Other control characters are dropped.
inline QByteArray Escape(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u == 0x2028 || u == u'\n') {
            out += "\\line ";
        } else if (u == 0x00A0) {
            out += "\\~";
        } else if (u < 0x20) {
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(static_cast<short>(u)) + "?";
        }
    }
    return out;
}

inline QByteArray FontFamilyWord(const QString& family)
{
    const QString f = family.toLower();
    if (f.contains(QLatin1String("courier")) || f.contains(QLatin1String("mono")) || f == QLatin1String("consolas"))
        return "\\fmodern";
    if (f.contains(QLatin1String("sans")))
        return "\\fswiss";
    if (f.contains(QLatin1String("times")) || f.contains(QLatin1String("georgia")) || f.contains(QLatin1String("serif")))
        return "\\froman";
    if (f == QLatin1String("symbol") || f.startsWith(QLatin1String("wingdings")))
        return "\\ftech";
    return "\\fswiss";
}

} // namespace mlr::richtext::rtf
