#pragma once
// The date and time conventions of a Windows locale identifier (LCID), as the project's
// date/time formats use them. Linux has no locale data by LCID: the identifier is mapped
// to a locale through ICU, whose Gregorian-calendar patterns, names and day-period markers
// are read and whose patterns are converted into the Delphi pattern letters the project
// stores (d dd ddd dddd, m mm mmm mmmm, yy yyyy, h hh, n nn, s ss, z zzz, AMPM, "quoted
// text"). Identifiers that are not known give the conventions of English (United States).
//
// What Windows calls the short and long dates and times are ICU's short date, full date,
// short time and medium time. Where the Delphi letters can't say what a pattern says, the
// pattern is first made into one they can (kept as the Icu* patterns below, which ICU
// formats the same way the Delphi pattern formats here): short dates carry four-digit
// years; day periods (a, b, B) become the AM/PM marker; an era becomes its name as text; time
// zones go with the blanks and brackets around them; weekdays are stand-alone where used.

#include <QString>
#include <QStringList>

struct TMlrLocaleFormats {
    QString LocaleName; // BCP 47, "en-US"
    QString IcuLocale;  // the ICU locale the values were read from, "en_US@calendar=gregorian"
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    // The same four in ICU's pattern language, as they were before conversion.
    QString IcuShortDatePattern;
    QString IcuLongDatePattern;
    QString IcuShortTimePattern;
    QString IcuLongTimePattern;
    QString DateSeparator;
    QString TimeSeparator;
    QString TimeAMString;
    QString TimePMString;
    QStringList ShortDayNames; // 7, Sunday first
    QStringList LongDayNames;
    QStringList ShortMonthNames; // 12, January first, as a date shows them
    // 12: the names of the months by themselves (the nominative) and as a date with a day
    // shows them (the genitive in Russian or Polish; the same names elsewhere).
    QStringList LongMonthNames;
    QStringList GenitiveMonthNames;
};

TMlrLocaleFormats GetLocaleFormats(int aLcid);

// An ICU date/time pattern that the Delphi letters can express (see above) in those
// letters. Text ICU quotes stays quoted, letters without a Delphi meaning are quoted.
QString IcuPatternToDelphiPattern(const QString& anIcuPattern);
