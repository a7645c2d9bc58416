/*
 * Converts image map shapes to delimited text and back, and puts the shapes read onto a view.
 * Write and Read must agree field for field, since a shape has no end mark: its letter, and for a
 * polygon its count, decide where the next one starts. Read keeps the shapes completed before a
 * problem, and Load passes them on together with the damage flag.
 */
#include "gui/editor/dialogs/TMlrImageMapModel.h"

#include "libs/data/TMlrFuncBase.h"

#include <QCoreApplication>

using mlr::vectorview::TMlrShapeKind;
using mlr::vectorview::TMlrVectorShape;

QString TMlrImageMapModel::Write(const std::vector<TMlrVectorShape>& aShapes)
{
    QStringList f;
    const auto n = [](int v) { return QString::number(v); };
    for (const TMlrVectorShape& s : aShapes) {
        const QRect r = s.rect;
        switch (s.kind) {
        case TMlrShapeKind::Box:
            // The far edges are left + width and top + height, as QRect::right() and bottom() are
            // one less. A box at 10,20 sized 30 x 40 gives R|10|20|40|60, and Read subtracts to
            // get 30 x 40 again.
            f << QStringLiteral("R") << n(r.left()) << n(r.top()) << n(r.left() + r.width()) << n(r.top() + r.height());
            break;
        case TMlrShapeKind::Ellipse:
            // The width alone sets the circle; the height is not stored. At 10,20 with width 31
            // the radius is 15 and the centre 25,35, which Read turns into a 30 x 30 square at
            // 10,20.
            f << QStringLiteral("C") << n(r.left() + r.width() / 2) << n(r.top() + r.width() / 2) << n(r.width() / 2);
            break;
        case TMlrShapeKind::Polygon:
            f << QStringLiteral("P") << n(static_cast<int>(s.points.size()));
            for (const QPoint& p : s.points)
                f << n(p.x()) << n(p.y());
            break;
        }
        f << s.title << s.target;
    }
    return MlrMetaCodec::EncodeDelimited(f, QLatin1Char('|'), true);
}

TMlrImageMapReading TMlrImageMapModel::Read(const QString& aText)
{
    TMlrImageMapReading reading;
    // Without this, an empty field from the decoder would count as an unknown letter and report
    // damage.
    if (aText.isEmpty())
        return reading;
    const QStringList f = MlrMetaCodec::DecodeDelimited(aText, QLatin1Char('|'), true);
    const auto number = [&f](qsizetype i) { return f[i].toInt(); };
    qsizetype i = 0;
    while (i < f.size()) {
        const QString& letter = f[i];
        // The "R" branch sets no kind, so it relies on a fresh shape being a Box.
        TMlrVectorShape s;
        qsizetype coords = 0;
        qsizetype first = i + 1;
        if (letter == QLatin1String("R")) {
            coords = 4;
        } else if (letter == QLatin1String("C")) {
            s.kind = TMlrShapeKind::Ellipse;
            coords = 3;
        } else if (letter == QLatin1String("P")) {
            s.kind = TMlrShapeKind::Polygon;
            if (i + 1 >= f.size())
                break;
            const int count = number(i + 1);
            if (count < 0) {
                reading.damaged = true;
                break;
            }
            // Compared before anything is made of the count, so a huge one costs nothing.
            if (count > (f.size() - i - 2) / 2)
                break;
            coords = 2 * static_cast<qsizetype>(count);
            first = i + 2;
        } else {
            reading.damaged = true;
            break;
        }
        // The two extra fields are title and target. For P|2|1|1|5|5|t|u, first is 2 and coords 4,
        // so end is 8, exactly the field count. The point check above does not cover these two.
        const qsizetype end = first + coords + 2;
        if (end > f.size())
            break;
        if (s.kind == TMlrShapeKind::Box) {
            const int left = number(first), top = number(first + 1);
            s.rect = QRect(left, top, number(first + 2) - left, number(first + 3) - top);
        } else if (s.kind == TMlrShapeKind::Ellipse) {
            const int r = number(first + 2);
            s.rect = QRect(number(first) - r, number(first + 1) - r, 2 * r, 2 * r);
        } else {
            for (qsizetype p = first; p < first + coords; p += 2)
                s.points << QPoint(number(p), number(p + 1));
        }
        s.title = f[first + coords];
        s.target = f[first + coords + 1];
        reading.shapes.push_back(s);
        i = end;
    }
    return reading;
}

// Entry i names aShapes[i]. The numbers follow from position and are not stored, so removing the
// first of two rectangles turns the second into "Rectangle #1".
QStringList TMlrImageMapModel::ShapeNames(const std::vector<TMlrVectorShape>& aShapes)
{
    int boxes = 0, circles = 0, polygons = 0;
    QStringList names;
    for (const TMlrVectorShape& s : aShapes) {
        switch (s.kind) {
        case TMlrShapeKind::Box:
            names << QStringLiteral("%1 #%2").arg(QCoreApplication::translate("TwinImageMap", "Rectangle")).arg(++boxes);
            break;
        case TMlrShapeKind::Ellipse:
            names << QStringLiteral("%1 #%2").arg(QCoreApplication::translate("TwinImageMap", "Circle")).arg(++circles);
            break;
        case TMlrShapeKind::Polygon:
            names << QStringLiteral("%1 #%2").arg(QCoreApplication::translate("TwinImageMap", "Polygon")).arg(++polygons);
            break;
        }
    }
    return names;
}

bool TMlrImageMapModel::Load(mlr::vectorview::TMlrImageMapView& aView, const QString& aText)
{
    const TMlrImageMapReading reading = Read(aText);
    // The view gets the shapes read so far even when damage was found. A shape cut off at the end
    // is dropped and still returns true.
    aView.SetShapes(reading.shapes);
    return !reading.damaged;
}

QString TMlrImageMapModel::DamagedMessage()
{
    return QCoreApplication::translate("TwinImageMap",
                                       "A problem occurred while loading the image map data. Some shapes might be missing.");
}
