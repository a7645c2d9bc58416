/*
 * Registers the service as transient, so resolving the interface makes a new object instead of
 * sharing one.
 */
#include "generation/TMlrCliServiceScripter_Pax.h"
#include "platform/container/MlrContainer.h"

void RegisterMlrCliServiceScripter_Pax(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceScripter_Pax>(mlr::di::Lifetime::Transient,
                           [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceScripter_Pax>(); });
}
