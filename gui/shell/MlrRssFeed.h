#pragma once
// The maker's news feed as the welcome page shows it: an RSS 2.0 document read with
// document type declarations refused, and its download on a worker thread.
//
// The download runs on a thread named "DownloadRssContentThread" with a network manager
// of its own: a GET that follows redirects only to a scheme at least as safe, is capped at
// MaxFeedBytes and given up after FeedTimeoutMs. Its result reaches the receiver by one
// queued call on the receiver's thread; a receiver gone by then gets nothing. When the
// application object goes, running downloads are aborted and waited for: a thread still
// inside the network stack while the process tears it down crashed the program's exit.
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

struct TMlrRssItem {
    QString Title;
    QString Body;
    QString Date;
    QString Url;
};

struct TMlrRssFeed {
    QList<TMlrRssItem> Items;
    QString LatestVersion;
};

// Reads the document: the channel's latestversion and every item from the first one on
// that has a title, link, description and pubDate (titles and descriptions with their line
// breaks trimmed and their HTML references decoded). Items lacking one of them are skipped
// with a warning. Raises mlr::Exception for a document that is not well-formed, carries a
// document type declaration or holds a reference HTMLDecode refuses.
TMlrRssFeed ParseRssFeed(const QByteArray& aDocument, QStringList* aWarnings = nullptr);

namespace mlr::rss {

inline constexpr qint64 MaxFeedBytes = 1 << 20;
inline constexpr int FeedTimeoutMs = 30000;

// The outcome of one download: ok with the feed, or the reason it failed.
struct TMlrRssResult {
    bool ok = false;
    TMlrRssFeed feed;
    QString error;
};

// Starts the download of anAddress on its own thread; aDone runs on aReceiver's thread
// with the outcome, unless aReceiver is gone by then. False when the thread could not
// start (aDone is not called then).
bool DownloadRssContent(const QUrl& anAddress, QObject* aReceiver, std::function<void(const TMlrRssResult&)> aDone);

} // namespace mlr::rss
