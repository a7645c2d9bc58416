/*
 * Recognises a picture's format from its first bytes and uses that to convert pictures to JPEG or
 * PNG and to pick file extensions. DetectFormat is the base that the FindGraphicClass overloads,
 * EmfWmfToBitmap, ConvertPictureToJpeg and OptimizePicture build on. Conversions go from bytes to
 * a QImage, through Decode or the metafile renderer, and back to bytes through Encode. The
 * caller's stream is replaced only after the last step that can fail, so a failed conversion
 * leaves the old bytes in place. The class adds no fields of its own, so calls don't depend on
 * each other.
 */
#include "libs/core/TMlrCliServiceGraphics.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/metafile/Metafile.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

namespace {

using Signature = TMlrCliServiceGraphics::Signature;

Signature Make(TMlrPictureFormat format, TMlrGraphicClass graphicClass, const char* extension)
{
    return {format, graphicClass, QString::fromLatin1(extension)};
}

// Decodes a picture whatever its format; raises with the decoder's reason when it can't.
QImage Decode(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The bytes alone choose the decoder, so a wrong extension elsewhere has no influence here.
    reader.setDecideFormatFromContent(true);
    // Cap what a forged header can make the decoder allocate (in megabytes).
    reader.setAllocationLimit(256);
    // read() reports failure, the allocation limit included, by returning a null image and not by
    // throwing, hence the test that follows.
    QImage image = reader.read();
    if (image.isNull())
        throw mlr::EMlrGraphicsException(QStringLiteral("The picture can't be read: %1").arg(reader.errorString()));
    return image;
}

QByteArray Encode(const QImage& image, const char* format)
{
    QByteArray out;
    // The buffer writes straight into out, which is declared first so that it outlives both the
    // buffer and the writer.
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        throw mlr::EMlrGraphicsException(QStringLiteral("The picture can't be written: %1").arg(writer.errorString()));
    return out;
}

// JPEG keeps no alpha: transparent areas become white rather than the black that
// dropping the alpha channel would leave.
QImage OnWhite(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image;
    // The new image takes over only the pixel size, so the resolution has to be copied by hand or
    // the picture would change its physical size.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.setDotsPerMeterX(image.dotsPerMeterX());
    flat.setDotsPerMeterY(image.dotsPerMeterY());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

} // namespace

Signature TMlrCliServiceGraphics::DetectFormat(const char* buffer, qsizetype size)
{
    // Data shorter than SignatureSize counts as unrecognised, which lets the rows below read at
    // fixed offsets without checks of their own. The EMF row reads four bytes at offset 40, so
    // SignatureSize has to be at least 44.
    if (!buffer || size < SignatureSize)
        return {};
    const auto* b = reinterpret_cast<const uchar*>(buffer);
    // The numbers are read as little-endian on every machine, so the constants show the file's
    // bytes reversed: a bitmap starts with 42 4D ("BM") and is compared with 0x4D42.
    const quint16 word1 = qFromLittleEndian<quint16>(b);
    const quint16 word2 = qFromLittleEndian<quint16>(b + 2);
    const quint32 long1 = qFromLittleEndian<quint32>(b);
    const quint32 long2 = qFromLittleEndian<quint32>(b + 4);
    // The order matters: the first row whose first condition fits decides.
    if (word1 == 0x4949)
        return word2 == 0x002A ? Make(TMlrPictureFormat::Tiff, TMlrGraphicClass::WicImage, "tif") : Signature();
    if (word1 == 0x4D42)
        return Make(TMlrPictureFormat::Bmp, TMlrGraphicClass::Bitmap, "bmp");
    // Big-endian TIFF stores 00 2A after "MM", which reads as 0x2A00 here. Data with "II" or "MM"
    // but another second word is given up at once and not tried against the later rows.
    if (word1 == 0x4D4D)
        return word2 == 0x2A00 ? Make(TMlrPictureFormat::Tiff, TMlrGraphicClass::WicImage, "tif") : Signature();
    if (word1 == 0xD8FF)
        return Make(TMlrPictureFormat::Jpeg, TMlrGraphicClass::JpegImage, "jpg");
    if (long1 == 0x474E5089 && long2 == 0x0A1A0A0D)
        return Make(TMlrPictureFormat::Png, TMlrGraphicClass::PngImage, "png");
    if (long1 == 0x9AC6CDD7)
        return Make(TMlrPictureFormat::Wmf, TMlrGraphicClass::Metafile, "wmf");
    // A leading 1 is too common to prove an EMF, so the mark at offset 40 must fit as well.
    if (long1 == 1 && qFromLittleEndian<quint32>(b + 40) == 0x464D4520)
        return Make(TMlrPictureFormat::Emf, TMlrGraphicClass::Metafile, "emf");
    if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F')
        return Make(TMlrPictureFormat::Gif, TMlrGraphicClass::GifImage, "gif");
    // This is the broadest test, since it looks at bytes 2 and 3 alone. It has to stay last: data
    // starting with "BM" 01 00 would otherwise be taken for an icon.
    if (word2 == 1)
        return Make(TMlrPictureFormat::Icon, TMlrGraphicClass::Icon, "ico");
    return {};
}

bool TMlrCliServiceGraphics::FindGraphicClass(const char* buffer, qsizetype size, TMlrGraphicClass& graphicClass,
                                              QString& extension) const
{
    // Both outputs are written even when nothing is recognised; they then hold None and an empty
    // string.
    const Signature s = DetectFormat(buffer, size);
    graphicClass = s.graphicClass;
    extension = s.extension;
    return s.format != TMlrPictureFormat::None;
}

bool TMlrCliServiceGraphics::FindGraphicClass(QIODevice& stream, TMlrGraphicClass& graphicClass,
                                              QString& extension) const
{
    // peek leaves the position where it was, whatever kind of device this is.
    const QByteArray head = stream.peek(SignatureSize);
    return FindGraphicClass(head.constData(), head.size(), graphicClass, extension);
}

bool TMlrCliServiceGraphics::EmfWmfToBitmap(const QByteArray& stream, QImage& bitmap) const
{
    // The kind is taken from the data and not from the caller. For other formats the result is
    // false and bitmap stays untouched.
    const Signature s = DetectFormat(stream.constData(), stream.size());
    if (s.format != TMlrPictureFormat::Wmf && s.format != TMlrPictureFormat::Emf)
        return false;
    return mlr::metafile::Render(stream, s.format == TMlrPictureFormat::Wmf ? mlr::metafile::Kind::Wmf
                                                                          : mlr::metafile::Kind::Emf,
                                 bitmap);
}

bool TMlrCliServiceGraphics::ConvertPictureToJpeg(QByteArray& stream) const
{
    if (stream.isEmpty())
        return false;
    try {
        const Signature s = DetectFormat(stream.constData(), stream.size());
        // Data that is already JPEG is kept byte for byte, as encoding it again would cost
        // quality.
        if (s.format == TMlrPictureFormat::Jpeg)
            return true;
        QImage image;
        if (s.graphicClass == TMlrGraphicClass::Metafile) {
            if (!EmfWmfToBitmap(stream, image))
                return false;
        } else
            image = Decode(stream);
        // Assigned only once the encoding has succeeded. Anything thrown before this leaves stream
        // as it was, and the handler below turns it into false.
        stream = Encode(OnWhite(image), "jpeg");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString TMlrCliServiceGraphics::FindGraphicExtension(const TMlrGraphic& graphic) const
{
    // The class decides first. A WicImage can hold several formats, so its Format is asked too;
    // cases without an answer fall through to DefaultExtension and then to the class name.
    switch (graphic.GraphicClass) {
    case TMlrGraphicClass::Bitmap: return QStringLiteral("bmp");
    case TMlrGraphicClass::JpegImage: return QStringLiteral("jpg");
    case TMlrGraphicClass::WicImage:
        switch (graphic.Format) {
        case TMlrPictureFormat::Bmp: return QStringLiteral("bmp");
        case TMlrPictureFormat::Png: return QStringLiteral("png");
        case TMlrPictureFormat::Jpeg: return QStringLiteral("jpg");
        case TMlrPictureFormat::Gif: return QStringLiteral("gif");
        case TMlrPictureFormat::Tiff: return QStringLiteral("tif");
        default: break;
        }
        break;
    case TMlrGraphicClass::PngImage: return QStringLiteral("png");
    case TMlrGraphicClass::Metafile: return QStringLiteral("wmf");
    case TMlrGraphicClass::GifImage: return QStringLiteral("gif");
    case TMlrGraphicClass::Icon: return QStringLiteral("ico");
    case TMlrGraphicClass::None: break;
    }
    if (!graphic.DefaultExtension.isEmpty())
        return graphic.DefaultExtension.toLower();
    // Last resort: look for a known format name inside the class name, so "TPngImage" gives "png".
    // No match gives an empty string.
    const QString name = graphic.ClassName.toLower();
    if (name.contains(QLatin1String("bmp")) || name.contains(QLatin1String("bitmap")))
        return QStringLiteral("bmp");
    if (name.contains(QLatin1String("png")))
        return QStringLiteral("png");
    if (name.contains(QLatin1String("jpg")) || name.contains(QLatin1String("jpeg")))
        return QStringLiteral("jpg");
    if (name.contains(QLatin1String("gif")))
        return QStringLiteral("gif");
    if (name.contains(QLatin1String("tif")))
        return QStringLiteral("tif");
    return QString();
}

// Returns the extension that fits the bytes now in stream, so callers have to store both together.
// A bitmap or TIFF that can't be decoded raises, unlike in ConvertPictureToJpeg.
QString TMlrCliServiceGraphics::OptimizePicture(const QString& extension, QByteArray& stream) const
{
    // ".bmp" and "bmp" are treated alike. With no extension the data is examined, and unrecognised
    // data then gives an empty result with the stream unchanged.
    QString result = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    if (result.isEmpty())
        result = DetectFormat(stream.constData(), stream.size()).extension;
    if (result == QLatin1String("bmp") || result == QLatin1String("tif")) {
        stream = Encode(Decode(stream), "png");
        return QStringLiteral("png");
    }
    if (result == QLatin1String("emf") || result == QLatin1String("wmf")) {
        QImage bitmap;
        // A metafile that can't be rendered is not an error here: it keeps its bytes and its
        // extension.
        if (!EmfWmfToBitmap(stream, bitmap))
            return result;
        stream = Encode(bitmap, "png");
        return QStringLiteral("png");
    }
    return result;
}

void RegisterMlrCliServiceGraphics(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceGraphics>(mlr::di::Lifetime::Singleton,
                           [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceGraphics>(); });
}
