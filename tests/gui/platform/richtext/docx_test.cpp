// DOCX of a report-like document, read by Python's zipfile and xml.etree, LibreOffice and
// pandoc; a write that fails part-way leaves the older file; lists as LibreOffice numbers
// them from both Word writers.
#include "libs/platform/richtext/RichDocxWriter.h"
#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichRtfWriter.h"
#include "libs/platform/richtext/RichPrintForms.h"
#include "libs/platform/richtext/RichTables.h"

#include "tests/gui/platform/richtext/PagerFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>

using namespace mlr::richtext;
using namespace mlr::richtext::test;

namespace {

// The registry picks the item class by style number and DocxField picks its instruction by it, so
// the three numbers must differ from each other and from those of other registered items.
constexpr int kDocxPageStyleNo = -941;
constexpr int kDocxPagesStyleNo = -943;
constexpr int kDocxPageRefStyleNo = -945;

// A number field as the report's items write it: begin, instruction, separate, the shown
// text, end.
class DocxField : public RichCustomItem {
public:
    // The field comes in three pieces: raw XML before, the shown text, raw XML after. The raw runs
    // carry no properties of their own; the writer gives them the format of the item's text style,
    // which the fieldSizes check in WriterForms relies on.
    std::optional<DocxRun> Docx() const override
    {
        // Any style number other than the two page numbers falls through to PAGEREF, which needs
        // the "bookmark" entry in the item's extra data.
        QString instruction;
        if (item.styleNo == kDocxPageStyleNo)
            instruction = QStringLiteral("PAGE  \\* Arabic  \\* MERGEFORMAT");
        else if (item.styleNo == kDocxPagesStyleNo)
            instruction = QStringLiteral("NUMPAGES  \\* Arabic  \\* MERGEFORMAT");
        else
            instruction = QStringLiteral("PAGEREF %1 \\h  \\* MERGEFORMAT ").arg(item.extra.value("bookmark").toString());
        DocxRun r;
        r.before = QStringLiteral("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">%1"
                                  "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>")
                       .arg(instruction);
        r.run = item.text;
        r.after = QStringLiteral("<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
        return r;
    }
    std::optional<QByteArray> Rtf() const override
    {
        // The literal yields two backslashes before the "h", because a lone backslash in RTF would
        // begin a control word. A reader takes the pair as one and sees the switch \h.
        QByteArray instruction = "PAGEREF " + item.extra.value("bookmark").toString().toLatin1() + " \\\\h ";
        if (item.styleNo == kDocxPageStyleNo)
            instruction = "PAGE";
        else if (item.styleNo == kDocxPagesStyleNo)
            instruction = "NUMPAGES";
        return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt " + item.text.toLatin1() + "}}";
    }
};

struct ReportFixture {
    ReportHelper view;

    ReportFixture()
    {
        // Registered before any item with these numbers is inserted below.
        for (int no : {kDocxPageStyleNo, kDocxPagesStyleNo, kDocxPageRefStyleNo})
            RichItemRegistry::Global().Register(no, [] { return std::make_unique<DocxField>(); });
        RichDocParams params;
        params.title = QStringLiteral("Fixture report");
        params.author = QStringLiteral("Ada Writer");
        // A4 in pixels at 96 dpi. The writers measure in twips, 15 to a pixel, so the tests look
        // for 794 * 15 = 11910 and 1123 * 15 = 16845.
        params.pageWidth = 794;
        params.pageHeight = 1123;
        // These two flags bring the First and Even headers and footers into use. Without them a
        // word processor shows the default ones on every page, and the checks of pages 1 and 2
        // would fail.
        params.titlePage = true;
        params.facingPages = true;
        view.SetParams(params);
        view.Document().setTextWidth(params.pageWidth - params.leftMargin - params.rightMargin);

        PagedDocument d(view);
        ParaStyle h1;
        h1.outlineLevel = 1;
        h1.keepWithNext = true;
        const int heading = d.Para(h1);
        ParaStyle toc;
        // A right-aligned stop with a dot leader: the page number ends at it and the gap fills
        // with dots, which the contents line's pattern in ExpectPagesOfReport allows for.
        toc.tabs = {{500, TabAlignment::Right, QStringLiteral(".")}};
        const int tocPara = d.Para(toc);
        TextStyle link;
        link.jump = true;
        link.underline = true;
        link.textColor = 0x0000FF;
        const int linkText = d.Text(link);

        d.Paragraph(QStringLiteral("Fixture Report Cover"));
        const QStringList topics{QStringLiteral("Introduction"), QStringLiteral("Installation"), QStringLiteral("Usage")};
        const QStringList ids{QStringLiteral("intro"), QStringLiteral("install"), QStringLiteral("usage")};
        for (int i = 0; i < 3; ++i) {
            // The paragraph ends in the tab, and the field is added without a new paragraph, so
            // the page number lands on the same line, at the stop.
            d.Paragraph(topics[i] + QLatin1Char('\t'), tocPara);
            RichItem ref;
            ref.kind = RichItemKind::Custom;
            ref.styleNo = kDocxPageRefStyleNo;
            // No topic is on page 0, so a 2 in the PDF's contents line can only come from
            // LibreOffice working out the field. The RTF test also finds this 0 as the stored
            // result.
            ref.text = QStringLiteral("0");
            // The name must equal the one given to the topic's heading below, "_topic_intro" for
            // the first, or the reference has no target.
            ref.extra = {{QStringLiteral("bookmark"), QStringLiteral("_topic_") + ids[i]}};
            d.Add(ref, false);
        }
        for (int i = 0; i < 3; ++i) {
            // Each heading starts a new page, so the report has four: the cover with the contents,
            // then Introduction, Installation and Usage on pages 2, 3 and 4.
            d.Paragraph(topics[i], heading, true, QStringLiteral("_topic_") + ids[i]);
            d.Paragraph(QStringLiteral("Body of the topic %1 with a tab\there.").arg(topics[i]));
        }
        // In the last topic: a link out, a link in, a picture, a list and a table.
        d.Paragraph(QStringLiteral("Visit "));
        d.Run(QStringLiteral("the example site"), linkText, QStringLiteral("https://example.org/manual"));
        d.Run(QStringLiteral(" or go back to "));
        // A target that begins with "#" is a bookmark in this document; the link before it goes to
        // an outside address. PandocListsHeadingsLinksAndTable checks one of each.
        d.Run(QStringLiteral("the introduction"), linkText, QStringLiteral("#_topic_intro"));
        d.Run(QStringLiteral("."));
        d.Picture(40, 30, true);
        ListStyle numbers;
        numbers.numbered = true;
        numbers.levels = {ListLevel{ListType::Decimal, QStringLiteral("%d."), QStringLiteral("Arial"), 20, 24, 0, -12, 1}};
        const int list = view.Style().FindOrAddList(numbers);
        for (const char* step : {"First step", "Second step"}) {
            d.Paragraph(QString::fromUtf8(step));
            // The mark goes to the paragraph the cursor stands in, so it is set after that
            // paragraph is made. Level 0 is the top level and -1 sets no restart, so the second
            // step counts on from the first.
            SetListMark(view.Style(), d.cursor, RichListMark{list, 0, -1});
        }
        d.Table({1, 1}, {{}, {}});
        d.Paragraph(QStringLiteral("Ünïcode ends the report."));

        const std::pair<RichPartKind, QString> headers[] = {{RichPartKind::Default, QStringLiteral("Default header")},
                                                            {RichPartKind::First, QStringLiteral("First page header")},
                                                            {RichPartKind::Even, QStringLiteral("Even page header")}};
        // Each kind gets its own wording, so the text of a PDF page tells which header was used
        // there.
        for (const auto& [kind, text] : headers)
            PagedDocument(view.Part(RichPagePart::Header, kind)).Paragraph(text);
        {
            // The default footer reads "Page 1 of 1" as stored, since both fields hold "1". Only a
            // reader that works out the fields turns it into "Page 3 of 4" on the third page.
            PagedDocument f(view.Part(RichPagePart::Footer, RichPartKind::Default));
            f.Paragraph(QStringLiteral("Page "));
            Field(f, kDocxPageStyleNo);
            f.Run(QStringLiteral(" of "));
            Field(f, kDocxPagesStyleNo);
        }
        PagedDocument(view.Part(RichPagePart::Footer, RichPartKind::First)).Paragraph(QStringLiteral("First page footer"));
        PagedDocument(view.Part(RichPagePart::Footer, RichPartKind::Even)).Paragraph(QStringLiteral("Even page footer"));
    }

    // Adds a number field to the paragraph being written, without starting a new one. The text "1"
    // is only the stored result until an application computes the field.
    static void Field(PagedDocument& d, int styleNo)
    {
        RichItem field;
        field.kind = RichItemKind::Custom;
        field.styleNo = styleNo;
        field.text = QStringLiteral("1");
        d.Add(field, false);
    }

    bool Write(const QString& path, const RichHooks& hooks = {})
    {
        // DocxOptionsOf takes the page's headers and footers from the view; a writer given only
        // the document and its style, as in the WriterForms tests, is not told of them.
        DocxWriter writer(view.Document(), view.Style(), hooks, DocxOptionsOf(view));
        return writer.Write(path);
    }
};

// Parses every XML part, so one that is not well formed ends the script with an error, then prints
// one line per finding for the test to search. For each tag it reports just the first element of a
// part. A missing attribute prints as an empty word, hence the two spaces in "pgSz  11910 16845".
// Instructions go through repr, which doubles each backslash.
const char* const kInspect = R"(
import sys, zipfile, xml.etree.ElementTree as ET
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
with zipfile.ZipFile(sys.argv[1]) as z:
    names = z.namelist()
    print('first', names[0])
    for n in names:
        if n.endswith('.xml') or n.endswith('.rels'):
            ET.fromstring(z.read(n))  # every part parses
    for n in sorted(names):
        if n.startswith('word/') and n.endswith('.xml') and 'media' not in n:
            root = ET.fromstring(z.read(n))
            for i in root.iter(W + 'instrText'):
                print('instr', n, repr(i.text))
            for b in root.iter(W + 'bookmarkStart'):
                print('bookmark', b.get(W + 'name'))
            for t in ('titlePg', 'evenAndOddHeaders', 'hyperlink', 'tbl', 'numPr', 'drawing', 'pgSz'):
                for e in root.iter(W + t):
                    print('has', n, t, e.get(W + 'anchor') or '', e.get(W + 'w') or '', e.get(W + 'h') or '')
                    break
    for n in names:
        if n.startswith('word/media/'):
            print('media', n)
    core = ET.fromstring(z.read('docProps/core.xml'))
    for e in core:
        print('core', e.tag.split('}')[1], e.text)
)";

class DocxTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ReportFixture fixture;
    // Initialised from dir, so it must stay declared after it.
    QString docx = dir.filePath("report.docx");

    bool Convert(const char* format, const QString& path)
    {
        // LibreOffice names its output after the input file, so report.docx becomes report.pdf or
        // report.txt in the same folder.
        return mlrtest::RunOffice({"--convert-to", format, "--outdir", dir.path(), path}, 180000).exitCode == 0;
    }
};

TEST_F(DocxTest, PartsReadByPython)
{
    const QString python = QStandardPaths::findExecutable("python3");
    // The tests that need an outside program skip when it is not installed, so a machine without
    // it reports them as skipped and not as failed.
    if (python.isEmpty())
        GTEST_SKIP() << "python3 missing";
    ASSERT_TRUE(fixture.Write(docx));
    const auto r = mlrtest::RunProgram(python, {"-c", kInspect, docx});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString out = QString::fromUtf8(r.out);
    // The backslashes are doubled twice, once by the script's repr and once for the C++ literal:
    // \h in the file is written with four here. The first entry of the package has to be
    // [Content_Types].xml.
    for (const char* expected :
         {"first [Content_Types].xml", "instr word/document.xml 'PAGEREF _topic_intro \\\\h  \\\\* MERGEFORMAT '",
          "instr word/footer1.xml 'PAGE  \\\\* Arabic  \\\\* MERGEFORMAT'",
          "instr word/footer1.xml 'NUMPAGES  \\\\* Arabic  \\\\* MERGEFORMAT'", "bookmark _topic_intro",
          "bookmark _topic_usage", "has word/document.xml titlePg", "has word/settings.xml evenAndOddHeaders",
          "has word/document.xml tbl", "has word/document.xml numPr", "has word/document.xml drawing",
          "has word/document.xml pgSz  11910 16845", "media word/media/image1.png", "core title Fixture report",
          "core creator Ada Writer"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected << "\n" << out.toStdString();
    // The script reports only the first hyperlink of a part. Here that is the link out, which has
    // no anchor, so the second pattern accepts a hyperlink without one.
    EXPECT_TRUE(out.contains("has word/document.xml hyperlink _topic_intro") ||
                QRegularExpression("has word/document.xml hyperlink").match(out).hasMatch());
}

// LibreOffice's PDF of a report file: the first page's header and footer on page 1 only,
// the even pages' on page 2, the default ones with "Page 3 of 4" on page 3, and the
// contents line with the introduction's page.
void ExpectPagesOfReport(const QString& pdf)
{
    // Extracts the text of page n alone, to standard output. Each call runs the program again, so
    // the three pages are kept in variables.
    const auto page = [&](int n) {
        return QString::fromUtf8(
            mlrtest::RunProgram("pdftotext", {"-f", QString::number(n), "-l", QString::number(n), pdf, "-"}).out);
    };
    // Page 1 is the cover, page 2 is even, and page 3 is the first that is neither, so it is the
    // one to show the default header and the footer with the two fields.
    const QString first = page(1), second = page(2), third = page(3);
    EXPECT_TRUE(first.contains("First page header")) << first.toStdString();
    EXPECT_FALSE(first.contains("Even page header"));
    EXPECT_FALSE(first.contains("Default header"));
    EXPECT_TRUE(first.contains("First page footer"));
    EXPECT_TRUE(second.contains("Even page header")) << second.toStdString();
    EXPECT_FALSE(second.contains("First page header"));
    EXPECT_TRUE(third.contains("Default header")) << third.toStdString();
    EXPECT_TRUE(third.contains("Page 3 of 4")) << third.toStdString();
    // The contents line carries the page the introduction is on.
    EXPECT_TRUE(QRegularExpression(R"(Introduction[ .\t]*2)").match(first).hasMatch()) << first.toStdString();
    // Confirms that the introduction really is on page 2, the number the contents line was just
    // checked for.
    EXPECT_TRUE(second.contains("Introduction"));
}

TEST_F(DocxTest, LibreOfficeShowsHeadersPerPageAndTheContentsLine)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty() || QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "LibreOffice or pdftotext missing";
    ASSERT_TRUE(fixture.Write(docx));
    // The second format names the text filter with its encoding, so that the line with "Ünïcode"
    // compares equal when read as UTF-8.
    for (const char* format : {"pdf", "txt:Text (encoded):UTF8"})
        ASSERT_TRUE(Convert(format, docx));
    const QString text = QString::fromUtf8(mlrtest::ReadFile(dir.filePath("report.txt")));
    for (const char* expected : {"Fixture Report Cover", "Introduction", "Body of the topic Usage with a tab\there.",
                                 "the example site", "First step", "Row 2 line 1", "Ünïcode ends the report."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();

    ExpectPagesOfReport(dir.filePath("report.pdf"));
}

TEST_F(DocxTest, ReportRtfThroughLibreOfficeHasTheSameHeadersAndFooters)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty() || QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "LibreOffice or pdftotext missing";
    RtfWriteOptions options;
    // Makes the writer put out the page setup: paper size, margins, and the first-page and
    // facing-pages switches looked for below.
    options.section = true;
    const DocxWriteOptions parts = DocxOptionsOf(fixture.view);
    // The headers and footers are the very ones the DOCX writer gets, so the same page checks can
    // be run on both formats.
    options.headers = parts.headers;
    options.footers = parts.footers;
    const RichHooks none;
    const QByteArray rtf = RtfWriter(fixture.view.Document(), fixture.view.Style(), none, options).Write();
    // Twips again: 1440 is 96 pixels, one inch, and 720 is half an inch. In RTF \headerf is the
    // first page's header, \headerl that of left (even) pages and \headerr that of right (odd)
    // pages, where the default header goes.
    for (const char* word : {"\\paperw11910\\paperh16845", "\\margl1440", "\\facingp", "\\titlepg", "\\headery720",
                             "{\\headerf ", "{\\headerl ", "{\\headerr ", "{\\footerf ", "{\\info{\\title Fixture report}{\\author Ada Writer}}",
                             "{\\field{\\*\\fldinst PAGEREF _topic_intro \\\\h }{\\fldrslt 0}}"})
        EXPECT_TRUE(rtf.contains(word)) << word;
    const QString path = dir.filePath("report.rtf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(rtf);
    // Closed before the conversion, so that the buffered end of the file is on disk when
    // LibreOffice opens it.
    file.close();
    ASSERT_TRUE(Convert("pdf", path));
    ExpectPagesOfReport(dir.filePath("report.pdf"));
}

TEST(DocxPictures, BitmapsAsPngWhenAsked)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 missing";
    QTemporaryDir dir;
    ReportHelper view;
    PagedDocument d(view);
    RichItem p;
    p.kind = RichItemKind::Picture;
    p.styleNo = kPictureStyleNo;
    p.picture.graphicClass = QStringLiteral("JPEG");
    // The third argument chooses the encoding, so despite the function's name these bytes are a
    // JPEG, in keeping with graphicClass.
    p.picture.data = PngBytes(8, 6, "JPEG");
    d.Add(p, true);
    const RichHooks none;
    // The same document is written twice, first with the picture kept as JPEG and then converted
    // to PNG, so the option alone accounts for the different file name.
    for (const bool png : {false, true}) {
        DocxWriteOptions options;
        options.picturesAsPng = png;
        const QString path = dir.filePath(png ? "png.docx" : "jpeg.docx");
        ASSERT_TRUE(DocxWriter(view.Document(), view.Style(), none, options).Write(path));
        const auto r = mlrtest::RunProgram(
            python, {"-c", "import sys, zipfile; print(*[n for n in zipfile.ZipFile(sys.argv[1]).namelist() if 'media' in n])", path});
        // The script prints all media entries on one line, so equality also shows that the package
        // holds exactly one picture.
        EXPECT_EQ(r.out.trimmed(), png ? "word/media/image1.png" : "word/media/image1.jpeg");
    }
}

TEST_F(DocxTest, PandocListsHeadingsLinksAndTable)
{
    const QString pandoc = QStandardPaths::findExecutable("pandoc");
    if (pandoc.isEmpty())
        GTEST_SKIP() << "pandoc missing";
    ASSERT_TRUE(fixture.Write(docx));
    const auto r = mlrtest::RunProgram(pandoc, {"-f", "docx", "-t", "json", docx});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList headings, links;
    int tables = 0;
    // A std::function, captured by reference, because the lambda has to call itself by name; walk
    // below is built the same way.
    std::function<QString(const QJsonValue&)> textOf = [&](const QJsonValue& v) -> QString {
        if (v.isArray()) {
            QString text;
            // Pandoc splits text into words and spaces. "the introduction" arrives as Str, Space,
            // Str and is joined here into one string.
            for (const QJsonValue& e : v.toArray())
                text += textOf(e);
            return text;
        }
        const QJsonObject o = v.toObject();
        if (o.value("t") == "Str")
            return o.value("c").toString();
        if (o.value("t") == "Space")
            return QStringLiteral(" ");
        return textOf(o.value("c"));
    };
    // Goes through the whole tree and does not stop at a match, so a link inside a heading or a
    // table cell is found as well. Results are collected in document order.
    std::function<void(const QJsonValue&)> walk = [&](const QJsonValue& v) {
        if (v.isArray()) {
            for (const QJsonValue& e : v.toArray())
                walk(e);
            return;
        }
        if (!v.isObject())
            return;
        const QJsonObject o = v.toObject();
        const QString t = o.value("t").toString();
        if (t == "Header") {
            // A Header holds level, attributes and content, so index 2 is its text.
            headings << textOf(o.value("c").toArray()[2]);
        } else if (t == "Link") {
            // A Link holds attributes, content and a target pair whose first element is the
            // address. Text and address are joined with ">" so that one string checks both.
            links << textOf(o.value("c").toArray()[1]) + QLatin1Char('>') + o.value("c").toArray()[2].toArray()[0].toString();
        } else if (t == "Table") {
            ++tables;
        }
        for (const QJsonValue& c : o)
            walk(c);
    };
    walk(QJsonDocument::fromJson(r.out).object().value("blocks"));
    // An exact list: it also shows that the cover line, which has no outline level, does not
    // become a heading.
    EXPECT_EQ(headings, (QStringList{"Introduction", "Installation", "Usage"}));
    EXPECT_TRUE(links.contains("the example site>https://example.org/manual")) << links.join(' ').toStdString();
    // pandoc names a bookmark on a heading after the heading.
    EXPECT_TRUE(links.contains("the introduction>#introduction")) << links.join(' ').toStdString();
    EXPECT_EQ(tables, 1);
}

TEST_F(DocxTest, FailurePartWayKeepsTheOlderFile)
{
    ASSERT_TRUE(fixture.Write(docx));
    const QByteArray older = mlrtest::ReadFile(docx);
    RichHooks hooks;
    int calls = 0;
    // Throwing from the hook stops the write midway. The writer catches it, returns false and
    // keeps the exception's text as its error. The counter goes up before the throw, so the
    // stopping call is counted too.
    hooks.progress = [&](RichProgressStage stage, int) {
        ++calls;
        if (stage == RichProgressStage::Running)
            throw std::runtime_error("stopped half-way");
    };
    DocxWriter writer(fixture.view.Document(), fixture.view.Style(), hooks, DocxOptionsOf(fixture.view));
    EXPECT_FALSE(writer.Write(docx));
    EXPECT_EQ(writer.ErrorString(), "stopped half-way");
    EXPECT_GE(calls, 2);
    // Byte for byte the earlier file: the failed write neither truncated nor replaced it.
    EXPECT_EQ(mlrtest::ReadFile(docx), older);
    // A folder where the file is expected.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.docx"));
    // Hooks that do nothing, so this time the failure can only come from the path, which names a
    // folder.
    const RichHooks none;
    DocxWriter plain(fixture.view.Document(), fixture.view.Style(), none, DocxOptionsOf(fixture.view));
    EXPECT_FALSE(plain.Write(dir.filePath("folder.docx")));
    EXPECT_FALSE(plain.ErrorString().isEmpty());
}

// What the DOCX and RTF writers make of a paragraph's look, as Word and RTF measure it: tab
// stops from the margin (the indent added back), highlight colours, column widths, fields
// in the format of their line, bookmarks over their heading's text, headings as styles.
TEST(WriterForms, TabsHighlightColumnsFieldsBookmarksAndHeadingStyles)
{
    ReportHelper view;
    view.Document().setTextWidth(600);
    PagedDocument d(view);
    ParaStyle indented;
    // A tab position counts from the paragraph's left indent here, but from the margin in both
    // file formats, so the writers have to add the 40 back.
    indented.leftIndent = 40;
    indented.tabs = {{500, TabAlignment::Right, QStringLiteral(".")}};
    ParaStyle heading;
    heading.outlineLevel = 2;
    TextStyle big;
    // Sizes are in half points, as in both formats: 28 is 14 pt, and the checks look for the same
    // 28 in w:sz and in \fs28.
    big.sizeHalfPoints = 28;
    TextStyle yellow;
    yellow.backColor = 0xFFFF00;
    TextStyle salmon;
    // Not one of Word's fixed highlight colours, so it is written as shading, while pure yellow
    // above has a highlight name.
    salmon.backColor = 0xFA8072;
    const int bigNo = d.Text(big);
    d.Paragraph(QStringLiteral("Chapter"), d.Para(heading), false, QStringLiteral("_topic_chapter"));
    d.Paragraph(QStringLiteral("Line\t"), d.Para(indented), false, {}, bigNo);
    RichItem field;
    field.kind = RichItemKind::Custom;
    field.styleNo = kDocxPageRefStyleNo;
    field.text = QStringLiteral("7");
    // The field gets the style of the line it continues, so that its runs can be checked for that
    // size.
    field.textStyleNo = bigNo;
    field.extra = {{QStringLiteral("bookmark"), QStringLiteral("_topic_chapter")}};
    // ReportFixture registers the same numbers, but this test does not use it and may run alone.
    for (int no : {kDocxPageStyleNo, kDocxPagesStyleNo, kDocxPageRefStyleNo})
        RichItemRegistry::Global().Register(no, [] { return std::make_unique<DocxField>(); });
    d.Add(field, false);
    d.Paragraph(QStringLiteral("marked"), 0, false, {}, d.Text(yellow));
    d.Run(QStringLiteral("shaded"), d.Text(salmon));
    RichItem t;
    t.kind = RichItemKind::Table;
    t.styleNo = kTableStyleNo;
    t.newParagraph = true;
    // One row of two columns, which is why props.cells below gets two entries.
    QTextTable* table = InsertItem(view.Style(), d.cursor, t, true, 1, 2);
    RichTableProps props = TablePropsOf(table);
    props.bestWidth = 400;
    props.cells = {RichCellProps{}, RichCellProps{}};
    // Only the first column has a width. The second gets what is left of the table's 400, that is
    // 300.
    props.cells[0].bestWidth = 100;
    SetTableProps(table, props);

    QTemporaryDir dir;
    const QString docx = dir.filePath("forms.docx");
    ASSERT_TRUE(DocxWriter(view.Document(), view.Style(), {}).Write(docx));
    // Collects the values as JSON, so they can be compared as whole lists and a surplus or missing
    // element fails as well. For fieldSizes it takes the runs that hold a field character or an
    // instruction and gives null for one without a size.
    const char* kRead = R"(
import json, sys, zipfile, xml.etree.ElementTree as ET
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
doc = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))
out = {'tabs': [int(t.get(W + 'pos')) for t in doc.iter(W + 'tab') if t.get(W + 'pos')],
       'highlight': [h.get(W + 'val') for h in doc.iter(W + 'highlight')],
       'shd': [s.get(W + 'fill') for s in doc.iter(W + 'shd')],
       'grid': [int(g.get(W + 'w')) for g in doc.iter(W + 'gridCol')],
       'fieldSizes': [r.find(W + 'rPr/' + W + 'sz').get(W + 'val') if r.find(W + 'rPr/' + W + 'sz') is not None else None
                      for r in doc.iter(W + 'r') if r.find(W + 'fldChar') is not None or r.find(W + 'instrText') is not None]}
# A bookmark's text: what lies between its start and its end.
inside, text = False, ''
for e in doc.iter():
    if e.tag == W + 'bookmarkStart': inside = True
    elif e.tag == W + 'bookmarkEnd': inside = False
    elif e.tag == W + 't' and inside: text += e.text or ''
out['bookmarked'] = text
print(json.dumps(out))
)";
    const auto r = mlrtest::RunProgram("python3", {"-c", kRead, docx});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    // The stop at 500 plus the indent of 40 makes 540 pixels from the margin, at 15 twips each
    // 8100. The RTF check below looks for the same 8100, after \tqr for right alignment and \tldot
    // for the dots.
    EXPECT_EQ(o["tabs"].toArray(), QJsonArray({540 * 15}));
    EXPECT_EQ(o["highlight"].toArray(), QJsonArray({"yellow"}));
    EXPECT_TRUE(o["shd"].toArray().contains("FA8072"));
    // 100 and 300 pixels in twips, 1500 and 4500: the grid adds up to the table's width of 400
    // pixels.
    EXPECT_EQ(o["grid"].toArray(), QJsonArray({100 * 15, 300 * 15}));
    // Four runs make up the field around its shown text: begin, instruction, separate and end.
    // DocxField supplies them without properties, so each 28 was put in by the writer.
    EXPECT_EQ(o["fieldSizes"].toArray(), QJsonArray({"28", "28", "28", "28"}));
    // Start and end have to enclose the heading's text. Were both placed before it, the bookmark
    // would exist but this string would be empty.
    EXPECT_EQ(o["bookmarked"].toString(), "Chapter");

    RtfWriteOptions options;
    options.section = true;
    const QByteArray rtf = RtfWriter(view.Document(), view.Style(), {}, options).Write();
    EXPECT_TRUE(rtf.contains("\\tqr\\tldot\\tx8100")) << rtf.toStdString();
    // RTF counts outline levels from 0, so the document's level 2 is \outlinelevel1 in the style
    // "heading 2". The style is expected to keep with the next paragraph, though this test does
    // not set keepWithNext.
    EXPECT_TRUE(QRegularExpression(R"(\{\\s2\\outlinelevel1\\keepn[^;{}]*\\sbasedon0\\snext0 heading 2;\})").match(QString::fromLatin1(rtf)).hasMatch());
    EXPECT_TRUE(rtf.contains("\\pard\\plain\\s2")) << "the heading in its style";
    // The heading's text must be the one group between the bookmark's start and its end, the RTF
    // counterpart of the check on "bookmarked".
    EXPECT_TRUE(QRegularExpression("\\{\\\\\\*\\\\bkmkstart _topic_chapter\\}\\{[^}]*Chapter\\}\\{\\\\\\*\\\\bkmkend _topic_chapter\\}")
                    .match(QString::fromLatin1(rtf))
                    .hasMatch())
        << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\fs28 {\\field")) << "the field inside its line's format";
}

// LibreOffice takes the DOCX's and the RTF's highlight as the text's highlight: its ODT
// carries the colour.
TEST(WriterForms, LibreOfficeKeepsTheHighlight)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty() || QStandardPaths::findExecutable("python3").isEmpty())
        GTEST_SKIP() << "LibreOffice or python3 missing";
    ReportHelper view;
    PagedDocument d(view);
    TextStyle yellow, other;
    yellow.backColor = 0xFFFF00;
    // A colour outside Word's highlight set, which takes the shading route in the RTF.
    other.backColor = 0x123456;
    d.Paragraph(QStringLiteral("Plain and "));
    d.Run(QStringLiteral("highlighted"), d.Text(yellow));
    d.Run(QStringLiteral(" and shaded"), d.Text(other));
    QTemporaryDir dir;
    const QString docx = dir.filePath("marked.docx");
    ASSERT_TRUE(DocxWriter(view.Document(), view.Style(), {}).Write(docx));
    // The RTF: a Word colour as highlight, another as shading.
    const QByteArray rtf = RtfWriter(view.Document(), view.Style(), {}, {}).Write();
    // The number is an index into the file's colour table, so the pattern leaves it open. One
    // space ends the control word; in the next pattern the second space belongs to the text " and
    // shaded".
    EXPECT_TRUE(QRegularExpression(R"(\\highlight\d+ highlighted)").match(QString::fromLatin1(rtf)).hasMatch()) << rtf.toStdString();
    EXPECT_TRUE(QRegularExpression(R"(\\chcbpat\d+  and shaded)").match(QString::fromLatin1(rtf)).hasMatch()) << rtf.toStdString();
    // Not "marked.rtf", because both files are converted into the same folder and the second
    // marked.odt would overwrite the first.
    const QString rtfFile = dir.filePath("marked-rtf.rtf");
    {
        // The block closes the file before LibreOffice reads it.
        QFile f(rtfFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rtf);
    }
    const auto converted = mlrtest::RunOffice({"--convert-to", "odt", "--outdir", dir.path(), docx, rtfFile}, 180000);
    ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    for (const char* odt : {"marked.odt", "marked-rtf.odt"}) {
        SCOPED_TRACE(odt);
        const auto r = mlrtest::RunProgram(
            "python3", {"-c", "import sys,zipfile;print(zipfile.ZipFile(sys.argv[1]).read('content.xml').decode())", dir.filePath(odt)});
        ASSERT_EQ(r.exitCode, 0);
        const QString content = QString::fromUtf8(r.out);
        // Hex digits may come in either case, so the comparison ignores it. Only the yellow is
        // asked for, in both converted files.
        EXPECT_TRUE(content.contains("fo:background-color=\"#ffff00\"", Qt::CaseInsensitive)) << content.toStdString();
        EXPECT_TRUE(content.contains("highlighted"));
    }
}

// A list marker and a run without a font name: both writers name only real fonts (the
// marker then in its paragraph's font).
TEST(WriterForms, EveryFontNameWrittenIsAName)
{
    ReportHelper view;
    PagedDocument d(view);
    TextStyle unnamed;
    // An empty family, together with the empty marker font below, gives each writer two places
    // where a blank font name could slip through.
    unnamed.fontFamily.clear();
    ListStyle bullets;
    bullets.levels = {ListLevel{ListType::Bullet, QStringLiteral("\u2022"), QString(), 20, 24, 0, -12, 1}};
    const int list = view.Style().FindOrAddList(bullets);
    d.Paragraph(QStringLiteral("A bullet"), 0, false, {}, d.Text(unnamed));
    SetListMark(view.Style(), d.cursor, RichListMark{list, 0, -1});
    const QString rtf = QString::fromLatin1(RtfWriter(view.Document(), view.Style(), {}, {}).Write());
    const QString fonts = QRegularExpression(R"(\{\\fonttbl(.*?)\}\n)").match(rtf).captured(1);
    // Without this check a missing font table would let the next one pass, as an empty string has
    // no nameless font in it.
    EXPECT_FALSE(fonts.isEmpty()) << rtf.toStdString();
    // An entry without a name would have its closing semicolon straight after the character set.
    EXPECT_FALSE(QRegularExpression(R"(\\fcharset0\s*;)").match(fonts).hasMatch()) << fonts.toStdString();
    QTemporaryDir dir;
    const QString docx = dir.filePath("fonts.docx");
    ASSERT_TRUE(DocxWriter(view.Document(), view.Style(), {}).Write(docx));
    // Counts blank font attributes over all XML parts, not just the main one, since styles and
    // numbering name fonts too.
    const auto r = mlrtest::RunProgram("python3", {"-c", R"(
import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(sum(len(re.findall(r'w:(ascii|hAnsi|cs)="\s*"', z.read(n).decode())) for n in z.namelist() if n.endswith('.xml')))
)", docx});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), "0");
}

// A numbered list of three levels and a bullet list of two, as the editor's buttons make
// them, through plain text and a table cell: counting on over deeper levels, the bullets and
// the cell, a restart at the top level and one at a deeper level (the top level counts on
// after it), a paragraph without its marker, a bullet one level deeper than its list has,
// and a second numbered list that begins at its second level. Each paragraph must show the
// marker ListCounter gives it.
struct ListCase {
    const char* text;
    int list; // 0 the numbers, 1 the bullets, 2 the other numbers, -1 none
    // Counted from 0, so 1 is the second level.
    int level = 0;
    // -1 counts on from the paragraph before; another value restarts the numbering at that value,
    // so 7 shows "7." and the next paragraph "8.".
    int startFrom = -1;
    // When false the paragraph keeps its list and level, and with them its indent, but shows no
    // marker and is not counted.
    bool marker = true;
    bool inCell = false;
};
// The order matters, as each marker depends on the cases before it. The LibreOffice test finds a
// paragraph by the end of its line, so no text here may be the ending of another.
const ListCase kListCases[] = {
    {"Alpha", 0, 0},           {"Beta", 0, 1},         {"Gamma", 0, 2},        {"Delta", 0, 1},
    {"Bullet one", 1, 0},      {"Plain between", -1},  {"Third", 0, 0},        {"Celled", 0, 1, -1, true, true},
    {"Restart", 0, 0, 7},      {"After", 0, 0},        {"Loose", 0, 0, -1, false},
    {"Deep", 0, 1, 5},         {"Bullet two", 1, 2},   {"Last", 0, 0},         {"Other sub", 2, 1},
    {"Other top", 2, 0},
};

struct ListDocument {
    RichStyle style;
    QTextDocument doc;
    std::vector<ListCounter::Marker> want; // by case, as the editor counts

    ListDocument()
    {
        ListStyle bullets = DefaultListStyle(false);
        // Cut to two levels, so that "Bullet two", which asks for level 2, lies one beyond the
        // list's last.
        bullets.levels.resize(2);
        // The places in this array are the numbers in ListCase::list; -1 never indexes it.
        const int lists[] = {style.AppendList(DefaultListStyle(true)), style.AppendList(bullets),
                             style.AppendList(DefaultListStyle(true))};
        QTextCursor cursor(&doc);
        // One counter goes through all the cases, so its state carries over plain paragraphs and
        // the table cell as in a document read from top to bottom.
        ListCounter counter(style);
        bool first = true;
        for (const ListCase& c : kListCases) {
            RichItem run;
            run.text = QString::fromUtf8(c.text);
            run.newParagraph = true;
            if (c.list >= 0)
                run.list = {lists[c.list], c.level, c.startFrom, c.marker};
            if (c.inCell) {
                RichItem table;
                table.kind = RichItemKind::Table;
                table.styleNo = kTableStyleNo;
                table.newParagraph = true;
                // The item goes through a cursor of its own into the first cell, while the outer
                // cursor stays free to go on after the table.
                QTextCursor cell = InsertItem(style, cursor, table, true)->cellAt(0, 0).firstCursorPosition();
                // False, because a new cell already has an empty paragraph to fill.
                InsertItem(style, cell, run, false);
                // Takes the cursor out of the table to the paragraph that follows it, so the next
                // case is not added to the cell.
                cursor.movePosition(QTextCursor::End);
            } else {
                // An empty document already has one paragraph; the first case fills it, and a new
                // one there would leave a blank paragraph on top.
                InsertItem(style, cursor, run, !first);
            }
            first = false;
            // Called once for each case, also for those without a list, so want has the same
            // indexes as kListCases.
            want.push_back(counter.Next(run.list));
        }
    }
    // The markers, "|" between them, as a test prints them.
    std::string Markers() const
    {
        // A paragraph without a marker adds an empty string, which shows as two bars in a row.
        QStringList markers;
        for (const ListCounter::Marker& m : want)
            markers << m.text;
        return markers.join(QLatin1Char('|')).toStdString();
    }
};

TEST(WriterLists, TheCasesCountAsWordProcessorsDo)
{
    ListDocument d;
    // "Third" is "2." since deeper levels leave the top count alone, and "Celled" is "a." since a
    // new top number restarts the level below. "Deep" restarts at 5, the letter "e". "Last" is
    // "9.", counting on from "8." past "Loose" and "Deep". "Bullet two" shows the bullet of its
    // list's second level, the deepest there is. "Other sub" and "Other top" belong to another
    // list and begin at "a." and "1.".
    EXPECT_EQ(d.Markers(), "1.|a.|i.|b.|\u2022||2.|a.|7.|8.||e.|\u25E6|9.|a.|1.");
}

// LibreOffice's text export of what both Word writers make of the cases: each paragraph's
// line starts with its marker, or with its text where it has none. The export writes
// bullets of its own, one for each level, so it shows that a bullet is there, not which.
TEST(WriterLists, LibreOfficeShowsTheMarkersTheEditorCounts)
{
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        GTEST_SKIP() << "LibreOffice missing";
    ListDocument d;
    const QString kBullet = QStringLiteral("(bullet)");
    QStringList want;
    // The level pointer is null for a paragraph in no list, so it is tested before its type is
    // read. Any bullet becomes the same word, because the export's own bullets differ from the
    // editor's.
    for (const ListCounter::Marker& m : d.want)
        want << (m.level && m.level->type == ListType::Bullet ? kBullet : m.text);

    QTemporaryDir dir;
    const RichHooks none;
    const struct {
        const char* file;
        std::function<bool(const QString&)> write;
    } kWriters[] = {
        {"lists.docx", [&](const QString& path) { return DocxWriter(d.doc, d.style, none).Write(path); }},
        {"lists.rtf",
         [&](const QString& path) {
             // The file is local to the lambda and so is closed on return, before the conversion
             // starts.
             QFile f(path);
             return f.open(QIODevice::WriteOnly) && f.write(RtfWriter(d.doc, d.style, none).Write()) > 0;
         }},
    };
    for (const auto& w : kWriters) {
        SCOPED_TRACE(w.file);
        const QString path = dir.filePath(w.file);
        ASSERT_TRUE(w.write(path));
        // Each format gets its own output folder, out-docx or out-rtf, since both conversions
        // produce a file called lists.txt.
        const QString out = dir.filePath(QStringLiteral("out-") + QFileInfo(path).suffix());
        const auto r = mlrtest::RunOffice({"--convert-to", "txt:Text (encoded):UTF8", "--outdir", out, path}, 180000);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QString text = QString::fromUtf8(mlrtest::ReadFile(out + "/lists.txt"));
        // A byte order mark would otherwise sit before the first line's "1." and become part of
        // Alpha's marker.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        const QStringList lines = text.split(QRegularExpression("\r?\n"));
        QStringList shown;
        // Adds exactly one entry for each case, so shown and want stay in step and a difference
        // points at its paragraph.
        for (const ListCase& c : kListCases) {
            const QString caseText = QString::fromUtf8(c.text);
            const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.trimmed().endsWith(caseText); });
            if (line == lines.end()) {
                // A placeholder keeps the later entries in their places when a paragraph is not
                // found.
                shown << QStringLiteral("(missing)");
                continue;
            }
            // The label, then a space or a tab before the text.
            const QString marker = line->trimmed().chopped(caseText.size()).trimmed();
            // A single character that is neither letter nor digit counts as a bullet. The numbered
            // markers, such as "1." or "a.", have two characters and are compared as they are.
            shown << (marker.size() == 1 && !marker[0].isLetterOrNumber() ? kBullet : marker);
        }
        // Joined into one string, so a failure prints all the markers side by side.
        EXPECT_EQ(shown.join('|').toStdString(), want.join('|').toStdString()) << text.toStdString();
    }
}

// What the package says of each case, read by Python's zipfile and xml.etree: the level of
// a paragraph with a marker and its numbering level's text and indents (nine levels in each
// numbering, the marker at the level's marker indent and the text at its text indent, on
// the paragraph as in the numbering); a paragraph without its marker outside the numbering
// at its level's text indent.
TEST(WriterLists, DocxLevelsAndIndents)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 missing";
    ListDocument d;
    QTemporaryDir dir;
    const QString docx = dir.filePath("lists.docx");
    ASSERT_TRUE(DocxWriter(d.doc, d.style, {}).Write(docx));
    // Follows each paragraph's numId through w:num to its w:abstractNum and returns that
    // numbering's levels with the paragraph. Paragraphs without text are left out, such as an
    // empty one beside the table. Indents that are not written count as 0, but an absent w:ind
    // element gives null.
    const char* kRead = R"(
import json, sys, zipfile, xml.etree.ElementTree as ET
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
def ind(e):
    i = e.find(W + 'pPr/' + W + 'ind') if e is not None else None
    return {k: int(i.get(W + k, 0)) for k in ('left', 'hanging', 'firstLine')} if i is not None else None
numbering = ET.fromstring(z.read('word/numbering.xml'))
abstract = {a.get(W + 'abstractNumId'): a for a in numbering.iter(W + 'abstractNum')}
nums = {}
for n in numbering.iter(W + 'num'):
    levels = abstract[n.find(W + 'abstractNumId').get(W + 'val')].findall(W + 'lvl')
    nums[n.get(W + 'numId')] = [{'ilvl': int(l.get(W + 'ilvl')), 'text': l.find(W + 'lvlText').get(W + 'val'), 'ind': ind(l)}
                                for l in levels]
out = []
for p in ET.fromstring(z.read('word/document.xml')).iter(W + 'p'):
    text = ''.join(t.text or '' for t in p.iter(W + 't'))
    if not text:
        continue
    num = p.find(W + 'pPr/' + W + 'numPr')
    entry = {'text': text, 'ind': ind(p)}
    if num is not None:
        entry['ilvl'] = int(num.find(W + 'ilvl').get(W + 'val'))
        entry['levels'] = nums[num.find(W + 'numId').get(W + 'val')]
    out.append(entry)
print(json.dumps(out))
)";
    const auto r = mlrtest::RunProgram(python, {"-c", kRead, docx});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray paragraphs = QJsonDocument::fromJson(r.out).array();
    // One entry for each case, the one in the table cell included, because the script searches at
    // any depth. The loop below pairs them by index, so it must not run on a different count.
    ASSERT_EQ(paragraphs.size(), static_cast<qsizetype>(std::size(kListCases))) << r.out.toStdString();
    // Turns pixels into twips and a signed first-line offset into Word's two unsigned values. A
    // left indent of 24 with an offset of -12 gives left 360, hanging 180 and firstLine 0.
    const auto indents = [](int left, int first) {
        return QJsonObject{{"left", left * 15}, {"hanging", std::max(0, -first) * 15}, {"firstLine", std::max(0, first) * 15}};
    };
    for (size_t i = 0; i < std::size(kListCases); ++i) {
        const QJsonObject p = paragraphs[static_cast<qsizetype>(i)].toObject();
        const ListCase& c = kListCases[i];
        const ListLevel* level = d.want[i].level;
        SCOPED_TRACE(c.text);
        ASSERT_EQ(p["text"].toString(), QString::fromUtf8(c.text));
        // A null level means a paragraph in no list, which must carry no numbering at all.
        if (!level) {
            EXPECT_FALSE(p.contains("ilvl"));
            continue;
        }
        if (!c.marker) {
            EXPECT_FALSE(p.contains("ilvl")) << "outside the numbering";
            // The offset is 0: with no marker to make room for, the first line starts at the text
            // indent like the lines after it.
            EXPECT_EQ(p["ind"].toObject(), indents(level->leftIndent, 0));
            continue;
        }
        ASSERT_TRUE(p.contains("ilvl"));
        EXPECT_EQ(p["ilvl"].toInt(), c.level);
        const QJsonArray levels = p["levels"].toArray();
        // Word's numbering has nine levels, and all are written even for the bullet list with two.
        // That is why levels[c.level] is valid for "Bullet two" at index 2, where the list's
        // deepest level is expected again.
        ASSERT_EQ(levels.size(), 9);
        const QJsonObject l = levels[c.level].toObject();
        EXPECT_EQ(l["ilvl"].toInt(), c.level);
        // Word names the level whose number goes in, counted from 1: a format "%d." becomes "%1."
        // at level 0 and "%2." at level 1. A bullet's format is the character itself and stays as
        // it is.
        const QString text = level->type == ListType::Bullet ? level->format
                                                              : QString(level->format).replace("%d", QStringLiteral("%%1").arg(c.level + 1));
        EXPECT_EQ(l["text"].toString(), text);
        // The marker's indent is absolute, so its distance from the text indent gives the
        // first-line offset, negative when the marker hangs to the left of the text.
        const QJsonObject want = indents(level->leftIndent, level->markerIndent - level->leftIndent);
        EXPECT_EQ(l["ind"].toObject(), want);
        EXPECT_EQ(p["ind"].toObject(), want) << "the paragraph as its level";
    }
}

} // namespace

