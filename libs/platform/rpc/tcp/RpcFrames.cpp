/*
 * Cuts a byte stream into messages and back, and builds and recognises the message with which a
 * host refuses a connection. A reader appends received bytes to a buffer and calls TakeFrame until
 * it returns nothing; RefusalReason then tells a refusal from other messages.
 */
#include "libs/platform/rpc/tcp/RpcFrames.h"

#include "libs/platform/rpc/RpcCodec.h"
#include "libs/platform/rpc/RpcMessage.h"

#include <QtEndian>

namespace mlr::rpc {

quint32 MaxFrameSize()
{
    // A compressed body is never larger than the deflate bound of the largest body; the
    // header's limit on the stored size is the body limit, so this holds every message.
    return kMaxBodySize + kHeaderSize;
}

QByteArray Frame(const QByteArray& message)
{
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(static_cast<quint32>(message.size()), out.data());
    out += message;
    return out;
}

std::optional<QByteArray> TakeFrame(QByteArray& buffer)
{
    if (buffer.size() < 4)
        return std::nullopt;
    const quint32 n = qFromLittleEndian<quint32>(buffer.constData());
    // Checked before waiting for the rest, so an oversized length is refused from its first four
    // bytes.
    if (n > MaxFrameSize())
        throw ERpcMessageError(QStringLiteral("Malformed message: a frame of %1 bytes is over the limit").arg(n));
    // For a 5-byte message, 8 buffered bytes return nothing and leave the buffer alone; 9 complete
    // it.
    if (static_cast<quint64>(buffer.size()) < 4ull + n)
        return std::nullopt;
    QByteArray message = buffer.mid(4, static_cast<qsizetype>(n));
    buffer.remove(0, 4 + static_cast<qsizetype>(n));
    return message;
}

QByteArray RefusalFrame(const QString& reason)
{
    Message m;
    m.kind = MessageKind::Exception;
    m.name = QStringLiteral("ERpcConnectionRefused");
    m.exceptionMessage = reason;
    return Frame(Encode(m, false));
}

std::optional<QString> RefusalReason(const QByteArray& message)
{
    if (message.size() <= 4 || static_cast<MessageKind>(message.at(4)) != MessageKind::Exception)
        return std::nullopt;
    try {
        const Message m = Decode(message);
        if (m.name == QLatin1String("ERpcConnectionRefused"))
            return m.exceptionMessage;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace mlr::rpc
