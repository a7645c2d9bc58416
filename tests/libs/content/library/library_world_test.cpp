// The client world the library tests run in.
#include "LibraryWorld.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceStrings.h"
#include "libs/core/TMlrCliServiceEvents.h"
#include "libs/core/TMlrCliServiceGraphics.h"
#include "libs/core/TMlrCliServiceStrings.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/dataset/DataStreams.h"
#include "libs/server/MlrProjectIds.h"

#include <QCryptographicHash>
#include "tests/support/CoreTestServices.h"

#include <gtest/gtest.h>

namespace libtest {

namespace sc = mlr::schema;
using mlr::data::ChangeStatus;
using mlr::data::ChangeType;

namespace {
// The run's temporary folders, removed when the tests end.
class TempFolders : public ::testing::Environment {
public:
    void SetUp() override { mlr::InitializeUtils(); }
    void TearDown() override { mlr::DeleteSessionTempDirectory(); }
};
// GoogleTest takes ownership of the registered environment, so nothing here deletes it.
// Registering from a static initializer puts it in place before RUN_ALL_TESTS starts; the kept
// pointer only gives that call a place to run.
const auto* const kTempFolders = ::testing::AddGlobalTestEnvironment(new TempFolders);
} // namespace

// The braces pair column names with values, so a column left out here is not set by this helper.
Row ItemRow(const QString& id, const QString& parent, const QString& caption, int kind, int source)
{
    return MakeRow(sc::Table::libraryitems,
                   {{"idlibraryitems", id}, {"idparent", parent}, {"caption", caption}, {"kind", kind}, {"source", source}});
}

// Builds the smallest project the tests start from: one project row, one root topic, and a library
// root with the built-in variables beneath it. The id goes both into the file itself and into its
// projects row, and the two must agree.
FakeProjectFile NewProjectFile(const QString& id, int language)
{
    FakeProjectFile f;
    f.id = id;
    f.rows["projects"].push_back(MakeRow(sc::Table::projects, {{"idproject", id},
                                                               {"language", language},
                                                               {"charset", 0},
                                                               {"author", "Ann Author"},
                                                               {"copyright", "(c) Ann"},
                                                               {"version", "1.2"},
                                                               {"summary", "A summary"},
                                                               {"comment", "A comment"}}));
    f.rows["topics"].push_back(MakeRow(sc::Table::topics, {{"idtopics", mlr::server::ProjectTopicId},
                                                           {"idparent", mlr::server::NoParentId},
                                                           {"order", -9999},
                                                           {"kind", 0},
                                                           {"caption", "My project"},
                                                           {"visibility", 0},
                                                           {"iconindex", -1}}));
    f.rows["libraryitems"].push_back(ItemRow(RootId, mlr::server::NoParentId, "Library", 8, -1));
    // Each built-in variable becomes a direct child of RootId, so the root has to carry that same
    // id. With three variables the table would hold four rows, the root first.
    for (const auto& v : mlr::server::BuiltInVariables)
        f.rows["libraryitems"].push_back(ItemRow(v.id, RootId, v.caption, 4, 1));
    return f;
}

// The factory passes only the id, so the language comes from the default argument. The empty
// function given to Build means no extra services are registered.
LibraryWorld::LibraryWorld()
    : server(std::make_shared<FakeServer>([](const QString& id) { return NewProjectFile(id); })), login(std::make_shared<FakeLogin>())
{
    Build(server, login, {});
}

// This constructor does not assign the server member, while OpenWith writes through it; tests that
// bring their own service need another way to open a project.
LibraryWorld::LibraryWorld(std::shared_ptr<mlr::contract::Iu_Svr_SvcMlr5> aService, std::shared_ptr<mlr::contract::Iu_Svr_SvcLogin> aLogin,
                           const std::function<void(mlr::di::Container&)>& aMoreServices)
{
    Build(std::move(aService), std::move(aLogin), aMoreServices);
}

void LibraryWorld::Build(std::shared_ptr<mlr::contract::Iu_Svr_SvcMlr5> aService, std::shared_ptr<mlr::contract::Iu_Svr_SvcLogin> aLogin,
                         const std::function<void(mlr::di::Container&)>& aMoreServices)
{
    auto& c = mlrtest::ResetWithCoreServices(debugLog, notification);
    // Extra services must be registered before the container is built. An empty std::function
    // tests false here, and calling it would throw.
    if (aMoreServices)
        aMoreServices(c);
    c.Build();

    connection = std::make_unique<TmodDataConnection>();
    connection->SetPendingContents(&pendingContents);
    // The global is a plain pointer that owns nothing; connection keeps the object alive, and the
    // destructor clears the global after releasing it.
    modDataConnection = connection.get();
    // A null service leaves the connection without services, and the login is then ignored as
    // well.
    if (aService)
        connection->SetServices(std::move(aService), std::move(aLogin));

    auto t = [&](const char* name) { return connection->GetAPITable(QString::fromLatin1(name)); };
    projects = objects.Make<TMlrProjects>(&MlrProjects, t("tbl_projects"));
    projectsEx = objects.Make<TMlrProjectsEx>(&MlrProjectsEx, t("tbl_projects"));
    projectsMeta = objects.Make<TMlrProjectsMeta>(&MlrProjectsMeta, t("tbl_projectsmeta"));
    projectsMetaEx = objects.Make<TMlrProjectsMetaEx>(&MlrProjectsMetaEx, t("tbl_projectsmeta"));
    topics = objects.Make<TMlrTopics>(&MlrTopics, t("tbl_topics"));
    topicsContent = objects.Make<TMlrTopicsContent>(&MlrTopicsContent, t("tbl_topics"));
    items = objects.Make<TMlrLibraryItems>(&MlrLibraryItems, t("tbl_libraryitems"));
    itemsEx = objects.Make<TMlrLibraryItemsEx>(&MlrLibraryItemsEx, t("tbl_libraryitems"));
    itemsMeta = objects.Make<TMlrLibraryItemsMeta>(&MlrLibraryItemsMeta, t("tbl_libraryitemsmeta"));
    cache = objects.Make<TMlrLibraryItemsCache>(&MlrLibraryItemsCache, t("tbl_libraryitems"));
    // This callback and the caption subscription below capture this, so both must be detached
    // before the world goes away.
    connection->OnProjectModified = [this] { projects->SetProjectModified(true); };
    FSubscriptions.push_back(c.Resolve<IMlrCliServiceEvents>()->OnLibraryItemCaptionChanged().Subscribe(
        [this](QString id, QString caption) { captionEvents.emplace_back(id, caption); }));
}

LibraryWorld::~LibraryWorld()
{
    // Teardown runs roughly in reverse: first the callbacks that point back at this world, then
    // the objects made on the connection's tables, then the connection itself. The container is
    // reset last.
    FSubscriptions.clear();
    connection->OnProjectModified = nullptr;
    objects.Clear();
    connection.reset();
    modDataConnection = nullptr;
    LibrarySeams() = {};
    mlr::di::GlobalContainer().Reset();
}

QString LibraryWorld::OpenWith(const FakeProjectFile& file, const QString& name)
{
    // The file is stored under the name, not under file.id, and must be there before OpenProject
    // asks for it.
    server->files[name] = file;
    const QString id = projects->OpenProject(name, false);
    // Dropping what opening recorded lets a test check only the calls and caption events of its
    // own later steps.
    server->calls.clear();
    captionEvents.clear();
    return id;
}

// The item is created first because the setters need its id. Unlike OpenWith, this leaves the
// recorded calls and caption events alone, so whatever adding an item records stays visible to the
// test.
QString LibraryWorld::AddItem(int kind, const QString& caption, int source)
{
    const QString id = items->CreateItem();
    items->SetItemKind(id, kind);
    items->SetItemSource(id, source);
    items->SetItemCaption(id, caption);
    return id;
}

} // namespace libtest
