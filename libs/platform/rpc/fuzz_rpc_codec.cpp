// Fuzz target of the message codec: any bytes from a channel decoded as a message; what
// decodes is encoded again (plain and compressed) and must decode to the same bytes.
#include "fuzz/FuzzSupport.h"
#include "libs/platform/rpc/RpcCodec.h"

#include <cstdio>

using namespace mlr::rpc;

namespace {

// A request, an answer with every kind of value, an exception and an event, plain and (the
// large one) compressed.
mlr::fuzz::Seeds MakeSeeds()
{
    // The answer, failure, event and large messages start as copies of this request and so share
    // its client id, library and interface. The event and the large message also keep its two
    // parameters, while the answer and the failure replace them.
    Message request;
    request.clientId = QUuid::fromString(QStringLiteral("{6f1c3a52-9d7e-4b1a-8c3e-2a5b7d9e0f11}"));
    request.library = QStringLiteral("u_Svr_LibMlr5");
    request.interface = QStringLiteral("u_Svr_SvcMlr5");
    request.name = QStringLiteral("GetTopics");
    request.Add(QStringLiteral("aProjectId"), Value::WideString(QStringLiteral("A1B2")));
    request.Add(QStringLiteral("aCount"), Value::Integer(3));
    Message answer = request;
    answer.kind = MessageKind::Response;
    answer.name = QStringLiteral("GetTopicsResponse");
    answer.params.clear();
    answer.Add(QStringLiteral("Result"), Value::Boolean(true));
    answer.Add(QStringLiteral("aBig"), Value::Int64(-1234567890123));
    answer.Add(QStringLiteral("aReal"), Value::Double(2.5));
    answer.Add(QStringLiteral("aWhen"), Value::DateTime(45000.25));
    answer.Add(QStringLiteral("aUtf8"), Value::Utf8String("caf\xc3\xa9"));
    // The length is given because the first byte is zero: measured as a C string, the blob would
    // come out empty.
    answer.Add(QStringLiteral("aBlob"), Value::Binary(QByteArray("\x00\x01\xff", 3)));
    answer.Add(QStringLiteral("aGuid"), Value::Guid(request.clientId));
    answer.Add(QStringLiteral("aNames"), Value::StringArray({QStringLiteral("one"), QStringLiteral("two")}));
    answer.Add(QStringLiteral("aRow"), Value::Struct(QStringLiteral("TRow"), {{QStringLiteral("id"), Value::Integer(7)},
                                                                               {QStringLiteral("none"), Value()}}));
    answer.Add(QStringLiteral("aRows"), Value::Array(QStringLiteral("TRow"), {Value::Struct(QStringLiteral("TRow"), {})}));
    Message failure = request;
    failure.kind = MessageKind::Exception;
    failure.name = QStringLiteral("EMlrServerError");
    failure.exceptionMessage = QStringLiteral("The project is locked");
    failure.params = {{QStringLiteral("Code"), Value::Integer(5)}};
    Message event = request;
    event.kind = MessageKind::Event;
    event.name = QStringLiteral("OnProjectChanged");
    Message large = request;
    // A long run of one byte, so that the seed encoded with compression has something to shrink.
    large.Add(QStringLiteral("aContent"), Value::Binary(QByteArray(6000, 'x')));
    return {{QStringLiteral("request"), Encode(request, false)}, {QStringLiteral("answer"), Encode(answer, false)},
            {QStringLiteral("exception"), Encode(failure, false)}, {QStringLiteral("event"), Encode(event, false)},
            {QStringLiteral("compressed"), Encode(large, true)}};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    mlr::fuzz::WriteSeedsIfAsked(MakeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray wire = mlr::fuzz::Bytes(data, size);
    (void)IsCompressed(wire);
    Message message;
    try {
        message = Decode(wire);
    } catch (const ERpcMessageError&) {
        // Refusing malformed bytes with ERpcMessageError is a normal outcome. An exception of
        // another type is not caught here and ends the run as a finding.
        return 0;
    }
    // The reference is the body encoded from the decoded message, not the input, because the input
    // may have been compressed.
    const QByteArray body = EncodeBody(message);
    for (const bool compress : {false, true}) {
        try {
            // The message goes through the whole codec again, once plain and once compressed, and
            // both must give the reference body back. Comparing encoded bodies covers the fields
            // without needing an equality for Message.
            if (EncodeBody(Decode(Encode(message, compress))) != body) {
                std::fputs("rpc: a decoded message encodes differently the second time\n", stderr);
                std::abort();
            }
        } catch (const ERpcMessageError& e) {
            // Here the same exception is a failure, since the bytes came from Encode itself. The
            // abort is what makes the fuzzer keep the input.
            std::fprintf(stderr, "rpc: a message the codec wrote can't be read: %s\n", e.what());
            std::abort();
        }
    }
    return 0;
}
