/*
 * Turns the bytes of an HTML page into rich-text content. HtmlReader::Read decodes the bytes,
 * parses them with gumbo and lets a Builder fill a scratch document, whose content Insert later
 * puts at a cursor. The Builder gathers the style sheets first, then walks the tree, handing each
 * element a copy of its parent's State changed by defaults, sheet rules and the style attribute.
 * Block ends, list marks, page breaks and anchors are only noted on the way; Emit applies them
 * when the next item really arrives. Tables switch the current Sink to a cell while that cell's
 * children are read.
 */
#include "libs/platform/richtext/RichHtmlReader.h"

#include "libs/common/MlrUtils.h"
#include "libs/platform/html/MlrHtmlParse.h"
#include "libs/platform/richtext/RichStream.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <gumbo.h>
#include <uchardet/uchardet.h>
#include <vector>

Q_LOGGING_CATEGORY(lcHtmlImport, "mlr.richtext.html")

namespace mlr::richtext {

namespace {

// Caps a picture from a file and one from the web hook; the messages below say "64 MiB" in words,
// so a change here has to be made there too.
constexpr qint64 kMaxPictureBytes = 64 * 1024 * 1024;
// Elements nested deeper than this give their text without their formatting, read without
// recursion; tables nested deeper than the native stream allows give their cells' text.
constexpr int kMaxDepth = 400;
// Limits a colspan before the grid is laid out, so that one attribute can't make the occupancy
// rows of TableRows huge; a rowspan is limited by the rows left instead.
constexpr int kMaxSpan = 256;

// --- Decoding ---------------------------------------------------------------------------

QString MetaCharset(const QByteArray& bytes)
{
    // The pattern runs from the tag's start to the word charset, so it finds both the short form
    // (charset="utf-8") and the long one, where the charset stands inside a content attribute.
    static const QRegularExpression meta(QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_.:\\-]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Latin-1 gives one character per byte, so the pattern can run before the encoding is known. A
    // declaration past the first 4096 bytes isn't seen, and the detector is asked instead.
    const QRegularExpressionMatch m = meta.match(QString::fromLatin1(bytes.left(4096)));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Whether the bytes are printable ASCII and the blanks, without the escape of the ISO-2022
// encodings or the tilde that opens HZ's: the same text in every encoding a detector may
// name for them, so none is asked (most pages of the program's own and the fuzzing inputs).
bool PlainAscii(const QByteArray& bytes)
{
    // Bytes from 0x80 up fail whether char is signed (they are negative, below 0x20) or unsigned
    // (they are not below 0x7E). Empty input counts as plain.
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return (c >= 0x20 && c < 0x7E) || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    });
}

// Asks uchardet for a name. An empty result means "no guess", which DecodeAs turns into nullopt,
// so that DecodeHtml goes on to UTF-8.
QString DetectedCharset(const QByteArray& bytes)
{
    if (PlainAscii(bytes))
        return {};
    // The detector is a C handle: the paths after this check all have to reach uchardet_delete.
    uchardet_t detector = uchardet_new();
    if (!detector)
        return {};
    QString name;
    if (uchardet_handle_data(detector, bytes.constData(), static_cast<size_t>(bytes.size())) == 0) {
        // The detector settles on its answer when told that the data has ended, so this comes
        // before the name is asked for.
        uchardet_data_end(detector);
        // Copied into a QString here because the returned characters belong to the detector, which
        // is deleted next.
        name = QString::fromLatin1(uchardet_get_charset(detector));
    }
    uchardet_delete(detector);
    return name;
}

// Gives nullopt when the name is of no use, which tells DecodeHtml to try its next source. "ASCII"
// counts as such a name: a page that claims it but holds other bytes still gets a chance at the
// detector or UTF-8.
std::optional<QString> DecodeAs(const QString& charset, const QByteArray& bytes)
{
    if (charset.isEmpty() || charset.compare(QLatin1String("ASCII"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    QStringDecoder decoder(charset.toLatin1().constData());
    // Qt knows fewer encodings than pages may name, so an unknown one is no error but a reason to
    // try the next source.
    if (!decoder.isValid())
        return std::nullopt;
    return QString(decoder(bytes));
}

// A parsed length, percentage or size as an int: bounded first (a number of the page may
// have a hundred digits), as rounding a value beyond an int's range is undefined.
int Rounded(double v) { return v != v ? 0 : qRound(std::clamp(v, -1e9, 1e9)); }

// --- CSS ----------------------------------------------------------------------------------

using Declarations = std::vector<std::pair<QString, QString>>;

// Reads "name: value; name: value" into pairs in their written order. A repeated name stays in the
// list twice; as Apply works from front to back, the later one wins. Names are lower-cased, values
// keep their case for font families.
Declarations ParseDeclarations(const QString& text)
{
    // Made once: compiling a pattern costs more than most style attributes take to read.
    static const QRegularExpression important(QStringLiteral("\\s*!important$"), QRegularExpression::CaseInsensitiveOption);
    Declarations out;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        // Drops a part without a colon (-1) and one without a name before it (0), such as ":red".
        if (colon <= 0)
            continue;
        QString value = part.mid(colon + 1).trimmed();
        // The mark is cut off so that "red !important" reads as "red"; it gives the declaration no
        // extra weight in the cascade.
        value.remove(important);
        out.emplace_back(part.left(colon).trimmed().toLower(), value);
    }
    return out;
}

// One simple selector, matched against an element by itself, without its ancestors. An empty tag,
// class list or id asks nothing of the element.
struct Selector {
    QString tag; // empty: any
    QStringList classes;
    QString id;
    int specificity = 0;
};

// Reads forms such as "p.note#x", which gives the tag p, the class note, the id x and a
// specificity of 1 + 10 + 100 = 111. Selectors with combinators, pseudo-classes or attributes give
// nullopt, and their rule is left out.
std::optional<Selector> ParseSelector(QString text)
{
    text = text.trimmed();
    static const QRegularExpression simple(QStringLiteral("^([A-Za-z][A-Za-z0-9]*|\\*)?((?:[.#][A-Za-z0-9_\\-]+)*)$"));
    const QRegularExpressionMatch m = simple.match(text);
    // The empty text needs its own test, as both halves of the pattern are optional and it would
    // match as a selector for everything.
    if (text.isEmpty() || !m.hasMatch())
        return std::nullopt;
    Selector s;
    // "*" is stored as no tag, so that it matches like a bare ".note" and adds nothing to the
    // specificity.
    s.tag = m.captured(1) == QLatin1String("*") ? QString() : m.captured(1).toLower();
    s.specificity = s.tag.isEmpty() ? 0 : 1;
    static const QRegularExpression parts(QStringLiteral("([.#])([A-Za-z0-9_\\-]+)"));
    // Captured group 2 holds the classes and ids run together, such as ".a.b#c"; this takes them
    // apart again, adding 10 for a class and 100 for an id.
    for (auto it = parts.globalMatch(m.captured(2)); it.hasNext();) {
        const QRegularExpressionMatch p = it.next();
        if (p.captured(1) == QLatin1String(".")) {
            s.classes << p.captured(2);
            s.specificity += 10;
        } else {
            s.id = p.captured(2);
            s.specificity += 100;
        }
    }
    return s;
}

// One selector with its declarations; a rule written for "h1, h2" becomes two of these, each with
// its own copy.
struct CssRule {
    Selector selector;
    int order = 0;
    Declarations declarations;
};

// Appends to the rules read so far, so that the sheets of a page form one list in document order.
// ApplyRules relies on that order to let the later of two equal rules win.
void ParseSheet(QString css, std::vector<CssRule>& rules)
{
    static const QRegularExpression comments(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption);
    // Comments go first, since a brace inside one would upset the counting of blocks below.
    css.remove(comments);
    // Old pages wrap their sheet in an HTML comment to hide it from browsers without CSS; just the
    // two marks are removed, the rules between them stay.
    css.remove(QLatin1String("<!--"));
    css.remove(QLatin1String("-->"));
    qsizetype i = 0;
    const qsizetype n = css.size();
    while (i < n) {
        const qsizetype open = css.indexOf(QLatin1Char('{'), i);
        if (open < 0)
            break;
        // The block's end, over nested blocks (of at-rules).
        int depth = 0;
        // Counts braces up to the one that brings the depth back to 0. In "@media print { p {
        // color: red } }" the depth goes 1, 2, 1, 0, so the block ends at the last brace. When a
        // block isn't closed, close stays at n and the body runs to the end of the sheet.
        qsizetype close = open;
        for (; close < n; ++close) {
            if (css[close] == u'{')
                ++depth;
            else if (css[close] == u'}' && --depth == 0)
                break;
        }
        const QString prelude = css.mid(i, open - i).trimmed();
        const QString body = css.mid(open + 1, close - open - 1);
        // Moves past the closing brace; after an unclosed block this is n + 1, which ends the
        // loop.
        i = close + 1;
        // At-rules are passed over with their whole block, so rules nested in @media don't reach
        // the page.
        if (prelude.startsWith(QLatin1Char('@')))
            continue;
        // Parsed once for the whole selector list rather than again for each selector.
        const Declarations declarations = ParseDeclarations(body);
        // A selector that can't be read drops out alone: "h1, h2 > b" still gives a rule for h1.
        for (const QString& one : prelude.split(QLatin1Char(','))) {
            if (const auto selector = ParseSelector(one))
                rules.push_back({*selector, static_cast<int>(rules.size()), declarations});
        }
    }
}

// Gives the colour as 0xRRGGBB. nullopt stands for transparent, empty and unreadable values alike,
// so a caller that must tell transparent apart, as Apply does for backgrounds, looks at the text
// itself.
std::optional<quint32> ParseColor(QString value)
{
    value = value.trimmed().toLower();
    // Anchored at the start only, so an alpha value after the third number is ignored: "rgba(255,
    // 0, 0, 0.5)" gives 0xFF0000. Parts above 255 are cut to 255.
    static const QRegularExpression rgb(QStringLiteral("^rgba?\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)"));
    if (const QRegularExpressionMatch m = rgb.match(value); m.hasMatch())
        return (std::min(255, m.captured(1).toInt()) << 16) | (std::min(255, m.captured(2).toInt()) << 8) |
               std::min(255, m.captured(3).toInt());
    if (value == QLatin1String("transparent") || value.isEmpty())
        return std::nullopt;
    // Old pages write hexadecimal colours without their "#".
    static const QRegularExpression bareHex(QStringLiteral("^[0-9a-f]{6}$"));
    // "ff0000" becomes "#ff0000" here; without the sign it would be looked up as a colour name and
    // fail.
    if (bareHex.match(value).hasMatch())
        value.prepend(QLatin1Char('#'));
    // Takes the CSS colour names as well as the "#" forms.
    const QColor c = QColor::fromString(value);
    if (!c.isValid())
        return std::nullopt;
    // QColor puts the alpha value in the top byte; the mask leaves the three colour bytes.
    return c.rgb() & 0xFFFFFF;
}

// A CSS length in pixels; nullopt when it isn't one. A bare number counts as pixels
// (HTML attributes).
std::optional<double> ParseLength(const QString& value, double fontPx)
{
    // Allows a sign and a bare fraction, such as "-2px" or ".5em". The whole text has to be one
    // number and its unit, so "auto" and "1px 2px" don't match.
    static const QRegularExpression length(QStringLiteral("^\\s*([+-]?[0-9]*\\.?[0-9]+)\\s*([a-z%]*)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = length.match(value);
    if (!m.hasMatch())
        return std::nullopt;
    const double v = m.captured(1).toDouble();
    const QString unit = m.captured(2).toLower();
    if (unit.isEmpty() || unit == QLatin1String("px"))
        return v;
    // At 96 pixels and 72 points to the inch, 12pt gives 16 px.
    if (unit == QLatin1String("pt"))
        return v * 96.0 / 72.0;
    if (unit == QLatin1String("pc"))
        return v * 16.0;
    if (unit == QLatin1String("in"))
        return v * 96.0;
    if (unit == QLatin1String("cm"))
        return v * 96.0 / 2.54;
    if (unit == QLatin1String("mm"))
        return v * 96.0 / 25.4;
    // Both units count against the font size the caller passes in; no separate root size is known
    // here.
    if (unit == QLatin1String("em") || unit == QLatin1String("rem"))
        return v * fontPx;
    if (unit == QLatin1String("ex"))
        return v * fontPx / 2;
    // Percentages end up here along with unknown units: what they are a percentage of is the
    // caller's matter, so callers that accept them test for "%" first.
    return std::nullopt;
}

// --- The reading --------------------------------------------------------------------------

QString TagName(const GumboElement& el)
{
    // The name is compared with the lower-cased tags of the selectors, so both ways out give lower
    // case.
    if (el.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(el.tag));
    // A copy, because the next call shortens the piece in place from the whole source tag to the
    // bare name. The piece points into the parsed text, which must still be alive here.
    GumboStringPiece piece = el.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, static_cast<qsizetype>(piece.length)).toLower();
}

// A missing attribute and one without a value both come out as empty text; use HasAttribute where
// the difference counts, as for border, href or rowspan.
QString AttributeOf(const GumboElement& el, const char* name)
{
    const GumboAttribute* a = gumbo_get_attribute(&el.attributes, name);
    return a ? QString::fromUtf8(a->value) : QString();
}

// True also for an attribute written without a value, such as a bare "border".
bool HasAttribute(const GumboElement& el, const char* name) { return gumbo_get_attribute(&el.attributes, name) != nullptr; }

// What an element gives the content inside it.
struct State {
    // The look passes down by copying: Element starts from its parent's State and changes its own
    // copy, so a sibling doesn't see what its neighbour set.
    TextStyle text;
    ParaStyle para;
    bool pre = false;
    bool link = false;
    QString linkTarget, linkTag, linkName;
    int linkStyleNo = -1; // the read-hyperlink hook's number, -1 the run's own
    int headingTemplate = -1; // the "heading n" template of the heading the content is in
    // The element's own box (not inherited): background, width, float.
    RichColor boxColor;
    // The sign tells the unit apart: 200 is 200 pixels, -50 is 50 percent, 0 is no width given.
    int boxWidth = 0; // pixels, or negative percent
    QString floatSide;
    // Reset for each element; a block hands it on to m_pendingPageBreak, a table to its own item.
    bool pageBreak = false;
};

// The current data being filled: the root or a table cell.
struct Sink {
    QTextCursor cursor;
    bool fresh = true;    // the cursor's block is used by no item yet
    bool needPara = true; // the next content starts a paragraph
    // The text so far ends in a blank, or there is none yet; Text then drops the blanks at the
    // start of the next run.
    bool lastSpace = true;
};

// Walks one parsed page and writes its items into a document. It keeps references to the style,
// hooks, options and list of left-out pictures, so these must outlive it. One object serves one
// page: counters, rules and open lists aren't reset between reads.
class Builder {
public:
    Builder(RichStyle& style, QTextDocument& doc, const RichHooks& hooks, const HtmlReadOptions& options,
            std::vector<RichPictureLeftOut>& leftOut)
        : m_style(style), m_hooks(hooks), m_options(options), m_leftOut(leftOut)
    {
        m_root.cursor = QTextCursor(&doc);
        m_sink = &m_root;
        // Kept as copies from before the page adds its own styles. TextNo and ParaNo compare
        // against them to find what the page changed.
        m_baseText = style.Text(0);
        m_basePara = style.Para(0);
    }


    void Read(const GumboNode* root)
    {
        // Sheets come before any content, so that a style element far down the page also reaches
        // the elements above it.
        CollectSheets(root);
        State state;
        state.text = m_baseText;
        state.para = m_basePara;
        Children(root, state, 0);
        // An anchor at the very end (a page's "bottom") gets an empty paragraph to hold it.
        if (!m_checkpoints.empty()) {
            // At the end of the walk the anchors still waiting had no item after them to sit on,
            // so a new paragraph is asked for in the root.
            m_sink = &m_root;
            m_sink->needPara = true;
            Emit(RunOf(QString(), state), state);
        }
    }

private:
    // Uses its own stack, so that deep nesting costs no recursion, and goes into the head too,
    // which Element passes over.
    void CollectSheets(const GumboNode* root)
    {
        std::vector<const GumboNode*> stack{root};
        while (!stack.empty()) {
            const GumboNode* node = stack.back();
            stack.pop_back();
            if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT && node->type != GUMBO_NODE_TEMPLATE)
                continue;
            // Gumbo keeps the children of a document node in another part of its union than those
            // of an element or template.
            const GumboVector& children = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
            if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_STYLE) {
                QString css;
                for (unsigned i = 0; i < children.length; ++i) {
                    const auto* child = static_cast<const GumboNode*>(children.data[i]);
                    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA)
                        css += QString::fromUtf8(child->v.text.text);
                }
                ParseSheet(css, m_rules);
                // A style element holds just its text, so there is nothing further to visit below
                // it.
                continue;
            }
            // Pushed from last to first, so that they are popped in document order; the order of
            // the sheets decides between equal rules.
            for (unsigned i = children.length; i-- > 0;)
                stack.push_back(static_cast<const GumboNode*>(children.data[i]));
        }
    }

    // Text and elements are handled one after the other in the same Sink, so what one child leaves
    // pending (a paragraph due, an anchor) is picked up by the next.
    void Children(const GumboNode* node, State& state, int depth)
    {
        const GumboVector& children = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            Node(static_cast<const GumboNode*>(children.data[i]), state, depth + 1);
    }

    void Node(const GumboNode* node, const State& parent, int depth)
    {
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            // Whitespace nodes are passed on too: one between two inline elements is a real blank,
            // while Text drops one between blocks.
            Text(QString::fromUtf8(node->v.text.text), parent);
            return;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            break;
        default:
            // Comments and the like give no content.
            return;
        }
        // Ends the recursion through Node, Element and Children, whose stack use grows with the
        // page's nesting.
        if (depth > kMaxDepth) {
            FlatText(node, parent);
            return;
        }
        // A stop is seen within a few thousand elements, at a cost of one load each.
        if (m_options.stop && (++m_elements & 0xFFF) == 0 && *m_options.stop)
            throw std::runtime_error("the reading was stopped");
        Element(node, parent, depth);
    }

    // The text of a subtree, without recursion.
    void FlatText(const GumboNode* node, const State& state)
    {
        // Collected into one string and handed over in one go, so the subtree becomes a single run
        // in the look of the last element that was still read in full.
        QString text;
        std::vector<const GumboNode*> stack{node};
        while (!stack.empty()) {
            const GumboNode* n = stack.back();
            stack.pop_back();
            if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
                text += QString::fromUtf8(n->v.text.text);
            } else if (n->type == GUMBO_NODE_ELEMENT) {
                const GumboVector& children = n->v.element.children;
                // Reversed for the stack, so that the text comes out in reading order.
                for (unsigned i = children.length; i-- > 0;)
                    stack.push_back(static_cast<const GumboNode*>(children.data[i]));
            }
        }
        Text(text, state);
    }

    // A block starts a new paragraph before and after its content, and margins, borders and
    // backgrounds go to its paragraphs rather than its text. The row and cell tags matter when a
    // table is nested too deep for Table: its cells are then read as plain blocks, one under the
    // other.
    static bool IsBlock(GumboTag tag)
    {
        switch (tag) {
        case GUMBO_TAG_P:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_ADDRESS:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_NAV:
        case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_FIGURE:
        case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            return true;
        default:
            return false;
        }
    }

    // 24 half points are 12 pt, which is 16 px.
    double FontPx(const State& s) const { return s.text.sizeHalfPoints / 2.0 * 96.0 / 72.0; }

    // Returns the fallback for values it doesn't know, so that an unknown alignment leaves the
    // inherited one in place.
    static ParaAlignment AlignmentOf(const QString& value, ParaAlignment fallback)
    {
        const QString v = value.trimmed().toLower();
        if (v == QLatin1String("center") || v == QLatin1String("middle"))
            return ParaAlignment::Center;
        if (v == QLatin1String("right"))
            return ParaAlignment::Right;
        if (v == QLatin1String("justify"))
            return ParaAlignment::Justify;
        if (v == QLatin1String("left"))
            return ParaAlignment::Left;
        return fallback;
    }

    // A size as the text styles keep it, 1 to 1,638 points in half points: bounded before
    // it is rounded, as a size out of an int's range (a percentage or length of a hundred
    // digits) can't be.
    static int HalfPoints(double halfPoints) { return halfPoints >= 2 ? Rounded(std::min(halfPoints, 3276.0)) : 2; }

    // Sets the size from a keyword, a percentage or a length. Relative values count from the
    // parent's size, not from the one already in s, and a zero, negative or unreadable value
    // leaves s as it is.
    void SetFontSize(State& s, const QString& value, int parentHalfPoints)
    {
        const QString v = value.trimmed().toLower();
        // In points, doubled below for the half points the styles keep: "medium" is 12 pt and so
        // 24.
        static const std::pair<const char*, double> kKeywords[] = {{"xx-small", 7.5}, {"x-small", 7.5}, {"small", 10},
                                                                   {"medium", 12},    {"large", 13.5},  {"x-large", 18},
                                                                   {"xx-large", 24}};
        for (const auto& [name, pt] : kKeywords)
            if (v == QLatin1String(name)) {
                s.text.sizeHalfPoints = Rounded(pt * 2);
                return;
            }
        // One step up from 24 half points is 24 * 1.2 = 28.8, rounded to 29.
        if (v == QLatin1String("smaller") || v == QLatin1String("larger")) {
            s.text.sizeHalfPoints = HalfPoints(parentHalfPoints * (v == QLatin1String("smaller") ? 0.833 : 1.2));
            return;
        }
        // 150% of a parent at 24 half points gives 36. Returns even when the number is unreadable,
        // as ParseLength has no use for a percentage.
        if (v.endsWith(QLatin1Char('%'))) {
            bool ok = false;
            const double percent = v.chopped(1).toDouble(&ok);
            if (ok && percent > 0)
                s.text.sizeHalfPoints = HalfPoints(parentHalfPoints * percent / 100.0);
            return;
        }
        // The parent's size goes in as pixels and the result comes back as half points: "2em"
        // under 24 half points is 2 * 16 = 32 px, then 32 * 72 / 96 * 2 = 48.
        if (const auto px = ParseLength(v, parentHalfPoints / 2.0 * 96.0 / 72.0); px && *px > 0)
            s.text.sizeHalfPoints = HalfPoints(*px * 72.0 / 96.0 * 2);
    }

    // Takes the first family of the list, as a text style holds one name, and gives the generic
    // names a concrete font. An empty value gives an empty name.
    static QString FamilyOf(const QString& value)
    {
        QString first = value.split(QLatin1Char(',')).value(0).trimmed();
        // Takes off the quotes round a name such as 'Open Sans'; the size test keeps a lone quote
        // from being cut twice.
        if (first.size() >= 2 && (first.startsWith(QLatin1Char('\'')) || first.startsWith(QLatin1Char('"'))))
            first = first.mid(1, first.size() - 2);
        const QString lower = first.toLower();
        if (lower == QLatin1String("monospace"))
            return QStringLiteral("Courier New");
        if (lower == QLatin1String("serif"))
            return QStringLiteral("Times New Roman");
        if (lower == QLatin1String("sans-serif"))
            return QStringLiteral("Arial");
        return first;
    }

    // A paragraph's border has one style, width and colour with a switch for each side, so a value
    // for one side changes these three for the sides that are on as well. A null side means all
    // four.
    void SetBorder(ParaBorder& b, const QString& value, const char* side)
    {
        BorderStyle style = BorderStyle::None;
        // Tells "no style word was given" apart from "none", since both leave style at
        // BorderStyle::None.
        bool styled = false;
        // The parts may stand in any order, so each token is tried as a style word, then a width,
        // then a colour: "2px solid #ff0000" and "solid #ff0000 2px" give the same border.
        for (const QString& token : value.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString t = token.toLower();
            // The styles with a 3D look have no counterpart here and become a single line.
            static const std::pair<const char*, BorderStyle> kStyles[] = {
                {"none", BorderStyle::None},     {"hidden", BorderStyle::None},   {"solid", BorderStyle::Single},
                {"double", BorderStyle::Double}, {"dotted", BorderStyle::Dotted}, {"dashed", BorderStyle::Dashed},
                {"groove", BorderStyle::Single}, {"ridge", BorderStyle::Single},  {"inset", BorderStyle::Single},
                {"outset", BorderStyle::Single}};
            bool matched = false;
            for (const auto& [name, s] : kStyles)
                if (t == QLatin1String(name)) {
                    style = s;
                    styled = matched = true;
                }
            if (matched)
                continue;
            if (t == QLatin1String("thin"))
                b.width = 1;
            else if (t == QLatin1String("medium"))
                b.width = 3;
            else if (t == QLatin1String("thick"))
                b.width = 5;
            else if (const auto px = ParseLength(t, 16))
                b.width = std::max(1, Rounded(*px));
            else if (const auto color = ParseColor(t))
                b.color = *color;
        }
        // "border-width: 2px" or "border-color: red" stop here: width and colour are stored, but
        // which sides are on stays as it was.
        if (!styled)
            return;
        const bool on = style != BorderStyle::None;
        if (!side) {
            b.left = b.top = b.right = b.bottom = on;
        } else {
            const QLatin1String s(side);
            // The first side named sets the others off: the border is of that side only.
            if (b.style == BorderStyle::None)
                b.left = b.top = b.right = b.bottom = false;
            (s == QLatin1String("left") ? b.left : s == QLatin1String("top") ? b.top : s == QLatin1String("right") ? b.right : b.bottom) = on;
        }
        // Switching off one side keeps the others: after "border: 1px solid", "border-top: none"
        // clears the top and leaves the style, as three sides remain. Once the last side goes off,
        // the style returns to None.
        if (on)
            b.style = style;
        else if (!b.left && !b.top && !b.right && !b.bottom)
            b.style = BorderStyle::None;
    }

    // Reads the font shorthand up to its size and takes the rest as the family. For "italic bold
    // 12pt/14pt Arial, serif" it sets italic, bold, 12 pt and Arial.
    void SetFont(State& s, const QString& value, int parentHalfPoints)
    {
        // [style] [weight] size[/line-height] family
        const QStringList tokens = value.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int i = 0; i < tokens.size(); ++i) {
            // The weight test has to stand before the size test, since "700" starts with a digit
            // too and would otherwise be read as a size.
            const QString t = tokens[i].toLower();
            if (t == QLatin1String("italic") || t == QLatin1String("oblique"))
                s.text.italic = true;
            else if (t == QLatin1String("bold") || t == QLatin1String("bolder") || (t.toInt() >= 600 && t.size() == 3))
                s.text.bold = true;
            else if (!t.isEmpty() && (t[0].isDigit() || t[0] == u'.')) {
                // The line height after the slash is cut off and not used.
                SetFontSize(s, t.section(QLatin1Char('/'), 0, 0), parentHalfPoints);
                // A family name may hold blanks, so the remaining tokens are joined again before
                // FamilyOf picks the first name.
                if (i + 1 < tokens.size())
                    s.text.fontFamily = FamilyOf(QStringList(tokens.mid(i + 1)).join(QLatin1Char(' ')));
                return;
            }
        }
    }

    // Writes declarations into s in their order, so later ones replace earlier ones. With block
    // false, backgrounds go to the text and margins and borders are skipped; TableRows calls it
    // that way for rows and cells.
    void Apply(State& s, const Declarations& declarations, bool block, const State& parent)
    {
        const double fontPx = FontPx(parent);
        const auto px = [&](const QString& v) { return ParseLength(v, fontPx); };
        for (const auto& [name, value] : declarations) {
            const QString v = value.trimmed().toLower();
            if (name == QLatin1String("color")) {
                if (const auto c = ParseColor(v))
                    s.text.textColor = *c;
            } else if (name == QLatin1String("background-color") || name == QLatin1String("background")) {
                RichColor color;
                // The shorthand may hold an image and its position as well: for "url(x.png) #fff
                // no-repeat" the second token is the first that reads as a colour.
                for (const QString& token : v.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    if ((color = ParseColor(token)))
                        break;
                // A value without a colour changes nothing unless it says transparent or none,
                // which clear the inherited colour. A background that is just an image therefore
                // leaves it alone.
                if (color || v.contains(QLatin1String("transparent")) || v == QLatin1String("none")) {
                    // Kept beside the paragraph or text colour because tables and cells take their
                    // background from the box.
                    s.boxColor = color;
                    if (block)
                        s.para.backColor = color;
                    else
                        s.text.backColor = color;
                }
            } else if (name == QLatin1String("font-family")) {
                // Uses value and not v, as the name of the family should keep its capitals.
                s.text.fontFamily = FamilyOf(value);
            } else if (name == QLatin1String("font-size")) {
                // Measured from the parent and not from s, so that two matching rules with "120%"
                // give 120% and not 144%.
                SetFontSize(s, v, parent.text.sizeHalfPoints);
            } else if (name == QLatin1String("font-weight")) {
                // toInt gives 0 for a word, so "normal" and "400" both turn bold off, while "600"
                // and above turn it on.
                const int n = v.toInt();
                s.text.bold = v == QLatin1String("bold") || v == QLatin1String("bolder") || n >= 600;
            } else if (name == QLatin1String("font-style")) {
                s.text.italic = v == QLatin1String("italic") || v == QLatin1String("oblique");
            } else if (name == QLatin1String("font")) {
                SetFont(s, value, parent.text.sizeHalfPoints);
            } else if (name == QLatin1String("text-decoration") || name == QLatin1String("text-decoration-line")) {
                // Both flags are set from the one value, so "none" takes away the underline that
                // Defaults gave a link.
                s.text.underline = v.contains(QLatin1String("underline"));
                s.text.strike = v.contains(QLatin1String("line-through"));
            } else if (name == QLatin1String("vertical-align")) {
                // Values for other uses, such as "middle", put the text back on the line.
                s.text.vshift = v == QLatin1String("sub")     ? VShift::Subscript
                                : v == QLatin1String("super") ? VShift::Superscript
                                                              : VShift::None;
            } else if (name == QLatin1String("text-align")) {
                s.para.alignment = AlignmentOf(v, s.para.alignment);
            } else if (name == QLatin1String("text-indent")) {
                if (const auto l = px(v))
                    s.para.firstIndent = Rounded(*l);
            } else if (name == QLatin1String("line-height")) {
                bool ok = false;
                if (v.endsWith(QLatin1Char('%'))) {
                    const double p = v.chopped(1).toDouble(&ok);
                    if (ok && p > 0)
                        s.para.lineSpacingPercent = Rounded(p);
                } else if (const double f = v.toDouble(&ok); ok && f > 0) {
                    s.para.lineSpacingPercent = Rounded(f * 100);
                }
            } else if (name == QLatin1String("page-break-before") || name == QLatin1String("break-before")) {
                // Assigned rather than just switched on, so that "auto" in a stronger rule cancels
                // an "always" in a weaker one.
                s.pageBreak = v == QLatin1String("always") || v == QLatin1String("page");
            } else if (name == QLatin1String("float")) {
                s.floatSide = v;
            } else if (name == QLatin1String("width")) {
                // A percentage is stored as a negative number, "50%" as -50, so pixels and percent
                // fit in one field.
                if (v.endsWith(QLatin1Char('%')))
                    s.boxWidth = -std::clamp(v.chopped(1).toInt(), 0, 100);
                else if (const auto l = px(v))
                    s.boxWidth = Rounded(*l);
            } else if (block && name.startsWith(QLatin1String("margin"))) {
                SetMargins(s, parent, name, v, fontPx);
            } else if (block && name.startsWith(QLatin1String("border"))) {
                // Empty for plain "border". Names such as "border-collapse" leave a rest that
                // matches no case below and are skipped.
                const QString side = name.mid(7); // after "border-"
                if (name == QLatin1String("border"))
                    SetBorder(s.para.border, v, nullptr);
                else if (side == QLatin1String("top") || side == QLatin1String("right") || side == QLatin1String("bottom") ||
                         side == QLatin1String("left"))
                    SetBorder(s.para.border, v, side.toLatin1().constData());
                else if (side == QLatin1String("width") || side == QLatin1String("color") || side == QLatin1String("style"))
                    SetBorder(s.para.border, v, nullptr);
            }
        }
    }

    // Changes the sides the property names and writes all four back. Vertical margins belong to
    // the block itself, while indents are stored as the sum of the outer blocks' and its own.
    void SetMargins(State& s, const State& parent, const QString& name, const QString& v, double fontPx)
    {
        // "auto" and percentages count as no margin.
        const auto px = [&](const QString& t) { return ParseLength(t, fontPx).value_or(0); };
        // The element's own indent is what it has beyond its parent. In a blockquote (40 own)
        // inside a parent indented by 40, s holds 80 and left is 40; "margin-left: 10px" then
        // makes 40 + 10 = 50, and the right side goes back to 80 unchanged.
        double top = s.para.spaceBefore, right = s.para.rightIndent - parent.para.rightIndent,
               bottom = s.para.spaceAfter, left = s.para.leftIndent - parent.para.leftIndent;
        if (name == QLatin1String("margin")) {
            // One to four values, the missing ones mirrored as in CSS: "10px 20px" gives top 10,
            // right 20, bottom 10 and left 20.
            const QStringList t = v.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (t.isEmpty())
                return;
            top = px(t[0]);
            right = t.size() > 1 ? px(t[1]) : top;
            bottom = t.size() > 2 ? px(t[2]) : top;
            left = t.size() > 3 ? px(t[3]) : right;
        } else if (name == QLatin1String("margin-top")) {
            top = px(v);
        } else if (name == QLatin1String("margin-right")) {
            right = px(v);
        } else if (name == QLatin1String("margin-bottom")) {
            bottom = px(v);
        } else if (name == QLatin1String("margin-left")) {
            left = px(v);
        }
        // The space before and after a paragraph can't be negative, so a negative margin becomes
        // 0.
        s.para.spaceBefore = std::max(0, Rounded(top));
        s.para.spaceAfter = std::max(0, Rounded(bottom));
        // Nested margins add up: in 64 bits, then bounded, so that no depth of them overflows.
        const auto indent = [](int outer, double own) {
            return static_cast<int>(std::clamp<qint64>(qint64(outer) + Rounded(own), 0, 1000000000));
        };
        // Added to the parent's indent, not to the one in s, so that a second rule for the same
        // element replaces the first instead of adding to it.
        s.para.leftIndent = indent(parent.para.leftIndent, left);
        s.para.rightIndent = indent(parent.para.rightIndent, right);
    }

    // Applies the sheet rules that match the element from weakest to strongest, then its style
    // attribute. Must run after Defaults, which these are meant to override.
    void ApplyRules(State& s, const GumboElement& el, const QString& tag, bool block, const State& parent)
    {
        // Classes may be separated by line breaks and tabs too; simplified turns these into single
        // blanks before the split.
        const QStringList classes = AttributeOf(el, "class").simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString id = AttributeOf(el, "id");
        std::vector<const CssRule*> matched;
        for (const CssRule& rule : m_rules) {
            const Selector& sel = rule.selector;
            if (!sel.tag.isEmpty() && sel.tag != tag)
                continue;
            if (!sel.id.isEmpty() && sel.id != id)
                continue;
            // The element needs all classes of the selector; a selector without classes passes, as
            // all_of is true for an empty list.
            if (!std::all_of(sel.classes.begin(), sel.classes.end(), [&](const QString& c) { return classes.contains(c); }))
                continue;
            matched.push_back(&rule);
        }
        // Stable, so that rules of equal specificity keep their order in the page and the later
        // one is applied last. A ".note" rule (10) comes after a "p" rule (1) wherever it stands.
        std::stable_sort(matched.begin(), matched.end(), [](const CssRule* a, const CssRule* b) {
            return a->selector.specificity < b->selector.specificity;
        });
        for (const CssRule* rule : matched)
            Apply(s, rule->declarations, block, parent);
        // Applied last, so it outranks the sheet whatever the specificity of a rule.
        if (HasAttribute(el, "style"))
            Apply(s, ParseDeclarations(AttributeOf(el, "style")), block, parent);
    }

    // What the element itself means, before the style sheet: the browsers' defaults and
    // the presentational attributes.
    void Defaults(State& s, const GumboElement& el, const State& parent)
    {
        // For h1 to h6 in points, used when the style set has no heading template to take.
        static const double kHeadingPt[] = {24, 18, 14, 12, 10, 8};
        // For the sizes 1 to 7 of the font element in points; size 3 is the normal 12.
        static const double kFontSizePt[] = {7.5, 10, 12, 13.5, 18, 24, 36};
        switch (el.tag) {
        case GUMBO_TAG_B:
        case GUMBO_TAG_STRONG:
        case GUMBO_TAG_TH:
            s.text.bold = true;
            if (el.tag == GUMBO_TAG_TH)
                s.para.alignment = ParaAlignment::Center;
            break;
        case GUMBO_TAG_I:
        case GUMBO_TAG_EM:
        case GUMBO_TAG_CITE:
        case GUMBO_TAG_VAR:
        case GUMBO_TAG_DFN:
        case GUMBO_TAG_ADDRESS:
            s.text.italic = true;
            break;
        case GUMBO_TAG_U:
        case GUMBO_TAG_INS:
            s.text.underline = true;
            break;
        case GUMBO_TAG_S:
        case GUMBO_TAG_STRIKE:
        case GUMBO_TAG_DEL:
            s.text.strike = true;
            break;
        case GUMBO_TAG_SUB:
            s.text.vshift = VShift::Subscript;
            break;
        case GUMBO_TAG_SUP:
            s.text.vshift = VShift::Superscript;
            break;
        case GUMBO_TAG_CODE:
        case GUMBO_TAG_TT:
        case GUMBO_TAG_KBD:
        case GUMBO_TAG_SAMP:
            s.text.fontFamily = QStringLiteral("Courier New");
            break;
        case GUMBO_TAG_PRE:
            s.text.fontFamily = QStringLiteral("Courier New");
            // Text then keeps the blanks and line breaks of everything below this element.
            s.pre = true;
            break;
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6: {
            if (s.headingTemplate >= 0)
                break; // the template gives the look
            // Relies on gumbo numbering its heading tags in a row: h3 gives index 2, so 14 pt and
            // outline level 3.
            const int level = el.tag - GUMBO_TAG_H1;
            s.text.bold = true;
            s.text.sizeHalfPoints = Rounded(kHeadingPt[level] * 2);
            s.para.outlineLevel = level + 1;
            break;
        }
        case GUMBO_TAG_BLOCKQUOTE:
            // Counted from the parent, so that quotes inside quotes move in by another 40 px each
            // time.
            s.para.leftIndent = parent.para.leftIndent + 40;
            s.para.rightIndent = parent.para.rightIndent + 40;
            break;
        case GUMBO_TAG_CENTER:
            s.para.alignment = ParaAlignment::Center;
            break;
        case GUMBO_TAG_A:
            // An a element without an address is merely a target and shouldn't look like a link.
            if (HasAttribute(el, "href")) {
                s.text.underline = true;
                s.text.textColor = 0x0000FF;
                s.text.jump = true;
            }
            break;
        case GUMBO_TAG_FONT: {
            if (const QString face = AttributeOf(el, "face"); !face.isEmpty())
                s.text.fontFamily = FamilyOf(face);
            if (const auto c = ParseColor(AttributeOf(el, "color")))
                s.text.textColor = *c;
            const QString size = AttributeOf(el, "size").trimmed();
            bool ok = false;
            int n = size.toInt(&ok);
            if (ok) {
                // A signed size counts from the normal size 3: "+1" is 4 and so 13.5 pt, "-1" is 2
                // and so 10 pt. toInt has read the sign already.
                if (size.startsWith(QLatin1Char('+')) || size.startsWith(QLatin1Char('-')))
                    n += 3;
                // The clamp keeps the table index within 0 to 6: "+9" makes 12, which is taken as
                // size 7.
                s.text.sizeHalfPoints = Rounded(kFontSizePt[std::clamp(n, 1, 7) - 1] * 2);
            }
            break;
        }
        default:
            break;
        }
        // On a picture or table the attribute places the box itself rather than the text in it;
        // Picture reads its own.
        if (HasAttribute(el, "align") && el.tag != GUMBO_TAG_IMG && el.tag != GUMBO_TAG_TABLE)
            s.para.alignment = AlignmentOf(AttributeOf(el, "align"), s.para.alignment);
        // Sets the box colour alone, which TableRows uses for tables, rows and cells.
        if (const auto c = ParseColor(AttributeOf(el, "bgcolor")))
            s.boxColor = *c;
        // Pixels are kept from going below 0, as a negative width would be read as a percentage.
        if (const QString width = AttributeOf(el, "width").trimmed(); !width.isEmpty()) {
            if (width.endsWith(QLatin1Char('%')))
                s.boxWidth = -std::clamp(width.chopped(1).toInt(), 0, 100);
            else
                s.boxWidth = std::max(0, width.toInt());
        }
    }

    // Works out the element's State, then hands it to the method for its tag or, for plain blocks
    // and inline elements, to Children. The tags that hold no visible content return at once; the
    // text of style elements was read by CollectSheets before.
    void Element(const GumboNode* node, const State& parent, int depth)
    {
        const GumboElement& el = node->v.element;
        switch (el.tag) {
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_META:
        case GUMBO_TAG_LINK:
            return;
        default:
            break;
        }
        const bool block = IsBlock(el.tag);
        State s = parent;
        // These four describe this element's own box; left as copied, a table's width or a float
        // would pass to everything inside it.
        s.boxColor.reset();
        s.boxWidth = 0;
        s.floatSide.clear();
        s.pageBreak = false;
        if (block) {
            // A block's box doesn't pass its border and spacing to the blocks inside it.
            s.para.border = ParaBorder{};
            s.para.spaceBefore = s.para.spaceAfter = 0;
            s.para.outlineLevel = 0;
        }
        // Must be known before Defaults runs, which leaves out its fixed heading look when a
        // template is set.
        if (const int heading = HeadingTemplate(el.tag); heading >= 0) {
            // The author's heading: what the page's outer blocks gave the text, and the
            // spacing every block starts without, would override the template's look.
            s.headingTemplate = heading;
            s.text = m_baseText;
            s.para.border = m_basePara.border;
            s.para.spaceBefore = m_basePara.spaceBefore;
            s.para.spaceAfter = m_basePara.spaceAfter;
            s.para.outlineLevel = m_basePara.outlineLevel;
        }
        Defaults(s, el, parent);
        ApplyRules(s, el, TagName(el), block, parent);

        // Every name and id is an anchor of the next item (links reach any element by its
        // id; old pages name their targets); one item holds one, so anchors that meet each
        // get an item of their own there.
        Anchors(el);

        switch (el.tag) {
        case GUMBO_TAG_BR:
            // A break stays within the paragraph as a line separator character; it doesn't ask for
            // a new paragraph.
            Emit(LineBreakRun(s), s);
            return;
        case GUMBO_TAG_HR:
            HorizontalRule(s);
            return;
        case GUMBO_TAG_IMG:
            Picture(el, s);
            return;
        case GUMBO_TAG_TABLE:
            // Past the limit the switch is left and the table is read as a block whose rows and
            // cells are blocks too.
            if (m_tableDepth < kMaxTableNesting) {
                Table(node, s, depth);
                return;
            }
            break;
        case GUMBO_TAG_A:
            // Fills the link fields of s before Children copies it to the content below.
            if (HasAttribute(el, "href"))
                Link(el, s);
            break;
        case GUMBO_TAG_OL:
        case GUMBO_TAG_UL:
            List(node, s, depth);
            return;
        case GUMBO_TAG_LI:
            // An item outside a list is read as an ordinary block.
            if (!m_lists.empty()) {
                // Only noted here: Emit gives the mark to the first paragraph of the item and
                // clears it, so that further paragraphs of the same item get no marker of their
                // own. -1 means the numbering just goes on.
                m_pendingList = RichListMark{m_lists.back().listNo, m_lists.back().level, -1};
                if (const QString value = AttributeOf(el, "value"); !value.isEmpty())
                    m_pendingList->startFrom = std::max(0, value.toInt());
            }
            break;
        default:
            break;
        }
        if (block) {
            // Asks for a paragraph instead of opening one. That way "<div><p>x</p></div>" gives
            // one paragraph and not two, and a block without content gives none.
            m_sink->needPara = true;
            if (s.pageBreak)
                m_pendingPageBreak = true;
        }
        Children(node, s, depth);
        if (block) {
            // Text that follows the block in the same parent must not run on in the block's last
            // paragraph.
            m_sink->needPara = true;
            // An item that emitted nothing still has its mark pending, and the next paragraph
            // after the list would take it.
            if (el.tag == GUMBO_TAG_LI)
                m_pendingList.reset();
        }
    }

    // Lets the hook change what the link becomes, then stores the result in s. Each run and
    // picture below copies it from there.
    void Link(const GumboElement& el, State& s)
    {
        RichHyperlinkRead read;
        read.target = AttributeOf(el, "href").trimmed();
        read.extras = AttributeOf(el, "target");
        // "_blank" is stored as "blank".
        if (read.extras.startsWith(QLatin1Char('_')))
            read.extras.remove(0, 1);
        read.format = RichFormat::Html;
        read.styleNo = TextNo(s);
        read.tag = read.target;
        // The number from before the hook, to see afterwards whether the hook chose another style.
        const int own = read.styleNo;
        // Without this, an empty href would look like a link the hook had taken away.
        const bool hadTarget = !read.target.isEmpty();
        if (m_hooks.readHyperlink)
            m_hooks.readHyperlink(read);
        // A hook that takes target and tag away drops the link; its text stays.
        if (hadTarget && read.target.isEmpty() && read.tag.isEmpty())
            return;
        s.link = true;
        s.linkTarget = read.target;
        s.linkTag = read.tag;
        s.linkName = read.name;
        // A changed number goes to all runs of the link. With -1 each run finds its own, so that
        // bold words inside a link stay bold.
        s.linkStyleNo = read.styleNo != own ? read.styleNo : -1;
    }

    // Opens a list level, reads the items and closes it again. An outermost list gets a list style
    // of its own; a list inside it uses the next level of the same style.
    void List(const GumboNode* node, State& s, int depth)
    {
        const GumboElement& el = node->v.element;
        const bool ordered = el.tag == GUMBO_TAG_OL;
        ListType type = ordered ? ListType::Decimal : ListType::Bullet;
        const QString typeAttr = AttributeOf(el, "type");
        // The letters of the type attribute are compared with their case, since "a" and "A" name
        // different lists.
        if (ordered) {
            if (typeAttr == QLatin1String("a"))
                type = ListType::LowerAlpha;
            else if (typeAttr == QLatin1String("A"))
                type = ListType::UpperAlpha;
            else if (typeAttr == QLatin1String("i"))
                type = ListType::LowerRoman;
            else if (typeAttr == QLatin1String("I"))
                type = ListType::UpperRoman;
        }
        // Read after the type attribute, so the style wins over it. This looks at the element's
        // own style attribute; State has no field that would carry a list type from a sheet.
        for (const auto& [name, value] : ParseDeclarations(AttributeOf(el, "style"))) {
            if (name != QLatin1String("list-style-type") && name != QLatin1String("list-style"))
                continue;
            static const std::pair<const char*, ListType> kTypes[] = {
                {"decimal", ListType::Decimal},        {"lower-alpha", ListType::LowerAlpha}, {"lower-latin", ListType::LowerAlpha},
                {"upper-alpha", ListType::UpperAlpha}, {"upper-latin", ListType::UpperAlpha}, {"lower-roman", ListType::LowerRoman},
                {"upper-roman", ListType::UpperRoman}, {"disc", ListType::Bullet},            {"circle", ListType::Bullet},
                {"square", ListType::Bullet}};
            // Searches within the value because the shorthand may hold more, such as "square
            // inside". A value naming none of these words leaves the type alone.
            for (const auto& [word, t] : kTypes)
                if (value.toLower().contains(QLatin1String(word)))
                    type = t;
        }
        bool ok = false;
        const int start = AttributeOf(el, "start").toInt(&ok);

        int listNo, level;
        if (m_lists.empty()) {
            ListStyle list;
            list.numbered = type != ListType::Bullet;
            listNo = m_style.AppendList(list);
            level = 0;
        } else {
            listNo = m_lists.back().listNo;
            // Lists nested deeper than the style can hold share its last level.
            level = std::min(kMaxListLevel, m_lists.back().level + 1);
        }
        // A copy to edit; the change takes effect when SetListStyles gets it back below.
        std::vector<ListStyle> lists = m_style.ListStyles();
        std::vector<ListLevel>& levels = lists[static_cast<size_t>(listNo)].levels;
        // A level that exists is left as it is, so the first list at a depth decides the type and
        // start for later ones at that depth in the same outer list.
        if (levels.size() <= static_cast<size_t>(level)) {
            while (levels.size() <= static_cast<size_t>(level)) {
                const int k = static_cast<int>(levels.size());
                ListLevel l;
                // Each level moves in by 24 px with its marker one step to the left of the text:
                // level 1 has its text at 48 and its marker at 24.
                l.leftIndent = 24 * (k + 1);
                l.markerIndent = 24 * k;
                levels.push_back(l);
            }
            // The loop has stopped at level + 1 entries, so the last one is the level wanted.
            ListLevel& l = levels.back();
            l.type = type;
            static const char* const kBullets[] = {"\u2022", "o", "\u25AA"};
            // The third bullet serves all deeper levels as well.
            l.format = type == ListType::Bullet ? QString::fromUtf8(kBullets[std::min(level, 2)]) : QStringLiteral("%d.");
            l.start = ok ? start : 1;
            // levels and l point into lists and must not be used after this move.
            m_style.SetListStyles(std::move(lists));
        }
        m_lists.push_back({listNo, level});
        m_sink->needPara = true;
        Children(node, s, depth);
        m_lists.pop_back();
        m_sink->needPara = true;
        // Drops the mark of an item that emitted nothing. It also keeps text that follows a nested
        // list in the outer item from starting with a marker.
        m_pendingList.reset();
    }

    // The template "heading n" of a heading element, -1 for other elements and when the
    // style set has none that a paragraph can take.
    int HeadingTemplate(GumboTag tag) const
    {
        // Relies on gumbo numbering h1 to h6 in a row.
        if (tag < GUMBO_TAG_H1 || tag > GUMBO_TAG_H6)
            return -1;
        // The name is built from the tag, so h2 looks for "heading 2".
        const StyleTemplate* t = m_style.StyleTemplates().FindByName(QStringLiteral("heading %1").arg(tag - GUMBO_TAG_H1 + 1));
        return t && t->kind != TemplateKind::Text ? t->id : -1;
    }

    // Finds or adds the text style for a state and gives its number. What differs from text style
    // 0 is marked as local before the heading's template is resolved, so the order of the two
    // steps matters.
    int TextNo(const State& s)
    {
        TextStyle t = s.text;
        t.localProps |= DifferingProps(t, m_baseText);
        if (s.headingTemplate >= 0) {
            t.paraStyleTemplateId = s.headingTemplate;
            m_style.Resolve(t);
        }
        return m_style.FindOrAddText(t);
    }

    // The same for the paragraph, measured against paragraph style 0. Called when a paragraph
    // starts, with the state of the content that starts it.
    int ParaNo(const State& s)
    {
        ParaStyle p = s.para;
        p.localProps |= DifferingProps(p, m_basePara);
        if (s.headingTemplate >= 0) {
            p.styleTemplateId = s.headingTemplate;
            m_style.Resolve(p);
        }
        return m_style.FindOrAddPara(p);
    }

    // Builds a run in the state's look. Inside a link it carries the target, tag and name as well,
    // so a link with several looks becomes several runs with the same target.
    RichItem RunOf(const QString& text, const State& s)
    {
        RichItem item;
        item.text = text;
        item.styleNo = s.link && s.linkStyleNo >= 0 ? s.linkStyleNo : TextNo(s);
        if (s.link) {
            item.linkTarget = s.linkTarget;
            item.tag = s.linkTag;
            item.name = s.linkName;
        }
        return item;
    }

    // The same character that Text uses for the line breaks of preformatted text, and one that
    // Emit counts as a blank, so that blanks after the break are dropped.
    RichItem LineBreakRun(const State& s) { return RunOf(QString(QChar::LineSeparator), s); }

    // The element's name and id become anchors of the next item.
    void Anchors(const GumboElement& el)
    {
        // An element with the same name and id gives one anchor, as a name already waiting isn't
        // added again.
        for (const char* attribute : {"name", "id"}) {
            const QString anchor = AttributeOf(el, attribute);
            if (!anchor.isEmpty() && std::none_of(m_checkpoints.begin(), m_checkpoints.end(),
                                                  [&](const RichCheckpoint& c) { return c.name == anchor; }))
                m_checkpoints.push_back(RichCheckpoint{anchor, QString(), false});
        }
    }

    // Puts an item into the current data, opening its paragraph when one is due.
    void Emit(RichItem item, const State& s)
    {
        Sink& sink = *m_sink;
        bool open = false;
        if (sink.needPara) {
            item.newParagraph = true;
            // The innermost block's state counts here, since no outer block has opened a paragraph
            // of its own before its content.
            item.paraStyleNo = ParaNo(s);
            if (m_pendingList) {
                item.list = *m_pendingList;
                m_pendingList.reset();
            }
            // Used up by the first paragraph that follows, even when it comes from another element
            // than the one asking for the break.
            item.pageBreakBefore = m_pendingPageBreak;
            m_pendingPageBreak = false;
            // A new document, a new cell and the place after a table already have an empty block.
            // The first item goes into it; opening another would leave an empty paragraph in
            // front.
            open = !sink.fresh;
            sink.needPara = false;
            sink.lastSpace = true;
        }
        sink.fresh = false;
        if (!m_checkpoints.empty()) {
            // All but the last anchor each hold an empty run of their own before the item:
            // one holding the item's first character would put the next anchor inside the
            // word ("T", anchor, "ruth").
            for (size_t k = 0; k + 1 < m_checkpoints.size(); ++k) {
                RichItem part = item;
                part.checkpoint = m_checkpoints[k];
                // A zero-width space: the run isn't empty, so it can hold the anchor, but it shows
                // nothing.
                part.text = QString(QChar(0x200B));
                // A picture or line can't carry the placeholder text, so a text run is made
                // instead and given the item's paragraph fields.
                if (part.kind != RichItemKind::Text) {
                    part = RunOf(QString(QChar(0x200B)), s);
                    part.checkpoint = m_checkpoints[k];
                    part.newParagraph = item.newParagraph;
                    part.paraStyleNo = item.paraStyleNo;
                    part.list = item.list;
                    part.pageBreakBefore = item.pageBreakBefore;
                }
                InsertItem(m_style, sink.cursor, part, open);
                // The first of the inserts opens the paragraph; the later anchors and the item
                // itself go on in it.
                open = false;
                item.newParagraph = false;
            }
            item.checkpoint = m_checkpoints.back();
            m_checkpoints.clear();
        }
        InsertItem(m_style, sink.cursor, item, open);
        // Remembers how the run ends for the next call of Text. After a picture or a line a blank
        // is kept, as it separates the item from the text behind it.
        if (item.kind == RichItemKind::Text && !item.text.isEmpty())
            sink.lastSpace = item.text.back() == u' ' || item.text.back() == QChar::LineSeparator;
        else
            sink.lastSpace = false;
    }

    // Turns the text of a node into a run, with blanks folded unless it is preformatted.
    void Text(const QString& raw, const State& s)
    {
        QString text;
        if (s.pre) {
            text = raw;
            // Comes first, so that a "\r\n" gives one break and not two.
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        } else {
            // Starts as if a blank had just been written when the paragraph is new or the last run
            // ended in one. For "a <b> b</b>" the runs are "a " and "b", with one blank between
            // them. No-break spaces aren't among the blanks tested and stay.
            bool space = m_sink->needPara || m_sink->lastSpace;
            text.reserve(raw.size());
            for (const QChar c : raw) {
                if (c == u' ' || c == u'\n' || c == u'\r' || c == u'\t' || c == u'\f') {
                    if (!space)
                        text += QLatin1Char(' ');
                    space = true;
                } else {
                    text += c;
                    space = false;
                }
            }
        }
        // The white space between two blocks folds to nothing and ends here; emitting it would
        // open an empty paragraph.
        if (text.isEmpty())
            return;
        Emit(RunOf(text, s), s);
    }

    // Stands in a paragraph by itself: one is asked for before the line and again for what follows
    // it.
    void HorizontalRule(const State& s)
    {
        RichItem line;
        line.kind = RichItemKind::Line;
        line.styleNo = kLineStyleNo;
        m_sink->needPara = true;
        Emit(line, s);
        m_sink->needPara = true;
    }

    // Notes a picture that can't be had, for the caller's list and the log; the rest of the page
    // is still read. For data: URLs the callers pass the first 64 characters, as src holds the
    // whole picture.
    void Skip(const QString& src, const QString& why)
    {
        m_leftOut.push_back({src, why});
        qCWarning(lcHtmlImport).noquote() << "HTML import leaves out the picture" << src << ":" << why;
    }

    // An address that starts with "//" isn't counted as one; it goes to LocalFile, which refuses
    // it.
    static bool IsWebAddress(const QString& src)
    {
        return src.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
               src.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    }

    // The bytes of a picture at a web address, through the hook: each address once, within
    // the page's count and time.
    std::optional<QByteArray> Remote(const QString& src, QString& why)
    {
        // Failures are remembered too, so an address used a hundred times is asked for once and
        // its reason is given again each time.
        if (const auto known = m_fetched.find(src); known != m_fetched.end()) {
            why = known->second.second;
            return known->second.first;
        }
        std::optional<QByteArray> bytes;
        if (!m_hooks.remotePicture) {
            why = QStringLiteral("a web address, and pictures are not fetched from the web here");
        } else if (m_fetches >= kMaxRemotePictures) {
            // Compared before the time limit and counted in m_fetches, which goes up for failed
            // fetches as well.
            why = QStringLiteral("the page names more than %1 pictures on the web").arg(kMaxRemotePictures);
        } else if (m_fetchMs >= kRemoteBudgetMs) {
            // Tested before a fetch starts, so the last one may run past the budget; the ones
            // after it are refused.
            why = QStringLiteral("the time for fetching the page's pictures (%1 s) ran out").arg(kRemoteBudgetMs / 1000);
        } else {
            // A fetch can take long, so a stop is looked for before each. This stands outside the
            // try below, which would otherwise take the stop for one failed picture.
            if (m_options.stop && *m_options.stop)
                throw std::runtime_error("the reading was stopped");
            ++m_fetches;
            QElapsedTimer clock;
            clock.start();
            // An exception of the hook costs this one picture and not the page.
            try {
                bytes = m_hooks.remotePicture(src, kMaxPictureBytes, why);
            } catch (const std::exception& e) {
                bytes.reset();
                why = QString::fromUtf8(e.what());
            }
            m_fetchMs += clock.elapsed();
            // The hook is told the limit, but what it returns is measured again here.
            if (bytes && bytes->size() > kMaxPictureBytes) {
                bytes.reset();
                why = QStringLiteral("larger than 64 MiB");
            }
            if (!bytes && why.isEmpty())
                why = QStringLiteral("it couldn't be fetched");
        }
        // Reached from all the branches above, refusals included, so that the second use of an
        // address finds an entry.
        m_fetched[src] = {bytes, why};
        return bytes;
    }

    // The file a file: address names, wherever it lies; empty (and the reason) when the
    // address names none on this computer.
    static QString NamedFile(const QString& src, QString& why)
    {
        const QUrl url(src);
        const QString host = url.host();
        // Qt makes a "//host/path" of an address with a host, "localhost" too.
        const QString path = !url.isValid() || !url.isLocalFile()                           ? QString()
                             : host.isEmpty()                                                 ? url.toLocalFile()
                             : host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ? url.path(QUrl::FullyDecoded)
                                                                                              : QString();
        // Refuses a file on another host, an address that isn't a file, and a path that isn't
        // absolute.
        if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
            why = QStringLiteral("not a file on this computer");
            return {};
        }
        // Resolves "." and ".." parts, so that one file has one spelling.
        return QDir::cleanPath(path);
    }

    // The local file a src names, inside the root; empty (and the reason) when it isn't.
    QString LocalFile(const QString& src, QString& why) const
    {
        // A hook for local files decides alone; its answer is returned without the root test
        // below, and an empty one means refusal.
        if (m_hooks.localFile) {
            const QString own = m_hooks.localFile(src, m_options.baseFolder);
            if (own.isEmpty())
                why = QStringLiteral("no file it may read");
            return own;
        }
        QString path;
        // A scheme needs at least two characters, so "C:\pic.png" isn't taken for one and reaches
        // the test for absolute paths.
        static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]+):"));
        const QRegularExpressionMatch m = scheme.match(src);
        if (m.hasMatch()) {
            if (m.captured(1).compare(QLatin1String("file"), Qt::CaseInsensitive) != 0) {
                why = QStringLiteral("not a local file");
                return {};
            }
            path = QUrl(src).toLocalFile();
        } else if (src.startsWith(QLatin1String("//"))) {
            why = QStringLiteral("not a local file");
            return {};
        } else {
            // The fragment and query are cut off before the percent signs are decoded, so that an
            // encoded "#" stays part of the name: "a%23b.png#x" gives "a#b.png".
            QString relative = src.section(QLatin1Char('#'), 0, 0).section(QLatin1Char('?'), 0, 0);
            relative = QUrl::fromPercentEncoding(relative.toUtf8());
            // Tested on the decoded text, so that a leading slash written as "%2F" is seen as
            // well.
            if (QDir::isAbsolutePath(relative) || relative.startsWith(QLatin1Char('\\'))) {
                why = QStringLiteral("an absolute path");
                return {};
            }
            // May lead out of the base folder through ".."; whether that is allowed depends on the
            // root below.
            path = QDir::cleanPath(m_options.baseFolder + QLatin1Char('/') + relative);
        }
        // A root set wider than the page's folder lets the page reach pictures in neighbouring
        // folders; without one the base folder is the limit.
        const QString root = m_options.root.isEmpty() ? m_options.baseFolder : m_options.root;
        if (path.isEmpty() || root.isEmpty()) {
            why = QStringLiteral("no folder to read from");
            return {};
        }
        try {
            // The path is rewritten relative to the root, as ConfinedPath expects it; its
            // exception for a path outside becomes the reason given to the caller.
            return ConfinedPath(root, QDir(QDir(root).absolutePath()).relativeFilePath(QDir(path).absolutePath()));
        } catch (const std::exception&) {
            why = QStringLiteral("outside the folder %1").arg(root);
            return {};
        }
    }

    // Gets the bytes from a data: URL, the web or a file, checks that they are a picture, and
    // emits an item that holds them in their original format. Failures go through Skip and leave
    // no item.
    void Picture(const GumboElement& el, const State& s)
    {
        const QString src = AttributeOf(el, "src").trimmed();
        if (src.isEmpty())
            return;
        QByteArray bytes;
        QString file;
        const bool data = src.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
        if (data) {
            // The comma separates the header from the payload, as in "data:image/png;base64,AAAA".
            const qsizetype comma = src.indexOf(QLatin1Char(','));
            if (comma < 0) {
                Skip(src.left(64), QStringLiteral("a broken data: URL"));
                return;
            }
            const QByteArray payload = src.mid(comma + 1).toLatin1();
            if (src.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
                // The decoding stops at characters that aren't base64, so blanks left by a wrapped
                // attribute have to go first.
                auto decoded = QByteArray::fromBase64Encoding(QByteArray(payload).replace(' ', ""), QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded) {
                    Skip(src.left(64), QStringLiteral("a broken data: URL"));
                    return;
                }
                bytes = *decoded;
            } else {
                bytes = QByteArray::fromPercentEncoding(payload);
            }
        } else if (IsWebAddress(src)) {
            QString why;
            std::optional<QByteArray> fetched = Remote(src, why);
            if (!fetched) {
                Skip(src, why);
                return;
            }
            bytes = std::move(*fetched);
            // Keeps the address as the picture's file name.
            file = src;
        } else {
            QString why;
            // With the fileUrls option a file: address may name a file anywhere, but a localFile
            // hook comes first and then decides through LocalFile.
            const bool named = m_options.fileUrls && !m_hooks.localFile && src.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
            file = named ? NamedFile(src, why) : LocalFile(src, why);
            if (file.isEmpty()) {
                Skip(src, why);
                return;
            }
            QFile f(file);
            // Read up to one byte past the file's size (a file at the cap that grows
            // meanwhile is still refused); asking for the cap itself would make room for
            // 64 MiB, which the picture's bytes then keep.
            if (!QFileInfo(file).isFile() || f.size() > kMaxPictureBytes || !f.open(QIODevice::ReadOnly) ||
                (bytes = f.read(std::min(f.size(), kMaxPictureBytes) + 1)).size() > kMaxPictureBytes) {
                Skip(src, QStringLiteral("no readable file of at most 64 MiB"));
                return;
            }
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // No format is set, so the reader finds it from the bytes themselves. A wrong file
        // extension or media type in the page does no harm.
        QImageReader reader(&buffer);
        const QByteArray format = reader.format();
        if (format.isEmpty() || !reader.canRead()) {
            Skip(data ? src.left(64) : src, QStringLiteral("not a picture"));
            return;
        }
        RichItem item;
        item.kind = RichItemKind::Picture;
        item.styleNo = kPictureStyleNo;
        RichPicture& p = item.picture;
        p.data = bytes;
        p.graphicClass = CanonicalGraphicClass(QString::fromLatin1(format).toUpper());
        p.imageFileName = file;
        p.altText = AttributeOf(el, "alt");
        const auto size = [&](const char* attribute) {
            // A percentage gives 0, the same as a missing size, since the item keeps its size in
            // pixels.
            const QString v = AttributeOf(el, attribute).trimmed();
            return v.endsWith(QLatin1Char('%')) ? 0 : std::clamp(Rounded(ParseLength(v, 16).value_or(0)), 0, 32767);
        };
        p.width = size("width");
        p.height = size("height");
        // Positive means pixels, from the style or the width attribute; a percentage is negative
        // and leaves the size from above.
        if (s.boxWidth > 0)
            p.width = s.boxWidth;
        p.borderWidth = std::clamp(AttributeOf(el, "border").toInt(), 0, 100);
        p.hSpacing = std::clamp(AttributeOf(el, "hspace").toInt(), 0, 1000);
        p.vSpacing = std::clamp(AttributeOf(el, "vspace").toInt(), 0, 1000);
        const QString align = AttributeOf(el, "align").toLower();
        // A CSS float outranks the align attribute; the vertical placements below look at the
        // attribute alone.
        const QString side = s.floatSide.isEmpty() ? align : s.floatSide;
        if (side == QLatin1String("left"))
            p.placement = PicturePlacement::Left;
        else if (side == QLatin1String("right"))
            p.placement = PicturePlacement::Right;
        else if (align == QLatin1String("middle"))
            p.placement = PicturePlacement::Middle;
        else if (align == QLatin1String("absmiddle"))
            p.placement = PicturePlacement::AbsMiddle;
        else if (align == QLatin1String("top"))
            p.placement = PicturePlacement::AbsTop;
        else if (align == QLatin1String("bottom") || align == QLatin1String("absbottom"))
            p.placement = PicturePlacement::AbsBottom;
        if (s.link) {
            item.linkTarget = s.linkTarget;
            item.tag = s.linkTag;
        }
        // Goes through Emit like a run, so a picture in the middle of a sentence stays in its
        // paragraph.
        Emit(item, s);
    }

    // A cell with its place in the grid and its spans, both counted in grid rows and columns from
    // 0.
    struct CellAt {
        const GumboNode* node;
        int row, column, rows, columns;
    };

    // Gathers the rows in document order and goes into the row groups alone, so the rows of a
    // table nested in a cell aren't mixed in.
    static void Rows(const GumboNode* node, std::vector<const GumboNode*>& rows)
    {
        const GumboVector& children = node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (child->type != GUMBO_NODE_ELEMENT)
                continue;
            const GumboTag tag = child->v.element.tag;
            if (tag == GUMBO_TAG_TR)
                rows.push_back(child);
            else if (tag == GUMBO_TAG_THEAD || tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_TFOOT)
                Rows(child, rows);
        }
    }

    // Emits the caption, then the rows in portions. Each portion is laid out by itself, so a
    // rowspan ends with its portion.
    void Table(const GumboNode* node, const State& s, int depth)
    {
        const GumboElement& el = node->v.element;
        // A caption reads as a paragraph before the table.
        for (unsigned i = 0; i < el.children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(el.children.data[i]);
            if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_CAPTION)
                Node(child, s, depth + 1);
        }
        std::vector<const GumboNode*> all;
        Rows(node, all);
        // A table longer than a stream holds goes on as the next table.
        for (size_t from = 0; from < all.size(); from += kMaxTableRows)
            TableRows(node, {all.begin() + static_cast<std::ptrdiff_t>(from),
                             all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), from + kMaxTableRows))},
                      s, depth);
    }

    // Works in a fixed order: lay out the grid, insert the table at its full size, merge the
    // spans, fill the cells, then set the properties the cells gave. The column count has to be
    // known before the insert.
    void TableRows(const GumboNode* node, const std::vector<const GumboNode*>& rows, const State& s, int depth)
    {
        const GumboElement& el = node->v.element;
        // The grid as HTML lays it out: each cell in the first free column of its row.
        std::vector<CellAt> cells;
        // taken[r][c] says that a cell covers this place. With a rowspan of 2 on the first cell of
        // row 0, place 0 of row 1 is taken, so that row's first cell goes to column 1.
        std::vector<std::vector<bool>> taken(rows.size());
        int columns = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            const GumboVector& tds = rows[r]->v.element.children;
            int column = 0;
            for (unsigned i = 0; i < tds.length; ++i) {
                const auto* td = static_cast<const GumboNode*>(tds.data[i]);
                if (td->type != GUMBO_NODE_ELEMENT || (td->v.element.tag != GUMBO_TAG_TD && td->v.element.tag != GUMBO_TAG_TH))
                    continue;
                while (column < static_cast<int>(taken[r].size()) && taken[r][static_cast<size_t>(column)])
                    ++column;
                // Cells beyond the widest table allowed are left out.
                if (column >= kMaxTableColumns)
                    break;
                // A missing or unreadable colspan reads as 0 and becomes 1. The upper bound is at
                // least 1, as column is below the limit here.
                const int colspan = std::clamp(AttributeOf(td->v.element, "colspan").toInt(), 1, std::min(kMaxSpan, kMaxTableColumns - column));
                int rowspan = AttributeOf(td->v.element, "rowspan").toInt();
                const int left = static_cast<int>(rows.size() - r);
                // A written 0 means "down to the last row", while a missing attribute reads as 0
                // too and means 1; HasAttribute tells them apart.
                rowspan = rowspan == 0 && HasAttribute(td->v.element, "rowspan") ? left : std::clamp(rowspan, 1, left);
                for (int rr = 0; rr < rowspan; ++rr) {
                    auto& line = taken[r + static_cast<size_t>(rr)];
                    // The rows of the grid grow as cells reach into them, so they can differ in
                    // length; places past a row's end count as free.
                    if (line.size() < static_cast<size_t>(column + colspan))
                        line.resize(static_cast<size_t>(column + colspan), false);
                    for (int cc = 0; cc < colspan; ++cc)
                        line[static_cast<size_t>(column + cc)] = true;
                }
                cells.push_back({td, static_cast<int>(r), column, rowspan, colspan});
                column += colspan;
                // The widest row sets the width of the table.
                columns = std::max(columns, column);
            }
        }
        // A table without cells leaves no item; anchors waiting before it go to whatever comes
        // next.
        if (cells.empty())
            return;

        RichItem item;
        item.kind = RichItemKind::Table;
        item.styleNo = kTableStyleNo;
        item.newParagraph = true;
        RichTableProps& t = item.table;
        // A bare "border" attribute means 1, no attribute means 0.
        const int border = HasAttribute(el, "border") ? std::clamp(AttributeOf(el, "border").trimmed().isEmpty() ? 1 : AttributeOf(el, "border").toInt(), 0, 100) : 0;
        t.borderWidth = border;
        // The outer border may be thick, the cells' own is one pixel: border="5" gives 5 outside
        // and 1 inside.
        t.cellBorderWidth = border > 0 ? 1 : 0;
        // Without the attributes the browsers' usual 1 px of padding and 2 px of spacing apply.
        t.cellPadding = HasAttribute(el, "cellpadding") ? std::clamp(AttributeOf(el, "cellpadding").toInt(), 0, 1000) : 1;
        t.cellSpacing = HasAttribute(el, "cellspacing") ? std::clamp(AttributeOf(el, "cellspacing").toInt(), 0, 1000) : 2;
        t.bestWidth = s.boxWidth;
        t.backColor = s.boxColor;
        if (const auto c = ParseColor(AttributeOf(el, "bordercolor")))
            t.borderColor = t.cellBorderColor = *c;
        // Tables don't go through Emit, so the pending break is taken and cleared here.
        item.pageBreakBefore = s.pageBreak || m_pendingPageBreak;
        m_pendingPageBreak = false;
        // A table holds no checkpoint: an anchor before it goes to the first item of its
        // first cell.

        Sink& outer = *m_sink;
        const int rowCount = static_cast<int>(rows.size());
        QTextTable* table = InsertItem(m_style, outer.cursor, item, false, rowCount, columns);
        // Merged while the cells are still empty; later, Qt would join the contents of the merged
        // cells.
        for (const CellAt& c : cells)
            if (c.rows > 1 || c.columns > 1)
                table->mergeCells(c.row, c.column, c.rows, c.columns);
        t.rows.assign(static_cast<size_t>(rowCount), RichRowProps{});
        // Laid out row by row: the cell at row 2, column 1 of a table with 4 columns is entry 9.
        // Places covered by a span keep their default entry.
        t.cells.assign(static_cast<size_t>(rowCount * columns), RichCellProps{});
        ++m_tableDepth;
        for (const CellAt& c : cells) {
            const GumboElement& td = c.node->v.element;
            // A cell inherits the text look around the table, but starts from paragraph style 0
            // and outside any heading, so that outer indents and alignment don't reach into it.
            State cs = s;
            cs.boxColor.reset();
            cs.boxWidth = 0;
            cs.para = m_basePara;
            cs.headingTemplate = -1;
            // The row's look, then the cell's.
            const GumboNode* row = rows[static_cast<size_t>(c.row)];
            // Rows and cells don't pass through Element here, so the steps it would take are
            // repeated: defaults first, then the rules.
            Defaults(cs, row->v.element, s);
            ApplyRules(cs, row->v.element, QStringLiteral("tr"), false, s);
            // Set aside and cleared, so that a colour found afterwards is known to be the cell's
            // own.
            const RichColor rowColor = cs.boxColor;
            cs.boxColor.reset();
            Defaults(cs, td, s);
            ApplyRules(cs, td, TagName(td), false, s);
            RichCellProps& cp = t.cells[static_cast<size_t>(c.row * columns + c.column)];
            // The cell's colour wins; the row's shows where the cell has none.
            cp.color = cs.boxColor ? cs.boxColor : rowColor;
            cp.bestWidth = cs.boxWidth;
            QString valign = AttributeOf(td, "valign").toLower();
            // The style attribute overrides valign. The text's own vshift can't serve here, as it
            // knows nothing of top, middle and bottom.
            for (const auto& [name, value] : ParseDeclarations(AttributeOf(td, "style")))
                if (name == QLatin1String("vertical-align"))
                    valign = value.toLower();
            cp.vAlign = valign == QLatin1String("top")      ? CellVAlign::Top
                        : valign == QLatin1String("middle") ? CellVAlign::Middle
                        : valign == QLatin1String("bottom") ? CellVAlign::Bottom
                                                            : CellVAlign::Default;
            cs.boxColor.reset();
            cs.boxWidth = 0;
            // A row's name or id is an anchor of its first cell's content.
            if (&c == &cells.front() || (&c - 1)->row != c.row)
                Anchors(row->v.element);
            // Each cell has a fresh Sink, so that blank folding and paragraph starts don't carry
            // over from one cell to the next.
            Sink cell;
            cell.cursor = table->cellAt(c.row, c.column).firstCursorPosition();
            // Points to a local object, so it has to be set back before the loop goes on. A nested
            // table sees this cell as its outer Sink and returns to it in the same way.
            m_sink = &cell;
            Children(c.node, cs, depth + 1);
            m_sink = &outer;
        }
        --m_tableDepth;
        // Comes after the cells, since their colours, widths and alignment are known only now.
        SetTableProps(table, t);
        // Qt keeps a block behind every table. The cursor moves there, and as no item uses that
        // block yet, fresh lets the next one fill it.
        outer.cursor.setPosition(table->lastPosition() + 1);
        outer.fresh = true;
        outer.needPara = true;
    }

    RichStyle& m_style;
    const RichHooks& m_hooks;
    const HtmlReadOptions& m_options;
    std::vector<RichPictureLeftOut>& m_leftOut;
    // The web pictures asked for: the bytes or nullopt, and why not.
    std::map<QString, std::pair<std::optional<QByteArray>, QString>> m_fetched;
    int m_fetches = 0;
    // In milliseconds, added up over all calls of the remote-picture hook for this page.
    qint64 m_fetchMs = 0;
    // Filled before the walk and unchanged during it; ApplyRules holds pointers into it while it
    // sorts.
    std::vector<CssRule> m_rules;
    TextStyle m_baseText;
    ParaStyle m_basePara;
    Sink m_root;
    // Either m_root or the Sink of the cell being read, which lives on the stack of TableRows.
    Sink* m_sink;
    struct OpenList {
        int listNo, level;
    };
    // The lists around the current element, outermost first; the last one gives an item its list
    // number and level.
    std::vector<OpenList> m_lists;
    // The next three are requests to the next item: they are set while walking and used up by
    // Emit, the page break also by TableRows.
    std::optional<RichListMark> m_pendingList;
    std::vector<RichCheckpoint> m_checkpoints;
    bool m_pendingPageBreak = false;
    int m_tableDepth = 0;
    unsigned m_elements = 0;
};

} // namespace

// Tries the sources of the encoding from surest to weakest: a byte order mark, the page's own
// declaration, the detector, and at last UTF-8, so there is always a result.
QString DecodeHtml(const QByteArray& bytes)
{
    // A byte order mark outranks what the page declares, and is cut off so that it doesn't turn up
    // in the text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    // A name that is missing or unknown to Qt gives nullopt and leads on to the detector.
    if (const auto text = DecodeAs(MetaCharset(bytes), bytes))
        return *text;
    if (const auto text = DecodeAs(DetectedCharset(bytes), bytes))
        return *text;
    return QString::fromUtf8(bytes);
}

HtmlReader::HtmlReader(const RichHooks& hooks, HtmlReadOptions options) : m_hooks(hooks), m_options(std::move(options)) {}

// Reads the whole page before it touches the document, so a page that can't be read leaves the
// cursor's document and the style as they were.
bool HtmlReader::Insert(const QByteArray& bytes, QTextCursor& cursor, RichStyle& style)
{
    const std::optional<HtmlReadPage> page = Read(bytes, style);
    if (!page)
        return false;
    try {
        Insert(*page, cursor, style);
        return true;
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
        qCWarning(lcHtmlImport).noquote() << "HTML import failed:" << m_error;
        return false;
    }
}

// Works on copies: the items go into a scratch document and new styles into a copy of the style
// set, so the caller's are unchanged. Exceptions, a stop among them, end as nullopt with their
// text in m_error.
std::optional<HtmlReadPage> HtmlReader::Read(const QByteArray& bytes, const RichStyle& style)
{
    // The lists and the error text describe the last read, so they start empty each time.
    m_skipped.clear();
    m_leftOut.clear();
    m_error.clear();
    try {
        const QByteArray utf8 = DecodeHtml(bytes).toUtf8();
        mlr::html::ParsedHtml parsed = mlr::html::ParseHtml(utf8);
        if (!parsed.Ok()) {
            m_error = parsed.Error();
            return std::nullopt;
        }
        // Decoding and parsing have no stop test of their own in this method, so a stop that came
        // meanwhile is seen here, before the longer work starts.
        if (m_options.stop && *m_options.stop)
            throw std::runtime_error("the reading was stopped");
        RichStyle scratchStyle = style;
        QTextDocument scratch;
        // The scratch document is thrown away, so keeping its undo steps would cost memory for
        // nothing.
        scratch.setUndoRedoEnabled(false);
        HtmlReadPage page;
        {
            // One edit block: Qt rescans a document's frames after every edit outside one,
            // which makes a page with many tables quadratic.
            QTextCursor block(&scratch);
            block.beginEditBlock();
            Builder builder(scratchStyle, scratch, m_hooks, m_options, m_leftOut);
            builder.Read(parsed.Document());
            block.endEditBlock();
        }
        for (const RichPictureLeftOut& left : m_leftOut)
            m_skipped << left.source;
        // A document without text still counts one character, the end of its single paragraph.
        page.empty = scratch.characterCount() <= 1;
        // Frees the tree before the content is taken out, so a large page isn't held in memory
        // twice. The Builder that pointed into it is gone by now.
        parsed = {};
        page.content = TakeContent(scratch, scratchStyle);
        return page;
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
        qCWarning(lcHtmlImport).noquote() << "HTML import failed:" << m_error;
        return std::nullopt;
    }
}

// Puts content that was read earlier at the cursor, in place of its selection. Exceptions go on to
// the caller; the Insert above is the one that turns them into an error text.
void HtmlReader::Insert(const HtmlReadPage& page, QTextCursor& cursor, RichStyle& style)
{
    // Removal and insertion form one edit block, so one undo takes both back.
    cursor.beginEditBlock();
    // Ends the edit block in its destructor, so it is closed even when InsertContent throws; an
    // open block would hold back the document's updates.
    struct EndEdit {
        QTextCursor& c;
        ~EndEdit() { c.endEditBlock(); }
    } endEdit{cursor};
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    InsertContent(page.content, cursor, style);
}

} // namespace mlr::richtext
