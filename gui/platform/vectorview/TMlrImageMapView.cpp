/*
 * Shows a picture with editable shapes painted over it in picture coordinates. The shapes are not
 * scene items: they live in FShapes, drawForeground paints them, and ShapeAt and HandleAt find
 * them under the mouse. A press chooses a drag and records its start, moves rebuild the shape from
 * the copy taken at the press, and the release ends the drag and emits the signal. Selection is a
 * set of indices into FShapes, so code that erases shapes must adjust it too. After a change to
 * picture or shapes, Changed renews the scene's extent and repaints.
 */
#include "gui/platform/vectorview/TMlrImageMapView.h"

#include <QBuffer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <limits>

namespace mlr::vectorview {

namespace {

const QColor kFill(0xFF, 0x80, 0x80, 125);
const QColor kLine(0xC0, 0x30, 0x30);
// In view pixels: the side of a painted handle, and the distance to each side of its centre within
// which a press still takes it. Changed also uses it, unscaled, as the margin around shapes.
constexpr int kHandle = 7;

// Serves both painting and hit testing, so a click matches the outline that is seen.
QPainterPath PathOf(const TMlrVectorShape& aShape)
{
    QPainterPath path;
    switch (aShape.kind) {
    case TMlrShapeKind::Box:
        path.addRect(aShape.rect);
        break;
    case TMlrShapeKind::Ellipse:
        path.addEllipse(aShape.rect);
        break;
    case TMlrShapeKind::Polygon:
        path.addPolygon(aShape.points);
        // addPolygon leaves the outline open; this adds the edge from the last point back to the
        // first.
        path.closeSubpath();
        break;
    }
    return path;
}

// Distance from a point to the nearest edge of a rectangle, 0 inside it. For a rectangle from 0,0
// to 10,10 the point 13,14 gives dx 3, dy 4 and so 5.
double Distance(const QPointF& a, const QRectF& r)
{
    const double dx = std::max({r.left() - a.x(), 0.0, a.x() - r.right()});
    const double dy = std::max({r.top() - a.y(), 0.0, a.y() - r.bottom()});
    return std::hypot(dx, dy);
}

} // namespace

TMlrImageMapView::TMlrImageMapView(QWidget* aParent) : QGraphicsView(aParent)
{
    setScene(new QGraphicsScene(this));
    // The item belongs to the scene and stays for the life of the view; later pictures only
    // replace its pixmap.
    FPictureItem = scene()->addPixmap(QPixmap());
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Without tracking, moves arrive only while a button is held, and the loose line of an
    // unfinished polygon could not follow the mouse between clicks.
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    Changed();
}

TMlrImageMapView::~TMlrImageMapView() = default;

bool TMlrImageMapView::LoadPicture(const QByteArray& aBytes)
{
    QBuffer buffer;
    buffer.setData(aBytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the image file. It must be set before read, so that
    // picture size and shape coordinates refer to the turned picture.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // A failed read gives a null image, which is passed on as well, so the previous picture goes
    // away.
    SetPicture(image);
    return !image.isNull();
}

void TMlrImageMapView::SetPicture(const QImage& anImage)
{
    FPicture = anImage;
    FPictureItem->setPixmap(anImage.isNull() ? QPixmap() : QPixmap::fromImage(anImage));
    Changed();
}

void TMlrImageMapView::ClearPicture() { SetPicture(QImage()); }

void TMlrImageMapView::SetBackgroundText(const QString& aText, int aPointSize)
{
    FBackgroundText = aText;
    FBackgroundPointSize = aPointSize;
    viewport()->update();
}

void TMlrImageMapView::SetFitToView(bool aValue)
{
    FFit = aValue;
    Refit();
}

// Changing the mode drops an unfinished polygon and any running drag, so a drag ends in the mode
// in which it began.
void TMlrImageMapView::SetMouseMode(TMlrMouseMode aMode)
{
    FMode = aMode;
    FNewPolygon.clear();
    FDrag = Drag::None;
    viewport()->setCursor(aMode == TMlrMouseMode::Select ? Qt::ArrowCursor : Qt::CrossCursor);
    viewport()->update();
}

int TMlrImageMapView::AddShape(const TMlrVectorShape& aShape)
{
    FShapes.push_back(aShape);
    const int index = ShapeCount() - 1;
    // SetShape applies the rules for circles and polygons and calls Changed, so a new shape and a
    // replaced one are treated alike.
    SetShape(index, aShape);
    return index;
}

// Replaces a shape without emitting a signal; an index out of range is ignored. Boxes and circles
// may lie beyond the picture.
void TMlrImageMapView::SetShape(int anIndex, const TMlrVectorShape& aShape)
{
    if (anIndex < 0 || anIndex >= ShapeCount())
        return;
    TMlrVectorShape& s = FShapes[static_cast<size_t>(anIndex)];
    s = aShape;
    if (s.kind == TMlrShapeKind::Ellipse)
        s.rect.setHeight(s.rect.width());
    if (s.kind == TMlrShapeKind::Polygon)
        s.points = KeptInPicture(s.points);
    Changed();
}

void TMlrImageMapView::SetShapes(const std::vector<TMlrVectorShape>& aShapes)
{
    ClearShapes();
    for (const TMlrVectorShape& s : aShapes)
        AddShape(s);
}

void TMlrImageMapView::RemoveShape(int anIndex)
{
    if (anIndex < 0 || anIndex >= ShapeCount())
        return;
    FShapes.erase(FShapes.begin() + anIndex);
    // Shapes after the removed one move down by one, and their selected indices must follow. With
    // 1, 3 and 4 selected, removing 3 leaves 1 and 3, the latter being the former 4.
    // SelectionChanged is emitted only if the removed shape was itself selected.
    QSet<int> kept;
    for (int i : std::as_const(FSelected))
        if (i != anIndex)
            kept.insert(i > anIndex ? i - 1 : i);
    const bool selectionChanged = kept.size() != FSelected.size();
    FSelected = kept;
    Changed();
    if (selectionChanged)
        emit SelectionChanged();
}

void TMlrImageMapView::RemoveSelectedShapes()
{
    if (FSelected.isEmpty())
        return;
    QList<int> gone = SelectedShapes();
    // Erasing from the highest index down keeps the remaining indices in the list valid.
    std::sort(gone.begin(), gone.end(), std::greater<int>());
    for (int i : gone)
        FShapes.erase(FShapes.begin() + i);
    FSelected.clear();
    Changed();
    emit SelectionChanged();
}

void TMlrImageMapView::ClearShapes()
{
    const bool had = !FSelected.isEmpty();
    FShapes.clear();
    FSelected.clear();
    // A polygon still being drawn is dropped with the stored shapes.
    FNewPolygon.clear();
    Changed();
    if (had)
        emit SelectionChanged();
}

// The set has no order of its own; sorting gives callers a stable, ascending list.
QList<int> TMlrImageMapView::SelectedShapes() const
{
    QList<int> list(FSelected.begin(), FSelected.end());
    std::sort(list.begin(), list.end());
    return list;
}

void TMlrImageMapView::SelectShape(int anIndex, bool aSelected)
{
    // Asking for the state a shape already has does nothing, so no signal is emitted without a
    // change.
    if (anIndex < 0 || anIndex >= ShapeCount() || FSelected.contains(anIndex) == aSelected)
        return;
    if (aSelected)
        FSelected.insert(anIndex);
    else
        FSelected.remove(anIndex);
    viewport()->update();
    emit SelectionChanged();
}

void TMlrImageMapView::DeselectAll()
{
    if (FSelected.isEmpty())
        return;
    FSelected.clear();
    viewport()->update();
    emit SelectionChanged();
}

int TMlrImageMapView::ShapeAt(const QPointF& aScenePoint) const
{
    // Searches from the end, because later shapes are painted over earlier ones.
    for (int i = ShapeCount() - 1; i >= 0; --i)
        if (PathOf(FShapes[static_cast<size_t>(i)]).contains(aScenePoint))
            return i;
    int best = -1;
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = 0; i < ShapeCount(); ++i) {
        // No outline holds the point, so the nearest bounding rectangle decides. On a tie the
        // lower index stays, as only a smaller distance replaces it.
        const double d = Distance(aScenePoint, FShapes[static_cast<size_t>(i)].Bounds());
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

QPoint TMlrImageMapView::ScenePoint(const QPoint& aViewPoint) const
{
    return mapToScene(aViewPoint).toPoint();
}

// Valid coordinates run from 0 to size minus 1: in a picture of 100 by 80 the point 120,-5 becomes
// 99,0. Without a picture there is no range to clamp to, and the point is returned as it is.
QPoint TMlrImageMapView::KeptInPicture(const QPoint& aPoint) const
{
    if (FPicture.isNull())
        return aPoint;
    return {std::clamp(aPoint.x(), 0, FPicture.width() - 1), std::clamp(aPoint.y(), 0, FPicture.height() - 1)};
}

QPolygon TMlrImageMapView::KeptInPicture(const QPolygon& aPoints) const
{
    QPolygon kept;
    for (const QPoint& p : aPoints)
        kept << KeptInPicture(p);
    return kept;
}

QList<QPoint> TMlrImageMapView::Handles(const TMlrVectorShape& aShape) const
{
    if (aShape.kind == TMlrShapeKind::Polygon)
        return QList<QPoint>(aShape.points.begin(), aShape.points.end());
    // Uses left + width rather than QRect::right(), which is one less. With left 10 and width 20
    // the handle sits at 30, on the painted edge, not at 29. mouseMoveEvent relies on the order of
    // the corners.
    const QRect r = aShape.rect;
    // Corners in the order top-left, top-right, bottom-right, bottom-left.
    return {r.topLeft(), QPoint(r.left() + r.width(), r.top()), QPoint(r.left() + r.width(), r.top() + r.height()),
            QPoint(r.left(), r.top() + r.height())};
}

bool TMlrImageMapView::HandleAt(const QPointF& aScenePoint, int& aShape, int& aHandle) const
{
    // The handle size is in view pixels and the point in scene units, so the reach grows as the
    // view shrinks: at scale 0.5 it is 14. The lower bound of 0.01 keeps the division within
    // range.
    const double reach = kHandle / std::max(0.01, transform().m11());
    for (int i : SelectedShapes()) {
        const QList<QPoint> handles = Handles(FShapes[static_cast<size_t>(i)]);
        for (int h = 0; h < handles.size(); ++h)
            if (std::abs(handles[h].x() - aScenePoint.x()) <= reach && std::abs(handles[h].y() - aScenePoint.y()) <= reach) {
                aShape = i;
                aHandle = h;
                return true;
            }
    }
    return false;
}

void TMlrImageMapView::mousePressEvent(QMouseEvent* anEvent)
{
    if (FReadOnly || anEvent->button() != Qt::LeftButton) {
        QGraphicsView::mousePressEvent(anEvent);
        return;
    }
    const QPoint p = ScenePoint(anEvent->position().toPoint());
    FDragStart = FDragNow = p;
    FDragChanged = false;
    switch (FMode) {
    case TMlrMouseMode::Select: {
        int shape = -1, handle = -1;
        // Handles are tried before shapes, since they stick out over the edge and may lie on top
        // of another shape.
        if (HandleAt(p, shape, handle)) {
            FDrag = Shape(shape).kind == TMlrShapeKind::Polygon ? Drag::Point : Drag::Corner;
            FDragShape = shape;
            FDragHandle = handle;
        } else {
            shape = ShapeAt(p);
            const bool adding = anEvent->modifiers() & Qt::ControlModifier;
            if (shape < 0) {
                if (!adding)
                    DeselectAll();
                FDrag = Drag::None;
                return;
            }
            if (adding) {
                // Ctrl toggles, so a second Ctrl click takes the shape out of the selection again.
                SelectShape(shape, !IsSelected(shape));
            } else if (!IsSelected(shape)) {
                // The set is changed directly so that replacing the selection emits one signal,
                // not one for clearing and another for adding. A press on a shape already selected
                // leaves the whole selection as it is.
                FSelected.clear();
                FSelected.insert(shape);
                viewport()->update();
                emit SelectionChanged();
            }
            FDrag = Drag::Move;
            FDragShape = shape;
        }
        // Moves are computed from this copy and the full distance since the press, so clamping in
        // one step does not add up over the drag.
        FDragOriginal = Shape(FDragShape);
        break;
    }
    case TMlrMouseMode::DrawBox:
    case TMlrMouseMode::DrawEllipse:
        FDrag = Drag::Draw;
        break;
    case TMlrMouseMode::DrawPolygon:
        // Each press adds a corner at once; mouseDoubleClickEvent later turns the collected points
        // into a shape.
        FNewPolygon << KeptInPicture(p);
        viewport()->update();
        break;
    }
}

void TMlrImageMapView::mouseMoveEvent(QMouseEvent* anEvent)
{
    if (FReadOnly || FDrag == Drag::None) {
        // Between the clicks of a polygon no drag is running, yet the loose end must follow the
        // mouse.
        if (FMode == TMlrMouseMode::DrawPolygon && !FNewPolygon.isEmpty()) {
            FDragNow = ScenePoint(anEvent->position().toPoint());
            viewport()->update();
        }
        QGraphicsView::mouseMoveEvent(anEvent);
        return;
    }
    FDragNow = ScenePoint(anEvent->position().toPoint());
    const QPoint delta = FDragNow - FDragStart;
    // Drawing has no stored shape yet and only repaints the preview. The index test covers shapes
    // that were removed while the drag was running.
    if (FDrag == Drag::Draw || FDragShape < 0 || FDragShape >= ShapeCount()) {
        viewport()->update();
        return;
    }
    TMlrVectorShape s = FDragOriginal;
    if (FDrag == Drag::Move) {
        if (s.kind == TMlrShapeKind::Polygon && !FPicture.isNull()) {
            // The whole polygon stops at the border, so it keeps its form.
            const QRect b = s.points.boundingRect();
            // Limits the shift, not the points. In a picture 100 wide, a polygon from x 10 to 30
            // can move by -10 at the least and by 69 at the most.
            const int dx = std::clamp(delta.x(), -b.left(), FPicture.width() - 1 - b.right());
            const int dy = std::clamp(delta.y(), -b.top(), FPicture.height() - 1 - b.bottom());
            s.points.translate(dx, dy);
        } else if (s.kind == TMlrShapeKind::Polygon) {
            s.points.translate(delta);
        } else {
            s.rect.translate(delta);
        }
    } else if (FDrag == Drag::Point) {
        // Only this point is clamped; the others keep their places.
        s.points[FDragHandle] = KeptInPicture(FDragOriginal.points[FDragHandle] + delta);
    } else {
        // The corner dragged moves; the opposite one stays.
        QPoint a = s.rect.topLeft(), b(s.rect.left() + s.rect.width(), s.rect.top() + s.rect.height());
        // a is the top-left and b the bottom-right corner. The other two handles share one
        // coordinate with each: top-right (1) changes the y of a and the x of b, bottom-left the
        // reverse.
        switch (FDragHandle) {
        case 0: a += delta; break;
        case 1: a.ry() += delta.y(); b.rx() += delta.x(); break;
        case 2: b += delta; break;
        default: a.rx() += delta.x(); b.ry() += delta.y(); break;
        }
        // Sorting the coordinates allows a corner to be dragged past its opposite. With left 10
        // and width 20, moving the top-left corner by 30 puts a at 40 and b at 30, which gives
        // left 30 and width 10.
        QRect r(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
        if (s.kind == TMlrShapeKind::Ellipse)
            r.setHeight(r.width());
        s.rect = r;
    }
    FShapes[static_cast<size_t>(FDragShape)] = s;
    FDragChanged = true;
    Changed();
}

void TMlrImageMapView::mouseReleaseEvent(QMouseEvent* anEvent)
{
    if (FReadOnly || anEvent->button() != Qt::LeftButton || FDrag == Drag::None) {
        QGraphicsView::mouseReleaseEvent(anEvent);
        return;
    }
    const Drag drag = FDrag;
    // Reset before the signals below, so a slot that is called from here finds no drag running.
    FDrag = Drag::None;
    const QPoint p = ScenePoint(anEvent->position().toPoint());
    if (drag == Drag::Draw) {
        TMlrVectorShape s;
        s.kind = FMode == TMlrMouseMode::DrawEllipse ? TMlrShapeKind::Ellipse : TMlrShapeKind::Box;
        s.rect = QRect(QPoint(std::min(FDragStart.x(), p.x()), std::min(FDragStart.y(), p.y())),
                       QSize(std::abs(p.x() - FDragStart.x()), std::abs(p.y() - FDragStart.y())));
        viewport()->update();
        // A click without a drag makes no shape. A purely horizontal drag of 40 gives no box, but
        // it does give a circle, whose height is taken from its width.
        if (s.rect.width() <= 0 || (s.kind == TMlrShapeKind::Box && s.rect.height() <= 0))
            return;
        emit NewShape(AddShape(s));
        return;
    }
    // A plain click that only selects has moved nothing and emits no ShapeMoveResize.
    if (FDragChanged)
        emit ShapeMoveResize(FDragShape);
}

// Qt delivers a double click in place of the second press, so the first press has already added
// the last corner and none is added here.
void TMlrImageMapView::mouseDoubleClickEvent(QMouseEvent* anEvent)
{
    if (FReadOnly || FMode != TMlrMouseMode::DrawPolygon || anEvent->button() != Qt::LeftButton) {
        QGraphicsView::mouseDoubleClickEvent(anEvent);
        return;
    }
    QPolygon points = FNewPolygon;
    // Emptied before the count is tested, so a polygon with too few points vanishes as well and
    // the next click starts a new one.
    FNewPolygon.clear();
    viewport()->update();
    if (points.size() < 3)
        return;
    TMlrVectorShape s;
    s.kind = TMlrShapeKind::Polygon;
    s.points = points;
    emit NewShape(AddShape(s));
}

void TMlrImageMapView::drawBackground(QPainter* aPainter, const QRectF& aRect)
{
    QGraphicsView::drawBackground(aPainter, aRect);
    if (!FPicture.isNull() || FBackgroundText.isEmpty())
        return;
    aPainter->save();
    // Drops the view's zoom and scroll position, so the text is centred in the viewport and keeps
    // its size.
    aPainter->resetTransform();
    QFont f = font();
    f.setPointSize(FBackgroundPointSize);
    aPainter->setFont(f);
    aPainter->setPen(palette().color(QPalette::WindowText));
    aPainter->drawText(viewport()->rect(), Qt::AlignCenter, FBackgroundText);
    aPainter->restore();
}

void TMlrImageMapView::drawForeground(QPainter* aPainter, const QRectF&)
{
    // Widths divided by the scale keep their size on screen: at 0.5 the pen is 2 scene units wide
    // and a handle 14, which show as 1 and 7 pixels.
    const double scale = std::max(0.01, transform().m11());
    aPainter->save();
    for (int i = 0; i < ShapeCount(); ++i) {
        const TMlrVectorShape& s = FShapes[static_cast<size_t>(i)];
        aPainter->setBrush(kFill);
        QPen pen(kLine, 1 / scale);
        if (IsSelected(i))
            pen.setStyle(Qt::DashLine);
        aPainter->setPen(pen);
        aPainter->drawPath(PathOf(s));
    }
    aPainter->setBrush(Qt::white);
    aPainter->setPen(QPen(Qt::black, 1 / scale));
    const double h = kHandle / scale;
    // Handles are painted after all shapes, so no later shape covers them.
    for (int i : SelectedShapes())
        for (const QPoint& p : Handles(FShapes[static_cast<size_t>(i)]))
            aPainter->drawRect(QRectF(p.x() - h / 2, p.y() - h / 2, h, h));
    aPainter->setBrush(Qt::NoBrush);
    aPainter->setPen(QPen(kLine, 1 / scale, Qt::DotLine));
    if (FDrag == Drag::Draw) {
        QRect r = QRect(FDragStart, FDragNow).normalized();
        if (FMode == TMlrMouseMode::DrawEllipse) {
            // The preview follows the same rule as the stored circle: the width sets the height.
            r.setHeight(r.width());
            aPainter->drawEllipse(r);
        } else {
            aPainter->drawRect(r);
        }
    }
    if (!FNewPolygon.isEmpty()) {
        QPolygon open = FNewPolygon;
        // The loose end is clamped as a click there would be, so the preview shows where the next
        // corner would land.
        open << KeptInPicture(FDragNow);
        aPainter->drawPolyline(open);
    }
    aPainter->restore();
}

void TMlrImageMapView::resizeEvent(QResizeEvent* anEvent)
{
    QGraphicsView::resizeEvent(anEvent);
    Refit();
}

void TMlrImageMapView::Refit()
{
    // scale multiplies the current transform, so it must start from the plain one or repeated
    // calls would add up.
    resetTransform();
    if (FFit && !FPicture.isNull()) {
        const QSizeF room = viewport()->size();
        // A picture of 800 by 600 in a view of 400 by 400 gives the smallest of 1, 0.5 and 0.67,
        // so 0.5. The 1.0 prevents enlarging, and the test below skips a viewport with no room.
        const double s = std::min({1.0, room.width() / FPicture.width(), room.height() / FPicture.height()});
        if (s > 0)
            scale(s, s);
    }
}

void TMlrImageMapView::Changed()
{
    // The scene spans the picture and every shape, so a shape beyond the border stays
    // reachable by the scroll bars.
    QRectF area(QPointF(0, 0), QSizeF(FPicture.size()));
    // The margin leaves room for handles on the outer edge. Without a picture the starting area is
    // null and adds nothing to the union, so the shapes alone set the extent.
    for (const TMlrVectorShape& s : FShapes)
        area |= QRectF(s.Bounds()).adjusted(-kHandle, -kHandle, kHandle, kHandle);
    scene()->setSceneRect(area);
    viewport()->update();
}

} // namespace mlr::vectorview
