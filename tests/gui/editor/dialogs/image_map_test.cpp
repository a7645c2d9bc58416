// The image map text (written, read back, damaged), its HTML areas read by Python's
// html.parser, the image map editor drawn on with the mouse and its text saved into a
// library item of the sample project, read back with sqlite3.
#include "DialogsWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "gui/editor/dialogs/TMlrImageMapModel.h"
#include "gui/editor/dialogs/TwinImageMap.h"
#include "gui/editor/dialogs/TwinLibraryItem.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

using namespace dialogstest;
using namespace mlr::vectorview;

namespace {

// Takes left, top, width and height, while the text format holds left, top, right and bottom.
// Box(5, 6, 100, 50) is therefore written as 5|6|105|56, with right being left + width and not
// QRect::right(), which is one less.
TMlrVectorShape Box(int l, int t, int w, int h, const char* aTitle = "", const char* aTarget = "")
{
    return {TMlrShapeKind::Box, QRect(l, t, w, h), {}, QString::fromUtf8(aTitle), QString::fromUtf8(aTarget)};
}
// One width serves for both sides, so the ellipse's rectangle is a square. The text holds centre
// and radius instead: left 200, top 40, width 60 becomes 230|70|30.
TMlrVectorShape Circle(int l, int t, int w, const char* aTitle = "", const char* aTarget = "")
{
    return {TMlrShapeKind::Ellipse, QRect(l, t, w, w), {}, QString::fromUtf8(aTitle), QString::fromUtf8(aTarget)};
}
// Leaves the rectangle null, since a polygon is described by its points alone.
TMlrVectorShape Polygon(const QPolygon& aPoints, const char* aTitle = "", const char* aTarget = "")
{
    return {TMlrShapeKind::Polygon, {}, aPoints, QString::fromUtf8(aTitle), QString::fromUtf8(aTarget)};
}

// Builds the PNG in memory, so the same bytes can go to the editor directly and to a file for the
// library item.
QByteArray Picture(int aWidth, int aHeight)
{
    QImage image(aWidth, aHeight, QImage::Format_RGB32);
    image.fill(QColor(0xE8, 0xEE, 0xF6));
    QPainter p(&image);
    p.setPen(QColor(0x80, 0x90, 0xA0));
    for (int x = 0; x < aWidth; x += 40)
        p.drawLine(x, 0, x, aHeight);
    for (int y = 0; y < aHeight; y += 40)
        p.drawLine(0, y, aWidth, y);
    p.fillRect(20, 20, 120, 30, QColor(0x3D, 0x7E, 0xC6));
    // Painting ends before the image is encoded, so that everything drawn is in the PNG.
    p.end();
    QByteArray bytes;
    // The buffer writes into the byte array without owning it, so the array is declared first and
    // outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The file is flushed and closed when f goes out of scope, so it is complete on return. A failed
// ASSERT leaves only this helper, not the test that called it.
void WriteFile(const QString& aPath, const QByteArray& aBytes)
{
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aBytes);
}

class ImageMap : public DialogsTest {};

TEST_F(ImageMap, TextIsWrittenAndReadBack)
{
    // A circle 101 wide: radius 50, centre left + 50, top + 50.
    EXPECT_EQ(TMlrImageMapModel::Write({Circle(10, 20, 101)}), "C|60|70|50||");
    // The texts are picked to strain the format: a separator inside a title and inside a target,
    // quotes inside a target, characters beyond ASCII and an empty target.
    const std::vector<TMlrVectorShape> shapes = {
        Box(5, 6, 100, 50, "Menu", "topic,ABC,,"),
        Circle(200, 40, 60, "Tools", "url,https://example.com/a|b,,"),
        Polygon(QPolygon({QPoint(10, 90), QPoint(60, 140), QPoint(10, 140)}), "A|B", "topic,\"Q\",,"),
        Box(1, 1, 2, 2, "Ünïcødé 東京", ""),
    };
    const QString text = TMlrImageMapModel::Write(shapes);
    // A field is put in quotes when it contains the separator; commas alone don't cause it, as the
    // plain topic,ABC,, shows. The comparison stops before the polygon's target, whose own quotes
    // are checked by reading the text back.
    EXPECT_TRUE(text.startsWith("R|5|6|105|56|Menu|topic,ABC,,|C|230|70|30|Tools|\"url,https://example.com/a|b,,\"|P|3|10|90|60|140|10|140|\"A|B\"|"))
        << text.toStdString();
    const TMlrImageMapReading back = TMlrImageMapModel::Read(text);
    EXPECT_FALSE(back.damaged);
    // Equality is exact because the circle's width is even: 60 gives radius 30, and 30 gives width
    // 60 again. An odd width loses its last pixel, as 31 gives radius 15 and so width 30.
    EXPECT_EQ(back.shapes, shapes);
    // An odd circle comes back one pixel narrower.
    EXPECT_EQ(TMlrImageMapModel::Read(TMlrImageMapModel::Write({Circle(0, 0, 31)})).shapes.at(0).rect, QRect(0, 0, 30, 30));
    // A long title and target are kept whole.
    const QString longTarget = "url," + QString(600, QLatin1Char('z')) + ",,";
    // Title and target are set on the shape afterwards because Box takes only C strings and these
    // are built as QString.
    TMlrVectorShape longShape = Box(0, 0, 1, 1, "", "");
    longShape.title = QString(400, QChar(0x6771));
    longShape.target = longTarget;
    EXPECT_EQ(TMlrImageMapModel::Read(TMlrImageMapModel::Write({longShape})).shapes.at(0), longShape);
}

// Runs every text through the reader and then through the editor's loading function, which must
// agree on the number of shapes and report damage to the user.
TEST_F(ImageMap, DamagedTextLoadsWhatItCanAndTellsOnce)
{
    struct Case {
        const char* text;
        int shapes;
        bool damaged;
    };
    // An unknown shape letter or a negative point count is damage and ends the reading: in the
    // third text the box before Z is kept and the circle after it is lost. Text that merely ends
    // too early, or promises more points than follow, gives no shape and no complaint. The last
    // count is the largest 32-bit int, so doubling it for x and y would overflow.
    const Case cases[] = {
        {"", 0, false},
        {"X|1", 0, true},
        {"R|1|2|3|4|t|x|Z|C|1|1|1||", 1, true},
        {"P|-5|1|2|t|x", 0, true},
        {"P|1000000|1|2", 0, false},
        {"R|1|2|3", 0, false},
        {"R|a|b|10|10||", 1, false},
        {"P|2147483647|1|2|3|4", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TMlrImageMapReading r = TMlrImageMapModel::Read(QString::fromUtf8(c.text));
        EXPECT_EQ(static_cast<int>(r.shapes.size()), c.shapes);
        EXPECT_EQ(r.damaged, c.damaged);
        // The list collects across calls, so it is emptied for each text; otherwise a message from
        // an earlier case would be counted again.
        messages.clear();
        TMlrImageMapView view;
        TwinImageMap::DoLoadImageMapFromText(view, QString::fromUtf8(c.text));
        EXPECT_EQ(view.ShapeCount(), c.shapes);
        // Comparing the whole list, not just looking for the text, proves that the message comes
        // exactly once, or not at all for undamaged text.
        EXPECT_EQ(messages, c.damaged ? QStringList{"A problem occurred while loading the image map data. Some shapes might be missing."}
                                      : QStringList{});
    }
    // Coordinates that aren't numbers are read as 0, so a and b give the corner 0, 0, and right 10
    // and bottom 10 give a size of 10 by 10.
    EXPECT_EQ(TMlrImageMapModel::Read("R|a|b|10|10||").shapes.at(0).rect, QRect(0, 0, 10, 10));
}

TEST_F(ImageMap, HtmlAreasReadByPython)
{
    // The quotes in the title and the ampersand in the link have a meaning in HTML. They must be
    // escaped in the attributes, or the parser would cut the title short.
    const QString text = TMlrImageMapModel::Write({Box(5, 6, 100, 50, "Menu \"bar\"", "urltopic,https://example.com/?a=1&b=2,,"),
                                                   Circle(200, 40, 60, "Tools", ""),
                                                   Polygon(QPolygon({QPoint(10, 90), QPoint(60, 140), QPoint(10, 140)}), "Tri", "")});
    const QString html = MlrEditorHelper->ConvertImageMapTextToHtml(text, false);
    const QString script = QDir(dir.path()).filePath("areas.py");
    // Prints one line per area tag: shape, coordinates, title and link. HTMLParser hands over
    // attribute values already unescaped, so the title can be compared with the original text.
    WriteFile(script, R"(import sys
from html.parser import HTMLParser
class P(HTMLParser):
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'area':
            print(a.get('shape'), a.get('coords'), a.get('title'), a.get('href'))
P().feed(sys.stdin.read())
)");
    const QString input = QDir(dir.path()).filePath("areas.html");
    WriteFile(input, html.toUtf8());
    // The two paths are passed as $0 and $1 and quoted in the command, so a space in the temporary
    // folder's name can't split them. The shell is needed for the redirection that feeds the HTML
    // to standard input.
    const auto r = mlrtest::RunProgram("sh", {"-c", "python3 \"$0\" < \"$1\"", script, input});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Without trimming, the line break after the last area would yield a fourth, empty entry.
    const QStringList lines = QString::fromUtf8(r.out).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << html.toStdString();
    // Only the start of the line is compared; the link printed after the title is left open.
    EXPECT_TRUE(lines[0].startsWith("rect 5,6,105,56 Menu \"bar\"")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("circle 230,70,30 Tools")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("poly 10,90,60,140,10,140 Tri")) << lines[2].toStdString();
}

// Drags on the view's viewport from one picture point to another.
void Drag(TMlrImageMapView& aView, QPoint aFrom, QPoint aTo)
{
    // A scroll area gets its mouse events on the viewport, and mapFromScene gives viewport
    // coordinates, so picture points hold whatever the scroll position.
    QWidget* v = aView.viewport();
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, aView.mapFromScene(aFrom));
    // A move halfway makes it a drag with steps in between, as a real mouse would send, before the
    // end point is reached.
    QTest::mouseMove(v, aView.mapFromScene((aFrom + aTo) / 2));
    QTest::mouseMove(v, aView.mapFromScene(aTo));
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, aView.mapFromScene(aTo));
}

TEST_F(ImageMap, ShapesDrawnWithTheMouseAreSavedInTheLibrary)
{
    // The height of 240 matters below: the last pixel row is 239, where a dragged polygon point
    // must stop. The bytes are declared before the editor, so the pointer handed to it stays valid
    // as long as it exists.
    const QByteArray png = Picture(360, 240);
    TwinImageMap editor;
    editor.PrepareImageMap(&png, {});
    // Before the window is shown the tools do nothing.
    editor.galBtnRectangle->click();
    EXPECT_EQ(editor.imgEditor->MouseMode(), TMlrMouseMode::Select);
    EXPECT_TRUE(editor.galBtnSelect->isChecked());
    editor.resize(900, 560);
    editor.show();
    // The drags need a window that is laid out and on screen, because picture points are mapped
    // through the view's current geometry.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    TMlrImageMapView& view = *editor.imgEditor;

    editor.galBtnRectangle->click();
    EXPECT_EQ(view.MouseMode(), TMlrMouseMode::DrawBox);
    Drag(view, QPoint(20, 20), QPoint(140, 80));
    // The view falls back to selecting after one shape, so the tool button has to be clicked again
    // before each new shape.
    EXPECT_EQ(view.MouseMode(), TMlrMouseMode::Select);
    EXPECT_TRUE(editor.galBtnSelect->isChecked());
    ASSERT_EQ(view.ShapeCount(), 1);
    EXPECT_EQ(view.Shape(0).rect, QRect(20, 20, 120, 60));
    EXPECT_EQ(editor.SelectedObjectIndex(), 0);
    // The field shows left + width, 20 + 120, the same edge as in the text.
    EXPECT_EQ(editor.edRectRight->value(), 140);
    EXPECT_EQ(editor.edLink->text(), "Click to change...");
    editor.edTitle->setText("Menu");
    // Setting the text from code doesn't emit editingFinished, which Qt sends on Return or loss of
    // focus. The test emits it so that the title reaches the shape; the spin boxes below need the
    // same.
    emit editor.edTitle->editingFinished();

    editor.galBtnCircle->click();
    // The drag is 101 wide but only 30 high. The circle takes the larger side for both, so it
    // becomes 101 by 101, and its radius is 101 / 2 = 50, rounded down.
    Drag(view, QPoint(200, 40), QPoint(301, 70));
    ASSERT_EQ(view.ShapeCount(), 2);
    EXPECT_EQ(view.Shape(1).rect, QRect(200, 40, 101, 101));
    EXPECT_EQ(editor.edCircleRadius->value(), 50);

    editor.galBtnPolygon->click();
    QWidget* v = view.viewport();
    for (QPoint p : {QPoint(30, 150), QPoint(120, 220), QPoint(30, 220)})
        QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, view.mapFromScene(p));
    // The double click on the last point closes the polygon and must not add that point again:
    // three points are expected.
    QTest::mouseDClick(v, Qt::LeftButton, Qt::NoModifier, view.mapFromScene(QPoint(30, 220)));
    ASSERT_EQ(view.ShapeCount(), 3);
    EXPECT_EQ(view.Shape(2).points, QPolygon({QPoint(30, 150), QPoint(120, 220), QPoint(30, 220)}));

    QStringList names;
    for (int i = 0; i < editor.cmbShapeList->count(); ++i)
        names << editor.cmbShapeList->itemText(i);
    // Each kind of shape has its own numbering, starting at 1.
    EXPECT_EQ(names, QStringList({"Rectangle #1", "Circle #1", "Polygon #1"}));

    // A rectangle moved beyond the border stays there; a polygon point stops at it.
    editor.cmbShapeList->setCurrentIndex(0);
    // A change of index from code doesn't emit activated, which Qt reserves for a choice by the
    // user, so it is emitted here.
    emit editor.cmbShapeList->activated(0);
    EXPECT_EQ(editor.SelectedObjectIndex(), 0);
    // Changing the left edge moves the whole rectangle: the width stays 120 and the right edge
    // follows.
    editor.edRectLeft->setValue(-30);
    emit editor.edRectLeft->editingFinished();
    EXPECT_EQ(view.Shape(0).rect, QRect(-30, 20, 120, 60));
    // The rectangle goes back to its place because the text compared further down expects the
    // original coordinates.
    editor.edRectLeft->setValue(20);
    emit editor.edRectLeft->editingFinished();
    view.DeselectAll();
    view.SelectShape(2);
    // Starts on the polygon's third point, so that point is dragged and not the whole shape. The
    // target row 400 lies below the picture, hence the stop at 239.
    Drag(view, QPoint(30, 220), QPoint(30, 400));
    EXPECT_EQ(view.Shape(2).points.at(2), QPoint(30, 239));
    Drag(view, QPoint(30, 239), QPoint(30, 220));
    view.DeselectAll();
    view.SelectShape(1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(mlrtest::SaveArtifact(editor.grab().toImage(), "image-map-editor").isEmpty());

    // "Delete" leaves the select mode on.
    const QString text = editor.GetImageMapText();
    // The circle's 200, 40 and width 101 become centre 250, 90 and radius 50. The text is taken
    // before the deletion below, so all three shapes go into the library item.
    EXPECT_EQ(text, "R|20|20|140|80|Menu||C|250|90|50|||P|3|30|150|120|220|30|220||");
    // A drawing tool is switched on first, so that the return to select mode is really the work of
    // Delete.
    editor.galBtnPolygon->click();
    editor.galBtnDelete->click();
    EXPECT_EQ(view.ShapeCount(), 2);
    EXPECT_EQ(view.MouseMode(), TMlrMouseMode::Select);
    EXPECT_TRUE(editor.galBtnSelect->isChecked());
    editor.done(QDialog::Rejected);

    // Into a new image map item of the library, through the dialog's OK.
    const QString file = QDir(dir.path()).filePath("map.png");
    WriteFile(file, png);
    TwinLibraryItem w;
    w.PrepareInsert(likImageMap, MlrLibraryItems->GetItemByCaption("Images"));
    // Stands in for the modal file dialog: it picks the file and returns true, as if the user had
    // confirmed. It is cleared right after use so that it can't answer a later dialog.
    mlr::forms::TMlrFileDialog::Runner() = [file](QFileDialog& d) {
        d.selectFile(file);
        return true;
    };
    w.IncludeFileExecute();
    mlr::forms::TMlrFileDialog::Runner() = {};
    w.SetImageMapData(text);
    EXPECT_EQ(w.imgImageMap->ShapeCount(), 3);
    // The item is named after the included file, without its extension.
    EXPECT_EQ(w.edItemName->text(), "map");
    w.done(QDialog::Accepted);
    ASSERT_EQ(w.result(), QDialog::Accepted) << messages.join('\n').toStdString();
    const QString id = w.LibraryItemId();
    // The project must be saved first, because sqlite3 reads the file and not the program's
    // memory.
    ASSERT_TRUE(world->w->Save());
    Reopen([&] {
        EXPECT_EQ(Sql(QStringLiteral("select kind, source, extension from libraryitems where idlibraryitems='%1'").arg(id)), "9|1|png");
        // The map text is stored unchanged. Its own separators look like sqlite3's column
        // separator, but a single column is selected, so the output is the text itself.
        EXPECT_EQ(Sql(QStringLiteral("select value from libraryitemsmeta where idlibraryitem='%1' and key='imagemap'").arg(id)), text);
    });
}

} // namespace
