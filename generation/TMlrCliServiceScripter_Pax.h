/*
 * Joins the service interface to the common TMlrService base; the class adds nothing but its class
 * name.
 */
#pragma once
#include "generation/IMlrCliServiceScripter_Pax.h"

namespace mlr::di { class Container; }

class TMlrCliServiceScripter_Pax : public TMlrService, public IMlrCliServiceScripter_Pax {
public:
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceScripter_Pax"); }
};

void RegisterMlrCliServiceScripter_Pax(mlr::di::Container& c);
