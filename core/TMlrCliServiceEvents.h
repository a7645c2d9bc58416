/*
 * Declares the concrete events service, which adds just its class name to what it inherits, and
 * its registration.
 */
#pragma once
#include "core/IMlrCliServiceEvents.h"

namespace mlr::di { class Container; }

class TMlrCliServiceEvents : public TMlrService, public IMlrCliServiceEvents {
public:
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceEvents"); }
};

void RegisterMlrCliServiceEvents(mlr::di::Container& c);
