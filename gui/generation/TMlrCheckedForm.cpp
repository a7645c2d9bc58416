/*
 * Refuses to close with mrOk while OkError() gives a text; done() holds the result in
 * FClosingResult only during the base call, so that CanClose() can tell OK from other closes.
 */
#include "gui/generation/TMlrCheckedForm.h"

#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/platform/container/MlrContainer.h"

bool TMlrCheckedForm::CanClose()
{
    if (FClosingResult != mrOk)
        return true;
    const QString error = OkError();
    if (error.isEmpty())
        return true;
    if (auto n = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
        n->NotifyUser(error, mtError, MlrButton(mbOK));
    return false;
}

void TMlrCheckedForm::done(int r)
{
    FClosingResult = r;
    TMlrForm::done(r);
    FClosingResult = 0;
}
