// The CSS colour reader, checked against what headless Chromium computes for the same
// values (when it is installed), and its refusals.

#include "libs/platform/html/MlrCssColor.h"

#include "HtmlUtilsTestUtil.h"

#include <QColor>

using namespace mlr;

namespace {

// Runs colour strings through ReadCssColor and compares the result, written by CssColorText, with
// fixed expectations and with the computed style a browser reports. A colour travels as one number
// with red in bits 16 to 23, green below it and blue lowest. Written turns a refusal into "none"
// and FromComputed brings the browser's answer to the same hash form, so mismatches show as
// readable text. The fixed expectations are checked before the browser is asked, so they count
// even when the rest is skipped.
QString Written(const std::optional<quint32>& c) { return c ? CssColorText(*c) : QStringLiteral("none"); }

// Chromium's computed "rgb(r, g, b)" as "#rrggbb".
QString FromComputed(const QString& computed)
{
    const QString inner = computed.section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0);
    const QStringList parts = inner.split(QLatin1Char(','));
    // A computed colour with alpha, such as "rgba(0, 0, 0, 0)", lands here; the returned text
    // equals no hash colour, so the comparison fails and shows the browser's answer.
    if (!computed.startsWith(QLatin1String("rgb(")) || parts.size() != 3)
        return QStringLiteral("unexpected: ") + computed;
    // "rgb(12, 34, 56)" gives 0x0c0000, 0x2200 and 0x38, together 0x0c2238.
    return CssColorText((parts[0].trimmed().toUInt() << 16) | (parts[1].trimmed().toUInt() << 8) | parts[2].trimmed().toUInt());
}

} // namespace

TEST(CssColor, ReadsWhatCssMeans)
{
    struct Case {
        const char* value;
        const char* expected;
    };
    // Numbers are clamped and rounded: 300, -5 and 127.6 become 255, 0 and 128. Hues wrap at 360,
    // so -120 is 240 and 480 is 120.
    const Case cases[] = {
        {"#000", "#000000"},
        {"#FfF", "#ffffff"},
        {"#1a2B3c", "#1a2b3c"},
        {"red", "#ff0000"},
        {"  Red ", "#ff0000"},
        {"RebeccaPurple", "#663399"},
        {"lightgoldenrodyellow", "#fafad2"},
        {"rgb(255,0,0)", "#ff0000"},
        {"rgb( 12 , 34 , 56 )", "#0c2238"},
        {"RGB(300, -5, 127.6)", "#ff0080"},
        {"rgb(100%, 50%, 0%)", "#ff8000"},
        {"hsl(120,100%,25%)", "#008000"},
        {"hsl(0, 100%, 50%)", "#ff0000"},
        {"hsl(240deg, 100%, 50%)", "#0000ff"},
        {"hsl(-120, 100%, 50%)", "#0000ff"},
        {"hsl(480, 100%, 50%)", "#00ff00"},
        {"hsl(30, 50%, 75%)", "#dfbf9f"},
        {"hsl(200, 0%, 40%)", "#666666"},
    };
    QStringList values;
    for (const Case& c : cases) {
        EXPECT_EQ(str(Written(ReadCssColor(QString::fromLatin1(c.value)))), c.expected) << c.value;
        values << QString::fromLatin1(c.value);
    }
    // The browser's reading of the same values.
    const QStringList browser = RunChromium(values, QStringLiteral("(el.style.color = s, getComputedStyle(el).color)"), false);
    if (browser.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_EQ(browser.size(), values.size());
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(str(FromComputed(browser[i])), cases[i].expected) << cases[i].value;
}

TEST(CssColor, EveryNameReadsAsTheBrowserReadsIt)
{
    // Qt's list of SVG colour names is the list of CSS names, less rebeccapurple (CSS 4).
    QStringList names = QColor::colorNames();
    names << QStringLiteral("rebeccapurple");
    // "transparent" is no colour here: a template writes none as an empty value.
    names.removeAll(QStringLiteral("transparent"));
    // Guards against a short list from Qt, with which the loops below would pass having checked
    // little.
    ASSERT_GE(names.size(), 148);
    for (const QString& n : names)
        EXPECT_TRUE(ReadCssColor(n).has_value()) << str(n);
    const QStringList browser = RunChromium(names, QStringLiteral("(el.style.color = s, getComputedStyle(el).color)"), false);
    if (browser.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_EQ(browser.size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(str(Written(ReadCssColor(names[i]))), str(FromComputed(browser[i]))) << str(names[i]);
}

TEST(CssColor, RefusesWhatIsNoCssColour)
{
    // Forms with alpha are refused too. "#+12" and "# 12345" have the right length, so counting
    // characters is not enough to reject them.
    for (const char* value : {"", "   ", "00ff00", "#", "#12", "#1234", "#12345", "#1234567", "#12345678", "#ggg", "#+12",
                              "# 12345", "redd", "transparent", "rgba(1,2,3,0.5)", "rgb(1,2)", "rgb(1,2,3,4)", "rgb(1,2%,3)",
                              "rgb (1,2,3)", "rgb(1,2,3", "rgb(a,b,c)", "rgb(1e2,0,0)", "rgb(,1,2)", "hsl(120,100,25)",
                              "hsl(50%,100%,25%)", "hsl(120,100%)", "hsla(120,100%,25%,1)", "inherit"})
        EXPECT_FALSE(ReadCssColor(QString::fromLatin1(value)).has_value()) << value;
}

TEST(CssColor, WritesHashAndSixLowerCaseDigits)
{
    // Small values need their leading zeros.
    EXPECT_EQ(str(CssColorText(0)), "#000000");
    EXPECT_EQ(str(CssColorText(0xABCDEF)), "#abcdef");
    EXPECT_EQ(str(CssColorText(0x0000ff)), "#0000ff");
}
