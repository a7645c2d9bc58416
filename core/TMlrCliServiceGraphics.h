/*
 * Declares the concrete graphics service, which adds just its class name to what it inherits, and
 * its registration.
 */
#pragma once
#include "core/IMlrCliServiceGraphics.h"

namespace mlr::di { class Container; }

class TMlrCliServiceGraphics : public TMlrService, public IMlrCliServiceGraphics {
public:
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceGraphics"); }
};

void RegisterMlrCliServiceGraphics(mlr::di::Container& c);
