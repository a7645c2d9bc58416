#include "app/startup/TMlrCliServiceApplication.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/core/IMlrCliServiceCommandLine.h"
#include "libs/core/IMlrCliServiceConsole.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceLocalization.h"
#include "libs/core/IMlrCliServiceLogging.h"
#include "libs/core/IMlrCliServiceStrings.h"
#include "app/startup/MlrBuildOverrides.h"
#include "app/startup/MlrConsoleStop.h"
#include "app/startup/MlrGuiStop.h"
#include "app/startup/MlrGlobalObjects.h"
#include "libs/common/MlrException.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrTemplates.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/generation/TMlrGeneratorBase.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/forms/TMlrForm.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/TwinServerConnection.h"

#include <QApplication>
#include <QScopeGuard>

namespace {

template <class T>
void Own(std::unique_ptr<T>& anOwner, T*& aName, T* anObject)
{
    anOwner.reset(anObject);
    aName = anObject;
}

template <class T>
void Free(std::unique_ptr<T>& anOwner, T*& aName)
{
    const bool named = anOwner && aName == anOwner.get();
    anOwner.reset();
    if (named)
        aName = nullptr;
}

} // namespace

TMlrCliServiceApplication::TMlrCliServiceApplication(TMlrCliServiceApplicationDeps d)
    : FOptionsBuild(std::move(d.optionsBuild)), FOptionsGlobal(std::move(d.optionsGlobal)),
      FSvcCommandLine(std::move(d.commandLine)), FSvcConsole(std::move(d.console)),
      FSvcDebugLogging(std::move(d.debugLogging)), FSvcLocalization(std::move(d.localization)),
      FSvcLogging(std::move(d.logging)), FSvcStrings(std::move(d.strings))
{
    // No single-instance mutex: nothing in the program waits on it, and Linux has no
    // named mutex that another program could look for.
}

TMlrCliServiceApplication::~TMlrCliServiceApplication() { FreeModules(); }

void TMlrCliServiceApplication::CreateModules(bool aWithMainWindow)
{
    if (aWithMainWindow)
        Own(FMainWindow, winMain, new TwinMain());
    Own(FGeneral, modGeneral, new TmodGeneral());
    if (!FLoginPrompt)
        FLoginPrompt = std::make_unique<TMlrServerLoginPrompt>();
    Own(FDataConnection, modDataConnection, new TmodDataConnection(FLoginPrompt.get()));
}

void TMlrCliServiceApplication::FreeModules()
{
    // The main window goes last, after the modules that work on it (its frames and windows
    // went with the global objects).
    Free(FDataConnection, modDataConnection);
    Free(FGeneral, modGeneral);
    Free(FMainWindow, winMain);
}

void TMlrCliServiceApplication::InitSystems()
{
    FSvcLocalization->InitLocalizationSystem();
    FSvcStrings->InitStringSystem();
}

int TMlrCliServiceApplication::Run()
{
    int result = 1;
    try {
        result = RunCommand();
    } catch (const std::exception& e) {
        // Only a log line that couldn't be written gets here from the help or error
        // paths; the log file is closed by then, so the report reaches the console.
        ShowCommandLineError(mlr::ExceptionMessage(e));
        result = 1;
    }
    // A run whose log file lost lines has not done what was asked of it.
    return FSvcLogging->GetLogFileError().isEmpty() ? result : 1;
}

int TMlrCliServiceApplication::RunCommand()
{
    try {
        InitSystems();
    } catch (const std::exception& e) {
        ShowCommandLineError(QStringLiteral("Internal Error: \"%1\"").arg(mlr::ExceptionMessage(e)));
        return 1;
    }

    if (QCoreApplication::instance()) {
        // No display name: Qt would add it to every window's title, and the windows name
        // the program in their own titles ("sample.mlr - Manulore 5.0.0.1"). Message boxes
        // take the application's name instead.
        QCoreApplication::setApplicationName(QStringLiteral("Manulore"));
    }

    if (!FSvcCommandLine->Parse()) {
        ShowCommandLineError(FSvcCommandLine->GetErrorText());
        return 1;
    }
    const QString command = FSvcCommandLine->GetCommand();

    try {
        FSvcLogging->InitLogging();
    } catch (const std::exception& e) {
        ShowCommandLineError(QStringLiteral("Log initialization error: \"%1\"").arg(mlr::ExceptionMessage(e)));
        return 1;
    }

    if (FOptionsGlobal->GetShowHelp()) {
        FSvcConsole->AllocConsole();
        FSvcCommandLine->DisplayUsage(QString(), true);
        return 0;
    }

    if (command.compare(QLatin1String("build"), Qt::CaseInsensitive) == 0)
        return RunConsoleBuild();
    return RunGui();
}

int TMlrCliServiceApplication::RunConsoleBuild()
{
    FSvcConsole->AllocConsole();
    const MlrConsoleStop stopGuard;
    int result = 1;
    const auto freeModules = qScopeGuard([this] { FreeModules(); });
    try {
        CreateModules(false);
        try {
            CreateGlobalObjects();
            FSvcLocalization->LocalizeFormsAndModules();
            result = DoBuild();
        } catch (...) {
            FreeGlobalObjects();
            throw;
        }
        FreeGlobalObjects();
    } catch (const std::exception& e) {
        // Freed before the report, not after it as the guard would.
        FreeModules();
        ShowCommandLineError(mlr::ExceptionMessage(e));
        // An error that ends the run is never reported as success.
        return 1;
    }
    return MlrConsoleStop::Requested() ? 1 : result;
}

int TMlrCliServiceApplication::DoBuild()
{
    if (FOptionsBuild->GetShowHelp()) {
        FSvcCommandLine->DisplayUsage(QStringLiteral("build"), true);
        return 0;
    }
    FSvcCommandLine->DisplayHeader();
    const QString projectPath = FOptionsGlobal->GetProjectPath();
    if (!modGeneral->OpenProject(projectPath, false, false))
        throw mlr::Exception(QStringLiteral("Invalid or missing project file specified: \"%1\"").arg(projectPath));

    // Overrides change the project as loaded for this run only: nothing saves it.
    ApplyOutputAndTemplateOverrides(*FOptionsBuild,
                                    [this](const QString& text) { FSvcLogging->LogWarning(text, QStringLiteral("Global")); });
    const TMlrBuildInfoArray builds =
        MlrBuildsEx->GetBuildListFilteredByName(FOptionsBuild->GetOnly(), FOptionsBuild->GetExcept());
    if (builds.empty()) {
        FSvcLogging->LogWarning(QStringLiteral("No valid build to generate."), QStringLiteral("Global"));
        return 1;
    }
    ApplyVariableAndTagOverrides(*FOptionsBuild);
    bool allGenerated = true;
    for (const TMlrBuildInfo& build : builds) {
        if (MlrConsoleStop::Requested())
            break;
        allGenerated = GenerateBuild(build) && allGenerated;
    }
    if (MlrConsoleStop::Requested()) {
        FSvcLogging->LogError(QStringLiteral("The build was stopped."), QStringLiteral("Global"));
        return 1;
    }
    FSvcLogging->WaitForUserInput();
    // An unattended build that failed, or was skipped, must not report success.
    return allGenerated ? 0 : 1;
}

bool TMlrCliServiceApplication::GenerateBuild(const TMlrBuildInfo& aBuild)
{
    const auto generatorClass = TMlrGeneratorBase::GetGeneratorClassFromBuildKind(aBuild.Kind);
    FSvcLogging->LogRaw(QString());
    if (!generatorClass) {
        // One build of a kind this program doesn't know leaves the others to run.
        FSvcLogging->LogError(QStringLiteral("%1 \"%2\": the build \"%3\" is skipped.")
                                  .arg(QStringLiteral("Invalid build kind"), aBuild.Kind, aBuild.Name),
                              QStringLiteral("Global"));
        return false;
    }
    std::unique_ptr<TMlrGeneratorBase> generator = generatorClass();
    FSvcLogging->LogInfo(QStringLiteral("[%1 \"%2\"]").arg(QStringLiteral("Generating"), aBuild.Name), QStringLiteral("Global"));
    generator->OnLog = [this](TMlrGeneratorBase&, const QString& text, TMlrGeneratorLogType type) {
        OnGeneratorLog(text, type);
    };
    generator->SetFileName(MlrBuildsEx->GetValidBuildOutput(aBuild.Id, aBuild.Output));
    const TMlrTemplateInfo chosen = MlrTemplates ? MlrTemplates->GetTemplateFromName(aBuild.Template, aBuild.Kind) : TMlrTemplateInfo();
    // The generator falls back on the default template of the kind; a name that finds
    // nothing is most likely mistyped, so the author hears of it.
    if (!aBuild.Template.trimmed().isEmpty() && chosen.folder.isEmpty())
        FSvcLogging->LogWarning(QStringLiteral("The template \"%1\" of the build \"%2\" can't be found: the default %3 template is used.")
                                    .arg(aBuild.Template, aBuild.Name, aBuild.Kind),
                                QStringLiteral("Global"));
    generator->SetTemplatePath(chosen.folder);
    generator->GeneratorInfo().SetCurrentBuildId(aBuild.Id);
    if (generator->Compile()) {
        FSvcLogging->LogInfo(QStringLiteral("%1: %2").arg(QStringLiteral("Generation successful"), generator->FileName()),
                             QStringLiteral("Global"));
        return true;
    }
    // A stopped build wrote nothing and went wrong in nothing: the run says it was stopped.
    if (MlrConsoleStop::Requested())
        return false;
    // The output was written, without the contents that couldn't be read.
    if (generator->UnreadableTopicCount() > 0) {
        FSvcLogging->LogError(QStringLiteral("[X] %1: %2 (%3)")
                                  .arg(QStringLiteral("Generation completed with errors"), generator->FileName(),
                                       QStringLiteral("%1 topic(s) whose content couldn't be read").arg(generator->UnreadableTopicCount())),
                              QStringLiteral("Global"));
        return false;
    }
    FSvcLogging->LogError(QStringLiteral("[X] ") + QStringLiteral("An error occurred while generating the documentation."),
                          QStringLiteral("Global"));
    return false;
}

void TMlrCliServiceApplication::OnGeneratorLog(const QString& aText, int aType)
{
    TMlrCliServiceLoggingLevel level = llVerbose;
    switch (aType) {
    case ltInfo: level = llInfo; break;
    case ltWarning: level = llWarning; break;
    case ltError: level = llError; break;
    default: level = llVerbose; break;
    }
    FSvcLogging->Log(aText, level, QStringLiteral("Global"));
}

int TMlrCliServiceApplication::RunGui()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return 1;
    // A termination request ends the run as closing the main window does, without its
    // questions (at a logout nobody answers them): what the windows keep on closing is
    // stored, every event loop returns, and the tear-down below and the services' (the
    // settings among them) run as usual. Unsaved project changes are not saved: only the
    // user decides that.
    enum class Stage { Starting, Running, Ending } stage = Stage::Starting;
    // A settings file that can't take the layout must not keep the program from ending.
    auto keepWindows = [this] {
        try {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<mlr::forms::TMlrForm*>(w); form && form->isVisible())
                    form->FormSizeSave();
            if (winMain && winMain->isVisible())
                winMain->SaveWindowLayout();
        } catch (const std::exception& e) {
            if (FSvcDebugLogging)
                FSvcDebugLogging->LogException(e, QStringLiteral("TMlrCliServiceApplication.RunGui"));
        }
    };
    const MlrGuiStop stopGuard([this, &stage, keepWindows](int aSignal) {
        if (stage == Stage::Ending)
            return;
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogWarning(QStringLiteral("TMlrCliServiceApplication.RunGui: ended by signal %1").arg(aSignal));
        // While starting, the windows aren't in their final state yet: they are kept once
        // the start is over, below.
        if (stage == Stage::Running)
            keepWindows();
        QCoreApplication::exit(128 + aSignal);
    });
    const auto freeModules = qScopeGuard([this] { FreeModules(); });
    CreateModules(true);
    int code = 0;
    try {
        CreateGlobalObjects();
        FSvcLocalization->LocalizeFormsAndModules();
        winMain->show();
        // A signal during the start has left the loops that ran then; the main one would
        // not know of it.
        if (MlrGuiStop::Signal()) {
            keepWindows();
        } else {
            stage = Stage::Running;
            code = app->exec() == 0 ? 0 : 1;
        }
        stage = Stage::Ending;
    } catch (...) {
        stage = Stage::Ending;
        FreeGlobalObjects();
        throw;
    }
    FreeGlobalObjects();
    // The shell's convention for a run ended by a signal.
    return MlrGuiStop::Signal() ? 128 + MlrGuiStop::Signal() : code;
}

void TMlrCliServiceApplication::ShowCommandLineError(const QString& errorText)
{
    const QString command = FSvcCommandLine->GetCommand();
    FSvcConsole->AllocConsole();
    FSvcCommandLine->DisplayHeader();
    FSvcLogging->LogError(QStringLiteral("Invalid command line"), ServiceName());
    FSvcLogging->LogError(errorText, ServiceName());
    FSvcLogging->LogRaw(QString());
    FSvcCommandLine->DisplayUsage(command, false);
}

void RegisterMlrCliServiceApplication(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceApplication>(mlr::di::Lifetime::Singleton, [](mlr::di::Container& c) {
        TMlrCliServiceApplicationDeps d;
        d.optionsBuild = c.Resolve<IMlrCliOptionsBuild>();
        d.optionsGlobal = c.Resolve<IMlrCliOptionsGlobal>();
        d.commandLine = c.Resolve<IMlrCliServiceCommandLine>();
        d.console = c.Resolve<IMlrCliServiceConsole>();
        d.debugLogging = c.Resolve<IMlrCliServiceDebugLogging>();
        d.localization = c.Resolve<IMlrCliServiceLocalization>();
        d.logging = c.Resolve<IMlrCliServiceLogging>();
        d.strings = c.Resolve<IMlrCliServiceStrings>();
        return std::make_shared<TMlrCliServiceApplication>(std::move(d));
    });
}
