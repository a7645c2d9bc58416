// What readers find in the words of the report outputs: poppler's pdftotext on the PDF's
// text layer (characters beyond the BMP, list bullets), the format of each Word output
// against its name (the file's own first bytes, Python's zipfile), the values the page
// fields of the DOCX and the RTF hold before a word processor computes them (Python over
// the parts and groups) against LibreOffice's page count, and a table without widths: the
// DOCX's grid and the RTF's cell edges, LibreOffice's layout of them and the lines of our
// PDF's page (pdftoppm).
#include "tests/libs/generation/report/ReportWorld.h"
#include "tests/support/TestSupport.h"
#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichStream.h"
#include "libs/platform/richtext/RichTables.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>

using namespace gentest;
using namespace mlr::richtext;

namespace {

const QString kFace = QStringLiteral("\U0001F600");
const QString kBoldA = QStringLiteral("\U0001D400");

// A paragraph with an emoji and a mathematical letter, then a bulleted list.
QByteArray Symbols()
{
    QTextDocument doc;
    RichStyle style;
    QTextCursor c(&doc);
    const int bullets = style.AppendList(DefaultListStyle(false));
    RichItem text;
    text.text = QStringLiteral("Faces %1 and bold %2 here").arg(kFace, kBoldA);
    text.newParagraph = true;
    InsertItem(style, c, text, false);
    for (const char* entry : {"Firstbullet", "Secondbullet"}) {
        RichItem item;
        item.text = QString::fromLatin1(entry);
        item.newParagraph = true;
        item.list = RichListMark{bullets, 0};
        InsertItem(style, c, item, true);
    }
    return SaveStream(doc, style);
}

// A table without widths of its own: columns as wide as their texts, far from the width
// of the page.
QByteArray Grid()
{
    QTextDocument doc;
    RichStyle style;
    QTextCursor c(&doc);
    RichItem table;
    table.kind = RichItemKind::Table;
    table.styleNo = kTableStyleNo;
    table.newParagraph = true;
    QTextTable* grid = InsertItem(style, c, table, false, 2, 3);
    const char* texts[2][3] = {{"Short", "A much longer cell text", "Mid"}, {"one", "two", "three"}};
    for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 3; ++col)
            grid->cellAt(r, col).firstCursorPosition().insertText(QString::fromLatin1(texts[r][col]));
    return SaveStream(doc, style);
}

// A word's place on a page (points), as pdftotext -bbox gives it.
struct Word {
    int page;
    QString text;
    QRectF box;
};

std::vector<Word> Words(const QString& pdf)
{
    const auto r = mlrtest::RunProgram("pdftotext", {"-bbox", pdf, "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    std::vector<Word> words;
    int page = 0;
    static const QRegularExpression item(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto m = item.globalMatch(QString::fromUtf8(r.out)); m.hasNext();) {
        const auto w = m.next();
        if (w.captured(5).isEmpty() && w.captured(1).isEmpty()) {
            ++page;
            continue;
        }
        words.push_back({page, w.captured(5), QRectF(QPointF(w.captured(1).toDouble(), w.captured(2).toDouble()),
                                                    QPointF(w.captured(3).toDouble(), w.captured(4).toDouble()))});
    }
    return words;
}

const Word* Find(const std::vector<Word>& words, const QString& text)
{
    const auto it = std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == text; });
    return it == words.end() ? nullptr : &*it;
}

// A Word build: its output (empty: the default one) and whether it asks for RTF.
struct WordCase {
    const char* build;
    const char* output;
    bool asksRtf;
    bool isRtf;
};
const WordCase kWordCases[] = {
    {"Docx", "Text.docx", false, false},
    {"Rtf", "Text.rtf", false, true},          // named for RTF: RTF, though not asked
    {"Upper", "Upper.RTF", false, true},       // the extension's letters in any case
    {"Asked", "Asked.docx", true, false},      // named for DOCX: DOCX, though RTF is asked
    {"OtherRtf", "Other.doc", true, true},     // any other name: as asked
    {"OtherDocx", "Other.wri", false, false},
    {"Unnamed", "", true, true},               // the default name follows the format
};

// The fields of a DOCX's or an RTF's header and footer parts as
// [{"part": "footer:default", "fields": [[instruction word, shown value], ...]}, ...].
const char* kFields = R"py(
import json, re, sys, zipfile, xml.etree.ElementTree as ET
path = sys.argv[1]
data = open(path, 'rb').read()
parts = []
if data[:2] == b'PK':
    W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
    R = '{http://schemas.openxmlformats.org/officeDocument/2006/relationships}'
    z = zipfile.ZipFile(path)
    rels = {r.get('Id'): r.get('Target') for r in ET.fromstring(z.read('word/_rels/document.xml.rels'))}
    sect = ET.fromstring(z.read('word/document.xml')).find(W + 'body/' + W + 'sectPr')
    for ref in sect:
        if not ref.tag.endswith('Reference'):
            continue
        fields, state = [], None
        for e in ET.fromstring(z.read('word/' + rels[ref.get(R + 'id')])).iter():
            if e.tag == W + 'fldChar':
                state = {'begin': 'instr', 'separate': 'result', 'end': None}[e.get(W + 'fldCharType')]
                if state == 'instr':
                    fields.append(['', ''])
            elif e.tag == W + 'instrText' and state == 'instr':
                fields[-1][0] += e.text or ''
            elif e.tag == W + 't' and state == 'result':
                fields[-1][1] += e.text or ''
        parts.append({'part': ref.tag[len(W):-len('Reference')] + ':' + ref.get(W + 'type'),
                      'fields': [[f[0].split()[0], f[1]] for f in fields]})
else:
    text = data.decode('latin-1')
    kinds = {'': 'default', 'r': 'default', 'f': 'first', 'l': 'even'}
    for kind, suffix, g in rtf_parts(text):
        fields = re.findall(r'\\fldinst\s*\{?\s*(\w+)[^}]*\}+\s*\{\\fldrslt\s*([^}]*)\}', g)
        parts.append({'part': kind + ':' + kinds[suffix], 'fields': [[f[0], f[1].strip()] for f in fields]})
print(json.dumps(parts))
)py";

class ReportText : public ReportBuildTest {
protected:
    static void SetUpTestSuite()
    {
        ReportBuildTest::SetUpTestSuite();
        s_keep = new QTemporaryDir();
        GenWorld w;
        s_project = s_keep->filePath("Text.mlr");
        EXPECT_TRUE(w.projects->CopyProject(s_project, true));
        w.projects->SetProjectTitle("Text Book");
        w.topics->SetTopicContent(w.AddTopic("Symbols"), Symbols());
        for (const char* caption : {"Second", "Third"})
            w.topics->SetTopicContent(w.AddTopic(caption), Content({{QString("%1 text.").arg(caption)}}));
        w.topics->SetTopicContent(w.AddTopic("Grid"), Grid());
        // Without a template: the program's own, whose footer is "Page N of M" after the cover.
        w.builds->SetBuildKind(w.build, "pdf");
        w.builds->SetBuildName(w.build, "Pdf");
        w.builds->SetBuildOutput(w.build, Out("Text.pdf"));
        for (const WordCase& c : kWordCases) {
            const QString id = w.builds->CreateBuild();
            w.builds->SetBuildKind(id, "word");
            w.builds->SetBuildName(id, c.build);
            w.builds->SetBuildOutput(id, *c.output ? Out(c.output) : QString());
            w.buildsMeta->SetItemMetaStringValue(id, "GenerateRTFFormat", c.asksRtf ? "1" : "0");
        }
        w.projects->SaveProject();
        w.projects->CloseProject();
        w.settings->SetOutputUserPath(s_keep->filePath("default"));
        w.settings->SaveToRegistry();
        QStringList args = {s_project, "build", "-s", "-only=Pdf"};
        for (const WordCase& c : kWordCases)
            args << QString("-only=%1").arg(c.build);
        const auto r = mlrtest::RunProgram(mlrtest::BinPath("mlr5"), args, {"QT_QPA_PLATFORM="});
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        s_log = QString::fromUtf8(r.out);
    }
    static void TearDownTestSuite()
    {
        TMlrCliOptionsSettings settings(nullptr, nullptr);
        settings.SetOutputUserPath(QString());
        settings.SaveToRegistry();
        ReportBuildTest::TearDownTestSuite();
    }
    static QString Out(const QString& name) { return s_keep->filePath("out/" + name); }
    static QString OutputOf(const WordCase& c)
    {
        return *c.output ? Out(c.output) : s_keep->filePath("default/Unnamed/Text Book.rtf");
    }
    static inline QString s_log;
};

QString Tool(const QString& program, const QStringList& args)
{
    const auto r = mlrtest::RunProgram(program, args);
    EXPECT_EQ(r.exitCode, 0) << program.toStdString() << " " << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

int PdfPages(const QString& pdf)
{
    static const QRegularExpression pages(R"(Pages:\s+(\d+))");
    return pages.match(Tool("pdfinfo", {pdf})).captured(1).toInt();
}

} // namespace

// Every character drawn is in the text layer: the emoji and the mathematical letter (which
// Qt's ToUnicode maps leave out) and the list's bullets.
TEST_F(ReportText, ThePdfTextLayerHoldsEveryCharacterDrawn)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler missing";
    const QString text = Tool("pdftotext", {Out("Text.pdf"), "-"});
    EXPECT_TRUE(text.contains(QStringLiteral("Faces %1 and bold %2 here").arg(kFace, kBoldA))) << text.toStdString();
    for (const char* entry : {"Firstbullet", "Secondbullet"})
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("^\u2022\\s+%1$").arg(entry), QRegularExpression::MultilineOption)))
            << entry << "\n" << text.toStdString();
}

// A Word output named .rtf is RTF and one named .docx is DOCX, whatever the build's
// setting; other names follow the setting; the log says when the name chose.
TEST_F(ReportText, TheOutputsExtensionChoosesTheWordFormat)
{
    for (const WordCase& c : kWordCases) {
        SCOPED_TRACE(c.build);
        const QString file = OutputOf(c);
        const QByteArray bytes = ReadFile(file);
        ASSERT_FALSE(bytes.isEmpty()) << file.toStdString() << "\n" << s_log.toStdString();
        if (c.isRtf) {
            EXPECT_TRUE(bytes.startsWith("{\\rtf1")) << bytes.left(20).toStdString();
        } else if (!QStandardPaths::findExecutable("python3").isEmpty()) {
            const auto r = mlrtest::RunProgram("python3", {"-c", "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).read('word/document.xml')", file});
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        }
        const bool told = s_log.contains(QStringLiteral("The output file \"%1\" is named for %2").arg(file, c.isRtf ? "RTF" : "DOCX"));
        EXPECT_EQ(told, c.isRtf != c.asksRtf && *c.output) << s_log.toStdString();
    }
    // The default name took the extension of the format, not the template's.
    EXPECT_FALSE(QFileInfo::exists(s_keep->filePath("default/Unnamed/Text Book.docx")));
}

// NUMPAGES holds the page count (LibreOffice's, and our PDF's), a part's PAGE the page it
// first stands on: the default footer's is the page after the cover, which has its own.
TEST_F(ReportText, PageFieldsHoldTheCountAndThePageTheirPartStandsOn)
{
    if (QStandardPaths::findExecutable("python3").isEmpty() || QStandardPaths::findExecutable("pdfinfo").isEmpty())
        GTEST_SKIP() << "python3 or poppler missing";
    const QString docx = Out("Text.docx"), rtf = Out("Text.rtf");
    int pages = PdfPages(Out("Text.pdf"));
    if (!QStandardPaths::findExecutable("soffice").isEmpty()) {
        const auto r = mlrtest::RunOffice({"--convert-to", "pdf", "--outdir", s_keep->filePath("office"), docx});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(PdfPages(s_keep->filePath("office/Text.pdf")), pages);
        pages = PdfPages(s_keep->filePath("office/Text.pdf"));
    }
    ASSERT_EQ(pages, 6); // the cover, the contents and four topics
    for (const QString& file : {docx, rtf}) {
        SCOPED_TRACE(file.toStdString());
        const QJsonArray parts = QJsonDocument::fromJson(Tool("python3", {"-c", QString::fromLatin1(kPyRtfParts) + kFields, file}).toUtf8()).array();
        int numpages = 0, page = 0;
        for (const QJsonValue& part : parts)
            for (const QJsonValue& field : part["fields"].toArray()) {
                const QString word = field[0].toString(), shown = field[1].toString();
                if (word == "NUMPAGES") {
                    ++numpages;
                    EXPECT_EQ(shown.toInt(), pages) << part["part"].toString().toStdString();
                } else if (word == "PAGE") {
                    ++page;
                    EXPECT_EQ(part["part"].toString(), "footer:default");
                    EXPECT_EQ(shown.toInt(), 2);
                }
            }
        EXPECT_GE(numpages, 1) << QJsonDocument(parts).toJson().toStdString();
        EXPECT_GE(page, 1);
    }
}

// A table without widths fits its content in all three outputs: the DOCX's grid and the
// RTF's cell edges are the columns our pages give (a word processor fits them again, and
// LibreOffice's layout keeps each cell's text on one line), and the PDF draws one line on
// each cell edge, as LibreOffice does of our DOCX.
TEST_F(ReportText, ATableWithoutWidthsFitsItsContentWithOneLinePerEdge)
{
    if (QStandardPaths::findExecutable("python3").isEmpty() || QStandardPaths::findExecutable("pdftoppm").isEmpty())
        GTEST_SKIP() << "python3 or poppler missing";
    const char* kGrid = R"py(
import json, re, sys, zipfile, xml.etree.ElementTree as ET
path = sys.argv[1]
data = open(path, 'rb').read()
if data[:2] == b'PK':
    W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
    tbl = ET.fromstring(zipfile.ZipFile(path).read('word/document.xml')).find('.//' + W + 'tbl')
    layout = tbl.find(W + 'tblPr/' + W + 'tblLayout')
    print(json.dumps({'columns': [int(g.get(W + 'w')) for g in tbl.iter(W + 'gridCol')],
                      'autofit': layout is not None and layout.get(W + 'type') == 'autofit'}))
else:
    text = data.decode('latin-1')
    row = text[text.index('\\trowd'):text.index('\\row')]
    edges = [int(x) for x in re.findall(r'\\cellx(\d+)', row)]
    print(json.dumps({'columns': [b - a for a, b in zip([0] + edges, edges)], 'autofit': '\\trautofit1' in row}))
)py";
    // The text column of the program's template: 634 pixels of 15 twips.
    constexpr int kTextTwips = 634 * 15;
    std::vector<int> columns;
    for (const QString& file : {Out("Text.docx"), Out("Text.rtf")}) {
        SCOPED_TRACE(file.toStdString());
        const QJsonObject grid = QJsonDocument::fromJson(Tool("python3", {"-c", kGrid, file}).toUtf8()).object();
        std::vector<int> widths;
        for (const QJsonValue& w : grid["columns"].toArray())
            widths.push_back(w.toInt());
        ASSERT_EQ(widths.size(), 3u);
        EXPECT_TRUE(grid["autofit"].toBool());
        // The long text's column is the widest, and all of them far from the page's width.
        EXPECT_GT(widths[1], 2 * widths[0]);
        EXPECT_GT(widths[1], 2 * widths[2]);
        EXPECT_LT(widths[0] + widths[1] + widths[2], kTextTwips / 2);
        if (columns.empty())
            columns = widths;
        EXPECT_EQ(widths, columns) << "the DOCX and the RTF differ";
    }
    if (!QStandardPaths::findExecutable("soffice").isEmpty()) {
        // One run for both (LibreOffice starts slowly), under names of their own.
        QDir().mkpath(s_keep->filePath("grid"));
        QFile::copy(Out("Text.rtf"), s_keep->filePath("grid/TextRtf.rtf"));
        const auto r = mlrtest::RunOffice(
            {"--convert-to", "pdf", "--outdir", s_keep->filePath("grid"), Out("Text.docx"), s_keep->filePath("grid/TextRtf.rtf")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        for (const char* office : {"grid/Text.pdf", "grid/TextRtf.pdf"}) {
            SCOPED_TRACE(office);
            const std::vector<Word> words = Words(s_keep->filePath(office));
            const Word* first = Find(words, "A");
            const Word* last = Find(words, "text");
            ASSERT_TRUE(first && last);
            EXPECT_NEAR(first->box.top(), last->box.top(), 1) << "the long cell's text wraps";
        }
    }

    // The vertical line between the first two cells of our PDF: one pixel of 96 dpi, not a
    // table's and a cell's border side by side.
    const std::vector<Word> words = Words(Out("Text.pdf"));
    const Word* shortWord = Find(words, "Short");
    const Word* next = Find(words, "A");
    ASSERT_TRUE(shortWord && next);
    constexpr int kDpi = 288; // three pixels to one of 96 dpi
    const QString png = s_keep->filePath("grid-page");
    Tool("pdftoppm", {"-r", QString::number(kDpi), "-gray", "-singlefile", "-f", QString::number(shortWord->page), "-l",
                      QString::number(shortWord->page), Out("Text.pdf"), png});
    const QImage page(png + ".pgm");
    ASSERT_FALSE(page.isNull());
    const double k = kDpi / 72.0;
    const int y = static_cast<int>(shortWord->box.center().y() * k);
    const auto thickness = [&](int from, int to) {
        int run = 0, longest = 0;
        for (int x = from; x < to; ++x) {
            run = qGray(page.pixel(x, y)) < 128 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    };
    const int between = thickness(static_cast<int>(shortWord->box.right() * k) + 1, static_cast<int>(next->box.left() * k));
    const int outer = thickness(static_cast<int>(shortWord->box.left() * k) - 30, static_cast<int>(shortWord->box.left() * k));
    EXPECT_GE(between, 2);
    EXPECT_LE(between, 4);
    EXPECT_GE(outer, 2);
    EXPECT_LE(outer, 4);
}
