// The whole data road through the real server library: content objects, client tables,
// the library channel, the project service and the project file, checked with the sqlite3
// shell and flock.
#include "tests/support/TestPaths.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrTags.h"
#include "libs/content/TMlrStyles.h"
#include "libs/core/TMlrCliOptions.h"
#include "app/startup/MlrBuildOverrides.h"
#include "app/startup/MlrGlobalObjects.h"
#include "app/startup/TMlrCliInit.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/shell/TmodGeneral.h"
#include "tests/libs/server/ServerTestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fixture that starts the program's data side afresh for each test and takes it down again. Tests
// work through the global content objects, close the project, and then ask the sqlite3 shell, a
// separate process, what really reached the file.
class RealLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both variables are set before anything of the program starts, so that the server library
        // is looked for in the right folder and temporary files land in tmp, which goes away with
        // the fixture.
        qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8()); // where libmlr5lsvr.so is
        qputenv("TMPDIR", tmp.path().toUtf8());
        mlr::InitializeUtils();
        // TearDown resets the container, while a container that already stands is used as it is.
        if (!mlr::di::GlobalContainer().IsBuilt())
            TMlrCliInit::BuildDiContainer();
        modGeneral = new TmodGeneral();
        modDataConnection = new TmodDataConnection();
        // The modules have to exist by now; the loader's second stage fills the general module
        // with its default styles.
        CreateGlobalObjects();
    }
    void TearDown() override
    {
        // The content objects go before the modules they were loaded on, and the utilities go last
        // of all.
        FreeGlobalObjects();
        delete modDataConnection;
        delete modGeneral;
        // Services go while Qt still stands, as in the program's main: the settings store
        // writes the settings file when it goes.
        mlr::di::GlobalContainer().Reset();
        mlr::FinalizeUtils();
    }
    // Returns std::string so that GoogleTest prints the text readably when a comparison fails.
    std::string Shell(const QString& sql) { return mlrtest::Sqlite3Value(path, sql).toStdString(); }
    bool LockHeld()
    {
        // flock -n fails while another holder has the lock file.
        const auto r = mlrtest::RunProgram("flock", {"-n", path.left(path.size() - 4) + ".lck", "true"});
        return r.exitCode != 0;
    }

    QTemporaryDir tmp;
    QTemporaryDir dir;
    // Must stay declared after dir: members are initialised in the order of their declaration, and
    // this one uses dir.
    QString path = dir.filePath("Manual.mlr");
};

} // namespace

TEST_F(RealLibrary, CreateSaveCloseReopen)
{
    ASSERT_FALSE(MlrProjects->NewProject(path).isEmpty());
    QStringList ids;
    // The leading tabs make the two middle topics children of "Getting started". The ids come back
    // in the order of the lines, so ids[1] is "Installation" and ids[3] is "Reference".
    MlrTopics->CreateMultipleTopics({"Getting started", "\tInstallation", "\tFirst steps", "Reference"}, ProjectTopicId, &ids);
    ASSERT_EQ(ids.size(), 4);
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end. It is 9: two bytes, the six letters of "stream" and the last byte.
    const QByteArray blob("\x00\x01stream\xff", 9);
    MlrTopics->SetTopicContent(ids[1], blob);
    MlrProjects->SaveProject();
    EXPECT_TRUE(LockHeld()) << "the project's lock file is held while it is open";
    MlrProjects->CloseProject();
    EXPECT_FALSE(QFile::exists(dir.filePath("Manual.lck"))) << "the lock file goes with the project";

    // The file is examined only after closing, when the program has let go of it.
    EXPECT_EQ(Shell("PRAGMA integrity_check"), "ok");
    // "First steps" is the second child of its parent and has order 1, so counting starts at 0.
    // Its help id is the caption without the blank.
    EXPECT_EQ(Shell("SELECT t.caption || '>' || p.caption || '|' || t.`order` || '|' || t.helpid FROM topics t "
                    "JOIN topics p ON p.idtopics = t.idparent WHERE t.caption = 'First steps'"),
              "First steps>Getting started|1|Firststeps");
    EXPECT_EQ(Shell("SELECT count(DISTINCT helpcontext) FROM topics WHERE idtopics <> '" + ProjectTopicId + "'"), "4");
    EXPECT_EQ(Shell("SELECT hex(content) FROM topicscontent WHERE idtopics = '" + ids[1] + "'"), blob.toHex().toUpper().toStdString());
    // Kept for the comparison after the second save.
    const std::string created = Shell("SELECT datecreated FROM topics WHERE idtopics = '" + ids[0] + "'");
    EXPECT_FALSE(created.empty());

    // Reopen, change a row, save again: the server's datecreated stays.
    ASSERT_FALSE(MlrProjects->OpenProject(path, false).isEmpty());
    // The project was closed in between, so these bytes come from the file and not from memory,
    // zero byte included.
    EXPECT_EQ(MlrTopics->GetTopicContent(ids[1]).Content, blob);
    mlr::data::MemTable* topics = modDataConnection->GetAPITable("tbl_topics");
    // Locate makes the row the current one, Edit opens it for the change and Post puts the change
    // into the client table. The file gets it with SaveProject, in the same save as the deletion
    // below.
    ASSERT_TRUE(topics->Locate("idtopics", ids[0]));
    topics->Edit();
    topics->SetValue("caption", "Getting started quickly");
    topics->Post();
    EXPECT_TRUE(MlrTopics->DeleteTopic(ids[3]));
    MlrProjects->SaveProject();
    MlrProjects->CloseProject();
    // The last part is 1 when a modification date is set. The creation date must be the very text
    // read before the change.
    EXPECT_EQ(Shell("SELECT caption || '|' || datecreated || '|' || (datemodified IS NOT NULL) FROM topics WHERE idtopics = '"
                    + ids[0] + "'"),
              "Getting started quickly|" + created + "|1");
    EXPECT_EQ(Shell("SELECT count(*) FROM topics WHERE idtopics = '" + ids[3] + "'"), "0");
}

// A deleted topic takes along every row that names it: keyword and tag links, meta rows
// and its stored content, its subtree's too.
TEST_F(RealLibrary, DeletingATopicLeavesNoRowThatNamesIt)
{
    ASSERT_FALSE(MlrProjects->NewProject(path).isEmpty());
    // Stands above the topics to be deleted, with rows of the same sorts, to show that the
    // deletion goes down the tree and not up.
    const QString kept = MlrTopics->CreateTopic();
    QStringList ids;
    MlrTopics->CreateMultipleTopics({"Gone", "\tGone too"}, kept, &ids);
    ASSERT_EQ(ids.size(), 2);
    const QString keyword = MlrKeywords->CreateKeyword();
    ASSERT_FALSE(MlrTags->CreateTag("Draft").isEmpty());
    // All three topics share one keyword and one tag, so after the deletion these must still name
    // the kept topic and no other.
    for (const QString& id : QStringList{kept} + ids) {
        ASSERT_TRUE(MlrTopicsKeywords->AssociateTopicWithKeyword(id, keyword));
        ASSERT_TRUE(MlrTopicsTags->AssociateTopicWithTag(id, "Draft"));
        MlrTopicsMeta->SetItemMetaStringValue(id, "Note", "about " + id);
        MlrTopics->SetTopicContent(id, "content of " + id.toUtf8());
    }
    MlrProjects->SaveProject();
    MlrProjects->CloseProject();
    // Each table with the column that names the topic. The columns differ: two tables use idtopics
    // and the other three idtopic.
    const std::pair<const char*, const char*> tables[] = {
        {"topics", "idtopics"},         {"topics_keywords", "idtopic"}, {"topics_tags", "idtopic"},
        {"topicsmeta", "idtopic"},      {"topicscontent", "idtopics"},
    };
    auto rowsNaming = [&](const char* table, const char* column, const QString& id) {
        return Shell(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = '%3'").arg(table, column, id));
    };
    // The child's rows must be in the file before the deletion, or finding 0 of them afterwards
    // would prove nothing.
    for (const auto& [table, column] : tables)
        ASSERT_EQ(rowsNaming(table, column, ids[1]), "1") << table;

    ASSERT_FALSE(MlrProjects->OpenProject(path, false).isEmpty());
    ASSERT_TRUE(MlrTopics->DeleteTopic(ids[0]));
    // Asks the client tables before the save; the same question is put to the file after closing.
    EXPECT_EQ(MlrTopicsKeywords->GetTopicsAssociatedWithKeyword(keyword), QStringList{kept});
    EXPECT_EQ(MlrTopicsTags->GetTopicsAssociatedWithTag("Draft"), QStringList{kept});
    MlrProjects->SaveProject();
    MlrProjects->CloseProject();
    for (const auto& [table, column] : tables) {
        // DeleteTopic was called for ids[0] only, so finding no rows for ids[1] shows that the
        // subtree went with it.
        for (const QString& gone : ids)
            EXPECT_EQ(rowsNaming(table, column, gone), "0") << table;
        EXPECT_EQ(rowsNaming(table, column, kept), "1") << table << ": the topic kept keeps its rows";
    }
    EXPECT_EQ(Shell("PRAGMA integrity_check"), "ok");
}

// Lines without a TAB become children of the given parent, each TAB one level deeper.
TEST_F(RealLibrary, MultipleTopicsGoUnderTheirParent)
{
    ASSERT_FALSE(MlrProjects->NewProject(path).isEmpty());
    const QString a = MlrTopics->CreateTopic();
    MlrTopics->SetTopicCaption(a, "A");
    // B is made after A, so that topics wrongly put under the newest topic, or next to A, can be
    // told from the right result.
    const QString b = MlrTopics->CreateTopic();
    MlrTopics->SetTopicCaption(b, "B");
    MlrTopics->CreateMultipleTopics({"X", "\tY", "Z"}, a);
    MlrProjects->SaveProject();
    MlrProjects->CloseProject();
    // "Z" has no tab and so returns to the level of "X" after the deeper "Y"; both end up under A.
    EXPECT_EQ(mlrtest::Lines(mlrtest::Sqlite3(path, "SELECT t.caption || '>' || p.caption FROM topics t JOIN topics p "
                                                    "ON p.idtopics = t.idparent WHERE t.caption IN ('X', 'Y', 'Z') "
                                                    "ORDER BY t.caption")),
              (QStringList{"X>A", "Y>X", "Z>A"}));
    EXPECT_EQ(Shell("SELECT group_concat(caption, ',') FROM (SELECT caption FROM topics WHERE idparent = '" + ProjectTopicId +
                    "' ORDER BY `order`)"),
              "A,B")
        << "nothing lands beside the parent";
}

// The project topic is the title, not a page: it never gets a help id, and a topic
// captioned like the title gets the plain one.
TEST_F(RealLibrary, TheProjectTopicHasNoHelpId)
{
    ASSERT_FALSE(MlrProjects->NewProject(path).isEmpty());
    MlrProjects->SetProjectTitle("Outside Manual");
    const QString topic = MlrTopics->CreateTopic();
    MlrTopics->SetTopicCaption(topic, "Outside Manual");
    // Help ids are unique, so if the title had taken "OutsideManual" the topic could not have this
    // plain form.
    EXPECT_EQ(MlrTopics->GetTopicHelpId(topic), "OutsideManual");
    // Runs over the whole project, which is another chance for the project topic to be given an
    // id; the NULL is checked in the file after this.
    MlrTopicsEx->SynchronizeAllHelpIds();
    MlrProjects->SaveProject();
    MlrProjects->CloseProject();
    EXPECT_EQ(Shell("SELECT caption || '|' || (helpid IS NULL) FROM topics WHERE idtopics = '" + ProjectTopicId + "'"),
              "Outside Manual|1");
    EXPECT_EQ(Shell("SELECT helpid FROM topics WHERE idtopics = '" + topic + "'"), "OutsideManual");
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
    // Taken after the tag was saved, so the dump already holds what the overrides will change in
    // memory.
    const std::string before = mlrtest::Sqlite3(path, ".dump").out.toStdString();

    ASSERT_FALSE(MlrProjects->OpenProject(path, false).isEmpty());
    // The tag has to be there after reopening, or its removal by the override below would show
    // nothing.
    EXPECT_EQ(MlrBuildsTags->GetTagsAssociatedWithBuild(web), QStringList{"Internal"});
    TMlrCliOptionsBuild options;
    options.AddTagOverride("BUILD HTML DOCUMENTATION:"); // A-Z case ignored; no tags
    // Tags are separated by commas. The build gets "Internal", and the name that is no tag of the
    // project is left out without stopping the rest.
    options.AddTagOverride("Build chm documentation:Internal,NoSuchTag");
    options.AddOutputOverride("Build html documentation:/out/web/index.html");
    options.AddVariableOverride("Release:2.0");
    // Names no build, and the overrides for the others must still take effect.
    options.AddTagOverride("Nobody:Internal");
    ApplyOutputAndTemplateOverrides(options, [](const QString&) {});
    ApplyVariableAndTagOverrides(options);
    EXPECT_TRUE(MlrBuildsTags->GetTagsAssociatedWithBuild(web).isEmpty()) << "-tags=Web: removes the build's tags";
    const QString chm = MlrBuildsEx->GetBuildByName("build CHM documentation");
    EXPECT_EQ(MlrBuildsTags->GetTagsAssociatedWithBuild(chm), QStringList{"Internal"}) << "unknown tags are skipped";
    EXPECT_EQ(MlrBuilds->GetBuildOutput(web), "/out/web/index.html");
    // The run never saves: closing drops every override.
    MlrProjects->CloseProject();
    // Neither the output, the variable nor the tags given for the run may appear in the file.
    EXPECT_EQ(mlrtest::Sqlite3(path, ".dump").out.toStdString(), before);
}

// The selection and the overrides name builds by one rule: the letters A to Z without
// regard to case, every other character exactly.
TEST_F(RealLibrary, SelectionAndOverridesNameTheSameBuilds)
{
    ASSERT_FALSE(MlrProjects->NewProject(path).isEmpty());
    // A build whose name has letters beyond A to Z, to tell the two ways of ignoring case apart.
    // For "ÉTÉ" the T would match the t, but the last letter is a different character, so the
    // names differ.
    const QString ete = MlrBuilds->CreateBuild();
    MlrBuilds->SetBuildName(ete, QString::fromUtf8("Été"));
    MlrBuilds->SetBuildKind(ete, "html");
    struct Case {
        const char* name;
        bool matches;
    } cases[] = {
        {"Été", true}, {"éTÉ", false}, {"été", false}, {"ÉTÉ", false}, {"Ete", false},
        {"BUILD HTML DOCUMENTATION", true}, {"Build html documentation ", false},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        const TMlrBuildInfoArray selected = MlrBuildsEx->GetBuildListFilteredByName({name}, {});
        // The selection must find the build exactly when the case says so, and the override below
        // must agree with it.
        EXPECT_EQ(selected.size(), c.matches ? 1u : 0u) << "-only";
        TMlrCliOptionsBuild options;
        // The place of the case in the list makes its path unique: case 0 gives /out/0.html and
        // case 5 gives /out/5.html. A path left over from an earlier case can therefore not pass
        // for the new one.
        options.AddOutputOverride(name + ":/out/" + QString::number(&c - cases) + ".html");
        QStringList warnings;
        ApplyOutputAndTemplateOverrides(options, [&](const QString& text) { warnings << text; });
        EXPECT_EQ(warnings.isEmpty(), c.matches) << "-output";
        if (c.matches) {
            // Ties both ways together: the build found by the selection must carry the output set
            // through the override.
            EXPECT_EQ(MlrBuilds->GetBuildOutput(selected.front().Id), "/out/" + QString::number(&c - cases) + ".html");
        }
    }
    // Two spellings that differ beyond A to Z are two builds for the overrides too.
    TMlrCliOptionsBuild options;
    options.AddOutputOverride(QString::fromUtf8("Été:/out/upper.html"));
    options.AddOutputOverride(QString::fromUtf8("été:/out/lower.html"));
    options.AddOutputOverride("web:/out/first.html");
    options.AddOutputOverride("WEB:/out/second.html");
    // Four overrides make three entries, because "web" and "WEB" are the same name while the two
    // spellings with accents stay apart. The lower-case one names no build and so must not replace
    // the path of the other.
    EXPECT_EQ(options.GetOutputOverrides().Count(), 3u);
    ApplyOutputAndTemplateOverrides(options, [](const QString&) {});
    EXPECT_EQ(MlrBuilds->GetBuildOutput(ete), "/out/upper.html");
    MlrProjects->CloseProject();
}

TEST_F(RealLibrary, OverridesThatMissTheirBuildAreWarnedAboutByName)
{
    ASSERT_FALSE(MlrProjects->NewProject(path).isEmpty());
    const QString web = MlrBuildsEx->GetBuildByName("Build html documentation");
    const QString chm = MlrBuildsEx->GetBuildByName("Build chm documentation");
    const QString pdf = MlrBuildsEx->GetBuildByName("Build pdf documentation");
    // Both builds get stored values first, so that an override without a value can be seen to
    // clear them.
    MlrBuilds->SetBuildOutput(web, "/stored/index.html");
    MlrBuilds->SetBuildTemplate(chm, "Stored");
    TMlrCliOptionsBuild options;
    // Each case holds the method that takes the option, its text and the warning wanted, so output
    // and template overrides share one loop. Without a colon the whole text is the name: "out.h"
    // then names no build, while "build HTML documentation" names one but gives no path. Warnings
    // repeat the name as it was typed.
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
        // Looks at the first character, which is the end mark when the text is empty.
        if (*c.warning)
            expected << c.warning;
    }
    QStringList warnings;
    ApplyOutputAndTemplateOverrides(options, [&](const QString& text) { warnings << text; });
    // Both lists are sorted because the order of the warnings is not part of what is tested. Their
    // number is: the valid PDF override must add none.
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
    // A copy: the module's own set stays as it is until the changed copy is handed back below.
    auto set = modGeneral->RVStyleTemplates.StyleTemplates();
    mlr::richtext::StyleTemplate own;
    own.name = QStringLiteral("Printed note");
    set.Add(own);
    modGeneral->RVStyleTemplates.ChangeStyleTemplates(set);
    MlrStyles->NotifyStyleTemplatesChange(nullptr);
    MlrProjects->SaveProject();
    MlrProjects->CloseProject();
    // The project keeps its styles as a single row under this key.
    EXPECT_EQ(Shell("SELECT count(*) FROM projectsmeta WHERE key = 'StyleTemplates'"), "1");

    // Opened as the console build opens it, the project brings its own set back.
    modGeneral->RVStyleTemplates.ChangeStyleTemplates(mlr::richtext::StyleTemplateSet::BuiltIn());
    // The built-in set was put back first, so the added style can only have come from the file. 45
    // is the default 44 plus this one, which keeps its place at the end.
    ASSERT_TRUE(modGeneral->OpenProject(path, true, false));
    const auto& loaded = modGeneral->RVStyleTemplates.StyleTemplates();
    ASSERT_EQ(loaded.Count(), 45);
    EXPECT_EQ(loaded.Items().back().name, QStringLiteral("Printed note"));
    MlrProjects->CloseProject();
}
