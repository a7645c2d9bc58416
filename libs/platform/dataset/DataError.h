#pragma once
#include "libs/common/MlrException.h"

namespace mlr::data {
// Errors of the in-memory tables and data streams (wrong state, missing column, required
// value missing, malformed stream).
MLR_DECLARE_EXCEPTION(EDataError, mlr::Exception);
}
