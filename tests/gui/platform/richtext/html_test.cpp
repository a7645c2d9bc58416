// HTML and CSS export, HTML import and plain text, checked with Python's html.parser,
// headless Chromium and xmllint where they can judge.
#include "HtmlFixture.h"

#include "libs/platform/richtext/RichHtmlReader.h"
#include "libs/platform/richtext/RichStream.h"
#include "libs/platform/richtext/RichText.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QUrl>
#include <gtest/gtest.h>

using namespace mlr::richtext;
using namespace mlr::richtext::test;

namespace {

// The full path picks the system's interpreter whatever PATH holds. Chromium and xmllint are
// looked up and their checks skipped when they are absent; Python has no such way out, so the
// tests that call Python() need it at this path.
const QString kPython = QStringLiteral("/usr/bin/python3");

// Creates the missing parent folders first, so a test can name a file such as "root/sub/in
// side.png" in a fresh temporary folder. The function returns void because ASSERT_TRUE needs that;
// a failed open leaves this function, not the test calling it. The file is closed when f goes out
// of scope, so its bytes are on disk before another program is started on it.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Runs a Python script on a file; its standard output.
QByteArray Python(const QTemporaryDir& dir, const char* script, const QString& input)
{
    // Each call writes the script under this same name, so a second call with the same folder
    // replaces the first one's script. An input file must therefore not be called script.py.
    const QString path = dir.filePath(QStringLiteral("script.py"));
    WriteFile(path, script);
    const auto r = mlrtest::RunProgram(kPython, {path, input});
    // An EXPECT, not an ASSERT: the output is still returned, and the caller's own checks then
    // fail on it with the script's error text already reported here.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out;
}

// Start tags with their attributes, and each table's rows as the colspans of their cells.
const char* const kStructureScript = R"(import sys, json, html.parser
class P(html.parser.HTMLParser):
    def __init__(s):
        super().__init__(); s.tags = []; s.tables = []; s.stack = []
    def handle_starttag(s, tag, attrs):
        a = dict(attrs); s.tags.append([tag, a])
        if tag == 'table': s.stack.append([]); 
        elif tag == 'tr' and s.stack: s.stack[-1].append([])
        elif tag in ('td', 'th') and s.stack: s.stack[-1][-1].append(int(a.get('colspan', '1')))
    def handle_endtag(s, tag):
        if tag == 'table' and s.stack: s.tables.append(s.stack.pop())
p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())
print(json.dumps({'tags': p.tags, 'tables': p.tables}))
)";

// One line per piece (pieces separated by NUL): "ok" when its tags balance, else what broke.
const char* const kBalanceScript = R"(import sys, html.parser
VOID = {'br', 'img', 'hr', 'meta', 'link', 'input', 'col', 'area', 'base', 'wbr', 'source'}
class P(html.parser.HTMLParser):
    def __init__(s):
        super().__init__(); s.stack = []; s.bad = None
    def handle_starttag(s, tag, attrs):
        if tag not in VOID: s.stack.append(tag)
    def handle_startendtag(s, tag, attrs): pass
    def handle_endtag(s, tag):
        if tag in VOID: return
        if not s.stack or s.stack[-1] != tag: s.bad = s.bad or ('unexpected </%s>' % tag)
        else: s.stack.pop()
for piece in open(sys.argv[1], encoding='utf-8').read().split('\0'):
    p = P(); p.feed(piece); p.close()
    print(p.bad or (('open ' + ','.join(p.stack)) if p.stack else 'ok'))
)";

// Writes the standard fixture and exports it with one HtmlWriter, whose results are kept as
// strings after the writer is gone. The fixture stays a member because tests take style numbers
// from it, such as bold or hidden, to build the class names they look for.
struct Exported {
    HtmlFixture fixture;
    QString html, css;
    explicit Exported(HtmlWriteOptions options = {}, const RichHooks& hooks = {})
    {
        fixture.Write();
        HtmlWriter writer(fixture.doc, fixture.style, hooks, options);
        html = writer.Html();
        css = writer.Css();
    }
};

// Looks through the script's [tag, {attributes}] pairs for one match, such as ["ol", {"start":
// "3"}] for "ol", "start", "3". The values are compared whole and after html.parser has lowercased
// names and decoded entities. An attribute the tag doesn't have reads as an empty string, so
// asking for an empty value would also match tags without the attribute.
bool HasTag(const QJsonArray& tags, const QString& tag, const QString& attribute, const QString& value)
{
    for (const QJsonValue& t : tags) {
        const QJsonArray pair = t.toArray();
        if (pair[0].toString() == tag && pair[1].toObject().value(attribute).toString() == value)
            return true;
    }
    return false;
}

} // namespace

// The page goes to a file, through the structure script and back as JSON, so the checks see tags
// as an HTML parser does and not as the writer spelled them. Should the script print no JSON, the
// tag list is empty and the positive checks below fail.
TEST(HtmlExport, PythonReadsTheFixturePage)
{
    QTemporaryDir dir;
    const Exported e;
    const QString page = dir.filePath(QStringLiteral("page.html"));
    WriteFile(page, HtmlPage(e.html, e.css).toUtf8());
    const QJsonObject result = QJsonDocument::fromJson(Python(dir, kStructureScript, page)).object();
    const QJsonArray tags = result.value(QStringLiteral("tags")).toArray();
    struct Case {
        const char *tag, *attribute, *value;
    };
    // Each row needs one matching start tag somewhere on the page; neither their order nor their
    // number is checked. The style row compares the complete attribute, so one more property in
    // it, or another order, breaks the match.
    const Case cases[] = {
        {"ol", "start", "3"},        // the numbered list's first level starts at 3
        {"ol", "start", "7"},        // and a paragraph restarts it at 7
        {"ol", "type", "i"},         // its second level counts in roman numbers
        {"img", "alt", "A red box"}, // the picture
        {"a", "name", "intro"},      // the checkpoint
        {"a", "href", "https://example.org/"},
        {"a", "href", "topic://42"}, // the hypertext picture's link
        {"td", "colspan", "2"},
        {"p", "style", "page-break-before: always; clear: both;"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(HasTag(tags, c.tag, c.attribute, c.value)) << c.tag << " " << c.attribute << "=" << c.value;
    // No id on an HTML checkpoint; the hidden run is left out.
    EXPECT_FALSE(HasTag(tags, QStringLiteral("a"), QStringLiteral("id"), QStringLiteral("intro")));
    // These two look at the raw HTML, not at the parsed tags: the script collects no text, and the
    // second one checks the escapes themselves, which a parser would have turned back into & and
    // <.
    EXPECT_FALSE(e.html.contains(QLatin1String("secret")));
    EXPECT_TRUE(e.html.contains(QLatin1String("The end &amp; more &lt;tags&gt;")));
    // The tables: the fixture's 2 x 2 with a nested 1 x 2, then the 2 x 2 with a colspan.
    const QJsonArray tables = result.value(QStringLiteral("tables")).toArray();
    // One inner array per row with the colspan of each cell: a single cell across two columns,
    // then two plain cells. The script adds a table when its end tag comes, so a nested table
    // stands before the one around it; contains() makes that order irrelevant here.
    const QJsonArray colspan = QJsonArray{QJsonArray{2}, QJsonArray{1, 1}};
    EXPECT_TRUE(tables.contains(colspan)) << QJsonDocument(tables).toJson().toStdString();
    EXPECT_TRUE(tables.contains(QJsonArray{QJsonArray{1, 1}})); // the nested one
}

// Judges the style sheet by its effect: a browser lays the page out, and the computed styles of
// four known pieces of text are compared. A wrong class name or selector shows up here even when
// the HTML and the CSS each look right alone.
TEST(HtmlExport, ChromiumComputesTheStyles)
{
    // Looked up in PATH, and the test is skipped when there is none, so a machine without the
    // browser still passes the suite.
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    QTemporaryDir dir;
    const Exported e;
    // The page writes what Chromium computed into itself; --dump-dom prints it.
    const QString script = QStringLiteral(R"(<pre id="computed"></pre><script>
function find(tag, text) {
  return [...document.querySelectorAll(tag)].find(e => e.textContent.trim() === text);
}
const s = e => e ? getComputedStyle(e) : {};
document.getElementById('computed').textContent = JSON.stringify({
  bold: s(find('span', 'Title')).fontWeight,
  boxed: s(find('p', 'Boxed')).borderTop,
  centered: s(find('p', 'Centered')).textAlign,
  italic: s(find('span', 'italic')).fontStyle,
});
</script>)");
    const QString page = dir.filePath(QStringLiteral("page.html"));
    // The script follows the exported HTML, so the elements it searches for are already parsed
    // when it runs. It takes the first element whose trimmed text is exactly the one asked for;
    // when none is found the property is left out of the JSON, reads as an empty string below and
    // fails its check.
    WriteFile(page, HtmlPage(e.html + script, e.css).toUtf8());
    // The profile folder lies in the temporary folder, which keeps the run apart from the user's
    // own profile and from a browser already running on it. --no-sandbox lets Chromium start as
    // root, as tests in containers often run.
    const auto r = mlrtest::RunProgram(chromium,
                                       {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                        "--user-data-dir=" + dir.filePath(QStringLiteral("profile")), "--dump-dom",
                                        QUrl::fromLocalFile(page).toString()},
                                       {}, 120000);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The lazy (.*?) stops at the first end tag. The dot doesn't match line breaks without an
    // option, which is enough here because JSON.stringify without an indent writes one line.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("<pre id=\"computed\">(.*?)</pre>")).match(QString::fromUtf8(r.out));
    ASSERT_TRUE(m.hasMatch()) << r.out.toStdString();
    QString json = m.captured(1);
    // The ampersand is replaced last, so nothing is decoded twice: "&amp;quot;" becomes "&quot;"
    // and stays that way, while the other order would turn it into a bare quote and break the
    // JSON.
    json.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&amp;"), QLatin1String("&"));
    const QJsonObject computed = QJsonDocument::fromJson(json.toUtf8()).object();
    // A computed font weight is a number, so bold reads as 700 whatever word the style sheet used.
    // The computed border goes on with its colour after the style, hence startsWith in the next
    // check.
    EXPECT_EQ(computed.value(QStringLiteral("bold")).toString(), QStringLiteral("700")) << json.toStdString();
    EXPECT_TRUE(computed.value(QStringLiteral("boxed")).toString().startsWith(QLatin1String("1px solid"))) << json.toStdString();
    EXPECT_EQ(computed.value(QStringLiteral("centered")).toString(), QStringLiteral("center"));
    EXPECT_EQ(computed.value(QStringLiteral("italic")).toString(), QStringLiteral("italic"));
}

// XHTML is read by an XML parser, which takes nothing half-written: each element has to be closed
// and an entity has to be known. The string checks run first and name the usual offenders; xmllint
// then judges the whole page.
TEST(HtmlExport, XhtmlIsWellFormed)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    QTemporaryDir dir;
    const Exported e({.xhtml = true});
    // An XHTML anchor carries its name twice, as name and as id. The HTML form has no id, which
    // the test of the fixture page checks for the same checkpoint.
    EXPECT_TRUE(e.html.contains(QLatin1String("<a name=\"intro\" id=\"intro\"></a>")));
    EXPECT_FALSE(e.html.contains(QLatin1String("<br>")));
    // XML itself knows five entities only (amp, lt, gt, quot and apos). &nbsp; comes from the HTML
    // definitions, so a parser that doesn't load them rejects the page; the character has to be
    // written in another form.
    EXPECT_FALSE(e.html.contains(QLatin1String("&nbsp;")));
    const QString page = dir.filePath(QStringLiteral("page.xhtml"));
    WriteFile(page, HtmlPage(e.html, e.css, true).toUtf8());
    // --nonet keeps xmllint from fetching a document type from the network, and --noout stops it
    // from printing the parsed page, so what it writes is its complaints.
    const auto r = mlrtest::RunProgram(xmllint, {"--noout", "--nonet", page});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // xmllint can print a warning and still exit with 0, so silence is asked for as well as the
    // exit code.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
}

// Compares two sheets of the same fixture: the normal one, where text style 0 is written as the
// body rule, and one with textStyle0AsDefault, where style 0 is written neither as a rule nor as a
// class.
TEST(HtmlExport, StyleSheet)
{
    const Exported normal;
    // Text style 0's rule comes first, so the sheet's first size is its size.
    const QRegularExpressionMatch first = QRegularExpression(QStringLiteral("font-size: (\\d+)pt;")).match(normal.css);
    ASSERT_TRUE(first.hasMatch());
    // Sizes are kept in half points and written in points: 20 half points give "10pt". The pattern
    // takes whole points only, so a size with a fraction in style 0 would be passed over and the
    // first match would belong to another rule.
    EXPECT_EQ(first.captured(1).toInt(), normal.fixture.style.Text(0).sizeHalfPoints / 2);
    EXPECT_TRUE(normal.css.startsWith(QLatin1String("body {")));
    // Used styles only: one rule per used text style, paragraph style 0 as "p".
    const QString boldRule = QStringLiteral(".mlrts%1 {").arg(normal.fixture.bold);
    EXPECT_TRUE(normal.css.contains(boldRule));
    // The line break in front ties the match to the start of a rule; "p {" alone would also be
    // found at the end of a longer selector.
    EXPECT_TRUE(normal.css.contains(QLatin1String("\np {")));
    EXPECT_TRUE(normal.css.contains(QStringLiteral(".mlrps%1 {").arg(normal.fixture.boxed)));
    EXPECT_TRUE(normal.css.contains(QLatin1String("color: #336699;")));
    EXPECT_TRUE(normal.css.contains(QLatin1String("border: 1px solid #000000;")));
    // The hidden run's text is left out of the HTML, yet its style counts as used: the sheet holds
    // its rule, and holds it once.
    EXPECT_EQ(normal.css.count(QStringLiteral(".mlrts%1 {").arg(normal.fixture.hidden)), 1);

    // With style 0 as the default there is nothing to write for it: no body rule, and no mlrts0
    // class in the sheet or on a run. The other styles keep their rules, as the bold one shows.
    const Exported plain({.textStyle0AsDefault = true});
    EXPECT_FALSE(plain.css.contains(QLatin1String("body")));
    EXPECT_FALSE(plain.css.contains(QLatin1String("mlrts0")));
    EXPECT_FALSE(plain.html.contains(QLatin1String("mlrts0")));
    EXPECT_TRUE(plain.css.contains(boldRule));
}

// Headings and a table as an outside writer gives them in a stream: paragraphs of an
// outline level are <h1> to <h6> with their class and anchor; the table keeps its header
// row, spans, cell properties and the table inside one of its cells.
struct Outlined {
    RichStyle style;
    QTextDocument doc;
    // Builds the stream by hand from CBOR maps and loads it, so the test depends on the stream
    // format and not on the item functions. The document gets paragraph styles 0 to 2, a heading,
    // a plain paragraph, a table and a second heading.
    Outlined()
    {
        // Makes one text item. With a paragraph style number the item gets a "para" entry and so
        // opens a paragraph of that style; a number below 0 leaves the entry out.
        const auto run = [](const char* text, int para = -1) {
            QCborMap m{{"kind", "text"}, {"text", text}};
            if (para >= 0)
                m.insert(QStringLiteral("para"), QCborMap{{"style", para}});
            return m;
        };
        QCborMap heading = run("Details", 1);
        heading.insert(QStringLiteral("checkpoint"), QCborMap{{"name", "details"}});
        // The nested table has one row of two cells and goes into the outer table's last cell,
        // after the run "Help". Cells are arrays of items, which is how a cell can hold a run and
        // a table together.
        const QCborMap inner{{"kind", "table"}, {"rows", 1}, {"columns", 2},
                             {"cells", QCborArray{QCborArray{run("in1", 0)}, QCborArray{run("in2", 0)}}}};
        // Cells and cellProps run row by row, so cell (row, column) has index row * 2 + column.
        // The span {1, 0, 1, 2} starts at row 1, column 0 and covers one row and two columns; the
        // cell it covers, index 1 * 2 + 1 = 3, is null in both arrays. A negative bestWidth is a
        // percentage, a positive one pixels: -80 is written as 80%, 120 as 120px.
        const QCborMap table{
            {"kind", "table"}, {"rows", 3}, {"columns", 2},
            {"cells", QCborArray{QCborArray{run("Key", 0)}, QCborArray{run("Action", 0)}, QCborArray{run("wide", 0)}, QCborValue(nullptr),
                                 QCborArray{run("F1", 0)}, QCborArray{run("Help", 0), inner}}},
            {"spans", QCborArray{QCborArray{1, 0, 1, 2}}},
            {"table", QCborMap{{"bestWidth", -80}, {"borderWidth", 2}, {"cellPadding", 5}, {"headerRows", 1}}},
            {"cellProps", QCborArray{QCborMap{{"color", 0xDDEEFF}}, QCborMap{{"vAlign", "bottom"}, {"bestWidth", 120}},
                                     QCborMap{}, QCborValue(nullptr), QCborMap{}, QCborMap{}}}};
        // Each entry pairs a style number with its properties. The second level is given as a
        // string and lies beyond HTML's six headings: "8" has to be read as a number and come out
        // as <h6>, while 2 gives <h2>.
        const QCborArray paras{QCborArray{0, QCborMap{}}, QCborArray{1, QCborMap{{"OutlineLevel", 2}}},
                               QCborArray{2, QCborMap{{"OutlineLevel", "8"}}}};
        const QCborMap stream{{"mlrdoc", 1}, {"paraStyles", paras},
                              {"items", QCborArray{heading, run("plain", 0), table, run("Deep", 2)}}};
        // 55799 is the standard tag that marks data as CBOR and changes nothing about its value,
        // so the loader has to look through it to the map inside.
        LoadStream(QCborValue(QCborTag(55799), stream).toCbor(), doc, style);
    }
    // Makes a fresh writer on each call, so asking for both forms gives two independent exports of
    // one document.
    QString Html(bool xhtml) { return HtmlWriter(doc, style, {}, {.xhtml = xhtml}).Html(); }
};

// Checks one document three ways: exact strings for headings and styles, the table shapes as
// Python's parser sees them, and the XHTML form by counts and by xmllint.
TEST(HtmlExport, HeadingsAndTablesKeepTheirShape)
{
    Outlined o;
    const QString html = o.Html(false);
    // The checkpoint's anchor goes inside the heading and before its text, and the class carries
    // the paragraph style's number. The plain paragraph below has style 0, which the sheet writes
    // as "p", so it needs no class.
    EXPECT_TRUE(html.contains(QLatin1String("<h2 class=\"mlrps1\"><a name=\"details\"></a>Details</h2>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QLatin1String("<h6 class=\"mlrps2\">Deep</h6>")));
    EXPECT_TRUE(html.contains(QLatin1String("<p>plain</p>")));
    const QString css = HtmlWriter(o.doc, o.style, {}).Css();
    // Browsers give headings a size and a weight of their own. The inherit values cancel them, so
    // that a heading shows the sizes and weights of its text styles.
    EXPECT_TRUE(css.contains(QLatin1String("font-size: inherit; font-weight: inherit;")));

    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.html"));
    WriteFile(page, HtmlPage(html, css).toUtf8());
    const QJsonObject result = QJsonDocument::fromJson(Python(dir, kStructureScript, page)).object();
    const QJsonArray tables = result.value(QStringLiteral("tables")).toArray();
    // The inner table ends first, then the outer one: a header row, a merged row, a row.
    EXPECT_EQ(tables, (QJsonArray{QJsonArray{QJsonArray{1, 1}}, QJsonArray{QJsonArray{1, 1}, QJsonArray{2}, QJsonArray{1, 1}}}))
        << QJsonDocument(tables).toJson().toStdString();
    const QJsonArray tags = result.value(QStringLiteral("tags")).toArray();
    EXPECT_TRUE(HasTag(tags, QStringLiteral("td"), QStringLiteral("colspan"), QStringLiteral("2")));
    // Counts over all tags of the page, both tables together. The outer table's one header row
    // gives two <th> in one <thead>; the nested table has no header rows, so a third <th> or a
    // second <thead> would mean that the outer setting leaked into it.
    int th = 0, thead = 0;
    for (const QJsonValue& t : tags) {
        th += t.toArray()[0].toString() == QLatin1String("th");
        thead += t.toArray()[0].toString() == QLatin1String("thead");
    }
    EXPECT_EQ(th, 2);
    EXPECT_EQ(thead, 1);
    // The pattern ends after the border colour, so what follows in the attribute is free, but the
    // width has to come first and the border right after it.
    const QRegularExpression tableStyle(QStringLiteral("<table style=\"width: 80%; border: 2px solid #000000;"));
    EXPECT_TRUE(tableStyle.match(html).hasMatch()) << html.toStdString();
    EXPECT_TRUE(html.contains(QLatin1String("padding: 5px;")));
    EXPECT_TRUE(html.contains(QLatin1String("background-color: #DDEEFF;")));
    EXPECT_TRUE(html.contains(QLatin1String("vertical-align: bottom; width: 120px;")));

    // The XHTML form is the same shape and well formed.
    const QString xhtml = o.Html(true);
    EXPECT_TRUE(xhtml.contains(QLatin1String("<h2 class=\"mlrps1\"><a name=\"details\" id=\"details\"></a>Details</h2>")));
    EXPECT_EQ(xhtml.count(QLatin1String("<table")), 2);
    // The blank after "<th" keeps "<thead" from being counted. It also means that a header cell
    // without attributes would not count.
    EXPECT_EQ(xhtml.count(QLatin1String("<th ")), 2);
    // Here a missing xmllint leaves out just this last check, not the test: all the others have
    // run by now and keep their results.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (!xmllint.isEmpty()) {
        const QString x = dir.filePath(QStringLiteral("page.xhtml"));
        WriteFile(x, HtmlPage(xhtml, css, true).toUtf8());
        const auto r = mlrtest::RunProgram(xmllint, {"--noout", "--nonet", x});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
}

// Exports one small two-level list twice and compares the complete output, once with the markers
// written as text in plain paragraphs and once as nested <ol> elements.
TEST(HtmlExport, MarkersAsText)
{
    RichStyle style;
    QTextDocument doc;
    ListStyle list;
    list.numbered = true;
    list.levels = {ListLevel{ListType::Decimal, QStringLiteral("%d."), QStringLiteral("Arial"), 20, 24, 0, 0, 1},
                   ListLevel{ListType::LowerAlpha, QStringLiteral("%d)"), QStringLiteral("Arial"), 20, 48, 24, 0, 1}};
    const int no = style.FindOrAddList(list);
    QTextCursor c(&doc);
    const char* const texts[] = {"one", "one-a", "two"};
    const int levels[] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        RichItem item = TextRun(QString::fromLatin1(texts[i]), 0, true);
        item.list = {no, levels[i], -1};
        // A new QTextDocument already has one empty paragraph. The first item goes into it and the
        // later ones each open their own; a new paragraph for the first item too would leave an
        // empty one at the top.
        InsertItem(style, c, item, i > 0);
    }
    const QString html = HtmlWriter(doc, style, {}, {.markersAsText = true}).Html();
    // The markers come from the levels' formats, "%d." and "%d)". "one-a" counts on its own level
    // and gets "a)"; back on the first level the count goes on from 1, so "two" gets "2.". A
    // no-break space keeps marker and text together.
    EXPECT_EQ(html, QStringLiteral("<p>1.&nbsp;one</p>\n<p>a)&nbsp;one-a</p>\n<p>2.&nbsp;two</p>\n"));
    const QString lists = HtmlWriter(doc, style, {}).Html();
    // The inner <ol> stands inside the <li> of "one", which is closed after it: HTML allows no
    // list directly inside a list. Each <li> also carries its value, so the numbers don't depend
    // on the browser's counting.
    EXPECT_EQ(lists, QStringLiteral("<ol type=\"1\" start=\"1\">\n<li value=\"1\">one<ol type=\"a\" start=\"1\">\n"
                                    "<li value=\"1\">one-a</li></ol>\n</li>\n<li value=\"2\">two</li></ol>\n"));
}

// A document emptied and filled again part by part, each part written as the continuation
// of the ones before, gives what the parts joined in one document give: a list style met
// again counts on, pictures are numbered on, the style sheet holds every part's styles.
// Renumbered classes are written in the HTML and the style sheet alike, in their new order.
TEST(HtmlExport, ContinuedPartsWriteWhatTheJoinedDocumentWrites)
{
    RichStyle style;
    ListStyle shared;
    shared.levels = {ListLevel{ListType::Decimal, QStringLiteral("%d."), QStringLiteral("Arial"), 20, 24, 0, 0, 1}};
    const int list = style.FindOrAddList(shared);
    TextStyle bold;
    bold.bold = true;
    const int boldNo = style.FindOrAddText(bold);
    TextStyle italic;
    italic.italic = true;
    const int italicNo = style.FindOrAddText(italic);
    ParaStyle centre;
    centre.alignment = ParaAlignment::Center;
    const int centreNo = style.FindOrAddPara(centre);
    // Appends one part at the end of doc: a title (bold in part 0, italic and centred in part 1),
    // two items of the shared list and a picture. The title opens a paragraph only when doc has
    // content, so a part put into an emptied document comes out as it does in the joined one.
    const auto fill = [&](QTextDocument& doc, int part) {
        QTextCursor c(&doc);
        c.movePosition(QTextCursor::End);
        RichItem head = TextRun(QStringLiteral("Part %1").arg(part), part == 0 ? boldNo : italicNo, true);
        head.paraStyleNo = part == 1 ? centreNo : 0;
        InsertItem(style, c, head, !doc.isEmpty());
        for (int i = 0; i < 2; ++i) {
            RichItem listed = TextRun(QStringLiteral("item"), 0, true);
            listed.list = {list, 0, -1};
            InsertItem(style, c, listed, true);
        }
        RichItem picture;
        picture.kind = RichItemKind::Picture;
        picture.styleNo = kPictureStyleNo;
        picture.picture.data = PngBytes();
        picture.newParagraph = true;
        InsertItem(style, c, picture, true);
    };
    RichHooks hooks;
    // Names each picture by the running saveNo and turns the default saving off. As the name holds
    // the number, a count that started again with the second part would show up as a second
    // lib/image1.png.
    hooks.pictureSave = [](RichPictureSave& s) {
        s.location = QStringLiteral("lib/image%1.png").arg(++s.saveNo);
        s.doDefault = false;
    };
    QTextDocument whole;
    fill(whole, 0);
    fill(whole, 1);
    HtmlWriter joined(whole, style, hooks);
    const QString html = joined.Html();
    const QString css = joined.Css();
    // Makes sure that the joined export holds what continuing could get wrong: the list starting
    // at 3 after the first part's two items, the second picture and a paragraph class. Without
    // these the comparison below could pass without testing anything.
    for (const char* text : {"<ol type=\"1\" start=\"3\">", "lib/image2.png", "class=\"mlrps"})
        ASSERT_TRUE(html.contains(QLatin1String(text))) << text << "\n" << html.toStdString();

    QTextDocument doc;
    // One writer, made while doc is still empty, serves both parts. It works on the document as it
    // stands at each Continue() and carries the list counts, the picture number and the used
    // styles from one call to the next, so it must not be made anew between the parts.
    HtmlWriter parts(doc, style, hooks);
    fill(doc, 0);
    QString continued = parts.Continue();
    EXPECT_FALSE(parts.Css().contains(QStringLiteral(".mlrts%1 {").arg(italicNo))) << "only the styles written so far";
    // Emptied through a cursor, so the writer keeps the same QTextDocument that it was made with.
    // The styles stay in the shared RichStyle, and with them the numbers used in the class names.
    QTextCursor all(&doc);
    all.select(QTextCursor::Document);
    all.removeSelectedText();
    fill(doc, 1);
    continued += parts.Continue();
    EXPECT_EQ(continued, html);
    EXPECT_EQ(parts.Css(), css);

    StyleClassNumbers swapped;
    // text is indexed by the old number and holds the new one. With bold as 1 and italic as 2 it
    // becomes {0, 2, 1}: the two change places and the rest keep their numbers. It reaches up to
    // the larger of the two, so both have an entry.
    swapped.text.resize(size_t(std::max(boldNo, italicNo)) + 1);
    for (int i = 0; i < int(swapped.text.size()); ++i)
        swapped.text[size_t(i)] = i == boldNo ? italicNo : i == italicNo ? boldNo : i;
    const QString renamed = RenumberStyleClasses(html, swapped);
    // Part 0 was bold and part 1 italic, and after the swap each carries the number of the other.
    // A renumbering that replaced one number in the whole text and then the other would give both
    // parts the same class, and one of these two checks would fail.
    EXPECT_TRUE(renamed.contains(QStringLiteral("<span class=\"mlrts%1\">Part 0").arg(italicNo))) << renamed.toStdString();
    EXPECT_TRUE(renamed.contains(QStringLiteral("<span class=\"mlrts%1\">Part 1").arg(boldNo))) << renamed.toStdString();
    const QString sheet = joined.Css(swapped);
    // Looked up by the new numbers, lower one first: the rules have to follow the new order and
    // not just get new names where they stood. The text from the first rule to the second is then
    // searched for the italic property.
    const qsizetype first = sheet.indexOf(QStringLiteral(".mlrts%1 {").arg(std::min(boldNo, italicNo)));
    const qsizetype second = sheet.indexOf(QStringLiteral(".mlrts%1 {").arg(std::max(boldNo, italicNo)));
    ASSERT_TRUE(first >= 0 && second > first) << sheet.toStdString();
    // The lower number now names the italic style, whose rule comes first.
    EXPECT_TRUE(sheet.mid(first, second - first).contains(QLatin1String("font-style: italic;"))) << sheet.toStdString();
}

// Three topics between separators, cut the way the HTML generators cut their export.
TEST(HtmlExport, SeparatorsCutIntoBalancedPieces)
{
    RegisterHtmlItems();
    RichStyle style;
    QTextDocument doc;
    const int bold = style.FindOrAddText({.bold = true});
    QTextCursor c(&doc);
    bool first = true;
    // Each topic lies between two separators, T1-CS and T1-CE for the first, with a paragraph of a
    // silent item right inside each of them. The separators thus stand in paragraphs of their own
    // and the cut never falls in the middle of text.
    for (int t = 1; t <= 3; ++t) {
        const QString id = QStringLiteral("T%1-C").arg(t);
        InsertItem(style, c, Separ(id + QLatin1Char('S')), !first);
        first = false;
        RichItem silent;
        silent.kind = RichItemKind::Custom;
        silent.styleNo = kSilentStyleNo;
        silent.newParagraph = true;
        InsertItem(style, c, silent, true);
        InsertItem(style, c, TextRun(QStringLiteral("Topic %1 ").arg(t), 0, true), true);
        InsertItem(style, c, TextRun(QStringLiteral("bold"), bold), false);
        // The second topic gets a list as well. The piece comes out balanced only when the list's
        // closing tags are written before the end separator and don't slip behind the cut.
        if (t == 2) {
            RichItem item = TextRun(QStringLiteral("listed"), 0, true);
            item.list = {style.FindOrAddList(ListStyle{{ListLevel{}}, false, {}}), 0, -1};
            InsertItem(style, c, item, true);
        }
        InsertItem(style, c, silent, true);
        InsertItem(style, c, Separ(id + QLatin1Char('E')), true);
    }
    const QString html = HtmlWriter(doc, style, {}).Html();
    // Shows where the cut falls: the separator is a <br> inside a paragraph of its own, so cutting
    // at it splits that <p> from its </p>. The trimming further down removes the two halves.
    ASSERT_TRUE(html.startsWith(QLatin1String("<p><br class=\"_MlrHtmlSepar\" id=\"T1-CS\"/></p>"))) << html.toStdString();

    // The cut: text between separators goes to the current piece; an end finishes it, a
    // trailing "<p>" and then a leading "</p>" cut off.
    QStringList pieces;
    QString current, piece;
    const QRegularExpression separ(QStringLiteral("<br class=\"_MlrHtmlSepar\" id=\"([^\"]*)\"/>"));
    qsizetype at = 0;
    for (auto it = separ.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // current holds the topic's id while a topic is open and is empty between an end and the
        // next start, so what lies outside the topics is passed over.
        if (!current.isEmpty())
            piece += html.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString id = m.captured(1);
        if (id.endsWith(QLatin1Char('S'))) {
            // Strips the final S: "T1-CS" opens the topic "T1-C". Any other ending is taken as the
            // end of the open topic.
            current = id.chopped(1);
            piece.clear();
            continue;
        }
        // A piece begins with the </p> of the start separator's paragraph and ends with the <p>
        // opened for the end separator; both are cut off so that its tags balance. Nothing shorter
        // than three characters can hold "<p>", so such a piece is left as it is.
        if (piece.size() > 2) {
            if (piece.endsWith(QLatin1String("<p>")))
                piece.chop(3);
            if (piece.startsWith(QLatin1String("</p>")))
                piece.remove(0, 4);
        }
        pieces << piece;
        current.clear();
    }
    ASSERT_EQ(pieces.size(), 3);
    for (int t = 0; t < 3; ++t)
        EXPECT_TRUE(pieces[t].contains(QStringLiteral("Topic %1 <span").arg(t + 1))) << pieces[t].toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pieces.txt"));
    // The NUL matches the split in the balance script, which prints one line per piece, and so
    // three pieces that balance give "ok" three times. NUL doesn't occur in the HTML, so it can't
    // cut a piece in two.
    WriteFile(file, pieces.join(QChar(0)).toUtf8());
    EXPECT_EQ(Python(dir, kBalanceScript, file), QByteArray("ok\nok\nok\n")) << pieces.join(QLatin1String("\n----\n")).toStdString();
}

// html5lib's verdict on a page around the writer's HTML: "errors N" and each error.
const char* kHtml5Script = R"PY(import sys, html5lib
p = html5lib.HTMLParser()
p.parse('<!DOCTYPE html><html><head><title>t</title></head><body>' + open(sys.argv[1], encoding='utf-8').read() + '</body></html>')
print('errors %d' % len(p.errors), p.errors)
)PY";

// An HTML parser closes an open <p> when a block such as <div> or <table> starts, which would
// leave the writer's own </p> without a partner. A paragraph with a block inside is therefore
// written as a <div>. html5lib parses by the browsers' rules and counts such mistakes as errors.
TEST(HtmlExport, AParagraphHoldingABlockIsADivision)
{
    RegisterHtmlItems();
    RichStyle style;
    QTextDocument doc;
    QTextCursor c(&doc);
    ParaStyle heading;
    heading.outlineLevel = 2;
    const int h2 = style.FindOrAddPara(heading);
    RichItem line;
    line.kind = RichItemKind::Line;
    RichItem listed = TextRun(QStringLiteral("Listed "), 0, true);
    listed.list = {style.FindOrAddList(ListStyle{{ListLevel{}}, false, {}}), 0, -1};
    RichItem titled = TextRun(QStringLiteral("Title "), 0, true);
    titled.paraStyleNo = h2;
    // Five paragraphs, each a run followed by an item without a paragraph of its own: a block, an
    // inline element, a line, a form in a heading and a table in a list item. FORM is in capitals
    // because tag names in HTML don't depend on case, so looking for "<form" alone would miss it.
    const std::vector<RichItem> items = {
        TextRun(QStringLiteral("Still stuck? "), 0, true), Code(QStringLiteral("<div class=\"box\"><p>Write to us.</p></div>")),
        TextRun(QStringLiteral("Inline "), 0, true), Code(QStringLiteral("<span class=\"k\">F1</span>")),
        TextRun(QStringLiteral("Above "), 0, true), line,
        titled, Code(QStringLiteral("<FORM action=\"x\"><button>Send</button></FORM>")),
        listed, Code(QStringLiteral("<table><tr><td>cell</td></tr></table>")),
    };
    bool first = true;
    for (const RichItem& item : items) {
        InsertItem(style, c, item, !first && item.newParagraph);
        first = false;
    }
    QTemporaryDir dir;
    // Both list forms are tried because the last paragraph differs: once it is an <li>, which may
    // hold a table, and once a paragraph with its marker as text, to which the rule about blocks
    // applies.
    for (const bool asText : {false, true}) {
        const QString html = HtmlWriter(doc, style, {}, {.markersAsText = asText}).Html();
        SCOPED_TRACE(html.toStdString());
        EXPECT_TRUE(html.contains(QLatin1String("<div>Still stuck? <div class=\"box\"><p>Write to us.</p></div></div>")));
        EXPECT_TRUE(html.contains(QLatin1String("<p>Inline <span class=\"k\">F1</span></p>"))) << "phrasing stays in its paragraph";
        EXPECT_TRUE(html.contains(QLatin1String("<div>Above <hr></div>")));
        const QString file = dir.filePath(QStringLiteral("page.html"));
        // The bare fragment is written, not HtmlPage(): the script puts a doctype, head and body
        // around it by itself.
        WriteFile(file, html.toUtf8());
        // The script prints the count and then the list of errors, so a clean parse gives "errors
        // 0 []". The first nine characters are compared, up to and including the blank after the
        // 0.
        EXPECT_EQ(Python(dir, kHtml5Script, file).left(9), QByteArray("errors 0 "));
    }
}

// Runs the same fixture with three sets of hooks. The defaults put the picture into the page as
// base64 data and keep the addresses as they are; the hooks replace the picture's location or a
// link's target and extras.
TEST(HtmlExport, LinksPicturesAndItems)
{
    const QByteArray png = PngBytes();
    struct Case {
        const char* name;
        RichHooks hooks;
        QStringList expected;
    };
    RichHooks located;
    located.htmlPicture = [](RichHtmlPicture& p) {
        // A name that needs both kinds of escaping: as part of an address the blank becomes %20
        // and the quote %22, and as an attribute's value the ampersand becomes &amp;. With the
        // quote left as it is, the attribute would end in the middle of the name.
        p.location = QStringLiteral("lib/a b&c\"d.png");
        p.doDefault = false;
    };
    located.writeHyperlink = [](RichHyperlinkWrite& l) {
        if (l.item.kind == RichItemKind::Text) {
            l.target = QStringLiteral("page.html?a=1&b=2");
            l.extras = QStringLiteral("target=\"_blank\"");
        }
    };
    RichHooks saved;
    saved.pictureSave = [](RichPictureSave& s) {
        // The number goes up before it is used, so the first picture is image1, and the extension
        // is taken from the graphic itself.
        s.location = QStringLiteral("lib/image%1.%2").arg(++s.saveNo).arg(s.graphic->Extension());
        s.doDefault = false;
    };
    const Case cases[] = {
        {"defaults",
         {},
         {"src=\"data:image/png;base64," + QString::fromLatin1(png.toBase64()) + "\"", " href=\"https://example.org/\">plain</a>",
          "width=\"30\" height=\"20\" alt=\"A red box\"", "float: right;", "border: 1px solid #112233;"}},
        {"html picture hook",
         located,
         {"src=\"lib/a%20b&amp;c%22d.png\"", "href=\"page.html?a=1&amp;b=2\" target=\"_blank\">", "<a href=\"topic://42\">"}},
        {"other picture hook", saved, {"src=\"lib/image1.png\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exported e({}, c.hooks);
        for (const QString& text : c.expected)
            EXPECT_TRUE(e.html.contains(text)) << text.toStdString() << "\n" << e.html.toStdString();
    }
    // The custom item without HTML of its own writes its label in its text style.
    const Exported e;
    EXPECT_TRUE(e.html.contains(QStringLiteral("<span class=\"mlrts%1\">[movie]</span>").arg(e.fixture.bold)));
}

// Two hooks on one export: the progress calls are recorded and judged afterwards, and itemSave
// turns the default output off for pictures, which then leave no <img> behind.
TEST(HtmlExport, ProgressAndItemSaveHook)
{
    std::vector<std::pair<RichProgressStage, int>> calls;
    RichHooks hooks;
    hooks.progress = [&](RichProgressStage stage, int percent) { calls.emplace_back(stage, percent); };
    hooks.itemSave = [](const RichItem& item, RichFormat, bool& doDefault) { doDefault = item.kind != RichItemKind::Picture; };
    const Exported e({}, hooks);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().first, RichProgressStage::Starting);
    EXPECT_EQ(calls.back(), std::make_pair(RichProgressStage::Ending, 100));
    // Starts at 2 so that each percentage is compared with the call before it but never with the
    // Starting call; the last call, Ending at 100, is left out as well. The numbers must rise
    // strictly, so a stage reported twice with the same percentage fails. With just three calls
    // the loop has nothing to do.
    for (size_t i = 2; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].first, RichProgressStage::Running);
        EXPECT_GT(calls[i].second, calls[i - 1].second);
    }
    EXPECT_FALSE(e.html.contains(QLatin1String("<img")));
}

namespace {

// Reads a page into a new document in its constructor and keeps everything the tests ask about:
// the result, what was left out and copies of the top-level items. Run() and Picture() return
// pointers into items, so they hold as long as this object does and items isn't changed.
struct Imported {
    RichStyle style;
    QTextDocument doc;
    bool ok = false;
    QStringList skipped;
    std::vector<RichItem> items; // the top-level items

    std::vector<RichPictureLeftOut> leftOut;

    explicit Imported(const QByteArray& html, HtmlReadOptions options = {}, const RichHooks& hooks = {},
                      const StyleTemplateSet& templates = {})
    {
        // Assigned before the reading, since the reader takes the look of headings from the
        // templates that the target's style has at that moment.
        style.AssignStyleTemplates(templates);
        HtmlReader reader(hooks, std::move(options));
        QTextCursor c(&doc);
        ok = reader.Insert(html, c, style);
        skipped = reader.Skipped();
        leftOut = reader.LeftOut();
        // Walks the document's own items. A table is one item here and its cells have items of
        // their own, so runs inside cells are neither in items nor found by Run().
        RichItems all(style, RichData::Of(doc));
        for (int i = 0; i < all.Count(); ++i)
            items.push_back(all.Item(i));
    }
    // The runs' text, paragraphs separated by "|".
    QString Text()
    {
        // TextOf separates paragraphs with CR LF; the bar makes expected strings short and shows
        // empty paragraphs, as in "q||pb".
        QString s = TextOf(doc, style);
        return s.replace(QLatin1String("\r\n"), QLatin1String("|"));
    }
    // Finds the first run whose text is exactly this one, blanks included: "go " and "go" differ.
    // Returns null when there is none, so callers check the pointer before using it.
    const RichItem* Run(const QString& text) const
    {
        for (const RichItem& i : items)
            if (i.text == text)
                return &i;
        return nullptr;
    }
    const RichItem* Picture() const
    {
        for (const RichItem& i : items)
            if (i.kind == RichItemKind::Picture)
                return &i;
        return nullptr;
    }
    // Table(i) gives null for an item that isn't a table, so the first hit is the first table at
    // the top level, or null when there is none.
    QTextTable* FirstTable()
    {
        RichItems all(style, RichData::Of(doc));
        for (int i = 0; i < all.Count(); ++i)
            if (QTextTable* t = all.Table(i))
                return t;
        return nullptr;
    }
};

const char* const kHighlighted =
    "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>C++</title>\n<style type=\"text/css\">\n"
    "body { margin: 0; }\npre { font-family: 'Courier New'; font-size: 10pt; margin: 0; color: #000000; }\n"
    ".ReservedWord { color: #0000ff; font-weight: bold; }\n.Comment { color: #008000; font-style: italic; }\n"
    ".Identifier { }\n</style>\n</head>\n<body>\n<pre><code><span class=\"ReservedWord\">int</span>"
    "<span class=\"Identifier\"> x;</span>\n<span class=\"Comment\">// note</span>\n"
    "<span class=\"ReservedWord\">return</span></code></pre>\n</body>\n</html>\n";

} // namespace

// Each case is a small page with a check of its own on what was read. An ASSERT in a check leaves
// that check only, and the loop goes on with the next page.
TEST(HtmlImport, FixturePages)
{
    struct Case {
        const char* name;
        QByteArray html;
        std::function<void(Imported&)> check;
    };
    const Case cases[] = {
        {"nested lists", "<ul><li>a<ol start=\"4\"><li>b</li><li>c</li></ol></li><li>d</li></ul><p>after</p>",
         [](Imported& r) {
             EXPECT_EQ(r.Text(), QStringLiteral("a|b|c|d|after"));
             ASSERT_EQ(r.items.size(), 5u);
             const int no = r.items[0].list.listNo;
             ASSERT_GE(no, 0);
             // The outer list and the one nested in it become a single list style with two levels:
             // a and d stand on level 0, b and c on level 1. The bullets and the decimal count
             // from 4 are then properties of the levels, not of two separate lists.
             const int levels[] = {0, 1, 1, 0};
             for (int i = 0; i < 4; ++i) {
                 EXPECT_EQ(r.items[i].list.listNo, no) << i;
                 EXPECT_EQ(r.items[i].list.level, levels[i]) << i;
             }
             EXPECT_FALSE(r.items[4].list.InList());
             const ListStyle& list = r.style.ListStyles()[static_cast<size_t>(no)];
             ASSERT_EQ(list.levels.size(), 2u);
             EXPECT_EQ(list.levels[0].type, ListType::Bullet);
             EXPECT_EQ(list.levels[1].type, ListType::Decimal);
             EXPECT_EQ(list.levels[1].start, 4);
         }},
        {"colspan table",
         "<a name=\"t\"></a><table border=\"1\" cellpadding=\"3\"><tr><td colspan=\"2\" bgcolor=\"#FF0000\">wide</td></tr>"
         "<tr><td valign=\"bottom\">x</td><td><b>y</b></td></tr></table><p>below</p>",
         [](Imported& r) {
             QTextTable* t = r.FirstTable();
             ASSERT_NE(t, nullptr);
             EXPECT_EQ(t->rows(), 2);
             EXPECT_EQ(t->columns(), 2);
             EXPECT_EQ(t->cellAt(0, 0).columnSpan(), 2);
             const RichTableProps props = TablePropsOf(t);
             EXPECT_EQ(props.borderWidth, 1);
             EXPECT_EQ(props.cellPadding, 3);
             // Cell properties lie row by row: in this table of two columns, index 2 is row 1,
             // column 0, the cell with "x".
             EXPECT_EQ(props.cells[0].color, RichColor(0xFF0000));
             EXPECT_EQ(props.cells[2].vAlign, CellVAlign::Bottom);
             // The anchor stands before the table in the page. It ends up on the first run inside
             // the first cell, which is the next text to carry it.
             RichItems first(r.style, RichData::Cell(t, 0, 0));
             ASSERT_TRUE(first.Item(0).checkpoint);
             EXPECT_EQ(first.Item(0).checkpoint->name, QStringLiteral("t"));
             RichItems cell(r.style, RichData::Cell(t, 1, 1));
             ASSERT_EQ(cell.Count(), 1);
             EXPECT_TRUE(r.style.Text(cell.Item(0).styleNo).bold);
             EXPECT_TRUE(r.Text().endsWith(QLatin1String("|below")));
         }},
        {"bold inside a link", "<p><a href=\"https://example.org/x\" target=\"_blank\">go <b>bold</b></a> on</p>",
         [](Imported& r) {
             const RichItem* go = r.Run(QStringLiteral("go "));
             const RichItem* bold = r.Run(QStringLiteral("bold"));
             ASSERT_TRUE(go && bold);
             EXPECT_EQ(go->linkTarget, QStringLiteral("https://example.org/x"));
             EXPECT_EQ(bold->linkTarget, QStringLiteral("https://example.org/x"));
             // The tag is what the readHyperlink hook in the loop below makes of the target and
             // the extras; target="_blank" arrives there as "blank". The bold run inside the link
             // gets the same tag and target as the text before it.
             EXPECT_EQ(bold->tag, QStringLiteral("urltopic,https://example.org/x,blank"));
             EXPECT_TRUE(r.style.Text(bold->styleNo).bold);
             EXPECT_TRUE(r.style.Text(bold->styleNo).jump);
             EXPECT_FALSE(r.style.Text(go->styleNo).bold);
             // The blank before "on" belongs to the run after the link. Looking for "on" alone
             // would find nothing.
             const RichItem* on = r.Run(QStringLiteral(" on"));
             ASSERT_TRUE(on);
             EXPECT_TRUE(on->linkTarget.isEmpty());
             EXPECT_FALSE(r.style.Text(on->styleNo).jump);
         }},
        // Addresses written as text stay text: the reader detects no links of its own, only
        // the page's <a> elements are links.
        {"addresses as text", "<p>See https://example.org/x or www.example.com, mail a@example.org; <a href=\"https://a.example/\">here</a></p>",
         [](Imported& r) {
             const RichItem* text = r.Run(QStringLiteral("See https://example.org/x or www.example.com, mail a@example.org; "));
             const RichItem* here = r.Run(QStringLiteral("here"));
             ASSERT_TRUE(text && here) << r.Text().toStdString();
             EXPECT_TRUE(text->linkTarget.isEmpty());
             EXPECT_FALSE(r.style.Text(text->styleNo).jump);
             EXPECT_EQ(here->linkTarget, QStringLiteral("https://a.example/"));
         }},
        {"entities", "<p>&amp; &lt;tag&gt; caf&eacute; &#x263A; &quot;q&quot;&nbsp;x</p>",
         [](Imported& r) { EXPECT_EQ(r.Text(), QStringLiteral("& <tag> caf\u00e9 \u263A \"q\"\u00a0x")); }},
        {"windows-1252 with meta charset",
         QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"></head>"
                    "<body><p>\x93" "Caf\xe9\x94 \x80</p></body></html>"),
         [](Imported& r) { EXPECT_EQ(r.Text(), QStringLiteral("\u201cCaf\u00e9\u201d \u20ac")); }},
        {"an encoding only detection finds",
         QByteArray("<html><body><p>Le caf\xe9 est tr\xe8s chaud, l'\xe9t\xe9 arrive bient\xf4t. \xc0 la for\xeat, "
                    "o\xf9 il fait fra\xeet, nous mangeons des cr\xeapes.</p></body></html>"),
         [](Imported& r) { EXPECT_TRUE(r.Text().startsWith(QStringLiteral("Le caf\u00e9 est tr\u00e8s chaud"))) << r.Text().toStdString(); }},
        {"byte-order mark", QByteArray("\xEF\xBB\xBF<p>\xC3\xA9t\xC3\xA9</p>"),
         [](Imported& r) { EXPECT_EQ(r.Text(), QStringLiteral("\u00e9t\u00e9")); }},
        {"head, script and style give no text",
         "<html><head><title>T</title><style>p { color: red }</style><script>var x = '<p>no</p>';</script></head>"
         "<body><p>yes</p><script>document.write('no')</script></body></html>",
         [](Imported& r) {
             EXPECT_EQ(r.Text(), QStringLiteral("yes"));
             // The head gives no text, but its style rules still count: the paragraph comes out
             // red.
             EXPECT_EQ(r.style.Text(r.items[0].styleNo).textColor, RichColor(0xFF0000));
         }},
        {"anchors and blocks",
         "<h2 id=\"top\">Head</h2><p style=\"text-align: center; border: 1px solid #00FF00; margin-left: 12pt\">"
         "<a name=\"here\"></a>mid<br>line</p><blockquote>q</blockquote><hr><div style=\"page-break-before: always\">pb</div>"
         "<a name=\"bottom\"></a>",
         [](Imported& r) {
             // The line break inside the second paragraph and the paragraph ends all show as bars.
             // The empty piece between q and pb is the rule, which has no text, and the last one
             // is a paragraph holding just the anchor that had no text after it.
             ASSERT_EQ(r.Text(), QStringLiteral("Head|mid|line|q||pb|"));
             ASSERT_TRUE(r.items.back().checkpoint);
             EXPECT_EQ(r.items.back().checkpoint->name, QStringLiteral("bottom"));
             const RichItem* head = r.Run(QStringLiteral("Head"));
             ASSERT_TRUE(head && head->checkpoint);
             EXPECT_EQ(head->checkpoint->name, QStringLiteral("top"));
             EXPECT_EQ(r.style.Para(head->paraStyleNo).outlineLevel, 2);
             EXPECT_TRUE(r.style.Text(head->styleNo).bold);
             // The checkpoint is the run's own, so the line break is the next run.
             const RichItem* mid = r.Run(QStringLiteral("mid"));
             ASSERT_TRUE(mid && mid->checkpoint);
             EXPECT_EQ(mid->checkpoint->name, QStringLiteral("here"));
             EXPECT_TRUE(r.Run(QStringLiteral("\u2028line")));
             const ParaStyle& p = r.style.Para(mid->paraStyleNo);
             EXPECT_EQ(p.alignment, ParaAlignment::Center);
             EXPECT_EQ(p.border.style, BorderStyle::Single);
             EXPECT_EQ(p.border.color, RichColor(0x00FF00));
             // Indents are kept in pixels at 96 to the inch: 12pt is 12 * 96 / 72 = 16. A
             // blockquote has no margin of its own in this page and gets the 40 pixels browsers
             // give it.
             EXPECT_EQ(p.leftIndent, 16);
             EXPECT_EQ(r.style.Para(r.Run(QStringLiteral("q"))->paraStyleNo).leftIndent, 40);
             // <hr> is a line item of its own paragraph.
             const auto rule = std::find_if(r.items.begin(), r.items.end(),
                                            [](const RichItem& i) { return i.kind == RichItemKind::Line; });
             ASSERT_NE(rule, r.items.end());
             EXPECT_TRUE(rule->newParagraph);
             EXPECT_EQ(rule->line, RichLine{});
             EXPECT_TRUE(r.Run(QStringLiteral("pb"))->pageBreakBefore);
         }},
        {"the highlighter's page", kHighlighted,
         [](Imported& r) {
             // In <pre> the line ends of the source are line breaks inside one paragraph, not new
             // paragraphs. The count below confirms it: of all the runs, one opens a paragraph.
             EXPECT_EQ(r.Text(), QStringLiteral("int x;\u2028// note\u2028return").replace(QChar(0x2028), QLatin1String("|")));
             ASSERT_GE(r.items.size(), 3u);
             EXPECT_EQ(r.items[0].text, QStringLiteral("int"));
             EXPECT_EQ(r.style.Text(r.items[0].styleNo).textColor, RichColor(0x0000FF));
             EXPECT_TRUE(r.style.Text(r.items[0].styleNo).bold);
             EXPECT_EQ(r.style.Text(r.items[0].styleNo).fontFamily, QStringLiteral("Courier New"));
             const RichItem* comment = r.Run(QStringLiteral("// note"));
             ASSERT_TRUE(comment);
             EXPECT_EQ(r.style.Text(comment->styleNo).textColor, RichColor(0x008000));
             EXPECT_TRUE(r.style.Text(comment->styleNo).italic);
             int paragraphs = 0;
             for (const RichItem& i : r.items)
                 paragraphs += i.newParagraph;
             EXPECT_EQ(paragraphs, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RichHooks hooks;
        // Set for all pages, though it matters only to those with links: it joins the target and
        // the extras into a tag that the link case can compare.
        hooks.readHyperlink = [](RichHyperlinkRead& l) {
            l.tag = QStringLiteral("urltopic,%1,%2").arg(l.target, l.extras);
        };
        Imported r(c.html, {}, hooks);
        ASSERT_TRUE(r.ok);
        c.check(r);
    }
}

// Relative addresses start at base, the folder "sub", and may climb out of it as long as they stay
// within root. The files are laid out to try each side of that: one in base, one in root above it
// and one outside root, all holding the same valid picture.
TEST(HtmlImport, PicturesOnlyFromInsideTheRoot)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    const QString base = root + QStringLiteral("/sub");
    const QByteArray png = PngBytes();
    WriteFile(base + QStringLiteral("/in side.png"), png);
    WriteFile(root + QStringLiteral("/up.png"), png);
    WriteFile(dir.filePath(QStringLiteral("out.png")), png);
    WriteFile(base + QStringLiteral("/not.png"), "no picture");
    struct Case {
        QString src;
        QString file; // the image file name recorded; empty when left out
        bool read;
    };
    // "../up.png" leaves base but not root and is read, while "../../out.png" goes one folder
    // further and is left out. A plain absolute path is refused even though its file lies in base;
    // the same file as a file: address is read. "not.png" exists but holds no picture, and the
    // last one doesn't exist.
    const Case cases[] = {
        {QStringLiteral("in%20side.png"), base + QStringLiteral("/in side.png"), true},
        {QStringLiteral("../up.png"), root + QStringLiteral("/up.png"), true},
        {QUrl::fromLocalFile(base + QStringLiteral("/in side.png")).toString(), base + QStringLiteral("/in side.png"), true},
        {QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()), QString(), true},
        {QStringLiteral("../../out.png"), QString(), false},
        {base + QStringLiteral("/in side.png"), QString(), false}, // absolute
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("out.png"))).toString(), QString(), false},
        {QStringLiteral("http://example.org/x.png"), QString(), false},
        {QStringLiteral("not.png"), QString(), false},
        {QStringLiteral("missing.png"), QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src.toStdString());
        const QByteArray html = "<p>a<img src=\"" + c.src.toUtf8() + "\" alt=\"pic\" width=\"6\">b</p>";
        Imported r(html, {base, root});
        ASSERT_TRUE(r.ok);
        const RichItem* picture = nullptr;
        for (const RichItem& i : r.items)
            if (i.kind == RichItemKind::Picture)
                picture = &i;
        EXPECT_EQ(picture != nullptr, c.read);
        // Each refused picture has to be reported once. The text around it is read in either case,
        // and as a picture adds no text, "ab" is right for both.
        EXPECT_EQ(r.skipped.size(), c.read ? 0 : 1);
        EXPECT_EQ(r.Text(), QStringLiteral("ab"));
        if (!picture)
            continue;
        // Empty for a data: address, which names no file; for the others it is the resolved path
        // with %20 decoded.
        EXPECT_EQ(picture->picture.imageFileName, c.file);
        EXPECT_EQ(picture->picture.data, png);
        EXPECT_EQ(picture->picture.altText, QStringLiteral("pic"));
        EXPECT_EQ(picture->picture.width, 6);
        EXPECT_EQ(picture->picture.graphicClass, QStringLiteral("PNG"));
    }
}

// Headings read as the author's own: the "heading n" template of the target's style set
// gives their look; what the page's outer blocks gave their text doesn't reach into them.
TEST(HtmlImport, HeadingsTakeTheHeadingTemplates)
{
    const StyleTemplateSet set = StyleTemplateSet::BuiltIn();
    // Looks the template up by name, as the reader's target does, and so needs the built-in set to
    // have "heading 1" to "heading 6"; a missing one would be a null pointer here.
    const auto templateOf = [&](int n) { return set.FindByName(QStringLiteral("heading %1").arg(n))->id; };
    struct Case {
        const char* name;
        QByteArray html;
        const char* run;  // the run looked at
        int level;        // its paragraph's heading template, 0 for none
        std::function<void(const TextStyle&, const ParaStyle&)> check;
    };
    // Makes the check for a heading that says nothing about its own look: size in half points (32
    // is 16 points) and bold. The FontSize bit must not be set in localProps, since then the size
    // would be the run's own and a later change of the template wouldn't reach it.
    const auto fromTemplate = [](int halfPoints) {
        return [halfPoints](const TextStyle& t, const ParaStyle&) {
            EXPECT_EQ(t.sizeHalfPoints, halfPoints);
            EXPECT_TRUE(t.bold);
            EXPECT_FALSE(t.localProps & PropBit(RichProp::FontSize)) << "the template's size, not the browsers'";
        };
    };
    const Case cases[] = {
        {"h1", "<h1>One</h1>", "One", 1, fromTemplate(32)},
        {"h2", "<h2>Two</h2>", "Two", 2, fromTemplate(28)},
        {"h3", "<h3>Three</h3>", "Three", 3, fromTemplate(26)},
        {"h4", "<h4>Four</h4>", "Four", 4, fromTemplate(24)},
        {"h5", "<h5>Five</h5>", "Five", 5, fromTemplate(22)},
        {"h6", "<h6>Six</h6>", "Six", 6, fromTemplate(22)},
        {"the outer block's text stays outside",
         "<div style=\"font-size: 30pt; color: #FF0000; margin-top: 40px\"><h2>Inside</h2><p>para</p></div>", "Inside", 2,
         [](const TextStyle& t, const ParaStyle& p) {
             // The outer block asks for 30pt, which would be 60 half points, for red and for a
             // 40-pixel margin. The template's 28 half points and 16 pixels have to win inside the
             // heading.
             EXPECT_EQ(t.sizeHalfPoints, 28);
             EXPECT_NE(t.textColor, RichColor(0xFF0000));
             EXPECT_EQ(p.spaceBefore, 16) << "the template's spacing";
             EXPECT_EQ(p.outlineLevel, 2);
         }},
        {"what the heading itself says stays",
         "<h3 style=\"color: #00FF00; text-align: center\">Green <i>it</i></h3>", "it", 3,
         [](const TextStyle& t, const ParaStyle& p) {
             EXPECT_EQ(t.textColor, RichColor(0x00FF00));
             EXPECT_TRUE(t.italic);
             EXPECT_TRUE(t.bold);
             EXPECT_EQ(p.alignment, ParaAlignment::Center);
         }},
        {"the paragraph after a heading is none", "<h4>x</h4><p>after</p>", "after", 0,
         [](const TextStyle& t, const ParaStyle& p) {
             EXPECT_FALSE(t.bold);
             EXPECT_EQ(p.outlineLevel, 0);
         }},
        {"a heading in a table cell", "<table><tr><td><h5>cell</h5></td></tr></table>", "cell", 5, fromTemplate(22)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Imported r(c.html, {}, {}, set);
        ASSERT_TRUE(r.ok);
        // The run, in the document or in a table's first cell.
        std::optional<RichItem> run;
        // Run() knows the top-level runs only, so for the page with a table the run comes from the
        // first cell instead. It is copied, since the item made from a cell is a temporary.
        if (const RichItem* top = r.Run(QString::fromUtf8(c.run)))
            run = *top;
        else if (QTextTable* t = r.FirstTable())
            run = RichItems(r.style, RichData::Cell(t, 0, 0)).Item(0);
        ASSERT_TRUE(run && run->text == QString::fromUtf8(c.run)) << r.Text().toStdString();
        const TextStyle& text = r.style.Text(run->styleNo);
        // The paragraph the run is in starts at a run of the same data that opens it.
        int paraNo = run->paraStyleNo;
        // "it" is the second run of its paragraph, after "Green ", and the paragraph's style is
        // read from the run that opens it. The loop keeps the last opening run at or before the
        // one looked for; comparing addresses works because both lie in the same vector.
        if (!run->newParagraph)
            for (const RichItem& i : r.items)
                if (i.newParagraph && &i <= r.Run(QString::fromUtf8(c.run)))
                    paraNo = i.paraStyleNo;
        const ParaStyle& para = r.style.Para(paraNo);
        // -1 stands for no template. Paragraph and text have to name the same one, so a heading's
        // text follows its template as its paragraph does.
        const int wanted = c.level > 0 ? templateOf(c.level) : -1;
        EXPECT_EQ(para.styleTemplateId, wanted);
        EXPECT_EQ(text.paraStyleTemplateId, wanted);
        c.check(text, para);
    }
    // Without the templates a heading is formatting with its outline level, as before.
    Imported plain(QByteArray("<h2>Two</h2>"));
    ASSERT_EQ(plain.items.size(), 1u);
    EXPECT_EQ(plain.style.Para(plain.items[0].paraStyleNo).styleTemplateId, -1);
    EXPECT_EQ(plain.style.Para(plain.items[0].paraStyleNo).outlineLevel, 2);
    EXPECT_TRUE(plain.style.Text(plain.items[0].styleNo).bold);
}

// Pictures on the web come through the hook, each address once; the ones that can't be had
// are left out with the reason, never silently.
TEST(HtmlImport, WebPicturesComeThroughTheHook)
{
    const QByteArray png = PngBytes();
    // Holds an encoded blank and a query on purpose: the hook has to get the address exactly as
    // the page gives it, and a picture that was read is named by it in full.
    const QString url = QStringLiteral("https://pictures.example/shots/red%20dot.png?size=2");
    struct Case {
        const char* name;
        bool hook;
        std::function<std::optional<QByteArray>(QString& why)> answer;
        QString reason; // empty: the picture is read
    };
    // Each answer is paired with the reason a reader of the page is told. A hook that fails
    // without saying why gets a standard reason, and an exception it throws is caught and its text
    // used. The oversized answer is one byte above the limit, which checks that the reader
    // measures what it gets and doesn't rely on the hook.
    const Case cases[] = {
        {"fetched", true, [&](QString&) { return std::optional<QByteArray>(png); }, QString()},
        {"not had", true,
         [](QString& why) {
             why = QStringLiteral("the server answered 404");
             return std::optional<QByteArray>();
         },
         QStringLiteral("the server answered 404")},
        {"no reason given", true, [](QString&) { return std::optional<QByteArray>(); }, QStringLiteral("it couldn't be fetched")},
        {"no picture", true, [](QString&) { return std::optional<QByteArray>("<html>login</html>"); }, QStringLiteral("not a picture")},
        {"a failure raised", true,
         [](QString&) -> std::optional<QByteArray> { throw std::runtime_error("no network"); }, QStringLiteral("no network")},
        {"too large", true, [](QString&) { return std::optional<QByteArray>(QByteArray(64 * 1024 * 1024 + 1, 'x')); },
         QStringLiteral("larger than 64 MiB")},
        {"no hook", false, nullptr, QStringLiteral("a web address, and pictures are not fetched from the web here")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList asked;
        RichHooks hooks;
        if (c.hook)
            hooks.remotePicture = [&](const QString& anUrl, qint64 aMax, QString& why) {
                asked << anUrl;
                EXPECT_EQ(aMax, 64 * 1024 * 1024);
                return c.answer(why);
            };
        // The same address twice: asked for once.
        const QByteArray html = "<p>a<img src=\"" + url.toUtf8() + "\" alt=\"Dot\">b<img src=\"" + url.toUtf8() + "\"></p>";
        Imported r(html, {}, hooks);
        ASSERT_TRUE(r.ok);
        // One question for two <img> elements with the same address, also when the answer was a
        // failure: the result is remembered, not just the pictures that were read.
        EXPECT_EQ(asked, c.hook ? QStringList{url} : QStringList());
        // Takes out any object replacement characters, so both branches expect "ab": the text must
        // not depend on whether the pictures came.
        EXPECT_EQ(r.Text(), c.reason.isEmpty() ? QStringLiteral("a\uFFFCb\uFFFC").replace(QChar(0xFFFC), QString()) : QStringLiteral("ab"));
        if (c.reason.isEmpty()) {
            ASSERT_TRUE(r.Picture());
            EXPECT_EQ(r.Picture()->picture.data, png);
            EXPECT_EQ(r.Picture()->picture.imageFileName, url) << "the address names the picture";
            EXPECT_EQ(r.Picture()->picture.altText, QStringLiteral("Dot"));
            EXPECT_TRUE(r.leftOut.empty());
            continue;
        }
        EXPECT_FALSE(r.Picture());
        // Two entries although the hook was asked once: what is left out is reported for each
        // place in the page, each with the same address and reason.
        ASSERT_EQ(r.leftOut.size(), 2u);
        for (const RichPictureLeftOut& left : r.leftOut) {
            EXPECT_EQ(left.source, url);
            EXPECT_EQ(left.reason, c.reason);
        }
        EXPECT_EQ(r.skipped, QStringList({url, url}));
    }
    // A page of more addresses than are asked for: the rest are left out, saying so.
    RichHooks hooks;
    // Each address below is different, so none is answered from an earlier one. kMaxRemotePictures
    // of them are asked for, the last two aren't, and the reason given for those names the limit.
    int asked = 0;
    hooks.remotePicture = [&](const QString&, qint64, QString&) {
        ++asked;
        return std::optional<QByteArray>(png);
    };
    QByteArray many;
    for (int i = 0; i < kMaxRemotePictures + 2; ++i)
        many += "<img src=\"http://pictures.example/" + QByteArray::number(i) + ".png\">";
    Imported r(many, {}, hooks);
    EXPECT_EQ(asked, kMaxRemotePictures);
    ASSERT_EQ(r.leftOut.size(), 2u);
    EXPECT_TRUE(r.leftOut[0].reason.contains(QString::number(kMaxRemotePictures)));
}

// With fileUrls (a page from the clipboard) a file: address reads the one file it names,
// wherever it lies; nothing else of the computer's is read.
TEST(HtmlImport, FileAddressesNameTheirFileWhenAsked)
{
    QTemporaryDir dir;
    const QByteArray png = PngBytes();
    // The blank in the folder's name means that its file: address is an encoded one and has to be
    // decoded again to find the file.
    const QString picture = dir.filePath(QStringLiteral("far away/shot.png"));
    WriteFile(picture, png);
    WriteFile(dir.filePath(QStringLiteral("notes.txt")), "not a picture");
    const QString fileUrl = QUrl::fromLocalFile(picture).toString();
    struct Case {
        QString src;
        bool fileUrls;
        QString file;   // the file read; empty: left out
        QString reason; // when left out
    };
    // An empty host and "localhost" both mean this computer; another host is refused before any
    // file is opened. Without fileUrls the same address is refused for want of a folder. A folder
    // is no readable file. A relative name still needs a base folder, which these options don't
    // give, even with fileUrls on.
    const Case cases[] = {
        {fileUrl, true, picture, QString()},
        {QStringLiteral("file://localhost") + QUrl::fromLocalFile(picture).path(QUrl::FullyEncoded), true, picture, QString()},
        {fileUrl, false, QString(), QStringLiteral("no folder to read from")},
        {QStringLiteral("file://fileserver/share/shot.png"), true, QString(), QStringLiteral("not a file on this computer")},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("notes.txt"))).toString(), true, QString(), QStringLiteral("not a picture")},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.png"))).toString(), true, QString(),
         QStringLiteral("no readable file of at most 64 MiB")},
        {QUrl::fromLocalFile(dir.path()).toString(), true, QString(), QStringLiteral("no readable file of at most 64 MiB")},
        {QStringLiteral("shot.png"), true, QString(), QStringLiteral("no folder to read from")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src.toStdString());
        HtmlReadOptions options;
        options.fileUrls = c.fileUrls;
        Imported r("<p><img src=\"" + c.src.toUtf8() + "\"></p>", options);
        ASSERT_TRUE(r.ok);
        if (c.file.isEmpty()) {
            EXPECT_FALSE(r.Picture());
            ASSERT_EQ(r.leftOut.size(), 1u);
            // The source is reported as the page wrote it, not as the decoded path, so it can be
            // found again in the page.
            EXPECT_EQ(r.leftOut[0].source, c.src);
            EXPECT_EQ(r.leftOut[0].reason, c.reason);
            continue;
        }
        ASSERT_TRUE(r.Picture());
        EXPECT_EQ(r.Picture()->picture.imageFileName, c.file);
        EXPECT_EQ(r.Picture()->picture.data, png);
        EXPECT_TRUE(r.leftOut.empty());
    }
}

TEST(HtmlImport, InsertsAtTheCursorAndDropsUnusedStyles)
{
    RichStyle style;
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("before after"));
    // Position 7 lies behind "before ", six letters and a blank. The page brings its own blank
    // after "in", so the words end up with one blank between each two.
    c.setPosition(7);
    const size_t textStyles = style.TextStyles().size();
    HtmlReader reader({});
    ASSERT_TRUE(reader.Insert("<style>.unused { color: red } .x { font-weight: bold }</style><span class=\"x\">in</span> ", c, style));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("before in after"));
    // Of the page's rules, .x is used and .unused isn't, so the style grows by a single entry. The
    // blank after the span needs none, since it goes in with a style that is already there.
    EXPECT_EQ(style.TextStyles().size(), textStyles + 1); // only the bold one
    EXPECT_TRUE(style.TextStyles().back().bold);
}

// None of the repeated tags is closed, so the reader also has to end them all itself at the end of
// the page. Code that walked the elements recursively could run out of stack at 20,000 levels,
// which is what the first case is for.
TEST(HtmlImport, DeepNestingReadsWithoutCrashing)
{
    // Elements far deeper than anything sensible, and tables deeper than the native stream
    // allows: the text still arrives.
    const std::pair<const char*, int> cases[] = {{"<div><span>", 10000}, {"<table><tr><td>", 100}};
    for (const auto& [open, times] : cases) {
        SCOPED_TRACE(open);
        Imported r(QByteArray(open).repeated(times) + "deep");
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.Text().contains(QLatin1String("deep")));
    }
}

// Damaged input is no error: each page has to read with ok set, and the text that can be made out
// has to arrive, whatever becomes of the bad attributes around it.
TEST(HtmlImport, DamagedPagesReadWhatTheyCan)
{
    struct Case {
        QByteArray html;
        const char* text;
    };
    const Case cases[] = {
        {"", ""},
        {" \n\t ", ""},
        {"<table></table><table><tr></tr></table>x", "x"},
        {"<p>a<img>b<img src=\"data:image/png;base64,!!!\">c<img src=\"data:\">d</p>", "abcd"},
        {"<td colspan=\"99999\" rowspan=\"-4\">cell</td>", "cell"},
        {"<table><tr><td colspan=\"100000\" rowspan=\"100000\">big</td></tr></table>", "|big|"}, // a table has a paragraph before and after it
        {"<p style=\"font-size: -3pt; margin: ; border: 99999999999px solid; color: rgb(999,1)\">odd</p>", "odd"},
        {"<style>p { color: red </style><p>open</p>", "open"},
        // Nested margins beyond an int's range, each and added up.
        {"<div style=\"margin-left: 1e300px\"><div style=\"margin-left: 1e300px\"><div style=\"margin-left: 1e300px\">"
         "<p style=\"margin-left: 1e300px\">deep</p></div></div></div>",
         "deep"},
        {QByteArray("<p>\x00\xff\xfe</p>", 12), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html.toStdString());
        Imported r(c.html);
        EXPECT_TRUE(r.ok);
        // A case without an expected text checks just that the reading succeeds, where the result
        // for broken bytes isn't laid down.
        if (c.text)
            EXPECT_EQ(r.Text(), QString::fromLatin1(c.text));
    }
}

// Bytes without a byte-order mark or a meta charset: plain ASCII as it stands, and an
// encoding the detector finds that stays within 7 bits (ISO-2022-JP, by its escapes).
TEST(HtmlImport, PagesWithoutACharsetDecodeAsDetected)
{
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"<p>plain \"text\" &amp; tags</p>\r\n", QStringLiteral("<p>plain \"text\" &amp; tags</p>\r\n")},
        {"<p>\x1b$B$3$s$K$A$O\x1b(B</p>", QStringLiteral("<p>\u3053\u3093\u306B\u3061\u306F</p>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        // DecodeHtml turns bytes into characters and does nothing more: tags, entities and the
        // line end at the end come back unchanged.
        EXPECT_EQ(DecodeHtml(c.bytes), c.text);
    }
}

// Tables as large as the reader takes go in whole: more columns (up to 1,024) and rows than a
// damaged native stream is refused for, which the page never passes through.
// A table as large as a stream holds goes in whole; a longer one goes on as the next
// table, and cells beyond the columns a stream holds are left out: what is read is stored.
TEST(HtmlImport, LargeTablesGoInAsFarAsAStreamHoldsThem)
{
    // tableRows lists the rows of each table expected in the document, in order, and tableColumns
    // their common width. The first case is exactly at the column limit, the second 24 above it
    // and cut, the third 50 rows above the row limit and so split into a full table and one of 50.
    const struct {
        int rows, columns;
        std::vector<int> tableRows;
        int tableColumns;
    } cases[] = {{1, kMaxTableColumns, {1}, kMaxTableColumns},
                 {1, kMaxTableColumns + 24, {1}, kMaxTableColumns},
                 {kMaxTableRows + 50, 1, {kMaxTableRows, 50}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns));
        const QByteArray row = "<tr>" + QByteArray("<td>x</td>").repeated(c.columns) + "</tr>";
        Imported r("<table>" + row.repeated(c.rows) + "</table><p>after</p>");
        ASSERT_TRUE(r.ok);
        std::vector<int> rows;
        RichItems all(r.style, RichData::Of(r.doc));
        for (int i = 0; i < all.Count(); ++i)
            if (QTextTable* t = all.Table(i)) {
                rows.push_back(t->rows());
                EXPECT_EQ(t->columns(), c.tableColumns);
            }
        EXPECT_EQ(rows, c.tableRows);
        EXPECT_TRUE(r.Text().endsWith(QLatin1String("|after")));
        // The limits matter because of this: a document read from a page has to give a stream that
        // can be loaded again, however large the page's tables are.
        EXPECT_TRUE(StreamReadable(SaveStream(r.doc, r.style)));
    }
}

// A font size is kept between 1 and 1,638 points whatever the page gives: a length, a
// percentage or a keyword, and sizes far beyond what a number of the text style holds.
TEST(HtmlImport, FontSizesStayInTheirRange)
{
    // 120 digits are far beyond what an int or a float holds but still a finite double, so the
    // limit has to be applied before the number is narrowed.
    const std::string huge(120, '9');
    // Sizes are in half points against a parent of 12pt. 16px is 12pt, so 24; 200% is 24pt, so 48;
    // "larger" is 1.2 times the parent, 14.4pt or 28.8 half points, rounded to 29. x-large doesn't
    // depend on the parent. Below the range 0.1pt becomes 1pt, so 2, and above it all end at
    // 1,638pt, so 3276.
    const struct {
        std::string size;
        int halfPoints;
    } cases[] = {
        {"12pt", 24}, {"16px", 24}, {"x-large", 36}, {"200%", 48}, {"larger", 29}, {"0.1pt", 2},
        {"2000pt", 3276}, {huge + "pt", 3276}, {huge + "px", 3276}, {huge + "%", 3276}, {"1e300%", 3276},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The outer paragraph fixes the size that percentages and "larger" start from, so these
        // cases don't depend on the style's default.
        Imported r(QByteArray("<p style=\"font-size: 12pt\"><span style=\"font-size: ") + c.size.c_str() + "\">sized</span></p>");
        ASSERT_TRUE(r.ok);
        const RichItem* run = r.Run(QStringLiteral("sized"));
        ASSERT_TRUE(run);
        EXPECT_EQ(r.style.Text(run->styleNo).sizeHalfPoints, c.halfPoints);
    }
}

// What the writer writes, the reader reads back.
TEST(HtmlImport, ReadsTheExportBack)
{
    // Goes through the full page with its style sheet, since most of the formatting lies in the
    // class rules and not in the HTML. With the HTML alone the runs would come back without their
    // looks.
    const Exported e;
    Imported r(HtmlPage(e.html, e.css).toUtf8());
    ASSERT_TRUE(r.ok);
    const RichItem* title = r.Run(QStringLiteral("Title "));
    ASSERT_TRUE(title);
    EXPECT_TRUE(r.style.Text(title->styleNo).bold);
    const RichItem* link = r.Run(QStringLiteral("plain"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->linkTarget, QStringLiteral("https://example.org/"));
    ASSERT_TRUE(link->checkpoint);
    EXPECT_EQ(link->checkpoint->name, QStringLiteral("intro"));
    const RichItem* italic = r.Run(QStringLiteral("italic"));
    ASSERT_TRUE(italic);
    EXPECT_TRUE(italic->pageBreakBefore);
    EXPECT_EQ(r.style.Text(italic->styleNo).textColor, RichColor(0x336699));
    EXPECT_EQ(r.style.Text(italic->styleNo).vshift, VShift::Superscript);
    // Compares the picture's bytes, not just its presence: they have gone out as base64 and come
    // back, and the float: right of the export has to turn into a right placement again.
    bool picture = false;
    for (const RichItem& i : r.items)
        picture = picture || (i.kind == RichItemKind::Picture && i.picture.data == PngBytes() &&
                              i.picture.placement == PicturePlacement::Right);
    EXPECT_TRUE(picture);
    const QString text = r.Text();
    // The last piece is written with entities in the export, so finding it with plain & and <
    // shows that they are decoded once and not left or decoded twice.
    for (const char* part : {"bullet one", "number seven", "Boxed", "Centered", "wide", "The end & more <tags>"})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part << " in " << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("secret")));
}

namespace {

// A document with text to insert into, its style with the standard templates (which the
// inserted entries' templates are found among by name) and an entry of its own before the
// ones an insertion adds, so that the inserted entries get other numbers than they had.
struct Target {
    RichStyle style;
    QTextDocument doc;
    // Made from doc, so it has to be declared after it: members are built in the order of their
    // declaration.
    QTextCursor cursor{&doc};
    Target()
    {
        style.AssignStyleTemplates(StyleTemplateSet::BuiltIn());
        TextStyle own;
        own.italic = true;
        style.FindOrAddText(own);
        cursor.insertText(QStringLiteral("before after"));
        // Between "before " and "after", so an insertion has text on both sides and a fault in
        // splitting or joining the paragraph shows.
        cursor.setPosition(7);
    }
};

// Each block's format and text, and each of its fragments' format and text; the object
// index of a floating picture's frame left out (which frame number a picture got says
// nothing about the picture).
QStringList FormatsOf(const QTextDocument& doc)
{
    // Turns a format into comparable text: each property's number and its value as CBOR in hex,
    // which tells types apart as well as values. f is a copy, so clearing the property leaves the
    // document alone. QMap keeps its keys sorted, so equal formats give equal strings.
    const auto describe = [](QTextFormat f) {
        f.clearProperty(QTextFormat::ObjectIndex);
        QStringList out;
        const QMap<int, QVariant> props = f.properties();
        for (auto it = props.constBegin(); it != props.constEnd(); ++it)
            out << QStringLiteral("%1=%2").arg(it.key()).arg(QString::fromLatin1(QCborValue::fromVariant(it.value()).toCbor().toHex()));
        return out.join(QLatin1Char(' '));
    };
    QStringList out;
    // The document's chain of blocks runs through table cells too, so they are compared without
    // being looked for separately.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        out << QStringLiteral("block %1 [%2]").arg(describe(b.blockFormat()), b.text());
        for (auto it = b.begin(); !it.atEnd(); ++it)
            out << QStringLiteral("  run %1 [%2]").arg(describe(it.fragment().charFormat()), it.fragment().text());
    }
    return out;
}

} // namespace

// A read page goes into a document as its native stream would: the same items, formats
// and style entries as writing the page's stream and inserting it (the pictures' files put
// back after, which a stream doesn't carry), over the seed pages of the reader's fuzzing,
// the fixture document's export and pages of pictures from files, floating ones too.
TEST(HtmlImport, ContentGoesInAsItsStreamWould)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir.filePath(QStringLiteral("pic.png")), PngBytes(4, 3));
    std::vector<std::pair<QString, QByteArray>> pages;
    const QDir seeds(mlrtest::SourceDir() + QStringLiteral("/fuzz/corpus/rich_html"));
    for (const QString& name : seeds.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
        QFile f(seeds.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        pages.emplace_back(name, f.readAll());
    }
    // A moved or emptied folder would give no pages, and the test would pass with nearly nothing
    // compared; this makes it fail.
    ASSERT_GE(pages.size(), 10u);
    const Exported e;
    pages.emplace_back(QStringLiteral("the fixture's export"), HtmlPage(e.html, e.css).toUtf8());
    pages.emplace_back(QStringLiteral("pictures from files"),
                       "<h1 id=\"top\">Pictures</h1><p><img src=\"pic.png\" style=\"float: left\" alt=\"left\">a "
                       "<img src=\"pic.png\" width=\"8\"> b <a href=\"x.html\"><img src=\"pic.png\" align=\"right\"></a></p>"
                       "<table border=\"1\"><tr><td><img src=\"pic.png\">in a cell</td><td><ol><li>one</li><li>two</li></ol></td></tr></table>"
                       "<ul><li><img src=\"missing.png\">gone</li></ul><hr>");
    // Both ways from one document into one with text each.
    const auto compare = [](QTextDocument& read, const RichStyle& readStyle) {
        // The reference way: the read document is saved as a stream and inserted into a fresh
        // target. It comes before TakeContent(), which is given the document itself and not a
        // copy, and nothing below uses read after that.
        Target streamed;
        const int from = streamed.cursor.position();
        InsertStream(SaveStream(read, readStyle, {.savePictureData = true}), streamed.cursor, streamed.style);
        const int to = streamed.cursor.position();
        // The file names are collected in the order of the walk. The same walk over the target
        // meets the same pictures in the same order, so the n-th name belongs to the n-th picture
        // there.
        std::vector<QString> files;
        IterateItems(readStyle, RichData::Of(read), [&](RichItems& items, int i) {
            if (items.Kind(i) == RichItemKind::Picture)
                files.push_back(items.Item(i).picture.imageFileName);
            return true;
        });
        size_t next = 0;
        IterateItems(streamed.style, RichData::Of(streamed.doc), [&](RichItems& items, int i) {
            const auto [start, end] = items.Range(i);
            // Leaves out the target's own text around the insertion. Returning true goes on with
            // the walk, so an item that is passed over doesn't end it.
            if (start < from || end > to || items.Kind(i) != RichItemKind::Picture)
                return true;
            RichItem item = items.Item(i);
            item.picture.imageFileName = next < files.size() ? files[next] : QString();
            ++next;
            items.SetItem(i, item);
            return true;
        });
        // Each name has been given back once: fewer or more pictures in the target than in the
        // source would make the comparison below meaningless.
        EXPECT_EQ(next, files.size());

        Target taken;
        InsertContent(TakeContent(read, readStyle), taken.cursor, taken.style);
        // The cursor has to end at the same place behind the insertion, so that whatever a caller
        // inserts next lands alike in both ways.
        EXPECT_EQ(taken.cursor.position(), to);
        EXPECT_EQ(taken.doc.toPlainText(), streamed.doc.toPlainText());
        EXPECT_EQ(View(taken.style, taken.doc), View(streamed.style, streamed.doc));
        EXPECT_EQ(FormatsOf(taken.doc), FormatsOf(streamed.doc));
        // The lists are compared whole, order included. Items refer to styles by number, so the
        // same entries in another order would already be a difference.
        EXPECT_EQ(taken.style.TextStyles(), streamed.style.TextStyles());
        EXPECT_EQ(taken.style.ParaStyles(), streamed.style.ParaStyles());
        EXPECT_EQ(taken.style.ListStyles(), streamed.style.ListStyles());
        EXPECT_EQ(SaveStream(taken.doc, taken.style, {.savePictureData = true}),
                  SaveStream(streamed.doc, streamed.style, {.savePictureData = true}));
    };
    for (const auto& [name, html] : pages) {
        SCOPED_TRACE(name.toStdString());
        HtmlReadOptions options;
        options.baseFolder = dir.path();
        RichStyle readStyle;
        QTextDocument read;
        QTextCursor at(&read);
        ASSERT_TRUE(HtmlReader({}, options).Insert(html, at, readStyle));
        compare(read, readStyle);
    }
    // A document made item by item (templates, custom items, nested tables, lists), its
    // floating picture with the file it came from.
    SCOPED_TRACE("the fixture document");
    HtmlFixture fixture;
    fixture.Write();
    IterateItems(fixture.style, RichData::Of(fixture.doc), [&](RichItems& items, int i) {
        if (items.Kind(i) != RichItemKind::Picture)
            return true;
        // Item(i) gives a copy; the change reaches the document with SetItem(). The name is needed
        // because a stream doesn't carry it, and a lost one would go unnoticed if it were empty
        // from the start.
        RichItem item = items.Item(i);
        item.picture.imageFileName = QStringLiteral("/pictures/fixture.png");
        items.SetItem(i, item);
        return true;
    });
    compare(fixture.doc, fixture.style);
}

// CR LF, LF and CR each end one paragraph, and CR LF counts as one end, not two. An end at the
// very end of the text opens an empty paragraph, so two of them give three. A byte that isn't
// UTF-8 becomes the replacement character and the rest is kept.
TEST(PlainText, InsertAndOutput)
{
    struct Case {
        QByteArray in;
        QStringList paragraphs;
    };
    const Case cases[] = {
        {"one", {"one"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"x\r\n", {"x", ""}},
        {"\r\n\r\n", {"", "", ""}},
        {"caf\xc3\xa9 \xff!", {QStringLiteral("caf\u00e9 \ufffd!")}},
        {"tab\there", {"tab\there"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        RichStyle style;
        QTextDocument doc;
        QTextCursor cursor(&doc);
        InsertText(cursor, c.in);
        QStringList blocks;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            blocks << b.text();
        EXPECT_EQ(blocks, c.paragraphs);
        // The way back always writes CR LF between paragraphs, whichever line ends came in, and
        // none after the last one.
        EXPECT_EQ(TextOf(doc, style), c.paragraphs.join(QLatin1String("\r\n")));
    }
}

TEST(PlainText, InsertKeepsTheFormatsAndOutputWalksTables)
{
    HtmlFixture f;
    f.Write();
    const QString text = TextOf(f.doc, f.style);
    // A custom item writes its label here too, "[movie]", right after the text before it. In the
    // tables below a tab separates cells and CR LF separates rows; the hidden run is left out as
    // it is from the HTML.
    EXPECT_TRUE(text.startsWith(QLatin1String("Title plain\r\nitalic[movie]\r\n")));
    EXPECT_TRUE(text.contains(QLatin1String("cell 00\tcell 01\r\ncell 10\tcell 11\r\n\tdeep")));
    EXPECT_TRUE(text.contains(QLatin1String("wide\r\nleft\tright")));
    EXPECT_FALSE(text.contains(QLatin1String("secret")));

    // Inserted text takes the run's format and splits its paragraph.
    RichStyle style;
    QTextDocument doc;
    const int bold = style.FindOrAddText({.bold = true});
    QTextCursor c(&doc);
    InsertItem(style, c, TextRun(QStringLiteral("ab"), bold, true), false);
    // Between the two letters: X joins the first half and Y the second, so "ab" becomes "aX" and
    // "Yb". The second paragraph has to keep the bold style, though its first letter came from
    // plain text.
    c.setPosition(1);
    InsertText(c, QByteArray("X\nY"));
    RichItems items(style, RichData::Of(doc));
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Item(0).text, QStringLiteral("aX"));
    EXPECT_EQ(items.Item(1).text, QStringLiteral("Yb"));
    EXPECT_EQ(items.Item(1).styleNo, bold);
}

// Every table shape a page can have reads into a table its own stream holds: written, the
// stream loads back with the cells' text in place. Spans whose cells are all empty (a
// documentation tool's separator row) used to give a stream the reader refuses.
TEST(HtmlImport, EveryTableShapeReadsBackFromItsStream)
{
    // words is the text expected between "before" and "after", in reading order with one blank
    // between cells; empty cells leave no trace in it.
    const struct {
        const char* name;
        const char* html;
        const char* words;
    } cases[] = {
        {"empty full-width row", "<table><tr><td>a</td><td>b</td><td>c</td></tr><tr><td colspan=\"3\"></td></tr><tr><td>d</td><td>e</td><td>f</td></tr></table>", "a b c d e f"},
        {"empty full-width row last", "<table><tr><td>a</td><td>b</td></tr><tr><td colspan=\"2\"></td></tr></table>", "a b"},
        {"only an empty spanning row", "<table><tr><td colspan=\"4\"></td></tr></table>", ""},
        {"empty row span", "<table><tr><td rowspan=\"3\"></td><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr></table>", "a b c"},
        {"empty block span", "<table><tr><td rowspan=\"2\" colspan=\"2\"></td><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td><td>d</td><td>e</td></tr></table>", "a b c d e"},
        {"rowspan header", "<table><thead><tr><th rowspan=\"2\">h</th><th colspan=\"2\">g</th></tr><tr><th>x</th><th>y</th></tr></thead><tbody><tr><td>1</td><td>2</td><td>3</td></tr></tbody></table>", "h g x y 1 2 3"},
        {"short row", "<table><tr><td>a</td><td>b</td><td>c</td></tr><tr><td>d</td></tr></table>", "a b c d"},
        {"empty row", "<table><tr><td>a</td></tr><tr></tr><tr><td>b</td></tr></table>", "a b"},
        {"colspan in the middle", "<table><tr><td>a</td><td colspan=\"2\">b</td><td>c</td></tr><tr><td>1</td><td>2</td><td>3</td><td>4</td></tr></table>", "a b c 1 2 3 4"},
        {"empty colspan in the middle", "<table><tr><td>a</td><td colspan=\"2\"></td><td>c</td></tr><tr><td>1</td><td>2</td><td>3</td><td>4</td></tr></table>", "a c 1 2 3 4"},
        {"rowspan past the end", "<table><tr><td rowspan=\"9\">a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a b c"},
        {"overlapping spans", "<table><tr><td>a</td><td rowspan=\"2\">b</td></tr><tr><td colspan=\"3\">c</td></tr></table>", "a b c"},
        {"nested", "<table><tr><td>a<table><tr><td colspan=\"2\"></td></tr><tr><td>x</td><td>y</td></tr></table></td><td>b</td></tr></table>", "a x y b"},
        {"nested in a span", "<table><tr><td colspan=\"2\"><table><tr><td rowspan=\"2\"></td><td>x</td></tr><tr><td>y</td></tr></table></td></tr><tr><td>a</td><td>b</td></tr></table>", "x y a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Imported r(QByteArray("<p>before</p>") + c.html + "<p>after</p>");
        ASSERT_TRUE(r.ok);
        const QByteArray stream = SaveStream(r.doc, r.style);
        // A refused stream is printed in CBOR's readable notation and the case ends there. The
        // next one still runs, so one bad shape doesn't hide others.
        if (!StreamReadable(stream)) {
            ADD_FAILURE() << QCborValue::fromCbor(stream).toDiagnosticNotation().toStdString();
            continue;
        }
        QTextDocument back;
        RichStyle backStyle;
        ASSERT_NO_THROW(LoadStream(stream, back, backStyle));
        // simplified() turns tabs, line ends and runs of blanks into single blanks, so the
        // comparison is about the words and their order, not about how the table is laid out in
        // text.
        const QString text = TextOf(back, backStyle).simplified();
        EXPECT_TRUE(text.startsWith(QLatin1String("before"))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QLatin1String("after"))) << text.toStdString();
        // Cuts off "before" (6 characters) and "after" (5), 11 together: "before a b after" has
        // 16, so 5 are taken from position 6, " a b ", and trimmed to "a b".
        QString words = text.mid(6, text.size() - 11).simplified();
        words.remove(QLatin1Char('|'));
        EXPECT_EQ(words.simplified().toStdString(), c.words);
    }
}

// Anchors that meet before a heading all sit before its first character, each on a run of
// its own, and a table row's id is an anchor of its first cell.
TEST(HtmlImport, AnchorsSitBeforeTheTextAndRowsKeepTheirIds)
{
    Imported r("<h1 id=\"own\"><a name=\"first\"></a><a name=\"truth\"></a>Truth</h1>"
               "<table><tr id=\"row1\"><td>one</td><td>two</td></tr><tr id=\"row2\"><td>three</td></tr></table>");
    ASSERT_TRUE(r.ok);
    QStringList runs;
    IterateItems(r.style, RichData::Of(r.doc), [&](RichItems& items, int i) {
        const RichItem it = items.Item(i);
        // Writes a run as its checkpoint's name, "@" and its text, with the zero-width space shown
        // as "~". An anchor that got a run of its own then reads "own@~" instead of looking empty.
        runs << (it.checkpoint ? it.checkpoint->name + QLatin1Char('@') : QString()) + QString(it.text).replace(QChar(0x200B), QLatin1Char('~'));
        return true;
    });
    // The walk goes from the end.
    std::reverse(runs.begin(), runs.end());
    // A run holds one checkpoint, so of three anchors meeting at one place the first two get a
    // zero-width space each and the last one sits on the heading's text. The walk takes a table's
    // cells from first to last, so in the list turned round they stand from last to first.
    EXPECT_EQ(runs.join(QLatin1Char('|')).toStdString(), "own@~|first@~|truth@Truth|||row2@three|two|row1@one|");
    // The zero-width spaces are part of the text; without removing them it would start with two of
    // these and not with the heading.
    EXPECT_EQ(r.Text().remove(QChar(0x200B)).left(5), QStringLiteral("Truth"));
}
