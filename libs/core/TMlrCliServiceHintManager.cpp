/*
 * Passes preview requests on to a hint window that is supplied from outside through SetHintWindow.
 * Until a window is set, both showing and hiding do nothing, so callers needn't check for one.
 */
#include "libs/core/TMlrCliServiceHintManager.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/common/DebugTitle.h"
#include "libs/platform/container/MlrContainer.h"

TMlrCliServiceHintManager::TMlrCliServiceHintManager(std::shared_ptr<IMlrCliServiceDebugLogging> debugLogging)
    : FSvcDebugLogging(std::move(debugLogging))
{
}

void TMlrCliServiceHintManager::Hide()
{
    if (FWindow)
        FWindow->HideHintWindow();
}

void TMlrCliServiceHintManager::ShowLibrayItemPreview(const QString& libraryItemId, int kind, int source,
                                                      const QString& topTitle, const QString& bottomTitle,
                                                      const QRect& callerBounds, const QRect& callerItem)
{
    if (!FWindow)
        return;
    try {
        // The titles are set before the window is shown, so they are in place when it opens; the
        // library item follows afterwards.
        FWindow->SetTitle(topTitle);
        FWindow->SetSubTitle(bottomTitle);
        FWindow->ShowHintWindow(callerBounds, callerItem);
        FWindow->SetLibraryItem(libraryItemId, kind, source);
    } catch (const std::exception& e) {
        // The logger is optional. The exception is passed on after logging, so the caller still
        // has to deal with a failed preview.
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                e, mlr::DebugTitle(QStringLiteral("TMlrCliServiceHintManager.ShowLibrayItemPreview"),
                                   {libraryItemId, kind, topTitle, bottomTitle}));
        throw;
    }
}

void RegisterMlrCliServiceHintManager(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceHintManager>(mlr::di::Lifetime::Singleton, [](mlr::di::Container& c) {
        return std::make_shared<TMlrCliServiceHintManager>(c.Resolve<IMlrCliServiceDebugLogging>());
    });
}
