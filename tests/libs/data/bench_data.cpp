// Benchmark (not a test): opening the client tables of a large project and saving one
// changed row. Run: build/bench/bench_data [topics]
//
// The tables travel through the same stream encoding and server table operations as in
// the program; the project service is called in process (bench_project_service measures
// the library channel).

#include "libs/common/MlrUtils.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/data/TMlrClientRules.h"
#include "tests/libs/data/TableOnlyService.h"
#include "libs/server/MlrProjectIds.h"
#include "libs/server/TMlrSvrMigrations.h"
#include "libs/server/TMlrSvrTableData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    mlr::PinLocalTimeZone(); // as the program does
    QCoreApplication app(argc, argv);
    const int topics = argc > 1 ? std::atoi(argv[1]) : 20000;
    QTemporaryDir dir;
    auto service = std::make_shared<mlrtest::TableOnlyService>(dir.filePath("big.mlr"));
    const QString id = service->projectId;
    {
        mlr::sqlite::Database db(dir.filePath("big.mlr"));
        mlr::sqlite::Transaction t(db);
        auto st = db.Prepare("INSERT INTO topics (idtopics, idparent, `order`, caption, helpid, idproject) "
                             "VALUES (:id, :parent, :order, :caption, :helpid, :project)");
        for (int i = 0; i < topics; ++i) {
            st.Reset();
            st.Bind("id", QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toUpper());
            st.Bind("parent", mlr::server::ProjectTopicId);
            st.Bind("order", i);
            st.Bind("caption", QStringLiteral("Topic number %1").arg(i));
            st.Bind("helpid", QStringLiteral("Topic%1").arg(i));
            st.Bind("project", id);
            st.Execute();
        }
        t.Commit();
    }
    ClientRulesEnvironment().projectId = [id] { return id; };

    QElapsedTimer timer;
    double activate = 0, save = 0;
    const int runs = 5;
    for (int r = 0; r < runs; ++r) {
        TmodDataConnection module;
        module.SetServices(service, nullptr);
        timer.start();
        module.ActivateTables(true);
        activate += timer.nsecsElapsed() / 1e6;
        auto* t = module.GetAPITable("tbl_topics");
        t->SetRecNo(topics / 2);
        t->Edit();
        t->SetValue("caption", QStringLiteral("Changed %1").arg(r));
        t->Post();
        timer.start();
        module.ApplyUpdates();
        save += timer.nsecsElapsed() / 1e6;
    }
    std::printf("topics %d: activate 17 tables %.1f ms, save one changed row %.2f ms (mean of %d)\n", topics,
                activate / runs, save / runs, runs);
    return 0;
}
