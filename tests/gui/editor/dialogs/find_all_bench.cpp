// bench_find_all: Find All over a 20,000-topic project made through the real project
// server library, each topic holding about 2 KB of text in six paragraphs (one in eight
// topics holding the searched word twice), against grep -c over the same texts written as
// plain files (the floor: no stream to read, no document to build), and against every
// topic loaded into the hidden editor and searched there (how Find All went before it
// scanned the stored streams; --find-only leaves it out). Prints the times, the cost per
// topic and, last, the ratios.
#include "tests/gui/shell/ShellWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/editor/TMlrEditor.h"
#include "gui/editor/dialogs/TMlrFindReplaceEngine.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/platform/richtext/RichControls.h"
#include "libs/platform/richtext/RichStream.h"
#include "tests/support/TestPaths.h"
#include "tests/support/EditControls.h"

#include <QFileDialog>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCursor>
#include <cstdio>

using namespace shelltest;

namespace {

const QStringList kWords = {"ledger", "invoice", "account", "balance", "payment", "customer", "vendor", "report",
                            "company", "tax", "bank", "journal", "entry", "period", "budget", "asset"};

// About 2 KB in six paragraphs; the word "quokka" twice when asked.
QStringList TopicText(int aTopic, bool withNeedle)
{
    QStringList paragraphs;
    for (int p = 0; p < 6; ++p) {
        QStringList words;
        int length = 0;
        for (int w = 0; length < 330; ++w) {
            const QString word = kWords[(aTopic * 7 + p * 13 + w * 5) % kWords.size()];
            words << word;
            length += word.size() + 1;
        }
        if (withNeedle && (p == 1 || p == 4))
            words.insert(words.size() / 2, QStringLiteral("quokka"));
        paragraphs << words.join(' ') + '.';
    }
    return paragraphs;
}

double Ms(QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    mlrtest::UsePrivateFolders(root.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file = root.filePath(QStringLiteral("big.mlr"));
    const QString plain = root.filePath(QStringLiteral("plain"));
    QDir().mkpath(plain);
    try {
        // --topics N: another number of topics (for a quick look); --find-only: no run of the
        // former Find All after ours (for a profile of ours alone).
        int count = 20000;
        bool findOnly = false;
        for (int a = 1; a < argc; ++a) {
            if (QByteArray(argv[a]) == "--topics" && a + 1 < argc)
                count = QByteArray(argv[++a]).toInt();
            else if (QByteArray(argv[a]) == "--find-only")
                findOnly = true;
        }
        QElapsedTimer made;
        made.start();
        ShellWorld w;
        // A new project's first save goes through "save as": made under a working name,
        // it is saved as the benchmark's file without a dialog waiting.
        if (MlrProjects->NewProject(root.filePath(QStringLiteral("making.mlr"))).isEmpty())
            throw std::runtime_error("no project");
        // Chapters of three sections, made while the trees wait, as the program's bulk changes do.
        QStringList lines;
        for (int c = 0; lines.size() < count; ++c) {
            lines << QStringLiteral("Chapter %1").arg(c);
            for (int k = 0; k < 3 && lines.size() < count; ++k)
                lines << QStringLiteral("\tSection %1.%2").arg(c).arg(k);
        }
        modDataConnection->BeginUpdateDataControls(AllDataCtrlGroups);
        MlrTopics->CreateMultipleTopics(lines, MlrTopics->GetProjectTopic());
        const QStringList ids = TMlrFindReplaceEngine::ProjectTopicIds();
        std::printf("%lld topics made in %.0f ms\n", (long long)ids.size(), Ms(made));
        std::fflush(stdout);
        qint64 bytes = 0;
        int expected = 0;
        for (int i = 0; i < ids.size(); ++i) {
            const QStringList text = TopicText(i, i % 8 == 0);
            expected += i % 8 == 0 ? 2 : 0;
            QTextDocument doc;
            mlr::richtext::RichStyle style;
            QTextCursor c(&doc);
            for (int p = 0; p < text.size(); ++p) {
                if (p)
                    c.insertBlock();
                c.insertText(text[p]);
            }
            MlrTopics->SetTopicContent(ids[i], mlr::richtext::SaveStream(doc, style));
            QFile f(QDir(plain).filePath(QStringLiteral("%1.txt").arg(i)));
            if (!f.open(QIODevice::WriteOnly))
                throw std::runtime_error("plain file");
            const QByteArray utf8 = text.join('\n').toUtf8();
            bytes += utf8.size();
            f.write(utf8);
        }
        modDataConnection->EndUpdateDataControls(AllDataCtrlGroups);
        std::printf("contents written in %.0f ms (not the search's work)\n", Ms(made));
        std::fflush(stdout);
        mlr::forms::TMlrFileDialog::Runner() = [&](QFileDialog& d) {
            d.selectFile(file);
            return true;
        };
        const bool saved = w.Save();
        mlr::forms::TMlrFileDialog::Runner() = {};
        if (!saved)
            throw std::runtime_error("not saved");
        std::printf("topics: %lld, text: %.1f MB (%.0f bytes a topic), expected matches: %d\n", (long long)ids.size(), bytes / 1e6,
                    double(bytes) / ids.size(), expected);
        std::fflush(stdout);

        QElapsedTimer t;
        t.start();
        QProcess grep;
        grep.setWorkingDirectory(plain);
        grep.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("grep -c -r -i quokka . | grep -vc ':0$'")});
        grep.waitForFinished(600000);
        const double grepMs = Ms(t);
        std::printf("grep -c -r over the plain files: %.0f ms (%.1f us a topic), files with matches: %s", grepMs,
                    grepMs * 1000 / ids.size(), grep.readAllStandardOutput().constData());

        TMlrFindReplaceEngine engine;
        engine.FindText = QStringLiteral("quokka");
        t.restart();
        const TMlrFindResults results = engine.SearchTopics(ids, [](int, int) {
            QCoreApplication::processEvents();
            return true;
        });
        const double findMs = Ms(t);
        std::printf("Find All over the project (stored contents): %.0f ms (%.1f us a topic), %lld results\n", findMs,
                    findMs * 1000 / ids.size(), (long long)results.size());
        std::fflush(stdout);

        if (findOnly) {
            std::printf("ratio Find All to grep: %.2f (goal: 3 or less)\n", findMs / grepMs);
            return results.size() == expected ? 0 : 1;
        }
        // Every topic loaded into one hidden editor and searched by its document.
        t.restart();
        int loaded = 0;
        {
            const TMlrDataControlsDetached detached;
            mlr::richtext::MlrRichEdit* e = mlrtest::NewEditControl();
            for (const QString& id : ids) {
                MlrEditor->Clear(e);
                MlrEditor->InsertTopicContent(e, id);
                for (QTextCursor at(&e->Document());;) {
                    at = e->Document().find(engine.FindText, at);
                    if (at.isNull())
                        break;
                    ++loaded;
                    at.clearSelection();
                }
                QCoreApplication::processEvents();
            }
            delete e;
        }
        const double loadMs = Ms(t);
        std::printf("every topic loaded into an editor and searched (the former Find All): %.0f ms (%.1f us a topic), %d results\n",
                    loadMs, loadMs * 1000 / ids.size(), loaded);
        std::printf("ratio Find All to grep: %.2f (goal: 3 or less); former Find All to grep: %.1f\n", findMs / grepMs,
                    loadMs / grepMs);
        return results.size() == expected && loaded == expected ? 0 : 1;
    } catch (const std::exception& x) {
        std::fprintf(stderr, "bench_find_all: %s\n", x.what());
        return 1;
    }
}
