#include "libs/server/TServerDataModule.h"

#include "libs/common/MlrUtils.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/server/MlrSvrDebugLog.h"
#include "libs/server/TMlrFileLocking.h"
#include "libs/server/TMlrSvrLoginService.h"

#include <QFile>
#include <QFileInfo>

namespace mlr::server {

void SetUpServerDebugLog() noexcept
{
    try {
        const QString config = GetDocumentsFolder() + QStringLiteral("Manulore/Log/ConfigServer.sic");
        // The host program's file name, as the log's application name.
        const QString host = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName();
        SetServerDebugSink(debuglog::Sink::FromConfigFile(config, host));
    } catch (...) {
        SetServerDebugSink(nullptr);
    }
}

TServerDataModule::TServerDataModule(QString settingsFile)
    : m_settingsFile(std::move(settingsFile)), m_dispatcher(contract::LibraryName),
      m_projectService(std::make_unique<Tu_Svr_SvcMlr5>(m_connections))
{
    SetUpServerDebugLog();
    SvrLogVerbose(QStringLiteral("Running Local Server"));
    try {
        // The library's own temporary root (its copy of the shared helpers has its own).
        InitializeUtils();
    } catch (const std::exception& e) {
        SvrLogException(QStringLiteral("TServerDataModule.DataModuleCreate"), e);
    }
    m_dispatcher.onException = [](const QString& where, const std::exception& e) {
        SvrLogException(QStringLiteral("TServerDataModule.MessageServerException(\"%1\")").arg(where), e);
    };
    m_dispatcher.Sessions().onCreated = [](rpc::Session& s) {
        s.values.insert(QStringLiteral("ProjectName"), QString());
    };
    Tu_Svr_SvcMlr5* service = m_projectService.get();
    // A session that ends (logout, a new login under its id, idleness, the library's end)
    // closes its project first: nobody could close it afterwards.
    m_dispatcher.Sessions().onDeleted = [service](rpc::Session& s) { service->CloseSessionProject(s); };
    contract::RegisterSvcMlr5Invoker(m_dispatcher, [service]() -> contract::Iu_Svr_SvcMlr5& { return *service; });
    const QString settings = m_settingsFile;
    contract::RegisterSvcLoginInvoker(m_dispatcher, [settings] { return std::make_unique<Tu_Svr_SvcLogin>(settings); });
}

TServerDataModule::~TServerDataModule()
{
    try {
        m_dispatcher.Sessions().Clear();
        // Every project connection closes (ending its exclusive lock), then no lock file
        // may remain.
        m_projectService.reset();
        m_connections.CloseAll();
        FileLocking().UnlockAll();
        // The library's temporary root goes with it: left behind, every run of the program
        // would add one more folder to the system's temporary folder.
        DeleteSessionTempDirectory();
    } catch (const std::exception& e) {
        SvrLogException(QStringLiteral("TServerDataModule.DataModuleDestroy"), e);
    } catch (...) {
    }
}

QByteArray TServerDataModule::ProcessMessage(const QByteArray& request) noexcept
{
    return m_dispatcher.Process(request);
}

} // namespace mlr::server
