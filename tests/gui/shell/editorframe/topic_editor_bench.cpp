// bench_topic_editor: the topic editor frame in the main window on the sample project, with
// one large topic of 20,000 paragraphs, 300 library pictures and 100 tables: reloading it,
// storing it, the caption-change walk over it, a keystroke and a change of topic. A
// keystroke must store nothing and a change of topic store once. Prints one line per figure.
#include "FrameWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "gui/shell/editorframe/TfrmTopicEditor.h"
#include "libs/platform/richtext/RichStream.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <cstdio>
#include <functional>
#include <stdexcept>

using namespace mlr::richtext;

namespace {

// Measures the topic editor on a topic big enough to make slow steps show, and checks at the same
// time when the editor stores. LargeContent builds the rich text in memory; main saves it as a new
// topic straight through MlrTopics, so the frame first meets it when the topic is selected. The
// timed steps then run in a fixed order on that one shown topic, and each leaves its state to the
// next. The bytes stored just before the typing are the yardstick: they must be unchanged after
// the keystrokes and different after the change of topic, or the exit code is 1.
QByteArray LargeContent(const QStringList& aPictures)
{
    QTextDocument doc;
    RichStyle style;
    QTextCursor c(&doc);
    for (int i = 0; i < 20000; ++i) {
        RichItem text;
        text.text = QStringLiteral("Paragraph %1 of the large topic, with enough words to wrap a line or two in the editor.").arg(i);
        // A new QTextDocument already holds one empty block, so the first paragraph goes into that
        // one and each later paragraph starts its own.
        text.newParagraph = i > 0;
        InsertItem(style, c, text, i > 0);
        // True at 33, 99, 165 and so on up to 19965. There i / 66 counts 0, 1, 2, so the pictures
        // take the library ids in turn and start over when these run out.
        if (i % 66 == 33 && !aPictures.isEmpty()) {
            RichItem pic;
            pic.kind = RichItemKind::Picture;
            pic.styleNo = kPictureStyleNo;
            pic.name = aPictures[(i / 66) % aPictures.size()];
            InsertItem(style, c, pic, false);
        }
        // True at 100, 300 and so on up to 19900, which makes 100 tables. These numbers are even
        // and the picture ones odd, so no paragraph gets both.
        if (i % 200 == 100) {
            RichItem table;
            table.kind = RichItemKind::Table;
            table.styleNo = kTableStyleNo;
            table.newParagraph = true;
            InsertItem(style, c, table, true, 3, 3);
            c.insertText(QStringLiteral("cell"));
            // Leaves the table. Without this the next paragraph would be written inside the cell,
            // and the tables would nest.
            c.movePosition(QTextCursor::End);
        }
    }
    return SaveStream(doc, style);
}

// The mean of n runs in milliseconds.
double Mean(int n, const std::function<void()>& aWork)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        aWork();
    // Dividing by 1e6 turns the whole nanoseconds into fractional milliseconds, so a keystroke far
    // below one millisecond still gives a figure.
    return t.nsecsElapsed() / 1e6 / n;
}

} // namespace

int main(int argc, char** argv)
{
    // Line buffering shows each figure as soon as it is measured, also when the output goes to a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir root;
    mlrtest::UsePrivateFolders(root.path());
    // Qt reads the platform when the application object is made, so this has to come before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8());
    qputenv("TMPDIR", root.path().toUtf8());
    QApplication app(argc, argv);
    try {
        frametest::FrameWorld world(root.path());
        if (!world.ok)
            throw std::runtime_error("the sample didn't open");
        TfrmTopicEditor* frame = world.frame;
        // 300 pictures over the sample's picture items.
        QStringList pictures;
        for (const auto& item : MlrLibraryItems->GetItemList({1}))
            pictures << item.Id;
        const QByteArray content = LargeContent(pictures);
        const QString big = MlrTopics->CreateTopic(), other = world.Topic(QStringLiteral("Glossary"));
        MlrTopics->SetTopicContent(big, content);
        std::printf("%-62s %8d KB\n", "stream of the large topic", int(content.size() / 1024));
        // Another topic is shown first, so the timed selection below is a real change and doesn't
        // include the frame's first appearance.
        world.Select(other);
        QElapsedTimer t;
        t.start();
        world.Select(big);
        std::printf("%-62s %8.1f ms\n", "change to the large topic (store nothing, reload)", t.nsecsElapsed() / 1e6);
        if (frame->FCurrentTopicId != big)
            throw std::runtime_error("the large topic isn't shown");
        std::printf("%-62s %8.1f ms\n", "reload of the large topic (mean of 3)", Mean(3, [&] { frame->ReloadTopicContent(); }));
        std::printf("%-62s %8.1f ms\n", "store of the large topic (mean of 3)", Mean(3, [&] {
                        // Set again before each run, so that each of the three stores starts from
                        // content marked as modified.
                        frame->FContentModified = true;
                        frame->SaveContentToDb();
                    }));
        std::printf("%-62s %8.1f ms\n", "  of it: the native stream alone (mean of 3)",
                    Mean(3, [&] { (void)frame->rvTopicContent->SaveToStream(); }));
        std::printf("%-62s %8.1f ms\n", "  of it: pictures to the library alone (mean of 3)",
                    Mean(3, [&] { MlrEditorHelper->ImportImagesToLibrary(frame->rvTopicContent); }));
        int caption = 0;
        std::printf("%-62s %8.1f ms\n", "caption-change walk, a picture item (mean of 3)", Mean(3, [&] {
                        // The counter gives each run a new caption, Renamed 1 to Renamed 3, so no
                        // run is asked for the caption that is already there.
                        frame->DoOnLibraryItemCaptionChanged(pictures.value(0), QStringLiteral("Renamed %1").arg(++caption));
                    }));
        std::printf("%-62s %8.1f ms\n", "caption-change walk, an id not in the topic (mean of 3)", Mean(3, [&] {
                        frame->DoOnLibraryItemCaptionChanged(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), QStringLiteral("x"));
                    }));
        // Taken after the stores and caption changes above, so a later difference can only come
        // from the typing.
        const QByteArray stored = MlrTopics->GetTopicContent(big).Content;
        frame->rvTopicContent->moveCursor(QTextCursor::Start);
        std::printf("%-62s %8.3f ms\n", "keystroke in the large topic (mean of 50)",
                    Mean(50, [&] { QTest::keyClick(frame->rvTopicContent, Qt::Key_A); }));
        {
            // The same keystroke in a bare edit control of the same content, for comparison.
            TMlrRichViewEdit bare;
            bare.resize(frame->rvTopicContent->size());
            bare.show();
            bare.LoadFromStream(content);
            bare.moveCursor(QTextCursor::Start);
            std::printf("%-62s %8.3f ms\n", "keystroke in a bare edit control of it (mean of 50)",
                        Mean(50, [&] { QTest::keyClick(&bare, Qt::Key_A); }));
        }
        // Must be read before the next selection, because leaving the topic is what stores the
        // typing.
        const bool keystrokesStored = MlrTopics->GetTopicContent(big).Content != stored;
        t.restart();
        world.Select(other);
        std::printf("%-62s %8.1f ms\n", "change of topic after typing (one store, reload)", t.nsecsElapsed() / 1e6);
        const QByteArray after = MlrTopics->GetTopicContent(big).Content;
        std::printf("%-62s %8s\n", "keystrokes stored nothing", keystrokesStored ? "NO" : "yes");
        std::printf("%-62s %8s\n", "the change of topic stored the typing", after != stored && after.contains("aaaa") ? "yes" : "NO");
        // Only these two conditions decide the exit code; the search for the typed letters affects
        // just the printed line.
        if (keystrokesStored || after == stored)
            return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_topic_editor: %s\n", e.what());
        return 1;
    }
    return 0;
}
