/*
 * Delivers a message to the user by one of three routes and remembers it. Silent runs show
 * nothing, command-line runs and runs without a prompt write a prefixed raw log line, and other
 * runs ask through the prompt. Only the prompt can give a result other than -1.
 */
#include "libs/core/TMlrCliServiceUserNotification.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/core/IMlrCliServiceLogging.h"
#include "libs/core/IMlrUserNotificationPrompt.h"
#include "libs/platform/container/MlrContainer.h"

TMlrCliServiceUserNotification::TMlrCliServiceUserNotification(std::shared_ptr<IMlrCliOptionsGlobal> optionsGlobal,
                                                               std::shared_ptr<IMlrCliServiceLogging> logging,
                                                               std::shared_ptr<IMlrUserNotificationPrompt> prompt)
    : FOptionsGlobal(std::move(optionsGlobal)), FSvcLogging(std::move(logging)), FPrompt(std::move(prompt))
{
}

QString TMlrCliServiceUserNotification::ConsolePrefix(TMlrMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStringLiteral("/!\\ ");
    case mtError: return QStringLiteral("[X] ");
    case mtInformation: return QStringLiteral("-i- ");
    case mtConfirmation: return QStringLiteral("(?) ");
    case mtCustom: break;
    }
    return QString();
}

int TMlrCliServiceUserNotification::NotifyUser(const QString& message, TMlrMsgDlgType dlgType,
                                               TMlrMsgDlgButtons buttons, int helpCtx)
{
    int result = -1;
    // Silence is tested first, so it also holds for command-line runs and when a prompt is
    // present.
    if (FOptionsGlobal->GetIsSilent() || FOptionsGlobal->GetIsVerySilent()) {
        // nothing shown
    } else if (FOptionsGlobal->GetIsRunningFromCommandLine() || !FPrompt) {
        FSvcLogging->LogRaw(ConsolePrefix(dlgType) + message);
    } else {
        // A help context of 0 or more adds the Help button, and the history entry then records the
        // extended button set.
        if (helpCtx >= 0)
            buttons |= MlrButton(mbHelp);
        result = FPrompt->Ask(message, dlgType, buttons, helpCtx);
    }
    // Newest entry first. An exception from LogRaw or Ask skips this line, so such a message
    // leaves no entry.
    FHistory.prepend({message, dlgType, buttons, helpCtx, result});
    return result;
}

void RegisterMlrCliServiceUserNotification(mlr::di::Container& c, std::shared_ptr<IMlrUserNotificationPrompt> prompt)
{
    c.RegisterType<IMlrCliServiceUserNotification>(mlr::di::Lifetime::Singleton, [prompt](mlr::di::Container& c) {
        return std::make_shared<TMlrCliServiceUserNotification>(c.Resolve<IMlrCliOptionsGlobal>(),
                                                                c.Resolve<IMlrCliServiceLogging>(), prompt);
    });
}
