/*
 * Supplies a concrete IMlrCliOptionsSettings that adds no members of its own.
 */
#pragma once
#include "core/IMlrCliOptionsSettings.h"

namespace mlr::di { class Container; }

class TMlrCliOptionsSettings : public IMlrCliOptionsSettings {
public:
};

void RegisterMlrCliOptionsSettings(mlr::di::Container& c);
