// The program's own script routines: a script compiled and run by the engine calls them
// under their template names and gets what the routines give.

#include "libs/generation/MlrScriptApiRoutines.h"

#include "libs/core/TMlrCliServiceStrings.h"
#include "libs/platform/container/MlrContainer.h"
#include "tests/libs/script/ScriptTestUtil.h"

#include <gtest/gtest.h>

namespace {

class ScriptRoutinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The strings service is handed in: the routines resolve nothing from the container.
        mlr::di::GlobalContainer().Reset();
        RegisterScriptApiRoutines(lib, strings);
    }
    std::shared_ptr<IMlrCliServiceStrings> strings = std::make_shared<TMlrCliServiceStrings>(nullptr);

    // Runs the statements as a program; each WriteLn gives one line.
    QStringList Lines(const QString& statements)
    {
        const ScriptRun r = runScript(QStringLiteral("program T;\nvar c: TColor;\nbegin\n") + statements + QStringLiteral("\nend.\n"), lib);
        EXPECT_TRUE(r.compiled) << str(r.errors);
        EXPECT_TRUE(r.ran) << str(r.errors);
        QStringList lines = r.output.split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
        return lines;
    }

    mlr::script::Library lib;
};

} // namespace

TEST_F(ScriptRoutinesTest, HtmlJavaScriptAndColourRoutines)
{
    const QStringList lines = Lines(QString::fromUtf8(
        "WriteLn(HTMLEncode('<ü & €> ą'));\n"
        "WriteLn(HTMLDecode('&#233;&amp;'));\n"
        "WriteLn(HTMLEscape('''\"'));\n"
        "if HTMLToText('<p>a</p><p>b</p>') = 'a' + #13#10#13#10 + 'b' then WriteLn('text') else WriteLn('other');\n"
        "WriteLn(JSEncode('a b.é'));\n"
        "WriteLn(JSEscapeQuote('it''s'));\n"
        "c := HexToTColor('#FF8000');\n"
        "WriteLn(c);\n"
        "WriteLn(TColorToHex(c));\n"
        "WriteLn(TColorToHex(255));\n"
        "WriteLn(TColorToHex('65280'));\n"
        "WriteLn(TColorToHex('none'));\n"));
    EXPECT_EQ(lines, QStringList({"&lt;&uuml; &amp; &euro;&gt; &#261;", QString::fromUtf8("é&"), "&#39;&quot;", "text",
                                  "a%20b%2E%u00E9", "it\\'s", "33023", "FF8000", "FF0000", "00FF00", "000000"}));
}

// The decoding error reaches the script as the run-time library's conversion error, which
// the script can catch; uncaught it fails the run with the message.
TEST_F(ScriptRoutinesTest, HtmlDecodeErrorIsAConvertErrorOfTheScript)
{
    EXPECT_EQ(Lines("try\n  WriteLn(HTMLDecode('a&nbsp;b'));\nexcept\n  on E: EConvertError do WriteLn(E.ClassName + ': ' + E.Message);\nend;"),
              QStringList({"EConvertError: Invalid HTML encoded character (&n) at position 2"}));
    const ScriptRun r = runScript(QStringLiteral("begin WriteLn(HTMLDecode('&x')); end."), lib);
    ASSERT_TRUE(r.compiled) << str(r.errors);
    EXPECT_FALSE(r.ran);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("Invalid HTML encoded character (&x) at position 1"))) << str(r.errors);
}

// FilterString with one argument drops blanks and dashes and keeps underscores, as the
// strings service does with those choices; FilterAlphaNumericString passes each choice on.
TEST_F(ScriptRoutinesTest, FiltersAreTheStringsServicesFilter)
{
    const QString text = QString::fromUtf8("Hé llo_wörld-x 42");
    const QStringList lines = Lines(QString::fromUtf8("WriteLn(FilterString('Hé llo_wörld-x 42'));\n"
                                                      "WriteLn(FilterString('Hé llo_wörld-x 42', True));\n"
                                                      "WriteLn(FilterAlphaNumericString('Hé llo_wörld-x 42'));\n"
                                                      "WriteLn(FilterAlphaNumericString('Hé llo_wörld-x 42', True, False, True));\n"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(str(lines[0]), "Hello_worldx42");
    EXPECT_EQ(lines[0], strings->FilterAlphaNumericString(text, false, true, false));
    EXPECT_EQ(str(lines[1]), "He llo_worldx 42");
    EXPECT_EQ(lines[2], strings->FilterAlphaNumericString(text, false, true, false));
    EXPECT_EQ(lines[3], strings->FilterAlphaNumericString(text, true, false, true));
    EXPECT_EQ(str(lines[3]), "He lloworld-x 42");
}
