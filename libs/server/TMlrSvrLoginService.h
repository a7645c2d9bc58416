#pragma once
// The login service: accepts only the local-client credentials (a setting both sides
// read) and creates the caller's session, keyed by its client id.

#include "libs/data/contract/MlrProjectContract.h"

namespace mlr::server {

class Tu_Svr_SvcLogin : public contract::Iu_Svr_SvcLogin {
public:
    // `settingsFile` empty: the user's settings file.
    explicit Tu_Svr_SvcLogin(QString settingsFile = QString()) : m_settingsFile(std::move(settingsFile)) {}
    // True and a new session holding "UserID" when both texts equal the expected
    // credentials; otherwise False and nothing changes.
    bool Login(const QString& aUserID, const QString& aPassword, contract::UserInfo& aUserInfo) override;
    // Not used by the system: always False.
    bool LoginEx(const QString& aLoginString) override;
    // Destroys the caller's session, after closing its project.
    void Logout() override;

private:
    QString m_settingsFile;
};

} // namespace mlr::server
