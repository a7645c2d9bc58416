// The desktop's list of recent documents (recently-used.xbel): what is added, what is kept
// of other programs' entries, and files that are left alone, read back with Python's
// xml.etree as the desktop's own readers would.
#include "libs/core/MlrRecentDocuments.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Seeds a bookmark file in a temporary data folder, runs AddRecentDocuments on it with a fixed
// application, MIME type and time, and compares what a Python script reports about the result.
// SetUp points XDG_DATA_HOME at that folder first, because Write, Bytes and Read all go through
// RecentDocumentsFile(). Read gives the parsed view as JSON, while Bytes serves the checks that a
// parser would hide. An empty string from AddRecentDocuments means success here, a non-empty one a
// refusal.
const mlr::TMlrRecentDocumentsApplication kApp{QStringLiteral("Manulore"), QStringLiteral("mlr5 %u")};
const QString kMime = QStringLiteral("application/x-manulore-project");
// The half second makes the expected texts end in .500Z, so lost milliseconds would show. Being
// UTC, it prints the same in whatever time zone the tests run.
const QDateTime kNow = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 500), Qt::UTC);

// Each bookmark as Python sees it: href, times, title, and per metadata owner what it holds.
const char kReader[] = R"PY(
import sys, json, xml.etree.ElementTree as ET
B = '{http://www.freedesktop.org/standards/desktop-bookmarks}'
M = '{http://www.freedesktop.org/standards/shared-mime-info}'
out = []
for b in ET.parse(sys.argv[1]).getroot().findall('bookmark'):
    e = {k: b.get(k) for k in ('href', 'added', 'modified', 'visited')}
    e['title'] = b.findtext('title')
    e['others'] = []
    for md in b.findall('info/metadata'):
        if md.get('owner') != 'http://freedesktop.org':
            e['others'].append(md.get('owner') + ':' + ''.join(md.itertext()))
            continue
        mt = md.find(M + 'mime-type')
        e['mime'] = mt.get('type') if mt is not None else None
        e['apps'] = [{k: a.get(k) for k in ('name', 'exec', 'count', 'modified', 'timestamp')}
                     for a in md.findall(B + 'applications/' + B + 'application')]
        e['groups'] = [g.text for g in md.findall(B + 'groups/' + B + 'group')]
        e['private'] = md.find(B + 'private') is not None
    out.append(e)
print(json.dumps(out))
)PY";

class RecentDocuments : public ::testing::Test {
protected:
    // Builds the path and the address expected for it separately: the folder is percent-encoded
    // with its slashes kept, and the blank in "My Guide.mlr" is written out as %20. The project
    // file is never created, so the tests rely on a path being accepted without a file behind it.
    void SetUp() override
    {
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath("data")));
        m_project = m_dir.filePath("projects/My Guide.mlr");
        m_href = "file://" + QFile::encodeName(m_dir.path()).toPercentEncoding("/") + "/projects/My%20Guide.mlr";
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_oldData); }

    // Makes the data folder first, since opening a QFile doesn't create missing parents. WriteOnly
    // truncates, so a second call replaces the earlier content, and the file is closed on return,
    // before the code under test opens it. A failed ASSERT leaves only this helper, not the
    // calling test.
    void Write(const QByteArray& aBytes)
    {
        QDir().mkpath(m_dir.filePath("data"));
        QFile f(mlr::RecentDocumentsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aBytes);
    }
    QByteArray Bytes() const { return mlrtest::ReadFile(mlr::RecentDocumentsFile()); }
    QJsonArray Read() const
    {
        // With -c, the path after the script arrives as sys.argv[1]. A file Python can't parse
        // gives a non-zero exit code, reported here with its error output; the array is then
        // empty, so the caller's size checks fail too.
        const auto r = mlrtest::RunProgram("python3", {"-c", kReader, mlr::RecentDocumentsFile()});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out).array();
    }
    // The bookmark of a file, or an empty object.
    static QJsonObject Of(const QJsonArray& aList, const QString& aHref)
    {
        for (const auto& v : aList)
            if (v.toObject()["href"].toString() == aHref)
                return v.toObject();
        return {};
    }

    QTemporaryDir m_dir;
    QByteArray m_oldData;
    QString m_project, m_href;
};

// Holds one example each of what has to survive: an XML comment, a group, another program's entry
// with its count, the private mark and metadata of a different owner. The failure cases reuse it,
// cut in half or with its &apos; entities swapped.
const QByteArray kOtherPrograms =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
    "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <!-- kept as written -->\n"
    "  <bookmark href=\"file:///home/u/notes.txt\" added=\"2023-01-01T10:00:00Z\" modified=\"2023-01-01T10:00:00Z\" "
    "visited=\"2023-01-01T10:00:00Z\">\n"
    "    <title>Notes</title>\n"
    "    <info>\n"
    "      <metadata owner=\"http://freedesktop.org\">\n"
    "        <mime:mime-type type=\"text/plain\"/>\n"
    "        <bookmark:groups><bookmark:group>Editors</bookmark:group></bookmark:groups>\n"
    "        <bookmark:applications>\n"
    "          <bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" modified=\"2023-01-01T10:00:00Z\" count=\"3\"/>\n"
    "        </bookmark:applications>\n"
    "        <bookmark:private/>\n"
    "      </metadata>\n"
    "      <metadata owner=\"http://example.org/other\"><x:thing xmlns:x=\"urn:x\">kept</x:thing></metadata>\n"
    "    </info>\n"
    "  </bookmark>\n"
    "</xbel>\n";

} // namespace

// With no file, with other programs' bookmarks, with an empty file: one bookmark of ours,
// its MIME type and the program's entry, and everything else as it was.
TEST_F(RecentDocuments, AddsTheDocumentAndKeepsOtherProgramsEntries)
{
    const struct {
        const char* name;
        QByteArray existing; // "-": no file
        int bookmarks;
    } cases[] = {{"no file", "-", 1}, {"empty file", "", 1}, {"other programs' file", kOtherPrograms, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(mlr::RecentDocumentsFile());
        if (c.existing != "-")
            Write(c.existing);
        // Taken before the call, and only for this case: the script would fail on a missing or
        // empty file. In the other cases the object stays empty, which skips the comparison
        // further down.
        const QJsonObject before = c.existing == kOtherPrograms ? Of(Read(), "file:///home/u/notes.txt") : QJsonObject();
        ASSERT_EQ(mlr::AddRecentDocuments({m_project}, kMime, kApp, kNow), QString());
        const QJsonArray list = Read();
        ASSERT_EQ(list.size(), c.bookmarks) << Bytes().toStdString();
        const QJsonObject ours = Of(list, m_href);
        ASSERT_FALSE(ours.isEmpty()) << Bytes().toStdString();
        EXPECT_EQ(ours["added"].toString(), "2024-05-06T07:08:09.500Z");
        EXPECT_EQ(ours["modified"].toString(), "2024-05-06T07:08:09.500Z");
        EXPECT_EQ(ours["visited"].toString(), "2024-05-06T07:08:09.500Z");
        EXPECT_EQ(ours["mime"].toString(), kMime);
        const QJsonArray apps = ours["apps"].toArray();
        ASSERT_EQ(apps.size(), 1);
        EXPECT_EQ(apps[0].toObject()["name"].toString(), "Manulore");
        EXPECT_EQ(apps[0].toObject()["exec"].toString(), "'mlr5 %u'");
        EXPECT_EQ(apps[0].toObject()["count"].toString(), "1");
        EXPECT_EQ(apps[0].toObject()["modified"].toString(), "2024-05-06T07:08:09.500Z");
        if (!before.isEmpty()) {
            EXPECT_EQ(Of(list, "file:///home/u/notes.txt"), before);
            EXPECT_EQ(before["others"].toArray().size(), 1) << "the other owner's metadata was read";
            // ElementTree drops comments while parsing, so this can only be seen in the raw bytes.
            EXPECT_TRUE(Bytes().contains("<!-- kept as written -->"));
        }
    }
}

// A file already listed (by another program, its address escaped otherwise) keeps its one
// bookmark, its first time and the other program; ours counts on.
TEST_F(RecentDocuments, AListedDocumentIsRefreshedNotRepeated)
{
    // %2E is the escaped form of the dot, so both addresses name the same file though their texts
    // differ. Matching by plain text would add a second bookmark.
    const QString listedHref = QString(m_href).replace(".mlr", "%2Emlr");
    // Our application is already listed with a count of 2, an old command and a timestamp;
    // 1580608922 seconds is 2020-02-02T02:02:02Z, the same moment as the other times. After the
    // call the count is 2 + 1 = 3, the command is the one from kApp and modified takes the place
    // of timestamp, while sqlitebrowser keeps its 5.
    Write("<?xml version=\"1.0\"?>\n<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
          "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
          "  <bookmark href=\"" + listedHref.toUtf8() + "\" added=\"2020-02-02T02:02:02Z\" modified=\"2020-02-02T02:02:02Z\" "
          "visited=\"2020-02-02T02:02:02Z\">\n"
          "    <info>\n"
          "      <metadata owner=\"http://freedesktop.org\">\n"
          "        <mime:mime-type type=\"application/vnd.sqlite3\"/>\n"
          "        <bookmark:applications>\n"
          "          <bookmark:application name=\"sqlitebrowser\" exec=\"&apos;sqlitebrowser %f&apos;\" count=\"5\" "
          "modified=\"2020-02-02T02:02:02Z\"/>\n"
          "          <bookmark:application name=\"Manulore\" exec=\"&apos;old %u&apos;\" timestamp=\"1580608922\" count=\"2\"/>\n"
          "        </bookmark:applications>\n"
          "      </metadata>\n"
          "    </info>\n"
          "  </bookmark>\n"
          "</xbel>\n");
    ASSERT_EQ(mlr::AddRecentDocuments({m_project}, kMime, kApp, kNow), QString());
    const QJsonArray list = Read();
    ASSERT_EQ(list.size(), 1) << Bytes().toStdString();
    const QJsonObject b = list[0].toObject();
    EXPECT_EQ(b["href"].toString(), listedHref);
    EXPECT_EQ(b["added"].toString(), "2020-02-02T02:02:02Z");
    EXPECT_EQ(b["modified"].toString(), "2024-05-06T07:08:09.500Z");
    EXPECT_EQ(b["visited"].toString(), "2024-05-06T07:08:09.500Z");
    EXPECT_EQ(b["mime"].toString(), kMime);
    const QJsonArray apps = b["apps"].toArray();
    ASSERT_EQ(apps.size(), 2);
    EXPECT_EQ(apps[0].toObject()["name"].toString(), "sqlitebrowser");
    EXPECT_EQ(apps[0].toObject()["count"].toString(), "5");
    EXPECT_EQ(apps[1].toObject()["count"].toString(), "3");
    EXPECT_EQ(apps[1].toObject()["exec"].toString(), "'mlr5 %u'");
    EXPECT_EQ(apps[1].toObject()["modified"].toString(), "2024-05-06T07:08:09.500Z");
    EXPECT_TRUE(apps[1].toObject()["timestamp"].isNull()) << "the older form of the time goes";

    // A bookmark without our metadata, and one without any info, get it.
    Write("<xbel version=\"1.0\"><bookmark href=\"" + m_href.toUtf8() + "\" added=\"2020-02-02T02:02:02Z\"/>"
          "<bookmark href=\"file:///other\"><info><metadata owner=\"urn:o\"/></info></bookmark></xbel>");
    ASSERT_EQ(mlr::AddRecentDocuments({m_project, "/other"}, kMime, kApp, kNow), QString());
    const QJsonArray again = Read();
    ASSERT_EQ(again.size(), 2) << Bytes().toStdString();
    for (const auto& v : again) {
        SCOPED_TRACE(v.toObject()["href"].toString().toStdString());
        EXPECT_EQ(v.toObject()["mime"].toString(), kMime);
        EXPECT_EQ(v.toObject()["apps"].toArray().size(), 1);
    }
    // The later one of a call is the more recent.
    EXPECT_LT(Of(again, m_href)["modified"].toString(), Of(again, "file:///other")["modified"].toString());
    EXPECT_EQ(Of(again, "file:///other")["others"].toArray().size(), 1);
}

// Files that aren't bookmark lists as we can read them stay byte for byte; nothing is added.
TEST_F(RecentDocuments, AFileThatCantBeReadIsLeftAlone)
{
    // In order: a file cut off in the middle, one whose document type declares an entity,
    // well-formed XML with another root element, plain text, and a list with &nbsp;, which XML
    // doesn't know without a declaration. The second and third would parse, so being well-formed
    // isn't enough to be accepted.
    const QByteArray cases[] = {
        QByteArray(kOtherPrograms).left(kOtherPrograms.size() / 2),
        "<?xml version=\"1.0\"?>\n<!DOCTYPE xbel [<!ENTITY e \"x\">]>\n<xbel version=\"1.0\"/>\n",
        "<?xml version=\"1.0\"?>\n<html><body/></html>\n",
        "not xml at all",
        QByteArray(kOtherPrograms).replace("&apos;", "&nbsp;"),
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.left(60).toStdString());
        Write(bytes);
        EXPECT_FALSE(mlr::AddRecentDocuments({m_project}, kMime, kApp, kNow).isEmpty());
        EXPECT_EQ(Bytes(), bytes);
        // Hidden files are listed too, so a temporary file with a leading dot would also be
        // noticed.
        EXPECT_EQ(QDir(m_dir.filePath("data")).entryList(QDir::Files | QDir::Hidden), QStringList({"recently-used.xbel"}));
    }
}

// The new file replaces the old one whole: another file (inode) under the name, nothing
// left beside it.
TEST_F(RecentDocuments, TheFileIsReplacedNotRewrittenInPlace)
{
    Write(kOtherPrograms);
    struct stat before {}, after {};
    ASSERT_EQ(::stat(QFile::encodeName(mlr::RecentDocumentsFile()).constData(), &before), 0);
    ASSERT_EQ(mlr::AddRecentDocuments({m_project}, kMime, kApp, kNow), QString());
    ASSERT_EQ(::stat(QFile::encodeName(mlr::RecentDocumentsFile()).constData(), &after), 0);
    // While the old file exists its inode number can't be given to another, so a new file moved
    // over it has a different one; writing in place would keep the number.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(QDir(m_dir.filePath("data")).entryList(QDir::Files | QDir::Hidden), QStringList({"recently-used.xbel"}));
    // Relative paths are not documents: nothing to add, nothing written.
    const QByteArray now = Bytes();
    // The empty result shows that a skipped relative path doesn't count as a failure.
    EXPECT_EQ(mlr::AddRecentDocuments({"relative.mlr"}, kMime, kApp, kNow), QString());
    EXPECT_EQ(Bytes(), now);
}
