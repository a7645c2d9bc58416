#pragma once
// Windows metafiles (placeable WMF and EMF) drawn on a bitmap.
//
// The metafile is turned into SVG (WMF through libwmf, EMF through libemf2svg) and the
// SVG drawn with QtSvg. The bitmap's size comes from the metafile's own header (a
// placeable WMF's bounding box and units per inch, an EMF's frame in 0.01 mm), at 96
// pixels per inch; a size beyond MaxSide pixels a side or MaxBytes bytes of pixels is
// refused before anything is allocated, so a forged header can't exhaust memory. EMF
// records must fit the data and end in an end-of-file record before the reader sees them.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace mlr::metafile {

enum class Kind { Wmf, Emf };

constexpr int MaxSide = 16384;
constexpr qint64 MaxBytes = 256LL * 1024 * 1024;
constexpr double PixelsPerInch = 96.0;

// The size in pixels that the header gives; an invalid size when the header is short,
// empty or beyond the caps (`error` says which).
QSize HeaderSize(const QByteArray& data, Kind kind, QString* error = nullptr);

// The metafile as an SVG document; empty with `error` set when the library can't read it.
QByteArray ToSvg(const QByteArray& data, Kind kind, QString* error = nullptr);

// Draws the metafile stretched onto a transparent 32-bit bitmap of the header's size.
// False (with `error`) when the size is refused or the metafile can't be read; `image`
// is then left as it was.
bool Render(const QByteArray& data, Kind kind, QImage& image, QString* error = nullptr);

} // namespace mlr::metafile
