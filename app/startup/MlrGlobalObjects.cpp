#include "app/startup/MlrGlobalObjects.h"
#include "app/startup/MlrDictionariesWiring.h"
#include "app/startup/MlrEditorDialogWindows.h"
#include "app/startup/MlrImportHost.h"
#include "app/startup/MlrShellWindows.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrProjectContent.h"
#include "libs/core/MlrStringRes.h"
#include "libs/core/MlrWindowMessages.h"
#include "libs/common/MlrTables.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/TMlrClientRules.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/MlrRVUtils.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrDictionaries.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "gui/shell/editorframe/TfrmTopicEditor.h"
#include "gui/editor/dialogs/TwinEditorPopup.h"
#include "gui/editor/dialogs/TwinManageBuildTags.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/generation/html/MlrEditorScriptApi.h"
#include "libs/generation/html/TMlrGeneratorHtml.h"
#include "libs/generation/report/TMlrGeneratorPdf.h"
#include "libs/generation/search/TMlrJsSearchEngine.h"
#include "gui/generation/TwinGenerator.h"
#include "gui/generation/TwinScriptEditor.h"
#include "gui/generation/TwinEditTemplate.h"
#include "gui/generation/TwinHttpServer.h"
#include "gui/import/TwinImport.h"
#include "gui/import/TwinAnalyzer.h"
#include "gui/shell/MlrHelp.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TMlrMainRibbon.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TfrmBase.h"
#include "gui/shell/TfrmProjectOptions.h"
#include "gui/shell/TfrmWelcome.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/TwinDateTimeFormat.h"
#include "gui/shell/TwinServerConnection.h"

#include <functional>
#include <vector>

namespace {

// One global object: how it is freed (nulling its global name). Objects are created in
// the loader's order and freed in the tear-down's order.
struct GlobalObject {
    const char* name;
    std::function<void()> free;
};

std::vector<GlobalObject>& Created()
{
    static std::vector<GlobalObject> list;
    return list;
}

template <class T>
void Create(const char* name, T*& global, T* object)
{
    global = object;
    Created().push_back({name, [&global] {
                             delete global;
                             global = nullptr;
                         }});
}

// The content objects' owner, made with the first of them and freed after the last.
std::unique_ptr<TMlrProjectContent>& ProjectContent()
{
    static std::unique_ptr<TMlrProjectContent> content;
    return content;
}

void CreateContent(const char* name)
{
    if (!ProjectContent()) {
        ProjectContent() = std::make_unique<TMlrProjectContent>();
        if (modDataConnection)
            modDataConnection->SetPendingContents(ProjectContent().get());
    }
    if (ProjectContent()->Create(name))
        Created().push_back({name, [name] { ProjectContent()->Free(name); }});
}

QStringList& FreeOrder()
{
    static QStringList list;
    return list;
}

void FreeByName(const char* name)
{
    auto& list = Created();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (qstrcmp(it->name, name) == 0) {
            FreeOrder() << QLatin1String(name);
            it->free();
            list.erase(it);
            return;
        }
}

void WireContentToTheModules()
{
    // Every change of a client table marks the project modified, once the action module
    // exists.
    if (modDataConnection)
        modDataConnection->OnProjectModified = [] {
            if (modGeneral && MlrProjects)
                MlrProjects->SetProjectModified(true);
        };
    ClientRulesEnvironment().postMessageToFormsAndFrames = [](int message) {
        mlr::PostMessageToFormsAndFrames(message, 0, 0);
    };
}

// The registrations are made once per process and never undone. Keeping numbered list
// styles apart on insertion, the picture cache without limit and the picture classes of
// HTML export ("TJvGifImage" loading as GIF) are how the rich-text layer always works.
void RegisterRichTextClasses()
{
    static const bool registered = [] {
        RegisterMlrRVItems();
        InstallMlrRVGraphicHandler(std::make_unique<TMlrRVGraphicHandler>());
        return true;
    }();
    (void)registered;
}

} // namespace

namespace {

// The template editor: a new window at every use, shown modally, freed when closed.
void EditTemplatesWindow(const QString& aName, const QString& aKind)
{
    EditTemplateHooks().openDialog = modGeneral ? &modGeneral->OpenDialog : nullptr;
    EditTemplateHooks().editDocument = [](QWidget* anOwner, QByteArray& aDocument) {
        TwinEditorPopup popup(anOwner);
        return popup.EditStream(aDocument, false);
    };
    TwinEditTemplate window(winMain);
    window.EditTemplates(aName, aKind);
}

// The generate window as the action module's commands use it: shown modally again and again,
// or running one format at once.
class TMlrGenerateWindow : public IMlrGenerateWindow {
public:
    void ShowGenerateWindow() override
    {
        winGenerator->SetLogMode(false);
        winGenerator->exec();
    }
    void QuickGenerate(const TMlrGeneratorBase::TMlrGeneratorClass& aClass, const QString& aTemplatePath) override
    {
        winGenerator->QuickGenerate(aClass, aTemplatePath);
    }
};

IMlrGenerateWindow* GenerateWindow()
{
    static TMlrGenerateWindow window;
    return &window;
}

// The generate window, shown modally by the action module again and again; what it needs of
// the main window and the action module comes through its hooks.
void CreateGenerateWindow()
{
    winGenerator = new TwinGenerator(winMain);
    auto& hooks = GeneratorHooks();
    hooks.saveCurrentFrame = [] {
        if (winMain)
            winMain->SaveCurrentFrameToDB();
    };
    hooks.saveDialog = modGeneral ? &modGeneral->SaveDialog : nullptr;
    hooks.editTemplate = &EditTemplatesWindow;
    hooks.manageTags = [] {
        TwinManageBuildTags window(winGenerator);
        return window.exec() == QDialog::Accepted;
    };
    hooks.customizeDateTime = [](TMlrProjectDateTimeFormat& aFormat) {
        TwinDateTimeFormat window(winGenerator);
        return window.EditDateTimeFormat(aFormat, true);
    };
    if (modGeneral) {
        modGeneral->SetGenerateWindow(GenerateWindow());
        modGeneral->SetWindowOpener(QStringLiteral("actnLaunchWebServer"), [] {
            TwinHttpServer server(winMain);
            server.LaunchServer();
        });
    }
    if (winMain)
        winMain->Ribbon()->LaunchHttpServer = [](const QString& aPath, int aPort, bool doLaunchWebBrowser) {
            TwinHttpServer server(winMain);
            server.LaunchServer(aPath, aPort, doLaunchWebBrowser);
        };
}

// The script editor: a new window at every use, shown without modality, freed when closed.
void OpenScriptEditor()
{
    auto& hooks = ScriptEditorHooks();
    hooks.openDialog = modGeneral ? &modGeneral->OpenDialog : nullptr;
    hooks.saveDialog = modGeneral ? &modGeneral->SaveDialog : nullptr;
    hooks.showHelp = [](int aHelpContext) { MlrShowHelp(aHelpContext); };
    auto* window = new TwinScriptEditor(winMain);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->raise();
    window->activateWindow();
}

// The import and analyzer windows' host: it keeps nothing of a run, so one serves the process
// (the importers' wait seam may still name its wait window after the windows went).
IMlrImportHost* ImportHost()
{
    static const std::unique_ptr<IMlrImportHost> host = MakeImportHost();
    return host.get();
}

void FreeGenerateWindow()
{
    if (modGeneral) {
        modGeneral->SetGenerateWindow(nullptr);
        modGeneral->SetWindowOpener(QStringLiteral("actnLaunchWebServer"), nullptr);
    }
    GeneratorHooks() = TwinGeneratorHooks();
    delete winGenerator; // clears its name
}

} // namespace

void CreateGlobalObjects()
{
    mlr::InitializeStringRes();
    RegisterRichTextClasses();

    Create("TMlrUI", MlrUI, new TMlrUI());
    for (const char* name : {"TMlrStyles", "TMlrMeta", "TMlrProjects", "TMlrProjectsEx", "TMlrProjectsMeta", "TMlrProjectsMetaEx",
                             "TMlrBuilds", "TMlrBuildsEx", "TMlrBuildsMeta", "TMlrBuildsMetaEx", "TMlrBuildsTags", "TMlrBuildsTagsEx"})
        CreateContent(name);
    // The generator kinds above the generator base, before templates are discovered (they
    // list the generators' own variables).
    RegisterReportGenerators();
    CreateContent("TMlrTemplates");
    CreateContent("TMlrTemplatesEx");
    Create("TMlrEditor", MlrEditor, new TMlrEditor());
    // The editor's part of the script API, now that there is an editor for scripts to reach.
    RegisterMlrEditorScriptApi();
    RegisterHtmlGeneratorClasses();
    Create("TMlrEditorHelper", MlrEditorHelper, new TMlrEditorHelper());
    for (const char* name : {"TMlrTopics", "TMlrTopicsEx", "TMlrTopicsContent", "TMlrTopicsMeta", "TMlrTopicsTags"})
        CreateContent(name);
    Create("TMlrDictionaries", MlrDictionaries, new TMlrDictionaries());
    MlrDictionaries->ReloadDictionaries();
    RegisterMlrJsSearchEngineScriptApi();
    Create("TMlrJsSearchEngine", MlrJsSearchEngine, new TMlrJsSearchEngine());
    for (const char* name : {"TMlrKeywords", "TMlrTopicsKeywords", "TMlrLibraryItems", "TMlrLibraryItemsEx", "TMlrLibraryItemsCache",
                             "TMlrLibraryItemsMeta", "TMlrStatus", "TMlrTags"})
        CreateContent(name);
    WireContentToTheModules();

    // The frames (frmWelcome, frmProjectOptions, frmTopicEditor) and windows of the GUI,
    // made only when not running from the command line, take their places here as their
    // classes arrive; the main window shows them.
    if (auto options = mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsGlobal>(); options && !options->GetIsRunningFromCommandLine()) {
        frmTopicEditor = CreateTopicEditorFrame();
        if (!frmProjectOptions)
            frmProjectOptions = CreateProjectOptionsFrame();
        if (!frmWelcome)
            frmWelcome = CreateWelcomeFrame();
        CreateGenerateWindow();
        CreateShellWindows();
    }
    CreateEditorDialogs();
    WireDictionaries();

    if (modGeneral) {
        modGeneral->SetWindowOpener(QStringLiteral("actnImport"), [] { TwinImport::Execute(ImportHost()); });
        modGeneral->SetWindowOpener(QStringLiteral("actnAnalyze"), [] { TwinAnalyzer::Execute(ImportHost()); });
        modGeneral->SetWindowOpener(QStringLiteral("actnScriptEditor"), &OpenScriptEditor);
    }
    TwinServerConnection::RegisterCommands();
    if (modGeneral) {
        modGeneral->SetWindowOpener(QStringLiteral("actnReportTemplateEditor"), [] { EditTemplatesWindow(QString(), QString()); });
        modGeneral->_DoFinishLoading();
    }
    if (winMain)
        winMain->_DoFinishLoading();
}

QStringList GlobalObjectsCreated()
{
    QStringList names;
    for (const auto& o : Created())
        names << QLatin1String(o.name);
    return names;
}

QStringList GlobalObjectsLastFreeOrder() { return FreeOrder(); }

void FreeGlobalObjects()
{
    FreeOrder().clear();
    UnwireDictionaries();
    FreeEditorDialogs();
    // The frames and windows go before the main window, which the run deletes after this.
    FreeGenerateWindow();
    FreeShellWindows();
    for (TfrmBase** frame : {&frmTopicEditor, &frmProjectOptions, &frmWelcome})
        delete *frame; // clears its name
    mlr::FreeLanguageList();
    for (const char* name : {"TMlrUI", "TMlrMeta", "TMlrProjects", "TMlrProjectsEx", "TMlrProjectsMetaEx", "TMlrProjectsMeta",
                             "TMlrBuildsTags", "TMlrBuildsTagsEx", "TMlrBuilds", "TMlrBuildsEx", "TMlrBuildsMeta",
                             "TMlrBuildsMetaEx", "TMlrTemplates", "TMlrTemplatesEx", "TMlrEditorHelper", "TMlrEditor",
                             "TMlrTopics", "TMlrTopicsEx", "TMlrTopicsContent", "TMlrTopicsMeta", "TMlrTopicsTags",
                             "TMlrDictionaries", "TMlrJsSearchEngine", "TMlrKeywords", "TMlrTopicsKeywords",
                             "TMlrLibraryItemsCache", "TMlrLibraryItemsEx", "TMlrLibraryItems", "TMlrLibraryItemsMeta",
                             "TMlrStyles", "TMlrStatus", "TMlrTags"})
        FreeByName(name);
    // Anything created that the list above does not name yet goes last.
    while (!Created().empty())
        FreeByName(Created().back().name);
    if (modDataConnection && ProjectContent() && modDataConnection->PendingContents() == ProjectContent().get())
        modDataConnection->SetPendingContents(nullptr);
    ProjectContent().reset();
    if (modDataConnection)
        modDataConnection->OnProjectModified = nullptr;
    ClientRulesEnvironment().postMessageToFormsAndFrames = nullptr;
    mlr::DeleteSessionTempDirectory();
}

void FreeProgramWorld()
{
    FreeGlobalObjects();
    delete winMain;
    winMain = nullptr;
    delete modDataConnection;
    modDataConnection = nullptr;
    delete modGeneral;
    modGeneral = nullptr;
    mlr::di::GlobalContainer().Reset();
    mlr::ClearFormsAndFrames();
    mlr::FreeLanguageList();
}
