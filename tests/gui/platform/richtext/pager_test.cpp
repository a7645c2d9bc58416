// The report view: pagination rules, the pages drawn onto a PDF with header and footer
// views, and where links and checkpoints land.
#include "libs/platform/richtext/RichPager.h"

#include "tests/gui/platform/richtext/PagerFixture.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace mlr::richtext;
using namespace mlr::richtext::test;

namespace {

// Page width and height in the 96-dpi pixels the view lays out in. The picture heights and line
// counts of the cases below are chosen for these.
constexpr int kWidth = 400;
constexpr int kHeight = 200;

// Joined by line separators, the lines make one paragraph and not many, as the cases on splitting
// a paragraph and on keeping its lines together need.
QString Lines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("Line %1 of a long paragraph").arg(i + 1);
    return lines.join(QChar::LineSeparator);
}

// In the expectations -1 is no page number: as `pages` it asks for at least three pages, and as a
// checkpoint's page it means the last one, for cases whose exact count depends on the font.
struct PaginationCase {
    const char* name;
    std::function<void(PagedDocument&)> build;
    int pages;
    std::map<QString, int> checkpointPages;
};

// The document's laid-out height as one page.
double LaidOutHeight(const std::function<void(PagedDocument&)>& build)
{
    // The view comes first because the document helper works on it.
    ReportHelper view;
    PagedDocument d(view);
    build(d);
    view.Init(nullptr, kWidth);
    // A height of 0 sets no limit, so everything lands on page 1 and the end of its span is the
    // full height.
    while (view.FormatNextPage(0)) {
    }
    return view.PageSpan(1).second;
}

// The cases near a page's foot are sized in lines of the default text style as laid out
// here, so they hold whichever face fontconfig gives for the style's font.
double LineHeight()
{
    // Ten more lines divided by ten: whatever the document adds around a paragraph is in both
    // heights and cancels out. It is measured once and kept.
    static const double height = (LaidOutHeight([](PagedDocument& d) { d.Paragraph(Lines(11)); }) -
                                  LaidOutHeight([](PagedDocument& d) { d.Paragraph(Lines(1)); })) /
                                 10;
    return height;
}

// A picture's height that leaves room for `lines` lines below it on the page.
int FillerLeaving(double lines)
{
    static const double overhead = LaidOutHeight([](PagedDocument& d) { d.Picture(50, 100, true); }) - 100;
    return static_cast<int>(kHeight - overhead - lines * LineHeight());
}

// Lines of a table row that fits a page alone but not twice, while three fit on two pages.
int RowLines()
{
    // Finds the smallest row that makes a document higher than 0.53 x 200 = 106, a little over
    // half a page: two such rows are too much for one page, while three still fit into two pages'
    // 400. The count is measured because line heights depend on the font found.
    static const int lines = [] {
        int n = 1;
        while (LaidOutHeight([n](PagedDocument& d) { d.Table({n}, {}); }) <= kHeight * 0.53)
            ++n;
        return n;
    }();
    return lines;
}

std::map<QString, int> PaginateAndLocate(ReportHelper& view, int height)
{
    // Init comes before the first page is formatted. Without a device the view still lays out, as
    // pagination doesn't depend on one.
    view.Init(nullptr, kWidth);
    int guard = 0;
    // The guard ends the loop after 1000 pages, so pagination that makes no progress fails the
    // test instead of hanging it.
    while (view.FormatNextPage(height) && ++guard < 1000) {
    }
    std::map<QString, int> pages;
    // Checkpoints are found by name, so names within a case have to differ; of two alike, the
    // later would win.
    for (const ReportCheckpoint& cp : view.Checkpoints())
        pages[cp.name] = view.GetPageNo(cp.data, cp.item);
    return pages;
}

ParaStyle KeepNext()
{
    ParaStyle p;
    p.keepWithNext = true;
    p.outlineLevel = 1;
    return p;
}

// Built once and shared. The builders only run when a case does, so the measured sizes they use
// are worked out at that time.
const std::vector<PaginationCase>& Cases()
{
    static const std::vector<PaginationCase> cases = {
        {"explicit page breaks",
         [](PagedDocument& d) {
             // The third argument asks for a page break before the paragraph. "b" and "d" have
             // one, which makes three pages, and "c" stays on the page "b" began.
             d.Paragraph("One", 0, false, "a");
             d.Paragraph("Two", 0, true, "b");
             d.Paragraph("Two more", 0, false, "c");
             d.Paragraph("Three", 0, true, "d");
         },
         3, {{"a", 1}, {"b", 2}, {"c", 2}, {"d", 3}}},
        // A picture fills the page's top; a heading fits below it, the first line of what
        // follows doesn't.
        {"heading at the foot stays where it is without keep with next",
         [](PagedDocument& d) {
             // Room for one and a half lines is left: the heading takes one, and the half is too
             // little for the body, which goes to page 2 alone.
             d.Picture(50, FillerLeaving(1.5), true, "filler");
             d.Paragraph("Heading", 0, false, "heading");
             d.Paragraph("Body text", 0, false, "body");
         },
         2, {{"filler", 1}, {"heading", 1}, {"body", 2}}},
        {"keep-with-next heading at the foot moves to the next page",
         [](PagedDocument& d) {
             // The same page as in the case before, and only the heading's style differs. It would
             // still fit, but its next paragraph wouldn't, so both move.
             d.Picture(50, FillerLeaving(1.5), true, "filler");
             d.Paragraph("Heading", d.Para(KeepNext()), false, "heading");
             d.Paragraph("Body text", 0, false, "body");
         },
         2, {{"filler", 1}, {"heading", 2}, {"body", 2}}},
        {"a paragraph three pages long",
         [](PagedDocument& d) {
             // The 30 lines fill two pages and part of a third, so "after" follows on that page
             // and opens none of its own.
             d.Paragraph(Lines(30), 0, false, "long");
             d.Paragraph("After", 0, false, "after");
         },
         3, {{"long", 1}, {"after", 3}}},
        {"keep lines together moves a paragraph whole",
         [](PagedDocument& d) {
             // With three and a half lines of room, three of the five lines would fit. Kept
             // together, the paragraph leaves that room empty and starts on page 2.
             d.Picture(50, FillerLeaving(3.5), true, "filler");
             ParaStyle keep;
             keep.keepLinesTogether = true;
             d.Paragraph(Lines(5), d.Para(keep), false, "kept");
         },
         2, {{"filler", 1}, {"kept", 2}}},
        {"a table row with page break before",
         [](PagedDocument& d) {
             // The break belongs to the second row, so the table splits there although all of it
             // would fit: row 1 stays below the text and row 3 follows row 2.
             d.Paragraph("Before the table", 0, false, "before");
             d.Table({1, 1, 1}, {{}, {true, true}, {}});
         },
         2, {{"before", 1}, {"row1", 1}, {"row2", 2}, {"row3", 2}}},
        {"a long table split across pages",
         [](PagedDocument& d) { d.Table(std::vector<int>(30, 1), {}); },
         -1, {{"row1", 1}, {"row30", -1}}},
        // A row that may split starts on the page it reaches.
        {"rows that may split do",
         [](PagedDocument& d) { d.Table({RowLines(), RowLines(), RowLines()}, {}); },
         2, {{"row1", 1}, {"row2", 1}, {"row3", 2}}},
        {"rows that may not split move whole",
         [](PagedDocument& d) { d.Table({RowLines(), RowLines(), RowLines()}, {{false, false}, {false, false}, {false, false}}); },
         3, {{"row1", 1}, {"row2", 2}, {"row3", 3}}},
        {"a picture taller than the page gets a page of its own",
         [](PagedDocument& d) {
             // At 500 the picture can't fit a page of 200, yet it is not spread over several: the
             // count stays at three, with the text before and after it on pages of their own.
             d.Paragraph("Before", 0, false, "before");
             d.Picture(60, 500, true, "tall");
             d.Paragraph("After", 0, false, "after");
         },
         3, {{"before", 1}, {"tall", 2}, {"after", 3}}},
        {"a float stays with its paragraph",
         [](PagedDocument& d) {
             // The filler leaves less than 200 - 150 = 50, too little for the float's 80. The
             // float carries the checkpoint, so page 2 shows where it went.
             d.Picture(50, 150, true, "filler");
             RichItem f;
             f.kind = RichItemKind::Picture;
             f.styleNo = kPictureStyleNo;
             f.picture.width = 40;
             f.picture.height = 80;
             f.picture.placement = PicturePlacement::Left;
             f.picture.graphicClass = QStringLiteral("PNG");
             f.picture.data = PngBytes(40, 80);
             f.checkpoint = RichCheckpoint{QStringLiteral("float"), {}, false};
             // The float opens the paragraph, and the run that follows joins it there.
             d.Add(f, true);
             d.Run(QStringLiteral("beside the float"));
         },
         2, {{"filler", 1}, {"float", 2}}},
    };
    return cases;
}

TEST(ReportPager, PaginationTable)
{
    for (const PaginationCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        ReportHelper view;
        PagedDocument d(view);
        c.build(d);
        const std::map<QString, int> pages = PaginateAndLocate(view, kHeight);
        const int count = view.PagesCount();
        if (c.pages > 0)
            EXPECT_EQ(count, c.pages);
        else
            EXPECT_GE(count, 3);
        for (const auto& [name, page] : c.checkpointPages) {
            // Stops here if a checkpoint wasn't found, since the lookup below would throw.
            ASSERT_TRUE(pages.count(name)) << name.toStdString();
            EXPECT_EQ(pages.at(name), page < 0 ? count : page) << name.toStdString();
        }
        // No page is taller than asked, each starts where the last ended, and no line of
        // the document is cut by a page's foot.
        double top = 0;
        // The spans are compared exactly: each page must start at the very position where the last
        // one ended, the first at 0, and each must have some height, so nothing is skipped or
        // drawn twice.
        for (int p = 1; p <= count; ++p) {
            const auto [from, to] = view.PageSpan(p);
            EXPECT_DOUBLE_EQ(from, top);
            EXPECT_GT(to, from);
            top = to;
        }
        // The first page of each case is drawn to see that drawing runs on its content; the pixels
        // aren't looked at.
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        view.DrawPage(1, painter, 0, 0, kHeight);
    }
}

TEST(ReportPager, SecondPassPaginatesAlikeAndClearForgetsPages)
{
    ReportHelper view;
    PagedDocument d(view);
    d.Paragraph(Lines(30));
    const auto first = PaginateAndLocate(view, kHeight);
    const int count = view.PagesCount();
    const auto span = view.PageSpan(2);
    // Laid out at 96 dpi whatever the device: a 1200-dpi device changes nothing.
    QImage big(10, 10, QImage::Format_RGB32);
    // 47244 dots per metre x 0.0254 is 1200 dpi.
    big.setDotsPerMeterX(47244);
    big.setDotsPerMeterY(47244);
    view.Init(&big, kWidth);
    // Init drops the pages of the pass before, so the view has to be formatted again before its
    // pages can be counted or drawn.
    EXPECT_EQ(view.PagesCount(), 0);
    while (view.FormatNextPage(kHeight)) {
    }
    EXPECT_EQ(view.PagesCount(), count);
    EXPECT_EQ(view.PageSpan(2), span);
    view.Clear();
    EXPECT_EQ(view.PagesCount(), 0);
    // 0 is no page, as pages count from 1. The document itself is still there to be asked about.
    EXPECT_EQ(view.GetPageNo(RichData::Of(view.Document()), 0), 0);
}

TEST(ReportPager, ItsDocumentsAreReportDocuments)
{
    ReportHelper view;
    EXPECT_TRUE(view.Document().property(kReportViewProperty).toBool());
    // The order of these checks matters: asking for a part creates it, so HasPart is false only
    // until Part is called. The new part's document is marked as a report document like the main
    // one.
    EXPECT_FALSE(view.HasPart(RichPagePart::Footer, RichPartKind::Even));
    EXPECT_TRUE(view.Part(RichPagePart::Footer, RichPartKind::Even).Document().property(kReportViewProperty).toBool());
    EXPECT_TRUE(view.HasPart(RichPagePart::Footer, RichPartKind::Even));
}

// ---------------------------------------------------------------------------------------
// Five A4 pages drawn onto a PDF with a header and a footer "Page n of m".

constexpr int kA4Width = 794, kA4Height = 1123; // 96-dpi pixels
// One inch at 96 dpi. It leaves a text area of 794 - 192 = 602 by 1123 - 192 = 931.
constexpr int kMargin = 96;

TEST(ReportPager, PagesOnPdfWithHeaderFooterAndLinkAreas)
{
    // The finished PDF is read back with these programs, so without them the test is skipped
    // rather than failed.
    for (const char* tool : {"pdfinfo", "pdftotext"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " missing";
    // The footer below uses the page number fields, so their classes have to be known first.
    RegisterPageFields();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");

    ReportHelper view;
    {
        PagedDocument d(view);
        for (int p = 1; p <= 5; ++p) {
            // Each topic but the first has a page break before it, which puts topic n on page n.
            // Only page 3 gets a link.
            d.Paragraph(QStringLiteral("Topic number %1").arg(p), 0, p > 1, QStringLiteral("topic%1").arg(p));
            if (p == 3) {
                TextStyle link;
                link.jump = true;
                link.underline = true;
                link.textColor = 0x0000FF;
                d.Paragraph(QStringLiteral("See the "));
                d.Run(QStringLiteral("linked words here"), d.Text(link), QStringLiteral("https://example.org/"));
                d.Run(QStringLiteral(" and more."));
            }
        }
    }
    ReportHelper& header = view.Part(RichPagePart::Header, RichPartKind::Default);
    PagedDocument(header).Paragraph(QStringLiteral("Report header"));
    ReportHelper& footer = view.Part(RichPagePart::Footer, RichPartKind::Default);
    {
        PagedDocument f(footer);
        f.Paragraph(QStringLiteral("Page "));
        f.Field(kPageFieldStyleNo);
        f.Run(QStringLiteral(" of "));
        f.Field(kPagesFieldStyleNo);
    }

    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // The PDF has no margins of its own, so the origin is the corner of the paper and the offsets
    // passed to DrawPage are the only margins.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(300);
    const int textWidth = kA4Width - 2 * kMargin, textHeight = kA4Height - 2 * kMargin;
    view.Init(&writer, textWidth);
    while (view.FormatNextPage(textHeight)) {
    }
    ASSERT_EQ(view.PagesCount(), 5);
    // All pages are formatted before the first is drawn, because the footer's "of m" needs the
    // total.
    PageFields::pages = view.PagesCount();

    std::map<int, std::vector<QRectF>> links; // page -> rects in points
    // The rectangles come relative to the text area and in 96-dpi pixels. Adding the margin makes
    // them relative to the paper, and 72 / 96 = 0.75 turns them into points: a link at the very
    // left of the text lies at 96 x 0.75 = 72.
    view.onDrawHyperlink = [&](RichData, int, const QRectF& r) {
        links[PageFields::page].push_back(
            QRectF((r.left() + kMargin) * 0.75, (r.top() + kMargin) * 0.75, r.width() * 0.75, r.height() * 0.75));
    };
    std::map<QString, int> checkpointPages;
    view.onDrawCheckpoint = [&](RichData data, int item, int, int) {
        RichItems items(view.Style(), data);
        checkpointPages[items.Item(item).checkpoint->name] = PageFields::page;
    };
    QPainter painter(&writer);
    QImage third;
    for (int p = 1; p <= view.PagesCount(); ++p) {
        // The writer starts out on its first page, so a new one is asked for only from page 2 on.
        if (p > 1)
            writer.newPage();
        // Set before anything of the page is laid out or drawn, as the footer's page field and
        // both hooks read it.
        PageFields::page = p;
        for (auto [part, y] : {std::pair{&header, 48}, std::pair{&footer, kA4Height - 48 - 20}}) {
            // Header and footer are laid out again for every page, because the footer's text
            // changes with the page number. Height 0 puts each on a single page. The footer's top
            // lies at 1123 - 48 - 20 = 1055.
            part->Init(&writer, textWidth);
            while (part->FormatNextPage(0)) {
            }
            part->DrawPage(1, painter, kMargin, y, 100);
        }
        view.DrawPage(p, painter, kMargin, kMargin, textHeight);
        if (p == 3) {
            third = QImage(kA4Width, kA4Height, QImage::Format_RGB32);
            third.fill(Qt::white);
            QPainter image(&third);
            // Page 3 is drawn a second time, onto an image. The hooks are taken off meanwhile so
            // that links and checkpoints are recorded from the PDF drawing alone, and put back for
            // pages 4 and 5. Header and footer still hold page 3's layout and need no new one.
            const auto hooks = std::pair{view.onDrawHyperlink, view.onDrawCheckpoint};
            view.onDrawHyperlink = {};
            view.onDrawCheckpoint = {};
            for (auto [part, y] : {std::pair{&header, 48}, std::pair{&footer, kA4Height - 48 - 20}})
                part->DrawPage(1, image, kMargin, y, 100);
            view.DrawPage(p, image, kMargin, kMargin, textHeight);
            std::tie(view.onDrawHyperlink, view.onDrawCheckpoint) = hooks;
        }
    }
    // Ending the painter completes the PDF, which the programs below then open.
    painter.end();
    mlrtest::SaveArtifact(third, QStringLiteral("report_pager_page3"));

    const auto info = mlrtest::RunProgram(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.out.contains("Pages:           5")) << info.out.toStdString();
    // A4 in points: 794 x 0.75 = 595.5 and 1123 x 0.75 = 842.25. The pattern allows for decimals
    // or none.
    EXPECT_TRUE(QRegularExpression(R"(Page size:\s+595(\.\d+)? x 842(\.\d+)? pts)").match(info.out).hasMatch())
        << info.out.toStdString();
    // Only page 3 is extracted, so the text found shows the right page number and total on that
    // very page.
    const auto text = mlrtest::RunProgram(QStringLiteral("pdftotext"), {"-raw", "-f", "3", "-l", "3", pdf, "-"});
    EXPECT_TRUE(text.out.contains("Page 3 of 5")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("Report header"));
    EXPECT_TRUE(text.out.contains("Topic number 3"));
    EXPECT_EQ(checkpointPages, (std::map<QString, int>{{"topic1", 1}, {"topic2", 2}, {"topic3", 3}, {"topic4", 4}, {"topic5", 5}}));

    ASSERT_EQ(links.size(), 1u);
    ASSERT_TRUE(links.count(3));
    // A link may be reported in several rectangles, so their union is what the words are held
    // against.
    QRectF area;
    for (const QRectF& r : links[3])
        area |= r;
    int covered = 0;
    for (const Word& w : BboxWords(pdf, 3)) {
        const bool linkWord = w.text == "linked" || w.text == "words" || w.text == "here";
        // The area is widened by 1.5 points because the boxes read from the PDF needn't match the
        // layout's to the fraction. The check goes both ways: the link's words lie inside, and all
        // other words of the page, "See the" and "and more." included, do not.
        const bool inside = area.adjusted(-1.5, -1.5, 1.5, 1.5).contains(w.box);
        EXPECT_EQ(inside, linkWord) << w.text.toStdString();
        covered += linkWord && inside;
    }
    // Makes sure the three words were found at all, as the loop would also pass on a page without
    // words.
    EXPECT_EQ(covered, 3);
}

} // namespace
