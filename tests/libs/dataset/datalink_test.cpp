// Data links: what a control bound to one cursor hears of changes made through any cursor.
#include "libs/platform/dataset/MemTable.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace mlr::data;

namespace {

// The recorder writes columns by number, so the order here matters: 0 is id, 1 is caption and 2 is
// order.
Fields KeyedFields()
{
    Fields f(3);
    f[0] = {"id", FieldType::String, 32, true, true};
    f[1] = {"caption", FieldType::String, 255};
    f[2] = {"order", FieldType::Integer};
    return f;
}

// Writes what it hears as short words: "+A", "-A", "~A:1,2", "reset", "@A" ("@" alone: no row).
class Recorder : public TMlrDataLink {
public:
    QStringList heard;

protected:
    // Turns a record id into the row's readable key, or into "#" and the number when the row
    // cannot be found.
    QString Id(uint64_t recId) const
    {
        const RowRecord* r = DataSet()->FindRecord(recId);
        return r ? r->values[0].toString() : QStringLiteral("#%1").arg(recId);
    }
    void RowInserted(uint64_t recId) override { heard << "+" + Id(recId); }
    // Writes the bare record id, without asking for the row's key, so a test has to read that id
    // before it deletes.
    void RowDeleted(uint64_t recId) override { heard << QStringLiteral("-%1").arg(recId); }
    void RowChanged(uint64_t recId, const std::vector<int>& fields) override
    {
        QStringList f;
        for (int i : fields)
            f << QString::number(i);
        // A changed caption in row B is written as "~B:1".
        heard << "~" + Id(recId) + ":" + f.join(',');
    }
    void DataSetReset() override { heard << "reset"; }
    // Record id 0 means there is no current row and leaves the bare "@".
    void CurrentRowMoved(uint64_t recId) override { heard << "@" + (recId ? Id(recId) : QString()); }
};

// Three rows, a clone on the same data and a recorder on the table. The recorder is declared last
// and so is destroyed first, followed by the clone and then the table.
struct Tables {
    MemTable table{"tbl"}, clone{"tbl_clone"};
    Recorder link;
    Tables()
    {
        table.SetFields(KeyedFields());
        table.Open();
        table.LoadRows({{"A", "alpha", 1}, {"B", "beta", 2}, {"C", "gamma", 3}});
        clone.CloneCursor(table);
        link.SetDataSet(&table);
        // Attaching already reports a reset and the current row; this is dropped so that tests see
        // only what they cause.
        link.heard.clear();
    }
    // Also moves the cursor of the table passed in, which a link on that cursor hears. A failed
    // Locate ends only this helper, not the test calling it.
    void Rename(MemTable& t, const QString& id, const QString& caption)
    {
        ASSERT_TRUE(t.Locate("id", id));
        t.Edit();
        t.SetValue("caption", caption);
        t.Post();
    }
};

} // namespace

TEST(DataLink, HearsChangesThroughTheCloneAndOnlyItsOwnCursorsMoves)
{
    Tables t;
    // The clone moves to B and changes it. The link sits on the table, so it hears the change but
    // not the move.
    t.Rename(t.clone, "B", "BETA");
    t.clone.Edit();
    t.clone.SetValue("caption", "BETA"); // no change: nothing to tell
    t.clone.Post();
    // The new row is heard once it is posted, when its id is known, and so appears as "+D".
    t.clone.Append();
    t.clone.SetValue("id", "D");
    t.clone.Post();
    ASSERT_TRUE(t.clone.Locate("id", "A"));
    // Fetched before the delete, since the expected text contains this number.
    const uint64_t a = t.clone.CurrentRecId();
    t.clone.Delete();
    // The clone's moves to B, D and A are absent, and the edit that set the same caption again
    // left no entry.
    EXPECT_EQ(t.link.heard, (QStringList{"~B:1", "+D", QStringLiteral("-%1").arg(a)}));

    t.link.heard.clear();
    ASSERT_TRUE(t.table.Locate("id", "C"));
    ASSERT_TRUE(t.table.Locate("id", "C")); // already there
    t.table.Lookup({"id"}, {"D"}, "caption"); // comes back: no move
    // D was appended at the end, so it is the row after C.
    t.table.Next();
    EXPECT_EQ(t.link.heard, (QStringList{"@C", "@D"}));
}

// Disabling is counted. What happens in between is not queued: one reset and the current row
// replace it.
TEST(DataLink, DisabledControlsHearNothingUntilTheLastEnableGivesOneResetAndOneMove)
{
    Tables t;
    t.table.DisableControls();
    t.table.DisableControls();
    for (int i = 0; i < 5; ++i) {
        t.clone.Append();
        t.clone.SetValue("id", QStringLiteral("N%1").arg(i));
        t.clone.Post();
    }
    // Moves the table's own cursor to B, the one row reported when the controls come back.
    t.Rename(t.table, "B", "b");
    t.table.EnableControls();
    EXPECT_TRUE(t.link.heard.isEmpty());
    t.table.EnableControls();
    EXPECT_EQ(t.link.heard, (QStringList{"reset", "@B"}));
    t.link.heard.clear();
    t.table.EnableControls(); // unpaired: nothing
    EXPECT_TRUE(t.link.heard.isEmpty());
}

// Each case starts from fresh tables and names what the link on the table hears when the rows
// change as a whole rather than one by one.
TEST(DataLink, ResetsOnLoadMergeCancelCloseAndOpen)
{
    struct Case {
        const char* what;
        std::function<void(Tables&)> act;
        QStringList heard;
    };
    // Merge and cancel clear the list after their rename, which is heard as a change of its own.
    // Closing reports a reset without a row, and opening a second reset with A. Sorting by
    // descending order puts A last, yet A stays the current row.
    const std::vector<Case> cases = {
        {"load", [](Tables& t) { t.table.LoadRows({{"X", "x", 1}}); }, {"reset", "@X"}},
        {"load through the clone", [](Tables& t) { t.clone.LoadRows({{"X", "x", 1}}); }, {"reset", "@X"}},
        {"merge", [](Tables& t) { t.Rename(t.clone, "C", "c"); t.link.heard.clear(); t.table.MergeDelta(t.table.GetDelta()); },
         {"reset", "@A"}},
        {"cancel", [](Tables& t) { t.Rename(t.clone, "C", "c"); t.link.heard.clear(); t.clone.CancelUpdates(); },
         {"reset", "@A"}},
        {"close, open", [](Tables& t) { t.table.Close(); t.table.Open(); }, {"reset", "@", "reset", "@A"}},
        {"the clone closes", [](Tables& t) { t.clone.Close(); }, {}},
        {"sorted", [](Tables& t) { t.table.SetSort({"order"}, {SortDirection::Descending}); }, {"reset", "@A"}},
    };
    for (const Case& c : cases) {
        Tables t;
        c.act(t);
        EXPECT_EQ(t.link.heard, c.heard) << c.what;
    }
}

// Either side may be destroyed first: a link that goes leaves the store's list, and a cursor that
// goes lets go of its link.
TEST(DataLink, DetachesWhenEitherSideGoes)
{
    // Declared outside the block so that it is still there when the tables are gone.
    Recorder outlives;
    {
        Tables t;
        outlives.SetDataSet(&t.clone);
        EXPECT_EQ(outlives.heard, (QStringList{"reset", "@A"}));
        {
            Recorder shortLived;
            shortLived.SetDataSet(&t.table);
        }
        // The store keeps one list for all its cursors. It holds the fixture's link on the table
        // and this one on the clone; the short-lived one has left.
        EXPECT_EQ(t.table.Store()->links.size(), 2u);
        t.Rename(t.table, "A", "a");
        // The clone (declared after the table) goes first.
    }
    EXPECT_EQ(outlives.DataSet(), nullptr);
    // The last entry is still the rename, so the clone's end was not reported as a reset or a
    // move.
    EXPECT_EQ(outlives.heard.last(), "~A:1");
}
