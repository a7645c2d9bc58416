// Page names from help ids: what stays, what is mapped, and how names are kept apart from
// each other and from the build's own files.
#include "libs/generation/MlrPageNames.h"

#include <QSet>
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

// Ids whose spelled-out name would not fit a file name beside the page's extension: cut after
// a whole character, the hash of the whole id behind, the same in every build.
TEST(PageNames, LongHelpIdsAreCutAndKeptApartByTheirHash)
{
    const QString cjk40 = QString(40, QChar(0x4E2D));        // 9 bytes spelled out each
    const QString ascii300 = QString(300, QLatin1Char('a'));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(20) + QStringLiteral("z");
    const QString fits = QString(kMaxPageNameLength, QLatin1Char('b'));
    const struct {
        QString helpId;
        qsizetype kept;   // characters of the spelled-out name before the hash; -1: not cut
        const char* hash; // what stored pages of earlier builds are named by
    } cases[] = {
        {cjk40, 225, "2de26fa0"},                       // 25 whole characters of 9, not 231
        {cjk40 + QStringLiteral("x"), 225, "424c5864"}, // differs only at the end
        {ascii300, 231, "003ef1ba"},
        {ascii300 + QStringLiteral("b"), 231, "7095d17f"},
        {QStringLiteral("x") + emoji, 229, "fbe78566"}, // 19 whole groups of 4 bytes after the "x"
        {fits, -1, ""},
        {fits + QStringLiteral("c"), 231, "595e4c3f"},
    };
    QSet<QString> names;
    for (const auto& c : cases) {
        const QString name = SafePageName(c.helpId);
        EXPECT_LE(name.toUtf8().size() + qsizetype(sizeof(".xhtml")) - 1, 255) << name.toStdString();
        names.insert(name.toLower());
        if (c.kept < 0) {
            EXPECT_EQ(name, c.helpId);
            continue;
        }
        const QString whole = SafePageName(c.helpId, 100000);
        EXPECT_EQ(name, whole.left(c.kept) + QLatin1Char('-') + QLatin1String(c.hash)) << c.helpId.toStdString();
    }
    EXPECT_EQ(names.size(), qsizetype(std::size(cases)));

    // Topics with one long id: the suffix that keeps them apart fits in the name too.
    TMlrPageNames run;
    run.Build({"t1", "t2", "t3"}, {ascii300, ascii300, fits}, {});
    const QString first = run.Of(QStringLiteral("t1"), QString());
    EXPECT_EQ(first, SafePageName(ascii300));
    EXPECT_EQ(run.Of(QStringLiteral("t2"), QString()), SafePageName(ascii300, kMaxPageNameLength - 2) + QStringLiteral("-2"));
    EXPECT_NE(run.Of(QStringLiteral("t2"), QString()).toLower(), first.toLower());
    EXPECT_LE(run.Of(QStringLiteral("t2"), QString()).size(), kMaxPageNameLength);
    EXPECT_EQ(run.Of(QStringLiteral("t3"), QString()), fits);
}
