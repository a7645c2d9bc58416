/*
 * Keeps projects locked for named holders with two flocks: one on the project file itself and, on
 * request, one on a lock file. TryLock maps a path to its canonical form, takes the locks through
 * LockProjectFile and LockLockFile and stores them in m_locked; further holders of the same
 * project share that entry. The locks go when the last holder unlocks, or at once through the
 * Unlock without a holder, UnlockAll or the destructor. A program-wide set of inodes also catches
 * a project reached by another path.
 */
#include "libs/server/TMlrFileLocking.h"

#include "libs/common/DebugTitle.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrProjectFiles.h"
#include "libs/common/MlrUtils.h"
#include "libs/server/MlrSvrDebugLog.h"
#include "libs/server/MlrSvrPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <set>
#include <utility>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mlr::server {

namespace {

// A character no project path may hold: a control character, or a double quote, "<", ">"
// or "|", which are not valid in a path on every system that opens Manulore projects
// (Linux itself would take the last four).
QString InvalidPathCharacter(const QString& path)
{
    for (QChar c : path) {
        if (c.unicode() < 32)
            return QStringLiteral("a control character");
        if (c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('|'))
            return QStringLiteral("the character %1").arg(c);
    }
    // A null string means that the path is acceptable.
    return QString();
}

QString SysErr(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

using InodeKey = std::pair<unsigned long long, unsigned long long>;

// The project files whose flock some lock object of this program holds, by inode: a
// second path to one of them is refused without opening it (closing a descriptor of the
// file would drop SQLite's locks on it).
std::set<InodeKey>& HeldProjectInodes()
{
    // Never destroyed: static lock objects (FileLocking()) still release into it at exit.
    static auto* inodes = new std::set<InodeKey>;
    return *inodes;
}

// Inode numbers are unique only within one file system, so the device is part of the key.
InodeKey Inode(const struct stat& st)
{
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

LockResult Result(LockStatus status, QString reason = QString(), int error = 0)
{
    LockResult r;
    r.status = status;
    r.reason = std::move(reason);
    r.error = error;
    return r;
}

LockResult HeldElsewhereResult(const QString& what)
{
    return Result(LockStatus::HeldElsewhere, QStringLiteral("\"%1\" is locked by another holder").arg(what));
}

} // namespace

// Gives the key of m_locked, so that different spellings of a path meet in one entry. An existing
// file has its links resolved. For a new file only the folder can be resolved: with "/data/link"
// pointing to "/data/real", "/data/link/new" becomes "/data/real/new". If the folder is missing
// too, the cleaned absolute path has to do.
QString TMlrFileLocking::CanonicalProjectPath(const QString& projectPath)
{
    const QFileInfo fi(AbsoluteProjectPath(projectPath));
    if (fi.exists()) {
        const QString canonical = fi.canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
    }
    const QString folder = QFileInfo(fi.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return QDir::cleanPath(fi.absoluteFilePath());
    return folder + QLatin1Char('/') + fi.fileName();
}

QString TMlrFileLocking::LockFilePath(const QString& projectPath)
{
    return mlr::ProjectLockFilePath(projectPath);
}

TMlrFileLocking::~TMlrFileLocking()
{
    UnlockAll();
}

std::map<QString, TMlrFileLocking::Held>::iterator TMlrFileLocking::Find(const QString& projectPath)
{
    return m_locked.find(CanonicalProjectPath(projectPath));
}

// A path that can't be looked up because of an exception counts as not held; the other queries
// likewise answer with their "no" value.
bool TMlrFileLocking::IsHeld(const QString& projectPath) const noexcept
{
    try {
        return m_locked.count(CanonicalProjectPath(projectPath)) > 0;
    } catch (...) {
        return false;
    }
}

bool TMlrFileLocking::IsHeldBy(const QString& projectPath, const QString& holder) const noexcept
{
    try {
        const auto it = m_locked.find(CanonicalProjectPath(projectPath));
        return it != m_locked.end() && it->second.holders.count(holder) > 0;
    } catch (...) {
        return false;
    }
}

bool TMlrFileLocking::IsHeldByOthers(const QString& projectPath, const QString& holder) const noexcept
{
    try {
        const auto it = m_locked.find(CanonicalProjectPath(projectPath));
        // Compares all holders with those matching the name. With A and B holding, asking for A
        // gives 2 > 1, true; with A alone, 1 > 1 is false; with B alone, asking for A gives 1 > 0,
        // true.
        return it != m_locked.end() && it->second.holders.size() > it->second.holders.count(holder);
    } catch (...) {
        return false;
    }
}

// Gives -1 for a project that isn't locked here. The descriptor still belongs to the entry and is
// closed by Release, so a caller must not close it: that would end the flock and drop SQLite's
// locks as well.
int TMlrFileLocking::ProjectFileDescriptor(const QString& projectPath) const noexcept
{
    try {
        const auto it = m_locked.find(CanonicalProjectPath(projectPath));
        return it == m_locked.end() ? -1 : it->second.projectFd;
    } catch (...) {
        return -1;
    }
}

// The flock of the project file, when there is one at the path (a new project has none
// yet). A descriptor already held on the same file is kept; one on a file that was
// replaced since is exchanged for one on the new file.
LockResult TMlrFileLocking::LockProjectFile(const QString& path, Held& held)
{
    const QByteArray native = QFile::encodeName(AbsoluteProjectPath(path));
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        const int err = errno;
        // Success without a descriptor: once the file exists, the next TryLock for this project
        // comes through here again and takes the flock.
        if (err == ENOENT)
            return Result(LockStatus::Locked);
        return Result(LockStatus::Refused, QStringLiteral("Can't open the project file \"%1\": %2").arg(path, SysErr(err)));
    }
    // Checked before opening, because opening a device or a pipe can have effects of its own.
    if (!S_ISREG(st.st_mode))
        return Result(LockStatus::Refused,
                      QStringLiteral("\"%1\" is %2, not a project file").arg(path, mlr::FileKindName(st.st_mode)));
    const InodeKey inode = Inode(st);
    if (held.projectFd >= 0 && InodeKey{held.projectDev, held.projectIno} == inode)
        return Result(LockStatus::Locked);
    // The inode is held, but not by this entry: the file was reached through a hard link, for
    // example, or belongs to another lock object. Opening it just to let flock fail would mean
    // closing a descriptor on it.
    if (HeldProjectInodes().count(inode))
        return HeldElsewhereResult(path);
    // Reading rights are enough for flock. O_NONBLOCK keeps a pipe put at the path since the stat
    // from stalling the open, and O_CLOEXEC keeps a program started later from inheriting the
    // descriptor and with it the lock.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        return Result(LockStatus::Refused, QStringLiteral("Can't open the project file \"%1\": %2").arg(path, SysErr(err)));
    }
    // The path may have been given another file between stat and open. Only the inode checked
    // above may be locked, as that is the one recorded below.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || Inode(opened) != inode) {
        ::close(fd);
        return Result(LockStatus::Refused, QStringLiteral("The project file \"%1\" changed while it was being opened").arg(path));
    }
    // LOCK_NB makes a taken lock fail at once with EWOULDBLOCK, which is reported as another
    // holder; other errors are refusals.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return HeldElsewhereResult(path);
        return Result(LockStatus::Refused, QStringLiteral("Can't lock the project file \"%1\": %2").arg(path, SysErr(err)));
    }
    // The old descriptor goes only after the new file is locked, so a failure above leaves the
    // entry as it was.
    if (held.projectFd >= 0) {
        // The file we held was replaced (a copy renamed over it): nobody's connection is on it.
        HeldProjectInodes().erase({held.projectDev, held.projectIno});
        ::close(held.projectFd);
    }
    held.projectFd = fd;
    held.projectDev = inode.first;
    held.projectIno = inode.second;
    HeldProjectInodes().insert(inode);
    return Result(LockStatus::Locked);
}

// Takes the flock on an empty regular file at lockPath, creating it if need be, and fills the lock
// fields of `held` only on success. What counts is the flock, not the file's existence: a file
// left behind by a holder that ended without unlocking can be taken over.
LockResult TMlrFileLocking::LockLockFile(const QString& lockPath, Held& held)
{
    const QByteArray native = QFile::encodeName(lockPath);
    // A holder that unlocks removes the file before closing it; whoever opened the old
    // file meanwhile finds the path gone or changed, and tries again on the new one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat found {};
        bool created = false;
        int fd = -1;
        // lstat doesn't follow links, so a symbolic link at the path is seen as one and refused
        // below as not a regular file.
        if (::lstat(native.constData(), &found) != 0) {
            const int err = errno;
            // Only a failure to look up or create the file puts errno into the result; the other
            // refusals leave the error at 0.
            if (err != ENOENT)
                return Result(LockStatus::Refused, QStringLiteral("Can't create the lock file \"%1\": %2").arg(lockPath, SysErr(err)), err);
            // O_EXCL makes creation fail if somebody else made the file after the lstat. The next
            // attempt then treats it as an existing one.
            fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
            if (fd < 0) {
                const int cerr = errno;
                if (cerr == EEXIST)
                    continue;
                return Result(LockStatus::Refused, QStringLiteral("Can't create the lock file \"%1\": %2").arg(lockPath, SysErr(cerr)), cerr);
            }
            created = true;
        } else {
            if (!S_ISREG(found.st_mode))
                return Result(LockStatus::Refused, QStringLiteral("The lock file \"%1\" is not a regular file (it is %2): remove it")
                                                       .arg(lockPath, mlr::FileKindName(found.st_mode)));
            // A lock file never has content, so anything with bytes in it is taken for somebody's
            // data and left alone.
            if (found.st_size != 0)
                return Result(LockStatus::Refused,
                              QStringLiteral("The lock file \"%1\" is not empty, so it is not a lock file of Manulore: "
                                             "move it away or remove it")
                                  .arg(lockPath));
            // Opened without O_CREAT, so ENOENT means that the holder removed the file after the
            // lstat, and the next attempt may create a new one.
            fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) {
                const int err = errno;
                if (err == ENOENT)
                    continue;
                if (found.st_uid != ::geteuid())
                    return Result(LockStatus::Refused, QStringLiteral("The lock file \"%1\" belongs to another user (user id %2) "
                                                                      "and can't be opened: %3")
                                                           .arg(lockPath).arg(found.st_uid).arg(SysErr(err)));
                return Result(LockStatus::Refused, QStringLiteral("Can't open the lock file \"%1\": %2").arg(lockPath, SysErr(err)));
            }
        }
        struct stat opened {};
        // An existing file must still be the one lstat described. For a file just created there is
        // nothing to compare: `found` was not filled, and O_EXCL vouches for it.
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || (!created && Inode(opened) != Inode(found))) {
            ::close(fd);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            // A file we just made and someone else locked first is theirs now: left alone.
            if (err == EWOULDBLOCK)
                return HeldElsewhereResult(lockPath);
            return Result(LockStatus::Refused, QStringLiteral("Can't lock the lock file \"%1\": %2").arg(lockPath, SysErr(err)));
        }
        // The flock succeeded, so nobody holds this file; it is a leftover of another user and is
        // refused rather than taken over.
        if (!created && opened.st_uid != ::geteuid()) {
            ::close(fd);
            return Result(LockStatus::Refused, QStringLiteral("The lock file \"%1\" belongs to another user (user id %2), "
                                                              "who doesn't have the project open: remove it")
                                                   .arg(lockPath).arg(opened.st_uid));
        }
        // The lock counts only if the path still names this file. Say B opens the file while A
        // holds it, then A removes and closes it: B's flock succeeds on a file without a name,
        // while C can create and lock a new one at the path. Without this check both would believe
        // they hold the project.
        struct stat now {};
        if (::lstat(native.constData(), &now) == 0 && Inode(now) == Inode(opened) && now.st_size == 0) {
            held.lockFd = fd;
            held.lockPath = lockPath;
            // False for a leftover file taken over, which Release then leaves in place.
            held.createdLockFile = created;
            held.lockDev = Inode(opened).first;
            held.lockIno = Inode(opened).second;
            return Result(LockStatus::Locked);
        }
        ::close(fd);
    }
    return Result(LockStatus::HeldElsewhere, QStringLiteral("The lock file \"%1\" keeps changing").arg(lockPath));
}

// Checks the path, then either joins `holder` to an entry already held or takes new locks. An
// entry is stored only when all the locks asked for were taken. Exceptions come back as Refused.
LockResult TMlrFileLocking::TryLock(const QString& projectPath, bool withLockFile, const QString& holder) noexcept
{
    try {
        if (projectPath.isEmpty())
            return Result(LockStatus::Refused, QStringLiteral("No project file was named"));
        const QString invalid = InvalidPathCharacter(projectPath);
        if (!invalid.isEmpty())
            return Result(LockStatus::Refused,
                          QStringLiteral("The file name \"%1\" holds %2, which a project path may not hold").arg(projectPath, invalid));
        const QString key = CanonicalProjectPath(projectPath);
        auto it = m_locked.find(key);
        if (it != m_locked.end()) {
            // Joining runs the project file step again, to lock a file that was created or
            // replaced since. `withLockFile` has no effect here: the entry keeps the locks it was
            // made with. If the step fails, the new holder isn't added and the earlier ones keep
            // their locks.
            LockResult r = LockProjectFile(key, it->second);
            if (r.Ok())
                it->second.holders.insert(holder);
            return r;
        }
        // The root folder "/" ends up here, as its canonical path has no file name.
        if (QFileInfo(key).fileName().isEmpty())
            return Result(LockStatus::Refused, QStringLiteral("\"%1\" names no file").arg(projectPath));
        const QString lockPath = LockFilePath(key);
        // A project named "*.lck" would be its own lock file.
        if (withLockFile && lockPath == key)
            return Result(LockStatus::Refused, QStringLiteral("\"%1\" would be its own lock file").arg(projectPath));
        Held held;
        // The project file comes first, so no lock file is created beside a project that is locked
        // elsewhere.
        LockResult r = LockProjectFile(key, held);
        if (r.Ok() && withLockFile)
            r = LockLockFile(lockPath, held);
        if (!r.Ok()) {
            // Nothing of SQLite is open on the file yet: its descriptor may be closed.
            Release(held);
            // A project held elsewhere is an ordinary answer and isn't logged; a refusal is.
            if (r.status == LockStatus::Refused)
                SvrLogError(DebugTitle(QStringLiteral("TMlrFileLocking.Lock"), {projectPath}) + QStringLiteral(": ") + r.reason);
            return r;
        }
        held.holders.insert(holder);
        m_locked.emplace(key, std::move(held));
        return r;
    } catch (const std::exception& e) {
        SvrLogException(DebugTitle(QStringLiteral("TMlrFileLocking.Lock"), {projectPath}), e);
        return Result(LockStatus::Refused, ExceptionMessage(e));
    } catch (...) {
        return Result(LockStatus::Refused, QStringLiteral("Unknown error while locking \"%1\"").arg(projectPath));
    }
}

// Gives up whatever `held` has, so it also serves a TryLock that got only the first lock. The
// descriptors are set to -1, which makes a second call harmless. The lock file goes first, while
// the project file is still locked.
void TMlrFileLocking::Release(Held& held)
{
    if (held.lockFd >= 0) {
        // Removed while still locked, so nobody can lock this file after we let it go; and
        // only when the path still names the file this object made.
        if (held.createdLockFile) {
            const QByteArray native = QFile::encodeName(held.lockPath);
            struct stat now {};
            if (::lstat(native.constData(), &now) == 0 && Inode(now) == InodeKey{held.lockDev, held.lockIno})
                ::unlink(native.constData());
        }
        ::close(held.lockFd);
        held.lockFd = -1;
    }
    if (held.projectFd >= 0) {
        // Taken out of the set together with the descriptor; an inode left in it would make later
        // attempts on this file report another holder.
        HeldProjectInodes().erase({held.projectDev, held.projectIno});
        ::close(held.projectFd);
        held.projectFd = -1;
    }
}

// Releases the project whoever holds it, without regard to the remaining holders.
void TMlrFileLocking::Unlock(const QString& projectPath) noexcept
{
    try {
        auto it = Find(projectPath);
        if (it == m_locked.end())
            return;
        Release(it->second);
        m_locked.erase(it);
    } catch (const std::exception& e) {
        SvrLogException(DebugTitle(QStringLiteral("TMlrFileLocking.Unlock"), {projectPath}), e);
    } catch (...) {
    }
}

// Takes one holder off and returns true only when that released the locks. With A and B holding,
// unlocking A gives false and then unlocking B gives true. A project not held here gives false.
bool TMlrFileLocking::Unlock(const QString& projectPath, const QString& holder) noexcept
{
    try {
        auto it = Find(projectPath);
        if (it == m_locked.end())
            return false;
        it->second.holders.erase(holder);
        if (!it->second.holders.empty())
            return false;
        Release(it->second);
        m_locked.erase(it);
        return true;
    } catch (const std::exception& e) {
        SvrLogException(DebugTitle(QStringLiteral("TMlrFileLocking.Unlock"), {projectPath}), e);
    } catch (...) {
    }
    return false;
}

void TMlrFileLocking::UnlockAll() noexcept
{
    try {
        while (!m_locked.empty()) {
            // Starts from begin() each time, because erase invalidates the iterator just used.
            auto it = m_locked.begin();
            Release(it->second);
            m_locked.erase(it);
        }
    } catch (const std::exception& e) {
        SvrLogException(QStringLiteral("TMlrFileLocking.UnlockAll"), e);
    } catch (...) {
    }
}

TMlrFileLocking& FileLocking()
{
    // Built on first use and destroyed at program exit, when its destructor releases the locks
    // still held and removes the lock files it created.
    static TMlrFileLocking instance;
    return instance;
}

} // namespace mlr::server
