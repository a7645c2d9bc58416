#pragma once
// A script library with the classes unit, and running scripts against it.

#include "generation/rtl/classes/RtlClasses.h"
#include "tests/script/ScriptTestUtil.h"

inline mlr::script::Library& classesLibrary()
{
    static mlr::script::Library* lib = [] {
        auto* l = new mlr::script::Library;
        mlr::rtl::RegisterClasses(*l);
        // The system utilities' file modes, which file streams take.
        l->registerConstants(QStringLiteral("fmOpenRead = 0; fmOpenWrite = 1; fmOpenReadWrite = 2; fmShareCompat = 0;"
                                            "fmShareExclusive = 16; fmShareDenyWrite = 32; fmShareDenyRead = 48; fmShareDenyNone = 64;"));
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
