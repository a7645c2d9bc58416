#pragma once
// A picture that a pasted or imported page names by its web address, fetched as the news
// feed is: a GET on a network manager of its own, on a thread of its own (so that it may be
// asked for from the GUI thread and from the worker that reads a page, and no event of the
// program runs meanwhile), given up after a timeout, and capped in size.
//
// Only http and https; redirects are followed (at most five) only to http or https and
// never from https to http. An answer other than 200, a body larger than the cap, or no
// answer within the timeout is a failure, with the reason.
#include <QByteArray>
#include <QString>
#include <optional>

inline constexpr int MlrWebPictureTimeoutMs = 10000;

// The body at anAddress, at most aMaxBytes; nullopt, with aWhy set, when it couldn't be had.
std::optional<QByteArray> MlrFetchWebPicture(const QString& anAddress, qint64 aMaxBytes, QString& aWhy,
                                             int aTimeoutMs = MlrWebPictureTimeoutMs);
