/*
 * Takes a project through its life on the client: creating, opening, saving, closing, copying,
 * moving and deleting it by calls to the server, while keeping the client tables, the state flags
 * and the application events in step. NewProject and OpenProject set the project id, by which the
 * property methods later find their row; they save the table's state before moving and restore it
 * afterwards. The rest handles many properties at once: the settings as one struct, the date and
 * time formats as key/value rows, and a snapshot taken with Remember and put back with Restore.
 */
#include "libs/content/TMlrProjects.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/MlrContentSeams.h"
#include "libs/content/MlrLocaleFormats.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrTopics.h"
#include "libs/content/TMlrTopicsContent.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/common/DebugTitle.h"
#include "libs/common/MlrTables.h"
#include "libs/data/TMlrClientRules.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/container/MlrContainer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>

using mlr::data::MemTable;
namespace projects = mlr::schema::projects;

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("MlrContent", text); }

// Sets an operation flag for the length of a scope.
class FlagScope {
public:
    // The destructor resets the flag on every way out, exceptions included. It sets false instead
    // of the earlier value, so two scopes must not nest on one flag; NewProject and OpenProject
    // nest a close, which has a flag of its own.
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }

private:
    bool& m_flag;
};

// Takes the getter of the event as a member pointer, so callers needn't check for a missing event
// service themselves.
template <class Event>
void Fire(const std::shared_ptr<IMlrCliServiceEvents>& events, Event (IMlrCliServiceEvents::*which)())
{
    if (events)
        ((*events).*which)().Invoke();
}

} // namespace

TMlrProjects::TMlrProjects(MemTable* aDataTable)
    : TMlrFuncBase(aDataTable),
      FOptionsSettings(mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsSettings>()),
      FSvcEvents(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceEvents>())
{
    // The id is read at each call, so the client rules follow the current project without being
    // told of a change.
    ClientRulesEnvironment().projectId = [this] { return FProjectId; };
}

TMlrProjects::~TMlrProjects()
{
    // The function set in the constructor captures this and would read a destroyed object if it
    // stayed.
    ClientRulesEnvironment().projectId = nullptr;
}

// --- state -------------------------------------------------------------------------------

void TMlrProjects::SetProjectName(const QString& aName)
{
    if (aName == FProjectName)
        return;
    FProjectName = aName;
    Fire(FSvcEvents, &IMlrCliServiceEvents::OnProjectNameChanged);
}

// Fires on every call, even when the flag keeps its value, while SetProjectName stays silent for
// an unchanged name.
void TMlrProjects::SetProjectModified(bool IsModified)
{
    FProjectModified = IsModified;
    Fire(FSvcEvents, &IMlrCliServiceEvents::OnProjectModificationChanged);
}

void TMlrProjects::AddRecent(const QString& aProjectName)
{
    // Only the name of an existing file is remembered; a folder or a missing file leaves the lists
    // alone.
    if (!FOptionsSettings || aProjectName.isEmpty() || !QFileInfo(aProjectName).isFile())
        return;
    FOptionsSettings->AddRecentPlace(aProjectName);
    FOptionsSettings->AddRecentProject(aProjectName);
}

void TMlrProjects::DropPendingContents()
{
    // The two content objects are made and freed apart from this one, so each may be absent here.
    if (MlrLibraryItems)
        MlrLibraryItems->_CancelUpdates();
    if (MlrTopicsContent)
        MlrTopicsContent->_CancelUpdates();
}

// --- life cycle --------------------------------------------------------------------------

QString TMlrProjects::NewProject(const QString& aProjectName)
{
    FlagScope busy(FProjectCreating);
    // Cleared before the first early return, so a refused login gives the caller an empty id and
    // not the one of the previous project.
    FProjectId.clear();
    Fire(FSvcEvents, &IMlrCliServiceEvents::OnBeforeProjectNew);
    if (!TMlrCliFuncServer::EnforceLogin())
        return FProjectId;
    // The previous project is closed before the server is asked for the new one. If no new one
    // comes, the client stays in the state the close left.
    CloseProject();
    FProjectId = modDataConnection->ServiceMlr5().NewProject(aProjectName);
    if (FProjectId.isEmpty())
        return FProjectId;
    SetProjectName(aProjectName);
    SetProjectModified(true);
    FProjectNeverSaved = true;
    modDataConnection->ActivateTables(true);
    modDataConnection->ForceDataControlsActivation(AllDataCtrlGroups);
    // The tables have to be activated before this event: the library items cache reloads on it,
    // and its InvalidateItems returns at once while its table is inactive.
    Fire(FSvcEvents, &IMlrCliServiceEvents::OnAfterProjectNew);
    return FProjectId;
}

// Fails in two ways. An exception from the server's open call goes on to the caller, while one
// from the steps after it is logged and undone, and the caller sees just an empty id.
QString TMlrProjects::OpenProject(const QString& aProjectName, bool doApplyMigrations)
{
    FlagScope busy(FProjectOpening);
    FProjectId.clear();
    Fire(FSvcEvents, &IMlrCliServiceEvents::OnBeforeProjectOpen);
    if (!TMlrCliFuncServer::EnforceLogin())
        return FProjectId;
    CloseProject();
    mlr::contract::Iu_Svr_SvcMlr5& service = modDataConnection->ServiceMlr5();
    try {
        FProjectId = service.OpenProject(aProjectName, doApplyMigrations);
    } catch (...) {
        FProjectId.clear();
        throw; // the server's reasons reach the caller unchanged
    }
    if (FProjectId.isEmpty())
        return FProjectId;
    try {
        AddRecent(aProjectName);
        modDataConnection->ActivateTables(true);
        SetProjectName(aProjectName);
        SetProjectModified(false);
        FProjectNeverSaved = false;
        modDataConnection->ForceDataControlsActivation(AllDataCtrlGroups);
        // Stands inside the try so that an exception out of this event undoes the open as well. As
        // in NewProject, the tables are active before it.
        Fire(FSvcEvents, &IMlrCliServiceEvents::OnAfterProjectOpen);
    } catch (...) {
        // The server holds the file (and its lock) by now: give it back, so that a failed
        // open leaves neither a half-open project here nor a locked file there.
        LogException(mlr::DebugTitle(QStringLiteral("TMlrProjects.OpenProject"), {aProjectName, doApplyMigrations}));
        FProjectId.clear();
        // Each undo step has a try of its own: a failure to deactivate the tables must not keep
        // the server from being told to close the project.
        try {
            modDataConnection->ActivateTables(false);
        } catch (...) {
            LogException(QStringLiteral("TMlrProjects.OpenProject: deactivating the tables"));
        }
        try {
            service.CloseProject();
        } catch (...) {
            LogException(QStringLiteral("TMlrProjects.OpenProject: closing the project on the server"));
        }
        DropPendingContents();
        SetProjectName(QString());
        FProjectNeverSaved = true;
    }
    return FProjectId;
}

void TMlrProjects::SaveProject()
{
    FlagScope busy(FProjectSaving);
    Fire(FSvcEvents, &IMlrCliServiceEvents::OnBeforeProjectSave);
    if (!TMlrCliFuncServer::EnforceLogin())
        return;
    // Comes before the state changes: if it throws, the project keeps its modified and never-saved
    // flags and OnAfterProjectSave isn't fired.
    modDataConnection->ApplyUpdates();
    AddRecent(FProjectName);
    FProjectNeverSaved = false;
    SetProjectModified(false);
    Fire(FSvcEvents, &IMlrCliServiceEvents::OnAfterProjectSave);
}

// The shared part of closing, moving and deleting. With callServer false the client lets go of the
// project while the server isn't asked to close it.
void TMlrProjects::CloseProjectSteps(bool callServer)
{
    FlagScope busy(FProjectClosing);
    // Fired while the tables haven't been deactivated yet; the library items cache empties itself
    // on it.
    Fire(FSvcEvents, &IMlrCliServiceEvents::OnBeforeProjectClose);
    if (TMlrCliFuncServer::EnforceLogin()) {
        modDataConnection->ActivateTables(false);
        modDataConnection->ForceDataControlsDeactivation(AllDataCtrlGroups);
        // A failure here skips the rest: the server still holds the project, so the pending
        // contents stay for a later save instead of being lost with the close.
        if (callServer)
            modDataConnection->ServiceMlr5().CloseProject();
        SetProjectName(QString());
        SetProjectModified(false);
        FProjectNeverSaved = true;
        Fire(FSvcEvents, &IMlrCliServiceEvents::OnAfterProjectClose);
    }
    DropPendingContents();
}

void TMlrProjects::CloseProject() { CloseProjectSteps(true); }

bool TMlrProjects::CopyProject(const QString& aNewProjectName, bool OpenNewOne)
{
    if (!TMlrCliFuncServer::EnforceLogin())
        return false;
    const bool result = modDataConnection->ServiceMlr5().CopyProject(aNewProjectName, OpenNewOne);
    // When the copy fails or isn't to be opened, the client stays with the current project, so its
    // name and flags are left alone.
    if (result && OpenNewOne) {
        SetProjectName(aNewProjectName);
        SetProjectModified(false);
        FProjectNeverSaved = false;
    }
    return result;
}

bool TMlrProjects::MoveProject(const QString& aNewProjectName)
{
    if (!TMlrCliFuncServer::EnforceLogin())
        return false;
    // The server moves the project its session has open and closes it itself, so this
    // side closes without asking the server to forget the project first.
    CloseProjectSteps(false);
    const bool result = modDataConnection->ServiceMlr5().MoveProject(aNewProjectName);
    // After a failed move the project stays closed on this side, with the empty name and the flags
    // that the close steps set.
    if (result) {
        SetProjectName(aNewProjectName);
        SetProjectModified(false);
        FProjectNeverSaved = false;
    }
    return result;
}

bool TMlrProjects::DeleteProject()
{
    if (!TMlrCliFuncServer::EnforceLogin())
        return false;
    // Closes on this side only, as MoveProject does, so the server hasn't been asked to let go of
    // the project before the delete call reaches it.
    CloseProjectSteps(false);
    const bool result = modDataConnection->ServiceMlr5().DeleteProject(QString());
    if (result) {
        SetProjectName(QString());
        SetProjectModified(false);
        FProjectNeverSaved = false;
    }
    return result;
}

bool TMlrProjects::VacuumProject()
{
    try {
        if (!modDataConnection)
            return false;
        return modDataConnection->ServiceMlr5().VacuumProject();
    } catch (...) {
        LogException(QStringLiteral("TMlrProjects.VacuumProject"));
        throw;
    }
}

// --- properties --------------------------------------------------------------------------

bool TMlrProjects::LocateProjectRow()
{
    if (!FDataTable || !FDataTable->Active() || FProjectId.isEmpty())
        return false;
    // A filter could hide the project's row. This changes the table's filter and position, so
    // callers wrap it in SaveState and RestoreState.
    FDataTable->SetFiltered(false);
    return FDataTable->Locate(QStringLiteral("idproject"), FProjectId);
}

// Gives an invalid QVariant when the state can't be saved or the project's row isn't found, which
// lets the callers put in a default of their own.
QVariant TMlrProjects::ReadColumn(int aColumn)
{
    TMlrFuncTableState state;
    if (!SaveState(state))
        return QVariant();
    auto restore = qScopeGuard([&] { RestoreState(state); });
    if (!LocateProjectRow())
        return QVariant();
    // The return value is built before the guard runs, so it still comes from the project's row
    // and not from the place the table goes back to.
    return FDataTable->Value(aColumn);
}

QString TMlrProjects::ReadText(int aColumn) { return ReadColumn(aColumn).toString(); }

// Without a project row nothing is written and nothing is reported; a failure while writing
// reaches the caller.
void TMlrProjects::WriteColumn(int aColumn, const QVariant& aValue)
{
    TMlrFuncTableState state;
    if (!SaveState(state))
        return;
    auto restore = qScopeGuard([&] { RestoreState(state); });
    if (!LocateProjectRow())
        return;
    FDataTable->Edit();
    try {
        FDataTable->SetValue(aColumn, aValue);
        FDataTable->Post();
    } catch (...) {
        // Runs before the guard does, so the row has left edit mode by the time the table's state
        // is restored.
        FDataTable->Cancel();
        throw;
    }
}

// The title isn't read from the project's row: it is the caption of the project topic, so reading
// and writing it both go through MlrTopics and do nothing without it.
QString TMlrProjects::GetProjectTitle()
{
    if (!MlrTopics)
        return QString();
    return MlrTopics->GetTopicCaption(MlrTopics->GetProjectTopic());
}

void TMlrProjects::SetProjectTitle(const QString& aProjectTitle)
{
    if (MlrTopics)
        MlrTopics->SetTopicCaption(MlrTopics->GetProjectTopic(), aProjectTitle);
}

// Each of these calls saves the table's state, locates the row and restores the state again. For
// several properties at a time, TMlrProjectsEx does it with a single search and a single post.
QString TMlrProjects::GetProjectAuthor() { return ReadText(projects::author); }
void TMlrProjects::SetProjectAuthor(const QString& v) { WriteColumn(projects::author, v); }
QString TMlrProjects::GetProjectSummary() { return ReadText(projects::summary); }
void TMlrProjects::SetProjectSummary(const QString& v) { WriteColumn(projects::summary, v); }
QString TMlrProjects::GetProjectCopyright() { return ReadText(projects::copyright); }
void TMlrProjects::SetProjectCopyright(const QString& v) { WriteColumn(projects::copyright, v); }
QString TMlrProjects::GetProjectComment() { return ReadText(projects::comment); }
void TMlrProjects::SetProjectComment(const QString& v) { WriteColumn(projects::comment, v); }
QString TMlrProjects::GetProjectVersion() { return ReadText(projects::version); }
void TMlrProjects::SetProjectVersion(const QString& v) { WriteColumn(projects::version, v); }

int TMlrProjects::GetProjectLanguage()
{
    const QVariant v = ReadColumn(projects::language);
    // Applies when the column has no value and when there is no project row. GetProjectSettings
    // and GetProjectDateTimeFormat fall back to the same number, so the three have to agree.
    return v.isValid() ? v.toInt() : 1033;
}
void TMlrProjects::SetProjectLanguage(int v) { WriteColumn(projects::language, v); }

int TMlrProjects::GetProjectCharset()
{
    const QVariant v = ReadColumn(projects::charset);
    return v.isValid() ? v.toInt() : 0;
}
void TMlrProjects::SetProjectCharset(int v) { WriteColumn(projects::charset, v); }

QString TMlrProjects::GetProjectDefaultTopic() { return ReadText(projects::iddefaulttopic); }

void TMlrProjects::SetProjectDefaultTopic(const QString& aDefaultTopic)
{
    try {
        // An empty id goes in as an invalid QVariant instead of an empty text; SetProjectSettings
        // treats it the same way.
        WriteColumn(projects::iddefaulttopic, aDefaultTopic.isEmpty() ? QVariant() : QVariant(aDefaultTopic));
    } catch (...) {
        LogException(mlr::DebugTitle(QStringLiteral("TMlrProjects.SetProjectDefaultTopic"), {aDefaultTopic}));
        throw;
    }
}

QString TMlrProjects::GetProjectCharsetAsHtml() { return mlr::CharsetToHtmlName(GetProjectCharset()); }

QString TMlrProjects::GetProjectLanguageCode()
{
    const int lcid = GetProjectLanguage();
    for (const auto& row : mlr::LocaleTable)
        if (row.Lcid == lcid)
            return QString::fromLatin1(row.Name);
    // Reached when the table has no row for the project's language.
    return QStringLiteral("en-us");
}

QString TMlrProjects::GetProjectLanguageCodeAsHtml(bool ShortFormat)
{
    const QString name = mlr::LcidToLocaleName(GetProjectLanguage()).toLower();
    if (name.isEmpty())
        return QStringLiteral("en");
    if (!ShortFormat)
        return name;
    // The search starts at the second character, so a leading dash can't give an empty result. For
    // "pt-br" the dash is at 2 and the short form is "pt"; a name without a dash is returned
    // whole.
    const int dash = name.indexOf(QLatin1Char('-'), 1);
    return dash < 0 ? name : name.left(dash);
}

QString TMlrProjects::GetProjectCssContent()
{
    const IMlrRunningGenerator* generator = RunningGenerator();
    // Only a running generator of the HTML family can supply the styles. In other cases the result
    // is a notice wrapped as a CSS comment, so that it has no effect inside a style sheet.
    if (generator && generator->GeneratorFamily() == TMlrGeneratorFamily::Html)
        return generator->GetHtmlPieceFromTopicPart(QStringLiteral("_Style"));
    return QStringLiteral("/* %1 */")
        .arg(Tr("This HTML content is not available yet: it is only available when generating an HTML related documentation."));
}

// --- all properties at once --------------------------------------------------------------

TMlrProjectSettings TMlrProjectsEx::GetProjectSettings()
{
    // Every early return hands back this struct with the defaults of its type, so a caller can't
    // tell a missing project from the result alone.
    TMlrProjectSettings s;
    TMlrFuncTableState state;
    if (!MlrProjects || !SaveState(state))
        return s;
    auto restore = qScopeGuard([&] { RestoreState(state); });
    FDataTable->SetFiltered(false);
    if (MlrProjects->GetProjectId().isEmpty() || !FDataTable->Locate(QStringLiteral("idproject"), MlrProjects->GetProjectId()))
        return s;
    auto text = [&](int column) { return FDataTable->Value(column).toString(); };
    s.Author = text(projects::author);
    s.DefaultTopic = text(projects::iddefaulttopic);
    s.Version = text(projects::version);
    s.Copyright = text(projects::copyright);
    s.Summary = text(projects::summary);
    s.Comment = text(projects::comment);
    const QVariant language = FDataTable->Value(projects::language);
    s.Language = language.isValid() ? language.toInt() : 1033;
    // An invalid value converts to 0, the same default that GetProjectCharset gives.
    s.Charset = FDataTable->Value(projects::charset).toInt();
    s.Title = MlrProjects->GetProjectTitle();
    return s;
}

void TMlrProjectsEx::SetProjectSettings(const TMlrProjectSettings& aProjectSettings)
{
    TMlrFuncTableState state;
    if (!MlrProjects || !SaveState(state))
        return;
    {
        // The block ends the guard's scope, so the project table is back in its earlier state
        // before the title is changed through the topics. Leaving the block by a return or an
        // exception skips the title as well.
        auto restore = qScopeGuard([&] { RestoreState(state); });
        FDataTable->SetFiltered(false);
        if (MlrProjects->GetProjectId().isEmpty() || !FDataTable->Locate(QStringLiteral("idproject"), MlrProjects->GetProjectId()))
            return;
        // The columns share one edit and one post, so a failure on any of them cancels the others
        // too.
        FDataTable->Edit();
        try {
            FDataTable->SetValue(projects::author, aProjectSettings.Author);
            FDataTable->SetValue(projects::iddefaulttopic,
                                 aProjectSettings.DefaultTopic.isEmpty() ? QVariant() : QVariant(aProjectSettings.DefaultTopic));
            FDataTable->SetValue(projects::version, aProjectSettings.Version);
            FDataTable->SetValue(projects::copyright, aProjectSettings.Copyright);
            FDataTable->SetValue(projects::summary, aProjectSettings.Summary);
            FDataTable->SetValue(projects::comment, aProjectSettings.Comment);
            FDataTable->SetValue(projects::language, aProjectSettings.Language);
            FDataTable->SetValue(projects::charset, aProjectSettings.Charset);
            FDataTable->Post();
        } catch (...) {
            FDataTable->Cancel();
            throw;
        }
    }
    MlrProjects->SetProjectTitle(aProjectSettings.Title);
}

// --- date/time formats -------------------------------------------------------------------

namespace {

// Ties the key of a stored format to the struct member it belongs to, so that reading, writing and
// remembering can loop over one table.
struct FormatKey {
    const char* key;
    QString TMlrProjectDateTimeFormat::*field;
};

// TMlrStoredProjectProperties keeps its formats by position in this table. A new member of the
// struct needs a row here to be read, written and remembered, and a default in DefaultFormats.
const FormatKey kFormatKeys[] = {
    {"CurrentDateTime", &TMlrProjectDateTimeFormat::CurrentDateTime},
    {"Date", &TMlrProjectDateTimeFormat::Date},
    {"DateLong", &TMlrProjectDateTimeFormat::DateLong},
    {"Day", &TMlrProjectDateTimeFormat::Day},
    {"DayLong", &TMlrProjectDateTimeFormat::DayLong},
    {"Month", &TMlrProjectDateTimeFormat::Month},
    {"MonthLong", &TMlrProjectDateTimeFormat::MonthLong},
    {"Time", &TMlrProjectDateTimeFormat::Time},
    {"TimeLong", &TMlrProjectDateTimeFormat::TimeLong},
    {"Year", &TMlrProjectDateTimeFormat::Year},
    {"YearLong", &TMlrProjectDateTimeFormat::YearLong},
};

TMlrProjectDateTimeFormat DefaultFormats(int lcid)
{
    const TMlrLocaleFormats f = GetLocaleFormats(lcid);
    TMlrProjectDateTimeFormat d;
    // A short date "dd.mm.yyyy" and a short time "hh:nn" would give "dd.mm.yyyy hh:nn".
    d.CurrentDateTime = f.ShortDateFormat + QLatin1Char(' ') + f.ShortTimeFormat;
    d.Date = f.ShortDateFormat;
    d.DateLong = f.LongDateFormat;
    // The formats for a single day, month or year are the same for every language; the date and
    // time ones come from the locale.
    d.Day = QStringLiteral("dd");
    d.DayLong = QStringLiteral("dddd");
    d.Month = QStringLiteral("mm");
    d.MonthLong = QStringLiteral("mmmm");
    d.Time = f.ShortTimeFormat;
    d.TimeLong = f.LongTimeFormat;
    d.Year = QStringLiteral("yy");
    d.YearLong = QStringLiteral("yyyy");
    return d;
}

} // namespace

TMlrProjectDateTimeFormat DefaultProjectDateTimeFormat(int aLcid) { return DefaultFormats(aLcid); }

TMlrProjectDateTimeFormat TMlrProjectsMetaEx::GetProjectDateTimeFormat()
{
    const QString id = MlrProjects ? MlrProjects->GetProjectId() : QString();
    // The defaults follow the project's language, so a format that isn't stored changes along with
    // it.
    const TMlrProjectDateTimeFormat defaults = DefaultFormats(MlrProjects ? MlrProjects->GetProjectLanguage() : 1033);
    TMlrProjectDateTimeFormat result;
    // k.field binds tighter than .*, so the expression picks the struct member that the table row
    // names.
    for (const FormatKey& k : kFormatKeys)
        result.*k.field = GetItemMetaStringValue(id, QLatin1String(k.key), defaults.*k.field);
    return result;
}

void TMlrProjectsMetaEx::SetProjectDateTimeFormat(const TMlrProjectDateTimeFormat& aDateTimeFormat)
{
    const QString id = MlrProjects ? MlrProjects->GetProjectId() : QString();
    // All keys are passed on, including those whose text equals the language's default.
    for (const FormatKey& k : kFormatKeys)
        SetItemMetaStringValue(id, QLatin1String(k.key), aDateTimeFormat.*k.field);
}

// --- the stored state a generation run gives back ----------------------------------------

namespace {

// Remember fills FColumns in this order and Restore reads it back by the same index. The title is
// kept apart, in FTitle, because it belongs to the topics.
const int kPropertyColumns[] = {projects::author,    projects::iddefaulttopic, projects::version,
                                projects::copyright, projects::summary,        projects::comment,
                                projects::language,  projects::charset};

// On success the table stands on the row found, which the callers then read or delete. It also
// lifts the filter, so they save the table's state beforehand.
bool LocateFormatRow(MemTable& t, const QString& aProjectId, const char* aKey)
{
    t.SetFiltered(false);
    return t.Locate({QStringLiteral("idproject"), QStringLiteral("key")}, {aProjectId, QLatin1String(aKey)},
                    mlr::data::LocateOptions{true, false});
}

} // namespace

bool TMlrStoredProjectProperties::Remember()
{
    // Dropping the old snapshot first means that a failed attempt leaves Restore with nothing to
    // apply.
    FRemembered = false;
    FColumns.clear();
    FFormats.clear();
    if (!MlrProjects || !MlrProjectsEx || !MlrProjectsMetaEx || MlrProjects->GetProjectId().isEmpty())
        return false;
    FProjectId = MlrProjects->GetProjectId();
    TMlrFuncTableState state;
    MemTable* row = MlrProjectsEx->DataTable();
    if (!SaveState(state, row))
        return false;
    {
        auto restore = qScopeGuard([&] { RestoreState(state); });
        row->SetFiltered(false);
        if (!row->Locate(QStringLiteral("idproject"), FProjectId))
            return false;
        // The raw values are kept, without the defaults of the getters, so a column without a
        // value is remembered as such.
        for (int column : kPropertyColumns)
            FColumns.push_back(row->Value(column));
    }
    MemTable* meta = MlrProjectsMetaEx->DataTable();
    // The same state variable can serve again, because the guard of the block above has already
    // restored the project table.
    if (!SaveState(state, meta))
        return false;
    {
        auto restore = qScopeGuard([&] { RestoreState(state); });
        // A key without a row is kept as nullopt, not as its default text. If just "Date" is
        // stored, index 1 holds its text and the other entries are empty, which tells Restore
        // which rows weren't there.
        for (const FormatKey& k : kFormatKeys)
            FFormats.push_back(LocateFormatRow(*meta, FProjectId, k.key) ? std::optional(meta->Value(QStringLiteral("value")).toString())
                                                                          : std::nullopt);
    }
    FTitle = MlrProjects->GetProjectTitle();
    // Set last, so that each return above leaves the snapshot unusable.
    FRemembered = true;
    return true;
}

void TMlrStoredProjectProperties::Restore()
{
    // With another project open by now, the remembered values must not be written into it.
    if (!FRemembered || !MlrProjects || MlrProjects->GetProjectId() != FProjectId)
        return;
    // Cleared before the work starts, so a snapshot is applied at most once, even when a step
    // below throws.
    FRemembered = false;
    TMlrFuncTableState state;
    if (MemTable* row = MlrProjectsEx ? MlrProjectsEx->DataTable() : nullptr; row && SaveState(state, row)) {
        auto restore = qScopeGuard([&] { RestoreState(state); });
        row->SetFiltered(false);
        bool differs = false;
        if (row->Locate(QStringLiteral("idproject"), FProjectId)) {
            for (size_t i = 0; i < FColumns.size(); ++i)
                differs = differs || row->Value(kPropertyColumns[i]) != FColumns[i];
            // The row is edited only when at least one column differs, so an unchanged project
            // gets no post. The title below is compared first for the same reason.
            if (differs) {
                row->Edit();
                try {
                    for (size_t i = 0; i < FColumns.size(); ++i)
                        row->SetValue(kPropertyColumns[i], FColumns[i]);
                    row->Post();
                } catch (...) {
                    row->Cancel();
                    throw;
                }
            }
        }
    }
    if (MlrProjects->GetProjectTitle() != FTitle)
        MlrProjects->SetProjectTitle(FTitle);
    MemTable* meta = MlrProjectsMetaEx ? MlrProjectsMetaEx->DataTable() : nullptr;
    if (!meta || !SaveState(state, meta))
        return;
    auto restore = qScopeGuard([&] { RestoreState(state); });
    for (size_t i = 0; i < FFormats.size(); ++i) {
        const FormatKey& k = kFormatKeys[i];
        const bool stored = LocateFormatRow(*meta, FProjectId, k.key);
        // A key that had no row then loses the one it has now, so the language's default applies
        // again. A key that had one is written when its row is gone or its text differs, and left
        // alone when they agree.
        if (!FFormats[i]) {
            if (stored)
                meta->Delete();
        } else if (!stored || meta->Value(QStringLiteral("value")).toString() != *FFormats[i]) {
            // This may move the table, which does no harm: each round locates its row anew, and
            // the guard restores the position at the end.
            MlrProjectsMetaEx->SetItemMetaStringValue(FProjectId, QLatin1String(k.key), *FFormats[i]);
        }
    }
}
