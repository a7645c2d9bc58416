#pragma once
// Helpers of the server tests that talk to a server module of this process.
#include "libs/common/MlrException.h"
#include "libs/data/contract/MlrLocalCredentials.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/platform/rpc/RpcClient.h"
#include "libs/server/TServerDataModule.h"

#include <functional>

namespace mlrtest {

// Requests go straight to a server module of this process.
class ModuleChannel : public mlr::rpc::IChannel {
public:
    explicit ModuleChannel(mlr::server::TServerDataModule& module) : m_module(module) {}
    QByteArray Dispatch(const QByteArray& request) override { return m_module.ProcessMessage(request); }

private:
    mlr::server::TServerDataModule& m_module;
};

// The message of what the call raises; empty when it raises nothing.
inline QString MessageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return mlr::ExceptionMessage(e);
    }
    return QString();
}

// One logged-in client of a server module.
struct ModuleClient {
    ModuleClient(mlr::server::TServerDataModule& module, const mlr::contract::LocalCredentials& creds)
        : channel(module), client(channel, mlr::contract::LibraryName, &mlr::contract::ContractExceptions()), project(client),
          login(client)
    {
        mlr::contract::UserInfo info;
        loggedIn = login.Login(creds.userName, creds.password, info);
    }
    ModuleChannel channel;
    mlr::rpc::Client client;
    mlr::contract::Tu_Svr_SvcMlr5_Proxy project;
    mlr::contract::Tu_Svr_SvcLogin_Proxy login;
    bool loggedIn = false;
};

// A server module of this process with the credentials of its settings file.
struct ModuleServer {
    explicit ModuleServer(const QString& settings) : creds(mlr::contract::ReadLocalCredentials(settings)), module(settings) {}
    mlr::contract::LocalCredentials creds;
    mlr::server::TServerDataModule module;
};

} // namespace mlrtest
