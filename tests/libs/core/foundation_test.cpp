// Service names, build-override splitting and debug-log titles.
#include "libs/core/MlrService.h"
#include "libs/core/TMlrCliOptions.h"
#include "libs/common/DebugTitle.h"
#include <gtest/gtest.h>

// The prefix is cut off and the rest keeps its own case, as "logging" shows. An empty rest and a
// missing prefix both end in "Global", so the result is never empty in these cases.
TEST(ServiceName, PrefixRules)
{
    const std::pair<const char*, const char*> cases[] = {
        {"TMlrCliServiceApplication", "Application"},
        {"TMlrServiceFoo", "Foo"},
        {"TMlrSvrServiceProject", "Project"},
        {"tmlrcliservicelogging", "logging"}, // prefix without regard to case
        {"TMlrCliService", "Global"},         // nothing left
        {"TMlrService", "Global"},
        {"TSomethingElse", "Global"},         // no prefix
        {"", "Global"},
    };
    for (const auto& [cls, name] : cases)
        EXPECT_EQ(TMlrService::ServiceNameFromClassName(cls), QString(name)) << cls;
}

TEST(BuildOptions, OverridesSplitAtTheFirstColonAfterTrimming)
{
    TMlrCliOptionsBuild o;
    // Only the first colon divides, so the one after the drive letter stays in the value: key
    // "Web", value "C:\Out\help.chm".
    o.AddOutputOverride("Web:C:\\Out\\help.chm");
    o.AddOutputOverride("  Print  ");
    o.AddOutputOverride(":nokey");
    o.AddOutputOverride("   ");
    o.AddOutputOverride("web:/replaced/index.html"); // same key, other case: replaces in place
    // Five calls leave two entries: Web, whose value was replaced, and Print. The text without a
    // key and the blank one add nothing.
    ASSERT_EQ(o.GetOutputOverrides().Count(), 2u);
    EXPECT_EQ(*o.GetOutputOverrides().Find("WEB"), "/replaced/index.html");
    EXPECT_EQ(*o.GetOutputOverrides().Find("Print"), "");

    // Trimming applies to the whole text before the split and not to the two halves. "Version : 2"
    // therefore gives the key "Version " with its blank and the value " 2", and a search for
    // "Version" finds nothing.
    o.AddVariableOverride("  Version : 2  ");
    ASSERT_TRUE(o.GetVariableOverrides().Find("Version "));
    EXPECT_EQ(*o.GetVariableOverrides().Find("Version "), " 2");
    EXPECT_FALSE(o.GetVariableOverrides().Find("Version"));

    // Nothing after the colon means an empty list, not a list with one empty tag, while the gap in
    // "a,,b" is kept as an empty tag.
    o.AddTagOverride("Web:");
    o.AddTagOverride("Print:a,,b");
    EXPECT_EQ(*o.GetTagOverrides().Find("web"), QStringList());
    EXPECT_EQ(*o.GetTagOverrides().Find("print"), (QStringList{"a", "", "b"}));

    o.AddOnly("A");
    o.AddOnly("A");
    o.AddExcept("B");
    // Unlike the overrides, these lists keep duplicates, and clearing one leaves the other alone.
    EXPECT_EQ(o.GetOnly(), (QStringList{"A", "A"}));
    o.ClearOnly();
    EXPECT_TRUE(o.GetOnly().isEmpty());
    EXPECT_EQ(o.GetExcept(), QStringList{"B"});
}

TEST(DebugTitle, ArgumentsByKind)
{
    using mlr::DebugTitle;
    using mlr::TitlePlaceholder;
    const QString secret = "hunter2";
    EXPECT_EQ(DebugTitle("TMlrBuilds.CreateBuild"), "TMlrBuilds.CreateBuild");
    EXPECT_EQ(DebugTitle("TmodGeneral.OpenProject", {QString("/p/a.mlr"), false, true}),
              "TmodGeneral.OpenProject(\"/p/a.mlr\", False, True)");
    EXPECT_EQ(DebugTitle("TMlrEditor.MoveCaretTo", {TitlePlaceholder::Object, 3, -1}), "TMlrEditor.MoveCaretTo(OBJECT, 3, -1)");
    // The argument's type decides what is printed: a value wrapped in Secret becomes the word
    // PASSWORD, a plain string appears in quotes.
    const QString withSecret = DebugTitle("TMlrCliFuncServer.Login", {QString("user"), mlr::Secret{secret}});
    EXPECT_EQ(withSecret, "TMlrCliFuncServer.Login(\"user\", PASSWORD)");
    EXPECT_FALSE(withSecret.contains(secret));
}

#include "libs/core/TMlrCliServiceConsole.h"

TEST(ConsoleService, AllocationMarksTheRunModeOnce)
{
    for (bool verySilent : {false, true}) {
        auto options = std::make_shared<TMlrCliOptionsGlobal>();
        options->SetIsVerySilent(verySilent);
        TMlrCliServiceConsole console(options);
        console.AllocConsole();
        EXPECT_TRUE(options->GetIsRunningFromCommandLine()) << verySilent;
        // Cleared by hand, so that a second call which set the flag again would be noticed.
        options->SetIsRunningFromCommandLine(false);
        console.AllocConsole(); // a second call changes nothing, not even the flag
        EXPECT_FALSE(options->GetIsRunningFromCommandLine());
    }
}

TEST(ConsoleService, ColourAttributesCombine)
{
    auto options = std::make_shared<TMlrCliOptionsGlobal>();
    TMlrCliServiceConsole console(options);
    console.AllocConsole();
    EXPECT_EQ(console.TextAttr(), 0x07);
    console.SetTextColor(ccLightRed);
    console.SetBackColor(ccBlue);
    // The background sits in the high four bits and the text colour in the low four: blue 1 and
    // light red 12 give 0x1C.
    EXPECT_EQ(console.TextAttr(), 0x1C);
    console.SetTextColor(uint8_t(0xFE)); // only the low four bits count
    // 0xFE loses its high half and leaves 14 for the text, and the background keeps its 1, so the
    // result is 0x1E.
    EXPECT_EQ(console.TextAttr(), 0x1E);
    console.ResetColors(); // the terminal's colours come back, the attribute stays
    EXPECT_EQ(console.TextAttr(), 0x1E);
}

TEST(CaseInsensitiveMap, KeysFoldBeyondAsciiKeepTheirFirstSpellingAndOrder)
{
    CaseInsensitiveMap<int> map;
    map.Add(QStringLiteral("Web"), 1);
    // The literal is split because a hex escape takes in every hex digit that follows, and the b
    // would become part of it.
    map.Add(QString::fromUtf8("\xC3\x9C" "bersicht"), 2); // Übersicht
    map.Add(QStringLiteral("WEB"), 3);
    map.Add(QString::fromUtf8("\xC3\xBC" "BERSICHT"), 4);
    map.Add(QString::fromUtf8("stra\xC3\x9F" "e"), 5);
    map.Add(QStringLiteral("STRASSE"), 6); // simple folding keeps the sharp s apart
    // Six calls leave four entries: the second spellings of Web and Übersicht replace the values 1
    // and 2 by 3 and 4, while both forms of Strasse stay.
    ASSERT_EQ(map.Count(), 4u);
    std::vector<std::pair<QString, int>> seen(map.begin(), map.end());
    EXPECT_EQ(seen[0], std::make_pair(QStringLiteral("Web"), 3));
    EXPECT_EQ(seen[1].second, 4);
    EXPECT_EQ(seen[1].first, QString::fromUtf8("\xC3\x9C" "bersicht"));
    ASSERT_NE(map.Find(QStringLiteral("wEb")), nullptr);
    EXPECT_EQ(*map.Find(QStringLiteral("wEb")), 3);
    EXPECT_FALSE(map.Contains(QStringLiteral("Webs")));
    // Clear has to drop the lookup as well as the entries, or the next Add would find an old place
    // for "web".
    map.Clear();
    EXPECT_FALSE(map.Contains(QStringLiteral("web")));
    map.Add(QStringLiteral("web"), 7);
    EXPECT_EQ(map.Count(), 1u);
}

TEST(CaseInsensitiveMap, BuildNamesFoldTheLettersAToZAlone)
{
    CaseInsensitiveMap<int, AsciiCaseFold> map;
    map.Add(QStringLiteral("Web"), 1);
    map.Add(QStringLiteral("WEB"), 2);
    map.Add(QString::fromUtf8("\xC3\x89t\xC3\xA9"), 3); // Été
    map.Add(QString::fromUtf8("\xC3\xA9t\xC3\xA9"), 4); // été: another name
    ASSERT_EQ(map.Count(), 3u);
    EXPECT_EQ(*map.Find(QStringLiteral("web")), 2);
    // T folds to t, and the accented letters match exactly. With a capital É at the end, as in the
    // next check, nothing is found.
    EXPECT_EQ(*map.Find(QString::fromUtf8("\xC3\x89T\xC3\xA9")), 3);
    EXPECT_FALSE(map.Contains(QString::fromUtf8("\xC3\x89T\xC3\x89")));
}
