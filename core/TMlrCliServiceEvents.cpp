/*
 * Registers TMlrCliServiceEvents as the singleton behind IMlrCliServiceEvents, so users of one
 * container share the same object.
 */
#include "core/TMlrCliServiceEvents.h"
#include "platform/container/MlrContainer.h"

void RegisterMlrCliServiceEvents(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceEvents>(mlr::di::Lifetime::Singleton,
                           [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceEvents>(); });
}
