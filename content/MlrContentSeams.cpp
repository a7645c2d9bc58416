/*
 * Keeps two process-wide values: the generator now running and one seams object built on first
 * use. A scope object saves the previous generator, installs its own and puts the saved one back
 * on destruction, so nested scopes must end in reverse order.
 */
#include "content/MlrContentSeams.h"

namespace {
IMlrRunningGenerator* gRunningGenerator = nullptr;
}

IMlrRunningGenerator* RunningGenerator() { return gRunningGenerator; }

TMlrRunningGeneratorScope::TMlrRunningGeneratorScope(IMlrRunningGenerator& aGenerator) : FPrevious(gRunningGenerator)
{
    gRunningGenerator = &aGenerator;
}

TMlrRunningGeneratorScope::~TMlrRunningGeneratorScope() { gRunningGenerator = FPrevious; }

TMlrContentSeams& ContentSeams()
{
    static TMlrContentSeams seams;
    return seams;
}
