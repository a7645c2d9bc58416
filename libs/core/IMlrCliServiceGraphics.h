#pragma once
#include "libs/core/MlrGraphic.h"
#include "libs/core/MlrService.h"
#include "libs/common/MlrException.h"
#include <QByteArray>

class QIODevice;

namespace mlr {
MLR_DECLARE_EXCEPTION(EMlrGraphicsException, Exception);
}

// Recognises picture formats by their first bytes, converts pictures to JPEG, draws
// metafiles on bitmaps and re-encodes bulky formats (BMP, TIFF, metafiles) as PNG.
// Memory streams are byte arrays changed in place. Keeps no state.
class IMlrCliServiceGraphics : public virtual IMlrService {
public:
    // Number of leading bytes the signature table needs; shorter data has no format.
    static constexpr int SignatureSize = 44;

    // Converts the picture to JPEG in place (JPEG data is left untouched; transparent areas
    // are composed on white). False for empty or unreadable data.
    virtual bool ConvertPictureToJpeg(QByteArray& stream) const = 0;
    // Draws an EMF or WMF onto a new transparent 32-bit bitmap of the metafile's size.
    virtual bool EmfWmfToBitmap(const QByteArray& stream, QImage& bitmap) const = 0;
    // Applies the signature table to the first `size` bytes of `buffer`.
    virtual bool FindGraphicClass(const char* buffer, qsizetype size, TMlrGraphicClass& graphicClass,
                                  QString& extension) const = 0;
    // The same on a stream's bytes from its current position, which is kept.
    virtual bool FindGraphicClass(QIODevice& stream, TMlrGraphicClass& graphicClass,
                                  QString& extension) const = 0;
    // The extension (lower case, no dot) of a picture object; empty when unknown.
    virtual QString FindGraphicExtension(const TMlrGraphic& graphic) const = 0;
    // Re-encodes BMP, TIFF and metafiles as PNG and returns "png"; other extensions are
    // returned without their dot and the stream is left alone. An empty extension is taken
    // from the data. Raises mlr::EMlrGraphicsException when BMP or TIFF data can't be decoded.
    virtual QString OptimizePicture(const QString& extension, QByteArray& stream) const = 0;
};
