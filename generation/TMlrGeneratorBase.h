#pragma once
// The generator family's common base: one generator per build kind. A caller sets the
// output file and template folder, names the build in the generator information and
// calls Compile; every log line goes to OnLog.

#include "content/TMlrGeneratorInfo.h"

#include <QString>
#include <functional>
#include <memory>

enum TMlrGeneratorLogType { ltText, ltDebug, ltInfo, ltWarning, ltError, ltVolatile };

class TMlrGeneratorBase {
public:
    TMlrGeneratorBase();
    virtual ~TMlrGeneratorBase();
    TMlrGeneratorBase(const TMlrGeneratorBase&) = delete;
    TMlrGeneratorBase& operator=(const TMlrGeneratorBase&) = delete;

    using TOnGeneratorLogEvent = std::function<void(TMlrGeneratorBase& aGenerator, const QString& aLogText, TMlrGeneratorLogType aType)>;
    // Makes a generator of one class.
    using TMlrGeneratorClass = std::function<std::unique_ptr<TMlrGeneratorBase>()>;

    // The class for a build kind (compared without regard to case); empty for an unknown kind.
    static TMlrGeneratorClass GetGeneratorClassFromBuildKind(const QString& aKind);

    // A relative path is made absolute against the project file's folder (logged).
    void SetFileName(const QString& aFileName);
    const QString& FileName() const { return FFileName; }
    const QString& OutputPath() const { return FOutputPath; }
    // Stored with a trailing "/"; empty means the kind's default template.
    void SetTemplatePath(const QString& aTemplatePath);
    const QString& TemplatePath() const { return FTemplatePath; }
    TMlrGeneratorInfo& GeneratorInfo() { return FGeneratorInfo; }

    // Generates the build; true when it succeeded.
    virtual bool Compile();

    // Counts info, warning and error lines in the generator information and hands the
    // line to OnLog.
    void Log(const QString& aLogText, TMlrGeneratorLogType aType);

    TOnGeneratorLogEvent OnLog;

protected:
    QString FKind;

private:
    QString FFileName;
    QString FOutputPath;
    QString FTemplatePath;
    TMlrGeneratorInfo FGeneratorInfo;
};
