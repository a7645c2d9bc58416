// The wait window: its bar and status line, and that only ForceClose lets it close.
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinWait.h"
#include "tests/support/TestArtifacts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The fixture creates the global module before the window that shows its pictures, and gives the
// window a visible owner of fixed size and place, so that the centring can be checked.
class WaitWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The module draws the pictures the header shows.
        modGeneral = new TmodGeneral();
        owner.resize(800, 600);
        owner.move(100, 100);
        owner.show();
        win = std::make_unique<TwinWait>(&owner);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the window goes before the module whose pictures it shows, and the
        // global pointer is cleared so that it doesn't dangle between tests.
        win.reset();
        delete modGeneral;
        modGeneral = nullptr;
    }
    QWidget owner;
    std::unique_ptr<TwinWait> win;
};

} // namespace

TEST_F(WaitWindow, BarAndStatusFollowSetLog)
{
    EXPECT_EQ(win->objectName(), "winWait");
    EXPECT_EQ(win->windowTitle(), "Please wait...");
    EXPECT_TRUE(win->windowFlags() & Qt::WindowStaysOnTopHint);
    win->ShowMessage("Migrating project", "Manulore is currently migrating a project. This can take some time.");
    EXPECT_TRUE(win->isVisible());
    EXPECT_FALSE(win->isModal());
    EXPECT_EQ(win->lblTitle->text(), "Migrating project");
    EXPECT_FALSE(win->imgHeader->pixmap().isNull()) << "picture 24";
    // manhattanLength adds the horizontal and vertical distance, so both together may be off by up
    // to 7 pixels, which leaves room for rounding and window frames.
    EXPECT_LT((win->frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 8) << "centred on its owner";
    // The marquee is expected where the position doesn't fit the maximum: 5 of 3, -1 of 10 and 1
    // of -1. The limits 0 of 0 and 10 of 10 still count as a normal bar, and an empty text falls
    // back to the window's default wording.
    struct Case {
        const char* text;
        int pos, max;
        bool marquee;
        const char* shown;
    } cases[] = {
        {"Step 5", 5, 3, true, "Step 5"},
        {"", 0, 0, false, "Please wait..."},
        {"Half", 5, 10, false, "Half"},
        {"Negative", -1, 10, true, "Negative"},
        {"No maximum", 1, -1, true, "No maximum"},
        {"All", 10, 10, false, "All"},
    };
    for (const Case& c : cases) {
        win->SetLog(c.text, c.pos, c.max);
        EXPECT_EQ(win->IsMarquee(), c.marquee) << c.pos << " of " << c.max;
        EXPECT_EQ(win->lblStatus->text(), c.shown);
        if (!c.marquee) {
            EXPECT_EQ(win->ProgressBar->value(), c.pos);
            // Nothing of nothing is an empty bar, not Qt's busy bar.
            EXPECT_GT(win->ProgressBar->maximum(), 0);
        }
    }
    win->SetLog("Copying topic 12 of 40", 12, 40);
    mlrtest::SaveArtifact(win->grab().toImage(), "wait_window");
}

TEST_F(WaitWindow, OnlyForceCloseLetsItClose)
{
    win->ShowMessage("Importing", "Manulore is importing files.");
    QTest::keyClick(win.get(), Qt::Key_Escape);
    EXPECT_TRUE(win->isVisible()) << "Esc";
    // A new event starts out accepted, so finding it not accepted proves that the window refused
    // it.
    QCloseEvent e;
    QApplication::sendEvent(win.get(), &e);
    EXPECT_FALSE(e.isAccepted());
    EXPECT_FALSE(win->close()) << "the close button, Alt+F4";
    EXPECT_TRUE(win->isVisible());
    win->ForceClose();
    EXPECT_TRUE(win->close());
    EXPECT_FALSE(win->isVisible());
    // Shown again, it is closed to the user again.
    win->ShowMessage("Importing", "Again.");
    EXPECT_FALSE(win->close());
    // The first ForceClose no longer counts, because ShowMessage withdrew it; every showing needs
    // its own.
    win->ForceClose();
    EXPECT_TRUE(win->close());
}

// An operation that can stop shows "Cancel"; a click asks it to, the window says so until
// the operation has stopped, and the window still doesn't close by itself.
TEST_F(WaitWindow, CancelAsksTheOperationToStop)
{
    // isVisibleTo tells whether the button would show once its window does. isVisible would be
    // false here for any child, as the window isn't shown yet, and would prove nothing.
    EXPECT_FALSE(win->btnCancel->isVisibleTo(win.get())) << "only operations that can stop show it";
    // Set before ShowMessage, so the window already comes up modal; without it the first test
    // finds it not modal.
    win->SetCancellable(true);
    win->ShowMessage("Importing a file", "Manulore is currently importing a file. This can take some time.");
    EXPECT_TRUE(win->isModal()) << "above the import window, which is modal";
    win->SetLog("Importing topic \"Setup\"...", 3, 40);
    EXPECT_TRUE(win->btnCancel->isVisible());
    EXPECT_FALSE(win->CancelRequested());
    mlrtest::SaveArtifact(win->grab().toImage(), "wait_window_cancellable");
    QTest::mouseClick(win->btnCancel, Qt::LeftButton);
    EXPECT_TRUE(win->CancelRequested());
    EXPECT_FALSE(win->btnCancel->isEnabled());
    win->SetLog("Importing topic \"Use\"...", 4, 40);
    // After the click, SetLog no longer replaces the status line: the text for "Use" is dropped in
    // favour of the cancelling notice.
    EXPECT_EQ(win->lblStatus->text(), "Cancelling...");
    EXPECT_TRUE(win->isVisible());
    // Turning the option off both hides the button and clears the request, so a click can't carry
    // over and stop the following operation.
    win->SetCancellable(false);
    EXPECT_FALSE(win->CancelRequested()) << "the next operation starts without the request";
    EXPECT_FALSE(win->btnCancel->isVisible());
}
