/*
 * Turns a message into a 16-byte header plus a body, and such bytes back into a message. Encoding
 * estimates the room the body needs, appends client id, names and parameters to one array through
 * Writer, and sets the header last, deflating the body when asked to and when it is big enough.
 * Decoding checks the header, inflates the body if the flag says so, and walks it with Reader,
 * which only moves forward. Writer and Reader must stay mirror images, with the same order, widths
 * and nesting limit, or messages stop being readable.
 */
#include "libs/platform/rpc/RpcCodec.h"

#include <zlib.h>

#include <cstring>

namespace mlr::rpc {

namespace {

// Four characters without a terminating zero, so it is copied and compared by length, not as a C
// string.
const char kMagic[4] = {'M', 'L', 'R', '1'};
constexpr uint8_t kFlagCompressed = 0x01;

// Being [[noreturn]], it may end a function that returns a value, as Reader::Value does, and code
// after a failed check can rely on the check.
[[noreturn]] void Malformed(const QString& why)
{
    throw ERpcMessageError(QStringLiteral("Malformed message: %1").arg(why));
}

// --- writing ---

class Writer {
public:
    void U8(uint8_t v) { m_out.append(static_cast<char>(v)); }
    // The low byte goes first whatever the host's byte order: 0x12345678 is written as 78 56 34
    // 12.
    void U32(uint32_t v)
    {
        char b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        m_out.append(b, 4);
    }
    void U64(uint64_t v)
    {
        char b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        m_out.append(b, 8);
    }
    void F64(double d)
    {
        // The bit pattern is copied unchanged, so NaNs and signed zeros survive. 1.0 is
        // 0x3FF0000000000000 and goes out as six zero bytes, then F0 3F.
        uint64_t u;
        std::memcpy(&u, &d, 8);
        U64(u);
    }
    void Bytes(const QByteArray& b)
    {
        // Tested before the cast below, which would otherwise cut a huge size down to its low 32
        // bits. The length precedes the data: "Hi" becomes 02 00 00 00 48 69.
        if (static_cast<quint64>(b.size()) > kMaxBodySize)
            throw ERpcMessageError(QStringLiteral("A value of %1 bytes is too large to be sent (the limit is %2 bytes)")
                                       .arg(b.size())
                                       .arg(kMaxBodySize));
        U32(static_cast<uint32_t>(b.size()));
        m_out.append(b);
    }
    void String(const QString& s) { Bytes(s.toUtf8()); }
    // Always 16 bytes, so no length is written; a null id takes 16 zero bytes.
    void Guid(const QUuid& g) { m_out.append(g.toRfc4122()); }

    // Writes the type byte, then the payload, calling itself for items and fields. Parameters
    // start at depth 1, so with a limit of 32 a value at depth 32 can be sent and one inside it
    // can't; Reader applies the same limit. The type is spelled rpc::Value because this method's
    // name hides it inside the class.
    void Value(const rpc::Value& v, int depth)
    {
        if (depth > kMaxNesting)
            throw ERpcMessageError(QStringLiteral("Values nest too deeply to be sent"));
        // The enum's numbers are the wire format: renumbering ValueType would break exchange with
        // peers that use the old numbers.
        U8(static_cast<uint8_t>(v.Type()));
        switch (v.Type()) {
        case ValueType::Null: break;
        case ValueType::Boolean: U8(v.AsBool() ? 1 : 0); break;
        case ValueType::Integer: U32(static_cast<uint32_t>(v.AsInteger())); break;
        case ValueType::Int64: U64(static_cast<uint64_t>(v.AsInt64())); break;
        case ValueType::Double: F64(v.AsDouble()); break;
        case ValueType::DateTime: F64(v.AsDateTimeDays()); break;
        case ValueType::WideString: String(v.AsString()); break;
        case ValueType::Utf8String: Bytes(v.AsUtf8()); break;
        case ValueType::Binary: Bytes(v.AsBinary()); break;
        case ValueType::Guid: Guid(v.AsGuid()); break;
        case ValueType::Array:
            String(v.TypeName());
            U32(static_cast<uint32_t>(v.Items().size()));
            for (const rpc::Value& item : v.Items())
                Value(item, depth + 1);
            break;
        case ValueType::Struct:
            String(v.TypeName());
            U32(static_cast<uint32_t>(v.Fields().size()));
            for (const Field& f : v.Fields()) {
                String(f.name);
                Value(f.value, depth + 1);
            }
            break;
        }
    }

    QByteArray& Out() { return m_out; }

private:
    QByteArray m_out;
};

// At least the bytes a value takes when written (a string at three per unit, the most its
// UTF-8 can take): the message is written into room made once. An answer of many topics'
// contents grew its array a few times over and copied its tens of megabytes each time.
qsizetype RoomFor(const QString& s) { return 4 + 3 * s.size(); }
// Mirrors Writer::Value case by case, so a new value type needs a branch in both. It starts at 1
// for the type byte. Text is overestimated: three ASCII letters count as 4 + 9 = 13 bytes and take
// 7. Beyond the nesting limit it stops descending, which bounds the recursion; Writer::Value then
// raises the error.
qsizetype RoomFor(const rpc::Value& v, int depth)
{
    qsizetype n = 1;
    switch (v.Type()) {
    case ValueType::Null: break;
    case ValueType::Boolean: n += 1; break;
    case ValueType::Integer: n += 4; break;
    case ValueType::Int64:
    case ValueType::Double:
    case ValueType::DateTime: n += 8; break;
    case ValueType::Guid: n += 16; break;
    case ValueType::WideString: n += RoomFor(v.AsString()); break;
    case ValueType::Utf8String: n += 4 + v.AsUtf8().size(); break;
    case ValueType::Binary: n += 4 + v.AsBinary().size(); break;
    case ValueType::Array:
        n += RoomFor(v.TypeName()) + 4;
        if (depth <= kMaxNesting)
            for (const rpc::Value& item : v.Items())
                n += RoomFor(item, depth + 1);
        break;
    case ValueType::Struct:
        n += RoomFor(v.TypeName()) + 4;
        if (depth <= kMaxNesting)
            for (const Field& f : v.Fields())
                n += RoomFor(f.name) + RoomFor(f.value, depth + 1);
        break;
    }
    return n;
}

// --- reading ---

class Reader {
public:
    Reader(const char* data, qsizetype size) : m_p(data), m_left(size) {}

    qsizetype Left() const { return m_left; }
    // All reads pass through here, so this one check keeps them inside the buffer. `what` only
    // names the item in the error text. The result points into the caller's buffer and is valid no
    // longer than that buffer. A negative n can arise where qsizetype has 32 bits and a length of
    // 2^31 or more is cast to it.
    const char* Take(qsizetype n, const char* what)
    {
        if (n < 0 || n > m_left)
            Malformed(QStringLiteral("%1 runs past the end (%2 bytes needed, %3 left)")
                          .arg(QLatin1String(what)).arg(n).arg(m_left));
        const char* p = m_p;
        m_p += n;
        m_left -= n;
        return p;
    }
    uint8_t U8(const char* what) { return static_cast<uint8_t>(*Take(1, what)); }
    uint32_t U32(const char* what)
    {
        // Read as unsigned char because a plain char may be signed, and a byte such as 0x80 would
        // then widen to a negative number.
        const auto* b = reinterpret_cast<const unsigned char*>(Take(4, what));
        return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    }
    uint64_t U64(const char* what)
    {
        const auto* b = reinterpret_cast<const unsigned char*>(Take(8, what));
        uint64_t v = 0;
        // Starts at the highest byte, stored last, and shifts it up as the lower ones follow.
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | b[i];
        return v;
    }
    double F64(const char* what)
    {
        const uint64_t u = U64(what);
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    QByteArray Bytes(const char* what)
    {
        const uint32_t n = U32(what);
        const char* p = Take(static_cast<qsizetype>(n), what);
        // This constructor copies the bytes, so a decoded message doesn't depend on the wire or
        // inflated buffer afterwards.
        return QByteArray(p, static_cast<qsizetype>(n));
    }
    QString String(const char* what) { return QString::fromUtf8(Bytes(what)); }
    QUuid Guid(const char* what) { return QUuid::fromRfc4122(QByteArrayView(Take(16, what), 16)); }
    // A count of items each taking at least `minSize` bytes: no more than could fit.
    uint32_t Count(const char* what, qsizetype minSize)
    {
        const uint32_t n = U32(what);
        // Checked before callers reserve memory for n items. Dividing avoids the overflow that n *
        // minSize could have: with 12 bytes left and a minimum of 5, a count of 2 passes and 3 is
        // refused.
        if (static_cast<qsizetype>(n) > m_left / minSize)
            Malformed(QStringLiteral("%1 %2 can't fit in the %3 bytes left").arg(QLatin1String(what)).arg(n).arg(m_left));
        return n;
    }

    rpc::Value Value(int depth)
    {
        if (depth > kMaxNesting)
            Malformed(QStringLiteral("values nest more than %1 levels deep").arg(kMaxNesting));
        const uint8_t type = U8("a value's type");
        // The cast is valid for any byte, since the enum's underlying type is uint8_t. A number
        // without a case, such as 12, leaves the switch and is refused at the end.
        switch (static_cast<ValueType>(type)) {
        case ValueType::Null: return rpc::Value();
        case ValueType::Boolean: {
            const uint8_t b = U8("a Boolean");
            if (b > 1)
                Malformed(QStringLiteral("a Boolean holds %1").arg(b));
            return rpc::Value::Boolean(b == 1);
        }
        case ValueType::Integer: return rpc::Value::Integer(static_cast<int32_t>(U32("an Integer")));
        case ValueType::Int64: return rpc::Value::Int64(static_cast<int64_t>(U64("an Int64")));
        case ValueType::Double: return rpc::Value::Double(F64("a Double"));
        case ValueType::DateTime: return rpc::Value::DateTime(F64("a DateTime"));
        case ValueType::WideString: return rpc::Value::WideString(String("a WideString"));
        case ValueType::Utf8String: return rpc::Value::Utf8String(Bytes("a Utf8String"));
        case ValueType::Binary: return rpc::Value::Binary(Bytes("a Binary"));
        case ValueType::Guid: return rpc::Value::Guid(Guid("a Guid"));
        case ValueType::Array: {
            const QString element = String("an array's element type");
            // The smallest item is a Null, a single type byte.
            const uint32_t n = Count("array item count", 1);
            std::vector<rpc::Value> items;
            items.reserve(n);
            for (uint32_t i = 0; i < n; ++i)
                items.push_back(Value(depth + 1));
            return rpc::Value::Array(element, std::move(items));
        }
        case ValueType::Struct: {
            const QString typeName = String("a structure's type name");
            // The smallest field is an empty name (4 length bytes) with a Null value (1 type
            // byte).
            const uint32_t n = Count("structure field count", 5);
            std::vector<Field> fields;
            fields.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                QString name = String("a field name");
                fields.push_back({std::move(name), Value(depth + 1)});
            }
            return rpc::Value::Struct(typeName, std::move(fields));
        }
        }
        Malformed(QStringLiteral("unknown value type %1").arg(type));
    }

private:
    const char* m_p;
    qsizetype m_left;
};

QByteArray Deflate(const QByteArray& plain)
{
    // `size` goes in as the capacity and comes back as the length used. compressBound gives the
    // worst case, so the output can't run out of room; the array is cut to the real length
    // afterwards.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(plain.constData()), static_cast<uLong>(plain.size()),
                             Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK)
        throw ERpcMessageError(QStringLiteral("The message could not be compressed (zlib error %1)").arg(rc));
    out.resize(static_cast<qsizetype>(size));
    return out;
}

// Inflates exactly `expected` bytes from one zlib stream that fills `stored` completely.
QByteArray Inflate(const char* stored, qsizetype storedSize, uint32_t expected)
{
    QByteArray out(static_cast<qsizetype>(expected), Qt::Uninitialized);
    // Zeroed fields make zlib use its default allocator.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw ERpcMessageError(QStringLiteral("The message could not be decompressed"));
    // zlib's input pointer isn't const by default, but inflate only reads through it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored));
    zs.avail_in = static_cast<uInt>(storedSize);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(expected);
    // Z_FINISH asks for the whole stream in one call, which works because the output array already
    // has the full declared size.
    int rc = inflate(&zs, Z_FINISH);
    if (rc == Z_BUF_ERROR && zs.avail_out == 0) {
        // Output full but the stream goes on: it would give more than declared.
        inflateEnd(&zs);
        Malformed(QStringLiteral("the compressed body is larger than its declared %1 bytes").arg(expected));
    }
    // Both counters are saved and the stream is released before the checks, because Malformed
    // throws and would otherwise leak zlib's state. With 5000 bytes declared and 200 of the output
    // unused, produced is 4800 and the body is refused.
    const uInt produced = static_cast<uInt>(expected) - zs.avail_out;
    const uInt inputLeft = zs.avail_in;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        Malformed(QStringLiteral("the compressed body is damaged or cut short"));
    if (produced != expected)
        Malformed(QStringLiteral("the compressed body gives %1 bytes, not the declared %2").arg(produced).arg(expected));
    if (inputLeft != 0)
        Malformed(QStringLiteral("%1 bytes follow the compressed body").arg(inputLeft));
    return out;
}

} // namespace

namespace {

// The body after what aWriter holds already.
void WriteBody(Writer& w, const Message& m)
{
    // The 16 is the client id and the last 4 the parameter count. What the writer already holds is
    // included because reserve takes the total capacity, not the extra.
    qsizetype room = w.Out().size() + 16 + RoomFor(m.library) + RoomFor(m.interface) + RoomFor(m.name) + 4;
    if (m.kind == MessageKind::Exception)
        room += RoomFor(m.exceptionMessage);
    for (const Field& f : m.params)
        room += RoomFor(f.name) + RoomFor(f.value, 1);
    w.Out().reserve(room);
    w.Guid(m.clientId);
    w.String(m.library);
    w.String(m.interface);
    w.String(m.name);
    if (m.kind == MessageKind::Exception)
        w.String(m.exceptionMessage);
    w.U32(static_cast<uint32_t>(m.params.size()));
    for (const Field& f : m.params) {
        w.String(f.name);
        // Writer::Value doesn't know which parameter it is in, so the name is added here; an error
        // deep inside a structure names the parameter that holds it.
        try {
            w.Value(f.value, 1);
        } catch (const ERpcMessageError& e) {
            // Which value could not be carried.
            throw ERpcMessageError(QStringLiteral("%1 (\"%2\" of %3)").arg(e.Message(), f.name, m.name));
        }
    }
}

// Fills 16 bytes at anAt: magic at 0, kind at 4, flags at 5, two zero bytes, the stored size at 8
// and the uncompressed size at 12, both low byte first. Decode refuses nonzero bytes at 6 and 7.
void WriteHeader(char* anAt, MessageKind aKind, bool aDeflated, uint32_t aStored, uint32_t aBody)
{
    std::memcpy(anAt, kMagic, 4);
    anAt[4] = static_cast<char>(aKind);
    anAt[5] = static_cast<char>(aDeflated ? kFlagCompressed : 0);
    anAt[6] = anAt[7] = 0;
    for (int i = 0; i < 4; ++i) {
        anAt[8 + i] = static_cast<char>((aStored >> (8 * i)) & 0xFF);
        anAt[12 + i] = static_cast<char>((aBody >> (8 * i)) & 0xFF);
    }
}

} // namespace

QByteArray EncodeBody(const Message& m)
{
    Writer w;
    WriteBody(w, m);
    return std::move(w.Out());
}

QByteArray Encode(const Message& m, bool compress)
{
    // The body is written behind room for the header, which is filled in once its sizes are
    // known: a message that isn't deflated is never copied.
    Writer w;
    w.Out().resize(kHeaderSize);
    WriteBody(w, m);
    QByteArray& wire = w.Out();
    const qsizetype bodySize = wire.size() - kHeaderSize;
    if (static_cast<quint64>(bodySize) > kMaxBodySize)
        throw ERpcMessageError(QStringLiteral("The message is too large to be sent (%1 bytes)").arg(bodySize));
    // A body of 4095 bytes goes out plain, one of 4096 is deflated. The deflated form is then used
    // whatever its size.
    if (compress && static_cast<uint32_t>(bodySize) >= kCompressionThreshold) {
        const QByteArray stored = Deflate(wire.mid(kHeaderSize));
        QByteArray deflated(kHeaderSize, Qt::Uninitialized);
        WriteHeader(deflated.data(), m.kind, true, static_cast<uint32_t>(stored.size()), static_cast<uint32_t>(bodySize));
        deflated.append(stored);
        return deflated;
    }
    // Without compression both sizes must be equal; Decode refuses the message otherwise.
    WriteHeader(wire.data(), m.kind, false, static_cast<uint32_t>(bodySize), static_cast<uint32_t>(bodySize));
    return std::move(wire);
}

bool IsCompressed(const QByteArray& wire)
{
    // Looks at the flag byte alone and gives false for anything shorter than a header. Magic and
    // sizes are left to Decode.
    return wire.size() >= kHeaderSize && (static_cast<uint8_t>(wire[5]) & kFlagCompressed) != 0;
}

Message Decode(const QByteArray& wire)
{
    Reader header(wire.constData(), wire.size());
    if (std::memcmp(header.Take(4, "the header"), kMagic, 4) != 0)
        Malformed(QStringLiteral("it does not start with the magic bytes"));
    const uint8_t kind = header.U8("the header");
    const uint8_t flags = header.U8("the header");
    const uint8_t r1 = header.U8("the header");
    const uint8_t r2 = header.U8("the header");
    const uint32_t storedSize = header.U32("the header");
    const uint32_t bodySize = header.U32("the header");
    // The range of MessageKind, checked here because the number is cast to the enum further down.
    if (kind < 1 || kind > 4)
        Malformed(QStringLiteral("unknown kind %1").arg(kind));
    if ((flags & ~kFlagCompressed) != 0 || r1 != 0 || r2 != 0)
        Malformed(QStringLiteral("unknown header flags"));
    // The header has been consumed by now, so Left() is the stored body. Equality refuses both
    // cut-off messages and trailing bytes.
    if (static_cast<qsizetype>(storedSize) != header.Left())
        Malformed(QStringLiteral("the header declares %1 body bytes, %2 follow").arg(storedSize).arg(header.Left()));
    // Must come before Inflate, which allocates this many bytes at once.
    if (bodySize > kMaxBodySize)
        Malformed(QStringLiteral("the declared body size %1 is over the limit").arg(bodySize));
    const char* stored = wire.constData() + kHeaderSize;
    // Declared outside the branch because `body` may point into it and the reader below uses it to
    // the end.
    QByteArray inflated;
    const char* body = stored;
    qsizetype size = storedSize;
    if (flags & kFlagCompressed) {
        inflated = Inflate(stored, storedSize, bodySize);
        body = inflated.constData();
        size = inflated.size();
    } else if (bodySize != storedSize) {
        Malformed(QStringLiteral("an uncompressed body declares two sizes"));
    }

    Reader r(body, size);
    Message m;
    m.kind = static_cast<MessageKind>(kind);
    m.clientId = r.Guid("the client id");
    m.library = r.String("the library name");
    m.interface = r.String("the interface name");
    m.name = r.String("the message name");
    if (m.kind == MessageKind::Exception)
        m.exceptionMessage = r.String("the exception message");
    // As with structure fields, the least a parameter takes is 5 bytes: an empty name and a Null.
    const uint32_t n = r.Count("parameter count", 5);
    m.params.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        QString name = r.String("a parameter name");
        m.params.push_back({std::move(name), r.Value(1)});
    }
    // Leftover bytes mean the body and its parameter count disagree.
    if (r.Left() != 0)
        Malformed(QStringLiteral("%1 bytes follow the last parameter").arg(r.Left()));
    return m;
}

} // namespace mlr::rpc
