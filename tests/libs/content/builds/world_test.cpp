// The shared world of this test program (no tests of its own beyond its seed rows).
#include "World.h"
#include "libs/core/TMlrCliOptionsSettings.h"
#include "libs/platform/container/MlrContainer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using mlr::data::MemTable;
using namespace mlr::schema;

namespace contentbuilds {

namespace {
// Pairs each table with the id of its client rules. The constructor creates a base and a clone for
// each entry, so a service that needs a further table needs a further entry here first.
const std::pair<Table, const char*> TableRules[] = {
    {Table::projects, "ClientRules.Projects"},      {Table::topics, "ClientRules.Topics"},
    {Table::keywords, "ClientRules.Keywords"},      {Table::topics_keywords, "ClientRules.Topics_Keywords"},
    {Table::status, "ClientRules.Status"},          {Table::tags, "ClientRules.Tags"},
    {Table::topics_tags, "ClientRules.Topics_Tags"}, {Table::builds_tags, "ClientRules.BuildsTags"},
    {Table::builds, "ClientRules.Builds"},          {Table::buildsmeta, "ClientRules.BuildsMeta"},
};
} // namespace

// Builds the world in a fixed order: container, settings, rules, tables, services, global
// pointers, seed rows. With active false the tables are created but stay closed, and the seed rows
// are skipped.
World::World(bool active)
{
    auto& c = mlr::di::GlobalContainer();
    // The container is global, so registrations left by an earlier test are dropped first.
    c.Reset();
    c.RegisterType<IMlrCliOptionsSettings>(mlr::di::Lifetime::Singleton,
                                           [](mlr::di::Container&) { return std::make_shared<TMlrCliOptionsSettings>(nullptr, nullptr); });
    // The factory captures this copy and not the World itself, so it does not depend on the
    // World's lifetime.
    auto log = debugLog;
    c.RegisterType<IMlrCliServiceDebugLogging>(mlr::di::Lifetime::Singleton, [log](mlr::di::Container&) { return log; });
    c.Build();
    settings = c.Resolve<IMlrCliOptionsSettings>();
    // Comes before the loop, in which the tables refer to the rules by id.
    RegisterClientRules();
    for (const auto& [t, rules] : TableRules) {
        auto base = std::make_unique<MemTable>("tbl_" + TableName(t));
        base->SetFields(ClientFields(t));
        base->SetBusinessRulesId(QLatin1String(rules));
        auto clone = std::make_unique<MemTable>("tbl_" + TableName(t) + "_clone");
        if (active) {
            base->Open();
            // The clone has a cursor of its own over the base's rows. Services work on the clone
            // and tests on the base, so each sees the other's rows without sharing a position.
            clone->CloneCursor(*base);
        }
        FBase[t] = std::move(base);
        FClone[t] = std::move(clone);
    }
    topics = std::make_unique<TMlrTopics>(&Clone(Table::topics));
    projects = std::make_unique<TMlrProjects>(&Clone(Table::projects));
    // Stands in for the open project: rows that the services create get "P1" as their project id.
    ClientRulesEnvironment().projectId = [] { return QStringLiteral("P1"); };
    keywords = std::make_unique<TMlrKeywords>(&Clone(Table::keywords));
    topicsKeywords = std::make_unique<TMlrTopicsKeywords>(&Clone(Table::topics_keywords));
    status = std::make_unique<TMlrStatus>(&Clone(Table::status));
    tags = std::make_unique<TMlrTags>(&Clone(Table::tags));
    topicsTags = std::make_unique<TMlrTopicsTags>(&Clone(Table::topics_tags));
    buildsTags = std::make_unique<TMlrBuildsTags>(&Clone(Table::builds_tags));
    buildsTagsEx = std::make_unique<TMlrBuildsTagsEx>();
    builds = std::make_unique<TMlrBuildsEx>(&Clone(Table::builds));
    buildsMeta = std::make_unique<TMlrBuildsMetaEx>(&Clone(Table::buildsmeta));
    // The globals only borrow these objects; the World's members own them. That is why two Worlds
    // must not exist at once: the second would take over the pointers, and whichever ended first
    // would clear them for both.
    MlrTopics = topics.get();
    MlrProjects = projects.get();
    MlrKeywords = keywords.get();
    MlrTopicsKeywords = topicsKeywords.get();
    MlrStatus = status.get();
    MlrTags = tags.get();
    MlrTopicsTags = topicsTags.get();
    MlrBuildsTags = buildsTags.get();
    MlrBuildsTagsEx = buildsTagsEx.get();
    MlrBuilds = builds.get();
    MlrBuildsEx = builds.get();
    MlrBuildsMeta = buildsMeta.get();
    MlrBuildsMetaEx = buildsMeta.get();
    if (!active)
        return;
    // The seed rows go straight into the base tables: the project topic and the project keyword,
    // the two roots whose parent is NoParentId.
    MemTable& tp = Base(Table::topics);
    tp.Append();
    tp.SetValue(topics::idtopics, ProjectTopicId);
    tp.SetValue(topics::idparent, NoParentId);
    tp.SetValue(topics::caption, QStringLiteral("My project"));
    tp.SetValue(topics::order, 0);
    tp.Post();
    MemTable& kw = Base(Table::keywords);
    kw.Append();
    kw.SetValue(keywords::idkeywords, ProjectKeywordId);
    kw.SetValue(keywords::idparent, NoParentId);
    kw.Post();
}

World::~World()
{
    // The globals are cleared before an object is destroyed, so none of them points to a dead
    // object while the rest is taken down.
    MlrTopics = nullptr;
    MlrProjects = nullptr;
    MlrKeywords = nullptr;
    MlrTopicsKeywords = nullptr;
    MlrStatus = nullptr;
    MlrTags = nullptr;
    MlrTopicsTags = nullptr;
    MlrBuildsTags = nullptr;
    MlrBuildsTagsEx = nullptr;
    MlrBuilds = nullptr;
    MlrBuildsEx = nullptr;
    MlrBuildsMeta = nullptr;
    MlrBuildsMetaEx = nullptr;
    projects.reset();
    ClientRulesEnvironment() = {};
    builds.reset();
    // Gives up the World's own hold on the settings before the container is emptied.
    settings.reset();
    mlr::di::GlobalContainer().Reset();
}

void WriteFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // ASSERT_TRUE returns from this helper only, and needs it to return void. The test is marked
    // as failed but continues without the file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text);
}

int World::Rows(Table t)
{
    MemTable& b = Base(t);
    // Turns off a filter that would hide rows from the count. It is not turned on again
    // afterwards.
    b.SetFiltered(false);
    return b.RecordCount();
}

// Writes the row directly to the base table, not through the topics service, and uses the id as
// caption too. Returning the id lets a test create and name a topic in one line.
QString World::AddTopic(const QString& id, const QString& parent, int order)
{
    MemTable& tp = Base(Table::topics);
    tp.Append();
    tp.SetValue(topics::idtopics, id);
    tp.SetValue(topics::idparent, parent);
    tp.SetValue(topics::caption, id);
    tp.SetValue(topics::order, order);
    tp.Post();
    return id;
}

// order is a QVariant, so a test can also pass a null value and create a build without a position.
QString World::AddBuild(const QString& id, const QString& name, const QString& kind, const QVariant& order)
{
    MemTable& b = Base(Table::builds);
    b.Append();
    b.SetValue(builds::idbuilds, id);
    b.SetValue(builds::name, name);
    b.SetValue(builds::kind, kind);
    b.SetValue(builds::order, order);
    b.SetValue(builds::enabled, -1);
    b.Post();
    return id;
}

TEST(World, SeedRows)
{
    World w;
    EXPECT_EQ(w.keywords->GetProjectKeyword(), ProjectKeywordId);
    // The seed row sets no caption, so this text can only come from the rules attached to the
    // table.
    EXPECT_EQ(w.keywords->GetKeywordCaption(ProjectKeywordId), "Project keywords") << "the client rules fix the root's caption";
    EXPECT_EQ(w.topics->GetProjectTopic(), ProjectTopicId);
}

} // namespace contentbuilds
