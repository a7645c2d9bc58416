#pragma once
// The "code" build: a template of any text format whose scripts print the files they want.
#include "libs/generation/TMlrGeneratorBaseScript.h"

class TMlrGeneratorCode : public TMlrGeneratorBaseScript {
public:
    TMlrGeneratorCode() { FKind = QStringLiteral("code"); }
};
