// The client world the content tests run in.
#include "ContentWorld.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceStrings.h"
#include "libs/core/TMlrCliOptionsSettings.h"
#include "libs/core/TMlrCliServiceEvents.h"
#include "libs/core/TMlrCliServiceStrings.h"
#include "libs/common/MlrException.h"
#include "libs/data/TMlrClientRules.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/dataset/DataStreams.h"

namespace contenttest {

namespace sc = mlr::schema;
using mlr::data::ChangeStatus;
using mlr::data::ChangeType;

// An empty caption is replaced by the id: topic "T1" without a caption is shown as "T1". A row
// with an empty caption therefore can't be made with this helper.
Row TopicRow(const QString& id, const QString& parent, const QVariant& order, const QString& caption, const QVariant& visibility)
{
    return MakeRow(sc::Table::topics, {{"idtopics", id},
                                       {"idparent", parent},
                                       {"order", order},
                                       {"kind", 0},
                                       {"caption", caption.isEmpty() ? id : caption},
                                       {"visibility", visibility},
                                       {"iconindex", -1}});
}

// Returns the smallest project the tests open: one projects row and the project topic, which
// carries the title as its caption. Tests add further rows to the result before they hand it to
// the server.
FakeProjectFile NewProjectFile(const QString& id, const QString& title)
{
    FakeProjectFile f;
    f.id = id;
    f.rows["projects"].push_back(
        MakeRow(sc::Table::projects, {{"idproject", id}, {"language", 1033}, {"charset", 0}, {"author", "Ann"}}));
    f.rows["topics"].push_back(TopicRow(ProjectTopicId, NoParentId, -9999, title, 0));
    return f;
}

// Sets up the container first, then the data connection, then the services on its tables, and
// subscribes to the project events last. Each stage uses the one before it.
ContentWorld::ContentWorld()
{
    auto& c = mlr::di::GlobalContainer();
    c.Reset();
    RegisterMlrCliServiceEvents(c);
    c.RegisterType<IMlrCliServiceStrings>(mlr::di::Lifetime::Singleton,
                                          [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceStrings>(nullptr); });
    c.RegisterType<IMlrCliOptionsSettings>(mlr::di::Lifetime::Singleton,
                                           [](mlr::di::Container&) { return std::make_shared<TMlrCliOptionsSettings>(nullptr, nullptr); });
    // A local copy for the factory to capture, so that it holds the logger and not the World; the
    // notification below is treated the same way.
    auto d = debugLog;
    c.RegisterType<IMlrCliServiceDebugLogging>(mlr::di::Lifetime::Singleton, [d](mlr::di::Container&) { return d; });
    auto n = notification;
    c.RegisterType<IMlrCliServiceUserNotification>(mlr::di::Lifetime::Singleton, [n](mlr::di::Container&) { return n; });
    c.Build();

    // Has to exist before the services, since each of them is given one of its tables.
    connection = std::make_unique<TmodDataConnection>();
    connection->SetPendingContents(&pendingContents);
    modDataConnection = connection.get();
    connection->SetServices(server, login);

    auto t = [&](const char* name) { return connection->GetAPITable(QString::fromLatin1(name)); };
    // Make receives the address of the matching global along with the table. A plain service and
    // its Ex partner are given the same table name, so both work on the same data; topicsContent
    // likewise uses tbl_topics.
    projects = objects.Make<TMlrProjects>(&MlrProjects, t("tbl_projects"));
    projectsEx = objects.Make<TMlrProjectsEx>(&MlrProjectsEx, t("tbl_projects"));
    projectsMeta = objects.Make<TMlrProjectsMeta>(&MlrProjectsMeta, t("tbl_projectsmeta"));
    projectsMetaEx = objects.Make<TMlrProjectsMetaEx>(&MlrProjectsMetaEx, t("tbl_projectsmeta"));
    topics = objects.Make<TMlrTopics>(&MlrTopics, t("tbl_topics"));
    topicsEx = objects.Make<TMlrTopicsEx>(&MlrTopicsEx, t("tbl_topics"));
    topicsMeta = objects.Make<TMlrTopicsMeta>(&MlrTopicsMeta, t("tbl_topicsmeta"));
    topicsContent = objects.Make<TMlrTopicsContent>(&MlrTopicsContent, t("tbl_topics"));
    // Links a change in the data to the modified state of the project. The callback uses projects
    // through this, so the destructor removes it before the services go.
    connection->OnProjectModified = [this] { projects->SetProjectModified(true); };

    // This local variable hides the member of the same name, which is why the handler below writes
    // this->events for the list of recorded names.
    auto events = c.Resolve<IMlrCliServiceEvents>();
    // Takes the accessor of an event as a member pointer, calls it on the service and subscribes a
    // handler that appends the given name. The list then shows the events in the order in which
    // they fired.
    auto record = [this, events](const char* name, TMlrEventProc<>& (IMlrCliServiceEvents::*e)()) {
        // The subscription has to be kept: the destructor ends them all by clearing this list.
        FSubscriptions.push_back(((*events).*e)().Subscribe([this, name] { this->events << QLatin1String(name); }));
    };
    record("BeforeNew", &IMlrCliServiceEvents::OnBeforeProjectNew);
    record("AfterNew", &IMlrCliServiceEvents::OnAfterProjectNew);
    record("BeforeOpen", &IMlrCliServiceEvents::OnBeforeProjectOpen);
    record("AfterOpen", &IMlrCliServiceEvents::OnAfterProjectOpen);
    record("BeforeSave", &IMlrCliServiceEvents::OnBeforeProjectSave);
    record("AfterSave", &IMlrCliServiceEvents::OnAfterProjectSave);
    record("BeforeClose", &IMlrCliServiceEvents::OnBeforeProjectClose);
    record("AfterClose", &IMlrCliServiceEvents::OnAfterProjectClose);
    record("NameChanged", &IMlrCliServiceEvents::OnProjectNameChanged);
    record("Modified", &IMlrCliServiceEvents::OnProjectModificationChanged);
}

ContentWorld::~ContentWorld()
{
    // Takes the world down against the order of its construction. The handlers go first because
    // they write to a member of this object, and the connection outlives the services that work on
    // its tables.
    FSubscriptions.clear();
    connection->OnProjectModified = nullptr;
    objects.Clear();
    connection.reset();
    modDataConnection = nullptr;
    mlr::di::GlobalContainer().Reset();
}

// Stores the file on the fake server under this name, opens it through the real service and
// returns the id that OpenProject gives.
QString ContentWorld::OpenWith(const FakeProjectFile& file, const QString& name)
{
    server->files[name] = file;
    const QString id = projects->OpenProject(name, false);
    // Opening fires events and calls the server itself. Both records are emptied so that a test
    // sees only what its own steps cause.
    events.clear();
    server->calls.clear();
    return id;
}

} // namespace contenttest
