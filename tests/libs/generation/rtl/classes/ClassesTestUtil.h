#pragma once
// A script library with the classes unit and the system utilities after it, as the program
// registers them, and running scripts against it.

#include "libs/generation/rtl/classes/RtlClasses.h"
#include "libs/generation/rtl/sysutils/RtlSysUtils.h"
#include "tests/libs/script/ScriptTestUtil.h"

inline mlr::script::Library& classesLibrary()
{
    static mlr::script::Library* lib = [] {
        auto* l = new mlr::script::Library;
        mlr::rtl::RegisterClasses(*l);
        mlr::rtl::RegisterSysUtils(*l);
        return l;
    }();
    return *lib;
}

inline ScriptRun runClasses(const QString& source) { return runScript(source, classesLibrary()); }

// Our output with the engine's CR LF line ends as LF.
inline std::string lfText(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s.toStdString();
}
