#pragma once
// The comparer for rules worded "without regard to the case of the letters A to Z"
// (mlr::SameTextAscii, mlr::AsciiLowerCase) is the shared one of libs/common.
#include "libs/common/MlrUtils.h"
