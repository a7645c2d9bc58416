// The main window's ribbon on the sample project opened through the real project server
// library, with the real topic editor: tabs and contexts, the table gallery, the font
// size combo, the menus rebuilt on opening, the topic's builds and properties, the
// backstage and the quick access toolbar, the colour buttons. What is stored is read back
// by sqlite3, the topic's HTML by Python's html.parser, the settings by configparser.
#include "ShellWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrTags.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/core/TMlrCliOptionsSettings.h"
#include "libs/common/MlrRegistry.h"
#include "libs/core/MlrWindowMessages.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "gui/editor/TMlrColorPicker.h"
#include "libs/editor/TMlrEditor.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"
#include "gui/shell/editorframe/TfrmTopicEditor.h"
#include "gui/editor/dialogs/TwinHyperlink.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/autohide/TMlrAutoHide.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/platform/richactions/RichActionOps.h"
#include "gui/platform/richactions/RichStyleActions.h"
#include "gui/platform/ribbon/TMlrBackstage.h"
#include "gui/platform/ribbon/TMlrRibbonGallery.h"
#include "gui/platform/ribbon/TMlrRibbonMenu.h"
#include "libs/server/MlrProjectIds.h"
#include "gui/shell/MlrShellMessages.h"
#include "gui/shell/TMlrItemGallery.h"
#include "gui/shell/TMlrMainRibbon.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QTest>
#include <QTextTable>
#include <gtest/gtest.h>

// Drives a live main window through the ribbon's own objects and checks the result in the editor,
// the action module, the stored files and rendered images. The fixture builds a shell world, opens
// a copy of the sample in a temporary folder and tears the world down again, so a test starts from
// unchanged data. Tests pick a topic in the tree, act through a button, menu, gallery or action,
// flush, and then read state back. Static hooks and replaceable members for dialogs, beep,
// settings and spell checker stand in for the user, and they must be in place before the step that
// needs them.
void PrintTo(const QString& s, std::ostream* os); // beside the trees' tests

using namespace shelltest;
using namespace mlr::ribbon;

namespace {

// Settings with longer recent lists than the real ones keep.
class RecentSettings : public TMlrCliOptionsSettings {
public:
    // The base class still gets its two services from the global container, so just the three
    // recent lists differ from ordinary settings.
    RecentSettings()
        : TMlrCliOptionsSettings(mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsGlobal>(),
                                 mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
    {
    }
    const TMlrCliOptionsSettingsRecentList& GetRecentProjects() const override { return projects; }
    const TMlrCliOptionsSettingsRecentList& GetRecentPlaces() const override { return places; }
    const TMlrCliOptionsSettingsRecentList& GetRecentHttpServerPaths() const override { return http; }
    // Public so that a test can append entries directly; the getters return these same objects by
    // reference, so an entry added later is seen too.
    TMlrCliOptionsSettingsRecentList projects, places, http;
};

// A spell checker with a fixed number of suggestions for every word.
class FixedChecker : public IMlrSpellChecker {
public:
    // May be changed between two fillings of the menu, since Suggestions reads it on each call.
    int count = 0;
    QStringList added, ignored;
    // Counts calls of UpdateLiveSpell, which is how a test sees that adding or ignoring a word had
    // the text checked again.
    int revalidated = 0;
    bool IsMisspelled(const QString&) override { return true; }
    void UpdateLiveSpell() override { ++revalidated; }
    void ClearLiveSpell(QObject*) override {}
    QStringList Suggestions(const QString&) override
    {
        // With count 3 the list is word0, word1, word2. The menu test recognises suggestions by
        // the prefix "word", which the misspelled "wrod" does not share.
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << QStringLiteral("word%1").arg(i);
        return out;
    }
    void AddToUserDictionary(const QString& aWord) override { added << aWord; }
    void IgnoreAll(const QString& aWord) override { ignored << aWord; }
};

// Fixture shared by the tests below. googletest creates a new object for each test, so the folder,
// the project copy and the beep counter start afresh.
class Ribbon : public mlrtest::RealLibraryTest {
protected:
    void SetUp() override
    {
        // Set before the shell world is built, so that code run while it starts already sees the
        // folder; TearDown removes it so it doesn't reach later tests.
        qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8());
        // The function passed in creates the real topic editor frame and stores it in the global
        // that the shell uses.
        w = std::make_unique<ShellWorld>(true, [] { frmTopicEditor = CreateTopicEditorFrame(); });
        winMain->resize(1280, 800);
        // Qt reports a focus widget just for the active window, and the tests depend on focus
        // moving between tree, editor and menus.
        QApplication::setActiveWindow(winMain);
        // Answers message dialogs with OK at once; a modal dialog would otherwise wait for a user
        // who isn't there.
        MlrDialogNotifyHook() = [](const QString&, TMlrMsgDlgType, TMlrMsgDlgButtons) { return int(mrOk); };
        // The tests change, save and close the project, so they work on a copy. A failed ASSERT
        // here makes googletest skip the test body but still run TearDown.
        file = SampleCopy(dir.path());
        ASSERT_FALSE(file.isEmpty());
        ASSERT_TRUE(w->Open(file));
        // Replaces the sound by a counter, which lets a test prove both that a beep came and that
        // none did.
        R().Beep = [this] { ++beeps; };
    }
    void TearDown() override
    {
        // The hook is global and some tests install lambdas that capture their locals, so it is
        // emptied before the window is destroyed.
        MlrDialogNotifyHook() = {};
        w.reset();
        qunsetenv("MLR_PROGRAM_FOLDER");
    }
    // Goes through the global window at each call instead of keeping a pointer, because a test may
    // replace the shell world.
    TMlrMainRibbon& R() { return *winMain->Ribbon(); }
    TMlrContentTrees& T() { return *winMain->Trees(); }
    // Selects a topic in the table of contents as a user would. A failed ASSERT leaves just this
    // helper, not the calling test, so a wrong id shows up as one failure here and probably others
    // after it.
    void Focus(const QString& anId)
    {
        TMlrTreeView* view = T().View(TMlrContentTree::Toc);
        const QModelIndex node = T().Model(TMlrContentTree::Toc)->IndexOfId(anId);
        ASSERT_TRUE(node.isValid());
        // Opens the ancestors from the nearest one up to the root, so the node is visible when it
        // becomes current; the node itself is not expanded.
        for (QModelIndex p = node.parent(); p.isValid(); p = p.parent())
            view->expand(p);
        view->setFocus();
        // Setting the current index and selecting its row in one call keeps the current topic and
        // the selection the same; the previous selection is cleared.
        view->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        w->Flush();
    }
    // Makes the topic current in the tree, then moves the focus into its text, which is what
    // attaches the editor to the action module. Commands and galleries act on the attached editor,
    // so tests call this before using them. The check is an EXPECT because ASSERT can't be used in
    // a function that returns a value.
    TMlrRichViewEdit* EditTopic(const QString& aCaption)
    {
        Focus(TopicByCaption(aCaption));
        auto* frame = TopicEditorFrame();
        frame->rvTopicContent->setFocus();
        w->Flush();
        EXPECT_EQ(modGeneral->AttachedEditor(), frame->rvTopicContent);
        return frame->rvTopicContent;
    }
    // Stores a picture of the window for a person to look at; nothing is compared, so a changed
    // look fails no test here.
    void Shot(const QString& aName)
    {
        w->Flush();
        mlrtest::SaveArtifact(winMain->grab().toImage(), aName);
    }
    // Queries the project file on disk and not the open project, so a change made in the program
    // has to be saved before it can be expected here.
    QString Sql(const QString& aSql) { return mlrtest::SqliteShell(file, aSql); }
    // Runs the script with the arguments as sys.argv[1] onwards. A non-zero exit fails the test
    // with the script's error output, and trimming removes the newline that print adds.
    QString Python(const QString& aScript, const QStringList& anArgs)
    {
        const auto r = mlrtest::RunProgram("python3", QStringList{"-c", aScript} + anArgs);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out).trimmed();
    }

    // Declared before the shell world, so it is destroyed after it: the folder must not go while
    // the project in it may still be open.
    QTemporaryDir dir;
    QString file;
    std::unique_ptr<ShellWorld> w;
    int beeps = 0;
};

TEST_F(Ribbon, TabsInOrderContextsFollowTheCaretAndEveryGroupOnce)
{
    winMain->resize(1600, 800);
    winMain->show();
    EXPECT_EQ(R().barRibbon->VisibleTabCaptions(), QStringList({"Home", "Write", "Insert", "Tools"}));
    const QStringList groups = R().GroupCaptions();
    for (const char* g : {"Clipboard", "Topic stats", "Table of contents", "Spell check options", "Project", "Keywords", "Library", "Font",
                          "Paragraph", "Styles", "Library Items", "Items", "Links", "Editing", "Data", "Low level", "Templates", "Extra",
                          "Text", "Adjust", "Properties", "Picture Styles", "Table", "Rows & Columns", "Merge", "Alignment", "Design"})
        EXPECT_EQ(groups.count(QString::fromLatin1(g)), 1) << g;
    // The loop above found 27 different captions once each, so a total of 27 also proves that
    // there is no further group.
    EXPECT_EQ(groups.size(), 27);
    // Every button's action is in the action list.
    for (TMlrRibbonButton* b : R().barRibbon->findChildren<TMlrRibbonButton*>())
        EXPECT_NE(modGeneral->FindAction(b->ActionName()), nullptr) << b->ActionName().toStdString();
    for (TMlrRibbonTab* tab : {R().tabHome, R().tabWrite, R().tabInsert, R().tabTools}) {
        R().barRibbon->SetActiveTab(tab);
        Shot(QStringLiteral("ribbon_tab_") + tab->Caption().toLower());
    }

    // The caret on a picture shows "Format", in a table "Layout"; switching frames hides both.
    TMlrRichViewEdit* editor = EditTopic("A tour of the main window");
    // Selects one character after the other, because an inline picture takes a single character
    // position in a QTextDocument. The count includes the final paragraph mark, so the loop ends
    // one earlier and pos + 1 stays a valid position.
    QTextCursor c(editor->document());
    bool onPicture = false;
    for (int pos = 0; pos < editor->document()->characterCount() - 1 && !onPicture; ++pos) {
        c.setPosition(pos);
        c.setPosition(pos + 1, QTextCursor::KeepAnchor);
        editor->setTextCursor(c);
        w->Flush();
        onPicture = R().barRibbon->VisibleTabCaptions().contains("Format");
    }
    ASSERT_TRUE(onPicture);
    EXPECT_FALSE(R().barRibbon->VisibleTabCaptions().contains("Layout"));
    R().barRibbon->SetActiveTab(R().tabFormat);
    Shot("ribbon_context_picture_tools");
    editor = EditTopic("System requirements");
    // Looks through the direct children of the root frame. The cast gives null for a frame that is
    // not a table, so the pointer is still null after the loop if the page has none.
    QTextTable* table = nullptr;
    for (QTextFrame* f : editor->document()->rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable*>(f)))
            break;
    ASSERT_NE(table, nullptr);
    editor->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    w->Flush();
    EXPECT_TRUE(R().barRibbon->VisibleTabCaptions().contains("Layout"));
    EXPECT_FALSE(R().barRibbon->VisibleTabCaptions().contains("Format"));
    R().barRibbon->SetActiveTab(R().tabLayout);
    Shot("ribbon_context_table_tools");
    // The project node has no picture or table under the caret, so the contextual tab must be gone
    // even though it was the active one.
    Focus(ProjectTopicId);
    EXPECT_EQ(R().barRibbon->VisibleTabCaptions(), QStringList({"Home", "Write", "Insert", "Tools"}));
}

TEST_F(Ribbon, TableGalleryHoverSelectsTheRectangleAndAClickInsertsThatTable)
{
    TMlrRibbonGallery& g = *R().barGalTable;
    // The grid is 8 rows of 10 cells numbered row by row, so item 22 is row 2, column 2 counted
    // from 0 and stands for a 3 x 3 table.
    ASSERT_EQ(g.ItemCount(), 80);
    g.Hover(0, 22);
    // The pairs hold group and item; just the item is kept, as the hover was in group 0. The
    // rectangle from cell 0 to cell 22 gives 0 to 2, 10 to 12 and 20 to 22.
    QList<int> selected;
    for (const auto& s : g.SelectedItems())
        selected << s.second;
    EXPECT_EQ(selected, QList<int>({0, 1, 2, 10, 11, 12, 20, 21, 22}));
    mlrtest::SaveArtifact(g.RenderDropDown(), "ribbon_table_gallery_hover_22");

    struct Case {
        int item, rows, cols;
    };
    // The middle of the grid and its two corners: 79 is 7 * 10 + 9, so 8 rows and 10 columns, and
    // 0 is a single cell. Mixing up rows and columns would show in the 8 x 10 case.
    for (const Case& k : {Case{22, 3, 3}, Case{79, 8, 10}, Case{0, 1, 1}}) {
        TMlrRichViewEdit* editor = EditTopic("Glossary");
        // The passes share one document, and its end lies after the table inserted before, so the
        // new table is not nested in the old one.
        editor->moveCursor(QTextCursor::End);
        g.Click(0, k.item);
        QTextTable* table = editor->textCursor().currentTable();
        ASSERT_NE(table, nullptr) << k.item;
        EXPECT_EQ(table->rows(), k.rows);
        EXPECT_EQ(table->columns(), k.cols);
        // The caret waits in the first cell.
        EXPECT_EQ(table->cellAt(editor->textCursor()).row(), 0);
        EXPECT_EQ(table->cellAt(editor->textCursor()).column(), 0);
        // The HTML is examined for the 3 x 3 table; the other two sizes end here.
        if (k.item != 22)
            continue;
        QString css;
        const QString html = MlrEditor->GetContentAsHtml(editor, css);
        const QString out = dir.filePath("glossary.html");
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(html.toUtf8());
        // Closed before Python starts, so that the buffered text is on disk when the script reads
        // it.
        f.close();
        // The last table of the page: its rows' cell counts and its width.
        const QString seen = Python("import sys, html.parser\n"
                                    "class P(html.parser.HTMLParser):\n"
                                    "    def __init__(s):\n"
                                    "        super().__init__(); s.tables = []\n"
                                    "    def handle_starttag(s, tag, attrs):\n"
                                    "        a = dict(attrs)\n"
                                    "        if tag == 'table': s.tables.append([a.get('width', '') + ';' + a.get('style', ''), []])\n"
                                    "        elif tag == 'tr': s.tables[-1][1].append(0)\n"
                                    "        elif tag == 'td': s.tables[-1][1][-1] += 1\n"
                                    "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
                                    "t = p.tables[-1]\n"
                                    "print(','.join(map(str, t[1])), '100%' in t[0].replace(' ', ''))\n",
                                    {out});
        EXPECT_EQ(seen, "3,3,3 True");
    }
}

TEST_F(Ribbon, TheDroppedDownTableGalleryInsertsTheClickedTable)
{
    TMlrRichViewEdit* editor = EditTopic("Glossary");
    editor->moveCursor(QTextCursor::End);
    R().barRibbon->SetActiveTab(R().tabInsert);
    w->Flush();
    TMlrRibbonButton* button = R().Button("barBtnInsertTable");
    ASSERT_NE(button, nullptr);
    QMenu* menu = R().barGalTable->DropDownMenu();
    // Dropped down where the button drops it, without the button's modal loop: the menu
    // takes the focus from the editor all the same, which is what lost the click.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    w->Flush();
    ASSERT_TRUE(menu->isVisible());
    auto* view = menu->findChild<TMlrGalleryView*>();
    ASSERT_NE(view, nullptr);
    // The view's own geometry supplies the point, so the mouse goes where the cell is drawn; the
    // centre keeps clear of the borders to its neighbours.
    const QPoint cell = view->ItemRect(0, 22).center();
    // The move comes before the picture so that the hovered rectangle can be seen in it, and the
    // lookup below confirms that the point leads back to the 3 x 3 cell before anything is
    // clicked.
    QTest::mouseMove(view, cell);
    const auto at = view->ItemAt(cell);
    EXPECT_EQ(R().barGalTable->Item(at.first, at.second).Description, "3 x 3");
    mlrtest::SaveArtifact(menu->grab().toImage(), "ribbon_table_gallery_dropped_down");
    QTest::mouseClick(view, Qt::LeftButton, {}, cell);
    w->Flush();
    EXPECT_FALSE(menu->isVisible());
    QTextTable* table = editor->textCursor().currentTable();
    ASSERT_NE(table, nullptr) << "the click inserted no table";
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 3);
    // The menu had the focus in between, and the table may only go into this topic if the action
    // module still holds its editor.
    EXPECT_EQ(modGeneral->AttachedEditor(), editor);
    Shot("ribbon_table_inserted_from_gallery");
}

TEST_F(Ribbon, AfterTheHyperlinkWindowsOkTypingGoesIntoTheEditor)
{
    TMlrRichViewEdit* editor = EditTopic("Glossary");
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, " see ");
    R().barRibbon->SetActiveTab(R().tabInsert);
    w->Flush();
    TMlrRibbonButton* button = R().Button("barBtnInsertHyperlink");
    ASSERT_NE(button, nullptr);
    bool shown = false;
    // Queued before the button is clicked, because the click does not return until the modal
    // window closes; the function runs in that window's event loop. If no hyperlink window is up,
    // it touches nothing and shown stays false.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TwinHyperlink*>(QApplication::activeModalWidget());
        if (!(shown = d != nullptr))
            return;
        d->galLinkTo->setCurrentRow(2);
        QTest::keyClicks(d->edInternetUrl, "https://example.org/");
        QTest::keyClicks(d->edDisplayedText, "the site");
        // Ends the modal loop, which lets the click on the ribbon button below return.
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    w->Flush();
    ASSERT_TRUE(shown);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(modGeneral->AttachedEditor(), editor) << "the editor's commands follow it again";
    // Typed where the focus is, as the keyboard does.
    QTest::keyClicks(nullptr, " typed after");
    // The link's text lands behind the typed " see " and the new typing directly behind the link,
    // so the end of the page shows both the insertion and the caret's place after it.
    EXPECT_TRUE(editor->toPlainText().endsWith("the site typed after")) << editor->toPlainText().right(40).toStdString();
    Shot("ribbon_after_hyperlink_ok");
}

TEST_F(Ribbon, TheFindResultsPaneCarriesItsClearAndLocateButtons)
{
    QToolBar* bar = winMain->tbFindResults;
    QStringList texts;
    for (QAction* a : bar->actions())
        texts << a->text();
    ASSERT_EQ(texts, QStringList({"Clear results", "Locate"}));
    // The lines are put in by hand, as the test is about the toolbar and needs no search.
    winMain->lbFindResults->addItems({"Search results: 1 items found...", "... in topic \"Glossary\" at Line: 1 - Column: 1"});
    winMain->pnlFindResults->SetPaneVisible(true);
    w->Flush();
    QAction* clear = bar->actions().first();
    EXPECT_TRUE(clear->isEnabled());
    Shot("find_results_pane_toolbar");
    // Clicks the tool button that the bar made for the action instead of triggering the action, so
    // a bar whose button isn't connected would fail.
    QTest::mouseClick(bar->widgetForAction(clear), Qt::LeftButton);
    EXPECT_EQ(winMain->lbFindResults->count(), 0);
}

TEST_F(Ribbon, FontSizeCombo)
{
    // Sizes are given in half points to keep them whole: 10.5 points are 21 and 12 points are 24.
    struct Case {
        const char* text;
        int halfPoints; // 0: refused with a beep
    };
    const Case cases[] = {{"10.5", 21}, {"12", 24}, {"0.2", 0}, {"abc", 0}, {"1e12", 0}, {"-3", 0}};
    TMlrRichViewEdit* editor = EditTopic("Glossary");
    for (const Case& k : cases) {
        editor->selectAll();
        // The whole content as bytes, so that a refused size is shown to have changed neither text
        // nor formatting.
        const QByteArray before = editor->SaveToStream();
        const int beepsBefore = beeps;
        R().FontSizeChosen(QString::fromLatin1(k.text));
        if (k.halfPoints == 0) {
            EXPECT_EQ(beeps, beepsBefore + 1) << k.text;
            EXPECT_EQ(editor->SaveToStream(), before) << k.text;
        } else {
            EXPECT_EQ(beeps, beepsBefore) << k.text;
            // Works on a copy of the cursor, which leaves the editor's selection alone. charFormat
            // describes the character before the position, so one past the start reads the first
            // selected character.
            QTextCursor c = editor->textCursor();
            c.setPosition(c.selectionStart() + 1);
            EXPECT_DOUBLE_EQ(c.charFormat().fontPointSize(), k.halfPoints / 2.0) << k.text;
        }
    }
    // While the editor sets the combos from the caret, a change applies nothing.
    R().UpdatingFontCombo = true;
    R().FontSizeChosen("abc");
    R().UpdatingFontCombo = false;
    // Four of the six cases are refused. A fifth beep would mean that the "abc" given under the
    // guard had been handled.
    EXPECT_EQ(beeps, 4);
}

TEST_F(Ribbon, MenusAreRebuiltOnEveryOpening)
{
    TMlrRibbonMenu* pictures = R().Menu("barBtnInsertPicture");
    ASSERT_NE(pictures, nullptr);
    // Built twice on purpose: a menu that appended without clearing would list the pictures double
    // and fail the comparison.
    pictures->Rebuild();
    pictures->Rebuild();
    // Skips the two fixed entries at the top; the library's items follow them.
    QStringList shown = pictures->Captions().mid(2);
    QStringList expected;
    for (const auto& item : MlrLibraryItems->GetItemList({1}))
        expected << item.Caption;
    // The menu is expected in alphabetical order without regard to case, whatever order the
    // library returns.
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Without this, two empty lists would compare equal and prove nothing.
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(shown, expected);

    // No snippets: the placeholder, disabled, under the fixed entry.
    for (const auto& item : MlrLibraryItems->GetItemList({7}))
        MlrLibraryItems->DeleteItem(item.Id);
    TMlrRibbonMenu* snippets = R().Menu("barBtnInsertSnippet");
    snippets->Rebuild();
    EXPECT_EQ(snippets->Captions(), QStringList({"Insert another snippet...", "-", "(no item in the library)"}));
    EXPECT_FALSE(snippets->actions().last()->isEnabled());

    // Seven recent web-server paths show five.
    auto settings = std::make_shared<RecentSettings>();
    // Name and path differ, the name being just the number, so the captions checked below show
    // that the menu lists the path.
    for (int i = 0; i < 7; ++i)
        settings->http << TMlrCliOptionsSettingsRecentItem{QString::number(i), dir.filePath(QString::number(i))};
    R().Settings = settings;
    R().mnuHttpServerRecentPlaces->Rebuild();
    R().mnuHttpServerRecentPlaces->Rebuild();
    // One fixed entry and five paths. Paths 0 to 4 take positions 1 to 5, so position 5 holds path
    // 4, while 5 and 6 are left out.
    EXPECT_EQ(R().mnuHttpServerRecentPlaces->Captions().size(), 1 + 5);
    EXPECT_EQ(R().mnuHttpServerRecentPlaces->Captions().at(5), dir.filePath("4"));

    // Twelve suggestions show nine, ten stay ten; add and ignore re-validate.
    FixedChecker checker;
    R().SpellChecker = [&checker] { return &checker; };
    TMlrRichViewEdit* editor = EditTopic("Glossary");
    const auto suggestions = [&] {
        int n = 0;
        for (QAction* a : R().RVPopupMenu->actions())
            n += a->text().startsWith("word");
        return n;
    };
    // Twelve are cut to nine but ten stay, so the rule is not a plain maximum of nine or of ten;
    // both counts are needed to pin it down. The second filling giving 10 and not 19 also shows
    // that the popup menu is emptied first.
    checker.count = 12;
    R().FillRVPopupMenu(editor, "wrod");
    EXPECT_EQ(suggestions(), 9);
    checker.count = 10;
    R().FillRVPopupMenu(editor, "wrod");
    EXPECT_EQ(suggestions(), 10);
    QStringList captions;
    for (QAction* a : R().RVPopupMenu->actions())
        if (!a->isSeparator())
            captions << a->text();
    // The first ten captions are the suggestions from the last filling, so the fixed commands
    // start at index 10 once separators are left out.
    EXPECT_EQ(captions.mid(10), QStringList({"Add to dictionary", "Ignore All", "Insert / Edit condition", "Add to keywords", "Cut", "Copy",
                                             "Paste"}));
    for (QAction* a : R().RVPopupMenu->actions())
        if (a->text() == "Add to dictionary" || a->text() == "Ignore All")
            a->trigger();
    EXPECT_EQ(checker.added, QStringList{"wrod"});
    EXPECT_EQ(checker.ignored, QStringList{"wrod"});
    // One for the added word and one for the ignored word; filling the menu must not count.
    EXPECT_EQ(checker.revalidated, 2);
}

TEST_F(Ribbon, AStyleMadeInTheStylesWindowIsInTheGalleryAndAppliesWithTheHistoryKept)
{
    using mlr::richtext::StyleTemplateSet;
    winMain->resize(1600, 800);
    winMain->show();
    TMlrRichViewEdit* editor = EditTopic("Glossary");
    // A new cursor stands at the start of the document, so the typed words open the first
    // paragraph and the style can be checked there.
    QTextCursor start(editor->document());
    editor->setTextCursor(start);
    QTest::keyClicks(editor, "Careful: ");
    ASSERT_TRUE(editor->CanUndo());
    // Taken after the typing, to tell later that undoing the style leaves the words in place.
    const QString typed = editor->document()->toPlainText();

    // The Styles window as the author fills it: the name typed, "Add Paragraph Style", bold.
    int made = -1;
    // Runs in place of the dialog's modal loop; returning true stands for OK. Another dialog is
    // refused, and then made stays -1, which the check after the click reports.
    mlr::richactions::TMlrRichActionPanel::Runner() = [&](QDialog& aDialog) {
        auto* form = dynamic_cast<mlr::richactions::TrvStylesForm*>(&aDialog);
        if (!form)
            return false;
        form->txtName->setText("Warning box");
        form->btnAddPara->click();
        made = form->CurrentId();
        // A copy of the style's text settings; changing it has no effect on the form until
        // EditText hands it back under the same id.
        mlr::richtext::TextStyle bold = form->Set().FindById(made)->text;
        bold.bold = true;
        form->EditText(made, bold);
        return true;
    };
    // The Styles group's dialog launcher.
    for (auto* g : R().tabWrite->Groups())
        if (g->objectName() == "barStyles")
            g->CaptionButton()->click();
    // The function refers to locals of this test, so it is taken out as soon as the window has
    // closed.
    mlr::richactions::TMlrRichActionPanel::Runner() = {};
    ASSERT_GE(made, 0);
    // Gallery items carry the style's id as their tag. The result is a pair of group and item,
    // with a negative group when nothing matches.
    const auto at = R().barGroupGalleryStyles->FindItemWithTag(made);
    ASSERT_GE(at.first, 0) << "the new style is in the gallery";
    EXPECT_EQ(R().barGroupGalleryStyles->Item(at.first, at.second).Caption, "Warning box");
    EXPECT_TRUE(editor->CanUndo()) << "closing the Styles window keeps the history";

    // A click in the gallery applies it to the caret's paragraph; undo takes it off, then
    // the typing.
    editor->setFocus();
    w->Flush();
    R().barGroupGalleryStyles->Click(at.first, at.second);
    w->Flush();
    EXPECT_EQ(mlr::richactions::ParaAtCaret(*editor).styleTemplateId, made);
    // Position 2 is inside "Careful: ", which was typed without bold, so the bold found there
    // comes from the style.
    QTextCursor inside(editor->document());
    inside.setPosition(2);
    EXPECT_TRUE(inside.charFormat().font().bold()) << "the paragraph takes the style's look";
    R().barRibbon->SetActiveTab(R().tabWrite);
    Shot("ribbon-style-gallery-new-style");
    mlrtest::SaveArtifact(R().barGroupGalleryStyles->RenderDropDown(), "ribbon-style-gallery-new-style-dropdown");
    // Applying the style and typing are separate undo steps: the first undo removes the style with
    // the text still equal to the snapshot, and the second reaches the typing.
    editor->Undo();
    EXPECT_NE(mlr::richactions::ParaAtCaret(*editor).styleTemplateId, made);
    EXPECT_EQ(editor->document()->toPlainText(), typed);
    editor->Undo();
    EXPECT_FALSE(editor->document()->toPlainText().startsWith("Careful: "));

    // "Change Styles": the set of a style file, its styles in the gallery; a file that
    // can't be read is told and changes nothing.
    StyleTemplateSet other = modGeneral->RVStyleTemplates.StyleTemplates();
    mlr::richtext::StyleTemplate tip;
    tip.name = "Tip";
    tip.kind = mlr::richtext::TemplateKind::Paragraph;
    tip.quickAccess = true;
    other.Add(tip);
    const QString mls = dir.filePath("tips.mls"), broken = dir.filePath("broken.mls");
    other.SaveToFile(mls);
    // A folder with the name of a style file: the path exists and can be chosen, but can't be read
    // as a file.
    QDir().mkpath(broken);
    // Captured by reference, so the same dialog function picks the good file the first time and
    // the unreadable one after the variable is changed.
    QString chosen = mls;
    QString startFolder;
    mlr::forms::TMlrFileDialog::Runner() = [&](QFileDialog& d) {
        startFolder = d.directory().absolutePath();
        d.selectFile(chosen);
        return true;
    };
    int notified = 0;
    MlrDialogNotifyHook() = [&](const QString&, TMlrMsgDlgType, TMlrMsgDlgButtons) { ++notified; return int(mrOk); };
    modGeneral->FindAction("actnChangeStyles")->trigger();
    const auto* added = modGeneral->RVStyleTemplates.StyleTemplates().FindByName("Tip");
    ASSERT_NE(added, nullptr);
    EXPECT_GE(R().barGroupGalleryStyles->FindItemWithTag(added->id).first, 0);
    const auto settings = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>();
    // Compared as QDir objects so that two spellings of the same folder count as equal. This has
    // to come before the second run, which writes startFolder again.
    EXPECT_EQ(QDir(startFolder), QDir(settings->GetStylesUserPath())) << "the dialog starts in the user's styles";
    // Taken after the good file was loaded, so the unreadable one has to leave exactly this set
    // behind.
    const int count = modGeneral->RVStyleTemplates.StyleTemplates().Items().size();
    chosen = broken;
    modGeneral->FindAction("actnChangeStyles")->trigger();
    mlr::forms::TMlrFileDialog::Runner() = nullptr;
    EXPECT_EQ(int(modGeneral->RVStyleTemplates.StyleTemplates().Items().size()), count);
    EXPECT_NE(modGeneral->RVStyleTemplates.StyleTemplates().FindByName("Tip"), nullptr);
    const auto& past = mlr::di::GlobalContainer().Resolve<IMlrCliServiceUserNotification>()->GetPastNotifications();
    ASSERT_FALSE(past.isEmpty());
    EXPECT_TRUE(past.first().Msg.contains("broken.mls")) << past.first().Msg.toStdString();
    (void)notified;
}

TEST_F(Ribbon, TickingABuildTagReleasesAllBuildsAndIsSaved)
{
    const QString topic = TopicByCaption("Glossary");
    // The sample topic may already carry tags. With none left it belongs to all builds, which is
    // the state the test starts from.
    for (const QString& t : MlrTopicsTags->GetTagsAssociatedWithTopic(topic))
        MlrTopicsTags->DissociateTopicFromTag(topic, t);
    Focus(topic);
    TMlrRibbonMenu* builds = R().Menu("barBtnTopicIncludedInBuilds");
    builds->Rebuild();
    QAction* all = modGeneral->FindAction("actnTopicIncludedInBuildAll");
    EXPECT_TRUE(all->isChecked());
    const QStringList captions = builds->Captions();
    // The system tags take positions 4 to 11 in the order the tag list gives them; the custom tags
    // have a heading of their own.
    EXPECT_EQ(captions.mid(4, 8), TMlrTags::GetTagListSystem());
    EXPECT_TRUE(captions.contains("Custom tags"));
    QAction* pdf = nullptr;
    // Searched after Rebuild, since the tag buttons belong to the menu as it was last built.
    for (QAction* a : R().CurrentTopicTagButtons)
        if (a->text() == "pdf")
            pdf = a;
    ASSERT_NE(pdf, nullptr);
    pdf->trigger();
    EXPECT_FALSE(all->isChecked());
    EXPECT_EQ(R().FCurrentTopicTagList, QStringList{"pdf"});
    // A rebuild after ticking must keep the choice; the row read from the saved file at the end
    // would show a lost tag.
    builds->Rebuild();
    ASSERT_TRUE(w->Save());
    // Closed before sqlite3 looks, so the answer comes from what the save left in the file.
    w->Close();
    EXPECT_EQ(Sql(QStringLiteral("select tagname from topics_tags where idtopic='%1'").arg(topic)), "pdf");
}

TEST_F(Ribbon, TopicStatesSetTheChecksAndTheCustomTextEdits)
{
    const QString topic = TopicByCaption("Glossary");
    // The numbers are both the values stored in the topic and the indexes into the action name
    // arrays below, so the order of the names there matters.
    struct Case {
        int kind, header, footer, visibility;
    };
    // Between them the rows use each kind, header, footer and visibility at least once. In the
    // last three the header and footer differ, so exchanging the two would be noticed.
    const Case cases[] = {{0, 0, 0, 0}, {1, 1, 2, 1}, {2, 2, 1, 2}, {3, 1, 0, 0}};
    const char* kinds[] = {"actnTopicNormal", "actnTopicEmpty", "actnTopicLinkUrl", "actnTopicLinkFile"};
    const char* headers[] = {"actnTopicHeaderDefault", "actnTopicHeaderCustom", "actnTopicHeaderHidden"};
    const char* footers[] = {"actnTopicFooterDefault", "actnTopicFooterCustom", "actnTopicFooterHidden"};
    const char* visibilities[] = {"actnTopicVisible", "actnTopicHiddenInToc", "actnTopicHidden"};
    Focus(topic);
    for (const Case& k : cases) {
        MlrTopics->SetTopicKind(topic, k.kind);
        MlrTopics->SetTopicHeaderKind(topic, k.header);
        MlrTopics->SetTopicFooterKind(topic, k.footer);
        MlrTopics->SetTopicVisibility(topic, k.visibility);
        // The topic is already current, so the test goes to the project and back to make the
        // selection really change before the state is read.
        Focus(ProjectTopicId);
        Focus(topic);
        R().UpdateTopicRibbonState();
        // Checks the whole group and not just the expected action, so a check mark left over from
        // the previous row fails as well.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(modGeneral->FindAction(kinds[i])->isChecked(), i == k.kind) << kinds[i] << " " << k.kind;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(modGeneral->FindAction(headers[i])->isChecked(), i == k.header) << headers[i];
            EXPECT_EQ(modGeneral->FindAction(footers[i])->isChecked(), i == k.footer) << footers[i];
            EXPECT_EQ(modGeneral->FindAction(visibilities[i])->isChecked(), i == k.visibility) << visibilities[i];
        }
        // Value 1 is the custom text, the one choice for which there is something to type.
        EXPECT_EQ(R().edBarTopicHeaderCustomText->isEnabled(), k.header == 1);
        EXPECT_EQ(R().edBarTopicFooterCustomText->isEnabled(), k.footer == 1);
    }

    // The statistics: the third topic after the project in the tree's reading order (a
    // parent before its children), of all topics less the project.
    const int n = Sql("select count(*) from topics").toInt() - 1;
    auto* toc = T().Model(TMlrContentTree::Toc);
    const QModelIndex project = toc->index(0, 0);
    QModelIndex third = toc->index(0, 0, project);
    // Two steps from the first topic lead to the third. A step goes to the first child if there is
    // one and otherwise to the next sibling; it doesn't climb to a parent's sibling, so the
    // sample's first three topics must be reachable without that.
    for (int step = 1; step < 3; ++step)
        third = toc->rowCount(third) > 0 ? toc->index(0, 0, third) : third.siblingAtRow(third.row() + 1);
    ASSERT_TRUE(third.isValid());
    Focus(toc->IdOf(third));
    EXPECT_EQ(modGeneral->FindAction("actnTopicStats")->text(), QStringLiteral("Topic : 3 of %1").arg(n));
    Focus(ProjectTopicId);
    EXPECT_EQ(modGeneral->FindAction("actnTopicStats")->text(), QStringLiteral("Topics : %1").arg(n));

    // A help id change: shown for the current topic, left alone for another one.
    Focus(topic);
    // Changed through the topics object while the topic is current: the edit has to follow without
    // the topic being selected again.
    MlrTopics->SetTopicHelpId(topic, "GLOSSARY_NEW");
    EXPECT_EQ(R().edBarTopicId->Text(), "GLOSSARY_NEW");
    const QString other = TopicByCaption("Keyboard shortcuts");
    MlrTopics->SetTopicHelpId(other, "OTHER_ID");
    EXPECT_EQ(R().edBarTopicId->Text(), "GLOSSARY_NEW");
    // Confirming the edit writes the typed id into the current topic only.
    R().edBarTopicId->Edit()->setText("TYPED");
    R().edBarTopicId->Confirm();
    EXPECT_EQ(MlrTopics->GetTopicHelpId(topic), "TYPED");
    EXPECT_EQ(MlrTopics->GetTopicHelpId(other), "OTHER_ID");
}

TEST_F(Ribbon, BackstageShowsTenRecentProjectsAndOpensTheChosenOne)
{
    auto settings = std::make_shared<RecentSettings>();
    const QString second = dir.filePath("second.mlr");
    // The recent entry to be clicked must be a project that can be opened, so it is a real copy
    // under a second name.
    ASSERT_TRUE(QFile::copy(file, second));
    // Eleven entries, one more than the list shows. Entry 0 points to the copy; the others are
    // names without a file, as they are listed but not opened.
    for (int i = 0; i < 11; ++i)
        settings->projects << TMlrCliOptionsSettingsRecentItem{QStringLiteral("p%1.mlr").arg(i), i == 0 ? second : dir.filePath(QStringLiteral("p%1.mlr").arg(i))};
    // The three places share one path, so the count of three also shows that they are not merged.
    for (int i = 0; i < 3; ++i)
        settings->places << TMlrCliOptionsSettingsRecentItem{QStringLiteral("folder%1").arg(i), dir.path()};
    // Replaced before the backstage opens, so that its lists are filled from these settings.
    R().Settings = settings;
    winMain->show();
    TMlrBackstage* bs = R().barRibbon->Backstage();
    bs->Open();
    // An ASSERT, because the next line reads group 0 and must not run on an empty list.
    ASSERT_EQ(R().backViewRecentProjects->Groups().size(), 1);
    EXPECT_EQ(R().backViewRecentProjects->Groups()[0].Items.size(), 10);
    EXPECT_EQ(R().backViewRecentPlaces->Groups()[0].Items.size(), 3);
    EXPECT_EQ(bs->ActiveTab()->objectName(), "bsTabRecentProjects");
    EXPECT_TRUE(static_cast<QLabel*>(R().bsVersionMemo)->text().startsWith("Version: "));
    Shot("ribbon_backstage_recent");
    bs->SetActiveTab(bs->Tab("bsTabHelp"));
    Shot("ribbon_backstage_help");
    bs->SetActiveTab(bs->Tab("bsTabRecentProjects"));
    // With the first project closed, the name checked at the end can only come from opening the
    // chosen entry.
    w->Close();
    R().backViewRecentProjects->ClickItem(0, 0);
    w->Flush();
    EXPECT_FALSE(bs->IsOpen());
    // Canonical paths resolve symbolic links, which a temporary folder may contain. They are empty
    // for a missing file, but the copy exists, so two empty strings can't match here.
    EXPECT_EQ(QFileInfo(MlrProjects->GetProjectName()).canonicalFilePath(), QFileInfo(second).canonicalFilePath());
}

TEST_F(Ribbon, QuickAccessSaveComesBackAfterARestart)
{
    QAction* save = modGeneral->FindAction("actnSave");
    R().barRibbon->AddToQuickAccess(save);
    mlr::TMlrMessageEvent bars(CM_SaveBarsLayout, 0, 0);
    // sendEvent delivers the message before it returns, so the bars are already stored when the
    // next lines read them.
    QCoreApplication::sendEvent(winMain, &bars);
    // A name the program doesn't know is skipped when read back.
    mlr::TMlrRegistry reg;
    reg.WriteString("Bars", "QuickAccess", reg.ReadString("Bars", "QuickAccess") + ",actnGone");
    // Writes the settings out, because Python reads the file itself and would miss a value still
    // held in memory.
    reg.Sync();
    const QString ini = mlr::TMlrRegistry::UserFileName();
    // The section is looked up without regard to case and printed as it is written in the file.
    // configparser turns option names into lower case, hence 'quickaccess', and the quotes around
    // a value with commas are stripped.
    const QString listed = Python("import configparser, sys\n"
                                  "c = configparser.RawConfigParser(); c.read(sys.argv[1])\n"
                                  "print([s for s in c.sections() if s.lower() == 'bars'][0], c.get([s for s in c.sections() if s.lower() == 'bars'][0], 'quickaccess').strip('\"'))\n",
                                  {ini});
    EXPECT_EQ(listed, "Bars actnSave,actnGone");
    // Reset first: a plain assignment would build the new shell world while the old one still
    // exists, and the main window is reached through a global.
    w.reset();
    w = std::make_unique<ShellWorld>(true, [] { frmTopicEditor = CreateTopicEditorFrame(); });
    EXPECT_EQ(winMain->Ribbon()->barRibbon->QuickAccessNames(), QStringList{"actnSave"});
}

TEST_F(Ribbon, ColorButtonsPaintTheirBars)
{
    // Colours are integers with red in the lowest byte, so 0x0000FF is pure red. noneIsBlack says
    // whether "no colour" is painted as a black bar or as a framed light one.
    struct Case {
        const char* button;
        int color;
        bool noneIsBlack;
        QColor bar;
    };
    const Case cases[] = {
        {"barBtnTextHighlight", 0x0000FF, false, QColor(255, 0, 0)},
        {"barBtnParagraphColor", clNone, false, QColor(238, 238, 238)},
        {"barBtnTextColor", clNone, true, QColor(0, 0, 0)},
    };
    for (const Case& k : cases) {
        R().PaintColorButton(k.button, k.color, k.noneIsBlack);
        const QImage small = R().ColorButtonImage(k.button, false).toImage();
        ASSERT_EQ(small.size(), QSize(16, 16));
        // In the small image the bar fills the bottom three rows over the full width, so 48 pixels
        // are compared.
        for (int y = 13; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // For a framed bar the edge is rows 13 and 15 and columns 0 and 15, which leaves
                // the light fill in row 14 from x = 1 to 14.
                const bool frame = k.color == clNone && !k.noneIsBlack && (y == 13 || y == 15 || x == 0 || x == 15);
                EXPECT_EQ(QColor(small.pixel(x, y)), frame ? QColor(187, 187, 187) : k.bar) << k.button << " " << x << "," << y;
            }
        const QImage large = R().ColorButtonImage(k.button, true).toImage();
        // One pixel from inside the bar of the large image is enough here, as the frame was
        // checked on the small one.
        EXPECT_EQ(QColor(large.pixel(16, 30)), k.bar) << k.button;
    }
    // The text colour follows the action module's current colour.
    modGeneral->SetCurrentTextColor(0x00FF00);
    // Reads a pixel inside the bar without calling PaintColorButton again, so the green must have
    // come from the module's change of colour.
    EXPECT_EQ(QColor(R().ColorButtonImage("barBtnTextColor", false).toImage().pixel(5, 14)), QColor(0, 255, 0));
}

// The four colour galleries are pickers with the action module's dialog; a swatch click
// becomes the module's current colour, and a colour command sets the picker and announces it.
TEST_F(Ribbon, ColorPickersHandTheirColourToTheActionModule)
{
    // Plain pointers for the loop; the ribbon keeps the ownership.
    const struct { TMlrDevExColorPicker* picker; const char* none; } pickers[] = {
        {R().FFontColorPicker.get(), "&Automatic"}, {R().FFontBackColorPicker.get(), "&Transparent"},
        {R().FParaColorPicker.get(), "&Transparent"}, {R().FPictureBackColorPicker.get(), "&Transparent"}};
    for (const auto& p : pickers) {
        ASSERT_TRUE(p.picker);
        EXPECT_EQ(p.picker->NoColorButton()->text(), p.none);
        // Compares addresses: the pickers share the module's one dialog object and don't have
        // their own.
        EXPECT_EQ(p.picker->ColorDialog, &modGeneral->ColorDialog);
        EXPECT_EQ(p.picker->Color(), TMlrColorPickerModel::kNoColor);
    }
    TMlrDevExColorPicker& highlight = *R().FFontBackColorPicker;
    // The fourth swatch of the standard colours, counted from 0, is yellow.
    highlight.ColorItem()->Click(highlight.StandardColorsGroup(), 3);
    EXPECT_EQ(modGeneral->CurrentHighlightColor(), TMlrColorPickerModel::Rgb(255, 255, 0));
    // Choosing "no colour" must arrive as clNone, not leave the yellow behind or pass the picker's
    // own kNoColor unchecked.
    highlight.NoColorButton()->trigger();
    EXPECT_EQ(modGeneral->CurrentHighlightColor(), clNone);
    // The three bytes differ, so a picker that swapped red and blue would not give back the same
    // number.
    modGeneral->SetCurrentParaColor(0x123456);
    modGeneral->FindAction("actnParaBackColor")->trigger();
    EXPECT_EQ(R().FParaColorPicker->Color(), 0x123456);
}

} // namespace
