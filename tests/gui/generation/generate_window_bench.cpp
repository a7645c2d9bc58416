// Opening the generate window on a generated 20,000-topic project (the topic cache and the
// default-topic list) and switching between two builds 100 times.
#include "GenWindowWorld.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8());
    const QString file = dir.filePath("large.mlr");
    shelltest::MakeLargeProject(file);
    genwintest::GenWindowWorld w;
    if (!w.world.Open(file))
        return 1;
    const QString a = MlrBuilds->CreateBuild();
    MlrBuilds->SetBuildKind(a, "html");
    const QString b = MlrBuilds->CreateBuild();
    MlrBuilds->SetBuildKind(b, "pdf");
    w.win = std::make_unique<TwinGenerator>();
    w.win->Presenter.SetCustomizeSettings(true);

    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        w.win->show();
        QCoreApplication::processEvents();
        // Opened as a user sees it: the first build's settings with the default-topic list.
        w.win->tvBuild->setCurrentIndex(w.win->BuildModel->index(0));
        QCoreApplication::processEvents();
        const qint64 open = t.elapsed();
        t.restart();
        for (int i = 0; i < 100; ++i) {
            w.win->SetCustomizeSettings(true);
            w.win->SetCurrentBuild(i % 2 ? a : b);
        }
        const qint64 switching = t.elapsed();
        std::printf("round %d: open with the first build shown %lld ms (%d topics cached, %d in the default-topic list), 100 build switches %lld ms (%.1f ms each)\n", round,
                    static_cast<long long>(open), int(w.win->Presenter.CachedTopics().size()), w.win->cbDefaultTopic->count(), static_cast<long long>(switching),
                    switching / 100.0);
        w.win->hide();
    }
    return 0;
}
