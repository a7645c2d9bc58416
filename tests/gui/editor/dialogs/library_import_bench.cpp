// bench_library_import: OK of the keyword association window on a project of many topics
// (one in four ticked) and OK of the library import window on many small pictures, both on
// a project made and saved through the real project server library. Prints each time and
// its cost per topic or row; run it at two sizes to see how it grows.
//
//   bench_library_import [--topics N] [--pictures M]   (defaults 20,000 and 1,000)
#include "tests/gui/shell/ShellWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/data/TmodDataConnection.h"
#include "gui/editor/dialogs/TwinKeywordAssociation.h"
#include "gui/editor/dialogs/TwinLibraryImport.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

using namespace shelltest;

namespace {

double Ms(QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

int Option(int argc, char** argv, const char* aName, int aDefault)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == aName)
            return QByteArray(argv[i + 1]).toInt();
    return aDefault;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    mlrtest::UsePrivateFolders(root.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file = root.filePath(QStringLiteral("big.mlr"));
    const QString pictures = root.filePath(QStringLiteral("pictures"));
    QDir().mkpath(pictures);
    try {
        const int topics = Option(argc, argv, "--topics", 20000);
        const int count = Option(argc, argv, "--pictures", 1000);
        ShellWorld w;
        if (MlrProjects->NewProject(file).isEmpty())
            throw std::runtime_error("no project");
        // Saved to its file without asking, as a project made with its file name is.
        MlrProjects->SetProjectNeverSaved(false);
        QStringList lines;
        for (int c = 0; lines.size() < topics; ++c) {
            lines << QStringLiteral("Chapter %1").arg(c);
            for (int k = 0; k < 3 && lines.size() < topics; ++k)
                lines << QStringLiteral("\tSection %1.%2").arg(c).arg(k);
        }
        QString keyword;
        {
            TMlrDataControlsDetached detached;
            MlrTopics->CreateMultipleTopics(lines, MlrTopics->GetProjectTopic());
            keyword = MlrKeywords->CreateKeyword();
            MlrKeywords->SetKeywordCaption(keyword, QStringLiteral("Ticked"));
        }
        if (!w.Save())
            throw std::runtime_error("not saved");
        const TMlrTopicsInfoArray all = MlrTopics->GetTopicList(false);

        // The association: one topic in four ticked, then OK.
        TwinKeywordAssociation association;
        association.Prepare(keyword);
        int ticked = 0;
        for (size_t i = 0; i < all.size(); i += 4, ++ticked)
            association.model.Toggle(all[i].Id);
        QElapsedTimer t;
        t.start();
        association.done(QDialog::Accepted);
        const double okMs = Ms(t);
        const int linked = static_cast<int>(MlrTopicsKeywords->GetTopicsAssociatedWithKeyword(keyword).size());
        std::printf("keyword association OK: %d topics, %d ticked: %.0f ms (%.1f us a topic)\n", int(all.size()), ticked, okMs,
                    okMs * 1000 / all.size());
        // The same choice again: every link already as chosen.
        association.Prepare(keyword);
        t.restart();
        association.done(QDialog::Accepted);
        const double againMs = Ms(t);
        std::printf("  unchanged OK: %.0f ms (%.1f us a topic)\n", againMs, againMs * 1000 / all.size());
        std::fflush(stdout);

        // The import: small pictures of their own, each included.
        QStringList files;
        for (int i = 0; i < count; ++i) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i % 360, 120, 40 + i % 200));
            const QString path = QDir(pictures).filePath(QStringLiteral("picture %1.png").arg(i));
            if (!image.save(path, "PNG"))
                throw std::runtime_error("picture");
            files << path;
        }
        TwinLibraryImport import;
        import.SetFilesToImport(files);
        t.restart();
        import.FormShow();
        const double addMs = Ms(t);
        t.restart();
        import.done(QDialog::Accepted);
        const double importMs = Ms(t);
        const int made = import.LastImportedIds().size();
        std::printf("library import: %d rows added in %.0f ms; OK: %.0f ms (%.2f ms a row), %d items made\n", int(import.model.Rows.size()),
                    addMs, importMs, importMs / std::max(1, count), made);
        t.restart();
        if (!w.Save())
            throw std::runtime_error("not saved");
        std::printf("  save afterwards (not the dialog's work): %.0f ms\n", Ms(t));
        return linked == ticked && made == count ? 0 : 1;
    } catch (const std::exception& x) {
        std::fprintf(stderr, "bench_library_import: %s\n", x.what());
        return 1;
    }
}
