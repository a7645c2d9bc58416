#pragma once
// Where the tests find the source tree (fixtures) and the built programs, templates and the
// server library.
#include <QString>

namespace mlrtest {

QString SourceDir();
QString BinDir();

// Points the run's temporary and settings folders into `root` and the program folder at
// the built programs, as the benchmark programs need before their application object.
void UsePrivateFolders(const QString& root);

} // namespace mlrtest
