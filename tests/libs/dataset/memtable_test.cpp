/*
 * Exercises the in-memory table behind the client's data: rows with several cursors on them,
 * pending changes, filters, searches and rules. A test usually loads the same four rows, changes
 * them through the table or a clone, and checks what each cursor shows. Cursors on one set of rows
 * share the values and the pending changes, but each has its own position, sort, filter and rules
 * object. Pending changes leave as a delta, and merging the answer back decides which of them
 * remain open.
 */
#include "libs/platform/dataset/DataError.h"
#include "libs/platform/dataset/MemTable.h"
#include <gtest/gtest.h>

using namespace mlr::data;

namespace {

// The id is required and is the key; the tests address the other columns by their numbers, 1 for
// caption and 2 for order.
Fields TopicFields()
{
    Fields f(4);
    f[0] = {"idtopics", FieldType::String, 32, true, true};
    f[1] = {"caption", FieldType::String, 255};
    f[2] = {"order", FieldType::Integer};
    f[3] = {"kind", FieldType::SmallInt};
    // Applies to rows made with Append or Insert; a loaded row such as C can still have no kind.
    f[3].defaultValue = 0;
    return f;
}

void Load(MemTable& t)
{
    t.SetFields(TopicFields());
    t.Open();
    // The rows are chosen for their edges: C and D share the order 2, C has no kind, and D's
    // caption contains a quote.
    t.LoadRows({{"A", "alpha", 3, 0}, {"B", "Beta", 1, 1}, {"C", "gamma", 2, QVariant()}, {"D", "delta\"x", 2, 0}});
}

// Lists the ids in the order this cursor shows them, so its filter and sort count. The walk moves
// the cursor, which is then put back by record id; with no row to return to it stays at the end.
QStringList Ids(MemTable& t)
{
    QStringList ids;
    const uint64_t keep = t.CurrentRecId();
    for (t.First(); !t.Eof(); t.Next())
        ids << t.AsString("idtopics");
    if (keep)
        t.GotoRecId(keep);
    return ids;
}

} // namespace

TEST(MemTable, CloneKeepsItsOwnCursorAndSharesChanges)
{
    MemTable table("tbl_topics"), clone("tbl_topics_clone");
    Load(table);
    clone.CloneCursor(table);

    // The filter leaves A and D. With orders 3 and 2, D comes before A.
    clone.SetSort({"order", "caption"});
    clone.SetFilter(Filter::Where("kind", 0));
    clone.SetFiltered(true);
    ASSERT_EQ(Ids(clone), (QStringList{"D", "A"})); // C has no kind: not 0
    clone.Locate("idtopics", "A");

    table.Last();
    table.Prior();
    EXPECT_EQ(table.AsString("idtopics"), "C");
    EXPECT_EQ(clone.AsString("idtopics"), "A") << "the table moving leaves the clone where it was";

    // A change through the clone is seen by the table and is one pending change.
    clone.Edit();
    clone.SetValue("caption", "ALPHA");
    clone.Post();
    // A second post on the same row. It must be folded into the change already pending, not added
    // as another.
    clone.Edit();
    clone.SetValue("order", 0);
    clone.Post();
    // A's order went from 3 to 0, which puts it before D with its 2.
    EXPECT_EQ(Ids(clone), (QStringList{"A", "D"})) << "sort follows the new value";
    EXPECT_EQ(clone.AsString("idtopics"), "A") << "the clone stays on the row it edited";
    ASSERT_TRUE(table.Locate("idtopics", "A"));
    EXPECT_EQ(table.AsString("caption"), "ALPHA");
    EXPECT_EQ(table.AsString("idtopics"), "A");
    EXPECT_EQ(table.RecordCount(), 4);

    const Delta d = table.GetDelta();
    ASSERT_EQ(d.changes.size(), 1u);
    EXPECT_EQ(d.changes[0].type, ChangeType::Update);
    // The old values are those from before the first edit, so one change covers both posts:
    // "alpha" to "ALPHA" and order 3 to 0.
    EXPECT_EQ(d.changes[0].oldValues[1].toString(), "alpha");
    EXPECT_EQ(d.changes[0].newValues[1].toString(), "ALPHA");
    EXPECT_EQ(d.changes[0].newValues[2].toInt(), 0);

    // A second clone is independent of the first.
    MemTable other("tbl_topics_clone2");
    other.CloneCursor(table);
    EXPECT_EQ(Ids(other), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(Ids(clone), (QStringList{"A", "D"}));
}

// Takes rows through editing, inserting and deleting, then plays the server's part on the delta by
// hand.
TEST(MemTable, EditInsertDeleteAndDeltas)
{
    MemTable t("t");
    Load(t);
    t.Locate("idtopics", "B");
    t.Edit();
    t.SetValue("caption", "changed");
    EXPECT_EQ(t.OldValue(1).toString(), "Beta");
    t.Cancel();
    EXPECT_EQ(t.AsString("caption"), "Beta");
    EXPECT_FALSE(t.HasChanges());

    t.Append();
    EXPECT_EQ(t.Value("kind").toInt(), 0) << "defaults on a new row";
    EXPECT_TRUE(t.IsNull("caption"));
    EXPECT_THROW(t.Post(), EDataError) << "the required id is missing";
    // The refused post leaves the row in insert mode, so the id can be filled in and the row
    // posted again.
    EXPECT_EQ(t.State(), TableState::Insert);
    t.SetValue("idtopics", "E");
    t.Post();
    EXPECT_EQ(t.AsString("idtopics"), "E");
    EXPECT_EQ(t.RecNo(), 5);

    t.Append();
    t.SetValue("idtopics", "F");
    t.Post();
    // F never reached the server, so it leaves nothing behind in the delta.
    t.Delete(); // inserted then deleted: no change at all
    t.Locate("idtopics", "C");
    t.Delete();
    EXPECT_EQ(t.AsString("idtopics"), "D") << "the next row takes the deleted row's place";
    EXPECT_THROW(t.SetValue("caption", "x"), EDataError) << "not in edit mode";

    Delta d = t.GetDelta();
    ASSERT_EQ(d.changes.size(), 2u);
    // The delete of C is listed first although E was inserted before it, so positions in the delta
    // do not show the order of the edits.
    EXPECT_EQ(d.changes[0].type, ChangeType::Delete);
    EXPECT_EQ(d.changes[0].oldValues[0].toString(), "C");
    EXPECT_EQ(d.changes[1].type, ChangeType::Insert);
    EXPECT_EQ(d.changes[1].newValues[0].toString(), "E");

    // The server resolves the insert (setting a value of its own) and fails the delete.
    d.changes[1].status = ChangeStatus::Resolved;
    d.changes[1].newValues[1] = "set by server";
    d.changes[0].status = ChangeStatus::Failed;
    d.changes[0].message = "refused";
    // The resolved insert takes over the server's values and stops being pending, while the failed
    // delete stays in the delta.
    t.MergeDelta(d);
    ASSERT_TRUE(t.Locate("idtopics", "E"));
    EXPECT_EQ(t.AsString("caption"), "set by server");
    const Delta left = t.GetDelta();
    ASSERT_EQ(left.changes.size(), 1u);
    EXPECT_EQ(left.changes[0].type, ChangeType::Delete);

    // Only the refused delete is undone: C returns to its old place, and E stays because the merge
    // made it part of the base rows.
    t.CancelUpdates();
    EXPECT_FALSE(t.HasChanges());
    EXPECT_EQ(Ids(t), (QStringList{"A", "B", "C", "D", "E"}));
}

// A filter is built from fields and values, and text is just one way to write it down.
TEST(MemTable, FiltersAreDataNotText)
{
    MemTable t("t");
    Load(t);
    // An id holding a quote selects only the row with exactly that value.
    t.SetFilter(Filter::Where("caption", "delta\"x"));
    t.SetFiltered(true);
    EXPECT_EQ(Ids(t), QStringList{"D"});
    // A value that reads like part of a condition is still compared as a whole, and no row has
    // that caption.
    t.SetFilter(Filter::Where("caption", "\" or caption <> \""));
    EXPECT_EQ(Ids(t), QStringList{});

    // The "and" binds tighter than the "or", giving A plus the row with caption gamma and order 2,
    // which is C. Grouped the other way, A would drop out because its order is 3.
    const Filter parsed = Filter::Parse("idtopics = \"A\" or caption = 'gamma' and order = 2");
    t.SetFilter(parsed);
    EXPECT_EQ(Ids(t), (QStringList{"A", "C"}));
    EXPECT_EQ(Filter::Parse(parsed.ToText()), parsed);
    // A quote inside a value is doubled in the text form, which lets the parser find the end of
    // the value again.
    EXPECT_EQ(Filter::Where("idtopic", "a\"b").ToText(), "idtopic = \"a\"\"b\"");
    // In turn: no operator, no value, no field, an unclosed quote, a second condition without
    // "and" or "or", and a bare word as a value.
    for (const char* bad : {"idtopics", "idtopics = ", "= \"a\"", "a = \"b", "a = \"b\" c = 1", "a = b"})
        EXPECT_THROW(Filter::Parse(bad), EDataError) << bad;

    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 4);
}

TEST(MemTable, LocateOptions)
{
    MemTable t("t");
    Load(t);
    struct Case {
        QString value;
        LocateOptions options;
        QString found;
    };
    // The first option ignores case and the second accepts the beginning of a value: "Bet" finds
    // "Beta" only with the second, "GAM" finds "gamma" only with both.
    const Case cases[] = {
        {"beta", {false, false}, ""},
        {"beta", {true, false}, "B"},
        {"Bet", {false, false}, ""},
        {"Bet", {false, true}, "B"},
        {"GAM", {true, true}, "C"},
    };
    for (const auto& c : cases) {
        t.First();
        const bool ok = t.Locate("caption", c.value, c.options);
        EXPECT_EQ(ok, !c.found.isEmpty()) << c.value.toStdString();
        if (ok) {
            EXPECT_EQ(t.AsString("idtopics"), c.found);
        }
    }
    // Two rows have order 2, so the caption has to decide between C and D.
    EXPECT_TRUE(t.Locate(QStringList{"order", "caption"}, QVariantList{2, "gamma"}));
    EXPECT_EQ(t.AsString("idtopics"), "C");
    t.First();
    EXPECT_EQ(t.Lookup({"idtopics"}, {"D"}, "order").toInt(), 2);
    EXPECT_EQ(t.AsString("idtopics"), "A") << "lookup does not move the cursor";
}

namespace {

// Not related to TableRules: it shows that As can reach any interface the rules object implements.
struct ICounted {
    virtual ~ICounted() = default;
    virtual int Posts() const = 0;
};

// Rules that fill in a caption, count posts, and refuse one caption and one delete by throwing
// from the hook that runs beforehand.
class CountingRules : public TableRules, public ICounted {
public:
    int posts = 0;
    // Runs while the row is being appended, so a caption set by the caller afterwards replaces
    // this one.
    void OnNewRecord() override { Table().SetValue("caption", "New topic"); }
    void BeforePost() override
    {
        if (Table().Value("caption").toString() == "forbidden")
            throw mlr::Exception("no such caption");
    }
    // Runs only for a post that went through, so refused posts are not counted.
    void AfterPost() override { ++posts; }
    void BeforeDelete() override
    {
        if (Table().AsString("idtopics") == "A")
            throw mlr::Exception("The root cannot be deleted");
    }
    int Posts() const override { return posts; }
};

} // namespace

TEST(MemTable, RulesHooksAndTypedAccess)
{
    RulesRegistry::RegisterTableRules("Test.Rules", [] { return std::make_unique<CountingRules>(); });
    MemTable t("t"), clone("c");
    Load(t);
    t.SetBusinessRulesId("Test.Rules");
    std::vector<QString> changes;
    // The hook gets the cursor that was changed and the old value; the new one is already in the
    // row. An empty old value gives ">New topic".
    t.AddFieldChangeHook("caption", [&](MemTable& tb, int, const QVariant& old) {
        changes.push_back(old.toString() + ">" + tb.Value(1).toString());
    });
    // Cloned after the rules and the hook were set, so the clone takes both along.
    clone.CloneCursor(t);
    ASSERT_NE(clone.As<ICounted>(), nullptr) << "the clone has rules of its own";
    EXPECT_NE(clone.Rules(), t.Rules());

    clone.Append();
    EXPECT_EQ(clone.AsString("caption"), "New topic");
    clone.SetValue("idtopics", "N");
    clone.Post();
    // The post is counted by the rules of the cursor that made it and not by those of the table.
    EXPECT_EQ(clone.As<ICounted>()->Posts(), 1);
    EXPECT_EQ(t.As<ICounted>()->Posts(), 0);

    clone.Edit();
    clone.SetValue("caption", "forbidden");
    EXPECT_THROW(clone.Post(), mlr::Exception);
    EXPECT_EQ(clone.State(), TableState::Edit) << "a refused post keeps the edit open";
    clone.Cancel();

    clone.Locate("idtopics", "A");
    EXPECT_THROW(clone.Delete(), mlr::Exception);
    // Four loaded rows and N: the refused delete took nothing away.
    EXPECT_EQ(clone.RecordCount(), 5);
    // There are two entries, one from the rule filling the new row and one from the edit; the
    // Cancel did not call the hook.
    EXPECT_EQ(changes, (std::vector<QString>{">New topic", "New topic>forbidden"})) << "column hooks go with the clone";
    EXPECT_THROW(t.SetBusinessRulesId("Unknown.Rules"), EDataError);
}

namespace {

// Every key is found where a scan of the rows finds its first row, and a key no row has
// is not found; the cursor stays put then.
void ExpectLocatesAsAScan(MemTable& t, const QStringList& keys)
{
    // The expected positions come from walking the rows, so the search by key is checked against a
    // method that uses no key lookup.
    const QStringList rows = Ids(t);
    for (const QString& key : keys) {
        // Index of the first match, or -1 when no row has the key; RecNo counts from 1, hence the
        // added one below.
        const int first = static_cast<int>(rows.indexOf(key));
        const uint64_t before = t.CurrentRecId();
        EXPECT_EQ(t.Locate("idtopics", key), first >= 0) << key.toStdString();
        if (first >= 0)
            EXPECT_EQ(t.RecNo(), first + 1) << key.toStdString();
        else
            EXPECT_EQ(t.CurrentRecId(), before) << key.toStdString();
    }
}

} // namespace

// Changes the rows in each way that can shift or rename a key, and after most steps compares
// Locate with a plain walk. A lookup that keeps positions from before a change would fail here.
TEST(MemTable, RowsAreFoundByKeyAfterEveryKindOfChange)
{
    MemTable t("t"), other("other");
    Load(t);
    other.CloneCursor(t);
    // Includes keys that come and go during the test, and lower-case ones that must not match A
    // and B.
    const QStringList keys{"A", "B", "C", "D", "E", "F", "X", "a", "b"};
    ExpectLocatesAsAScan(t, keys);

    // A row inserted before others moves them down; one appended through the clone.
    ASSERT_TRUE(t.Locate("idtopics", "B"));
    // Insert puts the new row before the current one, so E lands between A and B and the rows
    // after it move down.
    t.Insert();
    t.SetValue("idtopics", "E");
    t.Post();
    other.Append();
    other.SetValue("idtopics", "F");
    other.Post();
    EXPECT_EQ(Ids(t), (QStringList{"A", "E", "B", "C", "D", "F"}));
    ExpectLocatesAsAScan(t, keys);
    ExpectLocatesAsAScan(other, keys);

    // The key itself edited, then a second row with a key that is there already.
    ASSERT_TRUE(t.Locate("idtopics", "C"));
    t.Edit();
    t.SetValue("idtopics", "X");
    t.Post();
    ASSERT_TRUE(other.Locate("idtopics", "F"));
    other.Edit();
    // Now A is there twice, in the first row and the last. The search has to give the first, at
    // position 1.
    other.SetValue("idtopics", "A");
    other.Post();
    ExpectLocatesAsAScan(t, keys);
    // The first of the two goes: the second is found.
    ASSERT_TRUE(t.Locate("idtopics", "A"));
    EXPECT_EQ(t.RecNo(), 1);
    t.Delete();
    ExpectLocatesAsAScan(t, keys);
    ExpectLocatesAsAScan(other, keys);
    EXPECT_TRUE(t.Locate("idtopics", "A"));
    // With the first A gone the rows are E, B, X, D, A, so the remaining one is fifth.
    EXPECT_EQ(t.RecNo(), 5);

    // A cursor keeps its row when rows before it go; the id finds the row again.
    ASSERT_TRUE(other.Locate("idtopics", "D"));
    ASSERT_TRUE(t.Locate("idtopics", "E"));
    t.Delete();
    EXPECT_EQ(other.AsString("idtopics"), "D");
    // Record ids belong to the shared rows, so an id taken from one cursor can be used on another.
    ASSERT_TRUE(t.GotoRecId(other.CurrentRecId()));
    EXPECT_EQ(t.AsString("idtopics"), "D");

    // The server's answer may rewrite a key; cancelling brings the loaded rows back.
    Delta d = t.GetDelta();
    for (Change& c : d.changes) {
        c.status = ChangeStatus::Resolved;
        if (c.type != ChangeType::Delete && c.newValues[0].toString() == "X")
            c.newValues[0] = "Y";
    }
    t.MergeDelta(d);
    ExpectLocatesAsAScan(t, {"A", "B", "C", "X", "Y", "D"});
    t.Locate("idtopics", "B");
    t.Edit();
    t.SetValue("idtopics", "Z");
    t.Post();
    // Takes back only the change from B to Z. Y stays, because the merge above made it part of the
    // base rows.
    t.CancelUpdates();
    ExpectLocatesAsAScan(t, {"A", "B", "Y", "Z", "D"});
    // Replaces all the rows through one cursor; the other must find Q and B and no longer find Y.
    t.LoadRows({{"Q", "q", 1, 0}, {"B", "b", 2, 0}});
    ExpectLocatesAsAScan(other, {"A", "B", "Q", "Y"});

    // Under a filter or a sort the row is found in that view's order.
    other.SetSort({"order"}, {SortDirection::Descending});
    ASSERT_TRUE(other.Locate("idtopics", "Q"));
    // Sorted by descending order, B with 2 comes first and Q with 1 second, although Q was loaded
    // first.
    EXPECT_EQ(other.RecNo(), 2);
}
