// The HTML-based builds of the program's own templates through "mlr5 build", on the sample
// changed with sqlite3 the way an outside writer or an import could leave it, read back by
// readers no one here wrote: Python's html.parser and zipfile, sqlite3 on the Qt help file,
// chmlib's enum_chmLib, epubcheck and calibre.
#include "libs/core/TMlrCliOptionsSettings.h"
#include "libs/generation/MlrPageNames.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString RunTool(const QString& aProgram, const QStringList& anArgs, int aTimeoutMs = 60000)
{
    const auto r = mlrtest::RunProgram(aProgram, anArgs, {}, aTimeoutMs);
    EXPECT_EQ(r.exitCode, 0) << aProgram.toStdString() << ' ' << r.out.toStdString() << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

QString Sqlite(const QString& aFile, const QString& aSql) { return RunTool(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), aFile, aSql}); }

QString Python(const char* aScript, const QStringList& anArgs)
{
    return RunTool(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(aScript)} + anArgs, 120000);
}

// Every file below the folder, relative to it.
QSet<QString> FilesBelow(const QString& aFolder)
{
    QSet<QString> files;
    for (QDirIterator it(aFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();)
        files.insert(QDir(aFolder).relativeFilePath(it.next()));
    return files;
}

// The site read with html.parser: each local link or source that names no file of the
// site ("broken"), the pages' counts of <h1> and whether the topic page's <h1> is its
// caption (the <title> up to " - "), and the tables.
const char* kReadSite = R"PY(import os, re, sys, urllib.parse
from html.parser import HTMLParser
root = os.path.realpath(sys.argv[1])
class P(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.refs, self.h1, self.h2, self.tables, self.rows, self.topic, self.title, self.into = [], [], [], 0, 0, None, '', None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        for k in ('href', 'src'):
            if a.get(k) is not None and tag in ('a', 'link', 'script', 'img', 'area'): self.refs.append(a[k])
        if tag == 'body' and 'data-topic' in a: self.topic = a['data-topic']
        if tag in ('h1', 'h2', 'title'): self.into = tag
        if tag == 'h1': self.h1.append('')
        if tag == 'h2': self.h2.append('')
        if tag == 'table': self.tables += 1
        if tag == 'tr': self.rows += 1
    def handle_endtag(self, tag):
        if tag == self.into: self.into = None
    def handle_data(self, data):
        if self.into == 'h1': self.h1[-1] += data
        elif self.into == 'h2': self.h2[-1] += data
        elif self.into == 'title': self.title += data
broken = 0
for dirpath, _, names in os.walk(root):
    for name in sorted(names):
        path = os.path.join(dirpath, name)
        rel = os.path.relpath(path, root)
        refs = []
        if name.endswith('.html'):
            p = P(); p.feed(open(path, encoding='utf-8').read()); p.close()
            refs = p.refs
            if p.topic is not None:
                caption = p.title.rsplit(' - ', 1)[0]
                print('page', rel, len(p.h1), p.h1 == [caption], p.tables, p.rows, '|'.join(p.h2))
        elif name == 'toc.js' or name == 'search.js':
            refs = [r for r in re.findall(r"'([^'\\]*(?:\\.[^'\\]*)*)'", open(path, encoding='utf-8').read()) if r.endswith('.html')]
        for ref in refs:
            u = urllib.parse.urlsplit(ref)
            if u.scheme or u.netloc or not u.path: continue
            target = os.path.realpath(os.path.join(os.path.dirname(path), urllib.parse.unquote(u.path)))
            if not target.startswith(root + os.sep) or not os.path.isfile(target):
                broken += 1; print('broken', rel, ref)
print('broken', broken)
)PY";

// The project cleared down to its project topic and refilled by the outside stream writer:
// 300 topics, each a paragraph with CJK text, a sharp s, an emoji and the five characters
// HTML escapes, a heading and a 3x2 table, and 1 to 3 of 40 keywords. Prints the number of
// keyword links.
const char* kWriteProject = R"PY(import sqlite3, sys, uuid
sys.path.insert(0, sys.argv[2])
from stream_writer import Topic, Bold, add_topic
project = sys.argv[1]
db = sqlite3.connect(project)
(idproject,) = db.execute("SELECT idproject FROM projects").fetchone()
(root,) = db.execute("SELECT idtopics FROM topics WHERE idparent IS NULL OR idparent NOT IN (SELECT idtopics FROM topics)").fetchone()
for table in ('topics_keywords', 'topicscontent', 'topicsmeta', 'keywordsmeta'):
    db.execute('DELETE FROM ' + table)
db.execute('DELETE FROM topics WHERE idtopics <> ?', (root,))
(kroot,) = db.execute("SELECT idkeywords FROM keywords WHERE idparent IS NULL OR idparent NOT IN (SELECT idkeywords FROM keywords)").fetchone()
db.execute('DELETE FROM keywords WHERE idkeywords <> ?', (kroot,))
keywords = []
for k in range(40):
    keywords.append(uuid.uuid4().hex.upper())
    db.execute('INSERT INTO keywords (idkeywords, idparent, caption, idproject) VALUES (?, ?, ?, ?)',
               (keywords[-1], kroot, 'keyword %02d \u4e2d\u6587' % k, idproject))
db.commit()
db.close()
links = 0
for i in range(300):
    t = Topic()
    t.paragraph('Text %d: \u4e2d\u6587, \u00df, \U0001F600 and < > & " \' ' % i, Bold('bold'))
    t.heading(2, 'Section %d' % i)
    t.table([['a%d' % i, 'b \u4e2d\u6587'], ['c & d', '<e>'], ['"f"', "'g'"]])
    topic = add_topic(project, 'Topic %d \u4e2d\u6587 \u00df \U0001F600 <&>' % i, 'topic-%03d' % i, t.to_bytes())
    with sqlite3.connect(project) as db:
        for k in range(1 + i % 3):
            db.execute('INSERT INTO topics_keywords (idtopic, idkeyword, idproject) VALUES (?, ?, ?)',
                       (topic, keywords[(i + 7 * k) % 40], idproject))
            links += 1
print(links)
)PY";

// The pages of one output, each read with html.parser: "<name> <tables> <rows> <cells>
// <h1> <h2>" per page named topic-NNN, the texts of its <h1> and <h2> after "|".
const char* kReadPages = R"PY(import io, os, sqlite3, sys, zipfile, zlib
from html.parser import HTMLParser
kind, where = sys.argv[1], sys.argv[2]
pages = []
if kind == 'folder':
    for name in sorted(os.listdir(where)):
        if name.startswith('topic-'): pages.append((name, open(os.path.join(where, name), encoding='utf-8').read()))
elif kind == 'qch':
    db = sqlite3.connect(where)
    for name, data in db.execute('SELECT n.Name, d.Data FROM FileNameTable n JOIN FileDataTable d ON d.Id = n.FileId ORDER BY n.Name'):
        if name.startswith('topic-'): pages.append((name, zlib.decompress(data[4:]).decode('utf-8')))
else:
    z = zipfile.ZipFile(where)
    for name in sorted(z.namelist()):
        if os.path.basename(name).startswith('topic-'): pages.append((os.path.basename(name), z.read(name).decode('utf-8')))
class P(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.counts, self.texts, self.into = {'table': 0, 'tr': 0, 'td': 0, 'th': 0, 'h1': 0, 'h2': 0}, [], None
    def handle_starttag(self, tag, attrs):
        if tag in self.counts: self.counts[tag] += 1
        if tag in ('h1', 'h2'): self.into = tag; self.texts.append('')
    def handle_endtag(self, tag):
        if tag == self.into: self.into = None
    def handle_data(self, data):
        if self.into: self.texts[-1] += data
for name, text in pages:
    p = P(); p.feed(text); p.close()
    c = p.counts
    print(name.rsplit('.', 1)[0], c['table'], c['tr'], c['td'] + c['th'], c['h1'], c['h2'], '|' + '|'.join(t.strip() for t in p.texts))
)PY";

// The sample, its outputs in folders of their own, the program run with the tool paths set.
struct BuildWorld {
    QTemporaryDir keep, tmp, runtime;
    QString project = keep.filePath(QStringLiteral("sample.mlr"));
    QStringList env;

    QTemporaryDir config;
    QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");

    BuildWorld()
    {
        // Settings of the test's own, for this process and the program alike: tests running
        // side by side set other tools.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env = {QStringLiteral("TMPDIR=") + tmp.path(), QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path(), QStringLiteral("QT_QPA_PLATFORM="),
               QStringLiteral("HOME=") + keep.path(), QStringLiteral("XDG_CONFIG_HOME=") + config.path()};
        const auto made = mlrtest::MakeSample(project);
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    }
    ~BuildWorld()
    {
        if (savedConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig);
    }
    QString Output(const QString& aBuild, const QString& aFile)
    {
        const QString path = keep.filePath(QStringLiteral("out-") + aBuild) + QLatin1Char('/') + aFile;
        Sqlite(project, QStringLiteral("UPDATE builds SET output = '%1', template = '' WHERE name = '%2';").arg(path, aBuild));
        return path;
    }
    void SetVariable(const QString& aBuild, const QString& anId, const QString& aValue)
    {
        Sqlite(project, QStringLiteral("INSERT OR REPLACE INTO buildsmeta (key, value, idbuild, idproject) SELECT '%1', '%2', idbuilds, "
                                       "idproject FROM builds WHERE name = '%3';")
                            .arg(anId, aValue, aBuild));
    }
    mlrtest::ProcessResult Build(const QString& aBuild)
    {
        const auto settings = [](const QString& aChm, const QString& aQt) {
            TMlrCliOptionsSettings s(nullptr, nullptr);
            s.SetChmCompilerUserPath(aChm);
            s.SetQtCompilerUserPath(aQt);
            s.SaveToRegistry();
        };
        settings(QStandardPaths::findExecutable(QStringLiteral("chmcmd")),
                 QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/qhelpgenerator"));
        auto result = mlrtest::RunProgram(mlrtest::BinPath(QStringLiteral("mlr5")),
                                          {project, QStringLiteral("build"), QStringLiteral("-s"), QStringLiteral("-only=") + aBuild}, env,
                                          300000);
        settings(QString(), QString());
        return result;
    }
    void ExpectEpubCheckClean(const QString& aBook)
    {
        if (!QFileInfo::exists(mlrtest::EpubCheckJar()))
            return;
        const auto r = mlrtest::RunEpubCheck(aBook);
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("No errors or warnings detected.")) << r.out.toStdString() << r.err.toStdString();
    }
};

} // namespace

// Help ids an outside writer may leave, ids whose spelled-out names pass a file name's 255
// bytes, and topics named like the build's own files: every kind builds, writes inside its
// folder only, and links to the pages it wrote.
TEST(HtmlFamilyBuild, HostileHelpIdsAndNamesOfTheBuildsFilesInEveryKind)
{
    BuildWorld w;
    const QString cjk = QString(40, QChar(0x4E2D));
    const QString ascii = QString(300, QLatin1Char('a'));
    const struct {
        const char* from;
        QString to;
    } ids[] = {{"whats-new", "with space"},       {"about-this-guide", "x#y"},         {"installing-windows", "q\"uo'te"},
               {"installing-macos", "sub/dir"},   {"installing-linux", "../escape"},  {"activating-licence", "</script>x"},
               {"company-files", "Index"},        {"chart-of-accounts", "SEARCH"},    {"customers-and-vendors", "style"},
               {"tax-codes", cjk},                {"glossary", ascii}};
    for (const auto& id : ids)
        Sqlite(w.project, QStringLiteral("UPDATE topics SET helpid = '%1' WHERE helpid = '%2';")
                              .arg(QString(id.to).replace(QLatin1Char('\''), QStringLiteral("''")), QString::fromUtf8(id.from)));
    const QString cjkPage = SafePageName(cjk) + QStringLiteral(".html");
    const QString asciiPage = SafePageName(ascii) + QStringLiteral(".html");
    const QString web = w.Output(QStringLiteral("Web"), QStringLiteral("index.html"));
    const QString chm = w.Output(QStringLiteral("CHM"), QStringLiteral("guide.chm"));
    w.SetVariable(QStringLiteral("CHM"), QStringLiteral("KeepTemporaryFiles"), QStringLiteral("-1"));
    const QString qch = w.Output(QStringLiteral("QtHelp"), QStringLiteral("guide.qhc"));
    const QString epub = w.Output(QStringLiteral("EPUB"), QStringLiteral("guide.epub"));
    const QString mobi = w.Output(QStringLiteral("Kindle"), QStringLiteral("guide.mobi"));
    const QSet<QString> before = FilesBelow(w.keep.path());

    const bool calibre = !QStandardPaths::findExecutable(QStringLiteral("ebook-convert")).isEmpty();
    for (const char* build : {"Web", "CHM", "QtHelp", "EPUB", "Kindle"}) {
        if (QLatin1String(build) == QLatin1String("Kindle") && !calibre)
            continue;
        const auto run = w.Build(QString::fromUtf8(build));
        EXPECT_EQ(run.exitCode, 0) << build << run.out.toStdString() << run.err.toStdString();
    }
    // Nothing beside the output folders (the project's own files may change), no name past
    // 255 bytes.
    for (const QString& file : FilesBelow(w.keep.path()) - before) {
        EXPECT_TRUE(file.startsWith(QLatin1String("out-")) || file.startsWith(QLatin1String("sample.mlr"))) << file.toStdString();
        EXPECT_LE(QFileInfo(file).fileName().toUtf8().size(), 255) << file.toStdString();
    }

    const QString site = Python(kReadSite, {QFileInfo(web).absolutePath()});
    EXPECT_TRUE(site.endsWith(QLatin1String("broken 0"))) << site.toStdString();
    for (const char* page : {"with_20space.html", "x_23y.html", "q_22uo_27te.html", "sub_2Fdir.html", "_2E._2Fescape.html",
                             "_3C_2Fscript_3Ex.html", "Index-2.html", "SEARCH-2.html", "style-2.html"})
        EXPECT_TRUE(site.contains(QStringLiteral("page ") + QLatin1String(page) + QLatin1Char(' '))) << page;
    for (const QString& page : {cjkPage, asciiPage})
        EXPECT_TRUE(site.contains(QStringLiteral("page ") + page + QLatin1Char(' '))) << page.toStdString();
    EXPECT_TRUE(mlrtest::ReadFile(web).contains("<meta http-equiv=\"refresh\"")); // the start page stays the build's
    // Each topic's page has one <h1>, its caption; the text's own headings come below it.
    const QStringList pages = site.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^page ")));
    ASSERT_GT(pages.size(), 30);
    for (const QString& page : pages)
        EXPECT_TRUE(page.section(QLatin1Char(' '), 2, 3) == QLatin1String("1 True")) << page.toStdString();
    for (const char* page : {"page keyboard-shortcuts.html 1 True 1 5 Details|See also", "page welcome.html 1 True 0 0 Details|See also"})
        EXPECT_TRUE(pages.contains(QLatin1String(page))) << page << '\n' << site.toStdString();

    // The CHM's map names no blank, and chmlib lists the safe pages.
    const QByteArray hhp = mlrtest::ReadFile(QFileInfo(chm).absolutePath() + QStringLiteral("/project.hhp"));
    const qsizetype map = hhp.indexOf("[MAP]");
    ASSERT_GE(map, 0);
    for (const QByteArray& line : hhp.mid(map, hhp.indexOf("[ALIAS]") - map).split('\n'))
        if (line.startsWith("#define"))
            EXPECT_EQ(line.trimmed().split(' ').size(), 3) << line.toStdString();
    const QString listed = RunTool(QStringLiteral("enum_chmLib"), {chm});
    for (const QString& page :
         {QStringLiteral("with_20space.html"), QStringLiteral("_2E._2Fescape.html"), QStringLiteral("Index-2.html"), cjkPage, asciiPage})
        EXPECT_TRUE(listed.contains(QLatin1Char('/') + page)) << page.toStdString();

    const QString files = Sqlite(QFileInfo(qch).absolutePath() + QStringLiteral("/guide.qch"), QStringLiteral("SELECT Name FROM FileNameTable;"));
    for (const QString& page : {QStringLiteral("q_22uo_27te.html"), cjkPage, asciiPage})
        EXPECT_TRUE(files.contains(page)) << page.toStdString() << '\n' << files.toStdString();
    w.ExpectEpubCheckClean(epub);
    if (calibre)
        EXPECT_TRUE(QFileInfo(mobi).isFile());
}

// 300 topics written by the outside stream writer, built once into each kind and read back:
// every table is a table and every heading a heading, the CHM holds every page and writes
// what its code page lacks as references, the Qt help index every keyword link.
TEST(HtmlFamilyBuild, AnOutsideWrittenProjectKeepsItsTablesCharactersAndKeywords)
{
    BuildWorld w;
    const int links = Python(kWriteProject, {w.project, mlrtest::SourceDir() + QStringLiteral("/tests/support")}).toInt();
    ASSERT_GT(links, 300);
    const QString web = w.Output(QStringLiteral("Web"), QStringLiteral("index.html"));
    const QString chm = w.Output(QStringLiteral("CHM"), QStringLiteral("big.chm"));
    const QString qhc = w.Output(QStringLiteral("QtHelp"), QStringLiteral("big.qhc"));
    const QString epub = w.Output(QStringLiteral("EPUB"), QStringLiteral("big.epub"));
    for (const char* build : {"Web", "CHM", "QtHelp", "EPUB"}) {
        const auto run = w.Build(QString::fromUtf8(build));
        ASSERT_EQ(run.exitCode, 0) << build << run.out.toStdString() << run.err.toStdString();
    }
    QTemporaryDir extracted;
    RunTool(QStringLiteral("extract_chmLib"), {chm, extracted.path()});
    const struct {
        const char* kind;
        QString where;
    } outputs[] = {{"folder", QFileInfo(web).absolutePath()}, {"folder", extracted.path()},
                   {"qch", QFileInfo(qhc).absolutePath() + QStringLiteral("/big.qch")}, {"zip", epub}};
    for (const auto& output : outputs) {
        const QStringList pages = Python(kReadPages, {QString::fromUtf8(output.kind), output.where}).split(QLatin1Char('\n'));
        ASSERT_EQ(pages.size(), 300) << output.where.toStdString();
        int differing = 0;
        QString first;
        for (int i = 0; i < 300; ++i) {
            const QString caption = QStringLiteral("Topic %1 中文 ß \U0001F600 <&>").arg(i);
            const QString expected = QStringLiteral("topic-%1 1 3 6 1 1 |%2|Section %3").arg(i, 3, 10, QLatin1Char('0')).arg(caption).arg(i);
            if (pages[i] != expected && differing++ == 0)
                first = pages[i] + QStringLiteral(" instead of ") + expected;
        }
        EXPECT_EQ(differing, 0) << output.where.toStdString() << ": " << first.toStdString();
    }
    const QString listed = RunTool(QStringLiteral("enum_chmLib"), {chm});
    EXPECT_EQ(listed.count(QRegularExpression(QStringLiteral("/topic-\\d{3}\\.html$"), QRegularExpression::MultilineOption)), 300);
    // In the project's code page, with references for what it lacks.
    const QByteArray toc = mlrtest::ReadFile(extracted.filePath(QStringLiteral("toc.hhc")));
    const qsizetype seven = toc.indexOf("value=\"Topic 7 &#20013;&#25991; ");
    ASSERT_GE(seven, 0) << toc.left(2000).toStdString();
    EXPECT_TRUE(toc.mid(seven, 80).contains(" &#128512; &lt;&amp;&gt;\"")) << toc.mid(seven, 80).toStdString();
    EXPECT_FALSE(toc.contains('\x1a'));
    EXPECT_EQ(Sqlite(QFileInfo(qhc).absolutePath() + QStringLiteral("/big.qch"), QStringLiteral("SELECT count(*) FROM IndexTable;")).toInt(), links);
    w.ExpectEpubCheckClean(epub);
}

// A project none of whose topic contents can be read: the site is written, the run says
// how many topics it lacks, and the console ends with exit code 1.
TEST(HtmlFamilyBuild, UnreadableContentsEndTheBuildWithErrors)
{
    BuildWorld w;
    Sqlite(w.project, QStringLiteral("UPDATE topicscontent SET content = x'0102030405060708';"));
    const QString web = w.Output(QStringLiteral("Web"), QStringLiteral("index.html"));
    const auto run = w.Build(QStringLiteral("Web"));
    EXPECT_EQ(run.exitCode, 1);
    const QString out = QString::fromUtf8(run.out);
    const qsizetype named = out.count(QRegularExpression(QStringLiteral("The content of the topic \"[^\"]+\" couldn't be read")));
    EXPECT_GT(named, 20) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("The content of %1 topic(s) couldn't be read").arg(named))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Generation completed with errors: %1 (%2 topic(s) whose content couldn't be read)").arg(web).arg(named)))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("Generation successful"))) << out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(web));
}

// A topic linking to the sample's URL topic and to the topic after it (a navigation link to
// the next topic, which is that URL topic): in the web site, the CHM, the Qt help file and
// the EPUB both links lead to the URL itself, never to a page of the URL topic.
TEST(HtmlFamilyBuild, LinksToAUrlTopicLeadToItsAddress)
{
    BuildWorld w;
    const QString urlTopic = Sqlite(w.project, QStringLiteral("SELECT idtopics FROM topics WHERE helpid = 'contact-support' AND kind = 2;"));
    ASSERT_FALSE(urlTopic.isEmpty());
    const QString address = Sqlite(w.project, QStringLiteral("SELECT urllink FROM topics WHERE idtopics = '%1';").arg(urlTopic));
    ASSERT_TRUE(address.startsWith(QLatin1String("http"))) << address.toStdString();
    // Every build generates it; the new topic goes right before it.
    Sqlite(w.project, QStringLiteral("DELETE FROM topics_tags WHERE idtopic = '%1';").arg(urlTopic));
    const char* write = R"PY(import sqlite3, sys
sys.path.insert(0, sys.argv[2])
from stream_writer import Topic, Link, Run, add_topic
project, url_topic = sys.argv[1], sys.argv[3]
t = Topic()
t.paragraph('Ask ', Link('the support', topic=url_topic), ' or go ', Run('next', link='navigation,next,,', Jump=True), '.')
db = sqlite3.connect(project)
(parent, order) = db.execute('SELECT idparent, "order" FROM topics WHERE idtopics = ?', (url_topic,)).fetchone()
db.execute('UPDATE topics SET "order" = "order" + 1 WHERE idparent = ? AND "order" >= ?', (parent, order))
db.commit()
db.close()
new = add_topic(project, 'Before the support', 'topic-before-support', t.to_bytes(), parent)
db = sqlite3.connect(project)
db.execute('UPDATE topics SET "order" = ? WHERE idtopics = ?', (order, new))
db.commit()
)PY";
    Python(write, {w.project, mlrtest::SourceDir() + QStringLiteral("/tests/support"), urlTopic});
    const QString web = w.Output(QStringLiteral("Web"), QStringLiteral("index.html"));
    const QString chm = w.Output(QStringLiteral("CHM"), QStringLiteral("guide.chm"));
    const QString qhc = w.Output(QStringLiteral("QtHelp"), QStringLiteral("guide.qhc"));
    const QString epub = w.Output(QStringLiteral("EPUB"), QStringLiteral("guide.epub"));
    for (const char* build : {"Web", "CHM", "QtHelp", "EPUB"}) {
        const auto run = w.Build(QString::fromUtf8(build));
        ASSERT_EQ(run.exitCode, 0) << build << run.out.toStdString() << run.err.toStdString();
    }
    QTemporaryDir extracted;
    RunTool(QStringLiteral("extract_chmLib"), {chm, extracted.path()});
    // The hrefs of the links of the page whose name starts with "topic-before-support".
    const char* hrefs = R"PY(import os, sqlite3, sys, zipfile, zlib
from html.parser import HTMLParser
kind, where = sys.argv[1], sys.argv[2]
text = None
if kind == 'folder':
    for name in os.listdir(where):
        if name.startswith('topic-before-support'): text = open(os.path.join(where, name), encoding='utf-8').read()
elif kind == 'qch':
    db = sqlite3.connect(where)
    for name, data in db.execute('SELECT n.Name, d.Data FROM FileNameTable n JOIN FileDataTable d ON d.Id = n.FileId'):
        if name.startswith('topic-before-support'): text = zlib.decompress(data[4:]).decode('utf-8')
else:
    z = zipfile.ZipFile(where)
    for name in z.namelist():
        if os.path.basename(name).startswith('topic-before-support'): text = z.read(name).decode('utf-8')
class P(HTMLParser):
    def __init__(self):
        super().__init__()
        self.links, self.into = [], None
    def handle_starttag(self, tag, attrs):
        if tag == 'a' and dict(attrs).get('href'): self.into = dict(attrs)['href']; self.links.append([self.into, ''])
    def handle_endtag(self, tag):
        if tag == 'a': self.into = None
    def handle_data(self, data):
        if self.into: self.links[-1][1] += data
p = P(); p.feed(text); p.close()
for href, words in p.links:
    if words.strip() in ('the support', 'next'): print(words.strip(), href)
)PY";
    const struct {
        const char* kind;
        QString where;
    } outputs[] = {{"folder", QFileInfo(web).absolutePath()}, {"folder", extracted.path()},
                   {"qch", QFileInfo(qhc).absolutePath() + QStringLiteral("/guide.qch")}, {"zip", epub}};
    for (const auto& output : outputs)
        EXPECT_EQ(Python(hrefs, {QString::fromUtf8(output.kind), output.where}).toStdString(),
                  ("the support " + address + "\nnext " + address).toStdString())
            << output.where.toStdString();
    w.ExpectEpubCheckClean(epub);
}
