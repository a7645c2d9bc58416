/*
 * Tells the user something in the way the run mode allows: not at all when silent, as a log line
 * when started from the command line, otherwise in a dialog. NotifyUser makes that choice and
 * records each message in a history, whichever way was taken. The dialog is a replaceable
 * function, with ShowMessageBox as the default.
 */
#include "core/TMlrCliServiceUserNotification.h"
#include "core/IMlrCliOptions.h"
#include "core/IMlrCliServiceLogging.h"
#include "platform/container/MlrContainer.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

// An empty dialog function is replaced here, so FDialog can be called later without a check.
TMlrCliServiceUserNotification::TMlrCliServiceUserNotification(std::shared_ptr<IMlrCliOptionsGlobal> optionsGlobal,
                                                               std::shared_ptr<IMlrCliServiceLogging> logging,
                                                               DialogFunction dialog)
    : FOptionsGlobal(std::move(optionsGlobal)), FSvcLogging(std::move(logging)),
      FDialog(dialog ? std::move(dialog) : DialogFunction(&ShowMessageBox))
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
    // Stays -1 when no dialog is shown; callers that ask a question must expect it as "no answer"
    // besides the mr values.
    int result = -1;
    if (FOptionsGlobal->GetIsSilent() || FOptionsGlobal->GetIsVerySilent()) {
        // nothing shown
    } else if (FOptionsGlobal->GetIsRunningFromCommandLine()) {
        // Through the logging service the message also reaches the log file; an error "No project"
        // is logged as "[X] No project".
        FSvcLogging->LogRaw(ConsolePrefix(dlgType) + message);
    } else {
        // A help context of 0 or more adds a Help button. As buttons itself is changed, the
        // history shows the added button too.
        if (helpCtx >= 0)
            buttons |= MlrButton(mbHelp);
        result = FDialog(message, dlgType, buttons, helpCtx);
    }
    // Newest first, and silent messages are kept as well, so the history can tell what a silent
    // run didn't show.
    FHistory.prepend({message, dlgType, buttons, helpCtx, result});
    return result;
}

int TMlrCliServiceUserNotification::ShowMessageBox(const QString& message, TMlrMsgDlgType type,
                                                   TMlrMsgDlgButtons buttons, int helpCtx)
{
    // Ties each button flag to the Qt button that shows it and the result that the caller gets.
    // The Qt column of mbAll is only a filler, since that button is made by hand below.
    static const struct {
        TMlrMsgDlgBtn button;
        QMessageBox::StandardButton standard;
        int result;
    } map[] = {
        {mbYes, QMessageBox::Yes, mrYes},          {mbNo, QMessageBox::No, mrNo},
        {mbOK, QMessageBox::Ok, mrOk},             {mbCancel, QMessageBox::Cancel, mrCancel},
        {mbAbort, QMessageBox::Abort, mrAbort},    {mbRetry, QMessageBox::Retry, mrRetry},
        {mbIgnore, QMessageBox::Ignore, mrIgnore}, {mbAll, QMessageBox::NoButton, mrAll},
        {mbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
        {mbHelp, QMessageBox::Help, mrHelp},       {mbClose, QMessageBox::Close, mrClose},
    };
    QMessageBox box;
    switch (type) {
    case mtWarning: box.setIcon(QMessageBox::Warning); box.setWindowTitle(QObject::tr("Warning")); break;
    case mtError: box.setIcon(QMessageBox::Critical); box.setWindowTitle(QObject::tr("Error")); break;
    case mtInformation: box.setIcon(QMessageBox::Information); box.setWindowTitle(QObject::tr("Information")); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); box.setWindowTitle(QObject::tr("Confirm")); break;
    case mtCustom: box.setWindowTitle(QApplication::applicationDisplayName()); break;
    }
    box.setText(message);
    // Remembers which result belongs to each button really added. With mbYes and mbNo asked for,
    // two rows match and the map holds mrYes and mrNo.
    QMap<QAbstractButton*, int> results;
    for (const auto& m : map)
        if (buttons & MlrButton(m.button)) {
            // "All" has no standard button of its own.
            QPushButton* b = m.button == mbAll ? box.addButton(QObject::tr("&All"), QMessageBox::YesRole)
                                               : box.addButton(m.standard);
            results.insert(b, m.result);
        }
    // A set without any known button would leave the user nothing to press, so OK is added.
    if (results.isEmpty())
        results.insert(box.addButton(QMessageBox::Ok), mrOk);
    Q_UNUSED(helpCtx);
    box.exec();
    // When the box closes without a button that is in the map, the answer counts as Cancel.
    return results.value(box.clickedButton(), mrCancel);
}

void RegisterMlrCliServiceUserNotification(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceUserNotification>(mlr::di::Lifetime::Singleton, [](mlr::di::Container& c) {
        return std::make_shared<TMlrCliServiceUserNotification>(c.Resolve<IMlrCliOptionsGlobal>(),
                                                                c.Resolve<IMlrCliServiceLogging>());
    });
}
