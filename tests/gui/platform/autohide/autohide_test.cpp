// Auto-hide panes on a main window: pinning, edge tabs, sliding in and out, panes that
// refuse closing, and the state record.
#include "gui/platform/autohide/TMlrAutoHide.h"
#include "tests/support/TestArtifacts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDataStream>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mlr::autohide;

namespace {

// A shown main window with a text edit in the centre, a left pane that can be closed and a right
// pane that refuses it. Each test builds its own, so no pane state passes from one to the next.
// The panes and the manager get the window as parent and the centre becomes its central widget, so
// all of them go with it.
struct Window {
    Window()
    {
        win.setCentralWidget(centre);
        manager = new TMlrAutoHideManager(&win);
        left = new TMlrAutoHidePane("left", "Left pane", &win);
        left->setWidget(leftEdit = new QPlainTextEdit);
        right = new TMlrAutoHidePane("right", "Right pane", &win);
        right->setWidget(new QListWidget);
        right->SetClosable(false);
        manager->AddPane(left, Qt::LeftDockWidgetArea);
        manager->AddPane(right, Qt::RightDockWidgetArea);
        win.resize(800, 500);
        win.show();
        // The tests move the keyboard focus, which takes effect only in an active window; the
        // events are processed so that the window is laid out and active before a test begins.
        QApplication::setActiveWindow(&win);
        QApplication::processEvents();
    }
    QMainWindow win;
    QTextEdit* centre = new QTextEdit;
    TMlrAutoHideManager* manager;
    TMlrAutoHidePane* left;
    TMlrAutoHidePane* right;
    QPlainTextEdit* leftEdit;
};

} // namespace

// Follows one pane through the whole cycle: docked, pinned to a tab, slid in by the tab, slid out
// by losing the focus, slid in by Activate and docked again.
TEST(AutoHide, PinningTurnsAPaneIntoATabThatSlidesInAndOutWithTheFocus)
{
    Window w;
    EXPECT_EQ(w.manager->Tab(w.left), nullptr);
    w.left->PinButton()->click();
    ASSERT_TRUE(w.left->AutoHide());
    QAbstractButton* tab = w.manager->Tab(w.left);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->text(), "Left pane");
    EXPECT_FALSE(w.left->isVisible()) << "out of the dock area, only its tab shows";
    EXPECT_EQ(w.win.dockWidgetArea(w.left), Qt::NoDockWidgetArea);
    EXPECT_GT(tab->height(), tab->width()) << "the left edge's tab runs downwards";

    tab->click();
    // The pane's geometry is still changing during the slide, so the position checks have to wait
    // for its end.
    QTest::qWait(250); // the slide ends
    EXPECT_TRUE(w.left->isVisible());
    EXPECT_TRUE(w.left->PaneVisible());
    EXPECT_EQ(w.manager->SlidPane(), w.left);
    // Over the central area, from its left edge.
    EXPECT_EQ(w.left->geometry().left(), w.centre->geometry().left());
    // The pane lies over the central area; it doesn't push it aside as a docked pane would.
    EXPECT_TRUE(w.centre->geometry().contains(w.left->geometry().center()));
    mlrtest::SaveArtifact(w.win.grab().toImage(), "autohide_slid_in");

    w.leftEdit->setFocus();
    // Lets what the focus change set off run before the pane's visibility is read, here and after
    // the next change.
    QApplication::processEvents();
    EXPECT_TRUE(w.left->isVisible()) << "focus inside the pane keeps it in";
    w.centre->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(w.left->isVisible()) << "focus elsewhere slides it out";
    EXPECT_EQ(w.manager->SlidPane(), nullptr);

    // Activate slides it in too; pinning docks it back on its side.
    w.left->Activate();
    // True at once, without waiting for the slide to end.
    EXPECT_TRUE(w.left->PaneVisible());
    // The same button works both ways: the first click made the tab, this one takes it away and
    // puts the pane back on the left.
    w.left->PinButton()->click();
    EXPECT_FALSE(w.left->AutoHide());
    EXPECT_EQ(w.manager->Tab(w.left), nullptr);
    EXPECT_EQ(w.win.dockWidgetArea(w.left), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(w.left->isVisible());
}

// SetClosable(false) stops only close(), which answers false. Hiding through SetPaneVisible and
// auto-hiding through the manager still work on such a pane.
TEST(AutoHide, APaneThatRefusesClosingCanStillBeHiddenOrAutoHidden)
{
    Window w;
    EXPECT_FALSE(w.right->close());
    EXPECT_TRUE(w.right->isVisible());
    EXPECT_TRUE(w.left->close());
    EXPECT_FALSE(w.left->isVisible());
    w.right->SetPaneVisible(false);
    EXPECT_FALSE(w.right->isVisible());
    w.right->SetPaneVisible(true);
    w.manager->SetAutoHide(w.right, true);
    EXPECT_NE(w.manager->Tab(w.right), nullptr);
}

TEST(AutoHide, TheRecordPutsBackEveryPaneAndRefusesWhatIsntOne)
{
    // In order: auto-hidden, not slid in, at the bottom edge, 150 pixels. The pane starts docked
    // on the left, so each of the values differs from a fresh window's.
    TMlrPaneState leftState{true, false, Qt::BottomDockWidgetArea, 150};
    QByteArray record;
    {
        Window w;
        w.manager->SetState(w.left, leftState);
        w.right->SetPaneVisible(false);
        // The window that made the record is gone when the next one is built, so the bytes alone
        // carry the state over.
        record = w.manager->SaveState();
    }
    Window w;
    ASSERT_TRUE(w.manager->RestoreState(record));
    EXPECT_TRUE(w.left->AutoHide());
    EXPECT_FALSE(w.left->PaneVisible());
    EXPECT_EQ(w.manager->State(w.left).Side, Qt::BottomDockWidgetArea);
    EXPECT_EQ(w.manager->State(w.left).Size, 150);
    EXPECT_FALSE(w.right->AutoHide());
    EXPECT_FALSE(w.right->isVisible());
    w.left->Activate();
    QTest::qWait(250);
    // For a pane at the bottom edge the stored size is its height.
    EXPECT_EQ(w.left->geometry().height(), 150) << "slides in at its stored size";
    EXPECT_EQ(w.left->geometry().bottom(), w.centre->geometry().bottom());

    // A record without one of the panes, garbage, a truncated one and an empty one change
    // nothing.
    QByteArray withoutRight;
    {
        QDataStream s(&withoutRight, QIODevice::WriteOnly);
        // Fixes how strings and flags are encoded, so the handmade record doesn't change with the
        // default of the Qt in use.
        s.setVersion(QDataStream::Qt_6_0);
        // Names the left pane only, as auto-hidden. If panes were applied one by one before the
        // missing right pane is noticed, the left one would already have changed.
        s << quint32(0x4D4C4148) << qint32(1) << qint32(1) << QString("left") << true << true << qint32(Qt::LeftDockWidgetArea)
          << qint32(200);
    }
    // The garbage has its length of 15 given: two control bytes and 13 characters. The truncated
    // record loses its last three bytes.
    for (const QByteArray& bad : {withoutRight, QByteArray("\x01\x02garbage bytes", 15), record.left(record.size() - 3), QByteArray()}) {
        // A new window for each bad record, so a change made by one can't be hidden or caused by
        // another.
        Window fresh;
        EXPECT_FALSE(fresh.manager->RestoreState(bad));
        EXPECT_FALSE(fresh.left->AutoHide());
        EXPECT_TRUE(fresh.left->isVisible());
    }
}

TEST(AutoHide, ScrollBarsShowOnlyWhileTheAreaScrolls)
{
    QListWidget list;
    // 200 rows in a height of 150 pixels make sure there is something to scroll.
    for (int i = 0; i < 200; ++i)
        list.addItem(QString("row %1").arg(i));
    list.resize(200, 150);
    list.show();
    AutoHideScrollBars(&list, true);
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Moving the bar from code counts as scrolling, just as a user's move would.
    list.verticalScrollBar()->setValue(20);
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // Hiding runs on a delay, so the policy is polled and the wait ends as soon as it changes,
    // after 5 seconds at most.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff; }, 5000))
        << "gone again once it stops";
    AutoHideScrollBars(&list, false);
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    list.verticalScrollBar()->setValue(40);
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded) << "off again";
}
