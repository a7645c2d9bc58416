/*
 * Builds a .docx package from a QTextDocument: each XML part is put together as a string in
 * memory, and only then is the zip opened and filled. A PartWriter walks one document from its
 * first item to its last; Write runs one for the body, then one for each header and footer. They
 * share a Package, which gathers media, list instances, bookmarks, heading looks and used
 * templates, so styles.xml and numbering.xml can be made only after the last PartWriter has
 * finished. Relationships are not shared: each part has a list of its own, complete once its Body
 * has returned. The public functions near the end turn colours, names, list marks and sizes into
 * what Word accepts.
 */
#include "libs/platform/richtext/RichDocxWriter.h"

#include "libs/common/MlrInterrupt.h"
#include "libs/platform/richtext/RichPrintForms.h"

#include "libs/platform/richtext/RichGraphic.h"
#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichPager.h"
#include "libs/platform/richtext/RichRtfCommon.h"
#include "libs/platform/zip/ZipWriter.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>

namespace mlr::richtext {

namespace {

using rtf::kTwipsPerPixel;
// Pixels are taken at 96 to the inch: 914400 / 96 = 9525, so a picture 100 pixels wide is 952500
// EMU.
constexpr int kEmuPerPixel = 9525;  // 914400 EMU per inch

// Goes on the root element of the body, header, footer, styles, numbering and settings parts. The
// fragments below use the prefixes w, r, wp, a and pic without declaring them, so a new prefix in
// a fragment needs its declaration here, or the part is not well-formed for a namespace-aware
// reader.
const char* const kWordNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";
// AddRel and Rel append a slash and a short type such as "image" or "styles" to this to make the
// full relationship type.
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// The parts are encoded with toUtf8() when they are added to the zip, which has to agree with the
// encoding named here.
const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Makes text fit for element content and for attribute values in double quotes. Single quotes pass
// unchanged, so an attribute filled with the result must not be delimited by them. Control
// characters are dropped because one of them would make the whole part unreadable to an XML
// parser.
QString Esc(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Works on UTF-16 units: the two halves of a character beyond U+FFFF each take the last
        // branch and so stay together.
        const char16_t u = c.unicode();
        if (u == '&')
            out += QLatin1String("&amp;");
        else if (u == '<')
            out += QLatin1String("&lt;");
        else if (u == '>')
            out += QLatin1String("&gt;");
        else if (u == '"')
            out += QLatin1String("&quot;");
        else if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            continue; // not allowed in XML 1.0
        else if (u == 0xFFFE || u == 0xFFFF)
            continue;
        else
            out += c;
    }
    return out;
}

// Six upper-case digits, as w:color and w:fill want them. The mask drops an alpha byte, which
// would otherwise give eight digits: 0xFF0000FF becomes "0000FF".
QString Hex(quint32 rgb) { return QStringLiteral("%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper(); }
// Numbers as strings let a whole set of values go through one arg() call with several strings.
// Such a call fills its places in one pass, so a "%1" inside a value is left alone.
QString N(long long n) { return QString::number(n); }

// A pixel is three quarters of a point, so six eighths: 3 pixels give w:sz 18. The clamp keeps
// widths from a quarter point to 12 points (16 pixels), and a width of 0 still gives 2. Spacing is
// cut to whole points, 5 pixels giving 3. BorderStyle::None writes an explicit "nil", which
// switches off a border that would otherwise be inherited.
QString BorderXml(const char* side, BorderStyle style, int widthPx, RichColor color, int spacePx)
{
    // Indexed by the enum's value, so the order has to follow BorderStyle and a new style needs an
    // entry here.
    static const char* const kVal[] = {"nil", "single", "double", "dotted", "dashed"};
    // Border widths are eighths of a point; spaces are points.
    return QStringLiteral("<w:%1 w:val=\"%2\" w:sz=\"%3\" w:space=\"%4\" w:color=\"%5\"/>")
        .arg(QLatin1String(side), QLatin1String(kVal[static_cast<int>(style)]), N(std::clamp(widthPx * 6, 2, 96)),
             N(std::max(0, spacePx * 3 / 4)), color ? Hex(*color) : QStringLiteral("auto"));
}

QString NumFmt(ListType t)
{
    // There is no default case, so a compiler that checks switches can report a ListType added
    // without a format.
    switch (t) {
    case ListType::Bullet: return QStringLiteral("bullet");
    case ListType::Decimal: return QStringLiteral("decimal");
    case ListType::LowerAlpha: return QStringLiteral("lowerLetter");
    case ListType::UpperAlpha: return QStringLiteral("upperLetter");
    case ListType::LowerRoman: return QStringLiteral("lowerRoman");
    case ListType::UpperRoman: return QStringLiteral("upperRoman");
    }
    // Reached only by a value outside the enumerators above.
    return QStringLiteral("decimal");
}

// A paragraph's or a list level's w:ind: first is the first line's indent from the left one
// (negative: hanging), in pixels.
QString Indents(int left, int first, int right = 0)
{
    // w:hanging takes a positive distance, so a negative first is negated: first = -24 becomes a
    // w:hanging of 24 pixels in twips. The values are widened before the multiplication, so large
    // indents don't overflow an int.
    return QStringLiteral("<w:ind w:left=\"%1\" w:right=\"%2\" %3/>")
        .arg(N(static_cast<long long>(left) * kTwipsPerPixel), N(static_cast<long long>(right) * kTwipsPerPixel),
             first >= 0 ? QStringLiteral("w:firstLine=\"%1\"").arg(N(static_cast<long long>(first) * kTwipsPerPixel))
                        : QStringLiteral("w:hanging=\"%1\"").arg(N(-static_cast<long long>(first) * kTwipsPerPixel)));
}

// What is shared by the parts of one package: media and numbering.
struct Package {
    // Write initializes this struct by position. A field added, removed or moved here needs the
    // same change in that list, or values land in the wrong fields.
    const RichHooks& hooks;
    bool picturesAsPng = false;
    // File names are numbered from the size of this list, so entries may be appended but not
    // removed: after a removal the next picture would get a name already in use.
    std::vector<std::pair<QString, QByteArray>> media; // word/media/<name>
    // Each extension needs a Default content type in [Content_Types].xml. Write knows png, jpeg,
    // gif and bmp, the four AddMedia can give; a fifth has to be added in both places.
    QSet<QString> extensions;
    // Numbering: one w:num per list instance of the parts (WordListNumbering), numId from
    // 1, each with an abstract numbering of its own that holds the levels' first numbers.
    struct Num {
        // The style of the part the list is in, since a header can have another than the body. It
        // is read when Numbering runs, after the PartWriter has gone, so the style must live until
        // then.
        const RichStyle* style;
        WordListNumbering::Instance instance;
    };
    // Position n stands for abstractNumId n and numId n + 1, so the order must not change once a
    // numId has been written into a paragraph.
    std::vector<Num> nums;
    // Counted over the body, headers and footers together, the first drawing getting 1. A floating
    // picture also uses its number as its stacking order.
    int drawingId = 0;
    int bookmarkId = 0;
    QSet<QString> bookmarks; // written so far, in Word's form
    // Gathered before any part is written, because a link may come earlier in the text than the
    // place it points to.
    QSet<QString> known;     // every bookmark of the body, in Word's form
    // A picture that gave no media file is remembered too, with an empty file name, so the hook
    // isn't asked for it again.
    std::map<QString, std::pair<QString, QSize>> mediaOfItem; // library item -> its media file and size
    // The look of "heading 1" to "heading 9" (by level): the first run met in a paragraph
    // of that level. The styles hold it and a heading's runs only what differs, so that
    // restyling a heading style in a word processor restyles every heading.
    std::array<std::optional<TextStyle>, 10> headingLooks;
    // Style templates in use: style id -> (type, name); written into styles.xml.
    std::map<QString, std::pair<QString, QString>> templates;
};

// The style a style template becomes in styles.xml, recorded as used; empty for none. A
// template named like a built-in heading is that heading's style.
QString TemplateStyle(Package& pkg, const RichStyle& style, int templateId, bool paragraph)
{
    // The result is the style id to refer to. "Normal" and the headings return early without being
    // recorded, because Styles writes those itself; recording them would define the same style
    // twice.
    if (templateId < 0)
        return {};
    const StyleTemplate* t = style.StyleTemplates().FindById(templateId);
    if (!t || t->name.isEmpty())
        return {};
    // Anchored at both ends and limited to one digit, so "heading 10" or "my heading 1" becomes a
    // custom style. The name counts only for paragraph styles; a character style called "heading
    // 1" gets an id of its own.
    static const QRegularExpression heading(QStringLiteral("^heading ([1-9])$"), QRegularExpression::CaseInsensitiveOption);
    if (paragraph) {
        const auto m = heading.match(t->name);
        if (m.hasMatch())
            return QStringLiteral("Heading") + m.captured(1);
        if (t->name.compare(QLatin1String("Normal"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Normal");
    }
    // The prefix keeps the paragraph and the character form of one template apart. Other
    // characters than letters and digits are dropped from the name and the template's number is
    // put at the end, so "My Style" with number 4 and "My-Style" with number 7 give
    // MlrParaMyStyle4 and MlrParaMyStyle7.
    QString id = paragraph ? QStringLiteral("MlrPara") : QStringLiteral("MlrChar");
    for (const QChar c : t->name)
        if (c.isLetterOrNumber())
            id += c;
    id += QString::number(templateId);
    // Names are unique across the types: a template of both kinds has a character style
    // of its own beside its paragraph style, named as Word names such linked styles.
    const QString name = !paragraph && t->kind == TemplateKind::Both ? t->name + QStringLiteral(" Char") : t->name;
    // emplace leaves an existing entry as it is, so a template met on many paragraphs is recorded
    // once.
    pkg.templates.emplace(id, std::pair{paragraph ? QStringLiteral("paragraph") : QStringLiteral("character"), name});
    return id;
}

// The run properties of a text style; with a base, only those that differ from it (and
// what the base has that the run hasn't, switched off).
QString RunLook(const TextStyle& s, const TextStyle* base)
{
    QString w;
    // Without a base every member counts as different, so the look is written in full; that is how
    // Styles writes a heading style. Members are given as member pointers so that one lambda
    // serves all types.
    const auto differs = [&](auto member) { return !base || s.*member != base->*member; };
    // No font name: the run's font is its style's.
    if (differs(&TextStyle::fontFamily) && !s.fontFamily.trimmed().isEmpty())
        w += QStringLiteral("<w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\" w:cs=\"%1\"/>").arg(Esc(s.fontFamily));
    // A flag that is off is written as well, with the value 0. In a bold heading a run that isn't
    // bold would otherwise inherit the bold of the heading style.
    const auto flag = [&](bool TextStyle::*member, const char* tag) {
        if (s.*member && differs(member))
            w += QStringLiteral("<w:%1/>").arg(QLatin1String(tag));
        else if (!(s.*member) && differs(member))
            w += QStringLiteral("<w:%1 w:val=\"0\"/>").arg(QLatin1String(tag));
    };
    flag(&TextStyle::bold, "b");
    flag(&TextStyle::italic, "i");
    flag(&TextStyle::strike, "strike");
    flag(&TextStyle::hidden, "vanish");
    // A run without a colour writes "auto" only when the base has one, since leaving the element
    // out would let the base's colour through.
    if (s.textColor && differs(&TextStyle::textColor))
        w += QStringLiteral("<w:color w:val=\"%1\"/>").arg(Hex(*s.textColor));
    else if (!s.textColor && base && base->textColor)
        w += QLatin1String("<w:color w:val=\"auto\"/>");
    // w:sz counts half points, as the style does, so 11 points is 22 and no conversion is needed.
    // w:szCs holds the same size for complex scripts.
    if (differs(&TextStyle::sizeHalfPoints))
        w += QStringLiteral("<w:sz w:val=\"%1\"/><w:szCs w:val=\"%1\"/>").arg(s.sizeHalfPoints);
    // Works as the colour does: "none" is written only to undo an underline of the base.
    if (s.underline && differs(&TextStyle::underline))
        w += QLatin1String("<w:u w:val=\"single\"/>");
    else if (!s.underline && base && base->underline)
        w += QLatin1String("<w:u w:val=\"none\"/>");
    if (s.backColor && differs(&TextStyle::backColor)) {
        // Word's highlight knows sixteen colours; any other stays a shading of the run.
        if (const char* name = WordHighlightName(*s.backColor))
            w += QStringLiteral("<w:highlight w:val=\"%1\"/>").arg(QLatin1String(name));
        else
            w += QStringLiteral("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"%1\"/>").arg(Hex(*s.backColor));
    }
    // A run without a shift writes "baseline" only against a base that is shifted. With no base
    // there is nothing to undo, and the last branch adds an empty string.
    if (differs(&TextStyle::vshift) || (!base && s.vshift != VShift::None))
        w += s.vshift == VShift::Superscript ? QLatin1String("<w:vertAlign w:val=\"superscript\"/>")
             : s.vshift == VShift::Subscript ? QLatin1String("<w:vertAlign w:val=\"subscript\"/>")
             : base ? QLatin1String("<w:vertAlign w:val=\"baseline\"/>") : QLatin1String("");
    return w;
}

// Writes one document of the package, the body, a header or a footer, as WordprocessingML. An
// object is good for one part: its relationships, its list numbering, its cached run properties
// and the state of the open paragraph belong to that part, while whatever has to be unique in the
// package goes through m_pkg.
class PartWriter {
public:
    // Package, document and style are held by reference and have to outlive the writer. Write
    // passes progress as true for the body alone, so that the percentage doesn't start again with
    // each header and footer.
    PartWriter(Package& package, QTextDocument& doc, const RichStyle& style, bool progress)
        : m_pkg(package), m_doc(doc), m_style(style), m_progress(progress)
    {
    }

    QString Body()
    {
        const RichReadingBlock reading(m_doc);
        // Depth 0 marks the part's own level. Table cells get 1 and more, which turns progress
        // reports off and makes them end with a paragraph.
        return Data(RichData::Of(m_doc), 0);
    }

    // The part's relationships beyond the fixed ones, as XML elements.
    QString Relationships() const { return m_rels; }

private:
    void Progress(RichProgressStage stage, int percent)
    {
        if (m_progress && m_pkg.hooks.progress)
            m_pkg.hooks.progress(stage, percent);
    }

    // The ids are unique within this part only, which is enough because each part has its own
    // relationships file. The prefix rIdX keeps them apart from the rId1 to rId3 and rIdP ids that
    // Write puts into the same file for the body.
    QString AddRel(const QString& type, const QString& target, bool external)
    {
        const QString id = QStringLiteral("rIdX%1").arg(++m_relCount);
        // The target goes in by the one arg() call that fills all five places, so the percent
        // signs of an encoded URL aren't taken for places. Without TargetMode "External" a reader
        // would look for the URL inside the package.
        m_rels += QStringLiteral("<Relationship Id=\"%1\" Type=\"%2/%3\" Target=\"%4\"%5/>")
                      .arg(id, QLatin1String(kRelNs), type, Esc(target),
                           external ? QStringLiteral(" TargetMode=\"External\"") : QString());
        return id;
    }

    const QString& RunProps(int textNo)
    {
        // The heading level is part of the key because the same text style is written differently
        // in each level: only what differs from that level's look is kept.
        const auto key = std::pair{textNo, m_level};
        const auto hit = m_rPr.find(key);
        // The reference stays valid while later styles are added, since inserting into a std::map
        // doesn't move its elements.
        if (hit != m_rPr.end())
            return hit->second;
        const TextStyle& s = m_style.Text(textNo);
        QString w = QStringLiteral("<w:rPr>");
        // TemplateStyle also records the template for styles.xml. Later runs of this style come
        // from the cache and skip the call, but the record made here stays.
        if (const QString t = TemplateStyle(m_pkg, m_style, s.styleTemplateId, false); !t.isEmpty())
            w += QStringLiteral("<w:rStyle w:val=\"%1\"/>").arg(Esc(t));
        const TextStyle* base = nullptr;
        if (m_level > 0) {
            // The first run to reach a level sets the look, and it is never changed afterwards;
            // the differences already cached here and written in earlier parts depend on that.
            // That first run compares equal to its base, so RunLook adds nothing for it.
            std::optional<TextStyle>& look = m_pkg.headingLooks[static_cast<size_t>(m_level)];
            if (!look)
                look = s;
            base = &*look;
        }
        w += RunLook(s, base) + QLatin1String("</w:rPr>");
        return m_rPr[key] = w;
    }

    // A run of text: tabs and line breaks as their own elements.
    QString Run(const QString& text, int textNo)
    {
        // An empty paragraph is one empty text run in the items view; it ends up as a w:p with
        // properties and no w:r.
        if (text.isEmpty())
            return {};
        QString out = QLatin1String("<w:r>") + RunProps(textNo);
        QString chunk;
        // Writes the text collected so far. Without xml:space "preserve" a word processor may drop
        // spaces at the ends of the text, and words in neighbouring runs would join.
        const auto flush = [&] {
            if (!chunk.isEmpty())
                out += QLatin1String("<w:t xml:space=\"preserve\">") + Esc(chunk) + QLatin1String("</w:t>");
            chunk.clear();
        };
        // Text collects in chunk until a special character: "a", tab, "b" gives a w:t, a w:tab and
        // a second w:t inside the same w:r.
        for (const QChar c : text) {
            if (c == QLatin1Char('\t')) {
                flush();
                out += QLatin1String("<w:tab/>");
            } else if (c == QChar::LineSeparator || c == QLatin1Char('\n') || c == QLatin1Char('\v')) {
                // The collected text has to go out before the break, else it would appear after
                // it. These three characters break the line and leave the paragraph open; a form
                // feed, below, breaks the page.
                flush();
                out += QLatin1String("<w:br/>");
            } else if (c == QChar(0x0C)) {
                flush();
                out += QLatin1String("<w:br w:type=\"page\"/>");
            } else {
                chunk += c;
            }
        }
        // The text after the last special character, or the whole text when there was none.
        flush();
        return out + QLatin1String("</w:r>");
    }


    // The numId of a paragraph, 0 outside the numbering.
    int NumId(const RichListMark& mark)
    {
        // Next moves the list counters on, so this has to be called once for each paragraph and in
        // document order. ParaProps does so even for paragraphs outside lists.
        const int instance = m_numbering.Next(mark);
        if (instance <= 0)
            return 0;
        // Instances count from 1 within this part, numIds from 1 within the package. If the body
        // made two instances, the first of a header is 1 here but becomes the third entry of
        // m_pkg.nums and so gets numId 3. New instances are copied over in order, which keeps
        // m_numIds parallel to Instances().
        while (static_cast<int>(m_numIds.size()) < instance) {
            m_pkg.nums.push_back({&m_style, m_numbering.Instances()[m_numIds.size()]});
            m_numIds.push_back(static_cast<int>(m_pkg.nums.size()));
        }
        return m_numIds[static_cast<size_t>(instance - 1)];
    }

    // Called once for the item that starts a paragraph, as it advances the numbering through
    // NumId. The children of w:pPr form a fixed sequence in the schema, and the appends below
    // follow it; an element added later has to go in at its own place in that sequence.
    QString ParaProps(const RichItem& item, bool pageBreak)
    {
        const ParaStyle& p = m_style.Para(item.paraStyleNo);
        QString w = QLatin1String("<w:pPr>");
        // An outline level from 1 to 9 decides the style, and the paragraph's template is looked
        // at only without one. A paragraph can name a single style, and the heading style is what
        // outlines and tables of contents go by.
        if (p.outlineLevel >= 1 && p.outlineLevel <= 9)
            w += QStringLiteral("<w:pStyle w:val=\"Heading%1\"/>").arg(p.outlineLevel);
        else if (const QString t = TemplateStyle(m_pkg, m_style, p.styleTemplateId, true); !t.isEmpty())
            w += QStringLiteral("<w:pStyle w:val=\"%1\"/>").arg(Esc(t));
        if (p.keepWithNext)
            w += QLatin1String("<w:keepNext/>");
        if (p.keepLinesTogether)
            w += QLatin1String("<w:keepLines/>");
        if (pageBreak)
            w += QLatin1String("<w:pageBreakBefore/>");
        const ListLevel* level = ListLevelOf(m_style, item.list);
        // A paragraph without its marker stays out of the numbering (it takes no number) and
        // keeps only its level's text indent.
        const int numId = NumId(item.list);
        // A positive numId also means that level isn't null, because WordListNumbering::Next
        // returns 0 for a mark without a list level. The first-line indent below relies on this
        // when it dereferences level.
        const bool marked = numId > 0;
        if (marked)
            w += QStringLiteral("<w:numPr><w:ilvl w:val=\"%1\"/><w:numId w:val=\"%2\"/></w:numPr>")
                     .arg(std::clamp(item.list.level, 0, kMaxListLevel))
                     .arg(numId);
        // A paragraph has room for one w:pBdr, so its own border goes first and the border that
        // stands for a horizontal line is written only when it has none.
        if (p.border.style != BorderStyle::None) {
            const ParaBorder& b = p.border;
            w += QLatin1String("<w:pBdr>");
            if (b.top)
                w += BorderXml("top", b.style, b.width, b.color, b.offsetTop);
            if (b.left)
                w += BorderXml("left", b.style, b.width, b.color, b.offsetLeft);
            if (b.bottom)
                w += BorderXml("bottom", b.style, b.width, b.color, b.offsetBottom);
            if (b.right)
                w += BorderXml("right", b.style, b.width, b.color, b.offsetRight);
            w += QLatin1String("</w:pBdr>");
        } else if (item.kind == RichItemKind::Line) {
            // WordprocessingML's plain stand-in for a horizontal line: its paragraph's
            // bottom border.
            w += QLatin1String("<w:pBdr>") + BorderXml("bottom", BorderStyle::Single, item.line.width, item.line.color, 0) +
                 QLatin1String("</w:pBdr>");
        }
        if (p.backColor)
            w += QStringLiteral("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"%1\"/>").arg(Hex(*p.backColor));
        // With a level whose text is at 48 pixels and whose marker is at 24, a numbered paragraph
        // gets left 48 and first -24, a hanging indent. A paragraph of the same list without a
        // marker gets 48 and 0, and one outside lists keeps its own two values.
        const int left = level ? level->leftIndent : p.leftIndent;
        // A list paragraph's first line starts at its marker, as its level in numbering.xml
        // has it: an indent of its own here would override the level's.
        const int first = marked ? level->markerIndent - level->leftIndent : level ? 0 : p.firstIndent;
        // WordprocessingML measures tab stops from the margin, the document from the
        // paragraph's indent.
        if (!p.tabs.empty()) {
            w += QLatin1String("<w:tabs>");
            for (const TabStop& t : p.tabs) {
                // Indexed by the alignment's value, so it has to keep the enum's order.
                static const char* const kTab[] = {"left", "right", "center", "decimal"};
                // An empty leader stays "none"; a character WordprocessingML has no name for falls
                // back to dots.
                QString leader = QStringLiteral("none");
                if (t.leader == QLatin1String("."))
                    leader = QStringLiteral("dot");
                else if (t.leader == QLatin1String("-"))
                    leader = QStringLiteral("hyphen");
                else if (t.leader == QLatin1String("_"))
                    leader = QStringLiteral("underscore");
                else if (t.leader == QStringLiteral("\u00B7"))
                    leader = QStringLiteral("middleDot");
                else if (!t.leader.isEmpty())
                    leader = QStringLiteral("dot");
                // The paragraph's left indent is added: a stop at 100 in a paragraph indented by
                // 48 is written as 148 pixels, in twips.
                w += QStringLiteral("<w:tab w:val=\"%1\" w:leader=\"%2\" w:pos=\"%3\"/>")
                         .arg(QLatin1String(kTab[static_cast<int>(t.alignment)]), leader, N((t.position + left) * kTwipsPerPixel));
            }
            w += QLatin1String("</w:tabs>");
        }
        // With the rule "auto", w:line counts in 240ths of a single line, so 150 percent gives 240
        // * 150 / 100 = 360.
        w += QStringLiteral("<w:spacing w:before=\"%1\" w:after=\"%2\" w:line=\"%3\" w:lineRule=\"auto\"/>")
                 .arg(p.spaceBefore * kTwipsPerPixel)
                 .arg(p.spaceAfter * kTwipsPerPixel)
                 .arg(240 * p.lineSpacingPercent / 100);
        w += Indents(left, first, p.rightIndent);
        // "both" is WordprocessingML's word for justified text. The order has to match the
        // alignment enum.
        static const char* const kJc[] = {"left", "right", "center", "both"};
        w += QStringLiteral("<w:jc w:val=\"%1\"/>").arg(QLatin1String(kJc[static_cast<int>(p.alignment)]));
        // The file format counts outline levels from 0, the style from 1, so level 1 is written as
        // 0.
        if (p.outlineLevel >= 1 && p.outlineLevel <= 9)
            w += QStringLiteral("<w:outlineLvl w:val=\"%1\"/>").arg(p.outlineLevel - 1);
        return w + QLatin1String("</w:pPr>");
    }


    // The paragraphs of a data; a cell always ends with a paragraph.
    QString Data(RichData data, int depth)
    {
        // Walks the items forward and keeps at most one w:p and one w:hyperlink open. Table calls
        // this for each cell, and cells can hold tables, so the two recurse into each other; open,
        // inLink and link are local for that reason, while the members are shared between the
        // levels.
        RichItems items(m_style, data);
        const int count = items.Count();
        QString out;
        bool open = false, inLink = false;
        QString link;
        // Clearing link matters as much as closing the element: the next item compares its target
        // with it, and a link of the same target in the next paragraph has to open an element of
        // its own.
        const auto closeLink = [&] {
            if (inLink)
                out += QLatin1String("</w:hyperlink>");
            inLink = false;
            link.clear();
        };
        // A w:hyperlink can't reach beyond its paragraph, so it is closed first. The bookmark ends
        // follow after the last run, so that each bookmark spans the text up to here.
        const auto endParagraph = [&] {
            closeLink();
            out += m_bookmarkEnds;
            m_bookmarkEnds.clear();
            out += QLatin1String("</w:p>");
            open = false;
        };
        bool lastWasTable = false;
        for (int i = 0; i < count; ++i) {
            // An exception thrown here ends in Write's catch, before the ZipWriter has been made.
            mlr::CheckInterrupt();
            // Reports once for each tenth passed: of 200 items, index 19 is the first for which
            // the two quotients differ (0 and 1), and 20 * 100 / 200 gives 10 percent. Only items
            // of the top level count, however large a table is.
            if (depth == 0 && (i * 10 / count) != ((i + 1) * 10 / count))
                Progress(RichProgressStage::Running, (i + 1) * 100 / count);
            const RichItem item = items.Item(i);
            // The hook can set keep to false to leave the item out. The paragraph it starts is
            // still opened below, so that the items after it keep their paragraph and its
            // properties.
            bool keep = true;
            if (m_pkg.hooks.itemSave)
                m_pkg.hooks.itemSave(item, RichFormat::Docx, keep);
            if (item.kind == RichItemKind::Table) {
                // A w:tbl stands beside paragraphs, never inside one, so the open paragraph ends
                // here even when the table itself is left out.
                if (open)
                    endParagraph();
                if (keep) {
                    // Nothing in the table's own element takes the checkpoint, so it gets a
                    // paragraph of its own in front. Its end is written in the same paragraph and
                    // m_bookmarkEnds emptied at once; otherwise the first paragraph in the table
                    // would write that end a second time.
                    if (item.checkpoint) {
                        out += QLatin1String("<w:p>") + Bookmark(item.checkpoint->name) + m_bookmarkEnds + QLatin1String("</w:p>");
                        m_bookmarkEnds.clear();
                    }
                    out += Table(items.Table(i), item, depth + 1);
                    lastWasTable = true;
                }
                continue;
            }
            if (item.newParagraph) {
                if (open)
                    endParagraph();
                // Set before the runs are written, since RunProps takes the heading level from
                // m_level.
                const int level = m_style.Para(item.paraStyleNo).outlineLevel;
                m_level = level >= 1 && level <= 9 ? level : 0;
                // The pending break of a table row is used up by the first paragraph that opens
                // after it was set.
                out += QLatin1String("<w:p>") + ParaProps(item, item.pageBreakBefore || m_rowPageBreak);
                m_rowPageBreak = false;
                open = true;
                lastWasTable = false;
            }
            if (!keep)
                continue;
            if (item.checkpoint)
                out += Bookmark(item.checkpoint->name);
            // Neighbouring items with the same target share one w:hyperlink, such as a link with
            // one word in bold. Another target, or none, closes the open one.
            const QString target = LinkTargetOf(m_style, item);
            if (target != link || target.isEmpty())
                closeLink();
            if (!inLink && !target.isEmpty()) {
                // The hook can rewrite the target or clear it, and a cleared one leaves the item
                // as plain text.
                RichHyperlinkWrite w{item, RichFormat::Docx, target, {}};
                if (m_pkg.hooks.writeHyperlink)
                    m_pkg.hooks.writeHyperlink(w);
                // A target starting with "#" names a checkpoint. It is compared in the form
                // WordBookmarkName gives, the form in which m_pkg.known holds the names and
                // Bookmark writes them.
                const bool internal = w.target.startsWith(QLatin1Char('#'));
                if (internal && !m_pkg.known.contains(WordBookmarkName(w.target.mid(1))))
                    w.target.clear(); // a place the document doesn't have: plain text
                if (!w.target.isEmpty()) {
                    if (internal)
                        out += QStringLiteral("<w:hyperlink w:anchor=\"%1\">").arg(Esc(WordBookmarkName(w.target.mid(1))));
                    else
                        out += QStringLiteral("<w:hyperlink r:id=\"%1\">")
                                   .arg(AddRel(QStringLiteral("hyperlink"), w.target, true));
                    inLink = true;
                    // Keeps the item's own target, not the one the hook gave, because the next
                    // item is compared by its own. While the link stays open, the hook isn't
                    // called again for its further items.
                    link = target;
                }
            }
            out += Item(item);
        }
        // WordprocessingML wants a paragraph at the end of each cell. One is also added after a
        // table at the end of a part and in a part without content. With text last, the open
        // paragraph already serves.
        if (open)
            endParagraph();
        else if (depth > 0 || lastWasTable || out.isEmpty())
            out += QLatin1String("<w:p/>");
        return out;
    }

    // A name met again is not written again: links go to its first place. A bookmark
    // spans the rest of its paragraph (a heading's text): LibreOffice's PDF export keeps
    // links only to bookmarks that hold text.
    QString Bookmark(const QString& name)
    {
        const QString word = WordBookmarkName(name);
        // The set is shared by the whole package and the body is written first, so of a name used
        // in the body and again in a header the body's place is kept.
        if (word.isEmpty() || m_pkg.bookmarks.contains(word))
            return {};
        m_pkg.bookmarks.insert(word);
        const int id = m_pkg.bookmarkId++;
        // Only the start is returned. The end waits in m_bookmarkEnds, so whoever calls this has
        // to write that string before the paragraph closes.
        m_bookmarkEnds += QStringLiteral("<w:bookmarkEnd w:id=\"%1\"/>").arg(id);
        return QStringLiteral("<w:bookmarkStart w:id=\"%1\" w:name=\"%2\"/>").arg(id).arg(Esc(word));
    }

    QString Item(const RichItem& item)
    {
        // Gives the content inside the open paragraph. Data handles tables before it gets here, so
        // they add nothing.
        switch (item.kind) {
        case RichItemKind::Text:
            return Run(item.text, item.styleNo);
        case RichItemKind::Picture:
            return Picture(item);
        case RichItemKind::Custom:
            // A style number the registry doesn't know gives no object, and a class without a Docx
            // of its own gives nullopt; both fall through to the label written as a normal run.
            if (const auto object = RichItemRegistry::Global().Create(item))
                if (const auto own = object->Docx()) {
                    // The field's own runs (begin, instruction, separator, end) take the
                    // item's character format too: a word processor that shows the result
                    // in the format of the begin run shows it as the line around it.
                    const QString props = QLatin1String("<w:r>") + RunProps(item.textStyleNo);
                    // Each bare w:r start tag in the item's XML is replaced by one followed by the
                    // label's run properties. A class therefore has to write its runs without
                    // attributes or properties of their own for this to fit.
                    return QString(own->before).replace(QLatin1String("<w:r>"), props) + Run(own->run, item.textStyleNo) +
                           QString(own->after).replace(QLatin1String("<w:r>"), props);
                }
            return Run(item.text, item.textStyleNo);
        case RichItemKind::Line: // its paragraph's border (ParaProps)
        case RichItemKind::Table:
            break;
        }
        return {};
    }

    // Adds a picture's bytes to word/media, converted as the package asks; its file name,
    // empty when the bytes are no picture.
    QString AddMedia(QByteArray bytes)
    {
        if (bytes.isEmpty())
            return {};
        // The type is told from the first bytes, not from a file name or class name. It stays
        // empty for anything else, which leads to a conversion below.
        QString ext;
        if (bytes.startsWith("\x89PNG"))
            ext = QStringLiteral("png");
        else if (bytes.startsWith("\xFF\xD8"))
            ext = QStringLiteral("jpeg");
        else if (bytes.startsWith("GIF8"))
            ext = QStringLiteral("gif");
        else if (bytes.startsWith("BM"))
            ext = QStringLiteral("bmp");
        // Compressed: every picture as PNG. Otherwise PNG, JPEG and GIF stay as they are
        // and any other bitmap goes as a device-independent bitmap.
        const char* convertTo = nullptr;
        // With PNG asked for, a JPEG is converted and a PNG kept as it is. Without it, only bytes
        // of an unrecognized type are converted, to BMP. After this step ext is one of the four
        // that have a content type.
        if (m_pkg.picturesAsPng && ext != QLatin1String("png"))
            convertTo = "PNG";
        else if (!m_pkg.picturesAsPng && ext.isEmpty())
            convertTo = "BMP";
        if (convertTo) {
            QImage image;
            // Bytes Qt can't decode give an empty name, and Picture then writes nothing for the
            // item.
            if (!image.loadFromData(bytes))
                return {};
            QByteArray converted;
            QBuffer buffer(&converted);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, convertTo))
                return {};
            bytes = converted;
            ext = QString::fromLatin1(convertTo).toLower();
        }
        // The number runs over all types, giving image1.png and then image2.jpeg. It is taken
        // before the entry is added, hence the + 1.
        const QString name = QStringLiteral("image%1.%2").arg(m_pkg.media.size() + 1).arg(ext);
        m_pkg.media.emplace_back(name, bytes);
        m_pkg.extensions.insert(ext);
        return name;
    }

    // Gives the run that holds the drawing, or an empty string when there are no usable bytes. The
    // picture's bytes are stored once in the package, while the relationship to them is made once
    // for each part that shows them.
    QString Picture(const RichItem& item)
    {
        // A library picture met again is the media file it became the first time, with
        // the size it had: it isn't asked for (nor decoded) again.
        const auto cached = item.name.isEmpty() ? m_pkg.mediaOfItem.end() : m_pkg.mediaOfItem.find(item.name);
        std::pair<QString, QSize> media;
        if (cached != m_pkg.mediaOfItem.end()) {
            media = cached->second;
        } else {
            // The document's own graphic is tried first and the hook only when there is none; the
            // bytes kept in the item are used when both fail.
            RichGraphicPtr graphic = GraphicOf(m_doc, item);
            if (!graphic && m_pkg.hooks.pictureNeeded)
                graphic = m_pkg.hooks.pictureNeeded(item);
            // Without a graphic the size is an invalid QSize, so PictureContentSize has just the
            // item's own width and height to go by.
            media = {AddMedia(graphic ? graphic->Bytes() : item.picture.data), graphic ? graphic->Size() : QSize()};
            if (!item.name.isEmpty())
                m_pkg.mediaOfItem.emplace(item.name, media);
        }
        const QString& name = media.first;
        if (name.isEmpty())
            return {};
        const QSizeF size = PictureContentSize(item.picture, media.second);
        // A relationship id means something only within its part: a header showing a picture the
        // body already has shares the media file but needs a relationship of its own.
        auto rel = m_mediaRel.find(name);
        if (rel == m_mediaRel.end())
            rel = m_mediaRel.emplace(name, AddRel(QStringLiteral("image"), QStringLiteral("media/") + name, false)).first;
        // At least one pixel, so that the drawing doesn't get an extent of zero. A content of 200
        // by 100 pixels becomes 1905000 by 952500 EMU.
        const long long cx = std::llround(std::max(1.0, size.width()) * kEmuPerPixel);
        const long long cy = std::llround(std::max(1.0, size.height()) * kEmuPerPixel);
        const int id = ++m_pkg.drawingId;
        // The alternative text may hold something like "%1". It goes in by a single arg() call,
        // and the finished string is joined to the frame below with +; put through another arg(),
        // the text's percent signs would count as places.
        const QString graphicXml =
            QStringLiteral("<wp:docPr id=\"%3\" name=\"Picture %3\" descr=\"%4\"/>"
                           "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                           "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"%3\" name=\"%5\"/><pic:cNvPicPr/></pic:nvPicPr>"
                           "<pic:blipFill><a:blip r:embed=\"%6\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
                           "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"%1\" cy=\"%2\"/></a:xfrm>"
                           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
                           "</a:graphicData></a:graphic>")
                .arg(N(cx), N(cy), N(id), Esc(item.picture.altText), name, rel->second);
        const PicturePlacement placement = item.picture.placement;
        // Only the two floating placements need an anchor; the others are written inline, as part
        // of the text line. The spacing becomes the distance the wrapped text keeps from the
        // picture.
        if (placement == PicturePlacement::Left || placement == PicturePlacement::Right) {
            // Anchored to its paragraph at the column's side, the text wrapping around it.
            const long long h = std::llround(std::max(0, item.picture.hSpacing) * kEmuPerPixel);
            const long long v = std::llround(std::max(0, item.picture.vSpacing) * kEmuPerPixel);
            return QStringLiteral("<w:r><w:drawing><wp:anchor distT=\"%1\" distB=\"%1\" distL=\"%2\" distR=\"%2\" simplePos=\"0\" "
                                  "relativeHeight=\"%3\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
                                  "<wp:simplePos x=\"0\" y=\"0\"/>"
                                  "<wp:positionH relativeFrom=\"column\"><wp:align>%4</wp:align></wp:positionH>"
                                  "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>"
                                  "<wp:extent cx=\"%5\" cy=\"%6\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>"
                                  "<wp:wrapSquare wrapText=\"bothSides\"/>")
                       .arg(N(v), N(h), N(id), placement == PicturePlacement::Left ? QStringLiteral("left") : QStringLiteral("right"),
                            N(cx), N(cy)) +
                   graphicXml + QLatin1String("</wp:anchor></w:drawing></w:r>");
        }
        return QStringLiteral("<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
                              "<wp:extent cx=\"%1\" cy=\"%2\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>")
                   .arg(N(cx), N(cy)) +
               graphicXml + QLatin1String("</wp:inline></w:drawing></w:r>");
    }

    // Writes the table properties, the grid and then the rows, going back to Data for the content
    // of each cell. Depth is that of the cells.
    QString Table(QTextTable* table, const RichItem& item, int depth)
    {
        const RichTableProps& t = item.table;
        const int rows = table->rows(), columns = table->columns();
        // Falls back to 624 pixels when the document has no text width. The minimum of 1 keeps the
        // later width calculation from starting at zero.
        const int available = std::max(1, static_cast<int>(m_doc.textWidth() > 0 ? m_doc.textWidth() : 624)) * kTwipsPerPixel;
        // Word lays a table out on its grid: the columns at the widths the cells ask for, or
        // for a table without a width, at the widths its content took in our layout (Word
        // fits them again).
        std::vector<int> grid = LaidOutColumnTwips(m_doc, table, t);
        // An empty result means that the layout can't be used: the table has a width of its own,
        // the document isn't a report view, or a column has no cell to measure.
        const bool fitted = !grid.empty();
        if (!fitted)
            grid = TableColumnWidths(table, t, available, kTwipsPerPixel, 360);
        QString out = QLatin1String("<w:tbl><w:tblPr>");
        // The sign of bestWidth chooses the unit: positive is pixels, negative is percent, 0
        // leaves the width to the word processor. Percentages are written in fiftieths, so -50
        // becomes 2500.
        if (t.bestWidth > 0)
            out += QStringLiteral("<w:tblW w:w=\"%1\" w:type=\"dxa\"/>").arg(t.bestWidth * kTwipsPerPixel);
        else if (t.bestWidth < 0)
            out += QStringLiteral("<w:tblW w:w=\"%1\" w:type=\"pct\"/>").arg(-t.bestWidth * 50);
        else
            out += QLatin1String("<w:tblW w:w=\"0\" w:type=\"auto\"/>");
        if (t.backColor)
            out += QStringLiteral("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"%1\"/>").arg(Hex(*t.backColor));
        // A width of 0 means no border, so the style becomes None and BorderXml writes "nil"; its
        // lower limit for widths would otherwise turn the 0 into a thin line.
        const BorderStyle outer = t.borderWidth > 0 ? BorderStyle::Single : BorderStyle::None;
        const BorderStyle inner = t.cellBorderWidth > 0 ? BorderStyle::Single : BorderStyle::None;
        out += QLatin1String("<w:tblBorders>") + BorderXml("top", outer, t.borderWidth, t.borderColor, 0) +
               BorderXml("left", outer, t.borderWidth, t.borderColor, 0) +
               BorderXml("bottom", outer, t.borderWidth, t.borderColor, 0) +
               BorderXml("right", outer, t.borderWidth, t.borderColor, 0) +
               BorderXml("insideH", inner, t.cellBorderWidth, t.cellBorderColor, 0) +
               BorderXml("insideV", inner, t.cellBorderWidth, t.cellBorderColor, 0) + QLatin1String("</w:tblBorders>");
        // Measured widths are a starting point only: with autofit the word processor may fit the
        // columns to their content again.
        if (fitted)
            out += QLatin1String("<w:tblLayout w:type=\"autofit\"/>");
        const int pad = t.cellPadding * kTwipsPerPixel;
        out += QStringLiteral("<w:tblCellMar><w:top w:w=\"%1\" w:type=\"dxa\"/><w:left w:w=\"%1\" w:type=\"dxa\"/>"
                              "<w:bottom w:w=\"%1\" w:type=\"dxa\"/><w:right w:w=\"%1\" w:type=\"dxa\"/></w:tblCellMar>")
                   .arg(pad);
        out += QLatin1String("</w:tblPr><w:tblGrid>");
        for (const int w : grid)
            out += QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(w);
        out += QLatin1String("</w:tblGrid>");
        for (int r = 0; r < rows; ++r) {
            // The property vectors may be shorter than the table, so a missing row or cell gets
            // the default values.
            const RichRowProps row = r < static_cast<int>(t.rows.size()) ? t.rows[static_cast<size_t>(r)] : RichRowProps{};
            out += QLatin1String("<w:tr>");
            if (!row.maySplit)
                out += QLatin1String("<w:trPr><w:cantSplit/></w:trPr>");
            bool firstCell = true;
            // Moves on by the width of each cell, so that a cell spanning columns is written once
            // for the row.
            for (int c = 0; c < columns;) {
                // For a position covered by a merged cell, cellAt gives that cell. One that spans
                // rows is thus met again in each row below its first, with cell.row() smaller than
                // r.
                const QTextTableCell cell = table->cellAt(r, c);
                const int span = std::max(1, cell.columnSpan());
                // The properties are those of the place where the cell begins: in a table of 4
                // columns, a cell beginning at row 2, column 1 has index 2 * 4 + 1 = 9, also when
                // met from row 3.
                const size_t at = static_cast<size_t>(cell.row() * columns + cell.column());
                const RichCellProps props = at < t.cells.size() ? t.cells[at] : RichCellProps{};
                out += QLatin1String("<w:tc><w:tcPr>");
                int width = 0;
                // The cell is as wide as the grid columns it spans together. The min keeps the
                // index inside the grid.
                for (int k = 0; k < span; ++k)
                    width += grid[static_cast<size_t>(std::min(columns - 1, c + k))];
                out += QStringLiteral("<w:tcW w:w=\"%1\" w:type=\"dxa\"/>").arg(width);
                if (span > 1)
                    out += QStringLiteral("<w:gridSpan w:val=\"%1\"/>").arg(span);
                // A cell over rows 1 to 3 is written three times: with "restart" in row 1 and with
                // a bare w:vMerge in rows 2 and 3, which continues the one above.
                if (cell.rowSpan() > 1)
                    out += cell.row() == r ? QLatin1String("<w:vMerge w:val=\"restart\"/>") : QLatin1String("<w:vMerge/>");
                const RichColor bc = props.borderColor ? props.borderColor : t.cellBorderColor;
                // A side that isn't shown is written as "nil" and not left out, because the
                // table's inside borders would apply to it otherwise.
                const auto side = [&](const char* name, bool shown) {
                    return BorderXml(name, shown ? inner : BorderStyle::None, t.cellBorderWidth, bc, 0);
                };
                out += QLatin1String("<w:tcBorders>") + side("top", props.top) + side("left", props.left) +
                       side("bottom", props.bottom) + side("right", props.right) + QLatin1String("</w:tcBorders>");
                if (props.color)
                    out += QStringLiteral("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"%1\"/>").arg(Hex(*props.color));
                // Indexed by the enum's value. The empty first entry belongs to Default, which the
                // condition below keeps from being used.
                static const char* const kV[] = {"", "top", "center", "bottom"};
                if (props.vAlign != CellVAlign::Default)
                    out += QStringLiteral("<w:vAlign w:val=\"%1\"/>").arg(QLatin1String(kV[static_cast<int>(props.vAlign)]));
                out += QLatin1String("</w:tcPr>");
                // The content goes into the first row of the cell only. The continued cells below
                // it get an empty paragraph, since a w:tc can't do without one.
                if (cell.row() == r) {
                    // WordprocessingML has no page break for a row, so the row's break is handed
                    // to the first paragraph of its first cell. It is reset after Data, so that a
                    // break no paragraph took doesn't reach a later cell.
                    m_rowPageBreak = row.pageBreakBefore && firstCell;
                    out += Data(RichData::Cell(table, r, cell.column()), depth);
                    m_rowPageBreak = false;
                } else {
                    out += QLatin1String("<w:p/>");
                }
                out += QLatin1String("</w:tc>");
                firstCell = false;
                c += span;
            }
            out += QLatin1String("</w:tr>");
        }
        return out + QLatin1String("</w:tbl>");
    }

    Package& m_pkg;
    QTextDocument& m_doc;
    const RichStyle& m_style;
    bool m_progress;
    QString m_rels;
    int m_relCount = 0;
    // The finished w:rPr elements; building one compares a whole text style, and long documents
    // repeat a few styles over many runs.
    std::map<std::pair<int, int>, QString> m_rPr; // by text style and heading level
    int m_level = 0; // the heading level of the open paragraph, 0 for none
    // Initialized from m_style, so it has to stay declared after it: members are initialized in
    // the order of their declaration.
    WordListNumbering m_numbering{m_style};
    std::vector<int> m_numIds; // the numId of each of m_numbering's instances
    // Set by Table for the next call of Data and cleared by the first paragraph written there.
    bool m_rowPageBreak = false;
    QString m_bookmarkEnds; // of the bookmarks the open paragraph started
    std::map<QString, QString> m_mediaRel; // media file -> this part's relationship
};

// The w:lvlText of a level. Word replaces "%1" to "%9" in it by the numbers of the levels counted
// from 1.
QString LevelText(const ListLevel& l, int level)
{
    // A bullet shows the first character of the format, or a round bullet when the format is
    // empty.
    if (l.type == ListType::Bullet)
        return l.format.isEmpty() ? QStringLiteral("\u2022") : l.format.left(1);
    // A format without a place for the number falls back to the number and a full stop.
    QString format = l.format.contains(QLatin1String("%d")) ? l.format : QStringLiteral("%d.");
    // In "%%1", arg() fills the "%1" and leaves the first percent sign standing, so level index 2
    // gives "%3" and the format "(%d)" becomes "(%3)".
    return format.replace(QLatin1String("%d"), QStringLiteral("%%1").arg(level + 1));
}

// Reads the list instances the part writers gathered, so it can run only after all of them. The
// numIds in the paragraphs refer to positions in pkg.nums.
QString Numbering(const Package& pkg)
{
    QString out = QLatin1String(kXmlHead) + QStringLiteral("<w:numbering %1>").arg(QLatin1String(kWordNs));
    for (size_t n = 0; n < pkg.nums.size(); ++n) {
        const Package::Num& num = pkg.nums[n];
        const int listNo = num.instance.listNo;
        out += QStringLiteral("<w:abstractNum w:abstractNumId=\"%1\"><w:multiLevelType w:val=\"multilevel\"/>").arg(n);
        // All nine levels, those beyond the list style's as its deepest one, the level a
        // paragraph's indents come from.
        for (int i = 0; i <= kMaxListLevel; ++i) {
            static const ListLevel kPlain{};
            const ListLevel* found = ListLevelOf(*num.style, {listNo, i});
            const ListLevel& l = found ? *found : kPlain;
            // One substitution for all but the indents: the level text holds "%1" of its
            // own, which a later arg() would take for its place.
            out += QStringLiteral("<w:lvl w:ilvl=\"%1\"><w:start w:val=\"%2\"/><w:numFmt w:val=\"%3\"/>"
                                  "<w:lvlText w:val=\"%4\"/><w:lvlJc w:val=\"left\"/>")
                       .arg(N(i), N(num.instance.start[static_cast<size_t>(i)]), NumFmt(l.type), Esc(LevelText(l, i))) +
                   QLatin1String("<w:pPr>") + Indents(l.leftIndent, l.markerIndent - l.leftIndent) + QLatin1String("</w:pPr>") +
                   // A marker without a font of its own is in its paragraph's.
                   QStringLiteral("<w:rPr>%1<w:sz w:val=\"%2\"/></w:rPr></w:lvl>")
                       .arg(l.markerFontFamily.trimmed().isEmpty()
                                ? QString()
                                : QStringLiteral("<w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\"/>").arg(Esc(l.markerFontFamily)),
                            N(l.markerSizeHalfPoints));
        }
        out += QLatin1String("</w:abstractNum>");
    }
    // A second loop, because in numbering.xml the w:num elements have to follow the last
    // w:abstractNum.
    for (size_t n = 0; n < pkg.nums.size(); ++n)
        out += QStringLiteral("<w:num w:numId=\"%1\"><w:abstractNumId w:val=\"%2\"/></w:num>").arg(n + 1).arg(n);
    return out + QLatin1String("</w:numbering>");
}

// Needs the finished parts: the heading looks and the templates in use are known only when the
// last run has been written.
QString Styles(const Package& pkg, const QString& language)
{
    QString out = QLatin1String(kXmlHead) + QStringLiteral("<w:styles %1>").arg(QLatin1String(kWordNs));
    // The defaults are Arial at 10 points (20 half points), no space after a paragraph and single
    // line spacing. They apply wherever a run or paragraph says nothing of its own.
    out += QLatin1String("<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
                         "<w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/>") +
           (language.isEmpty() ? QString() : QStringLiteral("<w:lang w:val=\"%1\"/>").arg(Esc(language))) +
           QLatin1String("</w:rPr></w:rPrDefault>"
                         "<w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
                         "</w:docDefaults>"
                         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/></w:style>");
    // All nine are written whether used or not. A paragraph can refer to a heading whose level got
    // no look, because the paragraph holds no run or a template named like a heading led to it.
    for (int level = 1; level <= 9; ++level) {
        const std::optional<TextStyle>& look = pkg.headingLooks[static_cast<size_t>(level)];
        // The look goes in by the last arg(), since a font name with a percent sign and a digit
        // would be filled by any arg() after it.
        out += QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"Heading%1\"><w:name w:val=\"heading %1\"/>"
                              "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
                              "<w:pPr><w:keepNext/><w:outlineLvl w:val=\"%2\"/></w:pPr>%3</w:style>")
                   .arg(level)
                   .arg(level - 1)
                   .arg(look ? QLatin1String("<w:rPr>") + RunLook(*look, nullptr) + QLatin1String("</w:rPr>") : QString());
    }
    // The templates in use, by name: their properties are written on the paragraphs and runs.
    for (const auto& [id, style] : pkg.templates)
        out += QStringLiteral("<w:style w:type=\"%1\" w:customStyle=\"1\" w:styleId=\"%2\"><w:name w:val=\"%3\"/>%4</w:style>")
                   .arg(style.first, Esc(id), Esc(style.second),
                        style.first == QLatin1String("paragraph") ? QStringLiteral("<w:basedOn w:val=\"Normal\"/>") : QString());
    return out + QLatin1String("</w:styles>");
}

// Both arguments are finished Relationship elements: those Write makes with fixed ids, and those
// the part collected through AddRel.
QString Rels(const QString& fixed, const QString& more)
{
    return QLatin1String(kXmlHead) +
           QLatin1String("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") + fixed +
           more + QLatin1String("</Relationships>");
}

// Doesn't escape the target, unlike AddRel. It serves only for file names made in this file.
QString Rel(const QString& id, const QString& type, const QString& target)
{
    return QStringLiteral("<Relationship Id=\"%1\" Type=\"%2/%3\" Target=\"%4\"/>").arg(id, QLatin1String(kRelNs), type, target);
}

} // namespace

const char* WordHighlightName(quint32 rgb)
{
    // Only an exact match counts, after dropping an alpha byte: 0xFFFF00 is "yellow", 0xFFFF01
    // gives null and RunLook writes a shading. The names are string literals, so the caller
    // needn't free or copy them.
    static const std::pair<quint32, const char*> kNames[] = {
        {0xFFFF00, "yellow"},   {0x00FF00, "green"},     {0x00FFFF, "cyan"},        {0xFF00FF, "magenta"},
        {0x0000FF, "blue"},     {0xFF0000, "red"},       {0x000080, "darkBlue"},    {0x008080, "darkCyan"},
        {0x008000, "darkGreen"}, {0x800080, "darkMagenta"}, {0x800000, "darkRed"},  {0x808000, "darkYellow"},
        {0x808080, "darkGray"}, {0xC0C0C0, "lightGray"}, {0x000000, "black"},       {0xFFFFFF, "white"}};
    for (const auto& [value, name] : kNames)
        if (value == (rgb & 0xFFFFFF))
            return name;
    return nullptr;
}

QString WordBookmarkName(const QString& name)
{
    // Anything but letters, digits and underscores becomes an underscore, so "my place" turns into
    // "my_place". The names of checkpoints and the targets of links both pass through here; that
    // is what makes them meet.
    QString word = name;
    for (QChar& c : word)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    if (word.size() <= kWordBookmarkMax)
        return word;
    // The start of the name and a digest of the whole: two long names that differ only
    // in their ends stay two bookmarks.
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    // Adds up to the limit exactly: kWordBookmarkMax - 9 characters of the name, one underscore
    // and 8 hex digits. The digest is taken from the name before characters were replaced.
    return word.left(kWordBookmarkMax - 9) + QLatin1Char('_') + QString::fromLatin1(digest);
}

QSet<QString> WordBookmarksOf(QTextDocument& doc, const RichStyle& style)
{
    QSet<QString> names;
    const RichReadingBlock reading(doc);
    // This walk covers table cells too and runs from the last item to the first, which makes no
    // difference to a set.
    IterateItems(style, RichData::Of(doc), [&](RichItems& items, int index) {
        const RichItem item = items.Item(index);
        if (item.checkpoint)
            names.insert(WordBookmarkName(item.checkpoint->name));
        return true;
    });
    return names;
}

// Gives the number of the instance, from 1, whose w:num the paragraph belongs to, or 0 for none.
// m_open holds for each list a stack of pairs of level and instance, the levels rising. Paragraphs
// at levels 0, 1, 0 share one instance.
int WordListNumbering::Next(const RichListMark& mark)
{
    // The counter is told of these paragraphs too, so it sees the same sequence of marks as the
    // document has.
    if (!ListLevelOf(m_style, mark) || !mark.marker) {
        m_counter.Next(mark);
        return 0;
    }
    const int level = std::clamp(mark.level, 0, kMaxListLevel);
    const bool restart = mark.startFrom >= 0;
    std::vector<std::pair<int, int>>& open = m_open[mark.listNo];
    // Drops the instances begun at deeper levels, and on a restart the one at this level as well.
    // After a restart inside level 1, the next paragraph at level 0 drops that instance and goes
    // on in the outer one, whose numbering continues.
    while (!open.empty() && (open.back().first > level || (restart && open.back().first == level)))
        open.pop_back();
    // A restart always opens a new instance. Without one this happens only when nothing is open at
    // this level or above, as at the first paragraph of a list, or when a list that began at level
    // 1 goes up to level 0.
    if (open.empty() || restart) {
        Instance instance{mark.listNo, {}};
        for (int i = 0; i <= kMaxListLevel; ++i) {
            const ListLevel* l = ListLevelOf(m_style, {mark.listNo, i});
            int& start = instance.start[static_cast<size_t>(i)];
            // The levels above, and this one unless it restarts, go on from the document's own
            // count. A restarted level takes the number given, and deeper levels begin where the
            // list style has them begin, or at 1.
            if (i < level || (i == level && !restart))
                start = m_counter.NextNumber(mark.listNo, i);
            else if (i == level)
                start = mark.startFrom;
            else
                start = l ? l->start : 1;
        }
        m_instances.push_back(instance);
        // The instance was added just before, so the size is its number counted from 1; NumId
        // relies on this to find it.
        open.emplace_back(level, static_cast<int>(m_instances.size()));
    }
    // Comes after the NextNumber calls above: those have to see the count as it was before this
    // paragraph.
    m_counter.Next(mark);
    return open.back().second;
}

// Brings a page size back to whole millimetres where it is close to them, so that word processors
// recognize the paper. A size that comes to 11905 twips is 209.991 mm, within 0.02 of 210, and is
// written as 11906, the width of A4. A size further from a whole millimetre is just rounded to the
// nearest twip.
long long PaperTwips(double pixels)
{
    constexpr double kTwipsPerMm = 1440 / 25.4;
    const double twips = pixels * kTwipsPerPixel;
    const double mm = twips / kTwipsPerMm;
    if (std::abs(mm - std::round(mm)) < 0.02)
        return std::llround(std::round(mm) * kTwipsPerMm);
    return std::llround(twips);
}

std::vector<int> LaidOutColumnTwips(QTextDocument& doc, QTextTable* table, const RichTableProps& props)
{
    const int columns = table->columns();
    // A report's pages are its layout; an editor's follows the window's width.
    if (!doc.property(kReportViewProperty).toBool() || doc.textWidth() <= 0 || props.bestWidth != 0 || columns <= 0)
        return {};
    // Each column from the left of its cells' text; the last to the right of its text,
    // with what lies between one column's text and the next (padding, borders) after it.
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    // -1 marks a column that has no measurement yet.
    std::vector<double> left(static_cast<size_t>(columns), -1), width(static_cast<size_t>(columns), -1);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < table->rows() && left[static_cast<size_t>(c)] < 0; ++r) {
            // The first cell that begins in this column and spans no other is the one measured. A
            // merged cell's text box would tell nothing about the width of a single column.
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c || cell.columnSpan() != 1)
                continue;
            const QRectF box = layout->blockBoundingRect(cell.firstCursorPosition().block());
            left[static_cast<size_t>(c)] = box.left();
            width[static_cast<size_t>(c)] = box.width();
        }
    // One column covered by merged cells in all rows is enough to give up on the whole table,
    // since its neighbours' widths depend on its left edge.
    if (std::any_of(left.begin(), left.end(), [](double x) { return x < 0; }))
        return {};
    const QTextTableFormat format = table->format();
    // What has to be added to the last column's text width, as it has no next column to measure
    // against. With left edges 10 and 110 and text widths 90 and 60, around is 110 - 10 - 90 = 10,
    // and the columns come to 100 and 70 pixels. A table of one column takes its padding and
    // border on both sides.
    double around = 2 * (format.cellPadding() + props.cellBorderWidth);
    if (columns > 1)
        around = left[static_cast<size_t>(columns - 1)] - left[static_cast<size_t>(columns - 2)] - width[static_cast<size_t>(columns - 2)];
    std::vector<int> twips(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const double px = c + 1 < columns ? left[static_cast<size_t>(c) + 1] - left[static_cast<size_t>(c)] : width[static_cast<size_t>(c)] + around;
        // Word and LibreOffice measure the same text a few percent wider than Qt's hinted
        // layout at 96 dpi, and put the borders inside the cell: room for both, so a cell's
        // line doesn't wrap there.
        twips[static_cast<size_t>(c)] = std::max(1, static_cast<int>(std::lround((px * 1.04 + 2 * props.cellBorderWidth) * kTwipsPerPixel)));
    }
    return twips;
}

// The options hold pointers to the report's part documents and styles, not copies, so the report
// has to stay alive and unchanged until Write has returned.
DocxWriteOptions DocxOptionsOf(ReportHelper& report, bool picturesAsPng)
{
    DocxWriteOptions options;
    options.picturesAsPng = picturesAsPng;
    // The kind's value becomes the index into headers and footers. Write reads the same index as
    // default, first and even page, so the three have to keep that order.
    for (int k = 0; k < 3; ++k) {
        const auto kind = static_cast<RichPartKind>(k);
        for (auto [part, slot] : {std::pair{RichPagePart::Header, &options.headers}, std::pair{RichPagePart::Footer, &options.footers}})
            if (report.HasPart(part, kind)) {
                // slot points at one of the two arrays in options, so the assignment below changes
                // options itself, although the loop variable is a copy.
                ReportHelper& view = report.Part(part, kind);
                (*slot)[static_cast<size_t>(k)] = {&view.Document(), &view.Style()};
            }
    }
    return options;
}

DocxWriter::DocxWriter(QTextDocument& doc, const RichStyle& style, const RichHooks& hooks, DocxWriteOptions options)
    : m_doc(doc), m_style(style), m_hooks(hooks), m_options(options)
{
}

// Returns false with the reason in m_error when something fails; exceptions from the hooks or the
// walk are turned into that as well and don't reach the caller.
bool DocxWriter::Write(const QString& fileName)
{
    m_error.clear();
    try {
        // The fields are given in the order of their declaration in Package. WordBookmarksOf has
        // to walk the whole body before the first link is written.
        Package pkg{m_hooks, m_options.picturesAsPng, {}, {}, {}, 0, 0, {}, WordBookmarksOf(m_doc, m_style), {}, {}, {}};
        if (m_hooks.progress)
            m_hooks.progress(RichProgressStage::Starting, 0);
        const RichDocParams params = ParamsOf(m_doc);
        const bool landscape = params.orientation == PageOrientation::Landscape;

        // The kind -1 stands for the body. Headers and footers are announced below with kinds 0 to
        // 2, so a false with -1 isn't a footer.
        if (m_options.partStarting)
            m_options.partStarting(false, -1);
        // The body goes first, so its runs set the heading looks before those of headers and
        // footers, and its checkpoints get their bookmark names first.
        PartWriter body(pkg, m_doc, m_style, true);
        const QString bodyXml = body.Body();

        // Header and footer parts: word/header1.xml ... in kind order.
        struct Written {
            QString file, xml, rels, relId;
            bool header;
            int kind;
        };
        std::vector<Written> parts;
        // Indexed by the kind, as filled by DocxOptionsOf.
        static const char* const kType[] = {"default", "first", "even"};
        for (bool header : {true, false})
            for (int k = 0; k < 3; ++k) {
                const RichPartDocument& p = (header ? m_options.headers : m_options.footers)[static_cast<size_t>(k)];
                // A slot without a document or a style is a part the file doesn't have.
                if (!p.doc || !p.style)
                    continue;
                if (m_options.partStarting)
                    m_options.partStarting(header, k);
                PartWriter w(pkg, *p.doc, *p.style, false);
                const QString tag = header ? QStringLiteral("hdr") : QStringLiteral("ftr");
                const QString xml = QLatin1String(kXmlHead) + QStringLiteral("<w:%1 %2>").arg(tag, QLatin1String(kWordNs)) + w.Body() +
                                    QStringLiteral("</w:%1>").arg(tag);
                // Files are numbered within headers and within footers, without gaps and apart
                // from the kind: if only the first-page header exists it is header1.xml, and its
                // type in the section says which pages it is for.
                const int n = static_cast<int>(std::count_if(parts.begin(), parts.end(), [&](const Written& p) { return p.header == header; })) + 1;
                // The relationships are read here because Body, called for the xml above, is what
                // fills them. The rIdP ids count headers and footers together, since both are
                // referred to from document.xml.
                parts.push_back({QStringLiteral("%1%2.xml").arg(header ? "header" : "footer").arg(n), xml, w.Relationships(),
                                 QStringLiteral("rIdP%1").arg(parts.size() + 1), header, k});
            }

        // The schema fixes the order in here: header and footer references, page size, margins,
        // title page.
        QString sect = QLatin1String("<w:sectPr>");
        for (const Written& p : parts)
            sect += QStringLiteral("<w:%1Reference w:type=\"%2\" r:id=\"%3\"/>")
                        .arg(p.header ? "header" : "footer", QLatin1String(kType[p.kind]), p.relId);
        const auto tw = [](double px) { return N(std::llround(px * kTwipsPerPixel)); };
        double w = params.pageWidth, h = params.pageHeight;
        // w:pgSz wants the sides as the turned page shows them: 816 by 1056 pixels in landscape
        // become 1056 by 816. Sides that already lie that way aren't swapped back.
        if (landscape && w < h)
            std::swap(w, h);
        sect += QStringLiteral("<w:pgSz w:w=\"%1\" w:h=\"%2\"%3/>").arg(N(PaperTwips(w)), N(PaperTwips(h)), landscape ? QStringLiteral(" w:orient=\"landscape\"") : QString());
        sect += QStringLiteral("<w:pgMar w:top=\"%1\" w:right=\"%2\" w:bottom=\"%3\" w:left=\"%4\" w:header=\"%5\" w:footer=\"%6\" w:gutter=\"0\"/>")
                    .arg(tw(params.topMargin), tw(params.rightMargin), tw(params.bottomMargin), tw(params.leftMargin),
                         tw(params.headerY), tw(params.footerY));
        // Word uses the first-page header and footer only with this switch; those for even pages
        // depend in the same way on w:evenAndOddHeaders in the settings.
        if (params.titlePage)
            sect += QLatin1String("<w:titlePg/>");
        sect += QLatin1String("</w:sectPr>");

        // The section properties have to be the last child of w:body. The body is joined with +
        // and not passed through arg(), because the document's text may hold percent signs
        // followed by digits.
        const QString documentXml = QLatin1String(kXmlHead) + QStringLiteral("<w:document %1><w:body>").arg(QLatin1String(kWordNs)) +
                                    bodyXml + sect + QLatin1String("</w:body></w:document>");

        QString types = QLatin1String(kXmlHead) +
                        QLatin1String("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
        // Only the types in use are declared. AddMedia's extensions fit the MIME names as they
        // stand, which is why it says "jpeg" and not "jpg".
        for (const QString& ext : {QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("bmp")})
            if (pkg.extensions.contains(ext))
                types += QStringLiteral("<Default Extension=\"%1\" ContentType=\"image/%1\"/>").arg(ext);
        // Ends with a dot; the names of the parts' types are appended to it.
        const QString wml = QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.");
        types += QStringLiteral("<Override PartName=\"/word/document.xml\" ContentType=\"%1document.main+xml\"/>"
                                "<Override PartName=\"/word/styles.xml\" ContentType=\"%1styles+xml\"/>"
                                "<Override PartName=\"/word/numbering.xml\" ContentType=\"%1numbering+xml\"/>"
                                "<Override PartName=\"/word/settings.xml\" ContentType=\"%1settings+xml\"/>"
                                "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
                                "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>")
                     .arg(wml);
        for (const Written& p : parts)
            types += QStringLiteral("<Override PartName=\"/word/%1\" ContentType=\"%2%3+xml\"/>").arg(p.file, wml, p.header ? "header" : "footer");
        types += QLatin1String("</Types>");

        const QString od = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
        const QString rootRels =
            Rels(QStringLiteral("<Relationship Id=\"rId1\" Type=\"%1/officeDocument\" Target=\"word/document.xml\"/>"
                                "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
                                "<Relationship Id=\"rId3\" Type=\"%1/extended-properties\" Target=\"docProps/app.xml\"/>")
                     .arg(od),
                 {});
        // These ids and the rIdP ones share a file with the rIdX ids of the body's links and
        // pictures.
        QString docRels = Rel("rId1", "styles", "styles.xml") + Rel("rId2", "numbering", "numbering.xml") +
                          Rel("rId3", "settings", "settings.xml");
        for (const Written& p : parts)
            docRels += Rel(p.relId, p.header ? "header" : "footer", p.file);
        const QString settings = QLatin1String(kXmlHead) + QStringLiteral("<w:settings %1>").arg(QLatin1String(kWordNs)) +
                                 (params.facingPages ? QStringLiteral("<w:evenAndOddHeaders/>") : QString()) +
                                 QLatin1String("<w:defaultTabStop w:val=\"720\"/><w:compat/></w:settings>");
        // Stands in for a creation or modification date that isn't set, so both elements always
        // hold a valid time. It is taken once, so two missing dates come out equal.
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        const auto when = [&](const QDateTime& t) { return t.isValid() ? t.toUTC().toString(Qt::ISODate) : now; };
        // Subject and language are left out altogether when empty; title and creator are written
        // even then.
        const auto element = [](const char* name, const QString& value) {
            return value.isEmpty() ? QString() : QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), Esc(value));
        };
        const QString core =
            QLatin1String(kXmlHead) +
            QStringLiteral("<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>%1</dc:title><dc:creator>%2</dc:creator>"
                           "%3%4<dcterms:created xsi:type=\"dcterms:W3CDTF\">%5</dcterms:created>"
                           "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">%6</dcterms:modified></cp:coreProperties>")
                .arg(Esc(params.title), Esc(params.author), element("dc:subject", m_options.subject),
                     element("dc:language", m_options.language), when(m_options.created), when(m_options.modified));

        // Opened only now that the parts' XML is ready, so an exception while walking the
        // documents comes before any zip writing.
        mlr::zip::ZipWriter zip(fileName);
        // The chain stops at the first entry that fails. Styles and Numbering are called here,
        // after the last part, because they read what all the parts have left in pkg.
        bool ok = zip.Add(QStringLiteral("[Content_Types].xml"), types.toUtf8()) && zip.Add(QStringLiteral("_rels/.rels"), rootRels.toUtf8()) &&
                  zip.Add(QStringLiteral("word/document.xml"), documentXml.toUtf8()) &&
                  zip.Add(QStringLiteral("word/_rels/document.xml.rels"), Rels(docRels, body.Relationships()).toUtf8()) &&
                  zip.Add(QStringLiteral("word/styles.xml"), Styles(pkg, m_options.language).toUtf8()) &&
                  zip.Add(QStringLiteral("word/numbering.xml"), Numbering(pkg).toUtf8()) &&
                  zip.Add(QStringLiteral("word/settings.xml"), settings.toUtf8());
        for (const Written& p : parts) {
            ok = ok && zip.Add(QStringLiteral("word/") + p.file, p.xml.toUtf8());
            // A part without links or pictures has no relationships file. A reader finds it by its
            // name: word/_rels/header1.xml.rels belongs to word/header1.xml.
            if (!p.rels.isEmpty())
                ok = ok && zip.Add(QStringLiteral("word/_rels/%1.rels").arg(p.file), Rels({}, p.rels).toUtf8());
        }
        for (const auto& [name, bytes] : pkg.media)
            ok = ok && zip.Add(QStringLiteral("word/media/") + name, bytes, false);
        const QString app = QLatin1String(kXmlHead) +
                            QLatin1String("<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
                                          "<Application>Manulore</Application></Properties>");
        ok = ok && zip.Add(QStringLiteral("docProps/core.xml"), core.toUtf8()) && zip.Add(QStringLiteral("docProps/app.xml"), app.toUtf8());
        // Reported before the commit and even after a failed entry, so 100 percent doesn't mean
        // success; the return value does.
        if (m_hooks.progress)
            m_hooks.progress(RichProgressStage::Ending, 100);
        // Skipped when an entry failed, so a package with entries missing isn't committed.
        ok = ok && zip.Commit();
        if (!ok)
            m_error = zip.ErrorString();
        return ok;
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
    } catch (...) {
        // For whatever was thrown that isn't a std::exception and so has no text of its own.
        m_error = QStringLiteral("The Word document could not be written.");
    }
    return false;
}

} // namespace mlr::richtext
