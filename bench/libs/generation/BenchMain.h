#pragma once
// The start of the generators' benchmarks: no display, private user folders, the project
// server library from the build's program folder; the body runs between the utilities'
// set-up and tear-down.
#include "libs/common/MlrUtils.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QTemporaryDir>

namespace benchmain {

template <class Body>
int RunBench(int argc, char** argv, Body aBody)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    // Kept for a look afterwards (profiling a kept project, comparing outputs).
    tmp.setAutoRemove(qgetenv("MLR_BENCH_KEEP") != "1");
    mlrtest::UsePrivateFolders(tmp.path());
    QApplication app(argc, argv);
    qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8());
    mlr::InitializeUtils();
    aBody();
    mlr::DeleteSessionTempDirectory();
    mlr::FinalizeUtils();
    return 0;
}

// The per-topic time at the last size over that at the first.
inline double PerTopicRatio(int aSmallCount, qint64 aSmall, int aLargeCount, qint64 aLarge)
{
    return aSmall > 0 ? (double(aLarge) / aLargeCount) / (double(aSmall) / aSmallCount) : 0.0;
}

} // namespace benchmain
