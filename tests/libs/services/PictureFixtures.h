#pragma once
// Files for the service tests, and pictures: raster files made by ImageMagick (an independent encoder) and
// metafiles written record by record.
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

namespace fixtures {

inline const QString kConvert = QStringLiteral("/usr/bin/convert");
inline const QString kIdentify = QStringLiteral("/usr/bin/identify");

// Runs ImageMagick's convert with `args` ending in an output name inside `dir` and
// returns that file's bytes.
inline QByteArray MakeWithConvert(const QTemporaryDir& dir, QStringList args, const QString& outName)
{
    const QString out = dir.filePath(outName);
    args << out;
    const auto r = mlrtest::RunProgram(kConvert, args);
    if (r.exitCode != 0)
        return {};
    return mlrtest::ReadFile(out);
}

// Writes a file, making its folder; false when it can't.
inline bool WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QString WriteTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    WriteFile(path, data);
    return path;
}

// What `file -b` says of the bytes.
inline QString FileType(const QTemporaryDir& dir, const QByteArray& data)
{
    const auto r = mlrtest::RunProgram("file", {"-b", WriteTemp(dir, "probe.bin", data)});
    return QString::fromUtf8(r.out).trimmed();
}

// identify's answer to a format string, e.g. "%m %w %h".
inline QString Identify(const QTemporaryDir& dir, const QByteArray& data, const QString& format)
{
    const auto r = mlrtest::RunProgram(kIdentify, {"-format", format, WriteTemp(dir, "probe.img", data)});
    return QString::fromUtf8(r.out).trimmed();
}

class Bytes {
public:
    Bytes& u16(quint16 v) { char b[2]; qToLittleEndian(v, b); data.append(b, 2); return *this; }
    Bytes& i16(qint16 v) { return u16(static_cast<quint16>(v)); }
    Bytes& u32(quint32 v) { char b[4]; qToLittleEndian(v, b); data.append(b, 4); return *this; }
    Bytes& i32(qint32 v) { return u32(static_cast<quint32>(v)); }
    QByteArray data;
};

// A placeable WMF of `widthTwips` x `heightTwips` at 1440 units per inch filled with one
// solid rectangle of colour 0x00BBGGRR without outline.
inline QByteArray SolidWmf(qint16 widthTwips, qint16 heightTwips, quint32 colorRef, quint16 inch = 1440)
{
    Bytes placeable;
    placeable.u32(0x9AC6CDD7).u16(0).i16(0).i16(0).i16(widthTwips).i16(heightTwips).u16(inch).u32(0);
    quint16 checksum = 0;
    for (int i = 0; i < 10; ++i)
        checksum ^= qFromLittleEndian<quint16>(placeable.data.constData() + 2 * i);
    placeable.u16(checksum);

    Bytes records;
    records.u32(5).u16(0x020B).i16(0).i16(0);                                   // SetWindowOrg
    records.u32(5).u16(0x020C).i16(heightTwips).i16(widthTwips);               // SetWindowExt
    records.u32(7).u16(0x02FC).u16(0).u32(colorRef).u16(0);                    // CreateBrushIndirect
    records.u32(4).u16(0x012D).u16(0);                                          // SelectObject brush
    records.u32(8).u16(0x02FA).u16(5).i16(0).i16(0).u32(0);                     // CreatePenIndirect null
    records.u32(4).u16(0x012D).u16(1);                                          // SelectObject pen
    records.u32(7).u16(0x041B).i16(heightTwips).i16(widthTwips).i16(0).i16(0);  // Rectangle
    records.u32(3).u16(0);                                                      // EOF

    const quint32 words = (18 + records.data.size()) / 2;
    Bytes header;
    header.u16(1).u16(9).u16(0x0300).u32(words).u16(2).u32(8).u16(0);
    return placeable.data + header.data + records.data;
}

// A placeable WMF of 1440 x 1440 twips (96 x 96 px) holding one 2 x 2 bitmap of colour
// 0xRRGGBB stretched over the whole area.
inline QByteArray BitmapWmf(quint32 rgb)
{
    Bytes placeable;
    placeable.u32(0x9AC6CDD7).u16(0).i16(0).i16(0).i16(1440).i16(1440).u16(1440).u32(0);
    quint16 checksum = 0;
    for (int i = 0; i < 10; ++i)
        checksum ^= qFromLittleEndian<quint16>(placeable.data.constData() + 2 * i);
    placeable.u16(checksum);

    Bytes dib;
    dib.u32(40).i32(2).i32(2).u16(1).u16(24).u32(0).u32(16).i32(2835).i32(2835).u32(0).u32(0);
    for (int row = 0; row < 2; ++row) {
        for (int px = 0; px < 2; ++px) {
            const char bgr[3] = {char(rgb & 0xFF), char((rgb >> 8) & 0xFF), char((rgb >> 16) & 0xFF)};
            dib.data.append(bgr, 3);
        }
        dib.data.append(2, '\0');
    }
    Bytes records;
    records.u32(5).u16(0x020B).i16(0).i16(0);
    records.u32(5).u16(0x020C).i16(1440).i16(1440);
    records.u32(3 + 11 + dib.data.size() / 2).u16(0x0F43).u32(0x00CC0020).u16(0)
        .i16(2).i16(2).i16(0).i16(0).i16(1440).i16(1440).i16(0).i16(0);
    records.data += dib.data;
    records.u32(3).u16(0);
    const quint32 words = (18 + records.data.size()) / 2;
    Bytes header;
    header.u16(1).u16(9).u16(0x0300).u32(words).u16(0).u32(3 + 11 + dib.data.size() / 2).u16(0);
    return placeable.data + header.data + records.data;
}

// An EMF of widthPx x heightPx device pixels (frame given at 96 px per inch) filled with
// one solid rectangle of colour 0x00BBGGRR without outline.
inline QByteArray SolidEmf(qint32 widthPx, qint32 heightPx, quint32 colorRef)
{
    Bytes records;
    records.u32(39).u32(24).u32(1).u32(0).u32(colorRef).u32(0);         // CreateBrushIndirect
    records.u32(37).u32(12).u32(1);                                      // SelectObject brush
    records.u32(37).u32(12).u32(0x80000008);                             // SelectObject NULL_PEN
    records.u32(43).u32(24).i32(0).i32(0).i32(widthPx).i32(heightPx);    // Rectangle
    records.u32(14).u32(20).u32(0).u32(16).u32(20);                      // EOF
    const qint32 frameW = qRound(widthPx * 2540.0 / 96.0), frameH = qRound(heightPx * 2540.0 / 96.0);
    Bytes header;
    header.u32(1).u32(88).i32(0).i32(0).i32(widthPx - 1).i32(heightPx - 1)
        .i32(0).i32(0).i32(frameW).i32(frameH)
        .u32(0x464D4520).u32(0x10000).u32(88 + records.data.size()).u32(6).u16(2).u16(0)
        .u32(0).u32(0).u32(0).i32(96 * 20).i32(96 * 10).i32(508).i32(254);
    return header.data + records.data;
}

} // namespace fixtures
