// The ribbon layer on its own: tabs and contexts, buttons bound to actions, the quick
// access toolbar's names, menus rebuilt on opening, galleries and the backstage.
#include "gui/platform/ribbon/TMlrBackstage.h"
#include "gui/platform/ribbon/TMlrRibbon.h"
#include "gui/platform/ribbon/TMlrRibbonGallery.h"
#include "gui/platform/ribbon/TMlrRibbonMenu.h"
#include "tests/support/TestArtifacts.h"

#include <QAction>
#include <QLineEdit>
#include <QApplication>
#include <QMainWindow>
#include <QPushButton>

#include <vector>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>
#include <gtest/gtest.h>

using namespace mlr::ribbon;

namespace {

// Checks the ribbon's parts through their public calls, with real mouse and key events where
// behaviour depends on layout or focus. The fixture gives the ribbon tests a window with two plain
// tabs and two that belong to contexts, and two actions. Buttons are created with action names
// only and get their actions when BindActions passes those names to a resolver. Tests that measure
// or click show the window first and let events run after a resize. The menu, gallery and
// backstage tests build their own objects and don't use the fixture.
struct RibbonFixture : ::testing::Test {
    QMainWindow window;
    TMlrRibbon* ribbon = new TMlrRibbon(&window);
    TMlrRibbonTab* home = ribbon->AddTab("tabHome", "Home");
    TMlrRibbonTab* write = ribbon->AddTab("tabWrite", "Write");
    TMlrRibbonTab* format = ribbon->AddTab("tabFormat", "Format");
    TMlrRibbonTab* layout = ribbon->AddTab("tabLayout", "Layout");
    QAction save{"Save"};
    QAction open{"Open project"};
    RibbonFixture()
    {
        // The quick access toolbar reports its actions by object name, so these must match the
        // names Resolve answers to.
        save.setObjectName("actnSave");
        open.setObjectName("actnOpen");
        window.setMenuWidget(ribbon);
        window.resize(800, 400);
        // Contexts are numbered in the order they are added, from 0. The tests pass those numbers
        // directly, 0 for pictures and 1 for tables, so swapping these two lines would break them.
        const int pictures = ribbon->AddContext("Picture Tools", Qt::darkMagenta);
        const int tables = ribbon->AddContext("Table Tools", Qt::darkGreen);
        ribbon->SetContextTab(pictures, format);
        ribbon->SetContextTab(tables, layout);
    }
    // Null for a name it doesn't know, which is how a button ends up without an action and a quick
    // access name gets skipped.
    QAction* Resolve(const QString& aName) { return aName == "actnSave" ? &save : aName == "actnOpen" ? &open : nullptr; }
};

TEST_F(RibbonFixture, ContextTabsShowOnlyWhileTheirContextIsVisible)
{
    // Contexts start hidden, and their tabs with them.
    EXPECT_EQ(ribbon->VisibleTabCaptions(), QStringList({"Home", "Write"}));
    ribbon->SetContextVisible(1, true);
    EXPECT_EQ(ribbon->VisibleTabCaptions(), QStringList({"Home", "Write", "Layout"}));
    // Layout is made active while it is the third visible tab. Showing Format then pushes it to
    // fourth place, and it must still be the active one.
    ribbon->SetActiveTab(layout);
    ribbon->SetContextVisible(0, true);
    EXPECT_EQ(ribbon->VisibleTabCaptions(), QStringList({"Home", "Write", "Format", "Layout"}));
    EXPECT_EQ(ribbon->ActiveTab(), layout);
    // The active tab going with its context leaves the first tab active.
    ribbon->SetContextVisible(1, false);
    EXPECT_EQ(ribbon->VisibleTabCaptions(), QStringList({"Home", "Write", "Format"}));
    EXPECT_EQ(ribbon->ActiveTab(), home);
    // A context number that was never handed out counts as not visible.
    EXPECT_FALSE(ribbon->ContextVisible(7));
}

TEST_F(RibbonFixture, ButtonsBindByNameAndUnknownOnesStayDisabledPlaceholders)
{
    TMlrRibbonGroup* g = home->AddGroup("barProject", "Project");
    TMlrRibbonButton* s = g->AddLargeButton("barBtnSave", "actnSave");
    TMlrRibbonButton* x = g->AddSmallButton("barBtnNothing", "actnNothing");
    // Shown only because no action is found for this button; a bound button takes its action's
    // text, as the save button does.
    x->SetPlaceholderCaption("Nothing");
    auto* menu = new TMlrRibbonMenu("m", &window);
    TMlrRibbonButton* o = g->AddSmallButton("barBtnOpen", "actnOpen", TMlrRibbonButtonKind::Split, menu);
    // Binding comes after the buttons exist, since it is what connects the names they were given
    // to actions.
    ribbon->BindActions([this](const QString& n) { return Resolve(n); });
    EXPECT_EQ(s->defaultAction(), &save);
    EXPECT_EQ(s->text(), "Save");
    EXPECT_FALSE(x->isEnabled());
    EXPECT_EQ(x->text(), "Nothing");
    // A split button keeps its own menu when it gets its action.
    EXPECT_EQ(o->DropDownMenu(), menu);
    EXPECT_EQ(o->popupMode(), QToolButton::MenuButtonPopup);
    // The ribbon has four tabs, but only the one group added above is counted.
    EXPECT_EQ(ribbon->Groups().size(), 1);
}

TEST_F(RibbonFixture, GroupsPastTheEdgeAreReachedByScrollArrows)
{
    TMlrRibbonGroup* last = nullptr;
    // Thirty groups can't fit in the 800 pixels of the fixture's window, so the row has to scroll.
    for (int i = 0; i < 30; ++i) {
        last = home->AddGroup(QString("barGroup%1").arg(i), QString("Group %1").arg(i));
        last->AddLargeButton(QString("barBtn%1").arg(i), "actnSave");
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* left = home->findChild<QToolButton*>("RibbonScrollLeft");
    auto* right = home->findChild<QToolButton*>("RibbonScrollRight");
    ASSERT_TRUE(left && right);
    // True only when the whole widget lies inside the tab; its position is first turned into the
    // tab's coordinates, because the groups may sit in nested widgets that scroll.
    auto inView = [&](QWidget* w) {
        const QRect r(w->mapTo(home, QPoint(0, 0)), w->size());
        return home->rect().contains(r);
    };
    EXPECT_FALSE(left->isVisible());
    EXPECT_TRUE(right->isVisible());
    EXPECT_FALSE(inView(last));
    // Scrolls until the right arrow hides itself at the end of the row. The limit of 100 clicks
    // makes a stuck arrow fail the checks below instead of hanging the test.
    for (int i = 0; i < 100 && right->isVisible(); ++i)
        right->click();
    EXPECT_TRUE(inView(last));
    EXPECT_TRUE(left->isVisible());
    // Wide enough for every group: no arrows and the row starts at the left edge again.
    window.resize(6000, 400);
    // Lets the resize and the layout it causes finish before visibility and positions are read.
    QApplication::processEvents();
    EXPECT_FALSE(left->isVisible());
    EXPECT_FALSE(right->isVisible());
    EXPECT_TRUE(inView(home->Groups().first()) && inView(last));
}

TEST_F(RibbonFixture, GroupsScaleDownRightToLeftAndCollapseIntoADropDownOfTheirCommands)
{
    // Three groups of large and small buttons with captions, each wider without captions
    // than collapsed.
    QList<QAction*> actions;
    // Makes a group whose first aLarge commands are large buttons and the rest small. Each command
    // has its own action, with a picture and a caption, so every button has a real width to lose
    // as the group shrinks.
    const auto group = [&](const QString& aName, int aLarge, int aSmall) {
        TMlrRibbonGroup* g = home->AddGroup(aName, aName + " group");
        for (int i = 0; i < aLarge + aSmall; ++i) {
            auto* a = new QAction(QString("%1 command %2").arg(aName).arg(i), &window);
            a->setObjectName(QString("actn%1%2").arg(aName).arg(i));
            QPixmap p(32, 32);
            p.fill(Qt::darkBlue);
            a->setIcon(QIcon(p));
            actions << a;
            if (i < aLarge)
                g->AddLargeButton(QString("barBtn%1%2").arg(aName).arg(i), a->objectName());
            else
                g->AddSmallButton(QString("barBtn%1%2").arg(aName).arg(i), a->objectName());
        }
        return g;
    };
    TMlrRibbonGroup* first = group("First", 2, 15);
    TMlrRibbonGroup* second = group("Second", 3, 15);
    TMlrRibbonGroup* third = group("Third", 2, 15);
    // Captions and pictures come from the actions, so binding has to happen before the window is
    // shown and widths start to matter.
    ribbon->BindActions([&](const QString& n) {
        for (QAction* a : actions)
            if (a->objectName() == n)
                return a;
        return static_cast<QAction*>(nullptr);
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    using L = TMlrRibbonGroupLevel;
    const auto levels = [&] { return QList<L>{first->Level(), second->Level(), third->Level()}; };
    // Names whatever is not drawn in full: visible buttons narrower than their size hint, and
    // groups that reach outside the tab. An empty list means that everything fits.
    const auto cut = [&] {
        QStringList out;
        for (TMlrRibbonButton* b : home->findChildren<TMlrRibbonButton*>())
            if (b->isVisible() && b->width() < b->sizeHint().width())
                out << b->objectName();
        for (TMlrRibbonGroup* g : {first, second, third})
            if (!home->rect().contains(QRect(g->mapTo(home, QPoint(0, 0)), g->size())))
                out << g->objectName();
        return out;
    };
    QList<QList<L>> seen;
    // Narrows the window in steps of 20 pixels and notes the three levels only when they change,
    // so seen holds the sequence of layouts, not one entry for each width.
    for (int width = 4000; width >= 120; width -= 20) {
        window.resize(width, 400);
        QApplication::processEvents();
        if (seen.isEmpty() || seen.last() != levels())
            seen << levels();
        // Once the right arrow shows, groups past the edge are expected, so the check for cut
        // widgets applies only while everything should fit without scrolling.
        if (!home->findChild<QWidget*>("RibbonScrollRight")->isVisible())
            EXPECT_EQ(cut(), QStringList()) << width;
    }
    // From the right, down to all three collapsed.
    ASSERT_GE(seen.size(), 4);
    // The widest window shows all groups as designed, and the first to give in is the rightmost.
    EXPECT_EQ(seen.first(), QList<L>({L::Designed, L::Designed, L::Designed}));
    EXPECT_EQ(seen[1], QList<L>({L::Designed, L::Designed, L::SmallButtons}));
    EXPECT_EQ(seen.last(), QList<L>({L::Collapsed, L::Collapsed, L::Collapsed}));
    // Narrower, the groups give in more in all (the room a big step leaves may go back to
    // a group on the left).
    const auto sum = [](const QList<L>& aStep) { return int(aStep[0]) + int(aStep[1]) + int(aStep[2]); };
    // A step may fall back by one level in total but no further: a sum of 5 may be followed by 4,
    // not by 3.
    for (int i = 1; i < seen.size(); ++i)
        EXPECT_GE(sum(seen[i]), sum(seen[i - 1]) - 1) << i;
    // Small buttons lose their captions before any group collapses.
    bool iconsOnlySeen = false;
    // Looks for one layout where a group shows only icons while none has collapsed yet.
    for (const auto& step : seen)
        iconsOnlySeen = iconsOnlySeen || (step.contains(L::IconsOnly) && !step.contains(L::Collapsed));
    EXPECT_TRUE(iconsOnlySeen);
    // The collapsed group's button opens every command of the group, drawn as designed.
    TMlrRibbonButton* large = third->findChild<TMlrRibbonButton*>("barBtnThird0");
    // The window is still at its narrowest from the loop, so the third group is collapsed and its
    // own buttons are out of sight.
    EXPECT_FALSE(large->isVisible());
    QTest::mouseClick(third->CollapsedButton(), Qt::LeftButton);
    ASSERT_TRUE(third->CollapsedPopup()->isVisible());
    // The popup shows the group's own buttons, not copies, at no less than their full width,
    // whatever level the group had been reduced to.
    for (TMlrRibbonButton* b : third->Buttons()) {
        EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
    }
    EXPECT_EQ(large->Shape(), TMlrRibbonButtonShape::Large);
    mlrtest::SaveArtifact(window.grab().toImage(), "ribbon_collapsed_groups");
    // Running a command closes the popup; widening the window brings the group back.
    QSignalSpy triggered(large->defaultAction(), &QAction::triggered);
    // The spy must exist before this click, which has to run the command exactly once and close
    // the popup as well.
    QTest::mouseClick(large, Qt::LeftButton);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_FALSE(third->CollapsedPopup()->isVisible());
    window.resize(4000, 400);
    QApplication::processEvents();
    EXPECT_EQ(levels(), QList<L>({L::Designed, L::Designed, L::Designed}));
    EXPECT_TRUE(large->isVisible());
    // The button has to be back in the main window and not left behind in the popup that borrowed
    // it.
    EXPECT_EQ(large->parentWidget()->window(), &window);
}

TEST_F(RibbonFixture, QuickAccessNamesRoundTripAndSkipUnknownNames)
{
    ribbon->AddToQuickAccess(&save);
    // Adding an action that is already there changes nothing.
    ribbon->AddToQuickAccess(&save);
    ribbon->AddToQuickAccess(&open);
    EXPECT_EQ(ribbon->QuickAccessNames(), QStringList({"actnSave", "actnOpen"}));
    ribbon->RemoveFromQuickAccess(&save);
    EXPECT_EQ(ribbon->QuickAccessNames(), QStringList({"actnOpen"}));
    // The given list replaces the old one, in its own order: the toolbar held only actnOpen, yet
    // actnSave now comes first. actnGone resolves to null and is passed over, and the second
    // actnSave is dropped as a duplicate.
    ribbon->SetQuickAccessNames({"actnGone", "actnSave", "actnOpen", "actnSave"}, [this](const QString& n) { return Resolve(n); });
    EXPECT_EQ(ribbon->QuickAccessNames(), QStringList({"actnSave", "actnOpen"}));
}

TEST_F(RibbonFixture, CaptionedEditConfirmsOnEnterAndOnLeavingNotOnEachKey)
{
    TMlrRibbonGroup* g = home->AddGroup("barTopic", "Topic");
    TMlrRibbonEdit* e = g->AddEdit("edBarTopicId", "Help Id", 90);
    // Somewhere else for the focus to go, so that the edit can be left.
    auto* other = new QLineEdit(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy confirmed(e, &TMlrRibbonEdit::Confirmed);
    // Text set by code is not a confirmation; only the user's Enter or leaving the field is.
    e->SetText("old");
    EXPECT_EQ(confirmed.count(), 0);
    e->Edit()->setFocus();
    // With the old text selected, typing replaces it, so the confirmed value is abc and not
    // oldabc.
    e->Edit()->selectAll();
    QTest::keyClicks(e->Edit(), "abc");
    EXPECT_EQ(confirmed.count(), 0);
    QTest::keyClick(e->Edit(), Qt::Key_Return);
    ASSERT_EQ(confirmed.count(), 1);
    EXPECT_EQ(confirmed.at(0).at(0).toString(), "abc");
    // Leaving after Enter confirms nothing more; a new change is confirmed on leaving.
    other->setFocus();
    EXPECT_EQ(confirmed.count(), 1);
    e->Edit()->setFocus();
    // Focus set from code doesn't select the text in a QLineEdit, unlike the Tab key, so the
    // letter is added to abc and gives abcd.
    QTest::keyClicks(e->Edit(), "d");
    other->setFocus();
    ASSERT_EQ(confirmed.count(), 2);
    EXPECT_EQ(confirmed.at(1).at(0).toString(), "abcd");
}

TEST(RibbonMenu, RebuildsOnEveryOpeningWithTagsObjectsPlaceholdersAndSeparators)
{
    TMlrRibbonMenu menu;
    menu.AddEntry("Fixed");
    int openings = 0;
    menu.OnRebuild = [&](TMlrRibbonMenu& m) {
        ++openings;
        // Drops what the previous opening added and keeps entry 0, the fixed one. Without this
        // each rebuild would pile its entries onto the last.
        m.DeleteFrom(1);
        if (openings == 1) {
            QAction* first = m.AddEntry("Logo");
            TMlrRibbonMenu::SetEntryTag(first, 42);
            // Puts a separator in front of the given entry; Captions() shows it as a dash.
            m.BeginGroup(first);
            m.AddCaptionedSeparator("Custom tags");
            m.AddCheckEntry("pdf", true);
        } else
            m.BeginGroup(m.AddPlaceholder("(no item in the library)"));
    };
    // Runs the handler directly, so no popup has to open on the screen.
    menu.Rebuild();
    EXPECT_EQ(menu.Captions(), QStringList({"Fixed", "-", "Logo", "Custom tags", "pdf"}));
    // Separators take a place in actions() too: Fixed is 0, the dash 1, Logo 2, the captioned
    // separator 3 and pdf 4.
    EXPECT_EQ(TMlrRibbonMenu::EntryTag(menu.actions().at(2)), 42);
    EXPECT_TRUE(TMlrRibbonMenu::KeepsOpen(menu.actions().at(4)));
    menu.Rebuild();
    EXPECT_EQ(menu.Captions(), QStringList({"Fixed", "-", "(no item in the library)"}));
    EXPECT_FALSE(menu.actions().at(2)->isEnabled());
    // Counts from the end: the last entry stays and everything before it goes, the fixed one
    // included.
    menu.KeepLast(1);
    EXPECT_EQ(menu.Captions(), QStringList({"(no item in the library)"}));
}

TEST(RibbonMenu, KeepOpenCheckEntryTogglesWithoutClosing)
{
    TMlrRibbonMenu menu;
    QAction* pdf = menu.AddCheckEntry("pdf", false);
    QAction* close = menu.AddEntry("Close");
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Clicks at the entry's real place in the menu, because keeping the menu open depends on how
    // it handles the mouse; triggering the action directly would pass that by.
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(pdf).center());
    EXPECT_TRUE(pdf->isChecked());
    EXPECT_TRUE(menu.isVisible());
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(close).center());
    EXPECT_FALSE(menu.isVisible());
}

TEST(RibbonGallery, SingleAndMultipleSelectionTagsAndSignals)
{
    TMlrRibbonGallery gallery("Styles");
    const int g = gallery.AddGroup("Quick", true);
    // Tags 100 to 104 differ from the positions 0 to 4, so a search by tag can't succeed by
    // mistaking one for the other.
    for (int i = 0; i < 5; ++i)
        gallery.AddItem(g, {QIcon(), QString("S%1").arg(i), QString(), 100 + i});
    QSignalSpy clicked(&gallery, &TMlrRibbonGallery::ItemClicked);
    QSignalSpy hovered(&gallery, &TMlrRibbonGallery::ItemHovered);
    EXPECT_EQ(gallery.FindItemWithTag(103), qMakePair(0, 3));
    EXPECT_EQ(gallery.FindItemWithTag(7), qMakePair(-1, -1));
    gallery.Click(0, 1);
    // In single selection the second click moves the selection from item 1 to item 3, and both
    // clicks are signalled.
    gallery.Click(0, 3);
    EXPECT_EQ(gallery.SelectedItems(), (QList<QPair<int, int>>{{0, 3}}));
    EXPECT_EQ(clicked.count(), 2);
    gallery.Click(0, 9); // no such item
    EXPECT_EQ(clicked.count(), 2);
    gallery.MultiSelect = true;
    gallery.SetSelected(0, 0, true);
    gallery.SetSelected(0, 4, true);
    // Item 3 is still selected from before the switch to multiple selection, and items 0 and 4
    // join it.
    EXPECT_EQ(gallery.SelectedItems().size(), 3);
    gallery.Click(0, 1); // the owner selects in multiple mode
    EXPECT_FALSE(gallery.IsSelected(0, 1));
    gallery.Hover(0, 2);
    EXPECT_EQ(hovered.count(), 1);
    gallery.ClearSelection();
    EXPECT_TRUE(gallery.SelectedItems().isEmpty());
}

TEST(RibbonGallery, CellsWidenToTheirCaptionsUpToHalfAgainTheGlyph)
{
    // The styles gallery: 64-pixel samples over captions such as "No Spacing".
    for (const auto& [caption, widened] : std::vector<std::pair<QString, bool>>{
             {"Ab", false}, {"No Spacing", true}, {"A caption far too long for any gallery cell", true}}) {
        TMlrRibbonGallery gallery("Styles");
        gallery.ItemSize = QSize(40, 30);
        gallery.ShowItemText = true;
        const int g = gallery.AddGroup();
        // The first item keeps a short caption in every case, so its width shows whether the
        // widest caption sets the size of all cells.
        gallery.AddItem(g, {QIcon(), "Ab", QString(), 1});
        gallery.AddItem(g, {QIcon(), caption, QString(), 2});
        TMlrGalleryView view(gallery, false);
        const QRect cell = view.ItemRect(0, 1);
        // Measured with the view's own font, so the branches below follow whatever font the
        // machine has. A caption of 50 pixels needs 56 and must show whole; one of 61 needs 67 and
        // is held at 66.
        const int needed = view.fontMetrics().horizontalAdvance(caption);
        SCOPED_TRACE(caption.toStdString());
        EXPECT_EQ(view.ItemRect(0, 0).width(), cell.width()) << "every cell alike";
        if (!widened)
            EXPECT_EQ(cell.width(), 40 + 4);
        else if (needed + 6 <= 66)
            EXPECT_GE(cell.width(), needed) << "the caption shows whole";
        else
            EXPECT_EQ(cell.width(), 66) << "half as wide again at most";
    }
}

TEST(RibbonGallery, DropDownTellsDropDownAndCloseUpAndHoldsMenuEntries)
{
    TMlrRibbonGallery gallery("Colours");
    gallery.DropDownColumnCount = 3;
    const int g = gallery.AddGroup("Theme Colors");
    for (int i = 0; i < 6; ++i)
        gallery.AddItem(g, {QIcon(), QString::number(i), QString(), i});
    // Inserted before the action that holds the gallery, which therefore moves to index 1; the
    // entry added next goes to the end and leaves that index alone.
    gallery.DropDownMenu()->insertAction(gallery.GalleryMenuAction(), new QAction("&Transparent", gallery.DropDownMenu()));
    gallery.DropDownMenu()->AddEntry("&More Colors...");
    QSignalSpy down(&gallery, &TMlrRibbonGallery::DroppedDown);
    QSignalSpy up(&gallery, &TMlrRibbonGallery::ClosedUp);
    gallery.DropDown(QPoint(20, 20));
    EXPECT_TRUE(gallery.IsDroppedDown());
    EXPECT_EQ(down.count(), 1);
    EXPECT_EQ(gallery.DropDownMenu()->actions().indexOf(gallery.GalleryMenuAction()), 1);
    gallery.CloseUp();
    EXPECT_EQ(up.count(), 1);
    // The drop-down can be drawn while closed. Three columns of items are the least width it can
    // have, before any margins.
    const QImage shot = gallery.RenderDropDown();
    EXPECT_GE(shot.width(), 3 * gallery.ItemSize.width());
}

// A hidden header takes no height; showing it later lays the drop-down out again, and a
// header-less group's rows may sit without spacing.
TEST(RibbonGallery, GroupHeadersShowAndHideAndTheFirstSelectedItemIsKnown)
{
    TMlrRibbonGallery gallery("Colours");
    gallery.DropDownColumnCount = 2;
    gallery.ItemSize = QSize(10, 10);
    const int shown = gallery.AddGroup("Theme Colors");
    const int custom = gallery.AddGroup("Custom Colors", false);
    const int unnamed = gallery.AddGroup();
    // Allowed for the group without a caption; Group() hands back the stored group, so the change
    // takes effect in place.
    gallery.Group(unnamed).RowSpacing = 0;
    for (int g : {shown, custom, unnamed})
        for (int i = 0; i < 4; ++i)
            gallery.AddItem(g, {QIcon(), QString("C%1").arg(i), QString(), i});
    EXPECT_TRUE(gallery.Group(shown).ShowHeader);
    EXPECT_FALSE(gallery.Group(custom).ShowHeader);
    // The height with one header hidden is the measure: showing that header must make the next
    // picture taller.
    const int before = gallery.RenderDropDown().height();
    gallery.ShowGroupHeader(custom, true);
    EXPECT_TRUE(gallery.Group(custom).ShowHeader);
    EXPECT_GT(gallery.RenderDropDown().height(), before);
    gallery.ShowGroupHeader(unnamed, true); // no caption: stays without a header
    EXPECT_FALSE(gallery.Group(unnamed).ShowHeader);
    gallery.ShowGroupHeader(9, true);       // no such group: nothing
    // The pair of -1 stands for no selection, as it does for a tag that isn't found.
    EXPECT_EQ(gallery.SelectedItem(), qMakePair(-1, -1));
    gallery.Click(custom, 3);
    EXPECT_EQ(gallery.SelectedItem(), qMakePair(custom, 3));
}

// The check button goes where it is put, closes the menu on a click and stays down when
// clicked again; its owner releases it.
TEST(RibbonMenu, CheckButtonStaysDownUntilReleased)
{
    TMlrRibbonMenu menu;
    QAction* more = menu.AddEntry("&More Colors...");
    QPixmap glyph(16, 16);
    glyph.fill(Qt::transparent);
    // Goes in front of the entry passed first, not at the end of the menu.
    QAction* none = menu.InsertCheckButton(more, "&Transparent", QIcon(glyph));
    EXPECT_EQ(menu.Captions(), QStringList({"&Transparent", "&More Colors..."}));
    EXPECT_TRUE(none->isCheckable());
    EXPECT_FALSE(none->icon().isNull());
    // The second round clicks an entry that is already checked. An ordinary checkable action would
    // be unchecked by that; this one must stay down.
    for (int round = 0; round < 2; ++round) {
        menu.popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(none).center());
        EXPECT_TRUE(none->isChecked()) << round;
        EXPECT_FALSE(menu.isVisible());
    }
    none->setChecked(false);
    EXPECT_FALSE(none->isChecked());
}

TEST(Backstage, SheetsSplitInHalvesAndOpeningTellsFirst)
{
    QMainWindow window;
    window.resize(900, 500);
    TMlrBackstage backstage(&window);
    TMlrBackstageSheet* recent = backstage.AddTab("tabRecent", "Recent projects");
    TMlrBackstageSheet* help = backstage.AddTab("tabHelp", "Help");
    bool ran = false;
    backstage.AddCommand("bsOptions", "Options", [&] { ran = true; });
    int told = 0;
    QObject::connect(&backstage, &TMlrBackstage::AboutToShow, [&] { ++told; });
    window.show();
    // The first tab added is active without being asked for.
    EXPECT_EQ(backstage.ActiveTab(), recent);
    backstage.SetActiveTab(help);
    backstage.Open();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(backstage.IsOpen());
    // The panels get their widths from the layout, which needs the pending events to run after
    // opening.
    QApplication::processEvents();
    // Whole-number halves: a sheet 701 pixels wide would give 350 on the left, and the next check
    // then requires the right to take the remaining 351.
    EXPECT_EQ(help->LeftPanel()->width(), help->width() / 2);
    EXPECT_EQ(help->LeftPanel()->width() + help->RightPanel()->width(), help->width());
    // A command is an ordinary push button, found by the name it was added under.
    backstage.findChild<QPushButton*>("bsOptions")->click();
    EXPECT_TRUE(ran);
    QTest::keyClick(&backstage, Qt::Key_Escape);
    EXPECT_FALSE(backstage.IsOpen());
}

} // namespace
