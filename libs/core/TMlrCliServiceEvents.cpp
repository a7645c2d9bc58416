/*
 * Registers the event service as a singleton, so users of a container share the same event
 * objects.
 */
#include "libs/core/TMlrCliServiceEvents.h"
#include "libs/platform/container/MlrContainer.h"

void RegisterMlrCliServiceEvents(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceEvents>(mlr::di::Lifetime::Singleton,
                           [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceEvents>(); });
}
