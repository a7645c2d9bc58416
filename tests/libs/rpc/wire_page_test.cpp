// The examples of libs/platform/rpc/WIRE-FORMAT.md, read from the page itself: an outside reader
// written from the page alone (tests/libs/rpc/wire_reader.py, Python's struct) must find in
// them the values the page gives, and this program's codec and streams must read them and
// write them again byte for byte.
#include "libs/platform/dataset/DataStreams.h"
#include "libs/platform/rpc/RpcCodec.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace mlr;

namespace {

// Checks the worked examples of the wire format page from two sides. PageExamples runs the Python
// reader over the page and returns, for each example, the raw message and the reader's JSON view
// of it. The first test compares that view with kExpected by position, so the table must keep the
// page's order. The second test passes the same bytes through rpc::Decode and the data stream
// readers, then demands them back unchanged from the writers. The tests share no state: each one
// runs the reader anew.
struct Example {
    QByteArray bytes;
    QJsonDocument decoded;
};

// The reader's output is taken as one line per example: the message in hex, a blank, then its
// JSON. Pieces without a blank, such as the empty one after the last newline, are dropped.
std::vector<Example> PageExamples()
{
    const QString src = mlrtest::SourceDir();
    const auto r = mlrtest::RunProgram(QStringLiteral("/usr/bin/python3"),
                                       {src + QStringLiteral("/tests/libs/rpc/wire_reader.py"), src + QStringLiteral("/libs/platform/rpc/WIRE-FORMAT.md")});
    // A failed reader is reported here but does not end the function. The short list it leaves is
    // then stopped by the size check in the calling test.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    std::vector<Example> out;
    for (const QByteArray& line : r.out.split('\n')) {
        // Hex digits hold no blank, so the first one ends the bytes, however many blanks the JSON
        // after it has.
        const qsizetype blank = line.indexOf(' ');
        if (blank < 0)
            continue;
        out.push_back({QByteArray::fromHex(line.left(blank)), QJsonDocument::fromJson(line.mid(blank + 1))});
    }
    return out;
}

// What the page says of each example, in the reader's terms.
const char* const kExpected[] = {
    R"({"client": "00112233-4455-6677-8899-aabbccddeeff", "interface": "u_Svr_SvcLogin", "kind": 1,
        "library": "u_Svr_LibMlr5", "name": "Login",
        "params": {"aPassword": {"Utf8String": "pw"}, "aUserID": {"Utf8String": "me"}}})",
    R"({"client": "00112233-4455-6677-8899-aabbccddeeff", "interface": "u_Svr_SvcMlr5", "kind": 1,
        "library": "u_Svr_LibMlr5", "name": "GetData",
        "params": {"aTableNameArray": {"Array": "Utf8String", "items": [{"Utf8String": "topics"}]},
                   "aTableRequestInfoArray": {"Array": "TableRequestInfo", "items": [{"Struct": "TableRequestInfo",
                       "fields": {"IncludeSchema": {"Boolean": false}, "MaxRecords": {"Integer": 2}}}]}}})",
    R"({"client": "00112233-4455-6677-8899-aabbccddeeff", "interface": "u_Svr_SvcMlr5", "kind": 3,
        "library": "u_Svr_LibMlr5", "name": "Exception", "message": "no project is open", "params": {}})",
    R"({"client": "00112233-4455-6677-8899-aabbccddeeff", "interface": "u_Svr_SvcMlr5", "kind": 1,
        "library": "u_Svr_LibMlr5", "name": "UpdateData",
        "params": {"aDelta": {"Binary": {"stream": "MLDS", "items": [{"stream": "MLDL", "table": "topics",
            "fields": [{"name": "idtopics", "type": 1, "size": 32, "flags": 3, "label": "", "default": null},
                       {"name": "caption", "type": 1, "size": 255, "flags": 0, "label": "", "default": null}],
            "changes": [{"recId": 1, "kind": 2, "status": 0, "message": "", "old": ["T1", "Old"], "new": ["T1", "New"]}]}]}}}})",
    R"({"client": "00112233-4455-6677-8899-aabbccddeeff", "interface": "u_Svr_SvcMlr5", "kind": 2,
        "library": "u_Svr_LibMlr5", "name": "GetDataResponse",
        "params": {"Result": {"Binary": {"stream": "MLTL", "items": [{"stream": "MLTD", "table": "topics",
            "fields": [{"name": "idtopics", "type": 1, "size": 32, "flags": 3, "label": "", "default": null},
                       {"name": "datemodified", "type": 5, "size": 0, "flags": 0, "label": "", "default": null},
                       {"name": "iconindex", "type": 3, "size": 0, "flags": 0, "label": "", "default": -1}],
            "rows": [["T1", "2024-01-02T03:04:05.006Z", 3], ["T2", null, null]]}]}}}})",
};

TEST(WirePage, AnOutsideReaderFindsInTheExamplesWhatThePageSays)
{
    const std::vector<Example> examples = PageExamples();
    // Must be fatal: the loop below indexes kExpected with the position in examples.
    ASSERT_EQ(examples.size(), std::size(kExpected));
    for (size_t i = 0; i < examples.size(); ++i) {
        SCOPED_TRACE("example " + std::to_string(i + 1));
        QJsonParseError error;
        const QJsonDocument expected = QJsonDocument::fromJson(kExpected[i], &error);
        // Tells a typing error in kExpected apart from a real difference between page and reader.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        // Documents are compared as values: key order and spacing in kExpected do not matter, but
        // the order of array items does.
        EXPECT_EQ(examples[i].decoded, expected) << examples[i].decoded.toJson(QJsonDocument::Compact).toStdString();
    }
}

TEST(WirePage, TheProgramReadsTheExamplesAndWritesTheSameBytes)
{
    const std::vector<Example> examples = PageExamples();
    ASSERT_EQ(examples.size(), std::size(kExpected));
    for (size_t i = 0; i < examples.size(); ++i) {
        SCOPED_TRACE("example " + std::to_string(i + 1));
        const rpc::Message m = rpc::Decode(examples[i].bytes);
        EXPECT_EQ(rpc::Encode(m, false), examples[i].bytes);
        for (const rpc::Field& p : m.params) {
            if (p.value.Type() != rpc::ValueType::Binary)
                continue;
            const QByteArray stream = p.value.AsBinary();
            // The first four bytes of a stream name its kind. By kExpected, aDelta of the fourth
            // example is an MLDS delta list and Result of the fifth is an MLTL table list.
            if (stream.startsWith("MLDS")) {
                EXPECT_EQ(data::WriteDeltaList(data::ReadDeltaList(stream)), stream);
            } else {
                const auto tables = data::ReadTableList(stream);
                EXPECT_EQ(data::WriteTableList(tables), stream);
                ASSERT_EQ(tables.size(), 1u);
                // 2024-01-02T03:04:05.006Z in milliseconds since 1970: midnight of that day is
                // 1704153600 s, plus 11045 s for 03:04:05, plus 6 ms. Equal bytes alone would not
                // show that the time was understood.
                EXPECT_EQ(tables[0].rows[0][1].toDateTime().toMSecsSinceEpoch(), 1704164645006);
                // The second row has null for datemodified, which must come back as no value, not
                // as some default date.
                EXPECT_FALSE(tables[0].rows[1][1].isValid());
            }
        }
    }
}

} // namespace
