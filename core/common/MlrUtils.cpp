/*
 * Manages the run's temporary folders and offers helpers to copy, empty and delete folders and to
 * test a file for locks. One unique root under the system's temporary folder holds "session" and
 * "volatile"; it is made on first use and its paths are shared state guarded by a mutex. At the
 * end DeleteSessionTempDirectory must come before FinalizeUtils, which forgets the paths that the
 * deletion needs.
 */
#include "core/common/MlrUtils.h"
#include "core/common/MlrException.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mlr {

QString NewShortGuid(int count)
{
    const QUuid id = QUuid::createUuid();
    if (id.isNull())
        return QString();
    // WithoutBraces gives "xxxxxxxx-xxxx-..."; the dashes go too.
    QString text = id.toString(QUuid::Id128).toUpper();
    // QString::left returns the whole text for a negative count, so it is raised to 0. A count of
    // 8 gives the first 8 of the 32 hex digits, and one above 32 gives them all.
    if (count < 0)
        count = 0;
    return text.left(count);
}

QString AddTrailingDelimiter(const QString& path)
{
    // An empty path stays empty; adding the slash would turn it into the file system's root.
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString GetSystemTempFolder()
{
    QString t = QDir::cleanPath(QDir::tempPath());
    return t;
}

namespace {

// All three paths are set together, and an empty root means that nothing has been created yet.
struct TempState {
    QMutex mutex;
    QString root;      // with trailing "/"
    QString session;
    QString Volatile;
};

TempState& State()
{
    // Made on the first call, which C++ guarantees to be thread-safe.
    static TempState s;
    return s;
}

QString SysErr(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

void MakeFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path))
        throw EFileError(QStringLiteral("Cannot create folder \"%1\"").arg(path));
}

// Caller holds the mutex.
void InitializeLocked(TempState& s)
{
    if (!s.root.isEmpty())
        return;
    const QString id = NewShortGuid(32);
    // Without an identifier the root would be the system temporary folder itself, which
    // the end of the run would then delete.
    if (id.isEmpty())
        throw EFileError(QStringLiteral("Cannot create a unique name for the temporary folder"));
    const QString root = GetSystemTempFolder() + QLatin1Char('/') + id;
    const QByteArray native = QFile::encodeName(root);
    // Unlike mkpath, mkdir fails when the folder already exists, so a folder made by someone else
    // is never taken over. Mode 0700 keeps other users out.
    if (::mkdir(native.constData(), 0700) != 0)
        throw EFileError(QStringLiteral("Cannot create the temporary folder \"%1\": %2").arg(root, SysErr(errno)));
    s.root = root + QLatin1Char('/');
    s.session = s.root + QStringLiteral("session/");
    s.Volatile = s.root + QStringLiteral("volatile/");
}

void EnsureLocked(TempState& s)
{
    // The mutex isn't recursive, so the functions that run under it must not call the public ones
    // that lock it.
    InitializeLocked(s);
    // Repeated on each request, so a subfolder deleted during the run comes back.
    QDir().mkpath(s.session);
    QDir().mkpath(s.Volatile);
    if (!QFileInfo(s.root).isDir())
        throw EFileError(QStringLiteral("The temporary folder \"%1\" does not exist").arg(s.root));
}

QString SubFolder(const QString& base, const QString& name)
{
    if (name.isEmpty())
        return base;
    // The name "x" in the session folder gives ".../session/x/".
    const QString path = AddTrailingDelimiter(base + name);
    MakeFolder(path);
    return path;
}

} // namespace

void InitializeUtils()
{
    auto& s = State();
    QMutexLocker lock(&s.mutex);
    EnsureLocked(s);
}

void EnsureTempFolders()
{
    InitializeUtils();
}

QString GetSessionTempFolder(const QString& name)
{
    auto& s = State();
    QMutexLocker lock(&s.mutex);
    EnsureLocked(s);
    return SubFolder(s.session, name);
}

QString GetVolatileTempFolder(const QString& name)
{
    auto& s = State();
    QMutexLocker lock(&s.mutex);
    EnsureLocked(s);
    return SubFolder(s.Volatile, name);
}

QString GetTempRoot()
{
    auto& s = State();
    QMutexLocker lock(&s.mutex);
    // Empty before the first use and after FinalizeUtils; asking doesn't create the folder.
    return s.root;
}

void DeleteSessionTempDirectory()
{
    auto& s = State();
    QMutexLocker lock(&s.mutex);
    if (s.root.isEmpty())
        return;
    // Compared in canonical form, so links and different spellings of a path can't hide that the
    // root is the system's temporary folder or "/".
    const QString canonRoot = QFileInfo(s.root).canonicalFilePath();
    const QString canonTemp = QFileInfo(GetSystemTempFolder()).canonicalFilePath();
    if (canonRoot.isEmpty() || canonRoot == canonTemp || canonRoot == QStringLiteral("/"))
        return;
    DeleteDirectory(s.root);
}

void FinalizeUtils()
{
    auto& s = State();
    QMutexLocker lock(&s.mutex);
    s.root.clear();
    s.session.clear();
    s.Volatile.clear();
}

// Copies into an existing target as well, replacing files of the same name and leaving others
// alone. An exception leaves what was copied so far, and the list names just those files.
void CopyDirectory(const QString& source, const QString& target, QStringList* copied)
{
    QDir src(source);
    if (!src.exists())
        throw EFileError(QStringLiteral("Cannot copy folder \"%1\": it does not exist").arg(source));
    MakeFolder(target);
    // Sorted so the copy order (and the list of copied files) doesn't depend on the file system.
    const QFileInfoList entries =
        src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    QStringList files, dirs;
    for (const QFileInfo& fi : entries) {
        // A link to a folder is put with the files, so the recursion doesn't follow links and
        // can't run in circles.
        if (fi.isDir() && !fi.isSymLink())
            dirs << fi.fileName();
        else
            files << fi.fileName();
    }
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    const QString t = AddTrailingDelimiter(target);
    for (const QString& name : files) {
        const QString from = src.filePath(name);
        const QString to = t + name;
        // QFile::copy doesn't overwrite, so the old file goes first. The link test is needed
        // because exists() is false for a link whose target is gone.
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
            QFile::remove(to);
        if (!QFile::copy(from, to))
            throw EFileError(QStringLiteral("Cannot copy file \"%1\" to \"%2\"").arg(from, to));
        if (copied)
            copied->append(to);
    }
    for (const QString& name : dirs) {
        // Folders whose name ends in ".svn", in upper or lower case, are left out with all they
        // hold.
        if (name.endsWith(QStringLiteral(".svn"), Qt::CaseInsensitive))
            continue;
        CopyDirectory(src.filePath(name), t + name, copied);
    }
}

bool DeleteDirectory(const QString& folder)
{
    // QDir takes an empty path as the current folder, which would then be deleted.
    if (folder.isEmpty())
        return false;
    QFileInfo fi(folder);
    // A link is refused, so the folder it points to keeps its contents.
    if (!fi.isDir() || fi.isSymLink())
        return false;
    return QDir(folder).removeRecursively();
}

// Removes the contents and keeps the folder itself; entries that can't be removed are passed over
// without an error.
void EmptyDirectory(const QString& folder)
{
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& fi : entries) {
        // For a link only the link is removed, not what it points to.
        if (fi.isDir() && !fi.isSymLink())
            DeleteDirectory(fi.filePath());
        else
            QFile::remove(fi.filePath());
    }
}

bool IsFileLocked(const QString& fileName)
{
    const QByteArray native = QFile::encodeName(fileName);
    struct stat st;
    // A file that isn't there counts as not locked.
    if (::stat(native.constData(), &st) != 0)
        return false;
    // A file that can't be opened for reading and writing, for instance for lack of permission, is
    // reported as locked.
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return true;
    bool locked = false;
    // LOCK_NB makes the attempt return at once instead of waiting for the other holder; a lock
    // gained here is given back straight away.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        locked = true;
    else {
        ::flock(fd, LOCK_UN);
        // flock and fcntl locks can be independent of each other, so both are tested. The zeroed
        // start and length cover the whole file, and F_GETLK only asks, without taking a lock.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK)
            locked = true;
    }
    ::close(fd);
    // True for the moment of the test only; another process may lock the file right after.
    return locked;
}

} // namespace mlr
