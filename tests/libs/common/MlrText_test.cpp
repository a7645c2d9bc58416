/*
 * Checks the text helpers: recognising URLs and image extensions, reading trailing numbers,
 * trimming line breaks, comparing versions, filtering captions, sorting, scaling and ASCII case
 * folding. Most tests are tables whose rows sit on both sides of a rule, so a changed row means a
 * changed rule. The helpers are called without any set-up, and the text of a failing row is
 * printed with the failure.
 */
#include "libs/common/MlrUtils.h"

#include <gtest/gtest.h>

using namespace mlr;

namespace {
// Shared by the URL and image extension tables, which both need just a yes or no for each text.
struct TextCase {
    const char* text;
    bool expected;
};
} // namespace

TEST(IsUrl, TableOfCases)
{
    const TextCase cases[] = {
        {"www.a", true},
        {"WWW.example.com", true},
        {"www", false},
        {"http://a", false},                 // too short
        {"http://example.com", true},
        {"http://example.com.", false},      // trailing dot
        {"http://exa..mple.com", false},
        {"HTTPS://example.org", true},
        {"https://x.y", false},              // 11 characters: not longer than 11
        {"ftp://files.example.net", true},
        {"http://.example.com", true},       // first dot at position 8
        {"news:comp.lang", true},
        {"news:a", false},
        {"  www.padded.com  ", true},        // trimmed first
        {"www.with space.com", false},
        {"www.umläut.de", false},
        {"mailto:john.doe@example.co", true},
        {"mailto:john@example.c", false},
        {"MAILTO:john@example.com", false},  // the mail prefix must be lower case
        {"example.com", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUrl(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(IsImageExtension, TableOfCases)
{
    // One leading "." or "*." is accepted before the extension and case is ignored, but a "*"
    // without its dot is not.
    const TextCase cases[] = {
        {"png", true}, {".PNG", true}, {"*.Jpeg", true}, {"tiff", true}, {"wmf", true},
        {"", false}, {"txt", false}, {"pn", false}, {"*png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsImageExtension(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(ExtractTrailingNumber, TableOfCases)
{
    // At most nine digits are read, counted from the end, so ten digits lose their first one:
    // "x1234567890" gives 234567890, which fits a 32-bit int. -1 means that the text doesn't end
    // in a digit.
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"Topic 12", 12}, {"Topic", -1}, {"", -1}, {"7", 7}, {"a0042", 42},
        {"x1234567890", 234567890}, {"12 Topic", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractTrailingNumber(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(TrimLineBreaks, TableOfCases)
{
    // Breaks at both ends go and a run inside shrinks to one break. The kind of break is kept:
    // "\r\n" stays "\r\n" and "\n" stays "\n".
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"\na\r\n\r\nb\r\n", "a\r\nb"},
        {"a\r\r\r\nb", "a\r\nb"},
        {"a\n\n\nb\n", "a\nb"},
        {"\r\n\r\n", ""},
        {"one line", "one line"},
        {"a\r\nb\r\nc", "a\r\nb\r\nc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimLineBreaks(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(CompareVersionStrings, TableOfCases)
{
    // Parts compare as numbers, so 5.10 is above 5.9. A missing part and a part that isn't a
    // number both count as 0.
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"5.1", "5.1.0.0", 0}, {"5.1", "5.1.0.1", -1}, {"5.10", "5.9", 1}, {"5.x.1", "5.0.1", 0},
        {"", "0", 0}, {"6", "5.99.99.99", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareVersionStrings(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected)
            << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, so each row is tested in both directions.
        EXPECT_EQ(CompareVersionStrings(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), -c.expected);
    }
}

TEST(CaptionFilters, SanitizeAndPrintable)
{
    // The no-break space becomes a plain space, while tab, line breaks and form feed vanish
    // without leaving one.
    EXPECT_EQ(SanitizeCaption(QString::fromUtf8("A\tB\r\nC\fD\u00A0E")), QStringLiteral("ABCD E"));
    // This filter keeps line breaks and \x7F but drops the tab and the accented letter.
    EXPECT_EQ(FilterPrintableChars(QString::fromUtf8("a\tb\r\nc\u00E9\x7F")), QString::fromUtf8("ab\r\nc\x7F"));
}

TEST(SortAndRemoveDuplicates, KeepsFirstOfEachCaseGroupInSortedOrder)
{
    // The input order decides which spelling survives: "beta" comes before "BETA" and "Alpha"
    // before "alpha".
    QStringList list{QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("BETA"),
                     QStringLiteral("gamma")};
    SortAndRemoveDuplicates(list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
}

TEST(Versions, ProgramVersionHasFourNumbers)
{
    // A blank file name stands for the program itself. A file with no version to report, such as
    // /bin/sh below, gives an empty string.
    const QString v = GetFileVersionString(QStringLiteral("  "), QStringLiteral("%d.%d.%d.%d"));
    EXPECT_EQ(v, QStringLiteral(MLR_PROGRAM_VERSION));
    EXPECT_EQ(v.split(QLatin1Char('.')).size(), 4);
    EXPECT_EQ(GetFileVersionString(QStringLiteral("/bin/sh"), QStringLiteral("%d")), QString());
}

TEST(ScaleByPixelsPerInch, RoundsToNearest)
{
    EXPECT_EQ(ScaleByPixelsPerInch(10, 144), 15);
    EXPECT_EQ(ScaleByPixelsPerInch(1, 144), 2); // 1.5 rounds up
    EXPECT_EQ(ScaleByPixelsPerInch(10, 96), 10);
    // A resolution of 0 falls back to that of the screen. The product is formed before the integer
    // division, so the fraction isn't lost early.
    EXPECT_EQ(ScaleByPixelsPerInch(10, 0), 10 * ScreenPixelsPerInch / 96);
}

TEST(AsciiCase, OnlyTheLettersAToZFold)
{
    // The accented capital must stay as it is. A fold that knew Unicode would also make the two
    // accented words below equal.
    EXPECT_EQ(mlr::AsciiLowerCase("..PnG \u00c9"), "..png \u00c9");
    EXPECT_TRUE(mlr::SameTextAscii("Web Help", "wEB hELP"));
    EXPECT_FALSE(mlr::SameTextAscii("\u00c9t\u00e9", "\u00e9t\u00e9"));
    EXPECT_FALSE(mlr::SameTextAscii("Web", "Web "));
}
