/*
 * Builds a dialog for drawing shapes on a picture and editing the selected shape's numbers, title
 * and link. The shapes live in imgEditor: the Apply methods copy one out, change it and put it
 * back with SetShape, and GetImageMapText writes the whole set as text. FSelectedObjectIndex ties
 * the view, the shape list and the property boxes together; RefreshSelection takes it from the
 * view, and RefreshValues then fills the controls. PrepareImageMap has to run before the window is
 * shown, as EditImageMap does. When the shapes change in number, RefreshShapeList goes before
 * RefreshSelection, so that the list already has the entry to be made current.
 */
#include "gui/editor/dialogs/TwinImageMap.h"

#include "libs/editor/TMlrEditorHelper.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"
#include "gui/editor/dialogs/TwinHyperlink.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

using namespace mlr::vectorview;

namespace {

// A QSpinBox runs from 0 to 99 by default and clamps what setValue gives it, so without the wider
// range a shape at 250 would show as 99, and the next Apply would write 99 back.
QSpinBox* Coordinate(QWidget* aParent)
{
    auto* box = new QSpinBox(aParent);
    box->setRange(-100000, 100000);
    box->setKeyboardTracking(false);
    return box;
}

} // namespace

TwinImageMap::TwinImageMap(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winImageMap"))
{
    setWindowTitle(tr("Image map editor"));
    SetHeader(tr("Image map editor"), tr("Draw the clickable areas of the picture and give each a title and a link."), 196);
    auto* middle = new QHBoxLayout();
    Body()->addLayout(middle, 1);

    lstTools = new QWidget(this);
    lstTools->setObjectName(QStringLiteral("lstTools"));
    auto* tools = new QVBoxLayout(lstTools);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(tr("Tools")), lstTools));
    auto* group = new QButtonGroup(this);
    // Captures by reference, so it may be called only inside the constructor. The click handler it
    // connects outlives that, and so holds the button by value.
    const auto button = [&](QGroupBox* aBox, const QString& aCaption, bool aCheckable) {
        auto* b = new QToolButton(aBox);
        b->setText(aCaption);
        b->setCheckable(aCheckable);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(110);
        aBox->layout()->addWidget(b);
        // "Delete" is not checkable and stays out of the exclusive group: it is a one-time action
        // and must not take the check from the current tool.
        if (aCheckable)
            group->addButton(b);
        connect(b, &QToolButton::clicked, this, [this, b] { lstToolsItemClick(b); });
        return b;
    };
    auto* manage = new QGroupBox(tr("Manage shapes"), lstTools);
    manage->setLayout(new QVBoxLayout());
    galBtnSelect = button(manage, tr("Select"), true);
    galBtnDelete = button(manage, tr("Delete"), false);
    auto* create = new QGroupBox(tr("Create shapes"), lstTools);
    create->setLayout(new QVBoxLayout());
    galBtnRectangle = button(create, tr("Rectangle"), true);
    galBtnCircle = button(create, tr("Circle"), true);
    galBtnPolygon = button(create, tr("Polygon"), true);
    group->setExclusive(true);
    tools->addWidget(manage);
    tools->addWidget(create);
    tools->addStretch(1);
    middle->addWidget(lstTools);

    imgEditor = new TMlrImageMapView(this);
    imgEditor->setObjectName(QStringLiteral("imgEditor"));
    middle->addWidget(imgEditor, 1);

    auto* properties = new QVBoxLayout();
    auto* shapeRow = new QFormLayout();
    cmbShapeList = new QComboBox(this);
    cmbShapeList->setMinimumWidth(160);
    shapeRow->addRow(tr("Shape :"), cmbShapeList);
    properties->addLayout(shapeRow);
    grpShape = new QGroupBox(tr("Properties"), this);
    auto* shapeLayout = new QVBoxLayout(grpShape);
    grpRect = new QWidget(grpShape);
    auto* rect = new QFormLayout(grpRect);
    rect->setContentsMargins(0, 0, 0, 0);
    edRectLeft = Coordinate(grpRect);
    edRectTop = Coordinate(grpRect);
    edRectRight = Coordinate(grpRect);
    edRectBottom = Coordinate(grpRect);
    rect->addRow(tr("Left :"), edRectLeft);
    rect->addRow(tr("Top :"), edRectTop);
    rect->addRow(tr("Right :"), edRectRight);
    rect->addRow(tr("Bottom :"), edRectBottom);
    grpCircle = new QWidget(grpShape);
    auto* circle = new QFormLayout(grpCircle);
    circle->setContentsMargins(0, 0, 0, 0);
    edCircleLeft = Coordinate(grpCircle);
    edCircleTop = Coordinate(grpCircle);
    edCircleRadius = Coordinate(grpCircle);
    // A radius can't be negative, so the lower limit of the coordinate boxes is raised to 0 here.
    edCircleRadius->setMinimum(0);
    circle->addRow(tr("Left :"), edCircleLeft);
    circle->addRow(tr("Top :"), edCircleTop);
    circle->addRow(tr("Radius :"), edCircleRadius);
    shapeLayout->addWidget(grpRect);
    shapeLayout->addWidget(grpCircle);
    auto* common = new QFormLayout();
    edTitle = new QLineEdit(grpShape);
    common->addRow(tr("Title :"), edTitle);
    edLink = new QLabel(grpShape);
    edLink->setWordWrap(true);
    edLink->setCursor(Qt::PointingHandCursor);
    edLink->setStyleSheet(QStringLiteral("color: #0645AD; text-decoration: underline;"));
    // QLabel has no clicked signal; eventFilter catches the mouse release on the label and calls
    // edLinkClick.
    edLink->installEventFilter(this);
    common->addRow(tr("Link to :"), edLink);
    shapeLayout->addLayout(common);
    properties->addWidget(grpShape);
    properties->addStretch(1);
    middle->addLayout(properties);

    Body()->addLayout(MlrOkCancelRow(this, btnOk, btnCancel));
    resize(820, 540);
    setMinimumSize(720, 480);

    // The title and target are cleared before the list is filled, so the list is built from the
    // finished shape. The new shape then becomes the sole selection, and RefreshSelection shows
    // its properties.
    connect(imgEditor, &TMlrImageMapView::NewShape, this, [this](int i) {
        DoSetupNewVectorShape(*imgEditor, i);
        RefreshShapeList();
        CheckSelect();
        imgEditor->DeselectAll();
        imgEditor->SelectShape(i);
        RefreshSelection();
    });
    connect(imgEditor, &TMlrImageMapView::ShapeMoveResize, this, [this] { RefreshValues(); });
    connect(imgEditor, &TMlrImageMapView::SelectionChanged, this, [this] { RefreshSelection(); });
    // The signal activated comes from the user's choice and not from setCurrentIndex, so
    // refreshing the list doesn't lead back here.
    connect(cmbShapeList, &QComboBox::activated, this, [this](int i) {
        if (i < 0 || i >= imgEditor->ShapeCount())
            return;
        {
            // Holds back SelectionChanged between the two calls, so the property boxes don't pass
            // through a state with nothing selected. The block must end before normal work goes
            // on, hence the inner scope.
            const QSignalBlocker block(imgEditor);
            imgEditor->DeselectAll();
            imgEditor->SelectShape(i);
        }
        RefreshSelection();
    });
    // editingFinished comes on Enter or when the box loses the focus, not from setValue, so
    // filling the boxes in RefreshValues doesn't by itself write to the shape.
    connect(edRectLeft, &QSpinBox::editingFinished, this, [this] { ApplyLeftTop(edRectLeft, edRectTop); });
    connect(edRectTop, &QSpinBox::editingFinished, this, [this] { ApplyLeftTop(edRectLeft, edRectTop); });
    connect(edRectRight, &QSpinBox::editingFinished, this, [this] { ApplyRectSize(); });
    connect(edRectBottom, &QSpinBox::editingFinished, this, [this] { ApplyRectSize(); });
    connect(edCircleLeft, &QSpinBox::editingFinished, this, [this] { ApplyLeftTop(edCircleLeft, edCircleTop); });
    connect(edCircleTop, &QSpinBox::editingFinished, this, [this] { ApplyLeftTop(edCircleLeft, edCircleTop); });
    connect(edCircleRadius, &QSpinBox::editingFinished, this, [this] { ApplyRadius(); });
    connect(edTitle, &QLineEdit::editingFinished, this, [this] { ApplyTitle(); });
    RefreshSelection();
}

TwinImageMap::~TwinImageMap() = default;

// With a null picture the view keeps the one it has; the shapes are loaded in either case.
void TwinImageMap::PrepareImageMap(const QByteArray* anImage, const QString& aMapData)
{
    if (anImage)
        imgEditor->LoadPicture(*anImage);
    DoLoadImageMapFromText(*imgEditor, aMapData);
    RefreshShapeList();
    RefreshSelection();
    galBtnSelect->setChecked(true);
    imgEditor->SetMouseMode(TMlrMouseMode::Select);
}

bool TwinImageMap::EditImageMap(const QByteArray* anImage, const QString& aMapData)
{
    PrepareImageMap(anImage, aMapData);
    return exec() == QDialog::Accepted;
}

// Edits go into the view at once and Cancel doesn't take them back, so the caller should use this
// text only when EditImageMap returned true.
QString TwinImageMap::GetImageMapText() const { return TMlrImageMapModel::Write(imgEditor->Shapes()); }

void TwinImageMap::DoLoadImageMapFromText(TMlrImageMapView& aView, const QString& aData)
{
    if (!TMlrImageMapModel::Load(aView, aData))
        MlrDialogError(TMlrImageMapModel::DamagedMessage());
}

// Only the title and target are emptied; the rest of the shape goes back as it was read. An index
// out of range is ignored.
void TwinImageMap::DoSetupNewVectorShape(TMlrImageMapView& aView, int anIndex)
{
    if (anIndex < 0 || anIndex >= aView.ShapeCount())
        return;
    TMlrVectorShape s = aView.Shape(anIndex);
    s.title.clear();
    s.target.clear();
    aView.SetShape(anIndex, s);
}

void TwinImageMap::lstToolsItemClick(QToolButton* aButton)
{
    if (!FInitFinished) {
        // The group already moved its check: put it back where the mode is.
        CheckSelect();
        return;
    }
    if (aButton == galBtnDelete) {
        // Until RefreshSelection runs, FSelectedObjectIndex still holds the old index. If shape 2
        // of three is deleted, two are left, and RefreshShapeList's test 2 < 2 fails and gives -1
        // instead of a missing entry.
        imgEditor->RemoveSelectedShapes();
        RefreshShapeList();
        CheckSelect();
        RefreshSelection();
        return;
    }
    if (aButton == galBtnSelect)
        imgEditor->SetMouseMode(TMlrMouseMode::Select);
    else if (aButton == galBtnRectangle)
        imgEditor->SetMouseMode(TMlrMouseMode::DrawBox);
    else if (aButton == galBtnCircle)
        imgEditor->SetMouseMode(TMlrMouseMode::DrawEllipse);
    else if (aButton == galBtnPolygon)
        imgEditor->SetMouseMode(TMlrMouseMode::DrawPolygon);
}

// Sets both the button and the mode, because setChecked doesn't emit clicked and so
// lstToolsItemClick doesn't run. The exclusive group unchecks the other tool.
void TwinImageMap::CheckSelect()
{
    galBtnSelect->setChecked(true);
    imgEditor->SetMouseMode(TMlrMouseMode::Select);
}

// Entry i must stand for shape i, since the list's handler passes its index straight to
// SelectShape.
void TwinImageMap::RefreshShapeList()
{
    const QSignalBlocker block(cmbShapeList);
    cmbShapeList->clear();
    cmbShapeList->addItems(TMlrImageMapModel::ShapeNames(imgEditor->Shapes()));
    cmbShapeList->setCurrentIndex(FSelectedObjectIndex < imgEditor->ShapeCount() ? FSelectedObjectIndex : -1);
}

void TwinImageMap::RefreshSelection()
{
    const QList<int> selected = imgEditor->SelectedShapes();
    // The properties belong to a single shape: with none selected, or with two or more, the index
    // is -1 and RefreshValues hides the panel.
    FSelectedObjectIndex = selected.size() == 1 ? selected.first() : -1;
    RefreshValues();
}

void TwinImageMap::RefreshValues()
{
    // Hiding a group can take the focus from one of its boxes, which then emits editingFinished.
    // The flag makes the Apply methods return, so old box values don't end up in the newly
    // selected shape.
    FRefreshing = true;
    const int i = FSelectedObjectIndex >= imgEditor->ShapeCount() ? -1 : FSelectedObjectIndex;
    grpShape->setVisible(i >= 0);
    {
        const QSignalBlocker block(cmbShapeList);
        cmbShapeList->setCurrentIndex(i);
    }
    if (i >= 0) {
        const TMlrVectorShape& s = imgEditor->Shape(i);
        // A polygon matches neither kind, so just its title and link are shown.
        grpRect->setVisible(s.kind == TMlrShapeKind::Box);
        grpCircle->setVisible(s.kind == TMlrShapeKind::Ellipse);
        edTitle->setText(s.title);
        // The prompt stands in for a blank target, and also when there is no MlrEditorHelper to
        // describe the target.
        const QString link = s.target.trimmed().isEmpty() || !MlrEditorHelper
                                 ? tr("Click to change...")
                                 : MlrEditorHelper->GetHyperlinkDetailedTextFromString(s.target);
        edLink->setText(link);
        edLink->setToolTip(link);
        const QRect r = s.rect;
        edRectLeft->setValue(r.left());
        edRectTop->setValue(r.top());
        // Uses left plus width because QRect::right() is one less. Left 10 and width 50 show 60,
        // and ApplyRectSize gets the width back as 60 - 10 = 50.
        edRectRight->setValue(r.left() + r.width());
        edRectBottom->setValue(r.top() + r.height());
        edCircleLeft->setValue(r.left());
        edCircleTop->setValue(r.top());
        edCircleRadius->setValue(r.width() / 2);
    }
    FRefreshing = false;
}

// Serves both boxes and circles. moveTo keeps the size, so moving a box from left 10 to 30 with
// width 50 changes its right edge to 80, which RefreshValues then shows.
void TwinImageMap::ApplyLeftTop(QSpinBox* aLeft, QSpinBox* aTop)
{
    const int i = FSelectedObjectIndex;
    if (FRefreshing || i < 0 || i >= imgEditor->ShapeCount())
        return;
    TMlrVectorShape s = imgEditor->Shape(i);
    if (s.kind == TMlrShapeKind::Polygon)
        return;
    s.rect.moveTo(aLeft->value(), aTop->value());
    imgEditor->SetShape(i, s);
    RefreshValues();
}

void TwinImageMap::ApplyRectSize()
{
    const int i = FSelectedObjectIndex;
    if (FRefreshing || i < 0 || i >= imgEditor->ShapeCount() || imgEditor->Shape(i).kind != TMlrShapeKind::Box)
        return;
    TMlrVectorShape s = imgEditor->Shape(i);
    s.rect.setWidth(edRectRight->value() - s.rect.left());
    s.rect.setHeight(edRectBottom->value() - s.rect.top());
    imgEditor->SetShape(i, s);
    RefreshValues();
}

// The top left corner stays fixed, so the centre moves. With left 10, going from radius 20 to 30
// makes the width 60 and shifts the centre from 30 to 40. The height follows the width, which
// keeps the shape round.
void TwinImageMap::ApplyRadius()
{
    const int i = FSelectedObjectIndex;
    if (FRefreshing || i < 0 || i >= imgEditor->ShapeCount() || imgEditor->Shape(i).kind != TMlrShapeKind::Ellipse)
        return;
    TMlrVectorShape s = imgEditor->Shape(i);
    s.rect.setWidth(2 * edCircleRadius->value());
    s.rect.setHeight(s.rect.width());
    imgEditor->SetShape(i, s);
    RefreshValues();
}

void TwinImageMap::ApplyTitle()
{
    const int i = FSelectedObjectIndex;
    if (FRefreshing || i < 0 || i >= imgEditor->ShapeCount())
        return;
    TMlrVectorShape s = imgEditor->Shape(i);
    s.title = edTitle->text();
    imgEditor->SetShape(i, s);
}

void TwinImageMap::edLinkClick()
{
    const int i = FSelectedObjectIndex;
    if (i < 0 || i >= imgEditor->ShapeCount())
        return;
    TMlrVectorShape s = imgEditor->Shape(i);
    // Process needs a text variable, but with a null action only the target is edited, so text is
    // not used afterwards.
    QString text, target = s.target;
    TwinHyperlink dialog(this);
    if (!dialog.Process(nullptr, false, text, target))
        return;
    // An empty target is stored too: that is how the link is removed, and the label then shows the
    // prompt again.
    s.target = target;
    imgEditor->SetShape(i, s);
    RefreshValues();
}

void TwinImageMap::showEvent(QShowEvent* anEvent)
{
    TMlrForm::showEvent(anEvent);
    // From here on tool clicks count. The flag is never reset, while the tool goes back to
    // "Select" at each show event.
    FInitFinished = true;
    CheckSelect();
}

bool TwinImageMap::eventFilter(QObject* aWatched, QEvent* anEvent)
{
    if (aWatched == edLink && anEvent->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(anEvent)->button() == Qt::LeftButton)
            edLinkClick();
        // Releases of the other mouse buttons on the label are swallowed as well, without opening
        // the dialog.
        return true;
    }
    return TMlrForm::eventFilter(aWatched, anEvent);
}
