/*
 * Turns the list properties kept in block formats into marker text, and writes those properties. A
 * block's mark is read by ListMarkOf and resolved to a level of its list style by ListLevelOf;
 * ListCounter keeps the running numbers and ListMarkText formats them. For painting, a cache
 * attached to the document runs one counter over all blocks and is recounted only when asked after
 * a change. Counting depends on order: marks must reach one ListCounter in document order, since
 * each number builds on those before it.
 */
#include "libs/platform/richtext/RichLists.h"

#include <algorithm>
#include <limits>

#include "libs/platform/richtext/RichFormatProps.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <QObject>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace mlr::richtext {

namespace {

// The markers of a document's blocks by block number, counted when first asked for after a
// change and kept with the document (a child object, so it goes with it).
constexpr int kUnset = std::numeric_limits<int>::min();

// Contents changes only clear the valid flag; the recount waits for the next Markers or Any call,
// so a burst of edits costs one pass. A reference from Markers holds its contents only until the
// next recount.
class ListMarkerCache : public QObject {
public:
    explicit ListMarkerCache(QTextDocument* doc) : QObject(doc), m_doc(doc)
    {
        // Of finds the cache again by this name, so the two strings must stay equal; otherwise
        // every lookup would add another child.
        setObjectName(QStringLiteral("mlrListMarkers"));
        // Qt tells changes (of formats too) only to a document that has a layout.
        doc->documentLayout();
        QObject::connect(doc, &QTextDocument::contentsChange, this, [this](int, int, int) { m_valid = false; });
    }

    static ListMarkerCache& Of(const QTextDocument& doc)
    {
        // The cache is stored as a child of the document, which needs a non-const pointer even
        // though the text isn't touched.
        auto* d = const_cast<QTextDocument*>(&doc);
        auto* cache = d->findChild<ListMarkerCache*>(QStringLiteral("mlrListMarkers"), Qt::FindDirectChildrenOnly);
        return cache ? *cache : *new ListMarkerCache(d);
    }

    const std::vector<QString>& Markers(const RichStyle& style)
    {
        // A load replaces the list styles along with the content; a list style is never
        // changed in place, only appended: the count tells a change the content didn't.
        if (m_valid && m_style == &style && m_listCount == style.ListStyles().size() && m_blockCount == m_doc->blockCount())
            return m_markers;
        // Starts with an empty string per block, so plain paragraphs that the loop skips keep an
        // empty marker and the vector can be indexed by block number.
        m_markers.assign(static_cast<size_t>(m_doc->blockCount()), QString());
        m_any = false;
        ListCounter counter(style);
        for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
            const RichListMark mark = ListMarkOf(b);
            if (!mark.InList())
                continue;
            // Set before any marker is made, so a document whose list paragraphs all hide their
            // markers still counts as having lists.
            m_any = true;
            const size_t at = static_cast<size_t>(b.blockNumber());
            if (at < m_markers.size())
                m_markers[at] = counter.Next(mark).text;
        }
        m_valid = true;
        m_style = &style;
        m_listCount = style.ListStyles().size();
        m_blockCount = m_doc->blockCount();
        return m_markers;
    }
    bool Any(const RichStyle& style)
    {
        // Called for its recount, without which m_any could be stale.
        Markers(style);
        return m_any;
    }

private:
    QTextDocument* m_doc;
    std::vector<QString> m_markers;
    // Only compared by address, to notice that another style set is asking.
    const RichStyle* m_style = nullptr;
    size_t m_listCount = 0;
    int m_blockCount = 0;
    bool m_valid = false;
    bool m_any = false;
};

ListLevel DefaultLevel(bool numbered, int level)
{
    static const char16_t kBullets[] = {u'\u2022', u'\u25E6', u'\u25AA'};
    static const ListType kNumbers[] = {ListType::Decimal, ListType::LowerAlpha, ListType::LowerRoman};
    ListLevel l;
    // The three looks repeat by depth: level 4 gives 4 % 3 = 1, so lower-case letters or the
    // second bullet.
    l.type = numbered ? kNumbers[level % 3] : ListType::Bullet;
    l.format = numbered ? QStringLiteral("%d.") : QString(QChar(kBullets[level % 3]));
    l.markerFontFamily = QStringLiteral("Arial");
    l.leftIndent = DefaultListTextIndent(level);
    l.markerIndent = DefaultListMarkerIndent(level);
    return l;
}

} // namespace

RichListMark ListMarkOf(const QTextBlock& block)
{
    const QTextBlockFormat f = block.blockFormat();
    // Presence of the list number property alone decides membership; list 0 is a real list. The
    // marker flag is stored inverted, so a block without that property shows its marker.
    if (!f.hasProperty(kListNoProperty))
        return {};
    return {props::Int(f, kListNoProperty), props::Int(f, kListLevelProperty), props::Int(f, kListStartProperty, -1),
            !props::Bool(f, kListNoMarkerProperty)};
}

void SetListMark(const RichStyle& style, QTextCursor& cursor, const RichListMark& wanted)
{
    RichListMark mark = wanted;
    const bool valid = mark.listNo >= 0 && mark.listNo < static_cast<int>(style.ListStyles().size());
    // An unknown list number becomes the default mark, which takes the paragraph out of its list.
    if (!valid)
        mark = {};
    mark.level = std::clamp(mark.level, 0, kMaxListLevel);
    // A Qt list would draw a marker of its own and count by its own members.
    if (QTextList* old = cursor.block().textList())
        old->remove(cursor.block());
    // Read after the removal above, because QTextList::remove changes the block's format itself.
    QTextBlockFormat f = cursor.block().blockFormat();
    if (mark.InList()) {
        f.setProperty(kListNoProperty, mark.listNo);
        props::SetInt(f, kListLevelProperty, mark.level);
        props::SetInt(f, kListStartProperty, mark.startFrom, -1);
        props::SetBool(f, kListNoMarkerProperty, !mark.marker);
    } else {
        f.clearProperty(kListNoProperty);
        f.clearProperty(kListLevelProperty);
        f.clearProperty(kListStartProperty);
        f.clearProperty(kListNoMarkerProperty);
    }
    // A leftover object index would tie the block to a Qt list again when the format is set.
    f.clearProperty(QTextFormat::ObjectIndex);
    cursor.setBlockFormat(BlockFormatOf(style, ParaStyleNoOf(style, f), f));
}

bool HasLevelBelow(const RichStyle& style, const RichListMark& mark)
{
    if (mark.listNo < 0 || mark.listNo >= static_cast<int>(style.ListStyles().size()) || mark.level >= kMaxListLevel)
        return false;
    // With three levels, a mark at level 1 has one below (2 < 3) and a mark at level 2 has none.
    return mark.level + 1 < static_cast<int>(style.ListStyles()[static_cast<size_t>(mark.listNo)].levels.size());
}

// Level 1 has its text at 72 and its marker at 48.
int DefaultListTextIndent(int level) { return 36 * (level + 1); }
int DefaultListMarkerIndent(int level) { return 36 * level + 12; }

ListStyle DefaultListStyle(bool numbered)
{
    ListStyle list;
    list.numbered = numbered;
    for (int i = 0; i <= kMaxListLevel; ++i)
        list.levels.push_back(DefaultLevel(numbered, i));
    return list;
}

QString ListNumberText(int n, ListType type)
{
    const bool upper = type == ListType::UpperAlpha || type == ListType::UpperRoman;
    QString s;
    switch (type) {
    case ListType::LowerAlpha:
    case ListType::UpperAlpha:
        if (n <= 0)
            return QString::number(n);
        // Letters count in base 26 without a zero, hence the n - 1. For 28: 27 % 26 = 1 gives "b",
        // then 27 / 26 = 1 gives "a" in front, making "ab".
        for (; n > 0; n = (n - 1) / 26)
            s.prepend(QChar(u'a' + (n - 1) % 26));
        break;
    case ListType::LowerRoman:
    case ListType::UpperRoman: {
        static const std::pair<int, const char*> kRoman[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                                            {90, "xc"},   {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                                                            {5, "v"},     {4, "iv"},   {1, "i"}};
        if (n <= 0 || n >= 4000)
            return QString::number(n);
        // Greedy from the largest value; the subtractive pairs have entries of their own, so 1994
        // becomes m, cm, xc, iv.
        for (const auto& [value, text] : kRoman)
            for (; n >= value; n -= value)
                s += QLatin1String(text);
        break;
    }
    default:
        return QString::number(n);
    }
    return upper ? s.toUpper() : s;
}

QString ListMarkText(const ListLevel& level, int number)
{
    // A bullet takes no number, so an empty format or one with a number placeholder falls back to
    // the round bullet.
    if (level.type == ListType::Bullet)
        return level.format.isEmpty() || level.format.contains(QLatin1String("%d")) ? QString(QChar(0x2022)) : level.format;
    QString format = level.format.isEmpty() ? QStringLiteral("%d.") : level.format;
    // A format without a placeholder gets the number at its end, so numbers are never lost.
    if (!format.contains(QLatin1String("%d")))
        format += QLatin1String("%d");
    return format.replace(QLatin1String("%d"), ListNumberText(number, level.type));
}

ListCounter::Marker ListCounter::Next(const RichListMark& mark)
{
    Marker m;
    m.level = ListLevelOf(m_style, mark);
    if (!m.level)
        return m;
    // The level is already set, so the caller still gets its indents; returning here leaves every
    // counter as it was.
    if (!mark.marker)
        return m;
    if (m_counts.size() <= static_cast<size_t>(mark.listNo))
        m_counts.resize(static_cast<size_t>(mark.listNo) + 1);
    std::vector<int>& counts = m_counts[static_cast<size_t>(mark.listNo)];
    const size_t level = static_cast<size_t>(std::clamp(mark.level, 0, kMaxListLevel));
    counts.resize(kMaxListLevel + 1, kUnset);
    // Deeper levels restart: after 1, a, b, 2, the next paragraph one level down is "a" again.
    // Shallower counters are kept.
    std::fill(counts.begin() + static_cast<std::ptrdiff_t>(level) + 1, counts.end(), kUnset);
    int& n = counts[level];
    // Zero is a valid start; only negative values count on. A start of 5 gives 5, and the next
    // paragraph 6.
    if (mark.startFrom >= 0)
        n = mark.startFrom;
    else if (n == kUnset)
        n = m.level->start;
    else
        ++n;
    m.number = n;
    m.text = ListMarkText(*m.level, n);
    return m;
}

int ListCounter::NextNumber(int listNo, int level) const
{
    const ListLevel* l = ListLevelOf(m_style, {listNo, level});
    if (!l)
        return 0;
    // An inner vector can be empty when Next grew the outer one for a higher list number.
    if (static_cast<size_t>(listNo) >= m_counts.size() || m_counts[static_cast<size_t>(listNo)].empty())
        return l->start;
    // In range because Next gives every list it counts a slot for each level; the clamp matches
    // the one there.
    const int n = m_counts[static_cast<size_t>(listNo)][static_cast<size_t>(std::clamp(level, 0, kMaxListLevel))];
    return n == kUnset ? l->start : n + 1;
}

QString ListMarkerText(const RichStyle& style, const QTextBlock& block)
{
    // Plain blocks return before the cache is touched, so they never cause a recount.
    if (!block.isValid() || !block.blockFormat().hasProperty(kListNoProperty))
        return {};
    const std::vector<QString>& markers = ListMarkerCache::Of(*block.document()).Markers(style);
    const size_t at = static_cast<size_t>(block.blockNumber());
    return at < markers.size() ? markers[at] : QString();
}

bool DocumentHasLists(const RichStyle& style, const QTextDocument& doc) { return ListMarkerCache::Of(doc).Any(style); }

const ListLevel* ListLevelOf(const RichStyle& style, const RichListMark& mark)
{
    // Static because its address is returned. Other results point into the style's own vectors and
    // hold only while those stay unchanged.
    static const ListLevel kDefault{};
    if (mark.listNo < 0 || mark.listNo >= static_cast<int>(style.ListStyles().size()))
        return nullptr;
    const auto& levels = style.ListStyles()[static_cast<size_t>(mark.listNo)].levels;
    if (levels.empty())
        return &kDefault;
    // A mark at level 7 in a style of three levels uses index 2; ListCounter still counts it at
    // level 7.
    return &levels[static_cast<size_t>(std::clamp(mark.level, 0, static_cast<int>(levels.size()) - 1))];
}

} // namespace mlr::richtext
