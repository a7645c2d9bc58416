#pragma once
// A picture view with a vector layer of clickable areas: boxes, ellipses kept circular and
// closed polygons, each with its title and hyperlink target, on QGraphicsView.
//
// Coordinates are picture pixels (the picture sits at 0,0 of the scene, whatever the view's
// zoom). Shapes may be moved beyond the picture's border; polygon points never leave it.
// New shapes and shapes that were loaded look alike: a fill of #FF8080 at alpha 125. A
// circle keeps its height equal to its width.
//
// Mouse modes: Select (a click selects the shape under the mouse, Ctrl adds to the
// selection; dragging a shape moves it, dragging one of its handles resizes it or moves
// the polygon point), DrawBox and DrawEllipse (press, drag, release), DrawPolygon (each
// click adds a point, a double click ends the polygon; fewer than three points make
// none). There is no limit on how far from a shape a click still selects it: the shape
// under the mouse, else the nearest one.
//
// Signals come after the change: NewShape for a drawn shape (not for AddShape),
// ShapeMoveResize when a drag of the mouse ended, SelectionChanged for any change of the
// selection. A read-only view ignores the mouse.
#include <QGraphicsView>
#include <QImage>
#include <QPolygon>
#include <QRect>
#include <QSet>
#include <QString>
#include <vector>

class QGraphicsPixmapItem;

namespace mlr::vectorview {

enum class TMlrShapeKind { Box, Ellipse, Polygon };

struct TMlrVectorShape {
    TMlrShapeKind kind = TMlrShapeKind::Box;
    // Box and ellipse: left, top, width, height.
    QRect rect;
    // Polygon: its points, closed.
    QPolygon points;
    QString title;
    QString target;

    QRect Bounds() const { return kind == TMlrShapeKind::Polygon ? points.boundingRect() : rect; }
    bool operator==(const TMlrVectorShape&) const = default;
};

enum class TMlrMouseMode { Select, DrawBox, DrawEllipse, DrawPolygon };

class TMlrImageMapView : public QGraphicsView {
    Q_OBJECT
public:
    explicit TMlrImageMapView(QWidget* aParent = nullptr);
    ~TMlrImageMapView() override;

    // False (and no picture) for bytes no image reader understands.
    bool LoadPicture(const QByteArray& aBytes);
    void SetPicture(const QImage& anImage);
    void ClearPicture();
    bool HasPicture() const { return !FPicture.isNull(); }
    QSize PictureSize() const { return FPicture.size(); }

    // Painted in the middle of the background while there is no picture.
    void SetBackgroundText(const QString& aText, int aPointSize = 8);
    void SetReadOnly(bool aValue) { FReadOnly = aValue; }
    bool IsReadOnly() const { return FReadOnly; }
    // The picture scaled down to fit the view (never up), as a preview.
    void SetFitToView(bool aValue);

    TMlrMouseMode MouseMode() const { return FMode; }
    void SetMouseMode(TMlrMouseMode aMode);

    int ShapeCount() const { return static_cast<int>(FShapes.size()); }
    const TMlrVectorShape& Shape(int anIndex) const { return FShapes.at(static_cast<size_t>(anIndex)); }
    const std::vector<TMlrVectorShape>& Shapes() const { return FShapes; }
    // A circle's height becomes its width; polygon points are kept inside the picture.
    int AddShape(const TMlrVectorShape& aShape);
    void SetShape(int anIndex, const TMlrVectorShape& aShape);
    void SetShapes(const std::vector<TMlrVectorShape>& aShapes);
    void RemoveShape(int anIndex);
    void RemoveSelectedShapes();
    void ClearShapes();

    QList<int> SelectedShapes() const;
    bool IsSelected(int anIndex) const { return FSelected.contains(anIndex); }
    void SelectShape(int anIndex, bool aSelected = true);
    void DeselectAll();

    // The shape under a point of the scene (the topmost), else the nearest; -1 for none.
    int ShapeAt(const QPointF& aScenePoint) const;

signals:
    void NewShape(int anIndex);
    void ShapeMoveResize(int anIndex);
    void SelectionChanged();

protected:
    void mousePressEvent(QMouseEvent* anEvent) override;
    void mouseMoveEvent(QMouseEvent* anEvent) override;
    void mouseReleaseEvent(QMouseEvent* anEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* anEvent) override;
    void drawBackground(QPainter* aPainter, const QRectF& aRect) override;
    void drawForeground(QPainter* aPainter, const QRectF& aRect) override;
    void resizeEvent(QResizeEvent* anEvent) override;

private:
    enum class Drag { None, Move, Corner, Point, Draw };
    QPoint ScenePoint(const QPoint& aViewPoint) const;
    QPoint KeptInPicture(const QPoint& aPoint) const;
    QPolygon KeptInPicture(const QPolygon& aPoints) const;
    // The handle under the point among the selected shapes' handles: shape and handle index.
    bool HandleAt(const QPointF& aScenePoint, int& aShape, int& aHandle) const;
    QList<QPoint> Handles(const TMlrVectorShape& aShape) const;
    void Refit();
    void Changed();

    QImage FPicture;
    QGraphicsPixmapItem* FPictureItem = nullptr;
    std::vector<TMlrVectorShape> FShapes;
    QSet<int> FSelected;
    TMlrMouseMode FMode = TMlrMouseMode::Select;
    bool FReadOnly = false;
    bool FFit = false;
    QString FBackgroundText;
    int FBackgroundPointSize = 8;

    Drag FDrag = Drag::None;
    int FDragShape = -1;
    int FDragHandle = -1;
    QPoint FDragStart;
    QPoint FDragNow;
    TMlrVectorShape FDragOriginal;
    bool FDragChanged = false;
    QPolygon FNewPolygon;
};

} // namespace mlr::vectorview
