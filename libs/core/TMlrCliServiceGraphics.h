/*
 * Declares the picture service, whose conversions take the stream by reference and rewrite it in
 * place, while its detection only reads.
 */
#pragma once
#include "libs/core/IMlrCliServiceGraphics.h"

namespace mlr::di { class Container; }

class TMlrCliServiceGraphics : public TMlrService, public IMlrCliServiceGraphics {
public:
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceGraphics"); }

    // The signature table: the format, the picture kind and the extension of the data.
    struct Signature {
        // The defaults stand for "not recognised": DetectFormat returns a default Signature for
        // unknown or short data, and FindGraphicClass reports success by comparing format with
        // None.
        TMlrPictureFormat format = TMlrPictureFormat::None;
        TMlrGraphicClass graphicClass = TMlrGraphicClass::None;
        QString extension;
    };
    // Static, so the format can be looked up without a service instance. The buffer is only read
    // during the call, and null is accepted.
    static Signature DetectFormat(const char* buffer, qsizetype size);

    bool ConvertPictureToJpeg(QByteArray& stream) const override;
    bool EmfWmfToBitmap(const QByteArray& stream, QImage& bitmap) const override;
    bool FindGraphicClass(const char* buffer, qsizetype size, TMlrGraphicClass& graphicClass,
                          QString& extension) const override;
    bool FindGraphicClass(QIODevice& stream, TMlrGraphicClass& graphicClass, QString& extension) const override;
    QString FindGraphicExtension(const TMlrGraphic& graphic) const override;
    QString OptimizePicture(const QString& extension, QByteArray& stream) const override;
};

void RegisterMlrCliServiceGraphics(mlr::di::Container& c);
