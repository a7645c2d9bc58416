// "mlr5 sample.mlr build -only=Web" through the program's own web template: the pages and
// scripts it writes, every local link checked by Python's html.parser, and the site opened
// from disk by headless Chromium (the tree, the headings and the search in the browser).
#include "libs/generation/search/TMlrJsSearchEngine.h"
#include "tests/libs/generation/search/SearchPage.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Runs one SQL text through the sqlite3 command-line tool and returns what it prints, trimmed. A
// failing statement is recorded as a test failure but does not stop the caller, which goes on with
// whatever was printed.
QString Sqlite(const QString& aProject, const QString& aSql)
{
    const auto r = mlrtest::RunProgram(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), aProject, aSql});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

// A file that cannot be opened reads as an empty array. A check that some text is absent therefore
// also passes for a missing file, so pair it with a check that the file exists or holds something.
QByteArray Read(const QString& aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every local href and src of every page names an existing file, and a "#name" an element
// with that id (or, as the topic export writes anchors, that name) in it.
const char* kLinks = R"PY(import glob, os, sys, urllib.parse
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__()
        self.links, self.ids = [], set()
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        for k in ('id', 'name'):
            if a.get(k): self.ids.add(a[k])
        for k in ('href', 'src'):
            if a.get(k): self.links.append(a[k])
root = sys.argv[1]
pages = {}
for f in glob.glob(os.path.join(root, '*.html')):
    p = P(); p.feed(open(f, encoding='utf-8').read()); pages[os.path.basename(f)] = p
bad, checked = [], 0
for name, p in pages.items():
    for link in p.links:
        u = urllib.parse.urlsplit(link)
        if u.scheme or link.startswith('//'): continue
        target = urllib.parse.unquote(u.path) or name
        checked += 1
        if not os.path.isfile(os.path.join(root, target)): bad.append('%s: %s' % (name, link)); continue
        if u.fragment and (target not in pages or u.fragment not in pages[target].ids): bad.append('%s: %s' % (name, link))
print('\n'.join(bad)); print('checked', checked)
)PY";

// Holds one sample project, the folder its site goes to and the environment of the program under
// test. Make() must come before Build(), since Build() opens the project that Make() writes. The
// temporary folders go when the object does, so whatever a test still needs has to be read or
// copied out before that.
struct Site {
    QTemporaryDir keep, tmp, runtime;
    QString project, folder;
    QStringList env;

    Site()
    {
        project = keep.filePath(QStringLiteral("sample.mlr"));
        // The program gets its own temporary and runtime folders, apart from those of the session
        // that runs the tests.
        env = {QStringLiteral("TMPDIR=") + tmp.path(), QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path(), QStringLiteral("QT_QPA_PLATFORM=")};
        folder = keep.filePath(QStringLiteral("out"));
    }
    bool Make()
    {
        const auto made = mlrtest::MakeSample(project);
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        // Points the build named Web at the temporary folder. Nothing here creates "out" itself;
        // the build has to do that.
        Sqlite(project, QStringLiteral("UPDATE builds SET output = '%1/site.html' WHERE name = 'Web';").arg(folder));
        return made.exitCode == 0;
    }
    mlrtest::ProcessResult Build()
    {
        return mlrtest::RunProgram(mlrtest::BinPath(QStringLiteral("mlr5")),
                                   {project, QStringLiteral("build"), QStringLiteral("-s"), QStringLiteral("-only=Web")}, env, 120000);
    }
    QString Path(const QString& aName) const { return folder + QLatin1Char('/') + aName; }
};

// Returns the text from aStart, which is included, up to the next anEnd, which is not: "x<b>y</b>"
// cut between "<b>" and "</b>" gives "<b>y". Without the start the result is null, and without the
// end it is the whole rest of the text.
QString Between(const QString& aText, const QString& aStart, const QString& anEnd)
{
    const qsizetype a = aText.indexOf(aStart);
    if (a < 0)
        return QString();
    const qsizetype b = aText.indexOf(anEnd, a);
    return aText.mid(a, b < 0 ? -1 : b - a);
}

TEST(WebBuild, TheSampleSiteItsLinksAndItsSearch)
{
    Site site;
    ASSERT_TRUE(site.Make());
    const auto run = site.Build();
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();

    for (const char* page : {"site.html", "welcome.html", "beta-cloud-sync.html", "legal-notices.html", "search.html", "keywords.html",
                             "toc.js", "search.js", "style.css", "js/help.js", "css/layout.css"})
        EXPECT_TRUE(QFileInfo::exists(site.Path(QLatin1String(page)))) << page;
    for (const char* page : {"installing-silent.html", "printing-this-guide.html"})
        EXPECT_FALSE(QFileInfo::exists(site.Path(QLatin1String(page)))) << page << ": the build's tags leave it out";
    EXPECT_FALSE(Read(site.Path(QStringLiteral("toc.js"))).contains("legal-notices")) << "hidden in the table of contents";
    // Kept until the end of the test, where the second build's file is compared with it byte for
    // byte.
    const QByteArray search = Read(site.Path(QStringLiteral("search.js")));
    // The entry for an outside address holds address and title percent-encoded, dots included: "."
    // stands as %2E and a space as %20.
    EXPECT_TRUE(search.contains("['https%3A//support%2Eharborledger%2Eexample/contact','Contact%20support%20online']"));
    EXPECT_FALSE(search.contains("installing-silent.html"));
    // The flag has to be the last statement, so that it is set after the data above it has run.
    EXPECT_TRUE(search.endsWith("window.bSearchDataLoaded=true;"));

    // The script exits with 0 even when it finds broken links, so the exit code tells no more than
    // that it ran. The verdict is in its output.
    const auto links = mlrtest::RunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kLinks), site.folder});
    ASSERT_EQ(links.exitCode, 0) << links.err.toStdString();
    const QString report = QString::fromUtf8(links.out).trimmed();
    // Broken links are printed before the count. With none, the joined list is an empty line that
    // trimmed() removes, and the report starts with "checked "; one bad link would put a line such
    // as "welcome.html: gone.html" first.
    EXPECT_TRUE(report.startsWith(QStringLiteral("checked "))) << report.toStdString();

    // The query goes in the page's address and the DOM is read after the scripts have run. Cutting
    // out the results block keeps the same title elsewhere on the page from passing the check.
    const QString results = Between(searchtest::Dom(site.Path(QStringLiteral("search.html")), QStringLiteral("q=reconciling")),
                                    QStringLiteral("<div id=\"results\">"), QStringLiteral("</div>"));
    EXPECT_TRUE(results.contains(QStringLiteral(">Reconciling a bank account</a>"))) << results.toStdString();
    const QString welcome = searchtest::Dom(site.Path(QStringLiteral("welcome.html")));
    EXPECT_TRUE(welcome.contains(QStringLiteral("<h1 dir=\"auto\">Welcome to Harbor Ledger</h1>")));
    // The start text leaves the tag open, so further attributes after the id do no harm.
    const QString tree = Between(welcome, QStringLiteral("<nav id=\"toc\""), QStringLiteral("</nav>"));
    EXPECT_TRUE(tree.contains(QStringLiteral(">Welcome to Harbor Ledger</a>"))) << tree.toStdString();
    EXPECT_FALSE(tree.contains(QStringLiteral("Legal notices")));

    const QString shot = site.keep.filePath(QStringLiteral("welcome.png"));
    const auto shotRun = mlrtest::RunProgram(QStringLiteral("chromium"), {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
        QStringLiteral("--disable-gpu"), QStringLiteral("--hide-scrollbars"), QStringLiteral("--window-size=1200,900"),
        QStringLiteral("--screenshot=") + shot, QUrl::fromLocalFile(site.Path(QStringLiteral("welcome.html"))).toString()}, {}, 60000);
    EXPECT_EQ(shotRun.exitCode, 0);
    EXPECT_FALSE(mlrtest::SaveArtifact(QImage(shot), QStringLiteral("web_welcome")).isEmpty());

    // The page's search over an index of known words (no project here: the pages are the
    // topic ids): ranked by summed counts, every word needed, an unknown word finds nothing;
    // the same from the compact index alone and from search.js alone (a site whose template
    // writes only that).
    TMlrJsSearchEngine engine;
    // "harbour" counts 3 in "first" and 1 in "second", "tide" is in both, "anchor" is in "second"
    // alone and "lighthouse" in "third" alone. The expected lists below follow from these words,
    // so change them together.
    engine.AddSearchData(QStringLiteral("harbour harbour harbour tide"), QStringLiteral("first"));
    engine.AddSearchData(QStringLiteral("harbour anchor tide"), QStringLiteral("second"));
    engine.AddSearchData(QStringLiteral("lighthouse"), QStringLiteral("third"));
    EXPECT_TRUE(QFileInfo::exists(site.Path(QStringLiteral("search-index.js"))));
    // Each round gets a folder of its own holding just one of the two index files, so the page
    // cannot fall back on the other. The search page and its script are copied from the site built
    // above.
    for (const bool compact : {true, false}) {
        const QString known = site.keep.filePath(compact ? QStringLiteral("known-compact") : QStringLiteral("known"));
        ASSERT_TRUE(QDir().mkpath(known + QStringLiteral("/js")));
        ASSERT_TRUE(QFile::copy(site.Path(QStringLiteral("search.html")), known + QStringLiteral("/search.html")));
        ASSERT_TRUE(QFile::copy(site.Path(QStringLiteral("js/help.js")), known + QStringLiteral("/js/help.js")));
        {
            // The enclosing block closes the file, which flushes it, before the browser reads it.
            QFile js(known + (compact ? QStringLiteral("/search-index.js") : QStringLiteral("/search.js")));
            ASSERT_TRUE(js.open(QIODevice::WriteOnly));
            js.write((compact ? engine.GetCompactJsData() : engine.GetJsData()).toUtf8());
        }
        // The listed pages are joined by spaces in ranked order. For "harbour+anchor" the plus is
        // a space: "harbour" matches both pages and "anchor" just the second, so second.html
        // remains. No page holds both "lighthouse" and "tide", so that list is empty.
        const struct {
            const char* query;
            const char* listed;
        } searches[] = {
            {"q=Harbour", "first.html second.html"}, // counts 3 and 1
            {"q=harbour+anchor", "second.html"},
            {"q=lighthouse%C2%A0tide", ""},           // the no-break space splits the query too
            {"q=silent", ""},
        };
        for (const auto& c : searches) {
            bool none = false;
            EXPECT_EQ(searchtest::Listed(known + QStringLiteral("/search.html"), QLatin1String(c.query), none).toStdString(),
                      std::string(c.listed)) << c.query << (compact ? " (compact index)" : " (search.js)");
            // The first character of an empty list is the terminating zero, so the "nothing found"
            // state is expected exactly where no page is listed.
            EXPECT_EQ(none, *c.listed == 0) << c.query;
        }
    }

    // A second build starts from an empty index: the same index again.
    const auto again = site.Build();
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_EQ(Read(site.Path(QStringLiteral("search.js"))), search);
}

// An old project may hold a help id with a quote: its page is named safely, and its entry
// leads there without breaking search.js.
TEST(WebBuild, AQuoteInAHelpIdKeepsTheIndexLoading)
{
    Site site;
    ASSERT_TRUE(site.Make());
    // The doubled quote is SQL's way to write one, so the stored id is: it's.
    Sqlite(site.project, QStringLiteral("UPDATE topics SET helpid = 'it''s' WHERE helpid = 'about-this-guide';"));
    const auto run = site.Build();
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    // The quote, character code 27 in hexadecimal, becomes "_27" in the page name, so no bare
    // quote ends the JavaScript string early.
    EXPECT_TRUE(Read(site.Path(QStringLiteral("search.js"))).contains("['it_27s.html',"));
    EXPECT_TRUE(QFileInfo::exists(site.Path(QStringLiteral("it_27s.html"))));
    // A syntax error in search.js would keep the index from loading, so a listed result in the
    // browser shows that the file parses as a whole.
    const QString results = Between(searchtest::Dom(site.Path(QStringLiteral("search.html")), QStringLiteral("q=guide")),
                                    QStringLiteral("<div id=\"results\">"), QStringLiteral("</div>"));
    EXPECT_TRUE(results.contains(QStringLiteral("<li>"))) << "the index loaded: " << results.toStdString();
    EXPECT_FALSE(results.contains(QStringLiteral("No topics found.")));
}

// What the sample holds for the online builds: a section only the web site keeps (IF html:
// in the site, not in the printed PDF) and a no-break space, U+00A0 in the EPUB
// page as an XML reader reads it (the page writes it as the reference "&#160;") and a
// boundary between two words of the search index.
TEST(WebBuild, TheSampleKeepsItsOnlineNoteAndItsNoBreakSpace)
{
    Site site;
    ASSERT_TRUE(site.Make());
    const QString pdf = site.keep.filePath(QStringLiteral("print/guide.pdf"));
    const QString epub = site.keep.filePath(QStringLiteral("book/guide.epub"));
    // Both outputs lie in subfolders that nothing here creates.
    Sqlite(site.project, QStringLiteral("UPDATE builds SET output = '%1' WHERE name = 'PDF';").arg(pdf));
    Sqlite(site.project, QStringLiteral("UPDATE builds SET output = '%1' WHERE name = 'EPUB';").arg(epub));
    for (const char* build : {"Web", "PDF", "EPUB"}) {
        // Site::Build() is fixed to the Web build, so the three builds are started here, one
        // process each, in the same environment.
        const auto run = mlrtest::RunProgram(mlrtest::BinPath(QStringLiteral("mlr5")),
                                             {site.project, QStringLiteral("build"), QStringLiteral("-s"), QStringLiteral("-only=") + QLatin1String(build)},
                                             site.env, 120000);
        ASSERT_EQ(run.exitCode, 0) << build << run.out.toStdString() << run.err.toStdString();
    }
    const QByteArray note = "This online edition is updated with every release.";
    EXPECT_TRUE(Read(site.Path(QStringLiteral("welcome.html"))).contains(note));
    const auto text = mlrtest::RunProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    // This comes before the check for absence: it shows that pdftotext did extract text, without
    // which the missing note would prove nothing.
    EXPECT_TRUE(text.out.contains("New to accounting software?")) << "the welcome topic is printed";
    EXPECT_FALSE(text.out.contains("online edition")) << "IF html ... END stays out of the PDF";

    // Parsing as XML turns the numeric reference into the character U+00A0, which is looked for
    // between the two words. The second value printed tells whether the raw page holds "&nbsp", an
    // entity that plain XML does not define. The doubled backslash leaves the escape for Python to
    // read.
    const auto page = mlrtest::RunProgram(QStringLiteral("/usr/bin/python3"),
                                          {QStringLiteral("-c"),
                                           QStringLiteral("import sys, zipfile, xml.etree.ElementTree as ET\n"
                                                          "t = zipfile.ZipFile(sys.argv[1]).read('OEBPS/welcome.xhtml').decode('utf-8')\n"
                                                          "text = ''.join(ET.fromstring(t).itertext())\n"
                                                          "print('nbsp' if 'fortnightly\\u00a0backups' in text else 'none', '&nbsp' in t)\n"),
                                           epub});
    ASSERT_EQ(page.exitCode, 0) << page.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(page.out).trimmed().toStdString(), "nbsp False");

    const QByteArray search = Read(site.Path(QStringLiteral("search.js")));
    EXPECT_TRUE(search.contains("'fortnightly',[[")) << "a word of its own";
    EXPECT_TRUE(search.contains("'backups',[["));
    EXPECT_FALSE(search.contains("fortnightly\xc2\xa0backups"));
}

} // namespace
