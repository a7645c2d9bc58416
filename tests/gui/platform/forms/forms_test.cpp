// The form base (header, design size as minimum, kept size, close refusal), the shared file
// dialog scripted through its seam (filters, index, default extension, folder and their
// restoration), the colour dialog's custom colours and the image lists.
#include "gui/platform/forms/TMlrColorDialog.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/platform/forms/TMlrForm.h"
#include "gui/platform/forms/TMlrImageList.h"
#include "tests/support/TestArtifacts.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mlr::forms;

namespace {

// Exercises the form base, the file and colour dialogs and the image list without anyone at the
// screen. Forms ask FormHooks() for kept sizes, registration and header pictures, while each
// dialog hands its Qt dialog to a Runner() that plays the user and returns true for OK or false
// for cancel. Both are shared by the whole process and often capture a test's locals by reference,
// so a test that sets one clears it before it ends. The form below refuses to close until its flag
// is set.
class RefusingForm : public TMlrForm {
public:
    RefusingForm() : TMlrForm(nullptr, "winRefusing") {}
    bool CanClose() override { return allow; }
    bool allow = false;
};

} // namespace

TEST(Form, HeaderDesignSizeAndKeptSize)
{
    // The load and save hooks write to one list, so the later comparisons check the number and
    // order of calls as well as their arguments.
    QStringList calls;
    QSize kept(700, 500);
    FormHooks().sizeLoad = [&](const QString& name) {
        calls << "load " + name;
        return kept;
    };
    FormHooks().sizeSave = [&](const QString& name, const QSize& size) {
        calls << QStringLiteral("save %1 %2x%3").arg(name).arg(size.width()).arg(size.height());
    };
    // Each entry pairs the form with the hook's flag: false when the form registers, true when it
    // is taken off again.
    QList<std::pair<QObject*, bool>> registered;
    FormHooks().registerForm = [&](QObject* f, bool un) { registered << std::make_pair(f, un); };
    // Only index 7 gives a green picture, so the pixel read from the header proves that the index
    // given to SetHeader reached this hook.
    FormHooks().largeImage = [](int i) {
        QPixmap p(32, 32);
        p.fill(i == 7 ? Qt::darkGreen : Qt::red);
        return p;
    };
    {
        // The inner scope destroys the form while the hooks and the lists they capture still
        // exist; the second registration call comes from that.
        TMlrForm form(nullptr, "winSample");
        EXPECT_EQ(registered.size(), 1);
        form.SetHeader("Create a new project", "Specify the project's title and file.", 7);
        form.Body()->addWidget(new QLabel("Title :", &form));
        auto* ok = new QPushButton("OK", &form);
        form.Body()->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
        // The size set before the first show is taken as the design size. The kept 700x500 is
        // larger on both sides, so the form opens at that size while 400x260 becomes its minimum.
        form.resize(400, 260);
        form.show();
        EXPECT_EQ(form.minimumSize(), QSize(400, 260)) << "the design size";
        EXPECT_EQ(form.size(), kept);
        EXPECT_EQ(form.HeaderTitle(), "Create a new project");
        EXPECT_EQ(form.imgHeader->pixmap().toImage().pixelColor(1, 1), QColor(Qt::darkGreen));
        mlrtest::SaveArtifact(form.grab().toImage(), "form_header");
        // The click goes through accept(), which saves the size once; together with the one load
        // at the first show this makes exactly two calls.
        ok->click();
        EXPECT_EQ(calls, (QStringList{"load winSample", "save winSample 700x500"}));
        // Shown again, the kept size isn't read twice; the close saves again.
        calls.clear();
        form.show();
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible()) << "Esc cancels";
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_EQ(calls, QStringList{"save winSample 700x500"});
    }
    ASSERT_EQ(registered.size(), 2);
    EXPECT_TRUE(registered[1].second) << "unregistered when it goes";
    // The hooks hold references to this test's locals and must go before those do.
    FormHooks() = {};
}

// A kept side at or below the design size (or none kept) leaves that side as designed.
TEST(Form, KeptSizeOnlyGrowsPastTheDesignSize)
{
    // Each side is settled on its own as the larger of kept and designed: 800x150 against 400x260
    // keeps the width of 800 and falls back to the height of 260. The last row's default QSize is
    // invalid, with both sides at -1, and so loses on both.
    const struct {
        QSize kept;
        QSize shown;
    } cases[] = {
        {{800, 150}, {800, 260}}, // the height below the design height
        {{300, 600}, {400, 600}},
        {{400, 260}, {400, 260}}, // equal to the design size
        {{0, 0}, {400, 260}},     // none kept, or the settings reset
        {{}, {400, 260}},         // no settings at all
    };
    for (const auto& c : cases) {
        FormHooks().sizeLoad = [&](const QString&) { return c.kept; };
        TMlrForm form(nullptr, "winSized");
        form.resize(400, 260);
        form.show();
        EXPECT_EQ(form.size(), c.shown) << c.kept.width() << "x" << c.kept.height();
        form.reject();
    }
    FormHooks() = {};
}

TEST(Form, CanCloseHoldsEscCloseAndDone)
{
    // Three ways out are tried while the flag is false: the Esc key, close() and done(), the last
    // even with an accepting result. The same form then closes once the flag is true, so the
    // refusal came from CanClose alone.
    RefusingForm form;
    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.close());
    form.done(QDialog::Accepted);
    EXPECT_TRUE(form.isVisible());
    form.allow = true;
    EXPECT_TRUE(form.close());
}

TEST(FileDialog, FiltersIndexExtensionAndFolderRoundTrip)
{
    // The text is a chain of description|mask pairs. A description that already shows its mask
    // isn't given a second one, semicolons between masks become spaces, and *.* turns into Qt's
    // plain *.
    EXPECT_EQ(TMlrFileDialog::QtNameFilters("Manulore project (*.mlr)|*.mlr|Pictures|*.png;*.jpg|All files (*.*)|*.*"),
              (QStringList{"Manulore project (*.mlr)", "Pictures (*.png *.jpg)", "All files (*)"}));
    EXPECT_TRUE(TMlrFileDialog::QtNameFilters("").isEmpty());
    // A description with no mask after it makes no pair and yields no filter.
    EXPECT_TRUE(TMlrFileDialog::QtNameFilters("lonely description").isEmpty());

    QTemporaryDir dir;
    TMlrFileDialog save(TMlrFileDialog::Kind::Save);
    save.Filter = "Manulore project (*.mlr)|*.mlr|Text|*.txt";
    save.FilterIndex = 2;
    save.DefaultExt = "mlr";
    save.InitialDir = dir.path();
    QString seenFilter, seenDir;
    // Stands in for the user. What the dialog was opened with is read first, because the lines
    // below change the filter and the file.
    TMlrFileDialog::Runner() = [&](QFileDialog& d) {
        seenFilter = d.selectedNameFilter();
        seenDir = d.directory().absolutePath();
        EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
        // Moving from the second filter to the first must come back as FilterIndex 1 after
        // Execute.
        d.selectNameFilter(d.nameFilters().first());
        // The name has no extension, so DefaultExt has to complete it to manual.mlr.
        d.selectFile(QDir(dir.path()).filePath("manual"));
        return true;
    };
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(seenFilter, "Text (*.txt)") << "the 1-based index chose the filter";
    EXPECT_EQ(seenDir, QDir(dir.path()).absolutePath());
    EXPECT_EQ(save.FileName, QDir(dir.path()).filePath("manual.mlr")) << "the default extension";
    EXPECT_EQ(save.FilterIndex, 1);

    // A borrower's changes are put back.
    {
        // Takes down the dialog's settings now and puts them back when the scope ends.
        TMlrFileDialogState keep(save);
        save.Filter = "HTML|*.html";
        save.FilterIndex = 1;
        save.DefaultExt = "html";
        save.InitialDir = "/tmp";
    }
    EXPECT_EQ(save.Filter, "Manulore project (*.mlr)|*.mlr|Text|*.txt");
    EXPECT_EQ(save.FilterIndex, 1);
    EXPECT_EQ(save.DefaultExt, "mlr");
    EXPECT_EQ(save.InitialDir, dir.path());

    TMlrFileDialog open(TMlrFileDialog::Kind::Open);
    TMlrFileDialog::Runner() = [](QFileDialog&) { return false; };
    open.FileName = "kept.mlr";
    EXPECT_FALSE(open.Execute());
    EXPECT_EQ(open.FileName, "kept.mlr") << "a cancel changes nothing";
    TMlrFileDialog::Runner() = {};
}

TEST(ColorDialog, CustomColorsComeFromAndGoBackToTheSettingsText)
{
    TMlrColorDialog dialog;
    // The letter picks the slot, not the order of the lines: A is slot 0, B is 1, C is 2. Z lies
    // past P, the last of the sixteen slots.
    dialog.CustomColors = "ColorA=FF0000\nColorC=00FF80\nColorZ=123456\nColorB=nothex\n";
    QString stored;
    dialog.OnClose = [&](TMlrColorDialog& d) { stored = d.CustomColors; };
    // Qt keeps custom colours for the whole application, so they are read and set through static
    // calls rather than on the dialog passed in.
    TMlrColorDialog::Runner() = [](QColorDialog& d) {
        EXPECT_EQ(QColorDialog::customColor(0), QColor(0xFF, 0, 0));
        EXPECT_EQ(QColorDialog::customColor(1), QColor(Qt::white)) << "unreadable: white";
        EXPECT_EQ(QColorDialog::customColor(2), QColor(0, 0xFF, 0x80));
        QColorDialog::setCustomColor(3, QColor(0x12, 0x34, 0x56));
        d.setCurrentColor(QColor(0x20, 0x40, 0x60));
        return true;
    };
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Color, QColor(0x20, 0x40, 0x60));
    const QStringList lines = stored.split('\n');
    // One line for each slot from A to P and no line break after the last, which would make the
    // split give 17 parts.
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[0], "ColorA=FF0000");
    EXPECT_EQ(lines[2], "ColorC=00FF80");
    EXPECT_EQ(lines[3], "ColorD=123456");
    EXPECT_EQ(lines[15], "ColorP=FFFFFF");
    // Closed without OK: the colour stays, the custom colours are still stored.
    stored.clear();
    TMlrColorDialog::Runner() = [](QColorDialog&) { return false; };
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Color, QColor(0x20, 0x40, 0x60));
    EXPECT_FALSE(stored.isEmpty());
    TMlrColorDialog::Runner() = {};
}

TEST(ImageList, IndexesAndTheCopyIntoAnImage)
{
    TMlrImageList list(QSize(16, 16));
    QPixmap big(32, 32);
    big.fill(Qt::blue);
    EXPECT_EQ(list.Add(big), 0);
    EXPECT_EQ(list.Pixmap(0).size(), QSize(16, 16)) << "scaled to the list";
    EXPECT_TRUE(list.Pixmap(1).isNull());
    EXPECT_TRUE(list.Pixmap(-1).isNull());
    QLabel image;
    // With one picture in the list, index 1 equals the count and is already out of range, so the
    // label stays empty.
    ImageListImageToCxImage(&list, 1, &image);
    EXPECT_TRUE(image.pixmap().isNull()) << "not below the count";
    // A missing list or a missing label has to be tolerated; the valid copy after them shows the
    // label still works.
    ImageListImageToCxImage(nullptr, 0, &image);
    ImageListImageToCxImage(&list, 0, nullptr);
    ImageListImageToCxImage(&list, 0, &image);
    EXPECT_EQ(image.pixmap().toImage().pixelColor(3, 3), QColor(Qt::blue));
}
