#pragma once
// The main window's three content trees: the table of contents (tvToc), the keywords
// (tvKeywords) and the library (tvLibrary), each a tree model over its client table
// (tbl_topics, tbl_keywords, tbl_libraryitems). This class holds their logic and the
// window's fields for them; the views are thin and call back here.
//
// The trees never write a row: edits go to the content objects, which apply the
// program's rules, and drags inside one tree become their move operations; the models
// follow the changed rows. The topic tree posts CM_TocFocusedNodeChanged to the owner when
// its focused node changes, and CM_LibraryFilesDropped after local files were dropped on
// the library tree (the names wait in FDroppedFileList). It handles the cancel-edit
// broadcasts (CM_CancelTocEdit, CM_CancelKeywordsEdit, CM_CancelLibraryEdit) itself.
//
// Commands run through the action module's action list, by name; without an action of
// that name a key or click does nothing. Node pictures come from NodeIcon (the action
// module's image lists), the image index being the ImageIndexRole of each node.
#include "gui/platform/dataaware/TMlrDbTreeModel.h"
#include "gui/platform/dataaware/TMlrDbTreeViewLink.h"
#include "libs/platform/events/MlrEvent.h"

#include <QIcon>
#include <QObject>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QTimer>
#include <QTreeView>
#include <functional>

class TMlrContentTrees;
class TMlrTreeCaptionDelegate;

enum class TMlrContentTree { Toc, Keywords, Library };

// A tree of the main window: a QTreeView that hands keys, drops and clicks to its owner.
class TMlrTreeView : public QTreeView {
    Q_OBJECT
public:
    TMlrTreeView(TMlrContentTrees* owner, TMlrContentTree kind, QWidget* parent = nullptr);
    TMlrContentTree Kind() const { return FKind; }
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
    // The model index of every selected node, in selection order (column 0).
    QModelIndexList SelectedNodes() const;
    // Searches every node, not only the open ones, from the focused one on.
    void keyboardSearch(const QString& search) override;
    // Lays the tree out at the next chance only: expansions until then are marks.
    void DeferLayout() { scheduleDelayedItemsLayout(); }
    // The rectangle of the node's picture in viewport coordinates (empty without one).
    QRect ImageRect(const QModelIndex& index) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    bool AcceptsDrag(const QMimeData* mime) const;
    template <class E, class Base>
    void DragOver(E* event, Base base);
    bool InIndent(const QModelIndex& index, const QPoint& pos) const;
    TMlrContentTrees* FOwner;
    TMlrContentTree FKind;
    QString FSearch;
    qint64 FLastSearch = 0;
    QList<QPersistentModelIndex> FSelectionOrder;
    // The in-place edit of a second click: a click on the focused node of the focused
    // tree opens the editor once no double click or key came within the double-click time.
    QTimer FSecondClickEdit;
    QPersistentModelIndex FSecondClickIndex;
    bool FPressOnFocusedNode = false;
    bool FFocusedByPress = false;
};

class TMlrContentTrees : public QObject {
    Q_OBJECT
public:
    // The owner receives the posted messages (the main window); a hosted tree set leaves
    // the broadcasts and project events to it.
    explicit TMlrContentTrees(QObject* anOwner, QWidget* aParentWidget = nullptr, bool aHosted = false);
    ~TMlrContentTrees() override;

    // Binds the trees to the data module's client tables (or the given cursors), sets them
    // up keyword tree, library tree, topic tree, ending in compact mode, and fits columns.
    void Bind(mlr::data::MemTable* aTopics = nullptr, mlr::data::MemTable* aKeywords = nullptr,
              mlr::data::MemTable* aLibrary = nullptr);

    TMlrTreeView* tvToc = nullptr;
    TMlrTreeView* tvKeywords = nullptr;
    TMlrTreeView* tvLibrary = nullptr;
    TMlrTreeView* View(TMlrContentTree aTree) const;
    mlr::dataaware::TMlrDbTreeModel* Model(TMlrContentTree aTree) const;

    // The window's fields of the trees.
    QPersistentModelIndex FCurrentNodeTopic, FCurrentNodeKeyword, FCurrentNodeLibraryItem;
    QString FCurrentIdTopic, FCurrentIdKeyword, FCurrentIdLibraryItem;
    bool TocChangeLocked = false;
    QStringList FCurrentKeywordsAssociated;
    QPersistentModelIndex FCurrentHoverNodeLibrary;
    QString FPreviousTvLibraryValue;
    QStringList FDroppedFileList;

    bool TocTreeViewExtendedMode() const { return FTocTreeViewExtendedMode; }
    void SetTocTreeViewExtendedMode(bool aValue);
    void FitColumns(TMlrContentTree aTree);

    using TSelectedExecMethod = std::function<void(const QString& anId)>;
    void ForEachTopicSelectedDo(const TSelectedExecMethod& aSelectedExecMethod);
    void ForEachKeywordSelectedDo(const TSelectedExecMethod& aSelectedExecMethod);
    void ForEachLibraryItemSelectedDo(const TSelectedExecMethod& aSelectedExecMethod);
    QStringList GetSelectedTocTopicIds() const;
    QStringList GetSelectedKeywordIds() const;
    QStringList GetSelectedLibraryItemsIds() const;
    void FocusFirstTopic(bool doExpandAll);
    void UpdateKeywordsAssociation();
    // The trees' part of the owner's CM_TocFocusedNodeChanged: the current topic id follows
    // the focused node and the keyword images follow the topic.
    void TocFocusedNodeChanged();
    void CancelEdit(TMlrContentTree aTree);

    // The expansion state under the project meta key: "topnode=" with the absolute index of
    // the top visible node, then "<id>=0" for each collapsed node that has children.
    QStringList TreeViewStatus(TMlrContentTree aTree) const;
    void SaveTreeViewsStatus(TMlrContentTree aTree, const QString& aMetaKey);
    // All three under StatusToc, StatusKw and StatusLib.
    void SaveTreeViewsStatuses();
    void LoadTreeViewsStatuses();
    void LoadTreeViewsStatus(TMlrContentTree aTree, const QString& aMetaKey);
    void ApplyTreeViewStatus(TMlrContentTree aTree, const QStringList& aStatus);

    // The node's picture index by the trees' rules.
    int ImageIndex(TMlrContentTree aTree, const QModelIndex& anIndex) const;
    // Pictures of the image lists: (tree, index) gives the icon; empty: none.
    std::function<QIcon(TMlrContentTree aTree, int anImageIndex)> NodeIcon;
    // The MIME type of library item ids (one per line) that the topic editor accepts.
    static QString LibraryItemsMimeType();

    // What the views call.
    bool HandleKey(TMlrTreeView* aView, QKeyEvent* anEvent);
    void HandleDrop(TMlrContentTree aTree, const QModelIndex& anAttachNode, int anAttachMode, const QModelIndexList& aMovedNodes);
    void HandleFilesDropped(const QStringList& aFiles);
    void HandleImageClick(TMlrContentTree aTree, const QModelIndex& anIndex);
    void HandleDoubleClick(TMlrContentTree aTree, const QModelIndex& anIndex);
    void HandleLibraryHover(const QModelIndex& anIndex);
    void HandleLibraryLeave();
    bool IsOwnDrag(TMlrContentTree aTree, const QMimeData* aMime) const;
    // Runs the named action of the action module; false when there is none.
    static bool TriggerAction(const QString& aName);

    // The attach modes of the tree control, as the content objects number them.
    enum AttachMode { amAdd = 0, amAddFirst = 1, amAddChild = 2, amAddChildFirst = 3, amInsert = 4 };

protected:
    bool event(QEvent* e) override;

private:
    friend class TMlrTreeCaptionDelegate;
    void SetupTree(TMlrContentTree aTree);
    void OnTocCurrentChanged(const QModelIndex& current);
    void OnKeywordCurrentChanged(const QModelIndex& current);
    void OnLibraryCurrentChanged(const QModelIndex& current);
    QVariant Role(TMlrContentTree aTree, const QModelIndex& anIndex, int aRole) const;
    Qt::ItemFlags Flags(TMlrContentTree aTree, const QModelIndex& anIndex, Qt::ItemFlags aFlags) const;
    bool Edited(TMlrContentTree aTree, const QModelIndex& anIndex, const QVariant& aValue);
    QMimeData* Mime(TMlrContentTree aTree, const QModelIndexList& anIndexes) const;
    void ForEachSelectedDo(TMlrContentTree aTree, unsigned aGroup, const TSelectedExecMethod& aMethod);
    QStringList SelectedIds(TMlrContentTree aTree) const;

    QObject* FOwner;
    QWidget* FContainer = nullptr;
    mlr::dataaware::TMlrDbTreeModel* FModels[3] = {};
    mlr::dataaware::TMlrDbTreeViewLink* FLinks[3] = {};
    TMlrTreeCaptionDelegate* FDelegates[3] = {};
    bool FTocTreeViewExtendedMode = true;
    bool FApplyingStatus = false;
    bool FHosted = false;
    mlr::events::ConnectionGroup FSubscriptions;
};
