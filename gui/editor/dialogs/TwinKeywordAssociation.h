#pragma once
// The keyword association dialog: for one keyword, the author ticks every topic linked
// with it in a copy of the table of contents. A click on a node's picture or Space on the
// focused node ticks or unticks it; OK writes the choice, Cancel and Escape drop it.
// TwinKeywordAssociationModel holds the choice; this window shows it.
#include "gui/editor/dialogs/TwinKeywordAssociationModel.h"
#include "gui/platform/forms/TMlrForm.h"

class QLabel;
class QPushButton;
class TMlrTreeCopyView;

class TwinKeywordAssociation : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    // The pictures of the tree's image list.
    enum Image { imgNotAssociated = 1, imgAssociated = 2, imgProject = 3 };

    explicit TwinKeywordAssociation(QWidget* anOwner = nullptr);

    // Shows the keyword's topics modally; mrOk when the choice was written.
    int ShowAssociation(const QString& aKeywordId);
    // What ShowAssociation does before showing: the keyword and its topics.
    void Prepare(const QString& aKeywordId);
    // What showing does: the table of contents copied and expanded, the statistics.
    void FormShow();
    // Ticks or unticks the node's topic.
    void ToggleNode(const QModelIndex& anIndex);
    int NodeImage(const QModelIndex& anIndex) const;
    void UpdateStats();

    void done(int r) override;

    TwinKeywordAssociationModel model;
    TMlrTreeCopyView* tvTopicLink = nullptr;
    QLabel* lblStats = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;
    void showEvent(QShowEvent* anEvent) override;
};
