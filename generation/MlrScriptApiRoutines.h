#pragma once
// The program's own routines for template scripts: the HTML, JavaScript and colour helpers
// and the string filters, under the names and headers templates call them by.
namespace mlr::script { class Library; }

void RegisterScriptApiRoutines(mlr::script::Library& lib);
