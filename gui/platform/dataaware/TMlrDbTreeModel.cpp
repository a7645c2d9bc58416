/*
 * Presents the flat rows of a MemTable as a tree: each row names its parent's key, and rows whose
 * parent equals the root value stand at the top. Rebuild reads the whole table and walks down from
 * the root; after that the row notifications patch the tree one node at a time, falling back to
 * Rebuild when keys are involved. FNodes owns the nodes by recId, while FById, the child lists and
 * the model indexes only borrow pointers to them. Rows that can't be placed wait in FExcluded,
 * filed by the parent key they name.
 */
#include "gui/platform/dataaware/TMlrDbTreeModel.h"

#include <QMimeData>
#include <QSet>
#include <algorithm>

namespace mlr::dataaware {

using mlr::data::RowRecord;

TMlrDbTreeModel::TMlrDbTreeModel(TMlrDbTreeSettings settings, QObject* parent)
    : QAbstractItemModel(parent), FSettings(std::move(settings))
{
}

TMlrDbTreeModel::~TMlrDbTreeModel() { SetDataSet(nullptr); }

// With no cursor the rebuild finds no dataset, so the views are reset to an empty tree.
void TMlrDbTreeModel::SetCursor(mlr::data::MemTable* cursor)
{
    SetDataSet(cursor);
    if (!cursor)
        Rebuild();
}

// Turns the configured names into field positions, -1 for an empty or unknown one. FColumnFields
// gets one entry per configured column even when the field is missing, so data() can use the
// column number as its position there.
void TMlrDbTreeModel::ResolveFields()
{
    FKeyField = FParentField = FSortField = -1;
    FColumnFields.clear();
    const auto* cursor = DataSet();
    if (!cursor)
        return;
    const auto& fields = cursor->GetFields();
    auto find = [&](const QString& name) { return name.isEmpty() ? -1 : mlr::data::FindField(fields, name); };
    FKeyField = find(FSettings.keyField);
    FParentField = find(FSettings.parentField);
    FSortField = find(FSettings.sortField);
    for (const auto& c : FSettings.columns)
        FColumnFields.push_back(find(c.field));
}

const RowRecord* TMlrDbTreeModel::Record(uint64_t recId) const
{
    return DataSet() ? DataSet()->FindRecord(recId) : nullptr;
}

// Copies the row's id, parent id and sort key into the node, so that sorting and searching never
// go back to the table. The copies must be refreshed when the row changes. In number order a value
// that doesn't convert sorts as 0.
void TMlrDbTreeModel::ReadKeys(Node& n, const RowRecord& r) const
{
    n.id = FKeyField >= 0 ? r.values.at(FKeyField).toString() : QString();
    n.parentId = FParentField >= 0 ? r.values.at(FParentField).toString() : QString();
    if (FSortField < 0)
        return;
    const QVariant& v = r.values.at(FSortField);
    if (FSettings.sortAsText) {
        n.textKey = v.toString();
        n.foldKey = n.textKey.toCaseFolded();
    } else {
        n.orderKey = v.toLongLong();
    }
}

// Text compares without case first and by exact text only on a tie, so "Apple" comes before
// "apple" and both before "Banana". The final recId comparison makes the order strict: two
// different rows never tie, and a node has exactly one right place.
bool TMlrDbTreeModel::Less(const Node& a, const Node& b) const
{
    if (FSettings.sortAsText) {
        if (const int c = a.foldKey.compare(b.foldKey); c != 0)
            return c < 0;
        if (const int c = a.textKey.compare(b.textKey); c != 0)
            return c < 0;
    } else if (a.orderKey != b.orderKey) {
        return a.orderKey < b.orderKey;
    }
    return a.recId < b.recId;
}

// Returns the position in the list with the skipped entry taken out, which is where to insert
// after erasing it. The other siblings must already be in Less order. The skipped node may have
// new keys that no longer fit its old place, so it must not take part in the search.
int TMlrDbTreeModel::InsertPosition(const std::vector<Node*>& siblings, const Node& n, int skip) const
{
    // A binary search over the siblings as if the skipped one were not there.
    int lo = 0, hi = static_cast<int>(siblings.size()) - (skip >= 0 ? 1 : 0);
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        // Maps a position in the shortened list to the real one: with skip 1, positions 0, 1, 2
        // read siblings 0, 2, 3.
        const int at = skip >= 0 && mid >= skip ? mid + 1 : mid;
        if (Less(*siblings[static_cast<size_t>(at)], n))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The root value is tested first, so rows naming it go to the top level even if some row has that
// same key. Null means the parent isn't in the tree at present.
TMlrDbTreeModel::Node* TMlrDbTreeModel::ParentNodeFor(const QString& parentId) const
{
    if (parentId == FSettings.rootValue)
        return const_cast<Node*>(&FRoot);
    return FById.value(parentId, nullptr);
}

// Climbs from n through its parents. The node itself counts as part of its subtree, so a row made
// its own parent is caught as a loop too.
bool TMlrDbTreeModel::InSubtree(const Node* n, const Node* top) const
{
    for (; n; n = n->parent)
        if (n == top)
            return true;
    return false;
}

// Each node stores its own row, which IndexOf trusts. After an insert or erase, every sibling from
// the first shifted position on has to be renumbered.
void TMlrDbTreeModel::Renumber(std::vector<Node*>& list, int from)
{
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < list.size(); ++i)
        list[i]->row = static_cast<int>(i);
}

// The two containers mirror each other: one finds the parent key by row, the other the waiting
// rows by parent key. They must change together, as here and in Unexclude.
void TMlrDbTreeModel::Exclude(uint64_t recId, const QString& parentId)
{
    FExcluded.insert(recId, parentId);
    FExcludedByParent.insert(parentId, recId);
}

void TMlrDbTreeModel::Unexclude(uint64_t recId)
{
    const auto it = FExcluded.constFind(recId);
    if (it == FExcluded.constEnd())
        return;
    FExcludedByParent.remove(*it, recId);
    FExcluded.erase(it);
}

// Destroys every node, so all earlier indexes and Node pointers are dead afterwards; callers
// return right after it. Without an active table, a key field and a parent field the tree stays
// empty.
void TMlrDbTreeModel::Rebuild()
{
    beginResetModel();
    FNodes.clear();
    FById.clear();
    FExcluded.clear();
    FExcludedByParent.clear();
    FRoot.children.clear();
    ResolveFields();
    const auto* cursor = DataSet();
    if (cursor && cursor->Active() && FKeyField >= 0 && FParentField >= 0) {
        const auto& rows = cursor->Store()->rows;
        FNodes.reserve(rows.size());
        QMultiHash<QString, Node*> byParent;
        byParent.reserve(static_cast<qsizetype>(rows.size()));
        std::vector<Node*> all;
        all.reserve(rows.size());
        for (const auto& r : rows) {
            auto n = std::make_unique<Node>();
            n->recId = r->recId;
            ReadKeys(*n, *r);
            all.push_back(n.get());
            FNodes.emplace(r->recId, std::move(n));
        }
        for (Node* n : all)
            byParent.insert(n->parentId, n);
        // Down from the root: what it never reaches (a missing parent, a loop, a second row
        // with a key already placed) is left out.
        std::vector<Node*> stack{&FRoot};
        // The root borrows the root value as its id for the walk, so one lookup by parent id
        // serves it like any other node.
        FRoot.id = FSettings.rootValue;
        QSet<Node*> placed;
        while (!stack.empty()) {
            Node* p = stack.back();
            stack.pop_back();
            auto range = byParent.equal_range(p->id);
            for (auto it = range.first; it != range.second; ++it) {
                Node* c = *it;
                // Keeps the walk finite and the keys unique. Rows 5 and 6 naming each other as
                // parent are never reached from the root, so they end up excluded rather than
                // looping.
                if (placed.contains(c) || FById.contains(c->id))
                    continue;
                placed.insert(c);
                c->parent = p;
                p->children.push_back(c);
                FById.insert(c->id, c);
                stack.push_back(c);
            }
            // The children come in hash order, so they are sorted before being numbered;
            // InsertPosition later relies on this order.
            std::sort(p->children.begin(), p->children.end(), [this](const Node* a, const Node* b) { return Less(*a, *b); });
            Renumber(p->children, 0);
        }
        FRoot.id.clear();
        for (Node* n : all)
            if (!placed.contains(n))
                Exclude(n->recId, n->parentId);
        // The excluded nodes are freed only now, because the lists used above hold plain pointers
        // to them.
        for (auto it = FExcluded.constBegin(); it != FExcluded.constEnd(); ++it)
            FNodes.erase(it.key());
    }
    endResetModel();
}

void TMlrDbTreeModel::DataSetReset() { Rebuild(); }

// The root has no index of its own: it maps to the invalid index, and NodeOf maps that back to the
// root. The index carries the node's address, so it is good only while the node lives.
QModelIndex TMlrDbTreeModel::IndexOf(const Node* n, int column) const
{
    if (!n || n == &FRoot)
        return {};
    return createIndex(n->row, column, const_cast<Node*>(n));
}

TMlrDbTreeModel::Node* TMlrDbTreeModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : const_cast<Node*>(&FRoot);
}

void TMlrDbTreeModel::ParentImageChanged(Node* parent)
{
    // A node's picture may follow whether it has children.
    if (parent && parent != &FRoot) {
        const QModelIndex i = IndexOf(parent);
        emit dataChanged(i, i, {Qt::DecorationRole, ImageIndexRole});
    }
}

// Adds a single row in its sorted place when nothing else depends on it. A row whose parent isn't
// placed is only filed as excluded, with no signal to the views.
void TMlrDbTreeModel::RowInserted(uint64_t recId)
{
    const RowRecord* r = Record(recId);
    if (!r || FKeyField < 0)
        return;
    auto n = std::make_unique<Node>();
    n->recId = recId;
    // If excluded rows name this key as their parent, whole branches may come in with it, which a
    // one-row insert can't announce.
    ReadKeys(*n, *r);
    // A key that rows left out were waiting for, or a key already placed: build anew.
    if (FExcludedByParent.contains(n->id) || FById.contains(n->id)) {
        Rebuild();
        return;
    }
    Node* p = ParentNodeFor(n->parentId);
    if (!p) {
        Exclude(recId, n->parentId);
        return;
    }
    const int at = InsertPosition(p->children, *n, -1);
    beginInsertRows(IndexOf(p), at, at);
    Node* raw = n.get();
    raw->parent = p;
    p->children.insert(p->children.begin() + at, raw);
    Renumber(p->children, at);
    FById.insert(raw->id, raw);
    FNodes.emplace(recId, std::move(n));
    endInsertRows();
    // Only the first child changes whether the parent has children.
    if (p->children.size() == 1)
        ParentImageChanged(p);
}

// Frees n and everything below it, so n must not be used afterwards. The caller first takes n out
// of its parent's list and announces the removal. Descendants are excluded, since their rows are
// still in the table; n itself is excluded only when its row remains too.
void TMlrDbTreeModel::DropSubtree(Node* n, bool rowsStillExist)
{
    std::vector<Node*> stack{n};
    std::vector<uint64_t> gone;
    while (!stack.empty()) {
        Node* x = stack.back();
        stack.pop_back();
        for (Node* c : x->children)
            stack.push_back(c);
        FById.remove(x->id);
        if (x != n || rowsStillExist)
            Exclude(x->recId, x->parentId);
        gone.push_back(x->recId);
    }
    for (uint64_t id : gone)
        FNodes.erase(id);
}

// Deleting a parent leaves its descendants' rows in the table, so they go to the excluded ones and
// return when a row with the missing key is inserted. A row that was never placed just leaves the
// excluded list.
void TMlrDbTreeModel::RowDeleted(uint64_t recId)
{
    const auto it = FNodes.find(recId);
    if (it == FNodes.end()) {
        Unexclude(recId);
        return;
    }
    Node* n = it->second.get();
    Node* p = n->parent;
    const int row = n->row;
    // Parent and row were copied beforehand because DropSubtree frees the node. Announcing the top
    // row is enough: its descendants go with it.
    beginRemoveRows(IndexOf(p), row, row);
    p->children.erase(p->children.begin() + row);
    Renumber(p->children, row);
    DropSubtree(n, false);
    endRemoveRows();
    if (p->children.empty())
        ParentImageChanged(p);
}

// Handles a changed row by what changed: a new key rebuilds, since children attach by key; a new
// parent or sort value moves the node or takes it out; anything else only repaints the row.
void TMlrDbTreeModel::RowChanged(uint64_t recId, const std::vector<int>& fields)
{
    const RowRecord* r = Record(recId);
    if (!r)
        return;
    auto has = [&](int f) { return f >= 0 && std::find(fields.begin(), fields.end(), f) != fields.end(); };
    const auto it = FNodes.find(recId);
    if (it == FNodes.end()) {
        // A row left out comes in when its parent is placed now.
        const QString parentId = FParentField >= 0 ? r->values.at(FParentField).toString() : QString();
        // Taken out first because the parent field may be what changed; if the parent is still
        // missing, the row is filed again under the key it names now.
        Unexclude(recId);
        if (ParentNodeFor(parentId))
            Rebuild();
        else
            Exclude(recId, parentId);
        return;
    }
    Node* n = it->second.get();
    if (has(FKeyField)) {
        Rebuild();
        return;
    }
    const bool parentChanged = has(FParentField) && r->values.at(FParentField).toString() != n->parentId;
    if (parentChanged || has(FSortField)) {
        Node probe;
        probe.recId = recId;
        ReadKeys(probe, *r);
        Node* oldParent = n->parent;
        Node* newParent = ParentNodeFor(probe.parentId);
        const int oldRow = n->row;
        // Example: B is a child of A, and A's parent becomes B. The new parent lies inside A's own
        // subtree, so A and B both leave the tree.
        if (!newParent || InSubtree(newParent, n)) {
            // No parent, or a loop: the node leaves the tree with its subtree.
            beginRemoveRows(IndexOf(oldParent), oldRow, oldRow);
            oldParent->children.erase(oldParent->children.begin() + oldRow);
            Renumber(oldParent->children, oldRow);
            // Must come before DropSubtree, which files the row under this value; with the old
            // one, the arrival of the new parent would not bring the row back.
            n->parentId = probe.parentId;
            DropSubtree(n, true);
            endRemoveRows();
            if (oldParent->children.empty())
                ParentImageChanged(oldParent);
            return;
        }
        const bool same = newParent == oldParent;
        // The new keys go in before the search, which compares this node with its siblings.
        n->orderKey = probe.orderKey;
        n->foldKey = probe.foldKey;
        n->textKey = probe.textKey;
        n->parentId = probe.parentId;
        const int at = InsertPosition(newParent->children, *n, same ? oldRow : -1);
        if (!same || at != oldRow) {
            // Qt counts the destination with the moved row still in place. With keys 10, 20, 30
            // and the first becoming 25, the search gives 1 and Qt must be told 2; after the
            // erase, inserting at 1 yields 20, 25, 30.
            const int dest = same && at > oldRow ? at + 1 : at;
            beginMoveRows(IndexOf(oldParent), oldRow, oldRow, IndexOf(newParent), dest);
            oldParent->children.erase(oldParent->children.begin() + oldRow);
            Renumber(oldParent->children, oldRow);
            newParent->children.insert(newParent->children.begin() + at, n);
            n->parent = newParent;
            // Within one parent the shifted rows start at the smaller of the two positions,
            // whichever way the node moved.
            Renumber(newParent->children, same ? std::min(at, oldRow) : at);
            endMoveRows();
            if (!same) {
                if (oldParent->children.empty())
                    ParentImageChanged(oldParent);
                if (newParent->children.size() == 1)
                    ParentImageChanged(newParent);
            }
        }
    }
    // The index is built after any move, so it carries the new row.
    emit dataChanged(IndexOf(n, 0), IndexOf(n, columnCount() - 1));
}

// Emits an invalid index when the current row isn't in the tree, for instance an excluded one.
void TMlrDbTreeModel::CurrentRowMoved(uint64_t recId) { emit cursorMoved(IndexOfRecId(recId)); }

QModelIndex TMlrDbTreeModel::IndexOfId(const QString& id, int column) const { return IndexOf(FById.value(id, nullptr), column); }

QModelIndex TMlrDbTreeModel::IndexOfRecId(uint64_t recId, int column) const
{
    const auto it = FNodes.find(recId);
    return it == FNodes.end() ? QModelIndex() : IndexOf(it->second.get(), column);
}

QString TMlrDbTreeModel::IdOf(const QModelIndex& index) const { return index.isValid() ? NodeOf(index)->id : QString(); }

// Looks the field up by name in the table, so it also serves fields that are not shown as columns.
QVariant TMlrDbTreeModel::FieldValue(const QModelIndex& index, const QString& field) const
{
    if (!index.isValid() || !DataSet())
        return {};
    const RowRecord* r = Record(NodeOf(index)->recId);
    const int f = mlr::data::FindField(DataSet()->GetFields(), field);
    return r && f >= 0 ? r->values.at(f) : QVariant();
}

// Lists the tree top down, each node before its children: A, A1, B for A with child A1 and then B.
// Children are pushed in reverse because the stack gives back the last one first.
QModelIndexList TMlrDbTreeModel::AllIndexes() const
{
    QModelIndexList out;
    out.reserve(static_cast<qsizetype>(FNodes.size()));
    std::vector<const Node*> stack;
    for (auto it = FRoot.children.rbegin(); it != FRoot.children.rend(); ++it)
        stack.push_back(*it);
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        out << IndexOf(n);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(*it);
    }
    return out;
}

// Refuses unless the table is in the Browse state, so a click in the tree doesn't move the cursor
// in any other state.
bool TMlrDbTreeModel::MoveCursorTo(const QModelIndex& index)
{
    auto* cursor = DataSet();
    if (!index.isValid() || !cursor || !cursor->Active() || cursor->State() != mlr::data::TableState::Browse)
        return false;
    return cursor->GotoRecId(NodeOf(index)->recId);
}

QModelIndex TMlrDbTreeModel::CursorIndex() const
{
    return DataSet() && DataSet()->Active() ? IndexOfRecId(DataSet()->CurrentRecId()) : QModelIndex();
}

QModelIndex TMlrDbTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* p = NodeOf(parent);
    if (row < 0 || column < 0 || column >= columnCount() || row >= static_cast<int>(p->children.size()))
        return {};
    return createIndex(row, column, p->children[static_cast<size_t>(row)]);
}

QModelIndex TMlrDbTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return IndexOf(NodeOf(child)->parent);
}

int TMlrDbTreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 has children; other columns report none.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return static_cast<int>(NodeOf(parent)->children.size());
}

int TMlrDbTreeModel::columnCount(const QModelIndex&) const { return static_cast<int>(FSettings.columns.size()); }

bool TMlrDbTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant TMlrDbTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // The hook sees every role first and may override the built-in answers; an invalid value from
    // it means "not mine".
    if (RoleHook) {
        QVariant v = RoleHook(index, role);
        if (v.isValid())
            return v;
    }
    const Node* n = NodeOf(index);
    switch (role) {
    case IdRole:
        return n->id;
    case RecIdRole:
        return QVariant::fromValue<qulonglong>(n->recId);
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const RowRecord* r = Record(n->recId);
        const int f = FColumnFields[static_cast<size_t>(index.column())];
        if (!r || f < 0)
            return {};
        const QVariant& v = r->values.at(f);
        // Display is always text, while editing gets the value in its own type. An empty (invalid)
        // value is given as empty text in both cases.
        return role == Qt::DisplayRole || !v.isValid() ? QVariant(v.toString()) : v;
    }
    default:
        return {};
    }
}

// Stores nothing and emits nothing itself: the handler decides whether the edit succeeds. Without
// a handler the model is read-only.
bool TMlrDbTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !EditHandler)
        return false;
    return EditHandler(index, value);
}

QVariant TMlrDbTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    return FSettings.columns[static_cast<size_t>(section)].header;
}

Qt::ItemFlags TMlrDbTreeModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the root, so items can be dropped on the empty area of a view.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return FlagsHook ? FlagsHook(index, f) : f;
}

QMimeData* TMlrDbTreeModel::mimeData(const QModelIndexList& indexes) const
{
    return MimeHook ? MimeHook(indexes) : QAbstractItemModel::mimeData(indexes);
}

QStringList TMlrDbTreeModel::mimeTypes() const { return {QStringLiteral("text/plain")}; }

} // namespace mlr::dataaware
