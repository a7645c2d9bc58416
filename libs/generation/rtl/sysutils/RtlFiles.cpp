// File, folder and file-name routines on Linux paths. Handles are POSIX file descriptors
// (the classes unit's THandleStream takes the same ones); file dates are the packed local
// date and time of the run-time library (seconds in steps of two, years 1980 to 2107);
// attributes are mapped from the POSIX mode.
#include "libs/generation/rtl/sysutils/RtlSysUtilsInternal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mlr::rtl {

using namespace mlr::script;

namespace {

// 2^27 is 134,217,728. fileRead cuts a larger Count down to this, for byte arrays as well as for
// strings.
constexpr int64_t kMaxBuffer = int64_t(1) << 27;   // the engine's longest string

// Both separators count wherever they stand, so a backslash, which Linux permits inside a file
// name, is treated by these routines as a folder boundary.
bool isSep(QChar c) { return c == u'/' || c == u'\\'; }

// The -1 for a name without a separator is relied on by the callers: adding 1 gives 0, so
// ExtractFilePath returns an empty string and ExtractFileName the whole name, with no special
// case.
qsizetype lastSep(const QString& s)
{
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        if (isSep(s[i])) return i;
    return -1;
}

// The system calls get a pointer into the returned array, so it must stay alive during the call:
// either use constData() within the same expression, as most callers do, or keep the array in a
// local, as renameFile does.
QByteArray native(const QString& path) { return QFile::encodeName(path); }

} // namespace

// A name that starts with two separators names a share ("//server/share"), as on the
// systems templates may come from; there are no drive letters.
QString ExtractFileDrive(const QString& fileName)
{
    if (fileName.size() >= 2 && isSep(fileName[0]) && isSep(fileName[1])) {
        // Counts separators after the leading pair and stops at the second. In
        // "//server/share/a.txt" they are at 8 and 14, so left(14) gives "//server/share". With
        // fewer than two the loop runs to the end and the whole name is the share.
        int seps = 0;
        qsizetype i = 2;
        for (; i < fileName.size(); ++i)
            if (isSep(fileName[i]) && ++seps == 2) break;
        return fileName.left(i);
    }
    return QString();
}

QString ExtractFilePath(const QString& fileName) { return fileName.left(lastSep(fileName) + 1); }

QString ExtractFileDir(const QString& fileName)
{
    // "/a/b" gives "/a", since the character before the last separator is not one itself. "/a" has
    // its separator at 0 and gives "/", "a//b" gives "a//", and a plain "a" gives an empty string
    // through left(0).
    const qsizetype i = lastSep(fileName);
    // The root (and a run of separators) keeps its last separator.
    if (i > 0 && !isSep(fileName[i - 1])) return fileName.left(i);
    return fileName.left(i + 1);
}

QString ExtractFileName(const QString& fileName) { return fileName.mid(lastSep(fileName) + 1); }

// Where the extension starts; -1 when there is none. A dot that starts the name marks a
// hidden file on Linux, not an extension (".bashrc" has none).
qsizetype extensionAt(const QString& fileName)
{
    // The last dot counts only if it stands after the first character of the last name. In "a.b/c"
    // the dot is at 1 and the separator at 3, so a dot in a folder name is never taken for an
    // extension.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > lastSep(fileName) + 1 ? dot : -1;
}

QString ExtractFileExt(const QString& fileName)
{
    const qsizetype dot = extensionAt(fileName);
    // The dot belongs to the result, so a name that ends in a dot has the extension "." and not an
    // empty one.
    return dot < 0 ? QString() : fileName.mid(dot);
}

QString ChangeFileExt(const QString& fileName, const QString& extension)
{
    // No dot is added: "a.txt" with ".bak" gives "a.bak", but with "bak" it gives "abak". An empty
    // extension removes the old one, and a name without an extension gets the new one appended.
    const qsizetype dot = extensionAt(fileName);
    return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

// Absolute, with "." and ".." resolved by name (links are not followed) and "\" read as "/";
// a trailing separator stays.
QString ExpandFileName(const QString& fileName)
{
    if (fileName.isEmpty()) return QString();
    QString p = fileName;
    p.replace(u'\\', u'/');
    if (!p.startsWith(u'/')) p = QDir::currentPath() + u'/' + p;
    // Must be read before the split, which drops empty parts and with them any sign of a trailing
    // separator.
    const bool trailing = p.endsWith(u'/');
    QStringList parts;
    // With the current folder "/home/u", the name "..\x/./y/" becomes "/home/u/../x/./y/"; the
    // ".." removes "u", the "." is skipped, and the result is "/home/x/y/". Skipping empty parts
    // also turns a run of separators into one.
    for (const QString& part : p.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            // At the root there is nothing to remove, so a surplus ".." is ignored: "/../a" is
            // "/a".
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts << part;
    }
    QString out = u'/' + parts.join(u'/');
    // Without the check for parts, the root would come out as "//".
    if (trailing && !parts.isEmpty()) out += u'/';
    return out;
}

// From the folder of baseName to destName, with ".." for each folder to climb; names on
// different shares give destName as it is.
QString ExtractRelativePath(const QString& baseName, const QString& destName)
{
    if (ExtractFileDrive(baseName) != ExtractFileDrive(destName)) return destName;
    // Splits only the path up to the last separator, so the file name of baseName never counts as
    // a folder. A base folder must therefore end in a separator, or its last part is taken for a
    // file name and dropped.
    auto folders = [](const QString& path) {
        QString p = ExtractFilePath(path);
        p.replace(u'\\', u'/');
        return p.split(u'/', Qt::SkipEmptyParts);
    };
    const QStringList base = folders(baseName), dest = folders(destName);
    // Counts the leading folders both have. For "/a/b/c.txt" and "/a/d/e.txt" the lists are [a, b]
    // and [a, d], so common is 1: one "../" climbs out of b, "d/" goes down, and the result is
    // "../d/e.txt".
    qsizetype common = 0;
    while (common < base.size() && common < dest.size() && base[common] == dest[common]) ++common;
    QString out;
    for (qsizetype i = common; i < base.size(); ++i) out += QStringLiteral("../");
    for (qsizetype i = common; i < dest.size(); ++i) out += dest[i] + u'/';
    return out + ExtractFileName(destName);
}

// stat follows links, so directory, system and read-only describe the target of a link, and a link
// whose target is gone gives -1. The hidden flag comes from the name as passed. A folder ".git"
// its owner can write to gives 32 + 16 + 2 = 50.
int FileAttributes(const QString& fileName)
{
    struct stat st;
    if (fileName.isEmpty() || ::stat(native(fileName).constData(), &st) != 0) return -1;
    // Linux has no archive flag; every entry reports it, as Free Pascal does and as files
    // on the systems templates come from usually have it.
    int attr = 32;                                                      // faArchive
    if (S_ISDIR(st.st_mode)) attr |= 16;                                // faDirectory
    else if (!S_ISREG(st.st_mode)) attr |= 4;                           // faSysFile: devices, pipes, sockets
    if (!(st.st_mode & S_IWUSR)) attr |= 1;                             // faReadOnly
    // Without dropping the final slash, ExtractFileName would return an empty string for
    // "/x/.git/" and the folder would not be seen as hidden.
    const QString name = ExtractFileName(fileName.endsWith(u'/') ? fileName.chopped(1) : fileName);
    if (name.startsWith(u'.') && name != QLatin1String(".") && name != QLatin1String("..")) attr |= 2;   // faHidden
    return attr;
}

namespace {

// --- packed file dates ----------------------------------------------------------------------

int packFileDate(time_t t)
{
    // tm_year counts from 1900, so 80 to 207 is exactly what fits the seven year bits after
    // subtracting 80. A time outside that range gives -1, the same value the callers return for a
    // missing file.
    struct tm lt;
    if (!localtime_r(&t, &lt) || lt.tm_year < 80 || lt.tm_year > 207) return -1;
    // From the top: 7 bits of year, 4 of month (1 to 12), 5 of day, 5 of hour, 6 of minute and 5
    // of half seconds. 2024-03-15 10:30:20 packs 44, 3, 15, 10, 30 and 10 into 1483690954. An odd
    // second is rounded down to the even one before it.
    return ((lt.tm_year - 80) << 25) | ((lt.tm_mon + 1) << 21) | (lt.tm_mday << 16) | (lt.tm_hour << 11)
         | (lt.tm_min << 5) | (lt.tm_sec / 2);
}

// The inverse of packFileDate. It gives no value for fields out of range, which setFileTimes turns
// into EINVAL.
std::optional<time_t> unpackFileDate(int64_t age)
{
    // From 2044 on the year field is 64 or more and sets bit 31, so the packed Integer is
    // negative. As an unsigned value, the shift by 25 yields the year again and not a
    // sign-extended number.
    const uint32_t a = uint32_t(age);
    struct tm lt = {};
    lt.tm_year = int(a >> 25) + 80;
    lt.tm_mon = int((a >> 21) & 15) - 1;
    lt.tm_mday = int((a >> 16) & 31);
    lt.tm_hour = int((a >> 11) & 31);
    lt.tm_min = int((a >> 5) & 63);
    lt.tm_sec = int(a & 31) * 2;
    // Lets mktime work out whether daylight saving time applies on that date; a fixed 0 would
    // shift summer times by an hour in zones that have it.
    lt.tm_isdst = -1;
    // The bit fields can hold more than a valid date does: a month of 0 or 13 to 15, an hour up to
    // 31, a minute up to 63, and 30 or 31 half seconds, which are 60 or 62 seconds. The check
    // comes before mktime because that would carry such values into the next unit instead of
    // refusing them.
    if (lt.tm_mon < 0 || lt.tm_mon > 11 || lt.tm_mday < 1 || lt.tm_hour > 23 || lt.tm_min > 59 || lt.tm_sec > 59) return std::nullopt;
    const time_t t = mktime(&lt);
    if (t == time_t(-1)) return std::nullopt;
    return t;
}

// Works on path when it is not null and on fd otherwise, so FileSetDate passes nullptr with a
// handle and -1 with a name. Returns 0 or an error number, not -1.
int setFileTimes(int fd, const char* path, int64_t age)
{
    const auto t = unpackFileDate(age);
    if (!t) return EINVAL;
    struct timespec times[2];
    // Both entries are set, so the access time changes together with the modification time.
    times[0].tv_sec = times[1].tv_sec = *t;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    const int rc = path ? ::utimensat(AT_FDCWD, path, times, 0) : ::futimens(fd, times);
    return rc == 0 ? 0 : errno;
}

// --- handles --------------------------------------------------------------------------------

} // namespace

// Open modes as the run-time library numbers them; the share modes become advisory locks
// (flock), which is what other programs on Linux respect. As there, the compatible mode
// (the default) shares nothing.
int64_t OpenFileHandle(const QString& name, int64_t mode)
{
    // Close-on-exec keeps the descriptor, and the lock that goes with it, from passing to a
    // program started by this process.
    int flags = O_CLOEXEC;
    // The low two bits are the access and bits 4 to 7 the sharing. Mode 0x22 opens for reading and
    // writing and then takes a shared lock. An access of 3 is read as read-only.
    switch (mode & 3) {
    case 1: flags |= O_WRONLY; break;
    case 2: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
    }
    const int fd = ::open(native(name).constData(), flags);
    if (fd < 0) return -1;
    // A folder opens for reading on Linux, but no file routine can use the handle.
    struct stat st;
    // Asks about the opened descriptor and not the name, so the answer is about the very object
    // that was opened. From here on each failure has to close fd before returning, or the
    // descriptor leaks.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    int lock = 0;
    switch (mode & 0xF0) {
    case 0x00: case 0x10: case 0x30: lock = LOCK_EX; break;   // compatible, exclusive, deny read (no lock denies reading alone)
    case 0x20: lock = LOCK_SH; break;                         // deny write
    default: break;                                           // deny none
    }
    // LOCK_NB makes a conflict fail at once instead of waiting for the other holder. The lock
    // belongs to this opening of the file and goes when its last descriptor is closed, so
    // FileClose needs no unlocking step.
    if (lock && ::flock(fd, lock | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

int64_t fileCreate(const QString& name, int64_t rights)
{
    // Takes no lock, unlike OpenFileHandle. The rights, less the umask, matter only when the file
    // is new; an existing file is emptied and keeps its mode.
    const int fd = ::open(native(name).constData(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, mode_t(rights));
    return fd < 0 ? -1 : fd;
}

// Buffers are strings of bytes, one character per byte (#0 to #255), or arrays of Byte.
int64_t fileRead(HostCall& c, bool intoBytes)
{
    // The buffer grows with what is read, so a large Count costs nothing by itself; a
    // string holds at most the engine's longest string.
    const int64_t count = std::min<int64_t>(c.argInt(2), kMaxBuffer);
    // On this and the other -1 return the buffer argument is left as it was; it is replaced only
    // after the reading is done. A Count of 0 reads nothing, empties the buffer and returns 0.
    if (count < 0) return -1;
    QByteArray buf;
    const int fd = int(c.argInt(0));
    while (buf.size() < count) {
        const qsizetype at = buf.size();
        // Asks for at most 1 MiB at a time. A Count of 3,000,000 on a long file is read as
        // 1,048,576, 1,048,576 and 902,848 bytes.
        const qsizetype want = qsizetype(std::min<int64_t>(count - at, 1 << 20));
        buf.resize(at + want);
        ssize_t n;
        do n = ::read(fd, buf.data() + at, size_t(want));
        while (n < 0 && errno == EINTR);
        // An error counts as a failure only if nothing was read before it. Later on, the bytes
        // already read are kept and returned, and the loop ends because -1 is less than want.
        if (n < 0 && at == 0) return -1;
        // Cuts off the part of the enlarged buffer that read did not fill; otherwise the result
        // would end in bytes that never came from the file.
        buf.truncate(at + std::max<ssize_t>(n, 0));
        // A short read is the end of the file, or all a pipe has for now.
        if (n < want) break;
    }
    const int64_t n = buf.size();
    Value& target = c.arg(1);
    if (intoBytes) {
        // Builds a new array and puts it in the argument; the array that was there before is not
        // written to.
        auto* a = new ArrayObj;
        a->items.reserve(size_t(n));
        // The cast through uint8_t keeps the byte 0xC8 at 200; where char is signed it would
        // otherwise become -56.
        for (char b : buf) a->items.push_back(Value::fromInt(uint8_t(b)));
        target.o = Ref<Obj>(a);
    } else {
        // Latin-1 maps each byte to the character with the same code, so zero bytes and bytes
        // above 127 survive, and fileWrite can turn them back into the same bytes.
        target.s = QString::fromLatin1(buf);
    }
    return n;
}

// Converts the whole buffer first and writes afterwards, so a character above #255 is reported
// before a single byte reaches the file. Characters beyond Count are not looked at.
int64_t fileWrite(HostCall& c, bool fromBytes)
{
    const int64_t count = c.argInt(2);
    if (count < 0) return -1;
    QByteArray buf;
    if (fromBytes) {
        for (const Value& v : c.argArray(1)) {
            if (int64_t(buf.size()) >= count) break;
            // Only the low eight bits of an element are written, so 256 would go out as 0.
            buf += char(uint8_t(v.i));
        }
    } else {
        const QString& s = c.argStr(1);
        const qsizetype n = qsizetype(std::min<int64_t>(count, s.size()));
        buf.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            if (s[i].unicode() > 255)
                c.raise(QStringLiteral("EConvertError"),
                        QStringLiteral("FileWrite: character %1 of the buffer is not a byte (#0 to #255)").arg(i + 1));
            buf += char(s[i].unicode());
        }
    }
    // write may take fewer bytes than offered, so the loop continues from done until the buffer is
    // used up. An empty buffer makes no call and returns 0, even for a bad handle.
    qsizetype done = 0;
    while (done < buf.size()) {
        const ssize_t n = ::write(int(c.argInt(0)), buf.constData() + done, size_t(buf.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            // After a partial write the caller gets the number of bytes that did go out, so a
            // result below Count can also mean an error.
            return done > 0 ? done : -1;
        }
        done += n;
    }
    return done;
}

int64_t fileSeek(int64_t fd, int64_t offset, int64_t origin)
{
    // An origin other than 1 or 2 counts from the start, not only 0.
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    const off_t r = ::lseek(int(fd), off_t(offset), whence);
    return r < 0 ? -1 : int64_t(r);
}

bool fileExists(const QString& name)
{
    // stat follows links: a link to a folder is not a file here, and a link without a target does
    // not exist.
    struct stat st;
    return !name.isEmpty() && ::stat(native(name).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool dirExists(const QString& name)
{
    struct stat st;
    return !name.isEmpty() && ::stat(native(name).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Renames without replacing an existing file, as the run-time library's RenameFile fails
// when the new name is taken.
bool renameFile(const QString& from, const QString& to)
{
    const QByteArray a = native(from), b = native(to);
    // The flag makes the check and the rename one step in the kernel, so a file that appears under
    // the new name meanwhile is not overwritten.
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0) return true;
    // EINVAL is what a file system without the flag reports, and ENOSYS a kernel without the call.
    // Other errors, such as EEXIST for a taken name, are final and must not reach the plain rename
    // below, which replaces an existing file.
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat st;
    // lstat and not stat, so that a link whose target is gone still counts as a taken name.
    if (::lstat(b.constData(), &st) == 0) return false;   // file systems without the flag
    return ::rename(a.constData(), b.constData()) == 0;
}

// Name as it stands, then in each folder of the list (separated by ";" or ":"); the full
// name of the first that exists, '' when none does.
QString fileSearch(const QString& name, const QString& dirList)
{
    if (fileExists(name)) return ExpandFileName(name);
    QString list = dirList;
    // Turning ":" into ";" lets one split serve both separators; a folder whose name contains
    // either character cannot be listed.
    list.replace(u':', u';');
    for (QString dir : list.split(u';', Qt::SkipEmptyParts)) {
        dir = dir.trimmed();
        // An entry of blanks is empty after trimming. It must be skipped here, because back()
        // needs at least one character.
        if (dir.isEmpty()) continue;
        if (!isSep(dir.back())) dir += u'/';
        if (fileExists(dir + name)) return ExpandFileName(dir + name);
    }
    return QString();
}

void setStr(HostCall& c, QString s) { c.result().s = std::move(s); }
void setInt(HostCall& c, int64_t v) { c.result().i = v; }
void setBool(HostCall& c, bool v) { c.result().i = v ? 1 : 0; }

// Each entry holds the declaration scripts see, its help text and the function that runs it.
// Arguments are numbered from 0 in the declared order, so a change to a parameter list must be
// matched by the indexes in the function. Overloads are separate entries, some sharing one helper
// with a flag or a default, such as fileRead.
const RoutineDecl kFiles[] = {
    {"function FileOpen(const FileName: string; Mode: LongWord): THandle;",
     "A POSIX file descriptor, -1 on failure (also for a folder). fmShareCompat (the default), fmShareExclusive and fmShareDenyRead take an exclusive flock, fmShareDenyWrite a shared one, fmShareDenyNone none.",
     [](HostCall& c) { setInt(c, OpenFileHandle(c.argStr(0), c.argInt(1))); }},
    {"function FileCreate(const FileName: string): THandle; overload;", "Creates or empties the file for reading and writing (mode 0666 less the umask); -1 on failure.",
     [](HostCall& c) { setInt(c, fileCreate(c.argStr(0), 0666)); }},
    {"function FileCreate(const FileName: string; Rights: Integer): THandle; overload;", "Rights is the POSIX mode of a new file.",
     [](HostCall& c) { setInt(c, fileCreate(c.argStr(0), c.argInt(1))); }},
    {"function FileRead(Handle: THandle; var Buffer: string; Count: Integer): Integer; overload;",
     "Reads up to Count bytes; Buffer becomes them, one character (#0 to #255) per byte. Bytes read, -1 on failure.",
     [](HostCall& c) { setInt(c, fileRead(c, false)); }},
    {"function FileRead(Handle: THandle; var Buffer: TBytes; Count: Integer): Integer; overload;",
     "Reads up to Count bytes; Buffer becomes them.",
     [](HostCall& c) { setInt(c, fileRead(c, true)); }},
    {"function FileWrite(Handle: THandle; const Buffer: string; Count: Integer): Integer; overload;",
     "Writes the first Count characters (at most all of Buffer) as bytes; a character above #255 is an EConvertError. Bytes written, -1 on failure.",
     [](HostCall& c) { setInt(c, fileWrite(c, false)); }},
    {"function FileWrite(Handle: THandle; const Buffer: TBytes; Count: Integer): Integer; overload;",
     "Writes the first Count bytes (at most all of Buffer).",
     [](HostCall& c) { setInt(c, fileWrite(c, true)); }},
    {"function FileSeek(Handle: THandle; Offset: Int64; Origin: Integer): Int64;", "Origin 0 start, 1 current, 2 end; the new position, -1 on failure.",
     [](HostCall& c) { setInt(c, fileSeek(c.argInt(0), c.argInt(1), c.argInt(2))); }},
    {"procedure FileClose(Handle: THandle);", "",
     [](HostCall& c) { if (c.argInt(0) >= 0) ::close(int(c.argInt(0))); }},
    {"function FileAge(const FileName: string): Integer; overload;", "The packed local modification date and time; -1 when there is no such file.",
     [](HostCall& c) {
         struct stat st;
         // fileExists rules out empty names and folders, so FileAge gives -1 for a folder although
         // stat would succeed. A date that cannot be packed gives -1 too.
         setInt(c, fileExists(c.argStr(0)) && ::stat(native(c.argStr(0)).constData(), &st) == 0 ? packFileDate(st.st_mtime) : -1);
     }},
    {"function FileAge(const FileName: string; out FileDateTime: TDateTime): Boolean; overload;", "The local modification date and time.",
     [](HostCall& c) {
         struct stat st;
         const bool ok = fileExists(c.argStr(0)) && ::stat(native(c.argStr(0)).constData(), &st) == 0;
         // Keeps milliseconds, unlike the packed form: 1 s and 500,000,000 ns become 1500 ms. The
         // out argument is assigned only on success.
         if (ok) c.arg(1).d = FromQDateTime(QDateTime::fromMSecsSinceEpoch(int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000));
         setBool(c, ok);
     }},
    {"function FileExists(const FileName: string): Boolean;", "True for anything but a folder (links followed).",
     [](HostCall& c) { setBool(c, fileExists(c.argStr(0))); }},
    {"function FileGetDate(Handle: THandle): Integer;", "The packed local modification date and time; -1 on failure.",
     [](HostCall& c) {
         struct stat st;
         setInt(c, ::fstat(int(c.argInt(0)), &st) == 0 ? packFileDate(st.st_mtime) : -1);
     }},
    {"function FileSetDate(Handle: THandle; Age: Integer): Integer; overload;", "Sets the modification date and time; 0 or the system's error number.",
     [](HostCall& c) { setInt(c, setFileTimes(int(c.argInt(0)), nullptr, c.argInt(1))); }},
    {"function FileSetDate(const FileName: string; Age: Integer): Integer; overload;", "",
     [](HostCall& c) { setInt(c, setFileTimes(-1, native(c.argStr(0)).constData(), c.argInt(1))); }},
    {"function FileGetAttr(const FileName: string): Integer;",
     "faArchive always; faDirectory for folders, faSysFile for devices, pipes and sockets, faReadOnly without the owner's write permission, faHidden for names starting with a dot; -1 when missing.",
     [](HostCall& c) { setInt(c, FileAttributes(c.argStr(0))); }},
    {"function FileSetAttr(const FileName: string; Attr: Integer): Integer;",
     "Only faReadOnly has a meaning: set, it removes every write permission; clear, it gives the owner write permission. 0 or the error number.",
     [](HostCall& c) {
         struct stat st;
         const QByteArray p = native(c.argStr(0));
         if (::stat(p.constData(), &st) != 0) { setInt(c, errno); return; }
         // Keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file
         // type, which chmod does not take.
         mode_t m = st.st_mode & 07777;
         // Mode 0664 becomes 0444 when read-only is set and 0644 when it is cleared again: the
         // write permission of the group is not restored.
         m = (c.argInt(1) & 1) ? m & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : m | S_IWUSR;
         setInt(c, ::chmod(p.constData(), m) == 0 ? 0 : errno);
     }},
    {"function DeleteFile(const FileName: string): Boolean;", "Not for folders.",
     [](HostCall& c) { setBool(c, !dirExists(c.argStr(0)) && ::unlink(native(c.argStr(0)).constData()) == 0); }},
    {"function RenameFile(const OldName, NewName: string): Boolean;", "Fails when NewName exists.",
     [](HostCall& c) { setBool(c, renameFile(c.argStr(0), c.argStr(1))); }},
    {"function ChangeFileExt(const FileName, Extension: string): string;", "A dot that starts the name (.bashrc) is no extension.", [](HostCall& c) { setStr(c, ChangeFileExt(c.argStr(0), c.argStr(1))); }},
    {"function ExtractFilePath(const FileName: string): string;", "Up to and with the last / or \\.", [](HostCall& c) { setStr(c, ExtractFilePath(c.argStr(0))); }},
    {"function ExtractFileDir(const FileName: string): string;", "Without the last separator.", [](HostCall& c) { setStr(c, ExtractFileDir(c.argStr(0))); }},
    {"function ExtractFileDrive(const FileName: string): string;", "The //server/share of a share name; '' otherwise (no drive letters).",
     [](HostCall& c) { setStr(c, ExtractFileDrive(c.argStr(0))); }},
    {"function ExtractFileName(const FileName: string): string;", "", [](HostCall& c) { setStr(c, ExtractFileName(c.argStr(0))); }},
    {"function ExtractFileExt(const FileName: string): string;", "With its dot; a dot that starts the name (.bashrc) is no extension.", [](HostCall& c) { setStr(c, ExtractFileExt(c.argStr(0))); }},
    {"function ExpandFileName(const FileName: string): string;", "Absolute, from the current folder; . and .. resolved by name.",
     [](HostCall& c) { setStr(c, ExpandFileName(c.argStr(0))); }},
    {"function ExpandUNCFileName(const FileName: string): string;", "As ExpandFileName: Linux has no mapped drives.",
     [](HostCall& c) { setStr(c, ExpandFileName(c.argStr(0))); }},
    {"function ExtractRelativePath(const BaseName, DestName: string): string;", "From the folder of BaseName; names compared with case.",
     [](HostCall& c) { setStr(c, ExtractRelativePath(c.argStr(0), c.argStr(1))); }},
    {"function ExtractShortPathName(const FileName: string): string;", "As ExpandFileName: Linux has no short names.",
     [](HostCall& c) { setStr(c, ExpandFileName(c.argStr(0))); }},
    {"function FileSearch(const Name, DirList: string): string;", "DirList separated by ; or :; the full name found, '' if none.",
     [](HostCall& c) { setStr(c, fileSearch(c.argStr(0), c.argStr(1))); }},
    {"function GetCurrentDir: string;", "", [](HostCall& c) { setStr(c, QDir::currentPath()); }},
    {"function SetCurrentDir(const Dir: string): Boolean;", "", [](HostCall& c) { setBool(c, ::chdir(native(c.argStr(0)).constData()) == 0); }},
    {"function CreateDir(const Dir: string): Boolean;", "One folder (mode 0777 less the umask); its parent must exist.",
     [](HostCall& c) { setBool(c, ::mkdir(native(c.argStr(0)).constData(), 0777) == 0); }},
    {"function RemoveDir(const Dir: string): Boolean;", "Only an empty folder.", [](HostCall& c) { setBool(c, ::rmdir(native(c.argStr(0)).constData()) == 0); }},
};

} // namespace

// The span refers to the static table and copies nothing, so it stays valid for as long as the
// program runs.
std::span<const RoutineDecl> FileRoutines() { return kFiles; }

} // namespace mlr::rtl
