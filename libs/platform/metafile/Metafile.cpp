/*
 * Both entry points first ask HeaderSize for the picture's size in pixels and stop when it is
 * refused, so no converter runs on data whose header failed. The data then goes to WmfToSvg or
 * EmfToSvg by its kind, and Render has QSvgRenderer draw the SVG onto a bitmap of that size.
 * Failure travels back as an invalid QSize, an empty QByteArray or false, with the reason in the
 * optional error string. Nothing is kept between calls.
 */
#include "libs/platform/metafile/Metafile.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <cmath>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/svg.h>
#include <emf2svg.h>
}

namespace mlr::metafile {
namespace {

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// No bounds check is made here: the caller must know that the offset plus the size of T lies
// inside the data. HeaderSize and EmfRecordsFit test the length first.
template <typename T>
T Read(const QByteArray& data, qsizetype offset)
{
    return qFromLittleEndian<T>(data.constData() + offset);
}

QSize Checked(double width, double height, QString* error)
{
    // The comparisons are negated so that NaN is refused too. From 0.5 up, std::lround gives at
    // least 1, so an accepted side is never 0 pixels.
    if (!(width >= 0.5) || !(height >= 0.5)) {
        SetError(error, QStringLiteral("The metafile has no size."));
        return QSize();
    }
    if (width > MaxSide || height > MaxSide) {
        SetError(error, QStringLiteral("The metafile is too large to draw."));
        return QSize();
    }
    const QSize size(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
    // The product is taken in 64 bits because it can pass the range of int: 16384 x 16384 x 4 is 1
    // GiB and refused, while 8192 x 8192 x 4 is exactly the 256 MiB of MaxBytes and passes.
    if (qint64(size.width()) * size.height() * 4 > MaxBytes) {
        SetError(error, QStringLiteral("The metafile is too large to draw."));
        return QSize();
    }
    return size;
}

// Releases libwmf's objects in every path out; everything libwmf allocated, the
// output buffer included, goes with wmf_api_destroy.
class WmfSession {
public:
    ~WmfSession()
    {
        if (api) {
            // The stream is still set here only when WmfToSvg returned early after creating it;
            // the text written so far is dropped.
            if (stream) {
                char* buffer = nullptr;
                unsigned long length = 0;
                wmf_stream_destroy(api, stream, &buffer, &length);
            }
            wmf_api_destroy(api);
        }
    }
    wmfAPI* api = nullptr;
    wmfStream* stream = nullptr;
};

QByteArray WmfToSvg(const QByteArray& data, QString* error)
{
    WmfSession session;
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL;
    if (wmf_api_create(&session.api, flags, &options) != wmf_E_None) {
        SetError(error, QStringLiteral("The metafile reader could not start."));
        return {};
    }
    // libwmf reads from the buffer without changing it; its signature just isn't const.
    QByteArray copy = data;
    wmfD_Rect bbox{};
    if (wmf_mem_open(session.api, reinterpret_cast<unsigned char*>(copy.data()), copy.size()) != wmf_E_None
        || wmf_scan(session.api, 0, &bbox) != wmf_E_None) {
        SetError(error, QStringLiteral("The WMF data can't be read."));
        return {};
    }
    unsigned int width = 0, height = 0;
    wmf_display_size(session.api, &width, &height, PixelsPerInch, PixelsPerInch);
    wmf_svg_t* device = WMF_SVG_GetData(session.api);
    device->bbox = bbox;
    device->width = width;
    device->height = height;
    device->Description = nullptr;
    // Bitmaps inside the metafile go into the SVG as data, never to files of their own.
    device->flags |= WMF_SVG_INLINE_IMAGES;
    session.stream = wmf_stream_create(session.api, nullptr);
    device->out = session.stream;
    if (!session.stream || wmf_play(session.api, 0, &bbox) != wmf_E_None) {
        SetError(error, QStringLiteral("The WMF data can't be drawn."));
        return {};
    }
    char* buffer = nullptr;
    unsigned long length = 0;
    // Closing the stream hands over the finished text. The member is then cleared so that the
    // destructor doesn't destroy the stream again, and the return copies the text before the
    // session frees the buffer.
    wmf_stream_destroy(session.api, session.stream, &buffer, &length);
    session.stream = nullptr;
    // The buffer belongs to the library's allocator, which releases it with the API.
    return QByteArray(buffer, static_cast<qsizetype>(length));
}

// libemf2svg trusts record sizes and reads past a record cut short by the end of the
// data, so the framing is checked first: every record lies wholly inside the data, has a
// size that is a multiple of 4 of at least 8 bytes, and an end-of-file record closes them.
bool EmfRecordsFit(const QByteArray& data)
{
    constexpr quint32 EmrHeader = 1, EmrEof = 14;
    qsizetype offset = 0;
    while (offset + 8 <= data.size()) {
        const quint32 type = Read<quint32>(data, offset);
        const quint32 size = Read<quint32>(data, offset + 4);
        // The minimum of 8 also makes each step move forward, so the loop ends. With an 88-byte
        // header and a 20-byte end record, the offset goes from 0 to 88, where type 14 gives true;
        // bytes after that record aren't looked at.
        if (size < 8 || size % 4 != 0 || size > quint64(data.size() - offset))
            return false;
        if (offset == 0 && (type != EmrHeader || size < 88))
            return false;
        if (type == EmrEof)
            return true;
        offset += size;
    }
    return false;
}

QByteArray EmfToSvg(const QByteArray& data, const QSize& size, QString* error)
{
    if (!EmfRecordsFit(data)) {
        SetError(error, QStringLiteral("The EMF data is damaged."));
        return {};
    }
    generatorOptions options{};
    char nameSpace[] = "";
    options.nameSpace = nameSpace;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    options.imgWidth = size.width();
    options.imgHeight = size.height();
    QByteArray copy = data;
    char* out = nullptr;
    size_t outLength = 0;
    // The output buffer comes from the library's malloc and is ours to free whether or not the
    // call succeeded; std::free accepts null.
    const int ok = emf2svg(copy.data(), static_cast<size_t>(copy.size()), &out, &outLength, &options);
    QByteArray svg = ok && out ? QByteArray(out, static_cast<qsizetype>(outLength)) : QByteArray();
    std::free(out);
    if (svg.isEmpty())
        SetError(error, QStringLiteral("The EMF data can't be read."));
    return svg;
}

} // namespace

QSize HeaderSize(const QByteArray& data, Kind kind, QString* error)
{
    if (kind == Kind::Wmf) {
        // Placeable header: key, handle, left, top, right, bottom (16-bit), units per inch.
        if (data.size() < 22) {
            SetError(error, QStringLiteral("The WMF header is incomplete."));
            return QSize();
        }
        const int left = Read<qint16>(data, 6), top = Read<qint16>(data, 8);
        const int right = Read<qint16>(data, 10), bottom = Read<qint16>(data, 12);
        const int inch = Read<quint16>(data, 14);
        if (inch == 0) {
            SetError(error, QStringLiteral("The metafile has no size."));
            return QSize();
        }
        // A box 2880 units wide at 1440 units per inch is 2 inches, so 192 pixels. The absolute
        // value admits boxes whose opposite edges are swapped.
        return Checked(std::abs(right - left) * PixelsPerInch / inch,
                       std::abs(bottom - top) * PixelsPerInch / inch, error);
    }
    // EMF header: type, size, bounds (device units), frame (0.01 mm).
    if (data.size() < 88) {
        SetError(error, QStringLiteral("The EMF header is incomplete."));
        return QSize();
    }
    // The subtraction is done in double because the difference of two 32-bit values can overflow
    // an int. A frame 21000 wide (210 mm) gives 21000 * 96 / 2540 = 793.7, rounded to 794 pixels.
    const double frameWidth = double(Read<qint32>(data, 32)) - Read<qint32>(data, 24);
    const double frameHeight = double(Read<qint32>(data, 36)) - Read<qint32>(data, 28);
    constexpr double hundredthsMmPerInch = 2540.0;
    return Checked(std::abs(frameWidth) * PixelsPerInch / hundredthsMmPerInch,
                   std::abs(frameHeight) * PixelsPerInch / hundredthsMmPerInch, error);
}

QByteArray ToSvg(const QByteArray& data, Kind kind, QString* error)
{
    const QSize size = HeaderSize(data, kind, error);
    if (!size.isValid())
        return {};
    return kind == Kind::Wmf ? WmfToSvg(data, error) : EmfToSvg(data, size, error);
}

bool Render(const QByteArray& data, Kind kind, QImage& image, QString* error)
{
    const QSize size = HeaderSize(data, kind, error);
    if (!size.isValid())
        return false;
    const QByteArray svg = kind == Kind::Wmf ? WmfToSvg(data, error) : EmfToSvg(data, size, error);
    if (svg.isEmpty())
        return false;
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        SetError(error, QStringLiteral("The metafile gave no drawable picture."));
        return false;
    }
    QImage bitmap(size, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) {
        SetError(error, QStringLiteral("There is not enough memory to draw the metafile."));
        return false;
    }
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    // The painter must let go of the bitmap before it is moved out. The caller's image is assigned
    // only here, after the steps that can fail.
    painter.end();
    image = std::move(bitmap);
    return true;
}

} // namespace mlr::metafile
