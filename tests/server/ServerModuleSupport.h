#pragma once
// Helpers of the server tests that talk to a server module of this process.
#include "core/common/MlrException.h"
#include "platform/rpc/RpcClient.h"
#include "server/TServerDataModule.h"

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

} // namespace mlrtest
