/*
 * Turns tables and sets of changes into binary streams and back. A stream opens with four letters
 * for its kind and a version byte; numbers are little-endian, and texts and blobs carry a
 * four-byte length in front. Values have no type mark of their own: the column list written ahead
 * of the rows tells how to read them, so Reader must take everything in exactly the order Writer
 * put it. A list stream wraps complete table or delta streams, each behind its length. Damage
 * found while reading raises EDataError.
 */
#include "libs/platform/dataset/DataStreams.h"
#include "libs/platform/dataset/DataError.h"

#include <QStringEncoder>

#include <cstring>

namespace mlr::data {

namespace {

class Writer {
public:
    QByteArray out;
    void U8(uint8_t v) { out.append(static_cast<char>(v)); }
    // Writes the lowest bytes first: Le(0x0102, 2) gives 02 01. Callers cast signed numbers to the
    // unsigned type of the same width first.
    void Le(uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    // Fills in a length written ahead of what it measures, once that is known.
    void PutLength(qsizetype at, uint32_t n)
    {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    }
    void Bytes(const QByteArray& b)
    {
        Le(static_cast<uint32_t>(b.size()), 4);
        out.append(b);
    }
    // Encoded in place: a table's every text passes here. A text the encoder can't take
    // whole (a half of a surrogate pair alone) is written as toUtf8 writes it.
    void Text(const QString& s)
    {
        const qsizetype at = out.size();
        // Makes room for the longest possible encoding; the last resize cuts it to what was used.
        // The pointer is taken only afterwards, since growing may move the buffer.
        out.resize(at + 4 + m_utf8.requiredSpace(s.size()));
        char* const begin = out.data() + at + 4;
        const char* const end = m_utf8.appendToBuffer(begin, s);
        if (m_utf8.hasError()) {
            // Without the reset the error would stick and send every later text down the slower
            // path.
            m_utf8.resetState();
            out.resize(at);
            Bytes(s.toUtf8());
            return;
        }
        const auto n = static_cast<uint32_t>(end - begin);
        // The length counts bytes, not characters: "é" is written as 02 00 00 00 C3 A9.
        PutLength(at, n);
        out.resize(at + 4 + qsizetype(n));
    }
    // Starts a part whose length is written before it once it is done (PartEnd).
    qsizetype PartStart()
    {
        // Holds the place for the length. The caller keeps a position and not a pointer, so it
        // stays right while the buffer grows.
        Le(0, 4);
        return out.size();
    }
    void PartEnd(qsizetype from) { PutLength(from - 4, static_cast<uint32_t>(out.size() - from)); }
    // Expects a valid value already coerced to the column's type. Nulls never get here: RowOut
    // marks them in its bitmap and FieldsOut writes a zero flag.
    void Value(const QVariant& v, FieldType t)
    {
        switch (t) {
        case FieldType::String:
        case FieldType::Memo: Text(v.toString()); break;
        case FieldType::Integer: Le(static_cast<uint32_t>(v.toInt()), 4); break;
        // One signed byte: -1 is written as FF, and Reader widens it through int8_t to get -1
        // back.
        case FieldType::SmallInt: U8(static_cast<uint8_t>(static_cast<int8_t>(v.toInt()))); break;
        case FieldType::LargeInt: Le(static_cast<uint64_t>(v.toLongLong()), 8); break;
        case FieldType::Boolean: U8(v.toBool() ? 1 : 0); break;
        case FieldType::Float: {
            const double d = v.toDouble();
            uint64_t bits;
            // Copies the bit pattern, so the number comes back exactly as it was.
            std::memcpy(&bits, &d, 8);
            Le(bits, 8);
            break;
        }
        // Only the instant is stored, not the time zone; the reader's DateTimeSpec decides how it
        // is shown again.
        case FieldType::DateTime: Le(static_cast<uint64_t>(v.toDateTime().toMSecsSinceEpoch()), 8); break;
        case FieldType::Blob: Bytes(v.toByteArray()); break;
        }
    }
    void FieldsOut(const Fields& fields)
    {
        // Two bytes for the count limit a table to 65535 columns.
        Le(static_cast<uint16_t>(fields.size()), 2);
        for (const auto& f : fields) {
            Text(f.name);
            U8(static_cast<uint8_t>(f.type));
            Le(static_cast<uint32_t>(f.size), 4);
            // Bit 0 is required and bit 1 the primary key, so a required key column has 3.
            U8((f.required ? 1 : 0) | (f.inPrimaryKey ? 2 : 0));
            Text(f.displayLabel);
            U8(f.defaultValue.isValid() ? 1 : 0);
            if (f.defaultValue.isValid())
                Value(Coerce(f.defaultValue, f.type, f.name), f.type);
        }
    }
    void RowOut(const Fields& fields, const Row& row)
    {
        const int n = static_cast<int>(fields.size());
        const qsizetype nulls = out.size();
        // One bit per column, set for null: ten columns take two bytes, and a null in column 9
        // sets bit 1 of the second. Columns beyond the end of a short row count as null.
        out.append((n + 7) / 8, '\0');
        for (int i = 0; i < n; ++i)
            if (i >= row.size() || !row[i].isValid())
                out[nulls + i / 8] = static_cast<char>(out[nulls + i / 8] | (1 << (i % 8)));
        // This test must stay the exact opposite of the one above: a value present without its bit
        // cleared, or the reverse, would make the reader lose its place.
        for (int i = 0; i < n; ++i)
            if (i < row.size() && row[i].isValid())
                Value(Coerce(row[i], fields[i].type, fields[i].name), fields[i].type);
    }

private:
    // Stateless, so half a surrogate pair at the end of one text is reported as an error and not
    // carried over into the next.
    QStringEncoder m_utf8{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
};

class Reader {
public:
    Reader(const QByteArray& b, DateTimeSpec dates) : m_b(b), m_dates(dates) {}
    DateTimeSpec Dates() const { return m_dates; }
    [[noreturn]] void Fail(const char* what) const
    {
        throw EDataError(QStringLiteral("Damaged data stream: %1 at byte %2").arg(QLatin1String(what)).arg(m_pos));
    }
    void Need(qsizetype n) const
    {
        // Compares with what remains instead of adding to m_pos, so a huge length can't overflow.
        if (n < 0 || n > m_b.size() - m_pos)
            Fail("unexpected end");
    }
    uint8_t U8()
    {
        Need(1);
        return static_cast<uint8_t>(m_b[m_pos++]);
    }
    uint64_t Le(int bytes)
    {
        Need(bytes);
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint64_t>(static_cast<uint8_t>(m_b[m_pos + i])) << (8 * i);
        m_pos += bytes;
        return v;
    }
    // The bytes of the next length-prefixed value, where they stand in the stream.
    QByteArrayView Span()
    {
        const uint32_t n = static_cast<uint32_t>(Le(4));
        Need(n);
        const QByteArrayView r(m_b.constData() + m_pos, qsizetype(n));
        m_pos += n;
        return r;
    }
    // A copy of its own: the stream may be a part read where it stands.
    QByteArray Bytes() { return Span().toByteArray(); }
    // A part where it stands (valid while the stream is): a list's items are read from
    // their place, not copied out first.
    QByteArray Part()
    {
        const QByteArrayView r = Span();
        return QByteArray::fromRawData(r.data(), r.size());
    }
    QString Text() { return QString::fromUtf8(Span()); }
    void Magic(const char* m)
    {
        Need(4);
        if (m_b.mid(m_pos, 4) != QByteArray(m, 4))
            Fail("unknown stream kind");
        m_pos += 4;
        if (U8() != 1)
            Fail("unknown stream version");
    }
    FieldType Type()
    {
        // The stream holds the numbers of FieldType itself, so renumbering the enum would change
        // the format, and a new type needs this range widened.
        const uint8_t t = U8();
        if (t < 1 || t > 9)
            Fail("unknown column type");
        return static_cast<FieldType>(t);
    }
    QVariant Value(FieldType t)
    {
        switch (t) {
        case FieldType::String:
        case FieldType::Memo: return Text();
        // The cast through int32_t brings the sign back: FF FF FF FF reads as -1.
        case FieldType::Integer: return QVariant(static_cast<int>(static_cast<int32_t>(Le(4))));
        case FieldType::SmallInt: return QVariant(static_cast<int>(static_cast<int8_t>(U8())));
        case FieldType::LargeInt: return QVariant(static_cast<qlonglong>(Le(8)));
        case FieldType::Boolean: return QVariant(U8() != 0);
        case FieldType::Float: {
            const uint64_t bits = Le(8);
            double d;
            std::memcpy(&d, &bits, 8);
            return QVariant(d);
        }
        case FieldType::DateTime: {
            const auto ms = static_cast<qint64>(Le(8));
            return QVariant(m_dates == DateTimeSpec::Utc ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
                                                         : QDateTime::fromMSecsSinceEpoch(ms));
        }
        case FieldType::Blob: return QVariant(Bytes());
        }
        // Fail does not return, so no value is needed after it.
        Fail("unknown column type");
    }
    Fields FieldsIn()
    {
        const uint16_t n = static_cast<uint16_t>(Le(2));
        Fields fields;
        for (uint16_t i = 0; i < n; ++i) {
            FieldDef f;
            f.name = Text();
            f.type = Type();
            f.size = static_cast<int>(static_cast<int32_t>(Le(4)));
            const uint8_t flags = U8();
            f.required = flags & 1;
            f.inPrimaryKey = flags & 2;
            f.displayLabel = Text();
            if (U8())
                f.defaultValue = Value(f.type);
            fields.push_back(std::move(f));
        }
        return fields;
    }
    Row RowIn(const Fields& fields)
    {
        const int n = static_cast<int>(fields.size());
        const qsizetype mapBytes = (n + 7) / 8;
        // Checks the whole bitmap at once, because the loop below reads it through a bare pointer.
        Need(mapBytes);
        const char* const nulls = m_b.constData() + m_pos;
        m_pos += mapBytes;
        Row row(n);
        for (int i = 0; i < n; ++i)
            if (!(static_cast<uint8_t>(nulls[i / 8]) & (1 << (i % 8))))
                row[i] = Value(fields[i].type);
        return row;
    }
    // Reads a number of items and checks it before the caller reserves memory for them. With 100
    // bytes left and at least 4 per item, 25 passes and 26 fails.
    uint32_t Count(qsizetype minBytesEach)
    {
        const uint32_t n = static_cast<uint32_t>(Le(4));
        // Every item takes at least one byte: a count larger than what remains is damage.
        if (static_cast<qsizetype>(n) * std::max<qsizetype>(minBytesEach, 1) > m_b.size() - m_pos)
            Fail("count larger than the stream");
        return n;
    }
    void End() const
    {
        // Bytes left over mean that the stream was not what its contents claimed.
        if (m_pos != m_b.size())
            Fail("trailing bytes");
    }

private:
    // A reference, so the bytes must outlive the Reader.
    const QByteArray& m_b;
    DateTimeSpec m_dates;
    qsizetype m_pos = 0;
};

} // namespace

namespace {

void WriteTableDataTo(Writer& w, const TableData& data)
{
    w.out.append("MLTD", 4);
    w.U8(1);
    w.Text(data.tableName);
    w.FieldsOut(data.fields);
    w.Le(static_cast<uint32_t>(data.rows.size()), 4);
    for (const Row& r : data.rows)
        w.RowOut(data.fields, r);
}

} // namespace

QByteArray WriteTableData(const TableData& data)
{
    Writer w;
    WriteTableDataTo(w, data);
    return w.out;
}

TableData ReadTableData(const QByteArray& bytes, DateTimeSpec dates)
{
    Reader r(bytes, dates);
    r.Magic("MLTD");
    TableData d;
    d.tableName = r.Text();
    d.fields = r.FieldsIn();
    // Even a row of nulls takes its bitmap, so that is the least size of a row: two bytes for ten
    // columns.
    const uint32_t n = r.Count(static_cast<qsizetype>((d.fields.size() + 7) / 8));
    d.rows.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        d.rows.push_back(r.RowIn(d.fields));
    r.End();
    return d;
}

namespace {

void WriteDeltaTo(Writer& w, const Delta& delta)
{
    w.out.append("MLDL", 4);
    w.U8(1);
    w.Text(delta.tableName);
    w.FieldsOut(delta.fields);
    w.Le(static_cast<uint32_t>(delta.changes.size()), 4);
    for (const Change& c : delta.changes) {
        w.Le(c.recId, 8);
        w.U8(static_cast<uint8_t>(c.type));
        w.U8(static_cast<uint8_t>(c.status));
        w.Text(c.message);
        // An empty row is just a zero flag and comes back empty, unlike a row of nulls, which is
        // written with its bitmap.
        w.U8(c.oldValues.isEmpty() ? 0 : 1);
        if (!c.oldValues.isEmpty())
            w.RowOut(delta.fields, c.oldValues);
        w.U8(c.newValues.isEmpty() ? 0 : 1);
        if (!c.newValues.isEmpty())
            w.RowOut(delta.fields, c.newValues);
    }
}

} // namespace

QByteArray WriteDelta(const Delta& delta)
{
    Writer w;
    WriteDeltaTo(w, delta);
    return w.out;
}

Delta ReadDelta(const QByteArray& bytes, DateTimeSpec dates)
{
    Reader r(bytes, dates);
    r.Magic("MLDL");
    Delta d;
    d.tableName = r.Text();
    d.fields = r.FieldsIn();
    // The smallest change has 16 bytes: record id 8, kind 1, status 1, the length of an empty
    // message 4 and two row flags.
    const uint32_t n = r.Count(8 + 1 + 1 + 4 + 1 + 1);
    for (uint32_t i = 0; i < n; ++i) {
        Change c;
        c.recId = r.Le(8);
        const uint8_t kind = r.U8();
        // Checked before the cast, so no number outside the accepted kinds becomes a ChangeType.
        // The status below is handled alike.
        if (kind < 1 || kind > 3)
            r.Fail("unknown change kind");
        c.type = static_cast<ChangeType>(kind);
        const uint8_t status = r.U8();
        if (status > 2)
            r.Fail("unknown change status");
        c.status = static_cast<ChangeStatus>(status);
        c.message = r.Text();
        if (r.U8())
            c.oldValues = r.RowIn(d.fields);
        if (r.U8())
            c.newValues = r.RowIn(d.fields);
        d.changes.push_back(std::move(c));
    }
    r.End();
    return d;
}

namespace {

// Each item written in its place in the list, not made apart and copied in: a list of
// tables holds every table of a project.
template <class T, class WriteOneTo>
QByteArray WriteList(const char* magic, const std::vector<T>& items, WriteOneTo writeOneTo)
{
    Writer w;
    w.out.append(magic, 4);
    w.U8(1);
    w.Le(static_cast<uint32_t>(items.size()), 4);
    for (const T& item : items) {
        const qsizetype from = w.PartStart();
        // Writes a complete stream with its own kind and version, which is why ReadList can hand
        // each part to the reader for a single item.
        writeOneTo(w, item);
        w.PartEnd(from);
    }
    return w.out;
}

template <class T, class ReadOne>
std::vector<T> ReadList(const char* magic, const QByteArray& bytes, DateTimeSpec dates, ReadOne readOne)
{
    Reader r(bytes, dates);
    r.Magic(magic);
    // Each item has at least its four-byte length.
    const uint32_t n = r.Count(4);
    std::vector<T> items;
    items.reserve(n);
    // Each part points into bytes, which outlives the loop. The items keep nothing of it, since
    // texts and blobs are copied as they are read. The single reader also checks that its part is
    // used up.
    for (uint32_t i = 0; i < n; ++i)
        items.push_back(readOne(r.Part(), dates));
    r.End();
    return items;
}

} // namespace

// The list kinds differ from the single ones (MLTL against MLTD), so a list handed to
// ReadTableData fails at its first four bytes.
QByteArray WriteTableList(const std::vector<TableData>& tables) { return WriteList("MLTL", tables, WriteTableDataTo); }
std::vector<TableData> ReadTableList(const QByteArray& bytes, DateTimeSpec dates)
{
    return ReadList<TableData>("MLTL", bytes, dates, ReadTableData);
}
QByteArray WriteDeltaList(const std::vector<Delta>& deltas) { return WriteList("MLDS", deltas, WriteDeltaTo); }
std::vector<Delta> ReadDeltaList(const QByteArray& bytes, DateTimeSpec dates)
{
    return ReadList<Delta>("MLDS", bytes, dates, ReadDelta);
}

} // namespace mlr::data
