/*
 * Keeps the program's settings in memory between a load in the constructor and a save in the
 * destructor. Before the load, the constructor tests whether the user's settings file can be
 * written and, if not, moves the run to a private copy, so that loading and saving use the same
 * store. Stored recent lists are replayed through the same add methods that callers use. The
 * language flag and the window sizes have no fields and go straight to the store. Path getters
 * fall back to default folders or search for a tool when the stored value is of no use.
 */
#include "libs/core/TMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/common/DebugTitle.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrRegistry.h"
#include "libs/common/MlrUtils.h"
#include "libs/core/MlrRecentDocuments.h"
#include "libs/platform/container/MlrContainer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The key for settings that belong to none of the groups below.
const QString Root;
const QString FormsKey = QStringLiteral("Forms");
const QString RecentHttpServerPathsKey = QStringLiteral("RecentHttpServerPaths");
const QString RecentPlacesKey = QStringLiteral("RecentPlaces");
const QString RecentProjectsKey = QStringLiteral("RecentProjects");
// AddRecent drops entries from the end to keep each recent list within this length.
constexpr int RecentListMax = 9;

// Resolves a relative path against the current directory and folds "." and "..": "docs/../a" seen
// from /srv becomes /srv/a. An empty path would become the current directory, so ExpandRecent and
// UserFolder test for that first. The clean-up also removes a trailing slash, which the folder
// methods put back.
QString Absolute(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

// What the desktop's list of recent documents records for a project.
const QString ProjectMimeType = QStringLiteral("application/x-manulore-project");
// %u is the desktop's placeholder for the URI of the document to open.
const mlr::TMlrRecentDocumentsApplication DesktopApplication{QStringLiteral("Manulore"), QStringLiteral("mlr5 %u")};

// A file on this machine, as opposed to one named by a network path ("//host/share/...").
bool IsLocalPath(const QString& path)
{
    // The length test also turns away very short paths: "/a" has two characters and fails, "/ab"
    // passes.
    return path.size() >= 3 && !path.startsWith(QLatin1String("//"));
}

// A text of blanks only gives an empty result, which the add methods take as nothing to add.
QString ExpandRecent(const QString& value)
{
    const QString t = value.trimmed();
    return t.isEmpty() ? QString() : Absolute(t);
}

// Why the settings file can't be written; empty when it can. The look leaves nothing
// behind but the folders the store makes anyway.
QString WriteProblem(const QString& file)
{
    // The folder has to exist before the test: without it the creating open would fail with ENOENT
    // as well, and a first run would look as if it could not save.
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QByteArray native = QFile::encodeName(file);
    // A real open also meets obstacles that permission bits don't show, such as a read-only mount.
    // Without O_TRUNC the existing settings stay intact, and O_NONBLOCK keeps the start from
    // hanging if the name belongs to a pipe.
    int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
        // O_EXCL makes success mean that this very call made the file. Only then may the unlink
        // below remove it; a file made by another process in the meantime is not ours to delete.
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        created = fd >= 0;
    }
    // errno still belongs to the failed open here; a call placed in between could replace the
    // reason that is reported.
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    if (created)
        ::unlink(native.constData());
    return QString();
}

} // namespace

// Has to run before LoadFromRegistry, because it can change which file is the store. When the
// usual file is writable nothing changes. When no private folder can be made either, the run stays
// with the usual file, and only the debug log hears of it: FStoreWarning stays empty.
void TMlrCliOptionsSettings::UseWritableStore()
{
    const QString file = mlr::TMlrRegistry::UserFileName();
    const QString problem = WriteProblem(file);
    if (problem.isEmpty())
        return;
    // Settings are written during a run too (the local server's first password, recent
    // files): a store that can't take them would stop the run, so this run keeps them in
    // a private file of its own, which the server library finds by the same rule.
    QString folder;
    try {
        folder = QDir::cleanPath(mlr::GetSessionTempFolder(QStringLiteral("settings")));
    } catch (const std::exception& e) {
        if (FDebugLogging)
            FDebugLogging->LogException(e, mlr::DebugTitle(QStringLiteral("TMlrCliOptionsSettings.UseWritableStore")));
        return;
    }
    // Must come before UserFileName() is asked again, so that the second answer lies in the
    // private folder. The variable belongs to the whole process: other code that looks up the
    // configuration folder through it is redirected too, and child processes inherit it by
    // default.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
    const QString copy = mlr::TMlrRegistry::UserFileName();
    QDir().mkpath(QFileInfo(copy).absolutePath());
    // With no file to copy, or one that can't be read, the run starts from the defaults.
    // QFile::copy carries the permissions over, so a read-only original would give a read-only
    // copy; the owner's read and write rights are therefore set explicitly.
    if (QFileInfo(file).isFile() && QFile::copy(file, copy))
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    // Made before the console exists: the header shows it (TakeStoreWarning).
    FStoreWarning = QStringLiteral("Settings can't be saved to \"%1\": %2. This run's changes to them are not kept.")
                        .arg(file, problem);
    if (FDebugLogging)
        FDebugLogging->LogWarning(FStoreWarning);
}

// Both services may be null; each use of them is behind a test.
TMlrCliOptionsSettings::TMlrCliOptionsSettings(std::shared_ptr<IMlrCliOptionsGlobal> optionsGlobal,
                                               std::shared_ptr<IMlrCliServiceDebugLogging> debugLogging)
    : FOptionsGlobal(std::move(optionsGlobal)), FDebugLogging(std::move(debugLogging))
{
    UseWritableStore();
    LoadFromRegistry();
}

TMlrCliOptionsSettings::~TMlrCliOptionsSettings()
{
    // Changes made through the plain setters reach the store here unless SaveToRegistry ran
    // before. A process that ends without destroying this object loses them.
    try {
        SaveToRegistry();
    } catch (const std::exception& e) {
        if (FDebugLogging)
            FDebugLogging->LogException(e, mlr::DebugTitle(QStringLiteral("TMlrCliOptionsSettings.Destroy")));
    }
}

bool TMlrCliOptionsSettings::GetLanguageChangedSinceLastRun() const
{
    return mlr::TMlrRegistry().ReadBool(Root, QStringLiteral("LangChanged"), false);
}

// Written and synced at once, because SaveToRegistry doesn't write this value.
void TMlrCliOptionsSettings::SetLanguageChangedSinceLastRun(bool value)
{
    mlr::TMlrRegistry reg;
    reg.WriteBool(Root, QStringLiteral("LangChanged"), value);
    reg.Sync();
}

QString TMlrCliOptionsSettings::GetBaseSystemPath() const
{
    return mlr::GetProgramFolder();
}

// Nothing is put between the two parts, so the program folder has to end with a delimiter:
// "/opt/m/" and "Styles" give "/opt/m/Styles/".
QString TMlrCliOptionsSettings::SystemFolder(const QString& name) const
{
    return mlr::AddTrailingDelimiter(Absolute(GetBaseSystemPath() + name));
}

// Works out the path only and creates no folder. As in SystemFolder, the documents folder has to
// bring its own trailing delimiter: "/d/" and "Projects" give "/d/Manulore/Projects/".
QString TMlrCliOptionsSettings::DefaultUserFolder(const QString& name)
{
    return mlr::AddTrailingDelimiter(Absolute(mlr::GetDocumentsFolder() + QStringLiteral("Manulore/") + name));
}

// The default is worked out on each call and not stored, so a setting left empty follows the
// documents folder if that moves.
QString TMlrCliOptionsSettings::UserFolder(const QString& stored, const QString& name) const
{
    if (stored.isEmpty())
        return DefaultUserFolder(name);
    return mlr::AddTrailingDelimiter(Absolute(stored));
}

void TMlrCliOptionsSettings::SetFolderAndReload(QString& field, const QString& value, const QString& name,
                                                const std::function<void()>& reload)
{
    // The value is compared as given, before any clean-up: with "/a/b/" in the field, "/a/b"
    // counts as a change and reloads. An empty value is replaced first, so the field then holds
    // the full default path and a second empty value does nothing.
    const QString v = value.isEmpty() ? DefaultUserFolder(name) : value;
    if (v == field)
        return;
    // The field is set before the handler runs, so a handler that asks the getter sees the new
    // folder.
    field = v;
    if (reload)
        reload();
}

void TMlrCliOptionsSettings::SetDictionariesUserPath(const QString& value)
{
    SetFolderAndReload(FDictionariesUserPath, value, QStringLiteral("Dictionaries"), FReloadDictionaries);
}

void TMlrCliOptionsSettings::SetTemplatesUserPath(const QString& value)
{
    SetFolderAndReload(FTemplatesUserPath, value, QStringLiteral("Templates"), FReloadTemplates);
}

// Only the newest place is considered. If that folder no longer exists, older places are not tried
// and the default Projects folder is the answer.
QString TMlrCliOptionsSettings::GetLastProjectOpenSavePath() const
{
    if (!FRecentPlaces.isEmpty() && QFileInfo(FRecentPlaces.first().path).isDir())
        return mlr::AddTrailingDelimiter(FRecentPlaces.first().path);
    return DefaultUserFolder(QStringLiteral("Projects"));
}

// A stored path whose file is gone is passed over but not cleared, so it counts again once the
// file is back. The result is empty when the search finds nothing either.
QString TMlrCliOptionsSettings::GetChmDecompilerSystemPath() const
{
    if (!FChmDecompilerSystemPath.isEmpty() && QFileInfo(FChmDecompilerSystemPath).isFile())
        return FChmDecompilerSystemPath;
    return QStandardPaths::findExecutable(QStringLiteral("extract_chmLib"));
}

// Tries the stored path, the Vendors folder and then the executable search path. When all fail,
// the stored text comes back unchanged, so a result that isn't empty does not prove that the file
// exists.
QString TMlrCliOptionsSettings::GetChmCompilerUserPath()
{
    if (!FChmCompilerUserPath.isEmpty() && QFileInfo(FChmCompilerUserPath).isFile())
        return FChmCompilerUserPath;
    // The compiler shipped beside the program, else the one installed on the system.
    const QString vendor = GetVendorsSystemPath() + QStringLiteral("chmcmd");
    if (QFileInfo(vendor).isFile())
        FChmCompilerUserPath = vendor;
    else {
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("chmcmd"));
        if (!onPath.isEmpty())
            FChmCompilerUserPath = onPath;
    }
    return FChmCompilerUserPath;
}

// Unlike GetChmCompilerUserPath, this doesn't remember what it finds: the search is made again on
// each call, and the stored setting stays what the user chose. With no generator found, the stored
// path is returned even though its file is missing.
QString TMlrCliOptionsSettings::GetQtCompilerUserPath() const
{
    if (!FQtCompilerUserPath.isEmpty() && QFileInfo(FQtCompilerUserPath).isFile())
        return FQtCompilerUserPath;
    // The generator of the Qt the program runs on, else one on the system's path.
    const QString own = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/qhelpgenerator");
    if (QFileInfo(own).isFile())
        return own;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("qhelpgenerator"));
    return onPath.isEmpty() ? FQtCompilerUserPath : onPath;
}

// Keeps the list newest first and free of duplicate paths. A known path moves to the top with the
// name it already had; the name passed in is used only for a new entry.
void TMlrCliOptionsSettings::AddRecent(TMlrCliOptionsSettingsRecentList& list, const QString& name, const QString& path)
{
    // File identity on Linux is case-sensitive: /a/X.mlr and /a/x.mlr are two projects.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].path == path) {
            list.move(i, 0);
            return;
        }
    // Makes room before the insert: a full list of 9 is cut to 8, and the new entry makes it 9
    // again.
    while (list.size() > RecentListMax - 1)
        list.removeLast();
    list.prepend({name, path});
}

// The file need not exist. A path that IsLocalPath refuses still enters the program's own list,
// but not the desktop's.
void TMlrCliOptionsSettings::AddRecentProject(const QString& value)
{
    const QString path = ExpandRecent(value);
    if (path.isEmpty())
        return;
    AddRecent(FRecentProjects, QFileInfo(path).fileName(), path);
    if (!IsLocalPath(path))
        return;
    // LoadFromRegistry sets the batch while it replays stored projects, so a path is only noted
    // then. It replays the oldest first, which leaves the newest at the end of the batch, the
    // order AddToDesktopRecentDocuments expects.
    if (FDesktopRecentBatch)
        FDesktopRecentBatch->append(path);
    else
        AddToDesktopRecentDocuments({path});
}

void TMlrCliOptionsSettings::AddToDesktopRecentDocuments(const QStringList& paths)
{
    // The desktop's list is a convenience of the desktop: a file that can't be merged
    // (another program's damaged or unusual file) is left alone and costs no setting.
    const QString problem = mlr::AddRecentDocuments(paths, ProjectMimeType, DesktopApplication);
    if (!problem.isEmpty() && FDebugLogging)
        FDebugLogging->LogWarning(QStringLiteral("TMlrCliOptionsSettings.AddRecentProject: the desktop's recent documents are not "
                                                 "updated: %1").arg(problem));
}

void TMlrCliOptionsSettings::AddRecentPlace(const QString& value)
{
    QString path = ExpandRecent(value);
    if (path.isEmpty())
        return;
    // A file stands for its folder: /a/b/x.mlr is recorded as /a/b. A path that doesn't exist
    // fails this test and is kept whole.
    if (QFileInfo(path).isFile())
        path = QFileInfo(path).absolutePath();
    // The root folder keeps its "/" (without it the place would be empty).
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // The name shown is the last part of the path: "/a/b" gives "b". For "/" that part is empty,
    // and the path itself serves as the name.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    QString name = slash < 0 ? path : path.mid(slash + 1);
    if (name.isEmpty())
        name = path;
    AddRecent(FRecentPlaces, name, path);
}

// Unlike AddRecentPlace, this keeps a file's own path and doesn't turn it into its folder.
void TMlrCliOptionsSettings::AddRecentHttpServerPaths(const QString& value)
{
    const QString path = ExpandRecent(value);
    if (path.isEmpty())
        return;
    QString name = QFileInfo(path).fileName();
    if (name.isEmpty())
        name = path;
    AddRecent(FRecentHttpServerPaths, name, path);
}

// Empties the HTTP server paths as well. The stored lists change with the next save, and the
// desktop's list is not touched.
void TMlrCliOptionsSettings::ClearRecentPlacesAndProjects()
{
    FRecentPlaces.clear();
    FRecentProjects.clear();
    FRecentHttpServerPaths.clear();
}

// 0 by 0 stands for "no size known", so the caller needs a size of its own for that case. A
// requested reset gives the same answer but leaves the stored numbers alone. For the form "Main"
// the values are MainWidth and MainHeight.
QSize TMlrCliOptionsSettings::FormSizeLoad(const QString& aFormName)
{
    if (FOptionsGlobal && FOptionsGlobal->GetResetSettings())
        return QSize(0, 0);
    mlr::TMlrRegistry reg;
    return QSize(reg.ReadInteger(FormsKey, aFormName + QStringLiteral("Width"), 0),
                 reg.ReadInteger(FormsKey, aFormName + QStringLiteral("Height"), 0));
}

// Synced at once, since no field holds the size for SaveToRegistry to write later.
void TMlrCliOptionsSettings::FormSizeSave(const QString& aFormName, const QSize& aSize)
{
    mlr::TMlrRegistry reg;
    reg.WriteInteger(FormsKey, aFormName + QStringLiteral("Width"), aSize.width());
    reg.WriteInteger(FormsKey, aFormName + QStringLiteral("Height"), aSize.height());
    reg.Sync();
}

// Each single value is read with the field's present content as the fallback. On the first load a
// missing port thus stays 8080; on a later call a missing value keeps what is in memory. The
// recent lists are emptied and rebuilt instead.
void TMlrCliOptionsSettings::LoadFromRegistry()
{
    mlr::TMlrRegistry reg;
    FDictionariesUserPath = reg.ReadString(Root, QStringLiteral("UserPathDictionaries"), FDictionariesUserPath);
    FProjectsUserPath = reg.ReadString(Root, QStringLiteral("UserPathProjects"), FProjectsUserPath);
    FStylesUserPath = reg.ReadString(Root, QStringLiteral("UserPathStyles"), FStylesUserPath);
    FSyntaxHighlightersUserPath = reg.ReadString(Root, QStringLiteral("UserPathSyntax"), FSyntaxHighlightersUserPath);
    FTemplatesUserPath = reg.ReadString(Root, QStringLiteral("UserPathTemplates"), FTemplatesUserPath);
    FOutputUserPath = reg.ReadString(Root, QStringLiteral("UserPathOutput"), FOutputUserPath);
    FHttpServerPortDefault = reg.ReadInteger(Root, QStringLiteral("HttpServerPort"), FHttpServerPortDefault);
    FChmCompilerUserPath = reg.ReadString(Root, QStringLiteral("HtmlHelpWS"), FChmCompilerUserPath);
    FKindleGenUserPath = reg.ReadString(Root, QStringLiteral("KindleGen"), FKindleGenUserPath);
    FQtCompilerUserPath = reg.ReadString(Root, QStringLiteral("QtHelp"), FQtCompilerUserPath);
    FChmDecompilerUseSystem = reg.ReadBool(Root, QStringLiteral("UseSystemChmDecompiler"), FChmDecompilerUseSystem);
    FChmDecompilerSystemPath = reg.ReadString(Root, QStringLiteral("SystemChmDecompiler"), FChmDecompilerSystemPath);

    // Read from the last value to the first through the add rules, so the first stored
    // entry ends on top and every rule applies again.
    auto loadList = [&](const QString& key, TMlrCliOptionsSettingsRecentList& list,
                        void (TMlrCliOptionsSettings::*add)(const QString&)) {
        list.clear();
        const QStringList names = reg.ValueNames(key);
        // If the names come as 0, 1, 2 for A, B, C, the loop adds C, B, A. Each add goes on top,
        // so the list ends as A, B, C.
        for (qsizetype i = names.size() - 1; i >= 0; --i)
            (this->*add)(reg.ReadString(key, names[i]));
    };
    loadList(RecentHttpServerPathsKey, FRecentHttpServerPaths, &TMlrCliOptionsSettings::AddRecentHttpServerPaths);
    loadList(RecentPlacesKey, FRecentPlaces, &TMlrCliOptionsSettings::AddRecentPlace);
    {
        // The stored projects go to the desktop's list again, in one rewrite of its file
        // rather than one per project.
        QStringList batch;
        FDesktopRecentBatch = &batch;
        // The batch lives on this block's stack. The guard clears the pointer even when a read
        // throws; otherwise a later AddRecentProject would append to a list that is gone.
        const auto endBatch = qScopeGuard([this] { FDesktopRecentBatch = nullptr; });
        loadList(RecentProjectsKey, FRecentProjects, &TMlrCliOptionsSettings::AddRecentProject);
        // With no local project stored, the desktop's file is left alone.
        if (!batch.isEmpty())
            AddToDesktopRecentDocuments(batch);
    }

    FAutoHideScrollBars = reg.ReadBool(Root, QStringLiteral("AutoHideScrollbars"), FAutoHideScrollBars);
    FShowAgainHttpServerWarning = reg.ReadBool(Root, QStringLiteral("ShowHttpServerWarn"), FShowAgainHttpServerWarning);
    FShowBreadcrumb = reg.ReadBool(Root, QStringLiteral("ShowBreadCrumb"), FShowBreadcrumb);
    FShowRss = reg.ReadBool(Root, QStringLiteral("ShowRSS"), FShowRss);
    FShowRuler = reg.ReadBool(Root, QStringLiteral("ShowRuler"), FShowRuler);
    FShowSpecialChars = reg.ReadBool(Root, QStringLiteral("ShowSpecialChars"), FShowSpecialChars);
    FCustomColors = reg.ReadString(Root, QStringLiteral("CustomColors"), FCustomColors);
    FHideGenerationCustomization = reg.ReadBool(Root, QStringLiteral("HideCustomization"), FHideGenerationCustomization);
    FBuildSplitterPos = reg.ReadInteger(Root, QStringLiteral("BuildSplitterPos"), FBuildSplitterPos);
}

// Mirrors LoadFromRegistry name by name. A new setting has to go into both, with the same key and
// type, or it is lost at the next start.
void TMlrCliOptionsSettings::SaveToRegistry()
{
    mlr::TMlrRegistry reg;
    // The raw fields are written, not the getters' results, so a folder left at its default is not
    // frozen into the file as a fixed path.
    reg.WriteString(Root, QStringLiteral("UserPathDictionaries"), FDictionariesUserPath);
    reg.WriteString(Root, QStringLiteral("UserPathProjects"), FProjectsUserPath);
    reg.WriteString(Root, QStringLiteral("UserPathStyles"), FStylesUserPath);
    reg.WriteString(Root, QStringLiteral("UserPathSyntax"), FSyntaxHighlightersUserPath);
    reg.WriteString(Root, QStringLiteral("UserPathTemplates"), FTemplatesUserPath);
    reg.WriteString(Root, QStringLiteral("UserPathOutput"), FOutputUserPath);
    reg.WriteInteger(Root, QStringLiteral("HttpServerPort"), FHttpServerPortDefault);
    reg.WriteString(Root, QStringLiteral("HtmlHelpWS"), FChmCompilerUserPath);
    reg.WriteString(Root, QStringLiteral("KindleGen"), FKindleGenUserPath);
    reg.WriteString(Root, QStringLiteral("QtHelp"), FQtCompilerUserPath);
    reg.WriteBool(Root, QStringLiteral("UseSystemChmDecompiler"), FChmDecompilerUseSystem);
    // Only when one is named: a first run writes the settings the program always had.
    if (FChmDecompilerSystemPath.isEmpty())
        reg.DeleteValue(Root, QStringLiteral("SystemChmDecompiler"));
    else
        reg.WriteString(Root, QStringLiteral("SystemChmDecompiler"), FChmDecompilerSystemPath);

    auto saveList = [&](const QString& key, const TMlrCliOptionsSettingsRecentList& list) {
        // The old values have to go first: when a list shrinks from 5 entries to 2, the values 2
        // to 4 would otherwise stay and come back at the next load. Only paths are stored; the add
        // methods work out the names again.
        reg.DeleteValues(key);
        for (qsizetype i = 0; i < list.size(); ++i)
            reg.WriteString(key, QString::number(i), list[i].path);
    };
    saveList(RecentHttpServerPathsKey, FRecentHttpServerPaths);
    saveList(RecentPlacesKey, FRecentPlaces);
    saveList(RecentProjectsKey, FRecentProjects);

    reg.WriteBool(Root, QStringLiteral("AutoHideScrollbars"), FAutoHideScrollBars);
    reg.WriteBool(Root, QStringLiteral("ShowHttpServerWarn"), FShowAgainHttpServerWarning);
    reg.WriteBool(Root, QStringLiteral("ShowSpecialChars"), FShowSpecialChars);
    reg.WriteBool(Root, QStringLiteral("ShowBreadCrumb"), FShowBreadcrumb);
    reg.WriteBool(Root, QStringLiteral("ShowRSS"), FShowRss);
    reg.WriteBool(Root, QStringLiteral("ShowRuler"), FShowRuler);
    reg.WriteString(Root, QStringLiteral("CustomColors"), FCustomColors);
    reg.WriteBool(Root, QStringLiteral("HideCustomization"), FHideGenerationCustomization);
    reg.WriteInteger(Root, QStringLiteral("BuildSplitterPos"), FBuildSplitterPos);
    reg.Sync();
}

// The factory resolves both services before the settings exist, so neither may ask for the
// settings while it is being built.
void RegisterMlrCliOptionsSettings(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliOptionsSettings>(mlr::di::Lifetime::Singleton, [](mlr::di::Container& c) {
        return std::make_shared<TMlrCliOptionsSettings>(c.Resolve<IMlrCliOptionsGlobal>(),
                                                        c.Resolve<IMlrCliServiceDebugLogging>());
    });
}
