// The pull tokenizer: pieces as written, in order, for the markup the HTML export and HTML
// code items produce, including what is left open or looks like markup and isn't.
#include "libs/platform/htmlparser/HtmlTokenizer.h"

#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

using namespace mlr::htmlparser;

namespace {

// The letters are the ones the expected strings below are written in. The switch has no default,
// so a compiler that warns about unhandled enumerators points at a kind added later; such a piece
// would fall through to the empty string and show without a letter.
QString KindName(HtmlTokenKind k)
{
    switch (k) {
    case HtmlTokenKind::Text: return QStringLiteral("T");
    case HtmlTokenKind::Comment: return QStringLiteral("C");
    case HtmlTokenKind::Php: return QStringLiteral("P");
    case HtmlTokenKind::StartTag: return QStringLiteral("S");
    case HtmlTokenKind::EndTag: return QStringLiteral("E");
    case HtmlTokenKind::SelfClosingTag: return QStringLiteral("X");
    case HtmlTokenKind::Declaration: return QStringLiteral("D");
    case HtmlTokenKind::ProcessingInstruction: return QStringLiteral("I");
    }
    return QString();
}

// Each piece as kind, then [name] for tags or (data) for text, comments and PHP, "!" when
// left open; pieces joined by " ".
QString Describe(const QString& html)
{
    HtmlTokenizer t(html);
    HtmlToken token;
    QStringList out;
    QString joined;
    while (t.Next(token)) {
        // The code of the pieces is gathered here so that the check after the loop can show that
        // no character was lost, repeated or moved.
        joined += token.code;
        QString s = KindName(token.kind);
        // Declarations and processing instructions match neither branch and show as the bare
        // letter: "<!DOCTYPE html>" gives "D".
        if (token.IsTag())
            s += QLatin1Char('[') + token.name.toString() + QLatin1Char(']');
        else if (token.kind == HtmlTokenKind::Text || token.kind == HtmlTokenKind::Comment || token.kind == HtmlTokenKind::Php)
            s += QLatin1Char('(') + token.data.toString() + QLatin1Char(')');
        if (!token.closed)
            s += QLatin1Char('!');
        out << s;
    }
    // The pieces' code is the input, cut and nothing else.
    EXPECT_EQ(joined, html);
    return out.join(QLatin1Char(' '));
}

TEST(HtmlTokenizer, PiecesInOrderAsWritten)
{
    // The rows fix what a caller may rely on. Entities stay undecoded, while comment and PHP data
    // lose their outer blanks (" note " becomes "note"). A ">" inside PHP or a quoted value ends
    // nothing. Script and style content is one text piece up to its end tag, which may differ in
    // case and hold a blank: "<STYLE>" is closed by "</style >", and both names keep their
    // spelling. An empty script yields no text piece.
    struct Case {
        const char* html;
        const char* pieces;
    } cases[] = {
        {"<p>a &amp; b&nbsp;c</p>", "S[p] T(a &amp; b&nbsp;c) E[p]"},
        {"<br class=\"_MlrHtmlSepar\" id=\"x-CS\"/>", "X[br]"},
        {"<BR>", "S[BR]"},
        {"<!-- note -->x<!--y-->", "C(note) T(x) C(y)"},
        {"<!-- open <p>lost", "C(open <p>lost)!"},
        {"<?php echo \"?\"; ?>after", "P(echo \"?\";) T(after)"},
        {"<?php if ($a > 1) { ?>", "P(if ($a > 1) {)"},
        {"<?php never closed", "P(never closed)!"},
        {"<?xml version=\"1.0\"?><p>", "I S[p]"},
        {"<!DOCTYPE html><html>", "D S[html]"},
        {"<![CDATA[ <b> ]]>z", "D T(z)"},
        {"a < b <3 <", "T(a < b <3 <)"},
        {"x</ y>", "T(x</ y>)"},
        {"<a href=\"a>b.html\" title='it''s'>t</a>", "S[a] T(t) E[a]"},
        {"<img src=x.png width=96/>", "X[img]"},
        {"<script>if (a<b && c>d) document.write('</p>');</script><p>", "S[script] T(if (a<b && c>d) document.write('</p>');) E[script] S[p]"},
        {"<STYLE>p > a { }</style >", "S[STYLE] T(p > a { }) E[style]"},
        {"<script src=a.js></script>", "S[script] E[script]"},
        {"<p class=\"unclosed", "S[p]!"},
    };
    // Describe checks the joined code itself, so a row can fail on its pieces, on lost input or on
    // both; the markup is printed to tell the rows apart.
    for (const Case& c : cases)
        EXPECT_EQ(Describe(QString::fromUtf8(c.html)), QString::fromUtf8(c.pieces)) << c.html;
}

TEST(HtmlTokenizer, AttributesAsWritten)
{
    // Five ways to write an attribute in one tag: double quotes, single quotes around a double
    // quote, a bare name, an unquoted value and blanks around the equals sign.
    const QString html = QStringLiteral("<a HREF=\"C%2B%2B.html?x=1&amp;y=2\" data-x='q\"' checked title=plain style = \"s\"/>");
    HtmlTokenizer t(html);
    HtmlToken token;
    ASSERT_TRUE(t.Next(token));
    ASSERT_EQ(token.kind, HtmlTokenKind::SelfClosingTag);
    const std::vector<HtmlAttribute> attrs = HtmlTokenizer::Attributes(token);
    // An assertion rather than an expectation, because the lines below index up to attrs[4].
    ASSERT_EQ(attrs.size(), 5u);
    EXPECT_EQ(attrs[0].name.toString(), QStringLiteral("HREF"));
    EXPECT_EQ(attrs[0].value.toString(), QStringLiteral("C%2B%2B.html?x=1&amp;y=2"));
    EXPECT_EQ(attrs[0].quote, QLatin1Char('"'));
    EXPECT_EQ(attrs[1].value.toString(), QStringLiteral("q\""));
    // A bare name is told from one with a value by hasValue, not by looking at the value.
    EXPECT_FALSE(attrs[2].hasValue);
    EXPECT_EQ(attrs[2].name.toString(), QStringLiteral("checked"));
    EXPECT_EQ(attrs[3].value.toString(), QStringLiteral("plain"));
    EXPECT_TRUE(attrs[3].quote.isNull());
    EXPECT_EQ(attrs[4].name.toString(), QStringLiteral("style"));
    EXPECT_EQ(attrs[4].value.toString(), QStringLiteral("s"));
    // The lookup ignores case: the tag says HREF. Its result tests false when the attribute is
    // absent, so it has to be checked before it is dereferenced.
    ASSERT_TRUE(HtmlTokenizer::Attribute(token, QLatin1String("href")));
    EXPECT_FALSE(HtmlTokenizer::Attribute(token, QLatin1String("src")));
    // Source is the inside of the tag, from the name to the last attribute, without the angle
    // brackets or the closing slash.
    EXPECT_EQ(token.Source().toString().left(3), QStringLiteral("a H"));
    EXPECT_TRUE(token.Source().endsWith(QLatin1String("\"s\"")));

    // The slash before ">" closes the tag and is not part of an unquoted value: 96, not "96/".
    HtmlTokenizer u(QStringLiteral("<img width=96/>"));
    ASSERT_TRUE(u.Next(token));
    EXPECT_EQ(HtmlTokenizer::Attribute(token, QLatin1String("width"))->value.toString(), QStringLiteral("96"));
    HtmlTokenizer v(QStringLiteral("<br  />"));
    ASSERT_TRUE(v.Next(token));
    EXPECT_EQ(token.Source().toString(), QStringLiteral("br"));
}

// Python's html.parser, an independent reader, sees the same tags in the same order for
// markup without raw-text or open constructs.
TEST(HtmlTokenizer, TagsAgreeWithPythonsParser)
{
    // The tag names are in lower case because Python's parser lowers them, while the tokenizer
    // keeps them as written.
    const QString html = QStringLiteral(
        "<p class=\"mlrps1\">One <a href=\"x.html#a b\">link</a><br/>two<img src=\"lib/p.png\" width=\"96\" height=\"48\"/></p>\n"
        "<table style=\"border:1px\"><tr><td>c &lt; d</td></tr></table><!-- c --><ul><li>i</li></ul>");
    QStringList ours;
    HtmlTokenizer t(html);
    HtmlToken token;
    // Start and self-closing tags both count as "+". The script overrides handle_startendtag to
    // match, since Python's default would report an end tag for "<br/>" as well.
    while (t.Next(token))
        if (token.kind == HtmlTokenKind::StartTag || token.kind == HtmlTokenKind::SelfClosingTag)
            ours << QLatin1Char('+') + token.name.toString();
        else if (token.kind == HtmlTokenKind::EndTag)
            ours << QLatin1Char('-') + token.name.toString();
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QStringLiteral("import sys\nfrom html.parser import HTMLParser\n"
                                                   "class P(HTMLParser):\n"
                                                   "    out = []\n"
                                                   "    def handle_starttag(self, t, a): self.out.append('+' + t)\n"
                                                   "    def handle_startendtag(self, t, a): self.out.append('+' + t)\n"
                                                   "    def handle_endtag(self, t): self.out.append('-' + t)\n"
                                                   "p = P(); p.feed(sys.stdin.read()); p.close(); print(' '.join(p.out))\n")});
    ASSERT_TRUE(py.waitForStarted());
    py.write(html.toUtf8());
    // The script reads its input to the end, so it prints nothing until this side of the pipe is
    // closed.
    py.closeWriteChannel();
    ASSERT_TRUE(py.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), ours.join(QLatin1Char(' ')));
}

} // namespace
