#pragma once
// A tree over the rows of a cursor: each row is a node, placed under the row whose key
// equals its parent value; rows whose parent is the root value are the top-level nodes.
// Siblings are ordered by an integer column or by a text column compared without regard
// to case (equal texts by their exact text), then by load order.
//
// The model follows the cursor's store through a data link: a single-row change gives
// the fine-grained signals (rows inserted, removed, moved, data changed); a reset rebuilds
// the whole tree once. Rows whose parent chain never reaches the root value, or loops,
// are left out; they come in when a change makes their chain whole.
//
// The model never writes a row: an edit is handed to the edit handler, and drops are the
// view's business (TMlrDbTreeViewLink and its owner). Focus follows the cursor both ways:
// MoveCursorTo moves it, and a move of the cursor is announced by cursorMoved.
#include "libs/platform/dataset/MemTable.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QMultiHash>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace mlr::dataaware {

struct TMlrDbTreeColumn {
    QString field;
    QString header;
};

struct TMlrDbTreeSettings {
    QString keyField;
    QString parentField;
    QString rootValue;
    QString sortField;
    bool sortAsText = false; // text without regard to case; else an integer
    std::vector<TMlrDbTreeColumn> columns;
};

class TMlrDbTreeModel : public QAbstractItemModel, private mlr::data::TMlrDataLink {
    Q_OBJECT
public:
    enum Roles { IdRole = Qt::UserRole + 1, ImageIndexRole, RecIdRole };

    explicit TMlrDbTreeModel(TMlrDbTreeSettings settings, QObject* parent = nullptr);
    ~TMlrDbTreeModel() override;

    // Binds the cursor (nullptr: an empty tree).
    void SetCursor(mlr::data::MemTable* cursor);
    mlr::data::MemTable* Cursor() const { return DataSet(); }
    const TMlrDbTreeSettings& Settings() const { return FSettings; }

    // What the owner adds: a role's value (an invalid answer keeps the model's own), the
    // flags of an index (given the model's own), and the handler of an edited value.
    std::function<QVariant(const QModelIndex& index, int role)> RoleHook;
    std::function<Qt::ItemFlags(const QModelIndex& index, Qt::ItemFlags flags)> FlagsHook;
    std::function<bool(const QModelIndex& index, const QVariant& value)> EditHandler;
    std::function<QMimeData*(const QModelIndexList& indexes)> MimeHook;

    QModelIndex IndexOfId(const QString& id, int column = 0) const;
    QModelIndex IndexOfRecId(uint64_t recId, int column = 0) const;
    QString IdOf(const QModelIndex& index) const;
    // A column's value of the node's row (invalid for none).
    QVariant FieldValue(const QModelIndex& index, const QString& field) const;
    // Every node in absolute order (depth first, siblings in order).
    QModelIndexList AllIndexes() const;
    int NodeCount() const { return static_cast<int>(FNodes.size()); }
    // Moves the cursor to the node's row; false when it can't.
    bool MoveCursorTo(const QModelIndex& index);
    QModelIndex CursorIndex() const;

    // QAbstractItemModel.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    QStringList mimeTypes() const override;
    // Drops are handled by the view; the model itself takes none.
    bool dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) override { return false; }

signals:
    // The cursor moved to this node (invalid: to no node, or a row the tree leaves out).
    void cursorMoved(const QModelIndex& index);

private:
    struct Node {
        uint64_t recId = 0;
        QString id;
        QString parentId;
        qint64 orderKey = 0;
        QString foldKey;
        QString textKey;
        Node* parent = nullptr;
        std::vector<Node*> children;
        int row = 0;
    };

    void RowInserted(uint64_t recId) override;
    void RowDeleted(uint64_t recId) override;
    void RowChanged(uint64_t recId, const std::vector<int>& fields) override;
    void DataSetReset() override;
    void CurrentRowMoved(uint64_t recId) override;

    void Rebuild();
    void ResolveFields();
    const mlr::data::RowRecord* Record(uint64_t recId) const;
    void ReadKeys(Node& n, const mlr::data::RowRecord& r) const;
    bool Less(const Node& a, const Node& b) const;
    // Where the node goes among the siblings (itself not counted).
    int InsertPosition(const std::vector<Node*>& siblings, const Node& n, int skip) const;
    Node* ParentNodeFor(const QString& parentId) const; // the root for the root value
    bool InSubtree(const Node* n, const Node* top) const;
    QModelIndex IndexOf(const Node* n, int column = 0) const;
    Node* NodeOf(const QModelIndex& index) const;
    void Renumber(std::vector<Node*>& list, int from);
    void Exclude(uint64_t recId, const QString& parentId);
    void Unexclude(uint64_t recId);
    // Takes the subtree out of the maps; its rows that still exist wait for a parent.
    void DropSubtree(Node* n, bool rowsStillExist);
    void ParentImageChanged(Node* parent);

    TMlrDbTreeSettings FSettings;
    int FKeyField = -1, FParentField = -1, FSortField = -1;
    std::vector<int> FColumnFields;
    Node FRoot;
    std::unordered_map<uint64_t, std::unique_ptr<Node>> FNodes; // by row identity
    QHash<QString, Node*> FById;
    // Rows left out, by their parent value.
    QHash<uint64_t, QString> FExcluded;
    QMultiHash<QString, uint64_t> FExcludedByParent;
};

} // namespace mlr::dataaware
