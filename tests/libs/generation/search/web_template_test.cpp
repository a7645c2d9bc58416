// The program's web template on a three-topic project of known words, in this process: the
// search page in headless Chromium ranks and combines words as the index counts them, a
// topic the build's tags leave out is never found, and a second build in the same process
// writes the same index.
#include "libs/generation/search/TMlrJsSearchEngine.h"
#include "tests/libs/generation/html/HtmlWorld.h"
#include "tests/libs/generation/search/SearchPage.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"


namespace {

class WebTemplate : public gentest::GenerationTest {};

TEST_F(WebTemplate, KnownWordsAreFoundAsCountedAndTheIndexIsTheSameTwice)
{
    htmltest::HtmlWorld w;
    RegisterMlrJsSearchEngineScriptApi();
    w.objects.Make<TMlrJsSearchEngine>(&MlrJsSearchEngine);
    const QString one = w.AddContentTopic(QStringLiteral("Anchors"), QStringLiteral("anchors"), {htmltest::Para(QStringLiteral("tide tide tide"))});
    const QString two = w.AddContentTopic(QStringLiteral("Buoys"), QStringLiteral("buoys"), {htmltest::Para(QStringLiteral("tide mooring"))});
    const QString three = w.AddContentTopic(QStringLiteral("Charts"), QStringLiteral("charts"), {htmltest::Para(QStringLiteral("reef"))});
    w.tags->CreateTag(QStringLiteral("online"));
    w.tags->CreateTag(QStringLiteral("print"));
    ASSERT_TRUE(w.topicsTags->AssociateTopicWithTag(one, QStringLiteral("online")));
    ASSERT_TRUE(w.topicsTags->AssociateTopicWithTag(two, QStringLiteral("online")));
    ASSERT_TRUE(w.topicsTags->AssociateTopicWithTag(three, QStringLiteral("print")));
    ASSERT_TRUE(w.buildsTags->AssociateBuildWithTag(w.build, QStringLiteral("online")));
    const QString web = mlrtest::BinDir() + QStringLiteral("/Templates/html/default/");

    gentest::LogLines log;
    ASSERT_TRUE(w.Run(log, QStringLiteral("html"), web)) << log.lines.join('\n').toStdString();
    const QString folder = QFileInfo(w.output).absolutePath();
    const QByteArray first = gentest::ReadFile(folder + QStringLiteral("/search.js"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/charts.html")));
    ASSERT_TRUE(w.Run(log, QStringLiteral("html"), web)) << log.lines.join('\n').toStdString();
    EXPECT_EQ(gentest::ReadFile(folder + QStringLiteral("/search.js")), first) << "a second build starts from an empty index";

    const struct {
        const char* query;
        const char* listed;
    } cases[] = {
        {"q=tide", "anchors.html buoys.html"}, // counts 3 and 1
        {"q=tide%20mooring", "buoys.html"},
        {"q=reef", ""}, // only in the topic the build's tags leave out
    };
    for (const auto& c : cases) {
        bool none = false;
        EXPECT_EQ(searchtest::Listed(folder + QStringLiteral("/search.html"), QLatin1String(c.query), none).toStdString(), std::string(c.listed))
            << c.query;
        EXPECT_EQ(none, *c.listed == 0) << c.query;
    }
}

} // namespace
