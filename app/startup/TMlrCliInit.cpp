#include "app/startup/TMlrCliInit.h"
#include "core/TMlrCliOptions.h"
#include "core/TMlrCliOptionsSettings.h"
#include "core/TMlrCliServiceCommandLine.h"
#include "core/TMlrCliServiceConsole.h"
#include "core/TMlrCliServiceDebugLogging.h"
#include "core/TMlrCliServiceEvents.h"
#include "core/TMlrCliServiceGraphics.h"
#include "core/TMlrCliServiceHintManager.h"
#include "core/TMlrCliServiceHttpServer.h"
#include "core/TMlrCliServiceLocalization.h"
#include "core/TMlrCliServiceLogging.h"
#include "core/TMlrCliServiceStrings.h"
#include "core/TMlrCliServiceSyntaxHighlighter.h"
#include "core/TMlrCliServiceUserNotification.h"
#include "core/TMlrCliServiceUtils.h"
#include "app/startup/TMlrCliServiceApplication.h"
#include "generation/TMlrCliServiceScripter_Pax.h"
#include "generation/TMlrCliServiceScripter_Pax_Registration.h"
#include "platform/container/MlrContainer.h"
#include "shell/TMlrMessageBoxPrompt.h"
#include "shell/TMlrUI.h"

void TMlrCliInit::BuildDiContainer(mlr::di::Container& c)
{
    RegisterMlrCliOptionsBuild(c);
    RegisterMlrCliOptionsGlobal(c);
    RegisterMlrCliOptionsSettings(c);
    RegisterMlrCliServiceApplication(c);
    RegisterMlrCliServiceCommandLine(c);
    RegisterMlrCliServiceConsole(c);
    RegisterMlrCliServiceDebugLogging(c);
    RegisterMlrCliServiceEvents(c);
    RegisterMlrCliServiceGraphics(c);
    RegisterMlrCliServiceHintManager(c);
    RegisterMlrCliServiceHttpServer(c);
    RegisterMlrCliServiceLocalization(c);
    RegisterMlrCliServiceLogging(c);
    RegisterMlrCliServiceScripter_Pax(c);
    RegisterMlrCliServiceScripter_Pax_Registration(c, &RegisterMlrUIScriptApi);
    RegisterMlrCliServiceStrings(c);
    RegisterMlrCliServiceSyntaxHighlighter(c);
    // The windowed program answers notifications with message boxes; a console run never
    // asks the prompt.
    RegisterMlrCliServiceUserNotification(c, std::make_shared<TMlrMessageBoxPrompt>());
    RegisterMlrCliServiceUtils(c);
    c.Build();
}

void TMlrCliInit::BuildDiContainer() { BuildDiContainer(mlr::di::GlobalContainer()); }
