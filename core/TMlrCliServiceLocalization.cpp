/*
 * Registers the localization service as a singleton, which lets the string service see the
 * initialized flag that start-up code sets.
 */
#include "core/TMlrCliServiceLocalization.h"
#include "platform/container/MlrContainer.h"

void RegisterMlrCliServiceLocalization(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceLocalization>(mlr::di::Lifetime::Singleton,
                                               [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceLocalization>(); });
}
