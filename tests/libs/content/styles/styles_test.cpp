// Style sets: where the default set comes from, and the project's set kept through the
// action module's life-cycle handlers on real project files (the project server library
// from the output folder; the files read back with sqlite3).

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrLibraryItemsCache.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrStyles.h"
#include "libs/content/TMlrTopics.h"
#include "libs/content/TMlrTopicsContent.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/TMlrCliOptionsSettings.h"
#include "libs/core/TMlrCliServiceEvents.h"
#include "libs/core/TMlrCliServiceGraphics.h"
#include "libs/core/TMlrCliServiceStrings.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/richtext/RichStyle.h"
#include "gui/shell/TmodGeneral.h"
#include "tests/support/PendingContents.h"
#include "tests/support/FakeServices.h"
#include "tests/support/GlobalObjects.h"
#include "tests/support/RealLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "tests/support/CoreTestServices.h"

#include <gtest/gtest.h>

using mlr::richtext::RichStyle;
using mlr::richtext::StyleTemplate;
using mlr::richtext::StyleTemplateSet;

namespace {

// gtest prints a std::string as readable text when a comparison fails.
std::string str(const QString& s) { return s.toStdString(); }

// Settings whose program styles folder is a test folder (the program folder holds the
// server library the tests load).
class StyleSettings : public TMlrCliOptionsSettings {
public:
    StyleSettings() : TMlrCliOptionsSettings(nullptr, nullptr) {}
    // Overridden so that the fallback source is a folder the test can fill, damage or leave empty;
    // the user folder has a setter and needs no override.
    QString GetStylesSystemPath() const override { return systemStyles; }
    QString systemStyles;
};

// Keeps the order of the set, as the tests check names by their position.
QStringList Names(const StyleTemplateSet& set)
{
    QStringList names;
    for (const auto& t : set.Items())
        names << t.name;
    return names;
}

// A set of two templates whose names hold the characters the stored list quotes.
StyleTemplateSet OwnSet(const QString& firstName)
{
    StyleTemplateSet set;
    StyleTemplate a;
    a.name = firstName;
    a.text.bold = true;
    // Setting a value is not enough: Define records that this template sets the property, apart
    // from the value itself.
    a.Define(mlr::richtext::RichProp::Bold);
    set.Add(a);
    StyleTemplate b;
    // The name holds the bar that separates stored entries, the quotes that enclose them and the
    // equals sign between key and value, so a slip in quoting or splitting changes it.
    b.name = QStringLiteral("Note | \"boxed\" = yes");
    b.parentName = firstName;
    b.nextName = firstName;
    b.quickAccess = true;
    b.para.leftIndent = 24;
    b.Define(mlr::richtext::RichProp::LeftIndent);
    set.Add(b);
    return set;
}

void WriteStyleFile(const QString& folder, const StyleTemplateSet& set)
{
    // The folder does not exist in a new test directory, and saving would have nowhere to put the
    // file.
    QDir().mkpath(folder);
    set.SaveToFile(TMlrStyles::DefaultStyleFile(folder));
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // ASSERT_TRUE needs a function returning void and leaves only this helper; the calling test
    // goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString Sql(const QString& db, const QString& sql) { return mlrtest::SqliteShell(db, sql); }

// Stores a StyleTemplates value in the project file (no single quotes in it).
QString StoreSql(const QString& value)
{
    // The project id is taken from the projects table, so the caller needn't know it. The value
    // ends up between single quotes in the statement, which is why it may hold none itself.
    return QStringLiteral("INSERT OR REPLACE INTO projectsmeta (key, value, idproject) SELECT 'StyleTemplates', '%1', idproject "
                          "FROM projects")
        .arg(value);
}

// The services, the connection to the real server library, the content objects, the style
// object's owner (the action module) and a count of OnStyleTemplatesChanged.
class StylesWorld {
public:
    // The order matters. The container is built with the test's settings before anything is
    // resolved from it, the connection exists before its tables are handed to the content objects,
    // and the action module comes last because finishing its loading already puts a style set in
    // place.
    explicit StylesWorld(const QString& userStyles, const QString& systemStyles)
    {
        auto& c = mlrtest::ResetWithCoreServices(debugLog, notification);
        settings->SetStylesUserPath(userStyles);
        settings->systemStyles = systemStyles;
        // The factory holds its own shared pointer to the settings and does not depend on this
        // object.
        auto s = settings;
        c.RegisterType<IMlrCliOptionsSettings>(mlr::di::Lifetime::Singleton, [s](mlr::di::Container&) { return s; });
        c.Build();
        // Subscribed before the module is made, so an announcement during start-up would be
        // counted; the tests expect none.
        FChanged = c.Resolve<IMlrCliServiceEvents>()->OnStyleTemplatesChanged().Subscribe([this] { ++changes; });

        connection = std::make_unique<TmodDataConnection>();
        connection->SetPendingContents(&pendingContents);
        modDataConnection = connection.get();
        auto t = [&](const char* name) { return connection->GetAPITable(QString::fromLatin1(name)); };
        styles = objects.Make<TMlrStyles>(&MlrStyles);
        projects = objects.Make<TMlrProjects>(&MlrProjects, t("tbl_projects"));
        objects.Make<TMlrProjectsEx>(&MlrProjectsEx, t("tbl_projects"));
        projectsMeta = objects.Make<TMlrProjectsMeta>(&MlrProjectsMeta, t("tbl_projectsmeta"));
        objects.Make<TMlrProjectsMetaEx>(&MlrProjectsMetaEx, t("tbl_projectsmeta"));
        objects.Make<TMlrTopics>(&MlrTopics, t("tbl_topics"));
        objects.Make<TMlrTopicsContent>(&MlrTopicsContent, t("tbl_topics"));
        objects.Make<TMlrLibraryItems>(&MlrLibraryItems, t("tbl_libraryitems"));
        objects.Make<TMlrLibraryItemsEx>(&MlrLibraryItemsEx, t("tbl_libraryitems"));
        objects.Make<TMlrLibraryItemsMeta>(&MlrLibraryItemsMeta, t("tbl_libraryitemsmeta"));
        objects.Make<TMlrLibraryItemsCache>(&MlrLibraryItemsCache, t("tbl_libraryitems"));
        // Passes changes reported by the connection on to the project, which marks itself as
        // modified.
        connection->OnProjectModified = [this] { projects->SetProjectModified(true); };
        module = objects.Make<TmodGeneral>(&modGeneral);
        module->_DoFinishLoading();
    }
    ~StylesWorld()
    {
        // Taken down in the reverse sense of the constructor. The subscription and the modified
        // callback go first, because both reach into this object or its projects while the rest is
        // being destroyed. The content objects go before the connection whose tables they were
        // given, and the container goes last.
        FChanged = {};
        connection->OnProjectModified = nullptr;
        objects.Clear();
        connection.reset();
        modDataConnection = nullptr;
        mlr::di::GlobalContainer().Reset();
    }
    // The set in use belongs to the action module; the style object only fills it or announces a
    // change.
    const StyleTemplateSet& Set() const { return module->RVStyleTemplates.StyleTemplates(); }

    std::shared_ptr<mlrtest::FakeDebugLogging> debugLog = std::make_shared<mlrtest::FakeDebugLogging>();
    std::shared_ptr<mlrtest::FakeNotification> notification = std::make_shared<mlrtest::FakeNotification>();
    std::shared_ptr<StyleSettings> settings = std::make_shared<StyleSettings>();
    mlrtest::PendingContents pendingContents;
    std::unique_ptr<TmodDataConnection> connection;
    mlrtest::GlobalObjects objects;
    TMlrStyles* styles = nullptr;
    TMlrProjects* projects = nullptr;
    TMlrProjectsMeta* projectsMeta = nullptr;
    TmodGeneral* module = nullptr;
    int changes = 0;

private:
    mlr::events::Connection FChanged;
};

class StylesTest : public mlrtest::RealLibraryTest {
protected:
    QString User() const { return m_dir.filePath(QStringLiteral("user/")); }
    QString System() const { return m_dir.filePath(QStringLiteral("system/")); }
    QString Project() const { return m_dir.filePath(QStringLiteral("styles.mlr")); }

    // One folder for the whole test, so a second world finds the style files and the project that
    // the first one left.
    QTemporaryDir m_dir;
};

} // namespace

// The source is chosen while a world starts up, so each arrangement of files needs a new
// StylesWorld.
TEST_F(StylesTest, DefaultSetComesFromTheFirstReadableSource)
{
    {
        // No style file anywhere: the 44 built-in templates.
        StylesWorld w(User(), System());
        EXPECT_EQ(w.changes, 0) << "the start-up reset doesn't notify";
        const QStringList names = Names(w.Set());
        ASSERT_EQ(names.size(), 44);
        EXPECT_EQ(str(names[0]), "Normal");
        EXPECT_EQ(str(names[2]), "No Spacing");
        // The headings follow the first three names: i = 1 checks index 3 and i = 9 checks index
        // 11.
        for (int i = 1; i <= 9; ++i)
            EXPECT_EQ(str(names[2 + i]), str(QStringLiteral("heading %1").arg(i)));
        EXPECT_EQ(w.Set(), StyleTemplateSet::BuiltIn());
    }

    WriteStyleFile(System(), OwnSet(QStringLiteral("System")));
    {
        StylesWorld w(User(), System());
        EXPECT_EQ(Names(w.Set()).first(), QStringLiteral("System"));
    }
    WriteStyleFile(User(), OwnSet(QStringLiteral("User")));
    {
        StylesWorld w(User(), System());
        EXPECT_EQ(w.Set(), OwnSet(QStringLiteral("User"))) << "the user's file wins";
        // A null style object is left alone, and nothing is announced.
        w.styles->ResetStyleTemplates(nullptr, true);
        EXPECT_EQ(w.changes, 0);
        // With a real style object the same call resets the set and announces it, which raises the
        // count from 0 to 1.
        w.styles->ResetStyleTemplates(&w.module->RVStyleTemplates, true);
        EXPECT_EQ(w.changes, 1);
    }

    // A user file that can't be read, or holds no template, falls through to the next
    // source with a debug-log line each.
    struct Damage {
        const char* what;
        QByteArray userBytes;
        bool userIsFolder;
    };
    // The first case holds bytes that cannot occur in UTF-8, the second is readable but has no
    // style section, and the third puts a folder where the file is expected.
    const Damage damages[] = {
        {"bytes that are no UTF-8", QByteArray("[Styles]\nCount=1\nTemplate0.Name=\xff\xfe\n"), false},
        {"no template", QByteArray("just some words\n[Other]\nx=1\n"), false},
        {"a folder in its place", QByteArray(), true},
    };
    for (const Damage& d : damages) {
        const QString file = TMlrStyles::DefaultStyleFile(User());
        // Clears what the previous round left, be it a file or a folder; each of the two calls
        // deals with one kind.
        QFile::remove(file);
        QDir(file).removeRecursively();
        if (d.userIsFolder)
            QDir().mkpath(file);
        else
            WriteBytes(file, d.userBytes);
        StylesWorld w(User(), System());
        EXPECT_EQ(Names(w.Set()).first(), QStringLiteral("System")) << d.what;
        // A folder counts as no file at all and is passed over without a log line, while an
        // unreadable or empty file leaves one.
        EXPECT_EQ(w.debugLog->errors.size(), d.userIsFolder ? 0 : 1) << d.what;
    }
    // Both damaged: the built-in set.
    WriteBytes(TMlrStyles::DefaultStyleFile(System()), "[Styles]\nCount=0\n");
    // The last round left a folder in the user's place and the system file now holds no template,
    // so neither source can be used.
    StylesWorld w(User(), System());
    EXPECT_EQ(w.Set(), StyleTemplateSet::BuiltIn());
}

TEST_F(StylesTest, ProjectKeepsItsSetThroughSaveAndReopen)
{
    const StyleTemplateSet own = OwnSet(QStringLiteral("Body \"main\""));
    {
        StylesWorld w(User(), System());
        ASSERT_FALSE(w.projects->NewProject(Project()).isEmpty());
        EXPECT_EQ(w.changes, 1) << "a new project gets the default set, announced";
        EXPECT_EQ(w.Set().Count(), 44);
        // The styles dialog changes the set and announces it.
        StyleTemplateSet changed = w.Set();
        for (const auto& t : own.Items()) {
            StyleTemplate copy = t;
            // The id from the other set is not carried over; the comparison after reopening
            // likewise takes the id as it finds it.
            copy.id = -1;
            changed.Add(copy);
        }
        w.module->RVStyleTemplates.ChangeStyleTemplates(changed);
        // Changing the set and announcing it are separate steps, and the announcement has to come
        // before the save for the set to be written.
        w.styles->NotifyStyleTemplatesChange(nullptr);
        w.projects->SaveProject();
        w.projects->CloseProject();
    }
    const QString stored = Sql(Project(), QStringLiteral("SELECT value FROM projectsmeta WHERE key = 'StyleTemplates'"));
    ASSERT_FALSE(stored.isEmpty());
    // 44 built-in templates and two added ones make 46.
    EXPECT_TRUE(stored.startsWith(QLatin1String("[Styles]|Count=46|"))) << str(stored.left(60));
    // Templates are numbered from 0, so the second added one is 45. An entry that contains the
    // separator is quoted as a whole and its inner quotes are doubled, so "boxed" appears with two
    // quotes on each side.
    EXPECT_TRUE(stored.contains(QLatin1String("\"Template45.Name=Note | \"\"boxed\"\" = yes\""))) << str(stored);
    {
        StylesWorld w(User(), System());
        // Counted as a difference, so only announcements caused by the open matter.
        const int before = w.changes;
        ASSERT_FALSE(w.projects->OpenProject(Project(), false).isEmpty());
        EXPECT_EQ(w.changes - before, 1) << "a stored set is announced once";
        const QStringList names = Names(w.Set());
        ASSERT_EQ(names.size(), 46);
        EXPECT_EQ(names.mid(0, 44), Names(StyleTemplateSet::BuiltIn()));
        EXPECT_EQ(str(names[44]), "Body \"main\"");
        EXPECT_EQ(str(names[45]), "Note | \"boxed\" = yes");
        const StyleTemplate* note = w.Set().FindByName(names[45]);
        ASSERT_NE(note, nullptr);
        // The reference to the parent has quotes in it as well and must survive the same way as
        // the name.
        EXPECT_EQ(str(note->parentName), "Body \"main\"");
        EXPECT_TRUE(note->quickAccess);
        EXPECT_EQ(note->para.leftIndent, 24);
        StyleTemplate expected = own.Items()[1];
        // With the id evened out, the comparison covers every other field, including which
        // properties are defined.
        expected.id = note->id;
        EXPECT_EQ(*note, expected);
        w.projects->CloseProject();
    }
    EXPECT_EQ(Sql(Project(), QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(StylesTest, ProjectWithoutStoredSetGetsTheDefaultAndTwoAnnouncements)
{
    WriteStyleFile(User(), OwnSet(QStringLiteral("User")));
    {
        StylesWorld w(User(), System());
        ASSERT_FALSE(w.projects->NewProject(Project()).isEmpty());
        w.projects->CloseProject();
    }
    // Stored empty, and then absent.
    for (const QString& sql : {StoreSql(QString()), QStringLiteral("DELETE FROM projectsmeta WHERE key = 'StyleTemplates'")}) {
        // The second round removes the row that the first one stored empty, so both forms of a
        // missing set are covered on one project.
        Sql(Project(), sql);
        StylesWorld w(User(), System());
        // Start-up has already loaded the user's set. Replacing it first makes sure that the set
        // found after the open was put there by the open.
        w.module->RVStyleTemplates.ChangeStyleTemplates(StyleTemplateSet::BuiltIn());
        const int before = w.changes;
        ASSERT_FALSE(w.projects->OpenProject(Project(), false).isEmpty());
        // A stored set is announced once on opening; falling back to the default is announced
        // twice.
        EXPECT_EQ(w.changes - before, 2) << str(sql);
        EXPECT_EQ(w.Set(), OwnSet(QStringLiteral("User"))) << str(sql);
        w.projects->CloseProject();
    }
}

TEST_F(StylesTest, SetInAnotherFormSurvivesOpenAndSave)
{
    {
        StylesWorld w(User(), System());
        ASSERT_FALSE(w.projects->NewProject(Project()).isEmpty());
        w.projects->CloseProject();
    }
    // What another version stored: not this version's form.
    const QString foreign = QStringLiteral("StyleTemplates.v7|\"Normal=Arial,10,0\"|\"heading 1=Arial,16,1\"|x=\"q\"\"q\"");
    Sql(Project(), StoreSql(foreign));
    // Compared in hex, so a change to any byte shows, spaces and quotes included.
    const QString hexBefore = Sql(Project(), QStringLiteral("SELECT hex(value) FROM projectsmeta WHERE key = 'StyleTemplates'"));
    ASSERT_FALSE(hexBefore.isEmpty());
    {
        StylesWorld w(User(), System());
        ASSERT_FALSE(w.projects->OpenProject(Project(), false).isEmpty());
        EXPECT_EQ(w.Set(), StyleTemplateSet::BuiltIn()) << "the default set is used";
        // The title change gives the save something to write, so an untouched style value is not
        // merely the result of a save that did nothing.
        w.projects->SetProjectTitle(QStringLiteral("Changed"));
        w.projects->SaveProject();
        w.projects->CloseProject();
    }
    EXPECT_EQ(Sql(Project(), QStringLiteral("SELECT hex(value) FROM projectsmeta WHERE key = 'StyleTemplates'")), hexBefore);
    {
        // Once the set is changed, the save writes it.
        StylesWorld w(User(), System());
        ASSERT_FALSE(w.projects->OpenProject(Project(), false).isEmpty());
        // The set itself is still the default one; the announcement alone makes the save replace
        // the foreign value, now with the 44 built-in templates.
        w.styles->NotifyStyleTemplatesChange(nullptr);
        w.projects->SaveProject();
        w.projects->CloseProject();
    }
    EXPECT_TRUE(Sql(Project(), QStringLiteral("SELECT value FROM projectsmeta WHERE key = 'StyleTemplates'"))
                    .startsWith(QLatin1String("[Styles]|Count=44|")));
}
