#pragma once
// The one road by which the program shows a message to the user: a message dialog in the
// GUI, a prefixed line in a console run, nothing when silent. Every notification is also
// kept in a history for the whole run.
#include "libs/core/MlrService.h"

#include <QList>
#include <QString>

enum TMlrMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Dialog buttons, one bit each in this order.
enum TMlrMsgDlgBtn {
    mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose
};
using TMlrMsgDlgButtons = unsigned;
constexpr TMlrMsgDlgButtons MlrButton(TMlrMsgDlgBtn b) { return 1u << b; }

// Dialog results, as callers compare them.
enum TMlrModalResult {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
    mrClose = 8, mrHelp = 9, mrTryAgain = 10, mrContinue = 11, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14
};

struct TMlrCliServiceUserNotificationInfo {
    QString Msg;
    TMlrMsgDlgType DlgType = mtCustom;
    TMlrMsgDlgButtons Buttons = 0; // with the help button when the service added it
    int HelpCtx = -1;              // -1 for none
    int Result = -1;               // -1 when no dialog was shown
};

class IMlrCliServiceUserNotification : public virtual IMlrService {
public:
    // Silent: nothing, -1. Console run: "<prefix><message>" as one raw log line, -1 (no
    // question is asked). GUI: the prompt's modal message (IMlrUserNotificationPrompt.h; a
    // help context of 0 or more adds the help button) and its result; without a prompt, as a
    // console run.
    virtual int NotifyUser(const QString& message, TMlrMsgDlgType dlgType, TMlrMsgDlgButtons buttons,
                           int helpCtx = -1) = 0;
    // Most recent first.
    virtual const QList<TMlrCliServiceUserNotificationInfo>& GetPastNotifications() const = 0;
};
