/*
 * Runs the settings object against a real settings file in a temporary folder and checks the
 * result from outside. A test makes the object, changes it, and lets it save, by an explicit call
 * or by going out of scope; then a second object, a direct registry read or a Python script looks
 * at what reached the disk. The fixture steers all of this through process-wide environment
 * variables, which have to be set before the first settings object is made. The cases cover
 * defaults and value types, hand-edited files, writes by other processes, recent lists and their
 * copy on the desktop, and a store that can't be written.
 */
#include "libs/core/TMlrCliOptionsSettings.h"
#include "libs/core/MlrRecentDocuments.h"
#include "libs/core/TMlrCliServiceDebugLogging.h"
#include "libs/platform/debuglog/DebugLogSink.h"
#include "tests/support/TestSupport.h"
#include "libs/common/MlrRegistry.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "tests/libs/core/FakeGlobalOptions.h"
#include <memory>
#include <sys/stat.h>

namespace {

using FakeGlobal = FakeGlobalOptions;

// Each test gets an empty settings folder and documents folder of its own.
class Settings : public ::testing::Test {
protected:
    // The old values are read before the first qputenv, as TearDown has nothing else to restore
    // them from. No settings object is made here, so a test can still prepare the file or further
    // variables before its first Make().
    void SetUp() override
    {
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        m_oldDocs = qgetenv("XDG_DOCUMENTS_DIR");
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("docs"))));
        m_global = std::make_shared<FakeGlobal>();
    }
    // The environment belongs to the whole process, so without this step later tests in the same
    // program would look for their settings in a folder that is deleted with m_dir.
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        qputenv("XDG_DOCUMENTS_DIR", m_oldDocs);
        qputenv("XDG_DATA_HOME", m_oldData);
    }
    // Each call gives a new object that starts from what is on disk, so a second Make() after the
    // first object is gone plays the part of a program restart. The debug log is left out here.
    std::unique_ptr<TMlrCliOptionsSettings> Make() { return std::make_unique<TMlrCliOptionsSettings>(m_global, nullptr); }
    QString Docs() const { return m_dir.filePath(QStringLiteral("docs")); }
    // Missing parents are created too, so "places/Handbook" works in one call. The returned path
    // has no slash at its end, and the tests add one where they expect it.
    QString Dir(const QString& name)
    {
        const QString p = m_dir.filePath(name);
        QDir().mkpath(p);
        return p;
    }
    // Runs python3 on the settings file and returns what it prints.
    QString Python(const QString& code, const QStringList& more = {})
    {
        QProcess p;
        // With -c, sys.argv[1] is the settings file and the extra arguments start at sys.argv[2].
        // The file name is asked for at each call, so the script follows the store when it moves
        // to another file.
        p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), code, mlr::TMlrRegistry::UserFileName()} + more);
        // The exit code and the output are complete only once the process has ended, so the wait
        // comes first. A script that raises an error ends with a code other than 0, and its
        // traceback becomes the failure text.
        EXPECT_TRUE(p.waitForFinished());
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The folder and everything in it go away with the fixture, after TearDown has run.
    QTemporaryDir m_dir;
    QByteArray m_oldConfig, m_oldDocs, m_oldData;
    // Shared with the settings object, so a test can change a flag here after Make() and the
    // object sees it at its next call.
    std::shared_ptr<FakeGlobal> m_global;
};

} // namespace

// The getters are checked before anything is stored, then the inner scope closes so that the first
// object is gone and the file is complete when stat and Python read it.
TEST_F(Settings, FirstRunGivesDefaultsAndWritesEveryValueWithItsType)
{
    {
        auto s = Make();
        EXPECT_EQ(s->GetHttpServerPortDefault(), 8080);
        EXPECT_TRUE(s->GetAutoHideScrollbars());
        EXPECT_TRUE(s->GetShowAgainHttpServerWarning());
        EXPECT_TRUE(s->GetShowBreadcrumb());
        EXPECT_FALSE(s->GetShowRss());
        EXPECT_FALSE(s->GetShowRuler());
        EXPECT_FALSE(s->GetShowSpecialChars());
        EXPECT_TRUE(s->GetHideGenerationCustomization());
        EXPECT_FALSE(s->GetChmDecompilerUseSystem());
        EXPECT_EQ(s->GetBuildSplitterPos(), -1);
        EXPECT_EQ(s->GetTemplatesUserPath(), Docs() + QStringLiteral("/Manulore/Templates/"));
        EXPECT_EQ(s->GetOutputUserPath(), Docs() + QStringLiteral("/Manulore/Output/"));
        EXPECT_EQ(s->GetLastProjectOpenSavePath(), Docs() + QStringLiteral("/Manulore/Projects/"));
        EXPECT_TRUE(s->GetRecentProjects().isEmpty());
        s->AddRecentProject(QStringLiteral("/p/Guide.mlr"));
        // The value holds a line break and double quotes, characters that would break a plain
        // name="value" line. The read at the end of the test shows that they survive the way to
        // the file and back.
        s->SetCustomColors(QStringLiteral("ColorA=FFFFFF\nColorB=\"x\""));
    }
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(mlr::TMlrRegistry::UserFileName()).constData(), &st), 0);
    // The mask drops the file type bits, which st_mode holds as well. 0600 lets the owner read and
    // write and gives the group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // An independent reader: every name with its kind of value.
    const QString out = Python(QStringLiteral(
        "import configparser, sys\n"
        "c = configparser.RawConfigParser(); c.optionxform = str; c.read(sys.argv[1], encoding='utf-8')\n"
        "r = c['V5']\n"
        "def kind(v): return 'int' if v.startswith('dword:') else 'str' if v.startswith('\"') else 'other'\n"
        "print(sorted(r.keys()))\n"
        "print(' '.join(k + ':' + kind(r[k]) for k in ('HttpServerPort','BuildSplitterPos','ShowRSS','UserPathOutput','CustomColors')))\n"
        "print(r['HttpServerPort'], r['BuildSplitterPos'], r['AutoHideScrollbars'], r['ShowRSS'])\n"
        "print(c['RecentProjects']['0'])\n"));
    const QStringList lines = out.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << out.toStdString();
    // Python sorts the names, so their order in the file doesn't matter, but the set has to match
    // exactly: a setting that is added, renamed or dropped in this section needs a change here.
    EXPECT_EQ(lines[0], QStringLiteral(
        "['AutoHideScrollbars', 'BuildSplitterPos', 'CustomColors', 'HideCustomization', 'HtmlHelpWS', 'HttpServerPort', "
        "'KindleGen', 'QtHelp', 'ShowBreadCrumb', 'ShowHttpServerWarn', 'ShowRSS', 'ShowRuler', 'ShowSpecialChars', "
        "'UseSystemChmDecompiler', 'UserPathDictionaries', 'UserPathOutput', 'UserPathProjects', 'UserPathStyles', "
        "'UserPathSyntax', 'UserPathTemplates']"));
    EXPECT_EQ(lines[1], QStringLiteral("HttpServerPort:int BuildSplitterPos:int ShowRSS:str UserPathOutput:str CustomColors:str"));
    // Integers are stored as eight hex digits: 0x1f90 is 4096 + 3840 + 144 = 8080, and -1 becomes
    // ffffffff in 32-bit two's complement. Booleans are stored as quoted text, "1" or "0".
    EXPECT_EQ(lines[2], QStringLiteral("dword:00001f90 dword:ffffffff \"1\" \"0\""));
    EXPECT_EQ(lines[3], QStringLiteral("\"/p/Guide.mlr\""));

    auto again = Make();
    EXPECT_EQ(again->GetCustomColors(), QStringLiteral("ColorA=FFFFFF\nColorB=\"x\""));
    EXPECT_EQ(again->GetBuildSplitterPos(), -1);
}

TEST_F(Settings, ReadersAcceptBothFormsAndKeysIgnoreCase)
{
    const QString file = mlr::TMlrRegistry::UserFileName();
    // Opening a file for writing doesn't create its folder, and no settings object has run yet
    // that could have done so.
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The forms are crossed on purpose: an integer as quoted text, a boolean as dword and another
    // as a bare 1, with section and value names in other cases. "junk" is no number, so the
    // splitter position falls back to its default of -1. In the places section b stands before a,
    // which tells the store's order from the order in the file.
    f.write("[V5]\nhttpserverport=\"9000\"\nSHOWRSS=dword:00000001\nShowRuler=1\nBuildSplitterPos=junk\n"
            "[recentplaces]\nb=\"/second\"\na=\"/first\"\n");
    f.close();
    auto s = Make();
    EXPECT_EQ(s->GetHttpServerPortDefault(), 9000);
    EXPECT_TRUE(s->GetShowRss());
    EXPECT_TRUE(s->GetShowRuler());
    EXPECT_EQ(s->GetBuildSplitterPos(), -1);
    // Values named other than 0, 1, ... are read in the store's order (a, b) ...
    ASSERT_EQ(s->GetRecentPlaces().size(), 2);
    EXPECT_EQ(s->GetRecentPlaces()[0].path, QStringLiteral("/first"));
    // Saved explicitly, because s is still alive while Python reads the file.
    s->SaveToRegistry();
    // ... and rewritten with numeric names; an integer stored as text stays text.
    const QString out = Python(QStringLiteral(
        "import configparser, sys\n"
        "c = configparser.RawConfigParser(); c.optionxform = str; c.read(sys.argv[1])\n"
        "sec = [s for s in c.sections() if s.lower() == 'recentplaces'][0]\n"
        "print(dict(c[sec]))\n"
        "print([v for k, v in c['V5'].items() if k.lower() == 'httpserverport'])\n"));
    // The port still has its quotes, so the save didn't turn it into dword:00002328. The script
    // compares names in lower case and so leaves open which spelling the file keeps.
    EXPECT_EQ(out, QStringLiteral("{'0': '\"/first\"', '1': '\"/second\"'}\n['\"9000\"']"));
}

TEST_F(Settings, AnotherProcesssWriteIsNotLost)
{
    // Made before both outside writes, so what it read at its start holds neither of them. A save
    // that simply wrote its own state over the file would lose them.
    auto s = Make();
    // Meanwhile another instance stores a window size and the language switch.
    {
        mlr::TMlrRegistry other;
        other.WriteInteger(QStringLiteral("Forms"), QStringLiteral("winMainWidth"), 1200);
        // The value has to be in the file before Python rewrites that file as plain text. The
        // script also needs a [V5] header to be there: without one its replace changes nothing and
        // the LangChanged check fails.
        other.Sync();
    }
    Python(QStringLiteral(
        "import sys\n"
        "t = open(sys.argv[1]).read()\n"
        "open(sys.argv[1], 'w').write(t.replace('[V5]', '[V5]\\nLangChanged=\"1\"'))\n"));
    s->SetShowRuler(true);
    s->SaveToRegistry();
    mlr::TMlrRegistry reg;
    // A new registry object reads the outcome, so the checks don't depend on what s holds in
    // memory. An empty section name stands for [V5], where the script put LangChanged.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Forms"), QStringLiteral("winMainWidth"), 0), 1200);
    EXPECT_TRUE(reg.ReadBool(QString(), QStringLiteral("LangChanged"), false));
    EXPECT_TRUE(reg.ReadBool(QString(), QStringLiteral("ShowRuler"), false));
    // The save works in both directions: s never set this flag itself but now reports the value
    // that came from the file.
    EXPECT_TRUE(s->GetLanguageChangedSinceLastRun());
}

TEST_F(Settings, RecentListRules)
{
    auto s = Make();
    const QString dir = Dir(QStringLiteral("places/Handbook"));
    // The file has to exist on disk for the check further down in which a file is reduced to its
    // folder. The temporary QFile closes at the end of the statement and leaves an empty file.
    QFile(dir + QStringLiteral("/book.mlr")).open(QIODevice::WriteOnly);

    // Blanks around the path, a slash at its end and ".." steps are all removed before the path is
    // stored, and the name is the last part of the result. The root has no last part, so its name
    // is "/".
    const struct {
        const char* added;
        const char* path;
        const char* name;
    } places[] = {
        {"  /srv/docs/  ", "/srv/docs", "docs"},
        {"/", "/", "/"},             // the root folder stays itself
        {"/srv/a/../b", "/srv/b", "b"},
    };
    for (const auto& c : places) {
        s->AddRecentPlace(QString::fromUtf8(c.added));
        // Stops the test before [0] is read from an empty list.
        ASSERT_FALSE(s->GetRecentPlaces().isEmpty());
        EXPECT_EQ(s->GetRecentPlaces()[0].path, QString::fromUtf8(c.path)) << c.added;
        EXPECT_EQ(s->GetRecentPlaces()[0].name, QString::fromUtf8(c.name)) << c.added;
    }
    // A file gives its folder.
    s->AddRecentPlace(dir + QStringLiteral("/book.mlr"));
    EXPECT_EQ(s->GetRecentPlaces()[0].path, dir);
    EXPECT_EQ(s->GetRecentPlaces()[0].name, QStringLiteral("Handbook"));
    // Adding a place also moves the folder that the next open or save dialog starts from, here
    // with a slash at its end, which the list entry itself doesn't have.
    EXPECT_EQ(s->GetLastProjectOpenSavePath(), dir + QLatin1Char('/'));
    // Blank changes nothing.
    const auto before = s->GetRecentPlaces();
    s->AddRecentPlace(QStringLiteral("   "));
    EXPECT_EQ(s->GetRecentPlaces(), before);

    // Ten distinct projects keep the nine newest; adding a known one moves it to the top.
    for (int i = 0; i < 10; ++i)
        s->AddRecentProject(QStringLiteral("/p/%1.mlr").arg(i));
    // The loop adds 0 to 9 with the newest at the top, so 9 stands at index 0, 1 at index 8, and 0
    // has dropped out.
    ASSERT_EQ(s->GetRecentProjects().size(), 9);
    EXPECT_EQ(s->GetRecentProjects()[0].path, QStringLiteral("/p/9.mlr"));
    EXPECT_EQ(s->GetRecentProjects()[8].path, QStringLiteral("/p/1.mlr"));
    // The entry stood at index 5, below 9, 8, 7, 6 and 5. It moves instead of being added again,
    // so the size stays at nine.
    s->AddRecentProject(QStringLiteral("/p/4.mlr"));
    EXPECT_EQ(s->GetRecentProjects()[0].path, QStringLiteral("/p/4.mlr"));
    EXPECT_EQ(s->GetRecentProjects()[0].name, QStringLiteral("4.mlr"));
    EXPECT_EQ(s->GetRecentProjects().size(), 9);
    // File names differ by case on Linux: two entries.
    s->AddRecentProject(QStringLiteral("/p/4.MLR"));
    // Had the comparison ignored case, 4.MLR would have taken the place of 4.mlr, and another
    // project would stand here.
    EXPECT_EQ(s->GetRecentProjects()[1].path, QStringLiteral("/p/4.mlr"));

    s->AddRecentHttpServerPaths(QStringLiteral("/out/site"));
    EXPECT_EQ(s->GetRecentHttpServerPaths()[0].name, QStringLiteral("site"));
    // The HTTP server paths are emptied as well, although the method's name mentions only places
    // and projects.
    s->ClearRecentPlacesAndProjects();
    EXPECT_TRUE(s->GetRecentPlaces().isEmpty());
    EXPECT_TRUE(s->GetRecentProjects().isEmpty());
    EXPECT_TRUE(s->GetRecentHttpServerPaths().isEmpty());
}

// Projects reach the desktop's list of recent documents, those read at start as well (in
// one write, the first stored the most recent); a file the desktop list can't use is left
// alone with a line in the debug log, and the settings go on.
TEST_F(Settings, RecentProjectsReachTheDesktopsRecentDocuments)
{
    const QString xbel = mlr::RecentDocumentsFile();
    // Stops the test before it writes or removes anything if the list lies outside the temporary
    // folder, as it would then be the real list of the user who runs the tests.
    ASSERT_TRUE(xbel.startsWith(m_dir.filePath(QStringLiteral("data/")))) << xbel.toStdString();
    // The hrefs of the bookmarks with Manulore's entry, most recent first.
    auto listed = [&] {
        // Entries of other programs are filtered out by the application name. The times are sorted
        // as text, which gives the order in time as long as they share one format.
        return Python(QStringLiteral(
            "import sys, xml.etree.ElementTree as ET\n"
            "B = '{http://www.freedesktop.org/standards/desktop-bookmarks}'\n"
            "r = ET.parse(sys.argv[2]).getroot()\n"
            "l = [b for b in r.findall('bookmark') if any(a.get('name') == 'Manulore' for a in b.iter(B + 'application'))]\n"
            "l.sort(key=lambda b: b.get('modified'), reverse=True)\n"
            "print(' '.join(b.get('href') for b in l))\n"), {xbel});
    };
    {
        auto s = Make();
        s->AddRecentProject(QStringLiteral("/p/Old Guide.mlr"));
        // The blanks around the path are dropped, while the blank inside "Old Guide" becomes %20,
        // since the list holds file URLs.
        s->AddRecentProject(QStringLiteral(" /p/Guide.mlr "));
        EXPECT_EQ(listed(), QStringLiteral("file:///p/Guide.mlr file:///p/Old%20Guide.mlr"));
        s->AddRecentProject(QStringLiteral("   ")); // blank: nothing
        EXPECT_EQ(listed(), QStringLiteral("file:///p/Guide.mlr file:///p/Old%20Guide.mlr"));
    }
    // Only the desktop's list is deleted. The settings still hold both projects, so the next
    // object has to build the list again from them, in the same order.
    QFile::remove(xbel);
    {
        auto s = Make();
        EXPECT_EQ(listed(), QStringLiteral("file:///p/Guide.mlr file:///p/Old%20Guide.mlr")) << "read at start";
    }

    const QString log = m_dir.filePath(QStringLiteral("debug.log"));
    auto debug = std::make_shared<TMlrCliServiceDebugLogging>(mlr::debuglog::Sink::ToFile(log, QStringLiteral("test")),
                                                              QStringLiteral("SiClient"));
    QFile damaged(xbel);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The tags are never closed, so this is no well-formed XML. The text is compared byte for byte
    // below to show that the file was neither repaired nor replaced.
    damaged.write("<xbel version=\"1.0\"><bookmark href=\"file:///mine\">");
    damaged.close();
    {
        // Built directly, because Make() passes no debug log and the message couldn't be checked.
        auto s = std::make_unique<TMlrCliOptionsSettings>(m_global, debug);
        s->AddRecentProject(QStringLiteral("/p/Third.mlr"));
        // The two projects from the first block plus the new one: the failure with the desktop's
        // list doesn't reach the settings' own list.
        EXPECT_EQ(s->GetRecentProjects().size(), 3);
    }
    EXPECT_EQ(mlrtest::ReadFile(xbel), QByteArray("<xbel version=\"1.0\"><bookmark href=\"file:///mine\">"));
    const QString lines = QString::fromUtf8(mlrtest::ReadFile(log));
    EXPECT_TRUE(lines.contains(QStringLiteral("the desktop's recent documents are not updated"))) << lines.toStdString();
    EXPECT_EQ(Make()->GetRecentProjects().first().path, QStringLiteral("/p/Third.mlr")) << "the settings kept it";
}

TEST_F(Settings, TemplatesFolderReloadsOnlyOnChange)
{
    auto s = Make();
    int reloads = 0;
    // Set after construction, so only the changes made below are counted.
    s->SetTemplateListReloadHandler([&] { ++reloads; });
    s->SetTemplatesUserPath(QString());
    EXPECT_EQ(reloads, 1); // empty before, the default folder now
    s->SetTemplatesUserPath(QString());
    EXPECT_EQ(reloads, 1);
    s->SetTemplatesUserPath(QStringLiteral("/t"));
    EXPECT_EQ(reloads, 2);
    // The missing slash is added, while "/styles/" below keeps its single one.
    EXPECT_EQ(s->GetTemplatesUserPath(), QStringLiteral("/t/"));
    s->SetStylesUserPath(QStringLiteral("/styles/"));
    EXPECT_EQ(s->GetStylesUserPath(), QStringLiteral("/styles/"));
}

TEST_F(Settings, ChmCompilerIsLookedForAndSaved)
{
    const QString prog = Dir(QStringLiteral("prog"));
    // Set before Make(), so that the object can take its program folder, and the paths below it,
    // from this variable.
    qputenv("MLR_PROGRAM_FOLDER", QFile::encodeName(prog));
    Dir(QStringLiteral("prog/Vendors"));
    QFile tool(prog + QStringLiteral("/Vendors/chmcmd"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    // An empty file without execute permission is enough: the search goes by the path and doesn't
    // run the tool.
    tool.close();
    {
        auto s = Make();
        EXPECT_EQ(s->GetBaseSystemPath(), prog + QLatin1Char('/'));
        EXPECT_EQ(s->GetTemplatesSystemPath(), prog + QStringLiteral("/Templates/"));
        // The given path doesn't exist, so the setting takes the tool found under the program
        // folder instead of keeping a dead path.
        s->SetChmCompilerUserPath(QStringLiteral("/no/such/hhc"));
        EXPECT_EQ(s->GetChmCompilerUserPath(), prog + QStringLiteral("/Vendors/chmcmd"));
    }
    // TearDown doesn't handle this variable, so the test removes it itself to keep later tests
    // from seeing the program folder.
    qunsetenv("MLR_PROGRAM_FOLDER");
    EXPECT_EQ(mlr::TMlrRegistry().ReadString(QString(), QStringLiteral("HtmlHelpWS")), prog + QStringLiteral("/Vendors/chmcmd"));
}

TEST_F(Settings, FormSizes)
{
    auto s = Make();
    {
        // Written after s was made and still found by FormSizeLoad below, so sizes are read from
        // the store at the time of the call.
        mlr::TMlrRegistry reg;
        reg.WriteInteger(QStringLiteral("Forms"), QStringLiteral("winGenerateWidth"), 800);
        reg.WriteInteger(QStringLiteral("Forms"), QStringLiteral("winGenerateHeight"), 150);
        reg.Sync();
    }
    m_global->reset = true;
    EXPECT_EQ(s->FormSizeLoad(QStringLiteral("winGenerate")), QSize(0, 0)) << "a reset keeps no size";
    m_global->reset = false;
    // The size is back once the flag is off, so the reset only hid the stored values and didn't
    // delete them.
    EXPECT_EQ(s->FormSizeLoad(QStringLiteral("winGenerate")), QSize(800, 150));
    EXPECT_EQ(s->FormSizeLoad(QStringLiteral("winNever")), QSize(0, 0));
    s->FormSizeSave(QStringLiteral("winGenerate"), QSize(640, 480));
    // Read while s is alive and without SaveToRegistry, so FormSizeSave writes to the store at
    // once.
    EXPECT_EQ(mlr::TMlrRegistry().ReadInteger(QStringLiteral("Forms"), QStringLiteral("winGenerateHeight"), 0), 480);
    EXPECT_EQ(s->FormSizeLoad(QStringLiteral("winGenerate")), QSize(640, 480));
}

TEST_F(Settings, SaveAtShutdownNeverThrows)
{
    // Made while the path is still usable. The folder takes the file's place only afterwards, so
    // the failure comes at the save and not at the start.
    auto s = Make();
    // A folder where the file should be: nothing can write it (not even root).
    const QString file = mlr::TMlrRegistry::UserFileName();
    // mkpath can't create a folder where a file has that name. The result is ignored, as there may
    // be no file yet.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    EXPECT_THROW(s->SaveToRegistry(), mlr::EFileError);
    // The same failure must stay inside when the object is destroyed: an exception that leaves a
    // destructor normally ends the program.
    EXPECT_NO_THROW(s.reset());
    QDir(file).removeRecursively();
}

TEST_F(Settings, UnwritableFileMovesTheRunToAPrivateCopy)
{
    // The private copy lies in the session's temporary folder, so the utilities are started first
    // and shut down again at the end of the test.
    mlr::InitializeUtils();
    const QString file = mlr::TMlrRegistry::UserFileName();
    ASSERT_TRUE(QDir().mkpath(file)); // a folder where the file should be
    {
        auto s = Make();
        const QString warning = s->TakeStoreWarning();
        EXPECT_EQ(warning, "Settings can't be saved to \"" + file + "\": Is a directory. This run's changes to them are not kept.");
        EXPECT_EQ(s->TakeStoreWarning(), QString()) << "given once";
        // The static function now names the copy, so every later registry object in this process,
        // and the Python helper too, works with that file.
        const QString copy = mlr::TMlrRegistry::UserFileName();
        EXPECT_TRUE(copy.startsWith(mlr::GetSessionTempFolder())) << copy.toStdString();
        s->AddRecentProject(m_dir.filePath("a.mlr"));
        EXPECT_NO_THROW(s->SaveToRegistry());
        // Interpolation is off so that a percent sign in the temporary path is read as it stands.
        EXPECT_EQ(Python("import configparser, sys\n"
                         "c = configparser.ConfigParser(interpolation=None); c.read(sys.argv[1])\n"
                         "print(c['RecentProjects']['0'])"),
                  "\"" + m_dir.filePath("a.mlr") + "\"");
    }
    // The folder in the file's place is still there and empty, so nothing was written next to or
    // into the original location.
    EXPECT_TRUE(QDir(file).isEmpty());
    // Comes after the inner scope, as s still needs its copy there until it has been destroyed.
    mlr::DeleteSessionTempDirectory();
    mlr::FinalizeUtils();

    // A writable store: no warning, and the look leaves no file behind.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("fresh"))));
    const auto fresh = std::make_unique<TMlrCliOptionsSettings>(m_global, nullptr);
    EXPECT_EQ(fresh->TakeStoreWarning(), QString());
    // Checked while the object is alive, so that only the look at the start is judged and not a
    // save at its end.
    EXPECT_FALSE(QFileInfo::exists(mlr::TMlrRegistry::UserFileName()));
}
