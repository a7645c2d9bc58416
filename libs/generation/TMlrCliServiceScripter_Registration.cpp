/*
 * Fills the process-wide script library with the classes unit, the system utilities and the
 * program's own API, in that order. RegisterAll drives the three steps, logging a failing one by
 * name before passing the exception on. Later calls, from this or another registration object, add
 * nothing. The object also serves the compile step, giving it the script type of the generator
 * info and wrapping a C++ pointer as a script value.
 */
#include "libs/generation/TMlrCliServiceScripter_Registration.h"

#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceStrings.h"
#include "libs/common/DebugTitle.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/generation/MlrScriptApi.h"
#include "libs/generation/MlrScriptApiBinder.h"
#include "libs/generation/MlrScriptApiRoutines.h"
#include "libs/generation/rtl/classes/RtlClasses.h"
#include "libs/generation/rtl/sysutils/RtlSysUtils.h"
#include "libs/platform/script/Script.h"

namespace {

// Registration goes into one process-wide library, so it happens once per process however
// many registration objects exist.
bool gRegistered = false;

} // namespace

TMlrCliServiceScripter_Pax_Registration::TMlrCliServiceScripter_Pax_Registration(
    std::shared_ptr<IMlrCliServiceDebugLogging> debugLogging, TMlrScriptApiRegistration aRegisterUserInterface,
    std::shared_ptr<IMlrCliServiceStrings> strings)
    : FSvcDebugLogging(std::move(debugLogging)), FSvcStrings(std::move(strings)), FRegisterUserInterface(aRegisterUserInterface)
{
}

mlr::script::Library& TMlrCliServiceScripter_Pax_Registration::ScriptLibrary()
{
    return mlr::script::Library::global();
}

// Only the object that did the registering gets the class from DoRegisterCommon. Others look it up
// in the library here and keep it; null means it is not registered yet, and the next call looks
// again.
mlr::script::Type* TMlrCliServiceScripter_Pax_Registration::GetTypeId_TMlrGeneratorInfo()
{
    if (!FTypeGeneratorInfo) FTypeGeneratorInfo = ScriptLibrary().findClass(QStringLiteral("TMlrGeneratorInfo"));
    return FTypeGeneratorInfo ? FTypeGeneratorInfo->type : nullptr;
}

mlr::script::Value TMlrCliServiceScripter_Pax_Registration::GeneratorInfoValue(TMlrGeneratorInfo* info)
{
    return mlr::scriptapi::GeneratorInfoValue(info);
}

// FRegistered answers for this object and gRegistered for the process. With a second object the
// library keeps the strings service and user interface callback of the first.
void TMlrCliServiceScripter_Pax_Registration::RegisterAll()
{
    if (FRegistered) return;
    FRegistered = true;
    if (gRegistered) return;
    gRegistered = true;
    mlr::script::Library& lib = ScriptLibrary();
    struct Step {
        const char* name;
        void (TMlrCliServiceScripter_Pax_Registration::*fn)(mlr::script::Library&);
    };
    // The order matters: the common step builds on the string list classes that the first step
    // registers.
    const Step steps[] = {{"DoRegisterClasses", &TMlrCliServiceScripter_Pax_Registration::DoRegisterClasses},
                          {"DoRegisterSysUtils", &TMlrCliServiceScripter_Pax_Registration::DoRegisterSysUtils},
                          {"DoRegisterCommon", &TMlrCliServiceScripter_Pax_Registration::DoRegisterCommon}};
    for (const Step& s : steps) {
        try {
            (this->*s.fn)(lib);
        } catch (const std::exception& e) {
            if (FSvcDebugLogging)
                FSvcDebugLogging->LogException(e, mlr::DebugTitle(QStringLiteral("TMlrCliServiceScripter_Pax_Registration.%1").arg(QLatin1String(s.name))));
            throw;
        }
    }
}

void TMlrCliServiceScripter_Pax_Registration::DoRegisterClasses(mlr::script::Library& lib)
{
    mlr::rtl::RegisterClasses(lib);
}

void TMlrCliServiceScripter_Pax_Registration::DoRegisterSysUtils(mlr::script::Library& lib)
{
    mlr::rtl::RegisterSysUtils(lib);
}

void TMlrCliServiceScripter_Pax_Registration::DoRegisterCommon(mlr::script::Library& lib)
{
    namespace api = mlr::scriptapi;
    RegisterScriptApiRoutines(lib, FSvcStrings);
    // Declared ahead of RegisterTopics, whose index hierarchy functions return this type.
    lib.registerTypes(QStringLiteral("TMlrIntegerArray = array of Integer;"));
    // String lists are made and read through the classes unit registered before.
    api::PrepareStringLists(lib);
    FTypeGeneratorInfo = api::RegisterGeneratorInfo(lib);
    api::RegisterFuncBase(lib);
    // The callback is optional; it runs once the function base exists and before the projects,
    // builds and topics are added.
    if (FRegisterUserInterface)
        FRegisterUserInterface(lib);
    api::RegisterProjects(lib);
    api::RegisterBuilds(lib);
    api::RegisterKeywordsAndTags(lib);
    api::RegisterTopics(lib);
    api::RegisterLibraryItems(lib);
    // TMlrEditor (MlrEditor) and TMlrJsSearchEngine (MlrJsSearchEngine), which the start-up
    // adds beside making them.
    api::RegisterScriptApiExtensions(lib);
}

void RegisterMlrCliServiceScripter_Pax_Registration(mlr::di::Container& c, TMlrScriptApiRegistration aRegisterUserInterface)
{
    // A singleton, unlike the script hosts, so hosts from one container share it. The strings
    // service is fetched with TryResolve because it is optional: without it registration still
    // succeeds, and only a script that calls a filter fails.
    c.RegisterType<IMlrCliServiceScripter_Pax_Registration>(
        mlr::di::Lifetime::Singleton, [aRegisterUserInterface](mlr::di::Container& c) {
            return std::make_shared<TMlrCliServiceScripter_Pax_Registration>(c.Resolve<IMlrCliServiceDebugLogging>(),
                                                                             aRegisterUserInterface,
                                                                             c.TryResolve<IMlrCliServiceStrings>());
        });
}
