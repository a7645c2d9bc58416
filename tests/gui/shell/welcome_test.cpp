// The welcome page and the project options through the real main window and project
// server library: the news feed served by python3's http.server on the loopback, the
// recent lists and file drops, the options page's loading and data-aware edits, and the
// date/time formats window, read back with sqlite3 and Python's configparser.
#include "LifeWorld.h"

#include "libs/content/MlrBuiltInVariables.h"
#include "libs/content/MlrLocaleFormats.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/MlrStrings.h"
#include "libs/server/MlrProjectIds.h"
#include "gui/shell/TMlrDbEdits.h"
#include "gui/shell/MlrRssFeed.h"
#include "gui/shell/TMlrItemGallery.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TfrmProjectOptions.h"
#include "gui/shell/TfrmWelcome.h"
#include "gui/shell/TwinDateTimeFormat.h"
#include "gui/shell/TwinMain.h"
#include "tests/support/TestArtifacts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QThread>

// GoogleTest finds PrintTo through the argument's namespace, so this has to be declared in the
// global one, where QString lives, and not inside the unnamed namespace below. It lets failed
// comparisons print strings as text.
void PrintTo(const QString& s, std::ostream* os); // beside the trees' tests

using namespace shelltest;
using mlrtest::SqliteShell;

namespace {

// python3's http.server on the loopback, serving a folder.
class FeedServer {
public:
    // Port 0 makes the system choose a free port, which is then read from the server's first
    // output line. "-u" matters: Python buffers output to a pipe, and the line would not arrive in
    // time. The loop waits up to 50 times 200 ms, about 10 seconds; after that FPort stays 0,
    // which SetUp checks.
    explicit FeedServer(const QString& aFolder)
    {
        // The server logs its requests to standard error, so separate channels keep them out of
        // the output searched for the port.
        FProcess.setProcessChannelMode(QProcess::SeparateChannels);
        FProcess.start("python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", aFolder});
        FProcess.waitForStarted();
        // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
        for (int i = 0; i < 50 && FPort == 0; ++i) {
            FProcess.waitForReadyRead(200);
            const QString line = QString::fromUtf8(FProcess.readAllStandardOutput());
            // The 6 skipped below is the length of " port ". For the line shown above, the rest
            // begins with "41234 (http", and the part up to the first space gives 41234.
            const int at = line.indexOf(" port ");
            if (at >= 0)
                FPort = line.mid(at + 6).section(' ', 0, 0).toInt();
        }
    }
    ~FeedServer()
    {
        // The process is killed and waited for, so it is gone before the folder it serves is
        // removed.
        FProcess.kill();
        FProcess.waitForFinished();
    }
    QString Url(const QString& aFile) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(FPort).arg(aFile); }
    int Port() const { return FPort; }

private:
    QProcess FProcess;
    int FPort = 0;
};

// The feed holds one special case after another. The first title is padded with line breaks and
// escaped twice: the XML parser turns "&amp;amp;" into "&amp;", which must still be decoded once
// more for display. The version is high enough to bring up the new version notice, and the middle
// item has no pubDate.
const char* const kFeed = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0">
  <channel>
    <title>Manulore news</title>
    <latestversion>99.0.0.0</latestversion>
    <item>
      <title>

Fish &amp;amp; chips release
</title>
      <link>https://example.org/news/1</link>
      <description>First line

Second line</description>
      <pubDate>Mon, 07 Dec 2026 10:00:00 GMT</pubDate>
    </item>
    <item>
      <title>Undated item</title>
      <link>https://example.org/news/2</link>
      <description>never shown</description>
    </item>
    <item>
      <title>Second news</title>
      <link>https://example.org/news/3</link>
      <description>More to read</description>
      <pubDate>Tue, 08 Dec 2026 10:00:00 GMT</pubDate>
    </item>
  </channel>
</rss>
)XML";

const QString kErrorTitle = "An error occurred while requesting Manulore's RSS Feed";

// The fixture adds a local feed server to the main window's world. SetUp writes one good feed and
// two variants that must fail, and a test picks one by pointing NewsFeedAddress at it, usually
// through ShowFeed. The address is shared beyond the test, so TearDown puts the saved one back.
class Welcome : public LifeWorldTest {
protected:
    void SetUp() override
    {
        LifeWorldTest::SetUp();
        // Opening a QFile for writing doesn't create missing folders, so "web" has to exist before
        // the first Write.
        QDir(dir.path()).mkpath("web");
        Write("web/feed.xml", kFeed);
        // Past the 1 MiB the download takes.
        Write("web/big.xml", QByteArray(kFeed).replace("<channel>", "<channel><!--" + QByteArray(1100000, 'x') + "-->"));
        // Apart from the DOCTYPE line this is the good feed, so an error notice for it can only be
        // due to that line.
        Write("web/doctype.xml", QByteArray(kFeed).replace("<rss version", "<!DOCTYPE rss SYSTEM \"x.dtd\">\n<rss version"));
        server = std::make_unique<FeedServer>(Path("web"));
        // A port of 0 means that the server never reported one; the test stops here instead of
        // failing later with puzzling download errors.
        ASSERT_GT(server->Port(), 0);
        winMain->resize(1200, 760);
    }
    void TearDown() override
    {
        server.reset();
        MlrStrings::NewsFeedAddress() = savedAddress;
        LifeWorldTest::TearDown();
    }
    // The assertion leaves this helper, not the calling test, which goes on after a failed open
    // with the failure recorded. The bytes reach the disk when f is closed by its destructor.
    void Write(const QString& aName, const QByteArray& aBytes)
    {
        QFile f(Path(aName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aBytes);
    }
    // An unchecked cast: a null frmWelcome gives a null page, which is why the first test asserts
    // on it before use.
    TfrmWelcome* Page() const { return static_cast<TfrmWelcome*>(frmWelcome); }
    // Shows the feed of that file and waits for its download.
    QString ShowFeed(const QString& aFile)
    {
        MlrStrings::NewsFeedAddress() = server->Url(aFile);
        Page()->DoUpdateRssContent();
        return WaitForFeed();
    }
    // Waits at most 200 times 25 ms, about 5 seconds. qWait keeps the event loop running, without
    // which the end of a download could not be handled. On a timeout the check fails, and the text
    // shown at that moment is still returned.
    QString WaitForFeed()
    {
        for (int i = 0; i < 200 && Page()->PendingDownloads() > 0; ++i)
            QTest::qWait(25);
        EXPECT_EQ(Page()->PendingDownloads(), 0);
        return Page()->rvRss->toPlainText();
    }
    std::shared_ptr<IMlrCliOptionsSettings> Settings() const { return mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>(); }
    // The link tags of the feed view, in order.
    QStringList Links() const
    {
        QStringList out;
        // Goes through the fragments of each block and lists an address once per fragment. A
        // repeated address is therefore kept, which the feed test relies on when it counts two
        // links per item.
        for (QTextBlock b = Page()->rvRss->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor())
                    out << it.fragment().charFormat().anchorHref();
        return out;
    }

    std::unique_ptr<FeedServer> server;
    QString savedAddress = MlrStrings::NewsFeedAddress();
};

TEST_F(Welcome, FeedItemsFollowTheNewVersionNoticeAndBrokenFeedsShowTheErrorNotice)
{
    ASSERT_NE(Page(), nullptr);
    ASSERT_EQ(winMain->CurrentFrame(), frmWelcome);
    Settings()->SetShowRss(true);
    const QString text = ShowFeed("feed.xml");
    const int notice = text.indexOf("A new version is available");
    const int first = text.indexOf("Fish & chips release");
    // indexOf gives -1 for a text that isn't found. With notice known to be at least 0, the
    // following check that first is greater also proves that the title was found.
    ASSERT_GE(notice, 0) << text.toStdString();
    EXPECT_GT(first, notice) << "\"&amp;\" reads as \"&\", after the notice";
    EXPECT_TRUE(text.contains("First line\nSecond line")) << "repeated line breaks collapse";
    EXPECT_FALSE(text.contains("Undated item")) << "an item without pubDate is skipped";
    EXPECT_GT(text.indexOf("Second news"), first);
    EXPECT_EQ(text.count("Read more..."), 2);
    // One link from the notice and two for each of the two dated items make five. The address
    // ending in 2 must be absent along with its undated item.
    EXPECT_EQ(Links(), QStringList({MlrStrings::DownloadPageAddress(), "https://example.org/news/1", "https://example.org/news/1",
                                    "https://example.org/news/3", "https://example.org/news/3"}));
    EXPECT_EQ(Page()->RssStyle("rss title").name, "RSS Title") << "styles are found without regard to case";
    Page()->show();
    mlrtest::SaveArtifact(winMain->grab().toImage(), "welcome-feed");

    // "missing.xml" is never written, so the server answers that it isn't there. The other two do
    // arrive but must be turned down, one for its DOCTYPE and one for its size: 1,100,000 filler
    // bytes against a limit of 1,048,576.
    for (const char* broken : {"missing.xml", "doctype.xml", "big.xml"}) {
        const QString shown = ShowFeed(broken);
        EXPECT_TRUE(shown.startsWith(kErrorTitle)) << broken << ": " << shown.toStdString();
        // The list must hold this link alone, which also shows that nothing of the feed displayed
        // before is left in the view.
        EXPECT_EQ(Links(), QStringList{MlrStrings::WebSiteAddress()}) << broken;
    }
}

TEST_F(Welcome, TheDisabledNoticesLinkTurnsTheFeedOnForGood)
{
    Settings()->SetShowRss(false);
    // The address is set by hand and not through ShowFeed, because with the setting off no
    // download is expected yet. It has to be in place before the link is followed.
    MlrStrings::NewsFeedAddress() = server->Url("feed.xml");
    Page()->DoUpdateRssContent();
    EXPECT_TRUE(Page()->rvRss->toPlainText().startsWith("The RSS news feed is disabled"));
    ASSERT_EQ(Links(), QStringList{"ShowRss"});
    // The signal is emitted directly, which saves finding the link's place on the screen.
    // "ShowRss" is a command for the page and not an address to open; it turns the setting on and
    // starts the download that WaitForFeed then waits for.
    emit Page()->rvRss->anchorClicked(QUrl("ShowRss"));
    const QString text = WaitForFeed();
    EXPECT_TRUE(Settings()->GetShowRss());
    EXPECT_TRUE(text.contains("Fish & chips release")) << text.toStdString();

    // The setting reaches the settings file when the run ends.
    w.reset();
    const QString ini = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("Orvane Software/Manulore/V5.ini");
    // The parser lowers the case of key names, so "showrss" matches however the program spells it.
    // Interpolation is off so that percent signs in other values do no harm, and strict=False
    // accepts repeated keys.
    const auto r = mlrtest::RunProgram("python3", {"-c",
                                                   "import configparser,sys\n"
                                                   "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                                                   "c.read(sys.argv[1])\n"
                                                   "print([v.strip('\"').lower() for s in c.sections() for k, v in c.items(s) if k == 'showrss'])",
                                                   ini});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Python prints the values as a list with single quotes, such as ['true'], and either spelling
    // of a true value is accepted.
    EXPECT_TRUE(QString::fromUtf8(r.out).contains(QRegularExpression("'(true|1)'"))) << r.out.toStdString();
    // The world was ended above to get the settings written, so a new one is made and the fixture
    // has a world again when TearDown runs.
    w = std::make_unique<ShellWorld>(true, [] {
        mlr::di::GlobalContainer().Resolve<IMlrCliOptionsGlobal>()->SetIsRunningFromCommandLine(false);
    });
}

// A feed server that takes the connection and never answers: the download is still under
// way when the program ends.
const char* const kSilentServer = R"PY(import socket, sys, time
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(4)
print(s.getsockname()[1], flush=True)
held = [s.accept()[0] for _ in range(1)]
time.sleep(60)
)PY";

// The test runs its own program a second time as a child, told apart by an environment variable.
// The child starts a download from the silent server and returns from main with it unfinished; the
// parent checks the child's exit code, its error output and the time it took.
TEST(RssFeed, AProgramEndingDuringADownloadEndsCleanly)
{
    if (qEnvironmentVariableIsSet("MLR_RSS_EXIT_CHILD")) {
        // The child: a download left running when the test program returns from main.
        bool called = false;
        ASSERT_TRUE(mlr::rss::DownloadRssContent(QUrl(qEnvironmentVariable("MLR_RSS_EXIT_CHILD")), QCoreApplication::instance(),
                                                 [&called](const mlr::rss::TMlrRssResult&) { called = true; }));
        // Gives the download time to connect. This is a plain sleep that runs no event loop, so no
        // result is delivered in this thread meanwhile.
        QThread::msleep(300);
        return;
    }
    QProcess server;
    server.start("python3", {"-c", kSilentServer});
    // The server prints its port only after it listens, so once the line is here the child can
    // connect at once.
    ASSERT_TRUE(server.waitForReadyRead(10000));
    const QString port = QString::fromUtf8(server.readLine()).trimmed();
    QElapsedTimer clock;
    clock.start();
    // The filter names this very test, so it has to be changed along with the test's name;
    // otherwise the child would not run the download at all.
    const auto run = mlrtest::RunProgram(QCoreApplication::applicationFilePath(), {"--gtest_filter=RssFeed.AProgramEndingDuringADownloadEndsCleanly"},
                                         {"MLR_RSS_EXIT_CHILD=http://127.0.0.1:" + port + "/feed.xml"}, 60000);
    server.kill();
    server.waitForFinished();
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    // The C++ runtime reports a virtual call on a half-destroyed object with these words, and Qt
    // uses the text checked next for a QThread destroyed while it still runs. Either would mean a
    // bad order of shutdown.
    EXPECT_FALSE(run.err.contains("pure virtual")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("Destroyed while thread")) << run.err.toStdString();
    // The server holds the connection for 60 seconds, so a child that waited for it would go far
    // past this limit of 20.
    EXPECT_LT(clock.elapsed(), 20000) << "the download is stopped, not waited out";
}

TEST_F(Welcome, RecentListsShowThreeAndADroppedProjectOpens)
{
    QStringList files;
    // Four projects, one more than the page shows, so that the cut to three can be seen. They are
    // added in order, which makes files[3] the most recent.
    for (const char* name : {"p1.mlr", "p2.mlr", "p3.mlr", "p4.mlr"})
        files << MakeProject(name);
    for (const QString& f : files)
        Settings()->AddRecentProject(f);
    Page()->UpdateContent();
    ASSERT_EQ(Page()->backViewRecentProjects->Groups().size(), 1);
    const auto& items = Page()->backViewRecentProjects->Groups()[0].Items;
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].Description, files[3]) << "the stored order: most recent first";
    EXPECT_EQ(Page()->backViewCommonTasks->Groups()[0].Items.size(), 3);
    // A first value of -1 means that no such item was found.
    EXPECT_EQ(Page()->backViewCommonTasks->FindItem("Connect to Server...").first, -1);

    // Plays a whole drag on the page and returns whether the entering was accepted. The drop is
    // sent even after a refusal, so the page must ignore it by itself, which the IsOpen check
    // after the first drag tests. Flush lets any postponed opening happen before the mime data is
    // deleted and the caller looks.
    auto drag = [&](const QStringList& aFiles) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& f : aFiles)
            urls << QUrl::fromLocalFile(f);
        data->setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Page(), &enter);
        const bool accepted = enter.isAccepted();
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Page(), &drop);
        ShellWorld::Flush();
        delete data;
        return accepted;
    };
    Write("notes.txt", "text");
    // One file of the wrong kind spoils the whole drag, although the second one is a real project.
    EXPECT_FALSE(drag({Path("notes.txt"), files[0]}));
    EXPECT_FALSE(IsOpen());
    EXPECT_FALSE(Page()->AcceptsFiles({Path("x.m")})) << "a part of the filter's text is no pattern";
    EXPECT_FALSE(Page()->AcceptsFiles({Path("x.project")}));
    // Of two dropped projects the first is opened, as the project name below shows.
    EXPECT_TRUE(drag({files[1], files[2]}));
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(MlrProjects->GetProjectName(), files[1]);
}

using ProjectOptions = Welcome;

// ProjectOptions is another name for the Welcome fixture, so these tests also get its feed server
// and main window, while appearing as a suite of their own.
TEST_F(ProjectOptions, ViewingChangesNothingAndEditsReachTheFileAtOnce)
{
    const QString file = MakeProject("opts.mlr");
    ASSERT_TRUE(modGeneral->OpenProject(file, true, false));
    MlrUI->SetCurrentTopic(mlr::server::ProjectTopicId);
    ShellWorld::Flush();
    auto* page = static_cast<TfrmProjectOptions*>(frmProjectOptions);
    ASSERT_EQ(winMain->CurrentFrame(), page);
    // Loading the values into the data-aware edits must not count as an edit. This is checked
    // before the first key is typed, as afterwards the project is modified anyway.
    EXPECT_FALSE(MlrProjects->GetProjectModified()) << "viewing the page alone";
    EXPECT_EQ(page->edProjectTitle->text(), MlrProjects->GetProjectTitle());
    EXPECT_EQ(page->cbProjectLanguage->currentData().toInt(), 1033);
    EXPECT_EQ(page->cmbProjectDefaultTopic->count(), 1) << "every topic but the project topic";
    EXPECT_TRUE(page->cbProjectHelpIdSynchronize->isChecked());
    mlrtest::SaveArtifact(winMain->grab().toImage(), "project-options");

    page->edProjectAuthor->setFocus();
    // No Enter and no change of focus follows before the checks, so the value has to be posted by
    // the typing itself.
    QTest::keyClicks(page->edProjectAuthor, "Ann Author");
    EXPECT_TRUE(MlrProjects->GetProjectModified());
    EXPECT_EQ(MlrProjects->GetProjectAuthor(), "Ann Author") << "posted as typed";
    page->cbProjectLanguage->setCurrentIndex(page->cbProjectLanguage->findData(1036));
    // A click toggles the box, and the "0" read from the file below shows that it was on before.
    page->cbProjectCompressIncludedPictures->click();
    ASSERT_TRUE(modGeneral->SaveCurrentProject());
    MlrProjects->CloseProject(); // the server holds the file in exclusive mode while it is open
    EXPECT_EQ(SqliteShell(file, "SELECT author || '|' || language FROM projects"), "Ann Author|1036");
    EXPECT_EQ(SqliteShell(file, "SELECT value FROM projectsmeta WHERE key = 'CompressIncludedPics'"), "0");
}

// Runs aScript on the date/time window once it shows.
class DateTimeWindowScript : public QObject {
public:
    std::function<void(TwinDateTimeFormat&)> script;
    // The call that shows the window returns only when the window is closed, so the test can't act
    // on it from outside. The filter waits for the window's Show event and runs the script from a
    // zero timer, once control is back in the event loop and the window is up.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            if (auto* w = qobject_cast<TwinDateTimeFormat*>(o); w && script) {
                // The script is taken out before it runs, so a second Show doesn't start it again,
                // and a script may lead to another window without being repeated there. The
                // timer's lambda holds its own copy.
                auto s = std::exchange(script, {});
                QTimer::singleShot(0, w, [w, s] { s(*w); });
            }
        // The event is only watched; returning false lets it go on to its receiver.
        return false;
    }
};

TEST_F(ProjectOptions, DateTimeFormatsResetPreviewEscapeAndStore)
{
    const QString file = MakeProject("formats.mlr");
    ASSERT_TRUE(modGeneral->OpenProject(file, true, false));
    // The language is set before any window opens, because Reset takes its formats from the
    // project's language.
    MlrProjects->SetProjectLanguage(1036);
    const TMlrLocaleFormats french = GetLocaleFormats(1036);
    DateTimeWindowScript hook;
    // Installed on the application, the filter sees the events of windows that don't exist yet,
    // which is needed as each window is created later.
    qApp->installEventFilter(&hook);

    // Reset asks, then fills from the French conventions; the preview shows today's
    // French weekday; OK returns the formats.
    TMlrProjectDateTimeFormat formats;
    // A value that differs from the French short date, so that the comparison below proves that
    // Reset replaced it.
    formats.Date = "yyyy";
    QString preview;
    // The answer is laid out in advance for the question that Reset asks; the click in the script
    // would otherwise find none.
    boxes->answers = {QMessageBox::Yes};
    hook.script = [&](TwinDateTimeFormat& w) {
        w.btnReset->click();
        w.edDayLong->clear();
        QTest::keyClicks(w.edDayLong, "dddd");
        preview = w.lblPreview->text();
        mlrtest::SaveArtifact(w.grab().toImage(), "date-time-formats");
        w.btnOk->click();
    };
    {
        TwinDateTimeFormat window(winMain);
        EXPECT_TRUE(window.EditDateTimeFormat(formats, false));
    }
    EXPECT_EQ(formats.Date, french.ShortDateFormat);
    EXPECT_EQ(formats.Day, "dd");
    EXPECT_EQ(formats.CurrentDateTime, french.ShortDateFormat + " " + french.ShortTimeFormat);
    // Qt counts Monday as 1 to Sunday as 7, while this list starts with Sunday. The remainder maps
    // Sunday from 7 to 0 and leaves the other days as they are, Monday staying at 1.
    EXPECT_EQ(preview, french.LongDayNames[QDate::currentDate().dayOfWeek() % 7]);

    // Override mode: Reset empties every edit without a question.
    size_t mark = Mark();
    bool allEmpty = false;
    QString hint;
    hook.script = [&](TwinDateTimeFormat& w) {
        w.btnReset->click();
        allEmpty = std::all_of(w.Edits.begin(), w.Edits.end(), [](QLineEdit* e) { return e->text().isEmpty(); });
        hint = w.edDate->placeholderText();
        w.btnOk->click();
    };
    {
        TwinDateTimeFormat window(winMain);
        // A copy is edited, so formats keeps the French values that the loop below starts from.
        TMlrProjectDateTimeFormat overrides = formats;
        EXPECT_TRUE(window.EditDateTimeFormat(overrides, true));
        EXPECT_EQ(overrides, TMlrProjectDateTimeFormat());
    }
    EXPECT_TRUE(allEmpty);
    EXPECT_EQ(hint, "<use default value>");
    // No message box since the mark: in override mode Reset and OK must both go through without a
    // question.
    EXPECT_EQ(Since(mark).size(), 0u);

    // An edit, Escape: Yes returns it, No returns nothing.
    for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
        // Both answers start from the same formats, whose year is "yy". Typing one "y" makes it
        // "yyy"; Yes returns that together with true, No leaves the caller's value alone and
        // returns false.
        boxes->answers = {answer};
        hook.script = [&](TwinDateTimeFormat& w) {
            w.edYear->setFocus();
            QTest::keyClicks(w.edYear, "y");
            QTest::keyClick(&w, Qt::Key_Escape);
        };
        TwinDateTimeFormat window(winMain);
        TMlrProjectDateTimeFormat edited = formats;
        mark = Mark();
        EXPECT_EQ(window.EditDateTimeFormat(edited, false), answer == QMessageBox::Yes);
        EXPECT_EQ(edited.Year, answer == QMessageBox::Yes ? "yyy" : "yy");
        // An assertion, because the lines after it read the first entry, which doesn't exist if no
        // box was shown.
        ASSERT_EQ(Since(mark).size(), 1u);
        EXPECT_EQ(Since(mark)[0].text, "The content has been modified. Do you want to save it first ?");
        EXPECT_EQ(Since(mark)[0].type, mtWarning);
    }

    // "Customize..." stores what OK returns; after the save the eleven keys are in the file.
    hook.script = [](TwinDateTimeFormat& w) {
        w.edMonthLong->setText("MMMM-x");
        w.btnOk->click();
    };
    QStringList invalidated;
    const auto subscription = mlr::di::GlobalContainer().Resolve<IMlrCliServiceEvents>()->OnLibraryItemCacheInvalidationNeeded().Subscribe(
        [&](const QStringList& ids) { invalidated = ids; });
    // Calls the label's click handler directly. It opens the window itself, and the script set
    // above changes one format and presses OK before the call returns.
    static_cast<TfrmProjectOptions*>(frmProjectOptions)->lblDateTimeFormatCustomizeClick();
    qApp->removeEventFilter(&hook);
    QStringList captions;
    for (const QString& id : invalidated)
        captions << GetSystemVariableCaption(id);
    // Only the long month was changed, yet the event is expected to name all eleven date and time
    // variables, in this order.
    EXPECT_EQ(captions, QStringList({"Date", "Date - long", "Day", "Day - long", "Month", "Month - long", "Current Date/Time", "Time",
                                     "Time - long", "Year", "Year - long"}));
    ASSERT_TRUE(modGeneral->SaveCurrentProject());
    MlrProjects->CloseProject();
    // Counting distinct keys makes sure that each of the eleven is there; a plain count could also
    // reach 11 with one key doubled and another absent.
    EXPECT_EQ(SqliteShell(file, "SELECT count(DISTINCT key) FROM projectsmeta WHERE key IN ('CurrentDateTime', 'Date', 'DateLong', "
                                "'Day', 'DayLong', 'Month', 'MonthLong', 'Time', 'TimeLong', 'Year', 'YearLong')"),
              "11");
    EXPECT_EQ(SqliteShell(file, "SELECT value FROM projectsmeta WHERE key = 'MonthLong'"), "MMMM-x");
}

} // namespace
