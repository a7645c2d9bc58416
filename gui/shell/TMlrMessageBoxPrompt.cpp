/*
 * Shows a modal message box and turns the button pressed into an mr result code. One table ties
 * each mb flag to its Qt button and its result; the box is filled from it, and a map from the
 * created buttons to their results decodes the answer after exec.
 */
#include "gui/shell/TMlrMessageBoxPrompt.h"

#include <QApplication>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>

int TMlrMessageBoxPrompt::Ask(const QString& aMessage, TMlrMsgDlgType aType, TMlrMsgDlgButtons aButtons, int aHelpCtx)
{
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
    switch (aType) {
    case mtWarning: box.setIcon(QMessageBox::Warning); box.setWindowTitle(QObject::tr("Warning")); break;
    case mtError: box.setIcon(QMessageBox::Critical); box.setWindowTitle(QObject::tr("Error")); break;
    case mtInformation: box.setIcon(QMessageBox::Information); box.setWindowTitle(QObject::tr("Information")); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); box.setWindowTitle(QObject::tr("Confirm")); break;
    case mtCustom: box.setWindowTitle(QApplication::applicationDisplayName()); break;
    }
    box.setText(aMessage);
    QMap<QAbstractButton*, int> results;
    for (const auto& m : map)
        if (aButtons & MlrButton(m.button)) {
            // "All" has no standard button of its own.
            QPushButton* b = m.button == mbAll ? box.addButton(QObject::tr("&All"), QMessageBox::YesRole)
                                               : box.addButton(m.standard);
            // Keyed by the button object, since that is what clickedButton() returns and "All" has
            // no standard value to look up.
            results.insert(b, m.result);
        }
    // If no flag matched a row, the box still gets an OK that returns mrOk.
    if (results.isEmpty())
        results.insert(box.addButton(QMessageBox::Ok), mrOk);
    Q_UNUSED(aHelpCtx);
    box.exec();
    // Closing the box when Qt finds no escape button leaves clickedButton() null, which gives
    // mrCancel even if Cancel wasn't offered. With OK alone, Escape counts as that button and
    // gives mrOk.
    return results.value(box.clickedButton(), mrCancel);
}
