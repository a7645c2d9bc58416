#pragma once
// The modal dialog in which the author chooses a hyperlink's target: a topic (with an
// optional anchor), a navigation target, an internet or e-mail address, or a file; and,
// opened from the insert-hyperlink command, the displayed text and the link's style
// template. TMlrHyperlinkModel holds what it edits; this window shows it.
//
// While it is shown the main window's table of contents is locked and disabled, so the
// current topic can't change under it; every way out undoes both.
//
// When the dialog itself has to add the "Hyperlink" style template, the style list is
// filled again and that template selected, so the new link gets it.
#include "gui/editor/dialogs/IMlrDialogHost.h"
#include "gui/editor/dialogs/TMlrHyperlinkModel.h"
#include "gui/platform/forms/TMlrForm.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TMlrTreeCopyView;

class TwinHyperlink : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinHyperlink(QWidget* anOwner = nullptr);
    ~TwinHyperlink() override;

    // anActionStyleTemplateName: the insert-hyperlink action's style template name (in and
    // out), null when only a target is edited. False for anything but OK, Text and Target
    // then unchanged; an empty Target on return removes the link.
    bool Process(QString* anActionStyleTemplateName, bool InsertNew, QString& Text, QString& Target);
    // Fills the controls for the model's arguments (Process runs it before showing).
    void PrepareDialog();
    void done(int r) override;

    TMlrHyperlinkModel model;

    QListWidget* galLinkTo = nullptr;
    QStackedWidget* pcHyperlink = nullptr;
    TMlrTreeCopyView* tvTopicLink = nullptr;
    QComboBox* cmbAnchorLink = nullptr;
    QRadioButton* rbNavigation[6] = {};
    QCheckBox* cbPreviousSibling = nullptr;
    QCheckBox* cbNextSibling = nullptr;
    QRadioButton* rbInternet = nullptr;
    QRadioButton* rbEmail = nullptr;
    QLineEdit* edInternetUrl = nullptr;
    QCheckBox* cbNewWindow = nullptr;
    QLineEdit* edEmailAddress = nullptr;
    QLabel* lblEmailSubject = nullptr;
    QLineEdit* edEmailSubject = nullptr;
    QLineEdit* edFilePath = nullptr;
    QPushButton* btnBrowse = nullptr;
    QCheckBox* cbRelative = nullptr;
    QLabel* lblFileNote = nullptr;
    QWidget* pnlDisplayedText = nullptr;
    QLineEdit* edDisplayedText = nullptr;
    QWidget* pnlStyle = nullptr;
    QComboBox* cmbStyle = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnClearLink = nullptr;

    void ShowPage(int aPage);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FillTopicTree();
    void FillStyles(const QString& aSelectName);
    QString LinkStyleTemplateName();
    void ShowModel();
    void ReadControls();
    void TopicFocused();
    void UpdateEnabling();
    void Browse();
    std::unique_ptr<IMlrDialogHost::TocLock> FTocLock;
    bool FShowing = false;
    QString* FActionStyle = nullptr;
};
