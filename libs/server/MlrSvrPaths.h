#pragma once
// Paths of project files as the server names them.
#include <QDir>
#include <QString>

namespace mlr::server {

// The path made absolute against the working folder, nothing else changed. (QFileInfo
// takes a name starting with ":" for a Qt resource and leaves it relative.)
inline QString AbsoluteProjectPath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return path;
    return QDir::currentPath() + QLatin1Char('/') + path;
}

} // namespace mlr::server
