// bench_ribbon: the main window ribbon's refreshes on a 20,000-topic project with 2,000
// library items made through the real project server library: the topic statistics caption
// (which walks the tree to the focused node), the topic ribbon state, the library items
// menu and the topic builds menu rebuilt as an opening does. Prints one line per figure.
#include "ShellWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTopics.h"
#include "gui/platform/ribbon/TMlrRibbonMenu.h"
#include "gui/shell/TMlrMainRibbon.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TfrmBase.h"
#include "gui/shell/TwinMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

using namespace shelltest;

namespace {

double Mean(int aTimes, const std::function<void()>& aWork)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < aTimes; ++i)
        aWork();
    return t.nsecsElapsed() / 1e6 / aTimes;
}

} // namespace

int main(int argc, char** argv)
{
    // Each figure shows as soon as it is measured, even when a long run is cut short.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return RunOnLargeProject(argc, argv, "bench_ribbon", [](const QString& file) {
        ShellWorld w(true, &InstallCaptionedFrames);
        if (!w.Open(file))
            throw std::runtime_error("not opened");
        // The last section: the walk to it passes every node.
        QString last;
        for (const auto& t : MlrTopics->GetTopicList(true))
            if (t.Caption == QLatin1String("Section 4999.2"))
                last = t.Id;
        if (last.isEmpty())
            throw std::runtime_error("no last section");
        MlrUI->SetCurrentTopic(last);
        QElapsedTimer wait;
        wait.start();
        while (winMain->CurrentIdTopic() != last) {
            QCoreApplication::processEvents();
            if (wait.elapsed() > 60000)
                throw std::runtime_error("the last section was not focused");
        }
        TMlrMainRibbon& r = *winMain->Ribbon();
        std::printf("%-62s %8.2f ms\n", "topic statistics caption, last of 20,000 topics (mean of 20)", Mean(20, [&] { r.UpdateTopicStatsCaption(); }));
        std::printf("%-62s %8.2f ms\n", "topic ribbon state (mean of 100)", Mean(100, [&] { r.UpdateTopicRibbonState(); }));
        mlr::ribbon::TMlrRibbonMenu* items = r.Menu(QStringLiteral("barBtnInsertVariable"));
        r.FillLibraryItemsMenu(*items, {1, 2, 3, 4, 5, 6, 7, 9}, 1);
        std::printf("%-62s %8.2f ms\n", "library items menu of every kind, 2,000 items (mean of 10)",
                    Mean(10, [&] { r.FillLibraryItemsMenu(*items, {1, 2, 3, 4, 5, 6, 7, 9}, 1); }));
        std::printf("%-62s %8.2f ms\n", "topic builds menu (mean of 100)", Mean(100, [&] { r.Menu(QStringLiteral("barBtnTopicIncludedInBuilds"))->Rebuild(); }));
    });
}
