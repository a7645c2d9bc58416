// "mlr5 sample.mlr build -only=EPUB" through the program's own EPUB template, checked by
// independent readers: Debian's epubcheck, Python's zipfile and xml.etree.
#include "tests/support/ChromiumFrames.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {


// Builds the sample project's EPUB with the real program and judges the result from outside. The
// fixture gives each test a fresh project and sets the EPUB build's output path; tests change the
// project through SQL and then call Build, which reads it from that file. ReadBook turns the book
// into lines of text that the tests match by whole line or prefix, so the Python script's print
// formats and the expected strings must change together. Other tests unpack single entries, tap an
// image map in a browser, or force a failure and compare the earlier book's bytes.
QString Sqlite(const QString& aProject, const QString& aSql)
{
    const auto r = mlrtest::RunProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), aProject, aSql});
    // An ASSERT can't be used in a function that returns a value, so a failed statement marks the
    // test as failed and the caller goes on with whatever was printed.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

// What Python reads in the book: the first entry, its method and bytes, the names, and every
// page that isn't well-formed XML.
const char* kReadBook = R"PY(import re, sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
first = z.infolist()[0]
print('first', first.filename, first.compress_type == zipfile.ZIP_STORED, len(first.extra), z.read(first.filename).decode())
for i in z.infolist():
    print('entry', i.filename)
    if i.filename.endswith('.xhtml') or i.filename.endswith('.opf') or i.filename.endswith('.ncx'):
        text = z.read(i.filename).decode('utf-8')
        try: ET.fromstring(text)
        except ET.ParseError as e: print('unparsed', i.filename, e)
        if '&nbsp' in text: print('nbsp', i.filename)
        if re.search(r'<a\s[^>]*\bname=', text): print('name', i.filename)
        if '<a id="details"' in text: print('anchor', i.filename)
)PY";

class EpubBuild : public ::testing::Test {
protected:
    // A fatal failure in here keeps the test's body from running, so no test works on a half-made
    // project.
    void SetUp() override
    {
        project = keep.filePath(QStringLiteral("sample.mlr"));
        // These variables lead into the test's own temporary folders, so what the run looks up or
        // writes through them stays within the test.
        env = {QStringLiteral("TMPDIR=") + tmp.path(), QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path(), QStringLiteral("QT_QPA_PLATFORM="),
               QStringLiteral("HOME=") + keep.path()};
        const auto made = mlrtest::MakeSample(project);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        // Only a path so far: SetUp doesn't create the folder, so the program has to make it when
        // it writes the book.
        folder = keep.filePath(QStringLiteral("out"));
        book = folder + QStringLiteral("/guide.epub");
        // An UPDATE that matches no row still exits with 0, so the name here has to be that of a
        // build in the sample, the same one Build passes to -only.
        Sqlite(project, QStringLiteral("UPDATE builds SET output = '%1' WHERE name = 'EPUB';").arg(book));
    }
    // The result comes back unchecked because one test needs the build to fail; each caller judges
    // the exit code itself.
    mlrtest::ProcessResult Build()
    {
        return mlrtest::RunProgram(mlrtest::BinPath(QStringLiteral("mlr5")),
                                   {project, QStringLiteral("build"), QStringLiteral("-s"), QStringLiteral("-only=EPUB")}, env);
    }
    // Gives one string per printed line, such as "entry OEBPS/faq.xhtml". If Python fails, the
    // test is marked as failed and the list holds only what was printed until then.
    QStringList ReadBook()
    {
        const auto r = mlrtest::RunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReadBook), book});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void ExpectEpubCheckClean()
    {
        // GTEST_SKIP returns from this helper only: the caller's later checks still run, and the
        // test ends as skipped unless one of them fails.
        if (!QFileInfo::exists(mlrtest::EpubCheckJar()))
            GTEST_SKIP() << "epubcheck is not installed";
        // The JVM's start alone takes most of a minute on a busy two-core machine.
        const auto r = mlrtest::RunEpubCheck(book);
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        // The message is checked besides the exit code because it rules out warnings too.
        EXPECT_TRUE(r.out.contains("No errors or warnings detected.")) << r.out.toStdString() << r.err.toStdString();
    }
    // Each folder is deleted with the fixture. The project and the book live in keep, apart from
    // the run's temporary files.
    QTemporaryDir keep, tmp, runtime;
    QString project, folder, book;
    QStringList env;
};

TEST_F(EpubBuild, TheSampleBookPassesEpubCheckWithMimetypeFirstAndStored)
{
    const auto run = Build();
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("No cover picture has been set: cover picture is displayed in most readers")) << run.out.toStdString();
    ExpectEpubCheckClean();
    const QStringList lines = ReadBook();
    ASSERT_FALSE(lines.isEmpty());
    // The fields are the entry's name, whether it is stored, the length of its extra field and its
    // content. EPUB wants it so that the type can be read at a fixed place: 30 bytes of zip header
    // and 8 of name put the content at byte 38.
    EXPECT_EQ(lines.first().toStdString(), "first mimetype True 0 application/epub+zip");
    EXPECT_TRUE(lines.contains(QStringLiteral("entry OEBPS/printing-this-guide.xhtml")));
    EXPECT_FALSE(lines.contains(QStringLiteral("entry OEBPS/beta-cloud-sync.xhtml")));
    EXPECT_TRUE(lines.contains(QStringLiteral("anchor OEBPS/welcome.xhtml"))); // the "details" anchor as an id
    // Names of entries can't trip these prefixes, since their lines start with "entry".
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith(QLatin1String("unparsed")) || line.startsWith(QLatin1String("nbsp")) ||
                     line.startsWith(QLatin1String("name")))
            << line.toStdString();
    // The intermediate files are gone: the book stands alone.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("guide.epub")});
}

TEST_F(EpubBuild, ARebuildPacksOnlyWhatItProduced)
{
    // The first build puts the topic's page into a book, so the second has something it could
    // wrongly carry over.
    ASSERT_EQ(Build().exitCode, 0);
    // An unrelated file and an earlier book beside it stay out; a deleted topic's page goes.
    QDir().mkpath(folder);
    for (const QString& name : {QStringLiteral("notes.txt"), QStringLiteral("older.epub")}) {
        QFile f(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not for the book");
        // QFile buffers its writes: without the flush the bytes would reach the disk at close and
        // renew the time set below.
        f.flush();
        // An hour back puts the files clearly before the second run's start, so their dates can't
        // make them pass for its own output.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    Sqlite(project, QStringLiteral("DELETE FROM topics WHERE helpid = 'faq-multi-user';"));
    const auto run = Build();
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    // The book is made in a folder of the run's own: the output's folder keeps its files.
    EXPECT_FALSE(run.out.contains("left out of the book")) << run.out.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
              (QStringList{"guide.epub", "notes.txt", "older.epub"}));
    const QStringList lines = ReadBook();
    EXPECT_FALSE(lines.contains(QStringLiteral("entry OEBPS/faq-multi-user.xhtml")));
    // The faq page must still be there, or a book that lost more than the deleted topic would
    // pass.
    EXPECT_TRUE(lines.contains(QStringLiteral("entry OEBPS/faq.xhtml")));
    EXPECT_FALSE(lines.contains(QStringLiteral("entry notes.txt")));
    EXPECT_FALSE(lines.contains(QStringLiteral("entry older.epub")));
    ExpectEpubCheckClean();
}

TEST_F(EpubBuild, APngCoverBecomesAJpegBesideTheItemsOwnBytes)
{
    // The cover is stored as the library item's id, looked up by caption. The outer SELECT takes
    // the build's and project's ids from the builds row, so without an EPUB build nothing would be
    // inserted.
    Sqlite(project, QStringLiteral("INSERT OR REPLACE INTO buildsmeta (key, value, idbuild, idproject) SELECT 'CoverPicture', "
                                   "(SELECT idlibraryitems FROM libraryitems WHERE caption = 'Main window'), idbuilds, idproject FROM "
                                   "builds WHERE name = 'EPUB';"));
    const auto run = Build();
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Generating a cover picture as a JPEG file...")) << run.out.toStdString();
    const auto read = mlrtest::RunProgram(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nprint(z.read('OEBPS/_cover.jpg')[:2].hex(), "
                        "z.read('OEBPS/lib/Main_window.png')[:8].hex())"),
         book});
    // A JPEG starts with ffd8 and a PNG with 89504e470d0a1a0a, so the cover was really converted,
    // not just renamed, and the library picture kept its format. A failed read prints nothing and
    // fails here as well.
    EXPECT_EQ(QString::fromUtf8(read.out).trimmed().toStdString(), "ffd8 89504e470d0a1a0a") << read.err.toStdString();
    ExpectEpubCheckClean();
}

// Taps the centre of each area (window.probeAreas: [x, y] in the picture's pixels and the
// picture's width and height) on the image map as the page shows it, and posts the link
// found there.
const char* kMapProbe = R"JS(window.addEventListener('load', function () {
  var map = document.querySelector('svg.image-map');
  map.scrollIntoView({ block: 'center' });
  var b = map.getBoundingClientRect();
  var r = { width: Math.round(b.width), hits: [] };
  window.probeAreas.forEach(function (a) {
    var e = document.elementFromPoint(b.left + a[0] * b.width / a[2], b.top + a[1] * b.height / a[3]);
    var link = e && e.closest('a');
    r.hits.push(link ? link.getAttributeNS('http://www.w3.org/1999/xlink', 'href') : e ? e.nodeName : '');
  });
  parent.postMessage(JSON.stringify(r), '*');
});
)JS";

TEST_F(EpubBuild, ATapOnAnImageMapOpensTheTopicOfTheAreaTappedOnAPhoneAndADesk)
{
    const auto run = Build();
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    // The book read as a reader's engine reads it: from its files, the page as XHTML.
    const QString opened = keep.filePath(QStringLiteral("opened"));
    const auto unzipped = mlrtest::RunProgram(QStringLiteral("/usr/bin/python3"),
                                              {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])"),
                                               book, opened});
    ASSERT_EQ(unzipped.exitCode, 0) << unzipped.err.toStdString();
    const QString page = opened + QStringLiteral("/OEBPS/main-window-tour.xhtml");
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray xhtml = f.readAll();
    f.close();
    const QString html = QString::fromUtf8(xhtml);
    EXPECT_FALSE(html.contains(QLatin1String("usemap"))) << "a map keeps the picture's pixels however it is shown";
    // The viewBox holds the picture's size in its own pixels, the unit the areas' rectangles are
    // also in.
    const QRegularExpressionMatch box = QRegularExpression(QStringLiteral("<svg [^>]*viewBox=\"0 0 (\\d+) (\\d+)\"")).match(html);
    ASSERT_TRUE(box.hasMatch()) << html.toStdString();
    const double width = box.captured(1).toDouble(), height = box.captured(2).toDouble();
    QJsonArray centres;
    QStringList targets;
    // Captures the link's target, then x, y, width and height. The title is optional so that areas
    // without one count too.
    const QRegularExpression area(
        QStringLiteral("<a xlink:href=\"([^\"]+)\">(?:<title>[^<]*</title>)?<rect x=\"(\\d+)\" y=\"(\\d+)\" width=\"(\\d+)\" height=\"(\\d+)\""));
    for (auto it = area.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // An area at x 100 with width 50 has its centre at 125; on a picture shown at half its
        // width the probe taps 62.5 from the left edge.
        centres.append(QJsonArray{m.captured(2).toDouble() + m.captured(4).toDouble() / 2, m.captured(3).toDouble() + m.captured(5).toDouble() / 2,
                                  width, height});
        targets << m.captured(1);
    }
    // Without this count a pattern that matches nothing would leave both lists empty, and the
    // comparison of hits would pass.
    ASSERT_EQ(targets.size(), 4) << html.toStdString();
    for (const QString& target : targets)
        EXPECT_TRUE(QFileInfo::exists(opened + QStringLiteral("/OEBPS/") + target.section(QLatin1Char('#'), 0, 0))) << target.toStdString();
    const auto write = [&opened](const QString& aName, const QByteArray& aData) {
        QFile out(opened + QStringLiteral("/OEBPS/") + aName);
        return out.open(QIODevice::WriteOnly) && out.write(aData) == aData.size();
    };
    ASSERT_TRUE(write(QStringLiteral("probe-areas.js"), "window.probeAreas = " + QJsonDocument(centres).toJson(QJsonDocument::Compact) + ";"));
    ASSERT_TRUE(write(QStringLiteral("probe-map.js"), kMapProbe));
    // The areas must load before the probe that uses them. Both stay in files of their own because
    // the page is parsed as XML, where the probe's && would be an error inline.
    xhtml.insert(xhtml.lastIndexOf("</body>"), "<script src=\"probe-areas.js\"></script><script src=\"probe-map.js\"></script>");
    ASSERT_TRUE(write(QStringLiteral("main-window-tour.xhtml"), xhtml));
    const QString url = QUrl::fromLocalFile(page).toString();
    const mlrtest::FramedRun probed = mlrtest::ProbeFrames({{url, 390, 844}, {url, 1280, 900}});
    ASSERT_EQ(probed.posted.size(), 2) << probed.run.err.toStdString();
    for (const QByteArray& posted : probed.posted) {
        SCOPED_TRACE(posted.toStdString());
        const QJsonObject r = QJsonDocument::fromJson(posted).object();
        QStringList hits;
        for (const QJsonValue& v : r.value(QLatin1String("hits")).toArray())
            hits << v.toString();
        // Hits come in the order of the areas. A tap that meets no link gives the name of the
        // element found there, so a mismatch shows what was in the way.
        EXPECT_EQ(hits.join(QLatin1Char(' ')).toStdString(), targets.join(QLatin1Char(' ')).toStdString());
    }
    // Takes the first post as the phone's, so the results must come in the order the frames were
    // given. A width below the viewBox's proves that the taps were tested on a scaled picture.
    EXPECT_LT(QJsonDocument::fromJson(probed.posted.first()).object().value(QLatin1String("width")).toInt(), int(width))
        << "the phone narrows the picture";
}

TEST_F(EpubBuild, AFailedPackagingLeavesTheEarlierBookAsItWas)
{
    ASSERT_EQ(Build().exitCode, 0);
    QFile earlier(book);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    const QByteArray before = earlier.readAll();
    earlier.close();
    // Root reads any file, but no one opens a socket as a file: one dated after the run's
    // start counts as the run's own and fails the packing.
    const QString socket = folder + QStringLiteral("/OEBPS/s");
    // A socket can only be bound in a folder that exists, and a finished build leaves just the
    // book.
    QDir().mkpath(folder + QStringLiteral("/OEBPS"));
    // The socket's file stays after Python exits, since closing a socket doesn't unlink it. Its
    // name is short because a Unix socket's path may take only about a hundred bytes.
    const auto made = mlrtest::RunProgram(QStringLiteral("/usr/bin/python3"),
                                          {QStringLiteral("-c"),
                                           QStringLiteral("import socket, sys, os, time\ns = socket.socket(socket.AF_UNIX)\n"
                                                          "s.bind(sys.argv[1])\nt = time.time() + 3600\nos.utime(sys.argv[1], (t, t))"),
                                           socket});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // Only a build that keeps its work files makes the book in the output's folder.
    Sqlite(project, QStringLiteral("INSERT OR REPLACE INTO buildsmeta (key, value, idbuild, idproject) SELECT 'KeepTemporaryFiles', '-1', "
                                   "idbuilds, idproject FROM builds WHERE name = 'EPUB';"));
    const auto run = Build();
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("An error occurred while saving the file:")) << run.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/OEBPS/content.opf"))); // kept for inspection
    // Opening by path again reads whatever file now has the book's name, so a replaced book would
    // be noticed as well as an overwritten one.
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), before);
}

} // namespace
