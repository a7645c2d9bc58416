/*
 * Copies column 0 of another tree into a model of its own and shows it for picking a node by id,
 * by keyboard or by typed caption. CopyFrom takes a snapshot, so later changes in the source do
 * not show until it is called again. Icons come from the NodeIcon callback and are renewed after a
 * copy and whenever a node opens or closes. The single column is sized by hand, after a copy, an
 * expansion or a resize.
 */
#include "gui/editor/dialogs/TMlrTreeCopyView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>

TMlrTreeCopyView::TMlrTreeCopyView(QWidget* aParent) : QTreeView(aParent)
{
    setModel(&FModel);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setAcceptDrops(false);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A stretched last section would follow the tree's width and cut long captions;
    // FitCaptionColumn sets the width instead.
    header()->setStretchLastSection(false);
    // The icon may depend on whether the node is expanded, so both signals renew it.
    const auto refresh = [this] { RefreshIcons(); };
    connect(this, &QTreeView::expanded, this, refresh);
    connect(this, &QTreeView::collapsed, this, refresh);
    connect(this, &QTreeView::expanded, this, &TMlrTreeCopyView::FitCaptionColumn);
}

void TMlrTreeCopyView::Clear() { FModel.clear(); }

void TMlrTreeCopyView::CopyFrom(const QAbstractItemModel* aSource, int anIdRole, const std::function<int(const QModelIndex&)>& aNumber)
{
    FModel.clear();
    if (aSource && aSource->rowCount() > 0)
        CopyChildren(aSource, QModelIndex(), FModel.invisibleRootItem(), anIdRole, aNumber);
    // Does nothing while NodeIcon is unset. A callback assigned after the copy shows its icons at
    // the next expansion or collapse.
    RefreshIcons();
    FitCaptionColumn();
}

void TMlrTreeCopyView::CopyChildren(const QAbstractItemModel* aSource, const QModelIndex& aParent, QStandardItem* aTarget, int anIdRole,
                                    const std::function<int(const QModelIndex&)>& aNumber)
{
    const int rows = aSource->rowCount(aParent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex s = aSource->index(r, 0, aParent);
        auto* item = new QStandardItem(s.data(Qt::DisplayRole).toString());
        item->setEditable(false);
        item->setDragEnabled(false);
        item->setData(s.data(anIdRole).toString(), IdRole);
        // aNumber receives the index in the source model, not the one in the copy.
        item->setData(aNumber ? aNumber(s) : -1, NumberRole);
        aTarget->appendRow(item);
        if (aSource->hasChildren(s))
            CopyChildren(aSource, s, item, anIdRole, aNumber);
    }
}

QModelIndex TMlrTreeCopyView::IndexOfId(const QString& anId) const
{
    // A source node without an id is stored with an empty one, which an empty search would find.
    if (anId.isEmpty())
        return {};
    // Stops at the first hit from the top, so of several nodes with the same id the upper one
    // wins.
    const QModelIndexList hits = FModel.match(FModel.index(0, 0), IdRole, anId, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

QString TMlrTreeCopyView::IdOf(const QModelIndex& anIndex) const { return anIndex.isValid() ? anIndex.data(IdRole).toString() : QString(); }

int TMlrTreeCopyView::NumberOf(const QModelIndex& anIndex) const { return anIndex.isValid() ? anIndex.data(NumberRole).toInt() : -1; }

bool TMlrTreeCopyView::FocusId(const QString& anId)
{
    const QModelIndex index = IndexOfId(anId);
    if (!index.isValid())
        return false;
    setCurrentIndex(index);
    scrollTo(index);
    return true;
}

void TMlrTreeCopyView::SetSubtreeExpanded(const QModelIndex& anIndex, bool anExpanded)
{
    // The nodes below change as well, so after a collapse, opening the top node again shows its
    // children closed.
    for (int r = 0; r < FModel.rowCount(anIndex); ++r)
        SetSubtreeExpanded(FModel.index(r, 0, anIndex), anExpanded);
    setExpanded(anIndex, anExpanded);
}

void TMlrTreeCopyView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex focused = currentIndex();
    // Handled before the base class, so with a node focused these four characters do not become
    // part of a caption search.
    if (focused.isValid() && state() != QAbstractItemView::EditingState) {
        const QString key = event->text();
        if (key == QLatin1String("+")) {
            expand(focused);
            return;
        }
        if (key == QLatin1String("*")) {
            SetSubtreeExpanded(focused, true);
            return;
        }
        if (key == QLatin1String("-")) {
            collapse(focused);
            return;
        }
        if (key == QLatin1String("/")) {
            SetSubtreeExpanded(focused, false);
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void TMlrTreeCopyView::keyboardSearch(const QString& aSearch)
{
    if (aSearch.isEmpty() || FModel.rowCount() == 0)
        return;
    const bool anew = !FSearchTyped.isValid() || FSearchTyped.elapsed() > QApplication::keyboardInputInterval();
    FSearchTyped.restart();
    // "a" and then "b" within the keyboard input interval searches for "ab"; after a longer pause
    // "b" starts afresh.
    FSearchText = anew ? aSearch : FSearchText + aSearch;
    // Tree order, the start of the caption without regard to case.
    const QModelIndexList hits =
        FModel.match(FModel.index(0, 0), Qt::DisplayRole, FSearchText, -1, Qt::MatchStartsWith | Qt::MatchRecursive);
    // The typed text is kept, so further quick letters extend the failed search.
    if (hits.isEmpty())
        return;
    // With three hits and the second one current, a new search goes to the third and typing on
    // stays. From the third, a new search wraps round to the first. Without a current node among
    // the hits, the first is taken.
    const qsizetype at = hits.indexOf(currentIndex().siblingAtColumn(0));
    // Typing on keeps a node that still matches; a new search moves on from it.
    const QModelIndex hit = at < 0 ? hits.first() : anew ? hits.at((at + 1) % hits.size()) : hits.at(at);
    for (QModelIndex up = hit.parent(); up.isValid(); up = up.parent())
        expand(up);
    setCurrentIndex(hit);
    scrollTo(hit);
}

void TMlrTreeCopyView::FitCaptionColumn()
{
    // An empty copy has no column to fit.
    if (FModel.columnCount() == 0 || header()->count() == 0)
        return;
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    resizeColumnToContents(0);
    // In a viewport 300 wide, content of 180 gets 300, while content of 420 keeps 420 and scrolls
    // sideways.
    if (columnWidth(0) < viewport()->width())
        setColumnWidth(0, viewport()->width());
}

void TMlrTreeCopyView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    FitCaptionColumn();
}

void TMlrTreeCopyView::RefreshIcons()
{
    if (!NodeIcon)
        return;
    // A std::function, so that the lambda can call itself. It visits collapsed nodes too, so their
    // icons are ready when they appear.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < FModel.rowCount(parent); ++r) {
            const QModelIndex i = FModel.index(r, 0, parent);
            FModel.setData(i, NodeIcon(i), Qt::DecorationRole);
            walk(i);
        }
    };
    walk(QModelIndex());
}
