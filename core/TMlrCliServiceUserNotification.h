/*
 * Declares the notification service, which needs the global options to choose between silence, log
 * and dialog, and the logging service for the console case. Callers can read back what was
 * notified.
 */
#pragma once
#include "core/IMlrCliServiceUserNotification.h"

#include <functional>
#include <memory>

class IMlrCliOptionsGlobal;
class IMlrCliServiceLogging;
namespace mlr::di { class Container; }

class TMlrCliServiceUserNotification : public TMlrService, public IMlrCliServiceUserNotification {
public:
    // Shows the dialog and returns its result; the default is a QMessageBox.
    using DialogFunction =
        std::function<int(const QString& message, TMlrMsgDlgType type, TMlrMsgDlgButtons buttons, int helpCtx)>;

    // Passing a dialog function replaces the message box, for instance to answer without a GUI;
    // the container's registration passes none.
    TMlrCliServiceUserNotification(std::shared_ptr<IMlrCliOptionsGlobal> optionsGlobal,
                                   std::shared_ptr<IMlrCliServiceLogging> logging, DialogFunction dialog = {});
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceUserNotification"); }

    // A negative helpCtx, the default, means that no Help button is added.
    int NotifyUser(const QString& message, TMlrMsgDlgType dlgType, TMlrMsgDlgButtons buttons, int helpCtx = -1) override;
    // The reference is to the live list, which the next NotifyUser call changes.
    const QList<TMlrCliServiceUserNotificationInfo>& GetPastNotifications() const override { return FHistory; }

    // The console line's prefix of a dialog type.
    static QString ConsolePrefix(TMlrMsgDlgType type);
    // The message box that the GUI shows.
    static int ShowMessageBox(const QString& message, TMlrMsgDlgType type, TMlrMsgDlgButtons buttons, int helpCtx);

private:
    std::shared_ptr<IMlrCliOptionsGlobal> FOptionsGlobal;
    std::shared_ptr<IMlrCliServiceLogging> FSvcLogging;
    DialogFunction FDialog;
    // Newest entry first; nothing here removes entries.
    QList<TMlrCliServiceUserNotificationInfo> FHistory;
};

void RegisterMlrCliServiceUserNotification(mlr::di::Container& c);
