#pragma once
// The classes unit that template scripts see (constants, types, classes and routines),
// registered into a script library.
namespace mlr::script { class Library; }

namespace mlr::rtl {
void RegisterClasses(mlr::script::Library& lib);
// Instances of the unit's classes alive in the process (what a leak check counts).
int LiveClassesInstances();
}
