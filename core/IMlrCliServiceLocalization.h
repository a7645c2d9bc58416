#pragma once
#include "core/MlrService.h"

class IMlrCliServiceLocalization : public virtual IMlrService {
public:
    virtual void InitLocalizationSystem() = 0;
    virtual bool IsInitialized() const = 0;
    // Asks every form, frame and module to translate itself.
    virtual void LocalizeFormsAndModules() = 0;
};
