// Entry of the program: builds the service container, runs the application service and
// ends the process with its result.

#include "libs/core/IMlrCliOptions.h"
#include "libs/core/IMlrCliServiceApplication.h"
#include "libs/core/TMlrCliOptions.h"
#include "libs/core/TMlrCliServiceCommandLine.h"
#include "libs/core/TMlrCliServiceDebugLogging.h"
#include "libs/core/MlrStringRes.h"
#include "libs/core/MlrWindowMessages.h"
#include "app/startup/TMlrCliInit.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrTables.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/debuglog/DebugLogSink.h"
#include "libs/platform/debuglog/QtMessages.h"

#include <QApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Help, error and build runs need no display: they write to the console only. This is
// decided before the application object exists, on a throw-away parse of the same
// arguments.
bool RunsWithoutWindows(const QStringList& args)
{
    auto global = std::make_shared<TMlrCliOptionsGlobal>();
    auto build = std::make_shared<TMlrCliOptionsBuild>();
    auto debug = std::make_shared<TMlrCliServiceDebugLogging>(mlr::debuglog::Sink::Disabled(), QStringLiteral("SiClient"));
    TMlrCliServiceCommandLine probe(build, global, debug, nullptr);
    const bool ok = probe.ParseArguments(args);
    return !ok || global->GetShowHelp() || !probe.GetCommand().isEmpty();
}

} // namespace

int main(int argc, char* argv[])
{
    // Before anything can make Qt talk: its messages belong in the debug log, the
    // console only shows what the program says.
    mlr::debuglog::InstallQtMessageHandler();
    mlr::PinLocalTimeZone();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    SetProcessArguments(args);

    const bool withoutWindows = RunsWithoutWindows(args);
    if (withoutWindows && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    int exitCode = 1;
    {
        // A run without windows gets no widget application: what it builds fills documents
        // and paints on paint devices, and a widget made on its way ends it at once (Qt
        // aborts with "Must construct a QApplication before a QWidget"), so no window work
        // slips into a console build unnoticed.
        const std::unique_ptr<QGuiApplication> app =
            withoutWindows ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QApplication>(argc, argv);
        try {
            // What the shared units set up before anything else runs: the run's private
            // temporary folders and the program's fixed texts.
            mlr::InitializeUtils();
            mlr::InitializeStringRes();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Manulore cannot start: %s\n", e.what());
            return 1;
        }
        TMlrCliInit::BuildDiContainer();
        {
            auto application = mlr::di::GlobalContainer().Resolve<IMlrCliServiceApplication>();
            exitCode = application->Run();
        }
        // Singletons go while the application object still exists: the settings are
        // written back and the log file is closed here.
        mlr::di::GlobalContainer().Reset();
        mlr::ClearFormsAndFrames();
        mlr::FreeLanguageList();
        // Runs that never load the global objects (help, errors) leave their folder too.
        mlr::DeleteSessionTempDirectory();
    }
    return exitCode;
}
