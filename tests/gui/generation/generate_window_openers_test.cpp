// The generate window as the program's start-up makes it: a mouse click on "Manage tags",
// on the date/time "Customize..." and on the template's "Edit" opens the build tag window,
// the date/time format window (in override mode) and the template editor.
#include "gui/editor/dialogs/TwinManageBuildTags.h"
#include "gui/generation/TwinEditTemplate.h"
#include "gui/generation/TwinGenerator.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/shell/TwinDateTimeFormat.h"
#include "tests/gui/shell/ShellWorld.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/TestArtifacts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// The window that the next modal loop shows: its class name, the placeholder of its first
// edit (the override mode of the date/time window), a screenshot; then cancelled.
struct Shown {
    QString className;
    QString placeholder;
};
Shown* CatchModal(const QString& aShot)
{
    static Shown shown;
    shown = {};
    QTimer::singleShot(0, [aShot] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        shown.className = QString::fromLatin1(modal->metaObject()->className());
        if (auto* dates = qobject_cast<TwinDateTimeFormat*>(modal))
            shown.placeholder = dates->edDate->placeholderText();
        mlrtest::SaveArtifact(modal->grab().toImage(), aShot);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    return &shown;
}

// Shows the tab of the settings that holds the widget.
void ShowPageOf(QTabWidget* aTabs, QWidget* aWidget)
{
    for (int i = 0; i < aTabs->count(); ++i)
        if (aTabs->widget(i)->isAncestorOf(aWidget))
            aTabs->setCurrentIndex(i);
    shelltest::ShellWorld::Flush();
}

class GenerateWindowOpeners : public mlrtest::RealLibraryTest {};

TEST_F(GenerateWindowOpeners, ClicksOpenTheTagsDateTimeAndTemplateWindows)
{
    QTemporaryDir dir;
    const QString file = shelltest::SampleCopy(dir.path());
    ASSERT_FALSE(file.isEmpty()) << "no sample";
    // The start-up of a GUI run makes the generate window with the program's hooks; questions
    // are recorded again afterwards, so nothing waits for a message box.
    shelltest::ShellWorld world(false, [] {
        mlr::di::GlobalContainer().Resolve<IMlrCliOptionsGlobal>()->SetIsRunningFromCommandLine(false);
    });
    mlr::di::GlobalContainer().Resolve<IMlrCliOptionsGlobal>()->SetIsRunningFromCommandLine(true);
    ASSERT_TRUE(world.Open(file)) << world.Errors().join("\n").toStdString();
    ASSERT_NE(winGenerator, nullptr);
    TwinGenerator& win = *winGenerator;
    win.show();
    const QString build = MlrBuildsEx->GetBuildByName(QStringLiteral("CHM"));
    win.tvBuild->setCurrentIndex(win.BuildModel->index(win.BuildModel->RowOf(build)));
    shelltest::ShellWorld::Flush();

    ShowPageOf(win.pcSettings, win.btnManageTags);
    ASSERT_TRUE(win.btnManageTags->isEnabled());
    Shown* shown = CatchModal(QStringLiteral("generate_manage_tags"));
    QTest::mouseClick(win.btnManageTags, Qt::LeftButton);
    EXPECT_EQ(shown->className, QStringLiteral("TwinManageBuildTags"));

    ShowPageOf(win.pcSettings, win.btnDateTimeCustomize);
    ASSERT_TRUE(win.btnDateTimeCustomize->isEnabled());
    shown = CatchModal(QStringLiteral("generate_datetime_customize"));
    QTest::mouseClick(win.btnDateTimeCustomize, Qt::LeftButton);
    EXPECT_EQ(shown->className, QStringLiteral("TwinDateTimeFormat"));
    EXPECT_EQ(shown->placeholder, QStringLiteral("<use default value>")) << "the build's overrides are edited";

    ASSERT_TRUE(win.lnkEdit->isVisible());
    shown = CatchModal(QStringLiteral("generate_edit_template"));
    // On the link's word, at the start of the label.
    const QPoint onWord(win.lnkEdit->contentsRect().left() + win.lnkEdit->fontMetrics().horizontalAdvance(QStringLiteral("Ed")),
                        win.lnkEdit->height() / 2);
    QTest::mouseClick(win.lnkEdit, Qt::LeftButton, {}, onWord);
    EXPECT_EQ(shown->className, QStringLiteral("TwinEditTemplate"));
    win.hide();
}

} // namespace
