#pragma once
#include "libs/generation/IMlrCliServiceScripter.h"

#include <QByteArray>
#include <memory>

class IMlrCliServiceDebugLogging;
class IMlrCliServiceScripter_Pax_Registration;
class IMlrCliServiceUserNotification;
namespace mlr::di { class Container; }
namespace mlr::script { class Program; }

class TMlrCliServiceScripter_Pax : public TMlrService, public IMlrCliServiceScripter_Pax {
public:
    TMlrCliServiceScripter_Pax(std::shared_ptr<IMlrCliServiceDebugLogging> debugLogging,
                               std::shared_ptr<IMlrCliServiceScripter_Pax_Registration> registration,
                               std::shared_ptr<IMlrCliServiceUserNotification> userNotification);
    ~TMlrCliServiceScripter_Pax() override;
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceScripter_Pax"); }

    bool CompileScript(bool isSilent) override;
    TMlrScriptMessageList GetMessagesCompile() override;
    TMlrScriptMessageList GetMessagesRuntime() override;
    bool LoadFromFile(const QString& aScriptFilePath, const QString& aScriptName) override;
    bool LoadFromString(const QString& aScriptContent, const QString& aScriptName) override;
    void RegisterAll() override;
    bool RunScript(bool isSilent) override;
    void SetVariableAddress_GeneratorInfo(TMlrGeneratorInfo* const* anAddress) override;
    TMlrEventProc<QString>& OnPrint() override;
    void StopScript() override;

    // The module name and text of the loaded script.
    const QString& CurrentScriptName() const { return FCurrentScriptName; }
    const QString& ScriptContent() const { return FScriptContent; }

    // Script file bytes to text: the encoding a byte order mark names (UTF-8, UTF-16 LE or
    // BE, the mark removed); without a mark UTF-8 when the bytes are valid UTF-8, else
    // windows-1252.
    static QString DecodeScriptFile(const QByteArray& bytes);

    // The host whose script runs now (the print routines print through it), or null.
    static TMlrCliServiceScripter_Pax* RunningHost();
    // Fires OnPrint of the running host; nothing when no script runs.
    static void PrintToRunningHost(const QString& text);
    // showmessage of the running host.
    void ShowMessage(const QString& msg);

private:
    void RegisterHostRoutines();

    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::shared_ptr<IMlrCliServiceScripter_Pax_Registration> FSvcPaxRegistration;
    std::shared_ptr<IMlrCliServiceUserNotification> FSvcUserNotification;
    QString FCurrentScriptName;
    QString FScriptContent;
    TMlrGeneratorInfo* const* FGeneratorInfoAddress = nullptr;
    TMlrScriptMessageList FMessagesRuntime;
    std::unique_ptr<TMlrEventProc<QString>> FOnPrint;
    std::unique_ptr<mlr::script::Program> FPaxProgram;
    bool FCompiled = false;
    bool FRuntimeExceptionOccured = false;
};

void RegisterMlrCliServiceScripter_Pax(mlr::di::Container& c);
