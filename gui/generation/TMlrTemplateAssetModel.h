#pragma once
// The asset tree of the template editor as an item model (QtCore only): one top node for
// the template's "assets" folder, folders and files below it, each folder's rows sorted by
// name. The model only holds the tree; what an edit means (the queued asset actions, the
// refusals and questions) is decided by TMlrTemplateEditorPresenter, which the model asks
// through two seams:
//   - an in-place rename (setData) goes to OnRename and changes nothing by itself;
//   - a drop of dragged rows goes to OnDrop with the target folder, and dropMimeData always
//     answers false, so the view never removes the dragged rows itself.
//
// A node's place ("relative path") is built from the top down, each name preceded by "/",
// with a trailing "/" for a folder: "/assets/", "/assets/css/", "/assets/css/site.css".
#include <QAbstractItemModel>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct TMlrHtmlBasedTemplateAssetsFileItem;

struct TMlrTemplateAssetNode {
    QString Name;
    bool IsFolder = false;
    // A loaded item: its path on disk; an imported file: the source file; a new item: its
    // place.
    QString FullPath;
    // The working copy once the asset was edited in another program.
    QString WorkingCopy;
    bool Expanded = false;
    TMlrTemplateAssetNode* Parent = nullptr;
    std::vector<std::unique_ptr<TMlrTemplateAssetNode>> Children;

    QString RelativePath() const;
    int Depth() const;
    // True when the node is aNode or lies below it.
    bool IsWithin(const TMlrTemplateAssetNode* aNode) const;
};

class TMlrTemplateAssetModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TMlrTemplateAssetModel(QObject* aParent = nullptr);
    ~TMlrTemplateAssetModel() override;

    // The tree of the HTML template model (empty: no "assets" folder).
    void Load(const std::vector<TMlrHtmlBasedTemplateAssetsFileItem>& aTree);
    void Clear();

    TMlrTemplateAssetNode* Top() const { return FTop.get(); }
    TMlrTemplateAssetNode* NodeOf(const QModelIndex& anIndex) const;
    QModelIndex IndexOf(const TMlrTemplateAssetNode* aNode) const;
    // The child of that name, compared without regard to case; null when none.
    static TMlrTemplateAssetNode* FindChild(const TMlrTemplateAssetNode* aFolder, const QString& aName);
    // Every node, depth first.
    std::vector<TMlrTemplateAssetNode*> AllNodes() const;

    // Tree changes, each keeping the folder's rows sorted.
    TMlrTemplateAssetNode* Add(TMlrTemplateAssetNode* aFolder, const QString& aName, bool isFolder, const QString& aFullPath);
    void Remove(TMlrTemplateAssetNode* aNode);
    void Move(TMlrTemplateAssetNode* aNode, TMlrTemplateAssetNode* aFolder);
    void Rename(TMlrTemplateAssetNode* aNode, const QString& aName);
    // Folders: the open or closed picture follows the view.
    void SetExpanded(const QModelIndex& anIndex, bool anExpanded);

    // Seams filled by the presenter.
    std::function<bool(TMlrTemplateAssetNode* aNode, const QString& aNewName)> OnRename;
    std::function<void(const std::vector<TMlrTemplateAssetNode*>& aNodes, TMlrTemplateAssetNode* aFolder)> OnDrop;
    // The picture of a row (the window's icons): a folder open or closed, or a file.
    std::function<QVariant(bool isFolder, bool isExpanded)> Icon;
    // Off for a standard template: nothing can be edited or dragged.
    void SetReadOnly(bool aValue) { FReadOnly = aValue; }

    // The folder a drop lands in: the top folder for a drop on it or outside the tree, a
    // folder dropped on, the folder of a file dropped on, the folder of the rows dropped
    // between.
    TMlrTemplateAssetNode* DropFolder(int aRow, const QModelIndex& aParent) const;

    QModelIndex index(int aRow, int aColumn, const QModelIndex& aParent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& anIndex) const override;
    int rowCount(const QModelIndex& aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& anIndex, int aRole = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& anIndex, const QVariant& aValue, int aRole = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& anIndex) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& anIndexes) const override;
    bool canDropMimeData(const QMimeData* aData, Qt::DropAction anAction, int aRow, int aColumn,
                         const QModelIndex& aParent) const override;
    bool dropMimeData(const QMimeData* aData, Qt::DropAction anAction, int aRow, int aColumn,
                      const QModelIndex& aParent) override;

    // The nodes a drag of this model carries (none for another model's data).
    std::vector<TMlrTemplateAssetNode*> DraggedNodes(const QMimeData* aData) const;

private:
    void Sort(TMlrTemplateAssetNode* aFolder);
    int RowOf(const TMlrTemplateAssetNode* aNode) const;

    std::unique_ptr<TMlrTemplateAssetNode> FTop;
    bool FReadOnly = false;
    QByteArray FToken; // tells this model's drags from others
};
