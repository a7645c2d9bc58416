// Timing of the project service over loopback TLS through the server host (mlr5srv, a
// child process) beside the same through the in-process library (not a test; run by
// hand): opening a project of N topics, fetching its 17 client tables, and saving one
// changed row.
//
//   bench_remote_server [N]      default: 20000
//
// Runs in a private temporary folder with settings, certificate and credentials of its own.
#include "libs/common/MlrUtils.h"
#include "libs/data/contract/MlrLocalCredentials.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/dataset/DataStreams.h"
#include "libs/platform/rpc/tcp/ChannelTCP.h"
#include "bench/app/mlr5srv/BenchHost.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

using namespace mlr;
using namespace mlr::contract;
namespace sc = mlr::schema;
using mlrbench::Require;
using mlrbench::Run;

namespace {

// Takes the vector by value, so sorting leaves the caller's samples in the order they were taken.
// It needs at least one value; with an even count it returns the upper of the two middle ones, so
// 30 samples give the 16th smallest (index 15).
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// N topics under the project's root topic, filled through the sqlite3 shell.
void PlantTopics(const QString& path, int n)
{
    // The recursion yields i from 0 to n - 1, and row 0 comes before the limit is tested, so n
    // must be at least 1. Each id is 'B' plus 31 zero-padded digits, 32 characters. Both LIMIT 1
    // subqueries count on a new project, where the first topic found is the root.
    const QString sql = QStringLiteral(
        "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i + 1 < %1) "
        "INSERT INTO topics (idtopics, idparent, `order`, kind, caption, helpid, helpcontext, visibility, iconindex, "
        "datecreated, datemodified, idproject) SELECT printf('B%031d', i), (SELECT idtopics FROM topics LIMIT 1), i, 0, "
        "'Topic number ' || i || ' of the benchmark', 'topic_' || i, 1000 + i, 0, -1, '2026-01-02 03:04:05.006', "
        "'2026-01-02 03:04:05.006', (SELECT idproject FROM projects LIMIT 1) FROM k;")
                            .arg(n);
    Require(Run(QStringLiteral("sqlite3"), {path, sql}) == 0, "sqlite3 could not plant the topics");
}

// All in milliseconds: open and fetch are medians of five rounds, save and saveMin the median and
// smallest of 30 saves.
struct Figures {
    double open, fetch, save, saveMin;
};

// Working on the service interface lets both channels run exactly the same steps. The caller must
// have logged in and closed the project; it is closed again on return.
Figures Measure(Iu_Svr_SvcMlr5& project, const QString& name, int n)
{
    QStringList tables;
    for (sc::Table t : sc::AllTables())
        if (t != sc::Table::topicscontent && t != sc::Table::libraryitemscontent)
            tables << sc::TableName(t);
    // One default request per table, matched to the names by position.
    const std::vector<TableRequestInfo> requests(static_cast<size_t>(tables.size()));
    std::vector<double> open, fetch, save;
    for (int r = 0; r < 5; ++r) {
        QElapsedTimer t;
        t.start();
        project.OpenProject(name, false);
        open.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        // Decoding the answer is part of the fetch time, as a client needs the rows and not just
        // the bytes.
        const auto data = data::ReadTableList(project.GetData(tables, requests));
        fetch.push_back(t.nsecsElapsed() / 1e6);
        // Answers are looked up by the position of their name in the request. The topics table
        // must hold the planted rows plus the root: 20,001 for n = 20,000. Checking and closing
        // stay outside the timed spans.
        Require(data.size() == 17 && data[size_t(tables.indexOf(QStringLiteral("topics")))].rows.size() == size_t(n) + 1,
                "unexpected answer");
        project.CloseProject();
    }
    project.OpenProject(name, false);
    const data::TableData topics = data::ReadTableList(project.GetData({QStringLiteral("topics")}, {TableRequestInfo()}))[0];
    data::Row row = topics.rows[topics.rows.size() / 2];
    for (int r = 0; r < 30; ++r) {
        data::Row changed = row;
        // The caption differs in every round, so no save is an update without a change.
        changed[sc::topics::caption] = QStringLiteral("Renamed %1").arg(r);
        data::Delta delta{QStringLiteral("topics"), topics.fields, {{1, data::ChangeType::Update, row, changed}}};
        QElapsedTimer t;
        t.start();
        // Encoding the delta and decoding the answer count towards the save; building the delta
        // does not.
        const auto answer = data::ReadDeltaList(project.UpdateData(data::WriteDeltaList({delta})));
        save.push_back(t.nsecsElapsed() / 1e6);
        Require(answer[0].changes[0].status == data::ChangeStatus::Resolved, "the save failed");
        // The row the service returned becomes the old values of the next delta, so each save
        // starts from the state the last one left.
        row = answer[0].changes[0].newValues;
    }
    project.CloseProject();
    return {Median(open), Median(fetch), Median(save), *std::min_element(save.begin(), save.end())};
}

void Print(const char* how, int n, const Figures& f)
{
    std::printf("%-26s  %8d  %10.2f  %14.2f  %13.3f / %6.3f\n", how, n, f.open, f.fetch, f.save, f.saveMin);
}

} // namespace

int main(int argc, char** argv)
{
    mlr::PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    QTemporaryDir tmp;
    // Set before the host and the library are used, so that they and any child process inheriting
    // this environment stay inside the temporary folder.
    qputenv("TMPDIR", tmp.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", tmp.filePath(QStringLiteral("config")).toUtf8());
    try {
        mlrbench::BenchHost host(tmp);
        const QString folder = host.projects;

        const QString path = folder + QStringLiteral("/bench.mlr");
        std::printf("%-26s  %8s  %10s  %14s  %22s\n", "channel", "topics", "open (ms)", "fetch 17 (ms)", "1-row save median/min");
        {
            // This scope ends the in-process client before the server starts on the same file.
            rpc::DllChannel channel;
            rpc::Client client(channel, LibraryName, &ContractExceptions());
            Tu_Svr_SvcMlr5_Proxy project(client);
            const LocalCredentials local = ReadLocalCredentials();
            UserInfo info;
            Require(Tu_Svr_SvcLogin_Proxy(client).Login(local.userName, local.password, info), "login refused");
            project.NewProject(path);
            project.CloseProject();
            // The project is closed here because sqlite3 writes to the file directly. Planting
            // happens once; the server later opens the same file by its bare name.
            PlantTopics(path, n);
            Print("in-process library", n, Measure(project, path, n));
        }
        host.Start();
        {
            rpc::ChannelTCP channel;
            // Port and fingerprint are set before the login, the first call over this channel.
            channel.SetPort(host.port);
            channel.TrustedFingerprint = host.Fingerprint();
            rpc::Client client(channel, LibraryName, &ContractExceptions());
            Tu_Svr_SvcMlr5_Proxy project(client);
            UserInfo info;
            Require(Tu_Svr_SvcLogin_Proxy(client).Login(QStringLiteral("bench"), QStringLiteral("bench password"), info),
                    "login refused by mlr5srv");
            Print("mlr5srv over loopback TLS", n, Measure(project, QStringLiteral("bench.mlr"), n));
        }
        host.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_remote_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
