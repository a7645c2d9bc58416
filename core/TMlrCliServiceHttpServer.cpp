/*
 * Registers TMlrCliServiceHttpServer as transient, so each resolve of IMlrCliServiceHttpServer
 * gives a new object instead of a shared one.
 */
#include "core/TMlrCliServiceHttpServer.h"
#include "platform/container/MlrContainer.h"

void RegisterMlrCliServiceHttpServer(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceHttpServer>(mlr::di::Lifetime::Transient,
                           [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceHttpServer>(); });
}
