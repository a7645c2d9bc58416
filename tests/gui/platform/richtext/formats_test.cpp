// Qt formats derived from the style tables, and style changes applied to a document.
#include "libs/platform/richtext/RichTextFormats.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace mlr::richtext;

namespace {

// A document of runs written with the given text style numbers, one block per list.
struct StyledDocument {
    // Style numbers are indexes into these tables, so a number is meaningful only together with
    // this object.
    RichStyle style;
    QTextDocument doc;

    // A new QTextDocument already holds one empty block. The first list goes into it, and
    // insertBlock is called only from the second list on; otherwise the text would start with an
    // empty paragraph and all positions would shift by one.
    void Write(const std::vector<std::vector<std::pair<QString, int>>>& blocks, int paraNo = 0)
    {
        QTextCursor c(&doc);
        bool first = true;
        for (const auto& runs : blocks) {
            if (!first)
                c.insertBlock();
            c.setBlockFormat(BlockFormatOf(style, paraNo));
            first = false;
            for (const auto& [text, no] : runs)
                c.insertText(text, CharFormatOf(style, no));
        }
    }

    // The text style number of the character at a position.
    int TextNoAt(int pos) const
    {
        // QTextCursor takes a non-const document, hence the cast; the cursor is only used for
        // reading.
        QTextCursor c(const_cast<QTextDocument*>(&doc));
        // charFormat() describes the character before the cursor, so the cursor has to stand one
        // past the character asked for.
        c.setPosition(pos + 1);
        return TextStyleNoOf(style, c.charFormat());
    }

    QTextCursor Select(int from, int to)
    {
        // The character at "to" is not included. Equal positions give a caret without a selection.
        QTextCursor c(&doc);
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        return c;
    }

    std::vector<int> ParaNos() const
    {
        std::vector<int> nos;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            nos.push_back(ParaStyleNoOf(style, b.blockFormat()));
        return nos;
    }
};

} // namespace

TEST(RichTextFormats, CharFormatIsDerivedFromTheEntry)
{
    RichStyle style;
    TextStyle s;
    s.fontFamily = QStringLiteral("Courier New");
    // Sizes are counted in half points, so 25 must come out as 12.5 and not be rounded to a whole
    // point.
    s.sizeHalfPoints = 25;
    s.bold = s.underline = s.strike = s.jump = true;
    s.textColor = 0x102030;
    s.backColor = 0xFFFF00;
    s.vshift = VShift::Superscript;
    const int no = style.FindOrAddText(s);

    const QTextCharFormat f = CharFormatOf(style, no);
    EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{"Courier New"});
    EXPECT_DOUBLE_EQ(f.fontPointSize(), 12.5);
    EXPECT_EQ(f.fontWeight(), QFont::Bold);
    EXPECT_FALSE(f.fontItalic());
    EXPECT_TRUE(f.fontUnderline());
    EXPECT_TRUE(f.fontStrikeOut());
    EXPECT_TRUE(f.isAnchor());
    EXPECT_EQ(f.foreground().color(), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(f.background().color(), QColor(0xFF, 0xFF, 0x00));
    EXPECT_EQ(f.verticalAlignment(), QTextCharFormat::AlignSuperScript);
    // The way back works through the number stored in the format as kTextStyleNoProperty.
    EXPECT_EQ(TextStyleNoOf(style, f), no);
    // The property itself is tested because background() returns a default brush when none is set,
    // which would hide the difference between no background and a set one.
    EXPECT_FALSE(CharFormatOf(style, 0).hasProperty(QTextFormat::BackgroundBrush));
}

TEST(RichTextFormats, BlockFormatIsDerivedFromTheEntry)
{
    RichStyle style;
    ParaStyle p;
    p.alignment = ParaAlignment::Center;
    p.leftIndent = 48;
    p.rightIndent = 12;
    // A negative value makes a hanging indent: with a left indent of 48 the first line starts at
    // 24.
    p.firstIndent = -24;
    p.spaceBefore = 16;
    p.spaceAfter = 4;
    p.lineSpacingPercent = 150;
    p.backColor = 0xEEEEEE;
    p.tabs = {{100, TabAlignment::Right, {}}, {200, TabAlignment::Decimal, {}}};
    p.keepLinesTogether = true;
    p.outlineLevel = 2;
    const int no = style.FindOrAddPara(p);

    const QTextBlockFormat f = BlockFormatOf(style, no);
    EXPECT_EQ(f.alignment(), Qt::AlignHCenter);
    EXPECT_EQ(f.leftMargin(), 48);
    EXPECT_EQ(f.rightMargin(), 12);
    EXPECT_EQ(f.textIndent(), -24);
    EXPECT_EQ(f.topMargin(), 16);
    EXPECT_EQ(f.bottomMargin(), 4);
    // With the proportional type the height is a percentage, so 150 means one and a half lines.
    EXPECT_EQ(f.lineHeight(), 150);
    EXPECT_EQ(f.lineHeightType(), QTextBlockFormat::ProportionalHeight);
    EXPECT_EQ(f.background().color(), QColor(0xEE, 0xEE, 0xEE));
    // This must stop the test on failure, since the next lines index into the list.
    ASSERT_EQ(f.tabPositions().size(), 2);
    EXPECT_EQ(f.tabPositions()[0].type, QTextOption::RightTab);
    EXPECT_EQ(f.tabPositions()[1].type, QTextOption::DelimiterTab);
    EXPECT_EQ(f.tabPositions()[1].position, 200);
    EXPECT_TRUE(f.nonBreakableLines());
    EXPECT_EQ(f.headingLevel(), 2);
    EXPECT_EQ(ParaStyleNoOf(style, f), no);
}

TEST(RichTextFormats, NumbersReadBackFromADocumentAndUnknownOnesReadZero)
{
    StyledDocument d;
    TextStyle italic;
    italic.italic = true;
    const int it = d.style.FindOrAddText(italic);
    ParaStyle indented;
    indented.leftIndent = 48;
    const int para = d.style.FindOrAddPara(indented);
    // "plain " takes positions 0 to 5 and "slanted" 6 to 12. The block separator takes 13, so
    // "more" starts at 14.
    d.Write({{{"plain ", 0}, {"slanted", it}}, {{"more", it}}}, para);

    EXPECT_EQ(d.TextNoAt(0), 0);
    EXPECT_EQ(d.TextNoAt(6), it);
    EXPECT_EQ(d.TextNoAt(14), it);
    EXPECT_EQ(d.ParaNos(), (std::vector<int>{para, para}));

    QTextCharFormat foreign;
    // The table has no entry 99. Such a number, like a format with no number at all, must read as
    // 0 rather than lead to an access outside the table.
    foreign.setProperty(kTextStyleNoProperty, 99);
    EXPECT_EQ(TextStyleNoOf(d.style, foreign), 0);
    EXPECT_EQ(TextStyleNoOf(d.style, QTextCharFormat{}), 0);
    EXPECT_EQ(ParaStyleNoOf(d.style, QTextBlockFormat{}), 0);
}

TEST(RichTextFormats, ConversionOverASelectionOfMixedRuns)
{
    StyledDocument d;
    TextStyle bold;
    bold.bold = true;
    const int b = d.style.FindOrAddText(bold);
    // "aaaa" plain, "bbbb" bold, "cccc" plain | "dddd" bold
    d.Write({{{"aaaa", 0}, {"bbbb", b}, {"cccc", 0}}, {{"dddd", b}}});
    // Derived from entry 0, so the character at position 8 keeps style number 0 and differs from
    // its neighbours only by the link.
    QTextCharFormat linked = CharFormatOf(d.style, 0);
    linked.setAnchorHref(QStringLiteral("topiclink,abc,"));
    d.Select(8, 9).setCharFormat(linked);

    int calls = 0;
    const TextConversion red = [&](TextStyle& s, int value) {
        ++calls;
        // The colour is set only when 999 arrives, so the red checked below also proves that the
        // value is handed through.
        if (value == 999)
            s.textColor = 0xFF0000;
    };
    // The selection covers characters 2 to 14, with the block separator at 12. It meets plain and
    // bold text twice each, yet only two numbers are distinct, hence two calls.
    QTextCursor sel = d.Select(2, 15); // from inside "aaaa" to inside "dddd"
    ApplyStyleConversion(d.style, sel, red, 999);

    EXPECT_EQ(calls, 2) << "each distinct old number is converted once";
    const int redPlain = d.TextNoAt(2);
    const int redBold = d.TextNoAt(4);
    // Plain and bold text must not fall together into one red entry; each keeps its other
    // attributes.
    EXPECT_NE(redPlain, redBold);
    EXPECT_EQ(d.style.Text(redPlain).textColor, RichColor(0xFF0000));
    EXPECT_TRUE(d.style.Text(redBold).bold);
    EXPECT_EQ(d.style.Text(redBold).textColor, RichColor(0xFF0000));
    // The pairs 1 and 2, and 14 and 15, stand on either side of the selection's ends, where a run
    // has to be split. Position 12 is left out because it is the separator, not a character of a
    // run.
    const struct {
        int pos;
        int no;
    } cases[] = {{0, 0}, {1, 0}, {2, redPlain}, {7, redBold}, {8, redPlain}, {11, redPlain},
                 {13, redBold}, {14, redBold}, {15, b}, {16, b}};
    for (const auto& c : cases)
        EXPECT_EQ(d.TextNoAt(c.pos), c.no) << "position " << c.pos;
    QTextCursor at(&d.doc);
    // Position 9 reads the linked character at 8. Its target must outlast the new format while the
    // colour changes.
    at.setPosition(9);
    EXPECT_EQ(at.charFormat().anchorHref(), QStringLiteral("topiclink,abc,"));
    EXPECT_EQ(at.charFormat().foreground().color(), QColor(Qt::red));
}

TEST(RichTextFormats, ParagraphConversionTouchesEveryBlockOfTheSelection)
{
    StyledDocument d;
    d.Write({{{"one", 0}}, {{"two", 0}}, {{"three", 0}}});
    // "two" takes positions 4 to 6, so just its middle letter is selected. A paragraph style still
    // applies to the whole block, and the neighbours keep number 0.
    QTextCursor sel = d.Select(5, 6); // inside "two" only
    ApplyParaStyleConversion(
        d.style, sel, [](ParaStyle& s, int value) { s.backColor = quint32(value); }, 0xABCDEF);
    const std::vector<int> nos = d.ParaNos();
    EXPECT_EQ(nos[0], 0);
    EXPECT_EQ(nos[2], 0);
    EXPECT_EQ(d.style.Para(nos[1]).backColor, RichColor(0xABCDEF));
    EXPECT_EQ(d.doc.findBlockByNumber(1).blockFormat().background().color(), QColor(0xAB, 0xCD, 0xEF));

    // Without a selection the paragraph holding the caret is converted.
    QTextCursor caret = d.Select(0, 0);
    ApplyParaStyleConversion(
        d.style, caret, [](ParaStyle& s, int) { s.leftIndent = 48; }, 0);
    EXPECT_EQ(d.style.Para(d.ParaNos()[0]).leftIndent, 48);
}

TEST(RichTextFormats, CaretConversionChangesTheTypingFormat)
{
    StyledDocument d;
    d.Write({{{"abc", 0}}});
    QTextCursor caret = d.Select(3, 3);
    // No text is selected, so no existing character changes; the new format waits in the cursor.
    // The insertion must therefore go through this same cursor.
    ApplyStyleConversion(d.style, caret, [](TextStyle& s, int) { s.italic = true; }, 0);
    caret.insertText(QStringLiteral("d"));
    EXPECT_TRUE(d.style.Text(d.TextNoAt(3)).italic);
    // The "c" before the caret keeps its number, which shows that only newly typed text is
    // affected.
    EXPECT_EQ(d.TextNoAt(2), 0);
}
