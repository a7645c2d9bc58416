#include "libs/platform/html/MlrHtmlUtils.h"

#include "libs/platform/html/MlrHtmlParse.h"
#include "libs/platform/htmlparser/HtmlTokenizer.h"

#include <gumbo.h>

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <iterator>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <utility>
#include <vector>

namespace mlr {

namespace {

// HTML 4 names of U+00A1 to U+00FF, in code order; the not sign (U+00AC) and the pilcrow
// (U+00B6) are written as they are, so their rows are empty.
const char* const kLatin1EntityNames[] = {
    "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect", "uml", "copy", "ordf", "laquo", nullptr,
    "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute", "micro", nullptr, "middot", "cedil",
    "sup1", "ordm", "raquo", "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc", "Atilde",
    "Auml", "Aring", "AElig", "Ccedil", "Egrave", "Eacute", "Ecirc", "Euml", "Igrave", "Iacute", "Icirc",
    "Iuml", "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml", "times", "Oslash", "Ugrave",
    "Uacute", "Ucirc", "Uuml", "Yacute", "THORN", "szlig", "agrave", "aacute", "acirc", "atilde", "auml",
    "aring", "aelig", "ccedil", "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc", "iuml",
    "eth", "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml", "divide", "oslash", "ugrave", "uacute",
    "ucirc", "uuml", "yacute", "thorn", "yuml"};
static_assert(std::size(kLatin1EntityNames) == 0xFF - 0xA1 + 1);

// Central European letters that are written as decimal references.
constexpr char16_t kNumericReferenceLetters[] = {0x0105, 0x010C, 0x010D, 0x010F, 0x0118, 0x0119, 0x011A, 0x011B,
                                                 0x0139, 0x013A, 0x0147, 0x0148, 0x0150, 0x0151, 0x0154, 0x0155,
                                                 0x0158, 0x0159, 0x0165, 0x016E, 0x016F, 0x0170, 0x0171};

// Letters of code page 1250 and their byte there.
struct EastEuropeRow {
    char16_t letter;
    char16_t byte;
};
constexpr EastEuropeRow kEastEuropeBytes[] = {
    {0x0102, 195}, {0x0103, 227}, {0x0104, 165}, {0x0105, 185}, {0x0106, 198}, {0x0107, 230}, {0x010C, 200},
    {0x010D, 232}, {0x010E, 207}, {0x010F, 239}, {0x0111, 240}, {0x0118, 202}, {0x0119, 234}, {0x011A, 204},
    {0x011B, 236}, {0x0139, 197}, {0x013A, 229}, {0x013D, 188}, {0x013E, 190}, {0x0141, 163}, {0x0142, 179},
    {0x0143, 209}, {0x0144, 241}, {0x0147, 210}, {0x0148, 242}, {0x0150, 213}, {0x0151, 245}, {0x0154, 192},
    {0x0155, 224}, {0x0158, 216}, {0x0159, 248}, {0x015E, 170}, {0x015F, 186}, {0x0162, 222}, {0x0163, 254},
    {0x016E, 217}, {0x016F, 249}, {0x0170, 219}, {0x0171, 251}, {0x017B, 175}, {0x017C, 191}, {0x02C7, 161},
    {0x02D8, 162}, {0x02D9, 255}, {0x02DB, 178}, {0x02DD, 189}};

std::function<bool()>& EastEuropeOutputProbe()
{
    static std::function<bool()> probe;
    return probe;
}

const QString kLineBreak = QStringLiteral("\r\n");

bool IsBlank(QChar c) { return c.unicode() <= 32; }

int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

// The byte written as "%XX" at position i of s, or -1.
int PercentByteAt(const QString& s, qsizetype i)
{
    if (i + 2 >= s.size() || s[i] != QLatin1Char('%')) return -1;
    const int high = HexValue(s[i + 1]);
    const int low = HexValue(s[i + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Writes the byte as two upper-case hex digits at o and returns the position after them.
QChar* PutHexByte(QChar* o, int byte)
{
    static const char digits[] = "0123456789ABCDEF";
    *o++ = QLatin1Char(digits[(byte >> 4) & 15]);
    *o++ = QLatin1Char(digits[byte & 15]);
    return o;
}

void AppendHexByte(QString& out, int byte)
{
    QChar pair[2];
    PutHexByte(pair, byte);
    out.append(pair, 2);
}

// The number of bytes of the UTF-8 sequence starting at bytes[i] when it is complete and
// valid (no overlong forms, no surrogates, nothing above U+10FFFF); 0 otherwise.
int ValidUtf8Length(const std::vector<int>& bytes, size_t i)
{
    const int b0 = bytes[i];
    int len = 0, min = 0;
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; min = 0x10000; }
    else return 0;
    if (i + size_t(len) > bytes.size()) return 0;
    char32_t cp = char32_t(b0 & (0x7F >> len));
    for (int k = 1; k < len; ++k) {
        const int b = bytes[i + size_t(k)];
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | char32_t(b & 0x3F);
    }
    if (cp < char32_t(min) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Percent-decoding shared by the URL decoders: a run of "%XX" is collected and read as
// UTF-8; a byte that starts no valid sequence is written back as it stood ("%XX"), so no
// text is lost. With keepLineBreaks an encoded CR or LF stays as written too.
QString PercentDecode(const QString& s, bool keepLineBreaks, bool plusAsBlank = true)
{
    QString out;
    out.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (plusAsBlank && c == QLatin1Char('+')) {
            out += QLatin1Char(' ');
            ++i;
            continue;
        }
        std::vector<int> run;
        qsizetype j = i;
        for (int b; (b = PercentByteAt(s, j)) >= 0; j += 3) {
            if (keepLineBreaks && (b == 0x0D || b == 0x0A)) break;
            run.push_back(b);
        }
        if (run.empty()) {
            if (keepLineBreaks && PercentByteAt(s, i) >= 0) {
                out += s.mid(i, 3); // an encoded line break
                i += 3;
            } else {
                out += c;
                ++i;
            }
            continue;
        }
        for (size_t k = 0; k < run.size();) {
            const int len = ValidUtf8Length(run, k);
            if (len == 0) {
                out += s.mid(i + qsizetype(k) * 3, 3);
                ++k;
                continue;
            }
            QByteArray bytes;
            for (int n = 0; n < len; ++n) bytes += char(run[k + size_t(n)]);
            out += QString::fromUtf8(bytes);
            k += size_t(len);
        }
        i = j;
    }
    return out;
}

// ---- HTMLToText --------------------------------------------------------------------------

bool IsTag(const GumboNode* node, std::initializer_list<GumboTag> tags)
{
    return node->type == GUMBO_NODE_ELEMENT && std::find(tags.begin(), tags.end(), node->v.element.tag) != tags.end();
}

// Tags whose start and end separate blocks by an empty line.
bool IsBlockTag(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_DIV: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_P: case GUMBO_TAG_PRE: case GUMBO_TAG_TR:
        return true;
    default:
        return false;
    }
}

// Writes text pieces with the separators the tags between them call for. Separators are
// only ever written between two texts, so leading and trailing tags give nothing.
class TextWriter {
public:
    void LineBreakTag()
    {
        ++FPendingLines;
        FAfterTextWithoutBlank = false;
    }
    void BlockTag()
    {
        FPendingLines = std::max(FPendingLines, 2);
        FAfterTextWithoutBlank = false;
    }

    void Text(QStringView raw, bool preformatted)
    {
        if (IsWhiteSpaceAlone(raw)) {
            // Kept only where it separates two words: right after a text that didn't end
            // in white space; it then stands in for the blank before the next text.
            if (FStarted && FAfterTextWithoutBlank)
                FPendingWhiteSpace = preformatted ? raw.toString() : Normalised(raw);
            FAfterTextWithoutBlank = false;
            return;
        }
        // Blanks at either end are trimmed (each run of them is one blank unless
        // preformatted): the text itself goes on from its first other character to its last.
        qsizetype begin = 0, end = raw.size();
        if (!preformatted) {
            while (begin < end && IsBlank(raw[begin])) ++begin;
            while (end > begin && IsBlank(raw[end - 1])) --end;
        }
        if (FStarted) {
            if (FPendingLines > 0)
                for (int n = 0; n < FPendingLines; ++n) FOut += kLineBreak;
            else if (!FPendingWhiteSpace.isEmpty())
                FOut += FPendingWhiteSpace;
            else if (FEndedInBlank || begin > 0)
                FOut += QLatin1Char(' ');
        }
        if (preformatted)
            FOut += raw;
        else
            AppendNormalised(raw.mid(begin, end - begin));
        FStarted = true;
        FPendingLines = 0;
        FPendingWhiteSpace.clear();
        FEndedInBlank = end < raw.size();
        FAfterTextWithoutBlank = !IsBlank(raw.back());
    }

    const QString& Result() const { return FOut; }
    QString TakeResult() { return std::move(FOut); }

private:
    // Every run of white space (codes up to 32) as one blank.
    static QString Normalised(QStringView raw)
    {
        QString r;
        AppendNormalisedTo(r, raw);
        return r;
    }
    void AppendNormalised(QStringView raw) { AppendNormalisedTo(FOut, raw); }
    static void AppendNormalisedTo(QString& anOut, QStringView raw)
    {
        // Written in place: a topic's whole text passes here.
        const qsizetype at = anOut.size();
        anOut.resize(at + raw.size());
        QChar* const start = anOut.data() + at;
        QChar* out = start;
        const QChar* in = raw.data();
        const QChar* const end = in + raw.size();
        const auto step = [&](QChar c) {
            if (!IsBlank(c)) *out++ = c;
            else if (out == start || out[-1] != QLatin1Char(' ')) *out++ = QLatin1Char(' ');
        };
#ifdef __SSE2__
        // Eight units at a time where they go out as they are: every blank among them a
        // space, none right after another blank (the last one written included). Most text
        // is words between single spaces.
        const __m128i space = _mm_set1_epi16(' ');
        for (; end - in >= 8; in += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            const unsigned blanks = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(v, space), _mm_setzero_si128())));
            const unsigned spaces = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, space)));
            const bool afterBlank = out != start && out[-1] == QLatin1Char(' ');
            if (blanks == spaces && (blanks & (blanks << 2)) == 0 && !(afterBlank && (blanks & 1u))) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
                out += 8;
            } else {
                for (int k = 0; k < 8; ++k) step(in[k]);
            }
        }
#endif
        for (; in != end; ++in) step(*in);
        anOut.truncate(out - anOut.constData());
    }
    static bool IsWhiteSpaceAlone(QStringView text)
    {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return IsBlank(c) || c.unicode() == 0x00A0; });
    }

    QString FOut;
    bool FStarted = false;
    int FPendingLines = 0;
    QString FPendingWhiteSpace;
    bool FEndedInBlank = false;
    bool FAfterTextWithoutBlank = false;
};

} // namespace

// ---- HTML ---------------------------------------------------------------------------------

QString HTMLEncode(const QString& AStr)
{
    // Characters are not first moved into code page 1250 here: the output writer encodes
    // the text in the project's code page itself, and a moved letter would come out as
    // another character (an "a" with ogonek as the entity of the superscript one).
    // Templates encode every caption of a site, mostly plain ASCII: such a text is given
    // back as it is.
    if (std::none_of(AStr.begin(), AStr.end(), [](QChar qc) {
            const char16_t c = qc.unicode();
            return c == '"' || c == '&' || c == '<' || c == '>' || c >= 0xA1;
        }))
        return AStr;
    QString out;
    out.reserve(AStr.size() + AStr.size() / 8);
    for (QChar qc : AStr) {
        const char16_t c = qc.unicode();
        switch (c) {
        case '"': out += QLatin1String("&quot;"); continue;
        case '&': out += QLatin1String("&amp;"); continue;
        case '<': out += QLatin1String("&lt;"); continue;
        case '>': out += QLatin1String("&gt;"); continue;
        case 0x20AC: out += QLatin1String("&euro;"); continue;
        case 0x2122: out += QLatin1String("&trade;"); continue;
        default: break;
        }
        if (c >= 0xA1 && c <= 0xFF && kLatin1EntityNames[c - 0xA1]) {
            out += QLatin1Char('&');
            out += QLatin1String(kLatin1EntityNames[c - 0xA1]);
            out += QLatin1Char(';');
        } else if (c >= kNumericReferenceLetters[0] &&
                   std::find(std::begin(kNumericReferenceLetters), std::end(kNumericReferenceLetters), c) !=
                       std::end(kNumericReferenceLetters)) {
            out += QStringLiteral("&#%1;").arg(int(c));
        } else {
            out += qc;
        }
    }
    return out;
}

QString HTMLDecode(const QString& AStr)
{
    QString out;
    out.reserve(AStr.size());
    const qsizetype n = AStr.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (AStr[i] != QLatin1Char('&')) {
            out += AStr[i];
            continue;
        }
        const QStringView rest = QStringView(AStr).mid(i + 1);
        static const std::pair<const char*, char16_t> named[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}};
        bool done = false;
        for (const auto& [name, ch] : named)
            if (rest.startsWith(QLatin1String(name))) {
                out += QChar(ch);
                i += qsizetype(std::strlen(name));
                done = true;
                break;
            }
        if (!done && rest.startsWith(QLatin1Char('#'))) {
            // "&#n;" or "&#xh;": a code point of Unicode (no surrogates, not 0).
            qsizetype k = 1;
            int base = 10;
            if (k < rest.size() && (rest[k] == QLatin1Char('x') || rest[k] == QLatin1Char('X'))) {
                base = 16;
                ++k;
            }
            const qsizetype digitsStart = k;
            char32_t cp = 0;
            bool inRange = true;
            for (; k < rest.size(); ++k) {
                const int d = HexValue(rest[k]);
                if (d < 0 || d >= base) break;
                cp = cp * char32_t(base) + char32_t(d);
                if (cp > 0x10FFFF) inRange = false, cp = 0x110000;
            }
            if (k > digitsStart && k < rest.size() && rest[k] == QLatin1Char(';') && inRange && cp != 0 &&
                !(cp >= 0xD800 && cp <= 0xDFFF)) {
                out += QString::fromUcs4(&cp, 1);
                i += k + 1;
                done = true;
            }
        }
        if (!done) {
            QString shown = QStringLiteral("&");
            if (i + 1 < n) shown += AStr[i + 1];
            throw html::EConvertError(QStringLiteral("Invalid HTML encoded character (%1) at position %2").arg(shown).arg(i + 1));
        }
    }
    return out;
}

QString HTMLMarkInvisibles(const QString& S)
{
    const auto invisible = [](char16_t c) {
        return c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) ||
               (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
    };
    if (std::none_of(S.begin(), S.end(), [&](QChar c) { return invisible(c.unicode()); }))
        return S;
    QString out;
    out.reserve(S.size() + 16);
    for (QChar c : S) {
        if (invisible(c.unicode()))
            out += QLatin1String("&#") + QString::number(c.unicode()) + QLatin1Char(';');
        else
            out += c;
    }
    return out;
}

QString HTMLDirAuto(const QString& S)
{
    static const QRegularExpression kStart(QStringLiteral("<(p|li|h[1-6])(?=[\\s>/])(?![^>]*\\sdir\\s*=)"),
                                           QRegularExpression::CaseInsensitiveOption);
    return QString(S).replace(kStart, QStringLiteral("<\\1 dir=\"auto\""));
}

QString HTMLEscape(const QString& S)
{
    QString out;
    out.reserve(S.size());
    for (QChar c : S) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("&quot;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        default: out += c;
        }
    }
    return out;
}

QString HTMLEscapeQuote(const QString& S)
{
    QString out = S;
    return out.replace(QLatin1Char('"'), QLatin1String("&#34;"));
}

QString HTMLToText(const QString& HtmlInput)
{
    if (HtmlInput.isEmpty()) return QString();
    const QByteArray utf8 = HtmlInput.toUtf8();
    const html::ParsedHtml parsed = html::ParseHtml(utf8);
    if (!parsed.Ok())
        return QString();

    TextWriter writer;
    // Walked without recursion: a deeply nested page must not exhaust the stack. An entry
    // with `leaving` set stands for the element's end tag.
    struct Step {
        const GumboNode* node;
        bool leaving;
        int preformatted; // depth of preformatted elements around the node
    };
    std::vector<Step> stack{{parsed.Document(), false, 0}};
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const GumboNode* node = step.node;
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            writer.Text(QString::fromUtf8(node->v.text.text), step.preformatted > 0);
            break;
        case GUMBO_NODE_DOCUMENT:
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboVector* children = nullptr;
            int preformatted = step.preformatted;
            if (node->type == GUMBO_NODE_DOCUMENT) {
                children = &node->v.document.children;
            } else {
                // Contents that a reader never shows as text.
                if (node->type == GUMBO_NODE_TEMPLATE ||
                    IsTag(node, {GUMBO_TAG_HEAD, GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_TITLE}))
                    break;
                const GumboTag tag = node->v.element.tag;
                if (step.leaving) {
                    if (IsBlockTag(tag)) writer.BlockTag();
                    break;
                }
                if (tag == GUMBO_TAG_BR) writer.LineBreakTag();
                else if (tag == GUMBO_TAG_HR || IsBlockTag(tag)) writer.BlockTag();
                if (IsTag(node, {GUMBO_TAG_PRE, GUMBO_TAG_LISTING, GUMBO_TAG_XMP, GUMBO_TAG_PLAINTEXT, GUMBO_TAG_TEXTAREA}))
                    ++preformatted;
                stack.push_back({node, true, step.preformatted});
                children = &node->v.element.children;
            }
            for (unsigned k = children->length; k > 0; --k)
                stack.push_back({static_cast<const GumboNode*>(children->data[k - 1]), false, preformatted});
            break;
        }
        case GUMBO_NODE_COMMENT:
            break;
        }
    }
    return writer.Result();
}

// ---- JavaScript ---------------------------------------------------------------------------

// ---- HTMLToText of the program's own markup ----------------------------------------------

namespace {

using htmlparser::HtmlToken;
using htmlparser::HtmlTokenKind;

// The elements the plain markup may hold, by how an HTML parser's tree building treats them
// in a body (a fragment without a doctype is read in quirks mode).
enum class El : uint8_t {
    Unknown,
    Phrase,   // inline, no special parsing: closed only by its own end tag or by an ancestor's
    A,        // a link: a second one inside would close the first
    Void,     // img, wbr
    Br,
    Hr,
    P,
    Block,    // div: closes an open paragraph, separates blocks
    Heading,  // h1 to h6
    Closer,   // closes an open paragraph, no separation of its own (lists, quotes, sections)
    Li,
    Table,
    Section,  // tbody, thead, tfoot
    Tr,
    Cell,     // td, th
};

El ElementOf(QStringView aName)
{
    static const QHash<QString, El> kinds = [] {
        QHash<QString, El> k;
        for (const char* n : {"abbr", "b", "bdi", "bdo", "big", "cite", "code", "del", "dfn", "em", "font", "i", "ins", "kbd", "mark",
                              "q", "s", "samp", "small", "span", "strike", "strong", "sub", "sup", "tt", "u", "var"})
            k.insert(QString::fromLatin1(n), El::Phrase);
        for (const char* n : {"ul", "ol", "blockquote", "center", "section", "article", "aside", "header", "footer", "nav", "main",
                              "figure", "figcaption", "address"})
            k.insert(QString::fromLatin1(n), El::Closer);
        for (const char* n : {"h1", "h2", "h3", "h4", "h5", "h6"})
            k.insert(QString::fromLatin1(n), El::Heading);
        for (const char* n : {"tbody", "thead", "tfoot"})
            k.insert(QString::fromLatin1(n), El::Section);
        const std::pair<const char*, El> single[] = {{"a", El::A}, {"img", El::Void}, {"wbr", El::Void}, {"br", El::Br},
                                                     {"hr", El::Hr}, {"p", El::P}, {"div", El::Block}, {"li", El::Li},
                                                     {"table", El::Table}, {"tr", El::Tr}, {"td", El::Cell}, {"th", El::Cell}};
        for (const auto& [n, e] : single)
            k.insert(QString::fromLatin1(n), e);
        return k;
    }();
    if (aName.size() > 10)
        return El::Unknown;
    char16_t lower[10];
    for (qsizetype i = 0; i < aName.size(); ++i) {
        const char16_t c = aName[i].unicode();
        lower[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    return kinds.value(QString(reinterpret_cast<const QChar*>(lower), aName.size()), El::Unknown);
}

// Elements whose start and end separate blocks (HTMLToText's block tags among them).
bool Separates(El e) { return e == El::P || e == El::Block || e == El::Heading || e == El::Tr; }
// Where text or an element other than the table's own parts would be moved before the table.
bool InTableContext(El e) { return e == El::Table || e == El::Section || e == El::Tr; }

bool IsParserSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r'; }

// The character of "&name;" among the names the export writes.
std::optional<char16_t> NamedReference(QStringView aName)
{
    static const QHash<QString, char16_t> names = [] {
        QHash<QString, char16_t> n{{QStringLiteral("amp"), u'&'},      {QStringLiteral("lt"), u'<'},
                                   {QStringLiteral("gt"), u'>'},       {QStringLiteral("quot"), u'"'},
                                   {QStringLiteral("apos"), u'\''},    {QStringLiteral("nbsp"), char16_t(0xA0)},
                                   {QStringLiteral("euro"), char16_t(0x20AC)}, {QStringLiteral("trade"), char16_t(0x2122)}};
        for (char16_t c = 0xA1; c <= 0xFF; ++c)
            if (kLatin1EntityNames[c - 0xA1])
                n.insert(QString::fromLatin1(kLatin1EntityNames[c - 0xA1]), c);
        return n;
    }();
    const auto it = names.constFind(aName.toString());
    if (it == names.constEnd())
        return std::nullopt;
    return it.value();
}

// A numeric reference's code point when a parser gives it unchanged.
bool PlainCodePoint(char32_t cp)
{
    if (cp >= 0x20 && cp <= 0x7E)
        return true;
    if (cp < 0xA0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF || (cp >= 0xFDD0 && cp <= 0xFDEF))
        return false;
    return (cp & 0xFFFE) != 0xFFFE;
}

// The text of markup fed token by token, while it stays within the plain markup.
struct PlainMarkupText {
    struct Open {
        El kind;
        QString name; // lower case (to match end tags of phrases)
        bool formatting = false; // one of the elements a parser reopens when closed by another's end
    };
    TextWriter writer;
    std::vector<Open> open;
    QString text; // the text run not yet handed to the writer
    // Or the run as it stands in the input, when it is one piece without references: most
    // of a page's text, handed on without a copy.
    QStringView pending;
    bool plain = true;

    void Refuse() { plain = false; }

    void Flush()
    {
        if (!pending.isEmpty())
            writer.Text(pending, false);
        else if (!text.isEmpty())
            writer.Text(text, false);
        pending = {};
        text.resize(0); // keeps its room for the next run
    }

    // Index of the nearest open element of that kind inside the scope (table parts bound
    // every scope); -1 when none.
    int InScope(El aKind, bool aTableScope = false) const
    {
        for (int i = int(open.size()) - 1; i >= 0; --i) {
            const El e = open[size_t(i)].kind;
            if (e == aKind)
                return i;
            if (e == El::Table || (!aTableScope && e == El::Cell))
                return -1;
        }
        return -1;
    }

    // Closes the elements from the top down to index aFrom, as end tags would. A formatting
    // element closed so, by another's end, the parser opens again before the next text,
    // and that changes which element is current: not followed here.
    void PopTo(int aFrom)
    {
        for (size_t i = size_t(aFrom) + 1; i < open.size(); ++i)
            if (open[i].formatting)
                return Refuse();
        bool separated = false;
        while (int(open.size()) > aFrom) {
            separated = separated || Separates(open.back().kind);
            open.pop_back();
        }
        if (separated)
            writer.BlockTag();
    }

    void CloseParagraph()
    {
        if (const int p = InScope(El::P); p >= 0)
            PopTo(p);
    }

    // The nearest table part on the stack: a cell, a row, a section or the table.
    int NearestTablePart() const
    {
        for (int i = int(open.size()) - 1; i >= 0; --i)
            if (open[size_t(i)].kind == El::Cell || InTableContext(open[size_t(i)].kind))
                return i;
        return -1;
    }

    El Current() const { return open.empty() ? El::Unknown : open.back().kind; }

    void Push(El aKind, QStringView aName)
    {
        static const QStringList formatting = {QStringLiteral("a"),  QStringLiteral("b"),     QStringLiteral("big"),
                                               QStringLiteral("code"), QStringLiteral("em"),  QStringLiteral("font"),
                                               QStringLiteral("i"),  QStringLiteral("s"),     QStringLiteral("small"),
                                               QStringLiteral("strike"), QStringLiteral("strong"), QStringLiteral("tt"),
                                               QStringLiteral("u")};
        const QString name = aName.toString().toLower();
        open.push_back({aKind, name, formatting.contains(name)});
        if (Separates(aKind))
            writer.BlockTag();
    }

    void Start(El e, QStringView aName)
    {
        if (InTableContext(Current()) && e != El::Section && e != El::Tr && e != El::Cell)
            return Refuse(); // moved before the table
        switch (e) {
        case El::Unknown: return Refuse();
        case El::A:
            for (const Open& o : open)
                if (o.kind == El::A)
                    return Refuse();
            return Push(e, aName);
        case El::Phrase: return Push(e, aName);
        case El::Void: return;
        case El::Br: return writer.LineBreakTag();
        case El::Hr:
            CloseParagraph();
            return writer.BlockTag();
        case El::Heading:
            CloseParagraph();
            if (Current() == El::Heading)
                PopTo(int(open.size()) - 1);
            return Push(e, aName);
        case El::P:
        case El::Block:
        case El::Closer:
            CloseParagraph();
            return Push(e, aName);
        case El::Li:
            for (int i = int(open.size()) - 1; i >= 0; --i) {
                const El o = open[size_t(i)].kind;
                if (o == El::Li) {
                    PopTo(i);
                    break;
                }
                if (o != El::Phrase && o != El::A && o != El::P && o != El::Block && !(o == El::Closer && open[size_t(i)].name == u"address"))
                    break;
            }
            CloseParagraph();
            return Push(e, aName);
        case El::Table: return Push(e, aName); // quirks mode: an open paragraph stays
        case El::Section:
            if (Current() != El::Table)
                return Refuse();
            return Push(e, aName);
        case El::Tr:
        case El::Cell: {
            const int part = NearestTablePart();
            if (part < 0)
                return Refuse();
            if (open[size_t(part)].kind == El::Cell)
                PopTo(part); // the cell ends first
            if (e == El::Tr && Current() == El::Tr)
                PopTo(int(open.size()) - 1);
            if (Current() == El::Table)
                Push(El::Section, u"tbody");
            if (e == El::Cell && Current() == El::Section)
                Push(El::Tr, u"tr");
            if (e == El::Tr ? Current() != El::Section : Current() != El::Tr)
                return Refuse();
            return Push(e, aName);
        }
        }
    }

    // Closes the nearest open element of that kind and name, unless the end of its scope
    // comes first (then a parser ignores the end tag).
    template <class Bound>
    void CloseNamed(El e, QStringView aName, Bound anEndOfScope)
    {
        for (int i = int(open.size()) - 1; i >= 0; --i) {
            const Open& o = open[size_t(i)];
            if (o.kind == e && aName.compare(o.name, Qt::CaseInsensitive) == 0)
                return PopTo(i);
            if (anEndOfScope(o))
                break;
        }
        Refuse();
    }

    void End(El e, QStringView aName)
    {
        switch (e) {
        case El::Phrase:
        case El::A:
            // Only the innermost: a misnested one is rebuilt by the parser.
            if (open.empty() || open.back().kind != e || aName.compare(open.back().name, Qt::CaseInsensitive) != 0)
                return Refuse();
            return open.pop_back();
        case El::P:
            if (const int p = InScope(El::P); p >= 0)
                return PopTo(p);
            return writer.BlockTag(); // an empty paragraph
        case El::Heading:
            if (const int h = InScope(El::Heading); h >= 0)
                return PopTo(h);
            return Refuse();
        case El::Block:
        case El::Closer:
        case El::Li:
            return CloseNamed(e, aName, [e](const Open& o) {
                return o.kind == El::Table || o.kind == El::Cell || (e == El::Li && o.kind == El::Closer && (o.name == u"ul" || o.name == u"ol"));
            });
        case El::Table:
        case El::Section:
        case El::Tr:
        case El::Cell: return CloseNamed(e, aName, [](const Open& o) { return o.kind == El::Table; });
        default: return Refuse();
        }
    }

    // A character the text can't simply go on past: a reference, or what no plain text has.
    static bool NeedsALook(QChar c)
    {
        const char16_t p = c.unicode();
        return p == u'<' || p == u'\r' || p == 0 || p == u'&';
    }

    // Text other than blanks where a table part is open: the parser moves it before the table.
    void CheckTextInTable(QStringView anAdded)
    {
        if (InTableContext(Current()) && !std::all_of(anAdded.begin(), anAdded.end(), [](QChar c) { return IsParserSpace(c.unicode()); }))
            Refuse();
    }

    void AddText(QStringView aData)
    {
        if (text.isEmpty() && pending.isEmpty() && std::none_of(aData.begin(), aData.end(), NeedsALook)) {
            pending = aData;
            return CheckTextInTable(aData);
        }
        if (!pending.isEmpty()) {
            text = pending.toString();
            pending = {};
        }
        const qsizetype before = text.size();
        for (qsizetype i = 0; i < aData.size(); ++i) {
            // The characters up to the next one that needs a look go in as one stretch.
            qsizetype plainEnd = i;
            while (plainEnd < aData.size() && !NeedsALook(aData[plainEnd]))
                ++plainEnd;
            text += aData.mid(i, plainEnd - i);
            i = plainEnd;
            if (i == aData.size())
                break;
            const char16_t c = aData[i].unicode();
            if (c == u'<' || c == u'\r' || c == 0)
                return Refuse();
            const qsizetype semi = aData.indexOf(QLatin1Char(';'), i + 1);
            if (semi < 0 || semi - i > 12)
                return Refuse();
            const QStringView name = aData.mid(i + 1, semi - i - 1);
            if (name.startsWith(QLatin1Char('#'))) {
                const bool hex = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
                bool ok = false;
                const uint cp = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
                if (!ok || name.size() < (hex ? 3 : 2) || !std::all_of(name.begin() + (hex ? 2 : 1), name.end(), [&](QChar d) {
                        return hex ? HexValue(d) >= 0 : (d >= QLatin1Char('0') && d <= QLatin1Char('9'));
                    }) || !PlainCodePoint(char32_t(cp)))
                    return Refuse();
                const char32_t code = char32_t(cp);
                text += QString::fromUcs4(&code, 1);
            } else if (const auto c2 = NamedReference(name)) {
                text += QChar(*c2);
            } else {
                return Refuse();
            }
            i = semi;
        }
        CheckTextInTable(QStringView(text).mid(before));
    }

    void Feed(const HtmlToken& t)
    {
        if (!plain)
            return;
        if (t.kind == HtmlTokenKind::Text) {
            if (!t.closed)
                return Refuse();
            return AddText(t.data);
        }
        Flush();
        switch (t.kind) {
        case HtmlTokenKind::Comment:
            // Read alike by any parser when nothing in it looks like a comment's end.
            if (!t.closed || t.data.contains(QLatin1String("--")) || t.data.contains(QLatin1String("<!-")) ||
                t.data.endsWith(QLatin1Char('-')) || t.data.startsWith(QLatin1Char('>')) || t.data.startsWith(QLatin1Char('-')))
                return Refuse();
            return;
        case HtmlTokenKind::StartTag:
        case HtmlTokenKind::SelfClosingTag:
        case HtmlTokenKind::EndTag: {
            if (!t.closed || t.code.mid(1).contains(QLatin1Char('<')) ||
                !std::all_of(t.name.begin(), t.name.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; }))
                return Refuse();
            const El e = ElementOf(t.name);
            if (t.kind == HtmlTokenKind::EndTag) {
                if (e == El::Void || e == El::Br || e == El::Hr)
                    return Refuse();
                return End(e, t.name);
            }
            return Start(e, t.name);
        }
        default: return Refuse();
        }
    }
};

} // namespace

std::optional<QString> HTMLToTextOfPlainMarkup(QStringView aHtml)
{
    PlainMarkupText text;
    htmlparser::HtmlTokenizer tokenizer(aHtml);
    HtmlToken token;
    while (tokenizer.Next(token) && text.plain)
        text.Feed(token);
    if (!text.plain)
        return std::nullopt;
    text.Flush();
    return text.writer.TakeResult();
}

QString JSEncode(const QString& S)
{
    // Measured, then written through a pointer: a web build encodes every topic's summary and
    // entry, and an append for each character was most of the routine's time.
    const auto plain = [](char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/'; };
    qsizetype size = 0;
    for (QChar qc : S)
        size += plain(qc.unicode()) ? 1 : qc.unicode() < 128 ? 3 : 6;
    if (size == S.size())
        return S;
    QString out(size, Qt::Uninitialized);
    QChar* o = out.data();
    for (QChar qc : S) {
        const char16_t c = qc.unicode();
        if (plain(c)) {
            *o++ = qc;
        } else if (c < 128) {
            *o++ = QLatin1Char('%');
            o = PutHexByte(o, c);
        } else {
            *o++ = QLatin1Char('%');
            *o++ = QLatin1Char('u');
            o = PutHexByte(o, c >> 8);
            o = PutHexByte(o, c & 0xFF);
        }
    }
    return out;
}

qsizetype JSEscapeQuoteLength(QStringView S)
{
    qsizetype n = S.size();
    for (QChar c : S)
        switch (c.unicode()) {
        case '"': case '\'': case '\\': case '\r': case '\n': ++n; break;
        default: break;
        }
    return n;
}

QChar* JSEscapeQuoteTo(QChar* anOut, QStringView S)
{
    for (QChar c : S) {
        switch (c.unicode()) {
        case '"': case '\'': case '\\': *anOut++ = QLatin1Char('\\'); *anOut++ = c; break;
        case '\r': *anOut++ = QLatin1Char('\\'); *anOut++ = QLatin1Char('r'); break;
        case '\n': *anOut++ = QLatin1Char('\\'); *anOut++ = QLatin1Char('n'); break;
        default: *anOut++ = c;
        }
    }
    return anOut;
}

QString JSEscapeQuote(const QString& S)
{
    QString out(JSEscapeQuoteLength(S), Qt::Uninitialized);
    JSEscapeQuoteTo(out.data(), S);
    return out;
}

// ---- Colours ------------------------------------------------------------------------------

int HexToTColor(const QString& sColor)
{
    const QStringView s = QStringView(sColor).mid(sColor.startsWith(QLatin1Char('#')) ? 1 : 0);
    if (s.size() < 6) return 0;
    int bytes[3];
    for (int k = 0; k < 3; ++k) {
        const int high = HexValue(s[2 * k]);
        const int low = HexValue(s[2 * k + 1]);
        if (high < 0 || low < 0) return 0;
        bytes[k] = high * 16 + low;
    }
    return bytes[0] + bytes[1] * 256 + bytes[2] * 65536;
}

QString TColorToHex(int Color)
{
    QString out;
    AppendHexByte(out, Color & 0xFF);
    AppendHexByte(out, (Color >> 8) & 0xFF);
    AppendHexByte(out, (Color >> 16) & 0xFF);
    return out;
}

QString TColorToHex(const QString& Color)
{
    bool ok = false;
    const int value = Color.toInt(&ok, 10);
    return TColorToHex(ok ? value : 0);
}

// ---- URLs ---------------------------------------------------------------------------------

QString URLEncode(const QString& S)
{
    // Whole code points go to UTF-8, so a character beyond U+FFFF gives its four bytes
    // rather than two encoded halves no reader would take back.
    const QByteArray utf8 = S.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (char ch : utf8) {
        const unsigned char b = static_cast<unsigned char>(ch);
        const bool kept = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                          (b != 0 && std::strchr("!#$&'()*+,-./:;=?@[]_~", b));
        if (kept) {
            out += QLatin1Char(char(b));
        } else {
            out += QLatin1Char('%');
            AppendHexByte(out, b);
        }
    }
    return out;
}

QString URLDecodeOnce(const QString& S)
{
    if (S.size() <= 2) return S;
    return PercentDecode(S, true);
}

namespace {
template <class Once>
QString UntilUnchanged(const QString& S, Once once)
{
    QString current = S;
    for (;;) {
        QString next = once(current);
        if (next == current) return current;
        current = std::move(next);
    }
}
} // namespace

QString URLDecodeFull(const QString& S) { return UntilUnchanged(S, URLDecodeOnce); }

QString PercentDecodeFull(const QString& S)
{
    return UntilUnchanged(S, [](const QString& s) { return PercentDecode(s, true, false); });
}

QString URLDecode(const QString& S) { return PercentDecode(S, false); }

QString RemoveUrlAnchor(const QString& S)
{
    const qsizetype hash = S.indexOf(QLatin1Char('#'));
    return hash < 0 ? S : S.left(hash);
}

QString FixChmLinkTarget(const QString& S)
{
    const qsizetype hash = S.indexOf(QLatin1Char('#'));
    QString head = hash < 0 ? S : S.left(hash + 1);
    head.replace(QLatin1Char(' '), QLatin1String("%20"));
    if (hash < 0) return head;
    return head + S.mid(hash + 1).replace(QLatin1String("%20"), QLatin1String(" "));
}

QString ReplaceHrefValue(const QString& aCode, const QString& aNewValue)
{
    static const QLatin1String attribute("href=");
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = aCode.indexOf(attribute, from);
        if (at < 0) return aCode;
        const qsizetype quote = at + attribute.size();
        if (quote < aCode.size() && (aCode[quote] == QLatin1Char('"') || aCode[quote] == QLatin1Char('\''))) {
            qsizetype close = aCode.indexOf(aCode[quote], quote + 1);
            if (close < 0) close = aCode.size() - 1 > quote ? aCode.size() - 1 : aCode.size();
            return aCode.left(quote + 1) + aNewValue + aCode.mid(close);
        }
        from = at + 1;
    }
}

QString ConvertToEastEuropeCharset(const QString& S)
{
    const auto& probe = EastEuropeOutputProbe();
    if (!probe || !probe()) return S;
    QString out = S;
    for (QChar& c : out)
        for (const EastEuropeRow& row : kEastEuropeBytes)
            if (c.unicode() == row.letter) {
                c = QChar(row.byte);
                break;
            }
    return out;
}

void SetEastEuropeOutputProbe(std::function<bool()> probe) { EastEuropeOutputProbe() = std::move(probe); }

QString LinkTargetAsRead(const QString& aTarget)
{
    QString out;
    out.reserve(aTarget.size());
    for (QChar c : aTarget)
        if (c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            out += c;
    qsizetype from = 0, to = out.size();
    while (from < to && out[from].unicode() <= 0x20)
        ++from;
    while (to > from && out[to - 1].unicode() <= 0x20)
        --to;
    return out.mid(from, to - from);
}

QString LinkScheme(const QString& aTarget)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]+):"));
    const QRegularExpressionMatch m = scheme.match(LinkTargetAsRead(aTarget));
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

bool IsKeptOutsideLink(const QString& aTarget, const QStringList& anOwnSchemes)
{
    const QString scheme = LinkScheme(aTarget);
    return scheme.isEmpty() || scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp")
        || scheme == QLatin1String("mailto") || anOwnSchemes.contains(scheme);
}

} // namespace mlr
