/*
 * Checks the date and time formats derived from ICU locale data, with ICU itself as the reference.
 * A locale identifier goes through GetLocaleFormats and FormatSettingsOf, and FormatDateTime then
 * writes a moment that must equal ICU's text for it. IcuText formats the ICU pattern stored beside
 * each Delphi one, which tests the conversion. IcuFullDate asks ICU for the locale's own full
 * date, which tests the choice of pattern as well. Fixed texts and names stand beside these
 * comparisons, so an error shared by both sides can still show.
 */
#include "libs/content/MlrBuiltInVariables.h"
#include "libs/content/MlrLocaleFormats.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

#include <gtest/gtest.h>

namespace {

// ICU's own text of the pattern for the moment, with the locale's conventions (Latin
// digits, as the Delphi formatter writes them).
QString IcuText(const QString& pattern, const TMlrLocaleFormats& f, const QDateTime& at)
{
    icu::Locale locale = icu::Locale::createFromName(f.IcuLocale.toLatin1().constData());
    UErrorCode err = U_ZERO_ERROR;
    locale.setKeywordValue("numbers", "latn", err);
    // ICU calls do nothing when handed a code that already holds a failure, so the code is reset:
    // the check below then speaks for the pattern alone.
    err = U_ZERO_ERROR;
    // QString and UnicodeString both hold UTF-16, so the units are passed on as they are, with an
    // explicit length.
    icu::SimpleDateFormat format(icu::UnicodeString(reinterpret_cast<const UChar*>(pattern.utf16()), static_cast<int32_t>(pattern.size())),
                                 locale, err);
    EXPECT_TRUE(U_SUCCESS(err)) << pattern.toStdString();
    // The format takes ownership of the zone, so it is not deleted here.
    format.adoptTimeZone(icu::TimeZone::createTimeZone("GMT"));
    icu::UnicodeString out;
    // The clock reading is relabelled as UTC and formatted in GMT, so 14:32:52 stays 14:32:52 in
    // whatever zone the machine runs.
    format.format(static_cast<UDate>(QDateTime(at.date(), at.time(), Qt::UTC).toMSecsSinceEpoch()), out);
    // The text is copied with its length, as ICU's buffer need not end in a null and goes away
    // with out.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace

TEST(LocaleFormats, IcuPatternsInDelphiLetters)
{
    struct Case {
        const char* icu;
        const char* delphi;
    };
    // Minutes turn from mm into nn, because m is the month in Delphi patterns. A lone y becomes
    // yyyy while yy stays, and a becomes AMPM. Literals move from single to double quotes, and
    // ICU's doubled single quote stands for one apostrophe: 'It''s' h gives "It's" h.
    const Case cases[] = {
        {"EEEE, MMMM d, y", "dddd, mmmm d, yyyy"},
        {"M/d/yy", "m/d/yy"},
        {"dd.MM.yyyy", "dd.mm.yyyy"},
        {"h:mm a", "h:nn AMPM"},
        {"HH:mm:ss", "hh:nn:ss"},
        {"HH:mm:ss.SSS", "hh:nn:ss.zzz"},
        {"d 'de' MMMM 'de' y", "d \"de\" mmmm \"de\" yyyy"},
        {"d. MMM. yyyy", "d. mmm. yyyy"},
        {"LLLL y", "mmmm yyyy"},
        {"y'年'M'月'd'日' EEEE", "yyyy\"年\"m\"月\"d\"日\" dddd"},
        {"y('e')'ko' MMMM'ren' d('a')", "yyyy(\"e\")\"ko\" mmmm\"ren\" d(\"a\")"},
        {"'It''s' h", "\"It's\" h"},
        {"''h", "\"'\"h"},
        {"QQQ w", "\"QQQ\" \"w\""}, // fields without Delphi letters stay as text
    };
    for (const Case& c : cases)
        EXPECT_EQ(IcuPatternToDelphiPattern(QString::fromUtf8(c.icu)), QString::fromUtf8(c.delphi)) << c.icu;
}

// The four texts of each locale equal ICU's formatting of the same patterns, and the
// patterns are the locale's own: no pieces of fields left behind, the separators and month
// names a date of that locale uses.
TEST(LocaleFormats, ATableOfLocalesFormatsAsIcuDoes)
{
    struct Case {
        int lcid;
        const char* name;
        const char* longTime; // at 14:32:52
        const char* shortTime;
        const char* dateSeparator;
        const char* monthLong; // December by itself
    };
    // The English times contain U+202F, a narrow no-break space, before PM; an ordinary space
    // would not match.
    const Case cases[] = {
        {1033, "en-US", "2:32:52\u202FPM", "2:32\u202FPM", "/", "December"},
        {1031, "de-DE", "14:32:52", "14:32", ".", "Dezember"},
        {1036, "fr-FR", "14:32:52", "14:32", "/", "décembre"},
        {3082, "es-ES", "14:32:52", "14:32", "/", "diciembre"},
        {1027, "ca-ES", "14:32:52", "14:32", "/", "desembre"},
        {1028, "zh-Hant-TW", "下午2:32:52", "下午2:32", "/", "12月"},
        {1025, "ar-SA", "2:32:52 م", "2:32 م", "/", "ديسمبر"},
        {1049, "ru-RU", "14:32:52", "14:32", ".", "декабрь"},
        {1045, "pl-PL", "14:32:52", "14:32", ".", "grudzień"},
        {1041, "ja-JP", "14:32:52", "14:32", "/", "12月"},
    };
    // The two moments differ in what padding and half-day marks depend on: 14:32:52 on the 16th of
    // month 12 against 9:05:07 on the 5th of month 3.
    const QDateTime afternoon(QDate(2026, 12, 16), QTime(14, 32, 52));
    const QDateTime morning(QDate(2026, 3, 5), QTime(9, 5, 7));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lcid);
        const TMlrLocaleFormats f = GetLocaleFormats(c.lcid);
        EXPECT_EQ(f.LocaleName, QString::fromLatin1(c.name));
        const mlr::TMlrFormatSettings settings = FormatSettingsOf(f);
        // Each Delphi format is paired with the ICU pattern it has to agree with, so one loop
        // covers short and long dates and times.
        const std::pair<QString, QString> patterns[] = {
            {f.ShortDateFormat, f.IcuShortDatePattern},
            {f.LongDateFormat, f.IcuLongDatePattern},
            {f.ShortTimeFormat, f.IcuShortTimePattern},
            {f.LongTimeFormat, f.IcuLongTimePattern},
        };
        for (const auto& [delphi, icu] : patterns) {
            SCOPED_TRACE(delphi.toStdString() + " / " + icu.toStdString());
            for (const QDateTime& at : {afternoon, morning})
                EXPECT_EQ(mlr::FormatDateTime(delphi, at, settings).toStdString(), IcuText(icu, f, at).toStdString());
            // In ICU patterns B is a day period, G an era and z a time zone. None of these letters
            // may be left in the patterns of the locales above.
            EXPECT_FALSE(icu.contains(QLatin1Char('B')) || icu.contains(QLatin1Char('G')) || icu.contains(QLatin1Char('z')));
            // Empty brackets would be what remains after a field inside them was taken out.
            EXPECT_FALSE(icu.contains(QLatin1String("()")));
        }
        // These texts are written out by hand, so they hold even if both formatters changed
        // together.
        EXPECT_EQ(mlr::FormatDateTime(f.LongTimeFormat, afternoon, settings), QString::fromUtf8(c.longTime));
        EXPECT_EQ(mlr::FormatDateTime(f.ShortTimeFormat, afternoon, settings), QString::fromUtf8(c.shortTime));
        EXPECT_EQ(f.DateSeparator, QString::fromUtf8(c.dateSeparator));
        // A month without a day takes its stand-alone form: Russian gives декабрь here, not
        // декабря.
        EXPECT_EQ(mlr::FormatDateTime(QStringLiteral("mmmm"), afternoon, settings), QString::fromUtf8(c.monthLong));
        EXPECT_TRUE(mlr::FormatDateTime(f.ShortDateFormat, afternoon, settings).contains(QLatin1String("2026")))
            << "short dates carry the whole year";
    }
}

TEST(LocaleFormats, NamesByLocaleIdentifier)
{
    // Day lists begin with Sunday and month lists with January, both counted from 0. Index 1 is
    // therefore Monday, and index 7 in the French list below is August.
    const TMlrLocaleFormats de = GetLocaleFormats(1031);
    EXPECT_EQ(de.LocaleName, "de-DE");
    EXPECT_EQ(de.LongDayNames.first(), "Sonntag");
    EXPECT_EQ(de.LongDayNames.at(1), "Montag");
    EXPECT_EQ(de.LongMonthNames.first(), "Januar");
    EXPECT_EQ(de.LongMonthNames.size(), 12);
    EXPECT_EQ(de.DateSeparator, ".");
    EXPECT_EQ(de.ShortDateFormat, "dd.mm.yyyy");

    const TMlrLocaleFormats fr = GetLocaleFormats(1036);
    EXPECT_EQ(fr.LongMonthNames.at(7), "août");
    EXPECT_EQ(fr.LongDayNames.first(), "dimanche");

    // A Russian month is named in the nominative by itself, in the genitive with a day.
    const TMlrLocaleFormats ru = GetLocaleFormats(1049);
    const mlr::TMlrFormatSettings settings = FormatSettingsOf(ru);
    const QDateTime at(QDate(2026, 12, 16), QTime(14, 32));
    EXPECT_EQ(mlr::FormatDateTime("mmmm yyyy", at, settings), QString::fromUtf8("декабрь 2026"));
    EXPECT_EQ(mlr::FormatDateTime("d mmmm", at, settings), QString::fromUtf8("16 декабря"));
    // The choice between the two month forms depends on a real day field, so a d inside quotes
    // must not bring in the genitive.
    EXPECT_EQ(mlr::FormatDateTime("'d' mmmm", at, settings), QString::fromUtf8("d декабрь")) << "a quoted d is no day";

    // An identifier that names no locale gives the complete US English formats, not empty ones, so
    // callers get usable names and patterns for zero, negative and unknown numbers alike.
    for (int unknown : {0, -1, 99999}) {
        const TMlrLocaleFormats us = GetLocaleFormats(unknown);
        EXPECT_EQ(us.LocaleName, "en-US") << unknown;
        EXPECT_EQ(us.LongDayNames.first(), "Sunday");
        EXPECT_EQ(us.LongMonthNames.last(), "December");
        EXPECT_EQ(us.TimeAMString, "AM");
        EXPECT_EQ(us.ShortDateFormat, "m/d/yyyy");
        EXPECT_TRUE(us.ShortTimeFormat.contains("AMPM")) << us.ShortTimeFormat.toStdString();
    }
}

// ICU's own long date of the locale (its full date format, Gregorian, Latin digits).
static QString IcuFullDate(const TMlrLocaleFormats& f, const QDateTime& at)
{
    icu::Locale locale = icu::Locale::createFromName(f.IcuLocale.toLatin1().constData());
    UErrorCode err = U_ZERO_ERROR;
    locale.setKeywordValue("numbers", "latn", err);
    // The factory returns a new object that the caller owns, hence the unique_ptr. No pattern is
    // passed in: ICU picks the locale's full style itself.
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
    format->adoptTimeZone(icu::TimeZone::createTimeZone("GMT"));
    icu::UnicodeString out;
    format->format(static_cast<UDate>(QDateTime(at.date(), at.time(), Qt::UTC).toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

// The long date of 24 common locales reads as ICU writes that locale's full date: eras
// kept as the era's name (Thai), stand-alone weekdays where ICU shows them (Finnish).
TEST(LocaleFormats, TheLongDateOfCommonLocalesIsIcusFullDate)
{
    const int lcids[] = {1033, 2057, 1031, 1036, 3082, 1040, 1043, 1046, 2070, 1053, 1030, 1044,
                         1035, 1045, 1029, 1038, 1049, 1055, 1032, 1041, 2052, 1042, 1054, 1025};
    // The dates fall on a Wednesday, a Thursday and a Sunday. 3 January 2027 still belongs to the
    // last ISO week of 2026, so a week-based year in a pattern would print the wrong year for
    // locales that count weeks that way.
    const QDateTime dates[] = {QDateTime(QDate(2026, 12, 16), QTime(14, 32, 52)), QDateTime(QDate(2026, 3, 5), QTime(9, 5, 7)),
                               QDateTime(QDate(2027, 1, 3), QTime(0, 0))};
    for (int lcid : lcids) {
        const TMlrLocaleFormats f = GetLocaleFormats(lcid);
        const mlr::TMlrFormatSettings settings = FormatSettingsOf(f);
        for (const QDateTime& at : dates)
            EXPECT_EQ(mlr::FormatDateTime(f.LongDateFormat, at, settings).toStdString(), IcuFullDate(f, at).toStdString())
                << lcid << " " << f.LocaleName.toStdString() << ": " << f.LongDateFormat.toStdString();
    }
    // The two that were wrong, spelt out.
    const QDateTime wednesday(QDate(2026, 12, 16), QTime(12, 0));
    // The weekday must be the plain name followed by a space; the inflected form keskiviikkona
    // would fail here.
    EXPECT_TRUE(mlr::FormatDateTime(GetLocaleFormats(1035).LongDateFormat, wednesday, FormatSettingsOf(GetLocaleFormats(1035)))
                    .startsWith(QStringLiteral("keskiviikko ")));
    // The year has to be the Gregorian one. In the Buddhist calendar customary in Thailand the
    // same date falls in 2026 + 543 = 2569.
    EXPECT_TRUE(mlr::FormatDateTime(GetLocaleFormats(1054).LongDateFormat, wednesday, FormatSettingsOf(GetLocaleFormats(1054)))
                    .endsWith(QStringLiteral(" 2026")));
}
