#pragma once
// The rows of the generate window's build list: one per build in build order, with its
// enabled flag as the check box, its kind's icon and its name, which can be edited in
// place. Checking and renaming write through the presenter at once.
#include "gui/generation/TMlrBuildSettingsPresenter.h"

#include <QAbstractListModel>
#include <QIcon>

class TMlrBuildListModel : public QAbstractListModel {
    Q_OBJECT
public:
    TMlrBuildListModel(TMlrBuildSettingsPresenter& aPresenter, QObject* aParent = nullptr);

    // Reads the builds again.
    void Refill();
    QString Id(int aRow) const;
    int RowOf(const QString& aBuildId) const;
    // The height of a row: 30 at 96 dpi.
    int RowHeight = 30;
    // Applied around every write; the window shows what it raises.
    std::function<void(const QString& aTitle, const std::function<void()>& aWork)> Guard;

    static QIcon KindIcon(const QString& aKind);

    int rowCount(const QModelIndex& aParent = {}) const override;
    QVariant data(const QModelIndex& anIndex, int aRole) const override;
    bool setData(const QModelIndex& anIndex, const QVariant& aValue, int aRole) override;
    Qt::ItemFlags flags(const QModelIndex& anIndex) const override;

signals:
    // The name of a build was changed in place.
    void Renamed(const QString& aBuildId);

private:
    TMlrBuildSettingsPresenter& FPresenter;
    TMlrBuildInfoArray FRows;
};
