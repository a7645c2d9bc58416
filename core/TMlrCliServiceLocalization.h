/*
 * Keeps a flag that records whether localization was initialized; the string service refuses to
 * start until it is set.
 */
#pragma once
#include "core/IMlrCliServiceLocalization.h"

namespace mlr::di { class Container; }

class TMlrCliServiceLocalization : public TMlrService, public IMlrCliServiceLocalization {
public:
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceLocalization"); }
    void InitLocalizationSystem() override { FInitialized = true; }
    bool IsInitialized() const override { return FInitialized; }
    void LocalizeFormsAndModules() override {}

private:
    /* Goes from false to true once and is never reset here. */
    bool FInitialized = false;
};

void RegisterMlrCliServiceLocalization(mlr::di::Container& c);
