// bench_actions: one idle pass over the 225 enabling rules of the action list in the main
// window on a 20,000-topic project made through the real project server library, with a
// topic below the top, a keyword and a library item current and the table of contents
// focused. Prints one line per figure.
#include "ShellWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTopics.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TfrmBase.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace shelltest;

namespace {

class Frame : public TfrmBase {};

// Microseconds per pass, the mean of the passes.
double Passes(int aCount)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < aCount; ++i)
        modGeneral->UpdateActions();
    return t.nsecsElapsed() / 1e3 / aCount;
}

} // namespace

int main(int argc, char** argv)
{
    return RunOnLargeProject(argc, argv, "bench_actions", [](const QString& file) {
        ShellWorld w(true, [] {
            frmWelcome = new Frame;
            frmProjectOptions = new Frame;
            frmTopicEditor = new Frame;
        });
        if (!w.Open(file))
            throw std::runtime_error("not opened");
        auto* trees = winMain->Trees();
        const QString topic = TopicByCaption(QStringLiteral("Section 2500.1"));
        MlrUI->SetCurrentTopic(topic);
        ShellWorld::Flush();
        auto* keywords = trees->Model(TMlrContentTree::Keywords);
        trees->tvKeywords->setCurrentIndex(keywords->index(0, 0, keywords->index(0, 0)));
        auto* library = trees->Model(TMlrContentTree::Library);
        trees->tvLibrary->setCurrentIndex(library->index(0, 0, library->index(0, 0)));
        QApplication::setActiveWindow(winMain);
        trees->tvToc->setFocus();
        ShellWorld::Flush();
        if (winMain->CurrentIdTopic() != topic || !trees->tvToc->hasFocus())
            throw std::runtime_error("the state was not reached");
        modGeneral->UpdateActions();
        std::printf("%-62s %8.1f us\n", "idle pass over the 225 enabling rules (1,000 passes, mean)", Passes(1000));
    });
}
