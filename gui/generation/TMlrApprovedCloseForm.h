#pragma once
// A window that closes only when its owner approves: ApproveClose runs once per close of
// any kind (QDialog reaches done and closeEvent from each other, and the first answer holds
// for the rest of that close). Guarded runs a slot's work under the one guard of the
// windows: an exception is written to the debug log and shown, never passed to Qt.
#include "gui/platform/forms/TMlrForm.h"

#include <functional>

class TMlrApprovedCloseForm : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    using TMlrForm::TMlrForm;

    bool CanClose() override;
    void done(int r) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // May the window close now? aWithOk: it closes with the result Accepted.
    virtual bool ApproveClose(bool aWithOk) = 0;
    // After a close that was approved.
    virtual void Closed() {}
    virtual void ShowGuardError(const QString& aMessage) = 0;
    void Guarded(const QString& aTitle, const std::function<void()>& aWork);
    // Closes with the result without asking (the question was answered already).
    void CloseApproved(int r);

private:
    bool FCloseApproved = false;
    bool FClosingWithOk = false;
};
