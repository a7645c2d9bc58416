// The syntax highlighter: listing, colour settings, and its HTML and RTF checked with
// real readers (headless Chromium, LibreOffice when installed).
#include "libs/core/TMlrCliServiceSyntaxHighlighter.h"
#include "libs/common/MlrException.h"
#include "tests/libs/services/PictureFixtures.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>

namespace {

// Runs the highlighter on short pieces of code and reads back the HTML and RTF it writes, as exact
// fragments or as whole documents through Chromium, LibreOffice and Python's HTML parser. Every
// test gets fresh user and system folders. Settings files are put there with Write before the code
// is highlighted: a colour comes from the user's file, else the program's, else the built-in
// default. The assertion in Write ends only Write itself, so after a failed write the calling test
// goes on.
void Write(const QString& path, const QByteArray& data)
{
    ASSERT_TRUE(fixtures::WriteFile(path, data)) << path.toStdString();
}

// Holds what is easily lost: a comment over two lines, a tab, HTML and RTF special characters,
// letters outside ASCII. It ends without a line break, which the LibreOffice comparison relies on.
const QString kCode = QString::fromUtf8(
    "/* Multi-line\n   comment */\n"
    "#include <vector>\n"
    "int main() {\n"
    "\tconst char* s = \"a < b && c > d {}\\\\\";\n"
    "\treturn 42; // é 日本\n"
    "}");

class HighlighterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        userFolder = dir.filePath("user");
        systemFolder = dir.filePath("system");
        QDir().mkpath(userFolder);
        QDir().mkpath(systemFolder);
    }
    // The folders are given as functions that capture this fixture, so a highlighter must not
    // outlive it.
    TMlrCliServiceSyntaxHighlighter Make()
    {
        return TMlrCliServiceSyntaxHighlighter([this] { return userFolder; }, [this] { return systemFolder; });
    }
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. After a failure the
    // caller gets whatever the buffer holds.
    QByteArray Html(TMlrCliServiceSyntaxHighlighter& h, const QString& code, const QString& language)
    {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        EXPECT_TRUE(h.HighlightCodeToHTMLStream(code, language, buffer));
        return buffer.data();
    }
    QByteArray Rtf(TMlrCliServiceSyntaxHighlighter& h, const QString& code, const QString& language)
    {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        EXPECT_TRUE(h.HighlightCodeToRTFStream(code, language, buffer));
        return buffer.data();
    }

    QTemporaryDir dir;
    QString userFolder, systemFolder;
};

TEST_F(HighlighterTest, AvailableHighlightersAreSortedAndKept)
{
    auto h = Make();
    const auto& list = h.GetAvailableHighlighters();
    ASSERT_GE(list.size(), 10);
    // Strictly less, ignoring case: two entries whose names differ only in case would fail as well
    // as two out of order.
    for (qsizetype i = 1; i < list.size(); ++i)
        EXPECT_LT(list[i - 1].FriendlyName.compare(list[i].FriendlyName, Qt::CaseInsensitive), 0);
    QStringList names;
    for (const auto& entry : list)
        names << entry.Name;
    for (const char* expected : {"C++", "HTML", "ObjectPascal", "SQL", "XML", "JavaScript", "Python"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(expected))) << expected;
    // Compares addresses: a second call must hand out the same list, so references taken earlier
    // stay usable.
    EXPECT_EQ(&h.GetAvailableHighlighters(), &list);
}

TEST_F(HighlighterTest, RefusalsLeaveTheStreamAlone)
{
    auto h = Make();
    // The language must match an entry's Name exactly, case included; a file name such as
    // "cpp.lang" is refused.
    const struct { const char* name; QString code; QString language; } cases[] = {
        {"empty code", QString(), "C++"},
        {"wrong case", "int x;", "c++"},
        {"unknown", "int x;", "Klingon"},
        {"class type is not a name", "int x;", "cpp.lang"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        // Set before open, as QBuffer ignores setData once it is open; ReadWrite then keeps the
        // content.
        buffer.setData("untouched");
        buffer.open(QIODevice::ReadWrite);
        EXPECT_FALSE(h.HighlightCodeToHTMLStream(c.code, c.language, buffer));
        EXPECT_FALSE(h.HighlightCodeToRTFStream(c.code, c.language, buffer));
        EXPECT_EQ(buffer.data(), "untouched");
    }
}

TEST_F(HighlighterTest, OutputReplacesTheStreamAndRewinds)
{
    auto h = Make();
    QBuffer buffer;
    // Far longer than the page written over it, so text left after the end would break the
    // endsWith check. The seek to 500 shows that writing starts at the beginning wherever the
    // stream stood.
    buffer.setData(QByteArray(100000, 'x'));
    buffer.open(QIODevice::ReadWrite);
    buffer.seek(500);
    ASSERT_TRUE(h.HighlightCodeToHTMLStream("int x;", "C++", buffer));
    EXPECT_EQ(buffer.pos(), 0);
    EXPECT_TRUE(buffer.data().startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(buffer.data().endsWith("</html>\n"));
}

TEST_F(HighlighterTest, ElementsAndStateAcrossLines)
{
    auto h = Make();
    const QString html = QString::fromUtf8(Html(h, kCode, "C++"));
    // The second line of the comment has no opening mark of its own, so its class shows that state
    // is passed from line to line, and the leading blanks belong to the span.
    EXPECT_TRUE(html.contains("<span class=\"Comment\">   comment */</span>")) << html.toStdString();
    EXPECT_TRUE(html.contains("<span class=\"ReservedWord\">return</span>"));
    EXPECT_TRUE(html.contains("<span class=\"Number\">42</span>"));
    EXPECT_TRUE(html.contains("font-family: 'Courier New'; font-size: 10pt"));
    EXPECT_TRUE(html.contains("&lt; b &amp;&amp; c &gt; d"));
}

// Chromium parses the page; the text it finds in the code block is the code itself.
TEST_F(HighlighterTest, HtmlOpensInChromium)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    auto h = Make();
    const QString page = dir.filePath("code.html");
    Write(page, Html(h, kCode, "C++"));
    // A profile inside the temporary folder keeps the run apart from the user's own browser;
    // --dump-dom prints the page as Chromium parsed it.
    const auto r = mlrtest::RunProgram(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                                  "--user-data-dir=" + dir.filePath("profile"), "--dump-dom",
                                                  QUrl::fromLocalFile(page).toString()},
                                       {}, 120000);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString dom = dir.filePath("dom.html");
    Write(dom, r.out);
    const QString script = dir.filePath("text.py");
    // Joins the text inside the code element, with entities turned back into characters, and after
    // a zero byte lists the text seen under ReservedWord. The code holds no zero byte, so the
    // split below gives two parts.
    Write(script, "import sys, html.parser\n"
                  "class P(html.parser.HTMLParser):\n"
                  "    def __init__(s):\n"
                  "        super().__init__(); s.inside = False; s.text = []; s.keywords = []; s.cls = None\n"
                  "    def handle_starttag(s, tag, attrs):\n"
                  "        if tag == 'code': s.inside = True\n"
                  "        if tag == 'span': s.cls = dict(attrs).get('class')\n"
                  "    def handle_endtag(s, tag):\n"
                  "        if tag == 'code': s.inside = False\n"
                  "    def handle_data(s, d):\n"
                  "        if s.inside:\n"
                  "            s.text.append(d)\n"
                  "            if s.cls == 'ReservedWord': s.keywords.append(d)\n"
                  "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
                  "sys.stdout.write(''.join(p.text) + '\\x00' + ','.join(p.keywords))\n");
    const auto text = mlrtest::RunProgram("python3", {script, dom});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    const QList<QByteArray> parts = text.out.split('\0');
    ASSERT_EQ(parts.size(), 2);
    // Equality with the whole source: a lost tab, line break, escape or non-ASCII letter would
    // show here.
    EXPECT_EQ(QString::fromUtf8(parts[0]), kCode);
    EXPECT_TRUE(parts[1].split(',').contains("return")) << parts[1].toStdString();
}

// LibreOffice reads the RTF back to the same text, colours included.
TEST_F(HighlighterTest, RtfOpensInLibreOffice)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    auto h = Make();
    const QString rtf = dir.filePath("code.rtf");
    Write(rtf, Rtf(h, kCode, "C++"));
    auto r = mlrtest::RunOffice({"--convert-to", "txt:Text (encoded):UTF8", "--outdir", dir.path(), rtf}, 180000);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QString text = QString::fromUtf8(mlrtest::ReadFile(dir.filePath("code.txt")));
    // Undoes what a text export may add: a byte order mark, CRLF line ends and line breaks at the
    // end. kCode has none of these, so removing them hides no difference in the code.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace("\r\n", "\n");
    while (text.endsWith('\n'))
        text.chop(1);
    EXPECT_EQ(text, kCode);

    r = mlrtest::RunOffice({"--convert-to", "html", "--outdir", dir.path(), rtf}, 180000);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString html = QString::fromUtf8(mlrtest::ReadFile(dir.filePath("code.html"))).toLower();
    EXPECT_TRUE(html.contains("#000080")) << "keyword colour";
    EXPECT_TRUE(html.contains("#008000")) << "comment colour";
}

TEST_F(HighlighterTest, UserSettingsOverrideTheProgramsForTheirLanguageOnly)
{
    // Comments: system file says red, the user's C++ file says teal with a yellow background.
    Write(systemFolder + "/C++.ini", "[Comment]\nForeground=255\nBackground=536870911\nStyle=0\n");
    // Section and key are in lower case here and must match all the same. Style adds up bits, 5 =
    // 1 (bold) + 4 (underline), and Foreground 255 is red, because red is the lowest byte.
    Write(systemFolder + "/Java.ini", "[comment]\nforeground=255\nStyle=5\n");
    // 8421376 is 0x808000: blue 0x80, green 0x80, red 0, written as #008080 in CSS. 65535 is
    // 0x00FFFF, red and green full, so #ffff00.
    Write(userFolder + "/C++.ini", "[Comment]\nForeground=8421376\nBackground=65535\nStyle=1\n");
    auto h = Make();
    const QString cpp = QString::fromUtf8(Html(h, "// x", "C++"));
    EXPECT_TRUE(cpp.contains(".Comment { color: #008080; background-color: #ffff00; font-weight: bold; }")) << cpp.toStdString();
    const QString java = QString::fromUtf8(Html(h, "// x", "Java"));
    EXPECT_TRUE(java.contains(".Comment { color: #ff0000; font-weight: bold; text-decoration: underline; }"))
        << java.toStdString();
    // No file for Python in either folder, so the built-in colours show: the files of C++ and Java
    // don't leak into it.
    const QString python = QString::fromUtf8(Html(h, "# x", "Python"));
    EXPECT_TRUE(python.contains(".Comment { color: #008000; font-style: italic; }")) << python.toStdString();

    const QString rtf = QString::fromLatin1(Rtf(h, "// x", "C++"));
    EXPECT_TRUE(rtf.contains("\\red0\\green128\\blue128;\\red255\\green255\\blue0;")) << rtf.toStdString();
    // The colour table gets teal as entry 1 and yellow as entry 2, which the group picks as text
    // and background; \b is the bold of Style=1.
    EXPECT_TRUE(rtf.contains("{\\cf1\\cb2\\highlight2\\b // x}")) << rtf.toStdString();
}

// Each language's tokens are coloured by that language's own attributes: HTML tags by
// "Tag", not by a generic keyword or label.
TEST_F(HighlighterTest, TokensTakeTheirLanguagesAttributes)
{
    // A row passes when its span occurs anywhere in the page. Class names are attribute names
    // without spaces, "Entity and Declaration" to "EntityandDeclaration", and the ampersand that
    // starts an entity in the code is itself escaped in the output.
    const struct {
        const char* language;
        QString code;
        QString span;  // class and text of one span of the output
    } cases[] = {
        {"HTML", "<a href=\"x.htm\">link</a>", "<span class=\"Tag\">&lt;a</span>"},
        {"HTML", "<a href=\"x.htm\">link</a>", "<span class=\"AttributeName\">href</span>"},
        {"HTML", "<a href=\"x.htm\">link</a>", "<span class=\"AttributeValue\">&quot;x.htm&quot;</span>"},
        {"HTML", "<p>&amp;</p>", "<span class=\"EntityandDeclaration\">&amp;amp;</span>"},
        {"HTML", "<!-- note -->", "<span class=\"Comment\">&lt;!-- note --&gt;</span>"},
        {"XML", "<?xml version=\"1.0\"?><r a=\"1\"/>", "<span class=\"AttributeName\">a</span>"},
        {"JSON", "{\"name\": 1}", "<span class=\"Key\">&quot;name&quot;</span><span class=\"Symbol\">: </span>"},
        {"LaTeX", "\\section{Intro}", "<span class=\"Command\">\\section</span>"},
        {"Diff", "--- a.txt\n+++ b.txt\n+added line", "<span class=\"AddedLine\">+added line</span>"},
        {"Batch", "cd C:\\Windows", "<span class=\"Path\">"},
        {"C++", "return 1;", "<span class=\"ReservedWord\">return</span>"},
    };
    auto h = Make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const QString html = QString::fromUtf8(Html(h, c.code, c.language));
        EXPECT_TRUE(html.contains(c.span)) << html.toStdString();
        // Every class used has its rule: the spans are of the language's attributes.
        const QStringList attributes = h.CreateHighlighter(c.language).AttributeNames();
        static const QRegularExpression used("<span class=\"([^\"]*)\">");
        for (auto m = used.globalMatch(html); m.hasNext();) {
            const QString cls = m.next().captured(1);
            EXPECT_TRUE(std::any_of(attributes.begin(), attributes.end(), [&](QString a) { return a.remove(' ') == cls; }))
                << cls.toStdString();
        }
    }
}

// The attributes a language offers are its highlighter's: HTML has its markup's and none
// of the programming languages' words; an unknown or wrongly cased name has none.
TEST_F(HighlighterTest, EachLanguageHasItsOwnAttributes)
{
    auto h = Make();
    const struct {
        const char* language;
        QStringList has;
        QStringList hasNot;
    } cases[] = {
        {"HTML", {"Text", "Tag", "Attribute Name", "Attribute Value", "Comment", "Entity and Declaration"},
         {"Identifier", "Reserved Word", "Label", "Preprocessor"}},
        {"XML", {"Text", "Tag", "Attribute Name", "Attribute Value", "Comment"}, {"Identifier", "Label", "Number"}},
        {"C++", {"Identifier", "Comment", "Reserved Word", "Type", "String", "Number", "Preprocessor", "Symbol"}, {"Tag", "Text"}},
        {"Python", {"Identifier", "Comment", "Reserved Word", "String", "Number"}, {"Label", "Tag"}},
        {"JSON", {"Text", "Key", "String", "Number"}, {"Comment", "Label"}},
        {"Diff", {"Text", "Removed Line", "Added Line", "Line Range"}, {"Comment", "Identifier"}},
    };
    // Joined lists as set members: equal lists would collapse to one and make the set smaller than
    // the table.
    QSet<QString> lists;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const QStringList names = h.CreateHighlighter(c.language).AttributeNames();
        for (const QString& n : c.has)
            EXPECT_TRUE(names.contains(n)) << n.toStdString() << " in " << names.join(", ").toStdString();
        for (const QString& n : c.hasNot)
            EXPECT_FALSE(names.contains(n)) << n.toStdString() << " in " << names.join(", ").toStdString();
        lists.insert(names.join('|'));
    }
    EXPECT_EQ(lists.size(), int(std::size(cases))) << "no two languages share one list";
    // An unknown name gives a highlighter without attributes, not an exception.
    for (const char* none : {"Klingon", "html", "html.lang"})
        EXPECT_TRUE(h.CreateHighlighter(none).AttributeNames().isEmpty()) << none;
}

// A user's HTML file colours tags; its sections are the language's own.
TEST_F(HighlighterTest, AnHtmlSettingsFileColoursTags)
{
    // [Attribute Value] sets a background alone, so its built-in #0000ff stays as text colour
    // beside the yellow.
    Write(userFolder + "/HTML.ini", "[Tag]\nForeground=255\nStyle=0\n[Attribute Value]\nBackground=65535\n");
    auto h = Make();
    const QString html = QString::fromUtf8(Html(h, "<b class=\"x\">bold</b>", "HTML"));
    EXPECT_TRUE(html.contains(".Tag { color: #ff0000; }")) << html.toStdString();
    EXPECT_TRUE(html.contains(".AttributeValue { color: #0000ff; background-color: #ffff00; }")) << html.toStdString();
    const QString cpp = QString::fromUtf8(Html(h, "int x;", "C++"));
    EXPECT_FALSE(cpp.contains(".Tag")) << "no tags in C++";
}

TEST_F(HighlighterTest, UnreadableSettingsFileRaises)
{
    // A folder with the file's name exists but can't be read as a file, whoever runs the test.
    QDir().mkpath(userFolder + "/SQL.ini");
    auto h = Make();
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    EXPECT_THROW(h.HighlightCodeToHTMLStream("select 1", "SQL", buffer), mlr::EFileError);
    // The failure belongs to SQL alone: the same highlighter and buffer still serve XML, so one
    // language's bad file doesn't block the others.
    EXPECT_TRUE(h.HighlightCodeToHTMLStream("select 1", "XML", buffer));
}

TEST_F(HighlighterTest, RtfEscapes)
{
    auto h = Make();
    const QString rtf = QString::fromLatin1(Rtf(h, QString::fromUtf8("x = \"{\\\\}\tè\";"), "C++"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi"));
    // The string and its escape sequence share the String attribute: one group.
    for (const char* escaped : {"{\\cf1 \"\\{\\\\\\\\\\}\\tab \\u232?\"}", "{\\cf0 ;}"})
        EXPECT_TRUE(rtf.contains(QLatin1String(escaped))) << escaped << "\n" << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("{\\f0\\fmodern\\fcharset0 Courier New;}"));
    // RTF counts font size in half points: 20 is the 10pt of the HTML page.
    EXPECT_TRUE(rtf.contains("\\fs20 "));
}

} // namespace
