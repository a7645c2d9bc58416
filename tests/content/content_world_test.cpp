// The stand-in server and the client world the content tests run in.
#include "ContentWorld.h"
#include "core/IMlrCliOptionsSettings.h"
#include "core/IMlrCliServiceEvents.h"
#include "core/IMlrCliServiceStrings.h"
#include "core/TMlrCliOptionsSettings.h"
#include "core/TMlrCliServiceEvents.h"
#include "core/TMlrCliServiceStrings.h"
#include "core/common/MlrException.h"
#include "data/TMlrClientRules.h"
#include "platform/container/MlrContainer.h"
#include "platform/dataset/DataStreams.h"

namespace contenttest {

namespace sc = mlr::schema;
using mlr::data::ChangeStatus;
using mlr::data::ChangeType;

// The row is as wide as the table's client field list, and columns not named keep what the Row
// constructor gave them. A misspelt column throws, so a test can't quietly run on incomplete data.
Row MakeRow(sc::Table t, const std::vector<std::pair<QString, QVariant>>& values)
{
    Row row(static_cast<int>(sc::ClientFields(t).size()));
    for (const auto& [column, value] : values) {
        const int i = sc::ColumnIndex(t, column);
        if (i < 0)
            throw std::logic_error("unknown column " + column.toStdString());
        row[i] = value;
    }
    return row;
}

// An empty caption falls back to the id, so tests that don't care about captions can still tell
// topics apart by them.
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

// The title is stored as the caption of the project topic, not in the projects row.
FakeProjectFile NewProjectFile(const QString& id, const QString& title)
{
    FakeProjectFile f;
    f.id = id;
    f.rows["projects"].push_back(
        MakeRow(sc::Table::projects, {{"idproject", id}, {"language", 1033}, {"charset", 0}, {"author", "Ann"}}));
    f.rows["topics"].push_back(TopicRow(ProjectTopicId, NoParentId, -9999, title, 0));
    return f;
}

// Each operation that uses this calls it before touching any state, so a forced failure leaves the
// files as they were. The call is recorded first and thus shows up in calls even when it fails.
// Some operations add their argument to the name: a fail function for topic T1 has to match
// "SetTopicContent:T1", not "SetTopicContent".
void FakeServer::Enter(const QString& op)
{
    calls << op;
    if (fail && fail(op))
        throw mlr::Exception(QStringLiteral("%1 failed on the server").arg(op));
}

QByteArray FakeServer::GetData(const QStringList& names, const std::vector<mlr::contract::TableRequestInfo>&)
{
    Enter("GetData");
    std::vector<mlr::data::TableData> tables;
    for (const QString& name : names) {
        const auto t = sc::FindTable(name);
        if (!t)
            throw mlr::Exception("unknown table " + name);
        mlr::data::TableData d{name, sc::ClientFields(*t), {}};
        // With no project open, or no rows stored for the table, the answer still holds the table
        // with its fields and zero rows. Only an unknown table name is an error.
        if (files.count(open)) {
            const auto& rows = Open().rows;
            const auto found = rows.find(name);
            if (found != rows.end())
                d.rows = found->second;
        }
        tables.push_back(std::move(d));
    }
    return mlr::data::WriteTableList(tables);
}

// Applies the client's changes to the open file's rows and sends the same deltas back with each
// change marked as resolved. Needs an open project, since Open() throws otherwise.
QByteArray FakeServer::UpdateData(const QByteArray& aDelta)
{
    Enter("UpdateData");
    std::vector<mlr::data::Delta> deltas = mlr::data::ReadDeltaList(aDelta);
    for (auto& d : deltas) {
        const auto t = sc::FindTable(d.tableName);
        const std::vector<int> keys = sc::KeyColumns(*t);
        auto& rows = Open().rows[d.tableName];
        auto sameKey = [&](const Row& a, const Row& b) {
            for (int k : keys)
                if (!mlr::data::SameValue(a[k], b[k]))
                    return false;
            return true;
        };
        for (auto& c : d.changes) {
            if (c.type == ChangeType::Insert) {
                rows.push_back(c.newValues);
            } else {
                // Looks the row up by the key in the old values, so an update that changes the key
                // itself still finds its row. A change whose row isn't there alters nothing and is
                // resolved all the same.
                auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return sameKey(r, c.oldValues); });
                if (it != rows.end()) {
                    if (c.type == ChangeType::Delete)
                        rows.erase(it);
                    else
                        *it = c.newValues;
                }
            }
            c.status = ChangeStatus::Resolved;
        }
    }
    return mlr::data::WriteDeltaList(deltas);
}

bool FakeServer::CloseProject()
{
    Enter("CloseProject");
    open.clear();
    return true;
}

bool FakeServer::CopyProject(const QString& aNewProjectName, bool OpenNewOne)
{
    Enter("CopyProject");
    const QString old = open;
    if (!files.count(old))
        return false;
    // Inserting into a std::map leaves references to its other entries valid, so the source can be
    // read while the target entry is made.
    files[aNewProjectName] = files[old];
    open = OpenNewOne ? aNewProjectName : old;
    return true;
}

bool FakeServer::DeleteProject(const QString& aProjectName)
{
    Enter("DeleteProject:" + aProjectName);
    // An empty name means the open project, so the name has to be worked out before open is
    // cleared. The session ends up with nothing open whichever file was named, and the result is
    // false only when there was no name and no open project.
    const QString name = aProjectName.isEmpty() ? open : aProjectName;
    open.clear();
    files.erase(name);
    return !name.isEmpty();
}

QByteArray FakeServer::GetTopicContent(const QString& aTopicId)
{
    Enter("GetTopicContent");
    const auto& c = Open().contents;
    const auto it = c.find(aTopicId);
    // A topic without stored content gives an empty array, not an error.
    return it == c.end() ? QByteArray() : it->second;
}

bool FakeServer::MoveProject(const QString& aNewProjectName)
{
    Enter("MoveProject");
    const QString old = open;
    if (!files.count(old))
        return false;
    files[aNewProjectName] = files[old];
    files.erase(old);
    // Nothing is open after a move; the client has to open the file under its new name.
    open.clear();
    return true;
}

QString FakeServer::NewProject(const QString& aProjectName)
{
    Enter("NewProject");
    // The counter serves both the file name and the id. A first call without a name gives
    // "/session/1.mlr" with id NEWPROJECT2, a first call with a name gives NEWPROJECT1.
    const QString name = aProjectName.isEmpty() ? QStringLiteral("/session/%1.mlr").arg(++newCount) : aProjectName;
    const QString id = QStringLiteral("NEWPROJECT%1").arg(++newCount);
    files[name] = NewProjectFile(id);
    open = name;
    return id;
}

QString FakeServer::OpenProject(const QString& aProjectName, bool)
{
    Enter("OpenProject");
    // The function is expected to throw; if it returns, opening goes on as usual. A throw here or
    // for a missing file leaves the previously open project open.
    if (openRefusal)
        openRefusal();
    if (!files.count(aProjectName))
        throw mlr::contract::EMlrProjectFileDoesntExistException(QStringLiteral("The specified file doesn't exist"));
    open = aProjectName;
    return files[aProjectName].id;
}

bool FakeServer::SetTopicContent(const QString& aTopicId, const QByteArray& aTopicContent)
{
    Enter("SetTopicContent:" + aTopicId);
    Open().contents[aTopicId] = aTopicContent;
    return true;
}

bool FakeServer::VacuumProject()
{
    Enter("VacuumProject");
    return true;
}

// Builds from the bottom up: the container's services, the connection with the fake server, the
// content objects on the connection's tables, and last the event recorders. The content objects
// take table pointers from the connection, so it must exist before them.
ContentWorld::ContentWorld()
{
    auto& c = mlr::di::GlobalContainer();
    // The container is global, so registrations from an earlier world have to go first.
    c.Reset();
    RegisterMlrCliServiceEvents(c);
    c.RegisterType<IMlrCliServiceStrings>(mlr::di::Lifetime::Singleton,
                                          [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceStrings>(nullptr); });
    c.RegisterType<IMlrCliOptionsSettings>(mlr::di::Lifetime::Singleton,
                                           [](mlr::di::Container&) { return std::make_shared<TMlrCliOptionsSettings>(nullptr, nullptr); });
    // The factory captures a copy of the shared pointer, so the code under test gets the very
    // object the test inspects through debugLog.
    auto d = debugLog;
    c.RegisterType<IMlrCliServiceDebugLogging>(mlr::di::Lifetime::Singleton, [d](mlr::di::Container&) { return d; });
    auto n = notification;
    c.RegisterType<IMlrCliServiceUserNotification>(mlr::di::Lifetime::Singleton, [n](mlr::di::Container&) { return n; });
    c.Build();

    connection = std::make_unique<TmodDataConnection>();
    modDataConnection = connection.get();
    connection->SetServices(server, login);

    projects = std::make_unique<TMlrProjects>(connection->GetAPITable("tbl_projects"));
    projectsEx = std::make_unique<TMlrProjectsEx>(connection->GetAPITable("tbl_projects"));
    projectsMeta = std::make_unique<TMlrProjectsMeta>(connection->GetAPITable("tbl_projectsmeta"));
    projectsMetaEx = std::make_unique<TMlrProjectsMetaEx>(connection->GetAPITable("tbl_projectsmeta"));
    topics = std::make_unique<TMlrTopics>(connection->GetAPITable("tbl_topics"));
    topicsEx = std::make_unique<TMlrTopicsEx>(connection->GetAPITable("tbl_topics"));
    topicsMeta = std::make_unique<TMlrTopicsMeta>(connection->GetAPITable("tbl_topicsmeta"));
    topicsContent = std::make_unique<TMlrTopicsContent>(connection->GetAPITable("tbl_topics"));
    // The globals only point at the objects; the unique_ptr members own them, and the destructor
    // has to clear both.
    MlrProjects = projects.get();
    MlrProjectsEx = projectsEx.get();
    MlrProjectsMeta = projectsMeta.get();
    MlrProjectsMetaEx = projectsMetaEx.get();
    MlrTopics = topics.get();
    MlrTopicsEx = topicsEx.get();
    MlrTopicsMeta = topicsMeta.get();
    MlrTopicsContent = topicsContent.get();
    connection->OnProjectModified = [this] { projects->SetProjectModified(true); };

    auto events = c.Resolve<IMlrCliServiceEvents>();
    // Takes the event as a pointer to the service's accessor, so one lambda subscribes to all of
    // them. The local events hides the member of the same name, hence this->events in the handler.
    // The handler keeps just the name pointer, which is fine for string literals.
    auto record = [this, events](const char* name, TMlrEventProc<>& (IMlrCliServiceEvents::*e)()) {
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
    // Handlers that capture this go first, so that nothing raised during the teardown calls into a
    // half-destroyed world.
    FSubscriptions.clear();
    connection->OnProjectModified = nullptr;
    // Cleared before the objects die, so no code finds a dangling pointer through the globals.
    MlrProjects = nullptr;
    MlrProjectsEx = nullptr;
    MlrProjectsMeta = nullptr;
    MlrProjectsMetaEx = nullptr;
    MlrTopics = nullptr;
    MlrTopicsEx = nullptr;
    MlrTopicsMeta = nullptr;
    MlrTopicsContent = nullptr;
    topicsContent.reset();
    topicsMeta.reset();
    topicsEx.reset();
    topics.reset();
    projectsMetaEx.reset();
    projectsMeta.reset();
    projectsEx.reset();
    projects.reset();
    // Goes after the content objects, which hold pointers to its tables. The global pointer stays
    // set until the connection's own destructor has run.
    connection.reset();
    modDataConnection = nullptr;
    mlr::di::GlobalContainer().Reset();
}

// Puts the file on the server directly and then opens it through the client's own projects object.
// Events and calls of this opening are wiped, so a test sees only what its own steps cause.
QString ContentWorld::OpenWith(const FakeProjectFile& file, const QString& name)
{
    server->files[name] = file;
    const QString id = projects->OpenProject(name, false);
    events.clear();
    server->calls.clear();
    return id;
}

} // namespace contenttest
