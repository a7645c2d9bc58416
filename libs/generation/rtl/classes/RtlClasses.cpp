/*
 * Fills a script library with the classes unit, the base part first because components derive from
 * its TPersistent, and reports the live instance count.
 */
#include "libs/generation/rtl/classes/RtlClasses.h"

#include "libs/generation/rtl/classes/RtlClassesInternal.h"

namespace mlr::rtl {

void RegisterClasses(mlr::script::Library& lib)
{
    using namespace classes;
    registerBase(lib);
    registerComponents(lib);
    registerLists(lib);
    registerStreams(lib);
    registerStrings(lib);
    registerParser(lib);
}

int LiveClassesInstances() { return classes::RtlObject::liveCount(); }

} // namespace mlr::rtl
