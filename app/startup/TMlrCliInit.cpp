/*
 * Puts the program's services together in one dependency container. Each Register function adds
 * its part to the container it is given, and Build follows once all of them have run. The overload
 * without a parameter does the same for the global container, where CreateShellWindows later looks
 * up the hint manager.
 */
#include "app/startup/TMlrCliInit.h"
#include "libs/core/TMlrCliOptions.h"
#include "libs/core/TMlrCliOptionsSettings.h"
#include "libs/core/TMlrCliServiceCommandLine.h"
#include "libs/core/TMlrCliServiceConsole.h"
#include "libs/core/TMlrCliServiceDebugLogging.h"
#include "libs/core/TMlrCliServiceEvents.h"
#include "libs/core/TMlrCliServiceGraphics.h"
#include "libs/core/TMlrCliServiceHintManager.h"
#include "libs/core/TMlrCliServiceHttpServer.h"
#include "libs/core/TMlrCliServiceLocalization.h"
#include "libs/core/TMlrCliServiceLogging.h"
#include "libs/core/TMlrCliServiceStrings.h"
#include "libs/core/TMlrCliServiceSyntaxHighlighter.h"
#include "libs/core/TMlrCliServiceUserNotification.h"
#include "libs/core/TMlrCliServiceUtils.h"
#include "app/startup/TMlrCliServiceApplication.h"
#include "libs/generation/TMlrCliServiceScripter.h"
#include "libs/generation/TMlrCliServiceScripter_Registration.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/shell/TMlrMessageBoxPrompt.h"
#include "gui/shell/TMlrUI.h"

void TMlrCliInit::BuildDiContainer(mlr::di::Container& c)
{
    RegisterMlrCliOptionsBuild(c);
    RegisterMlrCliOptionsGlobal(c);
    RegisterMlrCliOptionsSettings(c);
    // Registered ahead of the command line, console and logging services it depends on. That works
    // because its factory resolves them when it runs, not at registration.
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
    // The user interface's script functions come in as a function pointer, so the scripter's
    // registration needs no knowledge of the shell.
    RegisterMlrCliServiceScripter_Pax_Registration(c, &RegisterMlrUIScriptApi);
    RegisterMlrCliServiceStrings(c);
    RegisterMlrCliServiceSyntaxHighlighter(c);
    // The windowed program answers notifications with message boxes; a console run never
    // asks the prompt.
    RegisterMlrCliServiceUserNotification(c, std::make_shared<TMlrMessageBoxPrompt>());
    RegisterMlrCliServiceUtils(c);
    // Comes last: a new registration belongs above this call, with the others.
    c.Build();
}

void TMlrCliInit::BuildDiContainer() { BuildDiContainer(mlr::di::GlobalContainer()); }
