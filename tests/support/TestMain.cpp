// Shared main of the test programs: Qt without a display, and a private settings, data
// and documents folder so that no test reads or writes the developer's own.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef MLR_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    // A test that needs a real display (the clipboard between two processes) starts its
    // peers with MLR_TEST_PLATFORM naming the platform.
    const QByteArray platform = qgetenv("MLR_TEST_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath("config").toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", QDir(home.path()).filePath("documents").toUtf8());
    // The desktop's list of recent documents lives here: opening a project adds to it.
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath("data").toUtf8());
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("NO_COLOR");
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
