#pragma once
// The date and time conventions of a Windows locale identifier (LCID), as the project's
// date/time formats use them. Linux has no locale data by LCID: the identifier is mapped
// to a locale name through ICU and its conventions are read from Qt's locale data; the
// patterns are converted into the Delphi pattern letters the project stores
// (d dd ddd dddd, m mm mmm mmmm, yy yyyy, h hh, n nn, s ss, z zzz, AMPM, "quoted text").
// Identifiers that are not known give the conventions of English (United States).

#include <QString>
#include <QStringList>

struct TMlrLocaleFormats {
    QString LocaleName; // BCP 47, "en-US"
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString DateSeparator;
    QString TimeSeparator;
    QString TimeAMString;
    QString TimePMString;
    QStringList ShortDayNames; // 7, Sunday first
    QStringList LongDayNames;
    QStringList ShortMonthNames; // 12, January first
    QStringList LongMonthNames;
};

TMlrLocaleFormats GetLocaleFormats(int aLcid);

// A Qt date/time pattern in Delphi pattern letters. Time-zone fields are dropped, a year of
// any width other than two becomes "yyyy", letters without meaning are quoted.
QString QtPatternToDelphiPattern(const QString& aQtPattern);
