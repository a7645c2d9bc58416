#include "libs/server/TMlrSvrProjectService.h"

#include "libs/common/DebugTitle.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/dataset/DataStreams.h"
#include "libs/platform/rpc/RpcCodec.h"
#include "libs/platform/rpc/RpcMessage.h"
#include "libs/platform/sqlite/SqliteDatabase.h"
#include "libs/server/MlrProjectIds.h"
#include "libs/server/MlrSvrDebugLog.h"
#include "libs/server/MlrSvrPaths.h"
#include "libs/server/TMlrFileLocking.h"
#include "libs/server/TMlrSvrConnections.h"
#include "libs/server/TMlrSvrMigrationV4.h"
#include "libs/server/TMlrSvrMigrations.h"
#include "libs/server/TMlrSvrProjectFiles.h"
#include "libs/server/TMlrSvrTableData.h"

#include <QDir>
#include <sqlite3.h>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <malloc.h>
#include <sys/stat.h>

namespace mlr::server {

using contract::EMlrProjectFileDoesntExistException;
using contract::EMlrProjectFormatIsUnknownException;
using contract::EMlrProjectIsLockedException;
using contract::EMlrProjectIsTooNewException;
using contract::EMlrProjectIsTooOldException;
using contract::EMlrProjectNeedsMigrationException;

namespace {

const QString kProjectName = QStringLiteral("ProjectName");
const QString kProjectId = QStringLiteral("ProjectID");
// The session's project is open read-only (no lock file could be made in its folder).
const QString kReadOnly = QStringLiteral("ReadOnly");
// The session lets OpenProject fall back to read-only (AllowReadOnlyOpen).
const QString kAllowReadOnly = QStringLiteral("AllowReadOnly");
// Read-only because the file itself can't be written, not for want of a lock file.
const QString kReadOnlyFile = QStringLiteral("ReadOnlyFile");

const QString kLockedMessage = QStringLiteral(
    "This project is already opened by another software or instance of Manulore. Please close the project first.");

QString Title(const char* method, std::initializer_list<TitleArg> args = {})
{
    return DebugTitle(QStringLiteral("Tu_Svr_SvcMlr5.") + QLatin1String(method), args);
}

// A title whose last argument is binary content (shown as BINARY, never as its bytes).
QString TitleWithBinary(const char* method, const QString& id)
{
    QString t = Title(method, {id});
    t.chop(1);
    return t + QStringLiteral(", BINARY)");
}

// "no project is open": a plain Exception that every operation answers as it stands, so
// a client can tell it from the failures of an open project.
class ENoProjectOpen : public mlr::Exception {
public:
    ENoProjectOpen() : mlr::Exception(QStringLiteral("no project is open")) {}
};

// Runs the body; a failure is logged under the title and raised again as a plain
// exception 'context: "message - ClassName"' ("no project is open" unwrapped).
template <typename F>
auto Wrapped(const QString& title, const QString& context, F&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const ENoProjectOpen&) {
        throw;
    } catch (const rpc::ERpcAnswerTooLarge& e) {
        // The caller asks for less: the class says so.
        SvrLogException(title, e);
        throw;
    } catch (const std::exception& e) {
        SvrLogException(title, e);
        throw mlr::Exception(QStringLiteral("%1: \"%2 - %3\"").arg(context, ExceptionMessage(e), ExceptionClassName(e)));
    }
}

// Runs the body; a failure is logged under the title and raised again unchanged.
template <typename F>
auto Logged(const QString& title, F&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const std::exception& e) {
        SvrLogException(title, e);
        throw;
    }
}

rpc::Session& CurrentSession()
{
    rpc::CallContext& call = rpc::CurrentCall();
    if (!call.session)
        throw rpc::ESessionNotFound(QStringLiteral("The caller has no session"));
    return *call.session;
}

// The name a session holds project locks under: each session that opens a project holds
// it, and the project's locks go when the last of them closes it.
QString HolderOf(const rpc::Session& s)
{
    return s.id.toString(QUuid::WithoutBraces);
}

QString Holder()
{
    return HolderOf(CurrentSession());
}

const QString kNotAProjectMessage = QStringLiteral(
    "This project is not a valid Manulore project. Please make sure you choose a valid Manulore project.");

QString DamagedMessage(const QString& path, const QString& problem)
{
    return QStringLiteral("The project file \"%1\" is damaged (%2). Manulore doesn't open damaged projects: restore it "
                          "from a backup.")
        .arg(path, problem);
}

// Raises the reason of a lock that was not taken: the "already opened" text for a lock
// held elsewhere, else the real cause.
void ThrowUnlessLocked(const LockResult& r)
{
    if (r.Ok())
        return;
    if (r.status == LockStatus::HeldElsewhere)
        throw mlr::Exception(kLockedMessage);
    throw mlr::Exception(r.reason);
}

// The open descriptor and the path name one file.
bool SameInode(int fd, const QString& path)
{
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::stat(QFile::encodeName(AbsoluteProjectPath(path)).constData(), &b) == 0
        && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString TooOldMessage(int version)
{
    return QStringLiteral("This project is too old to be opened with this version of Manulore. Please open it and save "
                          "it using Manulore version %1.9 to convert it first.")
        .arg(version);
}

bool HasTable(sqlite::Database& db, const QString& name)
{
    sqlite::Statement st = db.Prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :name"));
    st.Bind(QStringLiteral("name"), name);
    return st.Step();
}

// The first of the project's tables the file lacks; empty when it has them all.
QString MissingTable(sqlite::Database& db)
{
    for (int i = 0; i < ProjectTableCount; ++i) {
        const QString name = QLatin1String(ProjectTables()[i].name);
        if (!HasTable(db, name))
            return name;
    }
    return QString();
}

// Whether a file of an older schema is one of version 4 that this version can't migrate;
// a file too damaged to tell fails as its migration would.
bool MigrationFromV4Needed(sqlite::Database& db, int version)
{
    try {
        return TMlrSvrMigrations::IsMigrationFromV4Needed(db);
    } catch (const sqlite::ESqliteError& e) {
        if (IsDamagedDatabaseError(e.ExtendedCode()))
            throw;
        throw EMigrationFailed(QStringLiteral("The migration of the project from schema version %1 to %2 failed before it "
                                              "began: %3. The project file was left as it was.")
                                   .arg(version)
                                   .arg(CurrentSchemaVersion)
                                   .arg(e.Message()));
    }
}

// Both name one file: the same inode, or (for a file that is gone) the same canonical path.
bool SameProject(const QString& a, const QString& b)
{
    return IsSameFile(a, b) || TMlrFileLocking::CanonicalProjectPath(a) == TMlrFileLocking::CanonicalProjectPath(b);
}

} // namespace

// --- session ------------------------------------------------------------------------------

QString Tu_Svr_SvcMlr5::SessionGetProjectName() const
{
    return Logged(Title("SessionGetProjectName"), [] { return CurrentSession().values.value(kProjectName).toString(); });
}

QString Tu_Svr_SvcMlr5::SessionGetProjectId() const
{
    return CurrentSession().values.value(kProjectId).toString();
}

void Tu_Svr_SvcMlr5::SessionSetProject(const QString& name, const QString& id, bool readOnly)
{
    rpc::Session& s = CurrentSession();
    s.values.insert(kProjectName, name);
    s.values.insert(kProjectId, id);
    s.values.insert(kReadOnly, readOnly);
}

bool Tu_Svr_SvcMlr5::SessionAllowsReadOnly() const
{
    return CurrentSession().values.value(kAllowReadOnly).toBool();
}

bool Tu_Svr_SvcMlr5::AllowReadOnlyOpen(bool anAllow)
{
    return Logged(Title("AllowReadOnlyOpen", {anAllow}), [&] {
        rpc::Session& s = CurrentSession();
        const bool before = s.values.value(kAllowReadOnly).toBool();
        s.values.insert(kAllowReadOnly, anAllow);
        return before;
    });
}

bool Tu_Svr_SvcMlr5::IsProjectReadOnly()
{
    return Logged(Title("IsProjectReadOnly"), [&] {
        return !SessionGetProjectName().isEmpty() && CurrentSession().values.value(kReadOnly).toBool();
    });
}

sqlite::Database& Tu_Svr_SvcMlr5::WritableProjectConnection()
{
    sqlite::Database& db = ProjectConnection();
    if (CurrentSession().values.value(kReadOnly).toBool())
        throw mlr::Exception(QStringLiteral("The project \"%1\" is open read-only (%2): it can't be changed or saved")
                                 .arg(SessionGetProjectName(),
                                      CurrentSession().values.value(kReadOnlyFile).toBool()
                                          ? QStringLiteral("the system doesn't let its file be written")
                                          : QStringLiteral("its folder doesn't let Manulore make its lock file")));
    return db;
}

sqlite::Database& Tu_Svr_SvcMlr5::ProjectConnection()
{
    const QString name = SessionGetProjectName();
    if (name.isEmpty())
        throw ENoProjectOpen();
    return m_connections.Provide(name);
}

// --- opening and closing --------------------------------------------------------------------

QString Tu_Svr_SvcMlr5::OpenProject(const QString& aProjectName, bool doApplyMigration)
{
    return Logged(Title("OpenProject", {aProjectName, doApplyMigration}),
                  [&] { return DoOpenProject(aProjectName, doApplyMigration); });
}

QString Tu_Svr_SvcMlr5::DoOpenProject(const QString& aProjectName, bool doApplyMigration)
{
    const QString path = TrimProjectName(aProjectName);
    if (path.isEmpty() || !QFileInfo::exists(AbsoluteProjectPath(path))) {
        SvrLogError(QStringLiteral("Project file doesn't exist"));
        throw EMlrProjectFileDoesntExistException(QStringLiteral("The specified file doesn't exist"));
    }
    // Told by its kind before anything opens it: a named pipe would wait for a writer, a
    // device could answer anything.
    const QString otherKind = NotARegularFileKind(path);
    if (!otherKind.isEmpty()) {
        SvrLogError(QStringLiteral("Project file is not a regular file: ") + otherKind);
        throw EMlrProjectFormatIsUnknownException(
            QStringLiteral("This project is not a valid Manulore project: \"%1\" is %2, not a project file.").arg(path, otherKind));
    }
    // Reopening the session's own project: it is closed first, or the open below would
    // count its lock and connection as the new one's and then close them with it.
    const QString previous = SessionGetProjectName();
    if (!previous.isEmpty() && SameProject(previous, path))
        CloseProject();

    TMlrFileLocking& locks = FileLocking();
    // A lock another session of this library holds is shared, and stays with it on failure.
    const QString holder = Holder();
    const bool wasHeld = locks.IsHeldBy(path, holder);
    bool readOnly = false;
    LockResult lock = locks.TryLock(path, true, holder);
    // A folder that refuses the lock file: read-only, when the session allows it (the
    // project file's own flock still keeps every other opener out).
    if (lock.status == LockStatus::Refused && SessionAllowsReadOnly()
        && (lock.error == EACCES || lock.error == EROFS || lock.error == EPERM)) {
        SvrLogError(QStringLiteral("Opening read-only: ") + lock.reason);
        readOnly = true;
        lock = locks.TryLock(path, false, holder);
    }
    if (lock.status == LockStatus::HeldElsewhere) {
        SvrLogError(QStringLiteral("Couldn't lock project file"));
        throw EMlrProjectIsLockedException(kLockedMessage);
    }
    if (!lock.Ok()) {
        SvrLogError(QStringLiteral("Couldn't lock project file: ") + lock.reason);
        throw mlr::Exception(lock.reason);
    }
    bool ownConnection = false;
    bool connected = false;
    try {
        try {
            const int fd = locks.ProjectFileDescriptor(path);
            const ProjectFileKind kind = fd >= 0 ? GetProjectFileKindFromDescriptor(fd, path) : GetProjectFileKind(path);
            const int kindNumber = static_cast<int>(kind);
            if (kind == ProjectFileKind::Xml || kind == ProjectFileKind::Zip) {
                SvrLogError(QStringLiteral("Project format is too old. Version: \"%1\"").arg(kindNumber));
                throw EMlrProjectIsTooOldException(TooOldMessage(kindNumber + 1), kindNumber + 1);
            }
            if (kind != ProjectFileKind::Sqlite) {
                SvrLogError(QStringLiteral("Project format is unknown. Version: \"%1\"").arg(kindNumber));
                throw EMlrProjectFormatIsUnknownException(kNotAProjectMessage);
            }
            // Connected before the previous project is closed: a file that can't be opened
            // leaves that project open.
            sqlite::Database* db = m_connections.Find(path);
            sqlite::Database fresh;
            if (!db) {
                try {
                    fresh = OpenProjectDatabase(path, readOnly);
                } catch (const sqlite::ESqliteError& e) {
                    SvrLogException(Title("OpenProject", {path, doApplyMigration}), e);
                    if (e.PrimaryCode() == 5 /* SQLITE_BUSY */ || e.PrimaryCode() == 6 /* SQLITE_LOCKED */)
                        throw EMlrProjectIsLockedException(kLockedMessage);
                    if (IsDamagedDatabaseError(e.ExtendedCode()))
                        throw;
                    SvrLogError(QStringLiteral("Couldn't get a connection"));
                    throw mlr::Exception(QStringLiteral("Couldn't acquire connection to file \"%1\": %2").arg(path, e.Message()));
                }
                // What SQLite opened is the file whose flock we hold.
                if (fd >= 0 && !SameInode(fd, path))
                    throw mlr::Exception(QStringLiteral("The project file \"%1\" was replaced while it was being opened").arg(path));
                const QString problem = TMlrSvrMigrations::QuickCheck(fresh);
                if (!problem.isEmpty()) {
                    SvrLogError(QStringLiteral("Project file failed its integrity check: ") + problem);
                    throw mlr::Exception(DamagedMessage(path, problem));
                }
            }
            CloseProject();
            connected = true;
            SessionSetProject(path, QString());
            if (!db) {
                db = &m_connections.Adopt(path, std::move(fresh));
                ownConnection = true;
            }
            // A file the system won't let anyone write (a read-only mount, a read-only bind of
            // the file) is opened by SQLite for reading only: the session says so at once,
            // rather than refusing each save later with SQLite's "readonly database".
            bool fileReadOnly = false;
            if (!readOnly && sqlite3_db_readonly(db->Handle(), "main") == 1) {
                SvrLogError(QStringLiteral("Opening read-only: the project file can't be written"));
                readOnly = fileReadOnly = true;
            }
            CurrentSession().values.insert(kReadOnlyFile, fileReadOnly);

            // Without mlrmeta there is no schema version to tell the file's layout by: the
            // file is refused as damaged, not with SQLite's own text.
            if (!HasTable(*db, QStringLiteral("mlrmeta"))) {
                SvrLogError(QStringLiteral("Project file lacks the table mlrmeta"));
                throw mlr::Exception(DamagedMessage(path, QStringLiteral("it has no table \"mlrmeta\"")));
            }
            QString stored;
            int version = -1;
            if (!TMlrSvrMigrations::ReadSchemaVersion(*db, version, stored)) {
                SvrLogError(QStringLiteral("Project schema version is not a version: \"%1\"").arg(stored));
                throw EMlrProjectFormatIsUnknownException(kNotAProjectMessage);
            }
            if (version < CurrentSchemaVersion && MigrationFromV4Needed(*db, version)) {
                SvrLogError(QStringLiteral("Migration from V4.9 needed"));
                throw EMlrProjectIsTooOldException(TooOldMessage(4), 4);
            }
            if (version < CurrentSchemaVersion && doApplyMigration) {
                if (readOnly)
                    throw mlr::Exception(QStringLiteral("The project \"%1\" needs a migration, which can't be made while it is "
                                                        "open read-only").arg(path));
                QString step;
                try {
                    TMlrSvrMigrations_V4ToV5::ApplyMigration(*db, version, &step);
                } catch (const std::exception& e) {
                    // One class for every failure of a migration, the step and its cause
                    // named: a client need not know the database's own texts.
                    throw EMigrationFailed(QStringLiteral("The migration of the project from schema version %1 to %2 failed "
                                                          "in %3: %4. %5")
                                               .arg(version)
                                               .arg(CurrentSchemaVersion)
                                               .arg(step, ExceptionMessage(e),
                                                    step == QLatin1String("VacuumDb")
                                                        ? QStringLiteral("The project was migrated but not compacted.")
                                                        : QStringLiteral("The project file was left as it was.")));
                }
                version = CurrentSchemaVersion;
            }
            if (version == CurrentSchemaVersion) {
                // Refused now rather than at the first read of the missing table.
                const QString missing = MissingTable(*db);
                if (!missing.isEmpty()) {
                    SvrLogError(QStringLiteral("Project file lacks the table ") + missing);
                    throw mlr::Exception(DamagedMessage(path, QStringLiteral("it has no table \"%1\"").arg(missing)));
                }
                const QString id = TMlrSvrMigrations::GetProjectIdFromDb(*db);
                if (id.isEmpty()) {
                    SvrLogError(QStringLiteral("Invalid project id"));
                    throw mlr::Exception(QStringLiteral("Manulore hasn't been able to open \"%1\". This may be due to a "
                                                        "non-existant or corrupted file, an invalid file or a file produced "
                                                        "by a newer version of Manulore.")
                                             .arg(path));
                }
                SessionSetProject(path, id, readOnly);
                return id;
            }
            if (version < CurrentSchemaVersion) {
                SvrLogError(QStringLiteral("Project needs migration. Schema version: %1. Current Schema version: %2")
                                .arg(version)
                                .arg(CurrentSchemaVersion));
                throw EMlrProjectNeedsMigrationException(
                    QStringLiteral("This project can't be opened because it needs a migration first."));
            }
            SvrLogError(QStringLiteral("Project is newer. Schema version: %1. Current Schema version: %2")
                            .arg(version)
                            .arg(CurrentSchemaVersion));
            throw EMlrProjectIsTooNewException(QStringLiteral(
                "This project can't be opened as it has been edited with a newer version of Manulore. Please use a newer "
                "version of Manulore to open this project."));
        } catch (const sqlite::ESqliteError& e) {
            // SQLite found the file damaged (at its first read, or anywhere later).
            if (!IsDamagedDatabaseError(e.ExtendedCode()))
                throw;
            SvrLogException(Title("OpenProject", {path, doApplyMigration}), e);
            throw mlr::Exception(DamagedMessage(path, e.Message()));
        }
    } catch (...) {
        // The connection first (it closes SQLite's locks), then the project file's lock.
        if (connected) {
            if (ownConnection)
                m_connections.Close(path);
            SessionSetProject(QString(), QString());
        }
        if (!wasHeld)
            locks.Unlock(path, holder);
        throw;
    }
}

QString Tu_Svr_SvcMlr5::NewProject(const QString& aProjectName)
{
    return Wrapped(Title("NewProject", {aProjectName}), QStringLiteral("An error occurred while trying to create a new project"), [&] {
        QString path = TrimProjectName(aProjectName);
        if (path.isEmpty())
            path = GetSessionTempFolder() + NewShortGuid(32) + QStringLiteral(".mlr");
        CheckProjectPath(path);
        // Refused before anything changes: the session's project stays open.
        if (QFileInfo::exists(AbsoluteProjectPath(path)) || QFileInfo(AbsoluteProjectPath(path)).isSymLink())
            throw mlr::Exception(QStringLiteral("The specified file already exists"));
        CloseProject();
        TMlrFileLocking& locks = FileLocking();
        const QString holder = Holder();
        const bool wasHeld = locks.IsHeldBy(path, holder);
        ThrowUnlessLocked(locks.TryLock(path, true, holder));
        try {
            SessionSetProject(path, QString());
            QString id;
            // Schema and first rows in one transaction; on failure the new file is removed.
            // The new file is locked (flock) before SQLite opens it.
            sqlite::Database db = CreateProjectDatabase(path, id, [&] { ThrowUnlessLocked(locks.TryLock(path, true, holder)); });
            m_connections.Adopt(path, std::move(db));
            SessionSetProject(path, id);
            return id;
        } catch (...) {
            SessionSetProject(QString(), QString());
            if (!wasHeld)
                locks.Unlock(path, holder);
            throw;
        }
    });
}

void Tu_Svr_SvcMlr5::DoCloseProject()
{
    CloseSessionProject(CurrentSession());
}

void Tu_Svr_SvcMlr5::CloseSessionProject(rpc::Session& session) noexcept
{
    try {
        const QString name = session.values.value(kProjectName).toString();
        if (!name.isEmpty()) {
            TMlrFileLocking& locks = FileLocking();
            const QString holder = HolderOf(session);
            // Another session still working on the project keeps its connection and its
            // locks; the last one closes the connection first (its exclusive lock ends
            // before the lock file goes).
            if (!locks.IsHeldByOthers(name, holder)) {
                m_connections.Close(name);
                locks.Unlock(name);
            } else {
                locks.Unlock(name, holder);
            }
        }
        session.values.insert(kProjectName, QString());
        session.values.insert(kProjectId, QString());
        session.values.insert(kReadOnly, false);
    } catch (const std::exception& e) {
        SvrLogException(Title("CloseProject"), e);
    }
}

bool Tu_Svr_SvcMlr5::CloseProject()
{
    return Wrapped(Title("CloseProject"), QStringLiteral("An error occurred while trying to close the project"), [&] {
        DoCloseProject();
        return true;
    });
}

// --- copying, moving, deleting ------------------------------------------------------------

bool Tu_Svr_SvcMlr5::CopyProject(const QString& aNewProjectName, bool OpenNewOne)
{
    return Wrapped(Title("CopyProject", {aNewProjectName, OpenNewOne}),
                   QStringLiteral("An error occurred while trying to copy the project file"),
                   [&] { return DoCopyProject(aNewProjectName, OpenNewOne); });
}

bool Tu_Svr_SvcMlr5::DoCopyProject(const QString& aNewProjectName, bool OpenNewOne)
{
    const QString old = SessionGetProjectName();
    if (old.isEmpty())
        throw mlr::Exception(QStringLiteral("no project is open"));
    const QString target = TrimProjectName(aNewProjectName);
    CheckProjectPath(target);
    // Refusals come before the project is closed, so it stays open.
    if (SameProject(old, target))
        throw mlr::Exception(QStringLiteral("A project can't be copied onto itself"));
    TMlrFileLocking& locks = FileLocking();
    // Held here by another session, or elsewhere: someone has the target open.
    if (locks.IsHeld(target))
        throw mlr::Exception(kLockedMessage);
    const QString holder = Holder();
    ThrowUnlessLocked(locks.TryLock(target, true, holder));
    CloseProject();
    try {
        CopyProjectFile(old, target);
    } catch (...) {
        locks.Unlock(target, holder);
        try {
            OpenProject(old, false);
        } catch (const std::exception& e) {
            SvrLogException(Title("CopyProject", {aNewProjectName, OpenNewOne}), e);
        }
        throw;
    }
    if (!OpenNewOne) {
        locks.Unlock(target, holder);
        return !OpenProject(old, false).isEmpty();
    }
    // The target's lock is kept across its opening, which takes it over.
    try {
        return !OpenProject(target, false).isEmpty();
    } catch (...) {
        locks.Unlock(target, holder);
        throw;
    }
}

bool Tu_Svr_SvcMlr5::MoveProject(const QString& aNewProjectName)
{
    return Wrapped(Title("MoveProject", {aNewProjectName}), QStringLiteral("An error occurred while trying to move the project file"), [&] {
        const QString old = SessionGetProjectName();
        bool result = false;
        if (CopyProject(aNewProjectName, true))
            result = DeleteProject(old);
        return result;
    });
}

bool Tu_Svr_SvcMlr5::DeleteProject(const QString& aProjectName)
{
    return Wrapped(Title("DeleteProject", {aProjectName}), QStringLiteral("An error occurred while trying to delete the project file"),
                   [&] { return DoDeleteProject(aProjectName); });
}

bool Tu_Svr_SvcMlr5::DoDeleteProject(const QString& aProjectName)
{
    QString name = TrimProjectName(aProjectName);
    if (name.isEmpty())
        name = SessionGetProjectName();
    CloseProject();
    if (name.isEmpty())
        return true;
    CheckProjectPath(name);
    // Taken under the path as it is now, so the same lock is found after the file is gone.
    const QString key = TMlrFileLocking::CanonicalProjectPath(name);
    TMlrFileLocking& locks = FileLocking();
    if (locks.IsHeld(key))
        throw mlr::Exception(kLockedMessage);
    ThrowUnlessLocked(locks.TryLock(key));
    try {
        DeleteProjectFile(name);
    } catch (...) {
        locks.Unlock(key);
        throw;
    }
    locks.Unlock(key);
    return true;
}

bool Tu_Svr_SvcMlr5::VacuumProject()
{
    return Wrapped(Title("VacuumProject"), QStringLiteral("An error occurred while trying to vacuum the project"), [&] {
        if (SessionGetProjectName().isEmpty())
            return false;
        WritableProjectConnection().Execute(QStringLiteral("VACUUM"));
        return true;
    });
}

QStringList Tu_Svr_SvcMlr5::MigrateDirectory(const QString& aDirectory)
{
    return Logged(Title("MigrateDirectory", {aDirectory}), [&] {
        QStringList result;
        const QString folder = AddTrailingDelimiter(AbsoluteProjectPath(aDirectory));
        if (aDirectory.isEmpty() || !QFileInfo(folder).isDir())
            return result;
        QFileInfoList entries = QDir(folder).entryInfoList({QStringLiteral("*.mlr")},
                                                           QDir::AllEntries | QDir::Hidden | QDir::System |
                                                               QDir::NoDotAndDotDot | QDir::CaseSensitive,
                                                           QDir::NoSort);
        // Byte order of the names, so every run handles the files in the same order.
        std::sort(entries.begin(), entries.end(),
                  [](const QFileInfo& a, const QFileInfo& b) { return a.fileName().toUtf8() < b.fileName().toUtf8(); });
        for (const QFileInfo& entry : entries) {
            if (!entry.isDir()) {
                try {
                    OpenProject(folder + entry.fileName(), true);
                    result << entry.fileName() + QStringLiteral(": \"OK\"");
                } catch (const std::exception& e) {
                    result << entry.fileName() + QStringLiteral(": \"") + ExceptionMessage(e) + QLatin1Char('"');
                }
            }
            CloseProject();
        }
        return result;
    });
}

// --- tables -------------------------------------------------------------------------------

QByteArray Tu_Svr_SvcMlr5::GetData(const QStringList& aTableNameArray,
                                   const std::vector<contract::TableRequestInfo>& aTableRequestInfoArray)
{
    return Logged(Title("GetData", {TitlePlaceholder::List}), [&] {
        sqlite::Database& db = ProjectConnection();
        const QString projectId = SessionGetProjectId();
        auto maxRecords = [&](qsizetype i) {
            return static_cast<size_t>(i) < aTableRequestInfoArray.size() ? aTableRequestInfoArray[static_cast<size_t>(i)].MaxRecords
                                                                           : -1;
        };
        // Sized before it is built: an answer no message can carry is refused at once, not
        // after every table was read. Each table is counted once however often it is named.
        // Counting reads every row as building the answer does: when the file's size already
        // keeps the answer within a message (as it does for a project's opening), it is not.
        QHash<QString, qint64> namings;
        qint64 mostNamings = 0;
        for (const QString& name : aTableNameArray)
            mostNamings = std::max(mostNamings, ++namings[name]);
        const qint64 bound = TableDataBytesBound(db, namings.keys());
        const bool fits = bound >= 0 && bound <= rpc::kMaxBodySize / std::max<qint64>(mostNamings, 1);
        QHash<QPair<QString, int>, qint64> sizes;
        qint64 answerBytes = 0;
        for (qsizetype i = 0; i < aTableNameArray.size() && !fits; ++i) {
            const QPair<QString, int> key(aTableNameArray[i], std::max(maxRecords(i), -1));
            auto it = sizes.find(key);
            if (it == sizes.end())
                it = sizes.insert(key, TableDataBytes(db, key.first, projectId, key.second));
            answerBytes += *it;
            if (answerBytes > rpc::kMaxBodySize)
                throw rpc::ERpcAnswerTooLarge(
                    QStringLiteral("The answer to GetData would hold at least %1 bytes, more than the %2 a message carries "
                                   "(%3 tables asked for, the first %4 of them pass it): ask for fewer tables at a time, "
                                   "or fewer rows with MaxRecords; read contents with GetTopicContents and "
                                   "GetLibraryItemContent")
                        .arg(answerBytes)
                        .arg(rpc::kMaxBodySize)
                        .arg(aTableNameArray.size())
                        .arg(i + 1));
        }
        std::vector<data::TableData> tables;
        tables.reserve(static_cast<size_t>(aTableNameArray.size()));
        for (qsizetype i = 0; i < aTableNameArray.size(); ++i) {
            data::TableData t = GetTableData(db, aTableNameArray[i], projectId);
            const int max = maxRecords(i);
            if (max >= 0 && t.rows.size() > static_cast<size_t>(max))
                t.rows.resize(static_cast<size_t>(max));
            tables.push_back(std::move(t));
        }
        return data::WriteTableList(tables);
    });
}

QByteArray Tu_Svr_SvcMlr5::UpdateData(const QByteArray& aDelta)
{
    return Logged(Title("UpdateData", {TitlePlaceholder::Stream}), [&] {
        sqlite::Database& db = WritableProjectConnection();
        std::vector<data::Delta> deltas = data::ReadDeltaList(aDelta, data::DateTimeSpec::Utc);
        return data::WriteDeltaList(::mlr::server::UpdateData(db, std::move(deltas), SessionGetProjectId()));
    });
}

// --- contents -----------------------------------------------------------------------------

namespace {
// The most content bytes an answer holds: a message's body less room for the rest of it.
constexpr qint64 kContentRoom = static_cast<qint64>(rpc::kMaxBodySize) - 64 * 1024;
}

qint64 Tu_Svr_SvcMlr5::ContentBytes(const QString& sql, const QString& id)
{
    // length() of a blob is its size without loading it.
    const QString selectContent = QStringLiteral("SELECT `content`");
    Q_ASSERT(sql.startsWith(selectContent));
    sqlite::Statement& st = ProjectConnection().Cached(QStringLiteral("SELECT LENGTH(`content`)") + sql.mid(selectContent.size()));
    const auto done = qScopeGuard([&st] { st.Reset(); });
    st.Bind(QStringLiteral("id"), id);
    st.Bind(QStringLiteral("idproject"), SessionGetProjectId());
    return st.Step() && !st.IsNull(0) ? st.Int64(0) : 0;
}

QByteArray Tu_Svr_SvcMlr5::ReadContent(const QString& sql, const QString& id)
{
    // Contents are read one topic at a time (a build reads every topic's): the statement
    // is prepared once per connection.
    // Its size first: content no answer can carry is refused before it is read.
    const qint64 bytes = ContentBytes(sql, id);
    if (bytes > kContentRoom)
        throw rpc::ERpcAnswerTooLarge(QStringLiteral("The content of \"%1\" is %2 bytes, more than a message carries (%3 "
                                                     "bytes in all)")
                                          .arg(id)
                                          .arg(bytes)
                                          .arg(rpc::kMaxBodySize));
    sqlite::Statement& st = ProjectConnection().Cached(sql);
    const auto done = qScopeGuard([&st] { st.Reset(); });
    st.Bind(QStringLiteral("id"), id);
    st.Bind(QStringLiteral("idproject"), SessionGetProjectId());
    QByteArray result("");
    // Whatever the stored type (older writers stored some contents as text), the bytes.
    if (st.Step() && !st.IsNull(0))
        result = st.Blob(0);
    return result;
}

void Tu_Svr_SvcMlr5::WriteContent(const QString& sql, const QString& id, const QByteArray& content)
{
    sqlite::Statement st = WritableProjectConnection().Prepare(sql);
    st.Bind(QStringLiteral("id"), id);
    // An empty content is stored as an empty blob, not as NULL.
    st.Bind(QStringLiteral("content"), content.isNull() ? QByteArray("") : content);
    st.Bind(QStringLiteral("idproject"), SessionGetProjectId());
    st.Execute();
}

namespace {
const QString kReadTopicContent = QStringLiteral("SELECT `content` FROM `topicscontent` WHERE `idtopics` = :id AND `idproject` = :idproject");
}

QByteArray Tu_Svr_SvcMlr5::GetTopicContent(const QString& aTopicId)
{
    return Wrapped(Title("GetTopicContent", {aTopicId}), QStringLiteral("An error occurred while trying to get the topic's content"),
                   [&] { return ReadContent(kReadTopicContent, aTopicId); });
}

std::vector<QByteArray> Tu_Svr_SvcMlr5::GetTopicContents(const QStringList& aTopicIds)
{
    return Wrapped(Title("GetTopicContents", {TitlePlaceholder::List}), QStringLiteral("An error occurred while trying to get the topic's content"), [&] {
        // Each read as the single one reads it; the answer ends once it is large enough, so
        // that no answer comes near the largest message.
        std::vector<QByteArray> contents;
        qsizetype bytes = 0;
        for (const QString& id : aTopicIds) {
            if (!contents.empty() && bytes >= kTopicContentsAnswerBytes)
                break;
            // Nor does one that the next content would take past what a message carries:
            // the caller asks again from it.
            if (!contents.empty() && bytes + ContentBytes(kReadTopicContent, id) > kContentRoom - 16 * aTopicIds.size())
                break;
            contents.push_back(ReadContent(kReadTopicContent, id));
            bytes += contents.back().size();
        }
        return contents;
    });
}

namespace {
const QString kWriteTopicContent = QStringLiteral("INSERT OR REPLACE INTO `topicscontent` (`idtopics`, `content`, `idproject`) "
                                                  "VALUES (:id, :content, :idproject)");
}

bool Tu_Svr_SvcMlr5::SetTopicContent(const QString& aTopicId, const QByteArray& aTopicContent)
{
    return Wrapped(TitleWithBinary("SetTopicContent", aTopicId), QStringLiteral("An error occurred while trying to set the topic's content"), [&] {
        WriteContent(kWriteTopicContent, aTopicId, aTopicContent);
        return true;
    });
}

bool Tu_Svr_SvcMlr5::SetTopicContents(const QStringList& aTopicIds, const std::vector<QByteArray>& aTopicContents)
{
    return Wrapped(Title("SetTopicContents", {TitlePlaceholder::List}), QStringLiteral("An error occurred while trying to set the topic's content"), [&] {
        if (static_cast<size_t>(aTopicIds.size()) != aTopicContents.size())
            throw mlr::Exception(QStringLiteral("%1 topic ids for %2 contents").arg(aTopicIds.size()).arg(aTopicContents.size()));
        // One transaction: a failure leaves every content as it was, and the client keeps
        // them all for the next save.
        sqlite::Transaction transaction(WritableProjectConnection());
        for (qsizetype i = 0; i < aTopicIds.size(); ++i)
            WriteContent(kWriteTopicContent, aTopicIds[i], aTopicContents[static_cast<size_t>(i)]);
        transaction.Commit();
        return true;
    });
}

QByteArray Tu_Svr_SvcMlr5::GetLibraryItemContent(const QString& anItemId)
{
    return Wrapped(Title("GetLibraryItemContent", {anItemId}),
                   QStringLiteral("An error occurred while trying to get the library item's content"), [&] {
                       return ReadContent(QStringLiteral("SELECT `content` FROM `libraryitemscontent` "
                                                         "WHERE `idlibraryitems` = :id AND `idproject` = :idproject"),
                                          anItemId);
                   });
}

bool Tu_Svr_SvcMlr5::SetLibraryItemContent(const QString& anItemId, const QByteArray& anItemContent)
{
    return Wrapped(TitleWithBinary("SetLibraryItemContent", anItemId),
                   QStringLiteral("An error occurred while trying to set the library item's content"), [&] {
                       WriteContent(QStringLiteral("INSERT OR REPLACE INTO `libraryitemscontent` (`idlibraryitems`, `content`, "
                                                   "`idproject`) VALUES (:id, :content, :idproject)"),
                                    anItemId, anItemContent);
                       return true;
                   });
}

bool Tu_Svr_SvcMlr5::DeleteLibraryItemContent(const QString& anItemId)
{
    return Wrapped(Title("DeleteLibraryItemContent", {anItemId}),
                   QStringLiteral("An error occurred while trying to delete the library item's content"), [&] {
                       WritableProjectConnection()
                           .Prepare(QStringLiteral("DELETE FROM `libraryitemscontent` WHERE `idlibraryitems` = :id"))
                           .Bind(QStringLiteral("id"), anItemId)
                           .Execute();
                       return true;
                   });
}

QString Tu_Svr_SvcMlr5::GetLibraryItemContentChecksum(const QString& anItemId)
{
    return Logged(Title("GetLibraryItemContentChecksum", {anItemId}), [&] {
        const QByteArray content = GetLibraryItemContent(anItemId);
        return content.isEmpty() ? QString() : GetStreamMD5Hex(content);
    });
}

QStringList Tu_Svr_SvcMlr5::GetLibraryItemsWithSameContent(const QString& anItemId, const QStringList& anExclustionList)
{
    return Wrapped(Title("GetLibraryItemsWithSameContent", {anItemId, TitlePlaceholder::List}),
                   QStringLiteral("An error occurred while trying to get the library item's content"), [&] {
                       // Contents compared as bytes (a content stored as text too); the
                       // exclusion list travels as one bound JSON array.
                       sqlite::Statement st = ProjectConnection().Prepare(QStringLiteral(
                           "SELECT c.`idlibraryitems` FROM `libraryitemscontent` c, "
                           "(SELECT CAST(`content` AS BLOB) AS bytes FROM `libraryitemscontent` "
                           " WHERE `idlibraryitems` = :id AND `idproject` = :idproject LIMIT 1) AS me "
                           "WHERE c.`idproject` = :idproject AND c.`idlibraryitems` <> :id "
                           "AND c.`idlibraryitems` NOT IN (SELECT value FROM json_each(:excluded)) "
                           "AND length(CAST(c.`content` AS BLOB)) = length(me.bytes) "
                           "AND CAST(c.`content` AS BLOB) = me.bytes"));
                       st.Bind(QStringLiteral("id"), anItemId);
                       st.Bind(QStringLiteral("idproject"), SessionGetProjectId());
                       st.Bind(QStringLiteral("excluded"),
                               QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(anExclustionList))
                                                     .toJson(QJsonDocument::Compact)));
                       QStringList ids;
                       while (st.Step())
                           ids << st.Text(0);
                       return ids;
                   });
}

// --- server facts -------------------------------------------------------------------------

void Tu_Svr_SvcMlr5::_GenerateException()
{
}

QDateTime Tu_Svr_SvcMlr5::GetDateTime()
{
    return QDateTime::currentDateTime();
}

QString Tu_Svr_SvcMlr5::GetDbVersion()
{
    return Wrapped(Title("GetDbVersion"), QStringLiteral("An error occurred while trying to ge the database version"), [] {
        const QString v = sqlite::Database::EngineVersion();
        return QStringLiteral("SQLite: ") + (v.isEmpty() ? QStringLiteral("UNKNOWN") : v);
    });
}

qint64 Tu_Svr_SvcMlr5::GetMemoryUsed_FastMM()
{
    // The bytes the process's allocator has handed out and not yet taken back.
    const struct mallinfo2 mi = mallinfo2();
    return static_cast<qint64>(mi.uordblks + mi.hblkhd);
}

qint64 Tu_Svr_SvcMlr5::GetMemoryUsed_PageFile()
{
    // Linux's counterpart of a process's page-file usage: its swapped-out memory.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSwap:")) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            return parts.size() >= 2 ? parts[1].toLongLong() * 1024 : 0;
        }
    }
    return 0;
}

contract::AMlrProjectInfo Tu_Svr_SvcMlr5::ListProjects()
{
    return {};
}

} // namespace mlr::server
