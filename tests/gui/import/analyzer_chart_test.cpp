// The analyzer's chart of the topic tree: depth colours, pictures by state, and "*" and "/"
// expanding and collapsing the selected subtree when the chart has the focus.
#include "gui/import/TMlrAnalyzerChart.h"

#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(AnalyzerChart, ColoursPicturesAndKeys)
{
    EXPECT_EQ(TMlrAnalyzerChart::DepthColor(0), QColor(211, 244, 165));
    EXPECT_EQ(TMlrAnalyzerChart::DepthColor(3), QColor(246, 225, 232));
    EXPECT_EQ(TMlrAnalyzerChart::DepthColor(6), QColor(233, 236, 243));
    EXPECT_EQ(TMlrAnalyzerChart::DepthColor(9), QColor(233, 236, 243));

    TMlrAnalyzerChart chart;
    // root > a > (a1 > a11, a2 with its own picture), b
    chart.SetNodes({{"root", "", "Project", -1},
                    {"a", "root", "A", -1},
                    {"a1", "a", "A1", -1},
                    {"a11", "a1", "A11", -1},
                    {"a2", "a", "A2", 17},
                    {"b", "root", "B", -1}});
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    EXPECT_EQ(chart.VisibleCount(), 6);
    EXPECT_EQ(chart.ImageIndexOf("root"), 42);
    EXPECT_EQ(chart.ImageIndexOf("a"), 1);
    EXPECT_EQ(chart.ImageIndexOf("b"), 8);
    EXPECT_EQ(chart.ImageIndexOf("a2"), 17);

    chart.setFocus();
    chart.SetSelected("a");
    QTest::keyClick(&chart, Qt::Key_Slash);
    EXPECT_FALSE(chart.IsExpanded("a"));
    EXPECT_FALSE(chart.IsExpanded("a1")) << "the whole subtree";
    EXPECT_EQ(chart.ImageIndexOf("a"), 0);
    EXPECT_EQ(chart.VisibleCount(), 3);
    QTest::keyClick(&chart, Qt::Key_Asterisk);
    EXPECT_TRUE(chart.IsExpanded("a1"));
    EXPECT_EQ(chart.VisibleCount(), 6);
    // Without a selection the keys do nothing.
    chart.SetSelected("nothing");
    QTest::keyClick(&chart, Qt::Key_Slash);
    EXPECT_EQ(chart.VisibleCount(), 6);
}

} // namespace
