// The topic editor frame in the main window on the sample project, stored through the real
// project server library and read back with the sqlite3 shell, md5sum and Python.
#include "FrameWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/editor/MlrEditorComponents.h"
#include "libs/editor/MlrRVItems.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "gui/shell/editorframe/TMlrBreadCrumb.h"
#include "gui/shell/editorframe/TMlrRuler.h"
#include "gui/shell/editorframe/TfrmTopicEditor.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/richtext/RichTextFormats.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/trees/TMlrContentTrees.h"
#include "libs/server/MlrProjectIds.h"
#include "tests/gui/editor/WebPictureServer.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/EditControls.h"

#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

// GoogleTest finds this overload through QString's global namespace and prints quoted text in
// failure messages. It has to be declared before the first comparison of strings below.
void PrintTo(const QString& s, std::ostream* os);

using namespace frametest;
using mlrtest::SqliteShell;

namespace {

// The md5sum of hex(content) of the topic's stored content, as the shells compute it.
QString BlobMd5(const QString& db, const QString& topicId)
{
    // The select stands in double quotes for the shell and the id in single quotes for SQL, so
    // neither the path nor the id may contain quote characters.
    const auto r = mlrtest::RunProgram(
        "sh", {"-c", QStringLiteral("sqlite3 -batch -noheader '%1' \"select hex(content) from topicscontent where idtopics='%2'\" | md5sum")
                         .arg(db, topicId)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // md5sum prints the digest, blanks and a dash for standard input; the first section is the
    // digest alone.
    return QString::fromUtf8(r.out).section(' ', 0, 0);
}

// Hex turns a search for a byte sequence into a plain text search. SQLite writes the digits in
// upper case, so patterns compared with the result need upper case too.
QString BlobHex(const QString& db, const QString& topicId)
{
    return SqliteShell(db, QStringLiteral("select hex(content) from topicscontent where idtopics='%1'").arg(topicId));
}

// The text of an HTML page as Python's html.parser reads it.
QString HtmlText(const QString& aHtml, const QString& aFolder)
{
    // The page goes through a file, written and read as UTF-8. Each call overwrites the page of
    // the call before in that folder.
    const QString path = aFolder + QStringLiteral("/page.html");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aHtml.toUtf8());
    f.close();
    // handle_data is called once per run of text between tags and the runs are joined with a
    // blank. A word broken by a tag comes out in pieces: "ze<b>bra</b>" gives "ze bra". Searches
    // in the result therefore need words that lie in one run.
    const auto r = mlrtest::RunProgram("python3", {"-c",
                                                   "import sys\n"
                                                   "from html.parser import HTMLParser\n"
                                                   "class P(HTMLParser):\n"
                                                   "  out = []\n"
                                                   "  def handle_data(self, d): self.out.append(d)\n"
                                                   "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
                                                   "print(' '.join(p.out))\n",
                                                   path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

// Returns the notifications of one kind, oldest first. So last() is the newest, and mid(n) gives
// what was said since a count of n was taken, which is how the tests below isolate their own
// messages.
QStringList Messages(TMlrMsgDlgType aType)
{
    QStringList out;
    for (const auto& n : mlr::di::GlobalContainer().Resolve<IMlrCliServiceUserNotification>()->GetPastNotifications())
        if (n.DlgType == aType)
            out.prepend(n.Msg); // the history has the newest first
    return out;
}

// Gives each test its own temporary folder and a running world on a project in it. The pointers
// frame and rv belong to the current world and are set again by Start, so a test must not keep
// copies of them, or of anything inside the window, across Reopen. Topic ids and file paths stay
// usable.
class EditorFrame : public mlrtest::RealLibraryTest {
protected:
    void SetUp() override { Start(); }
    void Start(const QString& aFile = {})
    {
        // The new world is constructed before the assignment would release an old one. Whoever
        // starts a second world must therefore reset the first, as Reopen does, or two would have
        // the project open at once.
        world = std::make_unique<FrameWorld>(dir.path(), aFile);
        ASSERT_TRUE(world->ok);
        frame = world->frame;
        rv = frame->rvTopicContent;
        file = world->file;
    }
    void TearDown() override { world.reset(); }
    void Select(const QString& id) { world->Select(id); }
    // Closes the project (the server holds it locked), runs the readers, opens it again.
    void Reopen(const std::function<void()>& aRead)
    {
        // The order matters: the window closes first, the external programs read or change the
        // file next, and the last step opens the same file, not a fresh copy of the sample. Edits
        // a test wants to see in the file have to be saved before this call.
        world.reset();
        aRead();
        Start(file);
    }
    QString Topic(const char* caption)
    {
        // A caption that isn't found marks the test failed here, with the caption in the message,
        // but the empty id is still returned and the test runs on.
        const QString id = world->Topic(QString::fromUtf8(caption));
        EXPECT_FALSE(id.isEmpty()) << caption;
        return id;
    }
    // Sends real key events to the editor at the end of the document, so read-only state and
    // modification tracking act as they do for a user. Text before the end keeps its positions.
    void Type(const QString& text)
    {
        rv->moveCursor(QTextCursor::End);
        QTest::keyClicks(rv, text);
    }
    QString PlainText() { return rv->document()->toPlainText(); }
    bool Save() { return world->w->Save(); }

    // Declared before world, so that on destruction the window goes first and the folder with the
    // project file after it.
    QTemporaryDir dir;
    std::unique_ptr<FrameWorld> world;
    TfrmTopicEditor* frame = nullptr;
    TMlrRichViewEdit* rv = nullptr;
    QString file;
};

} // namespace

// Follows one edit through its stations: keystrokes change only the document and the modified
// flags, selecting another topic moves the text into the project, and Save brings it to the file.
// Digests of the stored content show that the edited topic changed and the topic merely looked at
// did not.
TEST_F(EditorFrame, TypingIsStoredUnderTheTopicLeftAndSelectingWithoutTypingWritesNothing)
{
    const QString a = Topic("Installing on Windows"), b = Topic("Glossary");
    QString aBefore, bBefore;
    // The starting digests are taken after the project has been opened and closed once, so
    // anything that alone would write is not mistaken for the effect of the typing.
    Reopen([&] {
        aBefore = BlobMd5(file, a);
        bBefore = BlobMd5(file, b);
    });
    Select(a);
    ASSERT_EQ(winMain->CurrentFrame(), frame);
    EXPECT_EQ(frame->FCurrentTopicId, a);
    EXPECT_FALSE(MlrProjects->GetProjectModified()) << "loading is no edit";
    // Kept to compare after the typing: equal content shows that the text is still only in the
    // editor's document.
    const QByteArray loaded = MlrTopics->GetTopicContent(a).Content;
    Type(QStringLiteral(" zebra quokka"));
    EXPECT_EQ(MlrTopics->GetTopicContent(a).Content, loaded) << "keystrokes store nothing";
    EXPECT_TRUE(frame->FContentModified);
    EXPECT_TRUE(MlrProjects->GetProjectModified());
    // Leaving a is what stores it. From here the modified flag speaks of b, which was only loaded,
    // and so has to be false.
    Select(b);
    EXPECT_EQ(frame->FCurrentTopicId, b);
    EXPECT_FALSE(frame->FContentModified);
    ASSERT_TRUE(Save());
    Reopen([&] {
        EXPECT_NE(BlobMd5(file, a), aBefore);
        EXPECT_EQ(BlobMd5(file, b), bBefore);
    });

    // Selecting without typing and saving writes nothing and leaves the project unmodified.
    QString aSaved;
    // The digest of a is taken anew because the typing changed it; b is still measured against its
    // very first digest.
    Reopen([&] { aSaved = BlobMd5(file, a); });
    // Going to b and back to a runs loading and leaving for both topics, each without a keystroke.
    Select(a);
    Select(b);
    Select(a);
    EXPECT_FALSE(MlrProjects->GetProjectModified());
    ASSERT_TRUE(Save());
    Reopen([&] {
        EXPECT_EQ(BlobMd5(file, a), aSaved);
        EXPECT_EQ(BlobMd5(file, b), bBefore);
    });

    // After reopening, the HTML writer's output holds the typed words.
    auto* temp = mlrtest::NewEditControl();
    // A separate edit control renders what the project holds, so the words are proven to be in the
    // stored content and not merely left over in the frame's document. The control belongs to the
    // test, which deletes it.
    ASSERT_TRUE(MlrEditor->SetContent(temp, MlrTopics->GetTopicContent(a).Content));
    QString css;
    const QString text = HtmlText(MlrEditor->GetContentAsHtml(temp, css), dir.path());
    delete temp;
    EXPECT_TRUE(text.contains("zebra quokka")) << text.toStdString();
}

// Hiding the frame has to store first and clear afterwards, and the clearing must not count as an
// edit. If it did, the next change of topic would store the emptied document over the author's
// text.
TEST_F(EditorFrame, HidingStoresTheTypingAndTheClearIsNoEdit)
{
    const QString a = Topic("Installing on Windows"), b = Topic("Glossary");
    QString bBefore;
    Reopen([&] { bBefore = BlobMd5(file, b); });
    Select(a);
    Type(QStringLiteral(" wombat"));
    frame->hide();
    EXPECT_TRUE(rv->document()->toPlainText().isEmpty()) << "the document exists only while shown";
    EXPECT_FALSE(frame->FContentModified);
    // Selecting another topic also brings the hidden frame back, with that topic loaded.
    Select(b);
    ASSERT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->FCurrentTopicId, b);
    ASSERT_TRUE(Save());
    Reopen([&] { EXPECT_EQ(BlobMd5(file, b), bBefore); });
    auto* temp = mlrtest::NewEditControl();
    ASSERT_TRUE(MlrEditor->SetContent(temp, MlrTopics->GetTopicContent(a).Content));
    EXPECT_TRUE(MlrEditor->GetContentAsText(temp).contains("wombat"));
    // A word of the original text must be there as well: the typed word alone would not show that
    // the rest of the topic survived the hiding.
    EXPECT_TRUE(MlrEditor->GetContentAsText(temp).contains("Details")) << "not an empty document";
    delete temp;
}

// Checks a pasted picture in two places: the library list grows during the paste itself, and after
// saving, the file has one more matching library item while the topic's own content doesn't carry
// the picture's bytes.
TEST_F(EditorFrame, APastedPngBecomesALibraryItemAtOnce)
{
    const QString a = Topic("Glossary");
    QString before;
    Reopen([&] { before = SqliteShell(file, "select count(*) from libraryitems where kind=1 and source=1 and extension='png'"); });
    Select(a);
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x80, 0xC0));
    // The clipboard holds image data only, no HTML or text, so the paste has nothing but the
    // picture to take.
    QGuiApplication::clipboard()->setImage(image);
    rv->moveCursor(QTextCursor::End);
    const int itemsBefore = int(MlrLibraryItems->GetItemList().size());
    rv->Paste();
    EXPECT_EQ(int(MlrLibraryItems->GetItemList().size()), itemsBefore + 1) << "at once, before any store";
    ASSERT_TRUE(frame->FContentModified);
    // Stores the document into the project without leaving the topic; the Save after it writes the
    // project to disk.
    frame->SaveContentToDb();
    ASSERT_TRUE(Save());
    // Closed for good here, because sqlite3 reads the file next. TearDown resets the empty pointer
    // once more, which does nothing.
    world.reset();
    EXPECT_EQ(SqliteShell(file, "select count(*) from libraryitems where kind=1 and source=1 and extension='png'").toInt(),
              before.toInt() + 1);
    const QString hex = BlobHex(file, a);
    // Without this check the next one would also pass if no row had been read at all.
    EXPECT_FALSE(hex.isEmpty());
    EXPECT_FALSE(hex.contains("89504E470D0A1A0A")) << "no PNG inside the topic";
}

// Covers three things about loading: which paragraph template a topic without text gets, what
// happens when the style set has no template of the expected name, and how a selection left for
// the next topic is applied and then forgotten.
TEST_F(EditorFrame, LoadingCases)
{
    // Empty and zero-byte contents get "Normal"; the selection pending is used once.
    const QString zero = Topic("Glossary");
    // A content of zero bytes is still a content: HasContent is true while Content is empty, as
    // the two assertions below confirm. The topic called fresh is newly created, and both have to
    // load the same way.
    Reopen([&] { SqliteShell(file, QStringLiteral("update topicscontent set content = X'' where idtopics='%1'").arg(zero)); });
    ASSERT_TRUE(MlrEditorComponents && MlrEditorComponents->RVStyleTemplates);
    const auto* normal = MlrEditorComponents->RVStyleTemplates->StyleTemplates().FindByName("Normal");
    ASSERT_TRUE(normal);
    const QString fresh = MlrTopics->CreateTopic();
    ASSERT_TRUE(MlrTopics->GetTopicContent(zero).HasContent());
    ASSERT_TRUE(MlrTopics->GetTopicContent(zero).Content.isEmpty()) << "a zero-byte content";
    // Takes the first block's format, finds the paragraph style it stands for in the editor's own
    // style, and returns that style's template id. A result of -1 means the paragraph has no
    // template.
    auto paraTemplate = [this] {
        return rv->Style().Para(ParaStyleNoOf(rv->Style(), rv->document()->begin().blockFormat())).styleTemplateId;
    };
    for (const QString& id : {fresh, zero}) {
        Select(id);
        EXPECT_EQ(frame->FCurrentTopicId, id);
        // The id is looked up in the editor's style, not in the shared component, because the
        // paragraph's number refers to the editor's own set.
        EXPECT_EQ(paraTemplate(), rv->Style().StyleTemplates().FindByName("Normal")->id);
        EXPECT_FALSE(frame->FContentModified);
    }
    // Without a template of that name the document stays as loaded.
    auto set = MlrEditorComponents->RVStyleTemplates->StyleTemplates();
    auto* renamed = const_cast<mlr::richtext::StyleTemplate*>(set.FindByName("Normal"));
    renamed->name = "Body";
    const auto saved = MlrEditorComponents->RVStyleTemplates->StyleTemplates();
    // For the next two loads the shared set knows "Body" but no "Normal". The fresh topic then
    // stays without a template, which paraTemplate reports as -1.
    MlrEditorComponents->RVStyleTemplates->AssignStyleTemplates(set);
    Select(Topic("Installing on Windows"));
    Select(fresh);
    EXPECT_EQ(paraTemplate(), -1);
    // The set is put back before the selection cases, so they don't run with the altered
    // templates.
    MlrEditorComponents->RVStyleTemplates->AssignStyleTemplates(saved);

    struct Case {
        int start, length;
        int wantStart, wantEnd;
    };
    const QString a = Topic("Installing on Windows"), b = Topic("Installing on macOS");
    // Start 5 with length 3 selects from 5 to 8. When either value is -1 there is no selection to
    // apply, and the caret stays at 0 even though the other value is valid.
    for (const Case& c : {Case{5, 3, 5, 8}, Case{-1, 3, 0, 0}, Case{5, -1, 0, 0}}) {
        // The other topic is selected first, so that selecting b really changes the topic and
        // loads it in every round; b is still current from the round before.
        Select(a);
        frame->FSelStartOnNextChange = c.start;
        frame->FSelLengthOnNextChange = c.length;
        Select(b);
        EXPECT_EQ(rv->textCursor().selectionStart(), c.wantStart) << c.start;
        EXPECT_EQ(rv->textCursor().selectionEnd(), c.wantEnd) << c.start;
        // Both fields go back to -1 in every case, also when they were not applied. A leftover
        // would otherwise select text in whatever topic is opened next.
        EXPECT_EQ(frame->FSelStartOnNextChange, -1);
        EXPECT_EQ(frame->FSelLengthOnNextChange, -1);
    }
}

// A hint is made of lines joined by CR LF. The library picture gives three with the anchor last,
// while a plain text run with an anchor gives the anchor line alone.
TEST_F(EditorFrame, HintsOfAnchoredItems)
{
    Select(Topic("Glossary"));
    // A library picture of the sample and a plain text run, both carrying an anchor.
    QString picture;
    for (const auto& item : MlrLibraryItems->GetItemList({1}))
        if (picture.isEmpty())
            picture = item.Id;
    ASSERT_FALSE(picture.isEmpty());
    rv->moveCursor(QTextCursor::End);
    mlr::richtext::RichItem pic;
    pic.kind = mlr::richtext::RichItemKind::Picture;
    pic.styleNo = mlr::richtext::kPictureStyleNo;
    // The item refers to the library by id in its name field; that is also how it is found again
    // below.
    pic.name = picture;
    pic.checkpoint = mlr::richtext::RichCheckpoint{"pic-anchor"};
    ASSERT_TRUE(rv->InsertItemAtCaret(pic));
    mlr::richtext::RichItem text;
    text.text = "anchored words";
    text.checkpoint = mlr::richtext::RichCheckpoint{"text-anchor"};
    ASSERT_TRUE(rv->InsertItemAtCaret(text));
    // Read after both insertions and searched by content, since the topic has items of its own and
    // the positions of the new ones are not known beforehand.
    auto items = rv->Items();
    int pictureIndex = -1, textIndex = -1;
    for (int i = 0; i < items.Count(); ++i) {
        const auto it = items.Item(i);
        if (it.kind == mlr::richtext::RichItemKind::Picture && it.name == picture)
            pictureIndex = i;
        if (it.text == "anchored words")
            textIndex = i;
    }
    ASSERT_GE(pictureIndex, 0);
    ASSERT_GE(textIndex, 0);
    // A hint is asked for with the document's data and an item index together, so the index must
    // come from the same state of the document as the data.
    const auto data = mlr::richtext::RichData::Of(*rv->document());
    const QStringList picHint = frame->ItemHint({data, pictureIndex}).split("\r\n");
    ASSERT_EQ(picHint.size(), 3) << picHint.join('|').toStdString();
    EXPECT_FALSE(picHint[0].isEmpty());
    EXPECT_EQ(picHint[2], "Anchor: pic-anchor");
    EXPECT_EQ(frame->ItemHint({data, textIndex}), "Anchor: text-anchor");
    // Built once per item: hovering the same item serves the kept text.
    frame->FPreviousHint = "kept";
    EXPECT_EQ(frame->ItemHint({data, textIndex}), "kept");
    EXPECT_EQ(frame->ItemHint({}), "");
}

// Links are given as a comma-separated text with the kind first and the target second. The first
// half follows links between topics and checks the current topic; the second follows links that
// leave the program and checks what is launched and what is refused with a warning.
TEST_F(EditorFrame, FollowingLinks)
{
    // Asked from the project topic, this gives the first generated topic, which has no generated
    // topic before it and so suits the "previous" case.
    const QString first = MlrTopicsEx->GetTopicNextGenerated(MlrTopics->GetProjectTopic(), true);
    ASSERT_FALSE(first.isEmpty());
    // "default" without a default topic and "previous" on the first generated topic keep
    // the current topic.
    MlrProjects->SetProjectDefaultTopic(QString());
    Select(first);
    frame->FollowLink("navigation,default,,");
    // The topic change may finish in queued events, so each step is flushed before the current
    // topic is read.
    world->w->Flush();
    EXPECT_EQ(MlrUI->GetCurrentTopic(), first);
    frame->FollowLink("navigation,previous,,");
    world->w->Flush();
    EXPECT_EQ(MlrUI->GetCurrentTopic(), first);
    frame->FollowLink("navigation,next,,");
    world->w->Flush();
    EXPECT_EQ(MlrUI->GetCurrentTopic(), MlrTopicsEx->GetTopicNextGenerated(first, true)) << first.toStdString();
    // Guards the comparison above: had "next" stayed put, an unchanged topic could otherwise go
    // unnoticed.
    EXPECT_NE(MlrUI->GetCurrentTopic(), first);
    const QString glossary = Topic("Glossary");
    frame->FollowLink("topiclink," + glossary + ",,");
    world->w->Flush();
    EXPECT_EQ(MlrUI->GetCurrentTopic(), glossary);

    // A file link opens only a plain, non-executable file, never a program or launcher.
    UrlCatcher catcher;
    // While the handler is set, Qt passes file URLs to the catcher and starts no desktop program.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    // Runs on an early return from a failed assertion too. Declared after the catcher, it is
    // destroyed before it, so the handler never points to a dead object.
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler("file"); });
    const QString program = dir.filePath("tool.sh"), launcher = dir.filePath("app.desktop"), doc = dir.filePath("notes.txt");
    // All three files get the same script text. What separates them is the execute permission of
    // the first and the .desktop ending of the second; the third opens although its first line
    // looks like a script.
    for (const QString& f : {program, launcher, doc}) {
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("#!/bin/sh\necho hi\n");
    }
    QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const int warnings = Messages(mtWarning).size();
    frame->FollowLink("filelink," + program + ",,");
    frame->FollowLink("filelink," + launcher + ",,");
    frame->FollowLink("filelink," + dir.filePath("missing.txt") + ",,");
    frame->FollowLink("urltopic,javascript:alert(1),,");
    const QStringList told = Messages(mtWarning).mid(warnings);
    // One warning for each refused link, in the order followed: the program, the launcher, the
    // missing file and the javascript address.
    ASSERT_EQ(told.size(), 4);
    EXPECT_EQ(told[0], QStringLiteral("The link can't be opened: \"%1\".").arg(program));
    EXPECT_EQ(told[1], QStringLiteral("The link can't be opened: \"%1\".").arg(launcher));
    EXPECT_TRUE(catcher.urls.isEmpty()) << "nothing was launched";
    frame->FollowLink("filelink," + doc + ",,");
    ASSERT_EQ(catcher.urls.size(), 1);
    // The launched URL carries the resolved path, so the comparison resolves the test's path as
    // well; the temporary folder may itself be reached through a symbolic link.
    EXPECT_EQ(catcher.urls[0].toLocalFile(), QFileInfo(doc).canonicalFilePath());
    EXPECT_EQ(Messages(mtWarning).size(), warnings + 4);
}

namespace {

// The import window's stand-in: confirms or cancels, creating the given items.
struct ImportStandIn : IMlrLibraryImportWindow {
    bool confirm = false;
    QStringList ids;
    // Points to the test's own list, because the window is handed over to the frame and the test
    // can't read it afterwards. It has no default, so the factory must set it before the window is
    // used.
    QStringList* shown;
    bool ShowImportForFiles(const QStringList& aFiles) override
    {
        *shown = aFiles;
        return confirm;
    }
    // Stays empty in this test, so a confirmed import reports no items to insert.
    QStringList LastImportedIds() const override { return ids; }
};

} // namespace

// A single text file is inserted directly at the caret. Several files go through the import
// window, and then the outcome depends on whether it was confirmed and which ids it reports.
TEST_F(EditorFrame, DroppedFiles)
{
    Select(Topic("Glossary"));
    const QString txt = dir.filePath("dropped.txt");
    {
        // The inner block closes the file, so its text is on disk before the frame reads it.
        QFile f(txt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Text of the dropped file");
    }
    rv->moveCursor(QTextCursor::End);
    EXPECT_TRUE(frame->DropFiles({txt}));
    EXPECT_TRUE(PlainText().contains("Text of the dropped file"));

    QStringList shown;
    bool confirm = false;
    // The flag is captured by reference and read whenever a window is made, so changing it below
    // decides the answer of the next import without a new factory.
    TopicEditorFactories().LibraryImport = [&] {
        auto w = std::make_unique<ImportStandIn>();
        w->confirm = confirm;
        w->shown = &shown;
        return w;
    };
    // The factory refers to local variables of this test, so it has to be removed before they go
    // out of scope, also after a failed assertion.
    const auto reset = qScopeGuard([] { TopicEditorFactories().LibraryImport = nullptr; });
    const QString text = PlainText();
    const int warnings = Messages(mtWarning).size();
    EXPECT_TRUE(frame->DropFiles({txt, txt + "2"}));
    EXPECT_EQ(shown.size(), 2) << "two files open the import window";
    EXPECT_EQ(PlainText(), text) << "cancelled: nothing inserted";
    EXPECT_EQ(Messages(mtWarning).size(), warnings) << "and nothing said";
    confirm = true;
    // Confirmed, but without any imported id: nothing can be inserted, so the result is false and
    // exactly one warning is added.
    EXPECT_FALSE(frame->DropFiles({txt, txt + "2"}));
    ASSERT_EQ(Messages(mtWarning).size(), warnings + 1);
    EXPECT_EQ(Messages(mtWarning).last(), "Some imported files are not recognized by Manulore or already open by other programs. "
                                          "They couldn't be added to the topic.");
}

// Content the editor can't read puts the frame into a read-only state with a notice. The frame
// must then leave the stored bytes as they are, whatever the modified flag says, and has to return
// to normal with the next topic that loads.
TEST_F(EditorFrame, UnreadableContentIsShownReadOnlyAndNeverStoredOver)
{
    const QString a = Topic("Installing on Windows");
    world.reset();
    SqliteShell(file, QStringLiteral("update topicscontent set content = X'D9D9F7A2666D6C72646F6302DEADBEEF' where idtopics='%1'").arg(a));
    // Taken after the damaged bytes are in place: these are what must still be there at the end.
    const QString before = BlobMd5(file, a);
    Start(file);
    Select(a);
    EXPECT_TRUE(frame->FContentUnreadable);
    EXPECT_TRUE(frame->lblContentNotice->isVisible());
    EXPECT_TRUE(rv->isReadOnly());
    Type(QStringLiteral("overwrite"));
    EXPECT_FALSE(PlainText().contains("overwrite")) << "typing is impossible";
    // Sets the flag by hand, since typing can no longer do it. Leaving the topic with the flag set
    // would normally store the document, so only the unreadable state stands between it and the
    // original bytes.
    frame->FContentModified = true; // even a modified flag writes nothing over it
    Select(Topic("Glossary"));
    EXPECT_FALSE(frame->FContentUnreadable) << "a later reload that succeeds ends it";
    EXPECT_FALSE(frame->lblContentNotice->isVisible());
    EXPECT_FALSE(rv->isReadOnly());
    // Visited again for the screenshot and left again, so a second load and leave has to spare the
    // content too.
    Select(a);
    mlrtest::SaveArtifact(winMain->grab().toImage(), "topic-editor-unreadable");
    Select(Topic("Glossary"));
    ASSERT_TRUE(Save());
    world.reset();
    EXPECT_EQ(BlobMd5(file, a), before);
}

// Creates one topic for each kind and checks that the frame turns to the matching page, then goes
// through what surrounds the pages: breadcrumb, ruler, address and path fields, header and footer
// labels, and the settings that hide parts of the frame.
TEST_F(EditorFrame, PagesLabelsAndScreenshots)
{
    const QString normal = Topic("Installing on Windows");
    struct Page {
        int kind;
        QWidget* page;
        const char* name;
        const char* text;
    };
    const QString empty = MlrTopics->CreateTopic(), url = MlrTopics->CreateTopic(), linked = MlrTopics->CreateTopic();
    MlrTopics->SetTopicCaption(empty, "An empty chapter");
    MlrTopics->SetTopicCaption(url, "Product web site");
    MlrTopics->SetTopicCaption(linked, "Release notes file");
    MlrTopics->SetTopicKind(empty, 1);
    MlrTopics->SetTopicKind(url, 2);
    MlrTopics->SetTopicUrlLink(url, "https://example.org/manulore");
    MlrTopics->SetTopicKind(linked, 3);
    MlrTopics->SetTopicUrlFile(linked, "notes/release.txt");
    // Set here, read much later: this value makes the header label of the normal topic say "Header
    // is hidden."
    MlrTopics->SetTopicHeaderKind(normal, 2);
    const std::vector<std::pair<QString, Page>> pages = {
        {normal, {0, frame->pcTabNormalTopic, "topic-editor-normal", "This is a normal topic with content."}},
        {empty, {1, frame->pcTabEmptyTopic, "topic-editor-empty", "This is an empty topic."}},
        {url, {2, frame->pcTabLinkedToUrl, "topic-editor-url", "This is a URL topic."}},
        {linked, {3, frame->pcTabLinkedToFile, "topic-editor-file", "This is an external file topic."}}};
    for (const auto& [id, p] : pages) {
        Select(id);
        EXPECT_EQ(frame->pcTopicKind->currentWidget(), p.page) << p.name;
        bool found = false;
        // The label is searched by its text among the page's labels, so the text counts and not
        // the name or place of the widget.
        for (QLabel* l : p.page->findChildren<QLabel*>())
            found = found || l->text() == QLatin1String(p.text);
        EXPECT_TRUE(found) << p.text;
        EXPECT_TRUE(frame->BreadCrumbTopic->isVisible());
        // The path runs from the project topic down to the topic shown, so both of its ends are
        // known for any topic.
        EXPECT_EQ(frame->BreadCrumbTopic->Path().last(), id);
        EXPECT_EQ(frame->BreadCrumbTopic->Path().first(), MlrTopics->GetProjectTopic());
        mlrtest::SaveArtifact(winMain->grab().toImage(), p.name);
    }
    // A topic with a table, the caret in it: the ruler shows the column borders.
    Select(Topic("Keyboard shortcuts"));
    // Puts the caret into the first block that lies in a table. If the topic had none, the caret
    // would not move and the check of the ruler's marks below would fail.
    for (QTextBlock b = rv->document()->begin(); b.isValid(); b = b.next())
        if (QTextCursor(b).currentTable()) {
            rv->setTextCursor(QTextCursor(b));
            break;
        }
    // Called directly so that the marks belong to the new caret position when they are read in the
    // next line.
    frame->RVRuler->UpdateRulerIndents();
    EXPECT_TRUE(frame->RVRuler->CurrentMarks().inTable);
    mlrtest::SaveArtifact(winMain->grab().toImage(), "topic-editor-table");
    Select(linked);
    EXPECT_EQ(frame->edSpecifyUrl->text(), ""); // the file page is current
    EXPECT_EQ(frame->edFilePath->text(), "notes/release.txt");
    Select(url);
    EXPECT_EQ(frame->edSpecifyUrl->text(), "https://example.org/manulore");
    // A half-typed address reaches the topic when the frame stores.
    winMain->activateWindow();
    frame->edSpecifyUrl->setFocus();
    QTest::keyClicks(frame->edSpecifyUrl, "/docs");
    ASSERT_TRUE(frame->edSpecifyUrl->hasFocus());
    frame->SaveContentToDb();
    EXPECT_EQ(MlrTopics->GetTopicUrlLink(url), "https://example.org/manulore/docs");
    Select(normal);
    EXPECT_EQ(frame->lblTopicHeaderKind->text(), "Header is hidden.");
    EXPECT_EQ(frame->lblTopicFooterKind->text(), "Footer displays the project's copyright.");
    // No topic is selected after this change; the label has to follow the topic's own change
    // event.
    MlrTopics->SetTopicFooterKind(normal, 1);
    EXPECT_EQ(frame->lblTopicFooterKind->text(), "Footer displays a custom title.");
    // A convert label sets the kind; the page follows the event.
    MlrTopics->SetTopicKind(normal, 1);
    EXPECT_EQ(frame->pcTopicKind->currentWidget(), frame->pcTabEmptyTopic);
    MlrTopics->SetTopicKind(normal, 0);
    EXPECT_EQ(frame->pcTopicKind->currentWidget(), frame->pcTabNormalTopic);
    EXPECT_TRUE(frame->RVRuler->isVisible());
    // The settings switch the breadcrumb and the ruler.
    auto settings = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>();
    settings->SetShowBreadcrumb(false);
    settings->SetShowRuler(false);
    // The event is raised by hand after both values are set, and the frame adapts its parts in
    // answer to it.
    mlr::di::GlobalContainer().Resolve<IMlrCliServiceEvents>()->OnSettingsChanged().Invoke();
    EXPECT_FALSE(frame->BreadCrumbTopic->isVisible());
    EXPECT_FALSE(frame->RVRuler->isVisible());
    EXPECT_EQ(frame->Caption(), "Topic Editor");
    EXPECT_EQ(TopicEditorFrame(), frame);
    EXPECT_EQ(frame->ImageIndex(), 25);
}

TEST_F(EditorFrame, TheBreadcrumbFollowsARenameInTheTableOfContents)
{
    const QString id = MlrTopics->CreateTopic();
    Select(id);
    // Collects the buttons afresh on every call, because a change of the path may replace them and
    // pointers kept from before would then be stale.
    const auto crumbs = [this] {
        QStringList texts;
        for (QToolButton* b : frame->BreadCrumbTopic->findChildren<QToolButton*>("crumb"))
            texts << b->text();
        return texts;
    };
    ASSERT_FALSE(crumbs().isEmpty());
    EXPECT_EQ(crumbs().last(), MlrTopics->GetTopicCaption(id));
    // Renamed in place as the user does: the tree's editor, typed into and confirmed.
    TMlrContentTrees& trees = *world->w->trees;
    // The empty text leaves the tree's in-place editor open, so the line edit found next can be
    // typed into like a user would.
    ASSERT_TRUE(shelltest::TypeIntoTopicCaption(trees, id, QString()));
    auto* editor = trees.tvToc->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "Release notes");
    QTest::keyClick(editor, Qt::Key_Return);
    world->w->Flush();
    ASSERT_EQ(MlrTopics->GetTopicCaption(id), "Release notes");
    EXPECT_EQ(crumbs().last(), "Release notes");
    // The path consists of topic ids, so a rename changes the text of the crumb but not the path.
    EXPECT_EQ(frame->BreadCrumbTopic->Path().last(), id);
    mlrtest::SaveArtifact(winMain->grab().toImage(), "topic-editor-breadcrumb-after-rename");
}

// Uses a topic three levels below the project, so the path has four entries in a fixed order, and
// then moves up through a crumb.
TEST_F(EditorFrame, BreadcrumbSelectsTopicsAndListsChildren)
{
    const QString windows = Topic("Installing on Windows"), installing = Topic("Installing Harbor Ledger");
    const QString started = Topic("Getting started");
    Select(windows);
    EXPECT_EQ(frame->BreadCrumbTopic->Path(), (QStringList{MlrTopics->GetProjectTopic(), started, installing, windows}));
    QStringList texts;
    for (QToolButton* b : frame->BreadCrumbTopic->findChildren<QToolButton*>("crumb"))
        texts << b->text();
    EXPECT_EQ(texts.last(), "Installing on Windows");
    EXPECT_EQ(texts.first(), MlrTopics->GetTopicCaption(MlrTopics->GetProjectTopic()));
    // The drop-down of a crumb lists its children; a crumb click selects its topic.
    QStringList children;
    for (const auto& [id, caption] : frame->BreadCrumbTopic->ChildrenOf(installing))
        children << caption;
    EXPECT_TRUE(children.contains("Installing on Windows"));
    EXPECT_TRUE(children.contains("Installing on macOS"));
    for (QToolButton* b : frame->BreadCrumbTopic->findChildren<QToolButton*>("crumb"))
        if (b->text() == "Getting started") {
            b->click();
            // The click changes the topic and may rebuild the crumbs, so the list of buttons must
            // not be walked any further.
            break;
        }
    world->w->Flush();
    EXPECT_EQ(MlrUI->GetCurrentTopic(), started);
    EXPECT_EQ(frame->FCurrentTopicId, started);
}

// A caption refresh and a change of templates both alter the document from code. Neither may set
// the modified flags, or merely looking at a topic would lead to it being stored; the caption
// refresh may not leave an undo step either.
TEST_F(EditorFrame, ChangesMadeByCodeAreNoEdits)
{
    // The welcome page holds variables; renaming one refreshes its label in place.
    Select(Topic("Installing on Windows"));
    QString variable;
    QString label;
    auto items = rv->Items();
    for (int i = 0; i < items.Count() && variable.isEmpty(); ++i) {
        const auto it = items.Item(i);
        if (it.styleNo == kMlrStyleLibVariable) {
            // The item's tag holds the library id as text; the item's own text is the label shown
            // to the author.
            variable = TMlrRVItemBase::TagAsString(it.tag);
            label = it.text;
        }
    }
    ASSERT_FALSE(variable.isEmpty());
    // The handler is called directly with the id and the new caption. The library item itself
    // keeps its caption, since only the refresh of the shown label is tested.
    frame->DoOnLibraryItemCaptionChanged(variable, "RenamedVariable");
    bool renamed = false;
    auto after = rv->Items();
    for (int i = 0; i < after.Count(); ++i)
        renamed = renamed || (after.Item(i).styleNo == kMlrStyleLibVariable && after.Item(i).text == "RenamedVariable");
    EXPECT_TRUE(renamed);
    EXPECT_FALSE(frame->FContentModified);
    EXPECT_FALSE(MlrProjects->GetProjectModified());
    EXPECT_FALSE(rv->CanUndo()) << "no undo step of the author's";

    // A change of the style set while a reload runs waits for its end.
    frame->FReloadingEditorContent = true;
    frame->DoOnStyleTemplatesChanged();
    EXPECT_TRUE(frame->FNeedChangeStyleTemplates);
    frame->FReloadingEditorContent = false;
    frame->ReloadTopicContent();
    EXPECT_FALSE(frame->FNeedChangeStyleTemplates);
    EXPECT_FALSE(frame->FContentModified);
    EXPECT_FALSE(MlrProjects->GetProjectModified());
}

namespace {

struct ItemDialogStandIn : IMlrLibraryItemWindow {
    bool answer = false;
    // Refers to a list of the test that outlives the window; the factory has to set it. The answer
    // returned tells the frame whether the item was changed.
    QStringList* edited;
    bool EditLibraryItem(const QString& anId) override
    {
        *edited << anId;
        return answer;
    }
};

} // namespace

// A confirmed item dialog makes the frame reload the topic. The unsaved text therefore has to be
// stored before, and the selection put back after it; a cancelled dialog may do neither.
TEST_F(EditorFrame, DoubleClickOnALibraryItemStoresAndReloadsKeepingTheSelection)
{
    Select(Topic("Installing on Windows"));
    // Typed at the end and before the items are searched, so the index found below already fits
    // the changed document, and the frame has something unsaved to lose.
    Type(" typed before");
    int index = -1;
    QString variable;
    auto items = rv->Items();
    for (int i = 0; i < items.Count() && index < 0; ++i)
        if (items.Item(i).styleNo == kMlrStyleLibVariable) {
            index = i;
            variable = TMlrRVItemBase::TagAsString(items.Item(i).tag);
        }
    ASSERT_GE(index, 0);
    QStringList edited;
    bool answer = false;
    TopicEditorFactories().LibraryItem = [&] {
        auto w = std::make_unique<ItemDialogStandIn>();
        w->answer = answer;
        w->edited = &edited;
        return w;
    };
    const auto reset = qScopeGuard([] { TopicEditorFactories().LibraryItem = nullptr; });
    QTextCursor c = rv->textCursor();
    // Setting 10 first and then 14 with the anchor kept selects from 10 to 14, the range expected
    // back after the reload.
    c.setPosition(10);
    c.setPosition(14, QTextCursor::KeepAnchor);
    rv->setTextCursor(c);
    const auto data = mlr::richtext::RichData::Of(*rv->document());
    frame->DoubleClickItem({data, index});
    EXPECT_EQ(edited, QStringList{variable});
    EXPECT_TRUE(frame->FContentModified) << "cancelled: nothing stored";
    answer = true;
    frame->DoubleClickItem({data, index});
    // Had the reload come first, it would have brought back the old content and the words checked
    // next would be missing.
    EXPECT_FALSE(frame->FContentModified) << "stored before the reload";
    EXPECT_TRUE(PlainText().contains("typed before"));
    EXPECT_EQ(rv->textCursor().selectionStart(), 10);
    EXPECT_EQ(rv->textCursor().selectionEnd(), 14);
}

// The topic is never left before Save, so saving the project has to make the frame hand over its
// document by itself. The separate control then reads the text from the reopened file.
TEST_F(EditorFrame, SavingStoresTheTopicBeingEdited)
{
    const QString a = Topic("Glossary");
    Select(a);
    Type(" saved while shown");
    ASSERT_TRUE(Save());
    EXPECT_FALSE(frame->FContentModified);
    EXPECT_FALSE(MlrProjects->GetProjectModified());
    // Reset before Start, so that the old window has released the project when the new one opens
    // it.
    world.reset();
    Start(file);
    auto* temp = mlrtest::NewEditControl();
    ASSERT_TRUE(MlrEditor->SetContent(temp, MlrTopics->GetTopicContent(a).Content));
    EXPECT_TRUE(MlrEditor->GetContentAsText(temp).contains("saved while shown"));
    delete temp;
}

// A Ctrl click on a link has to change the current topic. The second half sends drag events to the
// editor and tells library drags, which become a command to the host, from other drags, which the
// control handles alone.
TEST_F(EditorFrame, CtrlClickFollowsALinkAndLibraryDragsInsertAtTheDrop)
{
    const QString a = Topic("Installing on Windows");
    Select(a);
    // The first character of a link run of "See also", clicked with Ctrl held.
    QTextCursor c(rv->document());
    int linkAt = -1;
    for (QTextBlock b = rv->document()->begin(); b.isValid() && linkAt < 0; b = b.next())
        for (auto it = b.begin(); !it.atEnd() && linkAt < 0; ++it)
            if (it.fragment().charFormat().isAnchor() && it.fragment().length() > 2)
                linkAt = it.fragment().position() + 1;
    ASSERT_GE(linkAt, 0);
    c.setPosition(linkAt);
    // The caret's rectangle is a thin line between two characters; two pixels to the right the
    // click falls on the character after it.
    const QPoint at = rv->cursorRect(c).center() + QPoint(2, 0);
    QTest::mouseClick(rv->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    world->w->Flush();
    EXPECT_NE(MlrUI->GetCurrentTopic(), a) << "the link's topic became current";
    EXPECT_EQ(frame->FCurrentTopicId, MlrUI->GetCurrentTopic());

    // A drag from the library tree: accepted, and the drop runs the insert command.
    QMimeData mime;
    mime.setData(TMlrContentTrees::LibraryItemsMimeType(), "0123456789ABCDEF0123456789ABCDEF");
    const QPoint p(20, 10);
    // The events go straight to the viewport, first the enter and then the drop, as the widget
    // would receive them in a real drag.
    QDragEnterEvent enter(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rv->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(p), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rv->viewport(), &drop);
    // The host has no execute function here, so the command's name is only recorded and nothing is
    // inserted.
    EXPECT_TRUE(world->host->calls.contains("actnLibraryInsert"));
    // Another drag (plain text from elsewhere) is the control's own business.
    QMimeData other;
    other.setText("plain");
    // Cleared so that the command recorded for the first drop can't be taken for one of the
    // second.
    world->host->calls.clear();
    QDropEvent plain(QPointF(p), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rv->viewport(), &plain);
    EXPECT_FALSE(world->host->calls.contains("actnLibraryInsert"));
}

namespace {

struct CompletionStandIn : IMlrAutoCompletionWindow {
    TwinAutoCompletionAction choice;
    void ShowAutoCompleteFor(QWidget*, const QString&, const std::function<void(const TwinAutoCompletionAction&)>& aCallback) override
    {
        // Answers within the call with the prepared choice, so the replacement is complete when
        // the event returns and no waiting is needed.
        aCallback(choice);
    }
};

} // namespace

TEST_F(EditorFrame, AutoCompletionReplacesTheTypedWordAndTheFileButtonSetsThePath)
{
    Select(Topic("Glossary"));
    rv->moveCursor(QTextCursor::End);
    QTest::keyClicks(rv, " visit exa");
    TopicEditorFactories().AutoCompletion = [] {
        auto w = std::make_unique<CompletionStandIn>();
        // A hyperlink without a text of its own: the address is what appears in the document.
        w->choice = {amInsertHyperlink, QString(), "https://example.org"};
        return w;
    };
    const auto reset = qScopeGuard([] { TopicEditorFactories().AutoCompletion = nullptr; });
    mlr::di::GlobalContainer().Resolve<IMlrCliServiceEvents>()->OnAutoCompletionNeeded().Invoke(rv, "exa");
    const QString text = PlainText();
    EXPECT_TRUE(text.endsWith("visit https://example.org ")) << text.right(40).toStdString();
    EXPECT_FALSE(text.contains("exa\u2029")) << "the typed word is replaced";
    // Another sender's request is not the frame's.
    QTextEdit elsewhere;
    mlr::di::GlobalContainer().Resolve<IMlrCliServiceEvents>()->OnAutoCompletionNeeded().Invoke(&elsewhere, "exa");
    EXPECT_EQ(PlainText(), text);

    const QString linked = MlrTopics->CreateTopic();
    MlrTopics->SetTopicKind(linked, 3);
    Select(linked);
    // What the host gives back when the frame asks for a file; no dialog opens.
    world->host->openAnswer = dir.filePath("chosen.html");
    QToolButton* button = nullptr;
    for (QToolButton* b : frame->pcTabLinkedToFile->findChildren<QToolButton*>())
        if (b->text() == "...")
            button = b;
    ASSERT_TRUE(button);
    button->click();
    EXPECT_EQ(MlrTopics->GetTopicUrlFile(linked), dir.filePath("chosen.html"));
    ASSERT_FALSE(world->host->calls.isEmpty());
    EXPECT_TRUE(world->host->calls.last().startsWith("open All documents|*.doc;*.docx;*.htm;*.html;*.rtf;*.txt|HTML file  (*.html;*.htm)"))
        << world->host->calls.last().toStdString();
}

// The editor's item-resize event: a picture given another size (as the ribbon's fields and
// the scripts' setters do) updates the main window's picture fields; other changes to the
// picture, and the frame's own loading, don't.
TEST_F(EditorFrame, ResizingAPictureUpdatesThePictureFields)
{
    Select(Topic("Glossary"));
    const QString logo = MlrLibraryItems->GetItemByCaption("Logo");
    ASSERT_FALSE(logo.isEmpty());
    rv->moveCursor(QTextCursor::End);
    MlrEditor->InsertLibraryItem(rv, logo, false);
    const int width = MlrEditor->GetCurrentPictureWidth(rv);
    ASSERT_GT(width, 0);
    // Inserting and selecting the picture may have counted already, so the count starts again just
    // before the changes under test.
    world->host->pictureInfos = 0;
    MlrEditor->SetCurrentPictureAltText(rv, "The logo");
    EXPECT_EQ(world->host->pictureInfos, 0) << "not a new size";
    MlrEditor->SetCurrentPictureWidth(rv, width * 2, true);
    // One width change, one update; the height change below brings the total to two.
    EXPECT_EQ(world->host->pictureInfos, 1);
    EXPECT_EQ(MlrEditor->GetCurrentPictureWidth(rv), width * 2);
    MlrEditor->SetCurrentPictureHeight(rv, 10, false);
    EXPECT_EQ(world->host->pictureInfos, 2);
}


namespace {

// Runs the action module's commands for the frame, as the main window's host does.
bool RunAction(const QString& aName)
{
    // Returns false when there is no action module, no such action, or the action is disabled. The
    // host passes this on, so the frame sees a command that can't run as refused.
    QAction* a = modGeneral ? modGeneral->FindAction(aName) : nullptr;
    if (!a || !a->isEnabled())
        return false;
    a->trigger();
    return true;
}

} // namespace

// A library item dragged from the tree lands between words, never inside one, and what the
// drop inserted (each selected item) goes with one undo.
TEST_F(EditorFrame, LibraryDropsLandBetweenWordsAndUndoAsOneStep)
{
    Select(Topic("Glossary"));
    // From here the recorded command is also carried out, so the drop really inserts the items
    // selected in the library tree.
    world->host->execute = RunAction;
    auto* trees = winMain->Trees();
    auto* library = trees->Model(TMlrContentTree::Library);
    const QString first = mlr::server::BuiltInVariables[0].id, second = mlr::server::BuiltInVariables[1].id;
    const QString text = QStringLiteral("Ask support today");
    struct Case {
        int at;                 // where the mouse lets go, a position in the text
        int lands;              // where the items go
        QStringList items;      // the items selected in the tree
    };
    // In "Ask support today" the word "support" spans 4 to 11 and "today" 12 to 17. Position 8 is
    // four from the start and three from the end, so it goes to 11; position 13 is one from 12 and
    // goes there.
    const Case cases[] = {
        {5, 4, {first}},  // s|upport: the start is nearer
        {10, 11, {first}}, // suppor|t: the end is
        {8, 11, {first}},  // supp|ort: the end, one nearer
        {1, 0, {first}},   // A|sk at the paragraph's start
        {3, 3, {first}},   // between words already
        {4, 4, {first}},
        {13, 12, {first, second}}, // t|oday, two items at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        rv->setFocus();
        // The typing replaces all that is selected, so each case starts from the same plain text
        // whatever the one before left behind.
        rv->selectAll();
        QTest::keyClicks(rv, text);
        ASSERT_EQ(PlainText(), text);
        // The command inserts what the tree has selected, so the selection of the case before must
        // go first.
        trees->tvLibrary->clearSelection();
        for (const QString& id : c.items)
            trees->tvLibrary->selectionModel()->select(library->IndexOfId(id), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        world->w->Flush();
        QTextCursor at(rv->document());
        at.setPosition(c.at);
        // Turns the text position into a mouse point on the caret line there, from which the
        // editor has to find the same position again.
        const QPoint p = rv->cursorRect(at).center();
        QMimeData mime;
        mime.setData(TMlrContentTrees::LibraryItemsMimeType(), c.items.join('\n').toLatin1());
        QDragEnterEvent enter(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(rv->viewport(), &enter);
        EXPECT_EQ(rv->textCursor().position(), c.lands) << "the caret shows where it will land";
        QDropEvent drop(QPointF(p), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(rv->viewport(), &drop);
        // What the command's suspension of the data controls posts runs as in the program.
        world->w->Flush();
        QString wanted = text;
        // An inserted item shows up in the text as one object replacement character. For the last
        // case two of them stand at 12, directly before "today".
        wanted.insert(c.lands, QString(c.items.size(), QChar::ObjectReplacementCharacter));
        EXPECT_EQ(PlainText(), wanted);
        // A single Ctrl+Z, also for the case with two items: together they form one undo step.
        QTest::keyClick(rv, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(PlainText(), text) << "one undo takes the drop back";
    }
}

// After a paste the author hears which pictures of the page couldn't be had; the pasted
// headings are the style set's, which the ribbon's gallery shows.
TEST_F(EditorFrame, APastedPageNamesItsPicturesAndItsHeadingsAreTheStyleSets)
{
    // Only this one path is served; a request for any other is answered with 404, which the test
    // uses for the picture that can't be had.
    webtest::WebPictureServer server({{"/shots/red-square.png", {200, "image/png", webtest::PngOf(Qt::red), {}}}});
    ASSERT_GT(server.Port(), 0);
    // This world builds the frame before the editor helper exists; the program builds
    // the helper first, so the editor gets the helper's hooks as it does there.
    ASSERT_TRUE(MlrEditorHelper);
    MlrEditorHelper->SetupEditorProperties(rv);
    rv->SetOptions(rv->Options() | mlr::richtext::RichOption::ShowItemHints);
    rv->SetUndoLimit(-1);
    Select(Topic("Glossary"));
    const mlr::richtext::StyleTemplate* heading = rv->Style().StyleTemplates().FindByName(QStringLiteral("heading 1"));
    ASSERT_TRUE(heading) << "the sample's style set has the headings";
    const int itemsBefore = int(MlrLibraryItems->GetItemList().size());
    const QString missing = server.Url(QStringLiteral("/shots/gone.png"));
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<h1>Pasted title</h1><p>Text <img src=\"%1\"> and <img src=\"%2\"></p>")
                      .arg(server.Url(QStringLiteral("/shots/red-square.png")), missing));
    // The clipboard takes ownership of the data, so the test doesn't delete it.
    QGuiApplication::clipboard()->setMimeData(mime);
    // Into a paragraph of its own: a page's first paragraph joins the one the caret is in.
    rv->moveCursor(QTextCursor::End);
    QTest::keyClick(rv, Qt::Key_Return);
    const int warningsBefore = int(Messages(mtWarning).size());
    rv->Paste();
    const QStringList warnings = Messages(mtWarning);
    // Exactly one message for the whole paste, which names the missing picture and why it is
    // missing, but not the one that arrived.
    ASSERT_EQ(int(warnings.size()), warningsBefore + 1);
    EXPECT_TRUE(warnings.last().contains(missing + QStringLiteral(" (the server answered 404)"))) << warnings.last().toStdString();
    EXPECT_FALSE(warnings.last().contains(QStringLiteral("red-square"))) << "only what was left out";
    EXPECT_EQ(int(MlrLibraryItems->GetItemList().size()), itemsBefore + 1);
    bool named = false;
    // The caption of the new item comes from the address: "red-square.png" gives "red-square".
    for (const auto& item : MlrLibraryItems->GetItemList({1}))
        named = named || item.Caption == QStringLiteral("red-square");
    EXPECT_TRUE(named);
    // The caret in the pasted heading: the gallery is told its template.
    const QTextCursor found = rv->document()->find(QStringLiteral("Pasted title"));
    ASSERT_FALSE(found.isNull());
    QTextCursor in(rv->document());
    // Three characters into "Pasted title", so the caret stands inside the heading and not at its
    // edge.
    in.setPosition(found.selectionStart() + 3);
    rv->setTextCursor(in);
    world->w->Flush();
    // The host's value starts at -2, so a match means the frame reported the template. The heading
    // was looked up before the paste, which shows that the pasted title uses the existing template
    // and not a new one.
    EXPECT_EQ(world->host->styleTemplateId, heading->id);
}
