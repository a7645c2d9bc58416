/*
 * Declares the logging service, whose level methods all lead to Log and from there to the console
 * and the log file. It needs the global options and the console service for its whole life and
 * shares ownership of both.
 */
#pragma once
#include "core/IMlrCliServiceLogging.h"
#include <QFile>
#include <memory>

class IMlrCliOptionsGlobal;
class IMlrCliServiceConsole;
namespace mlr::di { class Container; }

class TMlrCliServiceLogging : public TMlrService, public IMlrCliServiceLogging {
public:
    TMlrCliServiceLogging(std::shared_ptr<IMlrCliOptionsGlobal> optionGlobal, std::shared_ptr<IMlrCliServiceConsole> console);
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceLogging"); }

    // Opens the log file named by the global options (appending; UTF-8 with a byte-order
    // mark when new or empty). Raises mlr::EFileError when it cannot be opened.
    void InitLogging() override;
    void LogRaw(const QString& value) override;
    void Log(const QString& value, TMlrCliServiceLoggingLevel level, const QString& service) override;
    void LogInfo(const QString& value, const QString& service) override { Log(value, llInfo, service); }
    // Not a plain forward to Log like its neighbours: it checks the verbose option first.
    void LogVerbose(const QString& value, const QString& service) override;
    void LogWarning(const QString& value, const QString& service) override { Log(value, llWarning, service); }
    void LogError(const QString& value, const QString& service) override { Log(value, llError, service); }
    void WaitForUserInput() override;

    static QString LevelPrefix(TMlrCliServiceLoggingLevel level);
    static uint8_t LevelColor(TMlrCliServiceLoggingLevel level);

private:
    // Adds the line end itself and flushes after each line, so callers pass text without a final
    // break.
    void WriteToFile(const QString& text);

    std::shared_ptr<IMlrCliOptionsGlobal> FOptionGlobal;
    std::shared_ptr<IMlrCliServiceConsole> FSvcConsole;
    // Null until InitLogging succeeds with a non-blank path; null means console output only.
    std::unique_ptr<QFile> FLogFileWriter;
};

void RegisterMlrCliServiceLogging(mlr::di::Container& c);
