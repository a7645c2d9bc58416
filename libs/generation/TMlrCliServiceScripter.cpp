/*
 * Hosts one template script: it loads the text, compiles it into a Program and runs it, keeping
 * the messages for the caller. The calls go in that order, load, CompileScript, RunScript, since
 * the compile reads the stored name and text and a run needs a successful compile. The script
 * library is shared by the whole process, while the program, messages and print event belong to
 * each host. The global gRunningHost ties the two together: shared routines such as printf find
 * through it the host whose script is running.
 */
#include "libs/generation/TMlrCliServiceScripter.h"

#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/common/DebugTitle.h"
#include "libs/common/MlrRegistry.h"
#include "libs/common/MlrUtils.h"
#include "libs/generation/IMlrCliServiceScripter_Registration.h"
#include "libs/generation/MlrScriptApi.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/script/Script.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace {

TMlrCliServiceScripter_Pax* gRunningHost = nullptr;

// Formats with the script's second argument, the open array. A formatting failure is raised in the
// script as EConvertError, which keeps the C++ exception from passing through the engine.
QString formatArgs(mlr::script::HostCall& c, const QString& format)
{
    try {
        return mlr::script::formatString(format, c.argArray(1));
    } catch (const std::runtime_error& e) {
        c.raise(QStringLiteral("EConvertError"), QString::fromUtf8(e.what()));
    }
}

} // namespace

TMlrCliServiceScripter_Pax::TMlrCliServiceScripter_Pax(std::shared_ptr<IMlrCliServiceDebugLogging> debugLogging,
                                                       std::shared_ptr<IMlrCliServiceScripter_Pax_Registration> registration,
                                                       std::shared_ptr<IMlrCliServiceUserNotification> userNotification)
    : FSvcDebugLogging(std::move(debugLogging)), FSvcPaxRegistration(std::move(registration)),
      FSvcUserNotification(std::move(userNotification))
{
}

TMlrCliServiceScripter_Pax::~TMlrCliServiceScripter_Pax()
{
    // Clears the global only when it points at this host; destroying an idle host must not cut off
    // the one that is running.
    if (gRunningHost == this) gRunningHost = nullptr;
}

TMlrCliServiceScripter_Pax* TMlrCliServiceScripter_Pax::RunningHost() { return gRunningHost; }

void TMlrCliServiceScripter_Pax::PrintToRunningHost(const QString& text)
{
    if (gRunningHost) gRunningHost->OnPrint().Invoke(text);
}

void TMlrCliServiceScripter_Pax::ShowMessage(const QString& msg)
{
    if (FSvcUserNotification) FSvcUserNotification->NotifyUser(msg, mtInformation, MlrButton(mbOK), -1);
}

QString TMlrCliServiceScripter_Pax::DecodeScriptFile(const QByteArray& bytes) { return mlr::DecodeTextFile(bytes); }

bool TMlrCliServiceScripter_Pax::LoadFromFile(const QString& aScriptFilePath, const QString& aScriptName)
{
    QFileInfo info(aScriptFilePath);
    // Each failure returns before anything is stored, so the script loaded earlier stays in place.
    if (!info.exists() || !info.isFile()) return false;
    QFile f(aScriptFilePath);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QString text = DecodeScriptFile(f.readAll());
    // The file name matters beyond messages: CompileScript picks the source kind from it. With a
    // blank aScriptName, a path ending in pages/index.pas.html gives the name index.pas.html.
    QString name = aScriptName.trimmed().isEmpty() ? info.fileName() : aScriptName;
    return LoadFromString(text, name);
}

bool TMlrCliServiceScripter_Pax::LoadFromString(const QString& aScriptContent, const QString& aScriptName)
{
    // Only stores the name and text. A program compiled earlier stays current until the next
    // CompileScript.
    FCurrentScriptName = aScriptName.trimmed().isEmpty() ? QStringLiteral("script") : aScriptName;
    FScriptContent = aScriptContent;
    return true;
}

void TMlrCliServiceScripter_Pax::RegisterAll()
{
    try {
        // A failure here is logged and thrown on, so CompileScript, which calls this, logs it
        // again under its own title and decides by isSilent whether to throw.
        if (FSvcPaxRegistration) FSvcPaxRegistration->RegisterAll();
        RegisterHostRoutines();
    } catch (const std::exception& e) {
        if (FSvcDebugLogging) FSvcDebugLogging->LogException(e, mlr::DebugTitle(QStringLiteral("TMlrCliServiceScripter_Pax.RegisterAll")));
        throw;
    }
}

void TMlrCliServiceScripter_Pax::RegisterHostRoutines()
{
    // The routines reach the host through the running-host global, so one registration
    // in the process-wide library serves every host.
    static bool registered = false;
    if (registered) return;
    registered = true;
    mlr::script::Library& lib = mlr::script::Library::global();
    lib.registerRoutine(QStringLiteral("procedure printf(const aFormat: string; const Args: array of TVarRec);"),
                        [](mlr::script::HostCall& c) {
                            // Leaves before formatting, so without a running host even a bad
                            // format raises nothing.
                            if (!gRunningHost) return;
                            PrintToRunningHost(formatArgs(c, c.argStr(0)));
                        });
    lib.registerRoutine(QStringLiteral("procedure printfln(const aFormat: string; const Args: array of TVarRec);"),
                        [](mlr::script::HostCall& c) {
                            if (!gRunningHost) return;
                            // The line end is joined to the format first, so the text and its line
                            // end reach OnPrint in a single call.
                            PrintToRunningHost(formatArgs(c, c.argStr(0) + QStringLiteral("\r\n")));
                        });
    lib.registerRoutine(QStringLiteral("procedure showmessage(const Msg: string);"), [](mlr::script::HostCall& c) {
        if (gRunningHost) gRunningHost->ShowMessage(c.argStr(0));
    });
}

bool TMlrCliServiceScripter_Pax::CompileScript(bool isSilent)
{
    try {
        // Reset first, so that a compile that fails or throws leaves nothing RunScript would
        // accept.
        FCompiled = false;
        // Each compile starts a new program on the shared library. Its memory limit is widened to
        // 64 bits before the shift from megabytes to bytes: 4096 becomes 4294967296, which would
        // not fit in 32 bits.
        FPaxProgram = std::make_unique<mlr::script::Program>(mlr::script::Library::global());
        // What a template may hold in arrays and strings, in megabytes; unset, the engine's
        // default (a quarter of the machine's memory).
        FPaxProgram->setMemoryBudget(
            int64_t(mlr::TMlrRegistry().ReadInteger(QString(), QStringLiteral("ScriptMemoryLimitMB"), 0)) << 20);
        // Must come before the type lookup below, which finds the class in the library only once
        // it is registered.
        RegisterAll();
        if (FSvcPaxRegistration) {
            mlr::script::Type* type = FSvcPaxRegistration->GetTypeId_TMlrGeneratorInfo();
            if (type) {
                // Read on each use: the script sees whatever the owner's variable holds now.
                auto cache = std::make_shared<std::pair<TMlrGeneratorInfo*, mlr::script::Value>>(nullptr, mlr::script::Value());
                FPaxProgram->addVariable(QStringLiteral("MlrGeneratorInfo"), type, [this, cache]() {
                    TMlrGeneratorInfo* info = FGeneratorInfoAddress ? *FGeneratorInfoAddress : nullptr;
                    // The script value is rebuilt only when the owner's pointer has changed, or
                    // when a non-null pointer still has no object. Repeated reads thus share one
                    // value, and a null pointer yields the empty one.
                    if (info != cache->first || (info && !cache->second.o)) {
                        cache->first = info;
                        cache->second = FSvcPaxRegistration->GeneratorInfoValue(info);
                    }
                    return cache->second;
                });
            }
        }
        FPaxProgram->onPrint = [this](const QString& text) { OnPrint().Invoke(text); };
        FPaxProgram->onUnhandledException = [this](const mlr::script::Message&) { FRuntimeExceptionOccured = true; };
        // The test is case-sensitive and needs a dot on both sides: index.pas.html is a template
        // page, while tools.pas is a plain program.
        const auto kind = FCurrentScriptName.contains(QLatin1String(".pas.")) ? mlr::script::Program::SourceKind::TemplatePage
                                                                               : mlr::script::Program::SourceKind::Program;
        FCompiled = FPaxProgram->compile(FCurrentScriptName, FScriptContent, kind);
        return FCompiled;
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, mlr::DebugTitle(QStringLiteral("TMlrCliServiceScripter_Pax.CompileScript"), {isSilent}));
        if (isSilent) return false;
        throw;
    }
}

TMlrScriptMessageList TMlrCliServiceScripter_Pax::GetMessagesCompile()
{
    TMlrScriptMessageList list;
    if (!FPaxProgram) return list;
    // Before the first compile there is no program and the list is empty; afterwards each entry is
    // reported as an error.
    for (const mlr::script::Message& m : FPaxProgram->compileErrors())
        list.append({m.col, m.line, m.text, m.module, llError});
    return list;
}

TMlrScriptMessageList TMlrCliServiceScripter_Pax::GetMessagesRuntime() { return FMessagesRuntime; }

bool TMlrCliServiceScripter_Pax::RunScript(bool isSilent)
{
    FMessagesRuntime.clear();
    FRuntimeExceptionOccured = false;
    try {
        // Thrown inside the try on purpose of the shared handling: it is logged, then becomes
        // false for a silent caller and an exception for others.
        if (!FPaxProgram || !FCompiled) throw std::runtime_error("The script is not compiled");
        // Kept because a script may start another one through a second host; when the inner run
        // ends, printing goes back to the outer host.
        TMlrCliServiceScripter_Pax* previous = gRunningHost;
        gRunningHost = this;
        mlr::scriptapi::NotifyScriptRunStarted();
        // Its destructor restores the host and reports the end of the run on every way out, also
        // when run() throws, and does so before the catch block logs.
        struct Restore {
            TMlrCliServiceScripter_Pax* previous;
            ~Restore()
            {
                gRunningHost = previous;
                mlr::scriptapi::NotifyScriptRunEnded();
            }
        } restore{previous};
        bool ok = FPaxProgram->run();
        for (const mlr::script::Message& m : FPaxProgram->runMessages())
            FMessagesRuntime.append({m.col, m.line, m.text, m.module, m.kind == mlr::script::Message::Warning ? llWarning : llError});
        // Either sign of failure counts, a false result or the unhandled exception callback.
        // Warnings alone leave the run successful.
        if (!ok) FRuntimeExceptionOccured = true;
        return !FRuntimeExceptionOccured;
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, mlr::DebugTitle(QStringLiteral("TMlrCliServiceScripter_Pax.RunScript"), {isSilent}));
        if (isSilent) return false;
        throw;
    }
}

void TMlrCliServiceScripter_Pax::SetVariableAddress_GeneratorInfo(TMlrGeneratorInfo* const* anAddress)
{
    // Keeps the address of the owner's pointer, so that variable must outlive script reads or be
    // replaced here by null.
    FGeneratorInfoAddress = anAddress;
}

TMlrEventProc<QString>& TMlrCliServiceScripter_Pax::OnPrint()
{
    // Made on first use and never replaced, so the returned reference holds for the host's
    // lifetime.
    if (!FOnPrint) FOnPrint = std::make_unique<TMlrEventProc<QString>>();
    return *FOnPrint;
}

void TMlrCliServiceScripter_Pax::StopScript()
{
    if (FPaxProgram) FPaxProgram->requestStop();
}

void RegisterMlrCliServiceScripter_Pax(mlr::di::Container& c)
{
    // Transient, so each resolve gives a separate host with its own script, messages and print
    // event.
    c.RegisterType<IMlrCliServiceScripter_Pax>(mlr::di::Lifetime::Transient, [](mlr::di::Container& c) {
        return std::make_shared<TMlrCliServiceScripter_Pax>(c.Resolve<IMlrCliServiceDebugLogging>(),
                                                            c.Resolve<IMlrCliServiceScripter_Pax_Registration>(),
                                                            c.Resolve<IMlrCliServiceUserNotification>());
    });
}
