#pragma once
// Binds a tree view to a TMlrDbTreeModel: the view's focused node and the cursor follow
// each other, and a rebuild of the model keeps the expanded, focused and selected nodes
// and the scroll position, found again by id.
#include "gui/platform/dataaware/TMlrDbTreeModel.h"

#include <QItemSelectionModel>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

class QTreeView;

namespace mlr::dataaware {

// What QItemSelectionModel::selectedRows(column) answers, in its order, in time linear in
// the selection: Qt's asks every range of the selection for every row, so thousands of
// selected rows took seconds. A row counts when every selectable column of it is selected.
QModelIndexList SelectedRows(const QItemSelectionModel& aSelection, int aColumn = 0);
// The whole rows of these indexes as one selection, one range per index (what selecting
// them with the Rows flag gives, without the flag's merge of each row into all before it).
QItemSelection WholeRows(const QModelIndexList& anIndexes);

class TMlrDbTreeViewLink : public QObject {
    Q_OBJECT
public:
    TMlrDbTreeViewLink(QTreeView* view, TMlrDbTreeModel* model);

    // The view state by id, as a rebuild keeps it.
    struct State {
        QSet<QString> expanded;
        QString current;
        QStringList selected;
        QString top;
        int horizontal = 0;
    };
    State Capture() const;
    void Restore(const State& state);
    // True while the link itself moves the view's focus (cursor moves caused by it are not
    // the user's).
    bool Following() const { return FFollowing; }

private:
    void FollowCursor(const QModelIndex& index);
    void CurrentChanged(const QModelIndex& current);

    QPointer<QTreeView> FView;
    QPointer<TMlrDbTreeModel> FModel;
    State FKept;
    bool FFollowing = false;
};

} // namespace mlr::dataaware
