#pragma once
// Encoding and decoding of remote-procedure messages (libs/platform/rpc/WIRE-FORMAT.md).
//
// Decode never trusts a size: every length is checked against the bytes that remain, a
// compressed body is inflated to at most the size its header declares, nesting is capped.
// Any fault raises ERpcMessageError.

#include "libs/platform/rpc/RpcMessage.h"

#include <QByteArray>
#include <cstdint>

namespace mlr::rpc {

constexpr int kHeaderSize = 16;
// Bodies of this many bytes or more are compressed by a sender that compresses.
constexpr uint32_t kCompressionThreshold = 4096;
constexpr uint32_t kMaxBodySize = 256u * 1024u * 1024u;
constexpr int kMaxNesting = 32;

// The uncompressed body of a message.
QByteArray EncodeBody(const Message& message);
// The whole message; the body compressed when `compress` is set and the body is at
// least kCompressionThreshold bytes.
QByteArray Encode(const Message& message, bool compress);
Message Decode(const QByteArray& wire);

// Whether an encoded message carries a compressed body (header flag).
bool IsCompressed(const QByteArray& wire);

} // namespace mlr::rpc
