#include "libs/common/MlrProjectFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace mlr {

namespace {

// The folder made canonical (links resolved) and the file name as it stands, so a file
// that doesn't exist yet still compares equal to another writing of the same place.
QString PlacePath(const QString& path)
{
    const QFileInfo fi(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    const QString folder = QFileInfo(fi.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return fi.absoluteFilePath();
    return folder == QLatin1String("/") ? folder + fi.fileName() : folder + QLatin1Char('/') + fi.fileName();
}

bool StatFile(const QString& path, struct stat& st)
{
    return ::stat(QFile::encodeName(QDir::current().absoluteFilePath(path)).constData(), &st) == 0;
}

} // namespace

QString ProjectLockFilePath(const QString& projectPath)
{
    const int slash = projectPath.lastIndexOf(QLatin1Char('/'));
    const int dot = projectPath.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return projectPath.left(dot) + QStringLiteral(".lck");
    return projectPath + QStringLiteral(".lck");
}

QStringList ProjectCompanionFiles(const QString& projectPath)
{
    if (projectPath.isEmpty())
        return {};
    return {projectPath, projectPath + QStringLiteral("-journal"), projectPath + QStringLiteral("-wal"),
            projectPath + QStringLiteral("-shm"), ProjectLockFilePath(projectPath)};
}

bool IsProjectOrCompanionFile(const QString& candidate, const QString& projectPath)
{
    if (candidate.trimmed().isEmpty() || projectPath.isEmpty())
        return false;
    struct stat cand {};
    const bool candidateExists = StatFile(candidate, cand);
    const QString candidatePlace = PlacePath(candidate);
    // The lock file is named after the project as given, and also after its real place
    // (a project opened through a link has its lock file beside the link).
    QStringList companions = ProjectCompanionFiles(projectPath);
    const QString real = QFileInfo(projectPath).canonicalFilePath();
    if (!real.isEmpty() && real != projectPath)
        companions += ProjectCompanionFiles(real);
    for (const QString& companion : companions) {
        struct stat st {};
        if (candidateExists && StatFile(companion, st) && st.st_dev == cand.st_dev && st.st_ino == cand.st_ino)
            return true;
        if (PlacePath(companion) == candidatePlace)
            return true;
    }
    return false;
}

} // namespace mlr
