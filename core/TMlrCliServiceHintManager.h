/*
 * Declares the concrete hint manager service, which adds just its class name to what it inherits,
 * and its registration.
 */
#pragma once
#include "core/IMlrCliServiceHintManager.h"

namespace mlr::di { class Container; }

class TMlrCliServiceHintManager : public TMlrService, public IMlrCliServiceHintManager {
public:
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceHintManager"); }
};

void RegisterMlrCliServiceHintManager(mlr::di::Container& c);
