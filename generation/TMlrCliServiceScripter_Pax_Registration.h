/*
 * Joins the registration service's interface to the common TMlrService base; the class adds
 * nothing but its own class name.
 */
#pragma once
#include "generation/IMlrCliServiceScripter_Pax_Registration.h"

namespace mlr::di { class Container; }

class TMlrCliServiceScripter_Pax_Registration : public TMlrService, public IMlrCliServiceScripter_Pax_Registration {
public:
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceScripter_Pax_Registration"); }
};

void RegisterMlrCliServiceScripter_Pax_Registration(mlr::di::Container& c);
