#include "shell/MlrShellPictures.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <map>

namespace {

void Hourglass(QPainter& p, qreal s)
{
    const QColor frame(0x6B, 0x4F, 0x2A), glass(0xDD, 0xEE, 0xFA), sand(0xE0, 0xB0, 0x40);
    p.setPen(QPen(frame, s / 16));
    p.setBrush(frame);
    p.drawRoundedRect(QRectF(s * 0.2, s * 0.06, s * 0.6, s * 0.1), s / 32, s / 32);
    p.drawRoundedRect(QRectF(s * 0.2, s * 0.84, s * 0.6, s * 0.1), s / 32, s / 32);
    QPainterPath body;
    body.moveTo(s * 0.27, s * 0.16);
    body.lineTo(s * 0.73, s * 0.16);
    body.cubicTo(s * 0.73, s * 0.4, s * 0.53, s * 0.44, s * 0.53, s * 0.5);
    body.cubicTo(s * 0.53, s * 0.56, s * 0.73, s * 0.6, s * 0.73, s * 0.84);
    body.lineTo(s * 0.27, s * 0.84);
    body.cubicTo(s * 0.27, s * 0.6, s * 0.47, s * 0.56, s * 0.47, s * 0.5);
    body.cubicTo(s * 0.47, s * 0.44, s * 0.27, s * 0.4, s * 0.27, s * 0.16);
    p.setBrush(glass);
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(sand);
    QPainterPath top;
    top.moveTo(s * 0.34, s * 0.3);
    top.lineTo(s * 0.66, s * 0.3);
    top.lineTo(s * 0.5, s * 0.47);
    p.drawPath(top);
    QPainterPath bottom;
    bottom.moveTo(s * 0.5, s * 0.62);
    bottom.lineTo(s * 0.7, s * 0.82);
    bottom.lineTo(s * 0.3, s * 0.82);
    p.drawPath(bottom);
}

void Key(QPainter& p, qreal s)
{
    const QColor gold(0xC8, 0x9B, 0x22);
    p.setPen(QPen(gold.darker(140), s / 16));
    p.setBrush(gold);
    p.drawEllipse(QRectF(s * 0.08, s * 0.28, s * 0.42, s * 0.42));
    p.drawRect(QRectF(s * 0.45, s * 0.43, s * 0.47, s * 0.13));
    p.drawRect(QRectF(s * 0.72, s * 0.56, s * 0.1, s * 0.16));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(s * 0.19, s * 0.4, s * 0.14, s * 0.14));
}

void Page(QPainter& p, qreal s, const QColor& line)
{
    p.setPen(QPen(line, s / 16));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(s * 0.2, s * 0.08, s * 0.6, s * 0.84));
    for (qreal y = 0.25; y < 0.85; y += 0.15)
        p.drawLine(QPointF(s * 0.3, s * y), QPointF(s * 0.7, s * y));
}

void Tile(QPainter& p, qreal s, int anIndex)
{
    const QColor c = QColor::fromHsv((anIndex * 47) % 360, 90, 215);
    p.setPen(QPen(c.darker(150), s / 16));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76), s / 6, s / 6);
}

void Book(QPainter& p, qreal s, bool open)
{
    const QColor cover(0x3D, 0x6E, 0xB0);
    p.setPen(QPen(cover.darker(140), s / 16));
    if (open) {
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF{QPointF(s * 0.5, s * 0.25), QPointF(s * 0.06, s * 0.15), QPointF(s * 0.06, s * 0.8), QPointF(s * 0.5, s * 0.9)});
        p.drawPolygon(QPolygonF{QPointF(s * 0.5, s * 0.25), QPointF(s * 0.94, s * 0.15), QPointF(s * 0.94, s * 0.8), QPointF(s * 0.5, s * 0.9)});
        return;
    }
    p.setBrush(cover);
    p.drawRoundedRect(QRectF(s * 0.18, s * 0.08, s * 0.64, s * 0.84), s / 16, s / 16);
    p.setPen(QPen(Qt::white, s / 16));
    p.drawLine(QPointF(s * 0.32, s * 0.1), QPointF(s * 0.32, s * 0.9));
}

void Folder(QPainter& p, qreal s)
{
    const QColor c(0xE8, 0xB9, 0x4A);
    p.setPen(QPen(c.darker(150), s / 16));
    p.setBrush(c);
    p.drawPolygon(QPolygonF{QPointF(s * 0.06, s * 0.22), QPointF(s * 0.4, s * 0.22), QPointF(s * 0.48, s * 0.32), QPointF(s * 0.94, s * 0.32),
                            QPointF(s * 0.94, s * 0.85), QPointF(s * 0.06, s * 0.85)});
}

void Picture(QPainter& p, qreal s)
{
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), s / 16));
    p.setBrush(QColor(0xCF, 0xE8, 0xFF));
    p.drawRect(QRectF(s * 0.08, s * 0.16, s * 0.84, s * 0.68));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4C, 0x9A, 0x2A));
    p.drawPolygon(QPolygonF{QPointF(s * 0.12, s * 0.8), QPointF(s * 0.42, s * 0.45), QPointF(s * 0.62, s * 0.65), QPointF(s * 0.72, s * 0.55),
                            QPointF(s * 0.88, s * 0.8)});
    p.setBrush(QColor(0xF2, 0xC0, 0x2C));
    p.drawEllipse(QRectF(s * 0.62, s * 0.24, s * 0.16, s * 0.16));
}

void Glyph(QPainter& p, qreal s, const QString& aText, const QColor& aColour)
{
    p.setPen(QPen(aColour.darker(150), s / 16));
    p.setBrush(aColour);
    p.drawRoundedRect(QRectF(s * 0.06, s * 0.14, s * 0.88, s * 0.72), s / 8, s / 8);
    QFont f = p.font();
    f.setPixelSize(int(s * 0.5));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, aText);
}

using TDraw = std::function<void(QPainter& p, qreal s)>;

QPixmap Drawn(int aSize, const TDraw& aDraw)
{
    QPixmap out(aSize, aSize);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    aDraw(p, aSize);
    return out;
}

QPixmap FromTable(int anIndex, int aSize, const std::map<int, TDraw>& aTable)
{
    const auto it = aTable.find(anIndex);
    return it == aTable.end() ? MlrShellPicture(anIndex, aSize) : Drawn(aSize, it->second);
}

} // namespace

QPixmap MlrTopicPicture(int anIndex, int aSize)
{
    static const std::map<int, TDraw> table = {
        {0, [](QPainter& p, qreal s) { Book(p, s, false); }},
        {1, [](QPainter& p, qreal s) { Book(p, s, true); }},
        {8, [](QPainter& p, qreal s) { Page(p, s, QColor(0x3D, 0x7E, 0xC6)); }},
        {42, [](QPainter& p, qreal s) { Glyph(p, s, QStringLiteral("?"), QColor(0x2E, 0x8B, 0x57)); }},
    };
    return FromTable(anIndex, aSize, table);
}

QPixmap MlrLibraryPicture(int anIndex, int aSize)
{
    // By item kind; 9 (an image map) is a picture too.
    static const std::map<int, TDraw> table = {
        {0, [](QPainter& p, qreal s) { Glyph(p, s, QStringLiteral("L"), QColor(0x6A, 0x5A, 0xCD)); }},
        {1, [](QPainter& p, qreal s) { Picture(p, s); }},
        {2, [](QPainter& p, qreal s) { Glyph(p, s, QStringLiteral("\u25B6"), QColor(0x44, 0x44, 0x44)); }},
        {3, [](QPainter& p, qreal s) { Page(p, s, QColor(0x80, 0x80, 0x80)); }},
        {4, [](QPainter& p, qreal s) { Glyph(p, s, QStringLiteral("x"), QColor(0x99, 0x66, 0x33)); }},
        {5, [](QPainter& p, qreal s) { Glyph(p, s, QStringLiteral("x"), QColor(0xCC, 0x88, 0x22)); }},
        {6, [](QPainter& p, qreal s) { Glyph(p, s, QStringLiteral("<>"), QColor(0xC0, 0x50, 0x30)); }},
        {7, [](QPainter& p, qreal s) { Glyph(p, s, QStringLiteral("\u00B6"), QColor(0x8E, 0x44, 0xAD)); }},
        {8, [](QPainter& p, qreal s) { Folder(p, s); }},
        {9, [](QPainter& p, qreal s) { Picture(p, s); }},
    };
    return FromTable(anIndex, aSize, table);
}

QPixmap MlrShellPicture(int anIndex, int aSize)
{
    static const std::map<int, TDraw> table = {
        {24, [](QPainter& p, qreal s) { Hourglass(p, s); }},
        {56, [](QPainter& p, qreal s) { Key(p, s); }},
        {23, [](QPainter& p, qreal s) { Page(p, s, QColor(0x3D, 0x7E, 0xC6)); }},
    };
    const auto it = table.find(anIndex);
    return Drawn(aSize, it != table.end() ? it->second : TDraw([anIndex](QPainter& p, qreal s) { Tile(p, s, anIndex); }));
}
