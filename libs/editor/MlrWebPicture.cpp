/*
 * Fetches the body behind a web address on a separate thread while the calling thread blocks.
 * MlrFetchWebPicture checks the address, starts the thread and waits; Fetch runs the request there
 * and turns the reply into bytes or a reason. The two share one Outcome, which the caller reads
 * only when the wait succeeded.
 */
#include "libs/editor/MlrWebPicture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {

// Beyond the fetch's own timeout: the thread's last steps (closing the connection).
constexpr int kGraceMs = 5000;
constexpr int kMaxRedirects = 5;

QString Tr(const char* aText) { return QCoreApplication::translate("MlrWebPicture", aText); }

bool IsWebScheme(const QUrl& anUrl)
{
    const QString scheme = anUrl.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Three significant digits: a cap of 1572864 bytes reads as 1.5 MiB.
QString TooLarge(qint64 aMaxBytes) { return Tr("larger than %1 MiB").arg(aMaxBytes / (1024.0 * 1024.0), 0, 'g', 3); }
QString NoAnswer(int aTimeoutMs) { return Tr("no answer within %1 s").arg(aTimeoutMs / 1000.0); }

struct Outcome {
    std::optional<QByteArray> bytes;
    QString why;
};

// Runs on the fetch's own thread, whose event loop it spins until the reply ends.
Outcome Fetch(const QUrl& anUrl, qint64 aMaxBytes, int aTimeoutMs)
{
    Outcome outcome;
    QNetworkAccessManager manager;
    QNetworkRequest request(anUrl);
    // As the news feed: redirects only to http or https, and never down from https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(aTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Manulore"));
    QNetworkReply* reply = manager.get(request);
    QString failure;
    // The first reason wins. It is stored before abort(), because abort() emits finished at once
    // and the reply then reports only a cancelled operation.
    const auto fail = [&](const QString& aWhy) {
        if (!failure.isEmpty())
            return;
        failure = aWhy;
        reply->abort();
    };
    // Refuses on the announced length, before the body arrives. A missing Content-Length leaves ok
    // false, and the progress check below has to catch the excess.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && length > aMaxBytes)
            fail(TooLarge(aMaxBytes));
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 aReceived, qint64) {
        if (aReceived > aMaxBytes)
            fail(TooLarge(aMaxBytes));
    });
    // The transfer timeout counts from the last byte: a server that sends one now and then
    // would keep it alive for ever.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] { fail(NoAnswer(aTimeoutMs)); });
    deadline.start(aTimeoutMs);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that is already finished won't emit the signal again, so nothing would quit the
    // loop.
    if (!reply->isFinished())
        loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // The order of the cases matters. An abort by fail also shows as OperationCanceledError, so
    // failure is tested first and a cancel without one is the transfer timeout. A status such as
    // 404 sets a network error too, so it is tested before the general error text. Status 0 means
    // there was no HTTP answer and goes on to that text.
    if (!failure.isEmpty()) {
        outcome.why = failure;
    } else if (error == QNetworkReply::TooManyRedirectsError) {
        outcome.why = Tr("sent on more than %1 times").arg(kMaxRedirects);
    } else if (error == QNetworkReply::OperationCanceledError) {
        outcome.why = NoAnswer(aTimeoutMs);
    } else if ((error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::InsecureRedirectError) && status / 100 == 3) {
        // Qt refuses a redirect to another scheme before it is offered.
        outcome.why = Tr("the server sent it on to %1, which isn't followed").arg(QString::fromUtf8(reply->rawHeader("Location")));
    } else if (status != 0 && status != 200) {
        outcome.why = Tr("the server answered %1").arg(status);
    } else if (error != QNetworkReply::NoError) {
        outcome.why = reply->errorString();
    } else if (status != 200) {
        outcome.why = Tr("the server answered %1").arg(status);
    } else {
        // One byte more than the cap is asked for, to tell a body that just fits from a larger
        // one: with a cap of 100, 100 bytes pass and 101 fail.
        QByteArray body = reply->read(aMaxBytes + 1);
        if (body.size() > aMaxBytes)
            outcome.why = TooLarge(aMaxBytes);
        else if (body.isEmpty())
            outcome.why = Tr("the server sent nothing");
        else
            outcome.bytes = std::move(body);
    }
    // Deleting the reply also drops the handlers connected with it as context, which hold
    // references to this function's locals.
    delete reply;
    return outcome;
}

} // namespace

std::optional<QByteArray> MlrFetchWebPicture(const QString& anAddress, qint64 aMaxBytes, QString& aWhy, int aTimeoutMs)
{
    aWhy.clear();
    const QUrl url(anAddress.trimmed());
    if (!url.isValid() || !IsWebScheme(url) || url.host().isEmpty()) {
        aWhy = Tr("not a web address");
        return std::nullopt;
    }
    // Shared with the thread's lambda, because after a wait that timed out this function returns
    // while the fetch may still write its outcome.
    auto outcome = std::make_shared<Outcome>();
    std::unique_ptr<QThread> thread(QThread::create([url, aMaxBytes, aTimeoutMs, outcome] {
        // An exception that left the thread's function would end the program, so it becomes a
        // reason here.
        try {
            *outcome = Fetch(url, aMaxBytes, aTimeoutMs);
        } catch (const std::exception& e) {
            outcome->bytes.reset();
            outcome->why = QString::fromUtf8(e.what());
        }
    }));
    thread->setObjectName(QStringLiteral("FetchWebPictureThread"));
    thread->start();
    // With the default 10000 ms the wait lasts up to 15000 ms, so the fetch's own deadline
    // normally comes first and supplies the reason.
    if (!thread->wait(QDeadlineTimer(aTimeoutMs + kGraceMs))) {
        // The fetch's own deadline ends it; the thread is left to finish and go then.
        QThread* running = thread.release();
        // The unique_ptr must not delete a running thread, so the thread now deletes itself when
        // finished. The check after the connect covers one that ended before it; calling
        // deleteLater twice does no harm.
        QObject::connect(running, &QThread::finished, running, &QObject::deleteLater);
        if (running->isFinished())
            running->deleteLater();
        aWhy = NoAnswer(aTimeoutMs);
        return std::nullopt;
    }
    aWhy = outcome->why;
    return outcome->bytes;
}
