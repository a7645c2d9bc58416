#pragma once
// The dialogs' host over the main window, the action module and the shell's services as
// they exist at each call (either may be missing: a command-line run, a test).
#include "gui/editor/dialogs/IMlrDialogHost.h"

#include <memory>

std::unique_ptr<IMlrDialogHost> MakeShellDialogHost();
