// The console build of the sample as every kind, on the offscreen platform without a display.
// A console run has no widget application, so a widget made anywhere on its way aborts the
// run (Qt: "QWidget: Must construct a QApplication before a QWidget"): each kind exits 0 with
// its output written, known by its first bytes.
#include "tests/libs/server/ServerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Kind {
    const char* name;    // a test name
    const char* build;   // the sample's build
    const char* output;  // relative to the run's folder; empty: the build's own (next to the project)
    const char* written; // the file the build writes, relative to the run's folder
    QByteArray magic;    // its first bytes
    int at = 0;          // where they stand
};

void PrintTo(const Kind& aKind, std::ostream* anOut) { *anOut << aKind.name; }

class ConsoleKinds : public ::testing::TestWithParam<Kind> {};

TEST_P(ConsoleKinds, BuildsWithoutAWidget)
{
    const Kind& k = GetParam();
    QTemporaryDir dir;
    const QString project = dir.filePath("sample.mlr");
    const auto made = mlrtest::MakeSample(project);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    QStringList args{project, "build", "-s", QString("-only=") + k.build};
    if (*k.output)
        args << QString("-output=%1:%2").arg(k.build, dir.filePath(k.output));
    const auto r = mlrtest::RunProgram(mlrtest::BinPath("mlr5"), args, {"QT_QPA_PLATFORM=offscreen", "DISPLAY=", "WAYLAND_DISPLAY="},
                                       600000);
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.err.contains("QApplication")) << r.err.toStdString();
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    QFile written(dir.filePath(k.written));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << k.written << " is missing:\n" << r.out.toStdString();
    EXPECT_EQ(written.read(k.at + k.magic.size()).mid(k.at), k.magic) << k.written;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ConsoleKinds,
                         ::testing::Values(Kind{"Web", "Web", "web/index.html", "web/index.html", "<!DOCTYPE html>"},
                                           Kind{"Epub", "EPUB", "book.epub", "book.epub", "PK\x03\x04"},
                                           Kind{"Chm", "CHM", "help.chm", "help.chm", "ITSF"},
                                           Kind{"QtHelp", "QtHelp", "help/help.qch", "help/help.qch", "SQLite format 3"},
                                           Kind{"Kindle", "Kindle", "book.mobi", "book.mobi", "BOOKMOBI", 60},
                                           Kind{"Code", "Code", "", "Code/HarborLedgerHelp.h", "/*"},
                                           Kind{"WordDocx", "Word", "report.docx", "report.docx", "PK\x03\x04"},
                                           Kind{"WordRtf", "Word", "report.rtf", "report.rtf", "{\\rtf1"},
                                           Kind{"Pdf", "PDF", "report.pdf", "report.pdf", "%PDF-"}),
                         [](const ::testing::TestParamInfo<Kind>& anInfo) { return std::string(anInfo.param.name); });

} // namespace
