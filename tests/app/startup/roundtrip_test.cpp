// The whole data road through the real server library: content objects, client tables,
// the library channel, the project service and the project file, checked with the sqlite3
// shell and flock.
#include "tests/support/TestPaths.h"
#include "content/MlrContentObjects.h"
#include "content/TMlrProjects.h"
#include "content/TMlrTopics.h"
#include "content/TMlrBuilds.h"
#include "content/TMlrLibraryItems.h"
#include "content/TMlrTags.h"
#include "content/TMlrStyles.h"
#include "core/TMlrCliOptions.h"
#include "app/startup/MlrBuildOverrides.h"
#include "app/startup/MlrGlobalObjects.h"
#include "app/startup/TMlrCliInit.h"
#include "core/common/MlrUtils.h"
#include "data/TmodDataConnection.h"
#include "platform/container/MlrContainer.h"
#include "shell/TmodGeneral.h"
#include "tests/server/ServerTestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RealLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8()); // where libmlr5lsvr.so is
        qputenv("TMPDIR", tmp.path().toUtf8());
        mlr::InitializeUtils();
        if (!mlr::di::GlobalContainer().IsBuilt())
            TMlrCliInit::BuildDiContainer();
        modGeneral = new TmodGeneral();
        modDataConnection = new TmodDataConnection();
        CreateGlobalObjects();
    }
    void TearDown() override
    {
        FreeGlobalObjects();
        delete modDataConnection;
        delete modGeneral;
        // Services go while Qt still stands, as in the program's main: the settings store
        // writes the settings file when it goes.
        mlr::di::GlobalContainer().Reset();
        mlr::FinalizeUtils();
    }
    std::string Shell(const QString& sql) { return mlrtest::Sqlite3Value(path, sql).toStdString(); }
    bool LockHeld()
    {
        // flock -n fails while another holder has the lock file.
        const auto r = mlrtest::RunProgram("flock", {"-n", path.left(path.size() - 4) + ".lck", "true"});
        return r.exitCode != 0;
    }

    QTemporaryDir tmp;
    QTemporaryDir dir;
    QString path = dir.filePath("Manual.mlr");
};

} // namespace

TEST_F(RealLibrary, CreateSaveCloseReopen)
{
    ASSERT_FALSE(MlrProjects->NewProject(path).isEmpty());
    QStringList ids;
    MlrTopics->CreateMultipleTopics({"Getting started", "\tInstallation", "\tFirst steps", "Reference"}, ProjectTopicId, &ids);
    ASSERT_EQ(ids.size(), 4);
    const QByteArray blob("\x00\x01stream\xff", 9);
    MlrTopics->SetTopicContent(ids[1], blob);
    MlrProjects->SaveProject();
    EXPECT_TRUE(LockHeld()) << "the project's lock file is held while it is open";
    MlrProjects->CloseProject();
    EXPECT_FALSE(QFile::exists(dir.filePath("Manual.lck"))) << "the lock file goes with the project";

    EXPECT_EQ(Shell("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Shell("SELECT t.caption || '>' || p.caption || '|' || t.`order` || '|' || t.helpid FROM topics t "
                    "JOIN topics p ON p.idtopics = t.idparent WHERE t.caption = 'First steps'"),
              "First steps>Getting started|1|Firststeps");
    EXPECT_EQ(Shell("SELECT count(DISTINCT helpcontext) FROM topics WHERE idtopics <> '" + ProjectTopicId + "'"), "4");
    EXPECT_EQ(Shell("SELECT hex(content) FROM topicscontent WHERE idtopics = '" + ids[1] + "'"), blob.toHex().toUpper().toStdString());
    const std::string created = Shell("SELECT datecreated FROM topics WHERE idtopics = '" + ids[0] + "'");
    EXPECT_FALSE(created.empty());

    // Reopen, change a row, save again: the server's datecreated stays.
    ASSERT_FALSE(MlrProjects->OpenProject(path, false).isEmpty());
    EXPECT_EQ(MlrTopics->GetTopicContent(ids[1]).Content, blob);
    mlr::data::MemTable* topics = modDataConnection->GetAPITable("tbl_topics");
    ASSERT_TRUE(topics->Locate("idtopics", ids[0]));
    topics->Edit();
    topics->SetValue("caption", "Getting started quickly");
    topics->Post();
    EXPECT_TRUE(MlrTopics->DeleteTopic(ids[3]));
    MlrProjects->SaveProject();
    MlrProjects->CloseProject();
    EXPECT_EQ(Shell("SELECT caption || '|' || datecreated || '|' || (datemodified IS NOT NULL) FROM topics WHERE idtopics = '"
                    + ids[0] + "'"),
              "Getting started quickly|" + created + "|1");
    EXPECT_EQ(Shell("SELECT count(*) FROM topics WHERE idtopics = '" + ids[3] + "'"), "0");
}

TEST_F(RealLibrary, BuildRunOverridesStayInTheRun)
{
    ASSERT_FALSE(MlrProjects->NewProject(path).isEmpty());
    const QString web = MlrBuildsEx->GetBuildByName("Build html documentation");
    ASSERT_FALSE(web.isEmpty());
    ASSERT_FALSE(MlrTags->CreateTag("Internal").isEmpty());
    ASSERT_TRUE(MlrBuildsTags->AssociateBuildWithTag(web, "Internal"));
    MlrProjects->SaveProject();
    MlrProjects->CloseProject();
    const std::string before = mlrtest::Sqlite3(path, ".dump").out.toStdString();

    ASSERT_FALSE(MlrProjects->OpenProject(path, false).isEmpty());
    EXPECT_EQ(MlrBuildsTags->GetTagsAssociatedWithBuild(web), QStringList{"Internal"});
    TMlrCliOptionsBuild options;
    options.AddTagOverride("BUILD HTML DOCUMENTATION:"); // A-Z case ignored; no tags
    options.AddTagOverride("Build chm documentation:Internal,NoSuchTag");
    options.AddOutputOverride("Build html documentation:/out/web/index.html");
    options.AddVariableOverride("Release:2.0");
    options.AddTagOverride("Nobody:Internal");
    ApplyOutputAndTemplateOverrides(options, [](const QString&) {});
    ApplyVariableAndTagOverrides(options);
    EXPECT_TRUE(MlrBuildsTags->GetTagsAssociatedWithBuild(web).isEmpty()) << "-tags=Web: removes the build's tags";
    const QString chm = MlrBuildsEx->GetBuildByName("build CHM documentation");
    EXPECT_EQ(MlrBuildsTags->GetTagsAssociatedWithBuild(chm), QStringList{"Internal"}) << "unknown tags are skipped";
    EXPECT_EQ(MlrBuilds->GetBuildOutput(web), "/out/web/index.html");
    // The run never saves: closing drops every override.
    MlrProjects->CloseProject();
    EXPECT_EQ(mlrtest::Sqlite3(path, ".dump").out.toStdString(), before);
}

TEST_F(RealLibrary, OverridesThatMissTheirBuildAreWarnedAboutByName)
{
    ASSERT_FALSE(MlrProjects->NewProject(path).isEmpty());
    const QString web = MlrBuildsEx->GetBuildByName("Build html documentation");
    const QString chm = MlrBuildsEx->GetBuildByName("Build chm documentation");
    const QString pdf = MlrBuildsEx->GetBuildByName("Build pdf documentation");
    MlrBuilds->SetBuildOutput(web, "/stored/index.html");
    MlrBuilds->SetBuildTemplate(chm, "Stored");
    TMlrCliOptionsBuild options;
    struct Case {
        void (TMlrCliOptionsBuild::*add)(const QString&);
        const char* text;
        const char* warning; // empty: none
    } cases[] = {
        {&TMlrCliOptionsBuild::AddOutputOverride, "Nobody:/x.h",
         "The output override \"Nobody\" names no build (-output=BUILD:PATH): it is ignored."},
        {&TMlrCliOptionsBuild::AddOutputOverride, "out.h", // the colon forgotten
         "The output override \"out.h\" names no build (-output=BUILD:PATH): it is ignored."},
        {&TMlrCliOptionsBuild::AddOutputOverride, "build HTML documentation",
         "The output override \"build HTML documentation\" gives no path (-output=BUILD:PATH): the build's default output is used."},
        {&TMlrCliOptionsBuild::AddOutputOverride, "Build pdf documentation:/out/print.pdf", ""},
        {&TMlrCliOptionsBuild::AddTemplateOverride, "Nobody:Plain",
         "The template override \"Nobody\" names no build (-template=BUILD:NAME): it is ignored."},
        {&TMlrCliOptionsBuild::AddTemplateOverride, "Build chm documentation:",
         "The template override \"Build chm documentation\" gives no template name (-template=BUILD:NAME): the default template of its kind is used."},
    };
    QStringList expected;
    for (const Case& c : cases) {
        (options.*c.add)(c.text);
        if (*c.warning)
            expected << c.warning;
    }
    QStringList warnings;
    ApplyOutputAndTemplateOverrides(options, [&](const QString& text) { warnings << text; });
    warnings.sort();
    expected.sort();
    EXPECT_EQ(warnings, expected);
    // After the warning the run goes on: an empty value gives the build its default.
    EXPECT_EQ(MlrBuilds->GetBuildOutput(web), "");
    EXPECT_EQ(MlrBuilds->GetBuildTemplate(chm), "");
    EXPECT_EQ(MlrBuilds->GetBuildOutput(pdf), "/out/print.pdf");
    MlrProjects->CloseProject();
}

TEST_F(RealLibrary, ProjectStyleSetFollowsTheProjectThroughTheLoadedProgram)
{
    // The loader made the style object's keeper; the action module holds the default set.
    ASSERT_NE(MlrStyles, nullptr);
    ASSERT_EQ(modGeneral->RVStyleTemplates.StyleTemplates().Count(), 44);
    ASSERT_FALSE(MlrProjects->NewProject(path).isEmpty());
    auto set = modGeneral->RVStyleTemplates.StyleTemplates();
    mlr::richtext::StyleTemplate own;
    own.name = QStringLiteral("Printed note");
    set.Add(own);
    modGeneral->RVStyleTemplates.ChangeStyleTemplates(set);
    MlrStyles->NotifyStyleTemplatesChange(nullptr);
    MlrProjects->SaveProject();
    MlrProjects->CloseProject();
    EXPECT_EQ(Shell("SELECT count(*) FROM projectsmeta WHERE key = 'StyleTemplates'"), "1");

    // Opened as the console build opens it, the project brings its own set back.
    modGeneral->RVStyleTemplates.ChangeStyleTemplates(mlr::richtext::StyleTemplateSet::BuiltIn());
    ASSERT_TRUE(modGeneral->OpenProject(path, true, false));
    const auto& loaded = modGeneral->RVStyleTemplates.StyleTemplates();
    ASSERT_EQ(loaded.Count(), 45);
    EXPECT_EQ(loaded.Items().back().name, QStringLiteral("Printed note"));
    MlrProjects->CloseProject();
}
