/*
 * Runs a piece of work inside a catch-all, so that an exception ends as a log entry, an error
 * notification and a false result; both services are optional and are looked up only after a
 * failure.
 */
#include "gui/shell/MlrErrorDisplay.h"

#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/common/MlrException.h"
#include "libs/platform/container/MlrContainer.h"

bool MlrGuarded(const QString& aTitle, const std::function<void()>& aWork)
{
    QString message;
    auto& c = mlr::di::GlobalContainer();
    try {
        aWork();
        return true;
    } catch (const std::exception& e) {
        if (auto d = c.TryResolve<IMlrCliServiceDebugLogging>())
            d->LogException(e, aTitle);
        message = mlr::ExceptionMessage(e);
    } catch (...) {
        // Without an exception object the title is all there is to log.
        if (auto d = c.TryResolve<IMlrCliServiceDebugLogging>())
            d->LogError(aTitle);
        message = QStringLiteral("An unknown error occurred.");
    }
    if (auto n = c.TryResolve<IMlrCliServiceUserNotification>())
        n->NotifyUser(message, mtError, MlrButton(mbOK));
    return false;
}
