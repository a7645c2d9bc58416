/*
 * Stands in for a library picture while a document is laid out, holding only an item id and the
 * facts recorded about its picture. Setting the id loads the picture once through the shared,
 * replaceable loader, records its size, class and extension, and frees it. Layout then reads the
 * recorded values, while drawing and saving each load the picture again and drop it when they
 * return. Without a usable picture the recorded size is that of the fallback drawing, so the space
 * reserved and the image painted agree.
 */
#include "libs/editor/TMlrGeneratorGraphic.h"

#include "libs/content/TMlrLibraryItems.h"
#include "libs/core/IMlrCliServiceGraphics.h"
#include "libs/platform/container/MlrContainer.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

TMlrRVGraphicType GraphicTypeOfExtension(const QString& anExtension)
{
    // Case is ignored, so "JPG" gives Jpeg, but a leading dot is not stripped: ".png" ends as
    // Other.
    const QString ext = anExtension.toLower();
    if (ext == QLatin1String("bmp"))
        return TMlrRVGraphicType::Bitmap;
    if (ext == QLatin1String("ico"))
        return TMlrRVGraphicType::Icon;
    if (ext == QLatin1String("emf") || ext == QLatin1String("wmf"))
        return TMlrRVGraphicType::Metafile;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return TMlrRVGraphicType::Jpeg;
    if (ext == QLatin1String("png"))
        return TMlrRVGraphicType::Png;
    return TMlrRVGraphicType::Other;
}

TMlrGeneratorGraphic::TPictureLoader& TMlrGeneratorGraphic::PictureLoader()
{
    // One loader serves every placeholder, and assigning through the returned reference replaces
    // it for all of them. The library pointer is tested at each call, so a placeholder may be used
    // before the library exists.
    static TPictureLoader loader = [](const QString& anItemId) -> std::unique_ptr<TMlrGraphic> {
        return MlrLibraryItemsEx ? MlrLibraryItemsEx->GetItemContentGraphic(anItemId) : nullptr;
    };
    return loader;
}

TMlrGeneratorGraphic::TMlrGeneratorGraphic() : FSvcGraphics(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceGraphics>())
{
    ResetCache();
}

void TMlrGeneratorGraphic::ResetCache()
{
    FCachedGraphicClass = TMlrGraphicClass::None;
    FCachedGraphicExt.clear();
    FCachedGraphicKind = TMlrRVGraphicType::Other;
    // Must match the 50 x 50 of FallbackPicture, which Draw paints when Load finds nothing.
    FCachedWidth = 50;
    FCachedHeight = 50;
}

std::unique_ptr<TMlrGraphic> TMlrGeneratorGraphic::Load() const
{
    if (FAssociatedLibItemId.isEmpty())
        return nullptr;
    std::unique_ptr<TMlrGraphic> picture = PictureLoader()(FAssociatedLibItemId);
    // A picture without pixels counts as none, so callers need to test only the pointer.
    if (picture && picture->Image.isNull())
        return nullptr;
    return picture;
}

void TMlrGeneratorGraphic::SetAssociatedLibItemId(const QString& aValue)
{
    // Setting the same id again doesn't reload: the recorded values stay as they were at the first
    // load.
    if (aValue == FAssociatedLibItemId)
        return;
    FAssociatedLibItemId = aValue;
    const std::unique_ptr<TMlrGraphic> picture = Load();
    if (!picture) {
        ResetCache();
        return;
    }
    FCachedWidth = picture->Image.width();
    FCachedHeight = picture->Image.height();
    FCachedGraphicClass = picture->GraphicClass;
    FCachedGraphicExt = FSvcGraphics ? FSvcGraphics->FindGraphicExtension(*picture) : QString();
    FCachedGraphicKind = GraphicTypeOfExtension(FCachedGraphicExt);
}

// Copies the recorded values without loading the picture; the graphics service stays this object's
// own.
void TMlrGeneratorGraphic::Assign(const TMlrGeneratorGraphic& aSource)
{
    FAssociatedLibItemId = aSource.FAssociatedLibItemId;
    FCachedGraphicClass = aSource.FCachedGraphicClass;
    FCachedGraphicExt = aSource.FCachedGraphicExt;
    FCachedGraphicKind = aSource.FCachedGraphicKind;
    FCachedWidth = aSource.FCachedWidth;
    FCachedHeight = aSource.FCachedHeight;
}

QImage TMlrGeneratorGraphic::FallbackPicture()
{
    QImage image(50, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QColor(0xFF, 0, 0));
    p.drawLine(0, 0, 49, 49);
    return image;
}

void TMlrGeneratorGraphic::Draw(QPainter& painter, const QRectF& target) const
{
    const std::unique_ptr<TMlrGraphic> picture = Load();
    // A paged surface (PDF) keeps every pixel of a picture that isn't a JPEG.
    const bool jpeg = picture && (picture->GraphicClass == TMlrGraphicClass::JpegImage || picture->Format == TMlrPictureFormat::Jpeg);
    painter.save();
    painter.setRenderHint(QPainter::LosslessImageRendering, !jpeg);
    painter.drawImage(target, picture ? picture->Image : FallbackPicture());
    painter.restore();
}

QByteArray TMlrGeneratorGraphic::SaveToStream() const
{
    const std::unique_ptr<TMlrGraphic> picture = Load();
    if (!picture)
        return {};
    const QString ext = FSvcGraphics ? FSvcGraphics->FindGraphicExtension(*picture) : QString();
    // The decoded image is encoded anew, in its own format where Qt can write it and otherwise as
    // PNG: "emf" has no Qt writer, so its pixels come out as PNG.
    QByteArray format = ext.toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        format = "png";
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(picture->Image))
        return {};
    return bytes;
}
