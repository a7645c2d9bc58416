#pragma once
// The system utilities that template scripts see (types, exception classes, constants and
// routines), registered into a script library.
namespace mlr::script { class Library; }

namespace mlr::rtl {
void RegisterSysUtils(mlr::script::Library& lib);
}
