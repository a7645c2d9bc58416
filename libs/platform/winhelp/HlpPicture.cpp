// Device-dependent and device-independent bitmaps of help files, unpacked and written as BMP.
#include "libs/platform/winhelp/HlpPicture.h"
#include "libs/platform/winhelp/HlpReader.h"

namespace mlr::winhelp {

namespace {

// At each use this is compared with a number of bytes: the metafile size, the unpacked rows and
// the output of an LZ77 pass whose final size isn't known.
constexpr qsizetype kMaxPixels = 64 * 1024 * 1024;

// Low byte first, whatever the machine's own order. Bits above the lower 16 are dropped.
void PutU16(QByteArray& out, uint32_t v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void PutU32(QByteArray& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

} // namespace

// A metafile record stream given the placeable header the metafile layer reads: the bounds
// come from the metafile's window, the units per inch from the size the help file gives in
// hundredths of a millimetre.
QByteArray PlaceableMetafile(const QByteArray& wmf, int widthHimetric, int heightHimetric)
{
    int orgX = 0, orgY = 0, extX = 0, extY = 0;
    HlpReader r(wmf, QString());
    // The records begin after the 18-byte metafile header. Data too short for one skips the scan
    // and takes the fallback bounds.
    if (wmf.size() >= 18) {
        r.Seek(18);
        while (r.Remaining() >= 6) {
            const qsizetype start = r.Pos();
            const uint32_t words = r.U32();
            const int function = r.U16();
            // The record size counts 16-bit words and includes the 6 bytes just read, so less than
            // 3 could not lead forward. Function 0 ends the records. A size past the data stops
            // the scan with what was found so far, without raising HlpError.
            if (words < 3 || qsizetype(words) * 2 > wmf.size() - start || function == 0)
                break;
            // These are the records that set the window origin (0x020B) and extent (0x020C). Both
            // store y before x and need 3 + 2 words. The scan goes on afterwards, so the last of
            // each kind wins.
            if ((function == 0x020B || function == 0x020C) && words >= 5) {
                const int y = r.I16();
                const int x = r.I16();
                (function == 0x020B ? orgX : extX) = x;
                (function == 0x020B ? orgY : extY) = y;
            }
            r.Seek(start + qsizetype(words) * 2);
        }
    }
    // Without a usable window extent the bounds are the picture's size itself, at least 1 each
    // way. For a positive width the line below then gives 2540 units per inch, the hundredths of a
    // millimetre in an inch.
    if (extX == 0 || extY == 0) {
        orgX = orgY = 0;
        extX = qMax(1, widthHimetric);
        extY = qMax(1, heightHimetric);
    }
    // An extent of 1000 units over a width of 5080 (two inches) gives 1000 * 2540 / 5080 = 500
    // units per inch. The result is held to 1..65535 because the header field has 16 bits; 96
    // stands in when no width is given.
    const int inch = widthHimetric > 0 ? int(qBound(qint64(1), qint64(qAbs(extX)) * 2540 / widthHimetric, qint64(65535))) : 96;
    QByteArray out;
    PutU32(out, 0x9AC6CDD7u);
    PutU16(out, 0);
    PutU16(out, uint16_t(int16_t(orgX)));
    PutU16(out, uint16_t(int16_t(orgY)));
    PutU16(out, uint16_t(int16_t(orgX + extX)));
    PutU16(out, uint16_t(int16_t(orgY + extY)));
    PutU16(out, uint32_t(inch));
    PutU32(out, 0);
    // The checksum is the XOR of the ten 16-bit words before it, so it must be worked out after
    // those 20 bytes are complete.
    uint16_t sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= uint16_t(uint8_t(out[i]) | (uint8_t(out[i + 1]) << 8));
    PutU16(out, sum);
    return out + wmf;
}

// The head reader checks the container and finds the first picture, then a second reader takes
// that picture's own header. A metafile returns early; bitmaps go on through palette, unpacking
// and row order to the BMP header.
DecodedPicture DecodePicture(const QByteArray& data, const QString& where)
{
    HlpReader head(data, where);
    const int magic = head.U16();
    if (magic != 0x506C && magic != 0x706C)
        head.Fail(QStringLiteral("not a picture"));
    const int count = head.U16();
    if (count < 1)
        head.Fail(QStringLiteral("no picture inside"));
    const uint32_t first = head.U32();
    if (qsizetype(first) >= data.size())
        head.Fail(QStringLiteral("picture offset %1 beyond its %2 bytes").arg(first).arg(data.size()));
    // Positions of this reader still count from the start of data, but the offsets stored in the
    // picture count from its own start. That is why first is added to packedOffset below.
    HlpReader r(data, where, first);
    const int type = r.U8();
    const int packing = r.U8();
    if (packing > 3)
        r.Fail(QStringLiteral("packing method %1").arg(packing));
    if (type == 8) {
        // Values that aren't used must still be read, in this order: a compressed number's length
        // shows only in its lowest bit, so later fields can't be found without it.
        r.CompressedU16(); // mapping mode
        const int width = r.U16();
        const int height = r.U16();
        const uint32_t size = r.CompressedU32();
        const uint32_t packedSize = r.CompressedU32();
        r.CompressedU32(); // hotspot size
        const uint32_t packedOffset = r.U32();
        r.U32(); // hotspot offset
        if (qsizetype(size) > kMaxPixels)
            r.Fail(QStringLiteral("metafile of %1 bytes beyond the cap").arg(size));
        const qsizetype packedStart = qsizetype(first) + packedOffset;
        // The start is tested first, so the subtraction can't go below zero.
        if (packedStart > data.size() || qsizetype(packedSize) > data.size() - packedStart)
            r.Fail(QStringLiteral("metafile data of %1 bytes beyond its %2").arg(packedSize).arg(data.size()));
        QByteArray wmf = data.mid(packedStart, packedSize);
        // Packing 3 is LZ77 over run-length data. The size after its first step isn't stored, so
        // only the general cap applies there; with packing 2 the LZ77 output is already the final
        // data.
        if (packing == 2 || packing == 3)
            wmf = Lz77Decompress(wmf, packing == 2 ? size : kMaxPixels, where);
        if (packing == 1 || packing == 3)
            wmf = RunLenDecompress(wmf, size, where);
        return DecodedPicture{{}, PlaceableMetafile(wmf.left(size), width, height)};
    }
    if (type != 5 && type != 6)
        r.Fail(QStringLiteral("picture type %1").arg(type));
    const uint32_t xdpi = r.CompressedU32();
    const uint32_t ydpi = r.CompressedU32();
    r.CompressedU16(); // planes
    const int bitCount = r.CompressedU16();
    const uint32_t width = r.CompressedU32();
    const uint32_t height = r.CompressedU32();
    uint32_t colorsUsed = r.CompressedU32();
    r.CompressedU32(); // colours important
    const uint32_t packedSize = r.CompressedU32();
    r.CompressedU32(); // hotspot size
    const uint32_t packedOffset = r.U32();
    r.U32(); // hotspot offset
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        r.Fail(QStringLiteral("%1 bits per pixel").arg(bitCount));
    if (width == 0 || height == 0 || width > 65535 || height > 65535)
        r.Fail(QStringLiteral("size %1 x %2").arg(width).arg(height));
    const qsizetype bits = qsizetype(width) * bitCount;
    // Rows of a BMP fill whole 4-byte units: 10 pixels of 1 bit take (10 + 31) / 32 * 4 = 4 bytes.
    const qsizetype stride = (bits + 31) / 32 * 4;
    if (stride * height > kMaxPixels)
        r.Fail(QStringLiteral("%1 x %2 pixels beyond the cap").arg(width).arg(height));

    QByteArray palette;
    if (bitCount <= 8) {
        // Zero stands for the full palette, 16 colours at 4 bits, and a count too large for the
        // depth is cut to the same number.
        if (colorsUsed == 0 || colorsUsed > (1u << bitCount))
            colorsUsed = 1u << bitCount;
    } else if (colorsUsed > 256) {
        r.Fail(QStringLiteral("%1 colours").arg(colorsUsed));
    }
    // The colours follow directly after the header fields, 4 bytes each, so r must not have moved
    // since the last of them.
    if (type == 6) {
        palette = r.Bytes(qsizetype(colorsUsed) * 4);
    } else if (bitCount <= 8) {
        // A device-dependent bitmap has no colours of its own: black to white.
        for (uint32_t i = 0; i < colorsUsed; ++i) {
            // Sixteen colours give steps of 255 / 15 = 17, from 0 to 255. A single colour is
            // handled apart because the divisor would be zero.
            const char v = char(colorsUsed == 1 ? 0 : i * 255 / (colorsUsed - 1));
            palette += v;
            palette += v;
            palette += v;
            palette += '\0';
        }
    } else {
        // No palette was built, so the count written to the header must be 0 to agree with it.
        colorsUsed = 0;
    }

    const qsizetype packedStart = qsizetype(first) + packedOffset;
    if (packedStart > data.size() || qsizetype(packedSize) > data.size() - packedStart)
        r.Fail(QStringLiteral("picture data of %1 bytes beyond its %2").arg(packedSize).arg(data.size()));
    QByteArray pixels = data.mid(packedStart, packedSize);
    // Device-dependent rows are kept top-down on word boundaries.
    const qsizetype rowSize = type == 5 ? (bits + 15) / 16 * 2 : stride;
    const qsizetype expected = rowSize * height;
    if (packing == 2 || packing == 3)
        pixels = Lz77Decompress(pixels, packing == 2 ? expected : kMaxPixels, where);
    if (packing == 1 || packing == 3)
        pixels = RunLenDecompress(pixels, expected, where);
    // Whatever the data held, the buffer now has exactly the expected size: surplus is cut and
    // missing bytes are zero, so the row copy and the header sizes agree.
    pixels = pixels.left(expected);
    if (pixels.size() < expected)
        pixels.append(expected - pixels.size(), '\0');
    if (type == 5) {
        QByteArray rows;
        rows.reserve(stride * height);
        // A BMP with positive height stores its bottom row first, so the rows are copied from last
        // to first. Each is padded from its word boundary to the stride, for 10 pixels of 1 bit
        // from 2 bytes to 4.
        for (qsizetype y = qsizetype(height) - 1; y >= 0; --y) {
            rows += pixels.mid(y * rowSize, rowSize);
            rows.append(stride - rowSize, '\0');
        }
        pixels = rows;
    }

    // File header, info header and palette come before the pixels: with 16 colours 14 + 40 + 64 =
    // 118.
    const uint32_t offset = 14 + 40 + uint32_t(palette.size());
    QByteArray out;
    out.reserve(offset + pixels.size());
    out += "BM";
    PutU32(out, offset + uint32_t(pixels.size()));
    PutU32(out, 0);
    PutU32(out, offset);
    PutU32(out, 40);
    PutU32(out, width);
    PutU32(out, height);
    PutU16(out, 1);
    PutU16(out, uint32_t(bitCount));
    PutU32(out, 0);
    PutU32(out, uint32_t(pixels.size()));
    // BMP wants pixels per metre: 96 dots per inch give 3780.
    PutU32(out, uint32_t(qRound(xdpi * 39.3701)));
    PutU32(out, uint32_t(qRound(ydpi * 39.3701)));
    PutU32(out, colorsUsed);
    PutU32(out, 0);
    out += palette;
    out += pixels;
    return DecodedPicture{out, {}};
}

} // namespace mlr::winhelp
