#pragma once
// The template script API: what every script can call (the run-time library subset, the
// HTML helpers, the program's content objects). Registration goes into the script engine's
// process-wide library once, on the first RegisterAll.
#include "libs/core/MlrService.h"
#include "libs/platform/script/ScriptValue.h"

class TMlrGeneratorInfo;

class IMlrCliServiceScripter_Pax_Registration : public virtual IMlrService {
public:
    // The script type of TMlrGeneratorInfo, of which the host declares MlrGeneratorInfo.
    virtual mlr::script::Type* GetTypeId_TMlrGeneratorInfo() = 0;
    virtual void RegisterAll() = 0;
    // The script value through which a script reaches a generation context (nil for null).
    virtual mlr::script::Value GeneratorInfoValue(TMlrGeneratorInfo* info) = 0;
};
