/*
 * Shows a copy of the table of contents in which the topics of one keyword are ticked, and lets
 * the user change the ticks. The keyword is loaded into the model first, then showing the window
 * copies the tree and draws icons and statistics from the model. Clicks and Space arrive through
 * an event filter and end in ToggleNode, which changes the model and then the node's icon. Nodes
 * keep no ticked state of their own: the picture is worked out from the model by topic id. Closing
 * with OK applies the model before the window goes away.
 */
#include "gui/editor/dialogs/TwinKeywordAssociation.h"

#include "libs/content/TMlrTopics.h"
#include "libs/common/MlrException.h"
#include "gui/editor/dialogs/IMlrDialogHost.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"
#include "gui/editor/dialogs/TMlrTreeCopyView.h"
#include "gui/platform/dataaware/TMlrDbTreeModel.h"

#include <QKeyEvent>
#include <algorithm>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The tick boxes of the tree: empty, ticked; the project's own picture.
QIcon DrawAssociationIcon(int anImage)
{
    // Without a host the project gets an empty icon.
    if (anImage == TwinKeywordAssociation::imgProject)
        return QIcon(DialogHost() ? DialogHost()->TopicPicture(42, 16) : QPixmap());
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x5A, 0x6A, 0x7E), 1));
    p.setBrush(Qt::white);
    // The half-pixel offset centres the one-pixel pen on whole pixels, which keeps the straight
    // edges sharp: the box runs from 2.5 to 13.5 inside the 16 pixels.
    p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
    if (anImage == TwinKeywordAssociation::imgAssociated) {
        p.setPen(QPen(QColor(0x1E, 0x7B, 0x34), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(4.8, 8.2), QPointF(7.2, 10.8), QPointF(11.6, 5.0)});
    }
    return QIcon(pixmap);
}

// Drawn once: a large table of contents asks for them at every node.
QIcon AssociationIcon(int anImage)
{
    static const QIcon icons[] = {DrawAssociationIcon(TwinKeywordAssociation::imgNotAssociated),
                                  DrawAssociationIcon(TwinKeywordAssociation::imgAssociated),
                                  DrawAssociationIcon(TwinKeywordAssociation::imgProject)};
    // The array follows the order of the Image values, which start at 1: imgAssociated is 2 and
    // takes index 1. Values outside 1 to 3 are clamped, so 0 gives the empty box and 7 the project
    // picture. All three icons, the host's included, are made on the first call and kept.
    return icons[std::clamp(anImage, 1, 3) - 1];
}

} // namespace

TwinKeywordAssociation::TwinKeywordAssociation(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winKeywordAssociation"))
{
    setWindowTitle(tr("Manage keyword association"));
    SetHeader(tr("Manage keyword and topic association"), tr("Check each topic which should be associated with the selected keyword."));
    tvTopicLink = new TMlrTreeCopyView(this);
    tvTopicLink->setObjectName(QStringLiteral("tvTopicLink"));
    tvTopicLink->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvTopicLink->setIconSize(QSize(16, 16));
    // The icon is asked of the model through NodeImage, so the tree needs no knowledge of
    // keywords.
    tvTopicLink->NodeIcon = [this](const QModelIndex& i) { return AssociationIcon(NodeImage(i)); };
    // Both filters are needed: key presses go to the tree itself, mouse events to its viewport.
    tvTopicLink->installEventFilter(this);
    tvTopicLink->viewport()->installEventFilter(this);
    Body()->addWidget(tvTopicLink, 1);
    lblStats = new QLabel(this);
    lblStats->setObjectName(QStringLiteral("lblStats"));
    Body()->addWidget(lblStats);
    Body()->addLayout(MlrOkCancelRow(this, btnOk, btnCancel));
    resize(460, 520);
    setMinimumSize(400, 420);
}

int TwinKeywordAssociation::ShowAssociation(const QString& aKeywordId)
{
    // Must come before exec(), because showing the window runs FormShow, which reads the loaded
    // choice for the icons and the statistics.
    Prepare(aKeywordId);
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void TwinKeywordAssociation::Prepare(const QString& aKeywordId) { model.Load(aKeywordId); }

void TwinKeywordAssociation::showEvent(QShowEvent* anEvent)
{
    TMlrForm::showEvent(anEvent);
    // A window restored from the task bar is shown again by the system: it keeps its state.
    if (!anEvent->spontaneous())
        FormShow();
}

void TwinKeywordAssociation::FormShow()
{
    const mlr::dataaware::TMlrDbTreeModel* source = DialogHost() ? DialogHost()->TreeModel(IMlrDialogHost::Tree::Toc) : nullptr;
    tvTopicLink->CopyFrom(source, mlr::dataaware::TMlrDbTreeModel::IdRole);
    // The caption as the node's hint, for captions wider than the tree.
    std::function<void(QStandardItem*)> hint = [&](QStandardItem* anItem) {
        for (int r = 0; r < anItem->rowCount(); ++r) {
            QStandardItem* child = anItem->child(r);
            child->setToolTip(child->text());
            // The lambda is held in a std::function so that it can call itself by name for the
            // levels below.
            hint(child);
        }
    };
    // The walk starts at the invisible root, whose children are the top nodes, so those get a hint
    // as well.
    hint(tvTopicLink->Model().invisibleRootItem());
    tvTopicLink->expandAll();
    tvTopicLink->FitCaptionColumn();
    UpdateStats();
}

int TwinKeywordAssociation::NodeImage(const QModelIndex& anIndex) const
{
    // A node without a parent stands for the project, whatever the model says about its id.
    if (!anIndex.parent().isValid())
        return imgProject;
    return model.IsAssociated(tvTopicLink->IdOf(anIndex)) ? imgAssociated : imgNotAssociated;
}

void TwinKeywordAssociation::ToggleNode(const QModelIndex& anIndex)
{
    if (!anIndex.isValid())
        return;
    // The model ignores the project topic and an empty id, so for those the icon below is set
    // again unchanged.
    model.Toggle(tvTopicLink->IdOf(anIndex));
    // The icon belongs to the first column, whichever column the index came from. It is worked out
    // after the toggle, so it shows the new state.
    tvTopicLink->Model().setData(anIndex.siblingAtColumn(0), AssociationIcon(NodeImage(anIndex)), Qt::DecorationRole);
    UpdateStats();
}

void TwinKeywordAssociation::UpdateStats()
{
    lblStats->setText(model.StatsText());
    tvTopicLink->viewport()->update();
}

// OK, Cancel and Escape all end here through QDialog's accept and reject, which makes it the one
// place to write the choice. An exception from Apply is shown as a message instead of passing on
// into Qt's event handling, and the window then closes.
void TwinKeywordAssociation::done(int r)
{
    if (r == QDialog::Accepted) {
        try {
            model.Apply();
        } catch (const std::exception& e) {
            MlrDialogError(mlr::ExceptionMessage(e));
        }
    }
    TMlrForm::done(r);
}

bool TwinKeywordAssociation::eventFilter(QObject* aWatched, QEvent* anEvent)
{
    if (aWatched == tvTopicLink && anEvent->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(anEvent);
        // Space with Ctrl or Shift is left to the tree, which uses it for its multiple selection.
        if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier) {
            ToggleNode(tvTopicLink->currentIndex());
            return true;
        }
    }
    // The second press of a quick pair arrives as a double-click event rather than a press, so
    // both types are caught. It is swallowed without toggling: a double-click on the picture
    // changes the topic once and doesn't fold or unfold the node.
    if (aWatched == tvTopicLink->viewport() &&
        (anEvent->type() == QEvent::MouseButtonPress || anEvent->type() == QEvent::MouseButtonDblClick)) {
        auto* e = static_cast<QMouseEvent*>(anEvent);
        const QModelIndex index = tvTopicLink->indexAt(e->position().toPoint());
        if (index.isValid() && e->button() == Qt::LeftButton) {
            // The picture sits at the start of the node's cell.
            const QRect cell = tvTopicLink->visualRect(index);
            // Six pixels beyond the icon still count as the picture. With 16-pixel icons and a
            // cell starting at x = 40, clicks from 40 to 61 toggle; further right the click goes
            // to the tree as usual and selects.
            const QRect picture(cell.left(), cell.top(), tvTopicLink->iconSize().width() + 6, cell.height());
            if (picture.contains(e->position().toPoint())) {
                tvTopicLink->setCurrentIndex(index);
                if (anEvent->type() == QEvent::MouseButtonPress)
                    ToggleNode(index);
                return true;
            }
        }
    }
    return TMlrForm::eventFilter(aWatched, anEvent);
}
