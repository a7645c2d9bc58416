/*
 * Checks the rules the client tables apply when values are set and rows posted or deleted, using
 * in-memory tables without a server. Env registers the rules and points the shared environment at
 * callbacks that record what the rules ask for; each test declares it first, so it outlives the
 * tables using it. ClientTable then builds an open table whose rule ids choose the behaviour.
 * Tests drive rows through Append or Edit, SetValue and Post, and check both the stored values and
 * the recorded calls.
 */
#include "libs/data/TMlrClientRules.h"
#include "libs/common/MlrException.h"
#include <gtest/gtest.h>

using mlr::data::MemTable;
using namespace mlr::schema;

namespace {

// The environment outlives this object and its lambdas hold this, so Env must not be copied or
// moved, and the destructor clears them before they could dangle. With several tests in a run,
// RegisterClientRules is called repeatedly and has to bear that.
struct Env {
    std::vector<int> messages;
    QStringList invalidated, deleted, droppedContent, droppedMeta;
    Env()
    {
        RegisterClientRules();
        auto& e = ClientRulesEnvironment();
        e.projectId = [] { return QStringLiteral("P1"); };
        e.systemVariableCaption = [](const QString& id) { return id == "V1" ? QStringLiteral("Project Title") : QString(); };
        e.postMessageToFormsAndFrames = [this](int m) { messages.push_back(m); };
        e.libraryItemCacheInvalidationNeeded = [this](const QStringList& ids) { invalidated << ids; };
        e.libraryItemCacheDeletionNeeded = [this](const QStringList& ids) { deleted << ids; };
        e.dropTopicContent = [this](const QString& id) { droppedContent << id; };
        e.deleteTopicMeta = [this](const QString& id) { droppedMeta << id; };
    }
    ~Env() { ClientRulesEnvironment() = {}; }
};

// The ids of the field rules go into the field list before SetFields receives it, and both kinds
// of id are set before Open. A table made without fieldRules gets only its table rule.
std::unique_ptr<MemTable> ClientTable(Table t, const char* rulesId, const std::vector<std::pair<const char*, const char*>>& fieldRules = {})
{
    auto tb = std::make_unique<MemTable>("tbl_" + TableName(t));
    mlr::data::Fields f = ClientFields(t);
    for (auto& [col, id] : fieldRules)
        f[ColumnIndex(t, col)].businessRulesId = id;
    tb->SetFields(f);
    tb->SetBusinessRulesId(rulesId);
    tb->Open();
    return tb;
}

} // namespace

TEST(ClientRules, Topics)
{
    Env env;
    auto table = ClientTable(Table::topics, "ClientRules.Topics", {{"caption", "ClientRules.Topics.Caption"}});
    MemTable t("tbl_topics_clone");
    t.CloneCursor(*table); // everything below goes through the clone
    // The interface is asked of the clone, so a result other than null shows that the clone
    // carries the table's rules.
    auto* topics = t.As<IAdvancedTopics>();
    ASSERT_NE(topics, nullptr);

    struct Case {
        QString id;
        QVariant caption;
        QVariant iconindex, visibility;
        QString wantCaption;
        int wantIcon, wantVisibility;
    };
    // T1 shows the defaults for nulls: "New topic" and icon -1. In T2 the tab and the line end go
    // and the no-break space becomes a plain one, giving "ab c"; icon -5 is raised to -1 and a
    // null visibility becomes 0. T3 passes unchanged.
    const Case cases[] = {
        {"T1", QVariant(), QVariant(), 1, "New topic", -1, 1},
        {"T2", "a\tb\u00a0c\r\n", -5, QVariant(), "ab c", -1, 0},
        {"T3", "x", 7, 2, "x", 7, 2},
        {ProjectTopicIdText, "My manual", -1, 2, "My manual", -1, 0}, // the project topic stays visible
    };
    for (const auto& c : cases) {
        t.Append();
        topics->SetidtopicsValue(c.id);
        t.SetValue(topics::caption, c.caption);
        t.SetValue(topics::iconindex, c.iconindex);
        t.SetValue(topics::visibility, c.visibility);
        t.SetValue(topics::kind, QVariant());
        topics->SetidprojectValue("other project");
        t.Post();
        EXPECT_EQ(topics->GetcaptionValue(), c.wantCaption) << c.id.toStdString();
        EXPECT_EQ(topics->GeticonindexValue(), c.wantIcon) << c.id.toStdString();
        EXPECT_EQ(topics->GetvisibilityValue(), c.wantVisibility) << c.id.toStdString();
        EXPECT_EQ(topics->GetkindValue(), 0);
        EXPECT_EQ(topics->GetidprojectValue(), "P1") << "stamped with the open project";
    }
    EXPECT_EQ(env.messages, std::vector<int>{CMsg_Field_ProjectTitle_Changed}) << "only the project topic's caption";

    // Posting through the table gets the same treatment, and the clone sees it.
    table->Locate("idtopics", "T3");
    table->Edit();
    table->SetValue("caption", "tab\there");
    table->Post();
    EXPECT_EQ(table->AsString("caption"), "tabhere");
    t.Locate("idtopics", "T3");
    EXPECT_EQ(t.AsString("caption"), "tabhere");

    ASSERT_TRUE(t.Locate("idtopics", "T2"));
    t.Delete();
    EXPECT_EQ(env.droppedContent, QStringList{"T2"});
    EXPECT_EQ(env.droppedMeta, QStringList{"T2"});
}

TEST(ClientRules, CaptionsAreCleanedOnlyWhenChanged)
{
    Env env;
    // No field rule is attached here, so the cleaning seen below comes from the table's own rule.
    auto t = ClientTable(Table::topics, "ClientRules.Topics");
    // A row loaded from the server with a tab in its caption keeps it until the caption changes.
    t->LoadRows({{"T9", QVariant(), 0, 0, "keep\tit"}});
    t->First();
    t->Edit();
    t->SetValue("order", 3);
    t->Post();
    EXPECT_EQ(t->AsString("caption"), "keep\tit");
    t->Edit();
    t->SetValue("caption", "now\tchanged");
    t->Post();
    EXPECT_EQ(t->AsString("caption"), "nowchanged");
}

TEST(ClientRules, KeywordsLibraryBuildsAndMeta)
{
    Env env;
    auto kw = ClientTable(Table::keywords, "ClientRules.Keywords");
    kw->Append();
    kw->SetValue("idkeywords", ProjectKeywordIdText);
    // The root keyword's caption is fixed and comes back as "Project keywords"; K1 takes its new
    // one, only without the tab.
    kw->SetValue("caption", "Renamed\troot");
    kw->Post();
    EXPECT_EQ(kw->AsString("caption"), "Project keywords");
    kw->Append();
    kw->SetValue("idkeywords", "K1");
    kw->SetValue("caption", "two\twords");
    kw->Post();
    EXPECT_EQ(kw->AsString("caption"), "twowords");

    auto lib = ClientTable(Table::libraryitems, "ClientRules.LibraryItems");
    struct Ext {
        QVariant in, out;
    };
    const Ext exts[] = {{".PNG", "png"}, {"..Png", ".png"}, {"", ""}, {QVariant(), QVariant()}, {"JpG", "jpg"}, {"\u00c9X", "\u00c9x"}};
    int n = 0;
    for (const auto& e : exts) {
        lib->Append();
        lib->SetValue("idlibraryitems", QStringLiteral("L%1").arg(n++));
        lib->SetValue("kind", 1);
        lib->SetValue("extension", e.in);
        lib->Post();
        EXPECT_EQ(lib->Value("extension").isValid(), e.out.isValid()) << e.in.toString().toStdString();
        EXPECT_EQ(lib->AsString("extension"), e.out.toString()) << e.in.toString().toStdString();
    }
    EXPECT_EQ(env.invalidated.size(), 6) << "every post invalidates the item's cache entry";

    lib->Append();
    // V1 is the one id for which Env's systemVariableCaption returns a caption. Post puts that
    // caption back and turns source from 2 into 1.
    lib->SetValue("idlibraryitems", "V1");
    lib->SetValue("kind", 4);
    lib->SetValue("caption", "User renamed it");
    lib->SetValue("source", 2);
    lib->Post();
    EXPECT_EQ(lib->AsString("caption"), "Project Title");
    EXPECT_EQ(lib->AsInteger("source"), 1);
    env.deleted.clear();
    // Caught by hand to check the message. A refused delete must also leave the row and report no
    // cache deletion, so the count stays at the six items above plus this one.
    try {
        lib->Delete();
        ADD_FAILURE() << "a built-in variable was deleted";
    } catch (const mlr::Exception& e) {
        EXPECT_EQ(e.Message(), "System variables can't be deleted.");
    }
    EXPECT_TRUE(env.deleted.isEmpty());
    EXPECT_EQ(lib->RecordCount(), 7);
    lib->Locate("idlibraryitems", "L0");
    lib->Delete();
    EXPECT_EQ(env.deleted, QStringList{"L0"});

    auto builds = ClientTable(Table::builds, "ClientRules.Builds");
    builds->Append();
    builds->SetValue("idbuilds", "B1");
    builds->SetValue("kind", "pdf");
    // The name is derived from kind already before Post, though no name was set.
    EXPECT_EQ(builds->As<IAdvancedBuilds>()->GetnameValue(), "Build pdf documentation");
    EXPECT_EQ(builds->AsInteger("enabled"), 0);
    builds->Post();
    EXPECT_EQ(builds->Value("name").toString(), "Build pdf documentation") << "stored with that name";

    auto meta = ClientTable(Table::mlrmeta, "ClientRules.MlrMeta");
    meta->LoadRows({{"SchemaVersion", "5000"}, {"MlrVersion", "4.0.0.0"}, {"Other", "x"}});
    for (const char* key : {"SchemaVersion", "MlrVersion"}) {
        meta->Locate("key", key);
        try {
            meta->Delete();
            ADD_FAILURE() << key;
        } catch (const mlr::Exception& e) {
            EXPECT_EQ(e.Message(), "This Manulore system key can't be deleted.");
        }
    }
    meta->Locate("key", "MlrVersion");
    meta->Edit();
    meta->SetValue("value", "9.9.9.9");
    meta->Post();
    EXPECT_NE(meta->AsString("value"), "9.9.9.9") << "kept at the program's version";
    meta->Locate("key", "Other");
    meta->Delete();
    EXPECT_EQ(meta->RecordCount(), 2);
}

TEST(ClientRules, ProjectPropertiesPostOneMessagePerChange)
{
    Env env;
    auto p = ClientTable(Table::projects, "ClientRules.Projects",
                         {{"author", "ClientRules.Projects.Author"}, {"version", "ClientRules.Projects.Version"}});
    p->LoadRows({{"P1", "me"}});
    p->First();
    p->Edit();
    p->SetValue("author", "you");
    p->SetValue("summary", "no rules on this column");
    p->SetValue("version", "2.0");
    p->Post();
    // Author and version have a field rule and give one message each; summary has none, and
    // loading the row gave none either.
    EXPECT_EQ(env.messages, (std::vector<int>{CMsg_Field_ProjectProperties_Changed, CMsg_Field_ProjectProperties_Changed}));
}
