// The project service of the real server library, reached through the program's channel.
// Project files are read back with the sqlite3 shell, locks checked with flock(1) and
// checksums with md5sum.
#include "libs/data/contract/MlrLocalCredentials.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/dataset/DataStreams.h"
#include "libs/server/MlrProjectIds.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

using namespace mlr;
using namespace mlr::contract;
using mlr::data::ChangeStatus;
using mlr::data::ChangeType;
using mlr::data::Delta;
using mlr::data::Row;
using mlr::rpc::Client;
using mlr::rpc::DllChannel;
using mlr::server::ProjectKeywordId;
using mlr::server::ProjectTopicId;
namespace sc = mlr::schema;

namespace {

// The whole sentence the library answers with when another opener holds a project's lock file. The
// tests compare it in full, alone for an open and wrapped in the copy message for a copy, so a
// changed word in the library fails both.
const QString kLocked = QStringLiteral(
    "This project is already opened by another software or instance of Manulore. Please close the project first.");

// Runs the statement in a separate process, so it sees what is stored in the file and not the
// library's view. The library holds an open project exclusively, so a test closes it before asking
// here. Columns come back joined by "|" and the result is trimmed. A failing statement is recorded
// and the test goes on.
QString Sql(const QString& db, const QString& sql)
{
    const auto r = mlrtest::RunProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-noheader"), db, sql});
    EXPECT_EQ(r.exitCode, 0) << sql.toStdString() << ": " << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

// The shell can take the database's exclusive lock: no connection holds the file.
bool ShellCanLock(const QString& db)
{
    // The exit code is the answer: the shell fails if it can't get the exclusive lock, and the
    // ROLLBACK leaves the file as it was.
    return mlrtest::RunProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db, QStringLiteral("BEGIN EXCLUSIVE; ROLLBACK;")})
               .exitCode == 0;
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as a failure too. QFile's destructor closes the file on return, so the
    // next reader, in this process or another, finds all the bytes.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString LockFileOf(const QString& project)
{
    // Cuts at the last dot, so "/x/p.mlr" gives "/x/p.lck". The file name needs an extension, or a
    // dot in a folder name would be taken for it.
    return project.left(project.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".lck");
}

// Someone holds the lock file (flock -n can't take it). A missing file is held by nobody.
bool LockHeld(const QString& lockFile)
{
    // flock(1) creates a file that is missing. Without this check the question itself would leave
    // a lock file behind, and the later checks that none exists would fail.
    if (!QFileInfo::exists(lockFile))
        return false;
    // With -n flock doesn't wait: it exits with an error if the lock is taken, otherwise it runs
    // "true" and exits with 0. A lock won this way ends with that short process.
    return mlrtest::RunProgram(QStringLiteral("flock"), {QStringLiteral("-n"), lockFile, QStringLiteral("true")}).exitCode != 0;
}

// Another program holding a project's lock file, as another opener does.
class OutsideLock {
public:
    explicit OutsideLock(const QString& lockFile)
    {
        // Without -n the holder waits for the lock instead of giving up, and it creates the lock
        // file if there is none. The hold lasts as long as the sleep, so whatever relies on it has
        // to be done within 60 seconds.
        m_process.start(QStringLiteral("flock"), {QStringLiteral("-x"), lockFile, QStringLiteral("sleep"), QStringLiteral("60")});
        m_process.waitForStarted();
        // A started process doesn't have the lock yet, so ask until it does: up to 200 rounds with
        // pauses of 10 ms, 2 seconds plus the time of the probes. A probe that finds the lock free
        // takes it for a moment, which the waiting holder outlasts.
        for (int i = 0; i < 200 && !LockHeld(lockFile); ++i)
            QThread::msleep(10);
        EXPECT_TRUE(LockHeld(lockFile));
    }
    ~OutsideLock()
    {
        m_process.kill();
        // Destroying a QProcess whose child still runs makes Qt complain, so the end of the killed
        // process is awaited first.
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

// SQLite answers "ok" for a sound database and otherwise lists what is wrong, so comparing with
// "ok" also prints the damage when a test fails. The project must be closed, as for every use of
// Sql().
QString Integrity(const QString& db)
{
    return Sql(db, QStringLiteral("PRAGMA integrity_check"));
}

// The local-client credentials, read once before this suite loads the library: a value
// the library itself wrote into the settings cache would not survive its unloading.
LocalCredentials& Credentials()
{
    // Created empty on first use and handed out by reference, so that SetUpTestSuite can fill it.
    // Each Connection reads it afterwards.
    static LocalCredentials creds;
    return creds;
}

// One logged-in client of the library.
struct Connection {
    // The order of these three members matters. The client refers to the channel and the proxy to
    // the client, and members are built in the order of declaration and destroyed in reverse, so
    // none outlives what it uses.
    DllChannel channel{mlrtest::BinPath(QStringLiteral("libmlr5lsvr.so"))};
    // The tests catch classes of the contract, such as EMlrProjectIsTooOldException, on this side
    // of the channel, which is why the contract's exceptions are handed to the client.
    Client client{channel, LibraryName, &ContractExceptions()};
    Tu_Svr_SvcMlr5_Proxy project{client};
    // Logs in at once, so a test can call the project service straight away. A constructor can't
    // use the ASSERT macros, which return, so a refused login is recorded here and the calls after
    // it run all the same.
    Connection()
    {
        const LocalCredentials& creds = Credentials();
        UserInfo info;
        EXPECT_TRUE(Tu_Svr_SvcLogin_Proxy(client).Login(creds.userName, creds.password, info));
    }
    // The session has a project open: a table can be fetched.
    bool HasProject()
    {
        // There is no question for the state itself, so a small fetch stands in for it. Any
        // standard exception counts as "no project", whatever its reason.
        try {
            project.GetData({QStringLiteral("projects")}, {TableRequestInfo()});
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    std::vector<data::TableData> Fetch(const QStringList& tables)
    {
        // Sends one default request for each table name, so both lists have the same length: three
        // names go with three requests. The results come back in the order of the names, which the
        // tests use to index them.
        return data::ReadTableList(project.GetData(tables, std::vector<TableRequestInfo>(static_cast<size_t>(tables.size()))));
    }
    std::vector<Delta> Update(const std::vector<Delta>& deltas)
    {
        // Packs the deltas for the channel and unpacks the answer, which has one delta for each
        // one sent, in the same order. A change that can't be applied shows up in its status,
        // while a call without an open project or with an unreadable list throws.
        return data::ReadDeltaList(project.UpdateData(data::WriteDeltaList(deltas)));
    }
};

// What the library reads from the environment is set up once for the suite and shared through the
// static members. Each test gets its own fixture object and so a fresh folder in dir, which is
// removed with it. File names such as "p.mlr" can therefore repeat between tests.
class ProjectServiceTest : public ::testing::Test {
protected:
    // Has to be finished before the first Connection loads the library, because the library finds
    // its temporary root and its settings through these variables. The folder itself is made
    // before TMPDIR changes. The folders of the single tests are made afterwards and so lie inside
    // it.
    static void SetUpTestSuite()
    {
        // The library makes its temporary root under TMPDIR: keep it out of /tmp.
        s_tmp = new QTemporaryDir();
        qputenv("TMPDIR", s_tmp->path().toUtf8());
        // Settings of this suite's own, written first by this program.
        s_config = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", s_tmp->filePath("config").toUtf8());
        // Comes after the change of XDG_CONFIG_HOME, so that the credentials belong to the suite's
        // own settings and not to those of the user who runs the tests.
        Credentials() = ReadLocalCredentials();
    }
    static void TearDownTestSuite()
    {
        // A variable that wasn't set before was read as an empty array and is now set to empty,
        // which the XDG rules treat like unset.
        qputenv("XDG_CONFIG_HOME", s_config);
        // Deleting the object removes the folder with all it holds, including the settings, so the
        // variable above is put back first.
        delete s_tmp;
        s_tmp = nullptr;
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    // A new project file, closed again.
    QString MakeProject(Connection& c, const QString& name, QString* id = nullptr)
    {
        // NewProject leaves the new project open in the session. It is closed here so that the
        // shell can change the file and a later OpenProject starts from a closed one. The path may
        // name a subfolder of dir if that exists already.
        const QString path = Path(name);
        const QString pid = c.project.NewProject(path);
        // Project ids have 32 characters. EXPECT is used because the method returns a value, which
        // the ASSERT macros don't allow.
        EXPECT_EQ(pid.size(), 32);
        if (id)
            *id = pid;
        EXPECT_TRUE(c.project.CloseProject());
        return path;
    }

    // A pointer, because the folder must appear in SetUpTestSuite and vanish in TearDownTestSuite,
    // not when the program's static objects are built and destroyed.
    static QTemporaryDir* s_tmp;
    // The value of XDG_CONFIG_HOME from before the suite, kept for putting it back.
    static QByteArray s_config;
    QTemporaryDir dir;
};
QTemporaryDir* ProjectServiceTest::s_tmp = nullptr;
QByteArray ProjectServiceTest::s_config;

// The project files this process has open (the library holds its projects open).
QStringList OpenProjectFiles()
{
    QStringList files;
    // Each entry in this folder is a link named by a descriptor number. The library is loaded into
    // this process, so its descriptors are listed here too. QDir::System is needed to list links
    // that lead to no ordinary file.
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget();
        // Several descriptors may lead to one file, which is listed once. Linux adds " (deleted)"
        // to the target of a removed file, so such a file doesn't match the ending.
        if (target.endsWith(QLatin1String(".mlr")) && !files.contains(target))
            files << target;
    }
    return files;
}

TEST_F(ProjectServiceTest, OpenProjectRefusalsKeepTheirClassMessageAndLeaveNoLock)
{
    // Every case runs the same way: open a good project, try the bad file, then compare the
    // error's class and text, the lock file of the attempt and the state of the good project. This
    // shows both how a file is refused and how far the attempt got before that.
    Connection c;
    const QString good = MakeProject(c, QStringLiteral("good.mlr"));
    const QString tooNew = MakeProject(c, QStringLiteral("new.mlr"));
    // New projects carry schema version 5000, so 5001 is the smallest version that is too new, and
    // 4999 below is the largest that is too old.
    Sql(tooNew, QStringLiteral("UPDATE mlrmeta SET value = '5001' WHERE key = 'SchemaVersion'"));
    const QString v4 = MakeProject(c, QStringLiteral("v4.mlr"));
    Sql(v4, QStringLiteral("UPDATE mlrmeta SET value = '4999' WHERE key = 'SchemaVersion'"));
    const QString v4Marked = MakeProject(c, QStringLiteral("v4marked.mlr"));
    // The same old version, but with the marker row in projectsmeta. With it the answer changes
    // from "too old" to "needs a migration first".
    Sql(v4Marked, QStringLiteral("UPDATE mlrmeta SET value = '4999' WHERE key = 'SchemaVersion';"
                                 "INSERT INTO projectsmeta (key, value, idproject) VALUES ('MlrMig_LH42', '1', 'x')"));
    const QString noVersion = MakeProject(c, QStringLiteral("noversion.mlr"));
    // With no version at all the file is judged like a version 4 file, as the table of cases below
    // shows.
    Sql(noVersion, QStringLiteral("DELETE FROM mlrmeta WHERE key = 'SchemaVersion'"));
    const QString noProject = MakeProject(c, QStringLiteral("noproject.mlr"));
    // The version is right but there is no project to open, which ends in the general error about
    // a damaged or invalid file.
    Sql(noProject, QStringLiteral("DELETE FROM projects"));
    const QString locked = MakeProject(c, QStringLiteral("locked.mlr"));
    // Files told apart by their first bytes. "<" and "PK" lead to the messages for versions 2 and
    // 3, and an empty, a one-byte and a plain text file are unknown formats. The last one starts
    // with "SQ" and has 35 * 40 = 1400 bytes, more than the 100-byte header of an SQLite file, so
    // it gets as far as SQLite.
    for (auto [name, bytes] : {std::pair{"xml.mlr", QByteArray("<?xml version=\"1.0\"?><project/>")},
                               std::pair{"zip.mlr", QByteArray("PK\x03\x04 zipped", 10)}, std::pair{"empty.mlr", QByteArray()},
                               std::pair{"one.mlr", QByteArray("S")}, std::pair{"text.mlr", QByteArray("hello")},
                               std::pair{"square.mlr", QByteArray("SQUARE DANCE, not a database at all").repeated(40)}})
        ASSERT_TRUE(WriteBytes(Path(QString::fromLatin1(name)), bytes));

    // The argument is the major version alone: 2 gives "version 2.9", the release that can convert
    // such a file.
    const QString tooOld = QStringLiteral("This project is too old to be opened with this version of Manulore. Please open it "
                                          "and save it using Manulore version %1.9 to convert it first.");
    struct Case {
        QString path;
        const char* className;
        QString message;
        int version;         // of a too-old file
        bool keepsPrevious;  // refused before the file was connected
    };
    // The last column splits the cases in two. What the file's existence, its first bytes, its
    // lock or SQLite's first look can decide is refused with the previous project still open. What
    // needs a query of the version or the project row is found only after the switch, when the
    // previous project is already closed.
    const Case cases[] = {
        {Path("missing.mlr"), "EMlrProjectFileDoesntExistException", "The specified file doesn't exist", 0, true},
        {Path("xml.mlr"), "EMlrProjectIsTooOldException", tooOld.arg(2), 2, true},
        {Path("zip.mlr"), "EMlrProjectIsTooOldException", tooOld.arg(3), 3, true},
        {Path("empty.mlr"), "EMlrProjectFormatIsUnknownException",
         "This project is not a valid Manulore project. Please make sure you choose a valid Manulore project.", 0, true},
        {Path("one.mlr"), "EMlrProjectFormatIsUnknownException",
         "This project is not a valid Manulore project. Please make sure you choose a valid Manulore project.", 0, true},
        {Path("text.mlr"), "EMlrProjectFormatIsUnknownException",
         "This project is not a valid Manulore project. Please make sure you choose a valid Manulore project.", 0, true},
        // "SQ" but no database: SQLite's verdict, named.
        {Path("square.mlr"), "Exception",
         QStringLiteral("The project file \"%1\" is damaged (file is not a database). Manulore doesn't open damaged projects: "
                        "restore it from a backup.")
             .arg(Path("square.mlr")),
         0, true},
        {locked, "EMlrProjectIsLockedException", kLocked, 0, true},
        {v4, "EMlrProjectIsTooOldException", tooOld.arg(4), 4, false},
        {noVersion, "EMlrProjectIsTooOldException", tooOld.arg(4), 4, false},
        {v4Marked, "EMlrProjectNeedsMigrationException", "This project can't be opened because it needs a migration first.", 0, false},
        {tooNew, "EMlrProjectIsTooNewException",
         "This project can't be opened as it has been edited with a newer version of Manulore. Please use a newer version "
         "of Manulore to open this project.",
         0, false},
        {noProject, "Exception",
         QStringLiteral("Manulore hasn't been able to open \"%1\". This may be due to a non-existant or corrupted file, an "
                        "invalid file or a file produced by a newer version of Manulore.")
             .arg(noProject),
         0, false},
    };
    // Taken only now, because MakeProject had to open and close this project itself. It stays in
    // force for the whole loop.
    OutsideLock other(LockFileOf(locked));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path.toStdString());
        // Opened anew in each round, since a late refusal in the round before left the session
        // without a project.
        const QString goodId = c.project.OpenProject(good, false);
        ASSERT_EQ(goodId.size(), 32);
        // The handlers are tried in order, so the one for the too-old class comes first; only it
        // can read the version to migrate with. An exception of a foreign class passes both and
        // fails the test.
        try {
            c.project.OpenProject(k.path, false);
            ADD_FAILURE() << "opened";
        } catch (const EMlrProjectIsTooOldException& e) {
            EXPECT_EQ(e.ClassName(), k.className);
            EXPECT_EQ(e.Message(), k.message);
            EXPECT_EQ(e.VersionToUseToMigrate(), k.version);
        } catch (const mlr::Exception& e) {
            EXPECT_EQ(e.ClassName(), k.className);
            EXPECT_EQ(e.Message(), k.message);
        }
        // Here the lock file belongs to the other process. An attempt that cleaned up without
        // having won the lock would remove it and let a third opener in.
        if (k.path == locked) {
            EXPECT_TRUE(LockHeld(LockFileOf(locked))) << "the other opener lost its lock";
        } else {
            // In the other cases the attempt may have taken the lock before it looked into the
            // file, so it has to remove it again.
            EXPECT_FALSE(QFileInfo::exists(LockFileOf(k.path))) << "the attempt left its lock file";
        }
        // Refused before connecting: the previous project is open and locked as it was;
        // afterwards the session has none, and the previous one was released.
        EXPECT_EQ(c.HasProject(), k.keepsPrevious);
        // The session's answer, the lock file and the database's own lock must tell the same
        // story: all three kept, or all three released.
        EXPECT_EQ(LockHeld(LockFileOf(good)), k.keepsPrevious);
        EXPECT_EQ(ShellCanLock(good), !k.keepsPrevious);
        // Brings every round to the same end. Closing without an open project is allowed, so this
        // works after late refusals too.
        c.project.CloseProject();
    }
    // The files refused late are still intact.
    for (const QString& p : {tooNew, v4, v4Marked, noVersion, noProject})
        EXPECT_EQ(Integrity(p), "ok") << p.toStdString();
}

// Characters that no project path may hold, though Linux takes them: refused before
// anything is created, the file left as it was.
TEST_F(ProjectServiceTest, APathWithAQuoteOrBarIsRefusedAndTouchesNothing)
{
    Connection c;
    const QString good = MakeProject(c, QStringLiteral("good.mlr"));
    // Gives the text of the exception, or an empty string if the call went through. An unexpected
    // success therefore fails the check of the text that follows.
    auto messageOf = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& e) {
            return ExceptionMessage(e);
        }
        return QString();
    };
    for (const char* name : {"bar|name.mlr", "quote\"name.mlr"}) {
        const QString path = Path(QString::fromLatin1(name));
        // A sound project under the forbidden name, so that the name alone can be the reason for
        // the refusal.
        ASSERT_TRUE(QFile::copy(good, path));
        // The dump holds the schema and the rows as text, so comparing it before and after shows
        // any change of content.
        const QString before = Sql(path, ".dump");
        const QString message = messageOf([&] { c.project.OpenProject(path, false); });
        EXPECT_TRUE(message.contains("which a project path may not hold")) << message.toStdString();
        EXPECT_FALSE(c.HasProject());
        EXPECT_FALSE(QFileInfo::exists(LockFileOf(path))) << name;
        EXPECT_EQ(Sql(path, ".dump"), before);
        // Creating follows the same rule as opening. The file must not even appear, since a new
        // project would otherwise get a path it can't be opened by.
        EXPECT_TRUE(messageOf([&] { c.project.NewProject(Path(QStringLiteral("new|one.mlr"))); }).contains("may not hold"));
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("new|one.mlr"))));
    }
}

TEST_F(ProjectServiceTest, OpenHoldsTheFileReopeningKeepsItAndCloseReleases)
{
    Connection c;
    QString id;
    const QString path = MakeProject(c, QStringLiteral("p.mlr"), &id);
    EXPECT_TRUE(ShellCanLock(path));
    // Blanks, tabs and line ends around a path are dropped before it is used; otherwise this would
    // name a missing file.
    EXPECT_EQ(c.project.OpenProject(QStringLiteral("  ") + path + QStringLiteral("\t\n"), false), id);
    EXPECT_TRUE(LockHeld(LockFileOf(path)));
    // The lock file only stops openers that look at it. This checks the second barrier, SQLite's
    // own lock, which keeps out programs that know nothing of lock files.
    EXPECT_FALSE(ShellCanLock(path)) << "the database is not held exclusively";
    // The same file again (another writing of it too): still open, still locked.
    EXPECT_EQ(c.project.OpenProject(dir.path() + QStringLiteral("/./p.mlr"), false), id);
    EXPECT_TRUE(LockHeld(LockFileOf(path)));
    EXPECT_TRUE(c.HasProject());
    EXPECT_FALSE(ShellCanLock(path));
    EXPECT_TRUE(c.project.CloseProject());
    EXPECT_FALSE(QFileInfo::exists(LockFileOf(path)));
    EXPECT_TRUE(ShellCanLock(path));
    EXPECT_FALSE(c.HasProject());
}

TEST_F(ProjectServiceTest, WithoutAnOpenProjectTableAndContentOperationsRefuse)
{
    Connection c;
    // Each entry is a call that needs a project, with the name shown on failure. Even an update
    // with no deltas is in the list: the check for a project comes before the look at the data.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"GetData", [&] { c.Fetch({QStringLiteral("topics")}); }},
        {"UpdateData", [&] { c.Update({}); }},
        {"GetTopicContent", [&] { c.project.GetTopicContent(ProjectTopicId); }},
        {"SetTopicContent", [&] { c.project.SetTopicContent(ProjectTopicId, "x"); }},
        {"GetLibraryItemContent", [&] { c.project.GetLibraryItemContent(QStringLiteral("L")); }},
        {"SetLibraryItemContent", [&] { c.project.SetLibraryItemContent(QStringLiteral("L"), "x"); }},
        {"DeleteLibraryItemContent", [&] { c.project.DeleteLibraryItemContent(QStringLiteral("L")); }},
        {"GetLibraryItemContentChecksum", [&] { c.project.GetLibraryItemContentChecksum(QStringLiteral("L")); }},
        {"GetLibraryItemsWithSameContent", [&] { c.project.GetLibraryItemsWithSameContent(QStringLiteral("L"), {}); }},
        {"CopyProject", [&] { c.project.CopyProject(Path("copy.mlr"), true); }},
    };
    for (const auto& [name, call] : calls) {
        try {
            call();
            ADD_FAILURE() << name << " ran without a project";
        } catch (const mlr::Exception& e) {
            // Looks for a part of the message only, because CopyProject wraps the reason in a
            // sentence of its own.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("no project is open"))) << name << ": " << e.Message().toStdString();
        }
    }
    try {
        // Checks the whole wrapped text. That the call throws was already established in the loop,
        // so a success isn't reported again here.
        c.project.CopyProject(Path("copy.mlr"), true);
    } catch (const mlr::Exception& e) {
        EXPECT_EQ(e.Message(), "An error occurred while trying to copy the project file: \"no project is open - Exception\"");
    }
    // These three answer instead of throwing. Vacuuming without a project is false, as nothing was
    // done, while deleting without a name and closing are true, as there is nothing left to delete
    // or close.
    EXPECT_FALSE(c.project.VacuumProject());
    EXPECT_TRUE(c.project.DeleteProject(QString()));
    EXPECT_TRUE(c.project.CloseProject());
    // No refused call may leave a trace: neither the copy nor a lock file for it.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(ProjectServiceTest, GetDataReturnsOnlyTheOpenProjectsRows)
{
    Connection c;
    QString id;
    const QString path = MakeProject(c, QStringLiteral("p.mlr"), &id);
    // A second project's rows in the same file, in every table that has an owner.
    QString plant;
    for (sc::Table t : sc::AllTables()) {
        // This table has no owner column, its rows belong to the file. It gets a row of its own
        // after the loop.
        if (t == sc::Table::mlrmeta)
            continue;
        QStringList cols, values;
        for (const auto& f : sc::DatabaseFields(t)) {
            // Blobs and "lockedby" are left out of the statement and so stay at their defaults.
            if (f.type == data::FieldType::Blob || f.name == QLatin1String("lockedby"))
                continue;
            // The backquotes are needed because some columns, such as `order`, are SQL keywords.
            cols << QLatin1Char('`') + f.name + QLatin1Char('`');
            // Makes a value from the column's type: the owner is 'OTHERPROJECT', a text column
            // such as caption gets 'other-caption', and the rest get 1. A table added to the
            // schema is so covered without a change here.
            values << (f.name == QLatin1String("idproject") ? QStringLiteral("'OTHERPROJECT'")
                       : (f.type == data::FieldType::String || f.type == data::FieldType::Memo)
                           ? QStringLiteral("'other-%1'").arg(f.name)
                           : QStringLiteral("1"));
        }
        plant += QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3);").arg(sc::TableName(t), cols.join(','), values.join(','));
    }
    plant += QStringLiteral("INSERT INTO mlrmeta (key, value) VALUES ('Planted', 'shared');");
    // Written while the project is closed. The expected counts below are taken by the shell for
    // the same reason, before the library holds the file.
    Sql(path, plant);
    std::map<QString, int> own;
    QStringList names;
    for (sc::Table t : sc::AllTables()) {
        // The contents aren't asked for as tables here; they have calls of their own, such as
        // GetTopicContent.
        if (t == sc::Table::topicscontent || t == sc::Table::libraryitemscontent)
            continue;
        names << sc::TableName(t);
        // Counts what the library should return: for mlrmeta all rows, including the planted one,
        // and for the other tables only those of this project. The planted foreign rows are in the
        // file but not in these numbers.
        own[sc::TableName(t)] = Sql(path, t == sc::Table::mlrmeta
                                              ? QStringLiteral("SELECT count(*) FROM mlrmeta")
                                              : QStringLiteral("SELECT count(*) FROM `%1` WHERE idproject = '%2'").arg(sc::TableName(t), id))
                                    .toInt();
    }
    // A fixed number on purpose. If the schema gains or loses a table, this stops the test until
    // someone has decided how that table is to be treated.
    ASSERT_EQ(names.size(), 17);
    ASSERT_EQ(c.project.OpenProject(path, false), id);
    const auto tables = c.Fetch(names);
    ASSERT_EQ(tables.size(), 17u);
    for (size_t i = 0; i < tables.size(); ++i) {
        const data::TableData& t = tables[i];
        EXPECT_EQ(t.tableName, names[static_cast<qsizetype>(i)]);
        EXPECT_EQ(static_cast<int>(t.rows.size()), own[t.tableName]) << t.tableName.toStdString();
        // Negative if the table has no such column, as for mlrmeta; then only the number of rows
        // is compared.
        const int owner = data::FindField(t.fields, QStringLiteral("idproject"));
        for (const Row& r : t.rows) {
            if (owner >= 0) {
                EXPECT_EQ(r[owner].toString(), id) << t.tableName.toStdString();
            }
        }
    }
    // Limits per table, and names that are no table of the schema.
    TableRequestInfo two;
    // Only the first request has a limit. builds must stop at 2 rows and topics must still come in
    // full, which shows that a limit counts for its own table and that a default request has none.
    two.MaxRecords = 2;
    const auto limited = data::ReadTableList(c.project.GetData({"builds", "topics"}, {two, TableRequestInfo()}));
    EXPECT_EQ(limited[0].rows.size(), 2u);
    EXPECT_EQ(static_cast<int>(limited[1].rows.size()), own["topics"]);
    // The names must match the schema exactly. "TOPICS" is refused too, although SQLite itself
    // ignores case in table names, and so is SQLite's own catalogue.
    for (const char* bad : {"topics; DROP TABLE topics", "sqlite_master", "TOPICS"})
        EXPECT_THROW(c.Fetch({QString::fromLatin1(bad)}), mlr::Exception) << bad;
    c.project.CloseProject();
    // The foreign row was hidden from the client, not removed from the file.
    EXPECT_EQ(Sql(path, "SELECT count(*) FROM topics WHERE idproject = 'OTHERPROJECT'"), "1");
}

Row NewRow(sc::Table t)
{
    // One value for each column a client sees, unset until a test fills it. The column constants,
    // such as sc::topics::caption, are indexes into it. The parentheses matter: with braces this
    // would be a row holding the number as its only value.
    return Row(static_cast<int>(sc::ClientFields(t).size()));
}

Delta DeltaOf(sc::Table t)
{
    // A delta over all client columns with no changes yet. Rows from NewRow of the same table fit
    // it, value by value.
    return Delta{sc::TableName(t), sc::ClientFields(t), {}};
}

TEST_F(ProjectServiceTest, ServerRulesStampAndGuardRowsWhileTheRestOfTheDeltaApplies)
{
    // One update carries changes that the server has to correct or drop along with changes it
    // takes as they are. First the answer is checked, then the stored rows.
    Connection c;
    QString id;
    const QString path = MakeProject(c, QStringLiteral("p.mlr"), &id);
    const QString builtInId = QString::fromLatin1(server::BuiltInVariables[0].id);
    ASSERT_EQ(c.project.OpenProject(path, false), id);
    // Updates and deletes need the row as it is now, so the stored rows are fetched first. The
    // table numbers passed to rowOf are positions in this list.
    const auto current = c.Fetch({"libraryitems", "keywords", "mlrmeta"});
    auto rowOf = [&](int table, int column, const QString& value) {
        for (const Row& r : current[static_cast<size_t>(table)].rows)
            if (r[column].toString() == value)
                return r;
        // The loop ran out without a match. The failure is recorded and an empty row returned,
        // because the lambda must return a value.
        ADD_FAILURE() << value.toStdString();
        return Row();
    };
    const Row builtIn = rowOf(0, sc::libraryitems::idlibraryitems, builtInId);
    const Row root = rowOf(1, sc::keywords::idkeywords, ProjectKeywordId);
    const Row version = rowOf(2, sc::mlrmeta::key, QStringLiteral("MlrVersion"));

    Delta lib = DeltaOf(sc::Table::libraryitems);
    Row pic = NewRow(sc::Table::libraryitems);
    pic[sc::libraryitems::idlibraryitems] = "PIC";
    // Sent with a dot and in capitals; the server is expected to store "jpg".
    pic[sc::libraryitems::extension] = ".JPG";
    pic[sc::libraryitems::kind] = 1;
    pic[sc::libraryitems::idproject] = "OTHERPROJECT";
    lib.changes.push_back({1, ChangeType::Insert, {}, pic});
    // The delete comes before an update of the same row. The update finds its row only because the
    // server drops the delete, so the order tests that as well.
    lib.changes.push_back({2, ChangeType::Delete, builtIn, {}});
    Row renamedVar = builtIn;
    renamedVar[sc::libraryitems::caption] = "Mine";
    // Tries to turn a built-in variable, whose source is 1, into something else. The stored row
    // must still have the old caption and source 1.
    renamedVar[sc::libraryitems::source] = 2;
    lib.changes.push_back({3, ChangeType::Update, builtIn, renamedVar});

    Delta topics = DeltaOf(sc::Table::topics);
    // Leaves out the caption and the creation date, names a foreign project and sends an icon
    // index below the range. The server must fill in or correct each of them: "New topic", the
    // current project's id and -1 for -7.
    Row foreign = NewRow(sc::Table::topics);
    foreign[sc::topics::idtopics] = "FOREIGN";
    foreign[sc::topics::idparent] = ProjectTopicId;
    foreign[sc::topics::idproject] = "OTHERPROJECT";
    foreign[sc::topics::iconindex] = -7;
    topics.changes.push_back({4, ChangeType::Insert, {}, foreign});

    Delta keywords = DeltaOf(sc::Table::keywords);
    Row renamedRoot = root;
    renamedRoot[sc::keywords::caption] = "Renamed";
    keywords.changes.push_back({5, ChangeType::Update, root, renamedRoot});

    Delta meta = DeltaOf(sc::Table::mlrmeta);
    meta.changes.push_back({6, ChangeType::Delete, version, {}});

    Delta status = DeltaOf(sc::Table::status);
    Row st = NewRow(sc::Table::status);
    st[sc::status::idstatus] = "ST";
    // No project is set in this row, unlike the others, so the server has to add it and not merely
    // replace it.
    st[sc::status::caption] = "Review";
    status.changes.push_back({7, ChangeType::Insert, {}, st});

    // A table without rules: stored as sent.
    Delta builds = DeltaOf(sc::Table::builds);
    Row build = NewRow(sc::Table::builds);
    build[sc::builds::idbuilds] = "BUILD";
    build[sc::builds::idproject] = "OTHERPROJECT";
    builds.changes.push_back({8, ChangeType::Insert, {}, build});

    const auto answer = c.Update({lib, topics, keywords, meta, status, builds});
    ASSERT_EQ(answer.size(), 6u);
    // Changes that the server dropped, like the delete of the built-in variable, are reported as
    // resolved too. A client can't tell from the status that the row is still there.
    for (const Delta& d : answer)
        for (const auto& ch : d.changes)
            EXPECT_EQ(ch.status, ChangeStatus::Resolved) << d.tableName.toStdString() << ch.recId << ch.message.toStdString();
    // The answer carries the values the server set.
    const Row& topicAnswer = answer[1].changes[0].newValues;
    EXPECT_EQ(topicAnswer[sc::topics::idproject].toString(), id);
    EXPECT_EQ(topicAnswer[sc::topics::caption].toString(), "New topic");
    EXPECT_TRUE(topicAnswer[sc::topics::datecreated].toDateTime().isValid());
    EXPECT_EQ(answer[0].changes[0].newValues[sc::libraryitems::extension].toString(), "jpg");
    // Ends the exclusive hold, so that the shell can read the results.
    c.project.CloseProject();

    struct Check {
        const char* what;
        QString sql;
        QString expected;
    };
    // The columns of one query are joined by "|". For the foreign topic the expected text reads:
    // project id, caption, kind 0, icon index -1 for the -7 sent, and 1 for "has a creation date".
    const Check checks[] = {
        {".JPG stored as jpg, with the session's project", "SELECT extension, idproject FROM libraryitems WHERE idlibraryitems = 'PIC'", "jpg|" + id},
        {"a built-in variable is never deleted, keeps its caption and source 1",
         QStringLiteral("SELECT caption, source FROM libraryitems WHERE idlibraryitems = '%1'").arg(builtInId),
         QString::fromLatin1(server::BuiltInVariables[0].caption) + "|1"},
        {"another project's topic gets the session's id and the defaults",
         "SELECT idproject, caption, kind, iconindex, datecreated IS NOT NULL FROM topics WHERE idtopics = 'FOREIGN'",
         id + "|New topic|0|-1|1"},
        {"the keyword root keeps its caption", QStringLiteral("SELECT caption FROM keywords WHERE idkeywords = '%1'").arg(ProjectKeywordId),
         "Project keywords"},
        {"MlrVersion is never deleted", "SELECT count(*) FROM mlrmeta WHERE key = 'MlrVersion'", "1"},
        {"a status without project gets the session's", "SELECT idproject FROM status WHERE idstatus = 'ST'", id},
        {"tables without rules are stored as sent", "SELECT idproject FROM builds WHERE idbuilds = 'BUILD'", "OTHERPROJECT"},
    };
    for (const Check& k : checks)
        EXPECT_EQ(Sql(path, k.sql), k.expected) << k.what;
}

// A client that sends only the columns it changes: the others stay as stored.
TEST_F(ProjectServiceTest, ADeltaOfSomeColumnsChangesOnlyThoseAndRefusesAWrongType)
{
    Connection c;
    QString id;
    const QString path = MakeProject(c, QStringLiteral("p.mlr"), &id);
    ASSERT_EQ(c.project.OpenProject(path, false), id);
    // Values that differ from the defaults in many columns, so that an update that reset a column
    // it wasn't sent would show.
    Row full = NewRow(sc::Table::topics);
    full[sc::topics::idtopics] = "T1";
    full[sc::topics::idparent] = ProjectTopicId;
    full[sc::topics::order] = 7;
    full[sc::topics::kind] = 1;
    full[sc::topics::caption] = "Before";
    full[sc::topics::helpid] = "before_help";
    full[sc::topics::helpcontext] = 42;
    full[sc::topics::iconindex] = 3;
    full[sc::topics::datemodified] = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10));
    Delta insert = DeltaOf(sc::Table::topics);
    insert.changes.push_back({1, ChangeType::Insert, {}, full});
    ASSERT_EQ(c.Update({insert})[0].changes[0].status, ChangeStatus::Resolved);
    c.project.CloseProject();
    const QString row = QStringLiteral("SELECT * FROM topics WHERE idtopics = 'T1'");
    const QStringList before = Sql(path, row).split(QLatin1Char('|'));
    // The stored row is split by position and compared by the client's column numbers, so both
    // must have the same number of columns. It also works only as long as no value contains a "|".
    ASSERT_EQ(before.size(), static_cast<qsizetype>(sc::ClientFields(sc::Table::topics).size()));

    // Builds a delta that declares just the given columns of topics. The rows added to it hold
    // their values in the same order and nothing else: for idtopics and caption that is {"T1",
    // "Before"}.
    auto partial = [](std::initializer_list<int> columns) {
        Delta d{QStringLiteral("topics"), {}, {}};
        for (int i : columns)
            d.fields.push_back(sc::ClientFields(sc::Table::topics)[static_cast<size_t>(i)]);
        return d;
    };
    ASSERT_EQ(c.project.OpenProject(path, false), id);
    Delta rename = partial({sc::topics::idtopics, sc::topics::caption});
    rename.changes.push_back({2, ChangeType::Update, {"T1", "Before"}, {"T1", "After"}});
    const auto answer = c.Update({rename});
    ASSERT_EQ(answer[0].changes[0].status, ChangeStatus::Resolved) << answer[0].changes[0].message.toStdString();
    // The answer keeps to the two columns sent. The new modification date, which the server sets
    // on its own, isn't part of it.
    EXPECT_EQ(answer[0].changes[0].newValues, (Row{"T1", "After"}));
    c.project.CloseProject();
    QStringList after = Sql(path, row).split(QLatin1Char('|'));
    ASSERT_EQ(after.size(), before.size());
    // The caption changed, and datemodified by the server's rule; nothing else.
    EXPECT_EQ(after[sc::topics::caption], "After");
    EXPECT_NE(after[sc::topics::datemodified], before[sc::topics::datemodified]);
    for (int i = 0; i < after.size(); ++i)
        if (i != sc::topics::caption && i != sc::topics::datemodified)
            EXPECT_EQ(after[i], before[i]) << sc::ClientFields(sc::Table::topics)[static_cast<size_t>(i)].name.toStdString();

    // The rules judge the stored row: a caption the change lacks is not "missing".
    ASSERT_EQ(c.project.OpenProject(path, false), id);
    // The caption isn't in this delta. A rule that looked only at the change would find it empty
    // and write "New topic" over "After".
    Delta icon = partial({sc::topics::idtopics, sc::topics::iconindex});
    icon.changes.push_back({3, ChangeType::Update, {"T1", 3}, {"T1", 5}});
    // An insert of some columns: the others get the columns' defaults (and the rules' values).
    Delta add = partial({sc::topics::idtopics, sc::topics::idparent});
    add.changes.push_back({4, ChangeType::Insert, {}, {"T2", ProjectTopicId}});
    for (const Delta& d : c.Update({icon, add}))
        EXPECT_EQ(d.changes[0].status, ChangeStatus::Resolved) << d.changes[0].message.toStdString();

    // A column declared with another type than the table's is refused, and nothing written.
    Delta wrongType = partial({sc::topics::idtopics, sc::topics::caption});
    // Only the declaration is wrong. The values sent are numbers and fit it, so the refusal must
    // come from comparing it with the table's own column type.
    wrongType.fields[1].type = data::FieldType::Integer;
    wrongType.changes.push_back({5, ChangeType::Update, {"T1", 1}, {"T1", 2}});
    const auto refused = c.Update({wrongType});
    // The refusal is the status of the change, not an exception, so a client has to look at the
    // answer.
    EXPECT_EQ(refused[0].changes[0].status, ChangeStatus::Failed);
    EXPECT_EQ(refused[0].changes[0].message, "The column \"caption\" of table \"topics\" is String, not Integer");
    c.project.CloseProject();
    // The caption is still "After" from the first partial update, the icon index is 5 from the
    // second, and order and helpid are those of the first insert.
    EXPECT_EQ(Sql(path, "SELECT caption, iconindex, `order`, helpid FROM topics WHERE idtopics = 'T1'"), "After|5|7|before_help");
    EXPECT_EQ(Sql(path, "SELECT caption, kind, iconindex, visibility, headerkind, datecreated IS NOT NULL, idproject "
                        "FROM topics WHERE idtopics = 'T2'"),
              "New topic|0|-1|0|0|1|" + id);
    EXPECT_EQ(Integrity(path), "ok");
}

TEST_F(ProjectServiceTest, ADeltaWithOneFailingChangeWritesNothing)
{
    Connection c;
    QString id;
    const QString path = MakeProject(c, QStringLiteral("p.mlr"), &id);
    // The state that every failed update must leave behind, down to the last row.
    const QString before = Sql(path, ".dump");
    auto topic = [](const QString& tid, const QString& caption) {
        Row r = NewRow(sc::Table::topics);
        r[sc::topics::idtopics] = tid;
        r[sc::topics::idparent] = ProjectTopicId;
        r[sc::topics::caption] = caption;
        return r;
    };
    // Three ways for a change to fail: a key that exists already, an update of a row that isn't
    // there and a delete of such a row.
    const mlr::data::Change failing[] = {
        {9, ChangeType::Insert, {}, topic(ProjectTopicId, "duplicate key")},
        {9, ChangeType::Update, topic("NOSUCH", "a"), topic("NOSUCH", "b")},
        {9, ChangeType::Delete, topic("NOSUCH", "a"), {}},
    };
    ASSERT_EQ(c.project.OpenProject(path, false), id);
    for (const auto& bad : failing) {
        Delta topics = DeltaOf(sc::Table::topics);
        topics.changes.push_back({1, ChangeType::Insert, {}, topic("GOOD", "fine")});
        // The bad change follows a good one in its own table and a good delta for another table.
        // Work is therefore already done when it fails, and all of it has to be undone.
        topics.changes.push_back(bad);
        Delta keywords = DeltaOf(sc::Table::keywords);
        Row k = NewRow(sc::Table::keywords);
        k[sc::keywords::idkeywords] = "KW";
        k[sc::keywords::caption] = "word";
        keywords.changes.push_back({2, ChangeType::Insert, {}, k});
        const auto answer = c.Update({keywords, topics});
        // Changes that were undone or never reached stay pending, and only the culprit is marked
        // as failed. "GOOD" and "KW" can be inserted again in the next round only because nothing
        // remained of this one.
        EXPECT_EQ(answer[0].changes[0].status, ChangeStatus::Pending);
        EXPECT_EQ(answer[1].changes[0].status, ChangeStatus::Pending);
        EXPECT_EQ(answer[1].changes[1].status, ChangeStatus::Failed);
        EXPECT_FALSE(answer[1].changes[1].message.isEmpty());
    }
    // A damaged delta list is refused as a whole.
    EXPECT_THROW(c.project.UpdateData(QByteArray("MLDS\x01\xff\xff\xff\xff", 9)), mlr::Exception);
    c.project.CloseProject();
    // Compared after closing, so that it covers the three failed updates and the unreadable list
    // together.
    EXPECT_EQ(Sql(path, ".dump"), before);
    EXPECT_EQ(Integrity(path), "ok");

    // The connection was left without a pending transaction: the next save is written.
    ASSERT_EQ(c.project.OpenProject(path, false), id);
    Delta topics = DeltaOf(sc::Table::topics);
    topics.changes.push_back({1, ChangeType::Insert, {}, topic("GOOD", "fine")});
    EXPECT_EQ(c.Update({topics})[0].changes[0].status, ChangeStatus::Resolved);
    c.project.CloseProject();
    EXPECT_EQ(Sql(path, "SELECT caption FROM topics WHERE idtopics = 'GOOD'"), "fine");
}

TEST_F(ProjectServiceTest, ContentsRoundTripChecksumsMatchMd5sumAndEqualContentsAreFound)
{
    Connection c;
    QString id;
    const QString path = MakeProject(c, QStringLiteral("p.mlr"), &id);
    QByteArray picture;
    // 7919 is odd, so any 256 bytes in a row hold each byte value once (0, 239, 222 and so on).
    // Zero bytes and quotes are among them, and a content handled as text would come back damaged.
    for (int i = 0; i < 30000; ++i)
        picture.append(static_cast<char>((i * 7919) % 256));
    // The same length as the picture and different only in the last byte, so comparing sizes or
    // the beginnings would wrongly call them equal.
    const QByteArray other = picture.left(picture.size() - 1) + "X";
    ASSERT_EQ(c.project.OpenProject(path, false), id);
    EXPECT_TRUE(c.project.SetLibraryItemContent("A", picture));
    EXPECT_TRUE(c.project.SetLibraryItemContent("B", picture));
    EXPECT_TRUE(c.project.SetLibraryItemContent("C", other));
    EXPECT_TRUE(c.project.SetLibraryItemContent("D", picture));
    EXPECT_TRUE(c.project.SetLibraryItemContent("E", QByteArray("first")));
    // A second write for the same id replaces the content; it neither fails nor adds a row that
    // could be read instead.
    EXPECT_TRUE(c.project.SetLibraryItemContent("E", QByteArray("replaced")));
    // The length is given because the bytes begin with a zero, at which a plain literal would end.
    EXPECT_TRUE(c.project.SetTopicContent(ProjectTopicId, QByteArray("\0topic\xff", 7)));
    EXPECT_EQ(c.project.GetTopicContent(ProjectTopicId), QByteArray("\0topic\xff", 7));
    // An unknown id gives an empty result, not an exception.
    EXPECT_TRUE(c.project.GetTopicContent("NOSUCH").isEmpty());
    EXPECT_EQ(c.project.GetLibraryItemContent("A"), picture);
    EXPECT_EQ(c.project.GetLibraryItemContent("E"), "replaced");
    EXPECT_TRUE(c.project.GetLibraryItemContent("NOSUCH").isEmpty());
    EXPECT_TRUE(c.project.GetLibraryItemContentChecksum("NOSUCH").isEmpty());
    // Taken from the library now and compared later, as the shell can read the content only once
    // the project is closed.
    const QString checksumA = c.project.GetLibraryItemContentChecksum("A");
    c.project.CloseProject();

    // Rows the shell adds: a content stored as text, and another project's equal content.
    const QString hex = QString::fromLatin1(picture.toHex());
    // T and U hold the same bytes, one as text and one as a blob, and F has the picture's bytes in
    // another project. The hexadecimal form is what SQLite's X'...' notation asks for.
    Sql(path, QStringLiteral("INSERT INTO libraryitemscontent VALUES ('T', CAST('texté' AS TEXT), '%1', NULL);"
                             "INSERT INTO libraryitemscontent VALUES ('U', X'%2', '%1', NULL);"
                             "INSERT INTO libraryitemscontent VALUES ('F', X'%3', 'OTHERPROJECT', NULL);")
                  .arg(id, QString::fromLatin1(QByteArray("texté").toHex()), hex));
    const QString blobFile = dir.filePath("a.bin");
    // writefile is a function of the sqlite3 shell. It puts the raw bytes into a file, so md5sum
    // computes the checksum without the library's help.
    Sql(path, QStringLiteral("SELECT writefile('%1', content) FROM libraryitemscontent WHERE idlibraryitems = 'A'").arg(blobFile));
    const auto md5 = mlrtest::RunProgram("md5sum", {blobFile});
    // md5sum prints the 32 digits first and then the file's name, which is cut off.
    EXPECT_EQ(QString::fromLatin1(md5.out.left(32)), checksumA);
    // Makes sure that T really is stored as text. As a blob it would pass the checks below without
    // testing anything new.
    EXPECT_EQ(Sql(path, "SELECT typeof(content) FROM libraryitemscontent WHERE idlibraryitems = 'T'"), "text");

    ASSERT_EQ(c.project.OpenProject(path, false), id);
    EXPECT_EQ(c.project.GetLibraryItemContent("T"), QByteArray("texté"));
    EXPECT_EQ(c.project.GetLibraryItemContentChecksum("T"), QString::fromLatin1(QCryptographicHash::hash("texté", QCryptographicHash::Md5).toHex()));
    // Text and blob are compared by their bytes, so T finds U. The item asked about isn't in its
    // own answer.
    EXPECT_EQ(c.project.GetLibraryItemsWithSameContent("T", {}), QStringList{"U"});
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    // Not A itself, not C with its different last byte, and not F, which belongs to another
    // project. Sorting keeps the check independent of the order of the answer.
    EXPECT_EQ(sorted(c.project.GetLibraryItemsWithSameContent("A", {})), (QStringList{"B", "D"}));
    // The ids to leave out are plain values. The one with the quote must not change the query, and
    // "D" in quotation marks is a different id from D, so only B is left out.
    EXPECT_EQ(c.project.GetLibraryItemsWithSameContent("A", {"B", "x') OR 1=1 --", "\"D\""}), QStringList{"D"});
    EXPECT_TRUE(c.project.GetLibraryItemsWithSameContent("A", {"B", "D"}).isEmpty());
    EXPECT_TRUE(c.project.GetLibraryItemsWithSameContent("NOSUCH", {}).isEmpty());
    EXPECT_TRUE(c.project.GetLibraryItemsWithSameContent("C", {}).isEmpty());
    EXPECT_TRUE(c.project.DeleteLibraryItemContent("B"));
    EXPECT_TRUE(c.project.GetLibraryItemContent("B").isEmpty());
    EXPECT_EQ(c.project.GetLibraryItemsWithSameContent("A", {}), QStringList{"D"});
    c.project.CloseProject();
    // The row itself is gone. An emptied one would also have read as empty through the library.
    EXPECT_EQ(Sql(path, "SELECT count(*) FROM libraryitemscontent WHERE idlibraryitems = 'B'"), "0");
}

TEST_F(ProjectServiceTest, CopyMoveDeleteAndVacuumLeaveSoundFilesAndNeverTouchAHeldOne)
{
    Connection c;
    QString id;
    const QString a = MakeProject(c, QStringLiteral("a.mlr"), &id);
    ASSERT_EQ(c.project.OpenProject(a, false), id);
    // Writes 3 MB and replaces it with five bytes. SQLite keeps the freed pages in the file, which
    // gives the vacuum something to remove.
    ASSERT_TRUE(c.project.SetTopicContent(ProjectTopicId, QByteArray(3 << 20, 'x')));
    ASSERT_TRUE(c.project.SetTopicContent(ProjectTopicId, "small"));
    const qint64 bloated = QFileInfo(a).size();
    EXPECT_TRUE(c.project.VacuumProject());
    EXPECT_LT(QFileInfo(a).size(), bloated / 4);

    // Copy and open the copy.
    const QString b = Path("b.mlr");
    // With true the session moves to the copy: b is locked, and the lock on a is given up.
    EXPECT_TRUE(c.project.CopyProject(b, true));
    EXPECT_TRUE(LockHeld(LockFileOf(b)));
    EXPECT_FALSE(QFileInfo::exists(LockFileOf(a)));
    EXPECT_EQ(c.project.GetTopicContent(ProjectTopicId), "small");
    c.project.CloseProject();
    EXPECT_EQ(Sql(a, ".dump"), Sql(b, ".dump"));
    EXPECT_EQ(Integrity(a), "ok") << "after the vacuum";
    EXPECT_EQ(Integrity(b), "ok");

    // Copy over an existing file, staying on the original.
    ASSERT_EQ(c.project.OpenProject(a, false), id);
    ASSERT_TRUE(c.project.SetTopicContent(ProjectTopicId, "changed"));
    // With false the session stays on a, and b, though it exists, is replaced. Since nobody holds
    // b afterwards, the shell can read it while a is still open.
    EXPECT_TRUE(c.project.CopyProject(b, false));
    EXPECT_TRUE(LockHeld(LockFileOf(a)));
    EXPECT_FALSE(QFileInfo::exists(LockFileOf(b)));
    EXPECT_EQ(Sql(b, "SELECT content FROM topicscontent"), "changed");

    // Refused targets: the project itself under other names, and a file someone holds.
    ASSERT_TRUE(QFile::link(a, Path("link.mlr")));
    const QString held = Path("held.mlr");
    ASSERT_TRUE(WriteBytes(held, "someone else's file"));
    {
        OutsideLock other(LockFileOf(held));
        struct Refusal {
            QString target;
            QString reason;
        };
        for (const Refusal& r : {Refusal{dir.path() + "/./a.mlr", "A project can't be copied onto itself"},
                                 Refusal{Path("link.mlr"), "A project can't be copied onto itself"}, Refusal{held, kLocked}}) {
            // All of these ask to open the copy. The refusal has to come before the session gives
            // up its project, or the user would be left with neither.
            try {
                c.project.CopyProject(r.target, true);
                ADD_FAILURE() << r.target.toStdString();
            } catch (const mlr::Exception& e) {
                EXPECT_EQ(e.Message(),
                          "An error occurred while trying to copy the project file: \"" + r.reason + " - Exception\"");
            }
            EXPECT_TRUE(c.HasProject()) << "a refused copy closed the project";
        }
        EXPECT_EQ(mlrtest::ReadFile(held), "someone else's file");
        // Neither delete nor move touch it.
        EXPECT_THROW(c.project.DeleteProject(held), mlr::Exception);
        EXPECT_EQ(mlrtest::ReadFile(held), "someone else's file");
        // The move works on the session's project, so a is opened again whatever the refused
        // delete left behind.
        ASSERT_EQ(c.project.OpenProject(a, false), id);
        EXPECT_THROW(c.project.MoveProject(held), mlr::Exception);
        EXPECT_EQ(mlrtest::ReadFile(held), "someone else's file");
        // A refused move keeps the source. It may go only once the copy is in place.
        EXPECT_TRUE(QFileInfo::exists(a));
        EXPECT_TRUE(LockHeld(LockFileOf(held)));
    }

    // A copy that fails: the project is reopened.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.mlr"));
    ASSERT_EQ(c.project.OpenProject(a, false), id);
    EXPECT_THROW(c.project.CopyProject(Path("folder.mlr"), true), mlr::Exception);
    EXPECT_TRUE(c.HasProject());
    EXPECT_EQ(c.project.GetTopicContent(ProjectTopicId), "changed");
    // The lock for the target must go with the failed attempt, or it would look as if someone had
    // a project open there.
    EXPECT_FALSE(QFileInfo::exists(Path("folder.lck")));

    // Move: the old file goes, the new one is sound, the session has no project.
    const QString m = Path("moved.mlr");
    // The session has a open here, reopened after the failed copy, and its content "changed" must
    // arrive in the new file.
    EXPECT_TRUE(c.project.MoveProject(m));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(LockFileOf(a)));
    EXPECT_FALSE(QFileInfo::exists(LockFileOf(m)));
    EXPECT_FALSE(c.HasProject());
    EXPECT_EQ(Integrity(m), "ok");
    EXPECT_EQ(Sql(m, "SELECT content FROM topicscontent"), "changed");

    // Delete: a named file, then the session's own.
    EXPECT_TRUE(c.project.DeleteProject(b));
    EXPECT_FALSE(QFileInfo::exists(b));
    ASSERT_EQ(c.project.OpenProject(m, false), id);
    // An empty name means the session's own project. It is closed, and its lock file goes with it.
    EXPECT_TRUE(c.project.DeleteProject(QString()));
    EXPECT_FALSE(QFileInfo::exists(m));
    EXPECT_FALSE(QFileInfo::exists(LockFileOf(m)));
    EXPECT_FALSE(c.HasProject());
    try {
        c.project.DeleteProject(m);
        ADD_FAILURE() << "a missing file was deleted";
    } catch (const mlr::Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("An error occurred while trying to delete the project file: \"")) << e.Message().toStdString();
    }
}

TEST_F(ProjectServiceTest, NewProjectCreatesInOneGoAndRefusesAnExistingFile)
{
    Connection c;
    // Without a name: a file named by a fresh id in the library's session folder.
    const QString id = c.project.NewProject(QString());
    EXPECT_EQ(id.size(), 32);
    // Asked while the project is open, since NewProject returns only the id and a closed file has
    // no descriptor to find. Exactly one file is expected, so the library must hold no other
    // project at this moment.
    const QStringList files = OpenProjectFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression("/[0-9A-F]{32}/session/[0-9A-F]{32}\\.mlr$").match(files[0]).hasMatch()) << files[0].toStdString();
    c.project.CloseProject();
    const QString path = files[0];
    EXPECT_EQ(Integrity(path), "ok");
    EXPECT_EQ(Sql(path, "SELECT idproject FROM projects"), id);
    EXPECT_EQ(Sql(path, "SELECT value FROM mlrmeta WHERE key = 'SchemaVersion'"), "5000");

    // An existing file: refused, untouched, and the open project stays open.
    ASSERT_EQ(c.project.OpenProject(path, false), id);
    const QString existing = Path("existing.mlr");
    ASSERT_TRUE(WriteBytes(existing, "keep me"));
    try {
        c.project.NewProject(existing);
        ADD_FAILURE() << "created over an existing file";
    } catch (const mlr::Exception& e) {
        EXPECT_EQ(e.ClassName(), "Exception");
        EXPECT_EQ(e.Message(), "An error occurred while trying to create a new project: \"The specified file already exists - Exception\"");
    }
    EXPECT_EQ(mlrtest::ReadFile(existing), "keep me");
    // An existing target is noticed before the open project is given up. The missing folder below
    // is found only after that, so there the session ends without a project.
    EXPECT_TRUE(c.HasProject());
    // A folder that can't hold the file: nothing is left behind.
    EXPECT_THROW(c.project.NewProject(Path("no/such/folder/p.mlr")), mlr::Exception);
    EXPECT_FALSE(c.HasProject());
    // Neither a lock file nor any part of the missing folders was created.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"existing.mlr"});
}

TEST_F(ProjectServiceTest, MigrateDirectoryReportsEveryProjectFileAndClosesThem)
{
    Connection c;
    const QString folder = Path("projects");
    // A folder with the ending of a project; it must not appear in the report. The call also
    // creates the folder above it.
    ASSERT_TRUE(QDir().mkpath(folder + "/sub.mlr"));
    const QString good = MakeProject(c, "projects/good.mlr");
    const QString old = MakeProject(c, "projects/old.mlr");
    Sql(old, "UPDATE mlrmeta SET value = '4000' WHERE key = 'SchemaVersion'");
    // A version-4 file with the marker that makes it migratable.
    const QString v4 = folder + "/v4.mlr";
    // The shell creates the file along with its tables. The topic's content lies in the topics
    // table here, while the library reads contents from a table of their own, so the migration has
    // to move it.
    Sql(v4, QStringLiteral(
                "CREATE TABLE mlrmeta (`key` NVARCHAR(255) NOT NULL, `value` NTEXT NULL);"
                "CREATE TABLE projects (`idproject` NVARCHAR(32) NOT NULL, `author` NVARCHAR(255), `summary` NVARCHAR(255),"
                " `copyright` NVARCHAR(255), `comment` NTEXT, `version` NVARCHAR(20), `language` INT, `charset` INT,"
                " `iddefaulttopic` NVARCHAR(32), `datecreated` DATETIME, `datemodified` DATETIME, `title` NVARCHAR(255));"
                "CREATE TABLE projectsmeta (`key` NVARCHAR(255) NOT NULL, `value` NTEXT, `idproject` NVARCHAR(32));"
                "CREATE TABLE keywords (`idkeywords` NVARCHAR(32) NOT NULL, `idparent` NVARCHAR(32), `caption` NVARCHAR(255), `idproject` NVARCHAR(32));"
                "CREATE TABLE keywordsmeta (`key` NVARCHAR(255), `value` NTEXT, `idkeywords` NVARCHAR(32), `idproject` NVARCHAR(32));"
                "CREATE TABLE libraryitems (`idlibraryitems` NVARCHAR(32) NOT NULL, `idparent` NVARCHAR(32), `caption` NVARCHAR(45),"
                " `extension` NVARCHAR(16), `urllink` NVARCHAR(512), `urlfile` NVARCHAR(512), `kind` TINYINT, `source` TINYINT, `idproject` NVARCHAR(32));"
                "CREATE TABLE libraryitemsmeta (`key` NVARCHAR(255), `value` NTEXT, `idlibraryitem` NVARCHAR(32), `idproject` NVARCHAR(32));"
                "CREATE TABLE libraryitemscontent (`idlibraryitems` NVARCHAR(32) NOT NULL, `content` BLOB, `idproject` NVARCHAR(32));"
                "CREATE TABLE status (`idstatus` NVARCHAR(32) NOT NULL, `caption` NVARCHAR(255), `color` INT, `idproject` NVARCHAR(32));"
                "CREATE TABLE topics (`idtopics` NVARCHAR(32) NOT NULL, `idparent` NVARCHAR(32), `order` INT, `kind` TINYINT,"
                " `caption` NVARCHAR(255), `urllink` NVARCHAR(1024), `urlfile` NVARCHAR(1024), `headertext` NTEXT, `headerkind` TINYINT,"
                " `footertext` NTEXT, `footerkind` TINYINT, `helpid` NVARCHAR(32), `helpcontext` INT, `isvisible` TINYINT,"
                " `iconindex` INT, `datecreated` DATETIME, `datemodified` DATETIME, `idstatus` NVARCHAR(32), `idproject` NVARCHAR(32), `content` BLOB);"
                "CREATE TABLE topicsmeta (`key` NVARCHAR(255), `value` NTEXT, `idtopic` NVARCHAR(32), `idproject` NVARCHAR(32));"
                "CREATE TABLE topics_keywords (`idtopic` NVARCHAR(32), `idkeyword` NVARCHAR(32), `idproject` NVARCHAR(32));"
                "INSERT INTO mlrmeta VALUES ('SchemaVersion', '4');"
                "INSERT INTO projects (idproject) VALUES ('V4PROJECT');"
                "INSERT INTO projectsmeta VALUES ('MlrMig_LH42', '1', 'V4PROJECT');"
                "INSERT INTO topics (idtopics, idparent, caption, isvisible, idproject, content) "
                " VALUES ('%1', 'B83B441ACA1447F09375D76FE462A435', 'Old help', 0, 'V4PROJECT', X'CAFE');")
                .arg(ProjectTopicId));
    ASSERT_TRUE(WriteBytes(folder + "/bad.mlr", "not a project"));
    ASSERT_TRUE(WriteBytes(folder + "/notes.txt", "ignored"));
    // The ending is compared with case, so this file isn't reported, although it couldn't be
    // opened either.
    ASSERT_TRUE(WriteBytes(folder + "/UPPER.MLR", "ignored too"));
    const QString other = MakeProject(c, "other.mlr");
    // An unrelated project is open when the migration starts. It must not get in the way, and its
    // lock file must be gone at the end.
    ASSERT_FALSE(c.project.OpenProject(other, false).isEmpty());

    const QStringList lines = c.project.MigrateDirectory(folder);
    // One line for each file, ordered by name. A file that can't be migrated puts its error in its
    // line and doesn't stop the others, and one that is already up to date counts as "OK".
    EXPECT_EQ(lines, (QStringList{
                         "bad.mlr: \"This project is not a valid Manulore project. Please make sure you choose a valid Manulore project.\"",
                         "good.mlr: \"OK\"",
                         "old.mlr: \"This project is too old to be opened with this version of Manulore. Please open it and save it "
                         "using Manulore version 4.9 to convert it first.\"",
                         "v4.mlr: \"OK\"",
                     }));
    EXPECT_EQ(Sql(v4, "SELECT value FROM mlrmeta WHERE key = 'SchemaVersion'"), "5000");
    EXPECT_EQ(Sql(v4, "SELECT caption FROM topics"), "Old help");
    EXPECT_EQ(Integrity(v4), "ok");
    // A migrated file opens without migration; the session's one is migrated on opening.
    EXPECT_EQ(c.project.OpenProject(v4, false), "V4PROJECT");
    // The two bytes from the old topics row are now found where the library looks for contents.
    EXPECT_EQ(c.project.GetTopicContent(ProjectTopicId), QByteArray("\xCA\xFE"));
    c.project.CloseProject();
    EXPECT_FALSE(c.HasProject());
    for (const QString& p : {good, old, other})
        EXPECT_FALSE(QFileInfo::exists(LockFileOf(p))) << p.toStdString();
    // A folder that doesn't exist gives an empty report and no exception.
    EXPECT_TRUE(c.project.MigrateDirectory(Path("nowhere")).isEmpty());
}

TEST_F(ProjectServiceTest, TwoSessionsOfOneLibraryShareAnOpenProject)
{
    Connection c;
    QString id;
    const QString path = MakeProject(c, QStringLiteral("p.mlr"), &id);
    // A second client on the same channel talks to the same loaded library but logs in for itself,
    // so it has a session of its own.
    Client second(c.channel, LibraryName, &ContractExceptions());
    const LocalCredentials& creds = Credentials();
    UserInfo info;
    ASSERT_TRUE(Tu_Svr_SvcLogin_Proxy(second).Login(creds.userName, creds.password, info));
    Tu_Svr_SvcMlr5_Proxy project2(second);
    ASSERT_EQ(c.project.OpenProject(path, false), id);
    // The project is already locked by this library for the first session. The lock is meant for
    // other programs, so this open must succeed.
    ASSERT_EQ(project2.OpenProject(path, false), id);
    ASSERT_TRUE(project2.SetTopicContent(ProjectTopicId, "from the second"));
    // The first session reads what the second wrote without reopening, so neither works on a stale
    // state.
    EXPECT_EQ(c.project.GetTopicContent(ProjectTopicId), "from the second");
    // A failed open of the second session leaves the first one's project alone.
    EXPECT_THROW(project2.OpenProject(Path("missing.mlr"), false), EMlrProjectFileDoesntExistException);
    EXPECT_TRUE(LockHeld(LockFileOf(path)));
    EXPECT_EQ(c.project.GetTopicContent(ProjectTopicId), "from the second");
}

} // namespace
