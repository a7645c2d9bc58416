// The new-project window through the real GUI run: what each showing starts from, the
// indenting keys of its table of contents, Esc, the import link, and the project "New
// project" makes from its answer, read back with sqlite3.
#include "LifeWorld.h"

#include "libs/content/TMlrProjects.h"
#include "gui/shell/TMlrNewProjectPresenter.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/TwinNewProject.h"
#include "tests/support/TestArtifacts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

void PrintTo(const QString& s, std::ostream* os); // beside the trees' tests

using namespace shelltest;
using mlrtest::SqliteShell;

namespace {

// One topic per line, with one tab for each level: "\tWelcome" belongs under "Introduction".
const QString kDefaultToc = "Introduction\n\tWelcome\n\tWhat's new\nGetting Started\n\tSystem requirements\n\tGetting help";

// Runs aWhile on the window as soon as the modal loop shows it.
void WhenShown(const std::function<void(TwinNewProject&)>& aWhile)
{
    // Queued before the window opens, since the call that shows it blocks. The function is copied
    // into the timer because it runs after WhenShown has returned. It looks once: if no such
    // window is visible by then, nothing is run.
    QTimer::singleShot(0, [aWhile] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<TwinNewProject*>(top); w && w->isVisible()) {
                aWhile(*w);
                return;
            }
    });
}

class NewProject : public LifeWorldTest {
protected:
    void PutCaret(QPlainTextEdit* anEdit, int aLine, int aColumn)
    {
        QTextCursor c(anEdit->document()->findBlockByNumber(aLine));
        c.setPosition(c.block().position() + aColumn);
        anEdit->setTextCursor(c);
    }
    // Counts characters, so a tab is 1 however wide it is drawn.
    static int Column(QPlainTextEdit* anEdit) { return anEdit->textCursor().positionInBlock(); }
};

// Shows the same window object twice. The edits at the end of the first round must be gone in the
// second, which shows that the defaults are set at each showing and not just when the window is
// made.
TEST_F(NewProject, EveryShowingStartsFromTheDefaults)
{
    TwinNewProject w(winMain);
    EXPECT_EQ(w.windowTitle(), "New project...");
    EXPECT_EQ(w.HeaderTitle(), "Create a new Manulore project");
    EXPECT_EQ(w.cbNewProjectLanguage->maxVisibleItems(), 12);
    EXPECT_EQ(w.edNewProjectToc->lineWrapMode(), QPlainTextEdit::NoWrap);
    for (int showing = 0; showing < 2; ++showing) {
        w.show();
        ShellWorld::Flush();
        EXPECT_EQ(w.edNewProjectTitle->text(), "Title of this help project") << showing;
        EXPECT_EQ(w.cbNewProjectLanguage->currentData().toInt(), 1033) << showing;
        EXPECT_EQ(w.edNewProjectToc->toPlainText(), kDefaultToc) << showing;
        if (showing == 0)
            mlrtest::SaveArtifact(w.grab().toImage(), "new-project");
        w.edNewProjectTitle->setText("Changed");
        w.cbNewProjectLanguage->setCurrentIndex(0);
        w.edNewProjectToc->setPlainText("Only\n\tthis");
        w.btnCancel->click();
        EXPECT_FALSE(w.isVisible());
    }
}

TEST_F(NewProject, TabAndShiftTabIndentTheCaretsLineAndAreAlwaysConsumed)
{
    TwinNewProject w(winMain);
    w.show();
    ShellWorld::Flush();
    QPlainTextEdit* toc = w.edNewProjectToc;
    toc->setFocus();
    // line and column place the caret before the key; caret is the column expected after it. A Tab
    // goes in at the start of the line, so a caret at column 4 moves to 5, and one taken away
    // moves it from 2 to 1.
    struct Case {
        const char* name;
        QString text;
        int line, column;
        Qt::Key key;
        QString after;
        int caret;
    };
    const std::vector<Case> cases = {
        {"Tab mid-line indents the whole line", kDefaultToc, 3, 4, Qt::Key_Tab,
         "Introduction\n\tWelcome\n\tWhat's new\n\tGetting Started\n\tSystem requirements\n\tGetting help", 5},
        {"Tab on an indented line", "A\n\tB", 1, 1, Qt::Key_Tab, "A\n\t\tB", 2},
        {"Shift+Tab takes one tab away", "A\n\t\tB", 1, 2, Qt::Key_Backtab, "A\n\tB", 1},
        {"Shift+Tab on a line without a tab changes nothing", "Intro\n\tB", 0, 2, Qt::Key_Backtab, "Intro\n\tB", 2},
    };
    for (const Case& c : cases) {
        toc->setPlainText(c.text);
        PutCaret(toc, c.line, c.column);
        // Qt gives Shift+Tab as Backtab with the Shift modifier.
        QTest::keyClick(toc, c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(toc->toPlainText(), c.after) << c.name;
        EXPECT_EQ(Column(toc), c.caret) << c.name;
        EXPECT_EQ(toc->textCursor().blockNumber(), c.line) << c.name;
        EXPECT_TRUE(toc->hasFocus()) << c.name << ": the key never moves the focus";
    }
    w.btnCancel->click();
}

TEST_F(NewProject, EscapeInTheBoxCancels)
{
    // Has to come before Run, which does not return until the window is closed.
    WhenShown([](TwinNewProject& w) {
        w.edNewProjectToc->setFocus();
        QTest::keyClick(w.edNewProjectToc, Qt::Key_Escape);
    });
    TwinNewProject w(winMain);
    const auto answer = w.Run();
    EXPECT_EQ(answer.button, TmodGeneral::TMlrNewProjectAnswer::Cancel);
}

TEST_F(NewProject, CreateProjectWithTheDefaultLinesMakesThatTree)
{
    WhenShown([](TwinNewProject& w) { w.btnCreateProject->click(); });
    Run("actnNewProject");
    ASSERT_TRUE(IsOpen());
    const QString file = Path("p.mlr");
    chosenFiles = {file};
    ASSERT_TRUE(modGeneral->SaveCurrentProjectAs());
    MlrProjects->CloseProject();
    QStringList rows =
        SqliteShell(file, "select c.caption, p.caption from topics c join topics p on c.idparent = p.idtopics").split('\n');
    // The query gives no order, so both lists are sorted before they are compared. sqlite3 puts
    // "|" between the columns, which makes each row "child|parent".
    rows.sort();
    QStringList expected = {"Introduction|Title of this help project", "Welcome|Introduction",
                            "What's new|Introduction",         "Getting Started|Title of this help project",
                            "System requirements|Getting Started", "Getting help|Getting Started"};
    expected.sort();
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(SqliteShell(file, "select language from projects"), "1033");

    // "Create empty project": the project topic alone.
    WhenShown([](TwinNewProject& w) { w.btnEmptyProject->click(); });
    // The first project is closed by now, so no save question comes before the window.
    Run("actnNewProject");
    const QString empty = Path("empty.mlr");
    chosenFiles = {empty};
    ASSERT_TRUE(modGeneral->SaveCurrentProjectAs());
    MlrProjects->CloseProject();
    EXPECT_EQ(SqliteShell(empty, "select count(*) from topics"), "1");
}

TEST_F(NewProject, ALanguageChoiceEnablesItsDictionaryAtOnce)
{
    QList<int> enabled;
    // The hook is shared by all presenters and writes to a local list, so it is emptied again
    // below, before the list goes away.
    TMlrNewProjectPresenter::Hooks().enableDictionary = [&](int aLcid) { enabled << aLcid; };
    {
        TwinNewProject w(winMain);
        w.show();
        ShellWorld::Flush();
        const int french = w.cbNewProjectLanguage->findData(1036);
        ASSERT_GE(french, 0);
        w.cbNewProjectLanguage->setCurrentIndex(french);
        w.btnCancel->click();
    }
    TMlrNewProjectPresenter::Hooks().enableDictionary = {};
    EXPECT_EQ(enabled, QList<int>({1033, 1036})) << "the showing's choice, then the user's, even though cancelled";
}

// Uses the import link twice: first with the real importer on a file it can't read, then with a
// replacement that returns a small tree. The box must keep its text in the first case and be
// filled in the second.
TEST_F(NewProject, TheImportLinkFillsTheBoxOrSaysItFailed)
{
    TwinNewProject w(winMain);
    w.show();
    ShellWorld::Flush();
    // A recognisable setting for the dialog shared with the open command; the import uses its own
    // filter and must bring this one back.
    modGeneral->OpenDialog.Filter = "Manulore project  (*.mlr)|*.mlr";
    QStringList filters;
    mlr::forms::TMlrFileDialog::Runner() = [&](QFileDialog& d) {
        filters = d.nameFilters();
        d.selectFile(Path("help.chm"));
        return true;
    };
    // A file that is no compiled help: the real importer fails.
    {
        QFile f(Path("help.chm"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a help file");
    }
    w.edNewProjectToc->setPlainText("Kept");
    const size_t mark = Mark();
    // Sends the signal the label would send for a click on the link.
    emit w.lytLblImportExistingToc->linkActivated("#");
    EXPECT_EQ(w.edNewProjectToc->toPlainText(), "Kept");
    const auto told = Since(mark);
    ASSERT_FALSE(told.empty());
    // Only the last message is compared, so others may come before it.
    EXPECT_EQ(told.back().text, "An error occurred while decompiling the help file");
    EXPECT_EQ(told.back().type, mtError);
    EXPECT_EQ(told.back().buttons, Ok);
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0].simplified(), "CHM help file (*.chm)");
    EXPECT_EQ(modGeneral->OpenDialog.Filter, "Manulore project  (*.mlr)|*.mlr") << "the shared dialog is put back";

    // An importer's tree becomes one line per entry, its level in tabs.
    const auto real = TMlrNewProjectPresenter::Hooks().importChmToc;
    TMlrNewProjectPresenter::Hooks().importChmToc = [](const QString&, std::vector<TMlrTocEntry>& e) {
        // Each entry is a level and a caption. Level 2 of "Deep" becomes two tabs in front of it,
        // and "Next" at level 0 starts without any.
        e = {{0, "Top"}, {1, "Middle"}, {2, "Deep"}, {0, "Next"}};
        return true;
    };
    // The file dialog is still answered by the function set above, which is removed only after
    // this second import.
    emit w.lytLblImportExistingToc->linkActivated("#");
    TMlrNewProjectPresenter::Hooks().importChmToc = real;
    mlr::forms::TMlrFileDialog::Runner() = {};
    EXPECT_EQ(w.edNewProjectToc->toPlainText(), "Top\n\tMiddle\n\t\tDeep\nNext");
    w.btnCancel->click();
}

} // namespace
