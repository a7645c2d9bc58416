#pragma once
#include "libs/core/IMlrCliServiceLogging.h"
#include <memory>

class IMlrCliOptionsGlobal;
class IMlrCliServiceConsole;
namespace mlr::di { class Container; }

class TMlrCliServiceLogging : public TMlrService, public IMlrCliServiceLogging {
public:
    TMlrCliServiceLogging(std::shared_ptr<IMlrCliOptionsGlobal> optionGlobal, std::shared_ptr<IMlrCliServiceConsole> console);
    ~TMlrCliServiceLogging() override;
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceLogging"); }

    // Opens the log file named by the global options (appending; UTF-8 with a byte-order
    // mark when new or empty). Raises mlr::EFileError when it cannot be opened, when it is
    // no regular file (a pipe or a device would block or never keep the lines) and when it
    // is the project of the command line or one of its companion files.
    void InitLogging() override;
    // A line that can't be written to the log file closes it and raises mlr::EFileError
    // with the system's reason; later lines go to the console only.
    void LogRaw(const QString& value) override;
    void Log(const QString& value, TMlrCliServiceLoggingLevel level, const QString& service) override;
    void LogInfo(const QString& value, const QString& service) override { Log(value, llInfo, service); }
    void LogVerbose(const QString& value, const QString& service) override;
    void LogWarning(const QString& value, const QString& service) override { Log(value, llWarning, service); }
    void LogError(const QString& value, const QString& service) override { Log(value, llError, service); }
    void WaitForUserInput() override;
    QString GetLogFileError() const override { return FLogFileError; }

    static QString LevelPrefix(TMlrCliServiceLoggingLevel level);
    static uint8_t LevelColor(TMlrCliServiceLoggingLevel level);
    // The text as it is shown and stored: control characters made visible, and each line
    // after a line break inside the text indented, so that no text can start a line that
    // looks like one of the log's own. Line breaks that end the text stay as they are.
    static QString LineText(const QString& text);

private:
    void Emit(const QString& line, bool toConsole);
    void WriteToFile(const QString& text);
    void WriteAll(const QByteArray& bytes);
    void CloseFile() noexcept;

    std::shared_ptr<IMlrCliOptionsGlobal> FOptionGlobal;
    std::shared_ptr<IMlrCliServiceConsole> FSvcConsole;
    int FLogFileWriter = -1;
    QString FLogFilePath;
    QString FLogFileError;
};

void RegisterMlrCliServiceLogging(mlr::di::Container& c);
