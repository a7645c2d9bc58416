// The message codec against its document (libs/platform/rpc/WIRE-FORMAT.md) and bad input.
#include "libs/platform/rpc/RpcCodec.h"
#include "tests/support/TestSupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <zlib.h>

using namespace mlr::rpc;

namespace {

// Tests the message codec by building wire bytes by hand and comparing them with what Decode and
// Encode make of them. Hex and Str assemble raw bytes and DocumentedLogin joins them into a
// reference message, while Request builds the same message as an object, so neither side is
// derived from the other. Later tests send value types through a round trip, let Python read the
// output, and feed Decode damaged input. There the one acceptable failure is ERpcMessageError;
// another exception or a crash fails the test.
QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

// Encodes a string as the wire does: a 4-byte length, low byte first, then the bytes without a
// terminator. Str("me") gives 02 00 00 00 6D 65. The length counts bytes, not characters.
QByteArray Str(const char* s)
{
    const QByteArray b(s);
    QByteArray out;
    const auto n = static_cast<uint32_t>(b.size());
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((n >> (8 * i)) & 0xFF));
    return out + b;
}

// The login request of the document's example, byte by byte.
QByteArray DocumentedLogin()
{
    // The body adds up to 102 bytes: 16 for the client id, 17 + 18 + 9 for library, interface and
    // operation, 4 for the parameter count, then 11 + 1 + 6 and 13 + 1 + 6 for the two parameters
    // (name, type byte 07, value). Other tests cut the body at these offsets, so a change here
    // must be carried over to them.
    QByteArray body = Hex("00112233445566778899AABBCCDDEEFF") + Str("u_Svr_LibMlr5") + Str("u_Svr_SvcLogin") +
                      Str("Login") + Hex("02000000") + Str("aUserID") + Hex("07") + Str("me") + Str("aPassword") +
                      Hex("07") + Str("pw");
    // Both size fields hold 0x66 = 102, because an uncompressed body is stored at its full length.
    return Hex("4D4C523101000000") + Hex("66000000") + Hex("66000000") + body;
}

Message Request(const QString& op, std::vector<Field> params)
{
    Message m;
    // The same id as the first 16 bytes of DocumentedLogin, which go on the wire in the order they
    // are printed.
    m.clientId = QUuid(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}"));
    m.library = QStringLiteral("u_Svr_LibMlr5");
    m.interface = QStringLiteral("u_Svr_SvcLogin");
    m.name = op;
    m.params = std::move(params);
    return m;
}

TEST(RpcCodec, TheDocumentsExampleIsWhatTheCodecReadsAndWrites)
{
    const QByteArray wire = DocumentedLogin();
    ASSERT_EQ(wire.size(), 16 + 102);
    const Message m = Decode(wire);
    EXPECT_EQ(m.kind, MessageKind::Request);
    EXPECT_EQ(m.clientId, QUuid(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}")));
    EXPECT_EQ(m.library, "u_Svr_LibMlr5");
    EXPECT_EQ(m.interface, "u_Svr_SvcLogin");
    EXPECT_EQ(m.name, "Login");
    ASSERT_EQ(m.params.size(), 2u);
    EXPECT_EQ(m.Get(QStringLiteral("aUserID")), Value::Utf8String("me"));
    EXPECT_EQ(m.Get(QStringLiteral("aPassword")).AsString(), "pw");

    const Message same = Request(QStringLiteral("Login"), {{QStringLiteral("aUserID"), Value::Utf8String("me")},
                                                           {QStringLiteral("aPassword"), Value::Utf8String("pw")}});
    // Compression is allowed here, yet the result must equal the plain bytes: 102 bytes is below
    // the 4096 at which Encode starts to compress.
    EXPECT_EQ(Encode(same, true), wire);

    // An exception answer: class, message, then its fields.
    QByteArray exc = Hex("00112233445566778899AABBCCDDEEFF") + Str("u_Svr_LibMlr5") + Str("u_Svr_SvcMlr5") +
                     Str("EMlrProjectIsTooOldException") + Str("too old") + Hex("01000000") +
                     Str("VersionToUseToMigrate") + Hex("02") + Hex("03000000");
    QByteArray header = Hex("4D4C523103000000");
    // Writes the body length twice, low byte first, as stored size and as body size. The two must
    // agree when the compression flag is clear.
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i)
            header.append(static_cast<char>((exc.size() >> (8 * i)) & 0xFF));
    const Message e = Decode(header + exc);
    EXPECT_EQ(e.kind, MessageKind::Exception);
    EXPECT_EQ(e.name, "EMlrProjectIsTooOldException");
    EXPECT_EQ(e.exceptionMessage, "too old");
    EXPECT_EQ(e.Get(QStringLiteral("VersionToUseToMigrate")).AsInteger(), 3);
}

TEST(RpcCodec, EveryValueTypeRoundTrips)
{
    // The explicit length is needed because the data starts with a zero byte, at which a plain C
    // string would end.
    const QByteArray bytes = QByteArray::fromRawData("\0\1\2\377", 4);
    // Includes the values that are easily lost: a null, a negative number that needs more than 32
    // bits, a character beyond 16 bits, an empty binary, an empty string inside an array, and an
    // array nested in a struct that itself holds a null.
    std::vector<Field> params{
        {"null", Value()},
        {"t", Value::Boolean(true)},
        {"f", Value::Boolean(false)},
        {"i", Value::Integer(-123456)},
        {"l", Value::Int64(-(int64_t(1) << 50))},
        {"d", Value::Double(3.25)},
        {"dt", Value::DateTime(45000.5)},
        {"w", Value::WideString(QString::fromUtf8(u8"Gr\u00FC\u00DFe \U0001F600"))},
        {"u", Value::Utf8String("utf8")},
        {"b", Value::Binary(bytes)},
        {"empty", Value::Binary(QByteArray())},
        {"g", Value::Guid(QUuid::createUuid())},
        {"sa", Value::StringArray({"a", "", "c"})},
        {"s", Value::Struct("UserInfo", {{"SessionID", Value::Utf8String("x")},
                                         {"Inner", Value::Array("Variant", {Value::Integer(1), Value()})}})},
    };
    const Message m = Request(QStringLiteral("Echo"), params);
    for (bool compress : {false, true}) {
        // With compress set, the short body still goes out plain, so both passes must give the
        // same fields in the same order.
        const Message back = Decode(Encode(m, compress));
        ASSERT_EQ(back.params.size(), params.size());
        for (size_t i = 0; i < params.size(); ++i)
            EXPECT_EQ(back.params[i], params[i]) << params[i].name.toStdString();
    }
    // Date values count days from 30 December 1899, with the time as a fraction: day 45000 is 15
    // March 2023 and .5 is noon. The next line goes the other way, where 06:00 on day zero gives
    // 0.25.
    EXPECT_EQ(Value::DateTime(45000.5).AsDateTime(), QDateTime(QDate(2023, 3, 15), QTime(12, 0)));
    EXPECT_EQ(Value::DateTime(QDateTime(QDate(1899, 12, 30), QTime(6, 0))).AsDateTimeDays(), 0.25);
    // Reading a value as another type is an error, not a guess.
    EXPECT_THROW(Value::Integer(1).AsString(), ERpcMessageError);
    EXPECT_THROW(Value::WideString("1").AsInteger(), ERpcMessageError);
    EXPECT_THROW(m.Get(QStringLiteral("missing")), ERpcMessageError);
}

TEST(RpcCodec, BodiesFrom4096BytesOnAreZlibStreamsThatPythonReads)
{
    QTemporaryDir dir;
    QStringList files;
    QByteArray expected;
    for (int target : {4095, 4096, 100000}) {
        // Pads a parameter until the body has exactly `target` bytes.
        Message m = Request(QStringLiteral("Login"), {{QStringLiteral("pad"), Value::Utf8String("")}});
        // Size of the body with an empty pad: 64 bytes up to and including the parameter count, 7
        // for the name, 1 for the type and 4 for the length, so 76. For a target of 4096 the pad
        // is then 4020 bytes, each adding exactly one byte to the body.
        const qsizetype base = EncodeBody(m).size();
        m.params[0].value = Value::Utf8String(QByteArray(target - base, 'x'));
        const QByteArray body = EncodeBody(m);
        ASSERT_EQ(body.size(), target);
        const QByteArray wire = Encode(m, true);
        EXPECT_EQ(IsCompressed(wire), target >= 4096) << target;
        EXPECT_FALSE(IsCompressed(Encode(m, false)));
        EXPECT_EQ(Decode(wire).params[0].value.AsUtf8().size(), target - base);
        files << dir.filePath(QStringLiteral("m%1").arg(target));
        // The file is closed, and so flushed, at the end of each loop pass, before Python opens
        // it.
        QFile f(files.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wire);
        // One line of lower-case hex per file, in the order of the files list, which is exactly
        // what the script prints.
        expected += body.toHex() + "\n";
    }
    // Python reads the header and, when flagged, inflates the rest.
    const auto r = mlrtest::RunProgram(
        QStringLiteral("python3"),
        QStringList{QStringLiteral("-c"),
                    QStringLiteral("import sys, zlib, struct\n"
                                   "for name in sys.argv[1:]:\n"
                                   "    d = open(name, 'rb').read()\n"
                                   "    magic, kind, flags, stored, size = struct.unpack('<4sBBxxII', d[:16])\n"
                                   "    body = zlib.decompress(d[16:]) if flags & 1 else d[16:]\n"
                                   "    assert magic == b'MLR1' and stored == len(d) - 16 and size == len(body)\n"
                                   "    print(body.hex())\n")} +
            files);
    // A failed assert in the script ends Python with a non-zero code, so this also checks the
    // magic and both size fields.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, expected);
}

// Builds a compressed message by hand: `declared` as the body size, `plain` deflated.
QByteArray Compressed(const QByteArray& plain, uint32_t declared, const QByteArray& trailing = {})
{
    // compressBound gives the largest size the result can take. compress2 then sets n to the real
    // size, and the buffer must be cut to it or the stream would be followed by zero bytes.
    uLongf n = compressBound(static_cast<uLong>(plain.size()));
    QByteArray z(static_cast<qsizetype>(n), '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(plain.constData()),
              static_cast<uLong>(plain.size()), 9);
    z.resize(static_cast<qsizetype>(n));
    // Trailing bytes are added before the header is built and so count in the stored size. The
    // header stays consistent, and only the end of the zlib stream shows that something follows.
    z += trailing;
    QByteArray h = Hex("4D4C523101010000");
    for (uint32_t v : {static_cast<uint32_t>(z.size()), declared})
        for (int i = 0; i < 4; ++i)
            h.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    return h + z;
}

TEST(RpcCodec, MalformedMessagesAreRefusedNeverMisread)
{
    const QByteArray good = DocumentedLogin();
    // Every cut-short form of a good message.
    for (int n = 0; n < good.size(); ++n)
        EXPECT_THROW(Decode(good.left(n)), ERpcMessageError) << n;

    const QByteArray body = good.mid(16);
    // Takes either 8 header bytes, followed by good.mid(8) with the original sizes, or a full
    // 16-byte header followed by the bare body.
    auto withHeader = [](const char* header, const QByteArray& b) { return Hex(header) + b; };
    QByteArray deep;  // 40 nested arrays
    for (int i = 0; i < 40; ++i)
        deep += Hex("0A") + Str("Variant") + Hex("01000000");
    deep += Hex("00");
    // Keeps the first 60 bytes, client id to operation name, and replaces the parameters with a
    // single one named "p" that holds the nested arrays. The sizes are computed afresh so that the
    // depth is the only thing wrong.
    QByteArray deepBody = body.left(16 + 17 + 18 + 9) + Hex("01000000") + Str("p") + deep;
    QByteArray deepMsg = Hex("4D4C523101000000");
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i)
            deepMsg.append(static_cast<char>((deepBody.size() >> (8 * i)) & 0xFF));
    deepMsg += deepBody;

    // Sizes are low byte first: 65000000 is 101, one less than the body has, and 0000FFFF is
    // 0xFFFF0000, almost 4 GiB. The string length and count cases overwrite four bytes in place,
    // at offset 32 (library name length) and 76 (parameter count), so the header sizes still match
    // and the body reader has to notice.
    const struct {
        const char* what;
        QByteArray wire;
    } cases[] = {
        {"bad magic", withHeader("4D4C523201000000", good.mid(8))},
        {"unknown kind", withHeader("4D4C523109000000", good.mid(8))},
        {"unknown flag", withHeader("4D4C523101020000", good.mid(8))},
        {"reserved byte", withHeader("4D4C523101000100", good.mid(8))},
        {"stored size too large", withHeader("4D4C523101000000FFFFFFFF66000000", body)},
        {"stored size too small", withHeader("4D4C5231010000006500000065000000", body)},
        {"extra byte", good + Hex("00")},
        {"two sizes uncompressed", withHeader("4D4C5231010000006600000067000000", body)},
        {"body over the limit", withHeader("4D4C523101010000660000000000FFFF", body)},
        {"string length past end", good.left(16 + 16) + Hex("FFFFFFFF") + good.mid(16 + 20)},
        {"count too large", good.left(16 + 60) + Hex("00000010") + good.mid(16 + 64)},
        {"nesting too deep", deepMsg},
        {"inflates beyond declared", Compressed(body, 50)},
        {"inflates short of declared", Compressed(body, 200)},
        {"bytes after the stream", Compressed(body, 102, Hex("00"))},
        {"not a zlib stream", withHeader("4D4C5231010100000400000066000000", Hex("DEADBEEF"))},
    };
    for (const auto& c : cases)
        EXPECT_THROW(Decode(c.wire), ERpcMessageError) << c.what;
    // The correctly declared compressed form is fine.
    EXPECT_EQ(Decode(Compressed(body, 102)).name, "Login");

    // A Boolean is 0 or 1; unknown type bytes are refused.
    for (const char* type : {"0102", "0C"}) {
        // Type 01 followed by the value 02 is a Boolean out of range, and 0C is a type byte with
        // nothing after it.
        QByteArray b = body.left(16 + 17 + 18 + 9) + Hex("01000000") + Str("p") + Hex(type);
        QByteArray h = Hex("4D4C523101000000");
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 4; ++i)
                h.append(static_cast<char>((b.size() >> (8 * i)) & 0xFF));
        EXPECT_THROW(Decode(h + b), ERpcMessageError) << type;
    }
}

TEST(RpcCodec, GarbageAndFlippedBytesNeverCrashTheReader)
{
    // The fixed seed makes each run try the same bytes, so a failure can be repeated.
    QRandomGenerator rng(20261215);
    const QByteArray good = Encode(Request(QStringLiteral("Login"), {{"a", Value::StringArray({"x", "y"})},
                                                                     {"b", Value::Struct("S", {{"f", Value::Integer(1)}})}}),
                                   false);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray wire;
        // Even rounds overwrite one to four bytes of a good message, possibly with the value
        // already there. Odd rounds put up to 199 random bytes behind the correct magic, so that
        // the reader gets past its first check.
        if (round % 2 == 0) {
            wire = good;
            const int flips = 1 + rng.bounded(4);
            for (int i = 0; i < flips; ++i)
                wire[rng.bounded(static_cast<int>(wire.size()))] = static_cast<char>(rng.bounded(256));
        } else {
            wire = Hex("4D4C5231") + QByteArray(rng.bounded(200), '\0');
            for (qsizetype i = 4; i < wire.size(); ++i)
                wire[i] = static_cast<char>(rng.bounded(256));
        }
        // A message that still decodes is fine too, since a changed byte may only alter some text.
        try {
            Decode(wire);
        } catch (const ERpcMessageError&) {
            ++refused;
        }
    }
    // Each kind of input has 1500 rounds, so a higher count proves that refusals came from both.
    EXPECT_GT(refused, 1500);
}

} // namespace
