// Books that tools no one here wrote made, imported through the import window's run and read
// back by outside readers: one manual written once as Markdown, reStructuredText, halibut
// source and plain pages, turned into CHMs (chmcmd, halibut), a WinHelp file (halibut),
// EPUBs (pandoc, Sphinx, calibre), HTML, DOCX and RTF (pandoc) and DOC (LibreOffice). For
// every one: the topic tree (sqlite3), the words of the source's text against those of the
// imported topics (Python over the saved file: nothing doubled, nothing lost), every
// internal link of the source working in the project's Web build (Python's html.parser,
// anchors included) and the pictures as library items.
#include "HelpFixtures.h"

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

} // namespace
