/*
 * Inspects, compares, copies and deletes project files on disk, and turns system failures into
 * EFileError with the path in the message. Paths go through AbsoluteProjectPath before they reach
 * the system, while messages show the path as the caller gave it. The kind of a file is judged
 * from its first two bytes, either by path or through a descriptor that is already open, and both
 * ways end in KindOfHead.
 */
#include "libs/server/TMlrSvrProjectFiles.h"

#include "libs/common/MlrException.h"
#include "libs/server/MlrSvrPaths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace mlr::server {

namespace {

QString SysErr(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool IsBlankOrControl(QChar c)
{
    // Counts the space (32) as well as the control characters below it. Wider Unicode blanks, such
    // as the no-break space (160), are not included.
    return c.unicode() <= 32;
}

} // namespace

namespace {

ProjectFileKind KindOfHead(const QByteArray& head)
{
    // Compares the whole array, so a file of no bytes or one byte matches nothing and is Unknown.
    // Two bytes are only a hint: a text file beginning with "SQ" is also reported as Sqlite.
    if (head == "<?")
        return ProjectFileKind::Xml;
    if (head == "PK")
        return ProjectFileKind::Zip;
    if (head == "SQ")
        return ProjectFileKind::Sqlite;
    return ProjectFileKind::Unknown;
}

} // namespace

ProjectFileKind GetProjectFileKind(const QString& path)
{
    // QFileInfo follows symbolic links, so a link whose target is missing counts as not existing
    // and gives Unknown, not an error.
    const QFileInfo fi(AbsoluteProjectPath(path));
    if (path.isEmpty() || !fi.exists())
        return ProjectFileKind::Unknown;
    // Never opened when it is no regular file: opening a named pipe would wait for a writer.
    const QString other = NotARegularFileKind(path);
    // Folders are let through here because the check below reports them with the system's own
    // EISDIR text.
    if (!other.isEmpty() && !fi.isDir())
        throw EFileError(QStringLiteral("Cannot open the file \"%1\": it is %2").arg(path, other));
    QFile f(fi.absoluteFilePath());
    if (fi.isDir() || !f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open the file \"%1\": %2")
                             .arg(path, fi.isDir() ? SysErr(EISDIR) : f.errorString()));
    return KindOfHead(f.read(2));
}

ProjectFileKind GetProjectFileKindFromDescriptor(int fd, const QString& path)
{
    char head[2];
    ssize_t n;
    do {
        // pread leaves the descriptor's file position alone, so the owner can go on reading where
        // it was. A call interrupted by a signal is simply repeated.
        n = ::pread(fd, head, sizeof head, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        throw EFileError(QStringLiteral("Cannot read the file \"%1\": %2").arg(path, SysErr(errno)));
    return KindOfHead(QByteArray(head, static_cast<qsizetype>(n)));
}

QString NotARegularFileKind(const QString& path)
{
    struct stat st {};
    // An empty result means "no objection", not "a regular file": an empty path and a file that
    // cannot be examined give it too. stat follows links, so a link is judged by its target.
    if (path.isEmpty() || ::stat(QFile::encodeName(AbsoluteProjectPath(path)).constData(), &st) != 0)
        return QString();
    if (S_ISREG(st.st_mode))
        return QString();
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

QString TrimProjectName(const QString& name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    // Only the ends are trimmed. The begin < end test stops a name made of blanks at its end,
    // which yields an empty string.
    while (begin < end && IsBlankOrControl(name[begin]))
        ++begin;
    while (end > begin && IsBlankOrControl(name[end - 1]))
        --end;
    return name.mid(begin, end - begin);
}

void CheckProjectPath(const QString& path)
{
    if (path.isEmpty())
        throw EFileError(QStringLiteral("No file name was given"));
    for (QChar c : path)
        if (c.unicode() < 32)
            throw EFileError(QStringLiteral("The file name \"%1\" holds a control character").arg(path));
}

bool IsSameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(AbsoluteProjectPath(a)).constData(), &sa) != 0
        || ::stat(QFile::encodeName(AbsoluteProjectPath(b)).constData(), &sb) != 0)
        return false;
    // Device and inode together identify a file, so two different paths match when they are hard
    // links or symbolic links to it. If either file is missing, the answer is false.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void CopyProjectFile(const QString& source, const QString& target)
{
    CheckProjectPath(source);
    CheckProjectPath(target);
    QFile in(AbsoluteProjectPath(source));
    if (!in.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open the file \"%1\": %2").arg(source, in.errorString()));
    // QSaveFile writes to a temporary file and puts it in place of the target at commit. Each
    // throw before that leaves an existing target as it was.
    QSaveFile out(AbsoluteProjectPath(target));
    // Without a writable folder QSaveFile would write the target in place.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create the file \"%1\": %2").arg(target, out.errorString()));
    // Reads 1,048,576 bytes at a time, so memory use does not grow with the file; a file of 2.5
    // MiB takes three rounds.
    constexpr qint64 chunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray bytes = in.read(chunk);
        if (bytes.isEmpty() && in.error() != QFileDevice::NoError)
            throw EFileError(QStringLiteral("Cannot read the file \"%1\": %2").arg(source, in.errorString()));
        if (out.write(bytes) != bytes.size())
            throw EFileError(QStringLiteral("Cannot write the file \"%1\": %2").arg(target, out.errorString()));
    }
    if (!out.commit())
        throw EFileError(QStringLiteral("Cannot write the file \"%1\": %2").arg(target, out.errorString()));
}

void DeleteProjectFile(const QString& path)
{
    CheckProjectPath(path);
    // Removes the name itself: for a symbolic link the link goes and its target stays.
    if (::unlink(QFile::encodeName(AbsoluteProjectPath(path)).constData()) != 0) {
        // Saved at once, because building the message may make calls that change errno.
        const int err = errno;
        throw EFileError(QStringLiteral("Cannot delete the file \"%1\": %2").arg(path, SysErr(err)));
    }
}

QString GetStreamMD5Hex(const QByteArray& bytes)
{
    // Gives 32 lowercase hexadecimal digits, also for empty input.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace mlr::server
