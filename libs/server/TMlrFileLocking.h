#pragma once
// The locks of an open project, held for as long as the project is open:
//
//   - the lock file "<project without its last extension>.lck", next to the project file,
//     held open with an exclusive flock(2);
//   - an exclusive flock(2) on the project file itself, so a second path to the same file
//     (a hard link, which has another lock file) is refused like the first.
//
// Any other process (or another holder in this one) that tries to lock the same project
// fails. A lock file left on disk by a crashed run (an empty regular file of ours that
// nobody holds) does not block: the next Lock takes it over, without truncating it. A file
// at the lock file's place that is not a lock file (a folder, a link, a pipe, a non-empty
// file, another user's file) is reported, never taken, and never removed.
//
// Several holders (the sessions of the project service) may hold one project: each
// TryLock names its holder, and the locks go when the last holder lets go (Unlock with
// the holder). Unlock without a holder lets every holder go at once.
//
// Only a lock file this object created is removed on Unlock (removed while still locked,
// after checking that the path still names it); a stale one taken over stays, as empty as
// it was found.
//
// CAUTION: SQLite keeps POSIX fcntl locks on the project file, and closing any descriptor
// of the process on that file drops them all. The project file's descriptor held here is
// closed only by Unlock: close the SQLite connection to the file before. A project file
// whose inode is already held here under another path is refused without being opened.
//
// Locks are kept per canonical path of the project, compared exactly (Linux file names
// are case-sensitive: two writings that differ only in case are two files). The
// descriptors are close-on-exec, so programs started meanwhile never inherit a lock.
// Nothing is opened in a way that can block: the project file is stat'ed first (only a
// regular file is opened) and opened with O_NONBLOCK.
//
// Lock never raises; Unlock and UnlockAll never raise. Not thread-safe (the project
// service calls it one call at a time).

#include <QString>
#include <map>
#include <set>

namespace mlr::server {

enum class LockStatus {
    Locked,         // held here now (or already)
    HeldElsewhere,  // another process, or another path of this one, holds the project
    Refused,        // the lock can't be taken: `reason` says why (nothing was taken)
};

struct LockResult {
    LockStatus status = LockStatus::Refused;
    QString reason;  // for Refused (and HeldElsewhere, for the debug log)
    int error = 0;   // errno of a lock file that could not be created, else 0
    bool Ok() const { return status == LockStatus::Locked; }
};

class TMlrFileLocking {
public:
    TMlrFileLocking() = default;
    ~TMlrFileLocking();
    TMlrFileLocking(const TMlrFileLocking&) = delete;
    TMlrFileLocking& operator=(const TMlrFileLocking&) = delete;

    // Takes the locks of the project: its project file's flock (when the file exists) and,
    // with `withLockFile`, its lock file. Locking a path held here again takes the project
    // file's flock when the file appeared or was replaced since (a new project, a copy
    // over an old file) and otherwise only adds the holder.
    LockResult TryLock(const QString& projectPath, bool withLockFile = true, const QString& holder = QString()) noexcept;
    // True when TryLock succeeds.
    bool Lock(const QString& projectPath) noexcept { return TryLock(projectPath).Ok(); }
    // Removes (when it was created here) and closes the lock file of the project, then
    // closes the project file's descriptor; a path not held here: nothing.
    void Unlock(const QString& projectPath) noexcept;
    // The holder lets go of the project; the locks go (as Unlock does) when it was the
    // last holder. True when they went.
    bool Unlock(const QString& projectPath, const QString& holder) noexcept;
    void UnlockAll() noexcept;
    bool IsHeld(const QString& projectPath) const noexcept;
    bool IsHeldBy(const QString& projectPath, const QString& holder) const noexcept;
    // Whether a holder other than this one holds the project.
    bool IsHeldByOthers(const QString& projectPath, const QString& holder) const noexcept;
    // The descriptor held on the project file (opened read-only, O_NONBLOCK), -1 when none.
    // Read it with pread; never close it.
    int ProjectFileDescriptor(const QString& projectPath) const noexcept;

    // The lock file of a project path: the last extension of the file name replaced by
    // ".lck" ("guide.draft.mlr" -> "guide.draft.lck"), or ".lck" appended without one.
    static QString LockFilePath(const QString& projectPath);
    // The key a project is locked under: its canonical path (for a file that doesn't exist
    // yet, the canonical folder and the file name).
    static QString CanonicalProjectPath(const QString& projectPath);

private:
    struct Held {
        int lockFd = -1;
        QString lockPath;
        bool createdLockFile = false;
        unsigned long long lockDev = 0, lockIno = 0;
        int projectFd = -1;
        unsigned long long projectDev = 0, projectIno = 0;
        std::set<QString> holders;
    };
    static void Release(Held& held);
    static LockResult LockProjectFile(const QString& path, Held& held);
    static LockResult LockLockFile(const QString& lockPath, Held& held);
    std::map<QString, Held>::iterator Find(const QString& projectPath);
    std::map<QString, Held> m_locked;
};

// The library's one lock object (every session of the project service shares it).
TMlrFileLocking& FileLocking();

} // namespace mlr::server
