/*
 * Registers the service as a singleton, so those who resolve the interface from one container
 * share the same object.
 */
#include "generation/TMlrCliServiceScripter_Pax_Registration.h"
#include "platform/container/MlrContainer.h"

void RegisterMlrCliServiceScripter_Pax_Registration(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceScripter_Pax_Registration>(mlr::di::Lifetime::Singleton,
                           [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceScripter_Pax_Registration>(); });
}
