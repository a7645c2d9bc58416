/*
 * Keeps the client's working copy of the project tables in memory and moves it to and from
 * whichever server the two services currently reach. The constructor builds each table with its
 * rules, change hooks and clone. ActivateTables later fills the tables in one request, and
 * ApplyUpdates collects their deltas, merges the answer and then turns to the pending contents.
 * ServiceMlr5 and ServiceLogin make library proxies on demand unless others were set. FTables
 * keeps its size after construction, so pointers to its entries stay valid.
 */
#include "libs/data/TmodDataConnection.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/common/DebugTitle.h"
#include "libs/data/IMlrPendingContents.h"
#include "libs/data/TMlrClientRules.h"
#include "libs/data/TMlrTableTransfer.h"
#include "libs/data/contract/MlrLocalCredentials.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/data/schema/MlrSchema.h"
#include "libs/data/schema/MlrSchemaRules.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/dataset/DataError.h"
#include "libs/platform/rpc/RpcClient.h"
#include "libs/platform/rpc/tcp/ChannelTCP.h"

#include <QTimer>

using mlr::data::MemTable;
namespace sc = mlr::schema;

TmodDataConnection* modDataConnection = nullptr;

namespace {

// One row drives the set-up of one table and its clone, and the row order becomes the order of
// FTables, of TableNames and of the requests built from them.
struct TableSpec {
    sc::Table table;
    TMlrDataCtrlGroup group;
    const char* rulesId; // empty: none
};

// The client tables in the module's order.
const TableSpec kTables[] = {
    {sc::Table::mlrmeta, dcgMlr, "ClientRules.MlrMeta"},
    {sc::Table::keywords, dcgKeywors, "ClientRules.Keywords"},
    {sc::Table::keywordsmeta, dcgKeywors, "ClientRules.KeywordsMeta"},
    {sc::Table::libraryitems, dcgLibrary, "ClientRules.LibraryItems"},
    {sc::Table::libraryitemsmeta, dcgLibrary, "ClientRules.LibraryItemsMeta"},
    {sc::Table::projects, dcgProject, "ClientRules.Projects"},
    {sc::Table::projectsmeta, dcgProject, "ClientRules.ProjectsMeta"},
    {sc::Table::status, dcgStatus, "ClientRules.Status"},
    {sc::Table::topics, dcgTopics, "ClientRules.Topics"},
    {sc::Table::topics_keywords, dcgTopics, "ClientRules.Topics_Keywords"},
    {sc::Table::topicsmeta, dcgTopics, "ClientRules.TopicsMeta"},
    {sc::Table::builds, dcgBuilds, "ClientRules.Builds"},
    {sc::Table::buildsmeta, dcgBuilds, "ClientRules.BuildsMeta"},
    {sc::Table::tags, dcgTags, "ClientRules.Tags"},
    {sc::Table::topics_tags, dcgTopics, "ClientRules.Topics_Tags"},
    {sc::Table::builds_tags, dcgBuilds, "ClientRules.BuildsTags"},
    {sc::Table::builds_status, dcgBuilds, ""},
};

// SetupDataTables asks this for each field of each table. Table and column must both match, so
// caption gets an id in topics but a null string in projects.
QString FieldRulesId(sc::Table t, const QString& column)
{
    if (t == sc::Table::projects) {
        if (column == QLatin1String("author")) return QStringLiteral("ClientRules.Projects.Author");
        if (column == QLatin1String("comment")) return QStringLiteral("ClientRules.Projects.Comment");
        if (column == QLatin1String("copyright")) return QStringLiteral("ClientRules.Projects.Copyright");
        if (column == QLatin1String("summary")) return QStringLiteral("ClientRules.Projects.Summary");
        if (column == QLatin1String("version")) return QStringLiteral("ClientRules.Projects.Version");
    }
    if (t == sc::Table::topics && column == QLatin1String("caption"))
        return QStringLiteral("ClientRules.Topics.Caption");
    return QString();
}

void RegisterRulesOnce()
{
    // The static local runs the lambda on the first construction only, also when threads race.
    // Should a registration throw, done stays uninitialised and the next construction starts over.
    static const bool done = [] {
        sc::RegisterDefaultTableRules();
        RegisterClientRules();
        return true;
    }();
    (void)done;
}

} // namespace

TmodDataConnection::TmodDataConnection(IMlrServerLoginPrompt* aLoginPrompt)
    : FSvcDebugLogging(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>()),
      FSvcEvents(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceEvents>()),
      FLoginPrompt(aLoginPrompt)
{
    RegisterRulesOnce();
    SetupDataTables();
}

TmodDataConnection::~TmodDataConnection()
{
    // The timer stops first so that no refresh starts during the logout, and the channel closes
    // last because a remote logout still has to travel over it.
    ShutDownTCP(true);
    try {
        Logout();
    } catch (...) {
        // Shutting down: the session ends with the library anyway.
    }
    ShutDownTCP(false);
    if (modDataConnection == this)
        modDataConnection = nullptr;
}

void TmodDataConnection::SetupDataTables()
{
    try {
        for (const TableSpec& spec : kTables) {
            ClientTable ct;
            // For topics this gives tbl_topics, and tbl_topics_clone further down. The logical
            // name carries no prefix and is what the server is asked for.
            ct.componentName = QStringLiteral("tbl_") + sc::TableName(spec.table);
            ct.group = spec.group;
            ct.table = std::make_unique<MemTable>(ct.componentName);
            ct.table->SetLogicalName(sc::TableName(spec.table));
            mlr::data::Fields fields = sc::ClientFields(spec.table);
            for (auto& f : fields)
                f.businessRulesId = FieldRulesId(spec.table, f.name);
            ct.table->SetFields(fields);
            // The first character is read without a null check, so every row of kTables must hold
            // a string pointer, never nullptr.
            if (*spec.rulesId)
                ct.table->SetBusinessRulesId(QLatin1String(spec.rulesId));
            auto mark = [this](MemTable&) { MarkProjectModified(); };
            ct.table->AddAfterEditHook(mark);
            ct.table->AddAfterInsertHook(mark);
            ct.table->AddAfterDeleteHook(mark);
            ct.table->AddAfterPostHook(mark);
            if (spec.table == sc::Table::topics)
                HookTopicFields(*ct.table);
            ct.clone = std::make_unique<MemTable>(ct.componentName + QStringLiteral("_clone"));
            ct.clone->SetLogicalName(sc::TableName(spec.table));
            // Until the table is opened the clone shares its definitions.
            ct.clone->CloneCursor(*ct.table);
            // Moving the entry moves only the owning pointers. Both MemTable objects stay where
            // they are, so the clone still refers to the same table.
            FTables.push_back(std::move(ct));
        }
    } catch (...) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(QStringLiteral("TmodDataConnection.SetupDataTables"));
        // Leaving the constructor this way means that the module's destructor does not run; only
        // the members built so far are released.
        throw;
    }
}

void TmodDataConnection::HookTopicFields(MemTable& topics)
{
    // The events carry the id of the row that changed (the edit buffer's), not of the
    // table's current row: a change made through a clone names its own row.
    auto intEvent = [this](const char* column, TMlrEventProc<QString, int, int>& (IMlrCliServiceEvents::*event)()) {
        // The hook captures event by value, so it stays valid after this helper is gone. An
        // invalid value is reported as 0: a topic whose kind was unset and becomes 2 raises
        // OnTopicKindChanged with 0 and 2.
        return std::make_pair(QString::fromLatin1(column), [this, event](MemTable& t, int field, const QVariant& old) {
            if (!FSvcEvents)
                return;
            const QString id = t.Value(sc::topics::idtopics).toString();
            (FSvcEvents.get()->*event)().Invoke(id, old.isValid() ? old.toInt() : 0,
                                                t.Value(field).isValid() ? t.Value(field).toInt() : 0);
        });
    };
    // The four hooks come from one lambda expression and so have the same closure type, which lets
    // them share a braced list.
    for (const auto& [column, hook] : {intEvent("footerkind", &IMlrCliServiceEvents::OnTopicFooterKindChanged),
                                       intEvent("headerkind", &IMlrCliServiceEvents::OnTopicHeaderKindChanged),
                                       intEvent("visibility", &IMlrCliServiceEvents::OnTopicVisibilityChanged),
                                       intEvent("kind", &IMlrCliServiceEvents::OnTopicKindChanged)})
        topics.AddFieldChangeHook(column, hook);
    topics.AddFieldChangeHook(QStringLiteral("helpid"), [this](MemTable& t, int field, const QVariant& old) {
        if (FSvcEvents)
            FSvcEvents->OnTopicHelpIdChanged().Invoke(t.Value(sc::topics::idtopics).toString(), old.toString(),
                                                      t.Value(field).toString());
    });
}

void TmodDataConnection::MarkProjectModified()
{
    if (OnProjectModified)
        OnProjectModified();
}

MemTable* TmodDataConnection::GetAPITable(const QString& aTableName)
{
    // The match is exact and against the table's own component name: tbl_topics finds its clone,
    // while tbl_topics_clone and topics find nothing.
    for (auto& ct : FTables)
        if (ct.componentName == aTableName)
            return ct.clone.get();
    if (FSvcDebugLogging)
        FSvcDebugLogging->LogError(QStringLiteral("Couldn't get API table \"%1\"").arg(aTableName));
    return nullptr;
}

MemTable* TmodDataConnection::GetTable(const QString& aTableName)
{
    for (auto& ct : FTables)
        if (ct.componentName == aTableName)
            return ct.table.get();
    return nullptr;
}

QStringList TmodDataConnection::TableNames() const
{
    QStringList names;
    for (const auto& ct : FTables)
        names << ct.componentName;
    return names;
}

void TmodDataConnection::ActivateTables(bool doActivate)
{
    try {
        std::vector<ClientTable*> toOpen;
        for (auto& ct : FTables) {
            if (ct.table->Active() == doActivate)
                continue;
            if (doActivate) {
                toOpen.push_back(&ct);
            } else {
                ct.table->Close();
                ct.clone->Close();
            }
        }
        if (toOpen.empty())
            return;
        QStringList names;
        for (auto* ct : toOpen)
            names << ct->table->LogicalName();
        // Fetching comes before the first Open, so a failed request leaves these tables closed.
        // FetchTables has checked names and order, so data[i] belongs to toOpen[i].
        std::vector<mlr::data::TableData> data = FetchTables(ServiceMlr5(), names);
        for (size_t i = 0; i < toOpen.size(); ++i) {
            ClientTable& ct = *toOpen[i];
            ct.table->Open();
            // Rows arrive as stored: no rules run for them, and nothing is marked modified.
            // Moved in: a row shared with the answer would be copied value by value.
            ct.table->LoadRows(std::move(data[i].rows));
            ct.table->Refresh();
            ct.clone->CloneCursor(*ct.table);
        }
    } catch (...) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(mlr::DebugTitle(QStringLiteral("TmodDataConnection.ActivateTables"), {doActivate}));
        throw;
    }
}

void TmodDataConnection::ApplyUpdates()
{
    std::vector<mlr::data::Delta> deltas;
    // Grows in step with deltas, so that answer[i] goes back to owners[i]. If only topics and
    // builds changed, both lists have two entries and owners[1] is the builds table.
    std::vector<MemTable*> owners;
    for (auto& ct : FTables) {
        if (!ct.table->Active() || !ct.table->HasChanges())
            continue;
        deltas.push_back(ct.table->GetDelta());
        owners.push_back(ct.table.get());
    }
    if (!deltas.empty()) {
        const std::vector<mlr::data::Delta> answer = UpdateTables(ServiceMlr5(), deltas);
        QStringList refused;
        for (size_t i = 0; i < owners.size() && i < answer.size(); ++i) {
            // Every answer is merged before a refusal is raised, so tables that succeeded take up
            // their results even when another one fails.
            owners[i]->MergeDelta(answer[i]);
            for (const auto& c : answer[i].changes)
                if (c.status == mlr::data::ChangeStatus::Failed)
                    refused << QStringLiteral("%1: %2").arg(answer[i].tableName, c.message);
        }
        // Stricter than the list of refusals: a change that is neither Resolved nor Failed also
        // stops the save, though it adds no line to the message.
        bool pending = false;
        for (const auto& d : answer)
            for (const auto& c : d.changes)
                if (c.status != mlr::data::ChangeStatus::Resolved)
                    pending = true;
        if (pending)
            throw mlr::Exception(QStringLiteral("The server refused changes:\n%1").arg(refused.join(QLatin1Char('\n'))));
    }
    // Reached when no table had changes or the server resolved them all. A refused delta therefore
    // keeps these contents from being sent in this save.
    if (FPendingContents) {
        FPendingContents->ApplyPendingLibraryItemContents();
        FPendingContents->ApplyPendingTopicContents();
    }
}

std::vector<MemTable*> TmodDataConnection::GroupTables(TMlrDataCtrlGroups groups) const
{
    std::vector<MemTable*> list;
    // Each group is one bit: dcgTopics is 2 and gives 4, dcgBuilds is 5 and gives 32. The mask 36
    // picks the tables of both groups, including join tables such as topics_tags.
    for (const auto& ct : FTables)
        if (groups & DataCtrlGroup(ct.group))
            list.push_back(ct.table.get());
    return list;
}

void TmodDataConnection::BeginUpdateDataControls(TMlrDataCtrlGroups aIncludedGroups)
{
    // Only the outermost Begin acts. With Begin(topics) around Begin(builds) the count goes from 0
    // to 2, but the builds controls stay attached, so the outer call must name every group needed.
    if (FDataControlsUpdateCount++ == 0)
        ForceDataControlsDeactivation(aIncludedGroups);
}

void TmodDataConnection::EndUpdateDataControls(TMlrDataCtrlGroups aIncludedGroups)
{
    // The count stays at zero or above, so an unmatched End still activates its groups. Of nested
    // calls only the last End acts, with its own mask, which should match the outermost Begin.
    if (FDataControlsUpdateCount > 0)
        --FDataControlsUpdateCount;
    if (FDataControlsUpdateCount == 0)
        ForceDataControlsActivation(aIncludedGroups);
}

void TmodDataConnection::ForceDataControlsActivation(TMlrDataCtrlGroups aIncludedGroups)
{
    // One EnableControls need not be enough, since other code such as RefreshTable disables
    // controls too; the loop undoes every level.
    for (MemTable* t : GroupTables(aIncludedGroups))
        while (t->ControlsDisabled())
            t->EnableControls();
}

void TmodDataConnection::ForceDataControlsDeactivation(TMlrDataCtrlGroups aIncludedGroups)
{
    for (MemTable* t : GroupTables(aIncludedGroups))
        if (!t->ControlsDisabled())
            t->DisableControls();
}

void TmodDataConnection::EnsureChannel()
{
    // The services are checked separately: if SetServices was given only one, the other gets a
    // library proxy here. Channel and client are made once and reused after UseChannelDLL has
    // dropped the proxies.
    if (FServiceMlr5 && FServiceLogin)
        return;
    if (!FChannelDLL) {
        auto channel = std::make_unique<mlr::rpc::DllChannel>();
        channel->onLoaded = [this] { FIsConnected = true; };
        channel->onUnloaded = [this] { FIsConnected = false; };
        FChannelDLL = std::move(channel);
        FClient = std::make_unique<mlr::rpc::Client>(*FChannelDLL, mlr::contract::LibraryName, &mlr::contract::ContractExceptions());
    }
    if (!FServiceMlr5)
        FServiceMlr5 = std::make_shared<mlr::contract::Tu_Svr_SvcMlr5_Proxy>(*FClient);
    if (!FServiceLogin)
        FServiceLogin = std::make_shared<mlr::contract::Tu_Svr_SvcLogin_Proxy>(*FClient);
}

mlr::contract::Iu_Svr_SvcMlr5& TmodDataConnection::ServiceMlr5()
{
    EnsureChannel();
    return *FServiceMlr5;
}

mlr::contract::Iu_Svr_SvcLogin& TmodDataConnection::ServiceLogin()
{
    EnsureChannel();
    return *FServiceLogin;
}

void TmodDataConnection::SetServices(std::shared_ptr<mlr::contract::Iu_Svr_SvcMlr5> mlr5,
                                     std::shared_ptr<mlr::contract::Iu_Svr_SvcLogin> login)
{
    FServiceMlr5 = std::move(mlr5);
    FServiceLogin = std::move(login);
    // Connected here means that a project service was given. The login state is dropped below,
    // since a session belongs to the service that opened it.
    FIsConnected = FServiceMlr5 != nullptr;
    FIsLoggedIn = false;
}

bool TmodDataConnection::Login(const QString& aUserName, const QString& aPassword)
{
    try {
        mlr::contract::UserInfo info;
        // A refusal also clears an earlier logged-in state, whereas an exception skips the
        // assignment and leaves FIsLoggedIn as it was.
        FIsLoggedIn = ServiceLogin().Login(aUserName, aPassword, info);
        return FIsLoggedIn;
    } catch (...) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                mlr::DebugTitle(QStringLiteral("TmodDataConnection.Login"), {aUserName, mlr::Secret{aPassword}}));
        throw;
    }
}

void TmodDataConnection::Logout()
{
    if (!FIsLoggedIn)
        return;
    try {
        ServiceLogin().Logout();
        // Cleared only after the call has returned. If it throws, the module still counts as
        // logged in and Logout can be tried again.
        FIsLoggedIn = false;
    } catch (...) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(QStringLiteral("TmodDataConnection.Logout"));
        throw;
    }
}

bool TMlrCliFuncServer::IsLoggedIn() { return modDataConnection && modDataConnection->IsLoggedIn(); }

bool TMlrCliFuncServer::EnforceLogin()
{
    if (IsLoggedIn())
        return true;
    if (!modDataConnection)
        return false;
    // A remote server has credentials of its own: the local client's password never
    // leaves this machine.
    if (modDataConnection->ServicesUseTCP())
        return modDataConnection->LoginToRemoteServer(QString());
    try {
        const mlr::contract::LocalCredentials cred = mlr::contract::ReadLocalCredentials();
        const bool ok = modDataConnection->Login(cred.userName, cred.password);
        // Only a plain refusal is shown to the user; a thrown error is logged and passed on to the
        // caller instead.
        if (!ok) {
            if (auto n = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
                n->NotifyUser(QStringLiteral("Incorrect login information. Please check the provided user name and password and "
                                             "try again."),
                              mtError, MlrButton(mbOK));
        }
        return ok;
    } catch (...) {
        if (auto d = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
            d->LogException(QStringLiteral("TMlrCliFuncServer.EnforceLogin"));
        throw;
    }
}
