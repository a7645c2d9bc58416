#pragma once
// The light picture that stands for a picture library item while a generator runs: it
// keeps the item id and the picture's size, class, type and extension, recorded once when
// the id is set. A merged document of thousands of topics is laid out by these sizes and
// holds no pixels; the picture is loaded only to be drawn or saved, and freed at once.

#include "libs/core/MlrGraphic.h"
#include "libs/platform/richtext/RichGraphic.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

class IMlrCliServiceGraphics;

// The picture types the rich-text layer's writers tell apart.
enum class TMlrRVGraphicType { Other, Bitmap, Icon, Metafile, Jpeg, Png };
// By extension: "bmp", "ico", "emf" and "wmf", "jpg" and "jpeg", "png"; Other for the rest.
TMlrRVGraphicType GraphicTypeOfExtension(const QString& anExtension);

class TMlrGeneratorGraphic : public mlr::richtext::RichGraphic {
public:
    TMlrGeneratorGraphic();

    // Where the pictures come from: the library's picture of the item (null when it has
    // none). Replaceable, so that a test can count the reads.
    using TPictureLoader = std::function<std::unique_ptr<TMlrGraphic>(const QString& anItemId)>;
    static TPictureLoader& PictureLoader();

    const QString& AssociatedLibItemId() const { return FAssociatedLibItemId; }
    // Loads the item's picture once and records what it is; an empty id or an item without
    // a picture records the 50 x 50 fallback of no class and type Other.
    void SetAssociatedLibItemId(const QString& aValue);
    TMlrGraphicClass GraphicClass() const { return FCachedGraphicClass; }
    const QString& GraphicExt() const { return FCachedGraphicExt; }
    TMlrRVGraphicType GraphicKind() const { return FCachedGraphicKind; }

    // The item id and the recorded values of another placeholder.
    void Assign(const TMlrGeneratorGraphic& aSource);
    bool Empty() const { return FCachedWidth == 0 && FCachedHeight == 0; }
    int Width() const { return FCachedWidth; }
    int Height() const { return FCachedHeight; }
    // The picture's own file bytes; empty with no id or no picture.
    QByteArray SaveToStream() const;
    // 50 x 50, white, one red line from the top-left to the bottom-right corner.
    static QImage FallbackPicture();

    // RichGraphic.
    QSize Size() const override { return {FCachedWidth, FCachedHeight}; }
    // Loads the picture, draws it stretched into the target and frees it; the fallback
    // picture when there is none.
    void Draw(QPainter& painter, const QRectF& target) const override;
    QByteArray Bytes() const override { return SaveToStream(); }
    QString Extension() const override { return FCachedGraphicExt; }

private:
    void ResetCache();
    std::unique_ptr<TMlrGraphic> Load() const;

    std::shared_ptr<IMlrCliServiceGraphics> FSvcGraphics;
    QString FAssociatedLibItemId;
    TMlrGraphicClass FCachedGraphicClass = TMlrGraphicClass::None;
    QString FCachedGraphicExt;
    TMlrRVGraphicType FCachedGraphicKind = TMlrRVGraphicType::Other;
    int FCachedHeight = 50;
    int FCachedWidth = 50;
};
