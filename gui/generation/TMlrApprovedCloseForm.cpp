/*
 * Asks for approval once per close, whether it starts in done or in closeEvent. Both raise
 * FCloseApproved around the base call, so a nested call goes straight to the base.
 */
#include "gui/generation/TMlrApprovedCloseForm.h"

#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/platform/container/MlrContainer.h"

#include <QCloseEvent>

bool TMlrApprovedCloseForm::CanClose() { return FCloseApproved || ApproveClose(FClosingWithOk); }

void TMlrApprovedCloseForm::done(int r)
{
    if (FCloseApproved) {
        TMlrForm::done(r);
        return;
    }
    // CanClose has no parameter, so the result travels in this field; it is reset at once so that
    // a later closeEvent asks with false.
    FClosingWithOk = r == QDialog::Accepted;
    const bool approved = CanClose();
    FClosingWithOk = false;
    if (!approved)
        return;
    CloseApproved(r);
}

void TMlrApprovedCloseForm::CloseApproved(int r)
{
    FCloseApproved = true;
    TMlrForm::done(r);
    FCloseApproved = false;
    Closed();
}

void TMlrApprovedCloseForm::closeEvent(QCloseEvent* event)
{
    if (FCloseApproved) {
        TMlrForm::closeEvent(event);
        return;
    }
    if (!CanClose()) {
        event->ignore();
        return;
    }
    FCloseApproved = true;
    TMlrForm::closeEvent(event);
    FCloseApproved = false;
    // The base handler may still ignore the event, and then Closed must not run.
    if (event->isAccepted())
        Closed();
}

void TMlrApprovedCloseForm::Guarded(const QString& aTitle, const std::function<void()>& aWork)
{
    try {
        aWork();
    } catch (const std::exception& e) {
        if (auto log = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
            log->LogException(e, aTitle);
        ShowGuardError(QString::fromUtf8(e.what()));
    }
}
