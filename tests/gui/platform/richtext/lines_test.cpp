// Horizontal lines: an object of their own paragraph, as wide as the text, in every format.
#include "RichFixture.h"
#include "libs/platform/richtext/RichHtml.h"
#include "libs/platform/richtext/RichHtmlReader.h"
#include "libs/platform/richtext/RichRtfReader.h"
#include "libs/platform/richtext/RichRtfWriter.h"
#include "libs/platform/richtext/RichStream.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace mlr::richtext;
using namespace mlr::richtext::test;

namespace {

// The defaults equal a default RichLine, which the round trip relies on when it compares the last
// line with RichLine{}.
RichItem Line(RichColor color = 0x000000, int width = 1)
{
    RichItem line;
    line.kind = RichItemKind::Line;
    line.styleNo = kLineStyleNo;
    line.newParagraph = true;
    line.line = {color, width};
    return line;
}

// "above" | a red line 3 wide | "below" | a default line.
struct LineDocument {
    RichStyle style;
    QTextDocument doc;
    LineDocument()
    {
        // Installed before anything is inserted, so the layout can already size the line objects
        // when they arrive.
        InstallObjectHandler(doc);
        QTextCursor c(&doc);
        // The last argument opens a new paragraph. The first item passes false and fills the block
        // an empty document already has, so the four items end up in blocks 0 to 3 and the red
        // line is block 1.
        InsertItem(style, c, TextRun(QStringLiteral("above"), 0, true), false);
        InsertItem(style, c, Line(0xFF0000, 3), true);
        InsertItem(style, c, TextRun(QStringLiteral("below"), 0, true), true);
        InsertItem(style, c, Line(), true);
    }
    std::vector<RichItem> Items()
    {
        std::vector<RichItem> out;
        RichItems items(style, RichData::Of(doc));
        for (int i = 0; i < items.Count(); ++i)
            out.push_back(items.Item(i));
        return out;
    }
};

} // namespace

TEST(RichLines, AreItemsOfTheirOwnParagraphAndRoundTrip)
{
    LineDocument d;
    const std::vector<RichItem> items = d.Items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].kind, RichItemKind::Line);
    EXPECT_EQ(items[1].styleNo, kLineStyleNo);
    EXPECT_EQ(items[1].line, (RichLine{0xFF0000, 3}));
    EXPECT_TRUE(items[1].newParagraph);

    const QByteArray bytes = SaveStream(d.doc, d.style);
    RichStyle style;
    QTextDocument doc;
    LoadStream(bytes, doc, style);
    // Saving the loaded document must give the same bytes, which also covers what the item
    // comparisons below don't look at.
    EXPECT_EQ(SaveStream(doc, style), bytes);
    EXPECT_EQ(RichItems(style, RichData::Of(doc)).Item(1), items[1]);
    EXPECT_EQ(RichItems(style, RichData::Of(doc)).Item(3).line, RichLine{});
}

TEST(RichLines, SpanTheTextWidthAndDrawInTheirColour)
{
    LineDocument d;
    // Margin and width are set before the block's layout is read, as the line's length depends on
    // both.
    d.doc.setDocumentMargin(4);
    d.doc.setTextWidth(300);
    const QTextBlock block = d.doc.findBlockByNumber(1);
    const QTextLine line = block.layout()->lineAt(0);
    // 300 less a margin of 4 on each side and 1 more is 291, and the tolerance allows 290 to 292.
    EXPECT_NEAR(line.naturalTextWidth(), 300 - 2 * 4 - 1, 1);
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter has its own scope so that it has finished with the image before pixels are
        // read.
        QPainter painter(&image);
        d.doc.drawContents(&painter);
    }
    const QRectF box = d.doc.documentLayout()->blockBoundingRect(block);
    // One row of pixels through the middle of the line's paragraph is counted. About 291 of its
    // 300 pixels should be red; 250 leaves room for the margins and the line's ends.
    const int y = qRound(box.center().y());
    int red = 0;
    for (int x = 0; x < 300; ++x)
        red += image.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_GT(red, 250);
}

TEST(RichLines, WrittenAsHtmlRulesAndRtfBorders)
{
    LineDocument d;
    HtmlWriter html(d.doc, d.style, {}, {});
    const QString page = html.Html();
    // The red line needs a style for its width and colour, while the default line is written as a
    // bare rule.
    EXPECT_TRUE(page.contains(QLatin1String("<hr style=\"border: none; border-top: 3px solid #FF0000\">"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QLatin1String("<hr>")));
    HtmlWriter xhtml(d.doc, d.style, {}, {.xhtml = true});
    EXPECT_TRUE(xhtml.Html().contains(QLatin1String("<hr />")));

    // Read back, the HTML rules are lines again.
    RichStyle style;
    QTextDocument doc;
    QTextCursor c(&doc);
    // The reader gets the plain HTML page, not the XHTML one, and its result is asserted because
    // the count below means nothing if reading failed.
    ASSERT_TRUE(HtmlReader({}, {}).Insert(page.toUtf8(), c, style));
    int lines = 0;
    RichItems read(style, RichData::Of(doc));
    for (int i = 0; i < read.Count(); ++i)
        lines += read.Item(i).kind == RichItemKind::Line;
    EXPECT_EQ(lines, 2);

    const QByteArray rtf = RtfWriter(d.doc, d.style, {}).Write();
    EXPECT_TRUE(rtf.contains("\\brdrb\\brdrs\\brdrw45\\brdrcf")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\brdrb\\brdrs\\brdrw15"));
}
