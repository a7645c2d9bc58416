/*
 * Writes table data, lists of tables and deltas to byte streams, reads them back and compares,
 * then feeds the table reader cut, extended and altered bytes. One field list and one two-row
 * sample serve all the tests, and the list test adds small tables of its own. Columns are
 * addressed by position, so the field list, the sample rows and the numbered checks have to change
 * together.
 */
#include "libs/platform/dataset/DataError.h"
#include "libs/platform/dataset/DataStreams.h"
#include <gtest/gtest.h>

using namespace mlr::data;

namespace {

Fields AllTypes()
{
    Fields f(9);
    f[0] = {"s", FieldType::String, 32, true, true};
    f[1] = {"m", FieldType::Memo};
    f[2] = {"i", FieldType::Integer};
    // Set apart from the braces; the round trip looks for this -1 in column 2 by number.
    f[2].defaultValue = -1;
    f[3] = {"t", FieldType::SmallInt};
    f[4] = {"d", FieldType::DateTime};
    f[5] = {"b", FieldType::Blob};
    f[6] = {"o", FieldType::Boolean};
    f[7] = {"f", FieldType::Float};
    f[8] = {"l", FieldType::LargeInt};
    f[8].displayLabel = "large";
    return f;
}

// The first row has a value in each column; the second is null except for an empty text in column
// 0 and an empty blob in column 5, the two values easily mistaken for null.
TableData Sample()
{
    TableData d;
    d.tableName = "topics";
    d.fields = AllTypes();
    const QDateTime when = QDateTime::fromString("2026-12-15 10:11:12.345", "yyyy-MM-dd HH:mm:ss.zzz");
    // The smallest int is written as a subtraction because 2147483648 doesn't fit an int. The blob
    // needs its length of 3, as its leading zero byte would otherwise end it at once.
    d.rows.push_back({"id\u00e9\U0001F600", "line1\r\nline2", -2147483647 - 1, -128, when, QByteArray("\0\xff\x01", 3), true, 0.1,
                      qlonglong(-9000000000000000000)});
    d.rows.push_back({"", QVariant(), QVariant(), QVariant(), QVariant(), QByteArray(), QVariant(), QVariant(), QVariant()});
    return d;
}

} // namespace

TEST(DataStreams, TableDataRoundTrip)
{
    const TableData in = Sample();
    const TableData out = ReadTableData(WriteTableData(in));
    EXPECT_EQ(out.tableName, "topics");
    // Fatal on a mismatch, because the loop indexes both lists by the same i.
    ASSERT_EQ(out.fields.size(), in.fields.size());
    for (size_t i = 0; i < in.fields.size(); ++i) {
        EXPECT_EQ(out.fields[i].name, in.fields[i].name);
        EXPECT_EQ(out.fields[i].type, in.fields[i].type);
        EXPECT_EQ(out.fields[i].size, in.fields[i].size);
        EXPECT_EQ(out.fields[i].required, in.fields[i].required);
        EXPECT_EQ(out.fields[i].inPrimaryKey, in.fields[i].inPrimaryKey);
        EXPECT_EQ(out.fields[i].displayLabel, in.fields[i].displayLabel);
    }
    EXPECT_EQ(out.fields[2].defaultValue.toInt(), -1);
    ASSERT_EQ(out.rows.size(), 2u);
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(out.rows[0][c].isValid(), true) << c;
        EXPECT_TRUE(SameValue(out.rows[0][c], in.rows[0][c])) << c << " " << out.rows[0][c].toString().toStdString();
    }
    EXPECT_EQ(out.rows[0][5].toByteArray(), QByteArray("\0\xff\x01", 3));
    EXPECT_EQ(out.rows[1][0].toString(), "") << "an empty text is not null";
    // A null QVariant also turns into "" as text, so only this check tells an empty text from
    // null.
    EXPECT_TRUE(out.rows[1][0].isValid());
    EXPECT_FALSE(out.rows[1][1].isValid());
    EXPECT_TRUE(out.rows[1][5].isValid()) << "an empty blob is not null";
}

// A list frames each table in place; a text with half a surrogate pair alone comes back
// as its UTF-8 from toUtf8 reads, the other texts of the row unharmed.
TEST(DataStreams, TableListsAndLoneSurrogates)
{
    TableData second;
    second.tableName = "keywords";
    second.fields = {FieldDef{"k", FieldType::String}, FieldDef{"n", FieldType::Integer}};
    // 0xD800 is the first half of a pair and "b" is no second half, so this text has no valid
    // UTF-8 form.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    second.rows.push_back({lone, 7});
    second.rows.push_back({QStringLiteral("\u00fcber"), 8});
    // The last table has no name, fields or rows, and must still come back as an entry of its own.
    const std::vector<TableData> out = ReadTableList(WriteTableList({Sample(), second, TableData{}}));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].rows.size(), 2u);
    EXPECT_EQ(out[0].rows[0][0].toString(), QStringLiteral("id\u00e9\U0001F600"));
    EXPECT_EQ(out[1].tableName, "keywords");
    ASSERT_EQ(out[1].rows.size(), 2u);
    // The expected text takes the same trip through UTF-8, so the test doesn't fix which
    // replacement Qt puts in.
    EXPECT_EQ(out[1].rows[0][0].toString(), QString::fromUtf8(lone.toUtf8()));
    EXPECT_EQ(out[1].rows[0][1].toInt(), 7);
    EXPECT_EQ(out[1].rows[1][0].toString(), QStringLiteral("\u00fcber"));
    EXPECT_TRUE(out[2].rows.empty());
}

TEST(DataStreams, DeltaRoundTrip)
{
    Delta d;
    d.tableName = "topics";
    d.fields = AllTypes();
    const Row row = Sample().rows[0];
    // An insert has no old values and a delete no new ones; the update carries both, with the
    // mostly null row as the new one.
    d.changes.push_back({7, ChangeType::Insert, {}, row, ChangeStatus::Pending, ""});
    d.changes.push_back({8, ChangeType::Update, row, Sample().rows[1], ChangeStatus::Failed, "no \u00fc"});
    d.changes.push_back({9, ChangeType::Delete, row, {}, ChangeStatus::Resolved, ""});
    const Delta out = ReadDelta(WriteDelta(d));
    ASSERT_EQ(out.changes.size(), 3u);
    EXPECT_EQ(out.changes[0].recId, 7u);
    EXPECT_EQ(out.changes[0].type, ChangeType::Insert);
    EXPECT_TRUE(out.changes[0].oldValues.isEmpty());
    EXPECT_EQ(out.changes[1].status, ChangeStatus::Failed);
    EXPECT_EQ(out.changes[1].message, "no \u00fc");
    EXPECT_FALSE(out.changes[1].newValues[1].isValid());
    EXPECT_EQ(out.changes[2].type, ChangeType::Delete);
    EXPECT_TRUE(out.changes[2].newValues.isEmpty());
    EXPECT_EQ(out.changes[2].oldValues[0].toString(), row[0].toString());
}

TEST(DataStreams, DamagedStreamsAreRefused)
{
    const QByteArray good = WriteTableData(Sample());
    // Every truncation fails cleanly.
    for (int n = 0; n < good.size(); ++n)
        EXPECT_THROW(ReadTableData(good.left(n)), EDataError) << n;
    EXPECT_THROW(ReadTableData(good + "x"), EDataError);
    EXPECT_THROW(ReadDelta(good), EDataError) << "a table stream is no delta";

    // A huge count or length is refused before anything is allocated for it.
    QByteArray huge = good;
    // Finds the first little-endian 32-bit 2 from offset 10 on; indexOf gives -1 when there is
    // none, which the next check stops.
    const int countAt = good.indexOf(QByteArray("\x02\x00\x00\x00", 4), 10);
    ASSERT_GT(countAt, 0);
    // These bytes read as 2147483647, the largest signed 32-bit number. Four replace four, so the
    // rest of the stream keeps its place.
    huge.replace(countAt, 4, QByteArray("\xff\xff\xff\x7f", 4));
    EXPECT_THROW(ReadTableData(huge), EDataError);

    // Flipping any byte never crashes.
    for (int i = 0; i < good.size(); ++i) {
        QByteArray bad = good;
        // XOR with a nonzero value changes the byte whatever it was: 0x02 becomes 0x58.
        bad[i] = static_cast<char>(bad[i] ^ 0x5A);
        try {
            // A changed byte may still leave a readable stream, so a normal return passes as well
            // as EDataError. An exception of another type escapes and fails the test.
            ReadTableData(bad);
        } catch (const EDataError&) {
        }
    }
}
