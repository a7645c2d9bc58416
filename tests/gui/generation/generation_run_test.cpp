// The generate window's runs on the sample project: batch and quick generation through the
// real project server library, the log and its summary links, stopping a run, and the
// built-in web server windows checked with curl.
#include "GenWindowWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTemplates.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceHttpServer.h"
#include "libs/generation/html/TMlrGeneratorChm.h"
#include "gui/generation/TwinHttpServer.h"
#include "gui/generation/TwinHttpServerWarning.h"
#include "libs/platform/container/MlrContainer.h"
#include "tests/support/RealLibrary.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

using namespace genwintest;

// Receives the desktop launches (files, folders, browser addresses).
class LaunchCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices finds this method by its name, given as "open" in SetUp, so it has to stay
    // a slot that takes one QUrl. Renaming it breaks the launches at run time, not at compile
    // time.
    void open(const QUrl& anUrl) { urls << anUrl; }
};

namespace {

// A generator of any kind that writes its output file and two warnings; or, when told to,
// logs volatile lines until the run is asked to stop.
class TFakeGenerator : public TMlrGeneratorBase {
public:
    explicit TFakeGenerator(const QString& aKind) { FKind = aKind; }
    // Static because the window creates the generator itself through the registered factory, so a
    // test has no instance to configure or inspect. The values outlive a test; FakeKinds resets
    // this flag and Runs.
    static inline bool WaitForStop = false;
    static inline QStringList Runs;             // the build ids run
    static inline QString TemplateSeen;         // the template folder of the last run
    static inline QString AuthorDuringRun;      // the project's author while it ran

protected:
    // Records the run first, so that a stopped run is counted too. It then either loops until a
    // stop is requested and returns false without writing the output, or writes the file, logs
    // exactly two warnings and returns true. SummaryLinksCopyOpenAndServe relies on those two
    // warnings.
    bool DoCompile() override
    {
        Runs << CurrentBuildId();
        TemplateSeen = TemplatePath();
        AuthorDuringRun = MlrProjects->GetProjectAuthor();
        if (WaitForStop) {
            // The loop has no limit of its own. A test that sets WaitForStop must arrange the stop
            // before it starts the run, as CloseDuringARunStopsIt does with a single-shot timer.
            for (int i = 0; !StopRequested(); ++i)
                Log(QStringLiteral("Waiting %1").arg(i), ltVolatile);
            return false;
        }
        WriteToFile(FileName(), QStringLiteral("<html><body>%1</body></html>\n").arg(FKind));
        Log(QStringLiteral("First warning"), ltWarning);
        Log(QStringLiteral("Second warning"), ltWarning);
        return true;
    }
};

// Replaces the classes of the kinds by the fake one for a test.
class FakeKinds {
public:
    // For each kind, keeps the registered factory and then puts one in its place that creates a
    // TFakeGenerator of that kind. The object must live as long as the runs that need the fake, so
    // tests declare it first.
    explicit FakeKinds(const QStringList& aKinds) : FKinds(aKinds)
    {
        for (const QString& kind : aKinds) {
            // Read before the registration below; the other way round the fake itself would be
            // kept and the destructor would put it back.
            FOld << TMlrGeneratorBase::GetGeneratorClassFromBuildKind(kind);
            TMlrGeneratorBase::RegisterGeneratorClass(kind, [kind] { return std::make_unique<TFakeGenerator>(kind); });
        }
        TFakeGenerator::Runs.clear();
        TFakeGenerator::WaitForStop = false;
    }
    // Puts the real factories back even when a failed ASSERT leaves the test early, so that later
    // tests in the same process get the real generators.
    ~FakeKinds()
    {
        for (int i = 0; i < FKinds.size(); ++i)
            TMlrGeneratorBase::RegisterGeneratorClass(FKinds[i], FOld[i]);
        TFakeGenerator::WaitForStop = false;
    }

private:
    QStringList FKinds;
    // Parallel to FKinds: the factory at index i belongs to the kind at index i.
    QList<TMlrGeneratorBase::TMlrGeneratorClass> FOld;
};

// A port nobody listens on now.
int FreePort()
{
    // Binding to port 0 lets the system pick an unused port, which the script prints. The socket
    // closes when the script ends, so the port can then be bound by the test. If the script prints
    // no number, toInt gives 0.
    const auto r = mlrtest::RunProgram("python3", {"-c", "import socket;s=socket.socket();s.bind(('127.0.0.1',0));print(s.getsockname()[1])"});
    return QString::fromUtf8(r.out).trimmed().toInt();
}

// curl's exit code and what it fetched.
mlrtest::ProcessResult Curl(const QString& anAddress) { return mlrtest::RunProgram("curl", {"-s", "-f", "--max-time", "10", anAddress}); }

// Runs the work on the next modal window of that class once it shows (a window that
// never comes fails the test and nothing is left waiting).
template <class T>
void OnModal(const std::function<void(T&)>& aWork)
{
    // OnModal returns at once, and the caller then makes the call that blocks in the modal window.
    // The timer and the counter are therefore on the heap and are freed by the callback, on
    // whichever of its two ways out it takes.
    auto* timer = new QTimer();
    auto* tries = new int(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, aWork] {
        // The cast gives null for a modal window of another class, so the timer goes on polling.
        // This lets a wait for an inner window run while an outer window of another class is still
        // the active one.
        if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget()); window && window->isVisible()) {
            // Stopped before the work runs, because the work may open another modal window whose
            // event loop would fire this timer again and run the work twice. The timer is sending
            // the signal being handled, so it is deleted later and not here; the work, held by
            // this lambda, stays valid until then.
            timer->stop();
            timer->deleteLater();
            delete tries;
            aWork(*window);
            return;
        }
        // With a tick every 10 ms, the 501st tick without the window gives up, after about 5
        // seconds of a running event loop. The work is then not run, which is why tests also check
        // a flag such as "served".
        if (++*tries > 500) {
            ADD_FAILURE() << "no modal window came";
            timer->stop();
            timer->deleteLater();
            delete tries;
        }
    });
    timer->start(10);
}

// Fixture that adds to the sample window a catcher for file and http launches, so that no real
// file manager or browser starts and tests can check what would have been opened. The helpers read
// the log both as plain text and as its list of links, each a pair of shown text and tag.
class GenerationRunTest : public SampleWindowTest {
protected:
    void SetUp() override
    {
        SampleWindowTest::SetUp();
        QDesktopServices::setUrlHandler("file", &launches, "open");
        QDesktopServices::setUrlHandler("http", &launches, "open");
    }
    void TearDown() override
    {
        // The handlers point to the launches member, so they have to be removed before the fixture
        // is destroyed.
        QDesktopServices::unsetUrlHandler("file");
        QDesktopServices::unsetUrlHandler("http");
    }
    // Only the named builds stay enabled.
    void EnableOnly(const QStringList& aNames)
    {
        // A build that isn't named is switched off, so an empty list disables every build. The
        // window's list is refilled afterwards because the change is made in the project and not
        // through the window.
        for (const TMlrBuildInfo& b : MlrBuilds->GetBuildList())
            MlrBuilds->SetBuildEnabled(b.Id, aNames.contains(b.Name));
        w.win->RefillBuildList();
    }
    QString LogText() const { return w.win->tbLog->document()->toPlainText(); }
    QString TagOf(const QString& aLinkText, int anOccurrence = 0) const
    {
        // The counter goes down only on a link with the wanted text, as the text is compared
        // first. With anOccurrence 1, the first match compares 1 with 0 and leaves 0, and the
        // second match is returned. Without enough matches the result is an empty string.
        for (const auto& [text, tag] : w.win->Log->Links())
            if (text == aLinkText && anOccurrence-- == 0)
                return tag;
        return QString();
    }
    QStringList Tags() const
    {
        QStringList out;
        for (const auto& link : w.win->Log->Links())
            out << link.second;
        return out;
    }

    LaunchCatcher launches;
};

TEST_F(GenerationRunTest, BatchRunsEnabledBuildsSkipsDisabledAndSummarizes)
{
    // The sample's own builds go first, so that the progress maximum of 3 and the counts of 2
    // below come from A, B and C alone. This test uses the real code generator, since its output
    // is checked by a compiler.
    MlrBuilds->DeleteAllBuilds();
    const QStringList names = {"A", "B", "C"};
    for (const QString& name : names) {
        const QString id = MlrBuilds->CreateBuild();
        MlrBuilds->SetBuildKind(id, "code");
        MlrBuilds->SetBuildName(id, name);
        MlrBuilds->SetBuildEnabled(id, name != "B");
        MlrBuilds->SetBuildOutput(id, dir.filePath("out/" + name + ".h"));
    }
    w.win->RefillBuildList();
    w.win->GenerateOrBack();
    const QString text = LogText();
    EXPECT_TRUE(text.contains("Generating: A")) << text.toStdString();
    EXPECT_TRUE(text.contains("Skipping build \"B\""));
    EXPECT_TRUE(text.contains("Generating: C"));
    EXPECT_EQ(text.count("Generation successful: "), 2) << text.toStdString();
    EXPECT_TRUE(text.contains("Summary"));
    EXPECT_EQ(text.count("Copy path"), 2) << "one record per generated build";
    EXPECT_TRUE(text.indexOf("Generating: A") < text.indexOf("Skipping build \"B\"")
                && text.indexOf("Skipping build \"B\"") < text.indexOf("Generating: C"));
    // The skipped build counts as a step too: three builds give a maximum and an end value of 3,
    // though just two were generated.
    EXPECT_EQ(w.win->pbGeneration->maximum(), 3);
    EXPECT_EQ(w.win->pbGeneration->value(), 3);
    EXPECT_FALSE(w.win->pbGeneration->isVisible());
    EXPECT_EQ(w.win->btnGenerate->text(), "Back");
    EXPECT_TRUE(w.win->btnGenerate->isEnabled());
    EXPECT_EQ(w.win->btnClose->text(), "Close");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out/B.h")));
    for (const QString& name : {QString("A"), QString("C")}) {
        // The option "-x c" makes gcc read the .h file as C source, and "-fsyntax-only" checks it
        // without writing anything.
        const auto cc = mlrtest::RunProgram("gcc", {"-fsyntax-only", "-x", "c", dir.filePath("out/" + name + ".h")});
        EXPECT_EQ(cc.exitCode, 0) << name.toStdString() << ": " << cc.err.toStdString();
    }
    // "Back" clears the log and returns to the settings.
    w.win->btnGenerate->click();
    EXPECT_EQ(w.win->pcMain->currentIndex(), 0);
    EXPECT_EQ(w.win->btnGenerate->text(), "Generate");
    EXPECT_EQ(w.win->btnClose->text(), "Cancel");
    EXPECT_TRUE(LogText().isEmpty());
}

TEST_F(GenerationRunTest, UnknownKindEndsTheBatchWithAnError)
{
    EnableOnly({});
    const QString id = MlrBuilds->CreateBuild();
    MlrBuilds->SetBuildKind(id, "nonsense");
    MlrBuilds->SetBuildName(id, "Odd");
    // Put first so that the batch meets the unknown kind before the sample's builds, which are all
    // disabled.
    MlrBuilds->MoveBuildFirst(id);
    w.win->GenerateOrBack();
    EXPECT_TRUE(w.world.Errors().contains("Invalid generator class")) << w.world.Errors().join("\n").toStdString();
    EXPECT_FALSE(LogText().contains("Summary"));
    // The failed run must leave the window usable: progress bar hidden, button enabled, and the
    // log's scroll bar shown as needed.
    EXPECT_FALSE(w.win->pbGeneration->isVisible());
    EXPECT_TRUE(w.win->btnGenerate->isEnabled());
    EXPECT_EQ(w.win->tbLog->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST_F(GenerationRunTest, SummaryLinksCopyOpenAndServe)
{
    FakeKinds fakes({"html", "pdf"});
    EnableOnly({"Web", "PDF"});
    const QString site = dir.filePath("site/index.html");
    MlrBuilds->SetBuildOutput(MlrBuildsEx->GetBuildByName("Web"), site);
    MlrBuilds->SetBuildOutput(MlrBuildsEx->GetBuildByName("PDF"), dir.filePath("pdf/manual.pdf"));
    w.win->RefillBuildList();
    w.win->resize(1000, 720);
    w.win->GenerateOrBack();
    ASSERT_TRUE(QFileInfo(site).isFile()) << LogText().toStdString();
    mlrtest::SaveArtifact(w.win->grab().toImage(), "generation_log_summary");

    // The "2 " link of the HTML build scrolls back to its heading.
    const QString anchor = TagOf("2 ");
    ASSERT_TRUE(anchor.startsWith("anchor://")) << Tags().join(" ; ").toStdString();
    const int checkpoint = anchor.mid(9).toInt();
    EXPECT_EQ(w.win->Log->CheckPointName(checkpoint), "Web");
    QScrollBar* bar = w.win->tbLog->verticalScrollBar();
    // The next check needs a log taller than its view. If everything fitted, the bar would stand
    // at 0 and could not move up.
    const int atEnd = bar->value();
    w.win->LogLinkClicked(anchor);
    EXPECT_LT(bar->value(), atEnd);
    QTextBlock heading = w.win->tbLog->document()->begin();
    while (heading.isValid() && heading.text() != "Generating: Web")
        heading = heading.next();
    ASSERT_TRUE(heading.isValid());
    // The block's top is measured in document coordinates, in which the vertical scroll bar also
    // counts, so the two can be compared. The 20 pixels allow for margins.
    const int headingTop = int(w.win->tbLog->document()->documentLayout()->blockBoundingRect(heading).top());
    EXPECT_NEAR(bar->value(), headingTop, 20);
    // A number that doesn't parse scrolls to the first checkpoint.
    w.win->LogLinkClicked("anchor://x");
    EXPECT_LE(bar->value(), headingTop);

    w.win->LogLinkClicked(TagOf("Copy path"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), site);
    w.win->LogLinkClicked(TagOf("Open location"));
    ASSERT_FALSE(launches.urls.isEmpty());
    EXPECT_EQ(launches.urls.last(), QUrl::fromLocalFile(dir.filePath("site")));

    // The HTML build's "Open file" goes through the web-server prompt; the PDF's opens the file.
    EXPECT_EQ(TagOf("Open file", 0), "warnhttp://" + site);
    EXPECT_EQ(TagOf("Open file", 1), dir.filePath("pdf/manual.pdf"));
    EXPECT_EQ(Tags().filter("serve://").size(), 1) << "the PDF build has no server link";

    const int port = FreePort();
    // The link carries no port, so the server takes the default one; setting it here makes the
    // address predictable.
    mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>()->SetHttpServerPortDefault(port);
    const QString address = QStringLiteral("http://localhost:%1/index.html").arg(port);
    bool served = false;
    // Armed before the link is clicked, because that call doesn't return until the server window
    // closes. The callback does all its checks while the server runs and then closes the window.
    OnModal<TwinHttpServer>([&](TwinHttpServer& server) {
        EXPECT_EQ(server.edAddress->text(), address);
        const auto fetched = Curl(address);
        EXPECT_EQ(fetched.exitCode, 0);
        EXPECT_EQ(fetched.out, mlrtest::ReadFile(site));
        // The pipe's exit code is that of cmp, which is 0 only when the bytes served equal the
        // file's.
        const auto cmp = mlrtest::RunProgram("sh", {"-c", "curl -s " + address + " | cmp - " + site});
        EXPECT_EQ(cmp.exitCode, 0) << cmp.out.toStdString();
        served = true;
        server.reject(); // closes at once: it was opened to serve
    });
    // "Open location" has already put a launch in the list, so the count taken here shows that the
    // server link added one of its own.
    const int launchesBefore = launches.urls.size();
    w.win->LogLinkClicked(TagOf("Launch web server..."));
    EXPECT_TRUE(served);
    ASSERT_GT(launches.urls.size(), launchesBefore);
    EXPECT_EQ(launches.urls.last().toString(), address) << "the browser is opened on the address";
    EXPECT_NE(Curl(address).exitCode, 0) << "the server stops when its window closes";
}

// Drives a log on a document of its own, apart from the window, and compares the paragraphs and
// the last line after each case. The window is used just for the link to a missing file.
TEST_F(GenerationRunTest, LogLines)
{
    QTextDocument document;
    TMlrGenerationLog log(&document);
    struct Case {
        const char* name;
        std::vector<std::pair<QString, TMlrGeneratorLogType>> lines;
        int blocks;
        QString last;
    };
    std::vector<std::pair<QString, TMlrGeneratorLogType>> fifty;
    for (int i = 0; i < 50; ++i)
        fifty.push_back({QString("Progress: %1%").arg(i), ltVolatile});
    // QTextDocument's plain text shows an embedded image as the object replacement character, so
    // this is how a line's icon looks there.
    const QString icon = QString(QChar::ObjectReplacementCharacter) + " ";
    // A volatile line is replaced only by a volatile line directly after it: 50 in a row leave one
    // paragraph, while "v1", "i", "v2" leave three. A line break inside a text starts a new
    // paragraph. An empty document already has one paragraph, which the first line fills, hence 1
    // and not 2 for a single line.
    const std::vector<Case> cases = {
        {"50 volatile lines", fifty, 1, "Progress: 49%"},
        {"volatile, info, volatile", {{"v1", ltVolatile}, {"i", ltInfo}, {"v2", ltVolatile}}, 3, "v2"},
        {"markup stays text", {{"<b>x</b> <a href='y'>z</a>", ltText}}, 1, "<b>x</b> <a href='y'>z</a>"},
        {"text after a volatile line", {{"v", ltVolatile}, {"t", ltText}}, 2, "t"},
        {"two lines of one text", {{"a\nb", ltError}}, 2, "b"},
        {"CHM compiler missing", {{TMlrGeneratorChm::CompilerMissingMessage() + " (chmcmd)", ltError}}, 2,
         "Download Microsoft's HTML Help Workshop"},
    };
    for (const Case& c : cases) {
        log.Clear();
        for (const auto& [text, type] : c.lines)
            log.WriteLine(text, type);
        EXPECT_EQ(document.blockCount(), c.blocks) << c.name << ": " << document.toPlainText().toStdString();
        EXPECT_EQ(document.lastBlock().text(), c.last) << c.name;
    }
    // The log is cleared before each case, so this sees just the last one, where the missing
    // compiler's message brings a second line with a download link.
    EXPECT_EQ(log.Links().size(), 1u);
    EXPECT_EQ(log.Links().front().second, "HTMLHELPWS");
    // Icons start the lines of the levels that have one.
    log.Clear();
    log.WriteLine("w", ltWarning);
    EXPECT_EQ(document.firstBlock().text(), icon + "w");
    // A link to a missing file says so.
    w.win->LogLinkClicked("/nonexistent/x.chm");
    EXPECT_TRUE(w.world.Errors().contains("File \"/nonexistent/x.chm\" doesn't exist")) << w.world.Errors().join("\n").toStdString();
    // The icons follow the screen's density.
    log.SetDotsPerInch(192);
    // At 192 dots per inch the icon is 32 pixels, a sixth of an inch. The image stored in the
    // document must have been redrawn at that size, not just the number changed.
    EXPECT_EQ(log.IconSize(), 32);
    const QImage big = document.resource(QTextDocument::ImageResource, QUrl("mlrlog:warning")).value<QImage>();
    EXPECT_EQ(big.size(), QSize(32, 32));
}

TEST_F(GenerationRunTest, QuickGenerationWithATemporaryBuildAndAGivenTemplate)
{
    FakeKinds fakes({"epub", "html"});
    MlrBuilds->DeleteBuild(MlrBuildsEx->GetBuildByName("EPUB"));
    ASSERT_TRUE(MlrBuilds->GetBuildFirstOfKind("epub").isEmpty());
    // Saved before the count, because the query reads the project file and not the open project.
    // The same is done after the run, so the two counts can be compared.
    ASSERT_TRUE(w.world.Save());
    const QStringList before = Sql(file, "select count(*) from builds");
    w.win->hide();
    // Closes the window once the run ended (it stays open on the log).
    auto closeWhenDone = [&] {
        auto* timer = new QTimer(w.win.get());
        QObject::connect(timer, &QTimer::timeout, [this, timer] {
            // The window may be visible and idle before the run has begun, so the checkpoint count
            // tells that a build was started. Without it the window could be closed too early.
            if (w.win->isVisible() && !w.win->Running() && w.win->Log->CheckPointCount() > 0) {
                timer->stop();
                w.win->reject();
            }
        });
        timer->start(10);
    };
    // Has to come before QuickGenerate, which returns only when the window is closed.
    closeWhenDone();
    const bool result = w.win->QuickGenerate(TMlrGeneratorBase::GetGeneratorClassFromBuildKind("epub"), QString());
    EXPECT_TRUE(result);
    EXPECT_TRUE(w.win->LogMode());
    // The window is closed by now, so isVisible would be false for any button. isVisibleTo tells
    // whether the button would show if the window did.
    EXPECT_FALSE(w.win->btnGenerate->isVisibleTo(w.win.get()));
    const QString text = LogText();
    EXPECT_TRUE(text.contains("Generating: epub")) << text.toStdString();
    EXPECT_TRUE(text.contains("No build of this kind in the build list. Using a temporary default build."));
    EXPECT_TRUE(text.contains("Summary"));
    ASSERT_EQ(TFakeGenerator::Runs.size(), 1);
    EXPECT_FALSE(MlrBuilds->BuildExists(TFakeGenerator::Runs[0])) << "the temporary build is deleted";
    ASSERT_TRUE(w.world.Save());
    EXPECT_EQ(Sql(file, "select count(*) from builds"), before);

    // A template path given wins over the build's template.
    QDir().mkpath(dir.filePath("mytemplate"));
    const QString html = MlrBuildsEx->GetBuildByName("Web");
    MlrBuilds->SetBuildOutput(html, dir.filePath("quick/index.html"));
    closeWhenDone();
    EXPECT_TRUE(w.win->QuickGenerate(TMlrGeneratorBase::GetGeneratorClassFromBuildKind("html"), dir.filePath("mytemplate")));
    // The folder was given without a trailing "/", and the generator sees it with one.
    EXPECT_EQ(TFakeGenerator::TemplateSeen, dir.filePath("mytemplate") + "/");
    EXPECT_TRUE(LogText().contains("Using first build of kind \"html\" named \"Web\".")) << LogText().toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("quick/index.html")).isFile());
}

TEST_F(GenerationRunTest, CloseDuringARunStopsIt)
{
    FakeKinds fakes({"html", "pdf", "epub"});
    EnableOnly({"Web", "PDF"});
    // The HTML build overrides the project's author for its run.
    const QString author = MlrProjects->GetProjectAuthor();
    w.Select("Web");
    w.win->Presenter.SetOverrideText("author", "Someone else");
    TFakeGenerator::WaitForStop = true;
    // Fires while GenerateOrBack is still busy with the waiting fake. The click asks for a stop
    // and the window closes once the run has ended; PDF would wait in the same way if the batch
    // went on to it.
    QTimer::singleShot(300, w.win.get(), [this] { w.win->btnClose->click(); });
    w.win->GenerateOrBack();
    EXPECT_FALSE(w.win->isVisible()) << "the window closed once the run ended";
    EXPECT_TRUE(LogText().endsWith("Generation stopped by the user.")) << LogText().right(300).toStdString();
    EXPECT_FALSE(LogText().contains("Generating: PDF")) << "the remaining builds are not run";
    EXPECT_EQ(TFakeGenerator::Runs.size(), 1);
    EXPECT_EQ(TFakeGenerator::AuthorDuringRun, "Someone else");
    EXPECT_EQ(MlrProjects->GetProjectAuthor(), author) << "the run's overrides are undone";

    // A quick run stopped the same way deletes its temporary build.
    MlrBuilds->DeleteBuild(MlrBuildsEx->GetBuildByName("EPUB"));
    // Counted after the EPUB build is deleted, so that an equal count at the end shows the
    // temporary build is gone. WaitForStop is still set, so the quick run waits for its stop too,
    // this time asked for by reject.
    const size_t builds = MlrBuilds->GetBuildList().size();
    TFakeGenerator::Runs.clear();
    QTimer::singleShot(300, w.win.get(), [this] { w.win->reject(); });
    EXPECT_FALSE(w.win->QuickGenerate(TMlrGeneratorBase::GetGeneratorClassFromBuildKind("epub"), QString()));
    EXPECT_TRUE(LogText().endsWith("Generation stopped by the user.")) << LogText().right(300).toStdString();
    ASSERT_EQ(TFakeGenerator::Runs.size(), 1);
    EXPECT_FALSE(MlrBuilds->BuildExists(TFakeGenerator::Runs[0]));
    EXPECT_EQ(MlrBuilds->GetBuildList().size(), builds);
    EXPECT_FALSE(w.win->isVisible());
}

TEST_F(GenerationRunTest, ServerAddressesAndRoots)
{
    struct Case {
        QString path;
        QString address;
        QString root;
    };
    // Without a trailing "/" the parent folder is the root and the last name goes into the
    // address; with one, the folder itself is the root and the address ends at "/". In a name, "#"
    // and "?" must be escaped as %23 and %3F, or a browser would read them as the start of a
    // fragment or a query.
    const std::vector<Case> cases = {
        {"/srv/site", "http://localhost:8080/site", "/srv/"},
        {"/srv/site/", "http://localhost:8080/", "/srv/site/"},
        {"/srv/my page#1.html", "http://localhost:8080/my%20page%231.html", "/srv/"},
        {"/srv/a?b.html", "http://localhost:8080/a%3Fb.html", "/srv/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TwinHttpServer::AddressOf(c.path, 8080), c.address) << c.path.toStdString();
        EXPECT_EQ(TwinHttpServer::RootOf(c.path), c.root) << c.path.toStdString();
    }
}

TEST_F(GenerationRunTest, ServerWindowServesStopsAndReportsABoundPort)
{
    auto settings = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>();
    const QString folder = dir.filePath("srv");
    QDir().mkpath(folder);
    const QString page = folder + "/my page#1.html";
    {
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body>served</body></html>\n");
    }
    const int port = FreePort();
    settings->SetHttpServerPortDefault(port);

    // Opened on the options page; the port box "abc" serves on the default port.
    TwinHttpServer server(w.win.get());
    // One callback takes the window through two servings: a file, then its folder. It is armed
    // before LaunchServer, which blocks until the window closes.
    OnModal<TwinHttpServer>([&](TwinHttpServer& s) {
        EXPECT_EQ(s.pcServer->currentWidget(), s.tabOptions);
        EXPECT_EQ(s.btnCancel->text(), "Cancel");
        mlrtest::SaveArtifact(s.grab().toImage(), "http_server_options");
        s.edFileOrDirectory->setText(page);
        s.edPort->setText("abc");
        s.cbLaunchWebBrowser->setChecked(false);
        s.btnLaunch->click();
        EXPECT_EQ(s.pcServer->currentWidget(), s.tabRunning);
        EXPECT_EQ(s.btnCancel->text(), "Stop Server");
        EXPECT_FALSE(s.btnLaunch->isVisible());
        EXPECT_FALSE(s.actnLaunch->isEnabled());
        EXPECT_EQ(s.edAddress->text(), QStringLiteral("http://localhost:%1/my%20page%231.html").arg(port));
        EXPECT_EQ(s.edRoot->text(), folder + "/");
        mlrtest::SaveArtifact(s.grab().toImage(), "http_server_running");
        const auto fetched = Curl(s.edAddress->text());
        EXPECT_EQ(fetched.exitCode, 0);
        EXPECT_EQ(fetched.out, mlrtest::ReadFile(page));
        // Stop Server goes back to the options and stops.
        s.btnCancel->click();
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.pcServer->currentWidget(), s.tabOptions);
        EXPECT_NE(Curl(QStringLiteral("http://localhost:%1/").arg(port)).exitCode, 0);
        // The folder with its trailing "/": served itself.
        s.edFileOrDirectory->setText(folder + "/");
        s.btnLaunch->click();
        EXPECT_EQ(s.edAddress->text(), QStringLiteral("http://localhost:%1/").arg(port));
        EXPECT_EQ(Curl(QStringLiteral("http://localhost:%1/my%20page%231.html").arg(port)).exitCode, 0);
        // The first reject stops the running server and goes back to the options, as the button
        // does; the second closes the window.
        s.reject();
        s.reject();
    });
    server.LaunchServer();
    EXPECT_FALSE(server.isVisible());
    EXPECT_NE(Curl(QStringLiteral("http://localhost:%1/").arg(port)).exitCode, 0);
    // The folder was entered with a trailing "/" but is remembered without it, and as the most
    // recent path it comes first.
    EXPECT_EQ(settings->GetRecentHttpServerPaths().first().path, folder);

    // A port somebody else holds: the error, and the options page with "Launch..." enabled.
    // SO_REUSEADDR: the stopped server's closed connections may leave the port in TIME_WAIT,
    // which would refuse a plain bind; two listeners on one port are still refused.
    QProcess holder;
    holder.setProcessChannelMode(QProcess::MergedChannels);
    holder.start("python3", {"-c", QStringLiteral("import socket,time,sys;s=socket.socket();"
                                                  "s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1);"
                                                  "s.bind(('127.0.0.1',%1));s.listen();"
                                                  "print('ready',flush=True);time.sleep(30)").arg(port)});
    // The script prints "ready" only after it listens, and flushes it at once since its output is
    // a pipe. Waiting for it makes sure the port is taken before the server tries it. Merged
    // channels let a Python error show up here as well.
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_TRUE(holder.readAll().startsWith("ready"));
    TwinHttpServer busy(w.win.get());
    OnModal<TwinHttpServer>([&](TwinHttpServer& s) {
        EXPECT_EQ(s.pcServer->currentWidget(), s.tabOptions);
        EXPECT_TRUE(s.actnLaunch->isEnabled());
        EXPECT_TRUE(s.btnLaunch->isVisible());
        s.reject();
    });
    // Given a path and a port, it tries to serve at once. The start fails, so the window stays
    // open on its options page, where the callback finds it and closes it.
    busy.LaunchServer(page, port, false);
    holder.kill();
    holder.waitForFinished();
    const QString error = w.world.Errors().value(0);
    EXPECT_TRUE(error.startsWith("An error occurred while starting the local web-server. Please make sure you authorize access to "
                                 "Manulore's web-server on your firewall, or try another port. Error details: \""))
        << error.toStdString();
    // The text between the quotes comes from the system and may differ, so only the fixed
    // beginning and the closing quote are checked.
    EXPECT_TRUE(error.endsWith("\"")) << error.toStdString();
}

TEST_F(GenerationRunTest, WarningBeforeOpeningHtml)
{
    auto settings = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>();
    settings->SetShowAgainHttpServerWarning(true);
    const QString page = dir.filePath("page.html");
    {
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html></html>");
    }
    settings->SetHttpServerPortDefault(FreePort());
    // The link chooses the server.
    bool served = false;
    OnModal<TwinHttpServerWarning>([&](TwinHttpServerWarning& warning) {
        mlrtest::SaveArtifact(warning.grab().toImage(), "http_server_warning");
        // The inner wait is armed inside the outer callback, before the signal that opens the
        // server window over the warning. Both windows are modal, and the signal returns only when
        // the inner one has closed.
        OnModal<TwinHttpServer>([&](TwinHttpServer& server) {
            served = server.Server()->IsActive();
            server.reject();
        });
        emit warning.lytLinkLaunchServer->linkActivated("#");
    });
    w.win->LogLinkClicked("warnhttp://" + page);
    EXPECT_TRUE(served);
    EXPECT_TRUE(settings->GetShowAgainHttpServerWarning());

    // "Open file" with the box unchecked: the file opens, and the choice is stored.
    launches.urls.clear();
    OnModal<TwinHttpServerWarning>([&](TwinHttpServerWarning& warning) {
        warning.cbShowAgain->setChecked(false);
        warning.btnClose->click();
    });
    w.win->LogLinkClicked("warnhttp://" + page);
    // Comparing the whole list also shows that the file was opened exactly once and no browser
    // address with it.
    EXPECT_EQ(launches.urls, QList<QUrl>{QUrl::fromLocalFile(page)});
    settings->SaveToRegistry();
    const QString ini = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Orvane Software/Manulore/V5.ini";
    // The parser changes keys to lower case by default; setting optionxform to str keeps them as
    // written, so the mixed-case name is found. The settings are saved just before, as the script
    // reads the file.
    const auto read = mlrtest::RunProgram(
        "python3", {"-c", "import configparser,sys;c=configparser.RawConfigParser();c.optionxform=str;c.read(sys.argv[1],encoding='utf-8');"
                   "print(c['V5']['ShowHttpServerWarn'].strip('\"'))", ini});
    // The settings file keeps a flag as the text "0" or "1" (quoted as every text is).
    EXPECT_EQ(QString::fromUtf8(read.out).trimmed(), "0") << read.err.toStdString();
    // The next "Open file" opens the file at once.
    launches.urls.clear();
    // No callback waits for a window here: were the prompt still shown, this call would block on
    // it.
    w.win->LogLinkClicked("warnhttp://" + page);
    EXPECT_EQ(launches.urls, QList<QUrl>{QUrl::fromLocalFile(page)});
}

} // namespace

#include "generation_run_test.moc"
