// The PDF writer fed by the report pager: a report of the rich-text layer paginated,
// drawn and written, read back with qpdf, poppler's tools and Python; the settings; what
// happens to the output when writing fails; and what the PDF path needs of the pager.
#include "libs/platform/pdf/PdfWriter.h"

#include "libs/platform/richtext/RichGraphic.h"
#include "libs/platform/richtext/RichPager.h"
#include "libs/platform/richtext/RichPaint.h"
#include "tests/gui/platform/richtext/PagerFixture.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/PdfFonts.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextFrame>
#include <QTextTable>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>

using namespace mlr::pdf;
using namespace mlr::richtext;
using namespace mlr::richtext::test;

namespace {

// US Letter at 96 pixels per inch, one-inch margins less a footer band.
constexpr double kPageWidthIn = 8.5, kPageHeightIn = 11;
// 11 inches at 96 pixels per inch.
constexpr int kPageHeight = 1056;
// The text is 816 - 144 = 672 pixels wide and runs from 72 down to 936.
constexpr int kLeft = 72, kTop = 72, kTextWidth = 816 - 2 * kLeft, kTextHeight = 864;
// The footer runs from 976 to 1016, so 40 pixels stay free between it and the text, and 40 below
// it.
constexpr int kFooterTop = 1056 - 80, kFooterHeight = 40;
// PDF has 72 points to the inch against 96 pixels: the left margin of 72 pixels is 54 points, the
// page height of 1056 is 792.
constexpr double kPointsPerPixel = 0.75;

// Looks for the programs on the search path. One missing is enough for false, and the tests that
// call this then skip instead of failing.
bool HaveTools()
{
    for (const char* tool : {"qpdf", "pdfinfo", "pdftotext", "pdftoppm", "python3", "md5sum"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return false;
    return true;
}

// Reads a written PDF with qpdf's JSON (read by Python's json): the catalogue's viewer
// keys, every annotation with the page it sits on and where it goes, the outline tree and
// whether each page's content streams carry a filter.
constexpr const char* kReadPdf = R"PY(
import json, subprocess, sys
d = json.loads(subprocess.run(["qpdf", "--json=2", sys.argv[1]], capture_output=True, check=True).stdout)
objs = d["qpdf"][1]
def val(v):
    if isinstance(v, str) and v.endswith(" R") and "value" in objs["obj:" + v]:
        return objs["obj:" + v]["value"]
    return v
def text(v):
    return v[2:] if isinstance(v, str) and v.startswith("u:") else v
pages = [p["object"] for p in d["pages"]]
root = val(d["qpdf"][1]["trailer"]["value"]["/Root"])
annots = []
filters = []
for i, ref in enumerate(pages):
    page = val(ref)
    for a in val(page.get("/Annots", [])):
        a = val(a)
        e = {"page": i + 1, "subtype": a.get("/Subtype"), "rect": [val(x) for x in val(a["/Rect"])]}
        if "/Dest" in a:
            dest = val(a["/Dest"])
            e["dest"] = pages.index(dest[0]) + 1
            e["mode"] = dest[1]
        if "/A" in a:
            e["uri"] = text(val(val(a["/A"]).get("/URI")))
        annots.append(e)
    contents = val(page["/Contents"])
    for c in contents if isinstance(contents, list) else [contents]:
        filters.append("/Filter" in objs["obj:" + c]["stream"]["dict"])
def outline(items):
    return [{"title": o["title"], "page": o.get("destpageposfrom1"), "kids": outline(o["kids"])} for o in items]
print(json.dumps({"layout": root.get("/PageLayout"), "mode": root.get("/PageMode"),
                  "viewer": val(root.get("/ViewerPreferences", {})), "annots": annots,
                  "outlines": outline(d["outlines"]), "filters": filters}))
)PY";

// With "-c" Python's argv[1] is the first argument after the script, here the PDF. If qpdf exits
// with anything but 0, which includes its exit for warnings, the script raises and the exit code
// is reported here. The object returned is then empty, so callers fail on their comparisons and
// don't crash.
QJsonObject ReadPdf(const QString& pdf)
{
    const auto r = mlrtest::RunProgram(QStringLiteral("python3"), {"-c", kReadPdf, pdf});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out).object();
}

// Returns standard output followed by standard error and ignores the exit code, because some tests
// look for an error message such as "Incorrect password". A comparison with the whole result
// therefore fails on a mere warning too.
QString Output(const QString& program, const QStringList& args)
{
    const auto r = mlrtest::RunProgram(program, args);
    return QString::fromUtf8(r.out + r.err);
}

// Whether qpdf lists objects kept in object streams.
bool HasObjectStreams(const QString& pdf)
{
    // qpdf lists an entry as "compressed;" or "uncompressed;". The pattern wants a line start or a
    // blank before the word, or else the second would match as well.
    return QRegularExpression(QStringLiteral("(^|\\s)compressed;"), QRegularExpression::MultilineOption)
        .match(Output("qpdf", {"--show-xref", pdf}))
        .hasMatch();
}

// md5sum prints the sum, blanks and the file name; the first field is the sum.
QString Md5(const QString& file) { return Output(QStringLiteral("md5sum"), {file}).section(' ', 0, 0); }

// Makes the same text on each run. The words step by 7 modulo 97, so the 60 words of a paragraph
// all differ: chapter 1, paragraph 1 starts at (131 + 17) % 97 = 51 and reads "word51 word58
// word65". None of them is a word the tests search for.
QString Sentence(int chapter, int paragraph)
{
    QStringList words;
    for (int w = 0; w < 60; ++w)
        words << QStringLiteral("word%1").arg((chapter * 131 + paragraph * 17 + w * 7) % 97);
    return QStringLiteral("Paragraph %1.%2: ").arg(chapter).arg(paragraph) + words.join(' ') + '.';
}

// A report: eight chapters of text (about twenty pages) whose headings keep with the next
// paragraph and clear floats, a picture floating left, a table longer than a page, a
// bordered paragraph with a background, a right tab with a dot leader, an anchor, a
// paragraph with a page break, a link to the anchor and one to a web page; a footer
// "Page <n> of <count>".
struct Report {
    static constexpr int kChapters = 8;
    // Has to fit on one line of the page: PagesReadAsLaidOut compares a page's first line with the
    // whole sentence.
    static inline const QString kBreakParagraph = QStringLiteral("This paragraph starts a page of its own.");
    static inline const QString kUri = QStringLiteral("https://example.org/manual?page=1");
    ReportHelper view;
    QStringList headings;

    Report()
    {
        RegisterPageFields();
        PagedDocument d(view);
        // The size is in half points, so 32 is a 16 point heading.
        const int headingText = d.Text({.sizeHalfPoints = 32, .bold = true});
        const int linkText = d.Text({.underline = true, .textColor = 0x0000FF, .jump = true});
        // keepWithNext is what PagesReadAsLaidOut relies on when it expects no heading as the last
        // text line above a footer.
        const int headingPara = d.Para({.spaceBefore = 12, .spaceAfter = 6, .keepWithNext = true, .outlineLevel = 1});
        const int body = d.Para({.spaceAfter = 4});
        const int note = d.Para({.spaceBefore = 8,
                                 .spaceAfter = 8,
                                 .backColor = 0xFFF2CC,
                                 .border = {.width = 2, .color = 0x336699, .style = BorderStyle::Single,
                                            .offsetLeft = 6, .offsetTop = 6, .offsetRight = 6, .offsetBottom = 6}});
        // The right tab stands at 672 - 24 = 648 pixels. The text before it is short, so the
        // leader has room for the 20 or more dots the test asks for.
        const int leader = d.Para({.tabs = {{kTextWidth - 24, TabAlignment::Right, QStringLiteral(".")}}});
        for (int c = 1; c <= kChapters; ++c) {
            RichItem heading;
            // The last title has letters outside ASCII, which takes them through the outline and
            // back in LinksAndOutlines.
            heading.text = c == kChapters ? QStringLiteral("Chapter %1 Ünïcode").arg(c) : QStringLiteral("Chapter %1").arg(c);
            heading.styleNo = headingText;
            heading.clearFloats = true;
            // The checkpoint's name is the key under which WriteReport stores the heading's place
            // and later finds it for the outline, so this pattern and the ones there must stay the
            // same.
            heading.checkpoint = RichCheckpoint{QStringLiteral("_topic_%1").arg(c), QString::number(c - 1), true};
            d.Add(heading, true, headingPara);
            headings << heading.text;
            for (int p = 1; p <= 18; ++p) {
                d.Paragraph(Sentence(c, p), body);
                // The picture comes with the chapter's last paragraph and one short run beside it,
                // so the next thing laid out is the heading of chapter 3, which has to clear the
                // float.
                if (c == 2 && p == 18) {
                    d.Picture(120, 160, true, {}, PicturePlacement::Left, body);
                    d.Run(QStringLiteral("Text beside the floating picture."));
                }
                // 70 rows in a text height of 864 pixels would leave each about 12 pixels, so the
                // table has to cross a page foot.
                if (c == 3 && p == 2)
                    d.Table(std::vector<int>(70, 1), {});
                // The names "leader" and "target-anchor" become checkpoints. The first serves the
                // nested outline item, the second is where the internal link goes.
                if (c == 4 && p == 3) {
                    d.Paragraph(QStringLiteral("A bordered note with a background."), note);
                    d.Paragraph(QStringLiteral("Leader entry\t42"), leader, false, QStringLiteral("leader"));
                    d.Paragraph(QStringLiteral("The anchored paragraph."), body, false, QStringLiteral("target-anchor"));
                }
                if (c == 5 && p == 4)
                    d.Paragraph(kBreakParagraph, body, true);
                if (c == 6 && p == 2) {
                    d.Paragraph(QStringLiteral("Go to the "), body);
                    // As the editor keeps a hyperlink: a run in a hyperlink style, its target
                    // in the tag.
                    RichItem tagged = TextRun(QStringLiteral("anchorlink"), linkText);
                    // Written in another case than the checkpoint "target-anchor", so the link
                    // resolves only if names are compared without regard to case.
                    tagged.tag = QStringLiteral("#Target-Anchor");
                    d.Add(tagged, false);
                    d.Run(QStringLiteral(" or visit the "));
                    d.Run(QStringLiteral("examplesite"), linkText, kUri);
                    d.Run(QStringLiteral(" today."));
                }
            }
        }
        // The footer is a document part of its own with two fields. Their values come from
        // PageFields, which WriteReport sets before it formats the part for a page.
        PagedDocument f(view.Part(RichPagePart::Footer, RichPartKind::Default));
        f.Paragraph(QStringLiteral("Page "));
        f.Field(kPageFieldStyleNo);
        f.Run(QStringLiteral(" of "));
        f.Field(kPagesFieldStyleNo);
    }
};

// A place measured from the top of the page, margin included, as the writer's link and outline
// calls take it.
struct Place {
    int page = 0; // from 1
    double top = 0; // page pixels
};

// One rectangle of a link on one page. The target is either "#" and a checkpoint name or a URI.
struct LinkArea {
    int page = 0;
    QRectF area;
    QString target;
};

// Paginates the report and writes it as the PDF generator does: a pass that collects
// where checkpoints and links lie (from the layout, no drawing), then the pages with
// their footer, the links and the outline.
std::map<QString, Place> WriteReport(Report& r, PdfWriter& writer, const QString& pdf, int& pageCount)
{
    std::map<QString, Place> places;
    if (!writer.Begin(pdf, QSizeF(kPageWidthIn, kPageHeightIn))) {
        ADD_FAILURE() << writer.ErrorString().toStdString();
        return places;
    }
    ReportHelper& view = r.view;
    // The text is measured for the device it will be drawn on, so the line breaks found here hold
    // for the PDF. Init comes before the first FormatNextPage.
    view.Init(writer.Painter().device(), kTextWidth);
    // The loop has no body: each call lays out one page, and false means the text has ended.
    while (view.FormatNextPage(kTextHeight)) {
    }
    // The page count is known only once the whole report is laid out, and the footers drawn below
    // print it as "of <count>".
    PageFields::pages = view.PagesCount();

    std::vector<LinkArea> links;
    // Declared ahead of the callbacks because they capture it by reference: the loop below
    // advances it, and what they record gets the number of the page being walked.
    int page = 0;
    std::vector<QString> order; // checkpoints as met, first one of a name wins
    // The y passed in counts from the top of the text area, so the top margin is added. When a
    // name comes twice the first place stays: emplace leaves an existing entry alone, and the test
    // before it keeps the name out of the order list.
    view.onDrawCheckpoint = [&](RichData data, int item, int, int y) {
        const QString name = RichItems(view.Style(), data).Item(item).checkpoint->name;
        if (!places.count(name))
            order.push_back(name);
        places.emplace(name, Place{page, double(y + kTop)});
    };
    // The rectangle is relative to the text area as well and moves by both margins, 72 pixels each
    // way.
    view.onDrawHyperlink = [&](RichData data, int item, const QRectF& rect) {
        links.push_back({page, rect.translated(kLeft, kTop), LinkTargetOf(view.Style(), RichItems(view.Style(), data).Item(item))});
    };
    for (page = 1; page <= view.PagesCount(); ++page)
        view.RaiseDrawEvents(page, kTextHeight);
    // Drawing raises the same events as this pass. Left in place, the callbacks would add each
    // link a second time while the pages are drawn, and they refer to local variables that the
    // view outlives.
    view.onDrawCheckpoint = {};
    view.onDrawHyperlink = {};

    ReportHelper& footer = view.Part(RichPagePart::Footer, RichPartKind::Default);
    for (page = 1; page <= view.PagesCount(); ++page) {
        // Begin has already opened the first page, so a new one is asked for from the second on.
        if (page > 1)
            writer.NewPage();
        // The number has to be set before the footer is formatted. The footer is laid out again
        // for each page because its text changes with the number.
        PageFields::page = page;
        footer.Init(writer.Painter().device(), kTextWidth);
        while (footer.FormatNextPage(0)) {
        }
        footer.DrawPage(1, writer.Painter(), kLeft, kFooterTop, kFooterHeight);
        view.DrawPage(page, writer.Painter(), kLeft, kTop, kTextHeight);
        for (const LinkArea& link : links) {
            // The calls that add a link take no page of their own for the rectangle: it lands on
            // the page being written. So each page's links are added before the next NewPage.
            if (link.page != page)
                continue;
            if (!link.target.startsWith('#')) {
                writer.AddLinkToUri(link.area, link.target);
                continue;
            }
            // Goes through the names in the order they were met, so the first one that matches
            // wins. "#Target-Anchor" loses its "#" and matches "target-anchor"; the map is then
            // asked with the stored spelling, as its own lookup minds case. A target that matches
            // no name gets no link.
            for (const QString& name : order)
                if (name.compare(link.target.mid(1), Qt::CaseInsensitive) == 0) {
                    writer.AddLinkToPage(link.area, places[name].page, places[name].top);
                    break;
                }
        }
    }
    // AddOutlineItem returns an index that a later item can name as its parent; -1 stands for the
    // top level. The index of chapter 4 is kept for the item added after the loop.
    int chapter4 = -1;
    for (int c = 1; c <= Report::kChapters; ++c) {
        const Place& p = places[QStringLiteral("_topic_%1").arg(c)];
        const int index = writer.AddOutlineItem(r.headings[c - 1], -1, p.page, p.top);
        if (c == 4)
            chapter4 = index;
    }
    // Comes after all the chapters and still belongs under chapter 4: the parent index decides the
    // nesting, not the order of the calls.
    writer.AddOutlineItem(QStringLiteral("Leader section"), chapter4, places["leader"].page, places["leader"].top);
    writer.AddOutlineUri(QStringLiteral("Manual online"), -1, QStringLiteral("https://example.org/"));
    // The values are title, author, subject and creator in that order, as CheckedByQpdfAndPdfinfo
    // reads them back.
    writer.SetInformation({QStringLiteral("Manulore Guide — Ünïcode"), QStringLiteral("Ada Author"),
                           QStringLiteral("The PDF writer"), QStringLiteral("Manulore 5.0.0.1")});
    writer.SetViewerPreferences({.mode = PdfPageMode::UseOutlines});
    EXPECT_TRUE(writer.End()) << writer.ErrorString().toStdString();
    pageCount = view.PagesCount();
    // From here on the tests use the returned places, the page count and the report's headings,
    // not the laid-out text.
    view.Clear();
    return places;
}

// The report is written once for the whole suite and the tests share the file, the places and the
// page count. They should treat these as read-only, since a change would reach the tests that run
// later.
class PdfReport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Without the tools nothing is created and the pointers stay null. SetUp then skips each
        // test before it can follow one, and the deletes in TearDownTestSuite do nothing.
        if (!HaveTools())
            return;
        // The folder comes first because both the writer and Pdf() need its path. The writer is
        // local and is gone when this function returns, so the tests see the folder as the writer
        // leaves it.
        dir = new QTemporaryDir;
        report = new Report;
        PdfWriter writer(dir->path());
        places = new std::map<QString, Place>(WriteReport(*report, writer, Pdf(), pages));
    }
    static void TearDownTestSuite()
    {
        delete places;
        delete report;
        delete dir;
    }
    void SetUp() override
    {
        if (!HaveTools())
            GTEST_SKIP() << "qpdf, poppler-utils, python3 or md5sum missing";
    }
    // Follows the folder pointer, so it may be called only after SetUpTestSuite has made the
    // folder.
    static QString Pdf() { return dir->filePath(QStringLiteral("report.pdf")); }
    static inline QTemporaryDir* dir = nullptr;
    static inline Report* report = nullptr;
    static inline std::map<QString, Place>* places = nullptr;
    static inline int pages = 0;
};

TEST_F(PdfReport, CheckedByQpdfAndPdfinfo)
{
    // Two pages a chapter or more, wherever the face's lines fall.
    EXPECT_GE(pages, 2 * Report::kChapters);
    EXPECT_TRUE(Output("qpdf", {"--check", Pdf()}).contains("No syntax or stream encoding errors found"));
    const QString info = Output("pdfinfo", {Pdf()});
    // These are regular expressions: "\s+" spans the padding pdfinfo puts after a label. The line
    // end after the page count keeps a count of 2 from matching "Pages: 20".
    for (const QString& line : {QStringLiteral("Title:\\s+Manulore Guide — Ünïcode"), QStringLiteral("Author:\\s+Ada Author"),
                                QStringLiteral("Subject:\\s+The PDF writer"), QStringLiteral("Creator:\\s+Manulore 5.0.0.1"),
                                QStringLiteral("Pages:\\s+%1\\n").arg(pages)})
        EXPECT_TRUE(QRegularExpression(line).match(info).hasMatch()) << line.toStdString() << "\n" << info.toStdString();
    // The temporary page file is gone with the writer.
    EXPECT_EQ(QDir(dir->path()).entryList(QDir::Files), QStringList{"report.pdf"});
}

TEST_F(PdfReport, PagesReadAsLaidOut)
{
    // pdftotext ends each page with a form feed, so splitting leaves one empty piece after the
    // last page. That is why the size is compared with "at least".
    const QStringList text = Output("pdftotext", {"-layout", Pdf(), "-"}).split('\f');
    ASSERT_GE(text.size(), pages);
    const std::set<QString> headings(report->headings.begin(), report->headings.end());
    bool breakStartsPage = false, leader = false;
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        // With blank lines dropped, the last line is the footer and the one before it is the last
        // line of the text.
        QStringList lines;
        for (const QString& l : text[p - 1].split('\n'))
            if (!l.trimmed().isEmpty())
                lines << l.trimmed();
        // Guards the index of the line before the last.
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines.last(), QStringLiteral("Page %1 of %2").arg(p).arg(pages));
        // A heading here would stand alone at the foot of its page, cut off from the paragraph it
        // has to stay with.
        EXPECT_FALSE(headings.count(lines[lines.size() - 2])) << lines[lines.size() - 2].toStdString();
        // A break that opened the first page would prove nothing, so the paragraph has to open a
        // later one.
        if (lines.first() == Report::kBreakParagraph)
            breakStartsPage = p > 1;
        // The pattern allows blanks between the dots, as the text layer may show them, but asks
        // for at least 20 dots and for the number at the end of the line.
        for (const QString& l : lines)
            leader = leader || QRegularExpression(R"(^Leader entry\s*(\.\s*){20,}42$)").match(l).hasMatch();
    }
    EXPECT_TRUE(breakStartsPage);
    EXPECT_TRUE(leader);
}

TEST_F(PdfReport, HeadingAfterTheFloatingPictureStartsBelowIt)
{
    // Chapter 3 follows the picture floating left at the end of chapter 2: it has the
    // text's whole width, so it starts at the left margin.
    const int page = places->at("_topic_3").page;
    int found = 0;
    // The body text starts its paragraphs with "Paragraph" and goes on with numbered words, so
    // "Chapter" on this page can only be the heading. Its left edge should be 72 * 0.75 = 54
    // points. Beside the picture, 120 pixels wide, it would stand some 90 points further right.
    for (const Word& w : BboxWords(Pdf(), page))
        if (w.text == "Chapter") {
            ++found;
            EXPECT_NEAR(w.box.left(), kLeft * kPointsPerPixel, 1.5);
        }
    EXPECT_EQ(found, 1);
}

TEST_F(PdfReport, LinksAndOutlines)
{
    const QJsonObject pdf = ReadPdf(Pdf());
    const QJsonArray annots = pdf["annots"].toArray();
    // Each link is a single word that can't break over two lines, so one for the anchor and one
    // for the web page make two annotations.
    ASSERT_EQ(annots.size(), 2) << QJsonDocument(annots).toJson().toStdString();
    for (const QJsonValue& v : annots) {
        const QJsonObject a = v.toObject();
        EXPECT_EQ(a["subtype"].toString(), "/Link");
        EXPECT_FALSE(a["uri"].toString().startsWith('#'));
        // The script writes "dest" only for an annotation with a /Dest entry, so the key tells the
        // internal link from the web link.
        const bool internal = a.contains("dest");
        if (internal) {
            EXPECT_EQ(a["dest"].toInt(), places->at("target-anchor").page);
            EXPECT_EQ(a["mode"].toString(), "/XYZ");
        } else {
            EXPECT_EQ(a["uri"].toString(), Report::kUri);
        }
        // The annotation's rectangle (PDF space, from the bottom) holds its word's box.
        const QJsonArray r = a["rect"].toArray();
        // The page is 792 points high. PDF counts from the bottom and the word boxes from the top,
        // so the upper edge becomes 792 minus the rectangle's larger y: 700 turns into 92.
        const double top = kPageHeight * kPointsPerPixel;
        const QRectF rect(QPointF(r[0].toDouble(), top - r[3].toDouble()), QPointF(r[2].toDouble(), top - r[1].toDouble()));
        const QString word = internal ? "anchorlink" : "examplesite";
        int found = 0;
        // The word is looked for on the page that carries the annotation. This checks that the
        // link was put on the right page as well as in the right place, with one point of play on
        // each side.
        for (const Word& w : BboxWords(Pdf(), a["page"].toInt()))
            if (w.text == word) {
                ++found;
                EXPECT_TRUE(rect.adjusted(-1, -1, 1, 1).contains(w.box)) << word.toStdString();
            }
        EXPECT_EQ(found, 1) << word.toStdString();
    }
    // The expected tree is built from the places found in the layout and compared whole, so a
    // missing, extra or misplaced item fails.
    QJsonArray expected;
    for (int c = 1; c <= Report::kChapters; ++c) {
        QJsonArray kids;
        if (c == 4)
            kids.append(QJsonObject{{"title", "Leader section"}, {"page", places->at("leader").page}, {"kids", QJsonArray()}});
        expected.append(QJsonObject{{"title", report->headings[c - 1]},
                                    {"page", places->at(QStringLiteral("_topic_%1").arg(c)).page},
                                    {"kids", kids}});
    }
    // An item that leads to a web address has no page, which the script's None turns into a JSON
    // null.
    expected.append(QJsonObject{{"title", "Manual online"}, {"page", QJsonValue::Null}, {"kids", QJsonArray()}});
    EXPECT_EQ(pdf["outlines"].toArray(), expected) << QJsonDocument(pdf["outlines"].toArray()).toJson().toStdString();
    EXPECT_EQ(pdf["mode"].toString(), "/UseOutlines");
}

TEST_F(PdfReport, PagePicturesKept)
{
    // The first page, the page where chapter 3 starts after the float, and the page of the anchor,
    // which follows the bordered note and the leader line in the text.
    const std::vector<int> shown{1, places->at("_topic_3").page, places->at("target-anchor").page};
    for (int p : shown) {
        const QString prefix = dir->filePath(QStringLiteral("page%1").arg(p));
        // With -singlefile pdftoppm adds no page number, so the file is the prefix and ".png". The
        // pictures land in the suite's folder after CheckedByQpdfAndPdfinfo has compared its
        // listing, as the tests run in the order they are defined.
        mlrtest::RunProgram("pdftoppm", {"-png", "-r", "60", "-singlefile", "-f", QString::number(p), "-l",
                                         QString::number(p), Pdf(), prefix});
        const QImage image(prefix + ".png");
        // The image is null when pdftoppm wrote nothing, and there would be nothing to keep.
        ASSERT_FALSE(image.isNull()) << p;
        EXPECT_FALSE(mlrtest::SaveArtifact(image, QStringLiteral("pdf_report_page%1").arg(p)).isEmpty());
    }
}

// A one-page document with a link, written with some settings.
bool WriteSmall(const QString& pdf, const QString& temporary, const std::function<void(PdfWriter&)>& settings)
{
    // Each small document starts with one line of text, one link and one outline item, both
    // leading to page 1. The cases count on these: an annotation or outline check includes them.
    PdfWriter writer(temporary);
    if (!writer.Begin(pdf, QSizeF(kPageWidthIn, kPageHeightIn)))
        return false;
    writer.Painter().drawText(QPointF(96, 96), QStringLiteral("Settings page"));
    writer.AddLinkToPage(QRectF(96, 80, 100, 20), 1, 0);
    writer.AddOutlineItem(QStringLiteral("Start"), -1, 1, 0);
    // Runs after the drawing and before End, so a case can change settings, add links or draw
    // further pages. The settings still have to take effect at this late point.
    settings(writer);
    return writer.End();
}

// The name doubles as the name of the output file. The check gets the path once the file is
// complete.
struct SettingsCase {
    const char* name;
    std::function<void(PdfWriter&)> settings;
    std::function<void(const QString& pdf)> check;
};

TEST(PdfWriterSettings, Table)
{
    if (!HaveTools())
        GTEST_SKIP() << "qpdf, poppler-utils, python3 or md5sum missing";
    const PdfPermissions noPrint{.print = false};
    const std::vector<SettingsCase> cases = {
        {"viewer settings in the catalogue",
         [](PdfWriter& w) {
             // The layout and the mode are followed by five flags, on and off in turn. The check
             // expects the ones that are off to be written as false and not left out.
             w.SetViewerPreferences({PdfPageLayout::TwoColumnRight, PdfPageMode::UseThumbs, true, false, true, false, true});
         },
         [](const QString& pdf) {
             const QJsonObject o = ReadPdf(pdf);
             EXPECT_EQ(o["layout"].toString(), "/TwoColumnRight");
             EXPECT_EQ(o["mode"].toString(), "/UseThumbs");
             EXPECT_EQ(o["viewer"].toObject(), (QJsonObject{{"/CenterWindow", true}, {"/FitWindow", false},
                                                            {"/HideMenubar", true}, {"/HideToolbar", false},
                                                            {"/HideWindowUI", true}}));
         }},
        {"the defaults: one column, no panel",
         [](PdfWriter&) {},
         [](const QString& pdf) {
             // The document has an outline item, and the panel still stays closed because the
             // default mode doesn't ask for it.
             const QJsonObject o = ReadPdf(pdf);
             EXPECT_EQ(o["layout"].toString(), "/OneColumn");
             EXPECT_EQ(o["mode"].toString(), "/UseNone");
         }},
        {"links and outline items to missing pages are dropped, children rise",
         [](PdfWriter& w) {
             // The document has one page, so page 7 doesn't exist. The call still returns an index
             // that works as a parent, and the child, whose own page exists, ends up at the top
             // level after "Start".
             const int gone = w.AddOutlineItem(QStringLiteral("Gone"), -1, 7, 0);
             w.AddOutlineItem(QStringLiteral("Child of the gone"), gone, 1, 0);
             w.AddLinkToPage(QRectF(10, 10, 50, 20), 9, 0);
         },
         [](const QString& pdf) {
             const QJsonObject o = ReadPdf(pdf);
             // The link to page 9 is gone and the one WriteSmall adds remains.
             EXPECT_EQ(o["annots"].toArray().size(), 1);
             EXPECT_EQ(o["outlines"].toArray(),
                       (QJsonArray{QJsonObject{{"title", "Start"}, {"page", 1}, {"kids", QJsonArray()}},
                                   QJsonObject{{"title", "Child of the gone"}, {"page", 1}, {"kids", QJsonArray()}}}));
         }},
        {"compression 0 leaves content streams unfiltered",
         [](PdfWriter& w) { w.SetCompressionLevel(0); },
         [](const QString& pdf) {
             // One page with one content stream gives one entry, and false means that the stream
             // has no /Filter.
             EXPECT_EQ(ReadPdf(pdf)["filters"].toArray(), QJsonArray{false});
             EXPECT_FALSE(HasObjectStreams(pdf));
         }},
        {"compression 1 deflates without object streams",
         [](PdfWriter& w) { w.SetCompressionLevel(1); },
         [](const QString& pdf) {
             EXPECT_EQ(ReadPdf(pdf)["filters"].toArray(), QJsonArray{true});
             EXPECT_FALSE(HasObjectStreams(pdf));
         }},
        {"compression 3 makes object streams",
         [](PdfWriter& w) { w.SetCompressionLevel(3); },
         [](const QString& pdf) {
             EXPECT_EQ(ReadPdf(pdf)["filters"].toArray(), QJsonArray{true});
             EXPECT_TRUE(HasObjectStreams(pdf));
             EXPECT_TRUE(Output("qpdf", {"--check", pdf}).contains("No syntax or stream encoding errors found"));
         }},
        {"AES-128 with a user password, printing off",
         [&](PdfWriter& w) { w.SetEncryption(PdfEncryption::Aes128, "u1", "owner", noPrint); },
         [](const QString& pdf) {
             // The message comes on standard error, which Output appends to the rest.
             EXPECT_TRUE(Output("pdfinfo", {pdf}).contains("Incorrect password"));
             // Opened with the user password, so pdfinfo reports the permissions that hold for a
             // plain reader.
             const QString info = Output("pdfinfo", {"-upw", "u1", pdf});
             EXPECT_TRUE(info.contains("print:no")) << info.toStdString();
             EXPECT_TRUE(info.contains("algorithm:AES")) << info.toStdString();
         }},
        {"RC4 with 40-bit keys",
         [](PdfWriter& w) { w.SetEncryption(PdfEncryption::Rc4_40, "u1", "ö-owner", {}); },
         [](const QString& pdf) {
             // Revision 2 of the standard security handler is the one with 40-bit RC4 keys. The
             // owner password has a letter outside ASCII, which this method has to accept.
             const QString shown = Output("qpdf", {"--show-encryption", "--password=u1", pdf});
             EXPECT_TRUE(shown.contains("R = 2")) << shown.toStdString();
         }},
    };
    QTemporaryDir dir;
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Turns "RC4 with 40-bit keys" into "RC4_with_40-bit_keys.pdf". The names have to differ
        // and be fit for file names.
        const QString pdf = dir.filePath(QString::fromLatin1(c.name).replace(' ', '_') + ".pdf");
        // Without a file there is nothing to check, so the test ends here and the remaining cases
        // don't run.
        ASSERT_TRUE(WriteSmall(pdf, dir.path(), c.settings));
        c.check(pdf);
    }
}

// Every stream of a written PDF as qpdf reads it (with a password, when given), raw and
// decoded (read by Python's json and zlib): the streams stored without a filter (the XMP
// metadata aside, which readers take plain), those whose decoded data is deflated again,
// the filter of each page's content streams, and the zlib headers (their level) of the
// pages' streams and of the object and cross-reference streams qpdf writes itself.
constexpr const char* kReadStreams = R"PY(
import base64, json, subprocess, sys, zlib
pdf, password = sys.argv[1], sys.argv[2]
def read(level):
    r = subprocess.run(["qpdf", "--password=" + password, "--json=2", "--json-stream-data=inline",
                        "--decode-level=" + level, pdf], capture_output=True, check=True)
    return json.loads(r.stdout)
raw, decoded = read("none"), read("generalized")
objs, plain = raw["qpdf"][1], decoded["qpdf"][1]
def data(stream):
    return base64.b64decode(stream.get("data", ""))
unfiltered, twice, own = [], [], set()
for key, value in objs.items():
    if "stream" not in value:
        continue
    d = value["stream"]["dict"]
    if "/Filter" not in d and d.get("/Type") != "/Metadata":
        unfiltered.append(key)
    if d.get("/Type") in ("/ObjStm", "/XRef"):
        own.add(data(value["stream"])[:2].hex())
    p = plain[key]["stream"]
    if "/Filter" not in p["dict"]:
        try:
            zlib.decompress(data(p))
            twice.append(key)
        except zlib.error:
            pass
contents, pages = [], set()
for page in raw["pages"]:
    for ref in page["contents"]:
        s = objs["obj:" + ref]["stream"]
        contents.append(s["dict"].get("/Filter", ""))
        pages.add(data(s)[:2].hex())
print(json.dumps({"unfiltered": unfiltered, "twice": twice, "contents": contents, "pageHeaders": sorted(pages),
                  "ownHeaders": sorted(own)}))
)PY";

// Two pages as a build draws them: text in two families (one with characters beyond the
// BMP, whose ToUnicode map is mended), a lossless picture, a link and an outline item.
void DrawMixedPages(PdfWriter& w)
{
    // The reference is used again after NewPage, so the painter has to stay the same object from
    // page to page.
    QPainter& p = w.Painter();
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    // Both characters lie above U+FFFF and take two UTF-16 units each.
    p.drawText(QPointF(96, 140), QStringLiteral("Faces \U0001F600 and \U0001D400 beside plain words"));
    p.setFont(QFont(QStringLiteral("Liberation Sans"), 12));
    p.drawText(QPointF(96, 180), QStringLiteral("A second family on the first page"));
    QImage picture(160, 90, QImage::Format_RGB32);
    // A gradient in which neighbouring pixels differ, so a lossy picture would hardly keep it. Red
    // ends at 159 and green at 89 * 2 = 178; blue goes past 255 and is wrapped.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x, y * 2, (x * y) % 256));
    p.drawImage(QPointF(96, 220), picture);
    w.NewPage();
    p.drawText(QPointF(96, 96), QStringLiteral("The second page"));
    // WriteSmall has added "Start" before it calls the settings, so this item comes second and
    // gives the outline an entry for page 2.
    w.AddOutlineItem(QStringLiteral("Second"), -1, 2, 0);
}

// Qt deflated the pages, fonts and pictures as it drew them; End passes them as they are
// and deflates only what it writes itself, so no stream is deflated twice nor left plain,
// whatever the encryption and whichever fonts stay out. Encrypted documents open with
// either password.
TEST(PdfWriterCompression, EveryStreamIsDeflatedOnce)
{
    if (!HaveTools())
        GTEST_SKIP() << "qpdf, poppler-utils, python3 or md5sum missing";
    // The cases without encryption leave the passwords at their defaults and the text to look for
    // at null. The null also switches off the password checks at the end of the loop.
    const struct {
        const char* name;
        std::function<void(PdfWriter&)> settings;
        const char* user = "";
        const char* owner = "";
        const char* encryption = nullptr; // what qpdf --show-encryption shows
    } cases[] = {
        {"plain", [](PdfWriter&) {}},
        {"fastest, without object streams", [](PdfWriter& w) { w.SetCompressionLevel(1); }},
        {"RC4 40-bit", [](PdfWriter& w) { w.SetEncryption(PdfEncryption::Rc4_40, "user-rc4", "owner-rc4", {}); }, "user-rc4",
         "owner-rc4", "R = 2"},
        // The settings' highest level ("128 Bit").
        {"AES-128",
         [](PdfWriter& w) { w.SetEncryption(PdfEncryption::Aes128, "user-aes", "owner-aes", {.copy = false}); },
         "user-aes", "owner-aes", "stream encryption method: AESv2"},
        {"no font embedded", [](PdfWriter& w) { w.SetFontEmbedding(PdfFontEmbedding::None, {}); }},
        {"one family left out, AES-128",
         [](PdfWriter& w) {
             w.SetFontEmbedding(PdfFontEmbedding::Subset, {"Liberation Sans"});
             w.SetEncryption(PdfEncryption::Aes128, "u", "o", {});
         },
         "u", "o", "stream encryption method: AESv2"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = dir.filePath(QString::fromLatin1(c.name).replace(' ', '_') + ".pdf");
        // Draws further onto the page WriteSmall began, adds the second page and applies the
        // case's own settings last, still ahead of End.
        ASSERT_TRUE(WriteSmall(pdf, dir.path(), [&](PdfWriter& w) {
            DrawMixedPages(w);
            c.settings(w);
        }));
        const QString user = QString::fromLatin1(c.user), owner = QString::fromLatin1(c.owner);
        // Either password has to open the file by itself. qpdf then reads the whole document with
        // it, so a stream encrypted with a wrong key would show up here.
        for (const QString& password : {user, owner}) {
            const QString check = Output("qpdf", {"--check", "--password=" + password, pdf});
            EXPECT_TRUE(check.contains("No syntax or stream encoding errors found")) << check.toStdString();
        }
        // The script takes the PDF and the password as argv[1] and argv[2] and reads the file
        // twice: raw, to see the filters as stored, and decoded, to try whether the data inflates
        // once more.
        const auto r = mlrtest::RunProgram(QStringLiteral("python3"), {"-c", kReadStreams, pdf, user});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(r.out).object();
        EXPECT_EQ(o["unfiltered"].toArray(), QJsonArray()) << r.out.toStdString();
        // A key listed here means that the data could be inflated again after its filter had been
        // undone, so it was deflated twice.
        EXPECT_EQ(o["twice"].toArray(), QJsonArray()) << r.out.toStdString();
        // Two pages with one content stream each. A second filter would turn the plain name into
        // an array and fail the comparison.
        EXPECT_EQ(o["contents"].toArray(), (QJsonArray{"/FlateDecode", "/FlateDecode"})) << r.out.toStdString();
        // The pages keep Qt's deflate (zlib's default level, 78 9C); the streams qpdf makes
        // take the level asked for (Maximum, the default: 78 DA).
        EXPECT_EQ(o["pageHeaders"].toArray(), QJsonArray{"789c"}) << r.out.toStdString();
        // The list is empty when the file has neither object streams nor a cross-reference stream,
        // as can be when object streams are switched off. Then there is no header to compare.
        if (!o["ownHeaders"].toArray().isEmpty()) {
            EXPECT_EQ(o["ownHeaders"].toArray(), QJsonArray{"78da"}) << r.out.toStdString();
        }
        // The mended ToUnicode map is read back: the characters beyond the BMP are text.
        const QStringList opened = c.encryption ? QStringList{"-upw", user} : QStringList{};
        const QString text = Output("pdftotext", opened + QStringList{pdf, "-"});
        EXPECT_TRUE(text.contains(QStringLiteral("Faces \U0001F600 and \U0001D400"))) << text.toStdString();
        // Exactly one: the page's text must neither be lost nor drawn twice when the file is put
        // together.
        EXPECT_EQ(text.count("The second page"), 1);
        if (!c.encryption)
            continue;
        EXPECT_TRUE(Output("qpdf", {"--show-encryption", "--password=" + user, pdf}).contains(c.encryption));
        // -opw hands over the owner password, so both ways in are tried with poppler as well as
        // with qpdf.
        EXPECT_EQ(Output("pdftotext", {"-opw", owner, pdf, "-"}).count("The second page"), 1);
        EXPECT_TRUE(Output("pdftotext", {"-upw", "wrong", pdf, "-"}).contains("Incorrect password"));
        for (const QString& password : {user, owner}) {
            // Both passwords decrypt to the same path, and the second run replaces the first
            // result. The comparison below takes the whole output, so a warning from qpdf would
            // fail it too.
            const QString plain = pdf + ".decrypted.pdf";
            const auto d = mlrtest::RunProgram(QStringLiteral("qpdf"), {"--password=" + password, "--decrypt", pdf, plain});
            EXPECT_EQ(d.exitCode, 0) << d.err.toStdString();
            EXPECT_EQ(Output("qpdf", {"--show-encryption", plain}).trimmed(), "File is not encrypted");
        }
    }
}

// The same pixels drawn from images made apart (as a report draws a picture each time it
// shows it) are one picture in the file, its soft mask too; the pages show them as drawn.
TEST(PdfWriterPictures, IdenticalPicturesAreWrittenOnce)
{
    if (!HaveTools() || QStandardPaths::findExecutable("pdfimages").isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    // Builds a new image on each call. Two calls with the same arguments give equal pixels in
    // separate images, so the writer can recognise them by their content alone. The seed changes
    // the red channel: at x = 10 it is 10 for seed 1 and 50 for seed 5.
    const auto picture = [](int seed, bool alpha) {
        QImage image(120, 80, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgba((x * seed) % 256, (y * 3) % 256, (x + y) % 256, alpha ? (x * 2) % 256 : 255));
        return image;
    };
    QTemporaryDir dir;
    const QString pdf = dir.filePath("pictures.pdf");
    PdfWriter writer(dir.path());
    ASSERT_TRUE(writer.Begin(pdf, QSizeF(kPageWidthIn, kPageHeightIn)));
    // Pages 1 and 2 alike; page 3 has other pixels at the same places.
    const int seeds[] = {1, 1, 5};
    for (size_t page = 0; page < std::size(seeds); ++page) {
        if (page > 0)
            writer.NewPage();
        // Each page gets an opaque picture and one with transparency, at the same places, so pages
        // with equal seeds should look alike.
        writer.Painter().drawImage(QPointF(96, 96), picture(seeds[page], false));
        writer.Painter().drawImage(QPointF(96, 240), picture(seeds[page], true));
    }
    ASSERT_TRUE(writer.End()) << writer.ErrorString().toStdString();
    EXPECT_TRUE(Output("qpdf", {"--check", pdf}).contains("No syntax or stream encoding errors found"));
    // pdfimages -list: page num type width height color comp bpc enc interp object ID ...
    std::map<int, QStringList> objects; // page -> "type object" of its pictures
    // The first two lines are the column titles and the rule under them.
    for (const QString& row : Output("pdfimages", {"-list", pdf}).split('\n').mid(2)) {
        // The columns are padded with blanks, so runs of blanks are reduced to one before
        // splitting. Cell 0 is the page, 2 the type and 10 the object number; the size check
        // passes over the empty line at the end.
        const QStringList cells = row.simplified().split(' ');
        if (cells.size() >= 11)
            objects[cells[0].toInt()] << cells[2] + ' ' + cells[10];
    }
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[1].size(), 3); // a picture, a picture with its soft mask
    // Equal object numbers on both pages mean that the second page refers to the pictures of the
    // first and has no copies.
    EXPECT_EQ(objects[1], objects[2]);
    for (const QString& o : objects[3])
        EXPECT_FALSE(objects[1].contains(o)) << o.toStdString();
    // Without a format option pdftoppm writes a .ppm file, and -singlefile keeps the page number
    // out of its name.
    const auto render = [&](int page) {
        const QString prefix = dir.filePath(QStringLiteral("page%1").arg(page));
        Output("pdftoppm", {"-r", "72", "-f", QString::number(page), "-l", QString::number(page), "-singlefile", pdf, prefix});
        return QImage(prefix + ".ppm");
    };
    const QImage first = render(1);
    ASSERT_FALSE(first.isNull());
    // Sharing must not change what is seen: pages 1 and 2 render pixel for pixel alike, and page 3
    // has to look different, which shows that its own pictures weren't replaced by the shared
    // ones.
    EXPECT_EQ(render(2), first);
    EXPECT_NE(render(3), first);
}

// The outline panel is asked for only when there is an outline to show.
TEST(PdfWriterSettings, OutlinePanelOnlyWithAnOutline)
{
    if (!HaveTools())
        GTEST_SKIP() << "qpdf, poppler-utils, python3 or md5sum missing";
    QTemporaryDir dir;
    for (const bool outline : {true, false}) {
        const QString pdf = dir.filePath(outline ? "with.pdf" : "without.pdf");
        PdfWriter writer(dir.path());
        ASSERT_TRUE(writer.Begin(pdf, QSizeF(kPageWidthIn, kPageHeightIn)));
        writer.Painter().drawText(QPointF(96, 96), QStringLiteral("A page"));
        if (outline)
            writer.AddOutlineItem(QStringLiteral("Start"), -1, 1, 0);
        // Both files ask for the panel. The one without an outline item has to come back with
        // /UseNone.
        writer.SetViewerPreferences({PdfPageLayout::OneColumn, PdfPageMode::UseOutlines});
        ASSERT_TRUE(writer.End()) << writer.ErrorString().toStdString();
        EXPECT_EQ(ReadPdf(pdf)["mode"].toString(), outline ? "/UseOutlines" : "/UseNone");
    }
}

// Fonts left out of the file (all of them, or an excluded family) are drawn from the
// installed fonts with the same glyphs: the page renders as the embedded one does.
TEST(PdfWriterFonts, LeftOutFontsDrawTheSameGlyphs)
{
    if (!HaveTools() || QStandardPaths::findExecutable("pdffonts").isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    QTemporaryDir dir;
    const auto write = [&](const QString& name, PdfFontEmbedding embedding, const QStringList& excluded) {
        const QString pdf = dir.filePath(name + ".pdf");
        PdfWriter writer(dir.path());
        EXPECT_TRUE(writer.Begin(pdf, QSizeF(kPageWidthIn, kPageHeightIn)));
        QPainter& p = writer.Painter();
        int y = 96;
        for (const char* family : {"Liberation Sans", "DejaVu Sans"})
            for (const bool bold : {false, true}) {
                QFont f(QString::fromLatin1(family), 14);
                f.setBold(bold);
                p.setFont(f);
                p.drawText(QPointF(96, y), QStringLiteral("Quick brown fox, %1 (\u00e9\u00df 0123)").arg(family));
                y += 40;
            }
        writer.SetFontEmbedding(embedding, excluded);
        EXPECT_TRUE(writer.End()) << writer.ErrorString().toStdString();
        return pdf;
    };
    // Gives for each font in the file its name and whether it is embedded.
    const auto embedded = [](const QString& pdf) { return mlrtest::PdfFontsEmbedded(pdf); };
    const QString all = write("all", PdfFontEmbedding::Subset, {});
    const QString none = write("none", PdfFontEmbedding::None, {});
    const QString some = write("some", PdfFontEmbedding::Subset, {"Liberation Sans"});
    const auto allFonts = embedded(all);
    // Fewer than four would mean that a family isn't installed and another one stood in for it,
    // and the comparisons below would say nothing.
    ASSERT_EQ(allFonts.size(), 4u);
    for (const auto& [name, in] : allFonts)
        EXPECT_TRUE(in) << name.toStdString();
    for (const auto& [name, in] : embedded(none))
        EXPECT_FALSE(in) << name.toStdString();
    // Excluding the family leaves out its regular and its bold face, as both names start the same,
    // and keeps the other family embedded.
    for (const auto& [name, in] : embedded(some))
        EXPECT_EQ(in, !name.startsWith("LiberationSans")) << name.toStdString();
    // Leaving a font out must not cost the text layer: all four lines can still be read.
    EXPECT_EQ(Output("pdftotext", {some, "-"}).count("Quick brown fox"), 4);
    // The same pixels from the installed fonts.
    const auto render = [&](const QString& pdf) {
        // At 72 dots per inch a pixel is a point, so the page comes out at 612 by 792 pixels. The
        // gray option makes it a .pgm file.
        Output("pdftoppm", {"-r", "72", "-gray", "-singlefile", pdf, pdf + "-page"});
        return QImage(pdf + "-page.pgm");
    };
    const QImage a = render(all);
    for (const QString& pdf : {none, some}) {
        const QImage b = render(pdf);
        ASSERT_EQ(a.size(), b.size());
        const auto [ink, differ] = mlrtest::InkAndDifference(a, b);
        // Two blank pages would be equal, so a fair amount of ink is required before the
        // difference counts.
        EXPECT_GT(ink, 500);
        // Less than a fiftieth of the ink may differ: with 5000 dark pixels, at most 99.
        EXPECT_LT(differ, ink / 50) << pdf.toStdString() << ": " << differ << " of " << ink;
    }
}

// Qt's ToUnicode maps leave out glyphs drawn for characters beyond the BMP: pdftotext
// finds them all, in the font drawn with and in a fallback font, embedded or left out; left
// out, poppler draws each from the installed font as the embedded one was drawn.
TEST(PdfWriterFonts, CharactersBeyondTheBmpAreInTheTextLayer)
{
    if (!HaveTools() || QStandardPaths::findExecutable("pdffonts").isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    // The first three lie beyond the BMP. The last, U+2022, lies within it and shows that ordinary
    // characters still come through beside them.
    const QStringList words = {QStringLiteral("\U0001F600"), QStringLiteral("\U0001D400"), QStringLiteral("\U0001D5A0"),
                               QStringLiteral("\u2022")};
    const QString text = QStringLiteral("Faces %1 bold %2 sans %3 list %4 end").arg(words[0], words[1], words[2], words[3]);
    const struct {
        const char* name;
        const char* family; // Liberation Sans has none of them: Qt falls back to other fonts
        PdfFontEmbedding embedding;
    } cases[] = {
        {"dejavu", "DejaVu Sans", PdfFontEmbedding::Subset},
        {"fallback", "Liberation Sans", PdfFontEmbedding::Subset},
        {"leftout", "DejaVu Sans", PdfFontEmbedding::None},
    };
    // High enough that a 14 point font has about 58 pixels to the em, which leaves shapes to
    // compare inside a single character's box.
    constexpr int kDpi = 300;
    QTemporaryDir dir;
    QImage embedded;
    std::map<QString, QRectF> boxes; // the words' boxes in the embedded rendering's pixels
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = dir.filePath(QString::fromLatin1(c.name) + ".pdf");
        PdfWriter writer(dir.path());
        ASSERT_TRUE(writer.Begin(pdf, QSizeF(kPageWidthIn, kPageHeightIn)));
        writer.Painter().setFont(QFont(QString::fromLatin1(c.family), 14));
        writer.Painter().drawText(QPointF(96, 96), text);
        writer.SetFontEmbedding(c.embedding, {});
        ASSERT_TRUE(writer.End()) << writer.ErrorString().toStdString();
        // The comparison takes the whole line, so a character that is lost, doubled or out of
        // order fails it. Trimming removes the line end and the form feed.
        EXPECT_EQ(Output("pdftotext", {pdf, "-"}).trimmed(), text);
        Output("pdftoppm", {"-r", QString::number(kDpi), "-gray", "-singlefile", pdf, pdf + "-page"});
        const QImage page(pdf + "-page.pgm");
        // The first case sets the reference picture and the boxes. The fallback case is embedded
        // too but finds the boxes filled and is checked for its text alone. The case without
        // embedding uses the same family as the first, so it has to come after it.
        if (c.embedding == PdfFontEmbedding::Subset && boxes.empty()) {
            embedded = page;
            static const QRegularExpression word(
                R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
            for (auto m = word.globalMatch(Output("pdftotext", {"-bbox", pdf, "-"})); m.hasNext();) {
                const auto w = m.next();
                // The boxes are in points and the picture has 300 dots per inch, so 72 points
                // become 300 pixels.
                const double k = kDpi / 72.0;
                boxes[w.captured(5)] = QRectF(QPointF(w.captured(1).toDouble() * k, w.captured(2).toDouble() * k),
                                              QPointF(w.captured(3).toDouble() * k, w.captured(4).toDouble() * k));
            }
        } else if (c.embedding == PdfFontEmbedding::None) {
            for (const QString& w : words) {
                SCOPED_TRACE(w.toStdString());
                // Indexing the map with an unknown word would add an empty box, and the loops
                // below would compare nothing.
                ASSERT_TRUE(boxes.count(w));
                // Rounds outwards to whole pixels, so the box keeps the edges of the glyph.
                const QRect box = boxes[w].toAlignedRect();
                // A pixel differs when none within a pixel of it in the other rendering is
                // alike: the two fonts' glyphs may sit a fraction of a pixel apart.
                int ink = 0, differ = 0;
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x) {
                        // The reference is the embedded rendering; a value under 128 counts as
                        // ink.
                        const int a = qGray(embedded.pixel(x, y));
                        ink += a < 128;
                        bool alike = false;
                        // Looks at the pixel and its eight neighbours and stops at the first one
                        // within 64 grey levels. A black pixel, 0, is alike if a neighbour is 64
                        // or darker. The validity test keeps the search inside the page.
                        for (int dy = -1; dy <= 1 && !alike; ++dy)
                            for (int dx = -1; dx <= 1 && !alike; ++dx)
                                alike = page.valid(x + dx, y + dy) && std::abs(a - qGray(page.pixel(x + dx, y + dy))) <= 64;
                        differ += !alike;
                    }
                EXPECT_GT(ink, 30);
                // Light pixels that differ count too, so a stray mark around the glyph is noticed.
                // With 400 pixels of ink, up to 39 may differ.
                EXPECT_LT(differ, ink / 10) << differ << " of " << ink;
            }
        }
    }
}

TEST(PdfWriterSettings, PasswordOutsideWindows1252IsRefusedAndNothingIsWritten)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("refused.pdf");
    for (PdfEncryption method : {PdfEncryption::Rc4_40, PdfEncryption::Aes128}) {
        PdfWriter writer(dir.path());
        ASSERT_TRUE(writer.Begin(pdf, QSizeF(kPageWidthIn, kPageHeightIn)));
        // The user password comes first and the owner password second, and either one can cause
        // the refusal. It is an exception, not a failed End, and the writer still takes a valid
        // password afterwards.
        EXPECT_THROW(writer.SetEncryption(method, QStringLiteral("日本"), {}, {}), PdfPasswordError);
        // U+0081 is in Latin-1 but has no character in windows-1252, so a check against Latin-1
        // would let it pass.
        EXPECT_THROW(writer.SetEncryption(method, {}, QStringLiteral("a\u0081b"), {}), PdfPasswordError);
        // Characters of windows-1252 outside Latin-1 pass.
        EXPECT_NO_THROW(writer.SetEncryption(method, QStringLiteral("€‰"), {}, {}));
    }
    // End was not called, so both writers have gone without output. Hidden files are listed too,
    // in case a temporary file was left.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(PdfWriterFailures, OutputThatCantBeCreatedFailsBegin)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    // As root a read-only folder takes files; a file standing where the folder should be,
    // or a folder where the output should be, refuses them.
    for (const QString& output : {dir.filePath("plain/out.pdf"), dir.filePath("folder"), dir.filePath("missing/out.pdf")}) {
        PdfWriter writer(dir.path());
        EXPECT_FALSE(writer.Begin(output, QSizeF(kPageWidthIn, kPageHeightIn))) << output.toStdString();
        // The message has to name the output path, since that is what tells a user which file
        // can't be written.
        EXPECT_TRUE(writer.ErrorString().contains(output)) << writer.ErrorString().toStdString();
        EXPECT_FALSE(writer.IsActive());
        // After a failed Begin, End may still be called: it reports failure instead of writing
        // something.
        EXPECT_FALSE(writer.End());
    }
}

TEST(PdfWriterFailures, EarlierOutputStaysWhenADocumentFails)
{
    if (!HaveTools())
        GTEST_SKIP() << "md5sum missing";
    // The output and the temporary page file get folders of their own, so that a file left behind
    // can be traced to its kind.
    QTemporaryDir dir, pagesDir;
    const QString pdf = dir.filePath("out.pdf");
    ASSERT_TRUE(WriteSmall(pdf, pagesDir.path(), [](PdfWriter&) {}));
    const QString before = Md5(pdf);
    {
        // Abandoned after drawing: the writer goes without End.
        PdfWriter writer(pagesDir.path());
        // Begin succeeds although the output exists. The old file has to stay as it is until End
        // has a finished one to put in its place.
        ASSERT_TRUE(writer.Begin(pdf, QSizeF(kPageWidthIn, kPageHeightIn)));
        writer.Painter().drawText(QPointF(96, 96), QStringLiteral("Never written"));
        writer.NewPage();
    }
    EXPECT_EQ(Md5(pdf), before);
    // Hidden files are included because a temporary file beside the output might start with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.pdf"});
    EXPECT_TRUE(QDir(pagesDir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // End fails when the result can't take the output's place: a folder with a file in
    // it stands there now. The failure is reported and nothing is left beside it.
    const QString blocked = dir.filePath("blocked.pdf");
    PdfWriter writer(pagesDir.path());
    ASSERT_TRUE(writer.Begin(blocked, QSizeF(kPageWidthIn, kPageHeightIn)));
    // The folder is made after Begin has accepted the path, so the failure can only come at End,
    // when the finished file should take its place.
    ASSERT_TRUE(QDir(dir.path()).mkpath("blocked.pdf/inside"));
    EXPECT_FALSE(writer.End());
    EXPECT_TRUE(writer.ErrorString().contains(blocked)) << writer.ErrorString().toStdString();
    // Lists files only, so the folder standing at the output's path doesn't appear, and a
    // half-written file would.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.pdf"});
    EXPECT_EQ(Md5(pdf), before);
}

TEST(PdfWriterLinks, QtsOwnLinkAnnotationsAreDropped)
{
    if (!HaveTools())
        GTEST_SKIP() << "qpdf or python3 missing";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("qt-links.pdf");
    ASSERT_TRUE(WriteSmall(pdf, dir.path(), [](PdfWriter& w) {
        // Qt makes a /URI annotation for each anchor it draws, "#anchor" ones too.
        QTextDocument doc;
        doc.setHtml(QStringLiteral("<a href=\"#inside\">inside</a> and <a href=\"https://qt.io/\">outside</a>"));
        // The state is saved and restored so that the shift stays with this one drawing.
        w.Painter().save();
        w.Painter().translate(96, 300);
        doc.drawContents(&w.Painter());
        w.Painter().restore();
    }));
    const QJsonArray annots = ReadPdf(pdf)["annots"].toArray();
    // What remains is the link WriteSmall added itself, to page 1. Both of Qt's annotations, the
    // one for "#inside" and the one for the web address, are gone.
    ASSERT_EQ(annots.size(), 1);
    EXPECT_EQ(annots[0].toObject()["dest"].toInt(), 1);
}

// ---------------------------------------------------------------------------------------
// What the PDF path needs of the report pager.

constexpr int kSmallWidth = 400, kSmallHeight = 200;

using Events = std::vector<std::pair<QString, QRectF>>;

// Collects what a page reports, either while it is drawn or from the layout alone, in the order it
// is reported. A checkpoint becomes a rectangle without size at its position, a link its target
// and its area. The two lists can then be compared directly.
Events PageEvents(ReportHelper& view, int page, bool draw)
{
    Events events;
    view.onDrawCheckpoint = [&](RichData data, int item, int x, int y) {
        events.emplace_back(RichItems(view.Style(), data).Item(item).checkpoint->name, QRectF(x, y, 0, 0));
    };
    view.onDrawHyperlink = [&](RichData data, int item, const QRectF& r) {
        events.emplace_back(RichItems(view.Style(), data).Item(item).linkTarget, r);
    };
    if (draw) {
        // The drawing itself is thrown away; it serves to raise the events.
        QImage image(kSmallWidth, kSmallHeight, QImage::Format_RGB32);
        QPainter painter(&image);
        view.DrawPage(page, painter, 0, 0, kSmallHeight);
    } else {
        view.RaiseDrawEvents(page, kSmallHeight);
    }
    // The callbacks refer to the local list and the view lives on, so they are removed before
    // returning.
    view.onDrawCheckpoint = {};
    view.onDrawHyperlink = {};
    return events;
}

// Lines are parted by a line separator, which breaks the line without ending the paragraph, so a
// link made of several lines stays one item.
QString Lines(int count, const QString& what)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("%1 line %2").arg(what).arg(i + 1);
    return lines.join(QChar::LineSeparator);
}

TEST(PdfPager, EventsFromTheLayoutMatchThoseOfDrawingAndFollowALinkOverThePageFoot)
{
    ReportHelper view;
    PagedDocument d(view);
    d.Paragraph(QStringLiteral("Start"), 0, false, "start");
    // The separator at the end makes the link start on a line of its own. Start and the eight
    // lines fill most of a page 200 pixels high, so the six linked lines run over its foot.
    d.Paragraph(Lines(8, "Text") + QChar::LineSeparator);
    d.Run(Lines(6, "Linked"), 0, QStringLiteral("#far"));
    d.Paragraph(QStringLiteral("Far"), 0, false, "far");
    view.Init(nullptr, kSmallWidth);
    while (view.FormatNextPage(kSmallHeight)) {
    }
    ASSERT_EQ(view.PagesCount(), 2);
    int pieces = 0;
    for (int p = 1; p <= 2; ++p) {
        const Events drawn = PageEvents(view, p, true);
        // Compares names, positions and order, so the pass without drawing, which WriteReport uses
        // to place its links, can be trusted to give the places where things are drawn.
        EXPECT_EQ(PageEvents(view, p, false), drawn);
        int here = 0;
        for (const auto& [name, rect] : drawn)
            if (name == "#far") {
                ++here;
                // Each rectangle has to lie on the page that reports it and not reach past its
                // edge.
                EXPECT_GE(rect.top(), 0);
                EXPECT_LE(rect.bottom(), kSmallHeight);
            }
        EXPECT_GT(here, 0) << "page " << p;
        pieces += here;
    }
    // One piece for each linked line over both pages together: a line at the page foot is neither
    // lost nor reported twice.
    EXPECT_EQ(pieces, 6);
}

// The floating frames of a document with their boxes, in document order.
std::vector<QRectF> FloatBoxes(ReportHelper& view)
{
    // Tables are child frames as well, but they stand in the flow and are passed over. The boxes
    // are in document coordinates, not page coordinates.
    std::vector<QRectF> boxes;
    for (QTextFrame* f : view.Document().rootFrame()->childFrames())
        if (f->frameFormat().position() != QTextFrameFormat::InFlow)
            boxes.push_back(view.Document().documentLayout()->frameBoundingRect(f));
    return boxes;
}

struct ClearCase {
    const char* name;
    std::vector<PicturePlacement> floats;
    bool clear;
    bool pageBreak;
};

TEST(PdfPager, ParagraphsThatClearFloatsStartBelowThem)
{
    // The last case is the opposite one: without clearing, the heading has to stay beside the
    // float. It shows that the others pass because of clearing and not because the text happened
    // to be long enough.
    const std::vector<ClearCase> cases = {
        {"left float", {PicturePlacement::Left}, true, false},
        {"right float", {PicturePlacement::Right}, true, false},
        {"floats on both sides", {PicturePlacement::Left, PicturePlacement::Right}, true, false},
        {"a page break below a float", {PicturePlacement::Left}, true, true},
        {"no clearing: beside the float", {PicturePlacement::Left}, false, false},
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReportHelper view;
        PagedDocument d(view);
        // Spacing around the paragraphs, as a report's headings have.
        d.Paragraph(QStringLiteral("Intro"), d.Para({.spaceAfter = 4}));
        // Serves twice: as the picture's height and as the mark of the first one. The first float
        // is 100 high and starts the paragraph; the second is 130 high and joins it, so in the
        // two-sided case the right float decides where the heading may start.
        int height = 100;
        for (PicturePlacement placement : c.floats) {
            d.Picture(80, height, height == 100, {}, placement); // a paragraph that starts with its float
            height += 30; // the second float reaches further down
        }
        d.Run(QStringLiteral(" beside"));
        RichItem heading;
        heading.text = QStringLiteral("Heading");
        heading.clearFloats = c.clear;
        heading.checkpoint = RichCheckpoint{QStringLiteral("heading"), {}, false};
        d.Add(heading, true, d.Para({.spaceBefore = 12}), c.pageBreak);
        // The same document is laid out twice and has to meet the same expectations, so whatever
        // the first layout did to clear the floats must neither add up nor get lost in the second.
        for (int pass = 0; pass < 2; ++pass) {
            view.Init(nullptr, kSmallWidth);
            while (view.FormatNextPage(kSmallHeight)) {
            }
            double floatBottom = 0;
            for (const QRectF& box : FloatBoxes(view))
                floatBottom = std::max(floatBottom, box.bottom());
            // Without a float found, the comparison with its bottom would pass for nothing.
            ASSERT_GT(floatBottom, 0);
            // Stays at -1 if the checkpoint isn't reported, which the assertion after the loops
            // catches.
            double headingTop = -1, headingLeft = -1;
            for (int p = 1; p <= view.PagesCount(); ++p)
                for (const auto& [name, rect] : PageEvents(view, p, false))
                    if (name == "heading") {
                        // The event counts from the top of its page. Adding the page's start in
                        // the document makes it comparable with the boxes of the floats.
                        headingTop = view.PageSpan(p).first + rect.top();
                        headingLeft = rect.left();
                    }
            ASSERT_GE(headingTop, 0);
            // Below the floats a line has the whole width again.
            const bool leftFloat = c.floats.front() == PicturePlacement::Left;
            if (c.clear) {
                EXPECT_GE(headingTop, floatBottom) << "pass " << pass;
                EXPECT_EQ(headingLeft, 0) << "pass " << pass;
            } else {
                EXPECT_LT(headingTop, floatBottom) << "pass " << pass;
                // Beside a left float the line is pushed to the right, so its left edge is above
                // 0.
                EXPECT_EQ(headingLeft > 0, leftFloat) << "pass " << pass;
            }
            if (c.pageBreak) {
                ASSERT_EQ(view.PagesCount(), 2);
                // The float hangs below its short paragraph, so the break has to wait for the
                // float's bottom and not just for the end of the text. The second page then starts
                // exactly at the heading.
                EXPECT_GE(view.PageSpan(2).first, floatBottom);
                EXPECT_DOUBLE_EQ(view.PageSpan(2).first, headingTop);
            }
        }
    }
}

// A picture whose pixels count while they exist.
class CountedGraphic : public RichGraphic {
public:
    // Counters shared by all instances: how many exist now, the most that existed at one time, and
    // how often one was drawn.
    static inline int alive = 0, mostAlive = 0, drawn = 0;
    CountedGraphic() : m_image(40, 30, QImage::Format_RGB32)
    {
        m_image.fill(Qt::darkCyan);
        // Counts itself in before comparing, so the peak includes the new instance; the destructor
        // counts it out.
        mostAlive = std::max(mostAlive, ++alive);
    }
    ~CountedGraphic() override { --alive; }
    QSize Size() const override { return m_image.size(); }
    void Draw(QPainter& painter, const QRectF& target) const override
    {
        ++drawn;
        painter.drawImage(target, m_image);
    }
    QByteArray Bytes() const override { return {}; }
    QString Extension() const override { return QStringLiteral("png"); }

private:
    QImage m_image;
};

TEST(PdfPager, PicturesAreAskedForWhenDrawnAndNotKept)
{
    ReportHelper view;
    int asked = 0;
    // Hands out a new picture on each request and keeps none, so any that stays alive is held by
    // the layout or the drawing.
    SetPictureNeeded(view.Document(), [&](const RichItem&) {
        ++asked;
        return std::make_shared<CountedGraphic>();
    });
    {
        PagedDocument d(view);
        QTextCursor& c = d.cursor;
        // Groups the thousand insertions into one edit, so the document doesn't answer each one
        // separately.
        c.beginEditBlock();
        for (int i = 0; i < 1000; ++i) {
            RichItem p;
            p.kind = RichItemKind::Picture;
            p.styleNo = kPictureStyleNo;
            // A name of its own for each picture, 32 hexadecimal digits with leading zeros: number
            // 255 ends in "ff". No two can be taken for the same picture.
            p.name = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
            // Each fourth picture starts a paragraph, which makes 250 paragraphs of four.
            d.Add(p, i % 4 == 0);
        }
        c.endEditBlock();
    }
    view.Init(nullptr, kSmallWidth);
    while (view.FormatNextPage(kSmallHeight)) {
    }
    ASSERT_GT(view.PagesCount(), 20);
    // The layout may already have asked for pictures, so the count and the peak start anew here.
    // The number of drawings isn't reset, so the total below also shows that the layout drew none.
    asked = 0;
    CountedGraphic::mostAlive = CountedGraphic::alive;
    QImage image(kSmallWidth, kSmallHeight, QImage::Format_RGB32);
    for (int p = 1; p <= view.PagesCount(); ++p) {
        QPainter painter(&image);
        view.DrawPage(p, painter, 0, 0, kSmallHeight);
    }
    EXPECT_EQ(CountedGraphic::drawn, 1000);
    EXPECT_GE(asked, 1000);
    // Pages hold many pictures, so a peak of two means that each is let go about as soon as it is
    // drawn. At the end none is left.
    EXPECT_LE(CountedGraphic::mostAlive, 2);
    EXPECT_EQ(CountedGraphic::alive, 0);
}

// Pixels of a page near a colour (antialiased text and lines included).
int ColourPixels(const QImage& image, QRgb colour)
{
    // Each channel may be off by up to 59. For the leader's 0x00AA00 that takes green from 111 to
    // 229 with little red and blue, so blended edges count and white paper doesn't.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) < 60 && std::abs(qGreen(p) - qGreen(colour)) < 60 &&
                std::abs(qBlue(p) - qBlue(colour)) < 60)
                ++count;
        }
    return count;
}

TEST(PdfPager, APageDrawsTheBordersAndLeadersNearItAsAWholeDrawingDoes)
{
    // A page draws only the blocks near it; what it leaves out must be nothing it shows:
    // bordered paragraphs with leaders on every page, in a two-column table whose rows
    // cross page feet and in a cell longer than a page.
    constexpr QRgb kBorder = 0xFF00FF, kLeader = 0x00AA00;
    ReportHelper view;
    PagedDocument d(view);
    // The tab stands at 400 / 2 - 20 = 180 pixels, so the same style also fits a column of the
    // two-column table.
    const int bordered = d.Para({.border = {.width = 2, .color = kBorder, .style = BorderStyle::Single,
                                            .offsetLeft = 4, .offsetTop = 8, .offsetRight = 4, .offsetBottom = 8},
                                 .tabs = {{kSmallWidth / 2 - 20, TabAlignment::Right, QStringLiteral(".")}}});
    const int green = d.Text({.textColor = kLeader});
    // Each third paragraph, beginning with the first, is bordered and has a leader: ten of the
    // thirty.
    for (int i = 0; i < 30; ++i)
        d.Paragraph(i % 3 ? QStringLiteral("Plain paragraph %1").arg(i) : QStringLiteral("Entry %1\t%1").arg(i),
                    i % 3 ? 0 : bordered, false, {}, green);
    RichItem t;
    t.kind = RichItemKind::Table;
    t.styleNo = kTableStyleNo;
    QTextTable* table = InsertItem(view.Style(), d.cursor, t, true, 12, 2);
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 2; ++c) {
            QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
            // One cell gets 30 lines and is longer than a page; the others get one to three, for
            // example 1 + (4 + 1) % 3 = 3 in row 4, column 1. Cells in a row thus end at different
            // heights.
            const int lines = r == 5 && c == 1 ? 30 : 1 + (r + c) % 3;
            for (int l = 0; l < lines; ++l) {
                RichItem run = TextRun(QStringLiteral("Cell %1\t%2").arg(r).arg(l), green, true);
                // Even lines are bordered and odd ones plain, so borders open and close throughout
                // the long cell.
                run.paraStyleNo = l % 2 ? 0 : bordered;
                // The first line goes into the paragraph the cell already has; the later ones each
                // start a new one.
                InsertItem(view.Style(), cell, run, l > 0);
            }
        }
    view.Init(nullptr, kSmallWidth);
    while (view.FormatNextPage(kSmallHeight)) {
    }
    ASSERT_GE(view.PagesCount(), 6);

    // The whole document drawn once without a clip is the reference.
    const int height = qCeil(view.Document().documentLayout()->documentSize().height());
    QImage whole(kSmallWidth, height, QImage::Format_RGB32);
    whole.fill(Qt::white);
    {
        QPainter painter(&whole);
        // Draws the document in one go, without pages, so nothing is left out for being far from a
        // page.
        RichPaint(view.Document(), view.Style()).Paint(painter);
    }
    for (int p = 1; p <= view.PagesCount(); ++p) {
        SCOPED_TRACE(p);
        // The span is in document coordinates and may have fractions, so the page image is rounded
        // up to hold all of it.
        const auto [top, bottom] = view.PageSpan(p);
        QImage page(kSmallWidth, qCeil(bottom - top), QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            view.DrawPage(p, painter, 0, 0, 0);
        }
        // Cuts the same strip out of the reference. An image can only be cut at whole pixels, so
        // the two may be shifted by part of a pixel.
        const QImage expected = whole.copy(0, qRound(top), kSmallWidth, page.height());
        for (QRgb colour : {kBorder, kLeader}) {
            const int shown = ColourPixels(page, colour), wanted = ColourPixels(expected, colour);
            // Each page has to show both colours in the reference, or the comparison after it
            // would hold for an empty page.
            EXPECT_GT(wanted, 0);
            // The allowance covers edges blended differently by such a shift: 10 pixels and a
            // twentieth, so 30 for a count of 400. A border or leader left out of the page would
            // lose far more.
            EXPECT_NEAR(shown, wanted, 10 + wanted / 20) << std::hex << colour;
        }
    }
}

} // namespace
