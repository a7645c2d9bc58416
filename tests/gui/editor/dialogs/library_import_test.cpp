// The library import dialog and the keyword association dialog on the sample project
// through the real server library: rows from drops and the file dialog, the import read
// back with sqlite3 and md5sum, relative paths, a file gone before OK; ticked topics
// written for a keyword; the commands and drops that open them; a picture of each.
#include "DialogsWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "gui/editor/dialogs/TMlrTreeCopyView.h"
#include "gui/editor/dialogs/TwinKeywordAssociation.h"
#include "gui/editor/dialogs/TwinLibraryImport.h"
#include "gui/editor/dialogs/TwinLibraryItem.h"
#include "gui/shell/editorframe/TfrmTopicEditor.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/shell/MlrShellMessages.h"
#include "gui/shell/TMlrAction.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/trees/TMlrContentTrees.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace dialogstest;

namespace {

// Runs aStep on the modal dialog of that class once its loop has started (waits for it up
// to a few seconds: commands may let events run before they show it).
template <class T> void WhenShown(const std::function<void(T&)>& aStep, int aTries = 500)
{
    // The timer is set before the command that opens the dialog and fires inside that dialog's own
    // event loop, since the command doesn't return until the dialog closes. The step is captured
    // by value because this function has long returned by then. The step itself must close the
    // dialog, or the command would never come back.
    QTimer::singleShot(10, [aStep, aTries] {
        // The cast gives null both when no modal window is open and when one of another class is,
        // so either case leads to another try. 500 tries 10 ms apart make about 5 seconds.
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w && aTries > 0)
            return WhenShown<T>(aStep, aTries - 1);
        ASSERT_NE(w, nullptr);
        aStep(*w);
    });
}

// Adds to the dialogs fixture the installed import window, helpers that write input files below
// the temporary folder, and a way to read the saved project while it is closed.
class LibraryImport : public DialogsTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the import window is installed into the world it
        // sets up; TearDown goes the opposite way.
        DialogsTest::SetUp();
        InstallLibraryImportWindow();
    }
    void TearDown() override
    {
        FreeLibraryImportWindow();
        // The runner is shared by the whole program. It is emptied here because the tests' runners
        // refer to local variables that no longer exist once the test body has ended.
        mlr::forms::TMlrFileDialog::Runner() = {};
        DialogsTest::TearDown();
    }
    // Different colours give different bytes, so a mix-up of two stored pictures shows in their
    // checksums.
    QString WritePng(const QString& aRelative, QColor aColour = QColor(0x3D, 0x7E, 0xC6))
    {
        QImage image(48, 32, QImage::Format_RGB32);
        image.fill(aColour);
        QPainter p(&image);
        p.drawEllipse(8, 4, 20, 20);
        p.end();
        const QString path = QDir(dir.path()).filePath(aRelative);
        // Creates the subfolders named in the relative path, because saving a file doesn't make
        // them.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The format is named explicitly, so even a file called PHOTO.JPG holds PNG data. EXPECT
        // is used because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // The bytes needn't match the extension: a few letters are enough for a movie or an archive in
    // these tests.
    QString WriteFile(const QString& aRelative, const QByteArray& aBytes)
    {
        const QString path = QDir(dir.path()).filePath(aRelative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aBytes);
        return path;
    }
    // Checksum of the content the project holds for an item, to be compared with that of the
    // source file.
    QString StoredMd5(const QString& anId) { return Md5(StoredContentFile(anId)); }
    // Turns the rows into short lines of name, kind and source number, such as "sea Picture 1".
    // Source 1 is a file included in the project, 2 a linked one.
    QStringList Kinds(const TwinLibraryImportModel& aModel)
    {
        QStringList out;
        for (const TMlrLibraryImportRow& r : aModel.Rows)
            out << QStringLiteral("%1 %2 %3").arg(r.Name, TwinLibraryImportModel::KindText(r.ImportAs)).arg(r.Source);
        return out;
    }
    // Selects through the selection model, so several rows can be chosen without moving the
    // current cell. The Rows flag extends the index in column 0 to the whole row.
    void Select(TwinLibraryImport& w, const QList<int>& aRows)
    {
        w.grdItems->clearSelection();
        for (int r : aRows)
            w.grdItems->selectionModel()->select(w.grdItems->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Saves, then reads the project with sqlite3 while it is closed.
    void SaveAndRead(const std::function<void()>& aRead)
    {
        // If saving fails, the helper returns here and the reading step doesn't run, so the old
        // file contents aren't compared.
        ASSERT_TRUE(world->w->Save());
        Reopen(aRead);
    }
};

TEST_F(LibraryImport, RowsComeFromSupportedFilesAndTheirEditorsFollowTheKind)
{
    const QString png = WritePng("drop/sea.png");
    const QString mp4 = WriteFile("drop/intro.mp4", "movie");
    const QString zip = WriteFile("drop/archive.zip", "PK");
    TwinLibraryImport w(winMain);
    // Runs the preparation for showing directly; the window itself needn't appear on screen.
    w.FormShow();
    EXPECT_EQ(w.windowTitle(), "Library item import");
    EXPECT_TRUE(w.grdItems->isColumnHidden(TwinLibraryImport::colFilePath));
    EXPECT_TRUE(w.grdItems->isColumnHidden(TwinLibraryImport::colInitialKind));
    // Five paths give two rows. The archive, the folder and the missing file are passed over
    // without a word because at least one file was accepted.
    w.DropFiles({png, mp4, zip, QDir(dir.path()).filePath("drop"), QDir(dir.path()).filePath("drop/gone.png")});
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(Kinds(w.model), (QStringList{"sea Picture 1", "intro Movie 1"}));
    ASSERT_EQ(w.grdItems->rowCount(), 2);
    EXPECT_EQ(w.grdItems->item(1, TwinLibraryImport::colImportAs)->text(), "Movie");
    EXPECT_EQ(w.grdItems->item(0, TwinLibraryImport::colSource)->text(), "Include file in project");
    EXPECT_EQ(w.grdItems->item(0, TwinLibraryImport::colFilePath)->text(), png);

    // With nothing accepted the user is told, and the rows already there stay.
    w.DropFiles({zip});
    EXPECT_EQ(messages, QStringList{"No files were added. Please make sure that those file types are supported."});
    EXPECT_EQ(w.model.Rows.size(), 2u);

    // The commands need a selection.
    w.grdItems->clearSelection();
    EXPECT_FALSE(w.actnRemoveItems->isEnabled());
    EXPECT_FALSE(w.actnToggleIncludedExternal->isEnabled());
    Select(w, {0, 1});
    EXPECT_TRUE(w.actnTogglePictureImageMap->isEnabled());
    // Both rows are selected, so both go from included (1) to linked (2).
    w.ToggleIncludedExternalExecute();
    EXPECT_EQ(Kinds(w.model), (QStringList{"sea Picture 2", "intro Movie 2"}));
    // An image map is always included: the choice, the "Source" editor and the toggle keep it so.
    w.TogglePictureImageMapExecute();
    // Turning the picture into an image map also sets its source back from 2 to 1. The movie is
    // selected too but has no such counterpart and stays as it is.
    EXPECT_EQ(Kinds(w.model), (QStringList{"sea Image Map 1", "intro Movie 2"}));
    EXPECT_EQ(TwinLibraryImportModel::SourceChoices(likImageMap), QList<int>{lisEmbedded});
    // Linking the image map is refused both here and in the toggle that follows, so row 0 keeps 1
    // while the movie goes from 2 back to 1.
    w.model.SetSource(0, lisExternalFile);
    w.ToggleIncludedExternalExecute();
    EXPECT_EQ(Kinds(w.model), (QStringList{"sea Image Map 1", "intro Movie 1"}));
    EXPECT_EQ(w.grdItems->item(0, TwinLibraryImport::colImportAs)->text(), "Image Map");

    // Pairs the kind first found for a file with the kinds it may be imported as; only a picture
    // has a second one.
    struct Case {
        int initial;
        QList<int> kinds;
    };
    for (const Case& c : {Case{likPicture, {likPicture, likImageMap}}, Case{likMovie, {likMovie}}, Case{likDocument, {likDocument}}})
        EXPECT_EQ(TwinLibraryImportModel::ImportAsChoices(c.initial), c.kinds) << c.initial;
    for (int kind : {likPicture, likMovie, likDocument})
        EXPECT_EQ(TwinLibraryImportModel::SourceChoices(kind), (QList<int>{lisEmbedded, lisExternalFile})) << kind;

    // The editor of "Import As" offers what the file's kind allows.
    w.grdItems->setCurrentCell(0, TwinLibraryImport::colImportAs);
    // Opening the editor creates a combo box as a child of the grid, which is how the next line
    // finds it.
    w.grdItems->editItem(w.grdItems->item(0, TwinLibraryImport::colImportAs));
    auto* box = w.grdItems->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), "Picture");
    EXPECT_EQ(box->itemText(1), "Image Map");
    EXPECT_EQ(box->currentText(), "Image Map");
    // ... and the one of "Source" only inclusion for an image map.
    w.grdItems->setCurrentCell(0, TwinLibraryImport::colSource);
    // Moving to another cell closes the editor, but the old combo box is only marked for later
    // deletion. Sending those events now removes it; otherwise findChild could return the previous
    // editor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.grdItems->editItem(w.grdItems->item(0, TwinLibraryImport::colSource));
    box = w.grdItems->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0), "Include file in project");
    w.grdItems->setCurrentCell(1, TwinLibraryImport::colSource);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.grdItems->editItem(w.grdItems->item(1, TwinLibraryImport::colSource));
    box = w.grdItems->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 2) << "a movie may be linked";
    w.grdItems->setCurrentCell(1, TwinLibraryImport::colName);
    // Clears away the last editor as well, so that none is open when the row is removed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();

    // Removing asks first.
    Select(w, {1});
    // The fixture answers questions with this value. With No the row must stay, with Yes it goes.
    answer = mrNo;
    messages.clear();
    w.RemoveItemsExecute();
    EXPECT_EQ(messages, QStringList{"Delete record?"});
    EXPECT_EQ(w.model.Rows.size(), 2u);
    answer = mrYes;
    w.RemoveItemsExecute();
    EXPECT_EQ(Kinds(w.model), QStringList{"sea Image Map 1"});
}

TEST_F(LibraryImport, AddFilesBorrowsTheOpenDialogAndPutsItBack)
{
    const QString zip = WriteFile("archive.zip", "PK");
    const QString doc = WriteFile("Read me.txt", "text");
    // The dialog object is shared with the rest of the program. It gets settings unlike those the
    // import uses, so a missing restore would be noticed.
    modGeneral->OpenDialog.Filter = "Manulore project (*.mlr)|*.mlr";
    modGeneral->OpenDialog.FilterIndex = 1;
    modGeneral->OpenDialog.AllowMultiSelect = false;
    TwinLibraryImport w(winMain);
    w.FormShow();
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QString chosen = zip;
    // Captures by reference: the runner reports the filters and mode it saw, and picks whatever
    // file the test has put in chosen before each run.
    mlr::forms::TMlrFileDialog::Runner() = [&](QFileDialog& d) {
        filters = d.nameFilters();
        mode = d.fileMode();
        d.selectFile(chosen);
        return true;
    };
    w.AddFilesExecute();
    // This mode lets the user pick several files, although the shared dialog was set to a single
    // one.
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    // The four filters are compared by their first words only, which leaves the lists of
    // extensions free to grow.
    ASSERT_EQ(filters.size(), 4);
    EXPECT_TRUE(filters[0].startsWith("All Files")) << filters.join(';').toStdString();
    EXPECT_TRUE(filters[1].startsWith("All documents"));
    EXPECT_TRUE(filters[2].startsWith("All images"));
    EXPECT_TRUE(filters[3].startsWith("All movie formats"));
    // "All Files" lets the user pick an archive, so the check for supported types has to be made
    // after the dialog too.
    EXPECT_EQ(messages, QStringList{"No files were added. Please make sure that those file types are supported."});
    EXPECT_EQ(modGeneral->OpenDialog.Filter, "Manulore project (*.mlr)|*.mlr");
    EXPECT_FALSE(modGeneral->OpenDialog.AllowMultiSelect);
    messages.clear();
    chosen = doc;
    w.AddFilesExecute();
    EXPECT_TRUE(messages.isEmpty());
    // The name loses its extension, and a new row starts out as included.
    EXPECT_EQ(Kinds(w.model), QStringList{"Read me Document 1"});
    // Cancelled: nothing said, nothing added.
    mlr::forms::TMlrFileDialog::Runner() = [](QFileDialog&) { return false; };
    w.AddFilesExecute();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(w.model.Rows.size(), 1u);
}

// Takes five files through the whole import: an upper-case extension, a caption already in use, an
// image map, a text with mixed line ends and a linked movie.
TEST_F(LibraryImport, ImportMakesOneItemPerRowUnderTheFolder)
{
    const QString photo = WritePng("in/PHOTO.JPG", QColor(0xC0, 0x40, 0x20));
    const QString logo = WritePng("in/Logo.png");
    const QString map = WritePng("in/harbour.png", QColor(0x20, 0x90, 0x40));
    // Mixed line ends and a two-byte UTF-8 character would change if the file were read or written
    // as text, and the checksum below would then differ.
    const QString notes = WriteFile("in/notes.txt", "Release notes\r\n\xC3\xA9\n");
    const QString clip = WriteFile("in/clip.MP4", "movie bytes");
    // The sample must already have an item called Logo, or the new one would not need the changed
    // caption Logo1.
    ASSERT_FALSE(MlrLibraryItems->GetItemByCaption("Logo").isEmpty());
    const QString folder = MlrLibraryItems->GetItemByCaption("Images");
    ASSERT_FALSE(folder.isEmpty());

    // Held by pointer so that the window can be destroyed before the project is closed for
    // reading.
    auto owned = std::make_unique<TwinLibraryImport>(winMain);
    TwinLibraryImport& w = *owned;
    w.SetFilesToImport({photo, logo, map, notes, clip});
    w.FormShow();
    EXPECT_EQ(w.cmbParentFolder->itemText(0), "Library items");
    // The first entry stands for the top of the library and carries the project item's id. It
    // stays in front and takes no part in the sorting, so the loop below starts at 1.
    EXPECT_EQ(w.cmbParentFolder->itemData(0).toString(), MlrLibraryItems->GetProjectItem());
    QStringList folders;
    for (int i = 1; i < w.cmbParentFolder->count(); ++i)
        folders << w.cmbParentFolder->itemText(i);
    QStringList sorted = folders;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(folders, sorted);
    EXPECT_TRUE(folders.contains("Images"));
    // Found by id rather than by caption, as captions need not be unique among the entries.
    w.cmbParentFolder->setCurrentIndex(w.cmbParentFolder->findData(folder));
    ASSERT_EQ(w.model.Rows.size(), 5u);
    // The rows are changed in the model directly, so ShowRows has to bring the grid in line
    // afterwards.
    w.model.SetImportAs(2, likImageMap);
    w.model.SetSource(4, lisExternalFile);
    w.ShowRows();
    // The import lets messages through: a timer sees the window while it works.
    bool seen = false;
    // No event loop runs between here and done(), so the timer can fire only if the import itself
    // processes events. The flag proves that it did, and the checks inside see the window in the
    // middle of its work, locked against a second start.
    QTimer::singleShot(0, [&] {
        seen = true;
        EXPECT_FALSE(w.btnOk->isEnabled());
        EXPECT_FALSE(w.btnCancel->isEnabled());
        EXPECT_FALSE(w.pnlLayout->isEnabled());
        EXPECT_TRUE(w.pbImport->isVisibleTo(&w));
        EXPECT_EQ(w.pbImport->maximum(), 5);
    });
    w.done(QDialog::Accepted);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    // One id per row, in row order, which the comparisons by index below depend on.
    const QStringList ids = w.LastImportedIds();
    ASSERT_EQ(ids.size(), 5);
    EXPECT_FALSE(w.pbImport->isVisibleTo(&w));
    EXPECT_TRUE(w.btnOk->isEnabled());
    EXPECT_TRUE(w.pnlLayout->isEnabled());
    // Moved last under the folder, in row order.
    owned.reset();
    // The window was destroyed just before, so nothing of it refers to the project while that is
    // closed and opened again.
    SaveAndRead([&] {
        // Joining the ids with quote, comma, quote completes the quoted list for the query. SQLite
        // sorts text by byte value, so the captions with capitals, Logo1 and PHOTO, come before
        // clip.
        const QString rows = Sql(QStringLiteral("select caption, kind, source, extension, urlfile from libraryitems where idparent='%1' "
                                                "and idlibraryitems in ('%2') order by caption")
                                     .arg(folder, ids.join("','")));
        // The columns are caption, kind, source, extension and path. The taken caption Logo got a
        // number, JPG and MP4 were stored in lower case, and only the linked movie has a path.
        EXPECT_EQ(rows, QStringLiteral("Logo1|1|1|png|\nPHOTO|1|1|jpg|\nclip|2|2|mp4|%1\nharbour|9|1|png|\nnotes|3|1|txt|").arg(clip));
        // Rows 0 to 3 are included, so their stored bytes must equal the source files. Row 4 is
        // linked and has no content in the project at all.
        for (int i : {0, 1, 2, 3})
            EXPECT_EQ(StoredMd5(ids[i]), Md5(QStringList{photo, logo, map, notes}[i])) << i;
        EXPECT_EQ(Sql(QStringLiteral("select count(*) from libraryitemscontent where idlibraryitems='%1'").arg(ids[4])), "0");
    });
}

TEST_F(LibraryImport, LinkedPathsAreRelativeOnlyWhenAskedForASavedProject)
{
    // The expected relative path img/a.png holds only if the project file lies directly in the
    // temporary folder.
    ASSERT_EQ(QFileInfo(file).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    const QString a = WritePng("img/a.png");
    QStringList ids;
    // The same file is imported twice, with the box ticked and unticked. Each new window starts
    // unticked, so the choice isn't carried over.
    for (bool relative : {true, false}) {
        TwinLibraryImport w(winMain);
        w.SetFilesToImport({a});
        w.FormShow();
        EXPECT_TRUE(w.cbRelativePaths->isEnabled());
        EXPECT_FALSE(w.cbRelativePaths->isChecked());
        w.cbRelativePaths->setChecked(relative);
        w.model.SetSource(0, lisExternalFile);
        w.done(QDialog::Accepted);
        ASSERT_EQ(w.LastImportedIds().size(), 1);
        ids << w.LastImportedIds().first();
    }
    // A project never saved has no folder to be relative to.
    MlrProjects->SetProjectNeverSaved(true);
    {
        TwinLibraryImport w(winMain);
        w.SetFilesToImport({a});
        w.FormShow();
        EXPECT_FALSE(w.cbRelativePaths->isEnabled());
        EXPECT_FALSE(w.cbRelativePaths->isChecked());
        // Sets the option past the disabled box. The import must still store the full path, so the
        // check can't rest on the box alone.
        w.model.RelativePaths = true;
        w.model.SetSource(0, lisExternalFile);
        w.done(QDialog::Accepted);
        ASSERT_EQ(w.LastImportedIds().size(), 1);
        ids << w.LastImportedIds().first();
    }
    // Put back before the project is saved, since it does have a file to be written to.
    MlrProjects->SetProjectNeverSaved(false);
    SaveAndRead([&] {
        // Only the first import asked for a relative path in a saved project. The second didn't
        // ask, and the third had no project folder at that time; both keep the full path.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Sql(QStringLiteral("select urlfile from libraryitems where idlibraryitems='%1'").arg(ids[i])), i == 0 ? "img/a.png" : a)
                << i;
    });
}

// The rows are made while the files exist, and two of them become unusable before OK. The others
// must still be imported.
TEST_F(LibraryImport, AFileGoneBeforeOkIsLeftOutAndNamed)
{
    const QString a = WritePng("gone/a.png");
    const QString b = WritePng("gone/b.png");
    const QString c = WriteFile("gone/c.txt", "text");
    const QString d = WritePng("gone/d.png");
    auto owned = std::make_unique<TwinLibraryImport>(winMain);
    TwinLibraryImport& w = *owned;
    w.SetFilesToImport({a, b, c, d});
    w.FormShow();
    w.model.SetSource(3, lisExternalFile);
    ASSERT_TRUE(QFile::remove(b));
    // A folder where the linked file was.
    ASSERT_TRUE(QFile::remove(d));
    // The path exists again but is a folder, so a mere test for existence would let it through as
    // a linked file.
    ASSERT_TRUE(QDir().mkpath(d));
    w.done(QDialog::Accepted);
    // Both paths appear in a single message, in row order, rather than one message per file.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Some files couldn't be imported: %1, %2").arg(b, d)});
    const QStringList ids = w.LastImportedIds();
    // The list has ids only for items really made, without gaps: index 1 is c, which was the third
    // row.
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(MlrLibraryItems->GetItemCaption(ids[0]), "a");
    EXPECT_EQ(MlrLibraryItems->GetItemCaption(ids[1]), "c");
    owned.reset();
    SaveAndRead([&] {
        EXPECT_EQ(Sql(QStringLiteral("select caption from libraryitems where idlibraryitems in ('%1') order by caption").arg(ids.join("','"))),
                  "a\nc");
        // The failed rows must leave no half-made items behind in the library.
        EXPECT_EQ(Sql("select count(*) from libraryitems where caption in ('b', 'd')"), "0");
        EXPECT_EQ(StoredMd5(ids[0]), Md5(a));
    });
}

TEST_F(LibraryImport, CreateFolderSelectsTheNewFolder)
{
    // Creating a folder opens the library item window, so it has to be installed first. The guard
    // removes it on every way out of the test, after the import window declared below it is gone.
    InstallLibraryItemWindow(winMain);
    const auto free = qScopeGuard([] { FreeLibraryItemWindow(); });
    TwinLibraryImport w(winMain);
    w.FormShow();
    const int count = w.cmbParentFolder->count();
    // Has to be arranged before the command, which blocks until the folder window is closed.
    WhenShown<TwinLibraryItem>([](TwinLibraryItem& item) {
        item.edItemName->setText("Imported pictures");
        item.done(QDialog::Accepted);
    });
    w.CreateFolderExecute();
    EXPECT_EQ(w.cmbParentFolder->count(), count + 1);
    EXPECT_EQ(w.cmbParentFolder->currentText(), "Imported pictures");
    // The model's parent follows the new selection, so files imported now would land in the new
    // folder.
    EXPECT_EQ(w.model.ParentId(), MlrLibraryItems->GetItemByCaption("Imported pictures"));
    EXPECT_EQ(MlrLibraryItems->GetItemKind(w.model.ParentId()), likFolder);
}

TEST_F(LibraryImport, TheCommandTheLibraryDropAndTheEditorDropOpenIt)
{
    const QString a = WritePng("wired/a.png");
    const QString b = WritePng("wired/b.png", Qt::red);
    // Without a list nothing is shown.
    {
        TwinLibraryImport none(winMain);
        EXPECT_EQ(none.ShowImportForFiles(static_cast<const QStringList*>(nullptr)), 0);
        EXPECT_FALSE(none.isVisible());
    }
    // The library command opens it empty.
    WhenShown<TwinLibraryImport>([](TwinLibraryImport& d) {
        EXPECT_EQ(d.grdItems->rowCount(), 0);
        d.reject();
    });
    // Brings the commands' enabled state up to date; triggering a disabled action does nothing,
    // and the step above would wait in vain.
    modGeneral->UpdateActions();
    QAction* command = modGeneral->FindAction("actnLibraryImport");
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    // Files dropped on the library tree.
    WhenShown<TwinLibraryImport>([](TwinLibraryImport& d) {
        EXPECT_EQ(d.grdItems->rowCount(), 2);
        d.accept();
    });
    // The message carries no data of its own. The dropped paths wait in the trees' list, which the
    // handler empties again, as the check after the flush shows.
    winMain->Trees()->FDroppedFileList = QStringList{a, b};
    // Qt owns a posted event and deletes it after delivery, so it must be made with new. It is
    // handled in the flush, where the dialog opens and the step accepts it.
    QCoreApplication::postEvent(winMain, new mlr::TMlrMessageEvent(CM_LibraryFilesDropped, 0, 0));
    world->w->Flush();
    EXPECT_TRUE(winMain->Trees()->FDroppedFileList.isEmpty());
    EXPECT_FALSE(MlrLibraryItems->GetItemByCaption("a").isEmpty());
    EXPECT_FALSE(MlrLibraryItems->GetItemByCaption("b").isEmpty());
    // On the topic editor: the new items go in at the caret, in row order.
    world->Select(Topic("Glossary"));
    ASSERT_NE(world->frame, nullptr);
    WhenShown<TwinLibraryImport>([](TwinLibraryImport& d) { d.accept(); });
    EXPECT_TRUE(world->frame->DropFiles({a, b}));
    // The tree drop has already made items a and b from the same files, so these come out as a1
    // and b1.
    const QString a1 = MlrLibraryItems->GetItemByCaption("a1");
    const QString b1 = MlrLibraryItems->GetItemByCaption("b1");
    ASSERT_FALSE(a1.isEmpty());
    ASSERT_FALSE(b1.isEmpty());
    QStringList pictures;
    mlr::richtext::RichItems items = world->frame->rvTopicContent->Items();
    // Only items with a name count here; an inserted picture carries its library id as the name.
    for (int i = 0; i < items.Count(); ++i)
        if (!items.Item(i).name.isEmpty())
            pictures << items.Item(i).name;
    // The two ids must stand next to each other in the joined list. That proves the row order,
    // whatever other pictures the topic has.
    EXPECT_TRUE(pictures.join(' ').contains(a1 + ' ' + b1)) << pictures.join(' ').toStdString();
}

// ---------------------------------------------------------------- keyword association

class KeywordAssociation : public LibraryImport {
protected:
    // Compares the caption returned with the one asked for, so a keyword whose caption was altered
    // would be noticed at once.
    QString NewKeyword(const QString& aCaption)
    {
        const QString id = MlrKeywords->CreateKeyword();
        EXPECT_EQ(MlrKeywords->SetKeywordCaption(id, aCaption), aCaption);
        return id;
    }
    // Reads the project file with sqlite3, so it shows the saved state and belongs inside
    // SaveAndRead.
    QString Links(const QString& aKeyword)
    {
        return Sql(QStringLiteral("select idtopic from topics_keywords where idkeyword='%1' order by idtopic").arg(aKeyword));
    }
    // Puts ids into the same shape as the output of Links, sorted and one per line, so the two can
    // be compared as text. It sorts its own copy, and the caller's list keeps its order.
    static QString Sorted(QStringList aIds)
    {
        aIds.sort();
        return aIds.join('\n');
    }
    // Toggles a topic with the keyboard. The topic must have the focus first, because the key acts
    // on the focused node.
    void Space(TwinKeywordAssociation& w, const QString& aTopic)
    {
        ASSERT_TRUE(w.tvTopicLink->FocusId(aTopic));
        QTest::keyClick(w.tvTopicLink, Qt::Key_Space);
    }
    void ClickImage(TwinKeywordAssociation& w, const QString& aTopic)
    {
        const QModelIndex i = w.tvTopicLink->IndexOfId(aTopic);
        ASSERT_TRUE(i.isValid());
        // Scrolling opens collapsed parents and brings the row into view; a row outside the
        // viewport couldn't be hit by the click.
        w.tvTopicLink->scrollTo(i);
        const QRect cell = w.tvTopicLink->visualRect(i);
        // Clicks 6 pixels in from the row's left edge, on the tick image rather than on the
        // caption.
        QTest::mouseClick(w.tvTopicLink->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 6, cell.center().y()));
    }
};

TEST_F(KeywordAssociation, TickedTopicsAreWrittenOnOk)
{
    const QString keyword = NewKeyword("Shipping");
    const QString t1 = Topic("Glossary"), t2 = Topic("Company files"), t3 = Topic("Installing on Windows");
    auto owned = std::make_unique<TwinKeywordAssociation>(winMain);
    TwinKeywordAssociation& w = *owned;
    w.Prepare(keyword);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Manage keyword association");
    EXPECT_EQ(w.HeaderTitle(), "Manage keyword and topic association");
    EXPECT_EQ(w.HeaderSubtitle(), "Check each topic which should be associated with the selected keyword.");
    EXPECT_EQ(w.lblStats->text(), "Keyword \"Shipping\" is associated with 0 topics.");
    // The only fixed position in the tree: the project node is the first row at the top level.
    const QModelIndex project = w.tvTopicLink->Model().index(0, 0);
    EXPECT_EQ(w.tvTopicLink->IdOf(project), ProjectTopicId);
    EXPECT_EQ(w.NodeImage(project), TwinKeywordAssociation::imgProject);
    EXPECT_EQ(w.NodeImage(w.tvTopicLink->IndexOfId(t1)), TwinKeywordAssociation::imgNotAssociated);
    EXPECT_EQ(w.tvTopicLink->selectionMode(), QAbstractItemView::ExtendedSelection);

    // Ticks by keyboard and by mouse in turn, so both ways must lead to the same count.
    Space(w, t1);
    ClickImage(w, t2);
    Space(w, t3);
    EXPECT_EQ(w.lblStats->text(), "Keyword \"Shipping\" is associated with 3 topics.");
    EXPECT_EQ(w.NodeImage(w.tvTopicLink->IndexOfId(t2)), TwinKeywordAssociation::imgAssociated);
    // The project node changes nothing; a topic out and in again counts once.
    Space(w, ProjectTopicId);
    EXPECT_EQ(w.model.Count(), 3);
    EXPECT_EQ(w.NodeImage(project), TwinKeywordAssociation::imgProject);
    // The mouse ticked this topic and the key takes it out, 3 to 2; the next click puts it back, 2
    // to 3.
    Space(w, t2);
    EXPECT_EQ(w.model.Count(), 2);
    ClickImage(w, t2);
    EXPECT_EQ(w.model.Count(), 3);
    EXPECT_TRUE(MlrTopicsKeywords->GetTopicsAssociatedWithKeyword(keyword).isEmpty()) << "nothing before OK";
    Shot(w, "dialogs-keyword-association");
    w.done(QDialog::Accepted);
    owned.reset();
    // The window has been destroyed by now. The links are compared as sorted sets, so the order of
    // ticking doesn't matter.
    SaveAndRead([&] { EXPECT_EQ(Links(keyword), Sorted({t1, t2, t3})); });
}

TEST_F(KeywordAssociation, CancelAndAnUnchangedOkLeaveTheProjectAsItWas)
{
    // A keyword of the sample with topics.
    QString keyword;
    // Takes the first keyword with at least two topics, so that there are existing links to lose
    // and the statistics text is in the plural.
    for (const TMlrKeywordsInfo& k : MlrKeywords->GetKeywordList(false))
        if (MlrTopicsKeywords->GetTopicsAssociatedWithKeyword(k.Id).size() >= 2) {
            keyword = k.Id;
            break;
        }
    ASSERT_FALSE(keyword.isEmpty());
    const QString before = Sorted(MlrTopicsKeywords->GetTopicsAssociatedWithKeyword(keyword));
    // The later checks for an unmodified project would mean nothing if it were already modified
    // here.
    ASSERT_FALSE(MlrProjects->GetProjectModified());
    {
        TwinKeywordAssociation w(winMain);
        w.Prepare(keyword);
        w.show();
        // The joined ids have one line break fewer than there are ids, so the number of topics is
        // the count of breaks plus 1.
        EXPECT_EQ(w.lblStats->text(), QStringLiteral("Keyword \"%1\" is associated with %2 topics.")
                                          .arg(MlrKeywords->GetKeywordCaption(keyword))
                                          .arg(before.count('\n') + 1));
        Space(w, Topic("Glossary"));
        Space(w, MlrTopicsKeywords->GetTopicsAssociatedWithKeyword(keyword).first());
        // Escape rejects the dialog, so the toggles made above must not reach the project.
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_EQ(w.result(), QDialog::Rejected);
    }
    EXPECT_EQ(Sorted(MlrTopicsKeywords->GetTopicsAssociatedWithKeyword(keyword)), before);
    EXPECT_FALSE(MlrProjects->GetProjectModified());
    {
        TwinKeywordAssociation w(winMain);
        w.Prepare(keyword);
        w.show();
        // OK without a change must not write the links again, as that alone would mark the project
        // as modified.
        w.done(QDialog::Accepted);
    }
    EXPECT_EQ(Sorted(MlrTopicsKeywords->GetTopicsAssociatedWithKeyword(keyword)), before);
    EXPECT_FALSE(MlrProjects->GetProjectModified());
}

TEST_F(KeywordAssociation, TypingFindsATopicUnderACollapsedChapter)
{
    const QString keyword = NewKeyword("Search");
    TwinKeywordAssociation w(winMain);
    w.Prepare(keyword);
    w.show();
    // Hides the topic inside its closed chapter, so the search has to look at nodes that aren't
    // visible.
    w.tvTopicLink->collapseAll();
    w.tvTopicLink->setCurrentIndex(w.tvTopicLink->Model().index(0, 0));
    // The text contains a space, the key that toggles a node when pressed by itself, and the words
    // are incomplete: the start of the caption has to be enough, in any case of letters.
    QTest::keyClicks(w.tvTopicLink, "silent inst");
    const QString topic = Topic("Silent installation for administrators");
    EXPECT_EQ(w.tvTopicLink->FocusedId(), topic);
    // Finding the topic must also open its chapter, or the focus would be on a row nobody can see.
    EXPECT_TRUE(w.tvTopicLink->isExpanded(w.tvTopicLink->IndexOfId(topic).parent()));
}

TEST_F(KeywordAssociation, TheKeywordCommandOpensIt)
{
    const QString keyword = NewKeyword("Opened");
    const QString topic = Topic("Glossary");
    // The topic's id is captured by value, and the step is set up first because
    // ShowKeywordAssociation returns only once the dialog is closed.
    WhenShown<TwinKeywordAssociation>([topic](TwinKeywordAssociation& d) {
        d.ToggleNode(d.tvTopicLink->IndexOfId(topic));
        d.accept();
    });
    ASSERT_TRUE(modGeneral->ContentDialogs());
    // The result is true because the dialog was accepted; the link can then be read straight from
    // the project without saving.
    EXPECT_TRUE(modGeneral->ContentDialogs()->ShowKeywordAssociation(keyword));
    EXPECT_EQ(MlrTopicsKeywords->GetTopicsAssociatedWithKeyword(keyword), QStringList{topic});
}

TEST_F(LibraryImport, Screenshot)
{
    TwinLibraryImport w(winMain);
    // Covers the kinds in one picture: two images, a movie and a document. One image then becomes
    // an image map and the movie a link, so both sources show as well.
    w.SetFilesToImport({WritePng("shot/Harbour front.png"), WritePng("shot/Harbour map.png"), WriteFile("shot/Ledger tour.mp4", "m"),
                        WriteFile("shot/Release notes.txt", "t")});
    w.show();
    w.model.SetImportAs(1, likImageMap);
    w.model.SetSource(2, lisExternalFile);
    w.ShowRows();
    // A selected row makes the picture show the row commands enabled; the second picture is of a
    // window without rows.
    Select(w, {1});
    Shot(w, "dialogs-library-import");
    TwinLibraryImport empty(winMain);
    empty.show();
    Shot(empty, "dialogs-library-import-empty");
}

} // namespace
