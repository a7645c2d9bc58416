/*
 * Shows the progress of an operation that keeps the GUI thread busy, so it repaints itself instead
 * of waiting for the event loop. Two flags carry the state: FCanClose, cleared at each show and
 * set by ForceClose, and FCancelRequested, set by a click on Cancel and read by the operation.
 * SetCancellable belongs before ShowMessage, since modality is only changed while the window is
 * hidden.
 */
#include "gui/shell/TwinWait.h"

#include <QLabel>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TwinWait* winWait = nullptr;

namespace {
const QString kPleaseWait = QStringLiteral("Please wait") + QStringLiteral("...");
}

TwinWait::TwinWait(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winWait"))
{
    setWindowTitle(kPleaseWait);
    // CustomizeWindowHint drops the default title-bar buttons, which leaves a title without a
    // close button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    // These are the header labels TMlrForm already has, under second names, not new widgets.
    lblTitle = lblHeaderTitle;
    lblMessage = lblHeaderSubtitle;
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    SetHeader(QStringLiteral(" "), QString(), 24);
    lblStatus = new QLabel(kPleaseWait, this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 0);
    ProgressBar->setTextVisible(false);
    btnCancel = new QPushButton(QCoreApplication::translate("TwinWait", "Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->hide();
    // The click only records the request and disables the button; the window stays until the
    // operation ends. Qt delivers the click only while events are processed.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        FCancelRequested = true;
        btnCancel->setEnabled(false);
        lblStatus->setText(QCoreApplication::translate("TwinWait", "Cancelling..."));
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    Body()->addWidget(lblStatus);
    Body()->addWidget(ProgressBar);
    Body()->addLayout(buttons);
    Body()->addStretch(1);
    resize(500, 150);
}

void TwinWait::ShowMessage(const QString& aTitle, const QString& aMessage)
{
    SetHeader(aTitle, aMessage, 24);
    show();
    raise();
    repaint();
}

void TwinWait::SetLog(const QString& aText, int aPos, int aMax)
{
    // Once asked to stop, the window says so until the operation has.
    if (!FCancelRequested)
        lblStatus->setText(aText.isEmpty() ? kPleaseWait : aText);
    // 3 of 10 fills three tenths, while -1 of 10 and 3 of 0 both give the marquee.
    if (aPos < 0 || aMax < 0 || aPos > aMax) {
        ProgressBar->setRange(0, 0);
    } else if (aMax == 0) {
        // Qt draws the range (0, 0) as the busy bar: nothing of nothing is an empty bar.
        ProgressBar->setRange(0, 1);
        ProgressBar->setValue(0);
    } else {
        ProgressBar->setRange(0, aMax);
        ProgressBar->setValue(aPos);
    }
    if (isVisible()) {
        lblStatus->repaint();
        ProgressBar->repaint();
    }
}

// Closes nothing itself. Call it after the window is shown, as showEvent clears the flag again.
void TwinWait::ForceClose() { FCanClose = true; }

void TwinWait::SetCancellable(bool aValue)
{
    // The operation runs behind a modal window of its own (the import window): the click
    // reaches this window only when it is the topmost modal one. Modality is set while hidden.
    if (!isVisible())
        setWindowModality(aValue ? Qt::ApplicationModal : Qt::NonModal);
    // Drops a request left from an earlier operation; called in the middle of one, it would lose
    // the user's click.
    FCancelRequested = false;
    btnCancel->setEnabled(true);
    btnCancel->setVisible(aValue);
}

bool TwinWait::IsMarquee() const { return ProgressBar->minimum() == 0 && ProgressBar->maximum() == 0; }

void TwinWait::showEvent(QShowEvent* event)
{
    FCanClose = false;
    TMlrForm::showEvent(event);
    CentreOnOwner();
}

void TwinWait::CentreOnOwner()
{
    QRect area;
    if (QWidget* owner = parentWidget())
        area = owner->window()->frameGeometry();
    else if (QScreen* s = screen())
        area = s->availableGeometry();
    // An owner frame of 1000 x 800 at (0, 0) has its centre at (499, 399), a window of 500 x 150
    // at (249, 74), so it moves to (250, 325). Without an owner or a screen the area is invalid
    // and the position stays.
    if (area.isValid())
        move(area.center() - rect().center());
}
