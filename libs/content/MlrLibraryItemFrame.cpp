#include "libs/content/MlrLibraryItemFrame.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

void DrawLibraryItemFrame(QPainter& aCanvas, const QString& aTitle, const QString& aDescription, int aLeft, int aTop,
                          int aWidth, int aHeight, int /*anImageNumber*/, const QColor& aBackgroundColor,
                          const QColor& aLineColor, TMlrFrameDrawStyle aDrawStyle)
{
    if (aWidth == 0 || aHeight == 0)
        return;
    aCanvas.save();
    const QPalette palette = QGuiApplication::instance() ? QGuiApplication::palette() : QPalette();
    QColor fill = aBackgroundColor;
    QColor line = aLineColor;
    QColor titleColor = palette.color(QPalette::WindowText);
    QColor textColor = titleColor;
    if (aDrawStyle == TMlrFrameDrawStyle::Selected) {
        fill = palette.color(QPalette::Highlight);
        titleColor = textColor = palette.color(QPalette::HighlightedText);
    } else if (aTitle == QCoreApplication::translate("MlrContent", "Associated library item has been deleted")) {
        // A deleted item stands out in red.
        titleColor = QColor(0xFF, 0x00, 0x00);
        line = QColor(0xF2, 0xB2, 0xB2);
    }
    // Right and bottom lines lie at left + width and top + height.
    aCanvas.fillRect(QRect(aLeft, aTop, aWidth + 1, aHeight + 1), fill);
    aCanvas.setPen(QPen(line, 1, Qt::SolidLine));
    aCanvas.setBrush(Qt::NoBrush);
    aCanvas.drawRect(aLeft, aTop, aWidth, aHeight);
    aCanvas.drawLine(aLeft, aTop, aLeft + aWidth, aTop + aHeight);
    aCanvas.drawLine(aLeft, aTop + aHeight, aLeft + aWidth, aTop);

    // The title in a band at the top, the description in one at the bottom, each on one
    // line; the icon (drawn by the caller) sits in the middle between them.
    auto paintText = [&](const QString& text, bool bold, Qt::TextElideMode elide, const QRect& band, const QColor& color) {
        if (text.isEmpty() || band.width() <= 0)
            return;
        QFont font(QStringLiteral("Tahoma"));
        font.setPointSize(8);
        font.setBold(bold);
        aCanvas.setFont(font);
        aCanvas.setPen(color);
        const QString shown = QFontMetrics(font).elidedText(text, elide, band.width());
        aCanvas.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, shown);
    };
    const int bandLeft = aLeft + 1;
    const int bandWidth = aWidth - 2;
    paintText(aTitle, true, Qt::ElideRight, QRect(bandLeft, aTop + 1, bandWidth, 24), titleColor);
    paintText(aDescription, false, Qt::ElideMiddle, QRect(bandLeft, aTop + aHeight - 25, bandWidth, 25), textColor);
    aCanvas.restore();
}
