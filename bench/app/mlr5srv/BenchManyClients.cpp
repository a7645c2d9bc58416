// Many clients saving into projects at once through the server host (not a test; run by
// hand): C client processes log in to one mlr5srv on loopback TLS, open one of P projects
// (client i the project i mod P) and insert topics, one UpdateData per topic, for S
// seconds. Then the host stops and each file is checked by the sqlite3 shell: `pragma
// integrity_check` must say "ok" and every topic a client saw acknowledged must be there.
//
//   bench_many_clients [C] [S] [P]     defaults: 50 clients, 60 seconds, 1 project
//
// Prints the saves acknowledged, saves per second, the median, 99th percentile and slowest
// save, the host's largest resident size and the rows lost.
#include "libs/common/MlrUtils.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/dataset/DataStreams.h"
#include "libs/platform/rpc/tcp/ChannelTCP.h"
#include "bench/app/mlr5srv/BenchHost.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace mlr;
using namespace mlr::contract;
namespace sc = mlr::schema;
using mlrbench::Require;
using mlrbench::Run;

namespace {

// One client: saves topics until the time is up; prints one line per acknowledged topic
// id, then "slowest <ms>".
int Worker(quint16 port, const QString& fingerprint, int index, int seconds, int projects)
{
    rpc::ChannelTCP channel;
    channel.SetPort(port);
    channel.TrustedFingerprint = fingerprint;
    channel.TimeoutMs = 120000;
    rpc::Client client(channel, LibraryName, &ContractExceptions());
    Tu_Svr_SvcMlr5_Proxy project(client);
    UserInfo info;
    Require(Tu_Svr_SvcLogin_Proxy(client).Login(QStringLiteral("bench"), QStringLiteral("bench password"), info), "login refused");
    // The remainder spreads the clients over the projects: with 3 projects, client 7 opens
    // many1.mlr. The parent process has created these files before it starts any client.
    project.OpenProject(QStringLiteral("many%1.mlr").arg(index % projects), false);
    // Read once, before the clock starts: the field list describes the row in every delta below,
    // and the first row becomes the parent of all the inserted topics.
    const data::TableData topics = data::ReadTableList(project.GetData({QStringLiteral("topics")}, {TableRequestInfo()}))[0];
    const QVariant root = topics.rows.at(0)[sc::topics::idtopics];
    QElapsedTimer t;
    t.start();
    double slowest = 0;
    // The time is checked between saves, so a save begun just before the limit still runs to its
    // end and is counted. The LL suffix makes the product 64-bit.
    for (int n = 0; t.elapsed() < seconds * 1000LL; ++n) {
        data::Row row(static_cast<int>(topics.fields.size()));
        // Unique across clients, even in a shared project: the third topic of client 7 is
        // W007N0000000002. The leading W also tells an id from the "took" and "slowest" lines and
        // lets the check afterwards select these rows.
        const QString id = QStringLiteral("W%1N%2").arg(index, 3, 10, QLatin1Char('0')).arg(n, 10, 10, QLatin1Char('0'));
        row[sc::topics::idtopics] = id;
        row[sc::topics::idparent] = root;
        row[sc::topics::caption] = QStringLiteral("Topic %1 of client %2").arg(n).arg(index);
        row[sc::topics::order] = n;
        data::Delta delta{QStringLiteral("topics"), topics.fields, {{1, data::ChangeType::Insert, {}, row}}};
        QElapsedTimer one;
        // Started after the row and delta are built, so the time covers encoding the delta, the
        // round trip and decoding the answer.
        one.start();
        const auto answer = data::ReadDeltaList(project.UpdateData(data::WriteDeltaList({delta})));
        slowest = std::max(slowest, one.nsecsElapsed() / 1e6);
        // Printed before the status is looked at: a save that was not resolved still counts in the
        // median and percentile, but not as acknowledged.
        std::printf("took %.1f\n", one.nsecsElapsed() / 1e6);
        if (answer.at(0).changes.at(0).status == data::ChangeStatus::Resolved)
            std::printf("%s\n", id.toLatin1().constData());
    }
    std::printf("slowest %.1f\n", slowest);
    project.CloseProject();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    mlr::PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    try {
        // The same executable is parent and client. The values are port, fingerprint, client
        // index, seconds and project count, in the order in which the parent passes them below.
        if (argc == 7 && QByteArray(argv[1]) == "--worker")
            return Worker(static_cast<quint16>(QByteArray(argv[2]).toUInt()), QString::fromLatin1(argv[3]), QByteArray(argv[4]).toInt(),
                          QByteArray(argv[5]).toInt(), QByteArray(argv[6]).toInt());
        const int clients = argc > 1 ? QByteArray(argv[1]).toInt() : 50;
        const int seconds = argc > 2 ? QByteArray(argv[2]).toInt() : 60;
        // At least 1, because each client divides by this number to choose its project.
        const int projects = std::max(1, argc > 3 ? QByteArray(argv[3]).toInt() : 1);
        QTemporaryDir tmp;
        // Allows 8 connections more than there are clients, 58 for 50, which leaves room for the
        // setup connection below.
        const auto started = mlrbench::StartHostFor(tmp, clients);
        mlrbench::BenchHost& host = *started;
        const quint16 port = host.port;
        const QString fingerprint = host.Fingerprint();
        const QString folder = host.projects;
        {
            rpc::ChannelTCP channel;
            channel.SetPort(port);
            channel.TrustedFingerprint = fingerprint;
            rpc::Client client(channel, LibraryName, &ContractExceptions());
            UserInfo info;
            Require(Tu_Svr_SvcLogin_Proxy(client).Login(QStringLiteral("bench"), QStringLiteral("bench password"), info), "login refused");
            for (int p = 0; p < projects; ++p) {
                Tu_Svr_SvcMlr5_Proxy(client).NewProject(QStringLiteral("many%1.mlr").arg(p));
                // Closes each new project again, so the setup client holds none open when the
                // workers start.
                Tu_Svr_SvcMlr5_Proxy(client).CloseProject();
            }
        }

        std::vector<std::unique_ptr<QProcess>> workers;
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < clients; ++i) {
            auto w = std::make_unique<QProcess>();
            w->start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--worker"), QString::number(port), fingerprint,
                                                        QString::number(i), QString::number(seconds), QString::number(projects)});
            workers.push_back(std::move(w));
        }
        QSet<QString> acknowledged;
        std::vector<double> took;
        double slowest = 0;
        int failedWorkers = 0;
        for (auto& w : workers) {
            Require(w->waitForFinished((seconds + 600) * 1000), "a client did not finish");
            failedWorkers += w->exitCode() != 0 ? 1 : 0;
            for (const QByteArray& line : w->readAllStandardOutput().split('\n')) {
                // The numbers passed to mid are the lengths of the prefixes; a line with neither
                // prefix is a topic id. Ids printed by a client that later failed are kept, since
                // those saves were acknowledged too.
                if (line.startsWith("slowest "))
                    slowest = std::max(slowest, line.mid(8).toDouble());
                else if (line.startsWith("took "))
                    took.push_back(line.mid(5).toDouble());
                else if (!line.isEmpty())
                    acknowledged.insert(QString::fromLatin1(line));
            }
        }
        // Includes starting the processes, logging in and closing, so the rate comes out below
        // that of the saving phase alone: 6500 saves in 60 seconds of saving and 5 of overhead
        // give 100 per second, not 108.
        const double elapsed = wall.elapsed() / 1000.0;
        qint64 peakKiB = -1;
        {
            // Has to be read while the host runs, as its /proc entry goes away with the process.
            // VmHWM is the peak resident size in KiB; a value of 204800 is reported as 200 MiB.
            QFile status(QStringLiteral("/proc/%1/status").arg(host.process.processId()));
            if (status.open(QIODevice::ReadOnly))
                for (const QByteArray& line : status.readAll().split('\n'))
                    if (line.startsWith("VmHWM:"))
                        peakKiB = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        // The files are examined after the host has ended, so the checks see what it left on disk.
        // A host that doesn't stop in time throws, and no result is printed.
        host.Stop();

        QString integrity = QStringLiteral("ok");
        QSet<QString> stored;
        for (int p = 0; p < projects; ++p) {
            const QString path = folder + QStringLiteral("/many%1.mlr").arg(p);
            QByteArray out;
            Run(QStringLiteral("sqlite3"), {path, QStringLiteral("pragma integrity_check")}, {}, &out);
            // Any other output, even none, replaces "ok". With several damaged projects the last
            // one's text is reported.
            if (QString::fromUtf8(out).trimmed() != QLatin1String("ok"))
                integrity = QString::fromUtf8(out).trimmed();
            // Other ids that happen to start with W do no harm: the set is only searched for
            // acknowledged ids.
            Run(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT idtopics FROM topics WHERE idtopics LIKE 'W%'")}, {}, &out);
            for (const QByteArray& line : out.split('\n'))
                if (!line.isEmpty())
                    stored.insert(QString::fromLatin1(line));
        }
        std::sort(took.begin(), took.end());
        // Picks from the sorted times by position: for 150 saves the median is element 75 and the
        // 99th percentile element 148 (148.5 cut off). The index is capped at the last element,
        // and no saves at all give 0.
        auto at = [&](double q) { return took.empty() ? 0.0 : took[std::min(took.size() - 1, static_cast<size_t>(q * took.size()))]; };
        int lost = 0;
        // Counts one direction only: a stored topic whose acknowledgement never reached its client
        // is not an error.
        for (const QString& id : acknowledged)
            lost += stored.contains(id) ? 0 : 1;
        std::printf("clients %d, %d s, %d projects: %lld saves acknowledged (%.1f per second), save median %.1f ms, "
                    "99th percentile %.1f ms, slowest %.1f ms, host peak RSS %lld MiB, integrity_check \"%s\", rows lost %d, "
                    "clients failed %d\n",
                    clients, seconds, projects, static_cast<long long>(acknowledged.size()), acknowledged.size() / elapsed,
                    at(0.5), at(0.99), slowest, static_cast<long long>(peakKiB / 1024), integrity.toLatin1().constData(), lost,
                    failedWorkers);
        // Success depends on intact files, no lost rows and no failed client; the timings have no
        // influence on it.
        return integrity == QLatin1String("ok") && lost == 0 && failedWorkers == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        // A client's errors end here too: its exit code 1 is what the parent counts as a failed
        // client.
        std::fprintf(stderr, "bench_many_clients: %s\n", e.what());
        return 1;
    }
}
