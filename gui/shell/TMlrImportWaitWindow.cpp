/*
 * Passes the importers' progress and cancel calls to the one global window winWait; while there is
 * none, they do nothing and CancelRequested answers false.
 */
#include "gui/shell/TMlrImportWaitWindow.h"
#include "gui/editor/dialogs/IMlrDialogHost.h"
#include "gui/shell/TwinWait.h"

void TMlrImportWaitWindow::Create()
{
    // A second Create keeps the window that is there.
    if (!winWait)
        winWait = new TwinWait(MlrDialogParent());
}

void TMlrImportWaitWindow::Free()
{
    delete winWait;
    // The other methods and Create test this pointer, so it must not outlive the window.
    winWait = nullptr;
}

bool TMlrImportWaitWindow::Exists() const { return winWait != nullptr; }

void TMlrImportWaitWindow::ShowMessage(const QString& aTitle, const QString& aMessage)
{
    if (winWait)
        winWait->ShowMessage(aTitle, aMessage);
}

void TMlrImportWaitWindow::SetLog(const QString& aText, int aPos, int aMax)
{
    if (winWait)
        winWait->SetLog(aText, aPos, aMax);
}

void TMlrImportWaitWindow::SetCancellable(bool aValue)
{
    if (winWait)
        winWait->SetCancellable(aValue);
}

bool TMlrImportWaitWindow::CancelRequested() const { return winWait && winWait->CancelRequested(); }

void TMlrImportWaitWindow::ForceClose()
{
    if (!winWait)
        return;
    winWait->ForceClose();
    winWait->close();
}
