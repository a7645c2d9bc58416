/*
 * Declares the concrete utilities service, which adds just its class name to what it inherits, and
 * its registration.
 */
#pragma once
#include "core/IMlrCliServiceUtils.h"

namespace mlr::di { class Container; }

class TMlrCliServiceUtils : public TMlrService, public IMlrCliServiceUtils {
public:
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceUtils"); }
};

void RegisterMlrCliServiceUtils(mlr::di::Container& c);
