/*
 * Fills Qt character and block formats from numbered entries of the style tables, and rewrites the
 * formats in a document when those numbers change. A change reads the number a format carries,
 * maps it through a NumberMap to a new one, and lets Derive write that entry's properties and
 * number into a copy of the format, which a cursor then sets. Formats asked for by number alone
 * come from a cache held by the RichStyle. Style changes work on a cursor's selection, while
 * refreshing and normalizing go over a whole document.
 */
#include "libs/platform/richtext/RichTextFormats.h"

#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichPrintForms.h"
#include "libs/platform/richtext/RichTables.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>
#include <unordered_map>

namespace mlr::richtext {

namespace {

// Sets every derived property, clearing those the entry has none of, so that a run's or
// block's own properties (hyperlink targets, object types) survive a re-derivation.
void Derive(QTextCharFormat& f, const RichStyle& style, int no)
{
    // The validated number is both looked up here and stored at the end, so the number in the
    // format and its properties come from the same entry.
    no = style.ValidTextNo(no);
    const TextStyle& s = style.Text(no);
    f.setFontFamilies(QStringList{s.fontFamily});
    // Dividing by 2.0 keeps the half point: 21 half-points give 10.5.
    f.setFontPointSize(s.sizeHalfPoints / 2.0);
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    f.setFontStrikeOut(s.strike);
    if (s.textColor)
        f.setForeground(QColor(QRgb(*s.textColor)));
    else
        f.clearForeground();
    if (s.backColor)
        f.setBackground(QColor(QRgb(*s.backColor)));
    else
        f.clearBackground();
    f.setVerticalAlignment(s.vshift == VShift::Subscript     ? QTextCharFormat::AlignSubScript
                           : s.vshift == VShift::Superscript ? QTextCharFormat::AlignSuperScript
                                                             : QTextCharFormat::AlignNormal);
    f.setAnchor(s.jump);
    f.setProperty(kTextStyleNoProperty, no);
}

QTextOption::Tab TabOf(const TabStop& t)
{
    switch (t.alignment) {
    case TabAlignment::Right:
        return QTextOption::Tab(t.position, QTextOption::RightTab);
    case TabAlignment::Center:
        return QTextOption::Tab(t.position, QTextOption::CenterTab);
    case TabAlignment::Decimal:
        // Text aligns on a point here, whatever the decimal separator of the locale is.
        return QTextOption::Tab(t.position, QTextOption::DelimiterTab, QLatin1Char('.'));
    case TabAlignment::Left:
        break;
    }
    return QTextOption::Tab(t.position, QTextOption::LeftTab);
}

void Derive(QTextBlockFormat& f, const RichStyle& style, int no)
{
    no = style.ValidParaNo(no);
    const ParaStyle& s = style.Para(no);
    // Indexed by the numeric value of the alignment, so the order here must follow the enum: 0 is
    // left, 1 right, 2 centered, 3 justified. A further enum value needs an entry here, or the
    // lookup reads past the end.
    static const Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignJustify};
    f.setAlignment(kAlign[static_cast<int>(s.alignment)]);
    f.setLeftMargin(s.leftIndent);
    f.setRightMargin(s.rightIndent);
    f.setTextIndent(s.firstIndent);
    // Must come after the paragraph's own indents are set, because the list level overwrites the
    // left and first-line ones. The right margin stays the paragraph's, and so do all indents when
    // no level is found.
    if (f.hasProperty(kListNoProperty)) {
        const int listNo = f.property(kListNoProperty).toInt();
        const int level = f.property(kListLevelProperty).toInt();
        // The level the writers take too: the deepest one for a level beyond them.
        if (const ListLevel* l = ListLevelOf(style, {listNo, level})) {
            f.setLeftMargin(l->leftIndent);
            // Without a marker the first line starts at the left margin. With a left indent of 40
            // and a first indent of -20, a marked paragraph starts at 20 and an unmarked one at
            // 40.
            f.setTextIndent(f.boolProperty(kListNoMarkerProperty) ? 0 : l->firstIndent);
        }
    }
    f.setTopMargin(s.spaceBefore);
    f.setBottomMargin(s.spaceAfter);
    f.setLineHeight(s.lineSpacingPercent, QTextBlockFormat::ProportionalHeight);
    if (s.backColor)
        f.setBackground(QColor(QRgb(*s.backColor)));
    else
        f.clearBackground();
    QList<QTextOption::Tab> tabs;
    for (const TabStop& t : s.tabs)
        tabs << TabOf(t);
    // Set even when the list is empty, so that tabs of the previous entry don't stay behind.
    f.setTabPositions(tabs);
    f.setHeadingLevel(s.outlineLevel);
    f.setNonBreakableLines(s.keepLinesTogether);
    f.setProperty(kParaStyleNoProperty, no);
}

// A missing property yields an invalid variant, whose conversion clears ok, so it ends as 0 like a
// value that is no number. With a table of 5 entries, 4 stays 4 and 5 becomes 0.
int NumberOf(const QTextFormat& format, int property, int tableSize)
{
    bool ok = false;
    const int no = format.property(property).toInt(&ok);
    return ok && no >= 0 && no < tableSize ? no : 0;
}

// Converts each distinct old number once.
class NumberMap {
public:
    explicit NumberMap(std::function<int(int)> convert) : m_convert(std::move(convert)) {}
    int operator()(int old)
    {
        const auto it = m_done.find(old);
        if (it != m_done.end())
            return it->second;
        // The right side is evaluated before the slot is created, so a conversion that throws
        // leaves no false entry for the old number.
        return m_done[old] = m_convert(old);
    }

private:
    std::function<int(int)> m_convert;
    std::unordered_map<int, int> m_done;
};

// Converts the typing format of a cursor without a selection.
void ConvertCaret(const RichStyle& style, QTextCursor& cursor, NumberMap& map)
{
    QTextCharFormat f = cursor.charFormat();
    Derive(f, style, map(TextStyleNoOf(style, f)));
    // Without a selection this changes only the cursor's own current format; text already in the
    // document keeps its formats.
    cursor.setCharFormat(f);
}

// Gives every run of [from, to) the format of its converted number, and every empty block
// in [from, to] its typing format (Qt types into an empty block with the block's character
// format). The map may append to the tables, so entries are looked up only after it
// returned.
void ConvertRuns(const RichStyle& style, QTextDocument* doc, int from, int to, NumberMap& map)
{
    struct Run {
        int start, end;
        QTextCharFormat format;
    };
    // The runs are collected before any is changed, because setting a character format can split
    // or merge fragments under the iterator.
    std::vector<Run> runs;
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        // A length of 1 is the block separator alone. Such a block has no fragment, so it is
        // recorded as a run whose start equals its end.
        if (b.length() == 1 && b.position() >= from)
            runs.push_back({b.position(), b.position(), b.charFormat()});
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            // Clips the fragment to the range: with from 5 and to 12, a fragment over 3 to 9 gives
            // 5 to 9, and one that starts at 12 gives nothing.
            const int start = std::max(from, frag.position());
            const int end = std::min(to, frag.position() + frag.length());
            if (start < end)
                runs.push_back({start, end, frag.charFormat()});
        }
    }
    QTextCursor c(doc);
    for (Run& r : runs) {
        Derive(r.format, style, map(TextStyleNoOf(style, r.format)));
        c.setPosition(r.start);
        // Only empty blocks have equal ends. Setting the character format through a cursor without
        // a selection would change that cursor and not the document.
        if (r.start == r.end) {
            SetBlockCharFormatKeepingCell(c, r.format);
            continue;
        }
        c.setPosition(r.end, QTextCursor::KeepAnchor);
        c.setCharFormat(r.format);
    }
}

// Gives every block that [from, to] touches the format of its converted number.
void ConvertBlocks(const RichStyle& style, QTextDocument* doc, int from, int to, NumberMap& map)
{
    // Changing block formats moves no text, so this block stays a valid end mark during the loop.
    // It is converted too, since the comparison comes after the change.
    const QTextBlock last = doc->findBlock(to);
    QTextCursor c(doc);
    for (QTextBlock b = doc->findBlock(from); b.isValid(); b = b.next()) {
        QTextBlockFormat f = b.blockFormat();
        Derive(f, style, map(ParaStyleNoOf(style, f)));
        c.setPosition(b.position());
        c.setBlockFormat(f);
        if (b == last)
            break;
    }
}

// The range from the start of the first block to the end of the last that [from, to]
// touches.
std::pair<int, int> WholeBlocks(QTextDocument* doc, int from, int to)
{
    const QTextBlock last = doc->findBlock(to);
    // The length counts the block separator, which is left out: a block at 10 with length 6 ends
    // at 15, behind its five characters.
    return {doc->findBlock(from).position(), last.position() + last.length() - 1};
}

} // namespace

// The slots are indexed by style number, and an empty one has not been derived yet.
struct RichStyle::DerivedFormats {
    std::vector<std::optional<QTextCharFormat>> text;
    std::vector<std::optional<QTextBlockFormat>> para;
};

namespace {

RichStyle::DerivedFormats& DerivedOf(const RichStyle& style)
{
    // Taken by reference, so that a cache created here is stored in the style and found by the
    // next call.
    std::shared_ptr<RichStyle::DerivedFormats>& d = style.Derived();
    if (!d)
        d = std::make_shared<RichStyle::DerivedFormats>();
    return *d;
}

// The format of a valid number, derived on first use.
template <class Format>
const Format& Cached(std::vector<std::optional<Format>>& cache, size_t tableSize, const RichStyle& style, int no)
{
    // Follows the table as entries are appended and keeps the slots already filled. It may move
    // them, so a reference returned earlier must not be held across another call.
    cache.resize(tableSize);
    std::optional<Format>& slot = cache[static_cast<size_t>(no)];
    if (!slot) {
        Format f;
        Derive(f, style, no);
        slot = std::move(f);
    }
    return *slot;
}

} // namespace

QTextCharFormat CharFormatOf(const RichStyle& style, int textStyleNo)
{
    // The caller gets a copy, which stays good when the cache is resized later.
    return Cached(DerivedOf(style).text, style.TextStyles().size(), style, style.ValidTextNo(textStyleNo));
}

QTextBlockFormat BlockFormatOf(const RichStyle& style, int paraStyleNo, QTextBlockFormat base)
{
    // A base of its own (a list mark's) changes what is derived.
    if (base.propertyCount() == 0)
        return Cached(DerivedOf(style).para, style.ParaStyles().size(), style, style.ValidParaNo(paraStyleNo));
    // The cache is keyed by paragraph number alone, so a result that also depends on the base's
    // list properties must stay out of it.
    Derive(base, style, paraStyleNo);
    return base;
}

int TextStyleNoOf(const RichStyle& style, const QTextFormat& format)
{
    return NumberOf(format, kTextStyleNoProperty, static_cast<int>(style.TextStyles().size()));
}

int ParaStyleNoOf(const RichStyle& style, const QTextFormat& format)
{
    return NumberOf(format, kParaStyleNoProperty, static_cast<int>(style.ParaStyles().size()));
}

void ApplyStyleConversion(RichStyle& style, QTextCursor& cursor, const TextConversion& handler, int userValue)
{
    // The lambda changes the same style object that the walk receives as const, so entries it
    // appends are there when Derive looks them up.
    NumberMap map([&](int no) { return style.ApplyStyleConversion(no, handler, userValue); });
    if (cursor.hasSelection())
        ConvertRuns(style, cursor.document(), cursor.selectionStart(), cursor.selectionEnd(), map);
    else
        ConvertCaret(style, cursor, map);
}

void ApplyParaStyleConversion(RichStyle& style, QTextCursor& cursor, const ParaConversion& handler, int userValue)
{
    NumberMap map([&](int no) { return style.ApplyParaStyleConversion(no, handler, userValue); });
    // Without a selection both ends are the caret position, so the paragraph holding the caret is
    // converted.
    ConvertBlocks(style, cursor.document(), cursor.selectionStart(), cursor.selectionEnd(), map);
}

void ApplyStyleTemplate(RichStyle& style, QTextCursor& cursor, int templateId)
{
    const StyleTemplate* t = style.StyleTemplates().FindById(templateId);
    if (!t)
        return;
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    QTextDocument* doc = cursor.document();
    if (t->kind == TemplateKind::Text) {
        NumberMap map([&](int no) { return style.ApplyTextTemplate(no, templateId); });
        if (cursor.hasSelection())
            ConvertRuns(style, doc, from, to, map);
        else
            ConvertCaret(style, cursor, map);
        return;
    }
    // Paragraph and text numbers index different tables, so each kind needs a map of its own.
    NumberMap paras([&](int no) { return style.ApplyParaTemplate(no, templateId); });
    ConvertBlocks(style, doc, from, to, paras);
    const auto [start, end] = WholeBlocks(doc, from, to);
    NumberMap runs([&](int no) { return style.ParaTemplateOfText(no, templateId); });
    ConvertRuns(style, doc, start, end, runs);
    // At a caret the cursor can hold a typing format that is in none of the document's runs, so it
    // is converted as well.
    if (!cursor.hasSelection())
        ConvertCaret(style, cursor, runs);
}

void RefreshFormats(const RichStyle& style, QTextDocument& document)
{
    // One map can serve both text and paragraph numbers only because it returns each number
    // unchanged. A number outside its table has already been read as 0 and is stored as 0.
    NumberMap same([](int no) { return no; });
    // The count includes the last block separator, so this is that separator's position; an empty
    // document gives 0.
    const int end = document.characterCount() - 1;
    ConvertRuns(style, &document, 0, end, same);
    ConvertBlocks(style, &document, 0, end, same);
}

int NormalizeFormats(const RichStyle& style, QTextDocument& document)
{
    // A number is broken when the format carries none or one outside its table; only those
    // runs and blocks are touched, so a sound document costs one read of its formats.
    const auto broken = [](const QTextFormat& f, int property, size_t tableSize) {
        // Asked first because intProperty returns 0 for an absent property, which would pass as a
        // valid number.
        if (!f.hasProperty(property))
            return true;
        const int no = f.intProperty(property);
        return no < 0 || static_cast<size_t>(no) >= tableSize;
    };
    struct Run {
        int start, end;
        QTextCharFormat format;
    };
    std::vector<Run> runs;
    std::vector<int> blocks;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        if (broken(b.blockFormat(), kParaStyleNoProperty, style.ParaStyles().size()))
            blocks.push_back(b.position());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            // Objects (pictures, the program's items) carry their own state.
            if (f.objectType() == QTextFormat::NoObject && broken(f, kTextStyleNoProperty, style.TextStyles().size()))
                runs.push_back({frag.position(), frag.position() + frag.length(), f});
        }
    }
    // Leaves before an edit block is opened, so a document with nothing to repair is not touched.
    if (runs.empty() && blocks.empty())
        return 0;
    QTextCursor c(&document);
    // Groups all repairs into a single undo step.
    c.beginEditBlock();
    for (Run& r : runs) {
        // Entry 0 replaces the broken number, the same entry that TextStyleNoOf falls back to,
        // while the run's own other properties are kept.
        Derive(r.format, style, 0);
        c.setPosition(r.start);
        c.setPosition(r.end, QTextCursor::KeepAnchor);
        c.setCharFormat(r.format);
    }
    // The positions still hold, because the repairs above changed formats and moved no text.
    for (const int position : blocks) {
        c.setPosition(position);
        QTextBlockFormat f = c.blockFormat();
        Derive(f, style, 0);
        c.setBlockFormat(f);
    }
    c.endEditBlock();
    return static_cast<int>(runs.size() + blocks.size());
}

} // namespace mlr::richtext
