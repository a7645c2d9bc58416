/*
 * Holds the version text in a function-local static, handed out by reference so that other code
 * can replace it.
 */
#include "core/MlrStrings.h"

namespace MlrStrings {
QString& ProgramVersion()
{
    static QString value = QStringLiteral("x.x.x.x");
    return value;
}
}
