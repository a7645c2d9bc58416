#pragma once
// Two guards the shell's parts share: the data-aware controls detached for a scope, and
// the debug-log entry of an own routine's failure before it is raised again.
#include "libs/data/TmodDataConnection.h"

#include <QString>
#include <functional>

// The data-aware controls of every group detached for the life of the object, also when
// what runs in between raises.
using DataControlsSuspension = TMlrDataControlsDetached;

// Runs the work; what it raises is written to the debug log under aTitle and raised again.
void MlrLogged(const QString& aTitle, const std::function<void()>& aWork);
