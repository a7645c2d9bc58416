// bench_trees: the content trees on a large project made through the real project server
// library: 20,000 topics (5,000 chapters of three), 5,000 keywords and 2,000 library items.
// Times building the three models, a save (its merged answer rebuilds them), restoring
// 5,000 collapsed entries (and 1,250 and 2,500, to see it grow linearly), one rename, and
// 1,000 topics made in a data-controls bracket; then restoring on trees of 10,000 to 80,000
// nodes to show it grows linearly. Prints one line per figure.
#include "ShellWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/data/schema/MlrSchema.h"
#include "libs/server/MlrProjectIds.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace shelltest;

namespace {

// Runs `f` once and returns the wall time in milliseconds: 2,500,000 ns give 2.5. There is no
// warm-up or averaging, so single figures vary from run to run.
template <class F>
double Ms(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

void Report(const char* what, double ms) { std::printf("%-58s %10.1f ms\n", what, ms); }

// Restoring on trees of growing size, on tables of their own (no server): a quarter of the
// parents listed as collapsed.
void RestoreGrowth()
{
    namespace sc = mlr::schema;
    // Each chapter brings itself and three topics, plus one project row for the whole tree: 2,500
    // chapters make 10,001 nodes and 20,000 make 80,001. As the size doubles each time, linear
    // work should take about twice as long at each step.
    for (int chapters : {2500, 5000, 10000, 20000}) {
        mlr::data::MemTable topics("tbl_topics"), keywords("tbl_keywords"), library("tbl_libraryitems");
        topics.SetFields(sc::ClientFields(sc::Table::topics));
        keywords.SetFields(sc::ClientFields(sc::Table::keywords));
        library.SetFields(sc::ClientFields(sc::Table::libraryitems));
        for (auto* t : {&topics, &keywords, &library})
            t->Open();
        const auto& f = topics.GetFields();
        // The column positions are looked up once, so that `add` does not search by name for every
        // row.
        const int id = mlr::data::FindField(f, "idtopics"), parent = mlr::data::FindField(f, "idparent"),
                  order = mlr::data::FindField(f, "order"), caption = mlr::data::FindField(f, "caption");
        std::vector<mlr::data::Row> rows;
        auto add = [&](const QString& i, const QString& p, int o) {
            mlr::data::Row r(static_cast<int>(f.size()));
            r[id] = i;
            r[parent] = p;
            r[order] = o;
            r[caption] = i;
            rows.push_back(std::move(r));
        };
        // The root row; the chapters below name its id as their parent.
        add(mlr::server::ProjectTopicId, mlr::server::NoParentId, -9999);
        // The first entry is not a collapsed chapter, which is why the label further down prints
        // the list's size less one.
        QStringList status{QStringLiteral("topnode=2")};
        for (int c = 0; c < chapters; ++c) {
            const QString cid = QStringLiteral("C%1").arg(c);
            add(cid, mlr::server::ProjectTopicId, c);
            for (int k = 0; k < 3; ++k)
                add(QStringLiteral("S%1.%2").arg(c).arg(k), cid, k);
            // Every fourth chapter is listed as collapsed: 625 entries for 2,500 chapters, 5,000
            // for 20,000.
            if (c % 4 == 0)
                status << cid + QStringLiteral("=0");
        }
        topics.LoadRows(std::move(rows));
        QWidget window;
        // Declared after the tables and the window it is given, so it is destroyed before them.
        TMlrContentTrees trees(nullptr, &window);
        trees.Bind(&topics, &keywords, &library);
        // Applying the status and laying out the view are timed apart, so that growth in one is
        // not hidden in the other.
        const double apply = Ms([&] { trees.ApplyTreeViewStatus(TMlrContentTree::Toc, status); });
        const double layout = Ms([&] { trees.tvToc->doItemsLayout(); });
        char label[96];
        std::snprintf(label, sizeof label, "restoring %d entries on %d nodes (own tables)", static_cast<int>(status.size() - 1),
                      trees.Model(TMlrContentTree::Toc)->NodeCount());
        Report(label, apply);
        Report("  then the view's layout of the open rows", layout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    // The folders and the platform are set before the `QApplication` is made, because Qt reads
    // `QT_QPA_PLATFORM` when the application object is constructed.
    mlrtest::UsePrivateFolders(root.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file = root.filePath(QStringLiteral("big.mlr"));
    try {
        // --growth: only the trees of growing size (for profiling).
        if (argc > 1 && QByteArray(argv[1]) == "--growth") {
            RestoreGrowth();
            return 0;
        }
        // Timed only to show how long the preparation takes; it is not a figure of the trees.
        Report("making the project (not the trees' work)", Ms([&] { MakeLargeProject(file); }));
        ShellWorld w;
        if (!w.Open(file))
            throw std::runtime_error("not opened");
        auto& trees = *w.trees;
        std::printf("nodes: %d topics, %d keywords, %d library items\n", trees.Model(TMlrContentTree::Toc)->NodeCount(),
                    trees.Model(TMlrContentTree::Keywords)->NodeCount(), trees.Model(TMlrContentTree::Library)->NodeCount());
        Report("building the three models", Ms([&] {
                   for (TMlrContentTree t : {TMlrContentTree::Toc, TMlrContentTree::Keywords, TMlrContentTree::Library}) {
                       auto* model = trees.Model(t);
                       auto* cursor = model->Cursor();
                       // Taking the cursor away and giving the same one back makes the model build
                       // its nodes again from unchanged data.
                       model->SetCursor(nullptr);
                       model->SetCursor(cursor);
                   }
                   // Inside the timed part, so that work the models put off to the event loop is
                   // counted too.
                   QCoreApplication::processEvents();
               }));

        // Opens all rows first, so the save is measured with the whole tree expanded.
        trees.tvToc->expandAll();
        Report("a save (with its rebuild of the trees)", Ms([&] { w.Save(); }));

        QStringList chapters;
        // Collects the rows that have children and a parent of their own. This leaves out the
        // project row at the top, so only chapters are listed.
        for (const QModelIndex& i : trees.Model(TMlrContentTree::Toc)->AllIndexes())
            if (trees.Model(TMlrContentTree::Toc)->hasChildren(i) && i.parent().isValid())
                chapters << trees.Model(TMlrContentTree::Toc)->IdOf(i) + QStringLiteral("=0");
        for (int n : {1250, 2500, 5000}) {
            QStringList status{QStringLiteral("topnode=3")};
            // `mid` takes at most `n` entries, so the last round lists all 5,000 chapters.
            status += chapters.mid(0, n);
            char label[80];
            std::snprintf(label, sizeof label, "restoring %d collapsed entries (%d nodes)", n,
                          trees.Model(TMlrContentTree::Toc)->NodeCount());
            Report(label, Ms([&] {
                       // Unlike in `RestoreGrowth`, the layout is part of this figure, so the two
                       // sets of numbers are not directly comparable.
                       trees.ApplyTreeViewStatus(TMlrContentTree::Toc, status);
                       trees.tvToc->doItemsLayout();
                   }));
        }

        // The eighth row under the first top row. Its id is fetched before the clock starts, so
        // the lookup is not part of the rename.
        const QString topic = trees.Model(TMlrContentTree::Toc)->IdOf(trees.Model(TMlrContentTree::Toc)->index(7, 0,
                                                                        trees.Model(TMlrContentTree::Toc)->index(0, 0)));
        Report("one rename", Ms([&] {
                   MlrTopics->SetTopicCaption(topic, QStringLiteral("Renamed"));
                   QCoreApplication::processEvents();
               }));
        QStringList more;
        for (int i = 0; i < 1000; ++i)
            more << QStringLiteral("More %1").arg(i);
        Report("1,000 topics made in a bracket", Ms([&] {
                   // The bracket must be closed with the same groups it was opened with. The
                   // closing call and the events after it are timed too, so updates held back
                   // until the end are counted.
                   modDataConnection->BeginUpdateDataControls(AllDataCtrlGroups);
                   MlrTopics->CreateMultipleTopics(more, MlrTopics->GetProjectTopic());
                   modDataConnection->EndUpdateDataControls(AllDataCtrlGroups);
                   QCoreApplication::processEvents();
               }));
        // The project is closed before the runs on separate tables begin.
        w.Close();
        RestoreGrowth();
    } catch (const std::exception& e) {
        // Goes to the error stream, which keeps the figures on standard output apart, and the exit
        // code 1 tells a calling script that the run failed.
        std::fprintf(stderr, "bench_trees: %s\n", e.what());
        return 1;
    }
    return 0;
}
