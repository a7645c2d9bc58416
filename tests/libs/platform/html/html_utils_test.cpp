// The HTML, JavaScript, URL and colour routines. Where an outside reader exists the
// results are checked with it: Python's html, html.entities, urllib.parse and codecs, and
// headless Chromium for the text of HTML and for JavaScript's own decoding.

#include "libs/platform/html/MlrHtmlUtils.h"

#include "HtmlUtilsTestUtil.h"

#include <QStringEncoder>
#include <functional>

using namespace mlr;

namespace {

// Feeds strings to the HTML, JavaScript, colour and URL conversions and compares what comes back,
// mostly through tables of input and expected text that ExpectTable runs through one function.
// Where a table is not enough, results go to Python or a browser as a list of strings and the
// answers are matched by index, which is why list sizes are asserted before the loops. Random
// input comes from generators with fixed seeds, so a failure repeats. The probe for Central
// European output is shared state: a test that sets it clears it again before its assertions on
// the converted text.
struct Case {
    const char* input;
    const char* expected;
};

// The literals hold accents and symbols as UTF-8 bytes, so they must be read as UTF-8 and not as
// Latin-1.
QString U(const char* s) { return QString::fromUtf8(s); }

// Each routine of one string, applied to a table of cases.
void ExpectTable(QString (*fn)(const QString&), std::initializer_list<Case> cases)
{
    // EXPECT and not ASSERT, so one wrong row does not hide the rows after it.
    for (const Case& c : cases)
        EXPECT_EQ(str(fn(U(c.input))), c.expected) << "input: " << c.input;
}

// Texts that mix markup characters, accents, symbols and characters beyond U+FFFF.
const QStringList kMixedTexts = {
    U("plain text 123"), U("<p class=\"x\">Tom & Jerry's</p>"), U("Grüße, café, naïve, Ærø"), U("€ 5 ™ © ® ¬ ¶ ÿ"),
    U("ąčďęěĺňőŕřťůű ĄČĎĘĚĹŇŐŔŘŤŮŰ łŁ"), U("emoji 😀 and 𝄞"), U("\u00A0no-break\u00A0"), U("a\tb\r\nc"),
};

} // namespace

TEST(HtmlEncode, EncodesMarkupLatin1AndChosenLettersAndKeepsTheRest)
{
    // Not everything outside ASCII is encoded: ą becomes its decimal code (U+0105 is 261), while
    // ł, the no-break space, the apostrophe and characters beyond U+FFFF stay as they are.
    ExpectTable(&HTMLEncode, {
                                 {"a < b & c", "a &lt; b &amp; c"},
                                 {"ü", "&uuml;"},
                                 {"€", "&euro;"},
                                 {"™", "&trade;"},
                                 {"ą", "&#261;"},
                                 {"\"x\" > 'y'", "&quot;x&quot; &gt; 'y'"},
                                 {"Blank Letters 0123", "Blank Letters 0123"},
                                 {"¬¶", "¬¶"},
                                 {"\u00A0", "\u00A0"},
                                 {"ł", "ł"},
                                 {"😀", "😀"},
                                 {"", ""},
                             });
}

// The names of U+00A1 to U+00FF are HTML 4's, as Python's table lists them.
TEST(HtmlEncode, Latin1NamesAreThoseOfHtml4)
{
    // Entry i of the answer is the name for U+00A1 + i; Python's range leaves out its end, so
    // 0x100 makes U+00FF the last one.
    const QJsonValue names = RunPython(
        "from html.entities import codepoint2name\n"
        "print(json.dumps([codepoint2name[c] for c in range(0xA1, 0x100)]))\n",
        {});
    const QJsonArray list = names.toArray();
    ASSERT_EQ(list.size(), 0xFF - 0xA1 + 1);
    for (int c = 0xA1; c <= 0xFF; ++c) {
        // The not sign and the pilcrow are expected unencoded although HTML 4 names them. For ü,
        // 0xFC - 0xA1 is index 91, which holds "uuml" and gives "&uuml;".
        const QString expected = c == 0xAC || c == 0xB6 ? QString(QChar(c)) : "&" + list[c - 0xA1].toString() + ";";
        EXPECT_EQ(str(HTMLEncode(QString(QChar(c)))), str(expected)) << "U+" << std::hex << c;
    }
}

// A browser's decoding of the encoded text gives the text back, whatever it holds.
TEST(HtmlEncode, PythonUnescapeGivesTheTextBack)
{
    // Both encodings of the texts go to Python in one list, the HTMLEncode results first and the
    // HTMLEscape results after them.
    QStringList encoded, escaped;
    for (const QString& t : kMixedTexts) {
        encoded << HTMLEncode(t);
        escaped << HTMLEscape(t);
    }
    const QJsonValue r = RunPython("import html\nprint(json.dumps([html.unescape(t) for t in texts]))\n", encoded + escaped);
    const QStringList back = Strings(r);
    ASSERT_EQ(back.size(), 2 * kMixedTexts.size());
    // With eight texts, text 2 comes back as entry 2 from HTMLEncode and as entry 10 from
    // HTMLEscape.
    for (qsizetype i = 0; i < kMixedTexts.size(); ++i) {
        EXPECT_EQ(str(back[i]), str(kMixedTexts[i])) << "HTMLEncode gave " << str(encoded[i]);
        EXPECT_EQ(str(back[i + kMixedTexts.size()]), str(kMixedTexts[i])) << "HTMLEscape gave " << str(escaped[i]);
    }
}

// A Central European project whose output is forced into code page 1250: the encoded text
// written in that code page reads back as the same letters.
TEST(HtmlEncode, ForcedCentralEuropeanOutputReadsBackAsTheSameLetters)
{
    // The probe stays in force for every later call, so it surrounds just the one conversion that
    // needs it.
    SetEastEuropeOutputProbe([] { return true; });
    const QString text = U("Łódź, Brno: ąčďęěĺňőŕřťůű ĄČĎĘĚĹŇŐŔŘŤŮŰ łŁ śŚžŽ ÿ");
    const QString encoded = HTMLEncode(text);
    // Cleared before the assertions: a failing ASSERT leaves the test at once and would otherwise
    // keep the output forced for the tests that follow.
    SetEastEuropeOutputProbe({});
    QStringEncoder cp1250("windows-1250");
    // Qt may be built without a converter for this code page; stopping here tells that apart from
    // a wrong encoding.
    ASSERT_TRUE(cp1250.isValid());
    // ÿ has no byte in code page 1250, so it must have been turned into something the code page
    // can hold, or the encoder meets a character it can't write.
    const QByteArray bytes = cp1250.encode(encoded);
    ASSERT_FALSE(cp1250.hasError());
    // The texts sent to Python are strings, so the raw code page bytes travel as Base64 and are
    // decoded there, first as bytes, then as cp1250, and last as HTML references.
    const QJsonValue r = RunPython("import base64, html\n"
                                   "print(json.dumps(html.unescape(base64.b64decode(texts[0]).decode('cp1250'))))\n",
                                   {QString::fromLatin1(bytes.toBase64())});
    EXPECT_EQ(str(r.toString()), str(text)) << str(encoded);
}

TEST(HtmlDecode, DecodesTheFourNamesAndNumericReferences)
{
    // References may be decimal or hexadecimal, with x in either case and with leading zeros.
    // 128512 is U+1F600, which takes two UTF-16 units.
    ExpectTable(&HTMLDecode, {
                                 {"&#233;&amp;", "é&"},
                                 {"&lt;b&gt; &quot;x&quot;", "<b> \"x\""},
                                 {"&#128512;", "😀"},
                                 {"&#x41;&#X20ac;", "A€"},
                                 {"&#0065;", "A"},
                                 {"no references", "no references"},
                                 {"", ""},
                             });
    // What HTMLDecode accepts, a browser reads the same way.
    const QStringList valid = {U("&#233;&amp;&lt;&gt;&quot;"), U("x &#128512; y &#x20AC;")};
    const QStringList python = Strings(RunPython("import html\nprint(json.dumps([html.unescape(t) for t in texts]))\n", valid));
    ASSERT_EQ(python.size(), valid.size());
    for (qsizetype i = 0; i < valid.size(); ++i) EXPECT_EQ(str(HTMLDecode(valid[i])), str(python[i]));
}

// The error names the ampersand with the character after it, and the ampersand's
// position counted from 1.
TEST(HtmlDecode, AnyOtherAmpersandRaisesTheConversionError)
{
    // In "ok &amp; &unknown;" the valid reference is passed over and the second ampersand is
    // character 10. A lone ampersand at the end has no character to name with it. The numbers
    // refused are 0, 55296 (0xD800, a surrogate), 1114112 (0x110000, one past the last code point)
    // and one too large for any integer type used for characters.
    const Case cases[] = {
        {"a&nbsp;b", "Invalid HTML encoded character (&n) at position 2"},
        {"&", "Invalid HTML encoded character (&) at position 1"},
        {"ok &amp; &unknown;", "Invalid HTML encoded character (&u) at position 10"},
        {"&AMP;", "Invalid HTML encoded character (&A) at position 1"},
        {"&ampx", "Invalid HTML encoded character (&a) at position 1"},
        {"&lt", "Invalid HTML encoded character (&l) at position 1"},
        {"x&#;", "Invalid HTML encoded character (&#) at position 2"},
        {"&#65", "Invalid HTML encoded character (&#) at position 1"},
        {"&#12a;", "Invalid HTML encoded character (&#) at position 1"},
        {"&#0;", "Invalid HTML encoded character (&#) at position 1"},
        {"&#55296;", "Invalid HTML encoded character (&#) at position 1"},
        {"&#1114112;", "Invalid HTML encoded character (&#) at position 1"},
        {"&#99999999999999999999;", "Invalid HTML encoded character (&#) at position 1"},
    };
    for (const Case& c : cases) {
        try {
            // The result is dropped because the call must throw; the next line is reached only
            // when it did not.
            HTMLDecode(U(c.input));
            ADD_FAILURE() << "no error for " << c.input;
        } catch (const html::EConvertError& e) {
            // The text and the class name are both compared, so changing either one breaks this
            // test even when the refusal itself still works.
            EXPECT_EQ(str(e.Message()), c.expected);
            EXPECT_EQ(str(e.ClassName()), "EConvertError");
        }
    }
}

TEST(HtmlEscape, EscapesFiveCharactersAndTheQuoteOnlyVariantOne)
{
    // HTMLEscape writes the double quote by name and the apostrophe as a number. HTMLEscapeQuote
    // writes the double quote as a number and leaves ampersands and angle brackets alone, so its
    // result is not escaped for use as element text.
    ExpectTable(&HTMLEscape, {{"\"&'<>", "&quot;&amp;&#39;&lt;&gt;"}, {"é € ü", "é € ü"}});
    ExpectTable(&HTMLEscapeQuote, {{"say \"hi\" & <go>", "say &#34;hi&#34; & <go>"}, {"it's", "it's"}});
}

TEST(HtmlMarkInvisibles, JoinersMarksAndSelectorsBecomeReferencesAndTheRestStays)
{
    // The invisible characters are spelled as bytes: E2 80 8D is U+200D, so it becomes &#8205;.
    // Some literals are split in two because a hex escape takes in every hex digit that follows,
    // and "\x8F" followed directly by "a" would be read as one escape.
    ExpectTable(&HTMLMarkInvisibles, {{"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", "\xF0\x9F\x91\xA9&#8205;\xF0\x9F\x91\xA7"},
                                      {"\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE", "\xD9\x85\xDB\x8C&#8204;\xD8\xAE"},
                                      {"\xE2\x9D\xA4\xEF\xB8\x8F \xE2\x80\x8F" "a\xE2\x81\xA6" "b\xEF\xBB\xBF", "\xE2\x9D\xA4&#65039; &#8207;a&#8294;b&#65279;"},
                                      {"caf\xC3\xA9 &amp; \xE2\x80\x94 \xE6\x97\xA5", "caf\xC3\xA9 &amp; \xE2\x80\x94 \xE6\x97\xA5"}});
}

TEST(HtmlDirAuto, ParagraphsItemsAndHeadingsWithoutADirectionGetAuto)
{
    // The attribute goes right after the tag name, whose case is kept, and ahead of other
    // attributes. An element with a dir of its own is left alone, and so are pre, param, link, hr
    // and h7, whose names merely begin like the ones that are changed.
    ExpectTable(&HTMLDirAuto, {{"<p>a</p><P class=\"x\">b</P>", "<p dir=\"auto\">a</p><P dir=\"auto\" class=\"x\">b</P>"},
                               {"<li value=\"2\">c<h2 class=\"mlrps1\">d</h2><h6>e</h6>", "<li dir=\"auto\" value=\"2\">c<h2 dir=\"auto\" class=\"mlrps1\">d</h2><h6 dir=\"auto\">e</h6>"},
                               {"<p dir=\"rtl\">kept</p><pre>x</pre><param name=\"p\"><link href=\"l\"><hr><h7>", "<p dir=\"rtl\">kept</p><pre>x</pre><param name=\"p\"><link href=\"l\"><hr><h7>"},
                               {"&lt;p&gt; as text", "&lt;p&gt; as text"}});
}

// ---- HTMLToText ------------------------------------------------------------------------------

const Case kTextCases[] = {
    // Paragraphs and line breaks.
    {"<p>First</p><p>Second<br>rest</p>", "First\r\n\r\nSecond\r\nrest"},
    {"a <br> b", "a\r\nb"},
    {"a<br><br>b", "a\r\n\r\nb"},
    {"<p>one</p>\n\n<p>two</p>", "one\r\n\r\ntwo"},
    // Blocks: div, headings, hr, pre, tr; several in a row give one empty line.
    {"<div>a</div><div></div><p></p><div>b</div>", "a\r\n\r\nb"},
    {"<h1>Title</h1>text<h6>small</h6>", "Title\r\n\r\ntext\r\n\r\nsmall"},
    {"a<hr>b", "a\r\n\r\nb"},
    {"<table><tr><td>a</td> <td>b</td></tr>\n<tr><td>c</td></tr></table>", "a b\r\n\r\nc"},
    // Tags before the first text and after the last one give nothing.
    {"<br><p><div>  text  </div></p><br><hr>", "text"},
    {"", ""},
    {"<p> </p><br>", ""},
    // Inline tags, blanks between them and white space.
    {"<b>a</b> <i>b</i>", "a b"},
    {"<b>a</b><i> b</i>", "a b"},
    {"<b>a</b><i>b</i>", "ab"},
    {"a <b> </b> b", "a b"},
    {"  many   \n\t blanks  here ", "many blanks here"},
    {"a<b>&nbsp;</b>b", "a\u00A0b"},
    {"a&nbsp;b", "a\u00A0b"},
    // References decoded.
    {"caf&eacute; &amp; &lt;tag&gt;", "café & <tag>"},
    {"x &#233;&#x20AC; y", "x é€ y"},
    // Links give their text.
    {"see <a href=\"t.htm\">this topic</a>.", "see this topic."},
    // Preformatted text is kept as it is.
    {"<p>x</p><pre>  line 1\n    line 2</pre><p>y</p>", "x\r\n\r\n  line 1\n    line 2\r\n\r\ny"},
    // Comments, scripts, styles and the page head give no text.
    {"a<!-- c -->b", "ab"},
    {"<style>p { color: red }</style><p>a</p><script>var x = 1;</script>", "a"},
    {"<html><head><title>T</title></head><body><p>a</p></body></html>", "a"},
};

TEST(HtmlToText, WritesTextsWithTheSeparatorsOfTheirTags)
{
    // In the table case the cells are parted by just the blank between their tags, giving "a b",
    // while the end of the row gives an empty line before "c".
    for (const Case& c : kTextCases)
        EXPECT_EQ(str(HTMLToText(U(c.input))), c.expected) << "input: " << c.input;
}

// Where the rules agree with what a browser shows (paragraphs, line breaks, inline tags,
// blanks, references, links), Chromium's innerText is the same text.
TEST(HtmlToText, AgreesWithChromiumsInnerText)
{
    // Headings, div, hr, pre and table markup are left out here; the fixed table above covers
    // their separators.
    const QStringList fragments = {
        U("<p>First</p><p>Second<br>rest</p>"), U("<b>a</b> <i>b</i>"), U("a <br> b"), U("a<br><br>b"),
        U("caf&eacute; &amp; &lt;tag&gt;"), U("  many   \n\t blanks  here "), U("a<b>&nbsp;</b>b"),
        U("see <a href=\"t.htm\">this topic</a>."), U("a <b> </b> b"), U("<b>a</b><i> b</i>"), U("a<!-- c -->b"),
        U("<p>one</p>\n\n<p>two</p>"), U("x &#233;&#x20AC; y &#128512;"), U("<p>Tom &amp; Jerry</p><p>Ærø  <em>ü</em></p>"),
    };
    // The expression reads el and not s, so the fragment has to be the element's content; the last
    // argument is true here and false in the calls that read s.
    const QStringList browser = RunChromium(fragments, QStringLiteral("el.innerText"), true);
    if (browser.isEmpty()) GTEST_SKIP() << "chromium is not installed";
    ASSERT_EQ(browser.size(), fragments.size());
    // HTMLToText ends its lines with CR LF and innerText with LF alone, so the pairs are reduced
    // before comparing.
    for (qsizetype i = 0; i < fragments.size(); ++i)
        EXPECT_EQ(str(HTMLToText(fragments[i]).replace(QLatin1String("\r\n"), QLatin1String("\n"))), str(browser[i]))
            << "input: " << str(fragments[i]);
}

// A paragraph's blanks (codes up to 32) are trimmed and each run of them is one space,
// whatever the run's length, kind and place: random texts of letters and blanks, long
// enough that the runs fall anywhere in the eight units read at a time.
TEST(HtmlToText, BlankRunsBecomeOneSpaceWherever)
{
    // Half of the ten entries are blanks with codes up to 32, which makes runs frequent. The
    // no-break space is among the units because it must not be folded or trimmed like them.
    const char16_t units[] = {u'a', u'b', u'\u00e9', u'\u4e2d', u' ', u' ', u' ', u'\t', u'\n', u'\u00a0'};
    quint32 seed = 12345;
    for (int n = 0; n < 3000; ++n) {
        QString text;
        // The upper bits of the generator are used since its low bits repeat after short periods.
        // Lengths run from 0 to 39, so the empty paragraph is tried as well.
        const int length = int((seed = seed * 1103515245u + 12345u) >> 16) % 40;
        for (int i = 0; i < length; ++i)
            text += QChar(units[((seed = seed * 1103515245u + 12345u) >> 16) % std::size(units)]);
        // The expected text, a unit at a time.
        const bool alone = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 32 || c.unicode() == 0xA0; });
        QString expected;
        // A paragraph of nothing but blanks and no-break spaces is expected to give no text at
        // all, although a no-break space beside a letter is kept. An empty text counts as such a
        // paragraph too.
        if (!alone) {
            // Trimming stops at a no-break space, so one at either end survives when the text also
            // holds a letter.
            QString trimmed = text;
            while (!trimmed.isEmpty() && trimmed.front().unicode() <= 32) trimmed.remove(0, 1);
            while (!trimmed.isEmpty() && trimmed.back().unicode() <= 32) trimmed.chop(1);
            // The first blank of a run adds a space and the others find it already there: "a",
            // space, tab, "b" gives "a b".
            for (QChar c : trimmed)
                if (c.unicode() > 32) expected += c;
                else if (!expected.endsWith(QLatin1Char(' '))) expected += QLatin1Char(' ');
        }
        const QString html = QStringLiteral("<p>") + text + QStringLiteral("</p>");
        EXPECT_EQ(str(HTMLToText(html)), str(expected)) << str(html);
        // The units hold no markup characters and no carriage return, so the token reader has no
        // reason to give up and must return a text each time.
        const std::optional<QString> plain = HTMLToTextOfPlainMarkup(html);
        ASSERT_TRUE(plain.has_value()) << str(html);
        EXPECT_EQ(str(*plain), str(expected)) << str(html);
    }
}

TEST(HtmlToText, DeeplyNestedInputDoesNotExhaustTheStack)
{
    // A reader that called itself for each element would go 20,000 calls deep here. Spans add no
    // separator, so the word alone is expected.
    const QString html = QString(QStringLiteral("<span>")).repeated(20000) + QStringLiteral("deep") +
                         QString(QStringLiteral("</span>")).repeated(20000);
    EXPECT_EQ(str(HTMLToText(html)), "deep");
}

// The text of the plain markup read from tokens is gumbo's text (HTMLToText); where the
// tokens can't tell what a parser's tree would make of the markup there is no text at all.
TEST(HtmlToText, TheTokensOfPlainMarkupGiveTheParsersText)
{
    // Taken: what the HTML export writes, and the parser's own closing of open elements.
    const char* const taken[] = {
        "<p class=\"s1\">First <span style=\"font-weight:bold\">bold</span> and <a href=\"t.html\">a link</a>.</p>\n<p>Second&nbsp;one</p>",
        "</p>\n<p>after the separator's paragraph</p><p>",
        "<p>a<br/>b<br>c</p><p><img src=\"lib/x.png\" alt=\"\"/></p>",
        "<table><tr><td><p>a</p></td>\n<td>b</td></tr>\n<tr><td>c</td></tr></table>",
        "<table><td>implied row</td><td>and cell</td></table>x",
        "<ul><li>one<li>two</ul><ol><li><p>three</ol>",
        "<p>open<div>block</div>after",
        "<p>open<ul><li>list</li></ul>rest</p>",
        "<p>open<table><tr><td>cell</td></tr></table>still in p</p>",
        "<h1>a<h2>b</h2>c<p>d</p>e",
        "caf&eacute; &amp; &lt;tag&gt; &#233;&#x20AC;&#128512; &quot;q&quot; &euro; &trade;",
        "a<!-- a comment -->b<hr>c",
        "<blockquote><p>quoted</blockquote>after",
        "<table><tr><td>a<td>b<tr><td>c</table>",
        "<span/>text<wbr>more",
        "  \n  <p>  spaced   text  </p>  \n  ",
        "<TABLE><TR><TD>Upper</TD></TR></TABLE><P>Case</P>",
    };
    // No expected texts are listed: HTMLToText is the reference, so a change to it moves both
    // sides, and its own rules are held by the tests above.
    for (const char* html : taken) {
        const std::optional<QString> text = HTMLToTextOfPlainMarkup(U(html));
        ASSERT_TRUE(text.has_value()) << html;
        EXPECT_EQ(str(*text), str(HTMLToText(U(html)))) << html;
    }
    // Left to the parser: it would move, merge or read text otherwise than the tokens say.
    const char* const refused[] = {
        "<table>moved before the table<tr><td>x</td></tr></table>", "<table><tr><span>x</span></tr></table>",
        "<b>a<i>b</b>c</i>", "<div><b>x</div>y", "<pre>\nkept</pre>", "<script>x</script>", "a &copy b", "a &bogus; b", "a &#128; b",
        "a < b", "line\r\nbreak", "</div>x", "<a>1<a>2</a></a>", "<?php echo 1; ?>", "<!DOCTYPE html><p>x</p>",
        "<p>unclosed <b", "<!-- a -- b -->", "<custom>x</custom>", "<textarea>x</textarea>", "<td>x</td>",
    };
    // Some of these look harmless but read differently in a parser: it drops the newline right
    // after a pre tag, turns CR LF into LF, reads &#128; as the euro sign and accepts "&copy"
    // without its semicolon.
    for (const char* html : refused)
        EXPECT_FALSE(HTMLToTextOfPlainMarkup(U(html)).has_value()) << html;

    // Random markup of nested elements, end tags sometimes left out, tables with or without
    // their rows and sections: wherever the tokens give a text, it is gumbo's.
    uint32_t seed = 81;
    // Gives a number from 0 to n - 1, so n must be at least 1. Every choice advances the same
    // seed, so adding or removing one call changes all the markup that follows.
    const auto pick = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % unsigned(n));
    };
    const char* const inlines[] = {"b", "i", "span", "a", "em", "strong", "font", "code", "sub"};
    const char* const blocks[] = {"p", "div", "h1", "h3", "blockquote", "ul", "ol", "li", "center", "section", "table"};
    const char* const texts[] = {"word", " ", "two  words", "\n", "&amp;x", "&nbsp;", "caf&eacute;", "&#8364;", " lead", "trail "};
    // A std::function held by name lets the lambda call itself. Each level passes depth - 1, and
    // at 0 only texts are written, which ends the recursion.
    std::function<QString(int)> markup = [&](int depth) {
        QString html;
        for (int n = 1 + pick(4); n > 0; --n) {
            // Out of ten, 0 to 3 give a text, 4 and 5 an inline element, 6 to 8 a block and 9 an
            // element without content.
            const int k = pick(10);
            if (depth <= 0 || k < 4) {
                html += U(texts[pick(int(std::size(texts)))]);
            } else if (k < 9) {
                const QString tag = U(k < 6 ? inlines[pick(int(std::size(inlines)))] : blocks[pick(int(std::size(blocks)))]);
                // Tables are written by hand so that generated content lands inside cells; text
                // directly in a table would be moved in front of it by the parser.
                if (tag == QLatin1String("table")) {
                    html += QStringLiteral("<table>") + (pick(2) ? QStringLiteral("\n") : QString());
                    const bool section = pick(2);
                    if (section) html += QStringLiteral("<tbody>");
                    for (int row = 1 + pick(3); row > 0; --row) {
                        // One row in four lacks its start tag, so the parser has to supply it; the
                        // end tags of cells, rows, sections and tables are also left out at times.
                        if (pick(4)) html += QStringLiteral("<tr>");
                        for (int cell = 1 + pick(3); cell > 0; --cell) {
                            const QString name = pick(2) ? QStringLiteral("td") : QStringLiteral("th");
                            html += QLatin1Char('<') + name + QLatin1Char('>') + markup(depth - 1);
                            if (pick(3)) html += QStringLiteral("</") + name + QLatin1Char('>');
                        }
                        if (pick(2)) html += QStringLiteral("</tr>");
                    }
                    if (section && pick(2)) html += QStringLiteral("</tbody>");
                    if (pick(4)) html += QStringLiteral("</table>");
                    continue;
                }
                html += QLatin1Char('<') + tag + QLatin1Char('>') + markup(depth - 1);
                // An inline element stays open one time in eight and a block one time in four. An
                // open inline element reaches into what follows, as in "<div><b>x</div>y", which
                // the token reader refuses, so a higher share would leave fewer texts to compare.
                if (pick(k < 6 ? 8 : 4)) html += QStringLiteral("</") + tag + QLatin1Char('>');
            } else {
                html += pick(3) ? QStringLiteral("<br>") : pick(2) ? QStringLiteral("<hr>") : QStringLiteral("<img src=\"x\"/>");
            }
        }
        return html;
    };
    int compared = 0;
    for (int round = 0; round < 4000; ++round) {
        const QString html = markup(4);
        // Giving no text is allowed here and the round just doesn't count; only a text that
        // differs from the parser's is wrong.
        if (const std::optional<QString> text = HTMLToTextOfPlainMarkup(html)) {
            ++compared;
            ASSERT_EQ(str(*text), str(HTMLToText(html))) << str(html);
        }
    }
    // Without this floor a token reader that refused everything would pass; more than 1000 of the
    // 4000 rounds must have been compared.
    EXPECT_GT(compared, 1000);
}

// ---- JavaScript ------------------------------------------------------------------------------

TEST(JsEncode, KeepsLettersDigitsAndSlashAndEscapesTheRest)
{
    // Characters beyond ASCII take the %u form with four digits, even é, whose code would fit in
    // two. The emoji is written as its two UTF-16 surrogates, the form unescape joins again.
    ExpectTable(&JSEncode, {
                               {" ", "%20"},
                               {"é", "%u00E9"},
                               {".-", "%2E%2D"},
                               {"Az09/", "Az09/"},
                               {"€", "%u20AC"},
                               {"😀", "%uD83D%uDE00"},
                               {"_*@+", "%5F%2A%40%2B"},
                           });
}

// JavaScript's own unescape gives the text back; a string literal with the escaped text
// between single or double quotes evaluates to the text.
TEST(JsEncode, JavaScriptReadsBothEncodingsBack)
{
    // The text ending in a backslash matters most: unescaped, that backslash would take in the
    // closing quote of the literal.
    const QStringList texts = {U("it's \"quoted\""), U("back\\slash at end\\"), U("\\\" breaks out?"),
                               U("lines\r\nand\ttabs"), U("Grüße € 😀 /path/to?x=1&y=2")};
    QStringList encoded, quoted;
    for (const QString& t : texts) {
        encoded << JSEncode(t);
        quoted << JSEscapeQuote(t);
    }
    const QStringList unescaped = RunChromium(encoded, QStringLiteral("unescape(s)"), false);
    if (unescaped.isEmpty()) GTEST_SKIP() << "chromium is not installed";
    // Both literals of one text come back joined by U+0001.
    const QStringList literals =
        RunChromium(quoted, QStringLiteral("eval(\"'\" + s + \"'\") + '\\u0001' + eval('\"' + s + '\"')"), false);
    ASSERT_EQ(unescaped.size(), texts.size());
    ASSERT_EQ(literals.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(str(unescaped[i]), str(texts[i])) << str(encoded[i]);
        // The text is expected twice, once from the literal in single quotes and once from the one
        // in double quotes, so one escaped form must serve both.
        EXPECT_EQ(str(literals[i]), str(texts[i] + QChar(1) + texts[i])) << str(quoted[i]);
    }
}

TEST(JsEscapeQuote, EscapesQuotesBackslashesAndLineBreaks)
{
    // These are C++ literals, so each doubled backslash is a single one in the result: the
    // apostrophe comes out as a backslash and an apostrophe, and a line feed as a backslash and
    // the letter n.
    ExpectTable(&JSEscapeQuote, {{"it's \"x\"", "it\\'s \\\"x\\\""}, {"a\\b", "a\\\\b"}, {"a\r\nb", "a\\r\\nb"}, {"plain", "plain"}});
}

// ---- Colours --------------------------------------------------------------------------------

TEST(Colours, HexTextAndColourValuesConvertBothWays)
{
    // Red sits in the lowest byte, the reverse of the hex text: "#123456" is 0x563412. The hash is
    // optional and digits after the sixth are ignored. Bad input gives 0, which a caller can't
    // tell from black.
    const struct {
        const char* hex;
        int colour;
    } hexToColour[] = {{"#FF0000", 255}, {"00FF00", 65280}, {"#0000ff", 16711680}, {"#123456", 0x563412},
                       {"#FF0000FF", 255}, {"#GG0000", 0}, {"#FFF", 0}, {"", 0}, {"#", 0}, {"12345G", 0}, {" FF0000", 0}};
    for (const auto& c : hexToColour) EXPECT_EQ(HexToTColor(U(c.hex)), c.colour) << c.hex;
    EXPECT_EQ(str(TColorToHex(HexToTColor("#FF0000"))), "FF0000");

    // Only the low 24 bits count, so -1 is written as FFFFFF.
    const struct {
        int colour;
        const char* hex;
    } colourToHex[] = {{255, "FF0000"}, {16711680, "0000FF"}, {0x563412, "123456"}, {0, "000000"}, {-1, "FFFFFF"}};
    for (const auto& c : colourToHex) EXPECT_EQ(str(TColorToHex(c.colour)), c.hex) << c.colour;

    // The lambda picks the overload that takes a string. The text is read as a decimal number, so
    // "$FF" gives black, and so does 99999999999, which doesn't fit in 32 bits.
    ExpectTable([](const QString& s) { return TColorToHex(s); },
                {{"255", "FF0000"}, {"65280", "00FF00"}, {"abc", "000000"}, {"", "000000"}, {"99999999999", "000000"}, {"$FF", "000000"}});
}

// ---- URLs -----------------------------------------------------------------------------------

const QString kUrlSafe = QStringLiteral("!#$&'()*+,-./:;=?@[]_~");

TEST(UrlEncode, MatchesPythonsQuoteWithTheSameSafeCharacters)
{
    ExpectTable(&URLEncode, {{"a b#c", "a%20b#c"}, {"ü", "%C3%BC"}});
    // The percent sign is not among the safe characters, so text that already looks encoded is
    // encoded again. The safe characters are also a text of their own and must come back
    // unchanged.
    const QStringList texts = {U("a b#c ü"), U("100% \"quoted\" <tag> {x} | ^ ` \\"), U("emoji 😀 𝄞"), U("\u00A0\t\r\n"),
                               U("http://host/path/file name.htm?q=1&r=[2]#anchor"), kUrlSafe,
                               U("ABCxyz019-_.~"), U("€ ą ł")};
    // The safe characters travel as the last text.
    const QStringList python = Strings(RunPython(
        "from urllib.parse import quote\nprint(json.dumps([quote(t, safe=texts[-1]) for t in texts[:-1]]))\n",
        texts + QStringList{kUrlSafe}));
    ASSERT_EQ(python.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) EXPECT_EQ(str(URLEncode(texts[i])), str(python[i])) << str(texts[i]);
}

TEST(UrlDecode, OncePassDecodesRunsAsUtf8AndLeavesLineBreaksAndBadBytes)
{
    // One pass only: "%2520" stops at "%20". Bytes that form no valid UTF-8 keep their escapes
    // while their neighbours are decoded, so "%FF%41" gives "%FFA". ED A0 80 would be a surrogate,
    // which UTF-8 doesn't allow.
    ExpectTable(&URLDecodeOnce, {
                                    {"%2520", "%20"},
                                    {"a+b", "a b"},
                                    {"%41", "A"},
                                    {"%c3%bc and %C3%BC", "ü and ü"},
                                    {"%F0%9F%98%80", "😀"},
                                    {"x%0D%0Ay", "x%0D%0Ay"},
                                    {"%41%0A%42", "A%0AB"},
                                    {"%FF%41", "%FFA"},
                                    {"%C3%28", "%C3("},
                                    {"%C3", "%C3"},
                                    {"%ED%A0%80", "%ED%A0%80"},
                                    {"100% sure %zz", "100% sure %zz"},
                                    {"+", "+"},
                                    {"a+", "a+"},
                                    {"%4", "%4"},
                                });
    // Decoding is repeated until the text settles: "%252541" becomes "%2541", then "%41", then
    // "A". An escaped carriage return still stays escaped.
    ExpectTable(&URLDecodeFull, {{"%2520", " "}, {"%252541", "A"}, {"a%0Db", "a%0Db"}, {"plain", "plain"}});
    // Here a plus is kept as a plus, as a file name such as "C++.html" needs.
    ExpectTable(&PercentDecodeFull,
                {{"%2520", " "}, {"C++.html", "C++.html"}, {"a%2Bb", "a+b"}, {"a%0Db", "a%0Db"}, {"%C3%A9+%2B", "\u00E9++"}});
    // URLDecode makes one pass as well, but it does turn "%0A" into a real line feed, which
    // URLDecodeOnce leaves escaped.
    ExpectTable(&URLDecode, {{"a+b%20c", "a b c"}, {"%E2%82%AC", "€"}, {"+", " "}, {"100%", "100%"}, {"%zz", "%zz"}, {"%0A", "\n"}});
}

// On text that decodes cleanly both decoders read percent runs and plus signs as Python's
// unquote_plus does.
TEST(UrlDecode, MatchesPythonsUnquotePlus)
{
    // None of these hold escaped line breaks or broken UTF-8, where the decoders part ways.
    // "%25%2525" must become "%%25", which shows that the result isn't decoded again.
    const QStringList texts = {U("a+b%20c%2Bd"), U("%E2%82%AC%20%C3%BC%c3%a9"), U("%F0%9F%98%80+x"), U("path/to/my%20file.htm#a%20b"),
                               U("%25%2525"), URLEncode(U("Grüße € 😀 /x?y=1&z=2"))};
    const QStringList python =
        Strings(RunPython("from urllib.parse import unquote_plus\nprint(json.dumps([unquote_plus(t) for t in texts]))\n", texts));
    ASSERT_EQ(python.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(str(URLDecode(texts[i])), str(python[i])) << str(texts[i]);
        EXPECT_EQ(str(URLDecodeOnce(texts[i])), str(python[i])) << str(texts[i]);
    }
}

TEST(UrlParts, AnchorsAndChmTargetsAndHrefValues)
{
    // The cut is at the first hash, so "a#b#c" leaves "a" and a bare anchor leaves nothing.
    ExpectTable(&RemoveUrlAnchor, {{"a.htm#x", "a.htm"}, {"a.htm", "a.htm"}, {"#x", ""}, {"a#b#c", "a"}});
    // The two sides of the first hash are treated in opposite ways: blanks before it become "%20",
    // while escapes after it are decoded. A second hash belongs to the anchor and stays.
    ExpectTable(&FixChmLinkTarget, {
                                       {"my page.htm", "my%20page.htm"},
                                       {"my page.htm#a%20b c", "my%20page.htm#a b c"},
                                       {"a b#c%20d#e%20f", "a%20b#c d#e f"},
                                       {"#top%20part", "#top part"},
                                       {"", ""},
                                   });
    // Only a lower-case href with the equals sign directly after it is replaced, and the same word
    // inside another attribute's quotes is passed over. A value with no closing quote ends at the
    // ">" or at the end of the text.
    const struct {
        const char* code;
        const char* expected;
    } hrefs[] = {
        {"<a href=\"old.htm\" class=\"x\">", "<a href=\"new.htm\" class=\"x\">"},
        {"<a href='old.htm'>", "<a href='new.htm'>"},
        {"<a title='say \"x\"' href='old.htm'>", "<a title='say \"x\"' href='new.htm'>"},
        {"<a data-x=\"href=y\" href=\"old\">", "<a data-x=\"href=y\" href=\"new.htm\">"},
        {"<a href = \"old\">", "<a href = \"old\">"},
        {"<a HREF=\"old\">", "<a HREF=\"old\">"},
        {"<a name=\"x\">", "<a name=\"x\">"},
        {"<a href=\"old>", "<a href=\"new.htm>"},
        {"<a href=\"", "<a href=\"new.htm"},
        {"<a href=\"\">", "<a href=\"new.htm\">"},
    };
    for (const auto& h : hrefs) EXPECT_EQ(str(ReplaceHrefValue(U(h.code), "new.htm")), h.expected) << h.code;
}

// ---- Central European code page ----------------------------------------------------------

// Each letter the conversion knows becomes the character whose code is the letter's byte
// in code page 1250, as Python's codec has it; only while the output is forced so.
TEST(EastEuropeCharset, LettersBecomeTheirCodePage1250Bytes)
{
    const QString letters = U("ĂăĄąĆćČčĎďđĘęĚěĹĺĽľŁłŃńŇňŐőŔŕŘřŞşŢţŮůŰűŻżˇ˘˙˛˝");
    // The letters travel as one string and Python walks through it, so entry i is the byte of
    // letter i; ą, for example, gives 0xB9, or 185.
    const QJsonValue r = RunPython("print(json.dumps([t.encode('cp1250')[0] for t in texts[0]]))\n", {letters});
    const QJsonArray bytes = r.toArray();
    ASSERT_EQ(bytes.size(), letters.size());
    // Characters the conversion must leave alone. Ś, ś and € do have bytes in code page 1250, yet
    // they are expected to pass through unchanged.
    const QString other = U("abc ÿ ü ß € Śś");

    // Relies on no probe being set, and so on the earlier tests having cleared theirs.
    EXPECT_EQ(str(ConvertToEastEuropeCharset(letters)), str(letters)) << "no output is forced";
    SetEastEuropeOutputProbe([] { return false; });
    EXPECT_EQ(str(ConvertToEastEuropeCharset(letters)), str(letters));
    SetEastEuropeOutputProbe([] { return true; });
    const QString converted = ConvertToEastEuropeCharset(letters + other);
    // Cleared as soon as the converted text is held, so a failing assertion below can't leave the
    // output forced.
    SetEastEuropeOutputProbe({});
    // Each letter must become exactly one unit; otherwise the comparison by index and the split
    // before the other characters would be off.
    ASSERT_EQ(converted.size(), letters.size() + other.size());
    for (qsizetype i = 0; i < letters.size(); ++i)
        EXPECT_EQ(converted[i].unicode(), bytes[i].toInt()) << "letter U+" << std::hex << int(letters[i].unicode());
    EXPECT_EQ(str(converted.mid(letters.size())), str(other));
}
