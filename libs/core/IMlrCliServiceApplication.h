#pragma once
#include "libs/core/MlrService.h"

class IMlrCliServiceApplication : public virtual IMlrService {
public:
    // Runs the whole program; the result is the process exit code.
    virtual int Run() = 0;
};
