#pragma once
// The one comparer for rules worded "without regard to the case of the letters A to Z":
// only those 26 letters are folded, every other character must match exactly (unlike
// Qt::CaseInsensitive, which folds every script).

#include <QString>

namespace mlr {

inline QString AsciiLowerCase(QString s)
{
    for (QChar& c : s)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return s;
}

inline QString AsciiUpperCase(QString s)
{
    for (QChar& c : s)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return s;
}

inline bool SameTextAscii(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a[i], y = b[i];
        if (x >= QLatin1Char('A') && x <= QLatin1Char('Z'))
            x = QChar(x.unicode() + 32);
        if (y >= QLatin1Char('A') && y <= QLatin1Char('Z'))
            y = QChar(y.unicode() + 32);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace mlr
