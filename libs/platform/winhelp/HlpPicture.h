#pragma once
// Pictures of help files (the SHG/MRB layout of |bmN files and embedded pictures) as BMP files.
#include <QByteArray>
#include <QString>

namespace mlr::winhelp {

// The first picture of a picture file: a bitmap as a complete BMP file, or a metafile as a
// placeable WMF for the metafile layer to draw (exactly one of the two is set). Hotspots are
// dropped. Damaged data raises HlpError naming `where`.
struct DecodedPicture {
    QByteArray bmp;
    QByteArray metafile;
};
DecodedPicture DecodePicture(const QByteArray& data, const QString& where);

} // namespace mlr::winhelp
