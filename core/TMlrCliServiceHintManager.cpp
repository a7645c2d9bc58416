/*
 * Registers TMlrCliServiceHintManager as the singleton behind IMlrCliServiceHintManager, built
 * without other services from the container.
 */
#include "core/TMlrCliServiceHintManager.h"
#include "platform/container/MlrContainer.h"

void RegisterMlrCliServiceHintManager(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceHintManager>(mlr::di::Lifetime::Singleton,
                           [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceHintManager>(); });
}
