// Logins that arrive at once at the server host (not a test; run by hand): N client
// processes connect to one mlr5srv on loopback TLS and finish their handshakes, then all
// send their login at the same instant. Prints how long after that instant the first,
// the median and the last login was accepted.
//
//   bench_login_burst [N]     default: 100 clients
#include "bench/app/mlr5srv/BenchHost.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/platform/rpc/tcp/ChannelTCP.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace mlr;
using namespace mlr::contract;
using mlrbench::Require;

namespace {

// Connects, waits for the instant `startMs` (ms since the epoch), logs in; prints the ms
// from that instant to the accepted login.
int Worker(quint16 port, const QString& fingerprint, qint64 startMs)
{
    rpc::ChannelTCP channel;
    channel.SetPort(port);
    channel.TrustedFingerprint = fingerprint;
    channel.TimeoutMs = 120000;
    channel.SetActive(true);
    rpc::Client client(channel, LibraryName, &ContractExceptions());
    while (QDateTime::currentMSecsSinceEpoch() < startMs)
        QThread::usleep(500);
    UserInfo info;
    Require(Tu_Svr_SvcLogin_Proxy(client).Login(QStringLiteral("bench"), QStringLiteral("bench password"), info), "login refused");
    std::printf("%lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch() - startMs));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        if (argc == 5 && QByteArray(argv[1]) == "--worker")
            return Worker(static_cast<quint16>(QByteArray(argv[2]).toUInt()), QString::fromLatin1(argv[3]), QByteArray(argv[4]).toLongLong());
        const int clients = argc > 1 ? QByteArray(argv[1]).toInt() : 100;
        QTemporaryDir tmp;
        const auto started = mlrbench::StartHostFor(tmp, clients);
        mlrbench::BenchHost& host = *started;
        // Time for every client to start and finish its handshake first.
        const qint64 startMs = QDateTime::currentMSecsSinceEpoch() + 3000 + clients * 30;
        std::vector<std::unique_ptr<QProcess>> workers;
        for (int i = 0; i < clients; ++i) {
            auto w = std::make_unique<QProcess>();
            w->start(QString::fromLocal8Bit(argv[0]),
                     {QStringLiteral("--worker"), QString::number(host.port), host.Fingerprint(), QString::number(startMs)});
            workers.push_back(std::move(w));
        }
        std::vector<qint64> ms;
        int failed = 0;
        for (auto& w : workers) {
            Require(w->waitForFinished(600000), "a client did not finish");
            const QByteArray out = w->readAllStandardOutput().trimmed();
            if (w->exitCode() != 0 || out.isEmpty())
                ++failed;
            else
                ms.push_back(out.toLongLong());
        }
        host.Stop();
        std::sort(ms.begin(), ms.end());
        Require(!ms.empty(), "no login was accepted");
        std::printf("%d simultaneous logins: first accepted after %lld ms, median %lld ms, last %lld ms; failed %d\n", clients,
                    static_cast<long long>(ms.front()), static_cast<long long>(ms[ms.size() / 2]), static_cast<long long>(ms.back()),
                    failed);
        return failed == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_login_burst: %s\n", e.what());
        return 1;
    }
}
