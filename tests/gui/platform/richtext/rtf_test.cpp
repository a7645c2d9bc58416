// RTF writing and reading: LibreOffice and Python's html.parser as the outside readers of
// what we write, LibreOffice's and the syntax highlighter's RTF as outside input, our own
// round trip, a help-file source, code pages, and input that must be refused.
#include "RichFixture.h"
#include "RtfFixture.h"
#include "libs/core/TMlrCliServiceSyntaxHighlighter.h"
#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichRtfReader.h"
#include "libs/platform/richtext/RichRtfWriter.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QUrl>
#include <gtest/gtest.h>

using namespace mlr::richtext;
using namespace mlr::richtext::test;

namespace {

// Checks RtfWriter and RtfReader by what goes in and what comes out. The fixture tests turn
// FixtureDocument into RTF and then search the bytes, hand them to another program through files
// in a temporary folder, or load them again with ReadRtf. The remaining tests give the reader
// hand-written RTF or build small documents with InsertItem. Results are mostly compared as flat
// lists of items, whose style numbers have a meaning only together with the RichStyle of the same
// document, so the helpers take both.
void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // A fatal assertion returns from this helper alone, and the calling test carries on after it.
    // It also needs a function returning void, so WriteFile can't hand back a result.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    // The QFile destructor flushes and closes the file when the helper returns, so a program
    // started afterwards finds the complete data.
    f.write(data);
}

// Every item of a document, tables (then their cells' items) in document order.
std::vector<RichItem> InOrder(const RichStyle& style, QTextDocument& doc)
{
    std::vector<RichItem> all;
    IterateItems(style, RichData::Of(doc), [&](RichItems& items, int i) {
        // The walk meets the last item first, so each one goes in at the front to give document
        // order. Appending here would reverse the sequence and break the tests that look at the
        // item following another.
        all.insert(all.begin(), items.Item(i));
        return true;
    });
    return all;
}

std::vector<RichItem> Pictures(const RichStyle& style, QTextDocument& doc)
{
    std::vector<RichItem> pictures;
    for (const RichItem& item : InOrder(style, doc))
        if (item.kind == RichItemKind::Picture)
            pictures.push_back(item);
    return pictures;
}

QByteArray Encoded(const QImage& image, const char* format)
{
    // The buffer writes straight into this array, so it has to be declared before the buffer and
    // outlive it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Gives the first text item containing the words, or null if there is none, so callers assert
// before using it. The pointer leads into the vector passed in and is valid only while that vector
// exists.
const RichItem* FindRun(const std::vector<RichItem>& items, const QString& text)
{
    for (const RichItem& item : items)
        if (item.kind == RichItemKind::Text && item.text.contains(text))
            return &item;
    return nullptr;
}

std::vector<QTextTable*> Tables(const RichStyle& style, QTextDocument& doc)
{
    std::vector<QTextTable*> tables;
    IterateItems(style, RichData::Of(doc), [&](RichItems& items, int i) {
        // Table() is null for an item that isn't a table. Inserting at the front, as in InOrder,
        // puts an outer table ahead of one nested in its cells, so index 0 is the outer table.
        if (QTextTable* t = items.Table(i))
            tables.insert(tables.begin(), t);
        return true;
    });
    return tables;
}

QString CellText(QTextTable* table, int row, int column)
{
    // Selects from the cell's first to its last cursor position. Qt's selectedText() separates
    // paragraphs with U+2029 instead of a newline, so comparing with a plain string suits cells of
    // one paragraph.
    QTextCursor c = table->cellAt(row, column).firstCursorPosition();
    c.setPosition(table->cellAt(row, column).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return c.selectedText();
}

QImage Pixels(const QByteArray& bytes)
{
    QImage image;
    image.loadFromData(bytes);
    // QImage's comparison treats images of different formats as different even if they look the
    // same, so both sides are brought to one format first. Bytes Qt can't decode give a null
    // image, which is why several tests check the size or the number of pictures as well.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Keeps what one read produced together: the items of doc refer to styles by number, and those
// numbers index into this style. A QTextDocument can't be copied or moved, so ReadRtf returns the
// whole on the heap.
struct Read {
    RichStyle style;
    QTextDocument doc;
    bool ok = false;
    QString error;
    QStringList warnings;
};

// Loads into a new document with a new style, so nothing from an earlier read can influence the
// result. With the default options, footnotes and hidden text are dropped.
std::unique_ptr<Read> ReadRtf(const QByteArray& rtf, RtfReadOptions options = {}, const RichHooks& hooks = {})
{
    auto r = std::make_unique<Read>();
    RtfReader reader(r->style, hooks, options);
    r->ok = reader.Load(rtf, r->doc);
    // The reader is local, so its error and warnings are taken over before it goes away.
    r->error = reader.Error();
    r->warnings = reader.Warnings();
    return r;
}

// LibreOffice headless (tests/support's RunOffice); skipped where it isn't installed.
class LibreOffice {
public:
    // Looks for the program on the search path; an empty result is what Available() reports as not
    // installed. The folder is held by reference, so the QTemporaryDir has to outlive this object.
    explicit LibreOffice(const QTemporaryDir& dir) : m_dir(dir), m_soffice(QStandardPaths::findExecutable("soffice")) {}
    bool Available() const { return !m_soffice.isEmpty(); }

    // Converts a file in the folder to `filter` and returns the converted file's path.
    QString Convert(const QString& file, const QString& filter, const QString& extension, const QStringList& extra = {})
    {
        // One output folder for each extension keeps conversions of the same source apart:
        // fixture.rtf converted to text becomes out-txt/fixture.txt.
        const QString out = m_dir.filePath("out-" + extension);
        QDir().mkpath(out);
        const auto r = mlrtest::RunOffice(QStringList(extra) << "--convert-to" << filter << "--outdir" << out << file, 180000);
        // A fatal assertion isn't possible in a function that returns a value, so a failed
        // conversion is recorded and the path is returned regardless. The caller may then find no
        // file there.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The converter picks the file name itself: the source's name with its last extension
        // replaced. completeBaseName() keeps earlier dots, so a.b.rtf would give a.b.txt.
        return out + "/" + QFileInfo(file).completeBaseName() + "." + extension;
    }

private:
    const QTemporaryDir& m_dir;
    QString m_soffice;
};

QString TextOf(const QString& path)
{
    // Brings exported text to one form: a leading byte order mark would otherwise stick to the
    // first line, and CR LF line ends would leave a CR at the end of each line.
    QString text = QString::fromUtf8(mlrtest::ReadFile(path));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text.replace("\r\n", "\n");
}

class RtfTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so a test may change f.doc without
    // affecting the next. Write() has to run before Written(), which serialises whatever the
    // document holds at that moment.
    void SetUp() override { f.Write(); }
    QByteArray Written(const RichHooks& hooks = {}, RtfWriteOptions options = {})
    {
        return RtfWriter(f.doc, f.style, hooks, options).Write();
    }
    FixtureDocument f;
    QTemporaryDir dir;
};

} // namespace

TEST_F(RtfTest, WrittenRtfIsAsciiWithUnicodeEscapes)
{
    QTextCursor c(&f.doc);
    c.movePosition(QTextCursor::End);
    c.insertText(QString::fromUtf8(" é€ 日本 {x}\\"));
    const QByteArray rtf = Written();
    ASSERT_TRUE(rtf.startsWith("{\\rtf1\\ansi"));
    // The check stops at the first \bin, because the raw picture bytes after it may have any
    // value.
    for (char ch : rtf.left(rtf.indexOf("\\bin")))
        ASSERT_LT(static_cast<unsigned char>(ch), 0x80);
    EXPECT_TRUE(rtf.contains("\\u233?\\u8364? \\u26085?\\u26412? \\{x\\}\\\\"));
    EXPECT_TRUE(rtf.contains("{\\*\\bkmkstart intro}"));
    EXPECT_TRUE(rtf.contains("HYPERLINK \"https://example.org/\""));
    EXPECT_TRUE(rtf.contains("\\pngblip"));
    EXPECT_TRUE(rtf.contains("\\tqr\\tldot\\tx3000"));
    // RTF counts outline levels from 0, the paragraph style from 1: RoundTrip expects this heading
    // to come back as level 1.
    EXPECT_TRUE(rtf.contains("\\outlinelevel0"));
    EXPECT_TRUE(rtf.contains("\\levelstartat7"));
    // \itap2 marks paragraphs of a table inside a table, and \nestrow ends such an inner row, so
    // both have to appear for the fixture's nested table.
    EXPECT_TRUE(rtf.contains("\\itap2") && rtf.contains("\\nestrow"));
    EXPECT_TRUE(rtf.contains("\\page\n"));
}

// LibreOffice reads what we write: its text export gives the document's text, its HTML
// export (read by html.parser) the bold run, the link, the 2 x 2 table and one picture.
TEST_F(RtfTest, LibreOfficeReadsTheWrittenRtf)
{
    LibreOffice lo(dir);
    if (!lo.Available())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString rtf = dir.filePath("fixture.rtf");
    WriteFile(rtf, Written());

    const QString text = TextOf(lo.Convert(rtf, "txt:Text (encoded):UTF8", "txt"));
    // Blank lines and outer spaces depend on the exporter's layout, so they are removed before the
    // order is compared.
    QStringList lines;
    for (const QString& l : text.split('\n'))
        if (!l.trimmed().isEmpty())
            lines << l.trimmed();
    const QStringList expected{"Title plain", "italic", "[movie]", "cell 00", "cell 01", "cell 10", "cell 11", "deep", "after"};
    // The position never moves back, which makes this a check of order and not just of presence.
    // It stays on a line that matched, so two expected texts may share a line. Once a text is
    // missing, the position is at the end and the texts after it are reported too.
    int at = 0;
    for (const QString& e : expected) {
        while (at < lines.size() && !lines[at].contains(e))
            ++at;
        EXPECT_LT(at, lines.size()) << "missing or out of order: " << e.toStdString() << "\n" << text.toStdString();
    }
    for (const char* item : {"bullet one", "bullet deeper", "number one", "number two", "number seven"})
        EXPECT_TRUE(text.contains(item)) << item;
    // The list starts at 3, so its first item shows "3.". Whether a tab or a space follows the
    // marker is left to the exporter.
    EXPECT_TRUE(text.contains("3.\tnumber one") || text.contains("3. number one")) << text.toStdString();
    EXPECT_TRUE(text.contains("7.\tnumber seven") || text.contains("7. number seven")) << text.toStdString();

    const QString html = lo.Convert(rtf, "html", "html");
    const QString script = dir.filePath("read.py");
    // The script keeps a stack of open tables, each a list with one cell count per row, so a td
    // counts for the innermost table. A table goes to the front of the result when it closes; the
    // inner one closes first, so the outer one ends up at index 0. Bold and heading are depth
    // counters, which copes with nested tags.
    WriteFile(script, "import sys, json, re, html.parser\n"
                      "class P(html.parser.HTMLParser):\n"
                      "    def __init__(s):\n"
                      "        super().__init__(); s.bold = s.heading = 0; s.bolds = []; s.headings = []; s.hrefs = []; s.imgs = 0; s.tables = []; s.stack = []\n"
                      "    def handle_starttag(s, tag, attrs):\n"
                      "        a = dict(attrs)\n"
                      "        if tag in ('b', 'strong'): s.bold += 1\n"
                      "        if re.fullmatch('h[1-6]', tag): s.heading += 1\n"
                      "        if tag == 'a' and a.get('href'): s.hrefs.append(a['href'])\n"
                      "        if tag == 'img': s.imgs += 1\n"
                      "        if tag == 'table': s.stack.append([])\n"
                      "        if tag == 'tr' and s.stack: s.stack[-1].append(0)\n"
                      "        if tag == 'td' and s.stack: s.stack[-1][-1] += 1\n"
                      "    def handle_endtag(s, tag):\n"
                      "        if tag in ('b', 'strong'): s.bold -= 1\n"
                      "        if re.fullmatch('h[1-6]', tag): s.heading -= 1\n"
                      "        if tag == 'table' and s.stack: s.tables.insert(0, s.stack.pop())\n"
                      "    def handle_data(s, d):\n"
                      "        if s.bold > 0 and d.strip(): s.bolds.append(d.strip())\n"
                      "        if s.heading > 0 and d.strip(): s.headings.append(d.strip())\n"
                      "p = P(); p.feed(open(sys.argv[1], encoding='utf-8', errors='replace').read())\n"
                      "print(json.dumps({'bolds': p.bolds, 'headings': p.headings, 'hrefs': p.hrefs, 'imgs': p.imgs, 'tables': p.tables}))\n");
    const auto r = mlrtest::RunProgram("python3", {script, html});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    // The heading's bold run is as bold as its style, which holds the look: a heading of
    // its level, or bold of its own.
    EXPECT_TRUE(o["bolds"].toArray().contains(QJsonValue("Title")) || o["headings"].toArray().contains(QJsonValue("Title")))
        << r.out.toStdString();
    // The character classes exclude braces and semicolons, so the match can't run from one style
    // table entry into the next: the bold word has to stand in the entry named "heading 1" itself.
    EXPECT_TRUE(QRegularExpression(R"(\{\\s1\\outlinelevel0\\keepn[^;{}]*\\b[^;{}]* heading 1;\})").match(QString::fromLatin1(Written())).hasMatch());
    EXPECT_TRUE(o["hrefs"].toArray().contains(QJsonValue("https://example.org/"))) << r.out.toStdString();
    EXPECT_EQ(o["imgs"].toInt(), 1) << r.out.toStdString();
    const QJsonArray tables = o["tables"].toArray();
    ASSERT_EQ(tables.size(), 2) << r.out.toStdString(); // the outer one and the one nested in it
    // The outer table as a list of cells per row: two rows of two cells. The cells of the nested
    // table are counted in its own list.
    EXPECT_EQ(tables[0].toArray(), (QJsonArray{2, 2})) << r.out.toStdString();
}

// The RTF LibreOffice writes from a document made at test time.
TEST_F(RtfTest, ReadsLibreOfficesRtf)
{
    LibreOffice lo(dir);
    if (!lo.Available())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString page = dir.filePath("source.html");
    WriteFile(page, "<html><body><h1>Chapter one</h1>"
                    "<p>Some <b>bold</b> text and a <a href=\"https://example.com/x\">link</a> in caf\xc3\xa9.</p>"
                    "<table border=\"1\"><tr><td>a1</td><td>b1</td></tr><tr><td>a2</td><td>b2</td></tr></table>"
                    "<ol><li>first</li><li>second</li></ol></body></html>");
    // Two conversions: the HTML is imported with the filter named here and saved as ODT, then the
    // ODT is exported as RTF. The second one therefore starts from a word processor document, not
    // from a web page.
    const QString odt = lo.Convert(page, "odt:writer8", "odt", {"--infilter=HTML (StarWriter)"});
    const QString rtf = lo.Convert(odt, "rtf", "rtf");
    const QByteArray bytes = mlrtest::ReadFile(rtf);
    // Stops here if a conversion produced nothing, since Convert only records its failure.
    ASSERT_TRUE(bytes.startsWith("{\\rtf")) << rtf.toStdString();

    auto r = ReadRtf(bytes);
    ASSERT_TRUE(r->ok) << r->error.toStdString();
    const QString text = r->doc.toPlainText();
    for (const char* s : {"Chapter one", "Some bold text and a link in caf\xc3\xa9.", "first", "second"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
    const auto items = InOrder(r->style, r->doc);
    const RichItem* bold = FindRun(items, "bold");
    ASSERT_TRUE(bold);
    EXPECT_TRUE(r->style.Text(bold->styleNo).bold);
    const RichItem* link = FindRun(items, "link");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->linkTarget, "https://example.com/x");
    EXPECT_TRUE(r->style.Text(link->styleNo).jump);
    const auto tables = Tables(r->style, r->doc);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->rows(), 2);
    EXPECT_EQ(tables[0]->columns(), 2);
    // Rows and columns count from 0, so this is the last cell of the 2 x 2 table.
    EXPECT_EQ(CellText(tables[0], 1, 1), "b2");
    const RichItem* second = FindRun(items, "second");
    ASSERT_TRUE(second);
    // Starts as false, so a missing paragraph "second" fails the test in the same way as one that
    // lost its list.
    bool listed = false;
    for (QTextBlock b = r->doc.begin(); b.isValid(); b = b.next())
        if (b.text() == "second")
            listed = ListMarkOf(b).InList();
    EXPECT_TRUE(listed);
}

// The syntax highlighter's RTF as it writes it: its text, lines and colours.
TEST_F(RtfTest, ReadsTheHighlightersRtf)
{
    // The sample has a tab, line breaks, braces and a non-ASCII letter, each of which RTF has to
    // write as a control word or an escape. The exact comparison of the text below depends on them
    // all coming back.
    const QString code = QString::fromUtf8("int main() {\n\treturn 42; // é {}\n}");
    TMlrCliServiceSyntaxHighlighter highlighter([this] { return dir.filePath("user"); }, [this] { return dir.filePath("system"); });
    QBuffer buffer;
    // The highlighter writes into the buffer; data() then returns the whole content regardless of
    // the current position, so no seek is needed before reading.
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(highlighter.HighlightCodeToRTFStream(code, "C++", buffer));

    auto r = ReadRtf(buffer.data());
    ASSERT_TRUE(r->ok) << r->error.toStdString();
    EXPECT_EQ(r->doc.toPlainText(), code);
    const auto items = InOrder(r->style, r->doc);
    const RichItem* keyword = FindRun(items, "return");
    ASSERT_TRUE(keyword);
    const TextStyle& k = r->style.Text(keyword->styleNo);
    EXPECT_EQ(k.fontFamily, "Courier New");
    // RTF gives font sizes in half points, so 20 is a 10 point font.
    EXPECT_EQ(k.sizeHalfPoints, 20);
    const RichItem* comment = FindRun(items, "//");
    ASSERT_TRUE(comment);
    EXPECT_NE(r->style.Text(comment->styleNo).textColor, k.textColor) << "comments and keywords keep their own colours";
}

// What we write reads back: text, styles, lists, the table with its nested table, links,
// checkpoints, page breaks and the picture, pixel for pixel.
TEST_F(RtfTest, RoundTrip)
{
    // Both options are switched on because the fixture contains a hidden run and a footnote, which
    // the default options would drop before they could be compared.
    auto r = ReadRtf(Written(), {true, true});
    ASSERT_TRUE(r->ok) << r->error.toStdString();
    const auto items = InOrder(r->style, r->doc);
    const auto original = InOrder(f.style, f.doc);

    const RichItem* title = FindRun(items, "Title");
    ASSERT_TRUE(title);
    EXPECT_TRUE(r->style.Text(title->styleNo).bold);
    // The wanted values come from the fixture's own style where possible, so changing the
    // fixture's spacing or tabs needs no change here.
    const ParaStyle& heading = r->style.Para(title->paraStyleNo);
    const ParaStyle& wanted = f.style.Para(f.heading);
    EXPECT_EQ(heading.outlineLevel, 1);
    EXPECT_EQ(heading.spaceAfter, wanted.spaceAfter);
    EXPECT_EQ(heading.border.style, BorderStyle::Dotted);
    EXPECT_EQ(heading.tabs, wanted.tabs);

    const RichItem* link = FindRun(items, "plain");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->linkTarget, "https://example.org/");
    // The pointer is checked before the name is read: a run without a checkpoint has none.
    ASSERT_TRUE(link->checkpoint);
    EXPECT_EQ(link->checkpoint->name, "intro");
    const TextStyle& l = r->style.Text(link->styleNo);
    // The style numbers of the two documents need not agree, so the run is looked up again in the
    // original and the attributes are compared, not the numbers.
    const TextStyle& lw = f.style.Text(FindRun(original, "plain")->styleNo);
    EXPECT_EQ(l.fontFamily, lw.fontFamily);
    EXPECT_EQ(l.sizeHalfPoints, lw.sizeHalfPoints);
    EXPECT_EQ(l.textColor, lw.textColor);
    EXPECT_EQ(l.vshift, VShift::Subscript);
    EXPECT_TRUE(l.strike && l.underline && l.jump);

    const RichItem* italic = FindRun(items, "italic");
    ASSERT_TRUE(italic);
    EXPECT_TRUE(italic->pageBreakBefore);
    const TextStyle& i = r->style.Text(italic->styleNo);
    EXPECT_TRUE(i.italic);
    EXPECT_EQ(i.textColor, RichColor(0x336699));
    EXPECT_EQ(i.backColor, RichColor(0xFFFF00));
    EXPECT_EQ(i.vshift, VShift::Superscript);

    const RichItem* secret = FindRun(items, "secret");
    ASSERT_TRUE(secret);
    EXPECT_TRUE(r->style.Text(secret->styleNo).hidden);
    EXPECT_TRUE(r->style.Text(secret->styleNo).isProtected);

    const std::vector<RichItem> pictures = Pictures(r->style, r->doc);
    // Asserted before the first element is taken; an empty vector would otherwise be read out of
    // bounds.
    ASSERT_EQ(pictures.size(), 1u);
    const RichItem* picture = &pictures[0];
    const auto note = std::find_if(items.begin(), items.end(), [](const RichItem& i) { return i.styleNo == kFootnoteStyleNo; });
    EXPECT_EQ(picture->linkTarget, "topic://42");
    EXPECT_EQ(picture->picture.altText, "A red box");
    EXPECT_EQ(picture->picture.width, 30);
    EXPECT_EQ(picture->picture.height, 20);
    // Compares decoded pixels, so the test doesn't depend on how the PNG was compressed.
    EXPECT_EQ(Pixels(picture->picture.data), Pixels(PngBytes()));
    ASSERT_NE(note, items.end());
    EXPECT_EQ(note->text, "# setup");

    const auto tables = Tables(r->style, r->doc);
    // The outer table comes first and the one nested in a cell second, the order Tables()
    // produces.
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0]->rows(), 2);
    EXPECT_EQ(tables[0]->columns(), 2);
    EXPECT_EQ(CellText(tables[0], 0, 1), "cell 01");
    EXPECT_EQ(tables[1]->columns(), 2);
    EXPECT_EQ(CellText(tables[1], 0, 1), "deep");
    const RichTableProps props = TablePropsOf(tables[0]);
    EXPECT_EQ(props.borderWidth, 2);
    EXPECT_EQ(props.borderColor, RichColor(0x0000FF));
    EXPECT_EQ(props.cellBorderWidth, 0);
    EXPECT_EQ(props.cellPadding, 5);
    EXPECT_EQ(props.cellSpacing, 1);
    EXPECT_EQ(props.backColor, RichColor(0xF0F0F0));
    EXPECT_EQ(props.bestWidth, -100);
    EXPECT_TRUE(props.rows[0].pageBreakBefore);
    EXPECT_FALSE(props.rows[1].maySplit);
    EXPECT_EQ(props.cells[1].color, RichColor(0xFFCC00));
    EXPECT_EQ(props.cells[1].vAlign, CellVAlign::Middle);
    EXPECT_EQ(props.cells[1].bestWidth, 120);
    EXPECT_EQ(props.cells[2].vAlign, CellVAlign::Bottom);
    EXPECT_EQ(props.cells[3].bestWidth, -40);

    // Lists: the marks and the list styles' markers.
    std::vector<std::pair<QString, RichListMark>> marks;
    // Walking the blocks gives the list paragraphs in document order, which is what the fixed
    // indexes below rely on. Paragraphs outside a list are passed over.
    for (QTextBlock b = r->doc.begin(); b.isValid(); b = b.next())
        if (ListMarkOf(b).InList())
            marks.emplace_back(b.text(), ListMarkOf(b));
    ASSERT_EQ(marks.size(), 6u);
    // Levels count from 0, so this is the second level. It shares its list number with the
    // paragraph before it, while the numbered paragraphs after it belong to another list.
    EXPECT_EQ(marks[1].second.level, 1);
    EXPECT_EQ(marks[0].second.listNo, marks[1].second.listNo);
    EXPECT_NE(marks[2].second.listNo, marks[0].second.listNo);
    EXPECT_EQ(marks[5].first, "number seven");
    EXPECT_EQ(marks[5].second.startFrom, 7);
    // A mark's list number is at the same time the index into ListStyles(). The marks here passed
    // InList() when they were collected.
    const ListStyle& numbers = r->style.ListStyles()[static_cast<size_t>(marks[2].second.listNo)];
    EXPECT_TRUE(numbers.numbered);
    // "%d" stands for the item's number: with a start of 3, the first item shows "3.", the same
    // text LibreOffice is expected to export.
    EXPECT_EQ(numbers.levels[0].format, "%d.");
    EXPECT_EQ(numbers.levels[0].start, 3);
    EXPECT_EQ(numbers.levels[1].type, ListType::LowerRoman);
    EXPECT_EQ(numbers.levels[1].format, "(%d)");
    const ListStyle& bullets = r->style.ListStyles()[static_cast<size_t>(marks[0].second.listNo)];
    EXPECT_EQ(bullets.levels[1].format, "o");
    EXPECT_EQ(bullets.levels[1].markerFontFamily, "Courier New");
    EXPECT_EQ(bullets.levels[1].leftIndent, 48);

    // Written again, the RTF is the same.
    EXPECT_EQ(RtfWriter(r->doc, r->style, {}).Write(), RtfWriter(r->doc, r->style, {}).Write());
}

// Runs one document through the hooks in both directions. Writing uses those for progress, links,
// items and pictures; the RTF that results is then read with a hook that tags the changed link, so
// the second half depends on what the first one wrote.
TEST_F(RtfTest, HooksDecideLinksItemsAndReportProgress)
{
    std::vector<RichProgressStage> stages;
    RichHooks hooks;
    hooks.progress = [&](RichProgressStage s, int) { stages.push_back(s); };
    // The hook changes the target in place. One starting with "#" names a bookmark in the
    // document, so it comes out as a \l link to "intro" and no longer as an address.
    hooks.writeHyperlink = [](RichHyperlinkWrite& w) {
        if (w.target.startsWith("https://"))
            w.target = "#intro";
    };
    hooks.itemSave = [](const RichItem& item, RichFormat format, bool& doDefault) {
        EXPECT_EQ(format, RichFormat::Rtf);
        // Clearing doDefault without supplying a replacement leaves the item out of the RTF, which
        // is why "[movie]" must not be found there. Other items keep the default.
        if (item.kind == RichItemKind::Custom && item.styleNo == kMovieStyleNo)
            doDefault = false;
    };
    // A picture without a library item goes where the picture-save hook puts it.
    RichItem loose;
    loose.kind = RichItemKind::Picture;
    loose.styleNo = kPictureStyleNo;
    loose.picture.data = PngBytes();
    QTextCursor end(&f.doc);
    end.movePosition(QTextCursor::End);
    InsertItem(f.style, end, loose, false);
    // The counter is raised before it is used, so the first picture saved is number 1 and becomes
    // lib/picture1.png. With doDefault off, the RTF refers to that location and doesn't contain
    // the bytes.
    hooks.pictureSave = [](RichPictureSave& save) {
        EXPECT_EQ(save.format, RichFormat::Rtf);
        ASSERT_TRUE(save.graphic);
        save.location = QStringLiteral("lib/picture%1.%2").arg(++save.saveNo).arg(save.graphic->Extension());
        save.doDefault = false;
    };
    const QByteArray rtf = Written(hooks);
    // In the RTF, the backslash of the field's own \d switch is itself escaped, so it appears
    // doubled there and four times in this literal.
    EXPECT_TRUE(rtf.contains("{\\field{\\*\\fldinst {INCLUDEPICTURE \"lib/picture1.png\" \\\\d}}{\\fldrslt }}")) << rtf.right(300).toStdString();
    EXPECT_EQ(rtf.count("\\pngblip"), 1) << "the library picture keeps its bytes";
    EXPECT_TRUE(rtf.contains("HYPERLINK \\\\l \"intro\""));
    EXPECT_FALSE(rtf.contains("[movie]"));
    ASSERT_GE(stages.size(), 2u);
    EXPECT_EQ(stages.front(), RichProgressStage::Starting);
    EXPECT_EQ(stages.back(), RichProgressStage::Ending);

    // Read back while topic T is current: the editor's hook makes the bookmark link a
    // link into the topic.
    RichHooks reading;
    // The hook only adds a tag and leaves the target alone: "#intro" without its first character
    // gives "topiclink,T,intro", while the link target stays "#intro".
    reading.readHyperlink = [](RichHyperlinkRead& read) {
        EXPECT_EQ(read.format, RichFormat::Rtf);
        if (read.target.startsWith('#'))
            read.tag = "topiclink,T," + read.target.mid(1);
    };
    auto r = ReadRtf(rtf, {}, reading);
    ASSERT_TRUE(r->ok) << r->error.toStdString();
    const RichItem* link = FindRun(InOrder(r->style, r->doc), "plain");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->linkTarget, "#intro");
    EXPECT_EQ(link->tag, "topiclink,T,intro");
}

// A help-file source: in keep mode the "#", "$" and "K" notes become footnote items (their
// marks gone from the text) and the jump's hidden topic id a hidden run right after the
// jump text; otherwise both are dropped.
TEST(RtfHelpSource, NotesAndHiddenTextKeptOnlyInKeepMode)
{
    struct Case {
        RtfReadOptions options;
        QStringList notes;
        bool hiddenRun;
    };
    // The first option keeps hidden text and the second keeps footnotes. The last case switches on
    // just the second, which shows that the two work independently: the notes are there and the
    // hidden run is not.
    const std::vector<Case> cases{
        {{true, true}, {"# SETUP", "$ Setting up", "K setup;installing", "# SECOND", "$ Second topic"}, true},
        {{false, false}, {}, false},
        {{false, true}, {"# SETUP", "$ Setting up", "K setup;installing", "# SECOND", "$ Second topic"}, false},
    };
    for (const Case& c : cases) {
        // Numbers the cases by their options in the failure output: 3 for both, 0 for neither, 2
        // for footnotes alone.
        SCOPED_TRACE(c.options.keepFootnotes * 2 + c.options.keepHidden);
        auto r = ReadRtf(kHelpTopicsRtf, c.options);
        ASSERT_TRUE(r->ok) << r->error.toStdString();
        const std::vector<RichItem> items = InOrder(r->style, r->doc);
        QStringList notes;
        for (const RichItem& item : items)
            if (item.kind == RichItemKind::Custom && item.styleNo == kFootnoteStyleNo)
                notes << item.text;
        EXPECT_EQ(notes, c.notes);
        // Collects text items only. The footnote items carry "#" and "$" themselves, so including
        // them would make the check for leftover marks fail.
        QString text;
        for (const RichItem& item : items)
            if (item.kind == RichItemKind::Text)
                text += item.text;
        EXPECT_FALSE(text.contains('#') || text.contains('$')) << text.toStdString();
        EXPECT_TRUE(text.startsWith("Setting up")) << text.toStdString();
        // The jump text and what follows it.
        const auto jump = std::find_if(items.begin(), items.end(), [](const RichItem& i) { return i.text == "the second topic"; });
        ASSERT_NE(jump, items.end());
        // The item after the jump is read next, so the jump must not be the last one.
        ASSERT_NE(jump + 1, items.end());
        const RichItem& next = *(jump + 1);
        // Compares two truth values: with hidden text kept, the next item has to be the hidden
        // topic id; otherwise it has to be something else.
        EXPECT_EQ(next.text == "SECOND>main" && r->style.Text(next.styleNo).hidden, c.hiddenRun) << next.text.toStdString();
        EXPECT_EQ(text.contains("SECOND>main"), c.hiddenRun);
        // The second topic starts on a new page.
        const auto second = std::find_if(items.begin(), items.end(), [](const RichItem& i) { return i.text == "Second topic"; });
        ASSERT_NE(second, items.end());
        // Looks at the items from the jump up to and including the second title for a paragraph
        // that starts with a page break. If the title came before the jump, the loop wouldn't run
        // and the flag would stay false.
        bool broken = false;
        for (auto it = jump; it <= second; ++it)
            broken = broken || (it->newParagraph && it->pageBreakBefore);
        EXPECT_TRUE(broken);
    }
}

TEST(RtfCodePages, TextInTheFontsCodePagesAndUnicode)
{
    struct Case {
        QByteArray rtf;
        QString text;
    };
    const std::vector<Case> cases{
        {"{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}{\\f1\\fcharset0 Arial;}}\\f0 \\'cf\\'f0\\'e8 \\f1 caf\\'e9}",
         QString::fromUtf8("При café")},
        {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset128 MS Gothic;}}\\f1 \\'93\\'fa\\'96\\'7b\\f0 x}",
         QString::fromUtf8("日本x")},
        {"{\\rtf1\\ansi\\ansicpg1250 \\'8a\\'e8}", QString::fromUtf8("Šč")},
        {"{\\rtf1\\ansi\\uc2 \\u8364\\'80\\'80 and \\u-10179?\\u-8704?}", QString::fromUtf8("€ and \xF0\x9F\x98\x80")},
        {"{\\rtf1 a\\tab b\\line c\\~d\\emdash\\{\\}\\\\}", QString::fromUtf8("a\tb\u2028c\u00A0d\u2014{}\\")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf.toStdString());
        auto r = ReadRtf(c.rtf);
        ASSERT_TRUE(r->ok) << r->error.toStdString();
        // toRawText() leaves U+2028 and U+00A0 as they are. toPlainText() would turn them into a
        // newline and a space and hide whether \line and \~ were read correctly.
        EXPECT_EQ(r->doc.toRawText(), c.text);
    }
}

// Pictures in the forms other writers use: hex, scaled, a device-independent bitmap, one
// in a shape, and old-style numbered paragraphs.
TEST(RtfInput, PicturesAndOldLists)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    const QByteArray png = Encoded(image, "PNG");
    // A 2 x 1 bitmap, 24 bits, bottom-up rows padded to 4 bytes: blue, red.
    QByteArray dib = QByteArray::fromHex("28000000" "02000000" "01000000" "0100" "1800" "00000000" "08000000"
                                         "130b0000" "130b0000" "00000000" "00000000" "ff000000" "00ff0000");
    // The first picture has goal sizes and a scale, the second is a bitmap without a file header,
    // and the third is a shape property with a result for older readers beside it. The two list
    // paragraphs describe their numbering with \pn; \pntext holds a ready-made marker that must
    // not end up in the text.
    const QByteArray rtf = "{\\rtf1\\ansi "
                           "{\\pict\\pngblip\\picw4\\pich3\\picwgoal120\\pichgoal90\\picscalex200\\picscaley200\n" +
                           png.toHex() + "}"
                           "{\\pict\\dibitmap0\\picw2\\pich1\n" + dib.toHex() + "}"
                           "{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + png.toHex() + "}}}}{\\shprslt fallback}}\\par "
                           "{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}\\li360 one\\par "
                           "{\\pntext 2.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}\\li360 two\\par}";
    auto r = ReadRtf(rtf);
    ASSERT_TRUE(r->ok) << r->error.toStdString();
    const std::vector<RichItem> pictures = Pictures(r->style, r->doc);
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(Pixels(pictures[0].picture.data), image.convertToFormat(QImage::Format_ARGB32));
    // The goal width of 120 twips is 8 pixels at 15 twips each, and 200 percent of that is 16. The
    // height goes from 90 twips to 6 pixels to 12.
    EXPECT_EQ(pictures[0].picture.width, 16);
    EXPECT_EQ(pictures[0].picture.height, 12);
    const QImage bmp = Pixels(pictures[1].picture.data);
    ASSERT_EQ(bmp.size(), QSize(2, 1));
    EXPECT_EQ(bmp.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(bmp.pixel(1, 0), qRgb(255, 0, 0));
    // The picture inside the shape's property is the one read; the text in \shprslt is an
    // alternative to it and has to be missing below.
    EXPECT_EQ(Pixels(pictures[2].picture.data), image.convertToFormat(QImage::Format_ARGB32));
    EXPECT_FALSE(r->doc.toPlainText().contains("fallback"));
    EXPECT_FALSE(r->doc.toPlainText().contains("2."));
    std::vector<RichListMark> marks;
    for (QTextBlock b = r->doc.begin(); b.isValid(); b = b.next())
        if (b.text() == "one" || b.text() == "two")
            marks.push_back(ListMarkOf(b));
    ASSERT_EQ(marks.size(), 2u);
    ASSERT_TRUE(marks[0].InList());
    // Each paragraph repeats its full numbering description, yet neighbours with the same one have
    // to end up in one list, or both would show 1.
    EXPECT_EQ(marks[0].listNo, marks[1].listNo);
    const ListLevel& level = r->style.ListStyles()[static_cast<size_t>(marks[0].listNo)].levels[0];
    EXPECT_EQ(level.type, ListType::Decimal);
    // \pndec gives the decimal type, and the "." from \pntxta goes behind the number.
    EXPECT_EQ(level.format, "%d.");
    // \li360 is in twips: 360 / 15 = 24 pixels.
    EXPECT_EQ(level.leftIndent, 24);
}

// A multiple line spacing is the line height (\sl, in twips) over a single line's 240,
// kept between 10 and 1000 percent, however large the height the RTF gives.
// A list that counts anew at a deeper level, and a paragraph without its marker: each
// paragraph's indents put the marker at its level's marker indent and the text at its text
// indent, as the list table's level does; the restart is a list of its own whose levels
// above it start where the list had got to, and the paragraph after it, a level above,
// goes back to the list it left; the paragraph without its marker has no list and only the
// text indent. Read back, every paragraph shows the marker it had.
TEST(RtfLists, RestartsIndentsAndParagraphsWithoutMarkers)
{
    RichStyle style;
    QTextDocument doc;
    const int list = style.AppendList(DefaultListStyle(true));
    // A mark is the list, the level, a number to restart at and whether the marker shows. \li is
    // the text indent in twips and \fi the marker's distance from it: at level 0, 540 twips are 36
    // pixels, and 540 - 360 = 180 puts the marker at 12. "Sub" and "Deeper" use \ls2 because the
    // restart is written as a second list; "Three" is back in \ls1.
    const struct {
        const char* text;
        RichListMark mark;
        const char* words; // the paragraph's words before its text
    } kCases[] = {
        {"One", {list, 0}, "\\li540\\fi-360\\ls1\\ilvl0"},
        {"Two", {list, 1}, "\\li1080\\fi-360\\ls1\\ilvl1"},
        {"Sub", {list, 1, 5}, "\\li1080\\fi-360\\ls2\\ilvl1"},
        {"Deeper", {list, 2}, "\\li1620\\fi-360\\ls2\\ilvl2"},
        {"Three", {list, 0}, "\\li540\\fi-360\\ls1\\ilvl0"},
        {"Bare", {list, 1, -1, false}, "\\li1080"},
    };
    QTextCursor cursor(&doc);
    for (const auto& c : kCases) {
        RichItem run = TextRun(QString::fromUtf8(c.text), 0, true);
        run.list = c.mark;
        // False for the first case only, whose address is that of the array. Its text goes into
        // the block a new document already has; the marker string checked below has no empty entry
        // ahead of "1.".
        InsertItem(style, cursor, run, &c != kCases);
    }
    QStringList markers;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        markers << ListMarkerText(style, b);
    // The levels number in decimals, letters and roman numerals. "e." is the fifth letter, from
    // the restart at 5; "2." goes on from "1." past the deeper levels. Nothing follows the last
    // separator because "Bare" shows no marker.
    ASSERT_EQ(markers.join('|').toStdString(), "1.|a.|e.|i.|2.|");

    const QByteArray rtf = RtfWriter(doc, style, {}).Write();
    for (const auto& c : kCases) {
        const QList<QByteArray> lines = rtf.split('\n');
        // The writer puts each paragraph on a line of its own, so the line is found by the text at
        // the end of its run, a space before it and a closing brace after.
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const QByteArray& l) { return l.contains(" " + QByteArray(c.text) + "}"); });
        ASSERT_NE(line, lines.end()) << c.text;
        // The space after the words is part of the check: for "Bare" it means that neither \fi nor
        // \ls may follow \li1080.
        EXPECT_TRUE(line->startsWith(QByteArray("\\pard\\plain\\ql") + c.words + " ")) << line->toStdString();
    }
    // The list table: nine levels a list, each with its indents; the restart's starts.
    const QRegularExpression levelWords(R"(\{\\listlevel[^{]*\\levelstartat(\d+).*?\\fi(-?\d+)\\li(\d+)\\lin\d+\})");
    for (int id : {1, 2}) {
        const QString table = QString::fromLatin1(rtf);
        // Cuts out the entry of one list, from its template id to its closing list id, so that
        // levels of the other list aren't counted.
        const qsizetype from = table.indexOf(QStringLiteral("{\\list\\listtemplateid%1").arg(id));
        const qsizetype to = table.indexOf(QStringLiteral("\\listid%1}").arg(id), from);
        ASSERT_TRUE(from >= 0 && to > from);
        QStringList starts;
        int level = 0;
        for (auto m = levelWords.globalMatch(table.mid(from, to - from)); m.hasNext(); ++level) {
            const QRegularExpressionMatch l = m.next();
            starts << l.captured(1);
            // The first line indent is the marker's position relative to the text, so it is
            // negative: the difference in pixels times 15 gives twips, -360 at level 0.
            EXPECT_EQ(l.captured(2).toInt(), (DefaultListMarkerIndent(level) - DefaultListTextIndent(level)) * 15) << level;
            EXPECT_EQ(l.captured(3).toInt(), DefaultListTextIndent(level) * 15) << level;
        }
        EXPECT_EQ(level, 9);
        // The second list is the restart. Its second level starts at 5, and its first level at 2,
        // the number that level would show next, since "One" had used 1.
        EXPECT_EQ(starts.join(' ').toStdString(), id == 1 ? "1 1 1 1 1 1 1 1 1" : "2 5 1 1 1 1 1 1 1");
    }

    auto r = ReadRtf(rtf);
    ASSERT_TRUE(r->ok) << r->error.toStdString();
    QStringList read;
    for (QTextBlock b = r->doc.begin(); b.isValid(); b = b.next())
        read << ListMarkerText(r->style, b);
    EXPECT_EQ(read.join('|').toStdString(), markers.join('|').toStdString());
    // The last paragraph is "Bare": without a marker it still keeps the text indent of level 1.
    EXPECT_EQ(r->doc.lastBlock().blockFormat().leftMargin(), DefaultListTextIndent(1));
}

// Expects \sl with \slmult1 to become a percentage of the 240 twips of a single line, limited at
// both ends.
TEST(RtfInput, MultipleLineSpacingStaysInItsRange)
{
    // 360 / 240 is 150 percent. 12 / 240 would be 5 percent and is raised to 10. The last two are
    // far over the limit; 99999999999 doesn't even fit in 32 bits, so it also tests how the number
    // itself is parsed.
    const struct {
        const char* sl;
        int percent;
    } cases[] = {{"360", 150}, {"240", 100}, {"12", 10}, {"1073741823", 1000}, {"99999999999", 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sl);
        auto r = ReadRtf(QByteArray("{\\rtf1\\ansi \\pard\\sl") + c.sl + "\\slmult1 spaced\\par}");
        ASSERT_TRUE(r->ok) << r->error.toStdString();
        const auto items = InOrder(r->style, r->doc);
        const RichItem* run = FindRun(items, "spaced");
        ASSERT_TRUE(run);
        EXPECT_EQ(r->style.Para(run->paraStyleNo).lineSpacingPercent, c.percent);
    }
}

// The size a picture is shown at is its natural size (the picture's own, or \picw and \pich
// when it can't be read) times the scale, or the goal size times the scale, kept to the
// largest side a picture may have (2^20 pixels), however large the RTF's numbers.
TEST(RtfInput, PictureSizesStayInTheirRange)
{
    const int kLargest = 1 << 20;
    // Without a goal, 40 at 50 percent is 20 and 30 at 200 percent is 60. With one, 1500 twips /
    // 15 is 100 pixels and the natural size doesn't count. 33554434 * 200 is 6,710,886,800, too
    // much for 32 bits, so the product has to be limited before it is narrowed; the height of 2
    // beside it stays as it is, as each side is limited separately.
    const struct {
        const char* words;
        int width, height;
    } cases[] = {
        {"\\picw40\\pich30\\picscalex50\\picscaley200", 20, 60},
        {"\\picw40\\pich30\\picwgoal1500\\pichgoal750", 100, 50},
        {"\\picw33554434\\pich2\\picscalex200", kLargest, 2},
        {"\\picw1073741823\\pich1073741823\\picscalex10000\\picscaley10000", kLargest, kLargest},
        {"\\picw1\\pich1\\picwgoal1073741823\\pichgoal1073741823\\picscalex10000\\picscaley10000", kLargest, kLargest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        // Bytes no picture reader takes: the natural size is the RTF's.
        auto r = ReadRtf(QByteArray("{\\rtf1\\ansi {\\pict\\pngblip") + c.words + " 00112233}\\par}");
        ASSERT_TRUE(r->ok) << r->error.toStdString();
        const std::vector<RichItem> pictures = Pictures(r->style, r->doc);
        // A picture nobody can decode is still kept as an item with its size, not dropped.
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].picture.width, c.width);
        EXPECT_EQ(pictures[0].picture.height, c.height);
    }
}

// Old Windows device bitmaps become pictures; what can't be decoded (a Macintosh PICT, a
// depth without a palette) is left out with a sentence saying so, and the text stays.
TEST(RtfInput, DeviceBitmapsReadAndPictsLeftOutWithAWarning)
{
    struct Case {
        const char* name;
        QByteArray pict;
        QSize size;       // of the picture read; empty: none
        const char* said; // in the warning; empty: none
    };
    // 10 x 2, 1 bit a pixel, rows of two bytes (a word): black then white halves.
    const QByteArray mono = QByteArray::fromHex("07c0" "f800");
    // 2 x 1, 24 bits: red, blue (blue, green, red in each pixel), the row padded to a word.
    const QByteArray rgb = QByteArray::fromHex("0000ff" "ff0000");
    // In the first row of mono, 07c0 is 00000111 11000000 in bits: five zeros for black, five ones
    // for white, then padding to 16 bits. The second row, f800, is the reverse. The "short" case
    // promises nine rows of two bytes, 18 in all, but has four, so it is refused although its
    // format is a supported one.
    const Case cases[] = {
        {"mono", "\\wbitmap0\\picw10\\pich2\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes2\n" + mono.toHex(), {10, 2}, ""},
        {"rgb", "\\wbitmap0\\picw2\\pich1\\wbmbitspixel24\\wbmplanes1\\wbmwidthbytes6\n" + rgb.toHex(), {2, 1}, ""},
        {"palette", "\\wbitmap0\\picw2\\pich1\\wbmbitspixel8\\wbmplanes1\\wbmwidthbytes2\n0102", {}, "8 bits a pixel"},
        {"short", "\\wbitmap0\\picw10\\pich9\\wbmbitspixel1\\wbmwidthbytes2\n" + mono.toHex(), {}, "1 bits a pixel"},
        {"pict", "\\macpict\\picw2\\pich2\n00ff00ff", {}, "Macintosh PICT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = ReadRtf("{\\rtf1\\ansi before {\\pict" + c.pict + "} after\\par}");
        // A picture that can't be decoded doesn't make the document fail: the read succeeds and
        // the loss is reported through the warnings.
        ASSERT_TRUE(r->ok) << r->error.toStdString();
        EXPECT_TRUE(r->doc.toPlainText().contains("before")) << "the text around stays";
        EXPECT_TRUE(r->doc.toPlainText().contains("after"));
        const std::vector<RichItem> pictures = Pictures(r->style, r->doc);
        if (c.size.isEmpty()) {
            EXPECT_TRUE(pictures.empty());
            ASSERT_EQ(r->warnings.size(), 1);
            EXPECT_TRUE(r->warnings[0].contains(QLatin1String(c.said))) << r->warnings[0].toStdString();
            continue;
        }
        EXPECT_TRUE(r->warnings.isEmpty());
        ASSERT_EQ(pictures.size(), 1u);
        const QImage image = Pixels(pictures[0].picture.data);
        ASSERT_EQ(image.size(), c.size);
        // Only the one-bit case is 10 pixels wide. Checking both ends of both rows would reveal
        // swapped rows, swapped colours or padding bits read as pixels.
        if (c.size.width() == 10) {
            EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
            EXPECT_EQ(image.pixel(9, 0), qRgb(255, 255, 255));
            EXPECT_EQ(image.pixel(0, 1), qRgb(255, 255, 255));
            EXPECT_EQ(image.pixel(9, 1), qRgb(0, 0, 0));
        } else {
            // The bytes are stored blue first, so 00 00 ff has to come out as red.
            EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
            EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 255));
        }
    }
}

// Input that isn't RTF or is broken beyond repair: false, a reason, and the document and
// its styles as they were.
TEST(RtfInput, BrokenInputIsRefusedAndChangesNothing)
{
    struct Case {
        const char* name;
        QByteArray rtf;
    };
    // The binary lengths are lies: 999 bytes where the input has only a few left, and a negative
    // count. The deep cases need a limit on nesting, since a reader that recursed into each group
    // or table could run out of stack before it reached the end.
    std::vector<Case> cases{
        {"not RTF", "Hello, world"},
        {"empty", ""},
        {"unbalanced braces", "{\\rtf1\\ansi {\\b bold} text"},
        {"a group too many closed", "{\\rtf1 text}}{\\b x}"},
        {"binary data past the end", "{\\rtf1{\\pict\\pngblip\\bin999 abc}}"},
        {"negative binary length", "{\\rtf1{\\pict\\pngblip\\bin-5 abc}}"},
        {"10,000 nested groups", "{\\rtf1 " + QByteArray(10000, '{') + "deep" + QByteArray(10000, '}') + "}"},
        {"tables nested too deep", "{\\rtf1\\intbl\\itap70 x\\nestcell}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureDocument f;
        f.Write();
        // The serialised document is the reference: comparing streams also notices changes in
        // formatting that the plain text wouldn't show.
        const QByteArray before = SaveStream(f.doc, f.style, {true});
        // Styles are counted separately, because a reader that had merged some in before it met
        // the error would leave them behind without any text using them.
        const size_t textStyles = f.style.TextStyles().size(), lists = f.style.ListStyles().size();
        QTextCursor cursor(&f.doc);
        // A position inside the existing text, so a partial insertion would split it and show up
        // in the stream.
        cursor.setPosition(3);
        RtfReader reader(f.style, {});
        EXPECT_FALSE(reader.Insert(c.rtf, cursor));
        EXPECT_FALSE(reader.Error().isEmpty());
        // The same reader is used again after its failed Insert. Load would replace the whole
        // document, so it may not clear the old content until the input has proved readable.
        EXPECT_FALSE(reader.Load(c.rtf, f.doc));
        EXPECT_EQ(SaveStream(f.doc, f.style, {true}), before);
        EXPECT_EQ(f.style.TextStyles().size(), textStyles);
        EXPECT_EQ(f.style.ListStyles().size(), lists);
    }
}

// A floating picture goes out as a shape at its side with its border, padding and spacing
// (what Word and LibreOffice float), and reads back as it was.
TEST(RtfPictures, FloatsKeepTheirSideBorderPaddingAndSpacing)
{
    for (const PicturePlacement side : {PicturePlacement::Left, PicturePlacement::Right}) {
        RichStyle style;
        QTextDocument doc;
        QTextCursor c(&doc);
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        RichItem picture;
        picture.kind = RichItemKind::Picture;
        picture.styleNo = kPictureStyleNo;
        picture.newParagraph = true;
        picture.picture.data = Encoded(image, "PNG");
        picture.picture.graphicClass = QStringLiteral("PNG");
        picture.picture.placement = side;
        // Each value differs from the others, so width, padding and the two spacings can't be
        // mixed up on the way out or back without a check failing.
        picture.picture.borderWidth = 2;
        picture.picture.borderColor = 0x123456;
        picture.picture.padding = 3;
        picture.picture.hSpacing = 4;
        picture.picture.vSpacing = 5;
        InsertItem(style, c, picture, false);
        RichItem text;
        text.text = QStringLiteral("Text beside the picture.");
        InsertItem(style, c, text, false);
        const QByteArray rtf = RtfWriter(doc, style, {}).Write();
        EXPECT_TRUE(rtf.contains("{\\shp{\\*\\shpinst")) << rtf.left(400).toStdString();
        // \posh gives the horizontal position of a shape as a number: 1 is left and 3 is right.
        EXPECT_TRUE(rtf.contains(side == PicturePlacement::Left ? "{\\sn posh}{\\sv 1}" : "{\\sn posh}{\\sv 3}"));
        // Shape properties store a colour with blue in the highest byte, so 0x123456 becomes
        // 0x563412, which is 5649426 in decimal.
        EXPECT_TRUE(rtf.contains("{\\sn lineColor}{\\sv 5649426}")) << "0x563412, blue green red";
        auto r = ReadRtf(rtf);
        ASSERT_TRUE(r->ok) << r->error.toStdString();
        const std::vector<RichItem> pictures = Pictures(r->style, r->doc);
        ASSERT_EQ(pictures.size(), 1u) << "the shape's result is not read twice";
        const RichPicture& p = pictures[0].picture;
        EXPECT_EQ(p.placement, side);
        EXPECT_EQ(p.borderWidth, 2);
        EXPECT_EQ(p.borderColor, RichColor(0x123456));
        EXPECT_EQ(p.padding, 3);
        EXPECT_EQ(p.hSpacing, 4);
        EXPECT_EQ(p.vSpacing, 5);
        EXPECT_TRUE(r->doc.toPlainText().contains("Text beside the picture."));
    }
}

// Insertion merges the read styles into the target's and continues the paragraph at the cursor.
TEST(RtfInput, InsertionMergesStylesAtTheCursor)
{
    RichStyle style;
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText("ab");
    // Between the two letters, so the check sees text on both sides of what is inserted.
    c.setPosition(1);
    RtfReader reader(style, {});
    ASSERT_TRUE(reader.Insert("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 {\\b X}Y}", c)) << reader.Error().toStdString();
    // No paragraph break may appear around the insertion: the text joins the line it was put in.
    EXPECT_EQ(doc.toPlainText(), "aXYb");
    const auto items = InOrder(style, doc);
    const RichItem* x = FindRun(items, "X");
    ASSERT_TRUE(x);
    EXPECT_TRUE(style.Text(x->styleNo).bold);
    const RichItem* y = FindRun(items, "Y");
    ASSERT_TRUE(y);
    // The bold applies only inside its group, so Y has the plain font. \fs20 is 10 points, which
    // equals style 0 of the target; merging has to reuse that style and not append a copy.
    EXPECT_EQ(y->styleNo, 0) << "Arial 10 black is the default style";
}

// What isn't content reads as nothing; a field keeps its result.
TEST(RtfInput, SkipsWhatIsNotContent)
{
    struct Case {
        const char* name;
        QByteArray body;
        QString text;
    };
    // The star decides about unknown words: {\*\word ...} is skipped whole, with the groups inside
    // it, whereas an unknown word without a star is dropped by itself and the text after it stays.
    // The space ending a control word belongs to the word and isn't text.
    const std::vector<Case> cases{
        {"headers and footers", "{\\header head}{\\footerl foot}body", "body"},
        {"unknown starred destination", "{\\*\\unknownthing skipped {\\b deeper}}kept", "kept"},
        {"unknown plain control word", "\\frobnicate42 kept", "kept"},
        {"list fallback texts", "{\\listtext 1.\\tab}{\\pntext 2.\\tab}item", "item"},
        {"document information", "{\\info{\\title The title}{\\author Someone}}body", "body"},
        {"picture fallback for old readers", "{\\nonshppict{\\pict\\wmetafile8 0102}}body", "body"},
        {"a field's result", "{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}} of 9", "7 of 9"},
        {"bookmarks", "{\\*\\bkmkstart here}{\\*\\bkmkend here}there", "there"},
        {"notes by default", "text{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} The note.} on", "text on"},
        {"hidden text by default", "shown{\\v hidden} too", "shown too"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = ReadRtf("{\\rtf1\\ansi " + c.body + "}");
        ASSERT_TRUE(r->ok) << r->error.toStdString();
        EXPECT_EQ(r->doc.toPlainText(), c.text);
    }
}

// Pictures keep their bytes as PNG and JPEG; other bitmaps become PNG with the same
// pixels; metafiles keep theirs (a WMF's placeable header comes off and back).
TEST(RtfPictures, FormatsWrittenAndReadBack)
{
    // The colour changes with both x and y, so flipped rows or exchanged columns would show in the
    // comparison.
    QImage image(5, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, qRgb(x * 50, y * 60, 90));
    const auto encode = [&](const char* format) { return Encoded(image, format); };
    // A placeable WMF: the 22-byte header, then a metafile header record and the end record.
    const QByteArray wmfBody = QByteArray::fromHex("010009000003" "0c000000" "0000" "03000000" "0000" "030000000000");
    const QByteArray wmf = QByteArray::fromHex("d7cdc69a0000000000008c0a4006a005000000009ace") + wmfBody;
    struct Case {
        const char* name;
        QByteArray bytes;
        QString extension;
        QByteArray kind;
        bool sameBytes;
    };
    // PNG and JPEG have picture words of their own and go out unchanged. BMP and PPM are written
    // as PNG, so only their pixels can be compared. The WMF isn't expected back byte for byte,
    // because its placeable header is made anew on reading.
    const std::vector<Case> cases{
        {"PNG", encode("PNG"), "png", "\\pngblip", true},
        {"JPEG", encode("JPEG"), "jpg", "\\jpegblip", true},
        {"BMP", encode("BMP"), "bmp", "\\pngblip", false},
        {"PPM", encode("PPM"), "ppm", "\\pngblip", false},
        {"WMF", wmf, "wmf", "\\wmetafile8", false},
    };
    // Each format is written once as raw bytes after \bin and once as hex digits, since the reader
    // takes them in by different routes.
    for (const bool binary : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (binary ? " binary" : " hex"));
            RichStyle style;
            QTextDocument doc;
            QTextCursor cursor(&doc);
            RichItem picture;
            picture.kind = RichItemKind::Picture;
            picture.styleNo = kPictureStyleNo;
            // The item has a name but no bytes; they come from the hook below, as they would for a
            // picture kept in a library.
            picture.name = "LIB";
            InsertItem(style, cursor, picture, false);
            RichHooks hooks;
            // Captures the case by reference, which works because the hook, the document and the
            // writer are all used up within this turn of the loop.
            hooks.pictureNeeded = [&](const RichItem&) { return GraphicFromBytes(c.bytes, c.extension); };
            SetPictureNeeded(doc, hooks.pictureNeeded);
            const QByteArray rtf = RtfWriter(doc, style, hooks, {binary}).Write();
            EXPECT_TRUE(rtf.contains(c.kind));
            EXPECT_EQ(rtf.contains("\\bin"), binary);
            auto r = ReadRtf(rtf);
            ASSERT_TRUE(r->ok) << r->error.toStdString();
            const std::vector<RichItem> pictures = Pictures(r->style, r->doc);
            ASSERT_EQ(pictures.size(), 1u);
            const QByteArray& read = pictures[0].picture.data;
            if (c.sameBytes)
                EXPECT_EQ(read, c.bytes);
            if (c.extension == "wmf") {
                // The header's key has to be there again and the metafile itself unchanged behind
                // it; the header's other fields aren't compared.
                EXPECT_TRUE(read.startsWith(QByteArray::fromHex("d7cdc69a")));
                EXPECT_TRUE(read.endsWith(wmfBody));
            } else if (c.extension == "jpg") {
                // JPEG loses detail when it is encoded, so the reference is the decoded source
                // file and not the original image.
                EXPECT_EQ(Pixels(read), Pixels(c.bytes));
            } else {
                EXPECT_EQ(Pixels(read), image.convertToFormat(QImage::Format_ARGB32));
            }
        }
    }
}

namespace {

constexpr int kPageNumberStyleNo = -330;

// An item that writes a field of its own.
class PageNumberItem : public RichCustomItem {
public:
    // These bytes go into the RTF as they are. The reader has no item for a PAGE field and keeps
    // its result, so reading back gives the text "1".
    std::optional<QByteArray> Rtf() const override { return QByteArray("{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}"); }
};

// A table of three rows and three columns whose first row spans two columns and whose
// last column spans the two lower rows.
void WriteMergedTable(RichStyle& style, QTextDocument& doc)
{
    // The registry is global, so the registration lasts beyond the calling test. It has to happen
    // before the item is inserted and written, because the writer finds the class through the
    // style number.
    RichItemRegistry::Global().Register(kPageNumberStyleNo, [] { return std::make_unique<PageNumberItem>(); });
    QTextCursor c(&doc);
    RichItem label;
    label.kind = RichItemKind::Custom;
    label.styleNo = kPageNumberStyleNo;
    label.text = "[page]";
    InsertItem(style, c, TextRun("Page ", 0, true), false);
    InsertItem(style, c, label, false);
    RichItem tableItem;
    tableItem.kind = RichItemKind::Table;
    tableItem.styleNo = kTableStyleNo;
    tableItem.newParagraph = true;
    QTextTable* table = InsertItem(style, c, tableItem, true, 3, 3);
    // Qt takes the first row, first column, number of rows and number of columns: this joins two
    // cells side by side, and the next call joins two cells one above the other.
    table->mergeCells(0, 0, 1, 2);
    table->mergeCells(1, 2, 2, 1);
    // For a position covered by a merged cell, cellAt() returns the cell spanning it, with that
    // cell's own row and column. Comparing them fills a merged cell once: (0,1) yields the cell at
    // (0,0) and is passed over. Seven of the nine positions get text.
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            if (const QTextTableCell cell = table->cellAt(r, col); cell.row() == r && cell.column() == col)
                cell.firstCursorPosition().insertText(QStringLiteral("m%1%2").arg(r).arg(col));
}

} // namespace

// Merged cells and an own item's RTF: read back by us and by LibreOffice.
TEST_F(RtfTest, MergedCellsAndOwnItems)
{
    RichStyle style;
    QTextDocument doc;
    WriteMergedTable(style, doc);
    const QByteArray rtf = RtfWriter(doc, style, {}).Write();
    EXPECT_TRUE(rtf.contains("{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}"));
    // \clvmgf marks the top cell of a vertical merge and \clvmrg the cells continuing it, so both
    // are needed for the span over two rows.
    EXPECT_TRUE(rtf.contains("\\clvmgf") && rtf.contains("\\clvmrg"));

    auto r = ReadRtf(rtf);
    ASSERT_TRUE(r->ok) << r->error.toStdString();
    // The field's result follows the label directly, and the table begins a new paragraph after
    // it.
    EXPECT_TRUE(r->doc.toPlainText().startsWith("Page 1\n"));
    const auto tables = Tables(r->style, r->doc);
    ASSERT_EQ(tables.size(), 1u);
    QTextTable* t = tables[0];
    ASSERT_EQ(t->rows(), 3);
    ASSERT_EQ(t->columns(), 3);
    EXPECT_EQ(t->cellAt(0, 0).columnSpan(), 2);
    EXPECT_EQ(t->cellAt(1, 2).rowSpan(), 2);
    EXPECT_EQ(CellText(t, 0, 2), "m02");
    // A cell in the last row, beside the one covered by the merge: a reader that miscounted cells
    // there would have the text in the wrong column.
    EXPECT_EQ(CellText(t, 2, 1), "m21");

    LibreOffice lo(dir);
    // The checks of our own reader come before this point, so they run even where LibreOffice is
    // missing.
    if (!lo.Available())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString file = dir.filePath("merged.rtf");
    WriteFile(file, rtf);
    const QString html = lo.Convert(file, "html", "html");
    const QString script = dir.filePath("spans.py");
    // Prints columns x rows for each td in document order, with 1 where the attribute is absent.
    WriteFile(script, "import sys, html.parser\n"
                      "class P(html.parser.HTMLParser):\n"
                      "    def __init__(s):\n"
                      "        super().__init__(); s.spans = []\n"
                      "    def handle_starttag(s, tag, attrs):\n"
                      "        a = dict(attrs)\n"
                      "        if tag == 'td': s.spans.append(a.get('colspan', '1') + 'x' + a.get('rowspan', '1'))\n"
                      "p = P(); p.feed(open(sys.argv[1], encoding='utf-8', errors='replace').read())\n"
                      "print(' '.join(p.spans))\n");
    const auto out = mlrtest::RunProgram("python3", {script, html});
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    // Two cells in the first row (one two columns wide), three in the second (the last two rows
    // high) and two in the third, whose last column is covered from above.
    EXPECT_EQ(out.out.trimmed(), "2x1 1x1 1x1 1x1 1x2 1x1 1x1") << out.out.toStdString();
}

// Damaged copies of a written document (bytes changed, cut short, pieces repeated) read
// without a crash: either in full or refused with a reason.
TEST_F(RtfTest, DamagedCopiesNeverCrash)
{
    // Pictures are written as hex here, so the undamaged text has no \bin and the one inserted
    // below is the only source of binary lengths.
    const QByteArray rtf = Written({}, {false});
    // A fixed seed gives the same damage in each run, so a failure can be repeated.
    QRandomGenerator random(24);
    for (int round = 0; round < 1000; ++round) {
        // Each round starts from the intact document and applies one to four changes to it, so
        // damage doesn't build up over the rounds.
        QByteArray damaged = rtf;
        const int cuts = 1 + random.bounded(4);
        for (int k = 0; k < cuts; ++k) {
            // bounded() needs an upper limit above zero. The check at the end of the loop sees to
            // that by stopping once a cut has left nothing.
            const int at = random.bounded(static_cast<int>(damaged.size()));
            switch (random.bounded(4)) {
            case 0:
                damaged[at] = static_cast<char>(random.bounded(256));
                break;
            case 1:
                damaged.truncate(at);
                break;
            case 2:
                // Copies up to 40 bytes from a random place. That often duplicates braces or half
                // a control word, so groups no longer balance.
                damaged.insert(at, damaged.mid(random.bounded(static_cast<int>(damaged.size())), 40));
                break;
            default:
                // The length is random and may be far greater than what is left, so the reader has
                // to compare it with the remaining input before it takes the bytes.
                damaged.insert(at, "\\bin" + QByteArray::number(random.bounded(1000000)) + " ");
                break;
            }
            if (damaged.isEmpty())
                break;
        }
        auto r = ReadRtf(damaged, {true, true});
        // Either result is accepted; what isn't is a refusal without a reason. Keeping footnotes
        // and hidden text in this read takes damaged input through those paths as well.
        EXPECT_TRUE(r->ok || !r->error.isEmpty());
    }
}
