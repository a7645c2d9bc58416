#pragma once
// The kinds of picture the program tells apart, and a decoded picture that remembers its
// kind. The kinds keep the distinctions the program's data relies on: a generic decoded
// picture (WicImage) knows the container format it came from, the dedicated kinds stand
// for one format each.

#include <QImage>
#include <QString>

enum class TMlrGraphicClass { None, Bitmap, WicImage, JpegImage, PngImage, Metafile, GifImage, Icon };

// Container formats as the signature table recognises them.
enum class TMlrPictureFormat { None, Tiff, Bmp, Jpeg, Png, Wmf, Emf, Gif, Icon };

class TMlrGraphic {
public:
    TMlrGraphic() = default;
    TMlrGraphic(TMlrGraphicClass graphicClass, QImage image = QImage(),
                TMlrPictureFormat format = TMlrPictureFormat::None)
        : GraphicClass(graphicClass), Image(std::move(image)), Format(format) {}

    TMlrGraphicClass GraphicClass = TMlrGraphicClass::None;
    QImage Image;
    // The current container format of a WicImage.
    TMlrPictureFormat Format = TMlrPictureFormat::None;
    // For picture kinds registered by name (plug-in formats): the name and the extension
    // registered with it.
    QString ClassName;
    QString DefaultExtension;
};
