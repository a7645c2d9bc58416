// What the EPUB generator makes of the pieces the cut gives it: anchors with ids,
// no-break spaces as characters, paragraphs that hold blocks as divisions.
#include "libs/generation/html/TMlrGeneratorEPub.h"

#include <gtest/gtest.h>

namespace {

// Hands the EPUB generator small pieces of HTML, captions and manifest lines and compares the
// exact text it returns, with no project or build. The probe makes the cut's steps callable:
// pieces added under one name are joined, and they are rewritten only between DoBeforeParseHtml
// and DoAfterParseHtml. The other tests call static functions with tables of input and expected
// output.
class EPubProbe : public TMlrGeneratorEPub {
public:
    using TMlrGeneratorEPub::AddHtmlPiece;
    using TMlrGeneratorEPub::DoAfterParseHtml;
    using TMlrGeneratorEPub::DoBeforeParseHtml;
};

TEST(EPubPieces, AnchorsGetIdsAndNoBreakSpacesBecomeCharactersDuringTheCut)
{
    EPubProbe probe;
    probe.AddHtmlPiece(QStringLiteral("before"), QStringLiteral("<p>a&nbsp;b</p>"));
    probe.DoBeforeParseHtml();
    // The pieces cover a reference in capitals, one without its semicolon, an anchor that already
    // has an id and so just loses its name, and a "name=" inside a title, which must stay. Other
    // references, &#160; among them, are left alone.
    for (const char* piece : {"<p>a&nbsp;b&NBSP;c&nbspd &amp; &lt; &copy; &#160;</p>", "<a name=\"one\">", "<A NAME=\"two\" class=\"x\">",
                              "<a id=\"three\" name=\"three\">", "<span title=\" name=\">"})
        probe.AddHtmlPiece(QStringLiteral("t"), QString::fromUtf8(piece));
    probe.DoAfterParseHtml();
    probe.AddHtmlPiece(QStringLiteral("after"), QStringLiteral("<p>a&nbsp;b</p>"));
    const QString nbsp(QChar(0x00A0));
    // One arg call fills all three %1 places with the no-break space.
    EXPECT_EQ(probe.GetHtmlPieceFromTopicPart(QStringLiteral("t")),
              QStringLiteral("<p>a%1b%1c%1d &amp; &lt; &copy; &#160;</p><a id=\"one\"><A id=\"two\" class=\"x\"><a id=\"three\">"
                             "<span title=\" name=\">")
                  .arg(nbsp));
    // Outside the cut references stay as written.
    EXPECT_EQ(probe.GetHtmlPieceFromTopicPart(QStringLiteral("before")), QStringLiteral("<p>a&nbsp;b</p>"));
    EXPECT_EQ(probe.GetHtmlPieceFromTopicPart(QStringLiteral("after")), QStringLiteral("<p>a&nbsp;b</p>"));
}

TEST(EPubPieces, ParagraphsHoldingBlocksBecomeDivisions)
{
    // Attributes move to the division unchanged, and a paragraph in capitals comes out as a
    // lower-case div. The closing tag has to change with its opening one, even after a line break.
    const struct {
        const char* html;
        const char* expected;
    } cases[] = {
        {"<p class=\"a\">text <b>bold</b></p>", "<p class=\"a\">text <b>bold</b></p>"},
        {"<p class=\"a\"><div>x</div>\n</p><p>y</p>", "<div class=\"a\"><div>x</div>\n</div><p>y</p>"},
        {"<p><form action=\"s\"><input/></form></p>", "<div><form action=\"s\"><input/></form></div>"},
        // A paragraph inside one: both outer levels become divisions, the inner stays.
        {"<P><div><p>in</p></div></P>", "<div><div><p>in</p></div></div>"},
        {"<pre>x</pre><p><span>y</span></p>", "<pre>x</pre><p><span>y</span></p>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMlrGeneratorEPub::ParagraphsHoldingBlocksAsDivs(QString::fromUtf8(c.html)).toStdString(), c.expected) << c.html;
}

TEST(EPubPieces, SafeFileNames)
{
    // Letters of plain ASCII, digits, hyphens, underscores and inner dots stay, other characters
    // become one underscore each, dots at the ends go and an empty caption gives "cover". In the
    // last case Ü, the slash and the backslash are replaced, which makes "_ber_.._x".
    const struct {
        const char* caption;
        const char* name;
    } cases[] = {{"Main window", "Main_window"}, {"logo-2_b.v1", "logo-2_b.v1"}, {"..hidden.", "hidden"}, {"", "cover"},
                 {"Über/..\\x", "_ber_.._x"}};
    for (const auto& c : cases)
        EXPECT_EQ(TMlrGeneratorEPub::SafeFileName(QString::fromUtf8(c.caption)).toStdString(), c.name) << c.caption;
}

TEST(EPubPieces, PagesHoldingSvgAreMarkedInTheManifest)
{
    // The pages "map.xhtml", "two words.xhtml" and "tour.xhtml" hold SVG.
    const auto holdsSvg = [](const QString& aHref) {
        // The names are compared in decoded form, so the href "two%20words.xhtml" must be decoded
        // before the question is asked.
        return aHref == QLatin1String("map.xhtml") || aHref == QLatin1String("two words.xhtml") || aHref == QLatin1String("tour.xhtml");
    };
    // An existing properties value is extended with a space and never gets a second "svg"; both
    // "/>" and ">" endings are kept.
    const struct {
        const char* item;
        const char* expected;
    } cases[] = {
        {R"(<item id="p1" href="map.xhtml" media-type="application/xhtml+xml"/>)",
         R"(<item id="p1" href="map.xhtml" media-type="application/xhtml+xml" properties="svg"/>)"},
        {R"(<item id="p2" href="two%20words.xhtml" media-type="application/xhtml+xml">)",
         R"(<item id="p2" href="two%20words.xhtml" media-type="application/xhtml+xml" properties="svg">)"},
        {R"(<item id="p3" href="tour.xhtml" media-type="application/xhtml+xml" properties="scripted"/>)",
         R"(<item id="p3" href="tour.xhtml" media-type="application/xhtml+xml" properties="scripted svg"/>)"},
        {R"(<item id="p4" href="tour.xhtml" media-type="application/xhtml+xml" properties="svg"/>)",
         R"(<item id="p4" href="tour.xhtml" media-type="application/xhtml+xml" properties="svg"/>)"},
        {R"(<item id="p5" href="plain.xhtml" media-type="application/xhtml+xml"/>)",
         R"(<item id="p5" href="plain.xhtml" media-type="application/xhtml+xml"/>)"},
        // A picture is no page, whatever its name.
        {R"(<item id="f1" href="map.xhtml" media-type="image/svg+xml"/>)", R"(<item id="f1" href="map.xhtml" media-type="image/svg+xml"/>)"},
    };
    for (const auto& c : cases) {
        // The itemref shares the idref "p1" with an item, yet it must come back untouched, like
        // the line breaks around it.
        const QString package = QStringLiteral("<manifest>\n  %1\n  <itemref idref=\"p1\"/>\n</manifest>");
        // The item goes in with a single arg call, because its "%20" would count as a place marker
        // in a second one.
        EXPECT_EQ(TMlrGeneratorEPub::ManifestWithSvgProperties(package.arg(QString::fromUtf8(c.item)), holdsSvg).toStdString(),
                  package.arg(QString::fromUtf8(c.expected)).toStdString());
    }
}

} // namespace
