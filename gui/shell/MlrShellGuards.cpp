/*
 * Runs a callable and, when a std::exception leaves it, logs it if a debug-logging service is
 * registered, then rethrows the same object.
 */
#include "gui/shell/MlrShellGuards.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/platform/container/MlrContainer.h"

void MlrLogged(const QString& aTitle, const std::function<void()>& aWork)
{
    try {
        aWork();
    } catch (const std::exception& e) {
        if (auto log = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
            log->LogException(e, aTitle);
        throw;
    }
}
