// The style tables: matching entries, numbers outside the tables, conversions.
#include "libs/platform/richtext/RichStyle.h"

#include <gtest/gtest.h>

using namespace mlr::richtext;

namespace {

// Sets bold and leaves localProps at its default, so two calls give entries that compare equal and
// differ from entry 0.
TextStyle Bold()
{
    TextStyle s;
    s.bold = true;
    return s;
}

} // namespace

TEST(RichStyleTables, StartWithOneStandardDefaultEntry)
{
    RichStyle style;
    ASSERT_EQ(style.TextStyles().size(), 1u);
    ASSERT_EQ(style.ParaStyles().size(), 1u);
    EXPECT_TRUE(style.ListStyles().empty());
    EXPECT_TRUE(style.Text(0).standard.value);
    EXPECT_EQ(style.Text(0).sizeHalfPoints, 20);
    EXPECT_EQ(style.Para(0).outlineLevel, 0);
}

TEST(RichStyleTables, EqualEntryIsReusedOtherwiseAppendedAsNonStandard)
{
    RichStyle style;
    // The text table already holds the default entry 0, so the first new look gets number 1.
    const int bold = style.FindOrAddText(Bold());
    EXPECT_EQ(bold, 1);
    EXPECT_FALSE(style.Text(bold).standard.value);
    EXPECT_EQ(style.FindOrAddText(Bold()), bold);
    EXPECT_EQ(style.FindOrAddText(TextStyle{}), 0) << "the standard default matches a non-standard wanted entry";

    TextStyle local = Bold();
    // localProps takes part in the comparison: the look is the same as entry 1, yet the entry is
    // appended as number 2.
    local.localProps = PropBit(RichProp::Bold);
    EXPECT_EQ(style.FindOrAddText(local), 2) << "same look, other local changes: another entry";

    ParaStyle tabs;
    tabs.tabs = {{100, TabAlignment::Right, QStringLiteral(".")}};
    const int p = style.FindOrAddPara(tabs);
    EXPECT_EQ(p, 1);
    // Tabs are compared by content down to the leader, so changing "." to "-" in the one tab is
    // enough for a new entry.
    tabs.tabs[0].leader = QStringLiteral("-");
    EXPECT_EQ(style.FindOrAddPara(tabs), 2);

    ListStyle list;
    list.levels.resize(2);
    // The list table starts empty, unlike the other two, so its first entry gets number 0 instead
    // of 1.
    EXPECT_EQ(style.FindOrAddList(list), 0);
    list.levels[1].start = 5;
    EXPECT_EQ(style.FindOrAddList(list), 1);
    EXPECT_EQ(style.FindOrAddList(list), 1);
    EXPECT_EQ(style.ListStyles().size(), 2u);
}

TEST(RichStyleTables, NumberOutsideTheTablesReadsAsZero)
{
    RichStyle style;
    style.FindOrAddText(Bold());
    // The text table holds entries 0 and 1 here, so 2 is the first number past its end. The
    // paragraph table still holds only entry 0.
    for (int no : {-1, 2, 1000}) {
        EXPECT_EQ(style.ValidTextNo(no), 0) << no;
        EXPECT_EQ(style.ValidParaNo(no), 0) << no;
        EXPECT_FALSE(style.Text(no).bold) << no;
    }
    // The last number in the table must come back unchanged, which guards the upper bound against
    // being one too low.
    EXPECT_EQ(style.ValidTextNo(1), 1);
}

TEST(RichStyleTables, ConversionChangesACopyAndMarksWhatChangedAsLocal)
{
    RichStyle style;
    // The handler acts on 999 and 1000 only. Another value leaves the copy equal to the entry it
    // started from, so no entry is added and the old number comes back.
    const TextConversion colour = [](TextStyle& s, int value) {
        if (value == 999)
            s.textColor = 0xFF0000;
        if (value == 1000)
            s.backColor = 0xFFFF00;
    };
    const int red = style.ApplyStyleConversion(0, colour, 999);
    EXPECT_EQ(red, 1);
    EXPECT_EQ(style.Text(0).textColor, RichColor(0x000000)) << "the old entry stays as it was";
    EXPECT_EQ(style.Text(red).textColor, RichColor(0xFF0000));
    EXPECT_EQ(style.Text(red).localProps, PropBit(RichProp::TextColor));
    EXPECT_FALSE(style.Text(red).standard.value);
    // A repeated conversion builds the same copy, including its local mark, and so finds the entry
    // added the first time.
    EXPECT_EQ(style.ApplyStyleConversion(0, colour, 999), red);
    EXPECT_EQ(style.ApplyStyleConversion(0, colour, 5), 0) << "a value the handler ignores changes nothing";

    // Starting from the red entry carries its TextColor mark along, and the background bit is
    // added to it rather than replacing it.
    const int both = style.ApplyStyleConversion(red, colour, 1000);
    EXPECT_EQ(style.Text(both).localProps, PropBit(RichProp::TextColor) | PropBit(RichProp::TextBackColor));

    // Only entry 0 exists in the paragraph table, so 7 is read as 0 and the converted copy is
    // appended as number 1.
    const int para = style.ApplyParaStyleConversion(
        7, [](ParaStyle& s, int value) { s.leftIndent = value; }, 48);
    EXPECT_EQ(para, 1) << "an unknown number converts entry 0";
    EXPECT_EQ(style.Para(para).leftIndent, 48);
    EXPECT_EQ(style.Para(para).localProps, PropBit(RichProp::LeftIndent));
}

TEST(RichStyleTables, ResetDropsAllButTheDefaults)
{
    RichStyle style;
    style.FindOrAddText(Bold());
    // A list entry is added first because that table has no default: after the reset it has to be
    // empty, while the text table shrinks from two entries to one.
    style.FindOrAddList(ListStyle{});
    style.ResetStyles();
    EXPECT_EQ(style.TextStyles().size(), 1u);
    EXPECT_TRUE(style.ListStyles().empty());
}
