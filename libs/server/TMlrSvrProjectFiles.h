#pragma once
// File-level routines of the project service: naming, recognising, copying and deleting
// project files, and the checksum of a content.
//
// Failures of the file system raise EFileError carrying the system's message.

#include <QByteArray>
#include <QString>

namespace mlr::server {

// The kinds of file a project path can hold, told by the first two bytes.
enum class ProjectFileKind {
    Unknown = -1,  // missing, shorter than two bytes, or any other start
    Xml = 1,       // "<?": a project of an early generation
    Zip = 2,       // "PK": a project of the next generation
    Sqlite = 3,    // "SQ": an SQLite database ("SQLite format 3")
};

// -1 when no file exists at the path; otherwise the kind of its first two bytes. A file
// that exists but can't be read raises EFileError.
ProjectFileKind GetProjectFileKind(const QString& path);
// The kind of the first two bytes of an open file, read with pread (the descriptor's
// offset and the file stay as they are); raises EFileError when it can't be read.
ProjectFileKind GetProjectFileKindFromDescriptor(int fd, const QString& path);

// Empty when a project path names a regular file (after following links) or nothing;
// otherwise what it names instead ("a named pipe", "a folder", "a device", ...). Never
// opens the path.
QString NotARegularFileKind(const QString& path);

// The name without leading and trailing blanks and control characters.
QString TrimProjectName(const QString& name);

// Raises EFileError for a path that names no file we could create: empty, or holding a
// control character.
void CheckProjectPath(const QString& path);

// True when both paths exist and name the same file (same device and inode), whatever
// links or writings lead there.
bool IsSameFile(const QString& a, const QString& b);

// Copies `source` to `target`, replacing any file there. The copy is written to a new
// file beside the target and renamed over it when complete, so a failed copy leaves the
// target as it was.
void CopyProjectFile(const QString& source, const QString& target);

// Deletes the file.
void DeleteProjectFile(const QString& path);

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits.
QString GetStreamMD5Hex(const QByteArray& bytes);

} // namespace mlr::server
