/*
 * Small helpers the dialogs share: messages, the OK and Cancel row, the page gallery and refusing
 * to close on an error. A message goes to the hook when one is set, otherwise to the notification
 * service in the container.
 */
#include "gui/editor/dialogs/MlrDialogNotify.h"

#include "libs/platform/container/MlrContainer.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>

TMlrDialogNotify& MlrDialogNotifyHook()
{
    // Returned by reference, so assigning to the result installs a hook for later messages.
    static TMlrDialogNotify hook;
    return hook;
}

int MlrDialogNotify(const QString& aMessage, TMlrMsgDlgType aType, TMlrMsgDlgButtons aButtons)
{
    if (MlrDialogNotifyHook())
        return MlrDialogNotifyHook()(aMessage, aType, aButtons);
    if (auto n = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
        return n->NotifyUser(aMessage, aType, aButtons);
    // With neither a hook nor a service nothing is shown, and -1 tells the caller that no answer
    // was given.
    return -1;
}

QHBoxLayout* MlrOkCancelRow(QDialog* aDialog, QPushButton*& anOk, QPushButton*& aCancel)
{
    // The row has no parent yet, so the caller must add it to a layout; the buttons already belong
    // to aDialog.
    auto* row = new QHBoxLayout();
    row->addStretch();
    anOk = new QPushButton(QCoreApplication::translate("MlrDialogs", "OK"), aDialog);
    anOk->setDefault(true);
    aCancel = new QPushButton(QCoreApplication::translate("MlrDialogs", "Cancel"), aDialog);
    row->addWidget(anOk);
    row->addWidget(aCancel);
    QObject::connect(anOk, &QPushButton::clicked, aDialog, &QDialog::accept);
    QObject::connect(aCancel, &QPushButton::clicked, aDialog, &QDialog::reject);
    return row;
}

QListWidget* MlrGallery(QWidget* aParent, const std::vector<std::pair<const char*, const char*>>& anItems, const char* aContext)
{
    auto* gallery = new QListWidget(aParent);
    for (const auto& [title, text] : anItems) {
        // Passing the gallery as parent both appends the item and hands over its ownership.
        auto* item = new QListWidgetItem(QCoreApplication::translate(aContext, title) + QLatin1Char('\n') +
                                             QCoreApplication::translate(aContext, text),
                                         gallery);
        item->setSizeHint(QSize(180, 46));
    }
    gallery->setWordWrap(true);
    gallery->setFixedWidth(200);
    gallery->setCurrentRow(0);
    return gallery;
}

bool MlrRefuseClose(const QString& anError)
{
    if (anError.isEmpty())
        return false;
    // True means the error was reported and the dialog should stay open; an empty text lets it
    // close.
    MlrDialogError(anError);
    return true;
}
