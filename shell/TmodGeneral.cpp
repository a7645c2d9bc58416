#include "shell/TmodGeneral.h"
#include "content/MlrContentObjects.h"
#include "content/TMlrProjects.h"
#include "core/IMlrCliServiceDebugLogging.h"
#include "core/IMlrCliServiceUserNotification.h"
#include "core/common/DebugTitle.h"
#include "data/contract/u_Svr_LibMlr5.h"
#include "platform/container/MlrContainer.h"

using namespace mlr::contract;

TmodGeneral* modGeneral = nullptr;

TmodGeneral::TmodGeneral() = default;

TmodGeneral::~TmodGeneral()
{
    if (modGeneral == this)
        modGeneral = nullptr;
}

void TmodGeneral::_DoFinishLoading() {}

namespace {

int Notify(const QString& text, TMlrMsgDlgType type, TMlrMsgDlgButtons buttons, int helpCtx = -1)
{
    if (auto n = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
        return n->NotifyUser(text, type, buttons, helpCtx);
    return -1;
}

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
        const QString id = MlrProjects->OpenProject(aFileName, applyMigrations);
        if (!id.isEmpty())
            return true;
        Notify(QStringLiteral("Manulore hasn't been able to open \"%1\". This may be due to a non-existant or corrupted file, an "
                              "invalid file or a file produced by a newer version of Manulore.")
                   .arg(aFileName),
               mtError, MlrButton(mbOK));
        return false;
    } catch (const mlr::Exception& e) {
        if (auto d = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
            d->LogException(e, mlr::DebugTitle(QStringLiteral("TmodGeneral.OpenProject"), {aFileName, alreadyClosed, applyMigrations}));
        if (dynamic_cast<const EMlrProjectNeedsMigrationException*>(&e)) {
            // A console run never answers yes: the project stays as it is.
            Notify(QStringLiteral("This project can't be opened because it needs a migration first.") + QLatin1Char(' ')
                       + QStringLiteral("Migrate this project to the newer Manulore file format ? This action can't be undone."),
                   mtConfirmation, MlrButton(mbYes) | MlrButton(mbNo));
        } else if (dynamic_cast<const EMlrProjectIsTooNewException*>(&e)) {
            Notify(CannotOpen(aFileName, QStringLiteral("This project can't be opened as it has been edited with a newer version of "
                                                        "Manulore. Please use a newer version of Manulore to open this project.")),
                   mtError, MlrButton(mbOK));
        } else if (auto* old = dynamic_cast<const EMlrProjectIsTooOldException*>(&e)) {
            Notify(CannotOpen(aFileName, QStringLiteral("This project is too old to be opened with this version of Manulore. Please "
                                                        "open it and save it using Manulore version %1.9 to convert it first.")
                                             .arg(old->VersionToUseToMigrate())),
                   mtError, MlrButton(mbOK), 159);
        } else if (dynamic_cast<const EMlrProjectIsLockedException*>(&e) || e.Message().contains(QLatin1String("locked"))) {
            Notify(CannotOpen(aFileName, QStringLiteral("This project is already opened by another software or instance of Manulore. "
                                                        "Please close the project first.")),
                   mtError, MlrButton(mbOK), 158);
        } else {
            Notify(CannotOpen(aFileName, e.Message()), mtError, MlrButton(mbOK));
        }
        return false;
    }
}
