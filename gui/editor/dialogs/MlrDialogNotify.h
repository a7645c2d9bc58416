#pragma once
// How the editor dialogs and their models speak to the user: through the program's
// notification service (a message dialog in the GUI, a log line in a console run). Tests
// put their own answerer in place with MlrDialogNotifyHook().
#include "libs/core/IMlrCliServiceUserNotification.h"

#include <QString>
#include <functional>

using TMlrDialogNotify = std::function<int(const QString& aMessage, TMlrMsgDlgType aType, TMlrMsgDlgButtons aButtons)>;

// Set: every dialog message goes there instead of the service.
TMlrDialogNotify& MlrDialogNotifyHook();
int MlrDialogNotify(const QString& aMessage, TMlrMsgDlgType aType, TMlrMsgDlgButtons aButtons);
inline void MlrDialogError(const QString& aMessage) { MlrDialogNotify(aMessage, mtError, MlrButton(mbOK)); }

// --- parts the editor dialogs share
class QDialog;
class QHBoxLayout;
class QListWidget;
class QPushButton;
class QWidget;
#include <utility>
#include <vector>

// A row with a stretch, "OK" (default, accepts) and "Cancel" (rejects).
QHBoxLayout* MlrOkCancelRow(QDialog* aDialog, QPushButton*& anOk, QPushButton*& aCancel);
// A gallery of items "title" over "description", 200 pixels wide, the first selected.
QListWidget* MlrGallery(QWidget* aParent, const std::vector<std::pair<const char*, const char*>>& anItems, const char* aContext);
// True (after showing it) when there is an error that keeps the dialog open.
bool MlrRefuseClose(const QString& anError);
