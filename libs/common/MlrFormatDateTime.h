#pragma once
// Date/time formatting with the Delphi pattern language that project files, build settings
// and template scripts store, and the clock the program reads "now" from.
//
// Pattern letters (either case): d dd (day), ddd dddd (day names), ddddd (short date),
// dddddd (long date); m mm (month), mmm mmmm (month names) - m or mm right after an hour
// means minutes; yy yyyy (year; y and yy give two digits, three or more four); h hh, n nn,
// s ss, z zz zzz (hour, minute, second, milliseconds; a run of one gives no leading zero);
// t (short time), tt (long time); c (short date, and when the time is not midnight a blank
// and the long time); mmmm takes the genitive month names, when there are any, in a
// pattern that also shows the day as a number; am/pm and a/p (the markers as written, in their case) and ampm (the
// locale's markers) also switch the hours to the 12-hour clock; "/" and ":" are the
// locale's date and time separators; text in double or single quotes is copied without
// the quotes; every other character is copied. Formats nested through ddddd, dddddd, t,
// tt and c expand one level deep (a locale format naming itself can't loop).

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace mlr {

// The locale conventions a format uses. The defaults are those of English (United States).
struct TMlrFormatSettings {
    QString ShortDateFormat = QStringLiteral("M/d/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    QString ShortTimeFormat = QStringLiteral("h:mm AMPM");
    QString LongTimeFormat = QStringLiteral("h:mm:ss AMPM");
    QString DateSeparator = QStringLiteral("/");
    QString TimeSeparator = QStringLiteral(":");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    // 7 names, Sunday first.
    QStringList ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    QStringList LongDayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // 12 names, January first.
    QStringList ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QStringList LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
    // 12 or none: the full names as a date with a day number shows them, where a language
    // inflects them (Russian "16 декабря", the month itself "декабрь"). A pattern with d or
    // dd takes these for mmmm, as Windows does.
    QStringList GenitiveMonthNames;
    // Numbers and money, for the number formatters that share these conventions.
    QString DecimalSeparator = QStringLiteral(".");
    QString ThousandSeparator = QStringLiteral(",");
    QString CurrencyString = QStringLiteral("$");
    int CurrencyFormat = 0;     // where the currency string goes: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int NegCurrFormat = 0;      // 0 "($1)", the run-time library's sixteen forms
    int CurrencyDecimals = 2;
};

// The conventions the program's formatters use when no others are given: the defaults
// above. The template scripts' Format, FormatFloat and date texts read them from here.
inline const TMlrFormatSettings& DefaultFormatSettings()
{
    static const TMlrFormatSettings settings;
    return settings;
}

// The date and time of `aValue` as given (no time-zone conversion) in the pattern. An
// invalid date gives an empty text.
QString FormatDateTime(const QString& aFormat, const QDateTime& aValue, const TMlrFormatSettings& aSettings = {});

// --- The clock -----------------------------------------------------------------------
using TMlrClock = std::function<QDateTime()>;
// The current local date and time: the system clock unless a clock is set.
QDateTime CurrentDateTime();
// Replaces the clock (tests); an empty function restores the system clock.
void SetClock(TMlrClock aClock);

} // namespace mlr
