/*
 * Gives the common library its file-system, temporary-folder, external-process and text helpers
 * for a POSIX system. The temporary folders hang together through one mutex-guarded state: the
 * first request for a folder creates a per-run root, locks a marker file in it and sweeps roots
 * whose owners have died, and later requests reuse the stored paths. The process runner captures a
 * tool's output in a file in the volatile folder, decodes it and tidies its line breaks before
 * handing it back. At the end of a run the root has to be deleted before the state is cleared,
 * because deletion finds the folder through that state. The path, copy and text functions keep no
 * state of their own and report failure by exception, by a result with a reason text, or by a
 * neutral value.
 */
#include "libs/common/MlrUtils.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrInterrupt.h"
#include "libs/common/MlrRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUuid>

#include <algorithm>
#include <cmath>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mlr {

// Returns the first `count` of 32 upper-case hexadecimal digits. A larger count still gives 32 and
// a negative one gives an empty text. SweepStaleRoots recognises temporary roots by exactly this
// alphabet and length, so a change here must be matched there.
QString NewShortGuid(int count)
{
    const QUuid id = QUuid::createUuid();
    if (id.isNull())
        return QString();
    // WithoutBraces gives "xxxxxxxx-xxxx-..."; the dashes go too.
    QString text = id.toString(QUuid::Id128).toUpper();
    if (count < 0)
        count = 0;
    return text.left(count);
}

// An empty path stays empty: adding the delimiter would turn it into "/", the root of the file
// system.
QString AddTrailingDelimiter(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

// The environment variable wins and is made absolute against the current folder. Otherwise the
// folder of the running executable is used.
QString GetProgramFolder()
{
    const QString over = QString::fromLocal8Bit(qgetenv("MLR_PROGRAM_FOLDER"));
    if (!over.isEmpty())
        return AddTrailingDelimiter(QDir::cleanPath(QDir(over).absolutePath()));
    QString dir;
    // applicationDirPath needs an application object. Without one, the target of the
    // /proc/self/exe link gives the same folder.
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    return AddTrailingDelimiter(dir);
}

// Tries the environment variable, then Qt's documents location, then the home folder. A relative
// value in the variable is ignored, since its meaning would change with the current folder.
QString GetDocumentsFolder()
{
    QString dir = QString::fromLocal8Bit(qgetenv("XDG_DOCUMENTS_DIR"));
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir))
        dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return AddTrailingDelimiter(QDir::cleanPath(dir));
}

// Takes the st_mode of a stat call and returns a phrase to be put into a message. A symbolic link
// can only be reported when the mode comes from lstat, because stat follows the link.
QString FileKindName(unsigned mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

namespace {

EFileError ConfinedRefusal(const QString& root, const QString& relative)
{
    // Both texts go into one arg call, so a "%2" inside the relative path isn't mistaken for the
    // second placeholder.
    return EFileError(QStringLiteral("The path \"%1\" leaves the folder \"%2\"").arg(relative, root));
}

// Compares whole path components: with the base "/data/p", "/data/p/x" is inside and "/data/px" is
// not. The base "/" already ends in the delimiter; adding another would make "//", which no
// cleaned path starts with. Both paths must be cleaned beforehand.
bool ConfinedInside(const QString& aPath, const QString& aBase)
{
    return aPath == aBase || aPath.startsWith(aBase == QLatin1String("/") ? aBase : aBase + QLatin1Char('/'));
}

QString ConfinedBase(const QString& root) { return QDir::cleanPath(QDir(root).absolutePath()); }

// Judges by the text of the path alone, without looking at the disk. An empty root is refused
// because it would stand for the current folder.
QString ConfinedByName(const QString& root, const QString& base, const QString& relative)
{
    if (root.isEmpty() || QDir::isAbsolutePath(relative) || relative.startsWith(QLatin1Char('\\')))
        throw ConfinedRefusal(root, relative);
    // Cleaning resolves the ".." parts before the test. With the base "/data/p", "a/../b" becomes
    // "/data/p/b" and passes, while "../x" becomes "/data/x" and is refused. An empty relative
    // path gives the base itself.
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + relative);
    if (!ConfinedInside(path, base))
        throw ConfinedRefusal(root, relative);
    return path;
}

} // namespace

// Doesn't follow links, so a link below the root may still lead out of it. ConfinedPath checks
// that as well.
QString ConfinedPathByName(const QString& root, const QString& relative)
{
    return ConfinedByName(root, ConfinedBase(root), relative);
}

// Returns the path as named, not its canonical form, and the target needn't exist yet. The answer
// holds for the moment of the call; a link made afterwards isn't seen.
QString ConfinedPath(const QString& root, const QString& relative)
{
    const QString base = ConfinedBase(root);
    const QString path = ConfinedByName(root, base, relative);
    // The part that exists must not lead elsewhere through a link.
    const QString canonBase = QFileInfo(base).canonicalFilePath();
    // A base that doesn't exist has no canonical path, and nothing below it can be a link yet, so
    // the check by name is enough.
    if (!canonBase.isEmpty()) {
        QString existing = path;
        // Climbs to the nearest part that exists. QFileInfo::exists follows links and is false for
        // a dangling one, so the link test stops the climb there; otherwise the link would be
        // passed over as a part still to be created.
        while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink() && existing != base)
            existing = QFileInfo(existing).absolutePath();
        const QString canon = QFileInfo(existing).canonicalFilePath();
        // The canonical path is empty for a dangling link, which is refused because its target
        // can't be compared with the base.
        if (canon.isEmpty() || !ConfinedInside(canon, canonBase))
            throw ConfinedRefusal(root, relative);
    }
    return path;
}

QString GetSystemTempFolder()
{
    QString t = QDir::cleanPath(QDir::tempPath());
    return t;
}

namespace {

// The mutex guards the other fields. An empty `root` means that no temporary folder has been set
// up, and the three paths are set and cleared together.
struct TempState {
    QMutex mutex;
    QString root;      // with trailing "/"
    QString session;
    QString Volatile;
    int ownerMarker = -1;   // the locked owner marker inside the root
};

TempState& State()
{
    // Never destroyed: the server library deletes its folder from its unload hook, which
    // may run after the library's static objects are gone.
    static TempState* s = new TempState;
    return *s;
}

QString SysErr(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// An existing folder is accepted as it is; otherwise missing parents are created too. Throws
// EFileError when that fails.
void MakeFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path))
        throw EFileError(QStringLiteral("Cannot create folder \"%1\"").arg(path));
}

// --- Roots left by runs that were killed --------------------------------------------
// Each run holds an flock on a marker file in its root for as long as it lives; the lock
// goes with the process, however it ends. A root whose marker can be locked by someone
// else has no owner any more.
const QString kOwnerMarker = QStringLiteral("manulore.owner");

// The marker is locked before it gets its name, so a sweeper never finds it unlocked
// while its owner lives. -1 when it can't be made: the root then stays after a crash.
int LockOwnerMarker(const QString& root)
{
    const QByteArray fresh = QFile::encodeName(root + QLatin1Char('/') + kOwnerMarker + QStringLiteral(".new"));
    const QByteArray named = QFile::encodeName(root + QLatin1Char('/') + kOwnerMarker);
    // O_EXCL makes sure that the file is a new one, and O_CLOEXEC keeps tools started later from
    // inheriting the descriptor. An inherited descriptor would hold the lock after this process
    // has ended, and the root would look owned.
    const int fd = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // The lock belongs to the open file, not to its name, so it survives the rename. Other
    // processes see the final name only once the lock is held.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(fresh.constData(), named.constData()) != 0) {
        ::close(fd);
        ::unlink(fresh.constData());
        return -1;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::write(fd, pid.constData(), size_t(pid.size())) < 0) {
        // The process id is for people looking at the folder; the lock is what counts.
    }
    // The descriptor is returned open on purpose: closing it gives up the lock.
    return fd;
}

// Closing the descriptor drops the lock. The field goes back to -1, so a second call does nothing
// and can't close a number that has since been reused.
void ReleaseOwnerMarker(TempState& s)
{
    if (s.ownerMarker >= 0)
        ::close(s.ownerMarker);
    s.ownerMarker = -1;
}

// True when `path` is a folder of ours (not a link, owned by this user) whose marker, a
// plain file of ours, could be locked here: its owner is gone. The marker stays locked
// through `fd` until the caller closes it, so no other sweeper deletes along.
bool TakeStaleRoot(const QString& path, int& fd)
{
    fd = -1;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // lstat looks at the entry itself, so a link to a folder fails the folder test. The owner test
    // leaves other users' roots alone.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // The marker is opened relative to this descriptor, so it comes from the folder opened here
    // even if the path is renamed or replaced in between.
    const int dir = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false;
    const QByteArray marker = QFile::encodeName(kOwnerMarker);
    fd = ::openat(dir, marker.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    if (fd < 0)
        return false;
    // The checks use the opened marker, not its name. A living owner holds the lock, so the
    // non-blocking flock fails at once and the root is left alone.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    ::close(fd);
    fd = -1;
    return false;
}

// Returns the roots that were deleted completely. `ownRoot` has no trailing "/", or is empty when
// this run has no root.
QStringList SweepStaleRoots(const QString& ownRoot)
{
    // The form that NewShortGuid(32) produces. Other folders in the shared temporary folder don't
    // match and are never candidates.
    static const QRegularExpression rootName(QStringLiteral("^[0-9A-F]{32}$"));
    const QString base = GetSystemTempFolder();
    const QStringList names = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    QStringList swept;
    for (const QString& name : names) {
        const QString path = base + QLatin1Char('/') + name;
        if (!rootName.match(name).hasMatch() || path == ownRoot)
            continue;
        int fd;
        if (!TakeStaleRoot(path, fd))
            continue;
        // The marker is deleted along with the folder, but the open descriptor keeps its lock
        // until the close below.
        if (DeleteDirectory(path))
            swept << path;
        ::close(fd);
    }
    return swept;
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
    // mkdir, unlike mkpath, fails when the name already exists, so a folder made by someone else
    // is not adopted. Mode 0700 keeps other users out.
    if (::mkdir(native.constData(), 0700) != 0)
        throw EFileError(QStringLiteral("Cannot create the temporary folder \"%1\": %2").arg(root, SysErr(errno)));
    // The state is filled only after the folder exists. A failure above leaves `root` empty, and
    // the next call starts again with a new identifier.
    s.root = root + QLatin1Char('/');
    s.session = s.root + QStringLiteral("session/");
    s.Volatile = s.root + QStringLiteral("volatile/");
    // The marker comes before the sweep, so this root is already claimed while old ones are being
    // removed. A failed marker (-1) doesn't stop the run.
    s.ownerMarker = LockOwnerMarker(root);
    SweepStaleRoots(root);
}

// Runs on each request for a folder, not only the first, so subfolders removed during the run come
// back. The caller holds the mutex.
void EnsureLocked(TempState& s)
{
    InitializeLocked(s);
    QDir().mkpath(s.session);
    QDir().mkpath(s.Volatile);
    if (!QFileInfo(s.root).isDir())
        throw EFileError(QStringLiteral("The temporary folder \"%1\" does not exist").arg(s.root));
}

// `base` must end in "/", since the name is simply appended. An empty name gives the base itself,
// and the result ends in "/" as well.
QString SubFolder(const QString& base, const QString& name)
{
    if (name.isEmpty())
        return base;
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

// The mutex is held until the subfolder exists, so simultaneous first calls from several threads
// create a single root. Throws EFileError when a folder can't be made.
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

// Empty before the first set-up and after FinalizeUtils. Unlike the folder getters, it creates
// nothing.
QString GetTempRoot()
{
    auto& s = State();
    QMutexLocker lock(&s.mutex);
    return s.root;
}

// Removes the root from disk but leaves the stored paths set; FinalizeUtils clears them. It must
// run before FinalizeUtils, because with an empty root it returns without deleting.
void DeleteSessionTempDirectory()
{
    auto& s = State();
    QMutexLocker lock(&s.mutex);
    if (s.root.isEmpty())
        return;
    // Canonical paths are compared, so a link or another spelling can't hide that the root is the
    // system temporary folder or "/". An empty result means that the root is already gone.
    const QString canonRoot = QFileInfo(s.root).canonicalFilePath();
    const QString canonTemp = QFileInfo(GetSystemTempFolder()).canonicalFilePath();
    if (canonRoot.isEmpty() || canonRoot == canonTemp || canonRoot == QStringLiteral("/"))
        return;
    // Still locked while it goes: no sweeper takes it for an orphan halfway.
    DeleteDirectory(s.root);
    ReleaseOwnerMarker(s);
}

QStringList SweepStaleTempRoots()
{
    auto& s = State();
    QMutexLocker lock(&s.mutex);
    // The stored root ends in "/", while the sweep builds its paths without one; the last
    // character is cut so that the comparison recognises this run's own root.
    return SweepStaleRoots(s.root.isEmpty() ? QString() : s.root.chopped(1));
}

// Gives up the lock and forgets the paths without touching the disk. A folder requested afterwards
// starts a new root under a new name.
void FinalizeUtils()
{
    auto& s = State();
    QMutexLocker lock(&s.mutex);
    ReleaseOwnerMarker(s);
    s.root.clear();
    s.session.clear();
    s.Volatile.clear();
}

// Copies files first and then descends into folders. It throws at the first failure, leaving what
// was copied so far in place. `copied` may be null; otherwise it collects the target paths of
// files, not of folders.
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
        // A link to a folder isn't descended into, which keeps a link that points back up the tree
        // from causing endless recursion.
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
        // A link at the target is replaced, not written through.
        if (QFileInfo(to).isSymLink())
            QFile::remove(to);
        QString reason;
        if (!CopyFileWhole(from, to, reason))
            throw EFileError(QStringLiteral("Cannot copy file \"%1\" to \"%2\": %3").arg(from, to, reason));
        if (copied)
            copied->append(to);
    }
    for (const QString& name : dirs) {
        // Tests the end of the name, so a folder called "old.SVN" is skipped just as ".svn" is.
        if (name.endsWith(QStringLiteral(".svn"), Qt::CaseInsensitive))
            continue;
        CopyDirectory(src.filePath(name), t + name, copied);
    }
}

// Callers set errno to 0 just before the operation, or an older failure could be reported here.
// The system's text is used only when Qt has no error or no useful text of its own.
QString FileErrorReason(const QFileDevice& aFile)
{
    if (errno != 0 && (aFile.error() == QFileDevice::NoError || aFile.errorString().isEmpty()
                       || aFile.errorString() == QLatin1String("Unknown error")))
        return QString::fromLocal8Bit(std::strerror(errno));
    return aFile.errorString();
}

// On failure `reason` is filled and an existing target keeps its old content, because QSaveFile
// writes to a temporary file and puts it in place only on commit.
bool CopyFileWhole(const QString& source, const QString& target, QString& reason)
{
    QFile in(source);
    errno = 0;
    if (!in.open(QIODevice::ReadOnly)) {
        reason = FileErrorReason(in);
        return false;
    }
    QSaveFile out(target);
    errno = 0;
    if (!out.open(QIODevice::WriteOnly)) {
        reason = FileErrorReason(out);
        return false;
    }
    QByteArray chunk;
    // Reads blocks of 1 MiB, so large files don't have to fit into memory. An empty source skips
    // the loop and commits an empty target.
    while (!in.atEnd()) {
        errno = 0;
        chunk = in.read(1 << 20);
        // An empty block alone doesn't prove an error, so the device's error state decides.
        // Without this test a failed read could be committed as a shortened copy.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            reason = FileErrorReason(in);
            out.cancelWriting();
            return false;
        }
        errno = 0;
        if (out.write(chunk) != chunk.size()) {
            reason = FileErrorReason(out);
            out.cancelWriting();
            return false;
        }
    }
    errno = 0;
    if (!out.commit()) {
        reason = FileErrorReason(out);
        return false;
    }
    // What the copy keeps of the source beside its bytes: who may run it.
    QFile::setPermissions(target, in.permissions());
    return true;
}

bool MoveFileIntoPlace(const QString& source, const QString& target, QString& reason)
{
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    // EXDEV means that the two paths lie on different file systems, where rename can't work. Only
    // then is the file copied and the source removed afterwards, so a failed copy never costs the
    // source.
    if (errno != EXDEV) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!CopyFileWhole(source, target, reason))
        return false;
    QFile::remove(source);
    return true;
}

bool DeleteDirectory(const QString& folder)
{
    // QDir takes an empty path as the current folder, so it is turned away before anything is
    // removed.
    if (folder.isEmpty())
        return false;
    QFileInfo fi(folder);
    if (!fi.isDir() || fi.isSymLink())
        return false;
    return QDir(folder).removeRecursively();
}

void EmptyDirectory(const QString& folder)
{
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& fi : entries) {
        // A link to a folder is removed as a file: the link goes and the folder it points to keeps
        // its content.
        if (fi.isDir() && !fi.isSymLink())
            DeleteDirectory(fi.filePath());
        else
            QFile::remove(fi.filePath());
    }
}

// A snapshot: the lock tried here is given up again, so the answer may be out of date when the
// caller acts on it. A file that can't be examined counts as not locked, and one that can't be
// opened for reading and writing counts as locked.
bool IsFileLocked(const QString& fileName)
{
    const QByteArray native = QFile::encodeName(fileName);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return false;
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return true;
    bool locked = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        locked = true;
    else {
        ::flock(fd, LOCK_UN);
        // flock and fcntl locks don't see each other on Linux, so both are asked. The zeroed start
        // and length cover the whole file.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        // F_GETLK sets nothing; it changes l_type to F_UNLCK when no other process holds a
        // conflicting lock.
        if (::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK)
            locked = true;
    }
    ::close(fd);
    return locked;
}


// --- Outside tools ---------------------------------------------------------------------

namespace {

// The caller's encoding comes first, then a byte-order mark in the data, then UTF-8.
QString DecodeCapture(const QByteArray& data, std::optional<QStringConverter::Encoding> encoding)
{
    QStringConverter::Encoding enc = QStringConverter::Utf8;
    if (encoding)
        enc = *encoding;
    else if (auto bom = QStringConverter::encodingForData(data))
        enc = *bom;
    // The default decoder flags drop a leading byte-order mark.
    QStringDecoder decoder(enc);
    return decoder.decode(data);
}

} // namespace

int ToolTimeoutSeconds(const QString& program)
{
    // The setting is looked up by file name alone, so "/usr/bin/tool" and "tool" share one limit.
    // A value of zero or less counts as unset and can't switch the limit off.
    const QString name = QFileInfo(program).fileName();
    if (name.isEmpty())
        return DefaultToolTimeoutSeconds;
    try {
        const int seconds = TMlrRegistry().ReadInteger(QStringLiteral("Tools"), name, DefaultToolTimeoutSeconds);
        return seconds > 0 ? seconds : DefaultToolTimeoutSeconds;
    } catch (...) {
        return DefaultToolTimeoutSeconds; // unreadable settings: the tool still gets its time
    }
}

bool RunProcessAndCaptureOutput(const QString& workingFolder, const QString& program,
                                const QStringList& arguments, QString& output,
                                const std::function<bool(int)>& exitCodeCheck,
                                std::optional<QStringConverter::Encoding> encoding)
{
    // `output` carries either the tool's text or a "System Error:" message. The Trim object tidies
    // it on every way out, including the exception for an interrupted run.
    output.clear();
    struct Trim {
        QString& out;
        ~Trim() { out = TrimLineBreaks(out); }
    } trim{output};

    // A name of its own, made exclusively: a fixed or guessed name could be a file someone
    // else put there. It is removed when this returns.
    QTemporaryFile capture(GetVolatileTempFolder() + QStringLiteral("capture-XXXXXX"));
    if (!capture.open()) {
        output = QStringLiteral("System Error: %1").arg(
            QStringLiteral("The output file for \"%1\" can't be created: %2").arg(QFileInfo(program).fileName(), capture.errorString()));
        return false;
    }
    // Only the name is needed from here on, because the tool's process opens the file itself.
    // QTemporaryFile still removes it when it goes out of scope.
    capture.close();

    QProcess proc;
    proc.setProgram(program);
    proc.setArguments(arguments);
    if (!workingFolder.isEmpty())
        proc.setWorkingDirectory(workingFolder);
    // Error output goes into the same file as normal output.
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.setStandardOutputFile(capture.fileName(), QIODevice::Truncate);
    // A tool that asks for input reads end of file at once instead of waiting until its time
    // limit.
    proc.setStandardInputFile(QProcess::nullDevice());
    // Its own process group, so that a tool stopped at its time limit takes along what it
    // started itself (compilers run helpers).
    proc.setChildProcessModifier([] { ::setpgid(0, 0); });
    proc.start();
    if (!proc.waitForStarted(-1)) {
        output = QStringLiteral("System Error: %1").arg(proc.errorString());
        return false;
    }
    const int timeout = ToolTimeoutSeconds(program);
    bool stopped = false, interrupted = false;
    // Waited for in short steps: a run that is asked to stop (a stop signal, the window's
    // Stop) ends the tool and what it started at once, not when the tool is done.
    QElapsedTimer clock;
    clock.start();
    const qint64 limit = qint64(timeout) * 1000;
    // Each wait lasts at most 100 ms, which bounds how late a stop request or the limit is
    // noticed. With a timeout of 60 the limit is 60000 ms.
    while (proc.state() != QProcess::NotRunning && !proc.waitForFinished(100)) {
        if (proc.state() == QProcess::NotRunning)
            break;
        interrupted = InterruptRequested();
        if (interrupted || clock.elapsed() >= limit) {
            ::kill(-static_cast<pid_t>(proc.processId()), SIGKILL);
            // Waits until the killed process has been collected, so its state is final before the
            // capture is read or the exception is thrown.
            proc.waitForFinished(-1);
            stopped = true;
            break;
        }
    }
    if (interrupted)
        throw Interrupted{};
    const bool crashed = proc.exitStatus() == QProcess::CrashExit;
    const int exitCode = proc.exitCode();
    bool success = false;
    // A stopped or crashed tool has no meaningful exit code, so the caller's check isn't asked.
    // Without a check, only exit code 0 counts as success.
    if (stopped || crashed)
        success = false;
    else if (exitCodeCheck)
        success = exitCodeCheck(exitCode);
    else
        success = exitCode == 0;

    QFile f(capture.fileName());
    if (f.open(QIODevice::ReadOnly))
        output = DecodeCapture(f.readAll(), encoding);
    else
        output = QStringLiteral("Warning: %1").arg(QStringLiteral("Compiler output couldn't be retrieved.")) +
                 QLatin1Char(' ') + f.errorString();
    f.close();

    const QString name = QFileInfo(program).fileName();
    if (stopped) {
        // What it printed before is kept: it may say where it hung.
        output += QStringLiteral("\nSystem Error: %1").arg(
            QStringLiteral("The program \"%1\" was stopped after %2 second%3, its time limit (setting \"Tools\\%1\").")
                .arg(name)
                .arg(timeout)
                .arg(timeout == 1 ? QString() : QStringLiteral("s")));
    } else if (!success && output.trimmed().isEmpty()) {
        // Used only when the tool failed without printing anything, so that the caller still has
        // something to show; real output is never replaced.
        output = QStringLiteral("System Error: %1").arg(
            crashed ? QStringLiteral("The program \"%1\" crashed.").arg(name)
                    : QStringLiteral("The program \"%1\" ended with exit code %2.").arg(name).arg(exitCode));
    }
    return success;
}

// --- Versions ------------------------------------------------------------------------

QString GetFileVersionString(const QString& modulePath, const QString& pattern)
{
    // Only an empty or blank module path gives a version, namely the program's own; a path to any
    // other module gives an empty text.
    if (!modulePath.trimmed().isEmpty())
        return QString();
    const QStringList parts = QStringLiteral(MLR_PROGRAM_VERSION).split(QLatin1Char('.'));
    int v[4] = {0, 0, 0, 0};
    // Missing parts stay 0: "7.2" fills 7, 2, 0, 0. The pattern is a printf format and may use up
    // to four int values.
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        v[i] = parts[i].toInt();
    return QString::asprintf(pattern.toUtf8().constData(), v[0], v[1], v[2], v[3]);
}

// Compares part by part as numbers, so "1.10" is newer than "1.9". Missing or non-numeric parts
// count as 0, which makes "1.2" equal to "1.2.0". Returns -1, 0 or 1.
int CompareVersionStrings(const QString& first, const QString& second)
{
    const QStringList a = first.split(QLatin1Char('.'));
    const QStringList b = second.split(QLatin1Char('.'));
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        bool ok = false;
        long long x = i < a.size() ? a[i].trimmed().toLongLong(&ok) : 0;
        if (!ok)
            x = 0;
        long long y = i < b.size() ? b[i].trimmed().toLongLong(&ok) : 0;
        if (!ok)
            y = 0;
        if (x < y)
            return -1;
        if (x > y)
            return 1;
    }
    return 0;
}

// --- Text tests and filters ----------------------------------------------------------

bool IsMailtoUrl(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral("^mailto:[a-zA-Z0-9._%-]+@[a-zA-Z0-9_\\.-]+\\.[a-zA-Z]{2,6}$"));
    return re.match(text).hasMatch();
}

// Tests the form only. Surrounding blanks are ignored, but a blank or non-ASCII character inside
// the text rules it out.
bool IsUrl(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() < 5 || t.endsWith(QLatin1Char('.')) || t.contains(QStringLiteral("..")))
        return false;
    for (QChar c : t)
        if (c.unicode() <= 32 || c.unicode() > 126)
            return false;
    auto starts = [&](const char* prefix) { return t.startsWith(QLatin1String(prefix), Qt::CaseInsensitive); };
    // Positions count from 1, as the rules are written.
    const qsizetype firstDot = t.indexOf(QLatin1Char('.')) + 1;
    if (starts("www."))
        return true;
    if (starts("news:") && t.size() > 6)
        return true;
    if (starts("http://") && t.size() > 10 && firstDot >= 8)
        return true;
    if (starts("https://") && t.size() > 11 && firstDot >= 9)
        return true;
    if (starts("ftp://") && t.size() > 10 && firstDot >= 8)
        return true;
    return IsMailtoUrl(t);
}

namespace {

// Brings "png", ".png" and "*.png" to the same form "*.png".
QString PatternForm(const QString& extension)
{
    if (extension.startsWith(QLatin1Char('.')))
        return QLatin1Char('*') + extension;
    if (extension.startsWith(QLatin1Char('*')))
        return extension;
    return QStringLiteral("*.") + extension;
}

} // namespace

bool ExtensionInFirstFilterPatterns(const QString& extension, const QString& dialogFilter)
{
    if (extension.isEmpty())
        return false;
    // A filter alternates descriptions and patterns, so part 1 holds the patterns of the first
    // entry. Later entries aren't searched.
    const QStringList parts = dialogFilter.split(QLatin1Char('|'));
    if (parts.size() < 2)
        return false;
    const QString wanted = PatternForm(extension).toLower();
    for (const QString& pattern : parts[1].split(QLatin1Char(';')))
        if (pattern.toLower() == wanted)
            return true;
    return false;
}

bool IsImageExtension(const QString& extension)
{
    // The whole filter text is translatable, so a translation must keep the "|" and the patterns
    // or the test fails in that language.
    return ExtensionInFirstFilterPatterns(
        extension, QCoreApplication::translate(
                       "MlrUtils", "All images|*.bmp;*.emf;*.gif;*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.wmf"));
}

// "Report12" gives 12, and a text that doesn't end in an ASCII digit gives -1.
int ExtractTrailingNumber(const QString& text)
{
    qsizetype start = text.size();
    while (start > 0 && text[start - 1] >= QLatin1Char('0') && text[start - 1] <= QLatin1Char('9'))
        --start;
    if (start == text.size())
        return -1;
    QString digits = text.mid(start);
    // Nine digits always fit into an int. Of "1234567890123" the last nine are used, giving
    // 567890123.
    if (digits.size() > 9)
        digits = digits.right(9);
    return digits.toInt();
}

// Collapses runs of line breaks and strips those at both ends. LF LF "a" CR LF CR LF "b" LF
// becomes "a" CR LF "b".
QString TrimLineBreaks(const QString& text)
{
    QString s = text;
    // Repeated until no pair is left, so CR CR LF is read as a single CR LF. Otherwise the run
    // would begin with CR CR and be reduced to a lone CR.
    while (s.contains(QStringLiteral("\r\r")))
        s.replace(QStringLiteral("\r\r"), QStringLiteral("\r"));
    // A run of line breaks becomes its first line end, so empty lines disappear whether
    // the lines end in CR LF or LF.
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < s.size() && (s[j] == QLatin1Char('\r') || s[j] == QLatin1Char('\n')))
            ++j;
        if (c == QLatin1Char('\r') && i + 1 < j && s[i + 1] == QLatin1Char('\n'))
            out += QStringLiteral("\r\n");
        else
            out += c;
        i = j;
    }
    qsizetype b = 0, e = out.size();
    while (b < e && (out[b] == QLatin1Char('\r') || out[b] == QLatin1Char('\n')))
        ++b;
    while (e > b && (out[e - 1] == QLatin1Char('\r') || out[e - 1] == QLatin1Char('\n')))
        --e;
    return out.mid(b, e - b);
}

// A TZ that is already set is respected, even when it is empty. The value goes into the process
// environment, so tools started later inherit it.
void PinLocalTimeZone()
{
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
}

// Changes A to Z only, whatever the locale; letters such as "Ä" stay as they are. In ASCII the
// lower-case letter lies 32 above the upper-case one: 65 becomes 97.
QString AsciiLowerCase(QString text)
{
    for (QChar& c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return text;
}

// Equal when AsciiLowerCase would give the same text for both, but without building the copies.
bool SameTextAscii(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a[i], y = b[i];
        if (x >= QLatin1Char('A') && x <= QLatin1Char('Z'))
            x = QChar(x.unicode() + 32);
        if (y >= QLatin1Char('A') && y <= QLatin1Char('Z'))
            y = QChar(y.unicode() + 32);
        if (x != y)
            return false;
    }
    return true;
}

QString SanitizeCaption(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        // These characters are dropped without a replacement, so words separated only by a tab or
        // a line break run together. A no-break space becomes a plain space.
        case 0x09: case 0x0A: case 0x0C: case 0x0D: continue;
        case 0xA0: out += QLatin1Char(' '); break;
        default: out += c;
        }
    }
    return out;
}

namespace {
// windows-1252 differs from Latin-1 only in 0x80..0x9F; unassigned codes stay as they are.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
} // namespace

// A byte-order mark decides first and is removed. Without one the bytes are tried as UTF-8, and if
// they aren't valid the whole text is read as windows-1252, which accepts every byte.
QString DecodeTextFile(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF")) return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    // Stateless makes a character cut off at the end of the data an error, instead of being held
    // back for a further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    QString r;
    r.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Byte 0x80 takes entry 0 of the table, 0x20AC; 0xE9 lies outside the range and stands for
        // itself.
        r += QChar(b >= 0x80 && b <= 0x9F ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return r;
}

// Keeps codes 32 to 127 and line ends. Tabs and non-ASCII characters are dropped, not replaced.
QString FilterPrintableChars(const QString& text)
{
    QString out;
    for (QChar c : text)
        if ((c.unicode() >= 32 && c.unicode() <= 127) || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            out += c;
    return out;
}

void SortAndRemoveDuplicates(QStringList& list)
{
    // The sort must be stable: among entries that differ only in case, the one that came first in
    // the input stays first and survives below. "b", "A", "a" becomes "A", "b".
    std::stable_sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QStringList out;
    for (const QString& s : list)
        if (out.isEmpty() || out.last().compare(s, Qt::CaseInsensitive) != 0)
            out << s;
    list = out;
}

// Can be changed at run time; ScaleByPixelsPerInch reads it whenever it is called without a usable
// resolution.
int ScreenPixelsPerInch = 96;

int ScaleByPixelsPerInch(int value, int resolution)
{
    if (resolution <= 0)
        resolution = ScreenPixelsPerInch;
    // `value` is meant for 96 pixels per inch: 10 at 144 gives 15. Halves round away from zero, so
    // 5 at 144 is 7.5 and gives 8.
    return static_cast<int>(std::lround(static_cast<double>(value) * resolution / 96.0));
}

} // namespace mlr
