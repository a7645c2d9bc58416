#pragma once
// The program's toolbox of free routines shared by the program and the server library:
// record identifiers, the run's temporary folders, folder copying and deletion, and
// outside tools. QtCore only.
//
// Folder paths returned here always end with "/".

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <QStringConverter>

namespace mlr {

// A fresh GUID as upper-case hexadecimal text without braces and dashes, cut to the first
// `count` characters (32 gives the project tables' record identifiers).
QString NewShortGuid(int count = 32);

// Appends "/" unless the path is empty or already ends with one.
QString AddTrailingDelimiter(const QString& path);

// The system temporary folder (TMPDIR or /tmp), without a trailing delimiter.
QString GetSystemTempFolder();

// --- The run's temporary folders -----------------------------------------------------
// <system temp>/<32-character id>/ with "session/" (files living for the whole run) and
// "volatile/" (short-lived files) inside. The root is created exclusively with mode 0700,
// so no other user can read it and no earlier folder of the same name is reused.

// Computes the paths (once per process; later calls do nothing) and creates the folders.
// Raises EFileError when the root can't be created.
void InitializeUtils();
// Creates the session and volatile folders again if someone removed them. Raises
// EFileError when the root doesn't exist afterwards.
void EnsureTempFolders();
// The session folder, or its sub-folder `name` (created on demand).
QString GetSessionTempFolder(const QString& name = QString());
// The volatile folder, or its sub-folder `name` (created on demand).
QString GetVolatileTempFolder(const QString& name = QString());
// The temporary root ("" before InitializeUtils).
QString GetTempRoot();
// Deletes the temporary root with everything in it. Never deletes the system temporary
// folder itself (a root that resolves to it is left alone).
void DeleteSessionTempDirectory();
// Forgets the paths, so a later InitializeUtils makes a new root (tests, shut-down).
void FinalizeUtils();

// --- Folder operations ---------------------------------------------------------------
// Copies the tree below `source` into `target`; folders named "*.svn" (any case) are
// skipped with their content; existing files are overwritten. The full target path of
// every copied file is appended to `copied` (in copy order) when given. Raises EFileError
// when a file or folder can't be copied.
void CopyDirectory(const QString& source, const QString& target, QStringList* copied = nullptr);
// Deletes the folder and everything in it; False on any failure (a missing folder too).
bool DeleteDirectory(const QString& folder);
// Deletes everything inside the folder and keeps the folder.
void EmptyDirectory(const QString& folder);
// True when the file exists and another process holds a lock on it (an flock or POSIX
// record lock) or it can't be opened for reading and writing.
bool IsFileLocked(const QString& fileName);

// --- Outside tools ---------------------------------------------------------------------
// Runs `program` with `arguments` (never through a shell) in `workingFolder`, standard
// output and standard error captured together into a file of the volatile folder, and
// returns success: `exitCodeCheck(exitCode)` when given, else exit code 0. `output` gets
// the captured text, decoded with `encoding` when given, else by byte-order mark, else
// as UTF-8; line breaks trimmed. A program that can't be started gives
// "System Error: <reason>".
bool RunProcessAndCaptureOutput(const QString& workingFolder, const QString& program,
                                const QStringList& arguments, QString& output,
                                const std::function<bool(int)>& exitCodeCheck = {},
                                std::optional<QStringConverter::Encoding> encoding = std::nullopt);

} // namespace mlr
