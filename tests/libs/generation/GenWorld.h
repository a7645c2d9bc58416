/*
 * Gives generation tests a working project in a temporary folder. Building a GenWorld writes the
 * templates, fills the global service container, opens a data connection, publishes the content
 * objects in the program's globals and creates one "code" build; its destructor takes this down in
 * reverse. The container and the globals belong to the whole process, so only one GenWorld may
 * live at a time. Generators made here run on that build and collect their log as prefixed lines.
 * The fixture prepares the environment and the library's utilities once per suite, before a test
 * body makes its GenWorld.
 */
#pragma once
#include "tests/support/PendingContents.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestPaths.h"
#include "tests/support/CoreTestServices.h"
#include "tests/support/BuildTagsRule.h"
#include "tests/support/GlobalObjects.h"
// A client with the content objects that a generation run touches, on a real project file
// made by the project server library, plus a template tree written for the test and a
// generator whose compile step is the test's own.

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrTags.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrLibraryItemsCache.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTemplates.h"
#include "libs/content/TMlrTopics.h"
#include "libs/content/TMlrTopicsContent.h"
#include "libs/core/TMlrCliOptionsSettings.h"
#include "libs/core/TMlrCliServiceEvents.h"
#include "libs/core/TMlrCliServiceGraphics.h"
#include "libs/core/TMlrCliServiceStrings.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/generation/TMlrCliServiceScripter.h"
#include "libs/generation/TMlrCliServiceScripter_Registration.h"
#include "libs/generation/TMlrGeneratorBase.h"
#include "libs/platform/container/MlrContainer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include "tests/support/CoreTestServices.h"

#include <gtest/gtest.h>
#include <memory>

namespace gentest {

// Makes missing parent folders and replaces an existing file. A failed open ends only this
// function: the failure is recorded, but the caller goes on.
inline void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // The marker keeps a file that can't be opened apart from an empty one, so a comparison with
    // "" doesn't pass by accident.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The log lines of a run, "E:", "W:", "I:" or "-:" in front.
struct LogLines {
    QStringList lines;
    QStringList Errors() const { return lines.filter(QRegularExpression("^E:")); }
    // Matches a whole line with its prefix, not a part of one.
    bool Has(const QString& line) const { return lines.contains(line); }
};

// A "code" generator whose compile step calls the test's hook.
class TestGenerator : public TMlrGeneratorBase {
public:
    TestGenerator() { FKind = QStringLiteral("code"); }
    // Its result becomes the result of the compile step; with no hook set the step succeeds.
    std::function<bool(TestGenerator&)> onCompile;
    // Goes up before the hook runs, so a hook that fails or throws is counted too.
    int compiled = 0;
    LogLines log;
    // The handler captures this, so the generator must stay at its address afterwards. Generator()
    // returns it in a unique_ptr, which can be moved without moving the object.
    void Listen()
    {
        OnLog = [this](TMlrGeneratorBase&, const QString& text, TMlrGeneratorLogType type) {
            // Types other than the three named ones fall to "-:"; an error "x" is kept as "E:x".
            const char* p = type == ltError ? "E:" : type == ltWarning ? "W:" : type == ltInfo ? "I:" : "-:";
            log.lines << QString::fromLatin1(p) + text;
        };
    }

    // Raises before the base's before-compile step has remembered anything.
    bool raiseBeforeCompile = false;

protected:
    bool DoBeforeCompile() override
    {
        // Throws rather than returning false, and the base's version isn't entered.
        if (raiseBeforeCompile)
            throw std::runtime_error("refused early");
        return TMlrGeneratorBase::DoBeforeCompile();
    }
    bool DoCompile() override
    {
        ++compiled;
        return onCompile ? onCompile(*this) : true;
    }
};

class GenWorld {
public:
    // Declared first because the paths below are computed from it during member initialization; it
    // is also destroyed last, after what uses its files.
    QTemporaryDir dir;
    QString projectFile = dir.filePath(QStringLiteral("Manual.mlr"));
    QString systemRoot = dir.filePath(QStringLiteral("sys"));
    QString userRoot = dir.filePath(QStringLiteral("user"));
    QString outputRoot = dir.filePath(QStringLiteral("out"));

    // The connection gets this object's address, so it is declared earlier and outlives the
    // connection.
    mlrtest::PendingContents pendingContents;
    std::unique_ptr<TmodDataConnection> connection;
    mlrtest::GlobalObjects objects; // what follows, published in the program's globals
    // These pointers are filled from objects and are not deleted one by one; after objects.Clear()
    // they must not be used.
    TMlrProjects* projects = nullptr;
    TMlrProjectsEx* projectsEx = nullptr;
    TMlrProjectsMeta* projectsMeta = nullptr;
    TMlrProjectsMetaEx* projectsMetaEx = nullptr;
    TMlrTopics* topics = nullptr;
    TMlrTopicsEx* topicsEx = nullptr;
    TMlrTopicsContent* topicsContent = nullptr;
    TMlrLibraryItems* items = nullptr;
    TMlrLibraryItemsEx* itemsEx = nullptr;
    TMlrLibraryItemsMeta* itemsMeta = nullptr;
    TMlrLibraryItemsCache* cache = nullptr;
    TMlrBuilds* builds = nullptr;
    TMlrBuildsEx* buildsEx = nullptr;
    TMlrBuildsMetaEx* buildsMeta = nullptr;
    TMlrTemplates* templates = nullptr;
    TMlrTemplatesEx* templatesEx = nullptr;
    // Made by WithKeywordsAndTags (the topics' inclusion by tags then applies).
    TMlrBuildsMeta* buildsMetaPlain = nullptr;
    TMlrKeywords* keywords = nullptr;
    TMlrTopicsKeywords* topicsKeywords = nullptr;
    TMlrTags* tags = nullptr;
    TMlrTopicsTags* topicsTags = nullptr;
    TMlrBuildsTags* buildsTags = nullptr;
    TMlrBuildsTagsEx* buildsTagsEx = nullptr;
    // Handed to topicsEx by address, so it has to exist as long as that object does.
    mlrtest::BuildTagsRule tagsRule;
    std::shared_ptr<TMlrCliOptionsSettings> settings;
    std::shared_ptr<mlrtest::FakeDebugLogging> debugLog = std::make_shared<mlrtest::FakeDebugLogging>();
    // The id of the build made by the constructor, which the generators select.
    QString build;

    // The templates: code/c-consts (the default, extension "h"), code/base with an asset
    // tree, code/child inheriting from base, code/orphan inheriting from a missing one.
    GenWorld()
    {
        WriteFile(systemRoot + "/code/c-consts/template.info", "[config]\nname=Constants\nextension=h\n");
        WriteFile(systemRoot + "/code/base/template.info",
                  "[config]\nname=Base\nextension=txt\ncategory=Plain\n[var_Width]\nname=Width\nkind=int\ndefault=3\n");
        WriteFile(systemRoot + "/code/base/page.txt", "base page");
        WriteFile(systemRoot + "/code/base/only-base.txt", "from base");
        WriteFile(systemRoot + "/code/base/assets/css/site.css", "body{}");
        WriteFile(systemRoot + "/code/base/assets/old.svn/entries", "x");
        // The parent is given as BASE while its template is named Base, so inheritance here rests
        // on a match that ignores case.
        WriteFile(userRoot + "/code/child/template.info", "[config]\nname=Child\ninherits=BASE\nextension=md\n");
        // page.txt is in both base and child, only-base.txt in base alone: a merged child shows
        // both an override and an inherited file.
        WriteFile(userRoot + "/code/child/page.txt", "child page");
        WriteFile(userRoot + "/code/orphan/template.info", "[config]\nname=Orphan\ninherits=Nobody\n");

        // Starts from a reset container, so nothing registered for an earlier test remains. The
        // registrations that follow all come before Build().
        auto& c = mlrtest::ResetWithCoreServices(debugLog, std::make_shared<mlrtest::FakeNotification>());
        settings = std::make_shared<TMlrCliOptionsSettings>(nullptr, nullptr);
        settings->SetOutputUserPath(outputRoot);
        // A lambda can't capture a member by itself; the local copy gives the container its own
        // share of the same settings without capturing this. Changes made later through settings
        // therefore reach the services too.
        auto s = settings;
        c.RegisterType<IMlrCliOptionsSettings>(mlr::di::Lifetime::Singleton, [s](mlr::di::Container&) { return s; });
        RegisterMlrCliServiceScripter_Pax(c);
        RegisterMlrCliServiceScripter_Pax_Registration(c);
        c.Build();

        connection = std::make_unique<TmodDataConnection>();
        connection->SetPendingContents(&pendingContents);
        // A plain pointer that owns nothing; the destructor sets it back to null.
        modDataConnection = connection.get();
        // Asks the connection again for each object, even when two of them work on the same table,
        // as projects and projectsEx do.
        auto t = [&](const char* name) { return connection->GetAPITable(QString::fromLatin1(name)); };
        projects = objects.Make<TMlrProjects>(&MlrProjects, t("tbl_projects"));
        projectsEx = objects.Make<TMlrProjectsEx>(&MlrProjectsEx, t("tbl_projects"));
        projectsMeta = objects.Make<TMlrProjectsMeta>(&MlrProjectsMeta, t("tbl_projectsmeta"));
        projectsMetaEx = objects.Make<TMlrProjectsMetaEx>(&MlrProjectsMetaEx, t("tbl_projectsmeta"));
        topics = objects.Make<TMlrTopics>(&MlrTopics, t("tbl_topics"));
        topicsEx = objects.Make<TMlrTopicsEx>(&MlrTopicsEx, t("tbl_topics"), &tagsRule);
        topicsContent = objects.Make<TMlrTopicsContent>(&MlrTopicsContent, t("tbl_topics"));
        items = objects.Make<TMlrLibraryItems>(&MlrLibraryItems, t("tbl_libraryitems"));
        itemsEx = objects.Make<TMlrLibraryItemsEx>(&MlrLibraryItemsEx, t("tbl_libraryitems"));
        itemsMeta = objects.Make<TMlrLibraryItemsMeta>(&MlrLibraryItemsMeta, t("tbl_libraryitemsmeta"));
        cache = objects.Make<TMlrLibraryItemsCache>(&MlrLibraryItemsCache, t("tbl_libraryitems"));
        builds = objects.Make<TMlrBuilds>(&MlrBuilds, t("tbl_builds"));
        buildsEx = objects.Make<TMlrBuildsEx>(&MlrBuildsEx, t("tbl_builds"));
        // One object serves both build meta globals until WithKeywordsAndTags makes a plain one.
        buildsMeta = objects.Make<TMlrBuildsMetaEx>(&MlrBuildsMetaEx, t("tbl_buildsmeta"));
        objects.Publish(&MlrBuildsMeta, static_cast<TMlrBuildsMeta*>(buildsMeta));
        templates = objects.Make<TMlrTemplates>(&MlrTemplates, systemRoot, userRoot);
        templatesEx = objects.Make<TMlrTemplatesEx>(&MlrTemplatesEx, templates);
        // The list is read after the files above are written. A test that adds or changes
        // templates later has to call this again, or the list doesn't know them.
        templates->UpdateTemplateList();

        // EXPECT is used because ASSERT returns from the function, which a constructor doesn't
        // allow. The project has to exist before a build is created in it.
        EXPECT_FALSE(projects->NewProject(projectFile).isEmpty());
        build = builds->CreateBuild();
        builds->SetBuildKind(build, QStringLiteral("code"));
    }

    ~GenWorld()
    {
        // A test may have closed the project itself, which leaves the id empty; then there is
        // nothing to close.
        if (projects && !projects->GetProjectId().isEmpty())
            projects->CloseProject();
        // Done here rather than left to member destruction: tagsRule is declared after objects and
        // would be destroyed before it, while topicsEx still had its address. The connection goes
        // next, since the objects work on its tables.
        objects.Clear();
        connection.reset();
        modDataConnection = nullptr;
        mlr::di::GlobalContainer().Reset();
    }

    // The keyword, tag and plain build-meta objects on their clones, named by their globals.
    void WithKeywordsAndTags()
    {
        auto t = [&](const char* name) { return connection->GetAPITable(QString::fromLatin1(name)); };
        // Takes over the MlrBuildsMeta global, which until now named the object in buildsMeta;
        // that one keeps serving MlrBuildsMetaEx.
        buildsMetaPlain = objects.Make<TMlrBuildsMeta>(&MlrBuildsMeta, t("tbl_buildsmeta"));
        keywords = objects.Make<TMlrKeywords>(&MlrKeywords, t("tbl_keywords"));
        topicsKeywords = objects.Make<TMlrTopicsKeywords>(&MlrTopicsKeywords, t("tbl_topics_keywords"));
        tags = objects.Make<TMlrTags>(&MlrTags, t("tbl_tags"));
        topicsTags = objects.Make<TMlrTopicsTags>(&MlrTopicsTags, t("tbl_topics_tags"));
        buildsTags = objects.Make<TMlrBuildsTags>(&MlrBuildsTags, t("tbl_builds_tags"));
        buildsTagsEx = objects.Make<TMlrBuildsTagsEx>(&MlrBuildsTagsEx);
    }

    // Takes a path from the temporary folder on, with the root in front: "user/code/child" gives
    // the child template's folder. It doesn't check that the path exists.
    QString Template(const char* relative) const { return QDir(dir.path()).filePath(QString::fromLatin1(relative)); }

    // A topic under the parent (the project topic when empty) with the caption.
    QString AddTopic(const QString& caption, const QString& parent = QString())
    {
        const QString id = topics->CreateTopic();
        topics->SetTopicCaption(id, caption);
        // Without a parent the topic stays where CreateTopic put it.
        if (!parent.isEmpty())
            topics->MoveTopic(id, parent, mtamAddChild);
        return id;
    }

    // The log handler and the build are set before the generator is handed out, so a test has only
    // to add its hook and compile.
    std::unique_ptr<TestGenerator> Generator()
    {
        auto g = std::make_unique<TestGenerator>();
        g->Listen();
        g->GeneratorInfo().SetCurrentBuildId(build);
        return g;
    }
};

// The library loads from the output folder and keeps its temporary root in the test's own.
class GenerationTest : public ::testing::Test {
protected:
    // The order matters: both variables are set before InitializeUtils, so that it finds them.
    static void SetUpTestSuite()
    {
        s_tmp = new QTemporaryDir();
        // Qt takes its temporary path from TMPDIR, so folders made from now on, a GenWorld's among
        // them, lie inside this one.
        qputenv("TMPDIR", s_tmp->path().toUtf8());
        qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8());
        mlr::InitializeUtils();
    }
    // Undoes the setup backwards: the session folder goes while the utilities still work, and the
    // folder that holds it is deleted last.
    static void TearDownTestSuite()
    {
        mlr::DeleteSessionTempDirectory();
        mlr::FinalizeUtils();
        qunsetenv("MLR_PROGRAM_FOLDER");
        qunsetenv("TMPDIR");
        delete s_tmp;
        s_tmp = nullptr;
    }
    // The inline definition lets several test files include this header without defining the
    // pointer twice.
    static inline QTemporaryDir* s_tmp = nullptr;
};

} // namespace gentest
