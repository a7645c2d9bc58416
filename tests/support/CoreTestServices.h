#pragma once
// The core services a test of content objects starts from: the global container emptied,
// then events, graphics and strings as the program registers them, and the test's own
// debug log and notification fakes. The caller adds what else it needs and builds.
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/core/TMlrCliServiceEvents.h"
#include "libs/core/TMlrCliServiceGraphics.h"
#include "libs/core/TMlrCliServiceStrings.h"
#include "libs/core/TMlrCliServiceUtils.h"
#include "libs/platform/container/MlrContainer.h"

#include <memory>

namespace mlrtest {

inline mlr::di::Container& ResetWithCoreServices(std::shared_ptr<IMlrCliServiceDebugLogging> debugLog,
                                                 std::shared_ptr<IMlrCliServiceUserNotification> notification)
{
    auto& c = mlr::di::GlobalContainer();
    c.Reset();
    RegisterMlrCliServiceEvents(c);
    RegisterMlrCliServiceGraphics(c);
    RegisterMlrCliServiceUtils(c);
    c.RegisterType<IMlrCliServiceStrings>(mlr::di::Lifetime::Singleton,
                                          [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceStrings>(nullptr); });
    c.RegisterType<IMlrCliServiceDebugLogging>(mlr::di::Lifetime::Singleton, [debugLog](mlr::di::Container&) { return debugLog; });
    c.RegisterType<IMlrCliServiceUserNotification>(mlr::di::Lifetime::Singleton,
                                                   [notification](mlr::di::Container&) { return notification; });
    return c;
}

} // namespace mlrtest
