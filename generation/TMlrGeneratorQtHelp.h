#pragma once
// The "qthelp" build: a Qt help collection (".qhc") with its compressed help (".qch"), made
// by qhelpgenerator from the collection project (".qhcp") the template writes.

#include "generation/TMlrGeneratorHelpCompiler.h"

class TMlrGeneratorQtHelp : public TMlrGeneratorHelpCompiler {
public:
    TMlrGeneratorQtHelp() { FKind = QStringLiteral("qthelp"); }

    void AddCustomVariables(TMlrTemplateVariableInfoArray& aVariableList) const override;

protected:
    QString ProjectExtension() const override { return QStringLiteral(".qhcp"); }
    TMlrHelpCompilerTexts CompilerTexts() const override;
    QString CompilerPath() override;
    QStringList CompilerArguments() const override { return {FProjectFile, QStringLiteral("-o"), FileName()}; }
};
