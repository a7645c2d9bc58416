#pragma once
// What shows a notification to the user in a window and takes the answer. The shell answers
// it with a message box; the start-up hands it to the notification service, so a run
// without one (a console build, a test) asks no one: the message goes to the console as a
// console run writes it, and the answer is -1.
#include "libs/core/IMlrCliServiceUserNotification.h"

class IMlrUserNotificationPrompt {
public:
    virtual ~IMlrUserNotificationPrompt() = default;
    // A modal message with the buttons (none asked: OK alone); the button chosen as a
    // TMlrModalResult, mrCancel when it was closed without one.
    virtual int Ask(const QString& aMessage, TMlrMsgDlgType aType, TMlrMsgDlgButtons aButtons, int aHelpCtx) = 0;
};
