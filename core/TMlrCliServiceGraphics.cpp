/*
 * Registers TMlrCliServiceGraphics as the singleton behind IMlrCliServiceGraphics; the factory
 * resolves nothing else from the container.
 */
#include "core/TMlrCliServiceGraphics.h"
#include "platform/container/MlrContainer.h"

void RegisterMlrCliServiceGraphics(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceGraphics>(mlr::di::Lifetime::Singleton,
                           [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceGraphics>(); });
}
