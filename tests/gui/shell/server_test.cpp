// The program against a project server host (mlr5srv) started by the test on 127.0.0.1:
// the server window connects, logs in through the login dialog, lists and opens a project
// of the server's folder; what is saved lands in the server's file; the lock goes with
// "Disconnect"; a killed server or a closed port is told in the user's words.
#include "LifeWorld.h"

#include "libs/content/TMlrTopics.h"
#include "libs/content/TMlrTopicsContent.h"
#include "libs/common/MlrRegistry.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/dataset/DataStreams.h"
#include "libs/platform/rpc/tcp/ChannelTCP.h"
#include "gui/shell/TwinLogin.h"
#include "gui/shell/TwinServerConnection.h"
#include "gui/shell/TwinServerNewProject.h"
#include "tests/app/mlr5srv/ServerHostFixture.h"
#include "tests/support/TestArtifacts.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>

using namespace shelltest;
using mlrtest::ServerHost;

namespace {

// Runs the event loop for at least `ms` milliseconds. A test that waits for a timer, a socket or
// another process has to wait through this and not with a plain sleep, because Qt delivers their
// events only while events are processed. With nothing pending `processEvents` returns at once, so
// the loop spins until the time is up.
void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Each test gets its own host process and a scripted login. A test queues what the user would type
// in `loginAnswers`, drives the server window through `InServerWindow`, and afterwards checks the
// messages told since a mark, the login count and the server's files.
class RemoteServer : public LifeWorldTest {
protected:
    void SetUp() override
    {
        LifeWorldTest::SetUp();
        TwinServerConnection::RegisterCommands();
        // Comes before the first use of `host.projects`, which is read on the next lines to place
        // the project file.
        host.Configure();
        // A project of the server's folder, made before the server runs.
        const QString file = host.projects + QStringLiteral("/manual.mlr");
        ASSERT_FALSE(MlrProjects->NewProject(file).isEmpty());
        MlrTopics->SetTopicCaption(MlrTopics->CreateTopic(), "Welcome");
        // Saving and closing put the "Welcome" topic on disk and end this process's use of the
        // project before the server starts. The tests later look that topic up by its caption.
        MlrProjects->SaveProject();
        MlrProjects->CloseProject();
        ShellWorld::Flush();
        ASSERT_TRUE(host.Start()) << host.log.toStdString();
        // Stands in for the user at the login dialog. Each call takes the next queued user and
        // password; an empty queue means the user cancels, so a test that expects a login must
        // queue one answer for each dialog.
        TwinLogin::RunDialog = [this](TwinLogin& d) {
            ++logins;
            // Read before `setText` below overwrites it, so it records what the program itself had
            // filled in.
            loginShownWith << d.edUsername->text();
            if (loginAnswers.empty())
                return int(QDialog::Rejected);
            const auto [user, pass] = loginAnswers.front();
            loginAnswers.pop_front();
            d.edUsername->setText(user);
            d.edPassword->setText(pass);
            if (!loginShot) {
                loginShot = true;
                mlrtest::SaveArtifact(d.grab().toImage(), QStringLiteral("server_login"));
            }
            return int(QDialog::Accepted);
        };
    }
    void TearDown() override
    {
        // The handlers capture the fixture and locals of the test by reference, so they must be
        // gone before the fixture is.
        TwinLogin::RunDialog = {};
        TwinServerConnection::RunDialog = {};
        // A test that stops at a failed assertion may leave the program on the network channel, so
        // the way back is taken here for every test, before the base class tears down the rest.
        TwinServerConnection::ResetToLibraryChannel();
        LifeWorldTest::TearDown();
    }
    // Trusts the host's certificate for this user, as the question once did.
    void TrustHost()
    {
        mlr::TMlrRegistry reg;
        reg.WriteString(QStringLiteral("RemoteServer"), QStringLiteral("TrustedCertificate_127.0.0.1_%1").arg(host.port),
                        host.Fingerprint());
    }
    // "Connect to Server", the window driven by `inWindow`.
    void InServerWindow(const std::function<void(TwinServerConnection&)>& inWindow)
    {
        TwinServerConnection::RunDialog = [&](TwinServerConnection& w) {
            // Filled in before the test's own steps, so that triggering "Connect" reaches this
            // test's host.
            w.edServerPort->setText(QString::number(host.port));
            inWindow(w);
        };
        // The window's handler runs inside this command, so whatever `inWindow` stored in the
        // test's locals can be checked as soon as this function returns.
        Run("actnServerConnect");
    }
    // Connected with the right login, the server's one project open.
    void ConnectAndOpen()
    {
        // Trust and login are both prepared before the window opens, so connecting asks nothing
        // that has no answer. Nothing is asserted here: callers check `IsOpen()` themselves.
        TrustHost();
        loginAnswers.push_back({ServerHost::User, ServerHost::Password});
        InServerWindow([&](TwinServerConnection& w) {
            w.actnServerConnect->trigger();
            w.lstProjects->setCurrentRow(0);
            w.actnProjectsOpen->trigger();
        });
    }
    QStringList ErrorsSince(size_t mark) const
    {
        // Keeps only the error messages told from `mark` on, in their order. Comparing the whole
        // list therefore also catches an error too many.
        QStringList out;
        for (const Told& t : Since(mark))
            if (t.type == mtError)
                out << t.text;
        return out;
    }

    ServerHost host;
    // Counts every login dialog shown, the cancelled ones included.
    int logins = 0;
    bool loginShot = false;
    QStringList loginShownWith;
    // Used up from the front, one pair for each accepted dialog.
    std::deque<std::pair<QString, QString>> loginAnswers;
};

} // namespace

TEST_F(RemoteServer, ConnectListOpenAddATopicSaveAndDisconnect)
{
    // The server holds a lock on this file while the project is open, so whether the lock is free
    // shows from outside if the server still has the project.
    const QString lock = host.projects + QStringLiteral("/manual.lck");
    // The certificate is asked about once, with its fingerprint.
    boxes->answers.push_back(QMessageBox::Yes);
    loginAnswers.push_back({ServerHost::User, ServerHost::Password});
    const size_t mark = Mark();
    // Copied out of the window, to be checked after the command is over.
    QStringList listed;
    InServerWindow([&](TwinServerConnection& w) {
        w.actnServerConnect->trigger();
        listed = w.ProjectNames();
        w.show();
        mlrtest::SaveArtifact(w.grab().toImage(), QStringLiteral("server_connection"));
        // A fatal assertion inside a lambda leaves only the lambda, not the test. The checks after
        // `InServerWindow` still run, and `ASSERT_TRUE(IsOpen())` is what ends the test if opening
        // failed.
        ASSERT_EQ(w.lstProjects->count(), 1);
        w.lstProjects->setCurrentRow(0);
        w.actnProjectsOpen->trigger();
    });
    EXPECT_EQ(listed, QStringList{QStringLiteral("manual.mlr")});
    // Connecting, listing and opening share a single login.
    EXPECT_EQ(logins, 1);
    bool askedTrust = false;
    for (const Told& t : Since(mark))
        askedTrust = askedTrust || (t.type == mtConfirmation && t.text.contains(host.Fingerprint()));
    EXPECT_TRUE(askedTrust);
    ASSERT_TRUE(IsOpen());
    EXPECT_TRUE(modDataConnection->IsServerMode());
    // The enabled states are brought up to date by hand here, so the check does not depend on when
    // the program next does it.
    modGeneral->UpdateActions();
    EXPECT_TRUE(modGeneral->Action("actnServerDisconnect")->isEnabled());
    EXPECT_FALSE(TopicByCaption(QStringLiteral("Welcome")).isEmpty());
    EXPECT_FALSE(mlrtest::FlockFree(lock));

    MlrTopics->SetTopicCaption(MlrTopics->CreateTopic(), "Written over the network");
    Run("actnSave");
    // A save must not let go of the project: the lock stays until the disconnect.
    EXPECT_FALSE(mlrtest::FlockFree(lock));

    Run("actnServerDisconnect");
    EXPECT_FALSE(modDataConnection->ServicesUseTCP());
    // The lock belongs to another process, which may free it a little after the command returns.
    // The loop allows 100 rounds of 50 ms, about 5 seconds, and stops as soon as the lock is free.
    for (int i = 0; i < 100 && !mlrtest::FlockFree(lock); ++i)
        Pump(50);
    EXPECT_TRUE(mlrtest::FlockFree(lock));
    // Reads the file itself and not the program's tables. A count of 1 shows that the topic
    // arrived and was stored once.
    EXPECT_EQ(mlrtest::SqliteShell(host.projects + QStringLiteral("/manual.mlr"),
                                   QStringLiteral("SELECT count(*) FROM topics WHERE caption='Written over the network'")),
              QStringLiteral("1"));
    EXPECT_EQ(ErrorsSince(mark), QStringList());
    // The password must not turn up in the server's log.
    EXPECT_FALSE(host.ReadLog().contains(ServerHost::Password));
}

TEST_F(RemoteServer, WrongRememberedCredentialsAskAndCancelIsTold)
{
    TrustHost();
    // The right user with a wrong password: the remembered login fails and the program has to fall
    // back on the dialog.
    modDataConnection->SetRememberedLogin(ServerHost::User, QStringLiteral("not it"));
    const size_t mark = Mark();
    QStringList first, second;
    InServerWindow([&](TwinServerConnection& w) {
        w.actnServerConnect->trigger(); // the dialog is cancelled
        first = w.ProjectNames();
        // Queued only now. Had it been there earlier, the first dialog would have taken it and
        // nothing would have been cancelled.
        loginAnswers.push_back({ServerHost::User, ServerHost::Password});
        // After a cancelled login the refresh is the second try: it asks again and then fills the
        // list.
        w.actnProjectsRefresh->trigger();
        second = w.ProjectNames();
        w.Cancel();
    });
    EXPECT_EQ(logins, 2);
    // The dialog offers the remembered user name although its password was refused.
    EXPECT_EQ(loginShownWith.value(0), ServerHost::User);
    EXPECT_EQ(first, QStringList());
    EXPECT_EQ(second, QStringList{QStringLiteral("manual.mlr")});
    // Exactly one message: the cancelled login is told once, and the successful second try adds no
    // error.
    EXPECT_EQ(ErrorsSince(mark),
              QStringList{QStringLiteral("Login has been cancelled. Please try again to access the server.")});
    // Cancel went back to the in-process server.
    EXPECT_FALSE(modDataConnection->ServicesUseTCP());
}

TEST_F(RemoteServer, AKilledServerIsToldAndTheLibraryTakesOverWithNothingWrittenHere)
{
    ConnectAndOpen();
    ASSERT_TRUE(IsOpen());
    // Taken after the project is open, so files made by connecting and opening do not count as
    // written by the break.
    const QStringList before = mlrtest::FilesBelow(QDir::homePath());
    // Leaves an unsaved change pending at the moment the server dies.
    MlrTopics->SetTopicCaption(MlrTopics->CreateTopic(), "Never saved");
    const size_t mark = Mark();
    host.Kill();
    // The broken connection is noticed while events run, so this pumps for up to about 5 seconds
    // and ends with the first error.
    for (int i = 0; i < 100 && ErrorsSince(mark).isEmpty(); ++i)
        Pump(50);
    const QStringList errors = ErrorsSince(mark);
    ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
    // Only the start is compared, because the text after the colon is the detail of the particular
    // failure.
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("The connection with the server has been broken: "))) << errors[0].toStdString();
    EXPECT_FALSE(modDataConnection->ServicesUseTCP());
    EXPECT_FALSE(modDataConnection->IsServerMode());
    modGeneral->UpdateActions();
    EXPECT_FALSE(modGeneral->Action("actnServerDisconnect")->isEnabled());
    QStringList written;
    // Other new files are allowed; only a project or a lock file would mean that the lost project
    // had been written on this side.
    for (const QString& f : mlrtest::FilesBelow(QDir::homePath()))
        if (!before.contains(f) && (f.endsWith(QLatin1String(".mlr")) || f.endsWith(QLatin1String(".lck"))))
            written << f;
    EXPECT_EQ(written, QStringList());

    // A port nobody listens on now. (The unsaved change is dropped.)
    boxes->answers.push_back(QMessageBox::No);
    const size_t mark2 = Mark();
    InServerWindow([&](TwinServerConnection& w) {
        w.actnServerConnect->trigger();
        // Without a connection there is no list to refresh, so the action must stay off.
        EXPECT_FALSE(w.actnProjectsRefresh->isEnabled());
        w.Cancel();
    });
    const QStringList errors2 = ErrorsSince(mark2);
    ASSERT_EQ(errors2.size(), 1) << errors2.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors2[0].startsWith(QStringLiteral("An error occurred while connecting to the server: "))) << errors2[0].toStdString();
}

TEST(ServerWindow, APortThatIsNoNumberMeans8095)
{
    EXPECT_EQ(TwinServerConnection::PortFromText(QStringLiteral("abc")), 8095);
    EXPECT_EQ(TwinServerConnection::PortFromText(QStringLiteral(" 9001 ")), 9001);
    // 70000 is a number but lies above 65535, the highest TCP port, so the default is used as it
    // is for "abc". The spaces around 9001 above are ignored.
    EXPECT_EQ(TwinServerConnection::PortFromText(QStringLiteral("70000")), 8095);
}

TEST_F(RemoteServer, AChangeSavedByAnotherClientAppearsAfterTheNextRefresh)
{
    ConnectAndOpen();
    ASSERT_TRUE(IsOpen());
    // The change can only arrive by itself if the timer runs, so a stopped timer fails here and
    // not after the long wait below.
    ASSERT_TRUE(modDataConnection->RefreshTimerActive());
    const QString welcome = TopicByCaption(QStringLiteral("Welcome"));
    ASSERT_FALSE(welcome.isEmpty());

    // A second author on the same server and project.
    mlr::rpc::ChannelTCP channel;
    channel.SetPort(host.port);
    // This client has no window to ask in, so it is given the expected fingerprint directly.
    channel.TrustedFingerprint = host.Fingerprint();
    mlr::rpc::Client client(channel, mlr::contract::LibraryName, &mlr::contract::ContractExceptions());
    mlr::contract::Tu_Svr_SvcMlr5_Proxy other(client);
    mlr::contract::UserInfo info;
    // The login comes before the project calls on the same client.
    ASSERT_TRUE(mlr::contract::Tu_Svr_SvcLogin_Proxy(client).Login(ServerHost::User, ServerHost::Password, info));
    ASSERT_FALSE(other.OpenProject(QStringLiteral("manual.mlr"), false).isEmpty());
    const auto topics = mlr::data::ReadTableList(other.GetData({QStringLiteral("topics")}, {}));
    mlr::data::Row row;
    // Finds the row by the topic's id, as captions may repeat and this one is about to change.
    for (const auto& r : topics[0].rows)
        if (r[mlr::schema::topics::idtopics].toString() == welcome)
            row = r;
    ASSERT_FALSE(row.empty());
    mlr::data::Row changed = row;
    changed[mlr::schema::topics::caption] = QStringLiteral("Renamed by the second author");
    // An update carries the row as it was read and the row as it should become. The status
    // `Resolved` in the answer shows that the server took the change.
    const mlr::data::Delta delta{QStringLiteral("topics"), topics[0].fields, {{1, mlr::data::ChangeType::Update, row, changed}}};
    ASSERT_EQ(mlr::data::ReadDeltaList(other.UpdateData(mlr::data::WriteDeltaList({delta})))[0].changes[0].status,
              mlr::data::ChangeStatus::Resolved);

    QElapsedTimer t;
    t.start();
    // Waits for two refresh intervals plus 2 seconds: with an interval of 3000 ms that would be 8
    // seconds at most. It ends early once the new caption is found.
    while (t.elapsed() < 2 * modDataConnection->RefreshIntervalMs() + 2000 &&
           TopicByCaption(QStringLiteral("Renamed by the second author")).isEmpty())
        Pump(100);
    // The new caption belongs to the old id, so the existing topic was updated and no second one
    // was added.
    EXPECT_EQ(TopicByCaption(QStringLiteral("Renamed by the second author")), welcome);
    EXPECT_GE(modDataConnection->DataUpdateEventsReceived(), 1);

    // In server mode a topic's content goes to the server at once, without a save.
    const QByteArray content("a stream of the editor, as far as the server is concerned");
    MlrTopicsContent->SetTopicContent(welcome, content);
    EXPECT_EQ(other.GetTopicContent(welcome), content);
    other.CloseProject();
    Run("actnServerDisconnect");
}

TEST_F(RemoteServer, NewCreatesTheProjectInTheServerFolderAndABlankNameIsRefused)
{
    ConnectAndOpen();
    ASSERT_TRUE(IsOpen());
    Run("actnServerDisconnect");
    // The first login was used up by `ConnectAndOpen`, and connecting again after the disconnect
    // needs another.
    loginAnswers.push_back({ServerHost::User, ServerHost::Password});
    const size_t mark = Mark();
    int asked = 0;
    // The first call types only blanks and the second a name with blanks around it, so one handler
    // covers the refusal and the success.
    TwinServerNewProject::RunDialog = [&](TwinServerNewProject& d) {
        ++asked;
        d.edNewProjectName->setText(asked == 1 ? QStringLiteral("   ") : QStringLiteral("  Guide  "));
        d.accept();
        return d.result();
    };
    InServerWindow([&](TwinServerConnection& w) {
        w.actnServerConnect->trigger();
        w.actnProjectsNew->trigger(); // blanks only: refused, nothing made
        w.actnProjectsNew->trigger();
    });
    // Cleared here because `TearDown` does not reset this handler, and it refers to the local
    // `asked`.
    TwinServerNewProject::RunDialog = {};
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ErrorsSince(mark),
              QStringList{QStringLiteral("The specified file name is invalid. Please make sure you specify a valid file name.")});
    ASSERT_TRUE(IsOpen());
    EXPECT_TRUE(modDataConnection->IsServerMode());
    MlrProjects->SaveProject();
    // The name typed as "  Guide  " became `Guide.mlr`: the blanks are cut off and the extension
    // is added.
    EXPECT_TRUE(QFile::exists(host.projects + QStringLiteral("/Guide.mlr")));
    Run("actnServerDisconnect");
}

// "Delete" asks first: No keeps the chosen project, Yes deletes its file in the server's
// folder and the list no longer shows it; the other project stays.
TEST_F(RemoteServer, DeleteRemovesTheChosenProjectAfterYes)
{
    const QString old = host.projects + QStringLiteral("/old.mlr");
    // The second project is a plain copy put into the folder while the server runs; the list read
    // on connecting must already show it.
    ASSERT_TRUE(QFile::copy(host.projects + QStringLiteral("/manual.mlr"), old));
    TrustHost();
    loginAnswers.push_back({ServerHost::User, ServerHost::Password});
    const size_t mark = Mark();
    QStringList afterNo, afterYes;
    // Starts as true so that the check below fails if the lambda never gets as far as reading the
    // real state.
    bool enabledWithoutChoice = true;
    InServerWindow([&](TwinServerConnection& w) {
        w.actnServerConnect->trigger();
        ASSERT_EQ(w.ProjectNames().size(), 2);
        enabledWithoutChoice = w.actnProjectsDelete->isEnabled();
        // Picks the project by name, since the order of the list is not relied on. It is called
        // again before the second delete, so that delete does not depend on the selection
        // surviving the refusal.
        const auto choose = [&] {
            const auto found = w.lstProjects->findItems(QStringLiteral("old.mlr"), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            w.lstProjects->setCurrentItem(found.front());
        };
        choose();
        boxes->answers.push_back(QMessageBox::No);
        w.actnProjectsDelete->trigger();
        afterNo = w.ProjectNames();
        choose();
        boxes->answers.push_back(QMessageBox::Yes);
        w.actnProjectsDelete->trigger();
        afterYes = w.ProjectNames();
        w.Cancel();
    });
    EXPECT_FALSE(enabledWithoutChoice);
    // Sorted so that the comparison does not depend on the order in which the server lists its
    // files.
    afterNo.sort();
    EXPECT_EQ(afterNo, (QStringList{QStringLiteral("manual.mlr"), QStringLiteral("old.mlr")}));
    EXPECT_EQ(afterYes, QStringList{QStringLiteral("manual.mlr")});
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(host.projects + QStringLiteral("/manual.mlr")));
    QStringList asked;
    for (const Told& t : Since(mark))
        if (t.type == mtConfirmation)
            asked << t.text;
    // The same question must come twice, once for No and once for Yes, each naming the chosen
    // project.
    EXPECT_EQ(asked, QStringList(2, QStringLiteral("Are you sure you want to delete the project \"old.mlr\" from the server ? This action "
                                                   "can't be undone.")));
    EXPECT_EQ(ErrorsSince(mark), QStringList());
}
