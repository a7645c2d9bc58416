#include "libs/common/MlrUtils.h"
// Timing of the project service through the real server library (not a test; run by hand):
// opening a project of N topics and fetching all 17 client tables, and saving one changed
// row of it. The one-row save must cost the same whatever the project's size. Opening
// includes SQLite's "PRAGMA quick_check" (a damaged file is refused at open); its own
// cost is measured apart, on a connection of its own, with a warm and a cold page cache
// (cold: the file's pages dropped with posix_fadvise first).
//
//   bench_project_service [N...]      default: 1000 20000 100000
//
// The date conversions, whatever the host's TZ: GetData of the topics table of an N-topic
// project (two dates a topic) and the client's decoding of the answer, timed in two child
// processes of this program, one without TZ and one with TZ set. The library must be as
// fast in both (a host may leave TZ unset); the decoding makes Qt local times on the
// client's side, which the program keeps fast by pinning TZ before it starts:
//
//   bench_project_service --dates [N]   default: 20000
//
// Runs in a private temporary folder with settings of its own.
#include "libs/data/contract/MlrLocalCredentials.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/dataset/DataStreams.h"
#include "libs/platform/sqlite/SqliteDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace mlr;
using namespace mlr::contract;
namespace sc = mlr::schema;

namespace {

const QString kTopicRoot = QStringLiteral("923BBCA384CB4BD1B935C8C7AA8AB7CC");

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QStringList ClientTables()
{
    QStringList names;
    for (sc::Table t : sc::AllTables())
        if (t != sc::Table::topicscontent && t != sc::Table::libraryitemscontent)
            names << sc::TableName(t);
    return names;
}

// N topics under the root, with the columns a real project fills.
void PlantTopics(const QString& path, const QString& projectId, int n)
{
    sqlite::Database db(path, sqlite::Database::Mode::ReadWrite);
    sqlite::Transaction tx(db);
    sqlite::Statement st = db.Prepare(QStringLiteral(
        "INSERT INTO topics (idtopics, idparent, `order`, kind, caption, helpid, helpcontext, visibility, iconindex, "
        "datecreated, datemodified, idproject) VALUES (:id, :parent, :order, 0, :caption, :helpid, :ctx, 0, -1, :created, "
        ":modified, :project)"));
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < n; ++i) {
        st.Reset();
        st.Bind(QStringLiteral("id"), QStringLiteral("T%1").arg(i, 31, 10, QLatin1Char('0')));
        st.Bind(QStringLiteral("parent"), kTopicRoot);
        st.Bind(QStringLiteral("order"), i);
        st.Bind(QStringLiteral("caption"), QStringLiteral("Topic number %1 of the benchmark").arg(i));
        st.Bind(QStringLiteral("helpid"), QStringLiteral("topic_%1").arg(i));
        st.Bind(QStringLiteral("ctx"), 1000 + i);
        st.Bind(QStringLiteral("created"), now.addSecs(-i));
        st.Bind(QStringLiteral("modified"), now.addSecs(i));
        st.Bind(QStringLiteral("project"), projectId);
        st.Execute();
    }
    tx.Commit();
}

bool LogIn(rpc::Client& client)
{
    const LocalCredentials creds = ReadLocalCredentials();
    UserInfo info;
    if (Tu_Svr_SvcLogin_Proxy(client).Login(creds.userName, creds.password, info))
        return true;
    std::fprintf(stderr, "login refused\n");
    return false;
}

// One child of --dates: the environment (TZ or not) is the parent's choice.
int DatesChild(int n)
{
    QTemporaryDir tmp;
    qputenv("TMPDIR", tmp.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", tmp.filePath(QStringLiteral("config")).toUtf8());
    rpc::DllChannel channel;
    rpc::Client client(channel, LibraryName, &ContractExceptions());
    Tu_Svr_SvcMlr5_Proxy project(client);
    if (!LogIn(client))
        return 1;
    const QString path = tmp.filePath(QStringLiteral("dates.mlr"));
    const QString id = project.NewProject(path);
    project.CloseProject();
    PlantTopics(path, id, n);
    project.OpenProject(path, false);
    std::vector<double> fetch, decode;
    for (int r = 0; r < 7; ++r) {
        QElapsedTimer t;
        t.start();
        const QByteArray bytes = project.GetData({QStringLiteral("topics")}, {TableRequestInfo()});
        fetch.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        const auto data = data::ReadTableList(bytes);
        decode.push_back(t.nsecsElapsed() / 1e6);
        if (data.size() != 1 || data[0].rows.size() != size_t(n) + 1
            || !data[0].rows.back()[sc::topics::datemodified].toDateTime().isValid()) {
            std::fprintf(stderr, "unexpected answer\n");
            return 1;
        }
    }
    project.CloseProject();
    const QByteArray tz = qgetenv("TZ");
    std::printf("%-18s  %8d  %16.1f  %16.1f\n", qEnvironmentVariableIsSet("TZ") ? ("TZ=" + tz).constData() : "TZ unset", n,
                Median(fetch), Median(decode));
    return 0;
}

// Runs DatesChild without TZ and with it.
int Dates(int n)
{
    std::printf("%-18s  %8s  %16s  %16s\n", "host", "topics", "GetData (ms)", "client decode (ms)");
    std::fflush(stdout);
    for (const char* tz : {static_cast<const char*>(nullptr), ":/etc/localtime"}) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("TZ"));
        if (tz)
            env.insert(QStringLiteral("TZ"), QString::fromLatin1(tz));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--dates-child"), QString::number(n)});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--dates-child") {
        QCoreApplication app(argc, argv);
        return DatesChild(argc > 2 ? QByteArray(argv[2]).toInt() : 20000);
    }
    if (mode == "--dates") {
        QCoreApplication app(argc, argv);
        return Dates(argc > 2 ? QByteArray(argv[2]).toInt() : 20000);
    }
    mlr::PinLocalTimeZone(); // as the program does
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    qputenv("TMPDIR", tmp.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", tmp.filePath(QStringLiteral("config")).toUtf8());

    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(QByteArray(argv[i]).toInt());
    if (sizes.empty())
        sizes = {1000, 20000, 100000};

    rpc::DllChannel channel;
    rpc::Client client(channel, LibraryName, &ContractExceptions());
    Tu_Svr_SvcMlr5_Proxy project(client);
    if (!LogIn(client))
        return 1;
    const QStringList tables = ClientTables();
    const std::vector<TableRequestInfo> requests(static_cast<size_t>(tables.size()));

    // Medians; the save also with its fastest run (its median follows the disk's syncs).
    std::printf("%8s  %8s  %10s  %14s  %22s  %22s\n", "topics", "file KiB", "open (ms)", "fetch 17 (ms)",
                "1-row save median/min", "quick_check warm/cold");
    for (size_t k = 0; k < sizes.size(); ++k) {
        const int n = sizes[k];
        const QString path = tmp.filePath(QStringLiteral("bench%1-%2.mlr").arg(k).arg(n));
        const QString id = project.NewProject(path);
        project.CloseProject();
        PlantTopics(path, id, n);

        std::vector<double> open, fetch;
        for (int r = 0; r < 5; ++r) {
            QElapsedTimer t;
            t.start();
            project.OpenProject(path, false);
            open.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            const auto data = data::ReadTableList(project.GetData(tables, requests));
            fetch.push_back(t.nsecsElapsed() / 1e6);
            if (data.size() != 17 || data[static_cast<size_t>(tables.indexOf(QStringLiteral("topics")))].rows.size() != size_t(n) + 1) {
                std::fprintf(stderr, "unexpected answer\n");
                return 1;
            }
            project.CloseProject();
        }

        // One topic renamed, again and again, as a save sends it.
        project.OpenProject(path, false);
        const data::TableData topics = data::ReadTableList(project.GetData({QStringLiteral("topics")}, {TableRequestInfo()}))[0];
        data::Row row = topics.rows[topics.rows.size() / 2];
        std::vector<double> save;
        for (int r = 0; r < 50; ++r) {
            data::Row changed = row;
            changed[sc::topics::caption] = QStringLiteral("Renamed %1").arg(r);
            data::Delta delta{QStringLiteral("topics"), topics.fields, {{1, data::ChangeType::Update, row, changed}}};
            QElapsedTimer t;
            t.start();
            const auto answer = data::ReadDeltaList(project.UpdateData(data::WriteDeltaList({delta})));
            save.push_back(t.nsecsElapsed() / 1e6);
            if (answer[0].changes[0].status != data::ChangeStatus::Resolved) {
                std::fprintf(stderr, "save failed: %s\n", qPrintable(answer[0].changes[0].message));
                return 1;
            }
            row = answer[0].changes[0].newValues;
        }
        project.CloseProject();

        std::vector<double> checkWarm, checkCold;
        for (int r = 0; r < 5; ++r) {
            for (bool cold : {false, true}) {
                if (cold) {
                    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
                    if (fd >= 0) {
                        ::fdatasync(fd);
                        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                        ::close(fd);
                    }
                }
                sqlite::Database db(path, sqlite::Database::Mode::ReadOnly);
                QElapsedTimer t;
                t.start();
                const QString answer = db.QueryValue(QStringLiteral("PRAGMA quick_check(1)")).toString();
                (cold ? checkCold : checkWarm).push_back(t.nsecsElapsed() / 1e6);
                if (answer != QLatin1String("ok")) {
                    std::fprintf(stderr, "quick_check: %s\n", qPrintable(answer));
                    return 1;
                }
            }
        }
        std::printf("%8d  %8lld  %10.2f  %14.2f  %13.3f / %6.3f  %10.2f / %9.2f\n", n,
                    static_cast<long long>(QFileInfo(path).size() / 1024), Median(open), Median(fetch), Median(save),
                    *std::min_element(save.begin(), save.end()), Median(checkWarm), Median(checkCold));
    }
    return 0;
}
