#pragma once
#include "libs/core/IMlrCliServiceUserNotification.h"

#include <memory>

class IMlrCliOptionsGlobal;
class IMlrCliServiceLogging;
class IMlrUserNotificationPrompt;
namespace mlr::di { class Container; }

class TMlrCliServiceUserNotification : public TMlrService, public IMlrCliServiceUserNotification {
public:
    // prompt: what shows a message in a window; without one a windowed run writes the
    // console line too.
    TMlrCliServiceUserNotification(std::shared_ptr<IMlrCliOptionsGlobal> optionsGlobal,
                                   std::shared_ptr<IMlrCliServiceLogging> logging,
                                   std::shared_ptr<IMlrUserNotificationPrompt> prompt = {});
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceUserNotification"); }

    int NotifyUser(const QString& message, TMlrMsgDlgType dlgType, TMlrMsgDlgButtons buttons, int helpCtx = -1) override;
    const QList<TMlrCliServiceUserNotificationInfo>& GetPastNotifications() const override { return FHistory; }

    // The console line's prefix of a dialog type.
    static QString ConsolePrefix(TMlrMsgDlgType type);

private:
    std::shared_ptr<IMlrCliOptionsGlobal> FOptionsGlobal;
    std::shared_ptr<IMlrCliServiceLogging> FSvcLogging;
    std::shared_ptr<IMlrUserNotificationPrompt> FPrompt;
    QList<TMlrCliServiceUserNotificationInfo> FHistory;
};

// The service with the prompt the start-up hands in (none: every message as a console line).
void RegisterMlrCliServiceUserNotification(mlr::di::Container& c, std::shared_ptr<IMlrUserNotificationPrompt> prompt = {});
