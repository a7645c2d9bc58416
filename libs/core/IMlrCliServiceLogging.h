#pragma once
#include "libs/core/MlrService.h"
#include <QString>

enum TMlrCliServiceLoggingLevel { llVerbose, llInfo, llWarning, llError };

// The user-facing log of command-line runs: tagged, coloured lines on the console and
// the same lines in the log file named on the command line. Format overloads take a
// format already applied by the caller (QString::arg). Every text is shown with its
// control characters made visible: lines carry project data, script messages and tool
// output, which must not drive the terminal or pass for lines of their own.
class IMlrCliServiceLogging : public virtual IMlrService {
public:
    virtual void InitLogging() = 0;
    virtual void LogRaw(const QString& value) = 0;
    virtual void Log(const QString& value, TMlrCliServiceLoggingLevel level, const QString& service) = 0;
    virtual void LogInfo(const QString& value, const QString& service) = 0;
    virtual void LogVerbose(const QString& value, const QString& service) = 0;
    virtual void LogWarning(const QString& value, const QString& service) = 0;
    virtual void LogError(const QString& value, const QString& service) = 0;
    virtual void WaitForUserInput() = 0;
    // Why the log file stopped receiving lines (a write failed); empty while it works or
    // when there is none. A run whose log lost lines has failed.
    virtual QString GetLogFileError() const { return QString(); }
};
