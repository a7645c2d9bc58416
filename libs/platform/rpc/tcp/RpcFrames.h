#pragma once
// Messages over a stream: each one framed as a 32-bit little-endian length followed by
// that many message bytes (the same block the in-process channel hands over). Both the
// TCP channel and the server host read and write frames with these.

#include "libs/common/MlrException.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace mlr::rpc {

// The largest frame either side accepts: one whole message of the largest body.
quint32 MaxFrameSize();

QByteArray Frame(const QByteArray& message);

// Takes one whole frame off the front of `buffer` and returns its message; nothing while
// the frame is incomplete. Raises ERpcMessageError for a length over MaxFrameSize().
std::optional<QByteArray> TakeFrame(QByteArray& buffer);

// The host refused the connection, or a request of it, and closes it: the message says why.
MLR_DECLARE_EXCEPTION(ERpcConnectionRefused, mlr::Exception);

// The frame a host sends a connection it refuses before it closes it: an exception message
// of class ERpcConnectionRefused with the reason.
QByteArray RefusalFrame(const QString& reason);
// The reason, when the message is such a refusal.
std::optional<QString> RefusalReason(const QByteArray& message);

} // namespace mlr::rpc
