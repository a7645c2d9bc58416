/*
 * Fetches an RSS feed on a worker thread and turns it into a version text and a list of items.
 * DownloadRssContent starts the thread, in which Download runs the request on a local event loop
 * and passes the body to ParseRssFeed; the result is queued to the application's thread, where the
 * callback runs if its receiver still lives. A shared record counts the downloads so that
 * StopDownloads can raise the stop flag and wait for them as the application object goes. Whatever
 * raises the count must lower it exactly once, or that wait lasts until its deadline.
 */
#include "gui/shell/MlrRssFeed.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/html/MlrHtmlUtils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMap>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>
#include <QXmlStreamReader>
#include <atomic>

namespace {

// One element below the channel: its name and the texts of its child elements.
struct Element {
    QString name;
    QString text;
    QMap<QString, QString> children;
};

QString ItemText(const QString& aText) { return mlr::HTMLDecode(mlr::TrimLineBreaks(aText)); }

} // namespace

TMlrRssFeed ParseRssFeed(const QByteArray& aDocument, QStringList* aWarnings)
{
    QXmlStreamReader xml(aDocument);
    // depth 1: the document element, 2: the channel, 3: its children, 4: theirs.
    int depth = 0;
    bool channelSeen = false;
    bool inChannel = false;
    QString latestVersion;
    QList<Element> elements;
    QString childName;
    QString childText;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // Thrown at the declaration, before the first element is read, so entities declared
            // there never come into play.
            throw mlr::Exception(QStringLiteral("The feed carries a document type declaration"));
        case QXmlStreamReader::StartElement:
            ++depth;
            // The first element at depth 2 is taken as the channel whatever its name; later ones
            // at that depth are skipped with all they contain.
            if (depth == 2 && !channelSeen) {
                channelSeen = true;
                inChannel = true;
            } else if (depth == 3 && inChannel) {
                elements.append({xml.name().toString(), {}, {}});
            } else if (depth == 4 && inChannel) {
                childName = xml.name().toString();
                childText.clear();
            }
            break;
        case QXmlStreamReader::Characters:
            // The reader may deliver one text in several pieces, so they are appended. Text at
            // depth 5 or below, such as markup inside a title, is not collected.
            if (depth == 4 && inChannel)
                childText += xml.text();
            else if (depth == 3 && inChannel && !elements.isEmpty())
                elements.last().text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            // Of repeated children the first one counts: a second "title" in an item is ignored.
            if (depth == 4 && inChannel && !elements.isEmpty() && !elements.last().children.contains(childName))
                elements.last().children.insert(childName, childText);
            // The depth still includes the element being closed, so it is tested here and lowered
            // afterwards.
            if (depth == 2)
                inChannel = false;
            --depth;
            break;
        default:
            break;
        }
    }
    // The loop also ends on an error, so only this check tells a complete document from a broken
    // one; what was gathered until then is dropped.
    if (xml.hasError())
        throw mlr::Exception(QStringLiteral("The feed is not well-formed: %1").arg(xml.errorString()));
    TMlrRssFeed feed;
    if (!channelSeen) {
        if (aWarnings)
            *aWarnings << QStringLiteral("Invalid RSS feed format");
        return feed;
    }
    // The first such element counts wherever it stands in the channel, even after the items.
    for (const Element& e : elements)
        if (e.name == QLatin1String("latestversion")) {
            latestVersion = e.text;
            break;
        }
    feed.LatestVersion = latestVersion.trimmed();
    bool started = false;
    for (const Element& e : elements) {
        // Children before the first item are passed over without a warning; from there on each one
        // is tested as an item, whatever its name.
        started = started || e.name == QLatin1String("item");
        if (!started)
            continue;
        const auto& c = e.children;
        // The four children must be present but may be empty: an empty title still makes an item.
        if (c.contains(QStringLiteral("title")) && c.contains(QStringLiteral("link")) && c.contains(QStringLiteral("description"))
            && c.contains(QStringLiteral("pubDate"))) {
            feed.Items.append({ItemText(c.value(QStringLiteral("title"))), ItemText(c.value(QStringLiteral("description"))),
                               c.value(QStringLiteral("pubDate")), c.value(QStringLiteral("link")).trimmed()});
        } else if (aWarnings) {
            *aWarnings << QStringLiteral("Invalid RSS item in feed");
        }
    }
    return feed;
}

namespace mlr::rss {

namespace {

// The downloads under way, so the application's end can stop them and wait.
struct Downloads {
    QMutex mutex;
    QWaitCondition idle;
    int running = 0;
    // Atomic because the workers read it without taking the mutex.
    std::atomic<bool> stopping = false;
    QCoreApplication* watched = nullptr;
};

Downloads& Running()
{
    static Downloads downloads;
    return downloads;
}

// Run by the application object's destructor.
void StopDownloads()
{
    Downloads& d = Running();
    d.stopping = true;
    QMutexLocker lock(&d.mutex);
    // Each download gives up by its transfer timeout; aborted, it ends at once.
    const QDeadlineTimer deadline(FeedTimeoutMs);
    // The wait releases the mutex, so that a finishing download can lower the count. The deadline
    // keeps the program's end from hanging on a download that doesn't stop.
    while (d.running > 0 && !deadline.hasExpired())
        d.idle.wait(&d.mutex, deadline);
    // Forgetting the application lets a later one register the routine again.
    d.watched = nullptr;
}

TMlrRssResult Download(const QUrl& anAddress)
{
    TMlrRssResult result;
    QNetworkAccessManager manager;
    QNetworkRequest request(anAddress);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(FeedTimeoutMs);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
        // Checked while the data arrives, so an oversized feed is cut off early. The flag keeps
        // the reason, since an aborted reply reports only a general error.
        if (received > MaxFeedBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The stop flag is raised on another thread and can't wake this loop, so a timer looks at it
    // every 50 ms. The abort thus happens on the thread that owns the reply, and the finished
    // signal it causes ends the loop.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, reply, [reply] {
        if (Running().stopping)
            reply->abort();
    });
    watch.start(50);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The size comes first because the abort has set a reply error as well. The status test
    // catches answers that Qt counts as successful, such as 204; without an HTTP status the value
    // is 0 and fails too.
    if (tooLarge) {
        result.error = QStringLiteral("The feed is larger than %1 bytes").arg(MaxFeedBytes);
    } else if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
    } else if (status != 200) {
        result.error = QStringLiteral("The server answered %1").arg(status);
    } else {
        const QByteArray body = reply->readAll();
        if (body.isEmpty()) {
            result.error = QStringLiteral("The feed is empty");
        } else {
            try {
                result.feed = ParseRssFeed(body);
                result.ok = true;
            } catch (const std::exception& e) {
                result.error = QString::fromUtf8(e.what());
            }
        }
    }
    delete reply;
    return result;
}

} // namespace

// False means that aDone will never be called. After true it is called once with a success or an
// error, provided the receiver still lives when the queued call is run.
bool DownloadRssContent(const QUrl& anAddress, QObject* aReceiver, std::function<void(const TMlrRssResult&)> aDone)
{
    Downloads& d = Running();
    {
        QMutexLocker lock(&d.mutex);
        QCoreApplication* app = QCoreApplication::instance();
        if (app && d.watched != app) {
            // Post routines run once, at the destructor of the application they were added for.
            d.stopping = false;
            d.watched = app;
            qAddPostRoutine(StopDownloads);
        }
        // The flag is tested and the count raised under one lock, so StopDownloads either sees
        // this download in its count or has it refused here.
        if (d.stopping)
            return false;
        ++d.running;
    }
    const auto finished = [] {
        Downloads& d = Running();
        QMutexLocker lock(&d.mutex);
        --d.running;
        d.idle.wakeAll();
    };
    QPointer<QObject> receiver(aReceiver);
    QThread* thread = QThread::create([anAddress, receiver, finished, done = std::move(aDone)] {
        TMlrRssResult result;
        try {
            result = Download(anAddress);
        } catch (const std::exception& e) {
            result.error = QString::fromUtf8(e.what());
        }
        // Looked at on the GUI thread: a receiver gone by then gets nothing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, done, result] {
                if (receiver)
                    done(result);
            },
            Qt::QueuedConnection);
        // Lowered only after the post: StopDownloads holds up the application's destructor for
        // this count, which keeps the instance used above alive.
        finished();
    });
    if (!thread) {
        finished();
        return false;
    }
    thread->setObjectName(QStringLiteral("DownloadRssContentThread"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    // QThread::start() returns nothing, so the state shows whether it worked. If the thread never
    // ran, neither did its lambda, and the count is lowered here instead.
    if (thread->isRunning() || thread->isFinished())
        return true;
    finished();
    return false;
}

} // namespace mlr::rss
