#include "core/TMlrCliServiceUserNotification.h"
#include "platform/container/MlrContainer.h"

void RegisterMlrCliServiceUserNotification(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceUserNotification>(mlr::di::Lifetime::Singleton,
                           [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceUserNotification>(); });
}
