/*
 * Keeps two process-wide pointers, the running generator and its export context, which scope
 * objects set and put back like a stack. A nested scope saves what it finds and restores that when
 * it ends, so scopes must end in reverse order. The pointers have no lock and don't own what they
 * point at.
 */
#include "libs/content/MlrContentSeams.h"

#include "libs/common/MlrException.h"

namespace {
IMlrRunningGenerator* gRunningGenerator = nullptr;
IMlrExportContext* gRunningExport = nullptr;
}

IMlrRunningGenerator* RunningGenerator() { return gRunningGenerator; }

IMlrExportContext* RunningExportContext() { return gRunningExport; }

void LogRunningExportException(const std::exception& e)
{
    LogRunningExportException(mlr::ExceptionClassName(e), mlr::ExceptionMessage(e));
}

void LogRunningExportException(const QString& aClassName, const QString& aMessage)
{
    if (gRunningExport)
        gRunningExport->Log(QStringLiteral("An exception occurred: [ %1 ]").arg(aClassName + QStringLiteral(": ") + aMessage), ltError);
}

TMlrRunningGeneratorScope::TMlrRunningGeneratorScope(IMlrRunningGenerator& aGenerator)
    : FPrevious(gRunningGenerator), FPreviousExport(gRunningExport)
{
    gRunningGenerator = &aGenerator;
}

TMlrRunningGeneratorScope::TMlrRunningGeneratorScope(IMlrRunningGenerator& aGenerator, IMlrExportContext& anExport)
    : TMlrRunningGeneratorScope(aGenerator)
{
    // The delegated constructor has already saved both previous pointers, so nothing is lost by
    // overwriting here.
    gRunningExport = &anExport;
}

TMlrRunningGeneratorScope::~TMlrRunningGeneratorScope()
{
    gRunningGenerator = FPrevious;
    gRunningExport = FPreviousExport;
}

TMlrContentSeams& ContentSeams()
{
    static TMlrContentSeams seams;
    return seams;
}
