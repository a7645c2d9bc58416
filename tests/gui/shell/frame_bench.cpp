// bench_frame: focus changes in the main window on a 20,000-topic project made through the
// real project server library, timed from moving the focus until the new frame shows (the
// posted message has run). Prints one line per figure.
#include "ShellWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/server/MlrProjectIds.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TfrmBase.h"
#include "gui/shell/TwinMain.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <cstdio>

using namespace shelltest;

namespace {

// Milliseconds from the focus change until the window shows the topic's frame, as the
// mean of the moves.
double FocusChanges(const QStringList& aTopics)
{
    QElapsedTimer t;
    t.start();
    for (const QString& id : aTopics) {
        MlrUI->SetCurrentTopic(id);
        while (winMain->CurrentIdTopic() != id)
            QCoreApplication::processEvents();
        TfrmBase* wanted = id == mlr::server::ProjectTopicId ? frmProjectOptions : frmTopicEditor;
        if (winMain->CurrentFrame() != wanted || !wanted->isVisible())
            throw std::runtime_error("the frame did not follow");
    }
    return t.nsecsElapsed() / 1e6 / aTopics.size();
}

} // namespace

int main(int argc, char** argv)
{
    return RunOnLargeProject(argc, argv, "bench_frame", [](const QString& file) {
        ShellWorld w(true, &InstallCaptionedFrames);
        if (!w.Open(file))
            throw std::runtime_error("not opened");
        QHash<QString, QString> byCaption;
        for (const auto& t : MlrTopics->GetTopicList(true))
            byCaption.insert(t.Caption, t.Id);
        QStringList sections, switching;
        for (int c = 0; c < 100; ++c) {
            const QString id = byCaption.value(QStringLiteral("Section %1.1").arg(c * 50));
            sections << id;
            switching << id << mlr::server::ProjectTopicId;
        }
        std::printf("%-62s %8.2f ms\n", "focus change, the editor frame stays (100 topics, mean)", FocusChanges(sections));
        std::printf("%-62s %8.2f ms\n", "focus change, the frame switches (200 moves, mean)", FocusChanges(switching));
    });
}
