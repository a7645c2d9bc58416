/*
 * Checks the table descriptions that client and server share, and the typed row access built on
 * them. The first two tests compare names, column counts, flags, defaults and keys with fixed
 * expectations, so a changed schema shows up here. The last one registers rules that implement the
 * typed interface, gives them to a table and reads the same rows through the table and a clone.
 */
#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/dataset/MemTable.h"
#include <gtest/gtest.h>

using namespace mlr::schema;
using mlr::data::MemTable;

TEST(Schema, TablesAndColumnCounts)
{
    // Client column counts, one entry for each of the 19 tables. Adding a table or a column means
    // changing this list as well.
    const std::pair<const char*, int> counts[] = {
        {"mlrmeta", 3}, {"libraryitemsmeta", 5}, {"status", 6}, {"topics_keywords", 4}, {"topicsmeta", 5},
        {"projects", 12}, {"projectsmeta", 4}, {"topics", 21}, {"keywordsmeta", 5}, {"keywords", 5},
        {"libraryitems", 10}, {"libraryitemscontent", 4}, {"topicscontent", 4}, {"builds", 9}, {"buildsmeta", 5},
        {"tags", 3}, {"topics_tags", 4}, {"builds_tags", 4}, {"builds_status", 4},
    };
    ASSERT_EQ(AllTables().size(), 19u);
    for (const auto& [name, n] : counts) {
        const auto t = FindTable(name);
        ASSERT_TRUE(t.has_value()) << name;
        EXPECT_EQ(static_cast<int>(ClientFields(*t).size()), n) << name;
        // On the client, lockedby closes the column list of every table, so a new column has to go
        // before it.
        EXPECT_EQ(ClientFields(*t).back().name, "lockedby") << name;
    }
    // The order of the tables is fixed too: mlrmeta comes first and topics_keywords last.
    EXPECT_EQ(TableName(AllTables().front()), "mlrmeta");
    EXPECT_EQ(TableName(AllTables().back()), "topics_keywords");
    EXPECT_FALSE(FindTable("Topics").has_value()) << "names are exact";
}

TEST(Schema, ClientFlagsDifferFromTheDatabaseWhereTheClientIsLenient)
{
    // NOT NULL owner ids of the meta tables are not required on the client.
    const auto& meta = ClientFields(Table::topicsmeta);
    EXPECT_TRUE(meta[topicsmeta::key].required);
    EXPECT_FALSE(meta[topicsmeta::idtopic].required);
    EXPECT_TRUE(DatabaseFields(Table::topicsmeta)[topicsmeta::idtopic].required);
    // Being optional on the client does not take the column out of the key.
    EXPECT_TRUE(meta[topicsmeta::idtopic].inPrimaryKey);
    EXPECT_FALSE(ClientFields(Table::topics_keywords)[topics_keywords::idtopic].required);
    // The leniency is set per table: the owner id of buildsmeta is required on the client, that of
    // topicsmeta is not.
    EXPECT_TRUE(ClientFields(Table::buildsmeta)[buildsmeta::idbuild].required);
    // The constant for this column and its label differ, so code that shows or looks up the name
    // must not derive one from the other.
    EXPECT_EQ(ClientFields(Table::topics_tags)[topics_tags::tagName].Label(), "idtag");
    EXPECT_EQ(ClientFields(Table::topics)[topics::iconindex].defaultValue.toInt(), -1);
    EXPECT_EQ(ClientFields(Table::projects)[projects::language].defaultValue.toInt(), 1033);
    // No default is an invalid variant, which differs from a default of 0.
    EXPECT_FALSE(ClientFields(Table::topics)[topics::helpid].defaultValue.isValid());
    EXPECT_EQ(KeyColumns(Table::builds_status), (std::vector<int>{0, 1}));
    EXPECT_EQ(ColumnIndex(Table::topics, "order"), 2);
}

namespace {
// Joins the table rules with the typed interface. The typed getters and setters come down to a
// column number, and Table() is the cursor this rules object belongs to.
class TopicsRules : public mlr::data::TableRules, public Itopics {
public:
    QVariant GetColumnValue(int c) const override { return Table().Value(c); }
    void SetColumnValue(int c, const QVariant& v) override { Table().SetValue(c, v); }
};
} // namespace

TEST(Schema, TypedAccessFollowsTheCursorItWasReachedThrough)
{
    // Has to come before SetBusinessRulesId, which refuses an id that is not registered.
    mlr::data::RulesRegistry::RegisterTableRules("Test.Topics", [] { return std::make_unique<TopicsRules>(); });
    MemTable table("tbl_topics"), clone("tbl_topics_clone");
    table.SetFields(ClientFields(Table::topics));
    table.SetBusinessRulesId("Test.Topics");
    table.Open();
    table.Append();
    Itopics* t = table.As<Itopics>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GeticonindexValue(), -1) << "default on a new row";
    EXPECT_TRUE(t->GetcaptionIsNull());
    t->SetidtopicsValue("T1");
    t->SetcaptionValue("First");
    t->SetkindValue(2);
    t->SetdatecreatedValue(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    table.Post();
    table.Append();
    t->SetidtopicsValue("T2");
    // Removes the default of -1 that Append put into the new row.
    t->SeticonindexIsNull(true);
    table.Post();
    EXPECT_EQ(t->GeticonindexValue(), 0) << "a null reads as 0, not as the default";
    EXPECT_TRUE(t->GeticonindexIsNull());

    // The clone takes the rules id along and gets a rules object of its own, so As works on it
    // without further setup.
    clone.CloneCursor(table);
    Itopics* c = clone.As<Itopics>();
    ASSERT_NE(c, nullptr);
    clone.First();
    EXPECT_EQ(c->GetidtopicsValue(), "T1");
    // The table still stands on T2, which it posted last, while the clone was moved to T1.
    EXPECT_EQ(t->GetidtopicsValue(), "T2") << "each cursor's typed access reads its own row";
    EXPECT_EQ(c->GetkindValue(), 2);
    EXPECT_EQ(c->GetdatecreatedValue().date(), QDate(2026, 12, 15));

    // Setting a value needs edit mode; the Cancel at the end drops the changes again.
    clone.Edit();
    c->SetcaptionIsNull(false); // false leaves the value
    EXPECT_EQ(c->GetcaptionValue(), "First");
    c->SetcaptionIsNull(true);
    EXPECT_TRUE(c->GetcaptionIsNull());
    clone.Cancel();
}
