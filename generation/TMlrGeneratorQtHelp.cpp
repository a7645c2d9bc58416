/*
 * Gives the help compiler base what is particular to Qt help: the extra template variables, the
 * messages and the path of the compiler set by the user.
 */
#include "generation/TMlrGeneratorQtHelp.h"

#include "core/IMlrCliOptionsSettings.h"
#include "generation/MlrHelpCompilerVariables.h"

#include <QCoreApplication>

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TMlrGeneratorQtHelp", aText); }

} // namespace

void TMlrGeneratorQtHelp::AddCustomVariables(TMlrTemplateVariableInfoArray& aVariableList) const
{
    // The variables of the base class come first in the list, then the Qt help ones.
    TMlrGeneratorHelpCompiler::AddCustomVariables(aVariableList);
    AddQtHelpVariables(aVariableList);
}

TMlrGeneratorHelpCompiler::TMlrHelpCompilerTexts TMlrGeneratorQtHelp::CompilerTexts() const
{
    // The texts are matched by position, so their order must follow the struct's fields. The last
    // one is returned with its %1 still unfilled.
    return {Tr("The QtHelp template didn't generate any QHCP project file. The QtHelp generator can't continue."),
            Tr("The required QtHelp compiler hasn't been found on this system. Download and install it or set its path in the options "
               "dialog."),
            Tr("Running the QtHelp Compiler"), Tr("An error occurred while generating the QtHelp documentation: %1.")};
}

QString TMlrGeneratorQtHelp::CompilerPath()
{
    // Without the options service the path is empty, the same as no path given.
    return FOptionsSettings ? FOptionsSettings->GetQtCompilerUserPath() : QString();
}
