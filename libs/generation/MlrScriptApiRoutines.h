#pragma once
// The program's own routines for template scripts: the HTML, JavaScript and colour helpers
// and the string filters, under the names and headers templates call them by.
#include <memory>

class IMlrCliServiceStrings;
namespace mlr::script { class Library; }

// strings: the string filters' service (a script that calls a filter without one fails).
void RegisterScriptApiRoutines(mlr::script::Library& lib, std::shared_ptr<IMlrCliServiceStrings> strings);
