/*
 * Keeps a tree view and its model in step: a move of the cursor focuses the node, and a node
 * focused in the view moves the cursor. FFollowing guards both ways, so a focus change made by the
 * link itself isn't sent back to the cursor. Around a model reset the view's state is captured as
 * ids, because model indexes don't survive it, and is looked up again afterwards. The two free
 * functions turn a selection into row indexes and row indexes into a selection.
 */
#include "gui/platform/dataaware/TMlrDbTreeViewLink.h"

#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTreeView>

namespace mlr::dataaware {

namespace {

// The parent is part of the key because row numbers start again at 0 under each parent.
struct RowKey {
    int row;
    QModelIndex parent;
    bool operator==(const RowKey&) const = default;
};

size_t qHash(const RowKey& aKey, size_t aSeed = 0) { return qHashMulti(aSeed, aKey.row, aKey.parent); }

} // namespace

QModelIndexList SelectedRows(const QItemSelectionModel& aSelection, int aColumn)
{
    QModelIndexList rows;
    const QAbstractItemModel* model = aSelection.model();
    if (!model)
        return rows;
    // Several ranges can touch the same row, for instance when its cells were selected one by one,
    // so a row already visited is skipped and listed once.
    QSet<RowKey> seen;
    const QItemSelection ranges = aSelection.selection();
    for (const QItemSelectionRange& range : ranges) {
        const QModelIndex parent = range.parent();
        // A range over every column selects its rows whole; any other needs the row asked.
        const bool whole = range.left() == 0 && range.right() == model->columnCount(parent) - 1;
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const RowKey key{row, parent};
            if (seen.contains(key))
                continue;
            seen.insert(key);
            // With three columns, a range over columns 0 to 2 is taken at once; one over 0 to 1
            // counts only if isRowSelected finds the rest covered by other ranges.
            if (whole || aSelection.isRowSelected(row, parent))
                rows.append(model->index(row, aColumn, parent));
        }
    }
    return rows;
}

QItemSelection WholeRows(const QModelIndexList& anIndexes)
{
    QItemSelection selection;
    selection.reserve(anIndexes.size());
    for (const QModelIndex& i : anIndexes)
        if (i.isValid()) {
            const QAbstractItemModel* model = i.model();
            const QModelIndex parent = i.parent();
            selection.append(QItemSelectionRange(model->index(i.row(), 0, parent),
                                                 model->index(i.row(), model->columnCount(parent) - 1, parent)));
        }
    return selection;
}

TMlrDbTreeViewLink::TMlrDbTreeViewLink(QTreeView* view, TMlrDbTreeModel* model) : QObject(view), FView(view), FModel(model)
{
    // The model is set first: this gives the view a new selection model, the one connected below,
    // and connects the view's own reset handling ahead of Restore.
    view->setModel(model);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { FKept = Capture(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { Restore(FKept); });
    connect(model, &TMlrDbTreeModel::cursorMoved, this, &TMlrDbTreeViewLink::FollowCursor);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { CurrentChanged(current); });
}

TMlrDbTreeViewLink::State TMlrDbTreeViewLink::Capture() const
{
    State s;
    if (!FView || !FModel)
        return s;
    for (const QModelIndex& i : FModel->AllIndexes())
        if (FView->isExpanded(i))
            s.expanded.insert(FModel->IdOf(i));
    s.current = FModel->IdOf(FView->currentIndex());
    for (const QModelIndex& i : SelectedRows(*FView->selectionModel()))
        s.selected << FModel->IdOf(i);
    s.top = FModel->IdOf(FView->indexAt(QPoint(0, 0)));
    s.horizontal = FView->horizontalScrollBar()->value();
    return s;
}

void TMlrDbTreeViewLink::Restore(const State& s)
{
    if (!FView || !FModel)
        return;
    // Held until the end of the restore, since setting the current index below raises
    // currentChanged, which would move the cursor.
    FFollowing = true;
    for (const QString& id : s.expanded) {
        const QModelIndex i = FModel->IndexOfId(id);
        if (i.isValid())
            FView->setExpanded(i, true);
    }
    const QModelIndex current = FModel->IndexOfId(s.current);
    // NoUpdate moves the focus alone; the selection is set separately from the captured ids.
    if (current.isValid())
        FView->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    QModelIndexList selected;
    selected.reserve(s.selected.size());
    for (const QString& id : s.selected)
        selected << FModel->IndexOfId(id);
    // Ids that are gone after the rebuild give invalid indexes, which WholeRows leaves out. With
    // none left, the selection ends up empty.
    FView->selectionModel()->select(WholeRows(selected), QItemSelectionModel::ClearAndSelect);
    // Scrolling comes after expanding, because a node's position depends on which nodes above it
    // are open. The horizontal value is set last, as scrollTo may change it too.
    const QModelIndex top = FModel->IndexOfId(s.top);
    if (top.isValid())
        FView->scrollTo(top, QAbstractItemView::PositionAtTop);
    FView->horizontalScrollBar()->setValue(s.horizontal);
    FFollowing = false;
}

void TMlrDbTreeViewLink::FollowCursor(const QModelIndex& index)
{
    // A node that already has the focus is left alone, so a selection of several rows isn't
    // reduced to one.
    if (!FView || !index.isValid() || FView->currentIndex() == index)
        return;
    FFollowing = true;
    FView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FView->scrollTo(index);
    FFollowing = false;
}

void TMlrDbTreeViewLink::CurrentChanged(const QModelIndex& current)
{
    if (!FFollowing && current.isValid() && FModel)
        FModel->MoveCursorTo(current);
}

} // namespace mlr::dataaware
