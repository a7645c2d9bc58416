#include "tests/support/TestArtifacts.h"

#include "tests/support/TestPaths.h"

#include <QDir>
#include <QImage>

namespace mlrtest {

QString SaveArtifact(const QImage& image, const QString& name)
{
    // The programs run from build/bin; the pictures sit beside it.
    const QString dir = QDir::cleanPath(BinDir() + QStringLiteral("/../test-artifacts"));
    if (!QDir().mkpath(dir))
        return {};
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return image.save(path, "PNG") ? path : QString();
}

} // namespace mlrtest
