/*
 * Shows the applications for a file's type in a list and lets the user pick one, or a program file
 * instead. SetFile fills the list and must run before the dialog is shown; each way of accepting
 * stores its own result just before closing, so only one of the two is filled.
 */
#include "gui/platform/desktop/TMlrOpenWithDialog.h"

#include "gui/platform/desktop/MlrDesktopLaunch.h"
#include "gui/platform/forms/TMlrFileDialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace mlr::desktop {

TMlrOpenWithDialog::TMlrOpenWithDialog(QWidget* aParent) : QDialog(aParent)
{
    setObjectName(QStringLiteral("dlgOpenWith"));
    setWindowTitle(QStringLiteral("Open with"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Choose the program to open the file with:"), this));
    lbApplications = new QListWidget(this);
    lbApplications->setObjectName(QStringLiteral("lbApplications"));
    layout->addWidget(lbApplications, 1);
    auto* footer = new QHBoxLayout();
    btnOther = new QPushButton(QStringLiteral("Other program..."), this);
    btnOther->setObjectName(QStringLiteral("btnOther"));
    btnOpen = new QPushButton(QStringLiteral("Open"), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnOpen->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    footer->addWidget(btnOther);
    footer->addStretch(1);
    footer->addWidget(btnOpen);
    footer->addWidget(btnCancel);
    layout->addLayout(footer);
    connect(btnOther, &QPushButton::clicked, this, [this] { ChooseOther(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnOpen, &QPushButton::clicked, this, [this] {
        // With no current item the click does nothing and the dialog stays open.
        if (QListWidgetItem* item = lbApplications->currentItem()) {
            FApplication = item->data(Qt::UserRole).toString();
            accept();
        }
    });
    // A double click goes through the button, so it follows the same path and has no effect while
    // the button is disabled.
    connect(lbApplications, &QListWidget::itemDoubleClicked, btnOpen, &QPushButton::click);
    resize(420, 360);
}

void TMlrOpenWithDialog::SetFile(const QString& aFile)
{
    lbApplications->clear();
    for (const TMlrDesktopApplication& app : ApplicationsFor(MimeTypeOf(aFile))) {
        auto* item = new QListWidgetItem(app.Name, lbApplications);
        // The id travels with the item because display names need not be unique; the Open button
        // reads it back from the same role.
        item->setData(Qt::UserRole, app.Id);
        item->setToolTip(app.Executable);
    }
    // ApplicationsFor puts the default application first, so it is preselected and Enter opens
    // with it.
    if (lbApplications->count() > 0)
        lbApplications->setCurrentRow(0);
    // With no application registered, only "Other program..." can lead to an accepted dialog.
    btnOpen->setEnabled(lbApplications->count() > 0);
}

void TMlrOpenWithDialog::ChooseOther()
{
    forms::TMlrFileDialog dialog(forms::TMlrFileDialog::Kind::Open);
    dialog.Title = QStringLiteral("Other program...");
    dialog.Filter = QStringLiteral("All Files (*)|*");
    dialog.InitialDir = QStringLiteral("/usr/bin");
    // A cancelled choice or a file that can't be executed returns to this dialog with nothing
    // stored.
    if (!dialog.Execute(this) || !QFileInfo(dialog.FileName).isExecutable())
        return;
    FProgram = dialog.FileName;
    accept();
}

} // namespace mlr::desktop
