// Books that tools no one here wrote made, imported through the import window's run and read
// back by outside readers: one manual written once as Markdown, reStructuredText, halibut
// source and plain pages, turned into CHMs (chmcmd, halibut), a WinHelp file (halibut),
// EPUBs (pandoc, Sphinx, calibre), HTML, DOCX and RTF (pandoc) and DOC (LibreOffice). For
// every one: the topic tree (sqlite3), the words of the source's text against those of the
// imported topics (Python over the saved file: nothing doubled, nothing lost), every
// internal link of the source working in the project's Web build (Python's html.parser,
// anchors included) and the pictures as library items.
#include "HelpFixtures.h"

#include "libs/platform/richtext/RichStream.h"
#include "tests/support/TestPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

using namespace importtest;

namespace {

// The book's reader: "source KIND FILE" gives the words, internal link texts and pictures of
// the pages a reader of the file reads (a CHM's contents, an EPUB's spine, one HTML page);
// "site FOLDER" gives the texts of the site's links that reach their page and anchor, and
// the links that don't.
const char* kBookReader = R"PY(import json, os, re, sys, zipfile, subprocess, tempfile
from html.parser import HTMLParser
from urllib.parse import urlsplit, unquote

class Page(HTMLParser):
    def __init__(s):
        super().__init__(convert_charrefs=True)
        s.skip = 0; s.text = []; s.links = []; s.ids = set(); s.imgs = []; s.link = None
    def handle_starttag(s, tag, attrs):
        a = dict(attrs)
        for k in ('id', 'name'):
            if a.get(k): s.ids.add(a[k])
        if tag in ('script', 'style', 'head', 'title'): s.skip += 1
        elif tag == 'img' and a.get('src'): s.imgs.append(a['src'])
        elif tag == 'a' and a.get('href') is not None: s.link = [a['href'], '']; s.links.append(s.link)
    def handle_startendtag(s, tag, attrs):
        s.handle_starttag(tag, attrs)
        if tag in ('script', 'style', 'head', 'title'): s.skip -= 1
    def handle_endtag(s, tag):
        if tag in ('script', 'style', 'head', 'title'): s.skip = max(0, s.skip - 1)
        elif tag == 'a': s.link = None
    def handle_data(s, d):
        if s.skip == 0:
            s.text.append(d)
            if s.link is not None: s.link[1] += d

def read(path):
    p = Page(); p.feed(open(path, encoding='utf-8', errors='replace').read()); p.close(); return p

# A link's words, without the "Section" and "Chapter" and colons that one writer puts in its
# references and another in its contents ("Section 1.1: Soil", "1.1 Soil").
def norm(t): return ' '.join(w for w in t.replace(':', ' ').split() if w.lower() not in ('section', 'chapter'))

def local(href):
    u = urlsplit(href)
    return not u.scheme and not u.netloc and bool(u.path or u.fragment)

def target(page, href):
    u = urlsplit(href)
    return (os.path.normpath(os.path.join(os.path.dirname(page), unquote(u.path))) if u.path else page), unquote(u.fragment)

def book(pages, root):
    out = {'words': 0, 'links': [], 'pictures': set()}
    full = [os.path.normpath(os.path.join(root, p)) for p in pages]
    for f in full:
        pg = read(f)
        out['words'] += len(re.findall(r'\w+', ' '.join(pg.text)))
        out['pictures'].update(target(f, src)[0] for src in pg.imgs)
        out['links'] += [norm(t) for h, t in pg.links if local(h) and target(f, h)[0] in full and norm(t)]
    out['pictures'] = len(out['pictures']); out['links'].sort()
    return out

def source(kind, path, work):
    if kind == 'html':
        return book([os.path.basename(path)], os.path.dirname(path))
    if kind == 'epub':
        zipfile.ZipFile(path).extractall(work)
        opf = re.search(r'full-path="([^"]+)"', open(os.path.join(work, 'META-INF/container.xml')).read()).group(1)
        o = open(os.path.join(work, opf), encoding='utf-8').read()
        items = {}
        for m in re.finditer(r'<item\b[^>]*>', o):
            i, h = re.search(r'\bid="([^"]+)"', m.group(0)), re.search(r'\bhref="([^"]+)"', m.group(0))
            if i and h: items[i.group(1)] = unquote(h.group(1))
        spine = [items[m.group(1)] for m in re.finditer(r'<itemref\b[^>]*?idref="([^"]+)"', o)]
        return book(spine, os.path.join(work, os.path.dirname(opf)))
    subprocess.run(['extract_chmLib', path, work], check=True, stdout=subprocess.DEVNULL)
    hhc = [f for f in os.listdir(work) if f.lower().endswith('.hhc')][0]
    pages = []
    for m in re.finditer(r'name="Local"\s+value="([^"#]+)', open(os.path.join(work, hhc), errors='replace').read(), re.I):
        if m.group(1) not in pages: pages.append(m.group(1))
    return book(pages, work)

def site(folder):
    ok, broken, seen = [], [], {}
    for d, _, files in os.walk(folder):
        for f in sorted(files):
            if not f.endswith('.html'): continue
            page = os.path.join(d, f)
            for h, t in read(page).links:
                if not local(h): continue
                file, anchor = target(page, h)
                if file not in seen: seen[file] = read(file) if os.path.isfile(file) else None
                if seen[file] is None or (anchor and anchor not in seen[file].ids): broken.append(f + ' -> ' + h)
                elif norm(t): ok.append(norm(t))
    return {'links': sorted(ok), 'broken': broken}

if sys.argv[1] == 'source':
    with tempfile.TemporaryDirectory() as w: print(json.dumps(source(sys.argv[2], sys.argv[3], w)))
else:
    print(json.dumps(site(sys.argv[2])))
)PY";

QJsonObject ReadBook(const QStringList& anArgs)
{
    return QJsonDocument::fromJson(Python(QString::fromUtf8(kBookReader), anArgs).toUtf8()).object();
}

QStringList Strings(const QJsonValue& aValue)
{
    QStringList out;
    for (const QJsonValue& v : aValue.toArray())
        out << v.toString();
    return out;
}

// Runs a tool in a folder; its failure stops the test with its output.
void RunIn(const QString& aFolder, const QString& aProgram, const QStringList& anArgs)
{
    QProcess p;
    p.setWorkingDirectory(aFolder);
    p.start(aProgram, anArgs);
    const auto r = mlrtest::Finish(p, 300000);
    if (r.exitCode != 0)
        throw std::runtime_error((aProgram + QStringLiteral(" failed: ")).toStdString() + r.out.toStdString() + r.err.toStdString());
}

// The manual: two chapters of two sections, each a few paragraphs, cross-references between
// them and one picture in the first chapter.
struct Section {
    const char* id;
    const char* title;
    const char* see; // the section the last paragraph refers to
};
const Section kChapters[2][3] = {{{"planting", "Planting", "watering"}, {"soil", "Soil", "pruning"}, {"watering", "Watering", "planting"}},
                                 {{"care", "Care", "soil"}, {"pruning", "Pruning", "soil"}, {"pests", "Pests", "care"}}};

QString Prose(const char* anId)
{
    QString out;
    for (int p = 0; p < 3; ++p) {
        for (int s = 0; s < 3; ++s)
            out += QStringLiteral("The %1 notes, part %2 line %3, tell the gardener what to do next in every season. ")
                       .arg(QString::fromLatin1(anId))
                       .arg(p + 1)
                       .arg(s + 1);
        out += QStringLiteral("\n\n");
    }
    return out;
}

// The id of the chapter that holds a section.
const char* ChapterOf(const char* anId)
{
    for (const auto& chapter : kChapters)
        for (const Section& sec : chapter)
            if (qstrcmp(sec.id, anId) == 0)
                return chapter[0].id;
    return "";
}

// The fixtures, made once for the whole table: the file each row imports.
std::map<QString, QString>& Made()
{
    static std::map<QString, QString> made;
    return made;
}

class CrossTool : public HelpImportWorld {
protected:
    static void SetUpTestSuite()
    {
        HelpImportWorld::SetUpTestSuite();
        static QTemporaryDir keep;
        const QString root = keep.path();
        const QByteArray png = Png();
        // Markdown for pandoc (EPUB, HTML, DOCX, RTF, and LibreOffice's DOC of the DOCX).
        {
            QString md = QStringLiteral("---\ntitle: Garden Manual\n---\n\n");
            for (const auto& chapter : kChapters)
                for (int s = 0; s < 3; ++s) {
                    const Section& sec = chapter[s];
                    md += QStringLiteral("%1 %2 {#%3}\n\n").arg(s == 0 ? QStringLiteral("#") : QStringLiteral("##"), sec.title, sec.id);
                    md += Prose(sec.id) + QStringLiteral("See [the %1 notes](#%1) for more.\n\n").arg(sec.see);
                    if (QLatin1String(sec.id) == QLatin1String("planting"))
                        md += QStringLiteral("![A seed tray](tray.png)\n\n");
                }
            const QString folder = root + QStringLiteral("/pandoc");
            WriteFile(folder + QStringLiteral("/book.md"), md.toUtf8());
            WriteFile(folder + QStringLiteral("/tray.png"), png);
            for (const QString& out : {QStringLiteral("book.epub"), QStringLiteral("book.html"), QStringLiteral("book.docx"),
                                      QStringLiteral("book.rtf")})
                RunIn(folder, QStringLiteral("pandoc"), {QStringLiteral("-s"), QStringLiteral("book.md"), QStringLiteral("-o"), out});
            for (const QString& out : {QStringLiteral("epub"), QStringLiteral("html"), QStringLiteral("docx"), QStringLiteral("rtf")})
                Made()[QStringLiteral("pandoc ") + out] = folder + QStringLiteral("/book.") + out;
            // calibre's EPUB of pandoc's page, and LibreOffice's Word 97 file of pandoc's DOCX.
            RunIn(folder, QStringLiteral("ebook-convert"),
                  {QStringLiteral("book.html"), QStringLiteral("calibre.epub"), QStringLiteral("--no-default-epub-cover"),
                   QStringLiteral("--level1-toc=//h:h1"), QStringLiteral("--level2-toc=//h:h2")});
            Made()[QStringLiteral("calibre epub")] = folder + QStringLiteral("/calibre.epub");
            mlrtest::RunOffice({QStringLiteral("--convert-to"), QStringLiteral("doc"), QStringLiteral("--outdir"),
                                folder + QStringLiteral("/office"), folder + QStringLiteral("/book.docx")});
            Made()[QStringLiteral("libreoffice doc")] = folder + QStringLiteral("/office/book.doc");
        }
        // reStructuredText for Sphinx, with a label before every section.
        {
            const QString folder = root + QStringLiteral("/sphinx");
            WriteFile(folder + QStringLiteral("/conf.py"), "project = 'Garden Manual'\nauthor = 'Here'\n");
            WriteFile(folder + QStringLiteral("/tray.png"), png);
            QString index = QStringLiteral("Garden Manual\n=============\n\n.. toctree::\n\n");
            for (const auto& chapter : kChapters) {
                QString rst;
                for (int s = 0; s < 3; ++s) {
                    const Section& sec = chapter[s];
                    const QString title = QString::fromLatin1(sec.title);
                    rst += QStringLiteral(".. _%1:\n\n%2\n%3\n\n").arg(sec.id, title, QString(title.size(), QLatin1Char(s == 0 ? '=' : '-')));
                    rst += Prose(sec.id) + QStringLiteral("See :ref:`the %1 notes <%1>` for more.\n\n").arg(sec.see);
                    if (QLatin1String(sec.id) == QLatin1String("planting"))
                        rst += QStringLiteral(".. image:: tray.png\n   :alt: A seed tray\n\n");
                }
                WriteFile(folder + QLatin1Char('/') + chapter[0].id + QStringLiteral(".rst"), rst.toUtf8());
                index += QStringLiteral("   %1\n").arg(chapter[0].id);
            }
            WriteFile(folder + QStringLiteral("/index.rst"), index.toUtf8());
            RunIn(folder, QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-m"), QStringLiteral("sphinx"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("epub"),
                   QStringLiteral("."), QStringLiteral("out")});
            Made()[QStringLiteral("sphinx epub")] = folder + QStringLiteral("/out/GardenManual.epub");
        }
        // halibut source for its CHM and WinHelp file.
        {
            const QString folder = root + QStringLiteral("/halibut");
            QString but = QStringLiteral("\\title Garden Manual\n\n");
            for (const auto& chapter : kChapters)
                for (int s = 0; s < 3; ++s) {
                    const Section& sec = chapter[s];
                    but += QStringLiteral("\\%1{%2} %3\n\n").arg(s == 0 ? QLatin1Char('C') : QLatin1Char('H')).arg(sec.id, sec.title);
                    but += Prose(sec.id) + QStringLiteral("See \\k{%1} for more.\n\n").arg(sec.see);
                }
            WriteFile(folder + QStringLiteral("/manual.but"), but.toUtf8());
            RunIn(folder, QStringLiteral("halibut"),
                  {QStringLiteral("--chm=manual.chm"), QStringLiteral("--winhelp=manual.hlp"), QStringLiteral("manual.but")});
            Made()[QStringLiteral("halibut chm")] = folder + QStringLiteral("/manual.chm");
            Made()[QStringLiteral("halibut hlp")] = folder + QStringLiteral("/manual.hlp");
        }
        // Plain pages for chmcmd: one page per chapter, whose contents entries point at its
        // sections' anchors, written as Sphinx (a span before the heading) and halibut
        // (adjacent names) write them.
        {
            Files files;
            QStringList toc;
            for (const auto& chapter : kChapters) {
                QString body;
                const QString page = QString::fromLatin1(chapter[0].id) + QStringLiteral(".htm");
                for (int s = 0; s < 3; ++s) {
                    const Section& sec = chapter[s];
                    toc << QStringLiteral("%1%2|%3%4").arg(s ? QStringLiteral("\t") : QString(), sec.title, page,
                                                         s ? QStringLiteral("#") + sec.id : QString());
                    body += s == 1 ? QStringLiteral("<span id=\"%1\"></span><h2>%2</h2>").arg(sec.id, sec.title)
                                   : QStringLiteral("<h%1><a name=\"%2\"></a><a name=\"%2-2\"></a>%3</h%1>")
                                         .arg(s ? 2 : 1)
                                         .arg(sec.id, sec.title);
                    for (const QString& para : Prose(sec.id).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts))
                        body += QStringLiteral("<p>%1</p>").arg(para);
                    body += QStringLiteral("<p>See <a href=\"%1.htm#%2%3\">the %2 notes</a> for more.</p>")
                                .arg(QString::fromLatin1(ChapterOf(sec.see)), sec.see, s == 2 ? QStringLiteral("-2") : QString());
                    if (QLatin1String(sec.id) == QLatin1String("planting"))
                        body += QStringLiteral("<p><img src=\"pictures/tray.png\" alt=\"A seed tray\"></p>");
                }
                files[page] = Page(body);
            }
            files[QStringLiteral("toc.hhc")] = Sitemap(toc);
            files[QStringLiteral("pictures/tray.png")] = png;
            Made()[QStringLiteral("chmcmd chm")] = CompileChm(root + QStringLiteral("/chmcmd"), files);
        }
    }

    // Builds the saved project's Web build into a folder of its own; that folder.
    QString WebBuild(const QString& aName)
    {
        Sql(QStringLiteral("UPDATE builds SET name = 'Web' WHERE kind = 'html';"));
        const QString site = dir.filePath(aName + QStringLiteral("-site"));
        const QStringList env{QStringLiteral("TMPDIR=") + dir.path(), QStringLiteral("QT_QPA_PLATFORM="),
                              QStringLiteral("HOME=") + dir.path(), QStringLiteral("XDG_CONFIG_HOME=") + dir.filePath(QStringLiteral("config"))};
        const auto r = mlrtest::RunProgram(mlrtest::BinPath(QStringLiteral("mlr5")),
                                           {project, QStringLiteral("build"), QStringLiteral("-s"), QStringLiteral("-only=Web"),
                                            QStringLiteral("-output=Web:") + site + QStringLiteral("/index.html")},
                                           env, 300000);
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        return site;
    }
    // The words of the saved topics' contents, with the captions of topics whose heading
    // the import keeps as caption only (a split at headings, WinHelp titles).
    int ImportedWords(bool withCaptions) const
    {
        const QString perTopic = Contents(
            QStringLiteral("    words = lambda t: len(__import__('re').findall(r'\\w+', t))\n"
                           "    print(words(' '.join(i.get('text', '') for i in items)) + (words(caption) if %1 else 0))\n")
                .arg(withCaptions ? QStringLiteral("True") : QStringLiteral("False")));
        int sum = 0;
        for (const QString& line : perTopic.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            sum += line.toInt();
        return sum;
    }
};

#define kBook "Planting\n.Soil\n.Watering\nCare\n.Pruning\n.Pests"

struct Row {
    const char* file;        // the key of the made fixture
    const char* sourceKind;  // how the reader reads the source: chm, epub or html
    const char* sourceOf;    // the fixture whose pages are the source's text ("" = the file)
    bool split;              // a document split at outline levels 1 and 2
    bool captionsAreHeadings; // the import keeps headings as captions only
    bool distinctLinks;       // each link text once: the source's pages repeat some
    int pictures;
    const char* tree;
};

TEST_F(CrossTool, BooksOfOutsideToolsImportWholeWithTheirLinksAndPictures)
{
    const Row rows[] = {
        {"chmcmd chm", "chm", "", false, false, false, 1, kBook},
        {"halibut chm", "chm", "", false, false, false, 0, "Garden Manual\n" kBook},
        // WinHelp topics go under the project topic side by side, titled by halibut. Its CHM's
        // contents page links to the sections too, its WinHelp contents only to the chapters.
        {"halibut hlp", "chm", "halibut chm", false, true, true, 0,
         "Contents\nChapter 1: Planting\nSection 1.1: Soil\nSection 1.2: Watering\nChapter 2: Care\nSection 2.1: Pruning\n"
         "Section 2.2: Pests"},
        {"pandoc epub", "epub", "", false, false, false, 1, "Garden Manual\n" kBook},
        // Sphinx's contents list each page again under itself; its index page isn't listed.
        {"sphinx epub", "epub", "", false, false, false, 1,
         "Garden Manual\nPlanting\n.Planting\n.Soil\n.Watering\nCare\n.Care\n.Pruning\n.Pests\n.Index"},
        {"calibre epub", "epub", "", false, false, false, 1, "Garden Manual\n" kBook},
        // The title above the first heading goes, as text above the first heading of a split does.
        {"pandoc html", "html", "", true, true, false, 1, kBook},
        {"pandoc docx", "html", "pandoc html", true, true, false, 1, kBook},
        {"pandoc rtf", "html", "pandoc html", true, true, false, 1, kBook},
        {"libreoffice doc", "html", "pandoc html", true, true, false, 1, kBook},
    };
    for (const Row& row : rows) {
        const QString name = QString::fromLatin1(row.file);
        SCOPED_TRACE(row.file);
        const QString file = Made().at(name);
        const QString sourceFile = *row.sourceOf ? Made().at(QString::fromLatin1(row.sourceOf)) : file;
        const QJsonObject source = ReadBook({QStringLiteral("source"), QString::fromLatin1(row.sourceKind), sourceFile});

        Renew();
        NewProject();
        TMlrImportOptions options;
        options.Split = row.split;
        options.SplitLevels = Levels(smOutlineLevel, {1, 2});
        const bool ok = TMlrImportRun().Run({file}, options);
        Save();
        ASSERT_TRUE(ok) << Messages().join('\n').toStdString();
        EXPECT_EQ(Tree().toStdString(), row.tree);

        const int words = source.value(QStringLiteral("words")).toInt(), imported = ImportedWords(row.captionsAreHeadings);
        EXPECT_NEAR(imported, words, words * 0.02) << "source " << words << " words, imported " << imported;
        EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM libraryitems WHERE kind = 1;")).toInt(), row.pictures);
        EXPECT_EQ(Sql(QStringLiteral("SELECT caption FROM libraryitems WHERE kind = 1 AND caption LIKE 'NewItem%';")), QString())
            << "a picture is named from its file name, alternative text or caption";

        const QJsonObject site = ReadBook({QStringLiteral("site"), WebBuild(name.section(QLatin1Char(' '), 0, 0) + name.section(QLatin1Char(' '), 1))});
        EXPECT_EQ(Strings(site.value(QStringLiteral("broken"))).join('\n').toStdString(), "");
        QStringList working = Strings(site.value(QStringLiteral("links")));
        QStringList missing, links = Strings(source.value(QStringLiteral("links")));
        if (row.distinctLinks)
            links.removeDuplicates();
        for (const QString& link : links)
            if (!working.removeOne(link))
                missing << link;
        EXPECT_EQ(missing.join('\n').toStdString(), "") << "the source's links without a working link in the site";
    }
}

// Tables of every shape, written by outside tools from one page: pandoc's HTML of it,
// LibreOffice's HTML of pandoc's DOCX, and that DOCX itself (read through LibreOffice's
// RTF). Each stored topic reads back (an empty row spanning the table, as Sphinx writes
// between groups, used to leave the whole topic unreadable) and its Web page holds the
// tables with the text of every cell.
const char* const kTableShapes =
    "<html><head><title>Tables</title></head><body><h1>Tables</h1>"
    "<p>Separated</p><table><tr><td>sepa</td><td>sepb</td><td>sepc</td></tr><tr><td colspan=\"3\"></td></tr>"
    "<tr><td>sepd</td><td>sepe</td><td>sepf</td></tr></table>"
    "<p>Headed</p><table><thead><tr><th rowspan=\"2\">headh</th><th colspan=\"2\">headg</th></tr><tr><th>headx</th><th>heady</th></tr>"
    "</thead><tbody><tr><td>heada</td><td>headb</td><td>headc</td></tr></tbody></table>"
    "<p>Short</p><table><tr><td>shorta</td><td>shortb</td><td>shortc</td></tr><tr><td>shortd</td></tr></table>"
    "<p>Middle</p><table><tr><td>mida</td><td colspan=\"2\">midb</td><td>midc</td></tr>"
    "<tr><td>midd</td><td>mide</td><td>midf</td><td>midg</td></tr></table>"
    "<p>Nested</p><table><tr><td>nesta<table><tr><td colspan=\"2\"></td></tr><tr><td>nestx</td><td>nesty</td></tr></table></td>"
    "<td>nestb</td></tr></table><p>End</p></body></html>";

// "cells" the words inside table cells of the site's pages, "tables" how many tables.
const char* kSiteTables = R"PY(import json, os, sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(s):
        super().__init__(convert_charrefs=True); s.cells = 0; s.tables = 0; s.words = []
    def handle_starttag(s, tag, attrs):
        if tag == 'table': s.tables += 1
        if tag in ('td', 'th'): s.cells += 1
    def handle_endtag(s, tag):
        if tag in ('td', 'th'): s.cells -= 1
    def handle_data(s, d):
        if s.cells > 0: s.words += d.split()
out = {'tables': 0, 'words': []}
for d, _, files in os.walk(sys.argv[1]):
    for f in files:
        if f.endswith('.html'):
            p = P(); p.feed(open(os.path.join(d, f), encoding='utf-8').read())
            out['tables'] += p.tables; out['words'] += p.words
print(json.dumps(out))
)PY";

TEST_F(CrossTool, TablesOfOutsideToolsReadBackAndTheirWebPagesHoldThem)
{
    const QString folder = dir.filePath(QStringLiteral("tables"));
    WriteFile(folder + QStringLiteral("/shapes.html"), kTableShapes);
    RunIn(folder, QStringLiteral("pandoc"), {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("html"), QStringLiteral("shapes.html"),
                                             QStringLiteral("-o"), QStringLiteral("pandoc.html")});
    RunIn(folder, QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("html"), QStringLiteral("shapes.html"), QStringLiteral("-o"),
                                             QStringLiteral("pandoc.docx")});
    ASSERT_EQ(mlrtest::RunOffice({QStringLiteral("--convert-to"), QStringLiteral("html"), QStringLiteral("--outdir"),
                                  folder + QStringLiteral("/office"), folder + QStringLiteral("/pandoc.docx")})
                  .exitCode,
              0);
    const QStringList cellWords{QStringLiteral("sepa"),  QStringLiteral("sepf"),   QStringLiteral("headh"), QStringLiteral("headg"),
                                QStringLiteral("heady"), QStringLiteral("headc"),  QStringLiteral("shortd"), QStringLiteral("midb"),
                                QStringLiteral("midg"),  QStringLiteral("nestx"), QStringLiteral("nesty"), QStringLiteral("nestb")};
    int row = 0;
    for (const QString& file : {QStringLiteral("pandoc.html"), QStringLiteral("office/pandoc.html"), QStringLiteral("pandoc.docx")}) {
        SCOPED_TRACE(file.toStdString());
        ++row;
        Renew();
        NewProject();
        const bool ok = TMlrImportRun().Run({folder + QLatin1Char('/') + file}, {});
        Save();
        ASSERT_TRUE(ok) << Messages().join('\n').toStdString();
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
        const auto r = mlrtest::RunProgram(QStringLiteral("/usr/bin/python3"),
                                           {QStringLiteral("-c"),
                                            QStringLiteral("import sqlite3, sys\n"
                                                           "for c, b in sqlite3.connect(sys.argv[1]).execute("
                                                           "'SELECT t.caption, c.content FROM topics t JOIN topicscontent c ON c.idtopics = t.idtopics'):\n"
                                                           "    print(c + '\\t' + b.hex())\n"),
                                            project});
        int topics = 0;
        for (const QString& line : QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            ++topics;
            EXPECT_TRUE(mlr::richtext::StreamReadable(QByteArray::fromHex(line.section(QLatin1Char('\t'), 1).toLatin1())))
                << line.section(QLatin1Char('\t'), 0, 0).toStdString();
        }
        EXPECT_GE(topics, 1);
        const QJsonObject site =
            QJsonDocument::fromJson(Python(QString::fromUtf8(kSiteTables), {WebBuild(QStringLiteral("tables%1").arg(row))}).toUtf8())
                .object();
        EXPECT_GE(site.value(QStringLiteral("tables")).toInt(), 5);
        const QStringList words = Strings(site.value(QStringLiteral("words")));
        for (const QString& word : cellWords)
            EXPECT_TRUE(words.contains(word)) << word.toStdString() << " in " << words.join(' ').toStdString();
    }
}

// Links of schemes a reader shouldn't follow from a help page, written in the ways a
// browser still follows them (any case, a tab inside, blanks before), in a page imported
// as a document, as one of a folder's files and inside a CHM chmcmd compiled: the Web build
// has none of them (html.parser over every page), keeps the texts, the web and mail links,
// and turns the link to the other imported page into a working one.
const char* const kHostileLinks =
    "<p><a href=\"javascript:alert(1)\">js one</a> <a href=\"JaVaScRiPt:alert(2)\">js two</a> "
    "<a href=\"  java&#9;script:alert(3)\">js three</a> <a href=\"vbscript:msgbox(4)\">vb four</a> "
    "<a href=\"data:text/html,&lt;script&gt;alert(5)&lt;/script&gt;\">data five</a> "
    "<a href=\"file:///etc/passwd\">file six</a> <a href=\"https://example.org/\">web seven</a> "
    "<a href=\"mailto:someone@example.org\">mail eight</a> <a href=\"other.html\">other nine</a></p>";

// "bad" the links of the site's pages whose scheme a browser runs or reads from the disk,
// "hrefs" every link, "text" the words of the pages.
const char* kSiteLinks = R"PY(import json, os, re, sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(s): super().__init__(convert_charrefs=True); s.hrefs = []; s.words = []
    def handle_starttag(s, tag, attrs):
        for k, v in attrs:
            if k in ('href', 'src', 'action', 'formaction') and v is not None: s.hrefs.append(v)
    def handle_data(s, d): s.words += d.split()
out = {'bad': [], 'hrefs': [], 'text': []}
for d, _, files in os.walk(sys.argv[1]):
    for f in files:
        if f.endswith('.html'):
            p = P(); p.feed(open(os.path.join(d, f), encoding='utf-8').read())
            out['hrefs'] += p.hrefs; out['text'] += p.words
            for h in p.hrefs:
                m = re.match(r'([a-z][a-z0-9+.-]+):', re.sub(r'[\t\n\r]', '', h).strip(' \x00-\x1f').lower())
                if m and m.group(1) in ('javascript', 'vbscript', 'data', 'file'): out['bad'].append(f + ': ' + h)
print(json.dumps(out))
)PY";

TEST_F(CrossTool, LinksOfForeignSchemesDropAsDocumentFolderAndChm)
{
    const QString folder = dir.filePath(QStringLiteral("hostile"));
    const QString page = WriteFile(folder + QStringLiteral("/page.html"), Page(QString::fromLatin1(kHostileLinks)));
    const QString other = WriteFile(folder + QStringLiteral("/other.html"), Page(QStringLiteral("<p>The other page</p>")));
    const QString chm = CompileChm(folder + QStringLiteral("/chm"), {{QStringLiteral("page.html"), Page(QString::fromLatin1(kHostileLinks))},
                                                                    {QStringLiteral("other.html"), Page(QStringLiteral("<p>The other page</p>"))},
                                                                    {QStringLiteral("toc.hhc"), Sitemap({QStringLiteral("Page|page.html"),
                                                                                                         QStringLiteral("Other|other.html")})}});
    const struct {
        const char* name;
        QStringList files;
        bool linksOther;
    } rows[] = {{"document", {page}, false}, {"folder", {page, other}, true}, {"chm", {chm}, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Renew();
        NewProject();
        const bool ok = TMlrImportRun().Run(row.files, {});
        Save();
        ASSERT_TRUE(ok) << Messages().join('\n').toStdString();
        const QJsonObject site =
            QJsonDocument::fromJson(Python(QString::fromUtf8(kSiteLinks), {WebBuild(QStringLiteral("hostile-") + row.name)}).toUtf8()).object();
        EXPECT_EQ(Strings(site.value(QStringLiteral("bad"))).join('\n').toStdString(), "");
        const QStringList hrefs = Strings(site.value(QStringLiteral("hrefs"))), text = Strings(site.value(QStringLiteral("text")));
        EXPECT_TRUE(hrefs.contains(QStringLiteral("https://example.org/"))) << hrefs.join(' ').toStdString();
        EXPECT_TRUE(hrefs.contains(QStringLiteral("mailto:someone@example.org"))) << hrefs.join(' ').toStdString();
        for (const char* word : {"one", "two", "three", "four", "five", "six", "nine"})
            EXPECT_TRUE(text.contains(QLatin1String(word))) << word;
        EXPECT_EQ(Strings(ReadBook({QStringLiteral("site"), dir.filePath(QStringLiteral("hostile-") + row.name + QStringLiteral("-site"))})
                              .value(QStringLiteral("broken")))
                      .join('\n')
                      .toStdString(),
                  row.linksOther ? "" : "pagehtml.html -> other.html")
            << "the link to the other page works when that page was imported too";
    }
}

// A folder of pages pandoc wrote, linking to each other's pages and headings: imported
// together (the folder page's run) every link works in the Web build, anchors included, and
// each topic is captioned by its page's title.
TEST_F(CrossTool, AFolderOfPagesKeepsItsLinksBetweenThePages)
{
    const QString folder = dir.filePath(QStringLiteral("folder"));
    const char* const pages[][2] = {
        {"intro", "# Getting started {#start}\n\nRead [the usage](usage.html) first, then [its options](usage.html#options).\n\n"
                  "## Installing\n\nSee [the end](#start) and [the reference](sub/reference.html#limits).\n"},
        {"usage", "# Usage\n\nBack to [the start](intro.html#start).\n\n## Options {#options}\n\nMore in [the reference](sub/reference.html).\n"},
        {"sub/reference", "# Reference\n\nUp to [the usage options](../usage.html#options).\n\n## Limits {#limits}\n\nNone.\n"},
    };
    QStringList files;
    for (const auto& page : pages) {
        const QString md = folder + QLatin1Char('/') + QLatin1String(page[0]) + QStringLiteral(".md");
        WriteFile(md, page[1]);
        files << folder + QLatin1Char('/') + QLatin1String(page[0]) + QStringLiteral(".html");
        RunIn(QFileInfo(md).absolutePath(), QStringLiteral("pandoc"),
              {QStringLiteral("-s"), QStringLiteral("--metadata"), QStringLiteral("title=") + QFileInfo(md).baseName() + QStringLiteral(" page"),
               QFileInfo(md).fileName(), QStringLiteral("-o"), QFileInfo(files.back()).fileName()});
    }
    NewProject();
    const bool ok = TMlrImportRun().Run(files, {});
    Save();
    ASSERT_TRUE(ok) << Messages().join('\n').toStdString();
    EXPECT_EQ(Tree().toStdString(), "intro page\nusage page\nreference page");
    const QJsonObject site = ReadBook({QStringLiteral("site"), WebBuild(QStringLiteral("folder"))});
    EXPECT_EQ(Strings(site.value(QStringLiteral("broken"))).join('\n').toStdString(), "");
    QStringList working = Strings(site.value(QStringLiteral("links")));
    for (const char* text : {"the usage", "its options", "the end", "the reference", "the start", "the reference", "the usage options"})
        EXPECT_TRUE(working.removeOne(QLatin1String(text))) << text << " among " << working.join('|').toStdString();
}

// LibreOffice's DOCX linking to a sibling document by a relative link (which its RTF, the
// import's way into a Word file, writes as the sibling's file: address): with the sibling in
// the run the link is a topic link, without it the relative link; never the author's path.
TEST_F(CrossTool, AWordDocumentsLinkToASiblingStaysRelativeOrBecomesATopicLink)
{
    const QString folder = dir.filePath(QStringLiteral("word"));
    WriteFile(folder + QStringLiteral("/first.html"),
              "<html><body><p>First text, see <a href=\"second.docx\">the second document</a>.</p></body></html>");
    WriteFile(folder + QStringLiteral("/second.html"), "<html><body><p>Second text.</p></body></html>");
    for (const char* name : {"first", "second"})
        ASSERT_EQ(mlrtest::RunOffice({QStringLiteral("--convert-to"), QStringLiteral("docx:MS Word 2007 XML"), QStringLiteral("--outdir"),
                                      folder, folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".html")})
                      .exitCode,
                  0);
    const QString first = folder + QStringLiteral("/first.docx"), second = folder + QStringLiteral("/second.docx");
    ASSERT_TRUE(Python(QStringLiteral("import sys, zipfile\n"
                                      "print('second.docx' in zipfile.ZipFile(sys.argv[1]).read('word/_rels/document.xml.rels').decode())\n"),
                       {first})
                    .contains(QStringLiteral("True")))
        << "LibreOffice wrote the link relative";
    const struct {
        QStringList files;
        const char* firstTags;
    } rows[] = {{{first}, "urltopic,second.docx,"}, {{first, second}, "topiclink,%1,,"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.files.size());
        Renew();
        NewProject();
        const bool ok = TMlrImportRun().Run(row.files, {});
        Save();
        ASSERT_TRUE(ok) << Messages().join('\n').toStdString();
        const QString tags = Tags();
        EXPECT_FALSE(tags.contains(QStringLiteral("file:"), Qt::CaseInsensitive)) << tags.toStdString();
        EXPECT_TRUE(tags.contains(QStringLiteral("first.docx=") + QString::fromLatin1(row.firstTags).arg(IdOf(QStringLiteral("second.docx")))))
            << tags.toStdString();
    }
}

} // namespace
