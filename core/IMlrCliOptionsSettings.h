#pragma once
#include "core/IMlrCliOptions.h"

// The settings store (the user's registry settings). Its values arrive with the work that
// builds the store.
class IMlrCliOptionsSettings : public IMlrCliOptions {
public:
};
