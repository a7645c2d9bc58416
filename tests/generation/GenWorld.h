/*
 * Builds the global state that a generator test needs and takes it down again. GenerationTest
 * prepares the environment and the utility layer once per suite. A GenWorld then writes templates,
 * fills the service container, points the global content pointers at its own objects, and creates
 * a project with one build. Its Generator method hands out a TestGenerator bound to that build,
 * whose hook, counter and log tell the test what happened. The container and the pointers are
 * shared by the whole process, so only one GenWorld may be alive at a time: a second would replace
 * the first one's registrations, and either destructor would clear the pointers for both.
 */
#pragma once
#include "tests/support/FakeServices.h"
// A client with the content objects that a generation run touches, on a real project file
// made by the project server library, plus a template tree written for the test and a
// generator whose compile step is the test's own.

#include "content/MlrContentObjects.h"
#include "content/TMlrBuilds.h"
#include "content/TMlrKeywords.h"
#include "content/TMlrTags.h"
#include "content/TMlrLibraryItems.h"
#include "content/TMlrLibraryItemsCache.h"
#include "content/TMlrProjects.h"
#include "content/TMlrTemplates.h"
#include "content/TMlrTopics.h"
#include "content/TMlrTopicsContent.h"
#include "core/TMlrCliOptionsSettings.h"
#include "core/TMlrCliServiceEvents.h"
#include "core/TMlrCliServiceGraphics.h"
#include "core/TMlrCliServiceStrings.h"
#include "core/common/MlrUtils.h"
#include "data/TmodDataConnection.h"
#include "core/IMlrCliServiceDebugLogging.h"
#include "core/IMlrCliServiceUserNotification.h"
#include "generation/TMlrCliServiceScripter_Pax.h"
#include "generation/TMlrCliServiceScripter_Pax_Registration.h"
#include "generation/TMlrGeneratorBase.h"
#include "platform/container/MlrContainer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace gentest {

// The gtest ASSERT macros return from the enclosing function, which must therefore return void. A
// failed open ends only this helper: the test is marked as failed, but the caller carries on with
// its next statement.
inline void WriteFile(const QString& path, const QByteArray& content)
{
    // Creates the whole chain of parent folders, so writing base/assets/css/site.css needs no
    // earlier call for assets or css. Folders that already exist are no error.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
}

// A file that cannot be opened yields the marker text instead of an empty array, so a comparison
// can tell a file that was not generated from one that was generated empty.
inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The log lines of a run, "E:", "W:", "I:" or "-:" in front.
struct LogLines {
    QStringList lines;
    // Keeps the prefix on the lines it returns; an empty list means that the run logged no errors.
    QStringList Errors() const { return lines.filter(QRegularExpression("^E:")); }
    // Matches a whole line, prefix and case included: after the error "refused", Has("E:refused")
    // is true, while Has("refused") is false.
    bool Has(const QString& line) const { return lines.contains(line); }
};

// A "code" generator whose compile step calls the test's hook.
class TestGenerator : public TMlrGeneratorBase {
public:
    // The same kind that GenWorld gives its build, and the name of the folder that holds its
    // templates under both roots.
    TestGenerator() { FKind = QStringLiteral("code"); }
    // Receives the running generator, and its result becomes the result of the compile step. When
    // left empty, the step simply succeeds.
    std::function<bool(TestGenerator&)> onCompile;
    int compiled = 0;
    LogLines log;
    void Listen()
    {
        // The callback holds a pointer to this object, so the generator must stay at its address
        // once it is listening. GenWorld::Generator meets this by creating it on the heap before
        // calling Listen.
        OnLog = [this](TMlrGeneratorBase&, const QString& text, TMlrGeneratorLogType type) {
            // Any type other than error, warning and info falls through to "-:", so no message is
            // lost from the log.
            const char* p = type == ltError ? "E:" : type == ltWarning ? "W:" : type == ltInfo ? "I:" : "-:";
            log.lines << QString::fromLatin1(p) + text;
        };
    }

    // Raises before the base's before-compile step has remembered anything.
    bool raiseBeforeCompile = false;

protected:
    bool DoBeforeCompile() override
    {
        if (raiseBeforeCompile)
            throw std::runtime_error("refused early");
        return TMlrGeneratorBase::DoBeforeCompile();
    }
    bool DoCompile() override
    {
        // Counted before the hook runs, so a compile that fails or throws still counts. A value of
        // 0 proves that the run stopped before this step.
        ++compiled;
        return onCompile ? onCompile(*this) : true;
    }
};

// Keeps the titles of errors, warnings and exceptions in one list, in the order they arrive and
// without a mark for their kind. Everything else is dropped, so a test can check that entries is
// empty without filtering out debug chatter.
class QuietDebugLog : public TMlrService, public IMlrCliServiceDebugLogging {
public:
    QString ClassName() const override { return QStringLiteral("QuietDebugLog"); }
    void EnterThread(const QString&, TMlrDebugLevel) override {}
    void LeaveThread(const QString&, TMlrDebugLevel) override {}
    void LogBoolean(const QString&, bool, TMlrDebugLevel) override {}
    void LogDebug(const QString&) override {}
    void LogError(const QString& title) override { entries << title; }
    void LogException(const QString& title) override { entries << title; }
    // Only the title is kept; the text of the exception itself is not recorded.
    void LogException(const std::exception&, const QString& title) override { entries << title; }
    void LogInteger(const QString&, long long, bool, TMlrDebugLevel) override {}
    void LogStringList(const QString&, const QStringList&, TMlrDebugLevel) override {}
    void LogWarning(const QString& title) override { entries << title; }
    std::unique_ptr<IMlrDebugMethodTracker> TrackMethod(const QString&, TMlrDebugLevel) override { return nullptr; }
    QStringList entries;
};

class GenWorld {
public:
    // Must stay the first member: the path initialisers below read it, and members are destroyed
    // in reverse order, so the folder is removed only after everything declared after it is gone.
    QTemporaryDir dir;
    QString projectFile = dir.filePath(QStringLiteral("Manual.mlr"));
    QString systemRoot = dir.filePath(QStringLiteral("sys"));
    QString userRoot = dir.filePath(QStringLiteral("user"));
    QString outputRoot = dir.filePath(QStringLiteral("out"));

    // These members own the objects, while the global pointers set in the constructor only borrow
    // them. The destructor therefore has to clear a global before it frees the object behind it.
    std::unique_ptr<TmodDataConnection> connection;
    std::unique_ptr<TMlrProjects> projects;
    std::unique_ptr<TMlrProjectsEx> projectsEx;
    std::unique_ptr<TMlrProjectsMeta> projectsMeta;
    std::unique_ptr<TMlrProjectsMetaEx> projectsMetaEx;
    std::unique_ptr<TMlrTopics> topics;
    std::unique_ptr<TMlrTopicsEx> topicsEx;
    std::unique_ptr<TMlrTopicsContent> topicsContent;
    std::unique_ptr<TMlrLibraryItems> items;
    std::unique_ptr<TMlrLibraryItemsEx> itemsEx;
    std::unique_ptr<TMlrLibraryItemsMeta> itemsMeta;
    std::unique_ptr<TMlrLibraryItemsCache> cache;
    std::unique_ptr<TMlrBuilds> builds;
    std::unique_ptr<TMlrBuildsEx> buildsEx;
    std::unique_ptr<TMlrBuildsMetaEx> buildsMeta;
    std::unique_ptr<TMlrTemplates> templates;
    // Made by WithKeywordsAndTags (the topics' inclusion by tags then applies).
    std::unique_ptr<TMlrBuildsMeta> buildsMetaPlain;
    std::unique_ptr<TMlrKeywords> keywords;
    std::unique_ptr<TMlrTopicsKeywords> topicsKeywords;
    std::unique_ptr<TMlrTags> tags;
    std::unique_ptr<TMlrTopicsTags> topicsTags;
    std::unique_ptr<TMlrBuildsTags> buildsTags;
    std::unique_ptr<TMlrBuildsTagsEx> buildsTagsEx;
    std::unique_ptr<TMlrTemplatesEx> templatesEx;
    // Shared with the container, which hands out this same object, so a test can change a setting
    // here and the code under test sees it.
    std::shared_ptr<TMlrCliOptionsSettings> settings;
    std::shared_ptr<QuietDebugLog> debugLog = std::make_shared<QuietDebugLog>();
    // The id of the build made at the end of the constructor; each generator from Generator works
    // on it.
    QString build;

    // The templates: code/c-consts (the default, extension "h"), code/base with an asset
    // tree, code/child inheriting from base, code/orphan inheriting from a missing one.
    GenWorld()
    {
        WriteFile(systemRoot + "/code/c-consts/template.info", "[config]\nname=Constants\nextension=h\n");
        WriteFile(systemRoot + "/code/base/template.info",
                  "[config]\nname=Base\nextension=txt\ncategory=Plain\n[var_Width]\nname=Width\nkind=int\ndefault=3\n");
        WriteFile(systemRoot + "/code/base/page.txt", "base page");
        // Exists only in base, while page.txt exists in base and child with different text. Output
        // made from child thus shows which template each file came from.
        WriteFile(systemRoot + "/code/base/only-base.txt", "from base");
        WriteFile(systemRoot + "/code/base/assets/css/site.css", "body{}");
        WriteFile(systemRoot + "/code/base/assets/old.svn/entries", "x");
        // The parent is written as BASE although its folder is base and its name is Base, so it is
        // found only if the lookup ignores case. The child also sits in the user root and its
        // parent in the system root, so the inheritance crosses the two.
        WriteFile(userRoot + "/code/child/template.info", "[config]\nname=Child\ninherits=BASE\nextension=md\n");
        WriteFile(userRoot + "/code/child/page.txt", "child page");
        WriteFile(userRoot + "/code/orphan/template.info", "[config]\nname=Orphan\ninherits=Nobody\n");

        auto& c = mlr::di::GlobalContainer();
        // Drops whatever an earlier test registered, so that the services below start from an
        // empty container.
        c.Reset();
        RegisterMlrCliServiceEvents(c);
        RegisterMlrCliServiceGraphics(c);
        c.RegisterType<IMlrCliServiceStrings>(mlr::di::Lifetime::Singleton,
                                              [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceStrings>(nullptr); });
        settings = std::make_shared<TMlrCliOptionsSettings>(nullptr, nullptr);
        settings->SetOutputUserPath(outputRoot);
        // The factory captures a copy of the shared pointer rather than this, so the container
        // keeps the settings alive by itself until it is reset. The debug log below is handled the
        // same way.
        auto s = settings;
        c.RegisterType<IMlrCliOptionsSettings>(mlr::di::Lifetime::Singleton, [s](mlr::di::Container&) { return s; });
        auto d = debugLog;
        c.RegisterType<IMlrCliServiceDebugLogging>(mlr::di::Lifetime::Singleton, [d](mlr::di::Container&) { return d; });
        c.RegisterType<IMlrCliServiceUserNotification>(mlr::di::Lifetime::Singleton,
                                                       [](mlr::di::Container&) { return std::make_shared<mlrtest::FakeNotification>(); });
        RegisterMlrCliServiceScripter_Pax(c);
        RegisterMlrCliServiceScripter_Pax_Registration(c);
        c.Build();

        connection = std::make_unique<TmodDataConnection>();
        // Set before the content objects are created from the tables of this connection.
        modDataConnection = connection.get();
        auto t = [&](const char* name) { return connection->GetAPITable(QString::fromLatin1(name)); };
        projects = std::make_unique<TMlrProjects>(t("tbl_projects"));
        projectsEx = std::make_unique<TMlrProjectsEx>(t("tbl_projects"));
        projectsMeta = std::make_unique<TMlrProjectsMeta>(t("tbl_projectsmeta"));
        projectsMetaEx = std::make_unique<TMlrProjectsMetaEx>(t("tbl_projectsmeta"));
        topics = std::make_unique<TMlrTopics>(t("tbl_topics"));
        topicsEx = std::make_unique<TMlrTopicsEx>(t("tbl_topics"));
        topicsContent = std::make_unique<TMlrTopicsContent>(t("tbl_topics"));
        items = std::make_unique<TMlrLibraryItems>(t("tbl_libraryitems"));
        itemsEx = std::make_unique<TMlrLibraryItemsEx>(t("tbl_libraryitems"));
        itemsMeta = std::make_unique<TMlrLibraryItemsMeta>(t("tbl_libraryitemsmeta"));
        cache = std::make_unique<TMlrLibraryItemsCache>(t("tbl_libraryitems"));
        builds = std::make_unique<TMlrBuilds>(t("tbl_builds"));
        buildsEx = std::make_unique<TMlrBuildsEx>(t("tbl_builds"));
        buildsMeta = std::make_unique<TMlrBuildsMetaEx>(t("tbl_buildsmeta"));
        templates = std::make_unique<TMlrTemplates>(systemRoot, userRoot);
        // Takes a raw pointer to templates, so it has to be created after it and freed before it.
        templatesEx = std::make_unique<TMlrTemplatesEx>(templates.get());
        MlrProjects = projects.get();
        MlrProjectsEx = projectsEx.get();
        MlrProjectsMeta = projectsMeta.get();
        MlrProjectsMetaEx = projectsMetaEx.get();
        MlrTopics = topics.get();
        MlrTopicsEx = topicsEx.get();
        MlrTopicsContent = topicsContent.get();
        MlrLibraryItems = items.get();
        MlrLibraryItemsEx = itemsEx.get();
        MlrLibraryItemsMeta = itemsMeta.get();
        MlrLibraryItemsCache = cache.get();
        MlrBuilds = builds.get();
        MlrBuildsEx = buildsEx.get();
        // Both build-meta globals start out on the one extended object. WithKeywordsAndTags later
        // moves only MlrBuildsMeta to a plain one.
        MlrBuildsMeta = buildsMeta.get();
        MlrBuildsMetaEx = buildsMeta.get();
        MlrTemplates = templates.get();
        MlrTemplatesEx = templatesEx.get();
        templates->UpdateTemplateList();

        // EXPECT is used because ASSERT contains a return statement that a constructor does not
        // allow. If no project is made, the failure is recorded and the constructor still runs to
        // its end.
        EXPECT_FALSE(projects->NewProject(projectFile).isEmpty());
        build = builds->CreateBuild();
        builds->SetBuildKind(build, QStringLiteral("code"));
    }

    ~GenWorld()
    {
        // Closing comes first, while the globals and the connection are still in place. It is
        // skipped when no project is open, for example because the test has already closed it.
        if (projects && !projects->GetProjectId().isEmpty())
            projects->CloseProject();
        MlrBuildsTagsEx = nullptr;
        MlrBuildsTags = nullptr;
        MlrTopicsTags = nullptr;
        MlrTags = nullptr;
        MlrTopicsKeywords = nullptr;
        MlrKeywords = nullptr;
        // After WithKeywordsAndTags this points at buildsMetaPlain, which is freed a few lines
        // below, so it is cleared here and not only with the other build globals. Without that
        // call the members of this group are null and resetting them does nothing.
        MlrBuildsMeta = nullptr;
        buildsTagsEx.reset();
        buildsTags.reset();
        topicsTags.reset();
        tags.reset();
        topicsKeywords.reset();
        keywords.reset();
        buildsMetaPlain.reset();
        MlrTemplatesEx = nullptr;
        MlrTemplates = nullptr;
        MlrBuildsMetaEx = nullptr;
        MlrBuildsMeta = nullptr;
        MlrBuildsEx = nullptr;
        MlrBuilds = nullptr;
        MlrLibraryItemsCache = nullptr;
        MlrLibraryItemsMeta = nullptr;
        MlrLibraryItemsEx = nullptr;
        MlrLibraryItems = nullptr;
        MlrTopicsContent = nullptr;
        MlrTopicsEx = nullptr;
        MlrTopics = nullptr;
        MlrProjectsMetaEx = nullptr;
        MlrProjectsMeta = nullptr;
        MlrProjectsEx = nullptr;
        MlrProjects = nullptr;
        // Freed from the dependents down: templatesEx before the templates it points to, and the
        // table-based objects before the connection that supplied their tables.
        templatesEx.reset();
        templates.reset();
        buildsMeta.reset();
        buildsEx.reset();
        builds.reset();
        cache.reset();
        itemsMeta.reset();
        itemsEx.reset();
        items.reset();
        topicsContent.reset();
        topicsEx.reset();
        topics.reset();
        projectsMetaEx.reset();
        projectsMeta.reset();
        projectsEx.reset();
        projects.reset();
        connection.reset();
        modDataConnection = nullptr;
        // Releases the container's shares of the settings and the debug log; the members still
        // hold theirs until the destructor body has ended.
        mlr::di::GlobalContainer().Reset();
    }

    // The keyword, tag and plain build-meta objects on their clones, named by their globals.
    void WithKeywordsAndTags()
    {
        auto t = [&](const char* name) { return connection->GetAPITable(QString::fromLatin1(name)); };
        buildsMetaPlain = std::make_unique<TMlrBuildsMeta>(t("tbl_buildsmeta"));
        keywords = std::make_unique<TMlrKeywords>(t("tbl_keywords"));
        topicsKeywords = std::make_unique<TMlrTopicsKeywords>(t("tbl_topics_keywords"));
        tags = std::make_unique<TMlrTags>(t("tbl_tags"));
        topicsTags = std::make_unique<TMlrTopicsTags>(t("tbl_topics_tags"));
        buildsTags = std::make_unique<TMlrBuildsTags>(t("tbl_builds_tags"));
        buildsTagsEx = std::make_unique<TMlrBuildsTagsEx>();
        // Replaces the extended object that the constructor put here; MlrBuildsMetaEx keeps
        // pointing at that one.
        MlrBuildsMeta = buildsMetaPlain.get();
        MlrKeywords = keywords.get();
        MlrTopicsKeywords = topicsKeywords.get();
        MlrTags = tags.get();
        MlrTopicsTags = topicsTags.get();
        MlrBuildsTags = buildsTags.get();
        MlrBuildsTagsEx = buildsTagsEx.get();
    }

    // Resolves against the temporary folder, not a template root, so the root is part of the
    // argument: "sys/code/base/page.txt" or "user/code/child/page.txt".
    QString Template(const char* relative) const { return QDir(dir.path()).filePath(QString::fromLatin1(relative)); }

    // A topic under the parent (the project topic when empty) with the caption.
    QString AddTopic(const QString& caption, const QString& parent = QString())
    {
        const QString id = topics->CreateTopic();
        topics->SetTopicCaption(id, caption);
        if (!parent.isEmpty())
            topics->MoveTopic(id, parent, mtamAddChild);
        // The id can be passed as the parent of a later call, which is how a test builds a deeper
        // tree.
        return id;
    }

    // Each call gives a new generator with its own log and counter, but all of them share the one
    // build. Listening starts before the build is set, so messages from that step are caught too.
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
    static void SetUpTestSuite()
    {
        // Created before TMPDIR is changed, so it lies in the normal temporary location. On Unix,
        // Qt takes its temporary path from TMPDIR, so the folder of a GenWorld made afterwards
        // lands inside this one.
        s_tmp = new QTemporaryDir();
        qputenv("TMPDIR", s_tmp->path().toUtf8());
        qputenv("MLR_PROGRAM_FOLDER", QByteArray(MLR_BIN_DIR));
        // Runs after both variables are set, so that the utilities start with the test's folders
        // in the environment.
        mlr::InitializeUtils();
    }
    static void TearDownTestSuite()
    {
        // The session folder is deleted while the utilities are still initialised, and the suite's
        // own folder goes last because its destructor removes the tree beneath it.
        mlr::DeleteSessionTempDirectory();
        mlr::FinalizeUtils();
        qunsetenv("MLR_PROGRAM_FOLDER");
        qunsetenv("TMPDIR");
        delete s_tmp;
        s_tmp = nullptr;
    }
    // Being inline, it can be defined in a header that several test sources include, and they all
    // share one pointer.
    static inline QTemporaryDir* s_tmp = nullptr;
};

} // namespace gentest
