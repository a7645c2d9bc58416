/*
 * Registers TMlrCliServiceSyntaxHighlighter as the singleton behind
 * IMlrCliServiceSyntaxHighlighter; the object is built without any other service.
 */
#include "core/TMlrCliServiceSyntaxHighlighter.h"
#include "platform/container/MlrContainer.h"

void RegisterMlrCliServiceSyntaxHighlighter(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceSyntaxHighlighter>(mlr::di::Lifetime::Singleton,
                           [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceSyntaxHighlighter>(); });
}
