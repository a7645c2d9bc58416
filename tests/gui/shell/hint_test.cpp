// The library-item preview through the real GUI run and project server library: where it
// goes, that it never takes the focus and hides by itself, and its thumbnails: the cache,
// the background task's hand-over (held at a latch), icons made JPEG first, missing
// external files and rebuilt thumbnails.
#include "LifeWorld.h"

#include "libs/content/TMlrLibraryItems.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceHintManager.h"
#include "gui/shell/TwinHint.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/trees/TMlrContentTrees.h"
#include "tests/support/TestArtifacts.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImageWriter>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTreeView>

// Hovers are made through the hint manager service, as the library tree makes them, and the tests
// then read what the preview window and its presenter report. Item stores a library item, Hover
// asks for its preview, and Shown runs events until the window names that item as its picture. A
// stored picture's thumbnail is scaled by a task and reaches the window through the event loop, so
// a check placed directly after Hover sees the state before that result. The presenter's counters
// are compared with a value taken at the start of a test. The two placement tests call static
// functions and need no project.
void PrintTo(const QString& s, std::ostream* os); // beside the trees' tests

using namespace shelltest;

namespace {

// Lets events run until the condition holds or five seconds passed.
bool Eventually(const std::function<bool()>& aCondition)
{
    // The condition is tested before the clock, so one that already holds returns without running
    // an event, and one that comes true in the last round still counts.
    QElapsedTimer t;
    t.start();
    while (!aCondition()) {
        if (t.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The pause keeps the loop from spinning while a pool thread works; events must still run
        // in between, because a queued result arrives only through them.
        QThread::msleep(2);
    }
    return true;
}

// A format without a writer is recorded as a failure naming it, but the caller goes on with
// whatever bytes were written.
QByteArray Encoded(const QImage& anImage, const char* aFormat)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(anImage.save(&buffer, aFormat)) << aFormat;
    return bytes;
}

// The fill comes first because a new QImage holds undefined pixels. The ellipse covers the middle
// half: for 800 x 600 its rectangle is 400 x 300 at (200, 150).
QImage Picture(int aWidth, int aHeight, QColor aColor)
{
    QImage image(aWidth, aHeight, QImage::Format_RGB32);
    image.fill(aColor);
    QPainter p(&image);
    p.setBrush(Qt::white);
    p.drawEllipse(QRect(aWidth / 4, aHeight / 4, aWidth / 2, aHeight / 2));
    return image;
}

class Hint : public LifeWorldTest {
protected:
    void SetUp() override
    {
        LifeWorldTest::SetUp();
        // A fatal failure here makes googletest skip the test's body, so the tests can use winHint
        // without a check of their own; TearDown still runs.
        ASSERT_NE(winHint, nullptr) << "the loader makes the preview";
        ASSERT_FALSE(MlrProjects->NewProject(Path("hint.mlr")).isEmpty());
        ShellWorld::Flush();
    }
    void TearDown() override
    {
        // The latch is static and outlives a test, while the function a test puts there refers to
        // that test's local semaphores. It is emptied so that no later task calls it.
        TMlrHintPresenter::HandOverLatch() = {};
        LifeWorldTest::TearDown();
    }
    QString Item(int aKind, int aSource, const QString& anExtension, const QByteArray& aContent)
    {
        const QString id = MlrLibraryItems->CreateItem();
        MlrLibraryItems->SetItemKind(id, aKind);
        MlrLibraryItems->SetItemSource(id, aSource);
        MlrLibraryItems->SetItemExtension(id, anExtension);
        // Empty content leaves the item with kind, source and extension only. That serves items
        // shown by an icon, and external files, whose path the test sets afterwards.
        if (!aContent.isEmpty()) {
            EXPECT_TRUE(MlrLibraryItems->SetItemContent(id, aContent));
        }
        return id;
    }
    // A hover as the library tree makes it: the row's and the tree's rectangles on screen.
    void Hover(const QString& anId, int aKind, int aSource)
    {
        auto hints = mlr::di::GlobalContainer().Resolve<IMlrCliServiceHintManager>();
        hints->ShowLibrayItemPreview(anId, aKind, aSource, "Caption of " + anId.left(4), "The item's description",
                                     QRect(600, 100, 250, 500), QRect(600, 300, 250, 18));
    }
    // Waits for the window, not the cache. For an item that is already on show it returns true at
    // once.
    bool Shown(const QString& anId) { return Eventually([&] { return winHint->ShownPictureItem() == anId; }); }
};

TEST(HintPlacement, BesideTheRowWithinTheTreeAndTheMainForm)
{
    // A tree at x 600 from y 100 to 600, the main form's left edge at 0 unless said; S 200.
    const QRect tree(600, 100, 250, 500);
    struct Case {
        const char* name;
        QRect row;
        int mainLeft;
        QRect expected;
    };
    // With S 200 the left position is 600 - 200 - 5 = 395 and the top is the row's top less 100,
    // kept within 100 and 600 - 200 = 400. A row at 110 gives 10, raised to 100; one at 570 gives
    // 470, lowered to 400. On the right, x is 600 + 250 = 850; QRect::right() would be one less.
    const std::vector<Case> cases = {
        {"a row mid-tree: left of it by 5, centred on its top", QRect(600, 300, 250, 18), 0, QRect(395, 200, 200, 200)},
        {"near the top: the tree's top", QRect(600, 110, 250, 18), 0, QRect(395, 100, 200, 200)},
        {"near the bottom: the tree's bottom", QRect(600, 570, 250, 18), 0, QRect(395, 400, 200, 200)},
        {"a tree at the main form's left edge: right of the row, no gap", QRect(600, 300, 250, 18), 600, QRect(850, 200, 200, 200)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TMlrHintPresenter::Placement(tree, c.row, c.mainLeft, 200), c.expected) << c.name;
}

TEST(HintPlacement, KindIcons)
{
    // Pairs of item kind and image index. 0 and 10 lie just outside the kinds 1 to 9 and share the
    // fallback 22.
    const std::vector<std::pair<int, int>> table = {{1, 32}, {2, 33}, {3, 29},  {4, 248}, {5, 76}, {6, 31},
                                                    {7, 25}, {8, 195}, {9, 196}, {0, 22},  {10, 22}};
    for (const auto& [kind, icon] : table)
        EXPECT_EQ(TMlrHintPresenter::KindImageIndex(kind), icon) << kind;
}

TEST_F(Hint, NeverTakesTheFocusAndHidesByItselfOrOnMouseEnter)
{
    winMain->activateWindow();
    winMain->Trees()->tvLibrary->setFocus();
    ShellWorld::Flush();
    QWidget* focused = QApplication::focusWidget();
    // Without a known focus holder the later comparisons would also pass with no focus at all,
    // null before and null after.
    ASSERT_EQ(focused, winMain->Trees()->tvLibrary);
    const QString id = Item(likSnippet, lisEmbedded, "", {});
    Hover(id, likSnippet, lisEmbedded);
    ShellWorld::Flush();
    EXPECT_TRUE(winHint->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_NE(QApplication::activeWindow(), winHint);
    EXPECT_TRUE(winHint->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(winHint->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(winHint->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(winHint->geometry(), QRect(395, 200, 200, 200)) << "the placement at 96 dpi";
    EXPECT_EQ(winHint->lblTitle->text(), "Caption of " + id.left(4));
    EXPECT_EQ(winHint->ShownLargeIcon(), 25) << "a snippet's large icon";
    EXPECT_EQ(winHint->CurrentTypeIconIndex(), 25);

    // The auto-hide timer: 5000 ms, restarted by every showing.
    EXPECT_EQ(winHint->tmrAutoHide->interval(), 5000);
    EXPECT_TRUE(winHint->tmrAutoHide->isActive());
    // The real interval equals the five seconds Eventually waits, so it is shortened for this
    // part; the hover after it starts the timer anew.
    winHint->tmrAutoHide->setInterval(30);
    Hover(id, likSnippet, lisEmbedded);
    EXPECT_TRUE(Eventually([] { return !winHint->isVisible(); })) << "hidden by its timer";
    EXPECT_FALSE(winHint->tmrAutoHide->isActive());
    // Restored before the next hover, or the window could hide by its timer before the mouse-enter
    // check.
    winHint->tmrAutoHide->setInterval(5000);

    Hover(id, likSnippet, lisEmbedded);
    ShellWorld::Flush();
    ASSERT_TRUE(winHint->isVisible());
    // The positions are local, scene and global: the window's corner (395, 200) plus (10, 10)
    // gives (405, 210). sendEvent delivers directly, so the result can be checked on the next
    // line.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(405, 210));
    QApplication::sendEvent(winHint, &enter);
    EXPECT_FALSE(winHint->isVisible()) << "hidden as the mouse enters";
    EXPECT_EQ(QApplication::focusWidget(), focused);
}

TEST_F(Hint, ASecondHoverComesFromTheCacheWithoutATask)
{
    const QString id = Item(likPicture, lisEmbedded, "png", Encoded(Picture(800, 600, Qt::darkCyan), "PNG"));
    auto& p = winHint->Presenter();
    const int tasks = p.TasksStarted();
    Hover(id, likPicture, lisEmbedded);
    // No events have run since the hover, so the task's result cannot have reached the window yet,
    // however fast it was.
    ASSERT_TRUE(winHint->ShowsLoading()) << "the animation while the task scales";
    EXPECT_TRUE(winHint->imgPreview->movie()->isValid()) << "our own GIF from the resources";
    EXPECT_GT(winHint->imgPreview->movie()->frameCount(), 1);
    ASSERT_TRUE(Shown(id));
    EXPECT_EQ(p.TasksStarted(), tasks + 1);
    EXPECT_FALSE(winHint->ShowsLoading());
    const QImage cached = p.Cached(id);
    EXPECT_EQ(cached.width(), 192) << "the longer side fits the preview: 200 - 2 x 4";
    EXPECT_EQ(cached.height(), 144);
    mlrtest::SaveArtifact(winHint->grab().toImage(), "hint-picture");

    // Something else, then the picture again: at once, no task.
    const QString other = Item(likDocument, lisEmbedded, "", {});
    // Another item takes the window first; otherwise the check after the next hover could pass on
    // the picture left from before.
    Hover(other, likDocument, lisEmbedded);
    EXPECT_EQ(winHint->ShownLargeIcon(), 29);
    Hover(id, likPicture, lisEmbedded);
    EXPECT_EQ(winHint->ShownPictureItem(), id) << "shown at once";
    EXPECT_EQ(p.TasksStarted(), tasks + 1);
}

TEST_F(Hint, AFirstTaskHeldAtItsHandOverNeverShowsOverTheSecondItem)
{
    // The shapes tell the results apart: 900 x 600 scales to 192 x 128 and 600 x 900 to 128 x 192,
    // so a thumbnail stored under the wrong item would fail the size checks at the end.
    const QString first = Item(likPicture, lisEmbedded, "png", Encoded(Picture(900, 600, Qt::darkRed), "PNG"));
    const QString second = Item(likPicture, lisEmbedded, "png", Encoded(Picture(600, 900, Qt::darkGreen), "PNG"));
    // Both start at zero: reached tells the test that the first task has arrived at the latch,
    // release keeps it there. Only the first item's id is held, so the second task passes.
    QSemaphore reached, release;
    TMlrHintPresenter::HandOverLatch() = [&](const QString& anItemId) {
        if (anItemId == first) {
            reached.release();
            release.acquire();
        }
    };
    Hover(first, likPicture, lisEmbedded);
    ASSERT_TRUE(reached.tryAcquire(1, 5000)) << "the first task passed its last test";
    // The first task still occupies its thread, so the second needs another one to finish.
    Hover(second, likPicture, lisEmbedded);
    ASSERT_TRUE(Shown(second));
    release.release();
    // The late result has to be delivered before the checks mean anything: first the task ends,
    // then the events it queued run.
    QThreadPool::globalInstance()->waitForDone(5000);
    ShellWorld::Flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(winHint->ShownPictureItem(), second);
    EXPECT_EQ(winHint->Presenter().Cached(first).width(), 192) << "its result still went to its own item";
    EXPECT_EQ(winHint->Presenter().Cached(second).height(), 192);
}

TEST_F(Hint, IconsGoThroughJpegOnceAndMissingFilesShowTheImageMapIcon)
{
    const QString icon = Item(likPicture, lisEmbedded, "ico", Encoded(Picture(48, 48, Qt::blue), "ICO"));
    auto& p = winHint->Presenter();
    // The second hover is answered from the cache, so two hovers may add only one conversion.
    const int conversions = p.JpegConversions();
    Hover(icon, likPicture, lisEmbedded);
    ASSERT_TRUE(Shown(icon));
    Hover(icon, likPicture, lisEmbedded);
    EXPECT_EQ(winHint->ShownPictureItem(), icon);
    EXPECT_EQ(p.JpegConversions(), conversions + 1);

    const QString missing = Item(likPicture, lisExternalFile, "png", {});
    MlrLibraryItems->SetItemUrlFile(missing, Path("nowhere/gone.png"));
    Hover(missing, likPicture, lisExternalFile);
    // Checked without running events: the missing file is noticed during the hover call itself.
    EXPECT_EQ(winHint->ShownLargeIcon(), 9);

    // A file that is there shows itself.
    const QString file = Path("there.png");
    ASSERT_TRUE(Picture(300, 200, Qt::darkYellow).save(file));
    const QString present = Item(likImageMap, lisExternalFile, "png", {});
    MlrLibraryItems->SetItemUrlFile(present, file);
    Hover(present, likImageMap, lisExternalFile);
    // Also checked without waiting: this external file's picture is on show when the hover
    // returns, unlike the stored pictures above.
    EXPECT_EQ(winHint->ShownPictureItem(), present);

    // A damaged stored picture shows nothing new and is not cached: read again next time.
    const QString damaged = Item(likPicture, lisEmbedded, "png", QByteArray("not a picture at all, not at all"));
    Hover(damaged, likPicture, lisEmbedded);
    EXPECT_FALSE(p.IsCached(damaged));
}

TEST_F(Hint, AnInvalidatedItemIsRebuiltAndAClosingProjectEmptiesTheCache)
{
    const QString id = Item(likPicture, lisEmbedded, "png", Encoded(Picture(800, 400, Qt::darkMagenta), "PNG"));
    auto& p = winHint->Presenter();
    Hover(id, likPicture, lisEmbedded);
    ASSERT_TRUE(Shown(id));
    EXPECT_EQ(p.Cached(id).size(), QSize(192, 96));

    // The content changes; the library says so.
    ASSERT_TRUE(MlrLibraryItems->SetItemContent(id, Encoded(Picture(400, 800, Qt::darkMagenta), "PNG")));
    auto events = mlr::di::GlobalContainer().Resolve<IMlrCliServiceEvents>();
    events->OnLibraryItemCacheInvalidationNeeded().Invoke(QStringList{id});
    EXPECT_FALSE(p.IsCached(id));
    const int tasks = p.TasksStarted();
    Hover(id, likPicture, lisEmbedded);
    // Waits for the new size instead of Shown, since the window may still name this same item from
    // the first hover.
    ASSERT_TRUE(Eventually([&] { return p.Cached(id).size() == QSize(96, 192); }));
    EXPECT_EQ(p.TasksStarted(), tasks + 1);

    events->OnLibraryItemCacheDeletionNeeded().Invoke(QStringList());
    EXPECT_EQ(p.CacheCount(), 0) << "an empty list: every item";
    // Fills the cache again, so that the zero after closing comes from the closing and not from
    // the deletion before it.
    Hover(id, likPicture, lisEmbedded);
    ASSERT_TRUE(Shown(id));
    MlrProjects->CloseProject();
    EXPECT_EQ(p.CacheCount(), 0);
}

} // namespace
