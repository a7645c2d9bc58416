#pragma once
// Pictures a test makes for a person to look at go to build/test-artifacts/ and are kept
// after the run. GUI test programs only.
#include <QString>

class QImage;

namespace mlrtest {

// Writes the image as <name>.png there and returns its path; empty when it couldn't.
QString SaveArtifact(const QImage& image, const QString& name);

} // namespace mlrtest
