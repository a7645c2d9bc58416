#pragma once
// A read-only copy of one of the main window's trees, for the dialogs that pick a topic or
// a library item: each node keeps the source's id, caption and one number (the topic's
// icon index or the library item's kind). Nothing edits, drags, sorts or multi-selects it;
// typing searches the captions without regard to case, under collapsed nodes too (the
// nodes above a match open); "+" expands the focused node, "*"
// expands its whole subtree, "-" collapses it and "/" collapses its subtree. The caption
// column is fitted to its content at every resize, and fills the tree when narrower.
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTreeView>
#include <functional>

class TMlrTreeCopyView : public QTreeView {
    Q_OBJECT
public:
    enum Roles { IdRole = Qt::UserRole + 101, NumberRole };
    explicit TMlrTreeCopyView(QWidget* aParent = nullptr);

    // Copies the source tree node by node from its first top-level node down: caption from
    // the display role, id from anIdRole, the number from aNumber (-1 without it).
    void CopyFrom(const QAbstractItemModel* aSource, int anIdRole, const std::function<int(const QModelIndex&)>& aNumber = {});
    void Clear();
    // The node of that id (invalid for none).
    QModelIndex IndexOfId(const QString& anId) const;
    QString IdOf(const QModelIndex& anIndex) const;
    int NumberOf(const QModelIndex& anIndex) const;
    QString FocusedId() const { return IdOf(currentIndex()); }
    bool FocusId(const QString& anId);
    // The picture of a node: given its index, its number, whether it has children and is
    // expanded; null: none.
    std::function<QIcon(const QModelIndex& anIndex)> NodeIcon;
    QStandardItemModel& Model() { return FModel; }
    void FitCaptionColumn();
    void keyboardSearch(const QString& aSearch) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CopyChildren(const QAbstractItemModel* aSource, const QModelIndex& aParent, QStandardItem* aTarget, int anIdRole,
                      const std::function<int(const QModelIndex&)>& aNumber);
    void SetSubtreeExpanded(const QModelIndex& anIndex, bool anExpanded);
    void RefreshIcons();
    QStandardItemModel FModel;
    QString FSearchText;
    QElapsedTimer FSearchTyped;
};
