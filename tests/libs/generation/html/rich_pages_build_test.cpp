// What the reader of the HTML-family outputs gets of the rich text: tables as tables and
// headings as headings. The sample's Web and EPUB builds and a topic written by the outside
// stream writer (tests/support/stream_writer.py) are built by the program and read back
// with Python's html.parser; headless Chromium shows two sample pages as artefacts.
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Builds a sample project with the mlr5 program and checks the pages that come out, judged by an
// HTML parser in a separate Python process. The fixture makes a new project for each test, and
// Build must run before a page can be read. Outline then turns a page into JSON, which Rows and
// Headings flatten into strings that can be compared with plain lists. Where the outline drops
// what a test needs, such as anchor names or style rules, the test reads the raw file itself.
const QString kPython = QStringLiteral("/usr/bin/python3");

// The outline of a page as html.parser reads it: its headings (tag, text), its tables (each
// row's cells as [tag, text]), list items, link targets and the texts of spans by class.
// The argument is an HTML file, or a book and the name of one of its pages.
const char* kOutline = R"PY(import json, sys, zipfile, html.parser
class P(html.parser.HTMLParser):
    def __init__(s):
        super().__init__(); s.out = {'headings': [], 'tables': [], 'items': [], 'links': [], 'spans': []}
        s.tables = []; s.cell = None; s.heading = None; s.item = None; s.span = None
    def handle_starttag(s, tag, attrs):
        a = dict(attrs)
        if tag == 'table': s.tables.append([])
        elif tag == 'tr' and s.tables: s.tables[-1].append([])
        elif tag in ('td', 'th') and s.tables: s.cell = [tag, '']; s.tables[-1][-1].append(s.cell)
        elif tag in ('h1', 'h2', 'h3', 'h4', 'h5', 'h6'): s.heading = [tag, '']; s.out['headings'].append(s.heading)
        elif tag == 'li': s.item = ['li', '']; s.out['items'].append(s.item)
        elif tag == 'a' and 'href' in a: s.out['links'].append(a['href'])
        elif tag == 'span': s.span = [a.get('class', ''), '']; s.out['spans'].append(s.span)
    def handle_endtag(s, tag):
        if tag == 'table' and s.tables: s.out['tables'].append(s.tables.pop())
        elif tag in ('td', 'th'): s.cell = None
        elif tag.startswith('h') and len(tag) == 2: s.heading = None
        elif tag == 'li': s.item = None
        elif tag == 'span': s.span = None
    def handle_data(s, d):
        for part in (s.cell, s.heading, s.item, s.span):
            if part is not None: part[1] += d
if len(sys.argv) > 2:
    z = zipfile.ZipFile(sys.argv[1])
    text = z.read([n for n in z.namelist() if n.endswith('/' + sys.argv[2])][0]).decode('utf-8')
else:
    text = open(sys.argv[1], encoding='utf-8').read()
p = P(); p.feed(text); p.close()
for t in p.out['tables']:
    for row in t:
        for c in row: c[1] = ' '.join(c[1].split())
print(json.dumps(p.out))
)PY";

// One argument is read as a plain HTML file, two as a zip and a page name, matched against the
// first entry ending in "/" plus that name. A failed run only records a failure here: output that
// isn't JSON gives an empty object, so callers then find no tables and no headings.
QJsonObject Outline(const QStringList& anArgs)
{
    const auto r = mlrtest::RunProgram(kPython, QStringList{QStringLiteral("-c"), QString::fromUtf8(kOutline)} + anArgs);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out).object();
}

// The rows of a table as "cell | cell" lines, header cells marked with "*".
QStringList Rows(const QJsonArray& aTable)
{
    // For example, [["th","Key"],["th","Action"]] becomes "*Key | *Action", so a plain cell turned
    // header, or the other way round, fails a comparison. The script has already collapsed the
    // white space inside cells, so line breaks in the markup don't matter.
    QStringList rows;
    for (const QJsonValue& row : aTable) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << (cell.toArray()[0].toString() == QLatin1String("th") ? QStringLiteral("*") : QString()) + cell.toArray()[1].toString();
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

// Gives each heading as its tag and text, such as "h2 Details", in page order. The script
// collapses white space in table cells only, so the ends are trimmed here, while runs of spaces
// inside a heading stay and would count as a difference.
QStringList Headings(const QJsonObject& anOutline)
{
    QStringList out;
    for (const QJsonValue& h : anOutline.value(QStringLiteral("headings")).toArray())
        out << h.toArray()[0].toString() + QLatin1Char(' ') + h.toArray()[1].toString().trimmed();
    return out;
}

class RichPagesBuild : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test builds from a project that
    // couldn't be made.
    void SetUp() override
    {
        project = keep.filePath(QStringLiteral("sample.mlr"));
        // Home, settings, temporary and runtime folders all point into the fixture's own
        // directories, which keeps a build apart from the user's settings and from other tests.
        env = {QStringLiteral("TMPDIR=") + tmp.path(), QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path(), QStringLiteral("QT_QPA_PLATFORM="),
               QStringLiteral("HOME=") + keep.path(), QStringLiteral("XDG_CONFIG_HOME=") + keep.filePath(QStringLiteral("config"))};
        const auto made = mlrtest::MakeSample(project);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }
    // "mlr5 <project> build -s -only=<build> -output=<build>:<file>"; the output folder.
    QString Build(const QString& aBuild, const QString& aFile)
    {
        // Each build gets a folder of its own name: Build("Web", "index.html") writes to
        // Web/index.html below keep. The path of that file is what comes back, so the Web tests
        // take its absolutePath() to reach the neighbouring pages.
        const QString file = keep.filePath(aBuild + QLatin1Char('/') + aFile);
        // Both parts go into "%1:%2" in a single arg call, so a percent sign in the path is not
        // taken for a placeholder.
        const auto r = mlrtest::RunProgram(mlrtest::BinPath(QStringLiteral("mlr5")),
                                           {project, QStringLiteral("build"), QStringLiteral("-s"), QStringLiteral("-only=") + aBuild,
                                            QStringLiteral("-output=%1:%2").arg(aBuild, file)},
                                           env, 300000);
        // This can't be an ASSERT, which needs a function returning void; after a failed build the
        // caller goes on with the path.
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        return file;
    }
    // The picture is kept for people to look at and is compared with nothing; the checks cover
    // only the exit code and the saving.
    void Screenshot(const QString& aPage, const QString& anArtifact)
    {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        // ASSERT leaves this function only, so the calling test still goes on, marked as failed.
        ASSERT_FALSE(chromium.isEmpty()) << "chromium is not installed";
        const QString shot = keep.filePath(anArtifact + QStringLiteral(".png"));
        const auto r = mlrtest::RunProgram(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                                      QStringLiteral("--hide-scrollbars"), QStringLiteral("--no-first-run"),
                                                      QStringLiteral("--user-data-dir=") + keep.filePath(QStringLiteral("chromium")),
                                                      QStringLiteral("--window-size=1100,1000"), QStringLiteral("--screenshot=") + shot,
                                                      QUrl::fromLocalFile(aPage).toString()},
                                           {}, 120000);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(mlrtest::SaveArtifact(QImage(shot), anArtifact).isEmpty());
    }
    // These exist before SetUp runs and are deleted with the fixture, so a path from Build is good
    // only within its test.
    QTemporaryDir keep, tmp, runtime;
    QString project;
    QStringList env;
};

// The sample's table marks no header row: its first row is bold text.
const QStringList kShortcuts = {QStringLiteral("Keys | Command"), QStringLiteral("Ctrl+N | New invoice"),
                                QStringLiteral("Ctrl+Shift+B | New bill"), QStringLiteral("Ctrl+R | Run the last report"),
                                QStringLiteral("F5 | Refresh the ledger")};

TEST_F(RichPagesBuild, TheSampleSiteHasItsTablesAndHeadings)
{
    const QString site = QFileInfo(Build(QStringLiteral("Web"), QStringLiteral("index.html"))).absolutePath();
    const QString shortcuts = site + QStringLiteral("/keyboard-shortcuts.html");
    const QJsonObject page = Outline({shortcuts});
    const QJsonArray tables = page.value(QStringLiteral("tables")).toArray();
    // Stops the test here because the next check reads tables[0]; the whole outline is printed to
    // show what was found instead.
    ASSERT_EQ(tables.size(), 1) << QJsonDocument(page).toJson().toStdString();
    // kShortcuts has no "*", so the first row must come out as ordinary cells too.
    EXPECT_EQ(Rows(tables[0].toArray()), kShortcuts);
    EXPECT_TRUE(Headings(page).contains(QStringLiteral("h2 Details"))) << Headings(page).join(", ").toStdString();
    // The anchor a link leads to stays on its heading.
    QFile html(shortcuts);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    // The outline keeps links with an href only, so a named anchor has to be looked for in the raw
    // page. The class number may vary, but the anchor must follow the opening tag directly.
    EXPECT_TRUE(QString::fromUtf8(html.readAll()).contains(QRegularExpression(QStringLiteral("<h2 dir=\"auto\" class=\"mlrps\\d+\"><a name=\"details\"></a>"))));
    const QJsonObject requirements = Outline({site + QStringLiteral("/system-requirements.html")});
    EXPECT_EQ(requirements.value(QStringLiteral("tables")).toArray().size(), 1);
    Screenshot(shortcuts, QStringLiteral("web_keyboard_shortcuts"));
    Screenshot(site + QStringLiteral("/system-requirements.html"), QStringLiteral("web_system_requirements"));
}

TEST_F(RichPagesBuild, TheSampleBookHasItsTablesInXhtml)
{
    const QString book = Build(QStringLiteral("EPUB"), QStringLiteral("guide.epub"));
    const QJsonObject page = Outline({book, QStringLiteral("keyboard-shortcuts.xhtml")});
    const QJsonArray tables = page.value(QStringLiteral("tables")).toArray();
    ASSERT_EQ(tables.size(), 1) << QJsonDocument(page).toJson().toStdString();
    EXPECT_EQ(Rows(tables[0].toArray()), kShortcuts);
    EXPECT_TRUE(Headings(page).contains(QStringLiteral("h2 Details")));
}

// A topic written by the outside writer from the format page: its page shows its
// headings, bold run, link, list and table, every character as written.
TEST_F(RichPagesBuild, AnOutsideWrittenTopicShowsWholeOnItsPage)
{
    // The topic has to be in the project before Build runs; its last argument is also the name of
    // the page read below.
    const auto added = mlrtest::RunProgram(kPython, {mlrtest::SourceDir() + QStringLiteral("/tests/support/stream_writer.py"), project,
                                                     QStringLiteral("Outside topic"), QStringLiteral("outside-topic")});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    const QString site = QFileInfo(Build(QStringLiteral("Web"), QStringLiteral("index.html"))).absolutePath();
    const QJsonObject page = Outline({site + QStringLiteral("/outside-topic.html")});
    // The whole list is compared, so an extra, missing or reordered heading fails, unlike the
    // contains checks on the sample's pages.
    EXPECT_EQ(Headings(page), (QStringList{QStringLiteral("h1 Outside topic"), QStringLiteral("h2 Overview"), QStringLiteral("h3 Details")}));
    const QJsonArray tables = page.value(QStringLiteral("tables")).toArray();
    ASSERT_EQ(tables.size(), 1) << QJsonDocument(page).toJson().toStdString();
    // The parser decodes character references before the script sees the text, so an escaped
    // "&lt;" in the page compares as "<".
    EXPECT_EQ(Rows(tables[0].toArray()),
              (QStringList{QStringLiteral("*Key | *Action"), QStringLiteral("F1 | Help \u4e2d\u6587 \u00df \U0001F600 < > & \" '")}));
    EXPECT_TRUE(page.value(QStringLiteral("links")).toArray().contains(QStringLiteral("https://example.org/")));
    QStringList items;
    for (const QJsonValue& i : page.value(QStringLiteral("items")).toArray())
        items << i.toArray()[1].toString();
    // Item texts are compared untrimmed, so white space added inside an item would show up here.
    EXPECT_EQ(items, (QStringList{QStringLiteral("first point"), QStringLiteral("second point")}));
    // The bold run's class is bold in the site's style sheet.
    QString boldClass;
    for (const QJsonValue& s : page.value(QStringLiteral("spans")).toArray())
        if (s.toArray()[1].toString() == QLatin1String("bold words"))
            boldClass = s.toArray()[0].toString();
    // An empty name would leave the pattern below looking for a bare ". {".
    ASSERT_FALSE(boldClass.isEmpty());
    QString css;
    for (const QString& name : QDir(site).entryList({QStringLiteral("*.css")})) {
        QFile f(site + QLatin1Char('/') + name);
        if (f.open(QIODevice::ReadOnly))
            css += QString::fromUtf8(f.readAll());
    }
    // The space and brace after the name keep a class ending in 1 from matching one ending in 12.
    // The capture holds the declarations of the first such rule, up to its closing brace.
    const QRegularExpressionMatch rule = QRegularExpression(QStringLiteral("\\.%1 \\{([^}]*)\\}").arg(boldClass)).match(css);
    ASSERT_TRUE(rule.hasMatch()) << css.toStdString();
    EXPECT_TRUE(rule.captured(1).contains(QLatin1String("font-weight: bold;")));
}

} // namespace
