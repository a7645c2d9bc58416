#pragma once
// Messages over a stream: each one framed as a 32-bit little-endian length followed by
// that many message bytes (the same block the in-process channel hands over). Both the
// TCP channel and the server host read and write frames with these.

#include <QByteArray>
#include <optional>

namespace mlr::rpc {

// The largest frame either side accepts: one whole message of the largest body.
quint32 MaxFrameSize();

QByteArray Frame(const QByteArray& message);

// Takes one whole frame off the front of `buffer` and returns its message; nothing while
// the frame is incomplete. Raises ERpcMessageError for a length over MaxFrameSize().
std::optional<QByteArray> TakeFrame(QByteArray& buffer);

} // namespace mlr::rpc
