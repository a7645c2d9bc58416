#include "core/app/MlrGlobalObjects.h"
#include "core/common/MlrUtils.h"

// The objects of the content, generation, editor and shell subsystems are added here, in
// the loader's order, as those subsystems are built.

void CreateGlobalObjects() {}

void FreeGlobalObjects()
{
    mlr::DeleteSessionTempDirectory();
}
