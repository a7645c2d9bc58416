#pragma once
#include "core/MlrService.h"

// Declared so that the container holds every service from the start; its operations
// arrive with the work that builds the service.
class IMlrCliServiceScripter_Pax_Registration : public virtual IMlrService {
public:
};
