/*
 * Paints a filled, crossed box with a bold title and a plain description laid over its diagonals,
 * and leaves the painter's state as it was.
 */
#include "content/MlrLibraryItemFrame.h"

#include <QFontMetrics>
#include <QPainter>

void DrawLibraryItemFrame(QPainter& aCanvas, const QString& aTitle, const QString& aDescription, int aLeft, int aTop,
                          int aWidth, int aHeight, int /*anImageNumber*/, const QColor& aBackgroundColor,
                          const QColor& aLineColor, TMlrFrameDrawStyle aDrawStyle)
{
    aCanvas.save();
    // One larger each way, because the outline's right and bottom lines lie at left + width and
    // top + height: left 10 and width 100 fill columns 10 to 110.
    const QRect box(aLeft, aTop, aWidth + 1, aHeight + 1);
    aCanvas.fillRect(box, aBackgroundColor);
    QPen pen(aLineColor);
    pen.setWidth(aDrawStyle == TMlrFrameDrawStyle::Selected ? 2 : 1);
    aCanvas.setPen(pen);
    aCanvas.drawLine(aLeft, aTop, aLeft + aWidth, aTop + aHeight);
    aCanvas.drawLine(aLeft, aTop + aHeight, aLeft + aWidth, aTop);
    aCanvas.drawRect(aLeft, aTop, aWidth, aHeight);

    // Title and description centred on the background colour, over the diagonals.
    const QRect inner = box.adjusted(8, 8, -8, -8);
    const QFont baseFont = aCanvas.font();
    QFont titleFont = baseFont;
    titleFont.setBold(true);
    auto paintText = [&](const QString& text, const QFont& font, int y) {
        if (text.isEmpty())
            return 0;
        aCanvas.setFont(font);
        const QFontMetrics metrics(font);
        const QString shown = metrics.elidedText(text, Qt::ElideMiddle, inner.width());
        // The metrics give a rectangle relative to the text's baseline; only its size matters, as
        // the next step moves it into place.
        QRect r = metrics.boundingRect(shown).adjusted(-4, -2, 4, 2);
        r.moveCenter(QPoint(inner.center().x(), y));
        aCanvas.fillRect(r, aBackgroundColor);
        aCanvas.setPen(Qt::black);
        aCanvas.drawText(r, Qt::AlignCenter, shown);
        return r.height();
    };
    const int middle = inner.center().y();
    // A title alone sits in the middle. With a description, each moves away from it by half a
    // title line plus 2: a line height of 16 puts them 10 above and 10 below.
    paintText(aTitle, titleFont, aDescription.isEmpty() ? middle : middle - QFontMetrics(titleFont).height() / 2 - 2);
    paintText(aDescription, baseFont, middle + QFontMetrics(titleFont).height() / 2 + 2);
    aCanvas.restore();
}
