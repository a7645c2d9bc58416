#pragma once
// The HTML-based outputs whose file an outside help compiler makes from what the template
// wrote: the first project file of the compiler's kind that the run writes is remembered,
// the compiler runs on it (never through a shell, in that file's folder, since the tools
// resolve the names inside the project against their working folder) and the generated
// files are cleaned up afterwards, unless KeepTemporaryFiles is set. Without it the run's
// output folder is a private stage (StagesOutput) and only the compiled files leave it.

#include "libs/generation/html/TMlrGeneratorBaseScriptHtml.h"

#include <memory>

class IMlrCliOptionsSettings;

class TMlrGeneratorHelpCompiler : public TMlrGeneratorBaseScriptHtml {
public:
    TMlrGeneratorHelpCompiler();
    ~TMlrGeneratorHelpCompiler() override;

    void WriteToFile(const QString& aFileName, const QString& aContent) override;
    // The first project file written in the run, a full path; empty before.
    const QString& ProjectFile() const { return FProjectFile; }

protected:
    // The texts and the tool of one kind of compiler.
    struct TMlrHelpCompilerTexts {
        QString NoProjectFile;
        QString NoCompiler;
        QString Running;
        QString Exception; // "%1" is the exception's message
    };
    virtual QString ProjectExtension() const = 0; // lower case, with the dot
    virtual TMlrHelpCompilerTexts CompilerTexts() const = 0;
    virtual QString CompilerPath() = 0;
    virtual QStringList CompilerArguments() const = 0;
    // Called once, when the project file is found among the run's writes.
    virtual void DoProjectFileFound(const QString& aPath) {}
    // Around the run: what the compiler's result means, its output possibly shortened.
    virtual void DoBeforeRunCompiler() {}
    virtual bool CompilerSucceeded(int anExitCode, QString& anOutput) { return anExitCode == 0; }

    bool DoBeforeCompile() override;
    bool DoAfterCompile() override;
    // Work files are kept in the output's folder only when the template says so.
    bool StagesOutput() override { return !GeneratorInfo().GetCustomSettingValue(QStringLiteral("KeepTemporaryFiles")).toBool(); }

    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
    QString FProjectFile;

private:
    bool RunCompiler();
};
