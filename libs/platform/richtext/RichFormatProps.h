#pragma once
// Reading and writing the user properties this layer keeps in Qt's text formats. A value
// equal to the default is cleared rather than stored, so that formats which differ only
// in a default compare equal and Qt shares them.

#include "libs/platform/richtext/RichStyleEntries.h"

#include <QTextFormat>

namespace mlr::richtext::props {

inline QString String(const QTextFormat& f, int p) { return f.property(p).toString(); }
inline int Int(const QTextFormat& f, int p, int fallback = 0) { return f.hasProperty(p) ? f.property(p).toInt() : fallback; }

inline void SetString(QTextFormat& f, int p, const QString& v)
{
    if (v.isEmpty())
        f.clearProperty(p);
    else
        f.setProperty(p, v);
}

inline void SetInt(QTextFormat& f, int p, int v, int fallback = 0)
{
    if (v == fallback)
        f.clearProperty(p);
    else
        f.setProperty(p, v);
}

inline void SetBool(QTextFormat& f, int p, bool v, bool fallback = false)
{
    if (v == fallback)
        f.clearProperty(p);
    else
        f.setProperty(p, v);
}
inline bool Bool(const QTextFormat& f, int p, bool fallback = false) { return f.hasProperty(p) ? f.boolProperty(p) : fallback; }

// A colour property that is absent means "no colour"; `fallback` is what a format without
// the property holds when "no colour" must be stored explicitly (`kNoColor`).
constexpr quint32 kNoColor = 0xFF000000u;
inline RichColor Color(const QTextFormat& f, int p, RichColor fallback = std::nullopt)
{
    if (!f.hasProperty(p))
        return fallback;
    const quint32 v = f.property(p).toUInt();
    return v == kNoColor ? RichColor() : RichColor(v);
}
inline void SetColor(QTextFormat& f, int p, RichColor c, RichColor fallback = std::nullopt)
{
    if (c == fallback)
        f.clearProperty(p);
    else
        f.setProperty(p, c ? *c : kNoColor);
}

} // namespace mlr::richtext::props
