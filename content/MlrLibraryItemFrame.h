#pragma once
// The placeholder box of a library item (frame, diagonals, icon slot, title, description):
// what the editor paints where an item can't be shown, and what a picture that isn't in
// the project becomes outside report generation. A plain QPainter drawing until the topic
// editor's item classes bring their own.

#include <QColor>
#include <QString>

class QPainter;

enum class TMlrFrameDrawStyle { Normal, Selected };

// Paints the box in the rectangle (left, top, width, height: the right and bottom lines
// lie at left + width and top + height). The image number names the editor's icon; it is
// not drawn until the editor's icon list exists.
void DrawLibraryItemFrame(QPainter& aCanvas, const QString& aTitle, const QString& aDescription, int aLeft, int aTop,
                          int aWidth, int aHeight, int anImageNumber, const QColor& aBackgroundColor,
                          const QColor& aLineColor, TMlrFrameDrawStyle aDrawStyle);
