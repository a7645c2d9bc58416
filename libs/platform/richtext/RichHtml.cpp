/*
 * Turns a rich text document, or a list of its items, into body markup and a separate style sheet,
 * as HTML or XHTML. The items are walked in order: each one adds to the content of the current
 * paragraph, and the paragraph is written, with its list tags, when the next paragraph, a table or
 * the end is met. A table cell runs the same walk on its own content. The walk also notes the
 * style numbers it meets, so a sheet asked for afterwards covers what was written. List counter,
 * style numbers and saved-picture number outlive a call, so a document can be written in pieces.
 */
#include "libs/platform/richtext/RichHtml.h"

#include "libs/platform/richtext/RichGraphic.h"
#include "libs/platform/richtext/RichLists.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace mlr::richtext {

namespace {

// Characters neither HTML nor XML may hold as text.
bool IsControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF;
}

// Drops control characters and escapes the double quote only for attributes, whose values stand in
// double quotes. WriteRun escapes running text by itself, as it also has to treat blanks and tabs.
QString Escape(const QString& text, bool attribute)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += attribute ? QLatin1String("&quot;") : QLatin1String("\"");
            break;
        default:
            if (!IsControl(c))
                out += c;
        }
    }
    return out;
}

// The leading blank lets callers join attributes straight behind a tag name or each other.
// RenumberStyleClasses searches for exactly this form, blank and double quotes included, so a
// change here must be made there too.
QString Attr(const char* name, const QString& value)
{
    return QLatin1Char(' ') + QLatin1String(name) + QLatin1String("=\"") + Escape(value, true) + QLatin1Char('"');
}

// Percent-encoding of a src value's UTF-8 bytes: what a URL may hold as it is stays.
QString EncodeSrc(const QString& location)
{
    // The percent sign is not among the kept characters and becomes %25. The letter "ä" has the
    // UTF-8 bytes C3 A4 and becomes %C3%A4. The characters of a base64 data URL all stay as they
    // are.
    static const QByteArray kKeep = QByteArrayLiteral("!#$&'()*+,-./:;=?@[]_~");
    QString out;
    for (const char byte : location.toUtf8()) {
        const auto b = static_cast<unsigned char>(byte);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || kKeep.contains(char(b)))
            out += QLatin1Char(char(b));
        else
            out += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString Px(int v) { return v == 0 ? QStringLiteral("0") : QStringLiteral("%1px").arg(v); }

// An odd count ends in a half: 21 gives "10.5pt", 20 gives "10pt".
QString Pt(int halfPoints)
{
    return halfPoints % 2 ? QStringLiteral("%1.5pt").arg(halfPoints / 2) : QStringLiteral("%1pt").arg(halfPoints / 2);
}

// Normal weight and style are spelled out rather than left away: style 0 is the rule of the body,
// and a run of another style would otherwise inherit its bold or italic.
QString TextRule(const TextStyle& s)
{
    QString r = QStringLiteral(" font-family: '%1'; font-size: %2;").arg(s.fontFamily, Pt(s.sizeHalfPoints));
    r += s.bold ? QLatin1String(" font-weight: bold;") : QLatin1String(" font-weight: normal;");
    r += s.italic ? QLatin1String(" font-style: italic;") : QLatin1String(" font-style: normal;");
    if (s.textColor)
        r += QStringLiteral(" color: %1;").arg(CssColor(*s.textColor));
    if (s.backColor)
        r += QStringLiteral(" background-color: %1;").arg(CssColor(*s.backColor));
    if (s.underline || s.strike)
        r += QStringLiteral(" text-decoration:%1%2;")
                 .arg(s.underline ? QStringLiteral(" underline") : QString(),
                      s.strike ? QStringLiteral(" line-through") : QString());
    else
        r += QLatin1String(" text-decoration: none;");
    if (s.vshift != VShift::None)
        r += s.vshift == VShift::Subscript ? QLatin1String(" vertical-align: sub;") : QLatin1String(" vertical-align: super;");
    return r;
}

QString BorderValue(const ParaBorder& b)
{
    // Indexed by the enum's value, so the order of the names must follow BorderStyle.
    static const char* const kStyles[] = {"none", "solid", "double", "dotted", "dashed"};
    // A border that is on is at least 1px wide, so a stored width of 0 still shows, and one
    // without a colour is black.
    return QStringLiteral("%1 %2 %3")
        .arg(Px(std::max(1, b.width)), QLatin1String(kStyles[static_cast<int>(b.style)]), CssColor(b.color.value_or(0)));
}

QString ParaRule(const ParaStyle& s)
{
    // Indexed by the alignment's enum value, so both orders must stay the same.
    static const char* const kAlign[] = {"left", "right", "center", "justify"};
    QString r = QStringLiteral(" text-align: %1;").arg(QLatin1String(kAlign[static_cast<int>(s.alignment)]));
    r += QStringLiteral(" text-indent: %1;").arg(Px(s.firstIndent));
    // CSS reads the four values as top, right, bottom, left. All are written, zeros too, so that a
    // browser's own paragraph margins don't show through.
    r += QStringLiteral(" margin: %1 %2 %3 %4;").arg(Px(s.spaceBefore), Px(s.rightIndent), Px(s.spaceAfter), Px(s.leftIndent));
    if (s.lineSpacingPercent != 100)
        r += QStringLiteral(" line-height: %1%;").arg(s.lineSpacingPercent);
    if (s.backColor)
        r += QStringLiteral(" background-color: %1;").arg(CssColor(*s.backColor));
    const ParaBorder& b = s.border;
    if (b.style != BorderStyle::None) {
        // The short form serves only when all four sides are on; otherwise each side that is on
        // gets a rule of its own. The offsets become padding only together with a border.
        if (b.left && b.top && b.right && b.bottom) {
            r += QStringLiteral(" border: %1;").arg(BorderValue(b));
        } else {
            const std::pair<bool, const char*> sides[] = {{b.top, "top"}, {b.right, "right"}, {b.bottom, "bottom"}, {b.left, "left"}};
            for (const auto& [on, side] : sides)
                if (on)
                    r += QStringLiteral(" border-%1: %2;").arg(QLatin1String(side), BorderValue(b));
        }
        if (b.offsetTop || b.offsetRight || b.offsetBottom || b.offsetLeft)
            r += QStringLiteral(" padding: %1 %2 %3 %4;")
                     .arg(Px(b.offsetTop), Px(b.offsetRight), Px(b.offsetBottom), Px(b.offsetLeft));
    }
    // A heading looks as its runs say, not as the reader's headings do.
    if (s.outlineLevel > 0)
        r += QLatin1String(" font-size: inherit; font-weight: inherit;");
    if (s.keepWithNext)
        r += QLatin1String(" page-break-after: avoid;");
    if (s.keepLinesTogether)
        r += QLatin1String(" page-break-inside: avoid;");
    return r;
}

// Whether an item's own HTML holds an element that ends a <p> where a browser meets it.
bool HoldsBlock(const QString& html)
{
    // The character after the name must end it, so "<param " isn't taken for "<p". Closing tags
    // don't match, as a slash follows their "<".
    static const QRegularExpression kBlock(
        QStringLiteral("<(address|article|aside|blockquote|details|dialog|div|dl|fieldset|figcaption|figure|footer|form|h[1-6]|header|"
                       "hgroup|hr|li|main|menu|nav|ol|p|pre|section|summary|table|ul)[\\s/>]"),
        QRegularExpression::CaseInsensitiveOption);
    // The search for "<" spares plain text the regular expression.
    return html.contains(QLatin1Char('<')) && kBlock.match(html).hasMatch();
}

// A paragraph of a style with an outline level is a heading of that level; HTML has six.
QLatin1String BlockTag(const ParaStyle& s)
{
    static const char* const kTags[] = {"p", "h1", "h2", "h3", "h4", "h5", "h6"};
    // The clamp keeps the index inside the table: a level of 8 gives h6, a negative one gives p.
    return QLatin1String(kTags[std::clamp(s.outlineLevel, 0, 6)]);
}

// Style 0 gets no class, as Css writes it as the rule of body, or of p for paragraphs.
QString TextClass(int no) { return no > 0 ? Attr("class", QStringLiteral("mlrts%1").arg(no)) : QString(); }
QString ParaClass(int no) { return no > 0 ? Attr("class", QStringLiteral("mlrps%1").arg(no)) : QString(); }

const char* OlType(ListType type)
{
    switch (type) {
    case ListType::LowerAlpha:
        return "a";
    case ListType::UpperAlpha:
        return "A";
    case ListType::LowerRoman:
        return "i";
    case ListType::UpperRoman:
        return "I";
    default:
        return "1";
    }
}

// Apart from the special cases the extension itself is the subtype: "PNG" gives image/png.
QString MimeOf(const QString& extension)
{
    const QString e = extension.toLower();
    if (e == QLatin1String("jpg") || e == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (e == QLatin1String("svg"))
        return QStringLiteral("image/svg+xml");
    if (e.isEmpty())
        return QStringLiteral("application/octet-stream");
    return QStringLiteral("image/") + e;
}

} // namespace

// Only the low 24 bits count and zeros fill up to six digits: 0xFF gives #0000FF.
QString CssColor(quint32 rgb) { return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper(); }

// What one paragraph writes, collected before its tags: whether it is written at all
// depends on its items.
struct HtmlWriter::Paragraph {
    // Kept as a copy, because the tags are written only after later items have been read.
    RichItem first;   // the item that started it, with the paragraph flags
    QString content;
    // EmitParagraph writes only an open paragraph and closes it, so a second call for the same one
    // writes nothing.
    bool open = false;
    bool written = false; // something visible (or an anchor) was written
    // An empty text was met. With nothing else to show, the paragraph is then a blank line,
    // written with a <br> to keep its height.
    bool emptyRun = false;
    bool lastSpace = true; // a blank here would collapse: the paragraph's start, a blank
    bool block = false;    // it holds an element a <p> or a heading cannot (an author's <div>, a line)
};

// The open lists of a data: one entry per nesting level, each with its <li> open. The
// numbers come from the writer's one counter, which runs through table cells too.
struct HtmlWriter::ListState {
    // The level is the document's and need not equal the position in the stack: a list that starts
    // at level 2 is a single entry.
    struct Open {
        int listNo, level;
        bool ordered;
    };
    std::vector<Open> open;

    static const char* Close(bool ordered) { return ordered ? "</li></ol>\n" : "</li></ul>\n"; }
    // Innermost first, as the tags nest.
    void CloseAll(QString& out)
    {
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            out += QLatin1String(Close(it->ordered));
        open.clear();
    }
};

HtmlWriter::HtmlWriter(QTextDocument& doc, const RichStyle& style, const RichHooks& hooks, HtmlWriteOptions options)
    : m_doc(doc), m_style(style), m_hooks(hooks), m_options(std::move(options))
{
}

// Takes the tag's name together with its attributes, without brackets, as WritePicture passes
// them.
QString HtmlWriter::Void(const QString& tag) const
{
    return QLatin1Char('<') + tag + (m_options.xhtml ? QLatin1String("/>") : QLatin1String(">"));
}

// XML knows no &nbsp; without a document type.
QString HtmlWriter::Nbsp() const { return m_options.xhtml ? QStringLiteral("&#160;") : QStringLiteral("&nbsp;"); }

// Needed only when the style sheet is asked for before anything is written: Write sets m_scanned
// as well, and its walk has then noted the styles. Number 0 is put in unconditionally, as it
// stands for the body and p rules.
void HtmlWriter::ScanUsedStyles()
{
    if (m_scanned)
        return;
    m_scanned = true;
    m_textNos.insert(0);
    m_paraNos.insert(0);
    IterateItems(m_style, RichData::Of(m_doc), [&](RichItems& items, int i) {
        NoteStyles(items.Item(i));
        return true;
    });
}

void HtmlWriter::NoteStyles(const RichItem& item)
{
    // A custom item counts with its text style because WriteItem may write it as a text label in
    // that style.
    if (item.kind == RichItemKind::Text)
        m_textNos.insert(item.styleNo);
    else if (item.kind == RichItemKind::Custom)
        m_textNos.insert(item.textStyleNo);
    // Only the item that starts a paragraph decides its style. A table is written outside any
    // paragraph and brings none.
    if (item.newParagraph && item.kind != RichItemKind::Table)
        m_paraNos.insert(item.paraStyleNo);
}

// Defined below ListState, because destroying the list state needs the complete type.
HtmlWriter::~HtmlWriter() = default;

namespace {

// A number outside the table stays as it is: with {0, 4, 2}, 1 is written as 4 and 7 as 7.
int Written(const std::vector<int>& numbers, int no) { return no >= 0 && no < static_cast<int>(numbers.size()) ? numbers[static_cast<size_t>(no)] : no; }

// The used numbers by the number each is written as.
std::map<int, int> ByWritten(const std::set<int>& used, const std::vector<int>& numbers)
{
    // The first entry of a written number stays, so of several used styles written alike the
    // lowest number gives the rule. With {0, 4, 2, 4}, styles 1 and 3 are both written as 4 and
    // the rule comes from style 1.
    std::map<int, int> out;
    for (int no : used)
        out.emplace(Written(numbers, no), no);
    return out;
}

} // namespace

// The markup carries the document's own style numbers, so when numbers are given here the same
// ones must be put through RenumberStyleClasses for the markup, or classes and rules won't meet.
// Rules come in the order of the written numbers. The body and p rules are chosen by the original
// number 0, whatever it is written as.
QString HtmlWriter::Css(const StyleClassNumbers& numbers)
{
    ScanUsedStyles();
    QString css;
    for (const auto& [written, no] : ByWritten(m_textNos, numbers.text)) {
        if (no == 0 && m_options.textStyle0AsDefault)
            continue;
        css += (no == 0 ? QStringLiteral("body {") : QStringLiteral(".mlrts%1 {").arg(written)) + TextRule(m_style.Text(no)) +
               QLatin1String(" }\n");
    }
    for (const auto& [written, no] : ByWritten(m_paraNos, numbers.para))
        css += (no == 0 ? QStringLiteral("p {") : QStringLiteral(".mlrps%1 {").arg(written)) + ParaRule(m_style.Para(no)) +
               QLatin1String(" }\n");
    return css;
}

// Starts afresh: the saved-picture number, the noted styles, the lists and the list counter of
// earlier calls are dropped.
QString HtmlWriter::Html()
{
    m_saveNo = 0;
    // No percentage equals -1, so the first item reports 0 percent.
    m_lastPercent = -1;
    // The walk meets every item, so the style sheet needs no walk of its own afterwards.
    m_textNos = {0};
    m_paraNos = {0};
    m_lists = std::make_unique<ListState>();
    m_counter = std::make_unique<ListCounter>(m_style);
    return Write(true);
}

// Creates only what is missing and so keeps the state of the pieces before. The style numbers are
// reset only if neither a scan nor a write has filled them; otherwise those of this piece are
// added.
void HtmlWriter::StartContinuation()
{
    if (!m_scanned) {
        m_textNos = {0};
        m_paraNos = {0};
    }
    if (!m_lists)
        m_lists = std::make_unique<ListState>();
    if (!m_counter)
        m_counter = std::make_unique<ListCounter>(m_style);
}

// Open lists are closed at the end of each piece, but the counter goes on: an item numbered 4 at
// the start of this piece opens a new list with start 4.
QString HtmlWriter::Continue()
{
    StartContinuation();
    return Write(false);
}

// The first item must start a paragraph, since content gathered without an open one isn't written.
// None may be a table: the table look-up answers null here, and WriteTable reads from its table.
QString HtmlWriter::ContinueItems(const std::vector<RichItem>& items)
{
    StartContinuation();
    return Write(false, &items);
}

// Html or StartContinuation must have run before, as the list state and the counter are used
// without a check.
QString HtmlWriter::Write(bool withProgress, const std::vector<RichItem>* items)
{
    m_out.clear();
    m_progress = withProgress && m_hooks.progress;
    if (m_progress)
        m_hooks.progress(RichProgressStage::Starting, 0);
    // Items given by the caller count as top level, so they share m_lists with the document's own
    // walk.
    if (items)
        WriteItems(static_cast<int>(items->size()), [&](int i) { return (*items)[static_cast<size_t>(i)]; },
                   [](int) -> QTextTable* { return nullptr; }, *m_lists, true);
    else
        WriteData(RichData::Of(m_doc), true);
    if (m_progress)
        m_hooks.progress(RichProgressStage::Ending, 100);
    // From here on Css relies on the styles noted in the walk.
    m_scanned = true;
    return std::exchange(m_out, QString());
}

// Replaces only the digits inside the class attributes. With para numbers {0, 1, 5}, class
// "mlrps2" becomes "mlrps5".
QString RenumberStyleClasses(const QString& html, const StyleClassNumbers& numbers)
{
    if (numbers.IsEmpty())
        return html;
    static const QRegularExpression kClass(QStringLiteral(" class=\"mlr(ts|ps)(\\d+)\""));
    QString out;
    // The end of what has been copied. Everything between two changed numbers is taken over in one
    // stretch.
    qsizetype last = 0;
    for (auto it = kClass.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const int no = m.capturedView(2).toInt(&ok);
        const int written = Written(m.capturedView(1) == QLatin1String("ts") ? numbers.text : numbers.para, no);
        // A number that doesn't fit an int, or that stays the same, is passed over; its text goes
        // along with the next stretch copied.
        if (!ok || written == no)
            continue;
        out += QStringView(html).mid(last, m.capturedStart(2) - last);
        out += QString::number(written);
        last = m.capturedEnd(2);
    }
    // Nothing was changed, so the input is returned without building a copy.
    if (last == 0)
        return html;
    out += QStringView(html).mid(last);
    return out;
}

void HtmlWriter::WriteData(RichData data, bool topLevel)
{
    RichItems items(m_style, data);
    // A cell opens and closes its lists within its own tags and therefore needs its own stack; a
    // list must not reach over the border of a cell.
    ListState cellLists;
    WriteItems(items.Count(), [&](int i) { return items.Item(i); }, [&](int i) { return items.Table(i); }, topLevel ? *m_lists : cellLists,
               topLevel);
}

// Holds at most one unfinished paragraph. An item that starts a paragraph, a table and the end of
// the items each write it out first, which keeps the output in document order.
void HtmlWriter::WriteItems(int count, const std::function<RichItem(int)>& itemAt, const std::function<QTextTable*(int)>& tableAt,
                            ListState& lists, bool topLevel)
{
    Paragraph para;
    for (int i = 0; i < count; ++i) {
        if (topLevel && m_progress) {
            // The 64-bit product can't overflow for a large index, and count isn't 0 inside the
            // loop. The hook is called only when the whole percentage changes: of 1000 items, the
            // first ten share one call with 0.
            const int percent = static_cast<int>(qint64(i) * 100 / count);
            if (percent != m_lastPercent) {
                m_lastPercent = percent;
                m_hooks.progress(RichProgressStage::Running, percent);
            }
        }
        const RichItem item = itemAt(i);
        NoteStyles(item);
        if (item.kind == RichItemKind::Table) {
            // A table is not put inside a list item or a paragraph, so both end before it; the
            // list counter keeps its numbers for the items after it.
            EmitParagraph(para, lists);
            lists.CloseAll(m_out);
            WriteTable(tableAt(i), item);
            continue;
        }
        if (item.newParagraph) {
            EmitParagraph(para, lists);
            para = Paragraph{};
            para.first = item;
            para.open = true;
        }
        WriteItem(item, para);
    }
    EmitParagraph(para, lists);
    lists.CloseAll(m_out);
}

void HtmlWriter::EmitParagraph(Paragraph& para, ListState& lists)
{
    if (!para.open)
        return;
    para.open = false;
    // Nothing to show, for example only hidden text or items the hook left out. Returning before
    // the counter is asked means that such a list paragraph uses up no number.
    if (!para.written && !para.emptyRun)
        return;
    if (!para.written)
        para.content = Void(QStringLiteral("br"));
    const RichItem& first = para.first;
    const QString cls = ParaClass(first.paraStyleNo);
    QString flags;
    if (first.pageBreakBefore)
        flags += QLatin1String(" page-break-before: always;");
    if (first.clearFloats)
        flags += QLatin1String(" clear: both;");
    const QString flagsAttr = flags.isEmpty() ? QString() : Attr("style", flags.trimmed());
    const RichListMark& mark = first.list;
    // A mark naming a list style that doesn't exist is written as an ordinary paragraph.
    const bool inList = mark.InList() && mark.listNo < static_cast<int>(m_style.ListStyles().size());
    if (!inList) {
        lists.CloseAll(m_out);
        // Blocks of the author's are valid HTML in a <div>, never in a <p> or a heading.
        const QLatin1String tag = para.block ? QLatin1String("div") : BlockTag(m_style.Para(first.paraStyleNo));
        // Piece by piece: a sum of strings would copy the paragraph's content at each "+".
        m_out += QLatin1Char('<');
        m_out += tag;
        m_out += cls;
        m_out += flagsAttr;
        m_out += QLatin1Char('>');
        m_out += para.content;
        m_out += QLatin1String("</");
        m_out += tag;
        m_out += QLatin1String(">\n");
        return;
    }
    // Asked exactly once for each list paragraph that is written, in document order and in both
    // marker modes, as the numbering depends on the sequence of calls.
    const ListCounter::Marker marker = m_counter->Next(mark);
    const ListLevel& level = *marker.level;
    // The marker becomes part of the text and no list is opened. The no-break space keeps it from
    // being parted from the first word.
    if (m_options.markersAsText) {
        const QLatin1String tag(para.block ? "div" : "p");
        m_out += QLatin1Char('<');
        m_out += tag;
        m_out += cls + flagsAttr + QLatin1Char('>');
        if (mark.marker)
            m_out += Escape(marker.text, false) + Nbsp();
        m_out += para.content + QLatin1String("</");
        m_out += tag;
        m_out += QLatin1String(">\n");
        return;
    }
    const bool ordered = level.type != ListType::Bullet;
    // Lists deeper than this paragraph end; a list of the same level ends when it is
    // another list, another kind, or counts anew. A paragraph without its marker goes on in
    // the open list of its level, whatever its kind.
    while (!lists.open.empty()) {
        const ListState::Open& top = lists.open.back();
        if (top.level < mark.level)
            break;
        if (top.level == mark.level && top.listNo == mark.listNo &&
            (!mark.marker || (top.ordered == ordered && mark.startFrom < 0)))
            break;
        m_out += QLatin1String(ListState::Close(top.ordered));
        lists.open.pop_back();
    }
    // The loop leaves either a shallower list on top or the very list this paragraph goes on in,
    // so comparing the level is enough. With levels 0, 1 and 2 open, an item of the same list at
    // level 1 closes only level 2.
    const bool sameLevel = !lists.open.empty() && lists.open.back().level == mark.level;
    if (!mark.marker && sameLevel) {
        // A further paragraph of the item before it.
        m_out += QLatin1String("<div") + cls + flagsAttr + QLatin1Char('>') + para.content + QLatin1String("</div>\n");
        return;
    }
    // On the same level the item before ends here. Otherwise the shallower item stays open, as the
    // new list has to stand inside its <li>.
    if (sameLevel) {
        m_out += QLatin1String("</li>\n");
    } else {
        if (ordered)
            m_out += QLatin1String("<ol") + Attr("type", QLatin1String(OlType(level.type))) +
                     Attr("start", QString::number(std::max(marker.number, 0))) + QLatin1String(">\n");
        else
            m_out += QLatin1String("<ul>\n");
        lists.open.push_back({mark.listNo, mark.level, ordered});
    }
    // Each number stands on its item, so that readers show what the editor counts whatever
    // comes between (an item without its marker, another list's items).
    QString itemFlags = flags;
    if (!mark.marker)
        itemFlags += QLatin1String(" list-style-type: none;");
    // The <li> stays open so that further paragraphs and deeper lists can go into it. The next
    // item of its level, or the closing of its list, ends it.
    m_out += QLatin1String("<li");
    if (ordered && mark.marker)
        m_out += Attr("value", QString::number(marker.number));
    m_out += cls + (itemFlags.isEmpty() ? QString() : Attr("style", itemFlags.trimmed())) + QLatin1Char('>') + para.content;
}

// Adds one item to the paragraph's content and keeps its flags true: written decides whether the
// paragraph appears, block which tag it gets, and lastSpace how the next blank is written.
void HtmlWriter::WriteItem(const RichItem& item, Paragraph& para)
{
    if (item.checkpoint) {
        const QString& name = item.checkpoint->name;
        para.content += QLatin1String("<a") + Attr("name", name) + (m_options.xhtml ? Attr("id", name) : QString()) +
                        QLatin1String("></a>");
        // The anchor alone keeps the paragraph, even if the item itself is then left out, so links
        // to it still find their place.
        para.written = true;
    }
    if (item.kind == RichItemKind::Text) {
        WriteRun(item, para);
        return;
    }
    // Asked for pictures, lines and other objects; text has already returned above.
    if (m_hooks.itemSave) {
        bool doDefault = true;
        m_hooks.itemSave(item, m_options.xhtml ? RichFormat::Xhtml : RichFormat::Html, doDefault);
        if (!doDefault)
            return;
    }
    if (item.kind == RichItemKind::Picture) {
        WritePicture(item, para);
        return;
    }
    if (item.kind == RichItemKind::Line) {
        QString style;
        // A line with the default colour and width stays a plain <hr>.
        if (item.line.color != RichLine{}.color || item.line.width != 1)
            style = QStringLiteral("border: none; border-top: %1px solid %2")
                        .arg(item.line.width)
                        .arg(item.line.color ? CssColor(*item.line.color) : QStringLiteral("transparent"));
        para.content += QLatin1String("<hr") + (style.isEmpty() ? QString() : Attr("style", style)) +
                        QLatin1String(m_options.xhtml ? " />" : ">");
        para.written = true;
        para.lastSpace = false;
        para.block = true;
        return;
    }
    const auto object = RichItemRegistry::Global().Create(item);
    // No value means the object has no HTML of its own and falls back to its text. An empty string
    // is an answer too: nothing is added, and by itself it doesn't make the paragraph appear.
    const std::optional<QString> own = object ? object->Html(m_options.xhtml) : std::nullopt;
    if (own) {
        para.content += *own;
        para.written = para.written || !own->isEmpty();
        para.block = para.block || HoldsBlock(*own);
        para.lastSpace = false;
        return;
    }
    // Only style and text are passed on, so WriteRun treats the label like any other run.
    RichItem label;
    label.styleNo = item.textStyleNo;
    label.text = object ? object->Text() : item.text;
    WriteRun(label, para);
}

// The target starts as the item's link target, or else its tag, and the extras start empty; the
// hook may change both. An empty answer means no link, and the caller must then write no closing
// tag. The class goes on the <a> itself, which saves a <span> around it.
QString HtmlWriter::LinkStart(const RichItem& item, const QString& classAttr)
{
    RichHyperlinkWrite link{item, m_options.xhtml ? RichFormat::Xhtml : RichFormat::Html,
                            item.linkTarget.isEmpty() ? item.tag : item.linkTarget, QString()};
    if (m_hooks.writeHyperlink)
        m_hooks.writeHyperlink(link);
    if (link.target.isEmpty() && link.extras.isEmpty())
        return {};
    QString a = QLatin1String("<a") + classAttr;
    if (!link.target.isEmpty())
        a += Attr("href", link.target);
    if (!link.extras.isEmpty())
        a += QLatin1Char(' ') + link.extras;
    return a + QLatin1Char('>');
}

void HtmlWriter::WriteRun(const RichItem& item, Paragraph& para)
{
    const TextStyle& s = m_style.Text(item.styleNo);
    // Tested before the hidden style, so an empty run keeps its paragraph's line even when its
    // style is hidden.
    if (item.text.isEmpty()) {
        para.emptyRun = true;
        return;
    }
    // Leaves written unset, so a paragraph of hidden text alone disappears.
    if (s.hidden)
        return;
    const QString cls = TextClass(m_style.ValidTextNo(item.styleNo));
    const QString link = s.jump || !item.linkTarget.isEmpty() ? LinkStart(item, cls) : QString();
    // The text goes straight into the paragraph, between what opens and what closes it: a
    // topic's whole text passes here.
    QString& text = para.content;
    // At most one element wraps the run. If a jump style yields no link, the text still gets its
    // <span>.
    if (!link.isEmpty()) {
        text += link;
    } else if (!cls.isEmpty()) {
        text += QLatin1String("<span");
        text += cls;
        text += QLatin1Char('>');
    }
    // Characters that stand for themselves go in as whole stretches, not one by one.
    const QStringView source(item.text);
    // The start of the stretch not copied yet; everything from here to i stands for itself.
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        // Letters and most punctuation of Latin text (from "?" to "~"): the bulk of a run,
        // taken with one comparison.
        if (char16_t(c.unicode() - u'?') <= char16_t(u'~' - u'?')) {
            // The subtraction wraps for characters below "?": "A" gives 2, within the limit of 63,
            // while "<" gives 65533 and goes on to the tests below.
            para.lastSpace = false;
            continue;
        }
        const bool space = c == u' ';
        // Reads lastSpace as the character before left it, so it must come before the next line
        // sets it anew. In "a  b" the first blank stays and the second becomes a no-break space.
        // The flag belongs to the paragraph, so this also works across two runs.
        const bool plain = !(c == QChar::LineSeparator || c == u'\t' || (space && para.lastSpace) || c == QChar::Nbsp || c == u'&' ||
                             c == u'<' || c == u'>' || IsControl(c));
        para.lastSpace = space || c == QChar::LineSeparator;
        if (plain)
            continue;
        // Copies the waiting stretch, then the replacement of this character. A control character
        // has no branch below and is dropped.
        text += source.mid(plainFrom, i - plainFrom);
        plainFrom = i + 1;
        if (c == QChar::LineSeparator)
            text += Void(QStringLiteral("br"));
        else if (c == u'\t')
            text += Nbsp().repeated(4);
        else if (space || c == QChar::Nbsp)
            text += Nbsp();
        else if (c == u'&')
            text += QLatin1String("&amp;");
        else if (c == u'<')
            text += QLatin1String("&lt;");
        else if (c == u'>')
            text += QLatin1String("&gt;");
    }
    text += source.mid(plainFrom);
    if (!link.isEmpty())
        text += QLatin1String("</a>");
    else if (!cls.isEmpty())
        text += QLatin1String("</span>");
    para.written = true;
}

// Looks for the picture's location in a fixed order: the htmlPicture hook, the pictureSave hook,
// then a data URL of the graphic's bytes. The first hook is asked even without a graphic.
void HtmlWriter::WritePicture(const RichItem& item, Paragraph& para)
{
    const RichPicture& p = item.picture;
    RichGraphicPtr graphic;
    try {
        graphic = GraphicOf(m_doc, item);
    } catch (...) {
        graphic = nullptr; // a picture whose graphic can't be had is written by name only
    }
    QString location;
    bool located = false;
    if (m_hooks.htmlPicture) {
        RichHtmlPicture h{item, m_options.path, p.backColor, QString(), true};
        m_hooks.htmlPicture(h);
        // A hook that switches the default off has the last word: with an empty location the
        // picture is left out, and no other source is tried.
        if (!h.doDefault) {
            location = h.location;
            located = true;
        }
    }
    if (!located && graphic && m_hooks.pictureSave) {
        RichPictureSave s{graphic, m_options.xhtml ? RichFormat::Xhtml : RichFormat::Html, m_options.path, QString(), m_saveNo,
                          QString(), true};
        m_hooks.pictureSave(s);
        // The hook's advanced number is kept for the next picture, also when the default is still
        // used.
        m_saveNo = s.saveNo;
        if (!s.doDefault) {
            location = s.location;
            located = true;
        }
    }
    if (!located && graphic) {
        const QByteArray bytes = graphic->Bytes();
        if (!bytes.isEmpty())
            location = QStringLiteral("data:%1;base64,").arg(MimeOf(graphic->Extension())) + QString::fromLatin1(bytes.toBase64());
    }
    if (location.isEmpty())
        return; // nowhere to show it from
    QString img = QLatin1String("img") + Attr("src", EncodeSrc(location));
    // With neither a stored nor a natural size the attributes are left away; otherwise the
    // placeholder size would be forced on the picture. A stored width of 200 with height 0 and a
    // natural 400 x 300 gives 200 x 150.
    const bool sized = p.width > 0 || p.height > 0 || (graphic && !graphic->Size().isEmpty());
    if (sized) {
        const QSizeF size = PictureContentSize(p, graphic.get());
        img += Attr("width", QString::number(qRound(size.width()))) + Attr("height", QString::number(qRound(size.height())));
    }
    img += Attr("alt", p.altText);
    QString css;
    switch (p.placement) {
    case PicturePlacement::Left:
        css += QLatin1String("float: left;");
        break;
    case PicturePlacement::Right:
        css += QLatin1String("float: right;");
        break;
    case PicturePlacement::Middle:
    case PicturePlacement::AbsMiddle:
        css += QLatin1String("vertical-align: middle;");
        break;
    case PicturePlacement::AbsTop:
        css += QLatin1String("vertical-align: top;");
        break;
    case PicturePlacement::AbsBottom:
        css += QLatin1String("vertical-align: bottom;");
        break;
    case PicturePlacement::Baseline:
        break;
    }
    // CSS takes the vertical margin first, then the horizontal one.
    if (p.hSpacing || p.vSpacing)
        css += QStringLiteral(" margin: %1 %2;").arg(Px(p.vSpacing), Px(p.hSpacing));
    if (p.padding)
        css += QStringLiteral(" padding: %1;").arg(Px(p.padding));
    if (p.borderWidth > 0)
        css += QStringLiteral(" border: %1 solid %2;").arg(Px(p.borderWidth), CssColor(p.borderColor.value_or(0)));
    if (p.backColor)
        css += QStringLiteral(" background-color: %1;").arg(CssColor(*p.backColor));
    if (!css.isEmpty())
        img += Attr("style", css.trimmed());
    // Only an item's own link target makes a picture a link; unlike in LinkStart's fallback for
    // text, a tag alone doesn't.
    const QString link = item.linkTarget.isEmpty() ? QString() : LinkStart(item, QString());
    para.content += link + Void(img) + (link.isEmpty() ? QString() : QStringLiteral("</a>"));
    para.written = true;
    para.lastSpace = false;
}

void HtmlWriter::WriteTable(QTextTable* table, const RichItem& item)
{
    const RichTableProps& t = item.table;
    QString css;
    // A positive width is in pixels, a negative one in percent: -50 gives 50%. Zero leaves the
    // width to the browser. The cells' widths below follow the same rule.
    if (t.bestWidth > 0)
        css += QStringLiteral(" width: %1px;").arg(t.bestWidth);
    else if (t.bestWidth < 0)
        css += QStringLiteral(" width: %1%;").arg(-t.bestWidth);
    css += t.borderWidth > 0 ? QStringLiteral(" border: %1 solid %2;").arg(Px(t.borderWidth), CssColor(t.borderColor.value_or(0)))
                             : QStringLiteral(" border: none;");
    css += QStringLiteral(" border-spacing: %1;").arg(Px(t.cellSpacing));
    if (t.backColor)
        css += QStringLiteral(" background-color: %1;").arg(CssColor(*t.backColor));
    if (item.pageBreakBefore)
        css += QLatin1String(" page-break-before: always;");
    if (item.clearFloats)
        css += QLatin1String(" clear: both;");
    m_out += QLatin1String("<table") + Attr("style", css.trimmed()) + QLatin1String(">\n");
    const int columns = table->columns();
    const int headerRows = std::clamp(t.headerRows, 0, table->rows());
    for (int r = 0; r < table->rows(); ++r) {
        const bool header = r < headerRows;
        // Without header rows no sections are written. With 2 header rows of 5, <thead> opens at
        // row 0 and closes after row 1, and <tbody> opens at row 2 and closes after row 4. If
        // every row is a header, no <tbody> appears.
        if (headerRows > 0 && (r == 0 || r == headerRows))
            m_out += QLatin1String(header ? "<thead>\n" : "<tbody>\n");
        // The stored row properties may be fewer than the table's rows; a row without them has no
        // page break.
        const bool rowBreak = r < static_cast<int>(t.rows.size()) && t.rows[static_cast<size_t>(r)].pageBreakBefore;
        m_out += QLatin1String("<tr") + (rowBreak ? Attr("style", QStringLiteral("page-break-before: always")) : QString()) +
                 QLatin1String(">\n");
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // A merged cell is found at each position it covers; it is written only at its top
            // left one, and the spans account for the rest.
            if (cell.row() != r || cell.column() != c)
                continue;
            // Cell properties are stored row by row: in a table of 3 columns, row 1 and column 2
            // give index 5. A cell beyond the stored ones gets default properties.
            const size_t index = static_cast<size_t>(r * columns + c);
            const RichCellProps cp = index < t.cells.size() ? t.cells[index] : RichCellProps{};
            const QLatin1String cellTag(header ? "th" : "td");
            QString td = QLatin1Char('<') + cellTag;
            if (cell.columnSpan() > 1)
                td += Attr("colspan", QString::number(cell.columnSpan()));
            if (cell.rowSpan() > 1)
                td += Attr("rowspan", QString::number(cell.rowSpan()));
            QString cellCss = QStringLiteral("padding: %1;").arg(Px(t.cellPadding));
            if (t.cellBorderWidth > 0) {
                // The cell's own colour comes first, then the table's colour for cell borders,
                // then black.
                const QString border =
                    QStringLiteral("%1 solid %2").arg(Px(t.cellBorderWidth), CssColor(cp.borderColor.value_or(t.cellBorderColor.value_or(0))));
                const std::pair<bool, const char*> sides[] = {{cp.top, "top"}, {cp.right, "right"}, {cp.bottom, "bottom"}, {cp.left, "left"}};
                for (const auto& [on, side] : sides)
                    if (on)
                        cellCss += QStringLiteral(" border-%1: %2;").arg(QLatin1String(side), border);
            }
            if (cp.color)
                cellCss += QStringLiteral(" background-color: %1;").arg(CssColor(*cp.color));
            if (cp.vAlign != CellVAlign::Default) {
                static const char* const kV[] = {"", "top", "middle", "bottom"};
                cellCss += QStringLiteral(" vertical-align: %1;").arg(QLatin1String(kV[static_cast<int>(cp.vAlign)]));
            }
            if (cp.bestWidth > 0)
                cellCss += QStringLiteral(" width: %1px;").arg(cp.bestWidth);
            else if (cp.bestWidth < 0)
                cellCss += QStringLiteral(" width: %1%;").arg(-cp.bestWidth);
            // The opening tag must be in m_out before WriteData runs, as the cell's content is
            // appended there directly. A table inside the cell comes back to this method the same
            // way.
            m_out += td + Attr("style", cellCss) + QLatin1String(">\n");
            WriteData(RichData::Cell(table, r, c), false);
            m_out += QLatin1String("</") + cellTag + QLatin1String(">\n");
        }
        m_out += QLatin1String("</tr>\n");
        if (headerRows > 0 && (r + 1 == headerRows || r + 1 == table->rows()))
            m_out += QLatin1String(header ? "</thead>\n" : "</tbody>\n");
    }
    m_out += QLatin1String("</table>\n");
}

} // namespace mlr::richtext
