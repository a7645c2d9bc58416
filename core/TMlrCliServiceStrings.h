/*
 * Declares the string service, which holds on to the localization service so that InitStringSystem
 * can check the order of initialization.
 */
#pragma once
#include "core/IMlrCliServiceStrings.h"
#include <memory>

class IMlrCliServiceLocalization;
namespace mlr::di { class Container; }

class TMlrCliServiceStrings : public TMlrService, public IMlrCliServiceStrings {
public:
    explicit TMlrCliServiceStrings(std::shared_ptr<IMlrCliServiceLocalization> localization);
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceStrings"); }
    void InitStringSystem() override;

private:
    /* Must not be null: InitStringSystem calls it without a check. */
    std::shared_ptr<IMlrCliServiceLocalization> FSvcLocalization;
};

void RegisterMlrCliServiceStrings(mlr::di::Container& c);
