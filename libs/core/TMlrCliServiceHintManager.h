/*
 * Declares the hint service, which holds a shared debug logger and a borrowed window.
 */
#pragma once
#include "libs/core/IMlrCliServiceHintManager.h"

#include <memory>

class IMlrCliServiceDebugLogging;
namespace mlr::di { class Container; }

class TMlrCliServiceHintManager : public TMlrService, public IMlrCliServiceHintManager {
public:
    explicit TMlrCliServiceHintManager(std::shared_ptr<IMlrCliServiceDebugLogging> debugLogging);
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceHintManager"); }

    void Hide() override;
    void ShowLibrayItemPreview(const QString& libraryItemId, int kind, int source, const QString& topTitle,
                               const QString& bottomTitle, const QRect& callerBounds, const QRect& callerItem) override;
    void SetHintWindow(IMlrHintWindow* window) override { FWindow = window; }

private:
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    /* Not owned: nothing here deletes it. Whoever sets the window has to call
       SetHintWindow(nullptr) before destroying it, or Hide would call through a dangling pointer. */
    IMlrHintWindow* FWindow = nullptr;
};

void RegisterMlrCliServiceHintManager(mlr::di::Container& c);
