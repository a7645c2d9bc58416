#pragma once
// Where the tests find the source tree (fixtures) and the built programs, templates and the
// server library.
#include <QString>

namespace mlrtest {

QString SourceDir();
QString BinDir();

} // namespace mlrtest
