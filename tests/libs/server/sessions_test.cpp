// Several sessions of one library on one project: the project's locks are held for as long
// as any session has it open, and a session that ends closes its project. And what a
// client that knows only the wire page meets: rows that would be lost are refused, calls
// without a project say so, files the service can't serve are refused at open.
#include "libs/server/TMlrFileLocking.h"
#include "tests/libs/server/ServerModuleSupport.h"
#include "tests/libs/server/ServerTestSupport.h"

#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/dataset/DataStreams.h"
#include "libs/platform/rpc/RpcCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <time.h>

using namespace mlr;
using namespace mlr::contract;
using mlrtest::MessageOf;
using mlrtest::ModuleClient;
using mlrtest::ModuleServer;

namespace {

// Runs flock without waiting on the file: it takes an exclusive lock, runs true and exits 0 only
// when nobody else holds a lock. flock(1) creates a file that is missing, so asking this about a
// lock file already deleted would bring it back; the tests check QFile::exists there instead.
bool FlockFree(const QString& file)
{
    return mlrtest::RunProgram(QStringLiteral("flock"), {QStringLiteral("-n"), file, QStringLiteral("true")}).exitCode == 0;
}

// Gives a test its own temporary folder and points TMPDIR at it while the test runs. Servers and
// clients are locals of the test bodies, so they are gone before the folder is removed along with
// the fixture.
class ServiceSessions : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmpdir = qgetenv("TMPDIR");
        // Set here, before a test body constructs its ModuleServer, so that whatever reads TMPDIR
        // afterwards, in this process or in a program it starts, sees the test's folder.
        qputenv("TMPDIR", dir.path().toUtf8());
    }
    void TearDown() override { qputenv("TMPDIR", tmpdir); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    QByteArray tmpdir;
};

} // namespace

// Two sessions open the same project, the first leaves in one of four ways, and the locks must
// still be there until the second closes it too.
TEST_F(ServiceSessions, TheLocksStayUntilTheLastSessionClosesTheProjectWhicheverWay)
{
    // Declared before the clients that refer to its module, so it is destroyed after them.
    ModuleServer server(Path("settings.ini"));
    const QString project = Path("p.mlr"), lock = Path("p.lck");
    {
        // The block ends this client before the rounds start. NewProject leaves the new project
        // open, which is why CloseProject follows it.
        ModuleClient maker(server.module, server.creds);
        ASSERT_TRUE(maker.loggedIn);
        ASSERT_EQ(maker.project.NewProject(project).size(), 32);
        maker.project.CloseProject();
    }
    // Each entry takes a client away from its project by another route. The last two capture the
    // fixture and the server by reference, which is fine because they run only inside this test.
    const std::pair<const char*, std::function<void(ModuleClient&)>> ways[] = {
        {"close", [](ModuleClient& c) { c.project.CloseProject(); }},
        {"logout", [](ModuleClient& c) { c.login.Logout(); }},
        {"migrate the folder", [&](ModuleClient& c) { c.project.MigrateDirectory(dir.path()); }},
        {"a new login under its id", [&](ModuleClient& c) {
             UserInfo info;
             c.login.Login(server.creds.userName, server.creds.password, info);
         }},
    };
    for (const auto& [way, leave] : ways) {
        SCOPED_TRACE(way);
        // Fresh clients for each round, because leaving may have ended the first one's session.
        ModuleClient first(server.module, server.creds), second(server.module, server.creds);
        ASSERT_TRUE(first.loggedIn && second.loggedIn);
        const QString id = first.project.OpenProject(project, false);
        // Opening a project that another session has open succeeds and gives the same project id.
        ASSERT_EQ(second.project.OpenProject(project, false), id);
        leave(first);
        // The first session has left but the second hasn't, so both the project file and p.lck
        // must still be locked. A release tied to whichever session leaves first would show here.
        EXPECT_FALSE(FlockFree(project));
        EXPECT_FALSE(FlockFree(lock));
        // The one still there works on, and an outside writer is still kept out.
        EXPECT_TRUE(second.project.SetTopicContent(QStringLiteral("923BBCA384CB4BD1B935C8C7AA8AB7CC"), QByteArray(way)));
        // The sqlite3 shell is a separate process, so its write has to fail on the locks of the
        // remaining session.
        EXPECT_NE(mlrtest::Sqlite3(project, "UPDATE projects SET author = 'intruder'").exitCode, 0);
        second.project.CloseProject();
        // The last session is out: the project file can be locked again and the lock file is
        // deleted, not merely unlocked. The next round depends on this to open the project afresh.
        EXPECT_TRUE(FlockFree(project));
        EXPECT_FALSE(QFile::exists(lock));
    }
    // A session that logs out with its project open leaves nothing locked behind.
    ModuleClient last(server.module, server.creds);
    ASSERT_EQ(last.project.OpenProject(project, false).size(), 32);
    // Taken while the last client is logged in. Comparing against this number, not a fixed one,
    // keeps the check independent of how many sessions the rounds above left behind.
    const int sessions = server.module.Sessions().Count();
    last.login.Logout();
    EXPECT_TRUE(FlockFree(project));
    EXPECT_FALSE(QFile::exists(lock));
    EXPECT_EQ(server.module.Sessions().Count(), sessions - 1);
}

// Works on the locking object directly, without server or sessions. The third argument of TryLock
// names a holder, and the locks belong to the set of holders, not to the number of calls.
TEST(FileLockingHolders, TheLastHolderReleasesAndUnlockWithoutOneReleasesAll)
{
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("p.mlr"));
    // An empty file will do, as nothing here opens it as a database.
    ASSERT_TRUE(mlrtest::WriteFile(project, QByteArray()));
    server::TMlrFileLocking locks;
    ASSERT_TRUE(locks.TryLock(project, true, QStringLiteral("a")).Ok());
    ASSERT_TRUE(locks.TryLock(project, true, QStringLiteral("b")).Ok());
    ASSERT_TRUE(locks.TryLock(project, true, QStringLiteral("b")).Ok()); // twice: still one holder
    // The question leaves out the holder who asks: with a and b holding, a is told yes because of
    // b. Once b is gone the same question gives no.
    EXPECT_TRUE(locks.IsHeldByOthers(project, QStringLiteral("a")));
    // Unlock returns true only when the call released the locks. Here a still holds, so the answer
    // is false; it also shows that the second TryLock by b didn't need a second Unlock.
    EXPECT_FALSE(locks.Unlock(project, QStringLiteral("b")));
    EXPECT_FALSE(locks.IsHeldByOthers(project, QStringLiteral("a")));
    EXPECT_FALSE(FlockFree(project));
    // A name that holds nothing must not release what a holds.
    EXPECT_FALSE(locks.Unlock(project, QStringLiteral("nobody")));
    // With a the last holder goes, so the file is unlocked and p.lck deleted.
    EXPECT_TRUE(locks.Unlock(project, QStringLiteral("a")));
    EXPECT_TRUE(FlockFree(project));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("p.lck"))));
    // The same object can take the locks again after a full release.
    ASSERT_TRUE(locks.TryLock(project, true, QStringLiteral("a")).Ok());
    ASSERT_TRUE(locks.TryLock(project, true, QStringLiteral("b")).Ok());
    // Without a holder's name the call drops a and b together; otherwise two calls would be
    // needed.
    locks.Unlock(project);
    EXPECT_TRUE(FlockFree(project));
}

// Sends tag rows as a client would and checks that a refused one comes back as Failed with a
// reason, while an accepted one can be read back.
TEST_F(ServiceSessions, ARowWithoutTheOpenProjectOrWithATextOverItsLengthIsRefusedNeverAcknowledgedAndLost)
{
    ModuleServer server(Path("settings.ini"));
    ModuleClient c(server.module, server.creds);
    const QString id = c.project.NewProject(Path("p.mlr"));
    ASSERT_EQ(id.size(), 32);
    // Sends a delta with one inserted tag and returns that change as the server answered it. The
    // caller reads its status and message; a refused row doesn't show up as an exception here.
    auto insertTag = [&](const QVariant& idproject, const QString& name) {
        data::Fields fields = {{QStringLiteral("name"), data::FieldType::String, 255, true, true},
                               {QStringLiteral("idproject"), data::FieldType::String, 32, false, false}};
        data::Delta d;
        d.tableName = QStringLiteral("tags");
        // An invalid QVariant means that the column is left out altogether. A QVariant holding an
        // empty QString is valid, so it sends the column with an empty value, which is a different
        // case. The column is last in the list, so pop_back removes the right one.
        if (!idproject.isValid())
            fields.pop_back();
        d.fields = fields;
        data::Change ch;
        ch.recId = 1;
        ch.type = data::ChangeType::Insert;
        // The values must match the fields in number and order, so the row is shortened under the
        // same condition as the field list.
        ch.newValues = idproject.isValid() ? data::Row{name, idproject} : data::Row{name};
        d.changes.push_back(ch);
        const auto answer = data::ReadDeltaList(c.project.UpdateData(data::WriteDeltaList({d})));
        return answer.at(0).changes.at(0);
    };
    const struct {
        const char* what;
        QVariant idproject;
        // Only a part of the expected message, as it is looked up with contains.
        const char* message;
    } refused[] = {
        {"no column idproject", QVariant(), "needs the open project's id"},
        {"an empty idproject", QString(), "needs the open project's id"},
        {"an idproject of 10 MB", QString(10 * 1024 * 1024, QLatin1Char('a')),
         "The value of column idproject of \"tags\" is 10485760 characters long; the column holds at most 32"},
    };
    for (const auto& r : refused) {
        const data::Change ch = insertTag(r.idproject, QStringLiteral("draft"));
        EXPECT_EQ(ch.status, data::ChangeStatus::Failed) << r.what;
        EXPECT_TRUE(ch.message.contains(QLatin1String(r.message))) << r.what << ": " << ch.message.toStdString();
    }
    // A length counts characters: 255 of them outside the BMP fit a 255-character column,
    // 256 letters don't.
    QString wide;
    // Each of the 255 characters takes two UTF-16 units, so the string's size() is 510. A check
    // that used size() would refuse it for a column of 255.
    for (int i = 0; i < 255; ++i)
        wide += QString::fromUcs4(U"\U0001F600", 1);
    // One letter over the limit, with a valid project id, so that the length of the name is the
    // only reason to refuse.
    const data::Change tooLong = insertTag(id, QString(256, QLatin1Char('n')));
    EXPECT_EQ(tooLong.status, data::ChangeStatus::Failed);
    EXPECT_TRUE(tooLong.message.contains(QStringLiteral("is 256 characters long; the column holds at most 255"))) << tooLong.message.toStdString();
    const data::Change fits = insertTag(id, wide);
    EXPECT_EQ(fits.status, data::ChangeStatus::Resolved) << fits.message.toStdString();
    // Nothing was written, so the same name goes in with the project's id, and is read back.
    const data::Change ok = insertTag(id, QStringLiteral("draft"));
    EXPECT_EQ(ok.status, data::ChangeStatus::Resolved) << ok.message.toStdString();
    const auto tables = data::ReadTableList(c.project.GetData({QStringLiteral("tags")}, {}));
    ASSERT_EQ(tables.size(), 1u);
    // The wide name and "draft". A third row would mean that one of the refused inserts was stored
    // after all.
    EXPECT_EQ(tables[0].rows.size(), 2u);
}

// The client is logged in but has opened nothing, so the missing project is what these calls must
// report.
TEST_F(ServiceSessions, WithoutAProjectEveryTableAndContentCallSaysNoProjectIsOpen)
{
    ModuleServer server(Path("settings.ini"));
    ModuleClient c(server.module, server.creds);
    // The ids T1 and L1 belong to nothing, and the delta list is empty. The answer must still be
    // about the project, so that check has to come before any look at the arguments' content.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"GetTopicContent", [&] { c.project.GetTopicContent(QStringLiteral("T1")); }},
        {"SetTopicContent", [&] { c.project.SetTopicContent(QStringLiteral("T1"), "x"); }},
        {"GetLibraryItemContent", [&] { c.project.GetLibraryItemContent(QStringLiteral("L1")); }},
        {"SetLibraryItemContent", [&] { c.project.SetLibraryItemContent(QStringLiteral("L1"), "x"); }},
        {"DeleteLibraryItemContent", [&] { c.project.DeleteLibraryItemContent(QStringLiteral("L1")); }},
        {"GetLibraryItemsWithSameContent", [&] { c.project.GetLibraryItemsWithSameContent(QStringLiteral("L1"), {}); }},
        {"GetData", [&] { c.project.GetData({QStringLiteral("topics")}, {}); }},
        {"UpdateData", [&] { c.project.UpdateData(data::WriteDeltaList({})); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(MessageOf(call), QStringLiteral("no project is open")) << name;
}

// Makes a complete project, drops one table through the shell and expects the open to fail with a
// message naming that table.
TEST_F(ServiceSessions, AFileOfThisVersionWithoutOneOfItsTablesIsRefusedAtOpen)
{
    ModuleServer server(Path("settings.ini"));
    ModuleClient c(server.module, server.creds);
    for (const char* table : {"topics", "tags", "topicscontent"}) {
        const QString path = Path(QStringLiteral("%1.mlr").arg(QLatin1String(table)));
        ASSERT_EQ(c.project.NewProject(path).size(), 32);
        // Closed first, because the service's locks would keep the shell from dropping the table.
        c.project.CloseProject();
        ASSERT_EQ(mlrtest::Sqlite3(path, QStringLiteral("DROP TABLE %1").arg(QLatin1String(table))).exitCode, 0);
        const QString message = MessageOf([&] { c.project.OpenProject(path, true); });
        // Compares the start only, so whatever the message says after the table's name is left
        // open.
        EXPECT_TRUE(message.startsWith("The project file \"" + path + "\" is damaged (it has no table \"" + table + "\")"))
            << message.toStdString();
        // A refused open must leave neither a half-open project in the session nor a lock on the
        // file. The same client then goes on with the next table.
        EXPECT_EQ(MessageOf([&] { c.project.GetData({QStringLiteral("topics")}, {}); }), QStringLiteral("no project is open"));
        EXPECT_TRUE(FlockFree(path));
    }
}

// The types the page lists as accepted are accepted, and the rest refused as it says.
TEST_F(ServiceSessions, ParametersAreAcceptedInTheTypesThePageLists)
{
    ModuleServer server(Path("settings.ini"));
    ModuleClient c(server.module, server.creds);
    ASSERT_EQ(c.project.NewProject(Path("p.mlr")).size(), 32);
    using rpc::Value;
    // The class name of the answer (the operation's response, or the exception's class).
    auto call = [&](const QString& operation, std::vector<std::pair<QString, Value>> params) {
        // The request is put together by hand, since the typed calls of ModuleClient leave no room
        // for a wrong type or a missing parameter.
        rpc::Message m;
        m.kind = rpc::MessageKind::Request;
        // With the id of the logged-in client the request runs in its session, where the project
        // is open.
        m.clientId = c.client.ClientId();
        m.library = LibraryName;
        m.interface = SvcMlr5Name;
        m.name = operation;
        for (auto& [name, v] : params)
            m.Add(name, std::move(v));
        const rpc::Message a = rpc::Decode(server.module.ProcessMessage(rpc::Encode(m, false)));
        return a;
    };
    const QString topic = QStringLiteral("923BBCA384CB4BD1B935C8C7AA8AB7CC");
    // Wrong types and missing parameters end in ERpcMessageError. A Null delta is different: it is
    // refused as data, with EDataError. Order matters for the first two entries, as the second
    // overwrites the content that the first stored.
    const struct {
        const char* what;
        QString operation;
        std::vector<std::pair<QString, Value>> params;
        const char* answer; // the response's name or the exception's class
    } cases[] = {
        {"Utf8String for a WideString", "SetTopicContent",
         {{"aTopicId", Value::Utf8String(topic.toUtf8())}, {"aTopicContent", Value::Binary("abc")}}, "SetTopicContentResponse"},
        {"Null content", "SetTopicContent", {{"aTopicId", Value::WideString(topic)}, {"aTopicContent", Value()}}, "SetTopicContentResponse"},
        {"Null lists", "GetData", {{"aTableNameArray", Value()}, {"aTableRequestInfoArray", Value()}}, "GetDataResponse"},
        {"Null exclusion list", "GetLibraryItemsWithSameContent",
         {{"anItemId", Value::WideString("L1")}, {"anExclustionList", Value()}}, "GetLibraryItemsWithSameContentResponse"},
        {"Null delta", "UpdateData", {{"aDelta", Value()}}, "EDataError"},
        {"an Integer for a WideString", "GetTopicContent", {{"aTopicId", Value::Integer(7)}}, "ERpcMessageError"},
        {"a WideString for a Boolean", "CopyProject",
         {{"aNewProjectName", Value::WideString(Path("c.mlr"))}, {"OpenNewOne", Value::WideString("true")}}, "ERpcMessageError"},
        {"a missing parameter", "GetTopicContent", {}, "ERpcMessageError"},
    };
    for (const auto& k : cases) {
        const rpc::Message a = call(k.operation, k.params);
        EXPECT_EQ(a.name, QLatin1String(k.answer)) << k.what << ": " << a.exceptionMessage.toStdString();
    }
    // The first case stored "abc" and the second sent Null for the same topic, so empty content
    // here shows that Null replaced it.
    EXPECT_EQ(c.project.GetTopicContent(topic), QByteArray());
}

// A stored date inside the spring change of the clock reaches the client as the instant
// ICU reads it (02:30 in Berlin's gap is 03:30 summer time), never as Null that the
// client would write back.
TEST_F(ServiceSessions, AStoredDateInAClockChangeGapIsReadNotLost)
{
    const QByteArray oldTz = qgetenv("TZ");
    // Kept apart from the value, because qgetenv gives an empty array both for a variable that is
    // unset and for one that is empty.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    // The C library keeps the zone it has read, so the new value needs the tzset that follows. The
    // inner block ends server and client before the old zone returns.
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    {
        ModuleServer server(Path("settings.ini"));
        ModuleClient c(server.module, server.creds);
        const QString path = Path("gap.mlr");
        ASSERT_EQ(c.project.NewProject(path).size(), 32);
        c.project.CloseProject();
        // The shell writes the text straight into the file, past the service's own date handling.
        // There is no WHERE, so the first row read below is sure to carry it.
        ASSERT_EQ(mlrtest::Sqlite3(path, "UPDATE topics SET datemodified = '2026-03-29 02:30:00'").exitCode, 0);
        c.project.OpenProject(path, false);
        const auto tables = data::ReadTableList(c.project.GetData({QStringLiteral("topics")}, {}));
        ASSERT_FALSE(tables.at(0).rows.empty());
        const QVariant v = tables[0].rows.front()[schema::topics::datemodified];
        // With the winter offset of one hour, 02:30 is 01:30 UTC, which the summer clock shows as
        // 03:30. Comparing milliseconds since the epoch leaves out the zone the value arrives in.
        EXPECT_EQ(v.toDateTime().toMSecsSinceEpoch(), QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC).toMSecsSinceEpoch());
    }
    if (hadTz)
        qputenv("TZ", oldTz);
    else
        qunsetenv("TZ");
    ::tzset();
}
