#pragma once
// The placeholder box of a library item (frame, diagonals, icon slot, title, description):
// what the editor paints where an item can't be shown, and what a picture that isn't in
// the project becomes outside report generation. The editor's items draw their icon in the
// middle of it.

#include <QColor>
#include <QString>

class QPainter;

enum class TMlrFrameDrawStyle { Normal, Selected };

// Paints the box in the rectangle (left, top, width, height: the right and bottom lines
// lie at left + width and top + height); nothing when the width or height is 0. Filled
// with the background colour (the highlight when selected), framed and crossed in the line
// colour; the title in Tahoma 8 bold in a band at the top, the description in Tahoma 8 in
// a band at the bottom. The deleted-item title is red, with a light red line. The image
// number names the editor's icon, which the caller draws.
void DrawLibraryItemFrame(QPainter& aCanvas, const QString& aTitle, const QString& aDescription, int aLeft, int aTop,
                          int aWidth, int aHeight, int anImageNumber, const QColor& aBackgroundColor,
                          const QColor& aLineColor, TMlrFrameDrawStyle aDrawStyle);
