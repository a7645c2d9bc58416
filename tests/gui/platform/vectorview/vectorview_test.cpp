// The picture view's vector layer under the mouse: drawing each kind, a circle kept round,
// moving and resizing, polygon points kept inside the picture while boxes may leave it,
// selection by nearest shape, and the signals each gesture gives.
#include "gui/platform/vectorview/TMlrImageMapView.h"
#include "tests/support/TestArtifacts.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace mlr::vectorview;

namespace {

class VectorView : public ::testing::Test {
protected:
    void SetUp() override
    {
        QImage picture(200, 150, QImage::Format_RGB32);
        picture.fill(QColor(0xDD, 0xE6, 0xF0));
        view.SetPicture(picture);
        view.resize(320, 260);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QPoint At(QPoint aScene) const { return view.mapFromScene(aScene); }
    void Drag(QPoint aFrom, QPoint aTo)
    {
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, At(aFrom));
        QTest::mouseMove(view.viewport(), At(aTo));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, At(aTo));
    }
    TMlrImageMapView view;
};

TEST_F(VectorView, EachModeDrawsItsKind)
{
    QSignalSpy added(&view, &TMlrImageMapView::NewShape);
    view.SetMouseMode(TMlrMouseMode::DrawBox);
    Drag({10, 10}, {60, 40});
    view.SetMouseMode(TMlrMouseMode::DrawEllipse);
    Drag({100, 20}, {140, 100});
    view.SetMouseMode(TMlrMouseMode::DrawPolygon);
    for (QPoint p : {QPoint(20, 80), QPoint(80, 90), QPoint(50, 140)})
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, At(p));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, At({50, 140}));
    // Two points make no polygon.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, At({5, 5}));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, At({5, 5}));
    ASSERT_EQ(view.ShapeCount(), 3);
    EXPECT_EQ(added.count(), 3);
    EXPECT_EQ(view.Shape(0).kind, TMlrShapeKind::Box);
    EXPECT_EQ(view.Shape(0).rect, QRect(10, 10, 50, 30));
    EXPECT_EQ(view.Shape(1).kind, TMlrShapeKind::Ellipse);
    EXPECT_EQ(view.Shape(1).rect, QRect(100, 20, 40, 40)) << "the height follows the width";
    EXPECT_EQ(view.Shape(2).points, QPolygon({QPoint(20, 80), QPoint(80, 90), QPoint(50, 140)}));
    // A click without dragging draws nothing.
    view.SetMouseMode(TMlrMouseMode::DrawBox);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, At({150, 120}));
    EXPECT_EQ(view.ShapeCount(), 3);
    view.SetMouseMode(TMlrMouseMode::Select);
    view.SelectShape(1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(mlrtest::SaveArtifact(view.grab().toImage(), "vector-view").isEmpty());
}

TEST_F(VectorView, MovingAndResizingFollowTheRules)
{
    const int box = view.AddShape({TMlrShapeKind::Box, QRect(20, 20, 40, 30), {}, "b", "t"});
    const int circle = view.AddShape({TMlrShapeKind::Ellipse, QRect(120, 20, 30, 50), {}, {}, {}});
    const int polygon = view.AddShape({TMlrShapeKind::Polygon, {}, QPolygon({QPoint(20, 100), QPoint(60, 100), QPoint(40, 140)}), {}, {}});
    EXPECT_EQ(view.Shape(circle).rect.height(), 30);
    QSignalSpy moved(&view, &TMlrImageMapView::ShapeMoveResize);
    QSignalSpy selection(&view, &TMlrImageMapView::SelectionChanged);

    // A box moves beyond the picture.
    Drag({30, 30}, {-20, 30});
    EXPECT_EQ(view.SelectedShapes(), QList<int>{box});
    EXPECT_EQ(view.Shape(box).rect, QRect(-30, 20, 40, 30));
    EXPECT_EQ(view.Shape(box).title, "b");
    EXPECT_EQ(moved.count(), 1);
    EXPECT_GE(selection.count(), 1);

    // Its bottom-right handle resizes it; the circle's keeps it round.
    Drag({10, 50}, {30, 70});
    EXPECT_EQ(view.Shape(box).rect, QRect(-30, 20, 60, 50));
    view.DeselectAll();
    view.SelectShape(circle);
    Drag({150, 50}, {170, 60});
    EXPECT_EQ(view.Shape(circle).rect, QRect(120, 20, 50, 50));

    // A polygon stops at the border as a whole; one of its points too.
    view.DeselectAll();
    view.SelectShape(polygon);
    Drag({40, 115}, {40, 300});
    EXPECT_EQ(view.Shape(polygon).points.boundingRect().bottom(), 149);
    EXPECT_EQ(view.Shape(polygon).points.at(0), QPoint(20, 109));
    Drag({20, 109}, {-50, -50});
    EXPECT_EQ(view.Shape(polygon).points.at(0), QPoint(0, 0));

    // No selection distance: a click far from every shape takes the nearest.
    view.DeselectAll();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, At({195, 145}));
    EXPECT_EQ(view.SelectedShapes(), QList<int>{circle});
    // Ctrl adds to the selection; removing the selection keeps the others in order.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, At({0, 40}));
    EXPECT_EQ(view.SelectedShapes(), QList<int>({box, circle}));
    view.RemoveSelectedShapes();
    ASSERT_EQ(view.ShapeCount(), 1);
    EXPECT_EQ(view.Shape(0).kind, TMlrShapeKind::Polygon);
    EXPECT_TRUE(view.SelectedShapes().isEmpty());
}

TEST_F(VectorView, ReadOnlyIgnoresTheMouseAndBadBytesLoadNoPicture)
{
    view.SetReadOnly(true);
    view.SetMouseMode(TMlrMouseMode::DrawBox);
    Drag({10, 10}, {60, 40});
    EXPECT_EQ(view.ShapeCount(), 0);
    EXPECT_FALSE(view.LoadPicture(QByteArray("not a picture")));
    EXPECT_FALSE(view.HasPicture());
    view.SetBackgroundText("(No file included)");
    QCoreApplication::processEvents();
    EXPECT_FALSE(mlrtest::SaveArtifact(view.grab().toImage(), "vector-view-empty").isEmpty());
}

} // namespace
