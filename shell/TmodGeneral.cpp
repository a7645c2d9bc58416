#include "shell/TmodGeneral.h"
#include "content/MlrContentObjects.h"
#include "content/TMlrProjects.h"
#include "content/TMlrStyles.h"
#include "core/IMlrCliServiceEvents.h"
#include "core/IMlrCliOptions.h"
#include "core/IMlrCliServiceDebugLogging.h"
#include "core/IMlrCliServiceLogging.h"
#include "core/IMlrCliServiceUserNotification.h"
#include "core/TMlrCliServiceUserNotification.h"
#include "core/common/DebugTitle.h"
#include "data/TmodDataConnection.h"
#include "data/contract/u_Svr_LibMlr5.h"
#include "platform/rpc/RpcClient.h"
#include "shell/TwinMain.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include "platform/container/MlrContainer.h"

using namespace mlr::contract;

TmodGeneral* modGeneral = nullptr;

TmodGeneral::TmodGeneral()
{
    FEditorComponents = {&RVStyleTemplates, &RVHTMLViewImporter, &RVOfficeConverter};
    MlrEditorComponents = &FEditorComponents;
    if (auto events = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceEvents>()) {
        FSubscriptions += events->OnBeforeProjectNew().Subscribe([this] { DoOnBeforeProjectNew(); });
        FSubscriptions += events->OnAfterProjectOpen().Subscribe([this] { DoOnAfterProjectOpen(); });
        FSubscriptions += events->OnBeforeProjectSave().Subscribe([this] { DoOnBeforeProjectSave(); });
    }
}

QAction* TmodGeneral::FindAction(const QString& aName) const
{
    for (QAction* a : ActionList)
        if (a && a->objectName() == aName)
            return a;
    return nullptr;
}

TmodGeneral::~TmodGeneral()
{
    if (modGeneral == this)
        modGeneral = nullptr;
    if (MlrEditorComponents == &FEditorComponents)
        MlrEditorComponents = nullptr;
}

namespace {

void LogDebugException(const std::exception& e, const QString& title);

} // namespace

void TmodGeneral::_DoFinishLoading()
{
    try {
        // The other steps (colours, the HTML importer's viewer, the rich-text actions, the
        // spell interface) come with the windows they serve.
        if (MlrStyles)
            MlrStyles->ResetStyleTemplates(&RVStyleTemplates, false);
    } catch (const std::exception& e) {
        LogDebugException(e, QStringLiteral("TmodGeneral._DoFinishLoading"));
        throw;
    }
}

void TmodGeneral::DoOnBeforeProjectNew()
{
    if (MlrStyles)
        MlrStyles->ResetStyleTemplates(&RVStyleTemplates, true);
}

void TmodGeneral::DoOnAfterProjectOpen()
{
    // The library-item cache clears itself on the same event; the dictionaries come with
    // the spell checker.
    if (MlrStyles)
        MlrStyles->LoadFromProject(&RVStyleTemplates);
}

void TmodGeneral::DoOnBeforeProjectSave()
{
    // The edited topic is written back first, then the style set it may have added to.
    if (winMain)
        winMain->SaveCurrentFrameToDB();
    if (MlrStyles)
        MlrStyles->SaveToProject(&RVStyleTemplates);
}

namespace {

int Notify(const QString& text, TMlrMsgDlgType type, TMlrMsgDlgButtons buttons, int helpCtx = -1)
{
    if (auto n = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
        return n->NotifyUser(text, type, buttons, helpCtx);
    return -1;
}

bool RunningFromCommandLine()
{
    auto o = mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsGlobal>();
    return o && o->GetIsRunningFromCommandLine();
}

// A report of the project opening. In a console run its reason is never lost: silent
// mode skips the final pause only, so where the notification service shows nothing
// (silent, very silent) the line goes to the log service itself (the console unless very
// silent, and the log file).
int Report(const QString& text, TMlrMsgDlgType type, TMlrMsgDlgButtons buttons, int helpCtx = -1)
{
    const int result = Notify(text, type, buttons, helpCtx);
    auto o = mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsGlobal>();
    if (o && o->GetIsRunningFromCommandLine() && (o->GetIsSilent() || o->GetIsVerySilent()))
        if (auto log = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceLogging>())
            log->LogRaw(TMlrCliServiceUserNotification::ConsolePrefix(type) + text);
    return result;
}

void LogDebugException(const std::exception& e, const QString& title)
{
    if (auto d = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
        d->LogException(e, title);
}

// The console build may open a project read-only when its folder refuses the lock file
// (the build never saves); set for the opening only.
class ReadOnlyFallback {
public:
    ReadOnlyFallback()
    {
        if (!RunningFromCommandLine() || !modDataConnection)
            return;
        try {
            if (!TMlrCliFuncServer::EnforceLogin())
                return;
            modDataConnection->ServiceMlr5().AllowReadOnlyOpen(true);
            m_set = true;
        } catch (const std::exception& e) {
            LogDebugException(e, QStringLiteral("TmodGeneral.OpenProject: allowing a read-only opening"));
        }
    }
    ~ReadOnlyFallback()
    {
        if (!m_set)
            return;
        try {
            modDataConnection->ServiceMlr5().AllowReadOnlyOpen(false);
        } catch (const std::exception& e) {
            LogDebugException(e, QStringLiteral("TmodGeneral.OpenProject: ending the read-only fallback"));
        }
    }
    ReadOnlyFallback(const ReadOnlyFallback&) = delete;
    ReadOnlyFallback& operator=(const ReadOnlyFallback&) = delete;
    bool IsSet() const { return m_set; }

private:
    bool m_set = false;
};

QString CannotOpen(const QString& file, const QString& reason)
{
    return QStringLiteral("Manulore hasn't been able to open \"%1\". Error message: %2").arg(file, reason);
}

} // namespace

bool TmodGeneral::CanCloseCurrentProject()
{
    if (!MlrProjects || !MlrProjects->GetProjectModified())
        return true;
    const int answer = Notify(QStringLiteral("The current project has been modified. Do you want to save it first ?"),
                              mtInformation, MlrButton(mbYes) | MlrButton(mbNo) | MlrButton(mbCancel));
    if (answer == mrCancel)
        return false;
    if (answer == mrYes)
        SaveCurrentProject();
    return true;
}

bool TmodGeneral::SaveCurrentProject()
{
    // The save as of a never-saved project comes with the shell's file dialogs.
    if (!MlrProjects)
        return false;
    try {
        MlrProjects->SaveProject();
        return true;
    } catch (const mlr::Exception& e) {
        const QString reason = e.Message().contains(QLatin1String("locked"))
            ? QStringLiteral("This project is already opened by another software or instance of Manulore. Please close the project first.")
            : e.Message();
        Notify(QStringLiteral("Manulore hasn't been able to save the project. Error message: %1").arg(reason), mtError,
               MlrButton(mbOK), e.Message().contains(QLatin1String("locked")) ? 158 : -1);
        return false;
    }
}

bool TmodGeneral::OpenProject(const QString& aFileName, bool alreadyClosed, bool applyMigrations)
{
    if (!alreadyClosed && !CanCloseCurrentProject())
        return false;
    if (!MlrProjects)
        return false;
    try {
        QString id;
        bool readOnly = false;
        {
            ReadOnlyFallback fallback;
            mlr::rpc::ClearLastCallFailure();
            id = MlrProjects->OpenProject(aFileName, applyMigrations);
            readOnly = !id.isEmpty() && fallback.IsSet() && modDataConnection->ServiceMlr5().IsProjectReadOnly();
        }
        if (readOnly) {
            const QString folder = QDir::toNativeSeparators(QFileInfo(aFileName).absolutePath());
            Report(QStringLiteral("The folder \"%1\" doesn't let Manulore make the project's lock file: \"%2\" is opened "
                                  "read-only for this run, and can't be saved.")
                       .arg(folder, aFileName),
                   mtWarning, MlrButton(mbOK));
        }
        if (!id.isEmpty())
            return true;
        // The project's own opening may have swallowed a failure of the channel (a value
        // it can't carry): its reason still reaches the user.
        const QString channelFailure = mlr::rpc::LastCallFailure();
        if (!channelFailure.isEmpty())
            Report(CannotOpen(aFileName, channelFailure), mtError, MlrButton(mbOK));
        else
            Report(QStringLiteral("Manulore hasn't been able to open \"%1\". This may be due to a non-existant or corrupted "
                                  "file, an invalid file or a file produced by a newer version of Manulore.")
                       .arg(aFileName),
                   mtError, MlrButton(mbOK));
        return false;
    } catch (const mlr::Exception& e) {
        LogDebugException(e, mlr::DebugTitle(QStringLiteral("TmodGeneral.OpenProject"), {aFileName, alreadyClosed, applyMigrations}));
        if (dynamic_cast<const EMlrProjectNeedsMigrationException*>(&e)) {
            // A console run never answers yes: the project stays as it is.
            Report(QStringLiteral("This project can't be opened because it needs a migration first.") + QLatin1Char(' ')
                       + QStringLiteral("Migrate this project to the newer Manulore file format ? This action can't be undone."),
                   mtConfirmation, MlrButton(mbYes) | MlrButton(mbNo));
        } else if (dynamic_cast<const EMlrProjectIsTooNewException*>(&e)) {
            Report(CannotOpen(aFileName, QStringLiteral("This project can't be opened as it has been edited with a newer version of "
                                                        "Manulore. Please use a newer version of Manulore to open this project.")),
                   mtError, MlrButton(mbOK));
        } else if (auto* old = dynamic_cast<const EMlrProjectIsTooOldException*>(&e)) {
            Report(CannotOpen(aFileName, QStringLiteral("This project is too old to be opened with this version of Manulore. Please "
                                                        "open it and save it using Manulore version %1.9 to convert it first.")
                                             .arg(old->VersionToUseToMigrate())),
                   mtError, MlrButton(mbOK), 159);
        } else if (dynamic_cast<const EMlrProjectIsLockedException*>(&e)) {
            // Only a lock another opener holds reads so; any other failure (a lock file
            // that can't be made, a path holding the word "locked") keeps its own reason.
            Report(CannotOpen(aFileName, QStringLiteral("This project is already opened by another software or instance of Manulore. "
                                                        "Please close the project first.")),
                   mtError, MlrButton(mbOK), 158);
        } else {
            Report(CannotOpen(aFileName, e.Message()), mtError, MlrButton(mbOK));
        }
        return false;
    }
}
