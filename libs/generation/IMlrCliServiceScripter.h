#pragma once
// The script host: loads one template script, compiles it against the template script API
// plus printf, printfln, showmessage and the variable MlrGeneratorInfo, runs it, collects
// the compile and run messages and hands every printed text to OnPrint.
//
// A script whose module name contains ".pas." is a template page: text outside <% %> is
// printed as it stands, <%= expression %> prints the expression, and the code islands form
// one program (a loop may span islands). Any other script is an ordinary program.
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceLogging.h"
#include "libs/core/MlrService.h"

#include <QList>
#include <QString>

class TMlrGeneratorInfo;

struct TMlrScriptMessage {
    int col = 0;
    int line = 0;
    QString msg;
    QString module;
    TMlrCliServiceLoggingLevel kind = llError;
};
using TMlrScriptMessageList = QList<TMlrScriptMessage>;

class IMlrCliServiceScripter : public virtual IMlrService {
public:
    virtual bool CompileScript(bool isSilent) = 0;
    virtual TMlrScriptMessageList GetMessagesCompile() = 0;
    virtual TMlrScriptMessageList GetMessagesRuntime() = 0;
    virtual bool LoadFromFile(const QString& aScriptFilePath, const QString& aScriptName) = 0;
    virtual bool LoadFromString(const QString& aScriptContent, const QString& aScriptName) = 0;
    virtual void RegisterAll() = 0;
    virtual bool RunScript(bool isSilent) = 0;
    // The address of the owner's variable that holds the generation context; the script
    // sees whatever it holds while running.
    virtual void SetVariableAddress_GeneratorInfo(TMlrGeneratorInfo* const* anAddress) = 0;
    virtual TMlrEventProc<QString>& OnPrint() = 0;
    // Asks the running script to stop (from a handler, a host routine or another thread);
    // the run then fails with "The script was stopped".
    virtual void StopScript() = 0;
};

class IMlrCliServiceScripter_Pax : public IMlrCliServiceScripter {
public:
};
