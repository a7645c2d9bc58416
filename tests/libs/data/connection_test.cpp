// The connection module against the server's own table operations on a real project file.
#include "libs/data/IMlrPendingContents.h"
#include "libs/data/IMlrServerLoginPrompt.h"
#include "libs/data/TMlrClientRules.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/platform/dataset/DataStreams.h"
#include "libs/platform/rpc/tcp/ChannelTCP.h"
#include "libs/server/MlrProjectIds.h"
#include "libs/server/TMlrSvrMigrations.h"
#include "libs/server/TMlrSvrTableData.h"
#include "tests/libs/data/TableOnlyService.h"
#include "tests/libs/server/ServerTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mlr::contract;
using mlr::data::MemTable;
namespace sc = mlr::schema;

namespace {

// Stands in for the login service and accepts every call, so tests that are not about logging in
// never meet a refusal.
class AcceptingLogin : public Iu_Svr_SvcLogin {
public:
    // Counts the Login calls only; LoginEx and Logout leave it alone.
    int logins = 0;
    bool LoginEx(const QString&) override { return true; }
    void Logout() override {}
    // The pre-increment counts the attempt and, being at least 1, also yields the true result.
    bool Login(const QString&, const QString&, UserInfo&) override { return ++logins > 0; }
};

// Records the pending contents a save sends.
class SentContents : public IMlrPendingContents {
public:
    // Call order matters here, not just the calls: one list shared by both methods shows which
    // came first.
    QStringList order;
    void ApplyPendingLibraryItemContents() override { order << QStringLiteral("library items"); }
    void ApplyPendingTopicContents() override { order << QStringLiteral("topics"); }
};

// A project file, the services on top of it and the module under test. Members are built in
// declaration order, because path needs dir and service needs path. They are destroyed in reverse,
// so the module goes first and the temporary directory last.
struct Fixture {
    QTemporaryDir dir;
    QString path = dir.filePath("p.mlr");
    std::shared_ptr<mlrtest::TableOnlyService> service = std::make_shared<mlrtest::TableOnlyService>(path);
    std::shared_ptr<AcceptingLogin> login = std::make_shared<AcceptingLogin>();
    TmodDataConnection module;
    int modified = 0;
    Fixture()
    {
        // The module starts without services, so they are handed over before a test touches any
        // table.
        module.SetServices(service, login);
        module.OnProjectModified = [this] { ++modified; };
        // The client rules environment lives outside the fixture. The lambda reads projectId when
        // it is called, so it gives the value the service holds at that moment.
        ClientRulesEnvironment().projectId = [this] { return service->projectId; };
    }
    // Clears the shared environment, since its lambda captured this fixture; left in place, rules
    // run by a later test would reach a destroyed object.
    ~Fixture() { ClientRulesEnvironment() = {}; }
    // Reads the database file itself, past the module and its in-memory tables, so it shows what
    // was really saved. Columns of one row come back joined with a bar, as in "V|1".
    QString Shell(const QString& sql) { return mlrtest::Sqlite3Value(path, sql); }
};

} // namespace

// Follows the tables from creation through loading to closing. It checks that loading is not taken
// for a user's change, while an edit through a clone is.
TEST(Connection, TablesClonesAndActivation)
{
    Fixture f;
    // The schema lists 19 tables, but the module offers 17 of them; topicscontent below is one for
    // which no clone is handed out.
    EXPECT_EQ(f.module.TableNames().size(), 17);
    MemTable* clone = f.module.GetAPITable("tbl_topics");
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Name(), "tbl_topics_clone");
    EXPECT_EQ(f.module.GetAPITable("tbl_topicscontent"), nullptr);
    f.module.ActivateTables(true);
    // The second activation finds the tables active and must not ask the service again, so
    // getDataCalls stays at 1.
    f.module.ActivateTables(true);
    EXPECT_EQ(f.service->getDataCalls, 1) << "every table fetched once, in one request";
    EXPECT_EQ(f.modified, 0) << "loading marks nothing";
    MemTable* table = f.module.GetTable("tbl_topics");
    clone = f.module.GetAPITable("tbl_topics");
    EXPECT_EQ(table->RecordCount(), clone->RecordCount());
    EXPECT_GT(table->RecordCount(), 0);
    clone->First();
    // Edit needs a current row, hence First before it. No value is set: the change of state alone
    // raises the count from 0 to 1.
    clone->Edit();
    EXPECT_EQ(f.modified, 1) << "entering edit mode marks the project modified";
    clone->Cancel();
    f.module.ActivateTables(false);
    EXPECT_FALSE(table->Active());
}

// Sends an insert, a dependent insert and a delete in one save, then checks the file directly. A
// second save and a reopening show that the in-memory rows and the stored ones still agree.
TEST(Connection, SaveRoundTrip)
{
    Fixture f;
    f.module.ActivateTables(true);
    MemTable* topics = f.module.GetAPITable("tbl_topics");
    topics->Append();
    topics->SetValue("idtopics", "T1");
    // The new topic hangs under the project's root topic, a row that the project file already
    // holds.
    topics->SetValue("idparent", mlr::server::ProjectTopicId);
    // The tab is there on purpose: the stored caption is expected as "Firsttopic", so control
    // characters are dropped on the way to the database.
    topics->SetValue("caption", "First\ttopic");
    topics->SetValue("order", 1);
    topics->Post();
    MemTable* meta = f.module.GetAPITable("tbl_topicsmeta");
    meta->Append();
    meta->SetValue("key", "K");
    meta->SetValue("value", "V");
    // Refers to the topic added above and not yet saved, so both rows have to go through in the
    // same save.
    meta->SetValue("idtopic", "T1");
    meta->Post();
    MemTable* builds = f.module.GetAPITable("tbl_builds");
    // A new project starts with seven builds. The count is asserted because the delete below needs
    // a row and the file is later expected to hold six.
    ASSERT_EQ(builds->RecordCount(), 7);
    builds->First();
    // The id is read before Delete, because afterwards the cursor no longer stands on this row.
    const QString firstBuild = builds->AsString("idbuilds");
    builds->Delete();
    SentContents sent;
    // The module gets the bare address of a local object that is destroyed before the fixture, so
    // it is taken back once the save is done. That also keeps the second save below from adding to
    // the list.
    f.module.SetPendingContents(&sent);
    f.module.ApplyUpdates();
    EXPECT_EQ(sent.order, (QStringList{"library items", "topics"})) << "after the deltas, the library's first";
    f.module.SetPendingContents(nullptr);
    // The changes were made through the clone, yet the table is asked: both share one set of
    // pending changes, and a successful save empties it.
    EXPECT_FALSE(f.module.GetTable("tbl_topics")->HasChanges());

    // The test set neither idproject nor datecreated, so both were filled in on the way. The
    // comparison and the null check each yield 1, which after caption and order 1 gives
    // "Firsttopic|1|1|1".
    EXPECT_EQ(f.Shell("SELECT caption, `order`, idproject = (SELECT idproject FROM projects), datecreated IS NOT NULL "
                      "FROM topics WHERE idtopics = 'T1'"),
              "Firsttopic|1|1|1");
    // The meta row got the project's id too, although only key, value and idtopic were set.
    EXPECT_EQ(f.Shell("SELECT value, idproject = (SELECT idproject FROM projects) FROM topicsmeta WHERE idtopic = 'T1'"), "V|1");
    EXPECT_EQ(f.Shell(QStringLiteral("SELECT count(*) FROM builds WHERE idbuilds = '%1'").arg(firstBuild)), "0");
    EXPECT_EQ(f.Shell("SELECT count(*) FROM builds"), "6");

    // The server's stamp came back: a second update keeps datecreated.
    ASSERT_TRUE(topics->Locate("idtopics", "T1"));
    // Read from memory without reloading, so the value can only have come back with the answer to
    // the save.
    EXPECT_TRUE(topics->Value("datecreated").toDateTime().isValid());
    // Kept as the database's own text, so the comparison after the second save does not depend on
    // date formatting.
    const QString created = f.Shell("SELECT datecreated FROM topics WHERE idtopics = 'T1'");
    topics->Edit();
    topics->SetValue("caption", "Renamed");
    topics->Post();
    f.module.ApplyUpdates();
    EXPECT_EQ(f.Shell("SELECT caption, datecreated, datemodified IS NOT NULL FROM topics WHERE idtopics = 'T1'"),
              "Renamed|" + created + "|1");

    // Reopening shows the saved rows.
    f.module.ActivateTables(false);
    f.module.ActivateTables(true);
    topics = f.module.GetAPITable("tbl_topics");
    ASSERT_TRUE(topics->Locate("idtopics", "T1"));
    EXPECT_EQ(topics->AsString("caption"), "Renamed");
}

// Provokes a refusal with a duplicate key. The save must throw, skip the steps that follow the
// deltas and leave the changes in the table, so that the user can correct them and save again.
TEST(Connection, RefusedSaveKeepsEverythingPending)
{
    Fixture f;
    f.module.ActivateTables(true);
    MemTable* topics = f.module.GetAPITable("tbl_topics");
    topics->Append();
    topics->SetValue("idtopics", mlr::server::ProjectTopicId); // the key exists already
    topics->Post();
    SentContents sent;
    f.module.SetPendingContents(&sent);
    EXPECT_THROW(f.module.ApplyUpdates(), mlr::Exception);
    // Pending contents go out after the deltas, so a refused delta means none of them is sent.
    EXPECT_TRUE(sent.order.isEmpty());
    f.module.SetPendingContents(nullptr);
    EXPECT_TRUE(f.module.GetTable("tbl_topics")->HasChanges());
}

// Groups count their begins and ends: controls come back with the last end, not the first. Two
// begins and one end leave the topics table disabled.
TEST(Connection, DataControlGroupsNest)
{
    Fixture f;
    MemTable* topics = f.module.GetTable("tbl_topics");
    MemTable* builds = f.module.GetTable("tbl_builds");
    f.module.BeginUpdateDataControls(AllDataCtrlGroups);
    f.module.BeginUpdateDataControls(AllDataCtrlGroups);
    f.module.EndUpdateDataControls(AllDataCtrlGroups);
    EXPECT_TRUE(topics->ControlsDisabled());
    f.module.EndUpdateDataControls(AllDataCtrlGroups);
    EXPECT_FALSE(topics->ControlsDisabled());
    builds->DisableControls();
    builds->DisableControls();
    // The two direct disables did not go through the group, so the group has no open begin. This
    // one end still undoes both levels, unlike EnableControls on a table, which takes back one
    // level per call.
    f.module.EndUpdateDataControls(DataCtrlGroup(dcgBuilds)); // unpaired: still switches on
    EXPECT_FALSE(builds->ControlsDisabled());
}

// Two requests for a login must lead to one call of the service; the second is answered from the
// login already made.
TEST(Connection, LogsInOnce)
{
    Fixture f;
    // EnforceLogin is static and takes no module, so it is given one through this global pointer.
    // It is reset at the end because the fixture is about to be destroyed.
    modDataConnection = &f.module;
    EXPECT_TRUE(TMlrCliFuncServer::EnforceLogin());
    EXPECT_TRUE(TMlrCliFuncServer::EnforceLogin());
    EXPECT_EQ(f.login->logins, 1);
    modDataConnection = nullptr;
}

namespace {

// Answers the login with the next of its answers (none: cancelled) and the certificate
// question with `trust`, recording what it was asked.
class ScriptedPrompt : public IMlrServerLoginPrompt {
public:
    struct Answer {
        QString user, password;
        bool remember;
    };
    // Used up from the front, one for each time the prompt is shown, so a test lists its answers
    // in the order of the logins.
    std::vector<Answer> answers;
    // The user name each prompt was opened with, including prompts that were then cancelled.
    QStringList loginsShownWith;
    bool trust = false;
    QStringList certificates;
    bool Login(QString& aUserName, QString& aPassword, bool& doRemember) override
    {
        // The name is both input and output, so the suggested one has to be recorded before the
        // answer overwrites it.
        loginsShownWith << aUserName;
        if (answers.empty())
            return false;
        // A copy, not a reference: the erase on the next line would leave a reference to the front
        // element dangling.
        const Answer a = answers.front();
        answers.erase(answers.begin());
        aUserName = a.user;
        aPassword = a.password;
        doRemember = a.remember;
        return true;
    }
    bool TrustCertificate(const QString& aHost, const QString& aFingerprint) override
    {
        certificates << aHost + QLatin1Char(' ') + aFingerprint;
        return trust;
    }
};

// A login service that takes one password and notes what it was sent. The user name is recorded
// but plays no part in the result.
class RecordingLogin : public Iu_Svr_SvcLogin {
public:
    QStringList tried;
    QString password = QStringLiteral("right");
    bool LoginEx(const QString&) override { return true; }
    void Logout() override {}
    bool Login(const QString& aUser, const QString& aPassword, UserInfo&) override
    {
        // Noted before the password is compared, so refused attempts appear in the list as well.
        tried << aUser + QLatin1Char('/') + aPassword;
        return aPassword == password;
    }
};

} // namespace

// A remote server's login and certificate questions go to the prompt the module was handed;
// without one the login counts as cancelled and no certificate is trusted.
TEST(Connection, RemoteLoginAsksTheHandedInPrompt)
{
    // Declared before the module, which gets only its address, so the prompt is destroyed after
    // it.
    ScriptedPrompt prompt;
    auto login = std::make_shared<RecordingLogin>();
    TmodDataConnection module(&prompt);
    // Only logging in is tried here, so no table service is passed.
    module.SetServices(nullptr, login);

    EXPECT_FALSE(module.LoginToRemoteServer(QString())) << "cancelled";
    EXPECT_TRUE(login->tried.isEmpty()) << "nothing sent after a cancel";

    // Each call of LoginToRemoteServer takes one answer: a refused password ends the call instead
    // of showing the prompt again.
    prompt.answers = {{QStringLiteral("ann"), QStringLiteral("wrong"), true}, {QStringLiteral("ann"), QStringLiteral("right"), false}};
    EXPECT_FALSE(module.LoginToRemoteServer(QString())) << "refused by the server";
    // The choice to remember is taken over even though the server refused this login.
    EXPECT_TRUE(module.RemembersPassword()) << "asked to be remembered";
    // Sets the name that the next prompt opens with. The password is left empty, so the prompt is
    // still needed.
    module.SetRememberedLogin(QStringLiteral("ann"), QString());
    EXPECT_TRUE(module.LoginToRemoteServer(QString()));
    EXPECT_EQ(login->tried, (QStringList{QStringLiteral("ann/wrong"), QStringLiteral("ann/right")}));
    // Three prompts for two attempts: the cancelled one and the refused one opened with no name,
    // the third with "ann".
    EXPECT_EQ(prompt.loginsShownWith, (QStringList{QString(), QString(), QStringLiteral("ann")})) << "shown with the remembered name";
    EXPECT_EQ(module.RememberedUserName(), QStringLiteral("ann"));
    EXPECT_FALSE(module.RemembersPassword()) << "not asked to be remembered";

    // The handler is called directly, so the certificate question is tested without a connection.
    const auto& trustCertificate = module.ChannelTCP().onTrustCertificate;
    ASSERT_TRUE(trustCertificate);
    EXPECT_FALSE(trustCertificate(QStringLiteral("host"), QStringLiteral("AB:CD")));
    prompt.trust = true;
    // The same host and fingerprint as before, now with the other answer: the handler asks each
    // time and does not keep the earlier refusal.
    EXPECT_TRUE(trustCertificate(QStringLiteral("host"), QStringLiteral("AB:CD")));
    EXPECT_EQ(prompt.certificates, (QStringList{QStringLiteral("host AB:CD"), QStringLiteral("host AB:CD")}));

    // A second module without a prompt shares the login service, so its list must stay at the two
    // attempts made above.
    TmodDataConnection alone;
    alone.SetServices(nullptr, login);
    EXPECT_FALSE(alone.LoginToRemoteServer(QString()));
    EXPECT_EQ(login->tried.size(), 2) << "no one asked, nothing sent";
    // The handler is set even without a prompt, and then its answer is no.
    EXPECT_FALSE(alone.ChannelTCP().onTrustCertificate(QStringLiteral("host"), QStringLiteral("AB:CD")));
}
