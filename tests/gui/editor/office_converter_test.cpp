// The Word converter over the program's kept LibreOffice profile, with the real soffice:
// under ctest the run's one LibreOffice holds that profile and takes every conversion,
// and a conversion's soffice only waits for it. A large document still comes back whole,
// two conversions at once (with or without a LibreOffice running) both get theirs, a
// damaged document or an unusable cache folder is an error with its reason, a profile
// left locked by a killed LibreOffice still converts, and a stop ends the wait at once.
#include "libs/common/MlrOffice.h"
#include "libs/editor/MlrEditorComponents.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>
#include <optional>
#include <thread>

namespace {

bool HaveOffice()
{
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty();
}

// A Word document of `paragraphs` numbered paragraphs, zipped by Python: the last one names
// the count, so a document cut short shows.
const char* const kWriteDocx = R"PY(
import sys, zipfile
path, count = sys.argv[1], int(sys.argv[2])
W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
body = ''.join('<w:p><w:r><w:t>Paragraph %d of the long minutes</w:t></w:r></w:p>' % i for i in range(1, count + 1))
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
               '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
               '<Default Extension="xml" ContentType="application/xml"/>'
               '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
    z.writestr('_rels/.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               '<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
    z.writestr('word/document.xml', '<?xml version="1.0"?><w:document xmlns:w="%s"><w:body>%s</w:body></w:document>' % (W, body))
)PY";

// The cache folder (and so the kept profile) somewhere else while it lives.
class OwnCache {
public:
    explicit OwnCache(const QString& folder) : m_before(qgetenv("XDG_CACHE_HOME")), m_had(qEnvironmentVariableIsSet("XDG_CACHE_HOME"))
    {
        qputenv("XDG_CACHE_HOME", folder.toLocal8Bit());
    }
    ~OwnCache()
    {
        if (m_had)
            qputenv("XDG_CACHE_HOME", m_before);
        else
            qunsetenv("XDG_CACHE_HOME");
    }

private:
    QByteArray m_before;
    bool m_had;
};

class OfficeConversions : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveOffice())
            GTEST_SKIP() << "soffice or python3 is not installed";
    }
    QString Docx(const QString& name, int paragraphs)
    {
        const QString path = dir.filePath(name);
        const auto r = mlrtest::RunProgram(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kWriteDocx), path,
                                                                       QString::number(paragraphs)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return path;
    }
    static QString Paragraph(int n) { return QStringLiteral("Paragraph %1 of the long minutes").arg(n); }

    QTemporaryDir dir;
};

TEST_F(OfficeConversions, ALargeDocumentComesBackWhole)
{
    const int count = 20000;
    const QString docx = Docx(QStringLiteral("long.docx"), count);
    TMlrOfficeConverter converter;
    QByteArray rtf;
    ASSERT_TRUE(converter.ImportRtf(0, docx, rtf)) << converter.LastError().toStdString();
    EXPECT_TRUE(rtf.trimmed().endsWith('}')) << "the RTF is closed";
    EXPECT_TRUE(rtf.contains(Paragraph(1).toLatin1()));
    EXPECT_TRUE(rtf.contains(Paragraph(count).toLatin1())) << "the last paragraph is there: " << rtf.size() << " bytes";
}

// Two converters of one profile at once, as two windows or programs of one user would
// convert: through the LibreOffice that holds the profile (the short one is done while the
// long one is read), and with none running (left to themselves, one soffice would meet the
// other still starting up and fail).
TEST_F(OfficeConversions, TwoAtOnceBothGetTheirs)
{
    struct Case {
        const char* name;
        bool ownCache;
    };
    for (const Case c : {Case{"the profile the test run shares", false}, Case{"a profile no LibreOffice holds", true}}) {
        const QString cache = dir.filePath(QStringLiteral("cache-") + QString::fromLatin1(c.name).replace(' ', '-'));
        std::optional<OwnCache> own;
        if (c.ownCache)
            own.emplace(cache);
        // A long one and a short one: the short one is done while the long one is read.
        const int counts[2] = {20000, 10};
        QStringList files;
        for (int i = 0; i < 2; ++i)
            files << Docx(QStringLiteral("both-%1-%2.docx").arg(c.ownCache).arg(i), counts[i]);
        QByteArray rtf[2];
        QString error[2];
        bool ok[2] = {false, false};
        std::thread other([&] {
            TMlrOfficeConverter converter;
            ok[1] = converter.ImportRtf(0, files[1], rtf[1]);
            error[1] = converter.LastError();
        });
        TMlrOfficeConverter converter;
        ok[0] = converter.ImportRtf(0, files[0], rtf[0]);
        error[0] = converter.LastError();
        other.join();
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(ok[i]) << c.name << ": " << error[i].toStdString();
            EXPECT_TRUE(rtf[i].contains(Paragraph(counts[i]).toLatin1())) << c.name << ", conversion " << i << " whole";
            EXPECT_FALSE(rtf[i].contains(Paragraph(counts[i] + 1).toLatin1())) << c.name << ": its own document, " << i;
        }
        if (c.ownCache)
            EXPECT_TRUE(QFileInfo(QDir(cache).filePath(QStringLiteral("mlr5-libreoffice/user"))).isDir()) << "the profile is kept there";
    }
}

TEST_F(OfficeConversions, WhatCantBeConvertedSaysWhy)
{
    QFile::copy(Docx(QStringLiteral("whole.docx"), 3), dir.filePath(QStringLiteral("cut.docx")));
    QFile cut(dir.filePath(QStringLiteral("cut.docx")));
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    QFile garbage(dir.filePath(QStringLiteral("garbage.docx")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray("PK\x03\x04", 4) + QByteArray(3000, '\x7f'));
    garbage.close();
    QFile blocker(dir.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        const char* name;
        QString file, cache, error;
    };
    const Case cases[] = {
        {"a cut-off document", cut.fileName(), QString(), QStringLiteral("soffice wrote no RTF")},
        {"no document at all", garbage.fileName(), QString(), QStringLiteral("soffice wrote no RTF")},
        {"a cache folder below a regular file", dir.filePath(QStringLiteral("whole.docx")), blocker.fileName() + QStringLiteral("/cache"),
         QStringLiteral("soffice didn't start: the LibreOffice profile folder \"%1/cache/mlr5-libreoffice\" can't be made")
             .arg(blocker.fileName())},
    };
    for (const Case& c : cases) {
        std::optional<OwnCache> own;
        if (!c.cache.isEmpty())
            own.emplace(c.cache);
        TMlrOfficeConverter converter;
        QByteArray rtf;
        EXPECT_FALSE(converter.ImportRtf(0, c.file, rtf)) << c.name;
        EXPECT_EQ(converter.LastError(), c.error) << c.name;
        EXPECT_TRUE(rtf.isEmpty()) << c.name;
    }
}

// A LibreOffice killed while it held the profile leaves its lock file (and its pipe).
TEST_F(OfficeConversions, AProfileAKilledLibreOfficeLeftLockedStillConverts)
{
    const OwnCache own(dir.filePath(QStringLiteral("cache")));
    const QString docx = Docx(QStringLiteral("after.docx"), 5);
    {
        TMlrOfficeConverter converter;
        QByteArray rtf;
        ASSERT_TRUE(converter.ImportRtf(0, docx, rtf)) << "the profile is made: " << converter.LastError().toStdString();
    }
    const QString lock = mlr::OfficeProfileFolder() + QStringLiteral("/.lock");
    ASSERT_FALSE(QFileInfo::exists(lock)) << "a LibreOffice that ended took its lock away";
    // timeout(1) leads a process group of its own: the group's kill takes soffice.bin too.
    QFile keep(dir.filePath(QStringLiteral("open.txt")));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    QProcess running;
    running.setProgram(QStringLiteral("timeout"));
    running.setArguments(QStringList{QStringLiteral("120"), QStandardPaths::findExecutable(QStringLiteral("soffice"))} +
                         mlr::OfficeArguments() + QStringList{keep.fileName()});
    running.start();
    ASSERT_TRUE(running.waitForStarted());
    for (int i = 0; i < 1200 && !QFileInfo::exists(lock) && running.state() == QProcess::Running; ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(lock)) << "LibreOffice took the profile";
    ::kill(-static_cast<pid_t>(running.processId()), SIGKILL);
    ASSERT_TRUE(running.waitForFinished());
    ASSERT_TRUE(QFileInfo::exists(lock)) << "the killed one left its lock";

    TMlrOfficeConverter converter;
    QByteArray rtf;
    ASSERT_TRUE(converter.ImportRtf(0, docx, rtf)) << converter.LastError().toStdString();
    EXPECT_TRUE(rtf.contains(Paragraph(5).toLatin1()));
}

// The stop kills the soffice the converter waits on, whoever does the conversion: a
// stand-in that never ends shows the wait ending with it.
TEST_F(OfficeConversions, AStopEndsTheWaitAtOnce)
{
    const QString pidFile = dir.filePath(QStringLiteral("soffice.pid"));
    const QString fake = dir.filePath(QStringLiteral("soffice"));
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho $$ > '%1.part' && mv '%1.part' '%1'\nexec sleep 100000\n").arg(pidFile).toUtf8());
    script.close();
    QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TMlrOfficeConverter converter(fake);
    converter.TimeoutMs = 3600000; // a stop that doesn't work hangs the test: ctest's limit fails it
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        for (int i = 0; i < 600 && !QFileInfo::exists(pidFile); ++i)
            QThread::msleep(50);
        stop = true;
    });
    converter.ConvertAhead({Docx(QStringLiteral("never.docx"), 1)}, &stop);
    stopper.join();
    ASSERT_TRUE(stop) << "the stand-in ran";
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid.readAll().trimmed())))
        << "the waited-on soffice is gone";
    EXPECT_EQ(converter.Runs(), 1) << "stopped, not run again";
}

} // namespace
