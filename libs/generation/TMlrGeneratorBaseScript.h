#pragma once
// Generators whose output the template's own scripts make: every file directly in the
// (merged) template folder whose name contains ".pas." is run through a script host of
// this generator's own, in the byte order of the names, and what it prints goes to the
// output file named by the script's name without its first ".pas" (index.pas.html writes
// index.html), or to whatever file the script names in MlrGeneratorInfo.CurrentFile. The
// first script that fails to compile or run ends the step; its messages become log lines
// "[Error] module(line, col): message".

#include "libs/generation/IMlrCliServiceScripter.h"
#include "libs/generation/TMlrGeneratorBase.h"
#include "libs/platform/events/MlrEvent.h"

class TMlrGeneratorBaseScript : public TMlrGeneratorBase {
public:
    TMlrGeneratorBaseScript();
    ~TMlrGeneratorBaseScript() override;

    // The base run with the data-aware controls of every group detached, so the cursor
    // moves of the scripts repaint nothing.
    using TMlrGeneratorBase::Compile;
    bool Compile(const QString& aFileName, const QString& aTemplatePath) override;

    // The output name of a script file name; empty when it is no script.
    static QString ScriptOutputName(const QString& aScriptFileName);

protected:
    void DoCheckOutputDirectory() override;
    bool DoCompile() override;
    // Deletes the files of GeneratedFiles and then the folders that held them, when empty
    // (deepest first), unless the build's template variable KeepTemporaryFiles is set.
    void DeleteTemporaryFiles();

private:
    void DoOnScriptPrint(const QString& aText);
    void LogScriptMessages(const TMlrScriptMessageList& aMessages);

    std::shared_ptr<IMlrCliServiceScripter_Pax> FSvcScripter;
    TMlrGeneratorInfo* FGeneratorInfoAddress = nullptr;
    mlr::events::Connection FPrintConnection;
    // The output file of the last print: CurrentFile and the folder it was made of.
    QString FPrintFile;
    QString FPrintFolder;
    QString FPrintName;
};
