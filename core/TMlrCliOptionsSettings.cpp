/*
 * Registers TMlrCliOptionsSettings with the container as the singleton behind
 * IMlrCliOptionsSettings; its constructor takes no dependencies.
 */
#include "core/TMlrCliOptionsSettings.h"
#include "platform/container/MlrContainer.h"

void RegisterMlrCliOptionsSettings(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliOptionsSettings>(mlr::di::Lifetime::Singleton,
                           [](mlr::di::Container&) { return std::make_shared<TMlrCliOptionsSettings>(); });
}
