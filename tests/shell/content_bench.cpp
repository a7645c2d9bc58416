// bench_content_commands: the table of contents' delete and move-down commands on many selected
// topics of a 20,000-topic project made through the real project server library, each
// size on a freshly opened copy. Prints one line per figure; the time per topic tells
// whether a command grows with the square of the selection.
#include "ShellWorld.h"

#include "content/MlrContentObjects.h"
#include "content/TMlrTopics.h"
#include "editor/dialogs/MlrDialogNotify.h"
#include "shell/TfrmBase.h"
#include "shell/TmodGeneral.h"
#include "shell/TwinMain.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

using namespace shelltest;

namespace {

class Frame : public TfrmBase {};

// Selects the topics with these captions in one go and runs the command; milliseconds.
double Run(const QString& aFile, const char* anAction, const QStringList& aCaptions)
{
    ShellWorld w(true, [] {
        frmWelcome = new Frame;
        frmProjectOptions = new Frame;
        frmTopicEditor = new Frame;
    });
    if (!w.Open(aFile))
        throw std::runtime_error("not opened");
    auto* trees = winMain->Trees();
    auto* model = trees->Model(TMlrContentTree::Toc);
    QHash<QString, QString> byCaption;
    for (const auto& t : MlrTopics->GetTopicList(false))
        byCaption.insert(t.Caption, t.Id);
    QItemSelection selection;
    for (const QString& caption : aCaptions) {
        const QModelIndex node = model->IndexOfId(byCaption.value(caption));
        if (!node.isValid())
            throw std::runtime_error("no topic " + caption.toStdString());
        selection.select(node, node);
    }
    QApplication::setActiveWindow(winMain);
    trees->tvToc->setFocus();
    trees->tvToc->setCurrentIndex(model->IndexOfId(byCaption.value(aCaptions.first())));
    trees->tvToc->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ShellWorld::Flush();
    modGeneral->UpdateActions();
    QAction* action = modGeneral->FindAction(QLatin1String(anAction));
    if (!action || !action->isEnabled())
        throw std::runtime_error(std::string(anAction) + " is not enabled");
    const int before = MlrTopics->GetTopicCount();
    QElapsedTimer t;
    t.start();
    action->trigger();
    const double ms = t.nsecsElapsed() / 1e6;
    if (QLatin1String(anAction) == QLatin1String("actnTocDelete") && MlrTopics->GetTopicCount() != before - aCaptions.size())
        throw std::runtime_error("not every selected topic was deleted");
    return ms;
}

void Report(const char* aWhat, int aCount, double aMs)
{
    std::printf("%-44s %6d topics %10.1f ms %8.3f ms/topic\n", aWhat, aCount, aMs, aMs / aCount);
}

} // namespace

int main(int argc, char** argv)
{
    MlrDialogNotifyHook() = [](const QString&, TMlrMsgDlgType, TMlrMsgDlgButtons) { return int(mrYes); };
    return RunOnLargeProject(argc, argv, "bench_content_commands", [](const QString& file) {
        // Each run on a copy: the saved project stays as made.
        const QString copy = file + QStringLiteral(".run.mlr");
        const auto fresh = [&] {
            QFile::remove(copy);
            if (!QFile::copy(file, copy))
                throw std::runtime_error("no copy");
            return copy;
        };
        for (int n : {1250, 2500, 5000}) {
            QStringList sections;
            for (int c = 0; c < n; ++c)
                sections << QStringLiteral("Section %1.1").arg(c);
            Report("delete selected sections (one per chapter)", n, Run(fresh(), "actnTocDelete", sections));
        }
        for (int n : {250, 500, 1000}) {
            QStringList chapters;
            for (int c = 1000; c < 1000 + n; ++c)
                chapters << QStringLiteral("Chapter %1").arg(c);
            Report("move down a block of adjacent chapters", n, Run(fresh(), "actnMoveDown", chapters));
        }
    });
}
