// The tree model over a table: built from parent values, kept up to date by single-row
// changes made through a clone, checked throughout by Qt's model tester.
#include "gui/platform/dataaware/TMlrDbTreeModel.h"
#include "gui/platform/dataaware/TMlrDbTreeViewLink.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace mlr::data;
using namespace mlr::dataaware;

// Readable failure messages.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The parent value that marks a top-level row. Settings hands it to the model as rootValue, and a
// row whose chain of parents doesn't lead up to it stays out of the tree.
const QString Root = QStringLiteral("ROOT");

// The order of the fields is the order of the values in every Row the tests write: id, parent,
// order, caption.
Fields TreeFields()
{
    Fields f(4);
    f[0] = {"id", FieldType::String, 32, true, true};
    f[1] = {"parent", FieldType::String, 32};
    f[2] = {"order", FieldType::Integer};
    f[3] = {"caption", FieldType::String, 255};
    return f;
}

// Sorts siblings by the order number, or by caption as text; the sort field and the kind of
// comparison have to change together. The caption is column 0, the one Dump reads.
TMlrDbTreeSettings Settings(bool byCaption)
{
    TMlrDbTreeSettings s;
    s.keyField = "id";
    s.parentField = "parent";
    s.rootValue = Root;
    s.sortField = byCaption ? "caption" : "order";
    s.sortAsText = byCaption;
    s.columns = {{"caption", "Title"}, {"order", "Order"}};
    return s;
}

// The tree as text: each node's caption, its children in brackets.
QString Dump(const QAbstractItemModel& m, const QModelIndex& parent = {})
{
    QStringList parts;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        QString s = i.data().toString();
        // Only a node with children gets brackets: P over the leaf B and over A with two children
        // reads "Project(b,a(a2,a1))".
        if (m.rowCount(i) > 0)
            s += "(" + Dump(m, i) + ")";
        parts << s;
    }
    return parts.join(',');
}

// A table with the model on it and a clone through which the tests write. The order of the members
// matters: the tester needs a built model and is destroyed before it, and the model goes before
// the tables it reads. In Fatal mode the tester aborts at the first inconsistent signal.
struct World {
    MemTable table{"tbl"}, clone{"tbl_clone"};
    TMlrDbTreeModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    explicit World(std::vector<Row> rows, bool byCaption = false) : model(Settings(byCaption))
    {
        table.SetFields(TreeFields());
        table.Open();
        table.LoadRows(std::move(rows));
        clone.CloneCursor(table);
        // Set last, when the rows are loaded, so that the model's first build sees the whole
        // table.
        model.SetCursor(&table);
    }
    // Changes one field of one row through the clone, so the table's own cursor stays where it is.
    // A row that isn't found fails the test but ends only this helper, not the caller.
    void Set(const QString& id, const QString& field, const QVariant& v)
    {
        ASSERT_TRUE(clone.Locate("id", id)) << id.toStdString();
        clone.Edit();
        clone.SetValue(field, v);
        clone.Post();
    }
    void Add(const QString& id, const QString& parent, int order, const QString& caption)
    {
        clone.Append();
        clone.SetValue("id", id);
        clone.SetValue("parent", parent);
        clone.SetValue("order", order);
        clone.SetValue("caption", caption);
        clone.Post();
    }
    void Remove(const QString& id)
    {
        ASSERT_TRUE(clone.Locate("id", id));
        clone.Delete();
    }
};

// Five rows hang together under P. X names a parent that doesn't exist, and L1 and L2 are each
// other's parents, so neither is reached from the root. The order numbers run against the row
// order: A has 2 and B has 1, so B comes first.
std::vector<Row> Sample()
{
    return {{"P", Root, -9999, "Project"}, {"A", "P", 2, "a"}, {"B", "P", 1, "b"}, {"A1", "A", 1, "a1"},
            {"A2", "A", 0, "a2"},          {"X", "MISSING", 1, "orphan"}, {"L1", "L2", 1, "loop1"}, {"L2", "L1", 1, "loop2"}};
}

} // namespace

TEST(DbTreeModel, BuildsByParentLeavesOutOrphansAndLoopsAndOrdersSiblings)
{
    World w(Sample());
    EXPECT_EQ(Dump(w.model), "Project(b,a(a2,a1))");
    // Eight rows less the orphan X and the loop of L1 and L2.
    EXPECT_EQ(w.model.NodeCount(), 5);
    EXPECT_EQ(w.model.headerData(0, Qt::Horizontal).toString(), "Title");
    EXPECT_EQ(w.model.IdOf(w.model.IndexOfId("A1").parent()), "A");
    QStringList order;
    for (const QModelIndex& i : w.model.AllIndexes())
        order << w.model.IdOf(i);
    // Each node comes before its children, and a whole subtree before the next sibling.
    EXPECT_EQ(order, (QStringList{"P", "B", "A", "A2", "A1"}));

    // All the order numbers are 0, so only the captions can bring "beta" from the first row to the
    // last place.
    World byCaption({{"K", Root, 0, "Keywords"}, {"1", "K", 0, "beta"}, {"2", "K", 0, "Alpha"}, {"3", "K", 0, "alpha"}}, true);
    EXPECT_EQ(Dump(byCaption.model), "Keywords(Alpha,alpha,beta)");
}

TEST(DbTreeModel, SingleRowChangesGiveFineSignalsAndKeepTheTreeRight)
{
    World w(Sample());
    QSignalSpy resets(&w.model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&w.model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&w.model, &QAbstractItemModel::dataChanged);
    // One change, the label shown when it fails, and the tree expected after it.
    struct Step {
        const char* what;
        std::function<void(World&)> act;
        const char* tree;
    };
    // The steps build on each other: each expected tree contains the results of all the steps
    // before it, so a step can't be moved or dropped without rewriting the later ones. Moving C
    // below its own child C1 makes a loop, which takes both out of the tree until C goes back
    // under P.
    const std::vector<Step> steps = {
        {"rename", [](World& w) { w.Set("B", "caption", "bee"); }, "Project(bee,a(a2,a1))"},
        {"reorder", [](World& w) { w.Set("A2", "order", 5); }, "Project(bee,a(a1,a2))"},
        {"reparent", [](World& w) { w.Set("A1", "parent", "B"); }, "Project(bee(a1),a(a2))"},
        {"add", [](World& w) { w.Add("C", "P", 0, "c"); }, "Project(c,bee(a1),a(a2))"},
        {"add under a leaf", [](World& w) { w.Add("C1", "C", 0, "c1"); }, "Project(c(c1),bee(a1),a(a2))"},
        {"into its own subtree: left out", [](World& w) { w.Set("C", "parent", "C1"); }, "Project(bee(a1),a(a2))"},
        {"back: in again", [](World& w) { w.Set("C", "parent", "P"); }, "Project(c(c1),bee(a1),a(a2))"},
        {"the orphan's parent appears", [](World& w) { w.Add("MISSING", "B", 9, "m"); }, "Project(c(c1),bee(a1,m(orphan)),a(a2))"},
        {"delete with children", [](World& w) { w.Remove("B"); }, "Project(c(c1),a(a2))"},
        {"the loop is broken", [](World& w) { w.Set("L1", "parent", "A"); }, "Project(c(c1),a(loop1(loop2),a2))"},
    };
    for (const Step& s : steps) {
        s.act(w);
        EXPECT_EQ(Dump(w.model), s.tree) << s.what;
    }
    // The reorder of A2 and the move of A1 under B are the two steps that take a node to another
    // place while it stays in the tree.
    EXPECT_EQ(moves.count(), 2);
    EXPECT_GE(changes.count(), 1);
    // Only the steps that bring left-out rows in rebuild.
    EXPECT_EQ(resets.count(), 3);
}

TEST(DbTreeModel, ViewKeepsExpansionFocusAndSelectionOverResetsAndFollowsTheCursor)
{
    World w(Sample());
    QTreeView view;
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The link ties the view and the cursor together in both directions and carries the view's
    // state over a reset.
    TMlrDbTreeViewLink link(&view, &w.model);
    view.resize(300, 200);
    view.show();
    view.expand(w.model.IndexOfId("P"));
    view.expand(w.model.IndexOfId("A"));
    // In this selection mode making A1 current also selects it, so adding B below gives the two
    // rows counted after the reset.
    view.setCurrentIndex(w.model.IndexOfId("A1"));
    EXPECT_EQ(w.table.AsString("id"), "A1") << "focusing a node moves the cursor";
    view.selectionModel()->select(w.model.IndexOfId("B"), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // A reset of the same rows (the save's merged answer) keeps everything by id.
    w.Set("B", "caption", "bee");
    // Merging the table's own changes back resets the model and makes old indexes invalid, which
    // is why the checks below look each node up again by its id.
    w.table.MergeDelta(w.table.GetDelta());
    EXPECT_TRUE(view.isExpanded(w.model.IndexOfId("A")));
    EXPECT_EQ(w.model.IdOf(view.currentIndex()), "A1");
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), 2);

    // A Locate on the table focuses the node, opening its ancestors.
    view.collapse(w.model.IndexOfId("A"));
    ASSERT_TRUE(w.table.Locate("id", "A2"));
    EXPECT_EQ(w.model.IdOf(view.currentIndex()), "A2");
    EXPECT_TRUE(view.isExpanded(w.model.IndexOfId("A")));
    // The clone moving changes nothing.
    ASSERT_TRUE(w.clone.Locate("id", "B"));
    EXPECT_EQ(w.model.IdOf(view.currentIndex()), "A2");
}

// The linear selected-rows reading answers what Qt's selectedRows answers, in its order, for
// selections of whole rows, of single cells, of ranges over some columns, with rows repeated,
// and with a deselection still current; whole rows selected at once select what the Rows
// flag selects.
TEST(SelectedRowsReading, AnswersAsQtsSelectedRowsForEverySelection)
{
    QStandardItemModel model;
    model.setColumnCount(3);
    // Six top rows with four children each, all three columns wide. Each cell gets an item, since
    // a row counts as selected only when all its columns are.
    for (int r = 0; r < 6; ++r) {
        QList<QStandardItem*> row{new QStandardItem, new QStandardItem, new QStandardItem};
        for (int k = 0; k < 4; ++k)
            row.first()->appendRow({new QStandardItem, new QStandardItem, new QStandardItem});
        model.appendRow(row);
    }
    // A child of -1 means the top row itself. Children hang under column 0, so that cell is the
    // parent whatever column is asked for.
    const auto at = [&](int top, int child, int column) {
        return child < 0 ? model.index(top, column) : model.index(child, column, model.index(top, 0));
    };
    using F = QItemSelectionModel;
    // One call to select: the cells fromColumn to toColumn of a single row, with the flags it is
    // made with.
    struct Step {
        int top, child, fromColumn, toColumn;
        F::SelectionFlags flags;
    };
    // The second case puts row 2 together from columns 0 and 1 to 2, so it counts as whole, while
    // row 4 lacks column 2 and doesn't. In the fourth, deselecting a single cell takes row 1 out
    // of the answer.
    const std::vector<std::vector<Step>> cases = {
        {{1, -1, 0, 0, F::Select | F::Rows}, {3, 2, 0, 0, F::Select | F::Rows}, {0, -1, 0, 0, F::Select | F::Rows}},
        {{2, -1, 0, 0, F::Select}, {2, -1, 1, 2, F::Select}, {4, -1, 0, 1, F::Select}},
        {{0, -1, 0, 2, F::Select}, {0, -1, 0, 2, F::Select}, {5, 1, 1, 1, F::Select | F::Rows}},
        {{1, -1, 0, 0, F::Select | F::Rows}, {2, -1, 0, 0, F::Select | F::Rows}, {1, -1, 1, 1, F::Deselect | F::Current}},
        {{3, 0, 0, 0, F::ClearAndSelect | F::Rows}, {3, 1, 0, 0, F::Toggle | F::Rows}, {3, 0, 2, 2, F::Toggle}},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        QItemSelectionModel selection(&model);
        for (const Step& s : cases[k])
            selection.select(QItemSelection(at(s.top, s.child, s.fromColumn), at(s.top, s.child, s.toColumn)), s.flags);
        // The column only decides which cell stands for a selected row, so both answers have to
        // name the same rows.
        for (int column : {0, 2})
            EXPECT_EQ(SelectedRows(selection, column), selection.selectedRows(column)) << "case " << k << ", column " << column;

        const QModelIndexList rows = selection.selectedRows();
        QItemSelectionModel byFlag(&model), whole(&model);
        for (const QModelIndex& i : rows)
            byFlag.select(i, F::Select | F::Rows);
        whole.select(WholeRows(rows), F::ClearAndSelect);
        QModelIndexList expected = byFlag.selectedIndexes(), got = whole.selectedIndexes();
        // The two ways may list the same cells in a different order, so both lists are sorted and
        // only their content is compared.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << "case " << k;
    }
}
