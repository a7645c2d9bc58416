#pragma once
// The lock file of an open project: "<project without its last extension>.lck", next to
// the project file, held open with an exclusive flock(2) for as long as the project is
// open. Any other process (or another holder in this one) that tries to lock the same
// project fails; the lock file is removed on Unlock.
//
// A lock file left on disk by a crashed run is not locked by anyone, so it does not block:
// the next Lock takes it over. The file is opened without truncation and never written;
// after the lock is taken we check that the path still names the file we hold (a holder
// that unlocks removes the file first, so a waiter can find itself holding a removed one).
//
// Locks are kept per canonical path of the project, compared exactly (Linux file names
// are case-sensitive: two writings that differ only in case are two files). The
// descriptors are close-on-exec, so programs started meanwhile never inherit a lock.
//
// Lock never raises; Unlock and UnlockAll never raise. Not thread-safe (the project
// service calls it one call at a time).

#include <QString>
#include <map>

namespace mlr::server {

class TMlrFileLocking {
public:
    TMlrFileLocking() = default;
    ~TMlrFileLocking();
    TMlrFileLocking(const TMlrFileLocking&) = delete;
    TMlrFileLocking& operator=(const TMlrFileLocking&) = delete;

    // True when this object now holds, or already held, the lock of the project. False for
    // a path with a control character, a path whose lock file would be the project file
    // itself (a project named "*.lck"), a lock held elsewhere, or a lock file that can't
    // be created.
    bool Lock(const QString& projectPath) noexcept;
    // Removes and closes the lock file of the project, if held here; otherwise nothing.
    void Unlock(const QString& projectPath) noexcept;
    void UnlockAll() noexcept;
    bool IsHeld(const QString& projectPath) const noexcept;

    // The lock file of a project path: the last extension of the file name replaced by
    // ".lck" ("guide.draft.mlr" -> "guide.draft.lck"), or ".lck" appended without one.
    static QString LockFilePath(const QString& projectPath);
    // The key a project is locked under: its canonical path (for a file that doesn't exist
    // yet, the canonical folder and the file name).
    static QString CanonicalProjectPath(const QString& projectPath);

private:
    struct Held {
        int fd = -1;
        QString lockPath;
    };
    static void Release(const Held& held);
    std::map<QString, Held>::iterator Find(const QString& projectPath);
    std::map<QString, Held> m_locked;
};

// The library's one lock object (every session of the project service shares it).
TMlrFileLocking& FileLocking();

} // namespace mlr::server
