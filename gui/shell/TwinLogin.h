#pragma once
// The login dialog of a remote project server: user name, password (shown as password
// characters) and "Remember for this session". "Login" is enabled exactly when both
// fields hold text.
#include "gui/platform/forms/TMlrForm.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class TwinLogin : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinLogin(QWidget* anOwner = nullptr);

    // Shows the dialog filled with the arguments; on "Login" copies the fields back and
    // returns true, else leaves the arguments as they were.
    static bool Login(QString& aUserName, QString& aPassword, bool& doStorePassword);
    // What Login shows, for tests: called with the dialog before it runs modally; its
    // answer replaces the user's (QDialog::Accepted or Rejected).
    static inline std::function<int(TwinLogin&)> RunDialog;

    QLineEdit* edUsername = nullptr;
    QLineEdit* edPassword = nullptr;
    QCheckBox* cbRemember = nullptr;
    QPushButton* btnLogin = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void UpdateLoginButton();
};
