// The main window with the sample project on a real X server (Xvfb, started by ctest with
// xvfb-run), at the sizes users' screens have: every ribbon tab with every group in reach,
// no caption cut off, no button without its picture; and the window's first placement and
// title. Each view is kept as a screenshot of the X server's own pixels in
// build/test-artifacts/ (screen_<width>x<height>_<tab>.png).
#include "ShellWorld.h"

#include "libs/core/MlrStrings.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"
#include "gui/platform/richactions/RichActions.h"
#include "libs/platform/richtext/RichLists.h"
#include "gui/platform/ribbon/TMlrRibbon.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TMlrMainRibbon.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/editorframe/TfrmTopicEditor.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTemporaryDir>
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace shelltest;
using namespace mlr::ribbon;
using namespace mlr::richtext;
using mlr::richactions::TMlrRichActionPanel;

namespace {

class Screens : public mlrtest::RealLibraryTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server: ctest runs this program under xvfb-run";
        w = std::make_unique<ShellWorld>(true, [] { frmTopicEditor = CreateTopicEditorFrame(); });
        MlrDialogNotifyHook() = [](const QString&, TMlrMsgDlgType, TMlrMsgDlgButtons) { return int(mrOk); };
    }
    void TearDown() override
    {
        MlrDialogNotifyHook() = {};
        w.reset();
    }
    TMlrMainRibbon& R() { return *winMain->Ribbon(); }
    void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            w->Flush();
            QTest::qWait(30);
        }
    }
    // What the X server shows of the window.
    QImage Screen() { return winMain->screen()->grabWindow(winMain->winId()).toImage(); }

    QTemporaryDir dir;
    std::unique_ptr<ShellWorld> w;
};

// Why a visible item of the tab is not what a user should see; empty when it is.
QStringList Faults(TMlrRibbonTab* aTab)
{
    QStringList out;
    const QRect view = aTab->rect();
    const auto inView = [&](QWidget* aWidget) { return view.contains(QRect(aWidget->mapTo(aTab, QPoint(0, 0)), aWidget->size())); };
    for (TMlrRibbonGroup* g : aTab->Groups()) {
        if (!g->isVisibleTo(aTab))
            continue;
        if (!inView(g))
            out << QStringLiteral("group \"%1\" is out of view").arg(g->Caption());
        if (g->Level() == TMlrRibbonGroupLevel::Collapsed) {
            if (g->CollapsedButton()->width() < g->CollapsedButton()->sizeHint().width())
                out << QStringLiteral("collapsed \"%1\" is cut").arg(g->Caption());
            continue;
        }
        if (auto* caption = g->findChild<QLabel*>(QStringLiteral("GroupCaption")); caption && caption->width() < caption->sizeHint().width())
            out << QStringLiteral("group caption \"%1\" is cut").arg(g->Caption());
        for (TMlrRibbonButton* b : g->Buttons()) {
            if (!b->isVisibleTo(aTab))
                continue;
            if (b->width() < b->sizeHint().width())
                out << QStringLiteral("\"%1\" (%2) is cut: %3 of %4 pixels").arg(b->text(), b->objectName()).arg(b->width()).arg(b->sizeHint().width());
            if (b->icon().isNull())
                out << QStringLiteral("\"%1\" (%2) has no picture").arg(b->text(), b->objectName());
        }
    }
    for (const char* arrow : {"RibbonScrollLeft", "RibbonScrollRight"})
        if (auto* a = aTab->findChild<QWidget*>(QLatin1String(arrow)); a && a->isVisibleTo(aTab))
            out << QStringLiteral("the row needs %1").arg(QLatin1String(arrow));
    return out;
}

} // namespace

TEST_F(Screens, TheWindowOpensAtFourFifthsOfTheScreenAndIsTitledByTheProject)
{
    const QRect free = winMain->screen()->availableGeometry();
    EXPECT_NEAR(winMain->width(), free.width() * 0.8, 2);
    EXPECT_NEAR(winMain->height(), free.height() * 0.8, 2);
    EXPECT_NEAR(winMain->geometry().center().x(), free.center().x(), 3);
    EXPECT_TRUE(winMain->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(winMain->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    const QString file = SampleCopy(dir.path());
    ASSERT_TRUE(w->Open(file));
    EXPECT_EQ(winMain->windowTitle(), QFileInfo(file).fileName() + " - Manulore " + MlrStrings::ProgramVersion());
    // Qt adds the application's display name to every title unless there is none.
    EXPECT_TRUE(QGuiApplication::applicationDisplayName() == QCoreApplication::applicationName() ||
                QGuiApplication::applicationDisplayName().isEmpty());
}

TEST_F(Screens, EveryRibbonTabFitsAt1024And1366And1920)
{
    const QString file = SampleCopy(dir.path());
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(w->Open(file));
    // The table of contents opened two levels: books and pages.
    if (auto* toc = winMain->Trees()->View(TMlrContentTree::Toc))
        toc->expandToDepth(1);
    // The contexts' tabs as the caret on a picture or in a table shows them.
    for (int c = 0; c < R().barRibbon->ContextCount(); ++c)
        R().barRibbon->SetContextVisible(c, true);
    winMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(winMain));
    for (const QSize size : {QSize(1024, 700), QSize(1366, 768), QSize(1920, 1080)}) {
        // At the screen's corner, so the whole window is on the screen to grab.
        winMain->move(0, 0);
        winMain->resize(size);
        Settle();
        ASSERT_EQ(winMain->width(), size.width());
        for (TMlrRibbonTab* tab : R().barRibbon->Tabs()) {
            R().barRibbon->SetActiveTab(tab);
            Settle();
            const QString name = QStringLiteral("screen_%1x%2_%3").arg(size.width()).arg(size.height()).arg(tab->Caption().toLower());
            EXPECT_EQ(Faults(tab), QStringList()) << name.toStdString();
            EXPECT_FALSE(mlrtest::SaveArtifact(Screen(), name).isEmpty());
        }
    }
    // Narrower than any screen the program is meant for, a group collapses into one button
    // that shows the whole group.
    winMain->resize(760, 600);
    Settle();
    TMlrRibbonGroup* collapsed = nullptr;
    for (TMlrRibbonTab* tab : R().barRibbon->Tabs()) {
        if (collapsed)
            break;
        R().barRibbon->SetActiveTab(tab);
        Settle();
        for (TMlrRibbonGroup* g : tab->Groups())
            if (!collapsed && g->Level() == TMlrRibbonGroupLevel::Collapsed)
                collapsed = g;
    }
    ASSERT_NE(collapsed, nullptr);
    Settle();
    QTest::mouseClick(collapsed->CollapsedButton(), Qt::LeftButton);
    Settle();
    ASSERT_TRUE(collapsed->CollapsedPopup()->isVisible());
    for (TMlrRibbonButton* b : collapsed->Buttons())
        if (!b->isHidden())
            EXPECT_TRUE(b->isVisible() && b->width() >= b->sizeHint().width()) << b->objectName().toStdString();
    const QRect popup = collapsed->CollapsedPopup()->frameGeometry();
    const QImage screen = winMain->screen()->grabWindow(0).toImage();
    EXPECT_FALSE(mlrtest::SaveArtifact(screen.copy(winMain->frameGeometry().united(popup)), "screen_760x600_collapsed_group").isEmpty());
    collapsed->CollapsedPopup()->hide();
}

// A laptop's 1366x768 screen: the main window leaves room for a desktop panel on every
// frame, and a list typed into a topic with the keys an author uses (numbering, Enter, Tab,
// Shift+Tab) shows its three levels, the focus staying in the editor; the Bullets and
// Numbering window over it shows its fields whole.
TEST_F(Screens, AThreeLevelListTypedAt1366x768)
{
    const QString file = SampleCopy(dir.path());
    ASSERT_TRUE(w->Open(file));
    winMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(winMain));
    winMain->move(0, 0);
    winMain->resize(1366, 768);
    Settle();
    EXPECT_LE(winMain->minimumSizeHint().height(), 600) << "project options";
    ASSERT_TRUE(MlrUI->SetCurrentTopic(TopicByCaption("Glossary")));
    Settle();
    ASSERT_EQ(winMain->CurrentFrame(), frmTopicEditor);
    EXPECT_LE(winMain->minimumSizeHint().height(), 600) << "topic editor";

    auto* edit = static_cast<TfrmTopicEditor*>(frmTopicEditor)->ContentEditor();
    ASSERT_NE(edit, nullptr);
    QApplication::setActiveWindow(winMain);
    edit->setFocus();
    QTextCursor end = edit->textCursor();
    end.movePosition(QTextCursor::End);
    edit->setTextCursor(end);
    const int before = end.blockNumber(); // the last paragraph before the list
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "Alpha");
    modGeneral->FindAction(QStringLiteral("rvActionParaNumbering"))->trigger();
    const auto line = [&](Qt::Key key, Qt::KeyboardModifiers mods, const char* text) {
        QTest::keyClick(edit, Qt::Key_Return);
        if (key != Qt::Key_unknown)
            QTest::keyClick(edit, key, mods);
        if (key == Qt::Key_Backtab)
            QTest::keyClick(edit, key, mods);
        QTest::keyClicks(edit, text);
    };
    line(Qt::Key_Tab, {}, "Beta");
    line(Qt::Key_Tab, {}, "Roman one");
    line(Qt::Key_Backtab, Qt::ShiftModifier, "Third");
    line(Qt::Key_unknown, {}, "");
    QTest::keyClick(edit, Qt::Key_Return); // an empty item: the list ends
    QTest::keyClicks(edit, "After the list");
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), edit) << "Shift+Tab kept the focus";
    QStringList shown;
    for (QTextBlock b = edit->Document().findBlockByNumber(before + 1); b.isValid(); b = b.next())
        shown << ListMarkerText(edit->Style(), b) + QLatin1Char(' ') + b.text();
    ASSERT_EQ(shown, (QStringList{"1. Alpha", "a. Beta", "i. Roman one", "2. Third", " After the list"}));
    edit->ensureCursorVisible();
    Settle();
    EXPECT_FALSE(mlrtest::SaveArtifact(Screen(), "screen_1366x768_three_level_list").isEmpty());

    // The window on "Roman one".
    QTextCursor roman(edit->Document().findBlockByNumber(before + 3));
    edit->setTextCursor(roman);
    bool shownDialog = false;
    TMlrRichActionPanel::Runner() = [&](QDialog& d) {
        d.show();
        Settle();
        shownDialog = true;
        EXPECT_GE(d.width(), d.sizeHint().width());
        const QRect all = winMain->frameGeometry().united(d.frameGeometry());
        EXPECT_FALSE(
            mlrtest::SaveArtifact(winMain->screen()->grabWindow(0).toImage().copy(all), "screen_1366x768_bullets_and_numbering").isEmpty());
        d.hide();
        return false;
    };
    modGeneral->FindAction(QStringLiteral("rvActionParaList"))->trigger();
    TMlrRichActionPanel::Runner() = {};
    EXPECT_TRUE(shownDialog);
}
