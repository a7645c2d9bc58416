#pragma once
// The image map editor: the author draws rectangles, circles and polygons on a picture,
// gives each a title and a hyperlink target, and gets the areas back as image map text
// (TMlrImageMapModel). Made by its caller for one use.
//
// The tools are checkable buttons in two groups, "Manage shapes" ("Select", "Delete") and
// "Create shapes" ("Rectangle", "Circle", "Polygon"); clicks before the window was shown
// do nothing. The checked tool and the view's mouse mode always agree: after a new shape
// and after "Delete" it is "Select". The property boxes apply their value when they are
// validated (Enter or leaving the box).
#include "gui/editor/dialogs/TMlrImageMapModel.h"
#include "gui/platform/forms/TMlrForm.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

class TwinImageMap : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinImageMap(QWidget* anOwner = nullptr);
    ~TwinImageMap() override;

    // anImage: the picture's bytes, or null for none. True when closed with OK.
    bool EditImageMap(const QByteArray* anImage, const QString& aMapData);
    // What EditImageMap does before showing the window.
    void PrepareImageMap(const QByteArray* anImage, const QString& aMapData);
    QString GetImageMapText() const;
    // Replaces the view's shapes by those of the text; a damaged text tells the user once.
    static void DoLoadImageMapFromText(mlr::vectorview::TMlrImageMapView& aView, const QString& aData);
    // Gives a shape the looks and the empty title and target of a new one.
    static void DoSetupNewVectorShape(mlr::vectorview::TMlrImageMapView& aView, int anIndex);

    void lstToolsItemClick(QToolButton* aButton);

    mlr::vectorview::TMlrImageMapView* imgEditor = nullptr;
    QWidget* lstTools = nullptr;
    QToolButton* galBtnSelect = nullptr;
    QToolButton* galBtnDelete = nullptr;
    QToolButton* galBtnRectangle = nullptr;
    QToolButton* galBtnCircle = nullptr;
    QToolButton* galBtnPolygon = nullptr;
    QComboBox* cmbShapeList = nullptr;
    QGroupBox* grpShape = nullptr;
    QWidget* grpRect = nullptr;
    QWidget* grpCircle = nullptr;
    QSpinBox* edRectLeft = nullptr;
    QSpinBox* edRectTop = nullptr;
    QSpinBox* edRectRight = nullptr;
    QSpinBox* edRectBottom = nullptr;
    QSpinBox* edCircleLeft = nullptr;
    QSpinBox* edCircleTop = nullptr;
    QSpinBox* edCircleRadius = nullptr;
    QLineEdit* edTitle = nullptr;
    QLabel* edLink = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    int SelectedObjectIndex() const { return FSelectedObjectIndex; }
    // What a click on "Link to :" does: the hyperlink dialog without an action.
    void edLinkClick();

protected:
    void showEvent(QShowEvent* anEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;

private:
    void RefreshShapeList();
    void RefreshSelection();
    void RefreshValues();
    void CheckSelect();
    void ApplyLeftTop(QSpinBox* aLeft, QSpinBox* aTop);
    void ApplyRectSize();
    void ApplyRadius();
    void ApplyTitle();

    bool FInitFinished = false;
    int FSelectedObjectIndex = -1;
    bool FRefreshing = false;
};
