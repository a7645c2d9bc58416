// The windowed program ended from outside (a logout's SIGTERM, Ctrl+C's SIGINT) on a
// project: its settings, the main window's placement and the desktop's recent documents
// are written as on a normal end, and the project is let go. Read back with Python's
// configparser and xml.etree.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

// Another program's entry, which the merge must keep.
const QByteArray kOtherEntry =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
    "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <bookmark href=\"file:///home/u/notes.txt\" added=\"2023-01-01T10:00:00Z\" modified=\"2023-01-01T10:00:00Z\" "
    "visited=\"2023-01-01T10:00:00Z\">\n"
    "    <info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>"
    "<bookmark:applications><bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" "
    "modified=\"2023-01-01T10:00:00Z\" count=\"3\"/></bookmark:applications></metadata></info>\n"
    "  </bookmark>\n"
    "</xbel>\n";

// What the settings file and the desktop list hold, one line each.
const char kReader[] = R"PY(
import sys, configparser, xml.etree.ElementTree as ET
c = configparser.RawConfigParser(); c.optionxform = str; c.read(sys.argv[1], encoding='utf-8')
print(c['RecentProjects'].get('0', ''))
print('placement' if all(k in c['Forms'] for k in ('MainFrmWidth', 'MainFrmHeight')) else 'no placement')
B = '{http://www.freedesktop.org/standards/desktop-bookmarks}'
M = '{http://www.freedesktop.org/standards/shared-mime-info}'
for b in ET.parse(sys.argv[2]).getroot().findall('bookmark'):
    md = [m for m in b.findall('info/metadata') if m.get('owner') == 'http://freedesktop.org'][0]
    apps = ','.join(a.get('name') + ':' + a.get('exec') + ':' + a.get('count') for a in md.iter(B + 'application'))
    print(b.get('href') + ' ' + md.find(M + 'mime-type').get('type') + ' ' + apps)
)PY";

} // namespace

TEST(GuiStop, ASignalEndsTheRunAsANormalExitDoes)
{
    QTemporaryDir work;
    const QString sample = work.filePath("sample.mlr");
    const auto made = mlrtest::MakeSample(sample);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    const struct {
        const char* name;
        int signal;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir run;
        const QString project = run.filePath("My Guide.mlr");
        const QString lock = run.filePath("My Guide.lck");
        ASSERT_TRUE(QFile::copy(sample, project));
        QFile::setPermissions(project, QFile::ReadOwner | QFile::WriteOwner);
        const QString data = run.filePath("data");
        ASSERT_TRUE(QDir().mkpath(data));
        {
            QFile other(data + "/recently-used.xbel");
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write(kOtherEntry);
        }
        ASSERT_TRUE(QDir().mkpath(run.filePath("tmp")));

        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", run.path());
        env.insert("XDG_CONFIG_HOME", run.filePath("config"));
        env.insert("XDG_DATA_HOME", data);
        env.insert("XDG_DOCUMENTS_DIR", run.filePath("documents"));
        env.insert("TMPDIR", run.filePath("tmp"));
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(mlrtest::BinPath("mlr5"), {project});
        ASSERT_TRUE(p.waitForStarted(10000));
        // Up: the project is open (its lock file exists). A generous bound for a slow
        // machine, not a timing of the program.
        for (int i = 0; i < 1200 && !QFileInfo::exists(lock) && p.state() == QProcess::Running; ++i)
            QThread::msleep(100);
        ASSERT_TRUE(QFileInfo::exists(lock)) << p.readAllStandardOutput().toStdString() << p.readAllStandardError().toStdString();

        ASSERT_EQ(::kill(pid_t(p.processId()), c.signal), 0);
        ASSERT_TRUE(p.waitForFinished(120000)) << "the program went on after the signal";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended through its own exit path, not by the signal";
        EXPECT_EQ(p.exitCode(), 128 + c.signal);
        EXPECT_FALSE(QFileInfo::exists(lock)) << "the project was let go";
        // The run's temporary roots (32 hexadecimal digits) went with its tear-down.
        EXPECT_TRUE(QDir(run.filePath("tmp")).entryList({"????????????????????????????????"}, QDir::Dirs).isEmpty());

        const auto read = mlrtest::RunProgram(
            "python3", {"-c", kReader, run.filePath("config/Orvane Software/Manulore/V5.ini"), data + "/recently-used.xbel"});
        ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
        const QString href = QString::fromUtf8(QUrl::fromLocalFile(project).toEncoded());
        EXPECT_EQ(QString::fromUtf8(read.out).split('\n', Qt::SkipEmptyParts),
                  QStringList({"\"" + project + "\"", "placement",
                               "file:///home/u/notes.txt text/plain gedit:'gedit %u':3",
                               href + " application/x-manulore-project Manulore:'mlr5 %u':1"}))
            << read.out.toStdString();
    }
}
