/*
 * Cuts HTML source into consecutive pieces in one forward pass, each a view of the input, so the
 * codes of successive pieces joined together give the input again. Next picks the kind of piece:
 * it first finishes script or style content left pending by the previous start tag, then tries
 * ReadMarkup, and takes what remains as text. ReadMarkup chooses by the characters after "<" and
 * hands over to ReadTag or ReadUntil, which fill the token and move m_pos behind it. Attributes
 * are not split during that pass; Attributes reads them from a tag's code on request.
 */
#include "libs/platform/htmlparser/HtmlTokenizer.h"

namespace mlr::htmlparser {

namespace {

bool IsAsciiLetter(QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')); }
bool IsSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\f');
}
// Folds A to Z alone ('A' 65 becomes 97), so a letter such as the Kelvin sign never matches "k" as
// it would under full Unicode case folding.
char16_t Lower(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? char16_t(c.unicode() + 32) : c.unicode(); }

bool SameAscii(QStringView a, QLatin1StringView b)
{
    // Also keeps b[i] in range below.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(QLatin1Char(b[i])))
            return false;
    return true;
}

bool StartsWithAscii(QStringView s, qsizetype at, QLatin1StringView prefix)
{
    return at + prefix.size() <= s.size() && SameAscii(s.mid(at, prefix.size()), prefix);
}

// One blank off each end, so "<!-- x -->" gives "x".
QStringView TrimOne(QStringView s)
{
    if (!s.isEmpty() && IsSpace(s.front()))
        s = s.mid(1);
    // Tested for emptiness again because the first cut may have taken the only character: " " ends
    // up empty.
    if (!s.isEmpty() && IsSpace(s.back()))
        s.chop(1);
    return s;
}

} // namespace

bool HtmlToken::NameIs(QLatin1StringView aName) const { return SameAscii(name, aName); }

QStringView HtmlToken::Source() const
{
    QStringView s = code;
    if (s.startsWith(QLatin1Char('<')))
        s = s.mid(1);
    // An unclosed tag can end in a ">" that belongs to a quoted value, as in <a b="x>, and keeps
    // it.
    if (closed && s.endsWith(QLatin1Char('>')))
        s.chop(1);
    // Must follow the cut of ">", which hides the slash until then; the blanks come last, so <br
    // /> goes from "br /" to "br " to "br". An end tag keeps its leading slash: "/p".
    if (kind == HtmlTokenKind::SelfClosingTag && s.endsWith(QLatin1Char('/')))
        s.chop(1);
    while (!s.isEmpty() && IsSpace(s.back()))
        s.chop(1);
    return s;
}

bool HtmlTokenizer::Next(HtmlToken& aToken)
{
    if (m_pos >= m_html.size())
        return false;
    // Clears what a reused token holds from the piece before, since a text piece sets no name.
    aToken = HtmlToken();
    const qsizetype start = m_pos;
    if (!m_rawTextEnd.isEmpty()) {
        // Script or style content: text up to "</name" followed by a blank, "/" or ">".
        qsizetype at = start;
        for (;;) {
            at = m_html.indexOf(QLatin1String("</"), at);
            if (at < 0) {
                at = m_html.size();
                break;
            }
            // Index of the character behind the name. It has to end the name there, so
            // "</scripted>" inside a script stays content.
            const qsizetype after = at + 2 + m_rawTextEnd.size();
            if (StartsWithAscii(m_html, at + 2, m_rawTextEnd)
                && (after >= m_html.size() || IsSpace(m_html[after]) || m_html[after] == QLatin1Char('/') || m_html[after] == QLatin1Char('>')))
                break;
            at += 2;
        }
        // Cleared whether or not there was content, so that the end tag itself is read as ordinary
        // markup, by the next call or, for an empty element, further down in this one.
        m_rawTextEnd = QLatin1StringView();
        if (at > start) {
            aToken.kind = HtmlTokenKind::Text;
            aToken.code = aToken.data = m_html.mid(start, at - start);
            m_pos = at;
            return true;
        }
    }
    if (m_html[start] == QLatin1Char('<') && ReadMarkup(aToken))
        return true;
    // Text up to the next "<" that starts markup.
    qsizetype at = start + 1;
    // Searching from start + 1 takes a "<" that ReadMarkup refused into the text and guarantees
    // progress. "a < b<i>" gives the single text "a < b".
    for (;;) {
        at = m_html.indexOf(QLatin1Char('<'), at);
        if (at < 0) {
            at = m_html.size();
            break;
        }
        if (at + 1 < m_html.size()) {
            const QChar c = m_html[at + 1];
            // These conditions must agree with the ones ReadMarkup accepts; otherwise text would
            // be split at a "<" that starts nothing, or would swallow markup.
            if (IsAsciiLetter(c) || c == QLatin1Char('!') || c == QLatin1Char('?')
                || (c == QLatin1Char('/') && at + 2 < m_html.size() && IsAsciiLetter(m_html[at + 2])))
                break;
        }
        ++at;
    }
    aToken.kind = HtmlTokenKind::Text;
    aToken.code = aToken.data = m_html.mid(start, at - start);
    m_pos = at;
    return true;
}

// Returns false with m_pos and the token untouched when the "<" starts no markup, which lets Next
// go on with text from the same place.
bool HtmlTokenizer::ReadMarkup(HtmlToken& aToken)
{
    const qsizetype start = m_pos;
    if (start + 1 >= m_html.size())
        return false;
    const QChar c = m_html[start + 1];
    if (c == QLatin1Char('!')) {
        // The longer openings are tested first because all three begin with "<!"; a comment or
        // CDATA section would otherwise end at the first ">" inside it.
        if (StartsWithAscii(m_html, start, QLatin1String("<!--")))
            ReadUntil(aToken, start, QLatin1String("-->"), HtmlTokenKind::Comment, start + 4, true);
        else if (StartsWithAscii(m_html, start, QLatin1String("<![CDATA[")))
            ReadUntil(aToken, start, QLatin1String("]]>"), HtmlTokenKind::Declaration, start + 9, false);
        else
            ReadUntil(aToken, start, QLatin1String(">"), HtmlTokenKind::Declaration, start + 2, false);
        return true;
    }
    if (c == QLatin1Char('?')) {
        const qsizetype after = start + 5;
        if (StartsWithAscii(m_html, start, QLatin1String("<?php")) && (after >= m_html.size() || IsSpace(m_html[after])))
            ReadUntil(aToken, start, QLatin1String("?>"), HtmlTokenKind::Php, after, true);
        else
            ReadUntil(aToken, start, QLatin1String(">"), HtmlTokenKind::ProcessingInstruction, start + 2, false);
        return true;
    }
    if (IsAsciiLetter(c)) {
        ReadTag(aToken, start, false);
        return true;
    }
    if (c == QLatin1Char('/') && start + 2 < m_html.size() && IsAsciiLetter(m_html[start + 2])) {
        ReadTag(aToken, start, true);
        return true;
    }
    return false;
}

// aDataFrom is the index just behind the opening sequence. The search for aEnd starts there, and
// m_pos ends up behind aEnd, or at the end of the input when aEnd isn't found.
void HtmlTokenizer::ReadUntil(HtmlToken& aToken, qsizetype aStart, QLatin1StringView aEnd, HtmlTokenKind aKind, qsizetype aDataFrom,
                              bool trimData)
{
    aToken.kind = aKind;
    const qsizetype dataFrom = std::min(aDataFrom, m_html.size());
    qsizetype end = m_html.indexOf(aEnd, dataFrom);
    qsizetype dataEnd = end;
    if (end < 0) {
        aToken.closed = false;
        end = dataEnd = m_html.size();
    } else {
        end += aEnd.size();
    }
    const QStringView data = m_html.mid(dataFrom, dataEnd - dataFrom);
    aToken.data = trimData ? TrimOne(data) : data;
    aToken.code = m_html.mid(aStart, end - aStart);
    m_pos = end;
}

void HtmlTokenizer::ReadTag(HtmlToken& aToken, qsizetype aStart, bool isEnd)
{
    qsizetype i = aStart + (isEnd ? 2 : 1);
    const qsizetype nameStart = i;
    while (i < m_html.size() && !IsSpace(m_html[i]) && m_html[i] != QLatin1Char('>') && m_html[i] != QLatin1Char('/'))
        ++i;
    aToken.name = m_html.mid(nameStart, i - nameStart);
    // Up to the ">" outside quotes: a quote opens a value only after "=".
    QChar quote;
    // The last character that is no blank, so that in title = "a>b" the quote still counts as
    // following "=" and the ">" inside is passed over. The apostrophe in title=it's follows a "t"
    // and opens nothing.
    QChar previous;
    bool closed = false;
    for (; i < m_html.size(); ++i) {
        const QChar c = m_html[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if ((c == QLatin1Char('"') || c == QLatin1Char('\'')) && previous == QLatin1Char('=')) {
            quote = c;
        } else if (c == QLatin1Char('>')) {
            closed = true;
            break;
        }
        if (!IsSpace(c))
            previous = c;
    }
    const qsizetype end = closed ? i + 1 : m_html.size();
    aToken.code = m_html.mid(aStart, end - aStart);
    aToken.closed = closed;
    // end is one past the ">", so end - 2 is the character before it: in "<br/>" at 0, end is 5
    // and index 3 holds the slash. With a blank between, as in "<br / >", the tag stays a start
    // tag.
    const bool selfClosing = closed && end - 2 > aStart && m_html[end - 2] == QLatin1Char('/');
    aToken.kind = isEnd ? HtmlTokenKind::EndTag : selfClosing ? HtmlTokenKind::SelfClosingTag : HtmlTokenKind::StartTag;
    m_pos = end;
    if (aToken.kind == HtmlTokenKind::StartTag) {
        if (aToken.NameIs(QLatin1String("script")))
            m_rawTextEnd = QLatin1String("script");
        else if (aToken.NameIs(QLatin1String("style")))
            m_rawTextEnd = QLatin1String("style");
    }
}

std::vector<HtmlAttribute> HtmlTokenizer::Attributes(const HtmlToken& aTag)
{
    std::vector<HtmlAttribute> out;
    if (!aTag.IsTag())
        return out;
    // name must be a view into the same buffer as code, as ReadTag sets it: the pointer difference
    // below is the name's offset, 1 for "<a>" and 2 for "</a>".
    const QStringView s = aTag.code;
    // After "<", the optional "/" and the name.
    qsizetype i = (aTag.name.data() - s.data()) + aTag.name.size();
    qsizetype end = s.size();
    if (aTag.closed)
        --end; // the ">"
    while (i < end) {
        while (i < end && (IsSpace(s[i]) || s[i] == QLatin1Char('/')))
            ++i;
        if (i >= end)
            break;
        const qsizetype nameStart = i;
        while (i < end && !IsSpace(s[i]) && s[i] != QLatin1Char('=') && s[i] != QLatin1Char('/'))
            ++i;
        // Stepping over it keeps the loop moving, as no name can start with "=".
        if (i == nameStart) { // a stray "="
            ++i;
            continue;
        }
        HtmlAttribute a;
        a.name = s.mid(nameStart, i - nameStart);
        // j looks ahead over blanks for "=" while i stays behind the name. In <input checked
        // name=x> it meets "n", so "checked" gets no value and the next round starts at the blank.
        qsizetype j = i;
        while (j < end && IsSpace(s[j]))
            ++j;
        if (j < end && s[j] == QLatin1Char('=')) {
            ++j;
            while (j < end && IsSpace(s[j]))
                ++j;
            a.hasValue = true;
            if (j < end && (s[j] == QLatin1Char('"') || s[j] == QLatin1Char('\''))) {
                a.quote = s[j];
                const qsizetype valueStart = j + 1;
                qsizetype close = s.indexOf(a.quote, valueStart);
                // A value whose quote never closes runs to the end: <a href="x cut off there gives
                // "x", and the min below keeps i from passing end.
                if (close < 0 || close > end)
                    close = end;
                a.value = s.mid(valueStart, close - valueStart);
                i = std::min(close + 1, end);
            } else {
                const qsizetype valueStart = j;
                // Only a blank ends an unquoted value, so href=a/b keeps its slash.
                while (j < end && !IsSpace(s[j]))
                    ++j;
                // A "/" right before ">" closes the tag rather than ending the value.
                qsizetype valueEnd = j;
                if (j == end && aTag.kind == HtmlTokenKind::SelfClosingTag && valueEnd > valueStart && s[valueEnd - 1] == QLatin1Char('/'))
                    --valueEnd;
                a.value = s.mid(valueStart, valueEnd - valueStart);
                i = j;
            }
        }
        out.push_back(a);
    }
    return out;
}

// Splits the whole tag on each call; to look up several names, call Attributes once. An attribute
// without a value is still found, with hasValue false.
std::optional<HtmlAttribute> HtmlTokenizer::Attribute(const HtmlToken& aTag, QLatin1StringView aName)
{
    for (const HtmlAttribute& a : Attributes(aTag))
        if (SameAscii(a.name, aName))
            return a;
    return std::nullopt;
}

} // namespace mlr::htmlparser
