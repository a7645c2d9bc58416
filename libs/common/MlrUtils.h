#pragma once
// The program's toolbox of free routines shared by the program and the server library:
// record identifiers, the run's temporary folders, folder copying and deletion, and
// outside tools. QtCore only.
//
// Folder paths returned here always end with "/".

#include <QString>

class QFileDevice;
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

// The folder of the running program with a trailing "/". MLR_PROGRAM_FOLDER overrides it
// (tests run the library code from a test program elsewhere).
QString GetProgramFolder();
// The user's documents folder with a trailing "/": XDG_DOCUMENTS_DIR when set, else the
// XDG user folder, else the home folder.
QString GetDocumentsFolder();

// The absolute path of `relative` inside `root`, for paths that come from outside input.
// Raises EFileError for an absolute `relative`, for one that leaves the root through
// ".." and for one whose existing part leads out of the root through a symbolic link.
QString ConfinedPath(const QString& root, const QString& relative);
// The same path and the same refusals, links left out: only the names are read. For a
// caller that checks the links itself, or knows the folder checked already.
QString ConfinedPathByName(const QString& root, const QString& relative);

// What a file that is not a regular one is, for messages: "a folder", "a symbolic link",
// "a named pipe", "a socket", "a device" (from a stat mode).
QString FileKindName(unsigned mode);

// The system temporary folder (TMPDIR or /tmp), without a trailing delimiter.
QString GetSystemTempFolder();

// --- The run's temporary folders -----------------------------------------------------
// <system temp>/<32-character id>/ with "session/" (files living for the whole run) and
// "volatile/" (short-lived files) inside. The root is created exclusively with mode 0700,
// so no other user can read it and no earlier folder of the same name is reused.

// Names the system's time zone file in TZ when TZ is unset. Without it the C library
// checks /etc/localtime again on every local-time conversion, which made reading the
// dates of a large project several times slower. Call first thing in main.
void PinLocalTimeZone();

// Computes the paths (once per process; later calls do nothing) and creates the folders.
// Raises EFileError when the root can't be created. The run holds a lock on an owner
// marker in its root for its whole life, and sweeps the roots that earlier runs, killed
// before their tear-down, left behind (SweepStaleTempRoots).
void InitializeUtils();
// Deletes every root of this user under the system temporary folder (a 32-character
// upper-case hexadecimal name, not a link) whose owner marker nobody holds any more:
// its run has ended. A folder without the marker is never touched. The paths deleted.
QStringList SweepStaleTempRoots();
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
// when a file or folder can't be copied, with the system's reason.
void CopyDirectory(const QString& source, const QString& target, QStringList* copied = nullptr);
// Copies one file whole: written to a temporary file beside `target` and renamed over it
// only once every byte is on disk, so a failure leaves `target` as it was. False with the
// system's reason ("No space left on device", "Is a directory", ...) in `reason`.
bool CopyFileWhole(const QString& source, const QString& target, QString& reason);
// Why an open, write, flush, commit or close of the file just failed. QFile says "Unknown
// error" (or nothing) when the system took part of a write and refused the rest (a file at
// its size limit): errno has the reason then. Clear errno before the call.
QString FileErrorReason(const QFileDevice& aFile);
// Moves a file into place: a rename where both are on one file system, else CopyFileWhole
// and the source removed. False with the system's reason, `target` then as it was.
bool MoveFileIntoPlace(const QString& source, const QString& target, QString& reason);
// Deletes the folder and everything in it; False on any failure (a missing folder too).
bool DeleteDirectory(const QString& folder);
// Deletes everything inside the folder and keeps the folder.
void EmptyDirectory(const QString& folder);
// True when the file exists and another process holds a lock on it (an flock or POSIX
// record lock) or it can't be opened for reading and writing.
bool IsFileLocked(const QString& fileName);

// --- Outside tools ---------------------------------------------------------------------
inline constexpr int DefaultToolTimeoutSeconds = 30 * 60;
// How long an outside tool may run: the setting "Tools\<program's file name>" in seconds
// (for example [Tools] chmcmd=dword:00000e10), DefaultToolTimeoutSeconds when it is missing
// or not above 0.
int ToolTimeoutSeconds(const QString& program);

// Runs `program` with `arguments` (never through a shell) in `workingFolder`, standard
// output and standard error captured together into a file of the volatile folder, and
// returns success: `exitCodeCheck(exitCode)` when given, else exit code 0. `output` gets
// the captured text, decoded with `encoding` when given, else by byte-order mark, else
// as UTF-8; line breaks trimmed. A program that can't be started gives
// "System Error: <reason>". The program runs in a process group of its own; when it is
// still running after ToolTimeoutSeconds(program), the whole group is killed and the run
// fails with a "System Error:" line saying so after what it printed.
// Under an interruption that asks to stop (libs/common/MlrInterrupt.h) the group is
// killed too, within a tenth of a second, and mlr::Interrupted is thrown.
bool RunProcessAndCaptureOutput(const QString& workingFolder, const QString& program,
                                const QStringList& arguments, QString& output,
                                const std::function<bool(int)>& exitCodeCheck = {},
                                std::optional<QStringConverter::Encoding> encoding = std::nullopt);

} // namespace mlr

namespace mlr {

// --- Versions ------------------------------------------------------------------------
// The version of a module formatted with a printf pattern taking four integers (major,
// minor, release, build). Linux executables carry no version resource: an empty (or
// blank) path means this program, whose version is built in; any other path gives "".
QString GetFileVersionString(const QString& modulePath, const QString& pattern);
// Compares dotted versions part by part as integers (missing or non-numeric parts are 0):
// -1, 0 or 1.
int CompareVersionStrings(const QString& first, const QString& second);

// --- Text tests and filters ----------------------------------------------------------
bool IsMailtoUrl(const QString& text);
bool IsUrl(const QString& text);
// True when the extension ("png", ".png" or "*.png", any case) is a picture type.
bool IsImageExtension(const QString& extension);
// The number made of the digits ending the text (the last nine at most); -1 when the text
// doesn't end in a digit.
int ExtractTrailingNumber(const QString& text);
// Collapses empty lines and removes line breaks at both ends. LF line ends count like
// CR LF ones.
QString TrimLineBreaks(const QString& text);
// Removes tabs, line breaks and form feeds; a no-break space becomes a plain space.
QString SanitizeCaption(const QString& text);
// Rules worded "without regard to the case of the letters A to Z": only those letters fold.
QString AsciiLowerCase(QString text);
bool SameTextAscii(const QString& a, const QString& b);
// Keeps characters 32 to 127, LF and CR.
QString FilterPrintableChars(const QString& text);
// The text of a file written by hand (a template, a list): by its byte-order mark (UTF-8,
// UTF-16 LE/BE), else UTF-8 when the bytes are valid UTF-8, else windows-1252 — Linux has
// no ANSI code page, and that is the one such files were written in.
QString DecodeTextFile(const QByteArray& bytes);
// Sorts the list and keeps one of each group of entries equal without regard to case.
void SortAndRemoveDuplicates(QStringList& list);
// value * resolution / 96, rounded; a resolution of 0 or less means the screen's
// (ScreenPixelsPerInch, set at start-up).
int ScaleByPixelsPerInch(int value, int resolution = 0);
// The screen's pixels per inch, set once at start-up (96 until then and without a screen).
extern int ScreenPixelsPerInch;
// True when the extension (put in pattern form: ".x" and "x" become "*.x") equals, in
// lower case, one pattern of the filter's first pattern list ("Desc|*.a;*.b|Desc2|...").
bool ExtensionInFirstFilterPatterns(const QString& extension, const QString& dialogFilter);

} // namespace mlr
