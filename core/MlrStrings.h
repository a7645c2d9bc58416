#pragma once
// Texts of the program that the string service fills in at start-up.
#include <QString>

namespace MlrStrings {
// The program's version, four dot-separated numbers; "x.x.x.x" until the string system runs.
QString& ProgramVersion();
}
