/*
 * Holds the tree of asset nodes and shows it to Qt views as a one-column item model. Each model
 * index carries its node's pointer, which NodeOf reads back and IndexOf writes, so lookups between
 * views and nodes go through those two. The tree is replaced as a whole by Load and Clear, while
 * Add, Remove, Move and Rename change it step by step inside the matching Qt notifications and
 * keep sibling rows sorted. User edits take another way: setData and dropMimeData change nothing
 * themselves and hand the request to the OnRename and OnDrop callbacks, whose owner then calls the
 * changing methods.
 */
#include "gui/generation/TMlrTemplateAssetModel.h"

#include "libs/common/MlrUtils.h"
#include "libs/generation/templates/TMlrHtmlBasedTemplates.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <algorithm>

namespace {

// The format name is the same for every model of this class, so it can't tell two models apart;
// the token that mimeData writes first does that.
const QString MimeType = QStringLiteral("application/x-manulore-template-assets");

// Names differing only in case still get a fixed order: "Readme" and "readme" compare equal
// without case, so the plain comparison puts "Readme" first. Add, Move and Sort must share this
// order, as the binary searches rely on sorted rows.
bool NameLess(const std::unique_ptr<TMlrTemplateAssetNode>& a, const std::unique_ptr<TMlrTemplateAssetNode>& b)
{
    const int c = a->Name.compare(b->Name, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a->Name < b->Name;
}

// Builds the node and, by recursion, all it holds, sorting each level once its children are
// complete. The raw Parent pointers stay valid through sorting and moving because only the owning
// unique_ptr changes place, never the node.
std::unique_ptr<TMlrTemplateAssetNode> MakeNode(const TMlrHtmlBasedTemplateAssetsFileItem& anItem, TMlrTemplateAssetNode* aParent)
{
    auto node = std::make_unique<TMlrTemplateAssetNode>();
    node->Name = anItem.sName;
    node->IsFolder = anItem.isFolder;
    node->FullPath = anItem.sFullPath;
    node->Parent = aParent;
    for (const auto& child : anItem.children)
        node->Children.push_back(MakeNode(child, node.get()));
    std::stable_sort(node->Children.begin(), node->Children.end(), NameLess);
    return node;
}

void Collect(TMlrTemplateAssetNode* aNode, std::vector<TMlrTemplateAssetNode*>& aList)
{
    aList.push_back(aNode);
    for (const auto& child : aNode->Children)
        Collect(child.get(), aList);
}

} // namespace

QString TMlrTemplateAssetNode::RelativePath() const
{
    // The slash between two names comes from the folder above, which ends its own path with one:
    // the top gives "/assets/", a file in it just adds its name. The path is computed on each
    // call, so it changes as soon as the node or a folder above it is renamed or moved.
    return (Parent ? Parent->RelativePath() : QStringLiteral("/")) + Name + (IsFolder ? QStringLiteral("/") : QString());
}

int TMlrTemplateAssetNode::Depth() const { return Parent ? Parent->Depth() + 1 : 0; }

bool TMlrTemplateAssetNode::IsWithin(const TMlrTemplateAssetNode* aNode) const
{
    for (const TMlrTemplateAssetNode* n = this; n; n = n->Parent)
        if (n == aNode)
            return true;
    return false;
}

// The token is made once per model, so a drag is recognised only by the very object that started
// it.
TMlrTemplateAssetModel::TMlrTemplateAssetModel(QObject* aParent) : QAbstractItemModel(aParent), FToken(mlr::NewShortGuid().toLatin1()) {}

TMlrTemplateAssetModel::~TMlrTemplateAssetModel() = default;

void TMlrTemplateAssetModel::Load(const std::vector<TMlrHtmlBasedTemplateAssetsFileItem>& aTree)
{
    beginResetModel();
    // Only the first item is used, as the single top node. Assigning FTop destroys the old tree,
    // so node pointers kept from before a load must not be used.
    FTop = aTree.empty() ? nullptr : MakeNode(aTree.front(), nullptr);
    endResetModel();
}

void TMlrTemplateAssetModel::Clear()
{
    beginResetModel();
    FTop.reset();
    endResetModel();
}

TMlrTemplateAssetNode* TMlrTemplateAssetModel::NodeOf(const QModelIndex& anIndex) const
{
    return anIndex.isValid() ? static_cast<TMlrTemplateAssetNode*>(anIndex.internalPointer()) : nullptr;
}

int TMlrTemplateAssetModel::RowOf(const TMlrTemplateAssetNode* aNode) const
{
    // The top node has no sibling list to search; index() places it at row 0 as well.
    if (!aNode->Parent)
        return 0;
    const auto& siblings = aNode->Parent->Children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == aNode)
            return static_cast<int>(i);
    return -1;
}

QModelIndex TMlrTemplateAssetModel::IndexOf(const TMlrTemplateAssetNode* aNode) const
{
    if (!aNode)
        return {};
    return createIndex(RowOf(aNode), 0, const_cast<TMlrTemplateAssetNode*>(aNode));
}

TMlrTemplateAssetNode* TMlrTemplateAssetModel::FindChild(const TMlrTemplateAssetNode* aFolder, const QString& aName)
{
    if (!aFolder)
        return nullptr;
    for (const auto& child : aFolder->Children)
        if (child->Name.compare(aName, Qt::CaseInsensitive) == 0)
            return child.get();
    return nullptr;
}

std::vector<TMlrTemplateAssetNode*> TMlrTemplateAssetModel::AllNodes() const
{
    std::vector<TMlrTemplateAssetNode*> list;
    if (FTop)
        Collect(FTop.get(), list);
    return list;
}

void TMlrTemplateAssetModel::Sort(TMlrTemplateAssetNode* aFolder)
{
    // Skipping an already sorted folder spares the views a layout change after a rename that keeps
    // the order.
    auto& children = aFolder->Children;
    if (std::is_sorted(children.begin(), children.end(), NameLess))
        return;
    emit layoutAboutToBeChanged();
    // Persistent indexes hold a row number and would point at the wrong row after sorting. Their
    // nodes are noted first, and each index is then rebuilt from its node's new row. Indexes of
    // other folders come out unchanged.
    const QModelIndexList before = persistentIndexList();
    std::vector<TMlrTemplateAssetNode*> nodes;
    for (const QModelIndex& i : before)
        nodes.push_back(NodeOf(i));
    std::stable_sort(children.begin(), children.end(), NameLess);
    for (int i = 0; i < before.size(); ++i)
        changePersistentIndex(before[i], IndexOf(nodes[static_cast<size_t>(i)]));
    emit layoutChanged();
}

TMlrTemplateAssetNode* TMlrTemplateAssetModel::Add(TMlrTemplateAssetNode* aFolder, const QString& aName, bool isFolder,
                                                   const QString& aFullPath)
{
    auto node = std::make_unique<TMlrTemplateAssetNode>();
    node->Name = aName;
    node->IsFolder = isFolder;
    node->FullPath = aFullPath;
    node->Parent = aFolder;
    auto& children = aFolder->Children;
    // The row must be known before beginInsertRows, which has to be called while the tree is still
    // unchanged. A name equal to an existing one goes after it; uniqueness is for the caller to
    // check.
    const auto at = std::upper_bound(children.begin(), children.end(), node, NameLess);
    const int row = static_cast<int>(at - children.begin());
    beginInsertRows(IndexOf(aFolder), row, row);
    TMlrTemplateAssetNode* raw = children.insert(at, std::move(node))->get();
    endInsertRows();
    return raw;
}

void TMlrTemplateAssetModel::Remove(TMlrTemplateAssetNode* aNode)
{
    // The top node has no parent to erase it from, so removing it empties the whole model.
    if (aNode == FTop.get()) {
        Clear();
        return;
    }
    const int row = RowOf(aNode);
    beginRemoveRows(IndexOf(aNode->Parent), row, row);
    // Erasing destroys the node with everything below it. Callers must read its path first and
    // drop every pointer into that subtree.
    aNode->Parent->Children.erase(aNode->Parent->Children.begin() + row);
    endRemoveRows();
}

void TMlrTemplateAssetModel::Move(TMlrTemplateAssetNode* aNode, TMlrTemplateAssetNode* aFolder)
{
    TMlrTemplateAssetNode* from = aNode->Parent;
    // Moving a folder below itself would cut the branch loose in a cycle. The same test stops a
    // move of the top node, since every folder of the tree lies within it, so the code below can
    // rely on a parent.
    if (from == aFolder || aFolder->IsWithin(aNode))
        return;
    const int row = RowOf(aNode);
    auto& target = aFolder->Children;
    const auto at = std::upper_bound(target.begin(), target.end(), from->Children[static_cast<size_t>(row)], NameLess);
    // The source and target folders differ here, so taking the node out of one list doesn't shift
    // the row found in the other.
    const int toRow = static_cast<int>(at - target.begin());
    beginMoveRows(IndexOf(from), row, row, IndexOf(aFolder), toRow);
    std::unique_ptr<TMlrTemplateAssetNode> owned = std::move(from->Children[static_cast<size_t>(row)]);
    from->Children.erase(from->Children.begin() + row);
    owned->Parent = aFolder;
    target.insert(target.begin() + toRow, std::move(owned));
    endMoveRows();
}

void TMlrTemplateAssetModel::Rename(TMlrTemplateAssetNode* aNode, const QString& aName)
{
    aNode->Name = aName;
    const QModelIndex i = IndexOf(aNode);
    // The change is announced before sorting, while the index still has the right row.
    emit dataChanged(i, i);
    if (aNode->Parent)
        Sort(aNode->Parent);
}

void TMlrTemplateAssetModel::SetExpanded(const QModelIndex& anIndex, bool anExpanded)
{
    if (TMlrTemplateAssetNode* n = NodeOf(anIndex)) {
        n->Expanded = anExpanded;
        emit dataChanged(anIndex, anIndex, {Qt::DecorationRole});
    }
}

TMlrTemplateAssetNode* TMlrTemplateAssetModel::DropFolder(int aRow, const QModelIndex& aParent) const
{
    TMlrTemplateAssetNode* on = NodeOf(aParent);
    if (!on)
        return FTop.get();
    // A negative row means the drop was on an item itself; on a file it counts for the file's
    // folder. With a row of 0 or more the drop was between rows, and aParent is already their
    // folder.
    if (aRow < 0 && !on->IsFolder)
        return on->Parent;
    return on;
}

QModelIndex TMlrTemplateAssetModel::index(int aRow, int aColumn, const QModelIndex& aParent) const
{
    if (aColumn != 0 || aRow < 0)
        return {};
    if (!aParent.isValid())
        return FTop && aRow == 0 ? createIndex(0, 0, FTop.get()) : QModelIndex();
    const TMlrTemplateAssetNode* p = NodeOf(aParent);
    if (aRow >= static_cast<int>(p->Children.size()))
        return {};
    return createIndex(aRow, 0, p->Children[static_cast<size_t>(aRow)].get());
}

QModelIndex TMlrTemplateAssetModel::parent(const QModelIndex& anIndex) const
{
    const TMlrTemplateAssetNode* n = NodeOf(anIndex);
    return n && n->Parent ? IndexOf(n->Parent) : QModelIndex();
}

int TMlrTemplateAssetModel::rowCount(const QModelIndex& aParent) const
{
    if (!aParent.isValid())
        return FTop ? 1 : 0;
    // By Qt's convention only the first column has children.
    if (aParent.column() != 0)
        return 0;
    return static_cast<int>(NodeOf(aParent)->Children.size());
}

int TMlrTemplateAssetModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TMlrTemplateAssetModel::data(const QModelIndex& anIndex, int aRole) const
{
    const TMlrTemplateAssetNode* n = NodeOf(anIndex);
    if (!n)
        return {};
    switch (aRole) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return n->Name;
    case Qt::DecorationRole:
        return Icon ? Icon(n->IsFolder, n->Expanded) : QVariant();
    case Qt::ToolTipRole:
        return n->RelativePath();
    default:
        return {};
    }
}

bool TMlrTemplateAssetModel::setData(const QModelIndex& anIndex, const QVariant& aValue, int aRole)
{
    TMlrTemplateAssetNode* n = NodeOf(anIndex);
    // The answer comes from the callback; without one no in-place rename is possible.
    if (aRole != Qt::EditRole || !n || !OnRename)
        return false;
    return OnRename(n, aValue.toString());
}

Qt::ItemFlags TMlrTemplateAssetModel::flags(const QModelIndex& anIndex) const
{
    const TMlrTemplateAssetNode* n = NodeOf(anIndex);
    // An invalid index is the empty area of the view. It takes drops when the model is writable,
    // and DropFolder sends them to the top folder.
    if (!n)
        return FReadOnly ? Qt::NoItemFlags : Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (FReadOnly)
        return f;
    f |= Qt::ItemIsDropEnabled;
    // The top node can take drops but can't be renamed or dragged.
    if (n->Parent)
        f |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    return f;
}

QStringList TMlrTemplateAssetModel::mimeTypes() const { return {MimeType}; }

QMimeData* TMlrTemplateAssetModel::mimeData(const QModelIndexList& anIndexes) const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream holds the token and then one path per dragged node. DraggedNodes reads them in
    // that order, so both must change together.
    out << FToken;
    for (const QModelIndex& i : anIndexes)
        if (const TMlrTemplateAssetNode* n = NodeOf(i))
            out << n->RelativePath();
    auto* data = new QMimeData();
    data->setData(MimeType, bytes);
    return data;
}

std::vector<TMlrTemplateAssetNode*> TMlrTemplateAssetModel::DraggedNodes(const QMimeData* aData) const
{
    std::vector<TMlrTemplateAssetNode*> nodes;
    if (!aData || !aData->hasFormat(MimeType))
        return nodes;
    QDataStream in(aData->data(MimeType));
    QByteArray token;
    in >> token;
    if (token != FToken)
        return nodes;
    // Paths are matched against the tree as it is now, so a node renamed or removed since the drag
    // began is simply not found. A path given twice yields its node once.
    const std::vector<TMlrTemplateAssetNode*> all = AllNodes();
    while (!in.atEnd()) {
        QString place;
        in >> place;
        if (in.status() != QDataStream::Ok)
            break;
        for (TMlrTemplateAssetNode* n : all)
            if (n->RelativePath() == place && std::find(nodes.begin(), nodes.end(), n) == nodes.end())
                nodes.push_back(n);
    }
    return nodes;
}

bool TMlrTemplateAssetModel::canDropMimeData(const QMimeData* aData, Qt::DropAction anAction, int aRow, int,
                                             const QModelIndex& aParent) const
{
    return !FReadOnly && anAction == Qt::MoveAction && DropFolder(aRow, aParent) && !DraggedNodes(aData).empty();
}

bool TMlrTemplateAssetModel::dropMimeData(const QMimeData* aData, Qt::DropAction anAction, int aRow, int aColumn,
                                          const QModelIndex& aParent)
{
    if (!canDropMimeData(aData, anAction, aRow, aColumn, aParent) || !OnDrop)
        return false;
    OnDrop(DraggedNodes(aData), DropFolder(aRow, aParent));
    // The presenter moved what it accepted; the view must not remove the dragged rows.
    return false;
}
