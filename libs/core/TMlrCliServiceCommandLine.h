#pragma once
#include "libs/core/IMlrCliServiceCommandLine.h"
#include "libs/core/MlrService.h"
#include "libs/platform/cmdline/CommandLineParser.h"
#include <QStringList>
#include <memory>

class IMlrCliOptionsBuild;
class IMlrCliOptionsGlobal;
class IMlrCliServiceDebugLogging;
class IMlrCliServiceLogging;
class IMlrCliOptionsSettings;
namespace mlr::di { class Container; }

class TMlrCliServiceCommandLine : public TMlrService, public IMlrCliServiceCommandLine {
public:
    TMlrCliServiceCommandLine(std::shared_ptr<IMlrCliOptionsBuild> optionsBuild,
                              std::shared_ptr<IMlrCliOptionsGlobal> optionsGlobal,
                              std::shared_ptr<IMlrCliServiceDebugLogging> debugLogging,
                              std::shared_ptr<IMlrCliServiceLogging> logging,
                              std::shared_ptr<IMlrCliOptionsSettings> optionsSettings = nullptr);
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceCommandLine"); }

    void DisplayHeader() override;
    void DisplayUsage(const QString& aCommandText, bool doDisplayHeader) override;
    QString GetCommand() const override { return FCommand; }
    QString GetErrorText() const override { return FErrorText; }
    bool GetHasErrors() const override { return FHasErrors; }
    // Parses the process's arguments (all but the program path).
    bool Parse() override;
    // Parses the given arguments (the program path not included).
    bool ParseArguments(const QStringList& arguments);

    // The program's name in the usage texts.
    static QString ProgramName() { return QStringLiteral("mlr5"); }

private:
    void RegisterGlobalOptions();
    void RegisterBuildCommand();
    QStringList OptionsList(const mlr::cmdline::CommandDefinition& command) const;

    std::shared_ptr<IMlrCliOptionsBuild> FOptionsBuild;
    std::shared_ptr<IMlrCliOptionsGlobal> FOptionsGlobal;
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::shared_ptr<IMlrCliServiceLogging> FSvcLogging;
    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
    mlr::cmdline::OptionsRegistry FRegistry;
    QString FCommand;
    QString FErrorText;
    bool FHasErrors = false;
};

// The process's arguments as given, without the program path. The entry point stores
// them before the application object exists (Qt takes some options out of argv).
void SetProcessArguments(const QStringList& arguments);
const QStringList& ProcessArguments();

void RegisterMlrCliServiceCommandLine(mlr::di::Container& c);
