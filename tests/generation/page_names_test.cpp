// Page names from help ids: what stays, what is mapped, and how names are kept apart from
// each other and from the build's own files.
#include "generation/MlrPageNames.h"

#include <gtest/gtest.h>

TEST(PageNames, HelpIdsBecomeNamesThatStayInTheirFolder)
{
    const struct {
        const char* helpId;
        const char* page;
    } cases[] = {
        {"getting-started_2.v1", "getting-started_2.v1"},
        {"with space", "with_20space"},
        {"x#y", "x_23y"},
        {"q\"uo'te", "q_22uo_27te"},
        {"sub/dir", "sub_2Fdir"},
        {"../escape", "_2E._2Fescape"},
        {"</script>x", "_3C_2Fscript_3Ex"},
        {"back\\slash", "back_5Cslash"},
        {"中文", "_E4_B8_AD_E6_96_87"},
        {"\xF0\x9F\x98\x80", "_F0_9F_98_80"}, // one character beyond the BMP: its four bytes
        {".hidden", "_2Ehidden"},
        {"", "topic"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafePageName(QString::fromUtf8(c.helpId)).toStdString(), c.page) << c.helpId;
}

TEST(PageNames, EachTopicGetsItsOwnNameBesideTheBuildsFiles)
{
    TMlrPageNames names;
    // In tree order; the reserved files as a build writes them.
    const QStringList topics = {"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"};
    const QStringList helpIds = {"Intro", "intro", "Index", "search", "a b", "a_20b", "Style.old", "css", "intro-2"};
    names.Build(topics, helpIds, {"index.html", "search.html", "style.css", "css/layout.css"});
    const QStringList expected = {"Intro", "intro-2", "Index-2", "search-2", "a_20b", "a_20b-2", "Style.old", "css-2", "intro-2-2"};
    for (qsizetype i = 0; i < topics.size(); ++i)
        EXPECT_EQ(names.Of(topics[i], QString()), expected[i]) << helpIds[i].toStdString();
    // A topic the run didn't name: its help id made safe.
    EXPECT_EQ(names.Of(QStringLiteral("other"), QStringLiteral("x y")), QStringLiteral("x_20y"));
}
