#pragma once
// Pictures of help files (the SHG/MRB layout of |bmN files and embedded pictures) as BMP files.
#include <QByteArray>
#include <QString>

namespace mlr::winhelp {

// The first picture of a picture file as a complete BMP file; empty for a metafile, which has
// no bitmap of its own. Hotspots are dropped. Damaged data raises HlpError naming `where`.
QByteArray PictureToBmp(const QByteArray& data, const QString& where);

} // namespace mlr::winhelp
