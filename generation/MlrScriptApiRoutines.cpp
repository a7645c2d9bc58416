/*
 * Defines the registration call, which leaves the library it receives unchanged.
 */
#include "generation/MlrScriptApiRoutines.h"

#include "platform/script/Script.h"

void RegisterScriptApiRoutines(mlr::script::Library&)
{
}
