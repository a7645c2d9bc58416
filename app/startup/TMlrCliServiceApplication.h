/*
 * Takes the program from its command line to its exit code. Run starts localization and strings,
 * parses the command line and opens the log, then shows the help, generates builds on the console
 * or runs the main window's event loop. The last two create the modules before the global objects
 * and free them in the opposite order.
 */
#pragma once
#include "libs/core/IMlrCliServiceApplication.h"
#include <functional>
#include <memory>

class IMlrCliOptionsBuild;
class IMlrCliOptionsGlobal;
class IMlrCliServiceCommandLine;
class IMlrCliServiceConsole;
class IMlrCliServiceDebugLogging;
class IMlrCliServiceLocalization;
class IMlrCliServiceLogging;
class IMlrCliServiceStrings;
namespace mlr::di { class Container; }
struct TMlrBuildInfo;
class IMlrServerLoginPrompt;
class TmodDataConnection;
class TmodGeneral;
class TwinMain;

struct TMlrCliServiceApplicationDeps {
    std::shared_ptr<IMlrCliOptionsBuild> optionsBuild;
    std::shared_ptr<IMlrCliOptionsGlobal> optionsGlobal;
    std::shared_ptr<IMlrCliServiceCommandLine> commandLine;
    std::shared_ptr<IMlrCliServiceConsole> console;
    std::shared_ptr<IMlrCliServiceDebugLogging> debugLogging;
    std::shared_ptr<IMlrCliServiceLocalization> localization;
    std::shared_ptr<IMlrCliServiceLogging> logging;
    std::shared_ptr<IMlrCliServiceStrings> strings;
};

class TMlrCliServiceApplication : public TMlrService, public IMlrCliServiceApplication {
public:
    explicit TMlrCliServiceApplication(TMlrCliServiceApplicationDeps deps);
    // Defined in the .cpp because the unique_ptr members point to types that are incomplete here.
    // It calls FreeModules, so the global names are cleared as well.
    ~TMlrCliServiceApplication() override;
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceApplication"); }

    // Returns 0 for success, 1 for a failure or a log file that lost lines, and 128 plus the
    // signal number for a GUI run ended by a signal: 143 for SIGTERM (15).
    int Run() override;

private:
    void InitSystems();
    void ShowCommandLineError(const QString& errorText);
    int RunCommand();
    int RunConsoleBuild();
    int RunGui();
    int DoBuild();
    bool GenerateBuild(const TMlrBuildInfo& aBuild);
    void OnGeneratorLog(const QString& aText, int aType);
    // A run's modules and (in the GUI run) its main window, under their global names; the
    // run frees them however it ends, after the global objects.
    void CreateModules(bool aWithMainWindow);
    // Can be called repeatedly: error paths, scope guards and the destructor all do, and a second
    // call finds the owners empty.
    void FreeModules();

    std::shared_ptr<IMlrCliOptionsBuild> FOptionsBuild;
    std::shared_ptr<IMlrCliOptionsGlobal> FOptionsGlobal;
    std::shared_ptr<IMlrCliServiceCommandLine> FSvcCommandLine;
    std::shared_ptr<IMlrCliServiceConsole> FSvcConsole;
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::shared_ptr<IMlrCliServiceLocalization> FSvcLocalization;
    std::shared_ptr<IMlrCliServiceLogging> FSvcLogging;
    std::shared_ptr<IMlrCliServiceStrings> FSvcStrings;
    std::unique_ptr<TwinMain> FMainWindow;
    std::unique_ptr<TmodGeneral> FGeneral;
    // The shell's answer to the connection module's questions; it outlives the module.
    std::unique_ptr<IMlrServerLoginPrompt> FLoginPrompt;
    std::unique_ptr<TmodDataConnection> FDataConnection;
};

void RegisterMlrCliServiceApplication(mlr::di::Container& c);
