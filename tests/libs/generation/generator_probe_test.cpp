// The Central European conversion inside a generator run on a real project: letters move
// into code page 1250 only while the run forces its output into that code page, and text
// encoded for HTML reads back as the same letters from the file the run wrote.

#include "libs/generation/MlrScriptApiRoutines.h"
#include "libs/platform/html/MlrHtmlUtils.h"
#include "libs/platform/script/Script.h"
#include "tests/libs/generation/GenWorld.h"
#include "tests/libs/platform/html/HtmlUtilsTestUtil.h"

using namespace gentest;

namespace {
class HtmlInGenerationTest : public GenerationTest {};
}

TEST_F(HtmlInGenerationTest, CentralEuropeanLettersMoveOnlyWhileTheOutputIsForcedIntoCodePage1250)
{
    // Registering the script routines installs the generators' answer to "is the output
    // forced into code page 1250?".
    mlr::script::Library lib;
    RegisterScriptApiRoutines(lib, nullptr);

    GenWorld w;
    const QString letters = QString::fromUtf8("ąŁ");
    const QString moved = QString(QChar(185)) + QChar(163);
    const QString text = QString::fromUtf8("Łódź <b>ąčř</b> & ÿ €");
    struct {
        QString plain, forced, afterCharsetChange;
    } seen;
    auto g = w.Generator();
    w.projects->SetProjectCharset(238);
    g->onCompile = [&](TestGenerator& gen) {
        seen.plain = mlr::ConvertToEastEuropeCharset(letters);
        gen.GeneratorInfo().ForceOutputEncoding = true;
        seen.forced = mlr::ConvertToEastEuropeCharset(letters);
        gen.WriteToFile("page.htm", mlr::HTMLEncode(text));
        w.projects->SetProjectCharset(0);
        seen.afterCharsetChange = mlr::ConvertToEastEuropeCharset(letters);
        w.projects->SetProjectCharset(238);
        return true;
    };
    ASSERT_TRUE(g->Compile(w.outputRoot + "/html/index.htm", QString())) << g->log.lines.join('\n').toStdString();
    EXPECT_EQ(str(seen.plain), str(letters)) << "output not forced";
    EXPECT_EQ(str(seen.forced), str(moved));
    EXPECT_EQ(str(seen.afterCharsetChange), str(letters)) << "not a Central European project";
    EXPECT_EQ(str(mlr::ConvertToEastEuropeCharset(letters)), str(letters)) << "no run";

    // The page the run wrote, read as code page 1250 by Python and HTML-decoded.
    const QByteArray bytes = ReadFile(w.outputRoot + "/html/page.htm");
    const QJsonValue r = RunPython("import base64, html\n"
                                   "print(json.dumps(html.unescape(base64.b64decode(texts[0]).decode('cp1250'))))\n",
                                   {QString::fromLatin1(bytes.toBase64())});
    EXPECT_EQ(str(r.toString()), str(text)) << bytes.toStdString();
    mlr::SetEastEuropeOutputProbe({});
}
