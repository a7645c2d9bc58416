/*
 * Writes a date-time by walking a pattern once from left to right and appending to a single output
 * string. FormatDateTime sets up a Formatter, whose Append takes one token at a time and calls
 * itself for the formats held in the settings; such a nested call shares the output but starts
 * with its own hour state. What a letter means can depend on its neighbours, so Append remembers
 * the last letter token and looks ahead in the pattern. The replaceable clock is separate from
 * this and is guarded by a mutex.
 */
#include "libs/common/MlrFormatDateTime.h"

#include <QMutex>

namespace mlr {

namespace {

// Holds the settings by reference, so it must not outlive the call that was given them.
struct Formatter {
    const TMlrFormatSettings& settings;
    QDate date;
    QTime time;
    QString out;

    // Pads with zeros but never cuts: 5 in two digits is "05", while 12 in one digit is still
    // "12".
    void Number(int value, int digits) { out += QString::number(value).rightJustified(digits, QLatin1Char('0')); }

    static QString Name(const QStringList& names, int index)
    {
        // A list with too few names gives an empty text instead of an access out of range.
        return index >= 0 && index < names.size() ? names[index] : QString();
    }
    // Qt counts Monday as 1 and Sunday as 7; the remainder moves Sunday to 0, where the name lists
    // start.
    int DayOfWeekIndex() const { return date.dayOfWeek() % 7; } // Sunday 0

    static bool StartsWithNoCase(const QString& f, int at, QLatin1String what)
    {
        // mid() stops at the end of the pattern, so a marker cut short there just doesn't match.
        return f.mid(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
    }

    // Whether an hour at `from` is shown on the 12-hour clock: the next unquoted "a" that
    // comes before any further "h" decides.
    static bool TwelveHourAhead(const QString& f, int from)
    {
        bool quoted = false;
        for (int p = from; p < f.size(); ++p) {
            const QChar c = f[p];
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quoted = !quoted;
            } else if (!quoted && (c == QLatin1Char('a') || c == QLatin1Char('A'))) {
                return StartsWithNoCase(f, p, QLatin1String("am/pm")) || StartsWithNoCase(f, p, QLatin1String("a/p"))
                    || StartsWithNoCase(f, p, QLatin1String("ampm"));
            } else if (c == QLatin1Char('h') || c == QLatin1Char('H')) {
                return false;
            }
        }
        return false;
    }

    // Whether the pattern shows the day of the month: an unquoted run of one or two d.
    static bool HasDayNumber(const QString& f)
    {
        QChar quote;
        for (int p = 0; p < f.size();) {
            const QChar c = f[p];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                ++p;
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
                ++p;
                continue;
            }
            // The run is measured whole, so "dddd" is seen as a day name and not as two day
            // numbers: "d mmmm" shows a day number, "dddd, mmmm" doesn't.
            int n = 1;
            while (p + n < f.size() && f[p + n] == c)
                ++n;
            if ((c == QLatin1Char('d') || c == QLatin1Char('D')) && n <= 2)
                return true;
            p += n;
        }
        return false;
    }

    // Level 0 is the caller's pattern and level 1 a format named by it; anything nested deeper
    // adds nothing, which ends a format that refers to itself.
    void Append(const QString& f, int level)
    {
        if (level >= 2)
            return;
        QChar lastToken = QLatin1Char(' ');
        bool use12Hour = false;
        int i = 0;
        while (i < f.size()) {
            const QChar starter = f[i++];
            QChar token = starter;
            if (token >= QLatin1Char('a') && token <= QLatin1Char('z'))
                token = QChar(token.unicode() - 32);
            if (token >= QLatin1Char('A') && token <= QLatin1Char('Z')) {
                // Separators and quoted text leave lastToken alone, so in "h:mm" the H is still
                // remembered and mm means minutes. The token is then stored as N, so a further m
                // is a month again.
                if (token == QLatin1Char('M') && lastToken == QLatin1Char('H'))
                    token = QLatin1Char('N');
                lastToken = token;
            }
            // The length of the run of the starting character (case as written).
            auto count = [&] {
                // The starting character has already been consumed, so the run begins one before
                // i.
                const int start = i - 1;
                while (i < f.size() && f[i] == starter)
                    ++i;
                return i - start;
            };
            switch (token.unicode()) {
            case 'Y': {
                const int n = count();
                if (n <= 2)
                    Number(date.year() % 100, 2);
                else
                    Number(date.year(), 4);
                break;
            }
            // HasDayNumber is given the pattern of this level only, so a nested long date picks
            // its month form by its own letters, not by those of the pattern that named it.
            case 'M': {
                const int n = count();
                if (n <= 2)
                    Number(date.month(), n);
                else if (n == 3)
                    out += Name(settings.ShortMonthNames, date.month() - 1);
                else if (settings.GenitiveMonthNames.size() == 12 && HasDayNumber(f))
                    out += Name(settings.GenitiveMonthNames, date.month() - 1);
                else
                    out += Name(settings.LongMonthNames, date.month() - 1);
                break;
            }
            case 'D': {
                const int n = count();
                if (n <= 2)
                    Number(date.day(), n);
                else if (n == 3)
                    out += Name(settings.ShortDayNames, DayOfWeekIndex());
                else if (n == 4)
                    out += Name(settings.LongDayNames, DayOfWeekIndex());
                else if (n == 5)
                    Append(settings.ShortDateFormat, level + 1);
                else
                    Append(settings.LongDateFormat, level + 1);
                break;
            }
            case 'H': {
                const int n = count();
                // The marker usually follows the hours, so it has to be found before they are
                // written. Once set, the flag holds for the rest of this pattern.
                if (TwelveHourAhead(f, i))
                    use12Hour = true;
                int h = time.hour();
                // Midnight shows as 12, noon stays 12, and 13 becomes 1.
                if (use12Hour) {
                    if (h == 0)
                        h = 12;
                    else if (h > 12)
                        h -= 12;
                }
                Number(h, qMin(n, 2));
                break;
            }
            case 'N': Number(time.minute(), qMin(count(), 2)); break;
            case 'S': Number(time.second(), qMin(count(), 2)); break;
            case 'Z': Number(time.msec(), qMin(count(), 3)); break;
            case 'T':
                Append(count() == 1 ? settings.ShortTimeFormat : settings.LongTimeFormat, level + 1);
                break;
            case 'C':
                // Called only to swallow the run, so "ccc" prints the date and time once.
                count();
                Append(settings.ShortDateFormat, level + 1);
                // Milliseconds are not looked at: 00:00:00.500 still counts as midnight and shows
                // the date alone.
                if (time.hour() != 0 || time.minute() != 0 || time.second() != 0) {
                    out += QLatin1Char(' ');
                    Append(settings.LongTimeFormat, level + 1);
                }
                break;
            case 'A': {
                const int p = i - 1;
                const bool pm = time.hour() >= 12;
                if (StartsWithNoCase(f, p, QLatin1String("am/pm"))) {
                    // Copied from the pattern to keep its case: at 15:00 "am/PM" skips three
                    // characters and gives "PM", at 9:00 it gives "am".
                    out += f.mid(pm ? p + 3 : p, 2);
                    i = p + 5;
                    use12Hour = true;
                } else if (StartsWithNoCase(f, p, QLatin1String("a/p"))) {
                    out += f.mid(pm ? p + 2 : p, 1);
                    i = p + 3;
                    use12Hour = true;
                } else if (StartsWithNoCase(f, p, QLatin1String("ampm"))) {
                    out += pm ? settings.TimePMString : settings.TimeAMString;
                    i = p + 4;
                    use12Hour = true;
                } else {
                    out += starter;
                }
                break;
            }
            case '/': out += settings.DateSeparator; break;
            case ':': out += settings.TimeSeparator; break;
            case '\'':
            case '"': {
                const int start = i;
                // Only the same kind of quote ends the text, so "it's" in double quotes keeps its
                // apostrophe; without a closing quote the rest of the pattern is copied.
                while (i < f.size() && f[i] != starter)
                    ++i;
                out += f.mid(start, i - start);
                if (i < f.size())
                    ++i; // the closing quote
                break;
            }
            default: out += starter; break;
            }
        }
    }
};

QMutex gClockLock;
TMlrClock gClock;

} // namespace

QString FormatDateTime(const QString& aFormat, const QDateTime& aValue, const TMlrFormatSettings& aSettings)
{
    if (!aValue.date().isValid())
        return QString();
    // A valid date with an invalid time is shown as midnight.
    Formatter f{aSettings, aValue.date(), aValue.time().isValid() ? aValue.time() : QTime(0, 0), {}};
    // An empty pattern stands for the "c" format.
    f.Append(aFormat.isEmpty() ? QStringLiteral("c") : aFormat, 0);
    return f.out;
}

QDateTime CurrentDateTime()
{
    TMlrClock clock;
    {
        QMutexLocker lock(&gClockLock);
        // The clock is copied under the lock and called after its release, so a clock function
        // that itself calls SetClock or CurrentDateTime doesn't deadlock.
        clock = gClock;
    }
    return clock ? clock() : QDateTime::currentDateTime();
}

void SetClock(TMlrClock aClock)
{
    QMutexLocker lock(&gClockLock);
    gClock = std::move(aClock);
}

} // namespace mlr
