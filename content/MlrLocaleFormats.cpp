/*
 * Turns a Windows locale identifier into date and time patterns, separators, and day and month
 * names. GetLocaleFormats finds the Qt locale, passes its four patterns through the converter and
 * then widens the year of the short date alone. The separators are read from the unconverted Qt
 * patterns, because their search knows only single quotes.
 */
#include "content/MlrLocaleFormats.h"
#include "core/common/MlrTables.h"

#include <QLocale>

namespace {

// Counts the equal characters from i on; i must lie inside p. For "MMM d" and 0 the result is 3.
int RunLength(const QString& p, int i)
{
    int n = 1;
    while (i + n < p.size() && p[i + n] == p[i])
        ++n;
    return n;
}

// Empty text adds nothing, so the converter can flush before every token. Text that holds a double
// quote goes between single quotes, as it would otherwise end its own quoting.
void AppendLiteral(QString& out, const QString& text)
{
    if (text.isEmpty())
        return;
    if (text.contains(QLatin1Char('"')))
        out += QLatin1Char('\'') + text + QLatin1Char('\'');
    else
        out += QLatin1Char('"') + text + QLatin1Char('"');
}

// The first character of the pattern that is neither a letter, a blank nor quoted.
QString FirstSeparator(const QString& p, const QString& fallback)
{
    // A doubled quote flips this twice and so changes nothing. "dd.MM.yy" gives ".", and a pattern
    // without a separator gives the fallback.
    bool quoted = false;
    for (QChar c : p) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (!quoted && !c.isLetter() && !c.isSpace())
            return QString(c);
    }
    return fallback;
}

// Expects a converted pattern, where literals stand between double quotes; a y inside them is
// kept. "m/d/yy" becomes "m/d/yyyy".
QString Widen(const QString& shortDate)
{
    // Windows' short dates carry four-digit years; Qt's mostly two.
    QString out;
    bool quoted = false;
    for (int i = 0; i < shortDate.size();) {
        const QChar c = shortDate[i];
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (!quoted && c == QLatin1Char('y')) {
            const int n = RunLength(shortDate, i);
            out += QStringLiteral("yyyy");
            i += n;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace

// Walks the pattern field by field. Literal characters gather in a buffer that is flushed as one
// quoted piece before the next field or separator: "d 'de' MMMM" copies d and the blank, collects
// de, writes it as "de" at the following blank, and ends with mmmm.
QString QtPatternToDelphiPattern(const QString& p)
{
    QString out;
    QString literal;
    auto flush = [&] {
        AppendLiteral(out, literal);
        literal.clear();
    };
    for (int i = 0; i < p.size();) {
        const QChar c = p[i];
        if (c == QLatin1Char('\'')) {
            // '' is a quote character; 'text' is literal text.
            if (i + 1 < p.size() && p[i + 1] == QLatin1Char('\'')) {
                literal += QLatin1Char('\'');
                i += 2;
                continue;
            }
            // Reads up to the closing quote, taking a doubled quote inside as one quote character.
            // Without a closing quote the rest of the pattern is literal, and i ends past the end,
            // which stops the loop.
            int j = i + 1;
            while (j < p.size()) {
                if (p[j] == QLatin1Char('\'')) {
                    if (j + 1 < p.size() && p[j + 1] == QLatin1Char('\'')) {
                        literal += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                literal += p[j++];
            }
            i = j + 1;
            continue;
        }
        const int n = RunLength(p, i);
        QString token;
        switch (c.unicode()) {
        case 'd': token = QString(qMin(n, 4), QLatin1Char('d')); break;
        case 'M': token = QString(qMin(n, 4), QLatin1Char('m')); break;
        case 'y': token = n == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"); break;
        case 'h':
        case 'H': token = n == 1 ? QStringLiteral("h") : QStringLiteral("hh"); break;
        // Minutes become n, because m already stands for the month in the result.
        case 'm': token = n == 1 ? QStringLiteral("n") : QStringLiteral("nn"); break;
        case 's': token = n == 1 ? QStringLiteral("s") : QStringLiteral("ss"); break;
        case 'z': token = n >= 3 ? QStringLiteral("zzz") : QStringLiteral("z"); break;
        case 'A':
        case 'a':
            // AP, ap, A and a: the locale's AM and PM texts.
            token = QStringLiteral("AMPM");
            // AP is one field of two characters; its second letter is skipped here so that it is
            // not taken for a literal.
            if (i + 1 < p.size() && (p[i + 1] == QLatin1Char('P') || p[i + 1] == QLatin1Char('p')))
                ++i;
            i += 1;
            flush();
            out += token;
            continue;
        case 't':
            // The time zone has no Delphi letter: drop it with the blanks before it.
            flush();
            // "h:mm AP t" has become "h:nn AMPM " by now and loses its last blank.
            while (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
            i += n;
            continue;
        default:
            break;
        }
        if (!token.isEmpty()) {
            flush();
            out += token;
            i += n;
            continue;
        }
        // Buffered and not written at once, so that letters next to quoted text join it in one
        // literal.
        if (c.isLetter()) {
            literal += QString(n, c);
            i += n;
            continue;
        }
        flush();
        // A bare double quote would open a literal in the result, so it is written between single
        // quotes.
        if (c == QLatin1Char('"'))
            out += QStringLiteral("'\"'");
        else
            out += c;
        ++i;
    }
    flush();
    return out.trimmed();
}

TMlrLocaleFormats GetLocaleFormats(int aLcid)
{
    QString name = mlr::LcidToLocaleName(aLcid);
    QLocale locale(name);
    // Both the name and the locale are replaced, so that LocaleName agrees with the formats
    // returned beside it.
    if (name.isEmpty() || locale.language() == QLocale::C) {
        name = QStringLiteral("en-US");
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    }
    TMlrLocaleFormats f;
    f.LocaleName = name;
    f.ShortDateFormat = Widen(QtPatternToDelphiPattern(locale.dateFormat(QLocale::ShortFormat)));
    f.LongDateFormat = QtPatternToDelphiPattern(locale.dateFormat(QLocale::LongFormat));
    f.ShortTimeFormat = QtPatternToDelphiPattern(locale.timeFormat(QLocale::ShortFormat));
    f.LongTimeFormat = QtPatternToDelphiPattern(locale.timeFormat(QLocale::LongFormat));
    f.DateSeparator = FirstSeparator(locale.dateFormat(QLocale::ShortFormat), QStringLiteral("/"));
    f.TimeSeparator = FirstSeparator(locale.timeFormat(QLocale::ShortFormat), QStringLiteral(":"));
    f.TimeAMString = locale.amText();
    f.TimePMString = locale.pmText();
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d; // Qt counts from Monday
        f.ShortDayNames << locale.dayName(qtDay, QLocale::ShortFormat);
        f.LongDayNames << locale.dayName(qtDay, QLocale::LongFormat);
    }
    for (int m = 1; m <= 12; ++m) {
        f.ShortMonthNames << locale.monthName(m, QLocale::ShortFormat);
        f.LongMonthNames << locale.monthName(m, QLocale::LongFormat);
    }
    return f;
}
