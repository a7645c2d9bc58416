/*
 * Registers TMlrCliServiceUtils as the singleton behind IMlrCliServiceUtils, built without other
 * services.
 */
#include "core/TMlrCliServiceUtils.h"
#include "platform/container/MlrContainer.h"

void RegisterMlrCliServiceUtils(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceUtils>(mlr::di::Lifetime::Singleton,
                           [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceUtils>(); });
}
