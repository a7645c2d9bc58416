/*
 * Checks the log sink and the routing of Qt's messages by writing to files in a temporary
 * directory and reading them back. A sink comes either from a configuration file, which may leave
 * it disabled, or directly from a file path.
 */
#include "libs/platform/debuglog/DebugLogSink.h"
#include "libs/platform/debuglog/QtMessages.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using mlr::debuglog::Level;
using mlr::debuglog::Sink;

namespace {
// WriteOnly truncates, so a second call replaces the earlier configuration. A failed ASSERT leaves
// just this helper, not the calling test.
void WriteText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}
} // namespace

TEST(DebugLogSink, OffUnlessTheConfigurationEnablesIt)
{
    QTemporaryDir dir;
    const QString cfg = dir.filePath("ConfigClient.sic");
    // A missing configuration still gives a sink object that can be asked, not null.
    EXPECT_FALSE(Sink::FromConfigFile(cfg, "mlr5")->IsEnabled()); // no file

    WriteText(cfg, "enabled = false\nfile = out.log\n");
    auto off = Sink::FromConfigFile(cfg, "mlr5");
    EXPECT_FALSE(off->IsEnabled());
    // Writing to a disabled sink is allowed and must not even create the file.
    off->Write(Level::Error, "SiClient", "ignored");
    EXPECT_FALSE(QFile::exists(dir.filePath("out.log")));

    WriteText(cfg, "# developer log\nenabled = true\nfile = out.log\n");
    auto on = Sink::FromConfigFile(cfg, "mlr5");
    ASSERT_TRUE(on->IsEnabled());
    on->Write(Level::Error, "SiClient", "TMlrBuilds.CreateBuild", "Exception: boom");
    // The relative name from the configuration is looked up beside the configuration file.
    const QByteArray text = mlrtest::ReadFile(dir.filePath("out.log"));
    EXPECT_TRUE(text.contains("[Error] [SiClient] TMlrBuilds.CreateBuild: Exception: boom\n")) << text.toStdString();
}

TEST(DebugLogSink, LinesFromManyThreadsStayWhole)
{
    QTemporaryDir dir;
    auto sink = Sink::ToFile(dir.filePath("t.log"), "mlr5");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&sink, t] {
            for (int i = 0; i < 200; ++i)
                sink->Write(Level::Debug, "S", QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(50, 'x'));
        });
    for (auto& th : threads)
        th.join();
    // Lets go of the sink before the file is read; the threads use it by reference, so they must
    // be joined first.
    sink.reset();
    const QList<QByteArray> lines = mlrtest::ReadFile(dir.filePath("t.log")).split('\n');
    ASSERT_EQ(lines.size(), 801); // last piece after the final line break is empty
    // Four threads of 200 lines give 800; a line broken up by another thread would lose its
    // closing run of 50 x.
    for (int i = 0; i < 800; ++i)
        EXPECT_TRUE(lines[i].endsWith(QByteArray(50, 'x'))) << lines[i].toStdString();
}

TEST(DebugLogSink, QtMessagesGoToTheDebugLogOnly)
{
    QTemporaryDir dir;
    // The handler is process-wide, so the previous one is kept and put back at the end for later
    // tests.
    const QtMessageHandler previous = mlr::debuglog::InstallQtMessageHandler();
    qWarning("said before the log existed");
    auto sink = Sink::ToFile(dir.filePath("qt.log"), "mlr5");
    // The message sent before this call was held back and reaches the file now; after routing to
    // nullptr, messages are lost.
    mlr::debuglog::RouteQtMessagesTo(sink, "SiClient");
    qWarning("a warning %d", 2);
    qCritical("a critical one");
    mlr::debuglog::RouteQtMessagesTo(nullptr, "SiClient");
    qWarning("dropped");
    qInstallMessageHandler(previous);
    const QByteArray text = mlrtest::ReadFile(dir.filePath("qt.log"));
    EXPECT_TRUE(text.contains("[Warning] [SiClient] Qt: said before the log existed\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("[Warning] [SiClient] Qt: a warning 2\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("[Error] [SiClient] Qt: a critical one\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("dropped"));
}
