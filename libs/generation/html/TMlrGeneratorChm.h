#pragma once
// The "chm" build: compiled HTML help, made by chmcmd from the HTML Help project (".hhp"),
// contents, index and pages that the template writes.
//
// chmcmd exits with 0 even when it couldn't read the project, so a run only succeeds when
// the tool exits with 0 and the compiled file named by the project's "Compiled file" (else
// the project's name with ".chm"), relative to the project, was written by this run.

#include "libs/generation/html/TMlrGeneratorHelpCompiler.h"

#include <QDateTime>

class TMlrGeneratorChm : public TMlrGeneratorHelpCompiler {
public:
    TMlrGeneratorChm() { FKind = QStringLiteral("chm"); }

    void AddCustomVariables(TMlrTemplateVariableInfoArray& aVariableList) const override;
    void WriteToFile(const QString& aFileName, const QString& aContent) override;

    // The error line when the compiler is missing; the generate window puts the download
    // link under a line that starts with it.
    static QString CompilerMissingMessage();

    // The compiled file a project file names, a full path.
    static QString CompiledFileOfProject(const QString& aProjectFile);

protected:
    // The file the project names ("Compiled file"), not necessarily the output's name.
    QStringList StagedProducts() const override { return {FCompiledFile}; }
    // Warns about a non-ASCII output path, which the Windows compiler chokes on.
    bool DoBeforeCompile() override;

    QString ProjectExtension() const override { return QStringLiteral(".hhp"); }
    TMlrHelpCompilerTexts CompilerTexts() const override;
    QString CompilerPath() override;
    QStringList CompilerArguments() const override { return {FProjectFile}; }
    void DoBeforeRunCompiler() override;
    bool CompilerSucceeded(int anExitCode, QString& anOutput) override;
    // The contents, index and project are read as HTML: what the code page lacks goes as
    // references.
    bool ReferencesOutsideCodePage() const override { return true; }

private:
    // The names of the project's [FILES] section, "/" as separator.
    static QStringList FilesOfProject(const QString& aProjectFile);
    // After chmcmd: the directory mended, every file of the project listed and readable
    // through chmlib; an error line with the count otherwise.
    bool CompiledFileIsWhole();

private:
    QString FCompiledFile;
    QDateTime FCompiledFileTime; // before the run; invalid when there was none
};
