/*
 * Checks the fixed tables for charsets, locales and paper sizes, the list of languages, and the
 * joining of dialog filters. The tests mostly feed rows of known input and compare every column of
 * the answer. Two kinds of locale lookup are covered: one goes through a table with lower-case
 * names, the other converts between names and numeric ids. The language list is the one part with
 * a lifetime: it is built, read and then freed.
 */
#include "libs/common/MlrTables.h"

#include <gtest/gtest.h>

using namespace mlr;

TEST(Charsets, CodePagesAndHtmlNames)
{
    // Charsets 0 and 1 both lead to 1252, so a code page can't be turned back into one charset.
    const struct {
        int charset;
        int codePage;
        const char* html;
    } cases[] = {
        {238, 1250, "windows-1250"}, {1, 1252, "windows-1252"}, {204, 1251, "windows-1251"},
        {0, 1252, "windows-1252"}, {128, 932, "shift-jis"}, {222, 874, "windows-874"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CharsetToCodePage(c.charset), c.codePage) << c.charset;
        EXPECT_EQ(CharsetToHtmlName(c.charset), QLatin1String(c.html)) << c.charset;
    }
}

TEST(Locales, LookUpByCode)
{
    // Case is ignored, and the answer can be more or less specific than the question: "de" gives
    // "de-de", while "zu-ZA" gives "zu". Unknown and empty codes give an empty name and zeros.
    const struct {
        const char* code;
        const char* name;
        int lcid;
        int codePage;
    } cases[] = {
        {"de", "de-de", 1031, 1252}, {"DE-AT", "de-at", 3079, 1252}, {"zu-ZA", "zu", 1077, 0},
        {"fr", "fr-fr", 1036, 1252}, {"ja", "ja", 1041, 0}, {"nb-NO", "nb-no", 1044, 1252},
        {"xx", "", 0, 0}, {"", "", 0, 0},
    };
    for (const auto& c : cases) {
        const TMlrLocaleInfo info = GetLocaleInfoFromCode(QLatin1String(c.code));
        EXPECT_EQ(info.Name, QLatin1String(c.name)) << c.code;
        EXPECT_EQ(info.Lcid, c.lcid) << c.code;
        EXPECT_EQ(info.CodePageId, c.codePage) << c.code;
    }
}

TEST(Locales, IcuLcidRoundTrip)
{
    EXPECT_EQ(LocaleNameToLcid(QStringLiteral("de-AT")), 3079);
    // A bare language gives the neutral id here: 12, where the table lookup above gives 1036 for
    // "fr", which is 1024 + 12.
    EXPECT_EQ(LocaleNameToLcid(QStringLiteral("fr")), 12);
    EXPECT_EQ(LocaleNameToLcid(QString()), 0);
    EXPECT_EQ(LcidToLocaleName(1031), QStringLiteral("de-DE"));
    EXPECT_EQ(LcidToLocaleName(0), QString());
}

TEST(LanguageList, HoldsSpecificLocalesOnceEach)
{
    // The list must be built before it is read; after FreeLanguageList it is empty.
    BuildLanguageList();
    const auto& list = LanguageList();
    ASSERT_GT(list.size(), 50);
    QList<int> ids;
    bool hasUs = false;
    for (const auto& [name, lcid] : list) {
        EXPECT_FALSE(ids.contains(lcid)) << lcid;
        ids << lcid;
        if (lcid == 1033) {
            hasUs = true;
            EXPECT_EQ(name, QStringLiteral("English (United States)"));
        }
    }
    EXPECT_TRUE(hasUs);
    FreeLanguageList();
    EXPECT_TRUE(LanguageList().isEmpty());
}

TEST(PaperSizes, MeasuresAndNames)
{
    const struct {
        TMlrPaperSize size;
        const char* name;
        double w, h;
    } cases[] = {
        {TMlrPaperSize::A3, "A3", 11.6929, 16.5354},
        {TMlrPaperSize::ps11X17, "ps11X17", 11.0, 17.0},
        {TMlrPaperSize::EnvB6, "EnvB6", 6.9291, 4.9212},
        {TMlrPaperSize::EnvC4, "EnvC4", 9.0157, 12.7559},
        {TMlrPaperSize::Tabloid, "Tabloid", 11.0, 17.0},
    };
    for (const auto& c : cases) {
        // The enum value is the row index, so the order of the enum and of the table must stay the
        // same.
        const auto& row = PaperSizeTable[static_cast<int>(c.size)];
        EXPECT_STREQ(row.Name, c.name);
        EXPECT_DOUBLE_EQ(row.Width, c.w) << c.name;
        EXPECT_DOUBLE_EQ(row.Height, c.h) << c.name;
    }
    // Upper-casing the name shows that the lookup ignores case. Two sizes sharing a name would
    // also fail here, as a name leads back to one size.
    for (int i = 0; i < PaperSizeCount; ++i) {
        const auto size = static_cast<TMlrPaperSize>(i);
        EXPECT_EQ(PaperSizeFromName(PaperSizeName(size).toUpper()), size) << i;
    }
    EXPECT_EQ(PaperSizeName(TMlrPaperSize::Custom), QStringLiteral("Custom"));
    EXPECT_FALSE(PaperSizeFromName(QStringLiteral("A6")).has_value());
    // An A4 page at 96 pixels per inch: 8.2677 in * 72 pt * (96 / 72) px.
    EXPECT_EQ(qRound(PaperSizeTable[1].Width * 72 * (96.0 / 72)), 794);
}

TEST(BuildDialogFilter, Joins)
{
    // The same bar separates a label from its pattern and one entry from the next, so no extra bar
    // may appear at either end.
    EXPECT_EQ(BuildDialogFilter({}), QString());
    EXPECT_EQ(BuildDialogFilter({QStringLiteral("Text|*.txt")}), QStringLiteral("Text|*.txt"));
    EXPECT_EQ(BuildDialogFilter({QStringLiteral("Text|*.txt"), QStringLiteral("All|*.*")}),
              QStringLiteral("Text|*.txt|All|*.*"));
}

TEST(Locales, DisplayNames)
{
    // The flag chooses the language of the answer: false gives the English name, true the locale's
    // own. Unknown and empty names give an empty string.
    EXPECT_EQ(LocaleDisplayName(QStringLiteral("de-AT"), false), QStringLiteral("German (Austria)"));
    EXPECT_EQ(LocaleDisplayName(QStringLiteral("de-AT"), true), QString::fromUtf8("Deutsch (Österreich)"));
    EXPECT_EQ(LocaleDisplayName(QStringLiteral("fr"), false), QStringLiteral("French"));
    EXPECT_EQ(LocaleDisplayName(QStringLiteral("qq"), false), QString());
    EXPECT_EQ(LocaleDisplayName(QString(), false), QString());
}
