#pragma once
// The template variables of the compiled-help kinds ("chm" and "qthelp"), after the HTML
// export's three; the per-kind table and the generators both take them from here.

#include "libs/content/TMlrTemplates.h"

void AddChmVariables(TMlrTemplateVariableInfoArray& aVariables);
void AddQtHelpVariables(TMlrTemplateVariableInfoArray& aVariables);
