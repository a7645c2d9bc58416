#include "libs/platform/html/MlrHtmlParse.h"

#include <QHash>
#include <cstring>
#include <vector>

namespace mlr::html {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// What the nesting cap needs to know of an element, by its lower-case name; one look-up a
// tag, as every tag of a page is classified.
enum ElementKind : quint16 {
    kVoid = 1,          // never holds children
    kSelfEnding = 2,    // a parser closes it by itself when the next of its kind (or its
                        // container's end) comes, so it can't nest without a counted element between
    kRawText = 4,       // its content is text up to its own end tag
    kScopeMarker = 8,   // an end tag of another name doesn't reach past it
    kSpecial = 16,      // stops the search for the start tag of an end tag whose element
                        // isn't special; a parser ignores the end tag then
    kEndsInList = 32,   // a list item: the next item or the list's end closes what it holds
    kEndsInDl = 64,     // the same in a definition list
    kEndsInTable = 128, // a table part: the next part or the table's end closes what it holds
    kList = kEndsInList << 3, kDl = kEndsInDl << 3, kTable = kEndsInTable << 3, // those containers
};
constexpr quint16 kEndsInContainer = kEndsInList | kEndsInDl | kEndsInTable;

quint16 KindOf(const QByteArray& aName)
{
    static const QHash<QByteArray, quint16> kinds = [] {
        QHash<QByteArray, quint16> k;
        const auto add = [&](std::initializer_list<const char*> aNames, quint16 aKind) {
            for (const char* n : aNames)
                k[QByteArray(n)] |= aKind;
        };
        add({"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img", "input", "keygen",
             "link", "meta", "param", "source", "track", "wbr"},
            kVoid);
        add({"html", "head", "body", "li", "dt", "dd", "p", "option", "optgroup", "tr", "td", "th", "tbody", "thead",
             "tfoot", "colgroup", "caption", "rb", "rt", "rtc", "rp"},
            kSelfEnding);
        add({"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"}, kRawText);
        add({"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "foreignobject"},
            kScopeMarker | kSpecial);
        add({"address", "article", "aside", "blockquote", "button", "center", "details", "dir", "div", "dl", "fieldset",
             "figcaption", "figure", "footer", "form", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup",
             "listing", "main", "menu", "nav", "noscript", "ol", "pre", "section", "select", "summary", "ul"},
            kSpecial);
        add({"li"}, kEndsInList);
        add({"dd", "dt"}, kEndsInDl);
        add({"td", "th", "tr", "tbody", "thead", "tfoot", "caption", "colgroup"}, kEndsInTable);
        add({"ul", "ol", "menu"}, kList);
        add({"dl"}, kDl);
        add({"table"}, kTable);
        return k;
    }();
    return kinds.value(aName);
}

qsizetype FindCaseless(const QByteArray& aText, const QByteArray& aWhat, qsizetype aFrom)
{
    const qsizetype n = aText.size(), m = aWhat.size();
    for (qsizetype i = aFrom; i + m <= n; ++i) {
        if (aText[i] != '<')
            continue;
        if (qstrnicmp(aText.constData() + i, aWhat.constData(), static_cast<size_t>(m)) == 0)
            return i;
    }
    return -1;
}

// The end of a comment that starts at aAt ("<!--"): "-->" or "--!>", and "<!-->" and
// "<!--->" end at once, as a parser reads them.
qsizetype CommentEnd(const QByteArray& aText, qsizetype aAt)
{
    const qsizetype plain = aText.indexOf("-->", aAt + 2), bang = aText.indexOf("--!>", aAt + 4);
    if (plain < 0 && bang < 0)
        return aText.size();
    if (bang < 0 || (plain >= 0 && plain < bang))
        return plain + 3;
    return bang + 4;
}

} // namespace

QByteArray CapHtmlNesting(const QByteArray& aUtf8, int aMaxDepth, bool& aTooDeep, bool aStopWhenTooDeep)
{
    aTooDeep = false;
    const qsizetype n = aUtf8.size();
    const char* s = aUtf8.constData();
    QByteArray out;
    struct Open {
        QByteArray name;
        quint16 kind;
    };
    std::vector<Open> open;
    QHash<QByteArray, int> openCount, leftOut;
    qsizetype copied = 0; // bytes before this are in out, or left out
    const auto leaveOut = [&](qsizetype from, qsizetype to) {
        if (out.isEmpty())
            out.reserve(n);
        if (from > copied)
            out.append(s + copied, from - copied);
        copied = to;
    };
    const auto pop = [&] {
        --openCount[open.back().name];
        open.pop_back();
    };
    // Closes what is open above the nearest container of the kind, if one is open.
    const auto closeToContainer = [&](quint16 aContainer) {
        for (qsizetype k = static_cast<qsizetype>(open.size()) - 1; k >= 0; --k) {
            const quint16 kind = open[static_cast<size_t>(k)].kind;
            if (kind & aContainer) {
                while (static_cast<qsizetype>(open.size()) > k + 1)
                    pop();
                return;
            }
            if (kind & kScopeMarker)
                return;
        }
    };
    qsizetype i = 0;
    while (i < n) {
        if (s[i] != '<') {
            const void* next = std::memchr(s + i, '<', static_cast<size_t>(n - i));
            i = next ? static_cast<const char*>(next) - s : n;
            continue;
        }
        const qsizetype tagStart = i;
        if (i + 3 < n && s[i + 1] == '!' && s[i + 2] == '-' && s[i + 3] == '-') {
            i = CommentEnd(aUtf8, i);
            continue;
        }
        if (i + 1 < n && (s[i + 1] == '!' || s[i + 1] == '?')) {
            const qsizetype end = aUtf8.indexOf('>', i + 2);
            i = end < 0 ? n : end + 1;
            continue;
        }
        const bool closing = i + 1 < n && s[i + 1] == '/';
        qsizetype at = i + (closing ? 2 : 1);
        if (at >= n || !IsAsciiLetter(s[at])) {
            ++i;
            continue;
        }
        const qsizetype nameStart = at;
        while (at < n && !IsSpace(s[at]) && s[at] != '/' && s[at] != '>')
            ++at;
        const QByteArray name = aUtf8.mid(nameStart, at - nameStart).toLower();
        // The rest of the tag; a quote opens a value only right after "=", as a parser reads it.
        bool afterEquals = false;
        for (; at < n && s[at] != '>'; ++at) {
            const char c = s[at];
            if (afterEquals && (c == '"' || c == '\'')) {
                const qsizetype end = aUtf8.indexOf(c, at + 1);
                at = end < 0 ? n - 1 : end;
                afterEquals = false;
            } else if (c == '=') {
                afterEquals = true;
            } else if (!IsSpace(c)) {
                afterEquals = false;
            }
        }
        const qsizetype tagEnd = at < n ? at + 1 : n;
        const bool selfClosing = !closing && at < n && at > nameStart && s[at - 1] == '/';
        i = tagEnd;
        const quint16 kind = KindOf(name);
        if (kind & kEndsInContainer)
            closeToContainer(static_cast<quint16>((kind & kEndsInContainer) << 3));
        if (closing) {
            if (openCount.value(name) > 0) {
                const bool special = kind & kSpecial;
                for (qsizetype k = static_cast<qsizetype>(open.size()) - 1; k >= 0; --k) {
                    const Open& e = open[static_cast<size_t>(k)];
                    if (e.name == name) {
                        while (static_cast<qsizetype>(open.size()) > k)
                            pop();
                        break;
                    }
                    if ((e.kind & kScopeMarker) || (!special && (e.kind & kSpecial)))
                        break;
                }
            } else if (leftOut.value(name) > 0) {
                --leftOut[name];
                leaveOut(tagStart, tagEnd);
            }
            continue;
        }
        if (kind & kRawText) {
            const qsizetype end = name == "plaintext" ? -1 : FindCaseless(aUtf8, "</" + name, i);
            // The end tag itself is then read as closing nothing open.
            i = end < 0 ? n : end;
            continue;
        }
        // In SVG and MathML a "/>" ends the element; in HTML a parser ignores it.
        const bool foreign = openCount.value("svg") > 0 || openCount.value("math") > 0;
        if ((kind & (kVoid | kSelfEnding)) || (selfClosing && (foreign || name == "svg" || name == "math")))
            continue;
        if (static_cast<int>(open.size()) >= aMaxDepth) {
            aTooDeep = true;
            if (aStopWhenTooDeep)
                return {};
            ++leftOut[name];
            leaveOut(tagStart, tagEnd);
            continue;
        }
        open.push_back({name, kind});
        ++openCount[name];
    }
    if (!aTooDeep)
        return aUtf8;
    leaveOut(n, n);
    return out;
}

QString TooDeepReason(int aMaxDepth) { return QStringLiteral("The HTML nests elements more than %1 deep").arg(aMaxDepth); }

void ParsedHtml::Release::operator()(GumboOutput* o) const
{
    if (o)
        gumbo_destroy_output(&kGumboDefaultOptions, o);
}

ParsedHtml ParseHtml(const QByteArray& aUtf8, const HtmlParseLimits& aLimits)
{
    ParsedHtml parsed;
    bool tooDeep = false;
    const QByteArray capped = CapHtmlNesting(aUtf8, aLimits.maxDepth, tooDeep, aLimits.refuseTooDeep);
    if (tooDeep && aLimits.refuseTooDeep) {
        parsed.m_error = TooDeepReason(aLimits.maxDepth);
        return parsed;
    }
    parsed.m_capped = tooDeep;
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, capped.constData(), static_cast<size_t>(capped.size()));
    if (!output) {
        parsed.m_error = QStringLiteral("The HTML could not be parsed");
        return parsed;
    }
    // gumbo's nodes point into the markup they came from.
    parsed.m_source = std::make_shared<QByteArray>(capped);
    parsed.m_output = std::shared_ptr<GumboOutput>(output, ParsedHtml::Release{});
    return parsed;
}

} // namespace mlr::html
