/*
 * Makes the shell's hint, options and new-project windows reachable from the code that opens them,
 * and withdraws them at the end. CreateShellWindows uses winMain and modGeneral, so it runs after
 * both exist; without modGeneral the hint and the CHM hook are still set up. FreeShellWindows
 * takes back the pointers handed out before it deletes the hint.
 */
#include "app/startup/MlrShellWindows.h"
#include "libs/core/IMlrCliServiceHintManager.h"
#include "libs/import/TMlrImporterChm.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/shell/TMlrNewProjectPresenter.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinConfiguration.h"
#include "gui/shell/TwinHint.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/TwinNewProject.h"

namespace {

// The table of contents of a compiled help file, read by the CHM importer without
// creating any topic.
bool ImportChmToc(const QString& aFile, std::vector<TMlrTocEntry>& anEntries)
{
    TMlrImporterChm importer(aFile);
    // A failed import returns before anything is appended, so the caller's list stays as it was.
    if (!importer.Import())
        return false;
    const auto& tree = importer.TocTree();
    // The list is flat: the depth stored with each name is what keeps the nesting.
    for (const int i : tree.TreeOrder())
        anEntries.emplace_back(tree.Depth(i), tree.Item(i).sName);
    return true;
}

// The new-project window, a new one at every "New project".
class TMlrNewProjectWindow : public IMlrNewProjectWindow {
public:
    TMlrNewProjectAnswer AskNewProject() override
    {
        TwinNewProject window(winMain);
        return window.Run();
    }
};

IMlrNewProjectWindow* NewProjectWindow()
{
    // Static, so the pointer held by modGeneral stays valid between calls.
    static TMlrNewProjectWindow window;
    return &window;
}

} // namespace

void CreateShellWindows()
{
    winHint = new TwinHint(winMain);
    if (auto hints = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceHintManager>())
        hints->SetHintWindow(winHint);
    TMlrNewProjectPresenter::Hooks().importChmToc = &ImportChmToc;
    if (!modGeneral)
        return;
    modGeneral->SetWindowOpener(QStringLiteral("actnOptions"), [] { TwinConfiguration::Execute(winMain); });
    modGeneral->SetNewProjectWindow(NewProjectWindow());
}

void FreeShellWindows()
{
    if (modGeneral) {
        modGeneral->SetWindowOpener(QStringLiteral("actnOptions"), nullptr);
        modGeneral->SetNewProjectWindow(nullptr);
    }
    // Assigning a fresh object resets all the hooks, not just importChmToc.
    TMlrNewProjectPresenter::Hooks() = TMlrNewProjectHooks();
    if (auto hints = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceHintManager>())
        hints->SetHintWindow(nullptr);
    delete winHint; // clears its name
}
