// The import window tried as a new user would, headless through QTest, on a project of the
// real server library: a typed path with split, the mode switched and a level unchecked,
// the open dialog's filters, the folder page refreshed and imported, a bad path that keeps
// the window open. Screenshots of both pages go to the test artefacts.
#include "tests/libs/import/ImportWorld.h"
#include "gui/import/TwinImport.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/shell/MlrShellPictures.h"
#include "gui/shell/TMlrImportWaitWindow.h"
#include "gui/shell/TwinWait.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QPixmap>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace importtest;

namespace {

// Fixture that works the import window through mouse clicks and reads the split levels back. The
// form hooks, the file dialog's Runner and the FolderPicker it or its tests set are reached
// through accessors and outlast a single window, so they are set per test and cleared in the
// destructor. The three tests each start their own project and open the window or the import run
// on it.
class ImportWindow : public ImportWorld {
protected:
    // The header picture as the program draws it; the size hooks stay unset.
    ImportWindow() { mlr::forms::FormHooks().largeImage = [](int anIndex) { return MlrShellPicture(anIndex, 32); }; }
    ~ImportWindow() override
    {
        // The lambdas the tests put in Runner and FolderPicker capture test locals by reference,
        // so a later dialog would call into dead variables if they stayed set.
        mlr::forms::FormHooks().largeImage = nullptr;
        mlr::forms::TMlrFileDialog::Runner() = nullptr;
        TwinImport::FolderPicker() = nullptr;
    }
    static void Click(QWidget* aWidget) { QTest::mouseClick(aWidget, Qt::LeftButton); }
    // An item view takes its mouse events on the viewport, and visualItemRect answers in viewport
    // coordinates, so the click must go there and not to the list itself. The row must exist,
    // because item() gives null past the end.
    static void ClickRow(QListWidget* aList, int aRow)
    {
        QTest::mouseClick(aList->viewport(), Qt::LeftButton, {}, aList->visualItemRect(aList->item(aRow)).center());
    }
    // One character for each top-level row, x when fully checked and a dot otherwise. With the
    // first two of nine rows checked the answer is "xx.......".
    static QString Checks(const TwinImport& w)
    {
        QString s;
        for (int r = 0; r < w.tlSplitLevels->topLevelItemCount(); ++r)
            s += w.tlSplitLevels->topLevelItem(r)->checkState(0) == Qt::Checked ? QLatin1Char('x') : QLatin1Char('.');
        return s;
    }
    static int Spin(const TwinImport& w, int aRow)
    {
        // The cast isn't checked at run time: column 1 of the row has to hold a QSpinBox, and the
        // row has to exist.
        return static_cast<QSpinBox*>(w.tlSplitLevels->itemWidget(w.tlSplitLevels->topLevelItem(aRow), 1))->value();
    }
};

// Three windows run one after another on the same project. The first imports the split manual, the
// second the folder, the third fails; the tree and texts are compared once at the end, so anything
// the failed import added would show there too.
TEST_F(ImportWindow, FilePageWithSplitThenFolderPage)
{
    NewProject();
    // Headings of three depths: with two levels checked, the h3 "Detail" has to stay as text
    // inside "Setup", which the last check of this test looks for.
    const QString manual = Fixture(QStringLiteral("docs/manual.html"),
                                   "<html><body><p>Preface text</p><h1>Intro</h1><p>Intro body</p><h2>Setup</h2>"
                                   "<p>Setup body</p><h3>Detail</h3><p>Detail body</p><h1>Use</h1><p>Use body</p></body></html>");
    Fixture(QStringLiteral("folder/notes.txt"), "Notes");
    Fixture(QStringLiteral("folder/sub/part.rtf"), "{\\rtf1 Part text}");
    // A type the folder page is expected to leave out: three files lie under the folder, but the
    // list must show two.
    Fixture(QStringLiteral("folder/paper.pdf"), "%PDF-1.4");

    {
        TwinImport w;
        w.show();
        // The isVisible checks and the simulated clicks below need a window that is really on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(w.CurrentPage(), 0);
        EXPECT_FALSE(w.chkSplit->isEnabled());
        EXPECT_EQ(w.HeaderTitle(), QStringLiteral("Import into a Manulore project"));
        EXPECT_EQ(w.HeaderSubtitle(), QStringLiteral("Specify the files, folders and settings to import into a new or existing project."));
        EXPECT_FALSE(w.imgHeader->pixmap().isNull()) << "picture 61";

        // The open dialog: the eight filters in Qt's form, the first chosen; cancelled, the
        // path stays as it was; either way the dialog's own filter and index come back.
        mlr::forms::TMlrFileDialog& shared = TwinImport::OpenDialog();
        // Values unlike the ones the import window sets for itself, so that a missing restore
        // shows in the two comparisons after each click.
        shared.Filter = QStringLiteral("Manulore project (*.mlr)|*.mlr|All files (*.*)|*.*");
        shared.FilterIndex = 2;
        QStringList filters;
        // Runner stands in for showing the dialog: it gets the finished QFileDialog and its answer
        // counts as the user's, false for cancelled and true for accepted. The filters are copied
        // out because the dialog is only at hand during the call.
        mlr::forms::TMlrFileDialog::Runner() = [&](QFileDialog& d) {
            filters = d.nameFilters();
            EXPECT_EQ(d.selectedNameFilter(), filters.value(0));
            return false;
        };
        Click(w.btnPickFile);
        EXPECT_EQ(shared.Filter, QStringLiteral("Manulore project (*.mlr)|*.mlr|All files (*.*)|*.*"));
        EXPECT_EQ(shared.FilterIndex, 2);
        ASSERT_EQ(filters.size(), 8);
        EXPECT_EQ(filters[0], QStringLiteral("All documents (*.chm *.doc *.docx *.epub *.hlp *.htm *.html *.rtf *.txt)"));
        EXPECT_EQ(filters[6], QStringLiteral("Word document (*.doc *.docx *.rtf)"));
        EXPECT_EQ(filters[7], QStringLiteral("All Files (*)"));
        EXPECT_TRUE(w.edtFile->text().isEmpty());
        // Chosen with another filter: the path comes in, the dialog's filter goes back.
        mlr::forms::TMlrFileDialog::Runner() = [&](QFileDialog& d) {
            // Picks a filter other than the first, so the dialog ends in a state that differs from
            // both its start and the shared index of 2.
            d.selectNameFilter(filters[5]);
            d.selectFile(dir.filePath(QStringLiteral("folder/notes.txt")));
            return true;
        };
        Click(w.btnPickFile);
        EXPECT_EQ(w.edtFile->text(), dir.filePath(QStringLiteral("folder/notes.txt")));
        EXPECT_EQ(shared.FilterIndex, 2);
        EXPECT_EQ(shared.Filter, QStringLiteral("Manulore project (*.mlr)|*.mlr|All files (*.*)|*.*"));
        // Emptied first, because keyClicks types into the text already there.
        w.edtFile->clear();

        // This test writes no file at that path, so the check rests on the typed name's type and
        // not on the file's content.
        QTest::keyClicks(w.edtFile, dir.filePath(QStringLiteral("docs/notes.txt")));
        EXPECT_FALSE(w.chkSplit->isEnabled()) << "no split for text";
        w.edtFile->clear();
        QTest::keyClicks(w.edtFile, manual);
        ASSERT_TRUE(w.chkSplit->isEnabled());
        EXPECT_FALSE(w.pnlSplit->isVisible());
        Click(w.chkSplit);
        EXPECT_TRUE(w.pnlSplit->isVisible());

        // Font size, then back to outline level: caption and values follow.
        Click(w.rbSplitByFontSize);
        EXPECT_EQ(w.tlSplitLevels->headerItem()->text(1), QStringLiteral("Font size"));
        // Rows 0 and 8 are the first and last of the nine levels, so both ends of the font size
        // defaults are checked.
        EXPECT_EQ(Spin(w, 0), 20);
        EXPECT_EQ(Spin(w, 8), 12);
        Click(w.rbSplitByOutlineLevel);
        EXPECT_EQ(w.tlSplitLevels->headerItem()->text(1), QStringLiteral("Outline level"));
        // Outline levels count from 1 and rows from 0, so row 2 holds level 3.
        EXPECT_EQ(Spin(w, 2), 3);

        // Level 5 checked checks the rows above; Level 3 unchecked unchecks those below.
        w.tlSplitLevels->topLevelItem(4)->setCheckState(0, Qt::Checked);
        // Setting row 4 has to carry rows 0 to 3 along, which makes five checked rows.
        EXPECT_EQ(Checks(w), QStringLiteral("xxxxx...."));
        // Clearing row 2 also clears rows 3 and 4 and leaves rows 0 and 1. Both rules together
        // keep the checked levels one unbroken run from the top.
        w.tlSplitLevels->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(Checks(w), QStringLiteral("xx......."));
        // The options carry the checked levels only, two here, not all nine rows.
        EXPECT_EQ(w.Options().SplitLevels.size(), 2u);
        mlrtest::SaveArtifact(w.grab().toImage(), QStringLiteral("import_window_file_page"));

        // A path of a type with no split unchecks the box and hides the panel.
        w.edtFile->setText(dir.filePath(QStringLiteral("folder/notes.txt")));
        EXPECT_FALSE(w.chkSplit->isChecked());
        EXPECT_FALSE(w.pnlSplit->isVisible());
        // Going back to the manual makes the split available again but doesn't check the box,
        // hence the click that follows. The two levels chosen earlier are still in force: the
        // final tree has "Setup" as a node of its own, which a split at the first level alone
        // wouldn't give.
        w.edtFile->setText(manual);
        Click(w.chkSplit);

        // A successful import closes the window by itself with Accepted; the collected messages
        // are printed only when that fails.
        Click(w.btnImport);
        EXPECT_EQ(w.result(), QDialog::Accepted) << Messages().join('\n').toStdString();
        EXPECT_FALSE(w.isVisible());
    }
    {
        TwinImport w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // The gallery's row number isn't the page number: row 2 opens page 1.
        ClickRow(w.galImport, 2);
        ASSERT_EQ(w.CurrentPage(), 1);
        QTest::keyClicks(w.edtFolder, dir.filePath(QStringLiteral("folder")));
        EXPECT_TRUE(w.lnkRefresh->font().underline()) << "a typed path asks for a refresh";
        // Clicked before the refresh, so that the listing which follows goes down into "sub" and
        // finds part.rtf.
        Click(w.chkSubFolders);
        Click(w.lnkRefresh);
        EXPECT_FALSE(w.lnkRefresh->font().underline());
        // notes.txt and sub/part.rtf are listed, paper.pdf isn't. The entries are paths below the
        // chosen folder and begin with a slash.
        ASSERT_EQ(w.lstFiles->count(), 2);
        EXPECT_EQ(w.lstFiles->item(0)->text(), QStringLiteral("/notes.txt"));
        EXPECT_EQ(w.lstFiles->item(1)->text(), QStringLiteral("/sub/part.rtf"));
        Click(w.lnkCheckNone);
        EXPECT_EQ(w.lstFiles->item(1)->checkState(), Qt::Unchecked);
        Click(w.lnkCheckAll);
        EXPECT_EQ(w.lstFiles->item(0)->checkState(), Qt::Checked);
        // Moves the cursor to the end so that the slash is appended. The longer path still names
        // the same folder, yet the list has to go, because an edit of the text alone makes it out
        // of date.
        QTest::keyClick(w.edtFolder, Qt::Key_End);
        QTest::keyClicks(w.edtFolder, QStringLiteral("/"));
        EXPECT_EQ(w.lstFiles->count(), 0) << "typing clears the list";
        // The folder dialog: chosen, the list comes at once.
        TwinImport::FolderPicker() = [&](QWidget*, const QString& aCaption, const QString&) {
            EXPECT_EQ(aCaption, QStringLiteral("Select a folder to import"));
            // The same folder without the added slash, so the two files are expected again, this
            // time with no click on the refresh link.
            return dir.filePath(QStringLiteral("folder"));
        };
        Click(w.btnPickFolder);
        ASSERT_EQ(w.lstFiles->count(), 2);
        mlrtest::SaveArtifact(w.grab().toImage(), QStringLiteral("import_window_folder_page"));
        // No check box was touched since the list was refilled, and both files reach the project,
        // so new entries have to start out checked.
        Click(w.btnImport);
        EXPECT_EQ(w.result(), QDialog::Accepted) << Messages().join('\n').toStdString();
    }
    {
        // A path that doesn't exist: the error, and the window stays open.
        TwinImport w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // A type the importer knows, but no such file in the docs folder, so the failure comes
        // from the missing file.
        QTest::keyClicks(w.edtFile, dir.filePath(QStringLiteral("docs/missing.rtf")));
        Click(w.btnImport);
        EXPECT_TRUE(w.isVisible());
        EXPECT_NE(w.result(), QDialog::Accepted);
        ASSERT_FALSE(Messages().isEmpty());
        // Only the last message is compared, so earlier ones don't disturb the check.
        EXPECT_EQ(Messages().back(),
                  QStringLiteral("Error importing file. No file specified or file doesn't exist. Please specify a valid file to import."));
        // The failed import left the window open, so the test closes it itself before the project
        // is saved.
        w.reject();
    }
    Save();
    // A leading dot marks one level of depth: "Setup" lies under "Intro". The two folder files
    // follow the manual's nodes at the top level.
    EXPECT_EQ(Tree(), QStringLiteral("Intro\n.Setup\nUse\nnotes.txt\npart.rtf"));
    // Slashes part the paragraphs of one topic. "Detail" and its body stand inside "Setup" because
    // the third level was unchecked.
    EXPECT_EQ(Texts(), QStringLiteral("Intro=Intro body\nSetup=Setup body/Detail/Detail body\nUse=Use body\nnotes.txt=Notes\n"
                                      "part.rtf=Part text"));
}

// Leaves the split levels untouched and imports a page made by pandoc. The page also carries the
// title "Guide", which must not become a topic: only the two headings are expected in the tree.
TEST_F(ImportWindow, SplitImportWithTheWindowsDefaultsSplitsAtLevelOne)
{
    // pandoc is an outside program, so the test is skipped and not failed on a machine without it.
    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    if (pandoc.isEmpty())
        GTEST_SKIP() << "pandoc missing";
    NewProject();
    const QString markdown = Fixture(QStringLiteral("guide.md"), "# First steps\n\nStart here.\n\n# Going further\n\nMore.\n");
    const QString html = dir.filePath(QStringLiteral("guide.html"));
    const auto r = mlrtest::RunProgram(pandoc, {QStringLiteral("-s"), QStringLiteral("--metadata=title:Guide"),
                                                QStringLiteral("-o"), html, markdown});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    {
        TwinImport w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::keyClicks(w.edtFile, html);
        Click(w.chkSplit);
        // Only the first level is checked when nobody has touched the rows.
        EXPECT_EQ(Checks(w), QStringLiteral("x........"));
        mlrtest::SaveArtifact(w.grab().toImage(), QStringLiteral("import_window_split_defaults"));
        Click(w.btnImport);
        EXPECT_EQ(w.result(), QDialog::Accepted) << Messages().join('\n').toStdString();
    }
    Save();
    EXPECT_EQ(Tree(), QStringLiteral("First steps\nGoing further"));
}

// Records what the program's wait window shows while it imports.
class Probe : public TMlrImporterBase {
public:
    // The list is kept by reference and has to outlive the importer, since the run makes and
    // destroys the importer itself.
    Probe(const QString& aFile, QStringList& aSeen) : TMlrImporterBase(aFile), FSeen(aSeen) {}
    // Called in the middle of the run, the only time the wait window can be observed. Without a
    // window only "not shown" is recorded, so the test fails on its comparison and not on a null
    // pointer. The true answer makes the run count as a success.
    bool DoImport() override
    {
        FSeen << (winWait && winWait->isVisible() ? QStringLiteral("shown") : QStringLiteral("not shown"));
        if (winWait)
            FSeen << winWait->lblTitle->text() << winWait->lblMessage->text() << winWait->lblStatus->text();
        return true;
    }

private:
    QStringList& FSeen;
};

TEST_F(ImportWindow, TheRunShowsTheProgramsWaitWindowAndFreesIt)
{
    NewProject();
    TMlrImportWaitWindow program;
    MlrImportWait() = &program;
    QStringList seen;
    auto& kinds = MlrImporterKinds();
    // Registers a kind for the extension ".probe" whose factory hands out a Probe, so an ordinary
    // run picks it by the file's name.
    kinds.push_back({{QStringLiteral(".probe")},
                     [&](const QString& aFile, const TMlrImportOptions&) -> std::unique_ptr<TMlrImporterBase> {
                         return std::make_unique<Probe>(aFile, seen);
                     },
                     {}});
    // Takes the kind out again however the test ends. pop_back removes the right entry only while
    // the probe is still the last one. The guard is declared after the list and so runs before the
    // list is destroyed, which keeps the factory from outliving what it refers to.
    const auto restore = qScopeGuard([&] { kinds.pop_back(); });
    const QString file = Fixture(QStringLiteral("a.probe"), "x");
    EXPECT_TRUE(TMlrImportRun().Run({file}, {}));
    // Four entries in the order DoImport adds them: visibility, title, message and status, the
    // last with the full path of the file.
    EXPECT_EQ(seen, QStringList({QStringLiteral("shown"), QStringLiteral("Importing a file"),
                                 QStringLiteral("Manulore is currently importing a file. This can take some time."),
                                 QStringLiteral("Importing file ") + file}));
    EXPECT_EQ(winWait, nullptr) << "closed and freed after the run";
}

} // namespace
