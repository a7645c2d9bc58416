#include "platform/html/MlrHtmlParse.h"

#include <QHash>
#include <cstring>
#include <vector>

namespace mlr::html {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool OneOf(const QByteArray& aName, std::initializer_list<const char*> aNames)
{
    for (const char* n : aNames)
        if (aName == n)
            return true;
    return false;
}

// Elements that never hold children.
bool IsVoid(const QByteArray& n)
{
    return OneOf(n, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img", "input",
                     "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// Elements a parser closes by itself when the next of their kind (or their container's end)
// comes, so that they can't nest without a counted element between.
bool IsSelfEnding(const QByteArray& n)
{
    return OneOf(n, {"html", "head", "body", "li", "dt", "dd", "p", "option", "optgroup", "tr", "td", "th", "tbody", "thead",
                     "tfoot", "colgroup", "caption", "rb", "rt", "rtc", "rp"});
}

// Elements whose content is text up to their own end tag.
bool IsRawText(const QByteArray& n)
{
    return OneOf(n, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"});
}

// Elements an end tag of another name doesn't reach past.
bool IsScopeMarker(const QByteArray& n)
{
    return OneOf(n, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "foreignobject"});
}

// Elements that stop the search for the start tag of an end tag whose element isn't one of
// them; a parser ignores the end tag then.
bool IsSpecial(const QByteArray& n)
{
    return IsScopeMarker(n) ||
           OneOf(n, {"address", "article", "aside", "blockquote", "button", "center", "details", "dir", "div", "dl",
                     "fieldset", "figcaption", "figure", "footer", "form", "frameset", "h1", "h2", "h3", "h4", "h5", "h6",
                     "header", "hgroup", "listing", "main", "menu", "nav", "noscript", "ol", "pre", "section", "select",
                     "summary", "ul"});
}

// The container whose open children a list item or table part ends: what a parser closes
// when the next item or cell begins or the current one ends.
const char* ItemContainer(const QByteArray& n)
{
    if (n == "li")
        return "list";
    if (n == "dd" || n == "dt")
        return "dl";
    if (OneOf(n, {"td", "th", "tr", "tbody", "thead", "tfoot", "caption", "colgroup"}))
        return "table";
    return nullptr;
}

bool IsContainer(const QByteArray& n, const char* aKind)
{
    if (std::strcmp(aKind, "list") == 0)
        return n == "ul" || n == "ol" || n == "menu";
    return n == aKind;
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
    std::vector<QByteArray> open;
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
        --openCount[open.back()];
        open.pop_back();
    };
    // Closes what is open above the nearest container of the kind, if one is open.
    const auto closeToContainer = [&](const char* aKind) {
        for (qsizetype k = static_cast<qsizetype>(open.size()) - 1; k >= 0; --k) {
            if (IsContainer(open[static_cast<size_t>(k)], aKind)) {
                while (static_cast<qsizetype>(open.size()) > k + 1)
                    pop();
                return;
            }
            if (IsScopeMarker(open[static_cast<size_t>(k)]))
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
        if (const char* kind = ItemContainer(name))
            closeToContainer(kind);
        if (closing) {
            if (openCount.value(name) > 0) {
                const bool special = IsSpecial(name);
                for (qsizetype k = static_cast<qsizetype>(open.size()) - 1; k >= 0; --k) {
                    const QByteArray& e = open[static_cast<size_t>(k)];
                    if (e == name) {
                        while (static_cast<qsizetype>(open.size()) > k)
                            pop();
                        break;
                    }
                    if (IsScopeMarker(e) || (!special && IsSpecial(e)))
                        break;
                }
            } else if (leftOut.value(name) > 0) {
                --leftOut[name];
                leaveOut(tagStart, tagEnd);
            }
            continue;
        }
        if (IsRawText(name)) {
            const qsizetype end = name == "plaintext" ? -1 : FindCaseless(aUtf8, "</" + name, i);
            // The end tag itself is then read as closing nothing open.
            i = end < 0 ? n : end;
            continue;
        }
        // In SVG and MathML a "/>" ends the element; in HTML a parser ignores it.
        const bool foreign = openCount.value("svg") > 0 || openCount.value("math") > 0;
        if (IsVoid(name) || IsSelfEnding(name) || (selfClosing && (foreign || name == "svg" || name == "math")))
            continue;
        if (static_cast<int>(open.size()) >= aMaxDepth) {
            aTooDeep = true;
            if (aStopWhenTooDeep)
                return {};
            ++leftOut[name];
            leaveOut(tagStart, tagEnd);
            continue;
        }
        open.push_back(name);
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
