/*
 * Compares the caller's two texts with the stored credentials and, when both match, creates a
 * session under the client id of the current call. Logout deletes the session of that same id, so
 * both depend on rpc::CurrentCall. A mismatch is an ordinary False, while an exception is logged
 * and raised again.
 */
#include "libs/server/TMlrSvrLoginService.h"

#include "libs/common/DebugTitle.h"
#include "libs/data/contract/MlrLocalCredentials.h"
#include "libs/server/MlrSvrDebugLog.h"

namespace mlr::server {

bool Tu_Svr_SvcLogin::Login(const QString& aUserID, const QString& aPassword, contract::UserInfo& aUserInfo)
{
    try {
        // The library only reads what the program stored; with nothing stored no login
        // is accepted.
        const contract::LocalCredentials expected = contract::ReadStoredLocalCredentials(m_settingsFile);
        // Both compared, always, so the answer's timing tells nothing.
        const bool userOk = contract::CredentialsEqual(aUserID, expected.userName);
        const bool passwordOk = contract::CredentialsEqual(aPassword, expected.password);
        // The emptiness checks keep two empty texts from matching credentials that were never
        // stored.
        if (!(userOk && passwordOk) || expected.userName.isEmpty() || expected.password.isEmpty())
            return false;
        rpc::CallContext& call = rpc::CurrentCall();
        // Starts from a fresh value, so nothing the caller left in the struct reaches the answer.
        aUserInfo = contract::UserInfo();
        aUserInfo.SessionID = call.request.clientId.toString(QUuid::WithBraces).toUpper();
        aUserInfo.UserID = aUserID;
        rpc::Session& session = call.sessions.Create(call.request.clientId);
        session.values.insert(QStringLiteral("UserID"), aUserID);
        return true;
    } catch (const std::exception& e) {
        // The log entry names the user id only; the password stays out of it.
        SvrLogException(DebugTitle(QStringLiteral("Tu_Svr_SvcLogin.SimpleLoginServiceLogin"), {aUserID}), e);
        throw;
    }
}

bool Tu_Svr_SvcLogin::LoginEx(const QString&)
{
    return false;
}

void Tu_Svr_SvcLogin::Logout()
{
    try {
        rpc::CallContext& call = rpc::CurrentCall();
        call.sessions.Delete(call.request.clientId);
    } catch (const std::exception& e) {
        SvrLogException(QStringLiteral("Tu_Svr_SvcLogin.SimpleLoginServiceLogout"), e);
        throw;
    }
}

} // namespace mlr::server
