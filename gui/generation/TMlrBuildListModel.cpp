/*
 * Presents the builds as a flat, editable list for a Qt view. Refill copies the builds from the
 * presenter into FRows, and data answers from that copy. setData writes through the presenter
 * first and then updates the copied row, so the two stay in step without a refill.
 */
#include "gui/generation/TMlrBuildListModel.h"

#include <QPainter>
#include <QPixmap>

TMlrBuildListModel::TMlrBuildListModel(TMlrBuildSettingsPresenter& aPresenter, QObject* aParent)
    : QAbstractListModel(aParent), FPresenter(aPresenter)
{
}

void TMlrBuildListModel::Refill()
{
    // A reset makes views drop their selection and current row; RowOf finds the row of a
    // remembered id again.
    beginResetModel();
    FRows = FPresenter.Builds();
    endResetModel();
}

QString TMlrBuildListModel::Id(int aRow) const
{
    // A row outside the list, such as the -1 RowOf returns for an unknown id, gives an empty id.
    return aRow >= 0 && aRow < int(FRows.size()) ? FRows[aRow].Id : QString();
}

int TMlrBuildListModel::RowOf(const QString& aBuildId) const
{
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Id == aBuildId)
            return int(i);
    return -1;
}

QIcon TMlrBuildListModel::KindIcon(const QString& aKind)
{
    // Drawn here: a rounded tile in the kind's colour with its first letter.
    static const QHash<QString, QColor> colours = {
        {"chm", QColor(0x3465a4)}, {"html", QColor(0xf57900)}, {"word", QColor(0x204a87)},
        {"pdf", QColor(0xcc0000)}, {"epub", QColor(0x4e9a06)}, {"mobi", QColor(0xc17d11)},
        {"qthelp", QColor(0x41cd52)}, {"code", QColor(0x555753)},
    };
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A kind without an entry gets a grey tile.
    p.setBrush(colours.value(aKind, QColor(0x888a85)));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 5, 5);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(18);
    p.setFont(f);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, aKind.left(1).toUpper());
    return QIcon(pixmap);
}

int TMlrBuildListModel::rowCount(const QModelIndex& aParent) const
{
    // A valid parent is a row, and rows have no children in a flat list.
    return aParent.isValid() ? 0 : int(FRows.size());
}

QVariant TMlrBuildListModel::data(const QModelIndex& anIndex, int aRole) const
{
    if (!anIndex.isValid() || anIndex.row() >= int(FRows.size()))
        return {};
    const auto& row = FRows[anIndex.row()];
    switch (aRole) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return row.Name;
    case Qt::CheckStateRole:
        return row.Enabled ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole:
        return KindIcon(row.Kind);
    // Only the height is set; the width of -1 leaves that side without a hint.
    case Qt::SizeHintRole:
        return QSize(-1, RowHeight);
    case Qt::UserRole:
        return row.Order;
    default:
        return {};
    }
}

bool TMlrBuildListModel::setData(const QModelIndex& anIndex, const QVariant& aValue, int aRole)
{
    if (!anIndex.isValid() || anIndex.row() >= int(FRows.size()))
        return false;
    auto& row = FRows[anIndex.row()];
    // Set last in each branch, so a write that throws under a Guard which catches it leaves this
    // false: the row keeps its old value, no signal goes out and the view is told the edit failed.
    bool done = false;
    const auto work = [&] {
        if (aRole == Qt::CheckStateRole) {
            // Only the full Checked state counts as enabled; a partial check would disable the
            // build.
            const bool enabled = aValue.toInt() == Qt::Checked;
            FPresenter.SetEnabled(row.Id, enabled);
            row.Enabled = enabled;
            done = true;
        } else if (aRole == Qt::EditRole && aValue.typeId() == QMetaType::QString) {
            FPresenter.RenameBuild(row.Id, aValue.toString());
            // Read back rather than taken from the typed text, so the row shows the name as
            // stored.
            row.Name = MlrBuilds->GetBuildName(row.Id);
            done = true;
        }
    };
    // Without a Guard an exception from the write reaches the caller of setData.
    if (Guard)
        Guard(QStringLiteral("TwinGenerator.tvBuild"), work);
    else
        work();
    if (done) {
        emit dataChanged(anIndex, anIndex);
        if (aRole == Qt::EditRole)
            emit Renamed(row.Id);
    }
    return done;
}

Qt::ItemFlags TMlrBuildListModel::flags(const QModelIndex& anIndex) const
{
    if (!anIndex.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}
