// The generate window's build list and settings pages on the sample project: every change
// is read back from the saved file with sqlite3; the code build is then run by the program
// and its header judged by the C compiler.
#include "GenWindowWorld.h"

#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrTemplates.h"
#include "gui/generation/TMlrColorCombo.h"
#include "gui/platform/forms/TMlrColorDialog.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/platform/container/MlrContainer.h"
#include "tests/support/RealLibrary.h"
#include "gui/shell/MlrHelp.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestLaunches.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QGuiApplication>
#include <QScreen>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace genwintest;

namespace {

// Drives the generate window through its own widgets and judges the outcome by what they show
// afterwards and by what the project file holds. The fixture's window, its world, the project file
// and the temporary folder are shared by a test's steps, so each step starts from the state the
// previous one left. Tests of stored values follow one path: select a build, change a control,
// move the focus on where the control commits on leaving, save, then query the file. The private
// helpers turn the build list into comparable text, find an editor's caption and imitate a user's
// choice in a combo box.
class GenerateWindowTest : public SampleWindowTest {
protected:
    // Reads the display text of each model row from top to bottom, so a comparison with an
    // expected list checks both the names and the order.
    QStringList RowNames() const
    {
        QStringList names;
        for (int i = 0; i < w.win->BuildModel->rowCount(); ++i)
            names << w.win->BuildModel->index(i).data().toString();
        return names;
    }
    // Gives one mark per row, which the tests join into a string: "---x-----" means that of nine
    // builds only the one in row 3, counted from 0, is enabled. Any state other than Qt::Checked
    // counts as "-".
    QStringList Checks() const
    {
        QStringList out;
        for (int i = 0; i < w.win->BuildModel->rowCount(); ++i)
            out << (w.win->BuildModel->index(i).data(Qt::CheckStateRole).toInt() == Qt::Checked ? "x" : "-");
        return out;
    }
    bool Save() { return w.world.Save(); }
    // A picture of the window once its pending layout requests ran, as the user sees it.
    QString Shot(const QString& aName)
    {
        shelltest::ShellWorld::Flush();
        // The string that SaveArtifact returns is passed on, and the screenshot test takes an
        // empty one as a failure.
        return mlrtest::SaveArtifact(w.win->grab().toImage(), aName);
    }
    // The caption the form layout shows beside the editor.
    static QString CaptionOf(QWidget* anEditor)
    {
        // The editor either sits directly in a form layout or in a widget whose outer layout
        // contains the form, so the nested search is the second try. A missing layout, form or
        // label gives an empty caption instead of a crash, but the editor must have a parent
        // widget.
        QLayout* layout = anEditor->parentWidget()->layout();
        auto* form = qobject_cast<QFormLayout*>(layout);
        if (!form && layout)
            form = layout->findChild<QFormLayout*>();
        auto* label = form ? qobject_cast<QLabel*>(form->labelForField(anEditor)) : nullptr;
        return label ? label->text() : QString();
    }
    void Activate(QComboBox* aCombo, int anIndex)
    {
        // Setting the index from code makes Qt emit currentIndexChanged but not activated, which
        // is kept for a choice by the user. Emitting it by hand reaches the handlers bound to a
        // real choice. An index of -1, as findText gives for a text it can't find, would clear the
        // combo box.
        aCombo->setCurrentIndex(anIndex);
        emit aCombo->activated(anIndex);
    }

};

// The builds in list order, which is not alphabetical. Fixed row numbers in the tests rest on it:
// row 0 is CHM, row 1 Code, row 2 EPUB and row 3 Web.
const QStringList kSampleBuilds = {"CHM", "Code", "EPUB", "Web", "Kindle", "PDF", "QtHelp", "Word"};

// F1 in the window opens its topic of the manual the build wrote beside the program.
TEST_F(GenerateWindowTest, F1OpensTheWindowsTopicOfTheManual)
{
    MlrSetHelpFolder(mlrtest::BinDir());
    mlrtest::FileLaunches launches;
    QWidget* focus = QApplication::focusWidget();
    // The key goes to the focused widget if it belongs to this window, as a real key press would,
    // and otherwise to the window itself. The focus can be null or in another window, hence both
    // checks.
    QTest::keyClick(focus && focus->window() == w.win.get() ? focus : w.win.get(), Qt::Key_F1);
    MlrSetHelpFolder(QString());
    // An ASSERT, because the first entry is read next. The help folder is cleared before this
    // point, so a failure that leaves the test here doesn't leave the folder set.
    ASSERT_EQ(launches.urls.size(), 1);
    const QString page = launches.urls[0].toLocalFile();
    EXPECT_EQ(page, QDir(mlrtest::BinDir()).filePath(QStringLiteral("manual/generate-window.html")));
    EXPECT_TRUE(QString::fromUtf8(mlrtest::ReadFile(page)).contains(QStringLiteral("Generate documentation window")));
}

TEST_F(GenerateWindowTest, BuildListShowsTheBuildsAddsMovesAndEnables)
{
    EXPECT_EQ(RowNames(), kSampleBuilds);
    EXPECT_EQ(Checks().join(""), "xxxxxxxx");
    EXPECT_FALSE(w.win->actnDelete->isEnabled()) << "nothing selected";
    // The add menu: code generation last, after a separator.
    const auto addActions = w.win->mnuAdd->actions();
    // Seven kinds, the separator at index 7 and code generation at index 8 make nine actions. The
    // count is asserted first because the next two checks index into the list.
    ASSERT_EQ(addActions.size(), 9);
    EXPECT_TRUE(addActions[7]->isSeparator());
    EXPECT_EQ(addActions[8]->text(), "Code generation");

    w.win->actnAdd[5]->trigger(); // "Kindle documentation"
    // The new build goes to the end of the list, so the eight sample builds keep rows 0 to 7 and
    // the new one is row 8. It is also selected and enabled at once, which the next checks rely
    // on.
    ASSERT_EQ(w.win->BuildModel->rowCount(), 9);
    EXPECT_EQ(RowNames().last(), "Build mobi documentation");
    EXPECT_EQ(w.win->tvBuild->currentIndex().row(), 8);
    EXPECT_EQ(w.win->CurrentBuild(), w.win->BuildModel->Id(8));
    EXPECT_EQ(Checks().last(), "x");
    EXPECT_TRUE(w.win->actnDelete->isEnabled());

    // Nothing to pass: the order stays, the row stays selected.
    const QStringList before = RowNames();
    // The two ends of the list are tried: moving row 0 up and row 8 down must neither wrap around
    // nor lose the selection.
    w.Select("CHM");
    w.win->actnBuildMoveUp->trigger();
    EXPECT_EQ(RowNames(), before);
    EXPECT_EQ(w.win->tvBuild->currentIndex().row(), 0);
    w.win->tvBuild->setCurrentIndex(w.win->BuildModel->index(8));
    w.win->actnBuildMoveDown->trigger();
    EXPECT_EQ(RowNames(), before);
    EXPECT_EQ(w.win->tvBuild->currentIndex().row(), 8);
    // A real move follows the row.
    w.Select("Code");
    // Code goes from row 1 to row 0 and the selection goes with it. The move down therefore acts
    // on the same build and restores the order that the later row numbers need.
    w.win->actnBuildMoveUp->trigger();
    EXPECT_EQ(RowNames().mid(0, 2), QStringList({"Code", "CHM"}));
    EXPECT_EQ(w.win->tvBuild->currentIndex().row(), 0);
    w.win->actnBuildMoveDown->trigger();
    EXPECT_EQ(RowNames(), before);

    // The enabling commands, each from the state the one before left.
    w.Select("Web");
    // The order of the entries matters, as each expected string builds on the one before. With Web
    // selected in row 3, none clears all nine marks, invert sets them, only selected leaves the
    // mark of row 3, and the second invert sets all but row 3. The last command enables everything
    // again, so that the single box cleared afterwards is the only difference in the file.
    const std::pair<QAction*, const char*> enabling[] = {
        {w.win->actnEnableNone, "---------"}, {w.win->actnEnableInvert, "xxxxxxxxx"},
        {w.win->actnEnableOnlySelected, "---x-----"}, {w.win->actnEnableInvert, "xxx-xxxxx"},
        {w.win->actnEnableAll, "xxxxxxxxx"},
    };
    for (const auto& [action, expected] : enabling) {
        action->trigger();
        EXPECT_EQ(Checks().join(""), expected) << action->text().toStdString();
    }
    // A check box click writes the row's build.
    w.win->BuildModel->setData(w.win->BuildModel->index(2), Qt::Unchecked, Qt::CheckStateRole);

    ASSERT_TRUE(Save());
    // The column name is quoted because order is a keyword in SQL. The flag is stored as 0 for off
    // and -1 for on, so EPUB, whose box was just cleared in row 2, reads 0 and the added build
    // reads -1.
    const QStringList rows = Sql(file, R"(select name, kind, enabled from builds order by "order")");
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(rows[2], "EPUB|epub|0");
    EXPECT_EQ(rows.last(), "Build mobi documentation|mobi|-1");

    // Rename in place, then delete after the question.
    w.Select("Build mobi documentation");
    // Writing the edit role is what the in-place editor does when it commits. The new name must
    // show up in the output path right away, as this build has been given no path of its own.
    w.win->BuildModel->setData(w.win->tvBuild->currentIndex(), QStringLiteral("Kindle 2"), Qt::EditRole);
    EXPECT_TRUE(w.win->edOutput->text().contains("Kindle 2")) << w.win->edOutput->text().toStdString();
    w.win->actnDelete->trigger();
    // The question is recorded by the test world rather than shown, and the build is gone
    // afterwards, so the recorded answer counts as a yes. The deletion also leaves no build
    // current.
    EXPECT_EQ(w.questions, QStringList{"Delete this build ? This action can't be undone."});
    EXPECT_EQ(RowNames(), kSampleBuilds);
    EXPECT_TRUE(w.win->CurrentBuild().isEmpty());
    ASSERT_TRUE(Save());
    // Counting yields a row even when nothing matches, so a "0" shows that the query ran. LIKE
    // without wildcards compares the whole name, ignoring the case of ASCII letters in SQLite.
    EXPECT_EQ(Sql(file, "select count(*) from builds where name like 'Kindle 2'"), QStringList{"0"});
}

TEST_F(GenerateWindowTest, AClickedBuildEnablesItsCommandsAndNoneDisablesThem)
{
    QAction* const commands[] = {w.win->actnRename, w.win->actnDelete, w.win->actnBuildMoveUp, w.win->actnBuildMoveDown};
    for (QAction* a : commands)
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString() << " with nothing selected";
    // visualRect gives viewport coordinates, so the click below goes to the viewport and not to
    // the view. A click on the view itself would be offset by its frame and would not reach the
    // items.
    const QPoint row = w.win->tvBuild->visualRect(w.win->BuildModel->index(2)).center();
    QTest::mouseClick(w.win->tvBuild->viewport(), Qt::LeftButton, {}, row);
    ASSERT_EQ(w.win->CurrentBuild(), w.win->BuildModel->Id(2));
    for (QAction* a : commands)
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString() << " with a build selected";
    Shot(QStringLiteral("generate_window_build_selected"));
    // The list drags its rows, so a click on a selected row never deselects it; the
    // selection is emptied as the list itself empties it (a deleted build, a refill).
    w.win->tvBuild->selectionModel()->clearSelection();
    // clearSelection empties the selection but leaves the view's current index where it was. The
    // commands must therefore follow the selection; if they followed the current index, they would
    // stay enabled here.
    for (QAction* a : commands)
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString() << " after the selection was cleared";
}

TEST_F(GenerateWindowTest, CodeTemplateSettingsReachTheGeneratedHeader)
{
    // Customization is switched on before the build is chosen, because the settings pages stay
    // hidden while it is off.
    w.win->SetCustomizeSettings(true);
    w.Select("Code");
    ASSERT_TRUE(w.win->pcSettings->isTabVisible(0));
    EXPECT_EQ(w.win->pcSettings->currentIndex(), 0);
    ASSERT_FALSE(w.win->TemplateEditors.empty());
    auto* prefix = qobject_cast<QLineEdit*>(w.win->TemplateEditors[0]);
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(CaptionOf(prefix), "Constant prefix :");
    EXPECT_EQ(prefix->text(), "IDH_");
    // The description label follows the focus: it shows the text of the variable whose editor has
    // it, with the default value appended.
    prefix->setFocus();
    EXPECT_EQ(w.win->lblVariableDescription->text(),
              "Put in front of every constant name, which is made from the topic's help id. (default: IDH_)");
    // The German user interface names the variable in German.
    w.win->Presenter.ActiveLangId = [] { return 7; };
    // The presenter asks ActiveLangId for the language, and the captions change only once the
    // settings are refreshed. Each replacement of the function is therefore followed by a refresh,
    // and the second pair brings back the English captions before anything is typed.
    w.win->RefreshSettings();
    EXPECT_EQ(CaptionOf(w.win->TemplateEditors[0]), QString::fromUtf8("Präfix der Konstanten :"));
    w.win->Presenter.ActiveLangId = [] { return 9; };
    w.win->RefreshSettings();

    // The editor is taken from TemplateEditors again, since the settings have been refreshed twice
    // and the earlier pointer can't be counted on to outlive that.
    prefix = qobject_cast<QLineEdit*>(w.win->TemplateEditors[0]);
    prefix->setFocus();
    prefix->selectAll();
    QTest::keyClicks(prefix, "HLP_");
    const QString header = dir.filePath("out/Help.h");
    // Moving the focus to the output edit makes the prefix editor lose it, after which the typed
    // HLP_ is expected in the file. The whole path is selected first, so that the typing replaces
    // the default path instead of adding to it.
    w.win->edOutput->setFocus();
    w.win->edOutput->selectAll();
    QTest::keyClicks(w.win->edOutput, header);
    // Closed with the output edit still focused: its value is committed all the same.
    w.win->reject();
    // Closing keeps the customization shown for the next time.
    EXPECT_FALSE(mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>()->GetHideGenerationCustomization());
    ASSERT_TRUE(Save());
    // Meta gives its rows as "key|value", here the variable's name and the typed prefix.
    EXPECT_EQ(Meta(file, "Code", {"Prefix"}), QStringList{"Prefix|HLP_"});
    EXPECT_EQ(Sql(file, "select output from builds where name = 'Code'"), QStringList{header});
    // The project is closed before another process opens the same file. The file already holds the
    // changes, as the save came before.
    w.world.Close();

    // The build runs in the real program as a separate process, so the prefix and the output path
    // can reach it only through the saved file.
    const auto run = mlrtest::RunProgram(mlrtest::BinPath("mlr5"), {file, "build", "-s", "-only=Code"}, {"QT_QPA_PLATFORM="});
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    const QString text = QString::fromUtf8(mlrtest::ReadFile(header));
    // The multiline option lets ^ match at the start of each line; without it only a #define at
    // the very top of the header would be found. The capture is the word after #define, the
    // constant's name.
    const auto defines = QRegularExpression(R"(^\s*#define\s+(\S+))", QRegularExpression::MultilineOption).globalMatch(text);
    // The include guard is defined with #define too but is no topic constant. Its name is taken
    // from the first #ifndef, so the loop can leave it out of both the prefix check and the count.
    const QString guard = QRegularExpression(R"(#ifndef\s+(\S+))").match(text).captured(1);
    int count = 0;
    for (auto it = defines; it.hasNext();) {
        const QString name = it.next().captured(1);
        if (name == guard)
            continue;
        EXPECT_TRUE(name.startsWith("HLP_")) << name.toStdString();
        ++count;
    }
    // Without a lower limit, a header that has no constants would pass, because the loop would
    // have had nothing to check.
    EXPECT_GT(count, 10) << text.toStdString();
    // The option -x c makes gcc read the header as C source, whatever its extension, and
    // -fsyntax-only checks it without writing an object file.
    const auto cc = mlrtest::RunProgram("gcc", {"-fsyntax-only", "-x", "c", header});
    EXPECT_EQ(cc.exitCode, 0) << cc.err.toStdString();
}

TEST_F(GenerateWindowTest, PagesShownByBuildAndTemplate)
{
    // A code template of the user's without variables, and a build whose template is gone.
    QDir().mkpath(dir.filePath("user/code/bare"));
    QFile info(dir.filePath("user/code/bare/template.info"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("[config]\nname=Bare\nextension=txt\n");
    // Closing flushes the text to disk. This has to happen before the template list is updated, or
    // the list might read an empty or partial file.
    info.close();
    auto settings = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>();
    // The user folder is set first and the list updated afterwards, as the update is what picks up
    // Bare from code/bare below that folder. The kind is the name of the upper folder.
    settings->SetTemplatesUserPath(dir.filePath("user"));
    MlrTemplates->UpdateTemplateList();
    const QString bare = MlrBuildsEx->GetBuildByName("Code");
    const QString gone = MlrBuildsEx->GetBuildByName("Word");
    MlrBuilds->SetBuildTemplate(gone, "No longer there");
    w.win->SetCustomizeSettings(true);

    // One row per situation. In pages, each character stands for the tab of the same index. A null
    // templateName means that the build is selected with the template it has, while a name is
    // chosen for the build that is already current, so the row with Bare must directly follow the
    // row that selects Code.
    struct Case {
        const char* build; // "" for none
        const char* templateName;
        const char* pages; // Template, Tags, Options, Variables, CHM, PDF
        bool editLink;
    };
    // Compared with the plain Code row, Bare loses only the Template page, because it has no
    // variables to set. Word loses it as well, since its template can't be found, yet keeps its
    // edit link. The CHM and PDF pages appear for their own kinds alone.
    const Case cases[] = {
        {"", "", "------", false},
        {"CHM", nullptr, "xxxxx-", true},
        {"Web", nullptr, "xxxx--", true},
        {"PDF", nullptr, "xxxx-x", true},
        {"Code", nullptr, "xxxx--", false},
        {"Code", "Bare", "-xxx--", false},
        {"Word", nullptr, "-xxx--", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.build) + " " + (c.templateName ? c.templateName : ""));
        if (c.templateName) {
            ASSERT_TRUE(MlrTemplates->GetTemplateFromName(c.templateName, "code").name == c.templateName);
            w.win->ChooseTemplate(c.templateName);
        } else if (*c.build) {
            w.Select(c.build);
        } else {
            w.win->SetCurrentBuild(QString());
        }
        QString pages;
        for (int i = 0; i < 6; ++i)
            pages += w.win->pcSettings->isTabVisible(i) ? "x" : "-";
        EXPECT_EQ(pages, c.pages);
        const bool hasBuild = *c.build;
        // isVisibleTo tells whether a widget would show if the window did, so these checks don't
        // depend on the window being on screen.
        EXPECT_EQ(w.win->lblHint->isVisibleTo(w.win.get()), !hasBuild);
        EXPECT_EQ(w.win->grpOutput->isVisibleTo(w.win.get()), hasBuild);
        EXPECT_EQ(w.win->pcSettings->isVisibleTo(w.win.get()), hasBuild);
        EXPECT_EQ(w.win->lnkEdit->isVisibleTo(w.win.get()), c.editLink);
        if (hasBuild) {
            EXPECT_TRUE(w.win->pcSettings->isTabVisible(w.win->pcSettings->currentIndex()));
            EXPECT_EQ(w.win->lnkCustomize->text().contains("Hide customization"), true);
        }
        if (std::string(c.build) == "CHM")
            w.win->pcSettings->setCurrentIndex(4); // the next build has no CHM page
        // The CHM row before this one left page 4 current. The pages of Web are "xxxx--", so page
        // 4 is hidden now and the window must move to page 0 rather than stay on a page that can't
        // be seen.
        if (std::string(c.build) == "Web") {
            EXPECT_EQ(w.win->pcSettings->currentIndex(), 0) << "fell back to the first visible page";
        }
    }
    // The template gone is still shown as the build's.
    EXPECT_TRUE(w.win->lblTemplateName->text().contains("No longer there"));
    // Customize hides the pages.
    w.win->SetCustomizeSettings(false);
    // The build is still selected, so it is the customization switch alone that hides the pages
    // here. The link changes its wording to match.
    EXPECT_FALSE(w.win->pcSettings->isVisibleTo(w.win.get()));
    EXPECT_TRUE(w.win->lnkCustomize->text().contains(">Customize<"));
    // The settings object comes from the global container and not from this test, so the path into
    // the test's folder is taken back.
    settings->SetTemplatesUserPath(QString());
}

TEST_F(GenerateWindowTest, PdfPageMapsItsControlsToTheMeta)
{
    w.win->SetCustomizeSettings(true);
    w.Select("PDF");
    w.win->pcSettings->setCurrentIndex(5);
    // Selecting another build and returning makes the window load the controls from the build
    // again. Without that detour, a check would only see what the test itself had put into the
    // controls.
    const auto reload = [&] {
        w.Select("Web");
        w.Select("PDF");
    };
    // Defaults first.
    EXPECT_EQ(w.win->cbPdfPrint->currentIndex(), 2);
    EXPECT_EQ(w.win->cbPdfCopy->currentIndex(), 2);
    EXPECT_EQ(w.win->mmPdfExclude->toPlainText(), "Arial\nCourier\nCourier New\nTimes New Roman");
    EXPECT_EQ(w.win->edPdfOwnerPwd->echoMode(), QLineEdit::Password);

    // Describes one choice in a combo box, the meta keys it writes and the rows expected. Meta
    // returns the rows sorted by key and not in the order asked, which is why PdfPermHighResPrint
    // comes before PdfPermPrint.
    struct Case {
        QComboBox* combo;
        int index;
        QStringList keys;
        QStringList rows;
    };
    // Each combo box spreads its choice over two flags. For printing, index 0 clears both, 1
    // allows printing without high resolution and 2 sets both; for copying, index 1 allows
    // accessibility only. The sequence 1, 0, 2 starts from the default 2, so each step is a real
    // change: setting the index a combo box already has emits no signal and would store nothing.
    const Case cases[] = {
        {w.win->cbPdfPrint, 1, {"PdfPermPrint", "PdfPermHighResPrint"}, {"PdfPermHighResPrint|0", "PdfPermPrint|-1"}},
        {w.win->cbPdfPrint, 0, {"PdfPermPrint", "PdfPermHighResPrint"}, {"PdfPermHighResPrint|0", "PdfPermPrint|0"}},
        {w.win->cbPdfPrint, 2, {"PdfPermPrint", "PdfPermHighResPrint"}, {"PdfPermHighResPrint|-1", "PdfPermPrint|-1"}},
        {w.win->cbPdfCopy, 1, {"PdfPermAccessibility", "PdfPermCopy"}, {"PdfPermAccessibility|-1", "PdfPermCopy|0"}},
        {w.win->cbPdfCopy, 0, {"PdfPermAccessibility", "PdfPermCopy"}, {"PdfPermAccessibility|0", "PdfPermCopy|0"}},
        {w.win->cbPdfCopy, 2, {"PdfPermAccessibility", "PdfPermCopy"}, {"PdfPermAccessibility|-1", "PdfPermCopy|-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.combo->objectName().toStdString() + " " + std::to_string(c.index));
        c.combo->setCurrentIndex(c.index);
        ASSERT_TRUE(Save());
        EXPECT_EQ(Meta(file, "PDF", c.keys), c.rows);
        reload();
        EXPECT_EQ(c.combo->currentIndex(), c.index);
    }

    // Viewer settings and their reset.
    w.win->cbPdfPageLayout->setCurrentIndex(3);
    w.win->cbPdfPageMode->setCurrentIndex(2);
    // Two entries that aren't neighbours are checked, so the text must join the captions of just
    // the checked ones, separated by a comma.
    w.win->clPdfViewer->Items()[0]->setChecked(true);
    w.win->clPdfViewer->Items()[3]->setChecked(true);
    EXPECT_EQ(w.win->clPdfViewer->text(), "Center Window, Hide Toolbar");
    // The modify list, the exclusion list (one name a line) and the radio groups.
    w.win->clPdfModify->Items()[1]->setChecked(false);
    w.win->rgPdfFontEmbed->button(2)->click();
    // What "Full" can't be, said beside the setting.
    EXPECT_TRUE(w.win->lblPdfFontEmbedNote->text().contains("embeds subsets too"));
    w.win->rgPdfCompression->button(0)->click();
    w.win->mmPdfExclude->setFocus();
    w.win->mmPdfExclude->setPlainText("Arial\n\nDejaVu Sans\n");
    // setPlainText resets the document's modified flag, whereas typing would have set it. The flag
    // is raised by hand so that the memo looks edited by a user when the focus leaves it on the
    // next line.
    w.win->mmPdfExclude->document()->setModified(true);
    w.win->cbPdfEncrypted->setFocus();
    ASSERT_TRUE(Save());
    EXPECT_EQ(Meta(file, "PDF", {"PdfPageLayout", "PdfPageMode", "PdfCenterWindow", "PdfHideToolbar", "PdfPermFormFill",
                                 "PdfFontEmbed", "PdfCompressionLevel"}),
              QStringList({"PdfCenterWindow|-1", "PdfCompressionLevel|0", "PdfFontEmbed|2", "PdfHideToolbar|-1", "PdfPageLayout|3",
                           "PdfPageMode|2", "PdfPermFormFill|0"}));
    reload();
    // The text was entered with a blank line in the middle and a line break at the end. Only the
    // two names come back, so empty lines are not kept as font names.
    EXPECT_EQ(w.win->mmPdfExclude->toPlainText(), "Arial\nDejaVu Sans");
    EXPECT_FALSE(w.win->clPdfModify->Checked(1));
    EXPECT_TRUE(w.win->rgPdfFontEmbed->button(2)->isChecked());

    // A reset writes the default values instead of removing the rows: the layout is stored as 1,
    // the mode as 0 and both viewer flags as 0.
    w.win->btnPdfViewerReset->click();
    EXPECT_EQ(w.win->cbPdfPageLayout->currentIndex(), 1);
    EXPECT_EQ(w.win->cbPdfPageMode->currentIndex(), 0);
    EXPECT_EQ(w.win->clPdfViewer->text(), "Use default settings");
    ASSERT_TRUE(Save());
    EXPECT_EQ(Meta(file, "PDF", {"PdfPageLayout", "PdfPageMode", "PdfCenterWindow", "PdfHideToolbar"}),
              QStringList({"PdfCenterWindow|0", "PdfHideToolbar|0", "PdfPageLayout|1", "PdfPageMode|0"}));

    // Encryption enables its controls; the passwords are stored as typed.
    EXPECT_FALSE(w.win->edPdfOwnerPwd->isEnabled());
    w.win->cbPdfEncrypted->click();
    EXPECT_TRUE(w.win->edPdfOwnerPwd->isEnabled());
    w.win->edPdfOwnerPwd->setFocus();
    QTest::keyClicks(w.win->edPdfOwnerPwd, "s3cret");
    // Taking the focus away from the password edit commits it, so this must come before the save.
    w.win->cbPdfEncrypted->setFocus();
    ASSERT_TRUE(Save());
    EXPECT_EQ(Meta(file, "PDF", {"PdfEncrypted", "PdfOwnerPwd"}), QStringList({"PdfEncrypted|-1", "PdfOwnerPwd|s3cret"}));
    // The reloads went through Web, which has no PDF page, so the page is chosen again for the
    // picture.
    w.win->pcSettings->setCurrentIndex(5);
    Shot("generate_window_pdf_settings");
}

TEST_F(GenerateWindowTest, OptionsOverridesAreStoredAndReset)
{
    w.win->SetCustomizeSettings(true);
    w.Select("Web");
    w.win->pcSettings->setCurrentIndex(2);
    // The language entries carry their id as a string, so the search uses "1036" and not a number.
    // findData gives -1 if there is no such entry, and requiring more than 0 also rules out the
    // first one.
    const int french = w.win->cbLanguage->findData("1036");
    ASSERT_GT(french, 0);
    Activate(w.win->cbLanguage, french);
    // The comment memo: typed, left, then cleared and left.
    w.win->mmComment->setFocus();
    QTest::keyClicks(w.win->mmComment, "Draft");
    // The memo stores its text when it loses the focus, so the author edit is focused before the
    // save.
    w.win->edAuthor->setFocus();
    ASSERT_TRUE(Save());
    EXPECT_EQ(Meta(file, "Web", {"ProjectSettingsOverride_language", "ProjectSettingsOverride_comment"}),
              QStringList({"ProjectSettingsOverride_comment|Draft", "ProjectSettingsOverride_language|1036"}));

    w.win->mmComment->setFocus();
    w.win->mmComment->selectAll();
    QTest::keyClick(w.win->mmComment, Qt::Key_Delete);
    w.win->edAuthor->setFocus();
    EXPECT_EQ(w.win->mmComment->placeholderText(), "<use default value>");
    EXPECT_TRUE(w.win->mmComment->toPlainText().isEmpty());
    ASSERT_TRUE(Save());
    // Clearing the memo keeps its row with an empty value. An empty text thus counts as no
    // override, and the placeholder says that the default is used.
    EXPECT_EQ(Meta(file, "Web", {"ProjectSettingsOverride_comment"}), QStringList{"ProjectSettingsOverride_comment|"});

    // The date/time formats through their dialog, given the build's own overrides only.
    GeneratorHooks().customizeDateTime = [](TMlrProjectDateTimeFormat& f) {
        // The hook stands in for the dialog, and returning true accepts the change. Date is empty
        // at this point because the build has no format of its own yet; a project-wide format must
        // not be filled in, or it would be saved as an override.
        EXPECT_TRUE(f.Date.isEmpty());
        f.Date = "yyyy-MM-dd";
        return true;
    };
    // The hook is in place before the refresh, and the button must be enabled after it.
    w.win->RefreshSettings();
    ASSERT_TRUE(w.win->btnDateTimeCustomize->isEnabled());
    w.win->btnDateTimeCustomize->click();
    ASSERT_TRUE(Save());
    EXPECT_EQ(Meta(file, "Web", {"DateTimeOverride_Date"}), QStringList{"DateTimeOverride_Date|yyyy-MM-dd"});
    // What a handler raises is shown as an error, never thrown through the event loop.
    GeneratorHooks().customizeDateTime = [](TMlrProjectDateTimeFormat&) -> bool { throw std::runtime_error("The formats can't be read."); };
    w.win->btnDateTimeCustomize->click();
    // The hooks are shared by the whole program, so the throwing one is removed as soon as the
    // click has been handled.
    GeneratorHooks().customizeDateTime = nullptr;
    EXPECT_TRUE(w.world.Errors().contains("The formats can't be read.")) << w.world.Errors().join("\n").toStdString();

    w.win->btnOptionsReset->click();
    EXPECT_EQ(w.win->cbLanguage->currentText(), "<use default value>");
    ASSERT_TRUE(Save());
    // No override is stored in a form that depends on the setting: an empty text for the date
    // format, but -1 for the language, whose combo box then shows its default entry. This -1 is
    // not the "on" of the yes/no settings.
    EXPECT_EQ(Meta(file, "Web", {"DateTimeOverride_Date", "ProjectSettingsOverride_language"}),
              QStringList({"DateTimeOverride_Date|", "ProjectSettingsOverride_language|-1"}));

    // A variable override, and a title typed then Esc.
    ASSERT_FALSE(w.win->VariableEditors.empty());
    w.win->VariableEditors[0]->setFocus();
    QTest::keyClicks(w.win->VariableEditors[0], "Overridden");
    // Focusing the title commits the variable typed before. The title itself has no such step:
    // Escape closes the window while the edit still has the focus, and the text must be stored
    // nevertheless.
    w.win->edTitle->setFocus();
    QTest::keyClicks(w.win->edTitle, "Web title");
    EXPECT_EQ(w.win->edTitle->placeholderText(), "<use default value>");
    QTest::keyClick(w.win->edTitle, Qt::Key_Escape);
    EXPECT_FALSE(w.win->isVisible());
    ASSERT_TRUE(Save());
    EXPECT_EQ(Meta(file, "Web", {"ProjectSettingsOverride_caption"}), QStringList{"ProjectSettingsOverride_caption|Web title"});
    // The variable is found by its value, since the test takes whichever one comes first and
    // doesn't know its key.
    EXPECT_EQ(Sql(file, "select count(*) from buildsmeta where key like 'VarOverride_%' and value = 'Overridden'"), QStringList{"1"});
}

TEST_F(GenerateWindowTest, ChmPageAndTags)
{
    w.win->SetCustomizeSettings(true);
    w.Select("CHM");
    // Included tags: the kind first, checked and disabled, then the custom tags.
    ASSERT_GE(w.win->lstTags->count(), 2);
    EXPECT_EQ(w.win->lstTags->item(0)->text(), "chm");
    EXPECT_EQ(w.win->lstTags->item(0)->checkState(), Qt::Checked);
    EXPECT_FALSE(w.win->lstTags->item(0)->flags() & Qt::ItemIsEnabled);
    QStringList checked;
    // Starts at 1 because item 0 is the build's own kind, which is checked and can't be changed.
    for (int i = 1; i < w.win->lstTags->count(); ++i)
        if (w.win->lstTags->item(i)->checkState() == Qt::Checked)
            checked << w.win->lstTags->item(i)->text();
    EXPECT_EQ(checked, QStringList{"online"});
    for (int i = 1; i < w.win->lstTags->count(); ++i)
        if (w.win->lstTags->item(i)->text() == "print")
            w.win->lstTags->item(i)->setCheckState(Qt::Checked);

    w.win->pcSettings->setCurrentIndex(4);
    EXPECT_TRUE(w.win->ChmButtons[0]->isChecked());
    EXPECT_FALSE(w.win->ChmButtons[1]->isChecked());
    EXPECT_EQ(w.win->cbChmFont->currentText(), "Arial");
    EXPECT_EQ(w.win->ChmNumbers[4]->value(), 200);
    // The control arrays are addressed by position, and the rows read below show what the
    // positions store: ChmButtons[1] is WinBtnLocateVisible, ChmSwitches[0] is
    // WinBtnCaptionVisible, ChmNumbers[0] is WinPosLeft and ChmTexts[0] is WinHomeUrl. A change in
    // the order of an array would break these checks.
    w.win->ChmButtons[1]->click(); // Locate
    w.win->ChmSwitches[0]->click(); // captions off
    EXPECT_EQ(w.win->ChmButtons[0]->toolButtonStyle(), Qt::ToolButtonIconOnly);
    w.win->ChmNumbers[0]->setFocus();
    w.win->ChmNumbers[0]->setValue(40);
    w.win->cbChmFont->setFocus();
    w.win->cbChmFont->lineEdit()->selectAll();
    // The font combo box is editable, so a name that isn't in its list must be stored as typed.
    QTest::keyClicks(w.win->cbChmFont->lineEdit(), "Nowhere Sans");
    w.win->ChmTexts[0]->setFocus();
    QTest::keyClicks(w.win->ChmTexts[0], "index.htm");
    // This number box is focused only to take the focus from the home page edit, whose text would
    // otherwise not be committed.
    w.win->ChmNumbers[5]->setFocus();
    ASSERT_TRUE(Save());
    EXPECT_EQ(Meta(file, "CHM", {"WinBtnLocateVisible", "WinBtnCaptionVisible", "WinPosLeft", "WinTabFontName", "WinHomeUrl"}),
              QStringList({"WinBtnCaptionVisible|0", "WinBtnLocateVisible|-1", "WinHomeUrl|index.htm", "WinPosLeft|40",
                           "WinTabFontName|Nowhere Sans"}));
    // Only the custom tags are stored for the build. The kind's own tag, chm, is shown as checked
    // in the list but has no row here.
    EXPECT_EQ(Sql(file, "select tagname from builds_tags where idbuild = (select idbuilds from builds where name = 'CHM') order by 1"),
              QStringList({"online", "print"}));
    Shot("generate_window_chm_settings");

    // The resets with their hints.
    EXPECT_EQ(w.win->btnChmReset[0]->toolTip(), "Reset buttons settings");
    EXPECT_EQ(w.win->btnChmReset[1]->toolTip(), "Reset size and position settings");
    EXPECT_EQ(w.win->btnChmReset[2]->toolTip(), "Reset tab settings");
    for (auto* b : w.win->btnChmReset)
        b->click();
    EXPECT_FALSE(w.win->ChmButtons[1]->isChecked());
    // After the reset, -1 stands for a left position that isn't set, and it is also what the file
    // holds.
    EXPECT_EQ(w.win->ChmNumbers[0]->value(), -1);
    EXPECT_EQ(w.win->cbChmFont->currentText(), "Arial");
    ASSERT_TRUE(Save());
    EXPECT_EQ(Meta(file, "CHM", {"WinBtnLocateVisible", "WinBtnCaptionVisible", "WinPosLeft", "WinTabFontName", "WinHomeUrl"}),
              QStringList({"WinBtnCaptionVisible|-1", "WinBtnLocateVisible|0", "WinHomeUrl|", "WinPosLeft|-1", "WinTabFontName|Arial"}));

    // A double click on a group's top border collapses it.
    auto* group = w.win->findChild<TMlrExpandGroup*>("grpChmPosition");
    ASSERT_NE(group, nullptr);
    // The point lies 3 pixels below the group's top edge, on its border and not on a control
    // inside. The second double click at the same point must open the group again.
    QTest::mouseDClick(group, Qt::LeftButton, {}, QPoint(40, 3));
    EXPECT_FALSE(group->Expanded());
    QTest::mouseDClick(group, Qt::LeftButton, {}, QPoint(40, 3));
    EXPECT_TRUE(group->Expanded());
}

TEST_F(GenerateWindowTest, TemplateSettingsHaveAnEditorByKind)
{
    const QString root = dir.filePath("kinds");
    QDir().mkpath(root + "/code/kinds");
    QFile info(root + "/code/kinds/template.info");
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("[config]\nname=Kinds\nextension=txt\n"
               "[var_A]\nname=A text\nkind=string\ndefault=abc\ndescription=Any text.\n"
               "[var_B]\nname=B memo\nkind=MEMO\ndefault=one\n"
               "[var_C]\nname=C number\nkind=int\ndefault=7\n"
               "[var_D]\nname=D switch\nkind=bool\ndefault=1\ndescription=On or off.\n"
               "[var_E]\nname=E colour\nkind=color\ndefault=#336699\n"
               "[var_F]\nname=F sorted\nkind=enum\nvalues=pear|apple|fig\ndefault=fig\n"
               "[var_G]\nname=G as written\nkind=enum\nvalues=pear|apple|fig\ndefault=pear\nextra=notsorted\n"
               "[var_H]\nname=H picture\nkind=libpicture\n"
               "[var_I]\nname=I unknown\nkind=float\ndefault=1.5\n");
    info.close();
    auto settings = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>();
    settings->SetTemplatesUserPath(root);
    MlrTemplates->UpdateTemplateList();
    w.win->SetCustomizeSettings(true);
    w.Select("Code");
    w.win->ChooseTemplate("Kinds");
    ASSERT_EQ(w.win->TemplateEditors.size(), 8u) << "no row for an unknown kind";
    QStringList pictures;
    for (const auto& item : MlrLibraryItems->GetItemList({likPicture}))
        pictures << item.Caption;
    // The combo box shows the picture captions sorted. The expected list is sorted as well, so
    // that pictures[0] is the entry at index 1, after the empty one.
    pictures.sort();
    ASSERT_FALSE(pictures.isEmpty());

    struct Row {
        const char* className;
        const char* caption;
        const char* description;
    };
    // The rows match TemplateEditors by position. The description is followed by a space and the
    // default in brackets, so a variable without a description begins with that space. The default
    // of a switch is worded, 1 becoming "checked", and a picture without a default leaves its
    // place empty.
    const Row rows[] = {
        {"QLineEdit", "A text :", "Any text. (default: abc)"},
        {"QPlainTextEdit", "B memo :", " (default: one)"},
        {"QSpinBox", "C number :", " (default: 7)"},
        {"QCheckBox", "D switch :", "On or off. (default: checked)"},
        {"TMlrColorCombo", "E colour :", " (default: #336699)"},
        {"QComboBox", "F sorted :", " (default: fig)"},
        {"QComboBox", "G as written :", " (default: pear)"},
        {"QComboBox", "H picture :", " (default: )"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].caption);
        QWidget* editor = w.win->TemplateEditors[i];
        EXPECT_STREQ(editor->metaObject()->className(), rows[i].className);
        EXPECT_EQ(CaptionOf(editor), rows[i].caption);
        editor->setFocus();
        EXPECT_EQ(w.win->lblVariableDescription->text(), rows[i].description);
    }
    auto items = [](QWidget* aCombo) {
        QStringList out;
        auto* c = qobject_cast<QComboBox*>(aCombo);
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    };
    // The values are written as pear, apple, fig in both variables. F is shown sorted, while
    // notsorted keeps G in the written order.
    EXPECT_EQ(items(w.win->TemplateEditors[5]), QStringList({"apple", "fig", "pear"}));
    EXPECT_EQ(items(w.win->TemplateEditors[6]), QStringList({"pear", "apple", "fig"}));
    EXPECT_EQ(items(w.win->TemplateEditors[7]), QStringList{""} + pictures);
    auto* colour = qobject_cast<TMlrColorCombo*>(w.win->TemplateEditors[4]);
    EXPECT_EQ(colour->itemText(0), "Default color");
    EXPECT_EQ(colour->itemData(0, Qt::ToolTipRole).toString(), "#336699");
    // With the first entry chosen, ColorText gives the actual default colour and not the caption
    // "Default color".
    EXPECT_EQ(colour->ColorText(), "#336699");
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(w.win->TemplateEditors[1])->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Each editor writes its value as text; the picture row the item's id.
    qobject_cast<QSpinBox*>(w.win->TemplateEditors[2])->setValue(-12);
    qobject_cast<QCheckBox*>(w.win->TemplateEditors[3])->setChecked(false);
    Activate(colour, colour->findText("Red"));
    auto* fixed = qobject_cast<QComboBox*>(w.win->TemplateEditors[5]);
    Activate(fixed, fixed->findText("apple"));
    auto* picture = qobject_cast<QComboBox*>(w.win->TemplateEditors[7]);
    Activate(picture, 1);
    // Unlike the PDF page's exclusion list, this memo needs neither the modified flag nor a change
    // of focus before the save.
    qobject_cast<QPlainTextEdit*>(w.win->TemplateEditors[1])->setPlainText("two\nlines");
    ASSERT_TRUE(Save());
    // The combo box shows captions but the file holds the item's id, so the id is looked up by the
    // caption of the first picture. The lambda is called on the spot to give the constant its
    // value from a loop.
    const QString pictureId = MlrLibraryItems->GetItemList({likPicture}).empty() ? QString() : [&] {
        for (const auto& item : MlrLibraryItems->GetItemList({likPicture}))
            if (item.Caption == pictures[0])
                return item.Id;
        return QString();
    }();
    // The output is split into lines, so the memo's two-line value arrives as two entries, "B|two"
    // and "lines". The keys are the section names without their var_ part, and the colour Red is
    // stored as #FF0000.
    EXPECT_EQ(Meta(file, "Code", {"B", "C", "D", "E", "F", "H"}),
              QStringList({"B|two", "lines", "C|-12", "D|0", "E|#FF0000", "F|apple", "H|" + pictureId}));

    // A custom colour through the colour dialog joins the list by its description.
    mlr::forms::TMlrColorDialog::Runner() = [](QColorDialog& d) {
        // The runner takes the place of showing the dialog. The three parts 12, 34 and 56 in
        // hexadecimal give the text #123456 that is expected below.
        d.setCurrentColor(QColor(0x12, 0x34, 0x56));
        return true;
    };
    Activate(colour, colour->findText("Custom..."));
    mlr::forms::TMlrColorDialog::Runner() = nullptr;
    EXPECT_EQ(colour->currentText(), "#123456");
    // The stored values come back; the empty picture entry clears the id.
    w.Select("Web");
    w.Select("Code");
    // The editors are fetched from TemplateEditors again after the change of build, so that the
    // check reads the ones now in the window and not the pointers kept from before.
    EXPECT_EQ(qobject_cast<TMlrColorCombo*>(w.win->TemplateEditors[4])->currentText(), "#123456");
    EXPECT_EQ(qobject_cast<QComboBox*>(w.win->TemplateEditors[7])->currentText(), pictures[0]);
    EXPECT_EQ(qobject_cast<QSpinBox*>(w.win->TemplateEditors[2])->value(), -12);
    Activate(qobject_cast<QComboBox*>(w.win->TemplateEditors[7]), 0);
    ASSERT_TRUE(Save());
    EXPECT_EQ(Meta(file, "Code", {"E", "H"}), QStringList({"E|#123456", "H|"}));
    settings->SetTemplatesUserPath(QString());
}

// A picture of each page for a person to judge (and of the window without a build).
TEST_F(GenerateWindowTest, ScreenshotsOfEveryPage)
{
    Shot("generate_window_no_build");
    w.win->SetCustomizeSettings(true);
    // The page number also picks the file name from names, so both lists must keep the same order.
    // Pages 4 and 5 need a CHM and a PDF build, as Web shows only the first four.
    const std::pair<const char*, int> pages[] = {{"Web", 0}, {"Web", 1}, {"Web", 2}, {"Web", 3}, {"CHM", 4}, {"PDF", 5}};
    const char* names[] = {"template", "tags", "options", "variables", "chm", "pdf"};
    for (const auto& [build, page] : pages) {
        w.Select(build);
        w.win->pcSettings->setCurrentIndex(page);
        // Checked before the picture is taken, or a page that couldn't be shown would be saved
        // under the wrong name.
        ASSERT_EQ(w.win->pcSettings->currentIndex(), page);
        EXPECT_FALSE(Shot(QStringLiteral("generate_window_page_%1").arg(names[page])).isEmpty());
    }
}

TEST_F(GenerateWindowTest, OutputDialogTemplatePopupRenameAndDefaultTopic)
{
    // Rows are 30 pixels high at 96 dpi.
    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    // The height scales with the screen: 96 dpi gives 30 pixels, and 120 dpi gives 37.5, rounded
    // to 38.
    EXPECT_EQ(w.win->BuildModel->index(0).data(Qt::SizeHintRole).toSize().height(), qRound(30 * dpi / 96));
    w.win->SetCustomizeSettings(true);
    w.Select("CHM");

    // The shared save dialog with the template's filter, first filter chosen.
    mlr::forms::TMlrFileDialog save(mlr::forms::TMlrFileDialog::Kind::Save);
    // A filter the window would never need itself, which makes it visible whether the shared
    // dialog gets its old value back.
    save.Filter = "Before|*.x";
    GeneratorHooks().saveDialog = &save;
    const QString chosen = dir.filePath("chosen/Manual.chm");
    QDir().mkpath(dir.filePath("chosen"));
    QString filter;
    int filterIndex = 0;
    mlr::forms::TMlrFileDialog::Runner() = [&](QFileDialog& d) {
        // The filter has to be copied while the dialog runs, because it is put back to its former
        // value before the click returns.
        filter = save.Filter;
        filterIndex = save.FilterIndex;
        d.selectFile(chosen);
        return true;
    };
    w.win->btnOutput->click();
    mlr::forms::TMlrFileDialog::Runner() = nullptr;
    GeneratorHooks().saveDialog = nullptr;
    const QString category = MlrTemplates->GetTemplateFromName(MlrBuildsEx->GetBuildTemplateOrDefault(MlrBuildsEx->GetBuildByName("CHM")), "chm").category;
    EXPECT_EQ(filter, category + " file  (*.chm)|*.chm|All Files  (*.*)|*.*");
    // Filters are counted from 1, so this is the *.chm entry and not "All Files".
    EXPECT_EQ(filterIndex, 1);
    EXPECT_EQ(save.Filter, "Before|*.x") << "the shared dialog is given back as it was";
    EXPECT_EQ(w.win->edOutput->text(), chosen);

    // The template popup: the kind's templates, the shown one pressed.
    emit w.win->lblTemplateName->linkActivated("#");
    QStringList names, pressed;
    for (QAction* a : w.win->mnuTemplates->actions()) {
        names << a->text();
        if (a->isChecked())
            pressed << a->text();
    }
    // An open popup menu takes the mouse and keyboard input, so it is closed before the test goes
    // on.
    w.win->mnuTemplates->hide();
    QStringList chmTemplates;
    for (const auto& t : MlrTemplates->GetTemplateList())
        if (t.kind == "chm")
            chmTemplates << t.name;
    // The menu must keep the order of the template list, as both sides are compared unsorted.
    EXPECT_EQ(names, chmTemplates);
    EXPECT_EQ(pressed, QStringList{MlrBuildsEx->GetBuildTemplateOrDefault(MlrBuildsEx->GetBuildByName("CHM"))});

    // The default topic: any cached topic by caption, the first entry clears it.
    w.win->pcSettings->setCurrentIndex(2);
    // An ASSERT, since entry 3 is chosen next. Its item data is the topic id, which is what the
    // file is expected to hold at the end.
    ASSERT_GT(w.win->cbDefaultTopic->count(), 10);
    EXPECT_EQ(w.win->cbDefaultTopic->itemText(0), "<use default value>");
    Activate(w.win->cbDefaultTopic, 3);
    const QString topicId = w.win->cbDefaultTopic->itemData(3).toString();
    // The charsets after the first entry are sorted by name.
    QStringList charsets;
    for (int i = 1; i < w.win->cbCharset->count(); ++i)
        charsets << w.win->cbCharset->itemText(i);
    EXPECT_EQ(charsets.size(), 13);
    QStringList sorted = charsets;
    // The same kind of locale-aware comparison has to be used for the expected order, as comparing
    // plain character codes could place names differently.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    EXPECT_EQ(charsets, sorted);

    // Rename opens the in-place editor on the selected row.
    w.win->actnRename->trigger();
    // The view creates the edit only while a row is being edited, so finding one at all shows that
    // the command started the edit.
    auto* editor = w.win->tvBuild->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), "CHM");
    editor->setText("Help file");
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegate commits an Enter through a queued call, so the pending events must run
    // before the new name can be read from the list.
    shelltest::ShellWorld::Flush();
    EXPECT_EQ(RowNames().first(), "Help file");
    EXPECT_TRUE(w.win->isVisible()) << "Enter only ends the edit";
    // Enter in an options edit stores it and keeps the window open.
    w.win->edAuthor->setFocus();
    QTest::keyClicks(w.win->edAuthor, "Someone");
    QTest::keyClick(w.win->edAuthor, Qt::Key_Return);
    EXPECT_TRUE(w.win->isVisible());
    ASSERT_TRUE(Save());
    // The build is looked up by its new name from here on. Its output path stays the chosen one,
    // so renaming doesn't touch a path that was set explicitly.
    EXPECT_EQ(Sql(file, "select output from builds where name = 'Help file'"), QStringList{chosen});
    EXPECT_EQ(Meta(file, "Help file", {"ProjectSettingsOverride_author", "ProjectSettingsOverride_iddefaulttopic"}),
              QStringList({"ProjectSettingsOverride_author|Someone", "ProjectSettingsOverride_iddefaulttopic|" + topicId}));
}

} // namespace
