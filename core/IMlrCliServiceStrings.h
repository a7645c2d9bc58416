/*
 * Declares the service interface whose one method starts the string system.
 */
#pragma once
#include "core/MlrService.h"

class IMlrCliServiceStrings : public virtual IMlrService {
public:
    virtual void InitStringSystem() = 0;
};
