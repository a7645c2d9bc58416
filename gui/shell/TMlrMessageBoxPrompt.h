#pragma once
// The windowed program's answer to a notification: a message box with the type's icon and
// title and the buttons asked for, "All" as a button of its own.
#include "libs/core/IMlrUserNotificationPrompt.h"

class TMlrMessageBoxPrompt : public IMlrUserNotificationPrompt {
public:
    int Ask(const QString& aMessage, TMlrMsgDlgType aType, TMlrMsgDlgButtons aButtons, int aHelpCtx) override;
};
