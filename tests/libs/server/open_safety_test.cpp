// The project service's openings that must never destroy or loosen anything: a second path
// to an open file, lock files that can't be made, read-only sessions, junk and damage.
#include "libs/data/contract/MlrLocalCredentials.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/server/TServerDataModule.h"
#include "tests/libs/server/ServerModuleSupport.h"
#include "tests/libs/server/ServerTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mlr;
using namespace mlr::contract;

namespace {

using mlrtest::MessageOf;
using mlrtest::ModuleChannel;

using Client = mlrtest::ModuleClient;
using Server = mlrtest::ModuleServer;

QByteArray Md5(const QString& path)
{
    return QCryptographicHash::hash(mlrtest::ReadFile(path), QCryptographicHash::Md5).toHex();
}

class OpenSafetyService : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", dir.path().toUtf8());
    }
    void TearDown() override { qputenv("TMPDIR", tmpdir); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    // A new project, closed again.
    QString NewProject(Client& c, const QString& name)
    {
        const QString path = Path(name);
        EXPECT_EQ(c.project.NewProject(path).size(), 32);
        c.project.CloseProject();
        return path;
    }
    QTemporaryDir dir;
    QByteArray tmpdir;
};

} // namespace

TEST_F(OpenSafetyService, AHardLinkToAnOpenProjectIsRefusedAndTheFirstKeepsItsLocks)
{
    Server server(Path("settings.ini"));
    Client a(server.module, server.creds), b(server.module, server.creds);
    ASSERT_TRUE(a.loggedIn && b.loggedIn);
    const QString p = NewProject(a, "p.mlr");
    const QString q = Path("q.mlr");
    ASSERT_EQ(::link(QFile::encodeName(p).constData(), QFile::encodeName(q).constData()), 0);
    const QString id = a.project.OpenProject(p, false);
    ASSERT_EQ(id.size(), 32);

    EXPECT_THROW(b.project.OpenProject(q, false), EMlrProjectIsLockedException);
    EXPECT_FALSE(QFile::exists(Path("q.lck")));
    // The refused attempt closed no descriptor of the file: SQLite's exclusive lock of the
    // first session still keeps every other writer out, and the first session works.
    const auto outside = mlrtest::Sqlite3(p, "UPDATE projects SET author = 'intruder'");
    EXPECT_NE(outside.exitCode, 0);
    EXPECT_TRUE(outside.err.contains("locked")) << outside.err.toStdString();
    EXPECT_EQ(a.project.SetTopicContent(QStringLiteral("923BBCA384CB4BD1B935C8C7AA8AB7CC"), "content"), true);
    // Deleting or copying onto it through the other path is refused as well.
    EXPECT_TRUE(MessageOf([&] { b.project.DeleteProject(q); }).contains("already opened")) << "delete";
    EXPECT_TRUE(QFile::exists(q));
    a.project.CloseProject();
    EXPECT_EQ(b.project.OpenProject(q, false), id);
    b.project.CloseProject();
    EXPECT_EQ(QDir(dir.path()).entryList({"*.lck"}, QDir::Files), QStringList());
}

TEST_F(OpenSafetyService, JunkVersionsAndDamageAreRefusedWithoutAChange)
{
    Server server(Path("settings.ini"));
    Client c(server.module, server.creds);
    ASSERT_TRUE(c.loggedIn);
    for (const char* value : {"'abc'", "NULL", "'-1'", "''", "'5000.5'", "' 5000'"}) {
        const QString path = NewProject(c, "junk.mlr");
        ASSERT_EQ(mlrtest::Sqlite3(path, QStringLiteral("UPDATE mlrmeta SET value = %1 WHERE key = 'SchemaVersion'").arg(value)).exitCode, 0);
        const QByteArray before = Md5(path);
        EXPECT_THROW(c.project.OpenProject(path, true), EMlrProjectFormatIsUnknownException) << value;
        EXPECT_EQ(Md5(path), before) << value;
        QFile::remove(path);
    }
    // A missing version row is still a version-4 file (too old without its marker).
    const QString v4 = NewProject(c, "v4.mlr");
    ASSERT_EQ(mlrtest::Sqlite3(v4, "DELETE FROM mlrmeta WHERE key = 'SchemaVersion'").exitCode, 0);
    EXPECT_THROW(c.project.OpenProject(v4, false), EMlrProjectIsTooOldException);

    // Damage found by the integrity check at open.
    const QString damaged = NewProject(c, "damaged.mlr");
    ASSERT_EQ(mlrtest::Sqlite3(damaged, "CREATE TABLE filler (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                        "FROM n WHERE i < 2000) INSERT INTO filler SELECT randomblob(200) FROM n;")
                  .exitCode,
              0);
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(f.size() / 2 / 4096 * 4096));
        ASSERT_EQ(f.write(QByteArray(4096, '\x5A')), 4096);
    }
    const QByteArray before = Md5(damaged);
    const QString message = MessageOf([&] { c.project.OpenProject(damaged, false); });
    EXPECT_TRUE(message.startsWith("The project file \"" + damaged + "\" is damaged (")) << message.toStdString();
    EXPECT_EQ(Md5(damaged), before);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.lck"}, QDir::Files), QStringList());
}

// Runs `body` in a child process as an unprivileged user when this one is root (the
// checks of rights mean nothing to root), else as this user; returns the child's problems.
static QString AsUnprivileged(const std::function<QString()>& body)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return QStringLiteral("no pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        QString problems;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            problems = QStringLiteral("can't drop root");
        else
            problems = body();
        const QByteArray bytes = problems.toUtf8();
        if (::write(pipeFds[1], bytes.constData(), static_cast<size_t>(bytes.size())) < 0)
            ::_exit(3);
        ::_exit(problems.isEmpty() ? 0 : 1);
    }
    ::close(pipeFds[1]);
    QByteArray out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<qsizetype>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        return QStringLiteral("the child ended abnormally");
    return QString::fromUtf8(out);
}

TEST_F(OpenSafetyService, AFolderThatRefusesTheLockFileGivesItsReasonOrAReadOnlySession)
{
    const QString settings = Path("settings.ini");
    {
        Server server(settings);
        Client c(server.module, server.creds);
        ASSERT_TRUE(c.loggedIn);
        ASSERT_TRUE(QDir(dir.path()).mkdir("closed"));
        ASSERT_EQ(c.project.NewProject(Path("closed/guide.mlr")).size(), 32);
        c.project.CloseProject();
    }
    ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), 0666), 0);
    const QString project = Path("closed/guide.mlr");
    ASSERT_EQ(::chmod(QFile::encodeName(project).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Path("closed")).constData(), 0555), 0);
    const QByteArray before = Md5(project);

    const QString problems = AsUnprivileged([&]() -> QString {
        QStringList p;
        Server server(settings);
        Client c(server.module, server.creds);
        if (!c.loggedIn)
            return QStringLiteral("no login");
        // Not allowed to fall back: the real cause.
        const QString refused = MessageOf([&] { c.project.OpenProject(project, false); });
        if (refused != "Can't create the lock file \"" + Path("closed/guide.lck") + "\": Permission denied")
            p << "refusal: " + refused;
        if (c.project.AllowReadOnlyOpen(true))
            p << "allowed before";
        const QString id = MessageOf([&] {
            if (c.project.OpenProject(project, false).size() != 32)
                throw mlr::Exception(QStringLiteral("no id"));
        });
        if (!id.isEmpty())
            p << "read-only open: " + id;
        if (!c.project.IsProjectReadOnly())
            p << "not marked read-only";
        // Reading works; every change is refused, cleanly.
        if (c.project.GetData({QStringLiteral("topics")}, {TableRequestInfo{}}).isEmpty())
            p << "no rows";
        const QString save = MessageOf([&] { c.project.SetTopicContent(QStringLiteral("923BBCA384CB4BD1B935C8C7AA8AB7CC"), "x"); });
        if (!save.contains("is open read-only") || !save.contains("can't be changed or saved"))
            p << "save: " + save;
        if (!MessageOf([&] { c.project.VacuumProject(); }).contains("is open read-only"))
            p << "vacuum";
        // The exclusive flock holds without a lock file: another process is kept out.
        {
            const auto probe = mlrtest::RunProgram(QStringLiteral("flock"), {"-n", "-E", "7", project, "true"});
            if (probe.exitCode != 7)
                p << QStringLiteral("flock probe %1").arg(probe.exitCode);
        }
        c.project.CloseProject();
        if (c.project.IsProjectReadOnly())
            p << "still read-only after closing";
        return p.join(QLatin1Char('\n'));
    });
    ::chmod(QFile::encodeName(Path("closed")).constData(), 0755);
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
    EXPECT_EQ(Md5(project), before);
    EXPECT_EQ(QDir(Path("closed")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"guide.mlr"});
}

// A project file the system won't let be written (here a read-only bind mount of the file,
// which binds root too) opens read-only whether the session allows a fallback or not, and
// says so, instead of refusing each save with SQLite's text.
TEST_F(OpenSafetyService, AFileTheSystemWontLetBeWrittenOpensReadOnly)
{
    const QString settings = Path("settings.ini");
    Server server(settings);
    Client c(server.module, server.creds);
    ASSERT_TRUE(c.loggedIn);
    const QString project = NewProject(c, "guide.mlr");
    const QByteArray before = Md5(project);
    const QByteArray native = QFile::encodeName(project);
    const auto bound = mlrtest::RunProgram(QStringLiteral("mount"), {"--bind", project, project});
    if (bound.exitCode != 0)
        GTEST_SKIP() << "no bind mount here: " << bound.err.toStdString();
    const auto unmount = qScopeGuard([&] { mlrtest::RunProgram(QStringLiteral("umount"), {project}); });
    const auto ro = mlrtest::RunProgram(QStringLiteral("mount"), {"-o", "remount,ro,bind", project});
    ASSERT_EQ(ro.exitCode, 0) << ro.err.toStdString();
    ASSERT_NE(::access(native.constData(), W_OK), 0);

    ASSERT_EQ(c.project.OpenProject(project, false).size(), 32);
    EXPECT_TRUE(c.project.IsProjectReadOnly());
    EXPECT_FALSE(c.project.GetData({QStringLiteral("topics")}, {TableRequestInfo{}}).isEmpty());
    const QString save = MessageOf([&] { c.project.SetTopicContent(QStringLiteral("923BBCA384CB4BD1B935C8C7AA8AB7CC"), "x"); });
    EXPECT_TRUE(save.contains("is open read-only (the system doesn't let its file be written)")) << save.toStdString();
    c.project.CloseProject();
    EXPECT_FALSE(c.project.IsProjectReadOnly());
    EXPECT_EQ(Md5(project), before);
}

// Contents of several topics go in one transaction: all are stored, or, when one of them is
// refused, none (the client then keeps them all for the next save).
TEST_F(OpenSafetyService, SeveralTopicContentsAreStoredAllOrNone)
{
    Server server(Path("settings.ini"));
    Client c(server.module, server.creds);
    ASSERT_TRUE(c.loggedIn);
    const QString path = NewProject(c, "contents.mlr");
    // A refusal that only the third write meets, from SQLite itself.
    ASSERT_EQ(mlrtest::Sqlite3(path, "CREATE TRIGGER refuse BEFORE INSERT ON topicscontent WHEN NEW.idtopics = 'REFUSED' "
                                     "BEGIN SELECT RAISE(ABORT, 'refused here'); END")
                  .exitCode,
              0);
    ASSERT_EQ(c.project.OpenProject(path, false).size(), 32);
    ASSERT_TRUE(c.project.SetTopicContent("A", "old a"));
    EXPECT_TRUE(MessageOf([&] { c.project.SetTopicContents({"A", "B", "REFUSED"}, {"new a", "new b", "x"}); }).contains("refused here"));
    EXPECT_TRUE(MessageOf([&] { c.project.SetTopicContents({"A", "B"}, {"new a"}); }).contains("2 topic ids for 1 contents"));
    EXPECT_EQ(c.project.GetTopicContent("A"), "old a");
    EXPECT_EQ(c.project.GetTopicContent("B"), "");
    EXPECT_TRUE(c.project.SetTopicContents({"A", "B", "C"}, {"new a", "new b", ""}));
    c.project.CloseProject();
    EXPECT_EQ(mlrtest::Sqlite3Value(path, "SELECT group_concat(idtopics || '=' || CAST(content AS TEXT), ',') FROM "
                                          "(SELECT * FROM topicscontent ORDER BY idtopics)"),
              "A=new a,B=new b,C=");
}

// Contents of several topics come in one call, each as its own read gives it; an answer
// stops once it passes its size (the first content always in it), the rest asked again.
TEST_F(OpenSafetyService, SeveralTopicContentsAreReadAsOneByOneInAnswersOfBoundedSize)
{
    Server server(Path("settings.ini"));
    Client c(server.module, server.creds);
    ASSERT_TRUE(c.loggedIn);
    const QString path = NewProject(c, "reads.mlr");
    ASSERT_EQ(c.project.OpenProject(path, false).size(), 32);
    const qsizetype third = mlr::contract::Iu_Svr_SvcMlr5::kTopicContentsAnswerBytes / 3 + 1;
    const QByteArray big(third, 'b');
    ASSERT_TRUE(c.project.SetTopicContents({"A", "E", "B1", "B2", "B3"}, {"small a", "", big, big, big}));
    const QStringList ids{"A", "E", "NONE", "A", "B1", "B2", "B3", "NONE"};
    // Small contents all in one answer, each as the single read answers it.
    const std::vector<QByteArray> small = c.project.GetTopicContents({"A", "E", "NONE", "A"});
    ASSERT_EQ(small.size(), 4u);
    for (size_t i = 0; i < small.size(); ++i)
        EXPECT_EQ(small[i], c.project.GetTopicContent(ids[static_cast<qsizetype>(i)])) << i;
    // The third large content takes the answer past its size: it ends there.
    const std::vector<QByteArray> first = c.project.GetTopicContents(ids.mid(4));
    ASSERT_EQ(first.size(), 3u);
    EXPECT_TRUE(first[0] == big && first[1] == big && first[2] == big);
    EXPECT_EQ(c.project.GetTopicContents(ids.mid(7)), std::vector<QByteArray>{QByteArray("")});
    EXPECT_EQ(c.project.GetTopicContents({"B1"}).size(), 1u);
}

TEST_F(OpenSafetyService, AProjectFileShortenedUnderASessionFailsThatSessionAlone)
{
    // A sync client or a restored backup shortens the file while it is open: that session
    // gets an error, the other sessions and the process carry on.
    Server server(Path("settings.ini"));
    Client a(server.module, server.creds), b(server.module, server.creds);
    ASSERT_TRUE(a.loggedIn && b.loggedIn);
    const QString shortened = NewProject(a, "shortened.mlr"), other = NewProject(b, "other.mlr");
    const QByteArray big(4 << 20, 'x');
    for (auto [client, path] : {std::pair{&a, shortened}, std::pair{&b, other}}) {
        ASSERT_EQ(client->project.OpenProject(path, false).size(), 32);
        ASSERT_TRUE(client->project.SetTopicContents({"A", "B"}, {big, "kept"}));
        client->project.CloseProject();
        ASSERT_EQ(client->project.OpenProject(path, false).size(), 32);
    }
    ASSERT_GT(QFileInfo(shortened).size(), 4 << 20);
    ASSERT_EQ(::truncate(QFile::encodeName(shortened).constData(), 64 * 1024), 0);
    const QString failed = MessageOf([&] { a.project.GetTopicContent("A"); });
    EXPECT_FALSE(failed.isEmpty()) << "the shortened file's read is an error";
    EXPECT_EQ(b.project.GetTopicContent("B"), QByteArray("kept"));
    EXPECT_EQ(b.project.GetTopicContent("A"), big);
}
