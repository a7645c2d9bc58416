// The library item dialog on the sample project through the real server library: a
// picture included from a PNG file and saved (sqlite3 and md5sum read the project), the
// external page, movie sizes, a conversion cancelled, an export, the messages of OK, drops
// and a picture of each page.
#include "DialogsWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "gui/editor/dialogs/TwinEditorPopup.h"
#include "gui/editor/dialogs/TwinImageMap.h"
#include "gui/editor/dialogs/TwinLibraryItem.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/platform/vectorview/TMlrImageMapView.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/trees/TMlrContentTrees.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QDir>
#include <memory>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <functional>

using namespace dialogstest;

namespace {

// Fixture that drives the dialog as a user would, without showing it in most tests. A test
// prepares the dialog with PrepareInsert or PrepareEdit, sets fields and pages, confirms through
// Ok, then looks at the library, the dialog or the saved project. The inherited answer is the
// reply given to the next question, and messages collects the texts put to the user, so tests
// clear messages before a step whose texts they compare.
class LibraryItem : public DialogsTest {
protected:
    void TearDown() override
    {
        // Runner() is shared by all file dialogs, and several tests install lambdas that capture
        // their locals by reference. Emptying it here keeps a later test from calling into
        // variables that are gone.
        mlr::forms::TMlrFileDialog::Runner() = {};
        DialogsTest::TearDown();
    }
    QString Folder(const char* aCaption)
    {
        const QString id = MlrLibraryItems->GetItemByCaption(QString::fromUtf8(aCaption));
        // EXPECT is used because the ASSERT macros return without a value and can't stand in a
        // function that returns a QString. A wrong caption therefore fails here, but the test goes
        // on with an empty id.
        EXPECT_FALSE(id.isEmpty()) << aCaption;
        return id;
    }
    QString WritePng(const QString& aName)
    {
        QImage image(64, 40, QImage::Format_RGB32);
        image.fill(QColor(0xF0, 0xF4, 0xFA));
        QPainter p(&image);
        p.fillRect(6, 6, 30, 20, QColor(0x3D, 0x7E, 0xC6));
        p.drawEllipse(40, 10, 18, 18);
        // The painter has to finish with the image before it is saved.
        p.end();
        const QString path = QDir(dir.path()).filePath(aName);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    QString WriteText(const QString& aName, const QByteArray& aBytes)
    {
        const QString path = QDir(dir.path()).filePath(aName);
        QFile f(path);
        // Opened without QIODevice::Text, so line ends reach the disk exactly as given. The file
        // is closed, and its buffer flushed, when f goes out of scope.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aBytes);
        return path;
    }
    // The file dialogs answer with this file.
    void Choose(const QString& aFile)
    {
        // The file name is captured by value because the runner is called after Choose has
        // returned. Returning true stands for the user accepting the file dialog.
        mlr::forms::TMlrFileDialog::Runner() = [aFile](QFileDialog& d) {
            d.selectFile(aFile);
            return true;
        };
    }
    bool Ok(TwinLibraryItem& w)
    {
        // Calls done() directly, the way a click on OK ends a dialog. result() of a new QDialog is
        // Rejected, so a refused OK shows as a result that has not changed; use this on a dialog
        // that has not been accepted before.
        w.done(QDialog::Accepted);
        return w.result() == QDialog::Accepted;
    }
    QString Row(const QString& anId)
    {
        // The column order fixes the expected strings of the tests: values are joined with bars,
        // and an empty urlfile leaves a bar at the end.
        return Sql(QStringLiteral("select caption, kind, source, extension, urlfile from libraryitems where idlibraryitems='%1'").arg(anId));
    }
};

// Takes one item through both ways of supplying a picture. First the PNG is included and its
// stored copy must have the same MD5 as the file; then the item is switched to a path on disk,
// which changes its source and extension but keeps its caption and kind.
TEST_F(LibraryItem, PictureFromAPngIsStoredWholeThenLinkedFromDisk)
{
    const QString png = WritePng(QStringLiteral("Sunset photo.png"));
    // Declared outside the block because the row checks and the second dialog need the id after
    // the first dialog is destroyed.
    QString id;
    {
        TwinLibraryItem w;
        w.PrepareInsert(likPicture, Folder("Images"));
        EXPECT_EQ(w.windowTitle(), "Insert an item into the library...");
        EXPECT_EQ(w.imgIncludedPreview->text(), "(No file included)");
        EXPECT_FALSE(w.actnIncludedRemoveFile->isEnabled());
        QStringList filters;
        mlr::forms::TMlrFileDialog::Runner() = [&](QFileDialog& d) {
            filters = d.nameFilters();
            d.selectFile(png);
            return true;
        };
        // The open dialog's settings belong to modGeneral and are shared with other commands. A
        // project filter is planted here to prove that including a file puts the former filter
        // back.
        modGeneral->OpenDialog.Filter = "Manulore project (*.mlr)|*.mlr";
        modGeneral->OpenDialog.FilterIndex = 1;
        w.IncludeFileExecute();
        EXPECT_EQ(filters.size(), 8);
        EXPECT_TRUE(filters.value(0).startsWith("All images")) << filters.join(';').toStdString();
        EXPECT_EQ(modGeneral->OpenDialog.Filter, "Manulore project (*.mlr)|*.mlr");
        EXPECT_EQ(w.edItemName->text(), "Sunset photo");
        // Replacing asks first; No keeps the file.
        answer = mrNo;
        // Emptied so that a filter found afterwards could only come from a second run of the file
        // dialog.
        filters.clear();
        w.IncludeFileExecute();
        EXPECT_EQ(messages, QStringList{"Replace existing included file ? This action can't be undone."});
        EXPECT_TRUE(filters.isEmpty()) << "no file dialog after No";
        messages.clear();
        answer = mrOk;
        EXPECT_EQ(w.actnIncludedIncludeFile->text(), "Replace file...");
        EXPECT_TRUE(w.actnIncludedExportFile->isEnabled());
        // isVisible() works here although the dialog was never shown, because a QAction keeps its
        // own visible flag. A child widget would report false until its window is shown.
        EXPECT_TRUE(w.actnIncludedConvertToImgMap->isVisible());
        EXPECT_FALSE(w.imgIncludedPreview->pixmap().isNull());
        ASSERT_TRUE(Ok(w)) << messages.join('\n').toStdString();
        id = w.LibraryItemId();
        ASSERT_FALSE(id.isEmpty());
        EXPECT_EQ(MlrLibraryItems->GetItemParent(id), Folder("Images"));
    }
    ASSERT_TRUE(world->w->Save());
    Reopen([&] {
        // Kind 1, source 1, extension png and no urlfile, hence the bar at the end.
        EXPECT_EQ(Row(id), "Sunset photo|1|1|png|");
        EXPECT_EQ(Md5(StoredContentFile(id)), Md5(png));
    });
    {
        TwinLibraryItem w;
        ASSERT_TRUE(w.PrepareEdit(id));
        EXPECT_EQ(w.windowTitle(), "Edit library item Sunset photo");
        EXPECT_EQ(w.CurrentPage(), lipIncluded);
        EXPECT_EQ(w.actnIncludedIncludeFile->text(), "Replace file...");
        EXPECT_FALSE(w.imgIncludedPreview->pixmap().isNull());
        // The page that is current at OK decides the source: the same item was stored with source
        // 1 from the included page and gets 2 from the external page. The extension follows too,
        // from png to the jpeg of the typed path, though no such file is needed on disk.
        w.ShowPage(lipExternal);
        w.edExternalPath->setText("/srv/pictures/sunset.jpeg");
        ASSERT_TRUE(Ok(w)) << messages.join('\n').toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    }
    ASSERT_TRUE(world->w->Save());
    Reopen([&] { EXPECT_EQ(Row(id), "Sunset photo|1|2|jpeg|/srv/pictures/sunset.jpeg"); });
}

// Zero is a valid width, while a negative number, an empty field and a number with a unit are
// refused with the same message. Only the accepted case goes on to save and read the project.
TEST_F(LibraryItem, MovieSizesAcceptZeroAndRefuseNegativeOrEmpty)
{
    struct Case {
        const char* width;
        bool saved;
    };
    for (const Case& c : {Case{"0", true}, Case{"-1", false}, Case{"", false}, Case{"12px", false}}) {
        SCOPED_TRACE(c.width);
        messages.clear();
        // Held by pointer so that the dialog can be destroyed before the project is saved and
        // reopened, while a refused case just drops it at the end of the pass.
        auto owned = std::make_unique<TwinLibraryItem>();
        TwinLibraryItem& w = *owned;
        w.PrepareInsert(likMovie, Folder("Product"));
        // isVisibleTo asks whether the panel would show if the dialog did. isVisible() would be
        // false here since the dialog is never shown.
        EXPECT_TRUE(w.pnlMovieProperties->isVisibleTo(&w));
        EXPECT_EQ(w.edMoviePropWidth->text(), "320");
        EXPECT_EQ(w.edMoviePropHeight->text(), "200");
        // The length of the width text gives each case its own name: "0" makes Clip 1, "-1" Clip
        // 2, the empty text Clip 0 and "12px" Clip 4. No case can then fail over a name already
        // used.
        w.edItemName->setText(QStringLiteral("Clip %1").arg(QString::fromLatin1(c.width).size()));
        w.ShowPage(lipUrl);
        w.edURL->setText("https://example.com/media/intro.mp4");
        w.edMoviePropWidth->setText(QString::fromLatin1(c.width));
        EXPECT_EQ(Ok(w), c.saved);
        if (!c.saved) {
            EXPECT_EQ(messages, QStringList{"Invalid field. Please enter a valid item width."});
            continue;
        }
        const QString id = w.LibraryItemId();
        owned.reset();
        ASSERT_TRUE(world->w->Save());
        Reopen([&] {
            // Kind 2 with source 3, the source stored for an item confirmed on the URL page. The
            // extension mp4 is taken from the end of the address.
            EXPECT_EQ(Sql(QStringLiteral("select kind, source, extension, urllink from libraryitems where idlibraryitems='%1'").arg(id)),
                      "2|3|mp4|https://example.com/media/intro.mp4");
            // Ordering by key makes the two rows come out in a fixed order. The height was not
            // touched and keeps its default of 200; the width is stored as 0 rather than left out.
            EXPECT_EQ(Sql(QStringLiteral("select key, value from libraryitemsmeta where idlibraryitem='%1' order by key").arg(id)),
                      "height|200\nwidth|0");
        });
    }
}

// The conversion takes effect when the question is answered, not at OK. Rejecting the dialog
// afterwards does not bring the picture back, which is why the question says that it cannot be
// undone.
TEST_F(LibraryItem, ConvertingToAnImageMapStaysAfterCancel)
{
    const QString logo = MlrLibraryItems->GetItemByCaption("Logo");
    auto owned = std::make_unique<TwinLibraryItem>();
    TwinLibraryItem& w = *owned;
    ASSERT_TRUE(w.PrepareEdit(logo));
    // With No the kind must stay as it was; the same call is then repeated with Yes.
    answer = mrNo;
    w.ConvertToImageMapExecute();
    EXPECT_EQ(w.LibraryItemKind(), likPicture);
    answer = mrYes;
    w.ConvertToImageMapExecute();
    EXPECT_EQ(messages.last(), "Convert the currently included picture to an image map ? This action cannot be undone.");
    EXPECT_EQ(w.LibraryItemKind(), likImageMap);
    EXPECT_EQ(w.CurrentPage(), lipImageMap);
    // Rows of the page list are compared directly with page values, so the list must keep the
    // order of TMlrLibraryItemPage.
    EXPECT_EQ(w.galCustomizeItem->currentRow(), lipImageMap);
    EXPECT_TRUE(w.imgImageMap->HasPicture());
    w.done(QDialog::Rejected);
    owned.reset();
    ASSERT_TRUE(world->w->Save());
    Reopen([&] { EXPECT_EQ(Sql(QStringLiteral("select kind from libraryitems where idlibraryitems='%1'").arg(logo)), "9"); });
}

TEST_F(LibraryItem, ExportingAStoredDocumentWritesTheSameBytes)
{
    // Mixes a CRLF, a lone LF and a two-byte UTF-8 character, so that a translation of line ends
    // or a change of encoding on the way in or out would alter the bytes.
    const QByteArray text = "Release notes\r\nLine two \xC3\xA9\n";
    const QString source = WriteText(QStringLiteral("notes.txt"), text);
    TwinLibraryItem w;
    w.PrepareInsert(likDocument, Folder("Product"));
    EXPECT_FALSE(w.actnIncludedConvertToImgMap->isVisible());
    Choose(source);
    w.IncludeFileExecute();
    ASSERT_TRUE(Ok(w)) << messages.join('\n').toStdString();
    const QString id = w.LibraryItemId();
    ASSERT_TRUE(world->w->Save());
    // With the source gone, the export can't succeed by copying the file it was included from.
    QFile::remove(source);
    // What the export reads is the stored content of the saved project.
    Reopen([] {});

    ASSERT_TRUE(w.PrepareEdit(id));
    // The target is chosen without an extension. The bytes are later read from "exported.txt", so
    // the export has to add the item's own extension.
    const QString target = QDir(dir.path()).filePath("exported");
    QString filter, defaultName;
    mlr::forms::TMlrFileDialog::Runner() = [&](QFileDialog& d) {
        filter = d.nameFilters().join(';');
        // Read before selectFile, which replaces the name that the export proposed.
        defaultName = d.selectedFiles().value(0);
        d.selectFile(target);
        return true;
    };
    // The save dialog is shared like the open dialog. Its project extension must neither end up on
    // the exported file nor be lost afterwards.
    modGeneral->SaveDialog.DefaultExt = "mlr";
    w.ExportFileExecute();
    EXPECT_EQ(modGeneral->SaveDialog.DefaultExt, "mlr");
    EXPECT_TRUE(filter.contains("txt file")) << filter.toStdString();
    EXPECT_TRUE(QFileInfo(defaultName).completeBaseName() == "notes") << defaultName.toStdString();
    EXPECT_EQ(mlrtest::ReadFile(target + ".txt"), text);
}

// Every refused OK must show exactly one message, leave the dialog unaccepted and create no item.
// The table covers empty and used names first, then missing content for the pages of several
// kinds.
TEST_F(LibraryItem, OkMessagesKeepTheDialogOpen)
{
    const QString png = WritePng(QStringLiteral("shot.png"));
    struct Case {
        const char* name;
        int kind;
        TMlrLibraryItemPage page;
        bool withFile;
        const char* message;
        const char* nameAfter;
    };
    // A blank name is left as typed, while a used one is corrected in the field: "Logo " collides
    // with the project's "Logo" and becomes "Logo1". The cases after these two have valid names,
    // so that the check of the content is reached.
    const Case cases[] = {
        {"  ", likPicture, lipIncluded, true, "Empty name. Please enter a valid library item name.", "  "},
        {"Logo ", likPicture, lipIncluded, true,
         "Invalid name. The library item name entered was invalid or already used and has been corrected from \"Logo \" to "
         "\"Logo1\". Please check the library item name.",
         "Logo1"},
        {"Shot", likPicture, lipIncluded, false,
         "No file have been included or the included file doesn't exist on disk. Please include a valid file.", "Shot"},
        {"Shot", likPicture, lipExternal, false, "Empty field. Please enter a valid file path to include at generation time.", "Shot"},
        {"Shot", likPicture, lipUrl, false, "Empty field. Please enter a valid URL to display at viewing time.", "Shot"},
        {"Shot", likDocument, lipIncluded, false,
         "No file have been included or the included file doesn't exist on disk. Please include a valid file.", "Shot"},
        {"Value", likVariable, lipVariable, false, "A variable's value can't be empty. Please specify a value for the variable.", "Value"},
        {"Code", likHtmlCode, lipHtml, false, "The HTML code value can't be empty. Please specify an HTML code.", "Code"},
        {"Map", likImageMap, lipImageMap, false,
         "No file have been included or the included file doesn't exist on disk. Please include a valid file.", "Map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        messages.clear();
        // A new dialog for each case, so that no name, page or included file carries over from the
        // one before.
        TwinLibraryItem w;
        w.PrepareInsert(c.kind, Folder("Images"));
        w.ShowPage(c.page);
        if (c.withFile) {
            Choose(png);
            w.IncludeFileExecute();
        }
        // Set after the file is included, because including a file names the item after it, here
        // "shot".
        w.edItemName->setText(QString::fromUtf8(c.name));
        EXPECT_FALSE(Ok(w));
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(w.edItemName->text(), QString::fromUtf8(c.nameAfter));
        EXPECT_TRUE(w.LibraryItemId().isEmpty());
    }
    // After the correction a second OK saves under the corrected name.
    messages.clear();
    TwinLibraryItem w;
    w.PrepareInsert(likPicture, Folder("Images"));
    Choose(png);
    w.IncludeFileExecute();
    w.edItemName->setText("Logo ");
    // The first OK writes the corrected name into the field but still refuses, so the user gets to
    // see it. The second finds "Logo1" free and saves.
    EXPECT_FALSE(Ok(w));
    EXPECT_TRUE(Ok(w));
    EXPECT_EQ(MlrLibraryItems->GetItemCaption(w.LibraryItemId()), "Logo1");
}

// The check for used names has to leave out the item being edited; otherwise an OK without changes
// would turn "Logo" into "Logo1". The captions cover several kinds, a folder among them.
TEST_F(LibraryItem, EditingWithoutRenamingNeverCallsItsOwnNameUsed)
{
    for (const char* caption : {"Logo", "ProductName", "Support box", "Images", "Main window map", "Getting started video"}) {
        SCOPED_TRACE(caption);
        messages.clear();
        TwinLibraryItem w;
        ASSERT_TRUE(w.PrepareEdit(MlrLibraryItems->GetItemByCaption(caption)));
        EXPECT_EQ(w.edItemName->text(), caption);
        EXPECT_TRUE(Ok(w));
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    }
    TwinLibraryItem w;
    // For this caption EditLibraryItem must return mrCancel without opening the dialog. Nothing is
    // queued here to answer a modal dialog, so the test would wait if one opened.
    EXPECT_EQ(w.EditLibraryItem(MlrLibraryItems->GetItemByCaption("Project Title")), mrCancel);
    EXPECT_FALSE(w.isVisible());
}

// The extension has to match as a whole and without regard to case: clip.MP4 passes for a movie,
// x.p fails for a picture, and in my.png/file the dot belongs to the folder. The preview and the
// map are separate targets, and the map refuses a picture file while the item is a plain picture.
TEST_F(LibraryItem, DropsAreAcceptedByTheExactPattern)
{
    const QString photo = WritePng(QStringLiteral("PHOTO.PNG"));
    struct Case {
        int kind;
        bool onMap;
        const char* file;
        bool accepted;
    };
    const Case cases[] = {
        {likPicture, false, "PHOTO.PNG", true},  {likPicture, false, "a.txt", false}, {likPicture, false, "x.p", false},
        {likPicture, false, "x", false},         {likPicture, false, "my.png/file", false},
        {likDocument, false, "a.txt", true},     {likDocument, false, "PHOTO.PNG", false},
        {likImageMap, true, "PHOTO.PNG", true},  {likImageMap, true, "a.txt", false},
        {likMovie, false, "clip.MP4", true},     {likPicture, true, "PHOTO.PNG", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.onMap ? " on the map" : " on the preview") + " kind " + std::to_string(c.kind));
        TwinLibraryItem w;
        w.PrepareInsert(c.kind, Folder("Images"));
        QMimeData mime;
        // Apart from PHOTO.PNG these files are never written. The drag is judged by its path
        // alone, before any content is read.
        mime.setUrls({QUrl::fromLocalFile(QDir(dir.path()).filePath(QString::fromUtf8(c.file)))});
        // The map is a scrolling view, so drag events reach its viewport rather than the view
        // itself.
        QWidget* target = c.onMap ? w.imgImageMap->viewport() : static_cast<QWidget*>(w.imgIncludedPreview);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
    }
    // The drop includes the file and names the item.
    TwinLibraryItem w;
    w.PrepareInsert(likPicture, Folder("Images"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(photo)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The drag enter has to come first, since Qt delivers a drop to the widget that accepted the
    // drag.
    QCoreApplication::sendEvent(w.imgIncludedPreview, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.imgIncludedPreview, &drop);
    EXPECT_EQ(w.edItemName->text(), "PHOTO");
    EXPECT_FALSE(w.imgIncludedPreview->pixmap().isNull());
    EXPECT_TRUE(Ok(w));
}

TEST_F(LibraryItem, ExtensionIsTakenAfterTheLastSeparator)
{
    const std::pair<const char*, const char*> cases[] = {
        {"docs/my.dir/file", ""},     {"C:\\pics\\a.b\\c", ""}, {"http://host.com/a/b.GIF", "GIF"},
        {"http://host.com", "com"},   {"logo.png", "png"},      {"archive.tar.gz", "gz"},
        {"", ""},                     {"name.", ""},
    };
    for (const auto& [path, ext] : cases)
        EXPECT_EQ(TwinLibraryItemModel::FileExtension(QString::fromUtf8(path)), QString::fromUtf8(ext)) << path;
}

TEST_F(LibraryItem, EachPageShown)
{
    const QString png = WritePng(QStringLiteral("Preview.png"));
    struct Shot {
        int kind;
        const char* item;
        const char* name;
    };
    // Entries with a caption open that item of the sample project for editing; those with nullptr
    // show the dialog as it looks for a new item of the kind.
    const Shot shots[] = {
        {likPicture, "Logo", "library-item-picture"},
        {likMovie, "Getting started video", "library-item-movie-url"},
        {likVariable, "ProductName", "library-item-variable"},
        {likHtmlCode, "Support box", "library-item-html"},
        {likFolder, "Images", "library-item-folder"},
        {likImageMap, "Main window map", "library-item-image-map"},
        {likSnippet, nullptr, "library-item-snippet"},
        {likDocument, nullptr, "library-item-document"},
        {likPicture, nullptr, "library-item-new-picture"},
        {likImageMap, nullptr, "library-item-new-image-map"},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        TwinLibraryItem w;
        if (s.item)
            ASSERT_TRUE(w.PrepareEdit(MlrLibraryItems->GetItemByCaption(s.item)));
        else
            w.PrepareInsert(s.kind, Folder("Images"));
        EXPECT_EQ(w.LibraryItemKind(), s.kind);
        w.resize(760, 560);
        w.show();
        // Lets the pending layout and paint events run before the window is grabbed.
        QCoreApplication::processEvents();
        // The row number is cast to a page, so this also fails if the order of the list and of the
        // enum drift apart. Pages that don't belong to the kind must be hidden, not removed, or
        // the numbers would shift.
        for (int i = 0; i < w.galCustomizeItem->count(); ++i)
            EXPECT_EQ(!w.galCustomizeItem->item(i)->isHidden(), TwinLibraryItemModel::PagesOfKind(s.kind).contains(TMlrLibraryItemPage(i)));
        EXPECT_FALSE(mlrtest::SaveArtifact(w.grab().toImage(), QString::fromLatin1(s.name)).isEmpty());
        w.done(QDialog::Rejected);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

} // namespace

namespace {

TEST_F(LibraryItem, HtmlCodeIsColouredByTheHighlightingService)
{
    TwinLibraryItem w;
    ASSERT_TRUE(w.PrepareEdit(MlrLibraryItems->GetItemByCaption("Support box")));
    const QTextBlock first = w.edHtmlCodeValue->document()->firstBlock();
    ASSERT_TRUE(first.text().startsWith("<div")) << first.text().toStdString();
    QSet<QRgb> colours;
    // The colours are read from the layout's extra formats, where a syntax highlighter puts them,
    // and not from the character formats of the document. Ranges without a foreground are skipped,
    // and the set keeps one entry per colour.
    for (const QTextLayout::FormatRange& r : first.layout()->formats())
        if (r.format.hasProperty(QTextFormat::ForegroundBrush))
            colours.insert(r.format.foreground().color().rgb());
    // The tag and the attribute value are written in different colours.
    EXPECT_GE(colours.size(), 2);
}

} // namespace

namespace {

// The one dialog the loader made, answered once it is shown.
void WhenShown(const std::function<void(TwinLibraryItem&)>& anAnswer)
{
    // Has to be called before the command that opens the dialog. That command blocks in the
    // dialog's own event loop, and the zero timer fires inside it. The answer is copied because
    // this function returns first, and a failing ASSERT leaves the lambda, not the test.
    QTimer::singleShot(0, [anAnswer] {
        ASSERT_NE(winLibraryItem, nullptr);
        ASSERT_TRUE(winLibraryItem->isVisible());
        anAnswer(*winLibraryItem);
    });
}

// Goes the whole way from the tree selection through the menu action to the saved item, first
// adding a variable and then editing it, with both commands using the dialog that winLibraryItem
// points to.
TEST_F(LibraryItem, LibraryCommandsOpenTheOneDialog)
{
    ASSERT_NE(winLibraryItem, nullptr);
    auto* trees = world->w->trees;
    const QString product = Folder("Product");
    // The folder selected in the tree becomes the parent of the item that the add command creates.
    trees->tvLibrary->setCurrentIndex(trees->Model(TMlrContentTree::Library)->IndexOfId(product));
    ASSERT_EQ(winMain->CurrentIdLibraryItem(), product);
    // Brings the actions up to date with the new selection; trigger() does nothing on a disabled
    // action.
    modGeneral->UpdateActions();
    WhenShown([](TwinLibraryItem& w) {
        EXPECT_EQ(w.CurrentPage(), lipVariable);
        w.edItemName->setText("Edition");
        w.edVariableValue->setText("Professional");
        w.btnOk->click();
    });
    // Returns after the queued answer has clicked OK, so the item can be looked up on the next
    // line.
    modGeneral->FindAction("actnLibraryAddVariable")->trigger();
    const QString made = MlrLibraryItems->GetItemByCaption("Edition");
    ASSERT_FALSE(made.isEmpty());
    EXPECT_EQ(MlrLibraryItems->GetItemParent(made), product);
    EXPECT_EQ(MlrLibraryItems->GetItemContentAsText(made), "Professional");
    EXPECT_EQ(winMain->CurrentIdLibraryItem(), made) << "the library tree follows the saved item";

    // Edit: the value changes, the dialog's title names the item.
    modGeneral->UpdateActions();
    WhenShown([](TwinLibraryItem& w) {
        EXPECT_EQ(w.windowTitle(), "Edit library item Edition");
        w.edVariableValue->setText("Enterprise");
        w.btnOk->click();
    });
    // Listening starts after the variable was added, so the list holds what the edit causes and
    // nothing from the insert.
    QStringList invalidated;
    auto events = mlr::di::GlobalContainer().Resolve<IMlrCliServiceEvents>();
    const auto listening = events->OnLibraryItemCacheInvalidationNeeded().Subscribe([&](QStringList ids) { invalidated += ids; });
    modGeneral->FindAction("actnLibraryEdit")->trigger();
    EXPECT_EQ(MlrLibraryItems->GetItemContentAsText(made), "Enterprise");
    // The table's own rules invalidate as they post; the dialog's word comes last.
    ASSERT_FALSE(invalidated.isEmpty());
    EXPECT_EQ(invalidated.last(), made);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

} // namespace

namespace {

// The modal window of that class once it is shown, answered there.
template <class W>
void WhenModal(const std::function<void(W&)>& anAnswer)
{
    // Queued before the modal window opens, for the same reason as in WhenShown, but the window is
    // looked up when the timer fires. If another class of window is on top, the cast gives null
    // and the ASSERT reports it.
    QTimer::singleShot(0, [anAnswer] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        anAnswer(*w);
    });
}

TEST_F(LibraryItem, ImageMapShapesAreUpdatedInTheEditor)
{
    TwinLibraryItem w;
    ASSERT_TRUE(w.PrepareEdit(MlrLibraryItems->GetItemByCaption("Main window map")));
    EXPECT_EQ(w.imgImageMap->ShapeCount(), 4);
    EXPECT_TRUE(w.actnImgMapUpdate->isEnabled());
    bool hadPicture = false;
    int hadShapes = 0;
    // Capturing by reference is fine here, as the lambda runs inside ImageMapUpdateExecute, while
    // these locals still exist.
    WhenModal<TwinImageMap>([&](TwinImageMap& editor) {
        hadPicture = editor.imgEditor->HasPicture();
        hadShapes = editor.imgEditor->ShapeCount();
        // A rectangle at 10,10 of size 20 by 20 has its centre at 10 + 20 / 2 = 20 on both axes
        // and a radius of 20 / 2 = 10, which is the "C|20|20|10" expected at the end of the map
        // data. The empty last text leaves the bar at the end.
        editor.imgEditor->AddShape({mlr::vectorview::TMlrShapeKind::Ellipse, QRect(10, 10, 20, 20), {}, "Help", ""});
        editor.btnOk->click();
    });
    w.ImageMapUpdateExecute();
    EXPECT_TRUE(hadPicture);
    EXPECT_EQ(hadShapes, 4);
    EXPECT_EQ(w.imgImageMap->ShapeCount(), 5);
    EXPECT_TRUE(w.ImageMapData().endsWith("|C|20|20|10|Help|")) << w.ImageMapData().toStdString();
    // Cancel in the editor changes nothing.
    const QString before = w.ImageMapData();
    WhenModal<TwinImageMap>([](TwinImageMap& editor) {
        // All shapes are cleared before Cancel, so the unchanged data afterwards proves that the
        // editor works on its own copy.
        editor.imgEditor->ClearShapes();
        editor.btnCancel->click();
    });
    w.ImageMapUpdateExecute();
    EXPECT_EQ(w.ImageMapData(), before);
    EXPECT_TRUE(Ok(w));
    // OK stores the shapes under the key "imagemap" of the item's meta values, in the same text
    // form that ImageMapData returns.
    EXPECT_EQ(MlrLibraryItemsMeta->GetItemMetaStringValue(w.LibraryItemId(), "imagemap", {}), before);
}

// Follows a snippet from the popup editor to the read-only view in the dialog, into the library
// and back into a second dialog, where clearing must empty the view and disable the clear action
// again.
TEST_F(LibraryItem, SnippetIsEditedInTheContentEditorAndCleared)
{
    TwinLibraryItem w;
    w.PrepareInsert(likSnippet, Folder("Product"));
    EXPECT_FALSE(w.actnSnippetClear->isEnabled());
    WhenModal<TwinEditorPopup>([](TwinEditorPopup& popup) {
        EXPECT_TRUE(popup.SnippetMode());
        QTest::keyClicks(popup.rvEditor, "Shared warning text");
        popup.btnOk->click();
    });
    w.SnippetUpdateExecute();
    EXPECT_TRUE(w.rvSnippet->document()->toPlainText().contains("Shared warning text"));
    EXPECT_TRUE(w.actnSnippetClear->isEnabled());
    w.edItemName->setText("Warning");
    ASSERT_TRUE(Ok(w)) << messages.join('\n').toStdString();
    const QString id = w.LibraryItemId();
    EXPECT_EQ(MlrLibraryItems->GetItemExtension(id), "rvf");
    EXPECT_EQ(MlrLibraryItems->GetItemSource(id), lisEmbedded);

    // A second dialog reads the snippet back from the library. The project has not been saved in
    // between, so unsaved content must be readable too.
    TwinLibraryItem again;
    ASSERT_TRUE(again.PrepareEdit(id));
    EXPECT_TRUE(again.rvSnippet->document()->toPlainText().contains("Shared warning text"));
    EXPECT_TRUE(again.rvSnippet->isReadOnly());
    again.SnippetClearExecute();
    EXPECT_TRUE(again.rvSnippet->document()->toPlainText().isEmpty());
    EXPECT_FALSE(again.actnSnippetClear->isEnabled());
}

// Removing the file empties the included page, but the item can still be saved from another page.
// OK judges the current page alone: the included page refuses for lack of a file, the URL page
// accepts.
TEST_F(LibraryItem, RemovedFileGoesWhenAnotherPageIsConfirmed)
{
    const QString logo = MlrLibraryItems->GetItemByCaption("Logo");
    TwinLibraryItem w;
    ASSERT_TRUE(w.PrepareEdit(logo));
    answer = mrNo;
    w.RemoveFileExecute();
    EXPECT_TRUE(w.actnIncludedRemoveFile->isEnabled());
    answer = mrYes;
    w.RemoveFileExecute();
    EXPECT_EQ(messages.last(), "Remove existing included file ? This action can't be undone.");
    EXPECT_EQ(w.imgIncludedPreview->text(), "(No file included)");
    EXPECT_FALSE(w.actnIncludedExportFile->isEnabled());
    EXPECT_EQ(w.actnIncludedIncludeFile->text(), "Include file...");
    messages.clear();
    // The Include page refuses a picture without a file.
    EXPECT_FALSE(Ok(w));
    EXPECT_EQ(messages, QStringList{"No file have been included or the included file doesn't exist on disk. Please include a valid file."});
    w.ShowPage(lipUrl);
    w.edURL->setText("https://example.com/logo.svg");
    EXPECT_TRUE(Ok(w));
    const TMlrLibraryItemContent content = MlrLibraryItems->GetItemContent(logo);
    // The content is still there as an entry but holds no bytes, so the old picture does not stay
    // behind an item that now points to a URL.
    EXPECT_TRUE(content.HasContent() && content.Content.isEmpty());
    EXPECT_EQ(MlrLibraryItems->GetItemExtension(logo), "svg");
    EXPECT_EQ(MlrLibraryItems->GetItemSource(logo), lisUrl);
}

} // namespace

namespace {

TEST_F(LibraryItem, FailedSaveKeepsTheDialogAndItsItemForTheNextOk)
{
    // The pending contents' folder is a file for a while: writing the content fails.
    const QString lib = QDir(mlr::GetSessionTempFolder(QStringLiteral("lib"))).absolutePath();
    ASSERT_TRUE(QDir().rename(lib, lib + ".away"));
    {
        // Opening for writing creates an empty file under the folder's name. The inner block
        // closes it before the dialog tries to save.
        QFile blocker(lib);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // No text is typed. An empty snippet passes the checks of OK, as the second try shows, so the
    // first can fail only when the content is written.
    TwinLibraryItem w;
    w.PrepareInsert(likSnippet, Folder("Product"));
    w.edItemName->setText("Half saved");
    EXPECT_FALSE(Ok(w));
    ASSERT_EQ(messages.size(), 1);
    // Unlike a refused check, a failed write comes after the item was created. The dialog must
    // keep that id, or the next OK would insert a second item.
    const QString made = w.LibraryItemId();
    EXPECT_FALSE(made.isEmpty()) << "the item made before the failure is the dialog's";
    EXPECT_EQ(MlrLibraryItems->GetItemCaption(made), "Half saved");

    // The file has to go first, since a rename does not replace an existing entry.
    ASSERT_TRUE(QFile::remove(lib));
    ASSERT_TRUE(QDir().rename(lib + ".away", lib));
    messages.clear();
    EXPECT_TRUE(Ok(w)) << messages.join('\n').toStdString();
    EXPECT_EQ(w.LibraryItemId(), made);
    int named = 0;
    // Counts by the start of the caption, so that a duplicate under a corrected name such as "Half
    // saved1" would be found as well.
    for (const TMlrLibraryItemsInfo& i : MlrLibraryItems->GetItemList())
        named += i.Caption.startsWith("Half saved");
    EXPECT_EQ(named, 1);
    EXPECT_EQ(MlrLibraryItems->GetItemExtension(made), "rvf");
}

} // namespace
