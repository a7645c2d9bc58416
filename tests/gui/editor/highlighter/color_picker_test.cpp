// The ribbon colour picker: the tint table, the hints, and the picker on a ribbon gallery
// with its menu: groups, swatches, which clicks fire, the no-colour button and a scripted
// more-colours dialog; a screenshot of the open drop-down.
#include "gui/editor/TMlrColorPicker.h"
#include "gui/platform/forms/TMlrColorDialog.h"
#include "gui/platform/ribbon/TMlrRibbonGallery.h"
#include "gui/platform/ribbon/TMlrRibbonMenu.h"
#include "tests/support/TestArtifacts.h"

#include <QAction>
#include <QColorDialog>
#include <QTest>
#include <QWidgetAction>
#include <gtest/gtest.h>

using mlr::ribbon::TMlrRibbonGallery;
using M = TMlrColorPickerModel;

namespace {

// The five rows of one base colour's column, channel by channel.
std::array<int, 5> Column(int aBase)
{
    std::array<int, 5> rows{};
    // RowSteps chooses five step numbers from the brightness of the base colour, and ApplyStep
    // turns one of them into a colour, so this goes through both halves of the table together.
    const auto steps = M::RowSteps(aBase);
    for (int r = 0; r < 5; ++r)
        rows[r] = M::ApplyStep(aBase, steps[r]);
    return rows;
}

} // namespace

TEST(ColorPickerModel, TintsAndShadesFollowTheStepTable)
{
    const auto grey = [](int v) { return M::Rgb(v, v, v); };
    // "Lighter 35" keeps 35 percent of the distance to white: from black, a channel becomes 255 *
    // 0.65 = 165.75, cut to 165. "Darker 90" keeps 90 percent of the channel itself: 255 * 0.9 =
    // 229.5, cut to 229. Results are cut, not rounded, and the doubled 60 in the middle band is
    // expected.
    const struct {
        const char* name;
        int base;
        std::array<int, 5> rows;
    } cases[] = {
        {"black: lighter 50, 35, 25, 15, 5", grey(0), {grey(127), grey(165), grey(191), grey(216), grey(242)}},
        {"white: darker 90, 75, 50, 25, 10", grey(255), {grey(229), grey(191), grey(127), grey(63), grey(25)}},
        {"mid red: lighter 80, 60, 60, darker 75, 50", M::Rgb(255, 0, 0),
         {M::Rgb(255, 51, 51), M::Rgb(255, 102, 102), M::Rgb(255, 102, 102), M::Rgb(191, 0, 0), M::Rgb(127, 0, 0)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Column(c.base), c.rows) << c.name;
    // The mean is 176, so the middle band applies, and its first row is lighter 80: 140 + 115 / 5
    // = 163, 180 + 75 / 5 = 195 and 210 + 45 / 5 = 219.
    EXPECT_EQ(Column(M::Rgb(140, 180, 210))[0], M::Rgb(163, 195, 219));
    // Brightness bounds: the integer mean 19 is dark, 20 mid, 229 mid, 230 light.
    EXPECT_EQ(M::RowSteps(grey(19))[0], 2);
    // The sum 61 divided by 3 gives 20 in integers, just inside the middle band. The first step
    // number tells the bands apart: 2 for dark, 0 for middle, 8 for light.
    EXPECT_EQ(M::RowSteps(M::Rgb(20, 20, 21))[0], 0);
    EXPECT_EQ(M::RowSteps(grey(229))[0], 0);
    EXPECT_EQ(M::RowSteps(grey(230))[0], 8);
    // The grid: row by row, column i from theme colour i.
    const QList<int> theme = M::ThemeColors(grey(255), grey(0));
    ASSERT_EQ(theme.size(), 10);
    EXPECT_EQ(theme[3], M::Rgb(139, 0, 0));
    // Five rows of ten in one flat list: index 23, for example, is row 2 of theme colour 3. The
    // gallery shows ten columns, so this order puts the tints under their base colour.
    const QList<int> grid = M::AccentGrid(theme);
    ASSERT_EQ(grid.size(), 50);
    for (int column = 0; column < 10; ++column)
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(grid[row * 10 + column], Column(theme[column])[row]) << row << "," << column;
}

TEST(ColorPickerModel, HintsAreCssNamesElseTheWindowsValue)
{
    // The fallback is written blue, green, red in hexadecimal: 10, 20, 30 gives $1E140A. Where CSS
    // has two names for one colour, the expected one is fixed here, such as Aqua rather than Cyan.
    const std::pair<int, const char*> cases[] = {
        {M::ThemeColors(0xFFFFFF, 0)[3], "DarkRed"}, {M::Rgb(0, 255, 255), "Aqua"},     {M::Rgb(192, 0, 0), "$0000C0"},
        {M::Rgb(240, 248, 255), "AliceBlue"},        {M::Rgb(255, 0, 255), "Fuchsia"},  {M::Rgb(128, 128, 128), "Gray"},
        {M::Rgb(10, 20, 30), "$1E140A"},
    };
    for (const auto& [color, hint] : cases)
        EXPECT_EQ(M::Hint(color), hint) << hint;
}

// Builds a picker on a gallery and its menu and records the colours it reports. The widgets are
// declared before the picker, so the picker is destroyed first, while the objects it was given
// still exist.
class ColorPicker : public ::testing::Test {
protected:
    void SetUp() override
    {
        picker = std::make_unique<TMlrDevExColorPicker>(&gallery, gallery.DropDownMenu(), &ribbon);
        // Attached after construction, so the list holds only what a test causes, not anything
        // from the picker's own set-up.
        picker->OnColorChanged = [this](TMlrDevExColorPicker& aSender) {
            EXPECT_EQ(&aSender, picker.get());
            fired << aSender.Color();
        };
    }
    // The runner is shared by the whole program, not owned by a picker; a script left in place
    // would answer the dialogs of later tests and might refer to locals that are gone.
    void TearDown() override { mlr::forms::TMlrColorDialog::Runner() = {}; }
    QWidget ribbon;
    TMlrRibbonGallery gallery{"Font Color"};
    std::unique_ptr<TMlrDevExColorPicker> picker;
    QList<int> fired;
};

TEST_F(ColorPicker, GalleryHoldsFourGroupsOfFramedSwatchesBetweenTheMenuButtons)
{
    EXPECT_EQ(picker->Color(), M::kNoColor);
    EXPECT_EQ(gallery.DropDownColumnCount, 10);
    EXPECT_EQ(gallery.GroupSpacing, 4);
    EXPECT_FALSE(gallery.ShowItemText);
    // The swatch size follows the height of the ribbon's font, so the expected side is computed
    // from that font instead of being a fixed number.
    const int side = QFontMetrics(ribbon.font()).height();
    EXPECT_EQ(picker->ColorGlyphSize(), side);
    EXPECT_EQ(gallery.ItemSize, QSize(side, side));
    ASSERT_EQ(gallery.GroupCount(), 4);
    // The custom group exists from the start but has neither items nor a visible header until a
    // colour is added through the dialog.
    const struct { int group; const char* caption; bool header; int items; } groups[] = {
        {picker->ThemeColorsGroup(), "Theme Colors", true, 10},
        {picker->AccentColorsGroup(), "", false, 50},
        {picker->StandardColorsGroup(), "Standard Colors", true, 10},
        {picker->CustomColorsGroup(), "Custom Colors", false, 0},
    };
    for (const auto& g : groups) {
        EXPECT_EQ(gallery.Group(g.group).Caption, g.caption);
        EXPECT_EQ(gallery.Group(g.group).ShowHeader, g.header) << g.caption;
        EXPECT_EQ(gallery.Group(g.group).Items.size(), g.items) << g.caption;
    }
    EXPECT_EQ(gallery.Group(picker->AccentColorsGroup()).RowSpacing, 0);
    EXPECT_EQ(gallery.Item(picker->ThemeColorsGroup(), 3).Caption, "DarkRed");
    EXPECT_EQ(gallery.Item(picker->StandardColorsGroup(), 0).Caption, "$0000C0");
    // Caption and data are separate: the caption is only the hint text, while the data holds the
    // colour value.
    EXPECT_EQ(gallery.Item(picker->StandardColorsGroup(), 0).Data.toInt(), M::Rgb(192, 0, 0));
    // The menu: no colour, the gallery, more colours.
    const QList<QAction*> actions = gallery.DropDownMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0], picker->NoColorButton());
    EXPECT_EQ(actions[0]->text(), "&Transparent");
    // Checked at the start, in step with the picker's initial kNoColor.
    EXPECT_TRUE(actions[0]->isCheckable() && actions[0]->isChecked());
    EXPECT_EQ(actions[1], static_cast<QAction*>(gallery.GalleryMenuAction()));
    EXPECT_EQ(actions[2]->text(), "&More Colors...");
    // Swatches framed in 221, 221, 221; the no-colour one stays clear inside.
    const QImage red = TMlrDevExColorPicker::Swatch(M::Rgb(255, 0, 0), side).toImage();
    EXPECT_EQ(red.pixelColor(0, 0), QColor(221, 221, 221));
    EXPECT_EQ(red.pixelColor(side / 2, side / 2), QColor(255, 0, 0));
    const QImage none = TMlrDevExColorPicker::Swatch(M::kNoColor, 16).toImage();
    EXPECT_EQ(none.pixelColor(15, 15), QColor(221, 221, 221));
    EXPECT_EQ(none.pixelColor(8, 8).alpha(), 0);
}

TEST_F(ColorPicker, OnlyClicksThatChangeTheColourFire)
{
    const int standard = picker->StandardColorsGroup();
    gallery.Click(standard, 0);
    EXPECT_EQ(fired, QList<int>({M::Rgb(192, 0, 0)}));
    EXPECT_FALSE(picker->NoColorButton()->isChecked());
    gallery.Click(standard, 0); // the selected swatch again
    EXPECT_EQ(fired.size(), 1);
    // A direct call reports the current colour even though nothing changed; the comparison with
    // the old colour belongs to the click handling.
    picker->ColorChanged(); // always
    EXPECT_EQ(fired.size(), 2);
    // Writing the colour sets the field only.
    picker->SetColor(M::Rgb(1, 2, 3));
    EXPECT_EQ(fired.size(), 2);
    EXPECT_EQ(picker->Color(), M::Rgb(1, 2, 3));
    gallery.Click(standard, 1);
    EXPECT_EQ(fired.last(), M::Rgb(255, 0, 0));
    // Choosing no colour has to undo the gallery's state as well: the selected swatch is cleared
    // to group -1, item -1, and the button becomes checked.
    picker->NoColorButton()->trigger();
    EXPECT_EQ(fired.last(), M::kNoColor);
    EXPECT_EQ(picker->Color(), 0x1FFFFFFF);
    EXPECT_EQ(gallery.SelectedItem(), qMakePair(-1, -1));
    EXPECT_TRUE(picker->NoColorButton()->isChecked());
    const int count = fired.size();
    picker->NoColorButton()->trigger(); // no colour already
    EXPECT_EQ(fired.size(), count);
}

TEST_F(ColorPicker, AutomaticReadsSoAndGivesNoColourToo)
{
    // This setting changes the button's text and glyph only. The reported value stays kNoColor, so
    // it is up to the receiver to treat it as automatic.
    picker->SetClNoneIsBlack(true);
    EXPECT_TRUE(picker->ClNoneIsBlack());
    EXPECT_EQ(picker->NoColorButton()->text(), "&Automatic");
    const QImage glyph = picker->NoColorButton()->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(glyph.pixelColor(8, 8), QColor(0, 0, 0));
    // A real colour comes first, because the button does not fire while the picker already has no
    // colour.
    gallery.Click(picker->ThemeColorsGroup(), 4);
    picker->NoColorButton()->trigger();
    EXPECT_EQ(fired.last(), M::kNoColor);
    picker->SetClNoneIsBlack(false);
    EXPECT_EQ(picker->NoColorButton()->text(), "&Transparent");
}

TEST_F(ColorPicker, MoreColorsAddsASelectedCustomSwatchAndFiresOnce)
{
    // Gives the dialog a known colour to start from, which the script below reads back; the event
    // of this click is then cleared from the list.
    gallery.Click(picker->StandardColorsGroup(), 3); // yellow
    fired.clear();
    QColor started;
    // The script runs in place of the user: it receives the prepared dialog, sets a colour and
    // returns true for accepted or false for refused.
    mlr::forms::TMlrColorDialog::Runner() = [&](QColorDialog& aDialog) {
        started = aDialog.currentColor();
        aDialog.setCurrentColor(QColor(10, 20, 30));
        return true;
    };
    picker->MoreColorsButton()->trigger();
    EXPECT_EQ(started, QColor(255, 255, 0));
    // Adding the swatch and selecting it must together report the colour only once.
    EXPECT_EQ(fired, QList<int>({M::Rgb(10, 20, 30)}));
    const int custom = picker->CustomColorsGroup();
    EXPECT_TRUE(gallery.Group(custom).ShowHeader);
    ASSERT_EQ(gallery.Group(custom).Items.size(), 1);
    EXPECT_EQ(gallery.Item(custom, 0).Caption, "$1E140A");
    EXPECT_EQ(gallery.SelectedItem(), qMakePair(custom, 0));
    // A refused dialog changes nothing.
    mlr::forms::TMlrColorDialog::Runner() = [](QColorDialog&) { return false; };
    picker->MoreColorsButton()->trigger();
    EXPECT_EQ(fired.size(), 1);
    EXPECT_EQ(gallery.Group(custom).Items.size(), 1);
    // The program's dialog when one is set.
    mlr::forms::TMlrColorDialog programs;
    picker->ColorDialog = &programs;
    mlr::forms::TMlrColorDialog::Runner() = [](QColorDialog& aDialog) {
        aDialog.setCurrentColor(QColor(1, 2, 3));
        return true;
    };
    picker->MoreColorsButton()->trigger();
    // The accepted colour is also written back to the program's dialog object, besides being
    // reported by the picker.
    EXPECT_EQ(programs.Color, QColor(1, 2, 3));
    EXPECT_EQ(fired.last(), M::Rgb(1, 2, 3));
}

TEST_F(ColorPicker, OpenDropDownScreenshot)
{
    // A custom colour is added first so that the picture shows the custom group too, which is
    // empty and has no header otherwise.
    mlr::forms::TMlrColorDialog::Runner() = [](QColorDialog& aDialog) {
        aDialog.setCurrentColor(QColor(10, 20, 30));
        return true;
    };
    picker->MoreColorsButton()->trigger();
    gallery.DropDown(QPoint(20, 20));
    // The menu must really be on the screen before it is grabbed, because showing a window
    // completes asynchronously.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gallery.DropDownMenu()));
    const QImage shot = gallery.DropDownMenu()->grab().toImage();
    // Only a lower bound, ten columns of swatches, because spacing and borders depend on the
    // platform's style.
    EXPECT_GE(shot.width(), 10 * picker->ColorGlyphSize());
    EXPECT_FALSE(mlrtest::SaveArtifact(shot, "color-picker-drop-down").isEmpty());
    gallery.CloseUp();
}
