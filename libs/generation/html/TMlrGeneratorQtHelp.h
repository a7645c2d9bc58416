#pragma once
// The "qthelp" build: a Qt help collection (".qhc") with its compressed help (".qch"), made
// by qhelpgenerator from the collection project (".qhcp") the template writes.
//
// The pictures of the variables ApplicationIcon and AboutIcon (library item ids) are saved
// before the pages run, byte for byte, as "application-icon.<ext>" and "about-icon.<ext>"
// in the output folder, for the collection project to name; the compiler takes them into
// the collection, so they go with the other intermediate files.

#include "libs/generation/html/TMlrGeneratorHelpCompiler.h"

class TMlrGeneratorQtHelp : public TMlrGeneratorHelpCompiler {
public:
    TMlrGeneratorQtHelp() { FKind = QStringLiteral("qthelp"); }

    void AddCustomVariables(TMlrTemplateVariableInfoArray& aVariableList) const override;
    // An output named ".qch" is the compressed help: the collection is made beside it, of
    // the same name with ".qhc", and is the build's file.
    using TMlrGeneratorHelpCompiler::Compile;
    bool Compile(const QString& aFileName, const QString& aTemplatePath) override;

protected:
    bool DoBeforeCompile() override;
    QString ProjectExtension() const override { return QStringLiteral(".qhcp"); }
    TMlrHelpCompilerTexts CompilerTexts() const override;
    QString CompilerPath() override;
    QStringList CompilerArguments() const override { return {FProjectFile, QStringLiteral("-o"), FileName()}; }
    // The collection and the compressed help files beside it.
    QStringList StagedProducts() const override;

private:
    void SaveIcon(const QString& aVariable, const QString& aName);
};
