#pragma once
// The global object loader: creates the program's global content objects once the data
// modules exist, and frees them (and the run's temporary folder) at the end.

// Creates every global object in its fixed order; windows only in the GUI run.
void CreateGlobalObjects();
// Frees the global objects in their fixed order. Safe to call when none exist.
void FreeGlobalObjects();

#include <QStringList>
// The global objects that exist, in the order they were created (diagnostics, tests).
QStringList GlobalObjectsCreated();
// The order in which the last FreeGlobalObjects freed them.
QStringList GlobalObjectsLastFreeOrder();
