#pragma once
// The files that belong to an open project: the project file itself, SQLite's companions
// beside it (rollback journal, write-ahead log and its shared-memory index) and the lock
// file. Nothing the program writes for the user (a build output, a file a template prints
// to, the console log) may land on one of them: writing there would destroy the project.
// QtCore only (the server library uses the lock-file rule too).

#include <QString>
#include <QStringList>

namespace mlr {

// The lock file of a project path: the last extension of the file name replaced by ".lck"
// ("guide.draft.mlr" -> "guide.draft.lck"), or ".lck" appended without one.
QString ProjectLockFilePath(const QString& projectPath);

// The project file, its "-journal", "-wal" and "-shm" files and its lock file.
QStringList ProjectCompanionFiles(const QString& projectPath);

// True when `candidate` names one of the project's companion files: the same device and
// inode where both exist (a hard or symbolic link is the same file), else the same path
// once its folder is made canonical. A relative candidate is taken from the current folder.
bool IsProjectOrCompanionFile(const QString& candidate, const QString& projectPath);

} // namespace mlr
