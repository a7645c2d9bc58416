// Spelling in the topic editor on the sample project: the project's active dictionaries
// stored in its meta and read back with sqlite3, and live spelling through QTest, compared
// with the hunspell program, with "add" and "ignore all" from the editor's menu.
#include "FrameWorld.h"
#include "tests/gui/shell/ActionModuleRoles.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "libs/editor/TMlrDictionaries.h"
#include "gui/shell/editorframe/TfrmTopicEditor.h"
#include "libs/import/TMlrAnalyzerReporters.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/ribbon/TMlrRibbonMenu.h"
#include "gui/platform/richtext/RichLiveSpell.h"
#include "gui/shell/TMlrMainRibbon.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "tests/libs/platform/spell/HunspellProgram.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/TestArtifacts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

// Lets gtest print a QString when a comparison fails. It has to stand outside the unnamed
// namespace, because gtest looks the function up in the namespace of the argument's type, and
// QString is global.
void PrintTo(const QString& s, std::ostream* os);

using namespace frametest;

namespace {

// Polls while running the event loop, so timers and queued work go on during the wait. The
// condition is called many times and once more after the deadline, so it must have no side
// effects; the result is its last value.
template <class F>
bool WaitFor(F&& aCondition, int aMs = 60000)
{
    QDeadlineTimer deadline(aMs);
    while (!aCondition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return aCondition();
}

// One running program per test, on a project in a temporary folder. A test can drop the world and
// call Start with the kept file path to act as the next run of the program on the same project.
class Spelling : public mlrtest::RealLibraryTest {
protected:
    void SetUp() override { Start(); }
    // The world goes while the fixture is still whole: the hook set in Start reads the fixture's
    // world and checks it for null.
    void TearDown() override { world.reset(); }
    // Without an argument the world chooses the project, and its path is kept in the file member
    // for a later restart. The function returns only once the spell checker has finished loading.
    void Start(const QString& aFile = {})
    {
        world = std::make_unique<FrameWorld>(dir.path(), aFile);
        ASSERT_TRUE(world->ok);
        file = world->file;
        ASSERT_TRUE(MlrDictionaries);
        // German beside the program's English, in the user folder.
        user = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>()->GetDictionariesUserPath();
        QDir().mkpath(user);
        // The info file marks the German dictionary as installed. A second Start that finds it
        // skips the block, where linking again would fail on the names already there.
        if (!QFileInfo::exists(user + "de_DE.info")) {
            QFile info(user + "de_DE.info");
            ASSERT_TRUE(info.open(QIODevice::WriteOnly));
            info.write("[dictionary]\nlocale=1031\n");
            info.close();
            for (const char* ext : {".aff", ".dic"})
                ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/hunspell/de_DE") + ext, user + "de_DE" + ext));
            // The dictionaries object already exists at this point, so it has to read the folder
            // again to see the files just added.
            MlrDictionaries->ReloadDictionaries();
        }
        // The editor the rich-text commands act on is the recording host's here.
        MlrDictionaries->Hooks.currentRichEditor = [this]() -> QWidget* { return world && world->host ? world->host->RichCommandsEditor() : nullptr; };
        ASSERT_TRUE(WaitFor([] { return !MlrDictionaries->SpellChecker().IsLoading(); }));
    }
    // The ids of the active dictionaries in list order, such as "1031"; an empty string means that
    // none is active.
    QString Locales()
    {
        QStringList out;
        for (const TMlrDictionaryInfo& d : MlrDictionaries->GetActiveDictionariesList())
            out << QString::number(d.localeid);
        return out.join(',');
    }
    // Keeps the order of the marks and any repeats, so comparing it with hunspell's list checks
    // both.
    QStringList MarkedWords(TMlrRichViewEdit* aView)
    {
        QStringList out;
        for (const auto& m : aView->LiveSpell().Marks())
            out << m.word;
        return out;
    }
    // The Glossary topic in the shown window, focused and emptied as the author would.
    TMlrRichViewEdit* EmptiedEditor()
    {
        world->Select(world->Topic("Glossary"));
        TMlrRichViewEdit* rv = world->frame->rvTopicContent;
        winMain->show();
        QApplication::setActiveWindow(winMain);
        rv->setFocus();
        // Live spelling and the typed keys concern the focused editor, so the wait comes before
        // any key is sent. If focus doesn't arrive within five seconds the result is null, which
        // callers have to check.
        if (!WaitFor([rv] { return rv->hasFocus(); }, 5000))
            return nullptr;
        rv->selectAll();
        QTest::keyClick(rv, Qt::Key_Delete);
        return rv;
    }
    // Searches the menu as it was last filled, so the menu must be opened or filled first. The
    // text must match exactly, and null means there is no such entry.
    QAction* MenuEntry(const QString& aText)
    {
        for (QAction* a : winMain->Ribbon()->RVPopupMenu->actions())
            if (a->text() == aText)
                return a;
        return nullptr;
    }

    // Declared before the world so that it is destroyed after it: the folder has to outlast the
    // program that has the project open.
    QTemporaryDir dir;
    std::unique_ptr<FrameWorld> world;
    QString file, user;
};

} // namespace

TEST_F(Spelling, TheProjectKeepsItsActiveDictionaries)
{
    EXPECT_EQ(MlrDictionaries->GetDictionariesCount(), 2) << "the program's en_US and the user's de_DE";
    EXPECT_EQ(Locales(), "");
    EXPECT_FALSE(MlrProjects->GetProjectModified()) << "opening writes no list";
    // Switching a dictionary on starts loading it, so the words are asked only after the wait
    // below.
    ASSERT_TRUE(MlrDictionaries->EnableDictionary(1031, true));
    ASSERT_TRUE(WaitFor([] { return !MlrDictionaries->SpellChecker().IsLoading(); }));
    EXPECT_TRUE(MlrDictionaries->IsMisspelled("Hauss"));
    EXPECT_FALSE(MlrDictionaries->IsMisspelled("Haus"));
    // The analyzer asks the project's dictionaries once one is active.
    EXPECT_EQ(MlrAnalyzerSpellChecker(), &MlrDictionaries->SpellChecker());
    ASSERT_TRUE(world->w->Save());
    // Closes the program before the file is read from outside, so the value can only come from
    // what was saved.
    world.reset();
    // The list is stored as plain locale ids, here the single 1031.
    EXPECT_EQ(mlrtest::SqliteShell(file, "SELECT value FROM projectsmeta WHERE key = 'ActiveDictionaryList'"), "1031");
    Start(file);
    EXPECT_EQ(Locales(), "1031");
    EXPECT_FALSE(MlrProjects->GetProjectModified()) << "the same list is not written again";
    // English, 1033, was never switched on, and reopening the project must not do so either.
    EXPECT_EQ(MlrDictionaries->GetDictionaryInfo(1033).active, false);
}

TEST_F(Spelling, LibraryVariablesAndOtherObjectsGetNoSpellingMarks)
{
    MLR_REQUIRE_HUNSPELL_PROGRAM();
    world->Select(world->Topic("Glossary"));
    TMlrRichViewEdit* rv = world->frame->rvTopicContent;
    winMain->show();
    QApplication::setActiveWindow(winMain);
    rv->setFocus();
    ASSERT_TRUE(MlrDictionaries->EnableDictionary(1033, true));
    // Three things have to hold: the dictionary is loaded, the editor is being checked, and the
    // pass has reached its end. Before that the marks may be only part of the result.
    ASSERT_TRUE(WaitFor([rv] { return !MlrDictionaries->SpellChecker().IsLoading() && rv->LiveSpell().IsActive() && rv->LiveSpell().IsComplete(); }));
    // The topic opens with the product's variables, whose captions hunspell would refuse.
    const QString plain = rv->document()->toPlainText();
    // U+FFFC is the character Qt puts into plain text for an embedded object. Without at least
    // one, the loop over the marks below would prove nothing.
    ASSERT_TRUE(plain.contains(QChar(0xFFFC)));
    // Shows that the test can fail: hunspell refuses this word, so a caption handed to the checker
    // would have been marked.
    EXPECT_FALSE(spelltest::HunspellList(QStringLiteral("en_US"), QStringLiteral("ProductName")).isEmpty());
    for (const auto& m : rv->LiveSpell().Marks())
        EXPECT_FALSE(plain.mid(m.position, m.length).contains(QChar(0xFFFC))) << m.word.toStdString();
    // The marks are the words of the text runs alone, as hunspell finds them.
    QString text = plain;
    // A space takes the place of each object, so the words on either side don't run together into
    // one that hunspell would judge differently.
    text.replace(QChar(0xFFFC), QLatin1Char(' '));
    EXPECT_EQ(MarkedWords(rv), spelltest::HunspellList(QStringLiteral("en_US"), text));
    QCoreApplication::processEvents();
    mlrtest::SaveArtifact(winMain->grab().toImage(), "topic-editor-spelling-beside-variables");
}

TEST_F(Spelling, TheRightButtonOnAMisspelledWordOpensTheMainWindowsEditorMenu)
{
    MLR_REQUIRE_HUNSPELL_PROGRAM();
    world->host->mainWindowMenu = true;
    TMlrRichViewEdit* rv = EmptiedEditor();
    ASSERT_TRUE(rv);
    QTest::keyClicks(rv, QStringLiteral("Menus name the tset word."));
    ASSERT_TRUE(MlrDictionaries->EnableDictionary(1033, true));
    ASSERT_TRUE(WaitFor([rv] { return !MlrDictionaries->SpellChecker().IsLoading() && rv->LiveSpell().IsActive() && rv->LiveSpell().IsComplete(); }));
    // Makes sure there is exactly one mark, so the word under the pointer is known before the
    // click.
    ASSERT_EQ(MarkedWords(rv), QStringList{"tset"});
    // The caret elsewhere: the press itself picks the word.
    QTextCursor home(rv->document());
    rv->setTextCursor(home);
    QTextCursor inWord(rv->document());
    // "tset" begins at 15 in the typed sentence, so the cursor stands at 17, between "ts" and
    // "et". The point therefore lies well inside the word and not at its edge.
    inWord.setPosition(int(rv->document()->toPlainText().indexOf("tset")) + 2);
    const QPoint at = rv->cursorRect(inWord).center();

    // As the window system does: the press, then the context-menu event, then the release.
    // A stock menu of the edit control would open (modal) on the context-menu event.
    QString stockMenu;
    // A modal menu would block the test inside the event call below. The timer still fires in the
    // menu's own event loop, notes the entries and closes it; the main window's menu is left
    // alone.
    QTimer::singleShot(300, [&] {
        if (QWidget* p = QApplication::activePopupWidget(); p && p != winMain->Ribbon()->RVPopupMenu) {
            for (QAction* a : p->actions())
                stockMenu += a->text() + ' ';
            p->close();
        }
    });
    QTest::mousePress(rv->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, rv->viewport()->mapToGlobal(at));
    QApplication::sendEvent(rv->viewport(), &menuEvent);
    QTest::mouseRelease(rv->viewport(), Qt::RightButton, {}, at);
    QMenu* menu = winMain->Ribbon()->RVPopupMenu;
    // The menu may open from the event loop after the release, so its visibility is waited for.
    ASSERT_TRUE(WaitFor([menu] { return menu->isVisible(); }, 5000));
    EXPECT_EQ(stockMenu, "");

    QStringList suggestions = spelltest::HunspellSuggestions(QStringLiteral("en_US"), QStringLiteral("tset"));
    ASSERT_TRUE(suggestions.contains("test"));
    // Follows the menu's limit: up to ten suggestions are all listed, but with more than ten only
    // the first nine are. Twelve would give nine entries, ten would give ten.
    if (suggestions.size() > 10)
        suggestions = suggestions.mid(0, 9);
    QStringList entries;
    // Separators and the ampersands of keyboard shortcuts are left out, so only the visible
    // wording and its order are compared.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            entries << a->text().remove('&');
    const QStringList partEntries{"Add to dictionary", "Ignore All", "Insert / Edit condition", "Add to keywords", "Cut", "Copy", "Paste"};
    EXPECT_EQ(entries, suggestions + partEntries);
    // The window as the author sees it, the menu where it opened.
    QImage shot = winMain->grab().toImage();
    {
        // The popup is a window of its own and not part of the main window's grab, so it is
        // painted in at its offset from the main window's corner.
        QPainter p(&shot);
        p.drawPixmap(menu->pos() - winMain->mapToGlobal(QPoint(0, 0)), menu->grab());
    }
    mlrtest::SaveArtifact(shot, "topic-editor-spelling-menu");

    // A suggestion replaces the word clicked.
    MenuEntry("test")->trigger();
    // Triggering an action from code doesn't close the menu as a click would.
    menu->close();
    // The caret was put at the start of the text, so the replacement must have gone by the word
    // clicked.
    EXPECT_EQ(rv->document()->toPlainText(), "Menus name the test word.");
}

TEST_F(Spelling, LiveSpellingMarksTheMisspelledWordsOfTheEditor)
{
    MLR_REQUIRE_HUNSPELL_PROGRAM();
    // A word list left in the user folder could already hold one of the words below and hide its
    // mark. The reload makes the checker forget it too.
    QFile::remove(user + TMlrDictionaries::UserDictionaryName());
    MlrDictionaries->ReloadDictionaries();
    TMlrRichViewEdit* rv = EmptiedEditor();
    ASSERT_TRUE(rv);
    const QString text = QStringLiteral("Thiss sentense has wrongg wordds in it.\nThe second paragraf is fine apart from one wordd.");
    for (const QString& line : text.split('\n')) {
        QTest::keyClicks(rv, line);
        QTest::keyClick(rv, Qt::Key_Return);
    }
    ASSERT_TRUE(MlrDictionaries->EnableDictionary(1033, true));
    ASSERT_TRUE(WaitFor([rv] { return !MlrDictionaries->SpellChecker().IsLoading() && rv->LiveSpell().IsActive() && rv->LiveSpell().IsComplete(); }));
    const QStringList expected = spelltest::HunspellList(QStringLiteral("en_US"), text);
    // Pins hunspell's answer to known words, so an empty or odd result from the program can't pass
    // by matching an equally wrong set of marks.
    EXPECT_EQ(expected, (QStringList{"Thiss", "sentense", "wrongg", "wordds", "paragraf", "wordd"}));
    EXPECT_EQ(MarkedWords(rv), expected);
    QCoreApplication::processEvents();
    mlrtest::SaveArtifact(winMain->grab().toImage(), "topic-editor-live-spelling");
    // The marks are no part of the document: its formats carry no underline.
    for (QTextBlock b = rv->document()->begin(); b.isValid(); b = b.next())
        for (const QTextLayout::FormatRange& r : b.textFormats())
            EXPECT_EQ(r.format.underlineStyle(), QTextCharFormat::NoUnderline);

    // "Add to dictionary" from the editor's menu: into custom.dic, its mark gone.
    winMain->Ribbon()->FillRVPopupMenu(rv, "wrongg");
    ASSERT_TRUE(MenuEntry("Add to dictionary"));
    MenuEntry("Add to dictionary")->trigger();
    QFile custom(user + TMlrDictionaries::UserDictionaryName());
    ASSERT_TRUE(custom.open(QIODevice::ReadOnly));
    // One word to a line, each ended by a newline.
    EXPECT_EQ(custom.readAll(), "wrongg\n");
    custom.close();
    // The new word sets off another check of the text, and the marks are compared only when it is
    // complete.
    ASSERT_TRUE(WaitFor([rv] { return rv->LiveSpell().IsComplete(); }));
    EXPECT_EQ(MarkedWords(rv), (QStringList{"Thiss", "sentense", "wordds", "paragraf", "wordd"}));

    // "Ignore All": gone for this run, not written anywhere.
    winMain->Ribbon()->FillRVPopupMenu(rv, "wordds");
    ASSERT_TRUE(MenuEntry("Ignore All"));
    MenuEntry("Ignore All")->trigger();
    ASSERT_TRUE(WaitFor([rv] { return rv->LiveSpell().IsComplete(); }));
    // Ignoring "wordds" leaves "wordd" marked: the whole word counts, not its beginning.
    EXPECT_EQ(MarkedWords(rv), (QStringList{"Thiss", "sentense", "paragraf", "wordd"}));
    ASSERT_TRUE(custom.open(QIODevice::ReadOnly));
    EXPECT_EQ(custom.readAll(), "wrongg\n");
    custom.close();

    // A user word list that can't be written (a folder in its place): an error shown, the
    // mark kept.
    ASSERT_TRUE(QFile::rename(custom.fileName(), custom.fileName() + ".kept"));
    ASSERT_TRUE(QDir().mkpath(custom.fileName()));
    winMain->Ribbon()->FillRVPopupMenu(rv, "paragraf");
    MenuEntry("Add to dictionary")->trigger();
    const auto& past = mlr::di::GlobalContainer().Resolve<IMlrCliServiceUserNotification>()->GetPastNotifications();
    ASSERT_FALSE(past.isEmpty());
    EXPECT_EQ(past.first().DlgType, mtError);
    EXPECT_TRUE(past.first().Msg.contains("can't be written")) << past.first().Msg.toStdString();
    EXPECT_TRUE(MarkedWords(rv).contains("paragraf"));
    // Puts the real word list back, because the restart at the end of the test has to read
    // "wrongg" from it.
    ASSERT_TRUE(QDir(custom.fileName()).removeRecursively());
    ASSERT_TRUE(QFile::rename(custom.fileName() + ".kept", custom.fileName()));

    // Leaving the editor clears its marks; a negative Tag keeps it from ever being checked.
    rv->LiveSpell().Clear();
    rv->setProperty("Tag", -1);
    // The dictionary is still active, so without the negative Tag this call could start the check
    // again.
    MlrDictionaries->UpdateLiveSpell();
    EXPECT_FALSE(rv->LiveSpell().IsActive());
    EXPECT_TRUE(rv->LiveSpell().Marks().isEmpty());
    // An invalid QVariant removes a dynamic property, which leaves the editor without a Tag.
    rv->setProperty("Tag", QVariant());

    // The next run knows the added word, not the ignored one.
    world.reset();
    Start(file);
    // This test never saved the project, so its choice of dictionary isn't relied on and English
    // is switched on again.
    ASSERT_TRUE(MlrDictionaries->EnableDictionary(1033, true));
    ASSERT_TRUE(WaitFor([] { return !MlrDictionaries->SpellChecker().IsLoading(); }));
    EXPECT_FALSE(MlrDictionaries->IsMisspelled("wrongg"));
    EXPECT_TRUE(MlrDictionaries->IsMisspelled("wordds"));
}

TEST_F(Spelling, AnEmptyNewProjectIsCheckedInItsLanguage)
{
    // German is switched on first, so the result below shows that the new project doesn't take
    // over the old one's list.
    ASSERT_TRUE(MlrDictionaries->EnableDictionary(1031, true));
    {
        // Answers for the new-project window with "create empty". It must be alive while the
        // action runs, and the braces end it right afterwards.
        shelltest::NewProjectWindowStandIn window([] {
            TmodGeneral::TMlrNewProjectAnswer a;
            a.button = TmodGeneral::TMlrNewProjectAnswer::CreateEmptyProject;
            return a;
        });
        modGeneral->FindAction("actnNewProject")->trigger();
    }
    ASSERT_TRUE(WaitFor([] { return !MlrDictionaries->SpellChecker().IsLoading(); }));
    EXPECT_EQ(Locales(), "1033") << "the default language's dictionary, the others off";
    EXPECT_TRUE(MlrDictionaries->IsMisspelled("wrongg"));
}
