// bench_life: the project life cycle of the action module on a 20,000-topic project made
// through the real project server library: opening it, saving one change, saving it under
// a new name with one change waiting, compacting it, and reading a news feed of 1 MiB.
// Prints one line per figure.
#include "ShellWorld.h"

#include "libs/common/MlrUtils.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/shell/MlrRssFeed.h"
#include "gui/shell/TfrmBase.h"
#include "gui/shell/TmodGeneral.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <cstdio>
#include <stdexcept>

using namespace shelltest;

namespace {

// Fills the three frame pointers that the start-up callback in main sets. It adds nothing to
// TfrmBase, so no work of a particular frame enters the figures.
class Frame : public TfrmBase {};

// Runs the work once and gives its wall-clock time: 1,500,000 ns come back as 1.5. Only the time
// is returned, so callers pass results out through variables captured by reference.
template <class F>
double Milliseconds(F&& aWork)
{
    QElapsedTimer t;
    t.start();
    aWork();
    return t.nsecsElapsed() / 1e6;
}

// Throws instead of returning, so a failed step stops the run before later steps are measured on a
// wrong state.
void Require(bool aCondition, const char* aWhat)
{
    if (!aCondition)
        throw std::runtime_error(aWhat);
}

QByteArray LargeFeed()
{
    QByteArray feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><latestversion>5.0.0.0</latestversion>";
    // Adding stops at 1,048,176 bytes, 400 short of 1 MiB, which leaves room for the last item and
    // the closing tags. One arg call replaces all three %1 of an item. The entities are escaped
    // twice, so after XML decoding "&amp;amp;" is still the entity "&amp;".
    for (int i = 0; feed.size() < (1 << 20) - 400; ++i)
        feed += QStringLiteral("<item><title>News &amp;amp; notes %1</title><link>https://example.org/%1</link>"
                               "<description>Line one of item %1\n\n\nLine two &amp;lt;b&amp;gt;</description>"
                               "<pubDate>Mon, 07 Dec 2026 10:00:00 GMT</pubDate></item>")
                    .arg(i)
                    .toUtf8();
    return feed + "</channel></rss>";
}

} // namespace

int main(int argc, char** argv)
{
    mlr::PinLocalTimeZone(); // as the program does
    return RunOnLargeProject(argc, argv, "bench_life", [](const QString& file) {
        ShellWorld w(true, [] {
            frmWelcome = new Frame;
            frmProjectOptions = new Frame;
            frmTopicEditor = new Frame;
        });
        bool opened = false;
        std::printf("%-62s %8.1f ms\n", "open (20,000 topics)", Milliseconds([&] { opened = modGeneral->OpenProject(file, true, false); }));
        Require(opened, "not opened");
        const QString topic = TopicByCaption(QStringLiteral("Section 2500.1"));
        // Changed outside the timed call, so that the figure covers the saving alone.
        MlrTopics->SetTopicCaption(topic, QStringLiteral("Changed once"));
        bool saved = false;
        std::printf("%-62s %8.1f ms\n", "save one changed caption", Milliseconds([&] { saved = modGeneral->SaveCurrentProject(); }));
        Require(saved, "not saved");
        MlrTopics->SetTopicCaption(topic, QStringLiteral("Changed twice"));
        const QString copy = QFileInfo(file).dir().filePath(QStringLiteral("copy.mlr"));
        // Answers the file dialog without showing it: the copy's name is selected and true accepts
        // it. The function refers to a local variable, so it is taken out again right after the
        // save.
        mlr::forms::TMlrFileDialog::Runner() = [&](QFileDialog& d) {
            d.selectFile(copy);
            return true;
        };
        std::printf("%-62s %8.1f ms\n", "save as a new file with one change waiting",
                    Milliseconds([&] { saved = modGeneral->SaveCurrentProjectAs(); }));
        mlr::forms::TMlrFileDialog::Runner() = {};
        Require(saved && MlrProjects->GetProjectName() == copy, "not saved as");
        bool vacuumed = false;
        std::printf("%-62s %8.1f ms\n", "vacuum", Milliseconds([&] { vacuumed = MlrProjects->VacuumProject(); }));
        Require(vacuumed, "not vacuumed");
        const QByteArray feed = LargeFeed();
        int items = 0;
        // Timed before the printf, unlike the other figures, because its label shows the item
        // count and the order in which arguments are evaluated is not fixed.
        const double ms = Milliseconds([&] { items = int(ParseRssFeed(feed).Items.size()); });
        std::printf("%-62s %8.1f ms\n", qPrintable(QStringLiteral("read a 1 MiB news feed (%1 items)").arg(items)), ms);
    });
}
