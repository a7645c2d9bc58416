#pragma once
// The import and analyzer windows' host over the action module (modGeneral) and the shell's
// wait window, as they exist at each call: with no action module (a command-line run) no
// command runs, nothing is saved and the pictures come from the shell's own set.
#include "gui/import/IMlrImportHost.h"

#include <memory>

std::unique_ptr<IMlrImportHost> MakeImportHost();
