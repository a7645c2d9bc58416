/*
 * Asks for the user name and password of a remote server in a modal dialog. The constructor builds
 * the fields and ties both to one method that switches the "Login" button; the static entry point
 * puts a dialog on the stack, fills it from its arguments, runs it and copies the fields back only
 * after an accepted answer.
 */
#include "gui/shell/TwinLogin.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TwinLogin::TwinLogin(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winLogin"))
{
    setWindowTitle(tr("Login"));
    SetHeader(tr("Login to a remote Manulore Server"), tr("Enter your credentials to log in to the remote server."), 15);
    lblHeaderTitle->setObjectName(QStringLiteral("lblTitle"));
    lblHeaderSubtitle->setObjectName(QStringLiteral("lblSubTitle"));
    auto* form = new QFormLayout;
    edUsername = new QLineEdit(this);
    edUsername->setObjectName(QStringLiteral("edUsername"));
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    auto* lblUsername = new QLabel(tr("Username :"), this);
    lblUsername->setObjectName(QStringLiteral("lblUsername"));
    auto* lblPassword = new QLabel(tr("Password :"), this);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    form->addRow(lblUsername, edUsername);
    form->addRow(lblPassword, edPassword);
    Body()->addLayout(form);
    cbRemember = new QCheckBox(tr("Remember for this session"), this);
    cbRemember->setObjectName(QStringLiteral("cbRemember"));
    cbRemember->setChecked(true);
    Body()->addWidget(cbRemember);
    Body()->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnLogin = new QPushButton(tr("Login"), this);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    btnLogin->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnLogin);
    buttons->addWidget(btnCancel);
    Body()->addLayout(buttons);
    connect(btnLogin, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Each edit in either field looks at both again, so clearing one disables the button at once.
    connect(edUsername, &QLineEdit::textChanged, this, &TwinLogin::UpdateLoginButton);
    connect(edPassword, &QLineEdit::textChanged, this, &TwinLogin::UpdateLoginButton);
    resize(420, 260);
    setMinimumSize(size());
    // Needs the button and both fields to exist; they start empty, so the button starts disabled.
    UpdateLoginButton();
}

void TwinLogin::UpdateLoginButton()
{
    btnLogin->setEnabled(!edUsername->text().isEmpty() && !edPassword->text().isEmpty());
}

bool TwinLogin::Login(QString& aUserName, QString& aPassword, bool& doStorePassword)
{
    TwinLogin dialog(QApplication::activeWindow());
    dialog.edUsername->setText(aUserName);
    dialog.edPassword->setText(aPassword);
    dialog.cbRemember->setChecked(doStorePassword);
    // setText emits textChanged only when the text differs, so the button is set here whatever the
    // arguments were.
    dialog.UpdateLoginButton();
    const int result = RunDialog ? RunDialog(dialog) : dialog.exec();
    // RunDialog can answer Accepted without a click on the button. The enabled state is therefore
    // checked as well: a name with an empty password returns false and leaves the three arguments
    // alone.
    if (result != QDialog::Accepted || !dialog.btnLogin->isEnabled())
        return false;
    aUserName = dialog.edUsername->text();
    aPassword = dialog.edPassword->text();
    doStorePassword = dialog.cbRemember->isChecked();
    return true;
}
