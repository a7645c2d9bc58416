/*
 * Turns a build kind into a factory for its generator and keeps what generators share: normalised
 * paths and the log counts. The caller gets a factory by kind, makes the generator, sets its paths
 * and calls Compile. Log lines, including the one from SetFileName, are counted first and then
 * passed to OnLog, so the handler should be set before the paths.
 */
#include "generation/TMlrGeneratorBase.h"
#include "content/MlrContentObjects.h"
#include "content/TMlrProjects.h"
#include "core/common/MlrUtils.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char* const kKinds[] = {"chm", "code", "epub", "html", "mobi", "pdf", "qthelp", "word"};

// A generator class whose output this program cannot make yet: every run fails with a
// line that says so.
class TMlrGeneratorUnavailable : public TMlrGeneratorBase {
public:
    // FKind belongs to the base class, so it is assigned in the body and not in an initialiser
    // list.
    explicit TMlrGeneratorUnavailable(QString kind) { FKind = std::move(kind); }
    bool Compile() override
    {
        Log(QStringLiteral("The \"%1\" generator is not available in this version of Manulore.").arg(FKind), ltError);
        return false;
    }
};

} // namespace

TMlrGeneratorBase::TMlrGeneratorBase() = default;
TMlrGeneratorBase::~TMlrGeneratorBase() = default;

TMlrGeneratorBase::TMlrGeneratorClass TMlrGeneratorBase::GetGeneratorClassFromBuildKind(const QString& aKind)
{
    for (const char* k : kKinds)
        if (mlr::SameTextAscii(aKind, QLatin1String(k))) {
            // The factory may outlive this call, so it captures its own copy. The table's spelling
            // is used: "PDF" gives the kind "pdf".
            const QString kind = QLatin1String(k);
            return [kind] { return std::make_unique<TMlrGeneratorUnavailable>(kind); };
        }
    // An empty std::function; callers must test it, because calling it throws
    // std::bad_function_call.
    return {};
}

void TMlrGeneratorBase::SetFileName(const QString& aFileName)
{
    if (aFileName == FFileName)
        return;
    FFileName = aFileName;
    if (!FFileName.isEmpty() && QFileInfo(FFileName).isRelative()) {
        // With the project /home/a/Help.mlr, "out/x.pdf" becomes "/home/a/out/x.pdf" and the
        // output path "/home/a/out/". Without a project name the current folder is the base.
        const QString project = MlrProjects ? MlrProjects->GetProjectName() : QString();
        const QString base = project.isEmpty() ? QDir::currentPath() : QFileInfo(project).absolutePath();
        FFileName = QDir::cleanPath(QDir(base).absoluteFilePath(FFileName));
        Log(QStringLiteral("Exporting to a relative path. Changed to \"%1\"").arg(FFileName), ltInfo);
    }
    FOutputPath = FFileName.isEmpty() ? QString() : QFileInfo(FFileName).absolutePath() + QLatin1Char('/');
}

void TMlrGeneratorBase::SetTemplatePath(const QString& aTemplatePath)
{
    if (aTemplatePath == FTemplatePath)
        return;
    FTemplatePath = aTemplatePath.isEmpty() || aTemplatePath.endsWith(QLatin1Char('/')) ? aTemplatePath
                                                                                        : aTemplatePath + QLatin1Char('/');
}

bool TMlrGeneratorBase::Compile() { return false; }

void TMlrGeneratorBase::Log(const QString& aLogText, TMlrGeneratorLogType aType)
{
    switch (aType) {
    case ltInfo: FGeneratorInfo.SetLogInfoCount(FGeneratorInfo.LogInfoCount() + 1); break;
    case ltWarning: FGeneratorInfo.SetLogWarningCount(FGeneratorInfo.LogWarningCount() + 1); break;
    case ltError: FGeneratorInfo.SetLogErrorCount(FGeneratorInfo.LogErrorCount() + 1); break;
    // Text, debug and volatile lines reach OnLog without being counted.
    default: break;
    }
    if (OnLog)
        OnLog(*this, aLogText, aType);
}
