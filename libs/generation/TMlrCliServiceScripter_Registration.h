#pragma once
#include "libs/generation/IMlrCliServiceScripter_Registration.h"

#include <functional>
#include <memory>

class IMlrCliServiceDebugLogging;
class IMlrCliServiceStrings;
namespace mlr::di { class Container; }
namespace mlr::script { class Library; struct ClassInfo; }

// A part of the script API that a library above this one declares (the shell's TMlrUI and
// MlrUI): the start-up hands it in, so the registration need not know who holds it.
using TMlrScriptApiRegistration = void (*)(mlr::script::Library& lib);

class TMlrCliServiceScripter_Pax_Registration : public TMlrService, public IMlrCliServiceScripter_Pax_Registration {
public:
    // The user interface's classes go between the common bases and the content objects; left
    // out when none is handed in (a run without the shell). strings: what the scripts' string
    // filters call (without it they fail).
    explicit TMlrCliServiceScripter_Pax_Registration(std::shared_ptr<IMlrCliServiceDebugLogging> debugLogging,
                                                     TMlrScriptApiRegistration aRegisterUserInterface = nullptr,
                                                     std::shared_ptr<IMlrCliServiceStrings> strings = {});
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceScripter_Pax_Registration"); }

    mlr::script::Type* GetTypeId_TMlrGeneratorInfo() override;
    void RegisterAll() override;
    mlr::script::Value GeneratorInfoValue(TMlrGeneratorInfo* info) override;

    // The library the registrations go to (the engine's process-wide one).
    static mlr::script::Library& ScriptLibrary();

protected:
    // The three registration steps, in this order; each adds its part of the API.
    virtual void DoRegisterClasses(mlr::script::Library& lib);
    virtual void DoRegisterSysUtils(mlr::script::Library& lib);
    virtual void DoRegisterCommon(mlr::script::Library& lib);

private:
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::shared_ptr<IMlrCliServiceStrings> FSvcStrings;
    bool FRegistered = false;
    mlr::script::ClassInfo* FTypeGeneratorInfo = nullptr;
    TMlrScriptApiRegistration FRegisterUserInterface = nullptr;
};

void RegisterMlrCliServiceScripter_Pax_Registration(mlr::di::Container& c,
                                                    TMlrScriptApiRegistration aRegisterUserInterface = nullptr);
