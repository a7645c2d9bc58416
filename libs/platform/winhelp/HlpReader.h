#pragma once
// A bounded little-endian reader over one piece of a help file: every read is checked against
// what remains and a short read raises HlpError naming the piece.
#include "libs/platform/winhelp/WinHelp.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace mlr::winhelp {

class HlpReader {
public:
    HlpReader(const QByteArray& data, QString where, qsizetype begin = 0, qsizetype end = -1)
        : m_data(data), m_where(std::move(where)), m_pos(begin), m_end(end < 0 ? data.size() : end)
    {
        if (m_pos < 0 || m_end > data.size() || m_pos > m_end)
            Fail(QStringLiteral("range beyond the data"));
    }

    qsizetype Pos() const { return m_pos; }
    qsizetype End() const { return m_end; }
    qsizetype Remaining() const { return m_end - m_pos; }
    bool AtEnd() const { return m_pos >= m_end; }
    const QString& Where() const { return m_where; }

    [[noreturn]] void Fail(const QString& why) const { throw HlpError(m_where + QStringLiteral(": ") + why); }

    void Need(qsizetype n) const
    {
        if (n < 0 || n > Remaining())
            Fail(QStringLiteral("truncated (%1 bytes needed, %2 left)").arg(n).arg(Remaining()));
    }
    void Seek(qsizetype pos)
    {
        if (pos < 0 || pos > m_end)
            Fail(QStringLiteral("offset %1 beyond its %2 bytes").arg(pos).arg(m_end));
        m_pos = pos;
    }
    void Skip(qsizetype n) { Need(n); m_pos += n; }

    uint8_t U8() { Need(1); return uint8_t(m_data[m_pos++]); }
    int8_t I8() { return int8_t(U8()); }
    uint16_t U16()
    {
        Need(2);
        const auto* p = reinterpret_cast<const uint8_t*>(m_data.constData() + m_pos);
        m_pos += 2;
        return uint16_t(p[0] | (p[1] << 8));
    }
    int16_t I16() { return int16_t(U16()); }
    uint32_t U32()
    {
        Need(4);
        const auto* p = reinterpret_cast<const uint8_t*>(m_data.constData() + m_pos);
        m_pos += 4;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    int32_t I32() { return int32_t(U32()); }
    QByteArray Bytes(qsizetype n)
    {
        Need(n);
        QByteArray out = m_data.mid(m_pos, n);
        m_pos += n;
        return out;
    }
    // A NUL-terminated string; the terminator must lie inside the piece.
    QByteArray CString()
    {
        const qsizetype nul = m_data.indexOf('\0', m_pos);
        if (nul < 0 || nul >= m_end)
            Fail(QStringLiteral("string without its end"));
        QByteArray out = m_data.mid(m_pos, nul - m_pos);
        m_pos = nul + 1;
        return out;
    }
    // A string filling at most `n` bytes, NUL-terminated when shorter.
    QByteArray FixedString(qsizetype n)
    {
        QByteArray raw = Bytes(n);
        const qsizetype nul = raw.indexOf('\0');
        return nul < 0 ? raw : raw.left(nul);
    }

    // The compressed numbers of topic records and pictures: the lowest bit says whether the
    // value takes the short or the long form.
    uint16_t CompressedU16()
    {
        Need(1);
        if ((uint8_t(m_data[m_pos]) & 1) == 0)
            return uint16_t(U8() >> 1);
        return uint16_t(U16() >> 1);
    }
    int16_t CompressedI16()
    {
        Need(1);
        if ((uint8_t(m_data[m_pos]) & 1) == 0)
            return int16_t(int(U8() >> 1) - 0x40);
        return int16_t(int(U16() >> 1) - 0x4000);
    }
    uint32_t CompressedU32()
    {
        Need(2);
        if ((uint8_t(m_data[m_pos]) & 1) == 0)
            return uint32_t(U16() >> 1);
        return U32() >> 1;
    }
    int32_t CompressedI32()
    {
        Need(2);
        if ((uint8_t(m_data[m_pos]) & 1) == 0)
            return int32_t(U16() >> 1) - 0x4000;
        return int32_t(U32() >> 1) - 0x4000000;
    }

private:
    const QByteArray& m_data;
    QString m_where;
    qsizetype m_pos;
    qsizetype m_end;
};

// Text for RTF: the control characters escaped, bytes beyond ASCII as \'xx in the code page.
QByteArray RtfText(const QByteArray& text);

// Walks the leaf pages of a B+ tree held in one internal file, in order: from the root down the
// first child of each index page, then along the leaves' next links. Links are followed with a
// visited set, the levels are capped by the page count and every page must lie inside the
// file. `entry` is called once per leaf entry with a reader bounded to the page.
void WalkBTree(const QByteArray& file, const QString& where, const std::function<void(HlpReader&)>& entry);

} // namespace mlr::winhelp
