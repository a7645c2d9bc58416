// Painting what Qt's layout leaves out: paragraph borders, their shading and tab leaders.
#include "libs/platform/richtext/RichPaint.h"

#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichTextFormats.h"
#include "tests/support/TestArtifacts.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <cmath>
#include <gtest/gtest.h>

using namespace mlr::richtext;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr quint32 kBorder = 0x0000FF;
constexpr quint32 kShade = 0xFFFF80;

struct PaintedDocument {
    RichStyle style;
    QTextDocument doc;

    PaintedDocument()
    {
        doc.setDocumentMargin(20);
        doc.setTextWidth(440);
    }

    // Appends a block of the paragraph style, its runs in text style 0.
    void Add(int paraNo, const QString& text)
    {
        QTextCursor c(&doc);
        c.movePosition(QTextCursor::End);
        if (m_written)
            c.insertBlock();
        m_written = true;
        c.setBlockFormat(BlockFormatOf(style, paraNo));
        c.setBlockCharFormat(CharFormatOf(style, m_textNo));
        c.insertText(text, CharFormatOf(style, m_textNo));
    }

    QTextBlock Block(int i) const { return doc.findBlockByNumber(i); }

    QImage Image() const
    {
        QImage image(480, static_cast<int>(std::ceil(doc.size().height())) + 20, QImage::Format_ARGB32);
        image.fill(kWhite);
        return image;
    }

    QImage QtOnly() const
    {
        QImage image = Image();
        QPainter p(&image);
        doc.documentLayout()->draw(&p, {});
        return image;
    }

    QImage Ours(const QRectF& clip = {}) const
    {
        QImage image = Image();
        QPainter p(&image);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        RichPaint(doc, style).Paint(p, context);
        return image;
    }

    int m_textNo = 0;
    bool m_written = false;
};

// A paragraph style with the given border and background, 24 pixels above and below so
// that the border fits between blocks.
int BorderedPara(RichStyle& style, BorderStyle borderStyle, std::vector<TabStop> tabs = {})
{
    ParaStyle p;
    p.leftIndent = 20;
    p.rightIndent = 30;
    p.spaceBefore = 24;
    p.spaceAfter = 24;
    p.backColor = kShade;
    p.border.style = borderStyle;
    p.border.width = 3;
    p.border.color = kBorder;
    p.border.offsetLeft = 6;
    p.border.offsetTop = 4;
    p.border.offsetRight = 10;
    p.border.offsetBottom = 8;
    p.border.bottom = false;
    p.tabs = std::move(tabs);
    return style.FindOrAddPara(p);
}

QRgb At(const QImage& image, qreal x, qreal y) { return image.pixel(int(std::floor(x)), int(std::floor(y))); }
bool IsBorder(QRgb c) { return (c & 0xFFFFFF) == kBorder; }
bool IsShade(QRgb c) { return (c & 0xFFFFFF) == kShade; }
bool IsDark(QRgb c) { return qGray(c) < 128; }

// Columns between x0 and x1 with a dark pixel in the rows [y0, y1].
std::vector<int> DarkColumns(const QImage& image, int x0, int x1, int y0, int y1)
{
    std::vector<int> columns;
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            if (IsDark(image.pixel(x, y))) {
                columns.push_back(x);
                break;
            }
    return columns;
}

} // namespace

// A bordered, shaded paragraph with a dotted right-aligned tab, as a table of contents line.
TEST(RichPaint, BorderShadingAndDotLeaderOfATocLine)
{
    PaintedDocument d;
    TextStyle big;
    big.sizeHalfPoints = 28;
    d.m_textNo = d.style.FindOrAddText(big);
    const int para = BorderedPara(d.style, BorderStyle::Single, {{300, TabAlignment::Right, QStringLiteral(".")}});
    d.Add(0, QStringLiteral("Before"));
    d.Add(para, QStringLiteral("Chapter one\t12"));
    d.Add(0, QStringLiteral("After"));

    const QImage ours = d.Ours();
    const QImage qtOnly = d.QtOnly();
    EXPECT_FALSE(mlrtest::SaveArtifact(ours, QStringLiteral("richpaint-toc-line")).isEmpty());

    const RichPaint paint(d.doc, d.style);
    const QTextBlock block = d.Block(1);
    const QRectF text = paint.TextRect(block);
    const QRectF box = paint.BorderBox(block);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(box, text.adjusted(-6, -4, 10, 8));

    // The border: 3 pixels just outside the box on the chosen sides, none at the bottom.
    const qreal midX = box.center().x(), midY = box.center().y();
    for (const qreal x : {box.left() + 2, midX, box.right() - 2})
        EXPECT_TRUE(IsBorder(At(ours, x, box.top() - 1.5))) << "top at " << x;
    EXPECT_TRUE(IsBorder(At(ours, box.left() - 1.5, midY)));
    EXPECT_TRUE(IsBorder(At(ours, box.right() + 1.5, midY)));
    EXPECT_TRUE(IsBorder(At(ours, box.left() - 1.5, box.top() - 1.5))) << "corner";
    for (const qreal x : {box.left() - 1.5, midX, box.right() + 1.5})
        EXPECT_EQ(At(ours, x, box.bottom() + 1.5), kWhite) << "bottom at " << x;
    EXPECT_EQ(At(ours, box.left() - 4.5, midY), kWhite) << "nothing beyond the border";
    EXPECT_EQ(At(ours, midX, box.top() - 4.5), kWhite);

    // The shading fills the box out to the border: every pixel is shade or text.
    int textPixels = 0;
    for (int y = int(std::ceil(box.top())); y < int(box.bottom()); ++y)
        for (int x = int(std::ceil(box.left())); x < int(box.right()); ++x) {
            const QRgb c = ours.pixel(x, y);
            ASSERT_FALSE(c == kWhite || IsBorder(c)) << x << "," << y;
            textPixels += IsShade(c) ? 0 : 1;
        }
    EXPECT_GT(textPixels, 0);
    EXPECT_TRUE(IsShade(At(ours, box.left() + 1, box.top() + 1)));
    EXPECT_TRUE(IsShade(At(ours, box.right() - 1, box.bottom() - 1)));

    // The leader: from the end of "Chapter one" to the start of "12".
    const std::vector<LeaderSpan> spans = paint.Leaders(block);
    ASSERT_EQ(spans.size(), 1u);
    const LeaderSpan& span = spans[0];
    const QTextLine line = block.layout()->lineAt(0);
    const qreal originX = text.left() - line.x();
    EXPECT_EQ(span.tabPosition, block.position() + 11);
    EXPECT_NEAR(span.left, originX + line.cursorToX(11), 0.01);
    EXPECT_NEAR(span.right, originX + line.cursorToX(12), 0.01);
    EXPECT_NEAR(originX + line.cursorToX(14), text.left() + 300, 1.0) << "right-aligned at the stop";
    EXPECT_EQ(span.leader, QStringLiteral("."));

    const int y0 = int(span.baseline) - 3, y1 = int(span.baseline);
    const std::vector<int> dots = DarkColumns(ours, int(span.left), int(span.right), y0, y1);
    ASSERT_GT(dots.size(), 10u) << "dots between the words";
    EXPECT_LT(dots.size(), size_t((span.right - span.left) * 0.6)) << "dots, not a line";
    EXPECT_GE(dots.front(), span.left);
    EXPECT_LE(dots.back(), span.right);
    EXPECT_LT(dots.front() - span.left, 8) << "they start right after the text";
    EXPECT_LT(span.right - dots.back(), 8) << "and run up to the number";
    EXPECT_TRUE(DarkColumns(qtOnly, int(span.left) + 1, int(span.right) - 1, y0, y1).empty());
    // Over the words the leader adds nothing: there the picture is Qt's own.
    for (int y = int(text.top()); y < int(text.bottom()); ++y) {
        for (int x = int(text.left()); x < int(span.left); ++x)
            ASSERT_EQ(ours.pixel(x, y), qtOnly.pixel(x, y)) << x << "," << y;
        for (int x = int(std::ceil(span.right)); x < int(text.right()); ++x)
            ASSERT_EQ(ours.pixel(x, y), qtOnly.pixel(x, y)) << x << "," << y;
    }
}

// A caller drawing for another device scales the painter; everything scales with it.
TEST(RichPaint, DrawsInTheDocumentsCoordinatesThroughThePaintersTransform)
{
    PaintedDocument d;
    const int para = BorderedPara(d.style, BorderStyle::Single, {{300, TabAlignment::Right, QStringLiteral(".")}});
    d.Add(para, QStringLiteral("Chapter one\t12"));
    const RichPaint paint(d.doc, d.style);
    const QImage small = d.Ours();
    QImage big(small.width() * 2, small.height() * 2, QImage::Format_ARGB32);
    big.fill(kWhite);
    {
        QPainter p(&big);
        p.scale(2, 2);
        paint.Paint(p);
    }
    EXPECT_FALSE(mlrtest::SaveArtifact(big, QStringLiteral("richpaint-scaled")).isEmpty());
    const QRectF box = paint.BorderBox(d.Block(0));
    EXPECT_TRUE(IsBorder(At(big, 2 * box.center().x(), 2 * box.top() - 3)));
    EXPECT_TRUE(IsBorder(At(big, 2 * box.left() - 3, 2 * box.center().y())));
    EXPECT_TRUE(IsShade(At(big, 2 * box.left() + 3, 2 * box.top() + 3)));
    EXPECT_EQ(At(big, 2 * box.left() - 9, 2 * box.center().y()), kWhite);
    const LeaderSpan span = paint.Leaders(d.Block(0)).at(0);
    const std::vector<int> dots = DarkColumns(big, int(2 * span.left), int(2 * span.right),
                                              int(2 * span.baseline) - 6, int(2 * span.baseline));
    ASSERT_GT(dots.size(), 20u);
    EXPECT_LT(dots.front() - 2 * span.left, 16);
    EXPECT_LT(2 * span.right - dots.back(), 16);
}

// The text rect is where Qt itself shades a block with a background.
TEST(RichPaint, TextRectIsWhereQtShades)
{
    PaintedDocument d;
    ParaStyle p;
    p.leftIndent = 40;
    p.rightIndent = 25;
    p.firstIndent = -10;
    p.spaceBefore = 7;
    p.backColor = kShade;
    const int para = d.style.FindOrAddPara(p);
    d.Add(0, QStringLiteral("Plain"));
    d.Add(para, QStringLiteral("Shaded by Qt alone, long enough to wrap onto a second line of the "
                               "document, and on again."));
    const QImage image = d.QtOnly();
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (IsShade(image.pixel(x, y))) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    const QRectF text = RichPaint(d.doc, d.style).TextRect(d.Block(1));
    EXPECT_GT(d.Block(1).layout()->lineCount(), 1);
    EXPECT_NEAR(text.left(), left, 1.0);
    EXPECT_NEAR(text.right(), right + 1, 1.0);
    EXPECT_NEAR(text.top(), top, 1.0);
    EXPECT_NEAR(text.bottom(), bottom + 1, 1.0);
    EXPECT_NEAR(text.left(), 20 + 40 - 10, 1.0) << "document margin, indent, hanging first line";
}

// The same for a block in a table cell, which Qt places relative to its table.
TEST(RichPaint, TextRectOfABlockInATableCell)
{
    PaintedDocument d;
    ParaStyle p;
    p.leftIndent = 15;
    p.backColor = kShade;
    const int para = d.style.FindOrAddPara(p);
    d.Add(0, QStringLiteral("Above the table"));
    QTextCursor c(&d.doc);
    c.movePosition(QTextCursor::End);
    QTextTableFormat table;
    table.setLeftMargin(50);
    table.setCellPadding(7);
    table.setBorder(0);
    c.insertTable(1, 2, table);
    c.movePosition(QTextCursor::NextCell);
    c.setBlockFormat(BlockFormatOf(d.style, para));
    c.insertText(QStringLiteral("In the second cell"), CharFormatOf(d.style, 0));
    const QTextBlock block = c.block();
    const QImage image = d.QtOnly();
    QRect shaded;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (IsShade(image.pixel(x, y)))
                shaded |= QRect(x, y, 1, 1);
    ASSERT_FALSE(shaded.isEmpty());
    const QRectF text = RichPaint(d.doc, d.style).TextRect(block);
    EXPECT_GT(text.left(), 20 + 50 + 15) << "inside the second cell";
    EXPECT_NEAR(text.left(), shaded.left(), 1.0);
    EXPECT_NEAR(text.right(), shaded.right() + 1, 1.0);
    EXPECT_NEAR(text.top(), shaded.top(), 1.0);
    EXPECT_NEAR(text.bottom(), shaded.bottom() + 1, 1.0);
}

// Blocks without a border or a leader get nothing beyond Qt's own drawing, shading and
// tabs without leaders included.
TEST(RichPaint, PlainBlocksArePaintedAsQtPaintsThem)
{
    PaintedDocument d;
    ParaStyle shaded;
    shaded.backColor = kShade;
    shaded.tabs = {{120, TabAlignment::Left, {}}, {300, TabAlignment::Right, {}}};
    const int para = d.style.FindOrAddPara(shaded);
    d.Add(0, QStringLiteral("Plain text\twith a tab"));
    d.Add(para, QStringLiteral("Shaded\tleft\tright"));
    d.Add(0, QString());
    const QImage ours = d.Ours();
    EXPECT_FALSE(mlrtest::SaveArtifact(ours, QStringLiteral("richpaint-plain")).isEmpty());
    EXPECT_EQ(ours, d.QtOnly());
    EXPECT_EQ(RichPaint(d.doc, d.style).BorderBox(d.Block(1)), RichPaint(d.doc, d.style).TextRect(d.Block(1)));
    EXPECT_TRUE(RichPaint(d.doc, d.style).Leaders(d.Block(1)).empty());
}

// A tab's leader is the one of the stop Qt's layout moved it to: Qt measures stops from
// the start of each line, so indents (a first-line indent too) move the stops with them.
TEST(RichPaint, LeaderIsThatOfTheStopTheTabReaches)
{
    PaintedDocument d;
    ParaStyle p;
    p.leftIndent = 60;
    p.tabs = {{40, TabAlignment::Left, QStringLiteral("-")}, {300, TabAlignment::Left, QStringLiteral("_")}};
    d.Add(d.style.FindOrAddPara(p), QStringLiteral("Ab\tx\ty"));
    p.firstIndent = 25;
    d.Add(d.style.FindOrAddPara(p), QStringLiteral("Ab\tx\ty"));
    const RichPaint paint(d.doc, d.style);
    const QImage ours = d.Ours();
    EXPECT_FALSE(mlrtest::SaveArtifact(ours, QStringLiteral("richpaint-leaders")).isEmpty());
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        const QTextBlock block = d.Block(b);
        const std::vector<LeaderSpan> spans = paint.Leaders(block);
        const QTextLine line = block.layout()->lineAt(0);
        const qreal originX = paint.TextRect(block).left() - line.x();
        EXPECT_NEAR(line.cursorToX(3), line.x() + 40, 0.5) << "Qt's own placing of the first tab";
        EXPECT_NEAR(line.cursorToX(5), line.x() + 300, 0.5);
        ASSERT_EQ(spans.size(), 2u);
        EXPECT_EQ(spans[0].leader, QStringLiteral("-"));
        EXPECT_EQ(spans[1].leader, QStringLiteral("_"));
        EXPECT_NEAR(spans[0].left, originX + line.cursorToX(2), 0.01);
        EXPECT_NEAR(spans[0].right, originX + line.cursorToX(3), 0.01);
        EXPECT_NEAR(spans[1].right, originX + line.cursorToX(5), 0.01);

        // The underline leader is one unbroken line over the whole tab.
        const LeaderSpan& under = spans[1];
        const int x0 = int(std::ceil(under.left)), x1 = int(under.right) - 1;
        EXPECT_EQ(DarkColumns(ours, x0, x1, int(under.baseline), int(under.baseline) + 4).size(), size_t(x1 - x0 + 1));
        // The dashes sit between "Ab" and "x" only.
        const LeaderSpan& dashes = spans[0];
        const std::vector<int> dashColumns =
            DarkColumns(ours, int(dashes.left), int(dashes.right), int(dashes.baseline) - 6, int(dashes.baseline) - 1);
        ASSERT_FALSE(dashColumns.empty());
        EXPECT_GE(dashColumns.front(), dashes.left);
        EXPECT_LE(dashColumns.back(), dashes.right);
    }
}

// Double, dotted and dashed borders as their patterns say; the clip rect leaves out
// blocks it doesn't reach.
TEST(RichPaint, BorderStylesAndClip)
{
    PaintedDocument d;
    const int dbl = BorderedPara(d.style, BorderStyle::Double);
    const int dotted = BorderedPara(d.style, BorderStyle::Dotted);
    const int dashed = BorderedPara(d.style, BorderStyle::Dashed);
    d.Add(dbl, QStringLiteral("Double"));
    d.Add(dotted, QStringLiteral("Dotted"));
    d.Add(dashed, QStringLiteral("Dashed"));
    const QImage ours = d.Ours();
    EXPECT_FALSE(mlrtest::SaveArtifact(ours, QStringLiteral("richpaint-border-styles")).isEmpty());
    const RichPaint paint(d.doc, d.style);

    const QRectF dblBox = paint.BorderBox(d.Block(0));
    const qreal midY = dblBox.center().y();
    EXPECT_TRUE(IsBorder(At(ours, dblBox.left() - 1.5, midY))) << "inner line";
    EXPECT_EQ(At(ours, dblBox.left() - 4.5, midY), kWhite) << "gap";
    EXPECT_TRUE(IsBorder(At(ours, dblBox.left() - 7.5, midY))) << "outer line";
    EXPECT_TRUE(IsBorder(At(ours, dblBox.center().x(), dblBox.top() - 7.5)));

    // Along the top side, the share of border pixels: dotted 1 in 2, dashed 3 in 5.
    auto share = [&](int blockNo) {
        const QRectF box = paint.BorderBox(d.Block(blockNo));
        int on = 0, all = 0;
        for (int x = int(box.left()); x < int(box.right()); ++x, ++all)
            on += IsBorder(At(ours, x + 0.5, box.top() - 1.5)) ? 1 : 0;
        return double(on) / all;
    };
    EXPECT_NEAR(share(1), 0.5, 0.1);
    EXPECT_NEAR(share(2), 0.6, 0.1);

    // A clip rect over the last block only: the first two get no border.
    const QRectF last = paint.BorderBox(d.Block(2));
    const QImage clipped = d.Ours(QRectF(0, last.top() - 4, 480, last.height() + 8));
    EXPECT_EQ(At(clipped, dblBox.left() - 1.5, midY), kWhite);
    // The last block's side is dashed: some of it is drawn wherever its dashes fall.
    bool drawn = false;
    for (int y = int(last.top()); y < int(last.bottom()) && !drawn; ++y)
        drawn = IsBorder(At(clipped, last.left() - 1.5, y + 0.5));
    EXPECT_TRUE(drawn);
}

namespace {

// A list of the type with `count` paragraphs "item <n>", counting from `start` (the level's
// start, or the first paragraph's own "start from" when byMark).
void AddList(PaintedDocument& d, ListType aType, int aStart, int aCount, bool byMark)
{
    ListLevel level;
    level.type = aType;
    level.format = QStringLiteral("%d.");
    level.leftIndent = 60;
    level.start = byMark ? 1 : aStart;
    ListStyle list;
    list.levels = {level};
    list.numbered = true;
    const int no = d.style.AppendList(list);
    for (int i = 0; i < aCount; ++i) {
        d.Add(0, QStringLiteral("item %1").arg(i));
        QTextCursor c(d.Block(d.doc.blockCount() - 1));
        SetListMark(d.style, c, {no, 0, byMark && i == 0 ? aStart : -1});
    }
}

// The dark columns left of a block's text, in its first line's rows.
std::vector<int> MarkerColumns(const QImage& image, const PaintedDocument& d, int aBlock)
{
    const QRectF text = RichPaint(d.doc, d.style).TextRect(d.Block(aBlock));
    return DarkColumns(image, 0, int(text.left()) - 1, int(text.top()) + 1, int(text.bottom()) - 1);
}

} // namespace

// Every list marker is the painting's (no Qt list draws one): numbers from any start, in the
// list's numbering, and bullets; left of the text, at the level's marker indent.
TEST(RichPaint, ListsShowTheirStartNumber)
{
    PaintedDocument fromFour;
    AddList(fromFour, ListType::Decimal, 4, 3, false);
    const QImage ours = fromFour.Ours();
    mlrtest::SaveArtifact(ours, QStringLiteral("richpaint-list-from-4"));
    EXPECT_TRUE(MarkerColumns(fromFour.QtOnly(), fromFour, 0).empty()) << "Qt itself draws no marker";
    const std::vector<int> four = MarkerColumns(ours, fromFour, 0);
    ASSERT_FALSE(four.empty());
    EXPECT_GE(four.front(), 0);

    const struct {
        ListType type;
        int start;
        bool byMark;
        QStringList markers;
    } cases[] = {
        {ListType::Decimal, 1, false, {"1.", "2.", "3."}},
        {ListType::Decimal, 4, false, {"4.", "5.", "6."}},
        {ListType::Decimal, 7, true, {"7.", "8.", "9."}},
        {ListType::Decimal, 0, true, {"0.", "1.", "2."}},
        {ListType::LowerRoman, 3, false, {"iii.", "iv.", "v."}},
        {ListType::UpperRoman, 48, false, {"XLVIII.", "XLIX.", "L."}},
        {ListType::LowerAlpha, 25, false, {"y.", "z.", "aa."}},
        {ListType::UpperAlpha, 2, true, {"B.", "C.", "D."}},
        {ListType::Bullet, 3, false, {"\u2022", "\u2022", "\u2022"}},
    };
    for (const auto& c : cases) {
        PaintedDocument d;
        AddList(d, c.type, c.start, 3, c.byMark);
        QStringList markers;
        for (int i = 0; i < 3; ++i)
            markers << ListMarkerText(d.style, d.Block(i));
        EXPECT_EQ(markers, c.markers) << int(c.type) << ' ' << c.start;
        EXPECT_FALSE(MarkerColumns(d.Ours(), d, 2).empty()) << int(c.type) << ' ' << c.start;
    }
}
