#include "libs/platform/richtext/RichStream.h"

#include "libs/platform/richtext/RichTextFormats.h"
#include "libs/common/MlrInterrupt.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QFloat16>
#include <QHash>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QScopeGuard>
#include <QTextTable>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace mlr::richtext {

namespace {

constexpr quint64 kSelfDescribeTag = 55799;
// Three CBOR levels per table (item map, cell list, one cell's items) and a few for the
// document around them.
constexpr int kMaxCborDepth = 3 * (kMaxTableNesting + 1) + 8;
// Style numbers beyond this are damage, not a document's styles.
constexpr int kMaxStyleNo = 1 << 16;
const char* const kParamsProperty = "mlrDocParams";

[[noreturn]] void Fail(const QString& detail) { throw RichStreamError(detail); }

// What the reader refuses of a table, refused as the table is written, so that no stream is
// stored that its reader can't load: nesting beyond the limit, more rows or columns than it
// takes, and a position that no cell covers (a merge Qt forgot, which the reader would find
// as a covered cell without its merged one). aDepth: 0 for a table outside any table.
void CheckWritable(const QTextTable* table, int aDepth)
{
    if (aDepth >= kMaxTableNesting)
        Fail(QStringLiteral("tables nested more than %1 deep").arg(kMaxTableNesting));
    const int rows = table->rows(), columns = table->columns();
    if (rows > kMaxTableRows || columns > kMaxTableColumns)
        Fail(QStringLiteral("a table of %1 rows and %2 columns, more than %3 rows or %4 columns")
                 .arg(rows)
                 .arg(columns)
                 .arg(kMaxTableRows)
                 .arg(kMaxTableColumns));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (!cell.isValid() || cell.row() > r || cell.column() > c || cell.row() + cell.rowSpan() <= r ||
                cell.column() + cell.columnSpan() <= c || cell.row() + cell.rowSpan() > rows ||
                cell.column() + cell.columnSpan() > columns)
                Fail(QStringLiteral("a table whose row %1, column %2 no cell covers").arg(r).arg(c));
        }
}

// One step of reading whose refusal names its place before the inner ones, e.g. "item 3:
// row 1, column 0: item 0: ...". The place is made only for a refusal.
template <class Place, class Step>
decltype(auto) At(Place place, Step step)
{
    try {
        return step();
    } catch (const RichStreamError& e) {
        Fail(place() + QStringLiteral(": ") + e.Detail());
    }
}

// ---- writing --------------------------------------------------------------------------
// QCborValue writes definite lengths and keeps a map's keys in the order they were
// inserted, so the same document always gives the same bytes.

// An entry's style properties of one kind, then what every entry has beside them.
template <class S>
QCborMap StyleMap(const TextStyle& text, const ParaStyle& para, const S& s, RichProps which)
{
    QCborMap m;
    for (int p = 0; p < kPropCount; ++p)
        if (PropBit(RichProp(p)) & which)
            m.insert(PropKey(RichProp(p)), WriteProp(text, para, RichProp(p)));
    m.insert(QStringLiteral("Template"), s.styleTemplateId);
    m.insert(QStringLiteral("Local"), static_cast<qint64>(s.localProps));
    m.insert(QStringLiteral("Standard"), s.standard.value);
    return m;
}

QCborMap TextStyleMap(const TextStyle& s)
{
    QCborMap m = StyleMap(s, ParaStyle{}, s, kTextProps);
    m.insert(QStringLiteral("ParaTemplate"), s.paraStyleTemplateId);
    m.insert(QStringLiteral("Jump"), s.jump);
    m.insert(QStringLiteral("Protected"), s.isProtected);
    return m;
}

QCborMap ParaStyleMap(const ParaStyle& s) { return StyleMap(TextStyle{}, s, s, kParaProps); }

// Names of RichItemKind and PicturePlacement values, in their order.
const char* const kKinds[] = {"text", "picture", "table", "custom", "line"};
const char* const kPlacements[] = {"baseline", "middle", "absTop", "absBottom", "absMiddle", "left", "right"};

// The index of a name in one of the lists above, -1 when it isn't there.
template <size_t N>
int IndexOf(const char* const (&names)[N], const QString& name)
{
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return static_cast<int>(i);
    return -1;
}

const char* const kListTypes[] = {"bullet", "decimal", "lowerAlpha", "upperAlpha", "lowerRoman", "upperRoman"};
const char* const kCellVAligns[] = {"default", "top", "middle", "bottom"};
const char* const kTemplateKinds[] = {"text", "paragraph", "both"};
const char* const kOrientations[] = {"portrait", "landscape"};

QCborMap ListStyleMap(const ListStyle& list)
{
    QCborMap m;
    if (list.numbered)
        m.insert(QStringLiteral("numbered"), true);
    QCborArray levels;
    for (const ListLevel& l : list.levels) {
        QCborMap lm;
        lm.insert(QStringLiteral("type"), QLatin1String(kListTypes[static_cast<int>(l.type)]));
        lm.insert(QStringLiteral("format"), l.format);
        lm.insert(QStringLiteral("font"), l.markerFontFamily);
        lm.insert(QStringLiteral("size"), l.markerSizeHalfPoints);
        lm.insert(QStringLiteral("leftIndent"), l.leftIndent);
        lm.insert(QStringLiteral("markerIndent"), l.markerIndent);
        lm.insert(QStringLiteral("firstIndent"), l.firstIndent);
        lm.insert(QStringLiteral("start"), l.start);
        levels.append(lm);
    }
    m.insert(QStringLiteral("levels"), levels);
    if (list.standard.value)
        m.insert(QStringLiteral("Standard"), true);
    return m;
}

QCborMap TemplateMap(const StyleTemplate& t)
{
    QCborMap m;
    m.insert(QStringLiteral("id"), t.id);
    m.insert(QStringLiteral("name"), t.name);
    m.insert(QStringLiteral("kind"), QLatin1String(kTemplateKinds[static_cast<int>(t.kind)]));
    if (!t.parentName.isEmpty())
        m.insert(QStringLiteral("parent"), t.parentName);
    if (!t.nextName.isEmpty())
        m.insert(QStringLiteral("next"), t.nextName);
    if (t.quickAccess)
        m.insert(QStringLiteral("quick"), true);
    QCborMap props;
    for (int p = 0; p < kPropCount; ++p)
        if (PropBit(RichProp(p)) & t.definedProps)
            props.insert(PropKey(RichProp(p)), WriteProp(t.text, t.para, RichProp(p)));
    m.insert(QStringLiteral("props"), props);
    return m;
}

// The templates the given ones refer to, through parents and next templates, in the
// set's order.
std::vector<const StyleTemplate*> UsedTemplates(const StyleTemplateSet& set, std::set<int> ids)
{
    std::vector<int> todo(ids.begin(), ids.end());
    while (!todo.empty()) {
        const StyleTemplate* t = set.FindById(todo.back());
        todo.pop_back();
        if (!t)
            continue;
        for (const QString& name : {t->parentName, t->nextName})
            if (const StyleTemplate* other = name.isEmpty() ? nullptr : set.FindByName(name))
                if (ids.insert(other->id).second)
                    todo.push_back(other->id);
    }
    std::vector<const StyleTemplate*> out;
    for (const StyleTemplate& t : set.Items())
        if (ids.count(t.id))
            out.push_back(&t);
    return out;
}

struct Writer {
    const RichStyle& style;
    RichStreamOptions options;
    std::set<int> textNos, paraNos, listNos;
    int tableDepth = 0; // of the items being written

    static void PutString(QCborMap& m, const char* key, const QString& v)
    {
        if (!v.isEmpty())
            m.insert(QLatin1String(key), v);
    }
    static void PutInt(QCborMap& m, const char* key, int v)
    {
        if (v != 0)
            m.insert(QLatin1String(key), v);
    }
    static void PutColor(QCborMap& m, const char* key, RichColor c)
    {
        if (c)
            m.insert(QLatin1String(key), static_cast<qint64>(*c));
    }
    // A colour whose default is a colour: "no colour" is written as null.
    static void PutColor(QCborMap& m, const char* key, RichColor c, RichColor fallback)
    {
        if (c == fallback)
            return;
        if (c)
            m.insert(QLatin1String(key), static_cast<qint64>(*c));
        else
            m.insert(QLatin1String(key), QCborValue(nullptr));
    }
    static void PutNumber(QCborMap& m, const char* key, double v, double fallback)
    {
        if (v != fallback)
            m.insert(QLatin1String(key), v);
    }

    static QCborMap TableMap(const RichTableProps& t)
    {
        const RichTableProps d;
        QCborMap m;
        PutInt(m, "bestWidth", t.bestWidth);
        if (t.borderWidth != d.borderWidth)
            m.insert(QStringLiteral("borderWidth"), t.borderWidth);
        PutColor(m, "borderColor", t.borderColor, d.borderColor);
        if (t.cellBorderWidth != d.cellBorderWidth)
            m.insert(QStringLiteral("cellBorderWidth"), t.cellBorderWidth);
        PutColor(m, "cellBorderColor", t.cellBorderColor, d.cellBorderColor);
        if (t.cellPadding != d.cellPadding)
            m.insert(QStringLiteral("cellPadding"), t.cellPadding);
        PutInt(m, "cellSpacing", t.cellSpacing);
        PutColor(m, "backColor", t.backColor);
        PutInt(m, "headerRows", t.headerRows);
        return m;
    }
    static QCborMap CellMap(const RichCellProps& c)
    {
        QCborMap m;
        PutColor(m, "color", c.color);
        PutColor(m, "borderColor", c.borderColor);
        const int sides = (c.left ? 1 : 0) | (c.top ? 2 : 0) | (c.right ? 4 : 0) | (c.bottom ? 8 : 0);
        if (sides != 0xF)
            m.insert(QStringLiteral("sides"), sides);
        if (c.vAlign != CellVAlign::Default)
            m.insert(QStringLiteral("vAlign"), QLatin1String(kCellVAligns[static_cast<int>(c.vAlign)]));
        PutInt(m, "bestWidth", c.bestWidth);
        return m;
    }

    QCborArray Items(RichData data)
    {
        RichItems items(style, data);
        QCborArray out;
        const int n = items.Count();
        for (int i = 0; i < n; ++i) {
            mlr::CheckInterrupt();
            out.append(ItemMap(items, i));
        }
        return out;
    }

    QCborMap ItemMap(RichItems& items, int i)
    {
        const RichItem item = items.Item(i);
        QCborMap m;
        m.insert(QStringLiteral("kind"), QLatin1String(kKinds[static_cast<int>(item.kind)]));
        if (item.kind == RichItemKind::Text || item.kind == RichItemKind::Custom)
            m.insert(QStringLiteral("style"), item.styleNo);
        if (item.kind == RichItemKind::Text)
            textNos.insert(item.styleNo);
        if (item.newParagraph) {
            QCborMap p;
            if (item.kind != RichItemKind::Table) {
                p.insert(QStringLiteral("style"), item.paraStyleNo);
                paraNos.insert(item.paraStyleNo);
            }
            if (item.pageBreakBefore)
                p.insert(QStringLiteral("pageBreak"), true);
            if (item.clearFloats)
                p.insert(QStringLiteral("clearFloats"), true);
            if (item.list.InList()) {
                QCborMap l;
                l.insert(QStringLiteral("no"), item.list.listNo);
                PutInt(l, "level", item.list.level);
                if (item.list.startFrom >= 0)
                    l.insert(QStringLiteral("start"), item.list.startFrom);
                if (!item.list.marker)
                    l.insert(QStringLiteral("marker"), false);
                p.insert(QStringLiteral("list"), l);
                listNos.insert(item.list.listNo);
            }
            m.insert(QStringLiteral("para"), p);
        }
        if (item.checkpoint) {
            QCborMap c;
            c.insert(QStringLiteral("name"), item.checkpoint->name);
            PutString(c, "tag", item.checkpoint->tag);
            if (item.checkpoint->raiseEvent)
                c.insert(QStringLiteral("raise"), true);
            m.insert(QStringLiteral("checkpoint"), c);
        }
        PutString(m, "text", item.text);
        PutString(m, "tag", item.tag);
        PutString(m, "name", item.name);
        PutString(m, "link", item.linkTarget);
        if (item.kind == RichItemKind::Picture) {
            const RichPicture& p = item.picture;
            PutInt(m, "width", p.width);
            PutInt(m, "height", p.height);
            if (p.placement != PicturePlacement::Baseline)
                m.insert(QStringLiteral("placement"), QLatin1String(kPlacements[static_cast<int>(p.placement)]));
            PutInt(m, "hSpacing", p.hSpacing);
            PutInt(m, "vSpacing", p.vSpacing);
            PutInt(m, "padding", p.padding);
            PutInt(m, "borderWidth", p.borderWidth);
            PutColor(m, "borderColor", p.borderColor);
            PutColor(m, "backColor", p.backColor);
            PutString(m, "alt", p.altText);
            PutString(m, "class", p.graphicClass);
            if (options.savePictureData && !p.data.isEmpty())
                m.insert(QStringLiteral("data"), p.data);
        }
        if (item.kind == RichItemKind::Line) {
            PutColor(m, "lineColor", item.line.color, RichLine{}.color);
            if (item.line.width != 1)
                m.insert(QStringLiteral("lineWidth"), item.line.width);
        }
        if (item.kind == RichItemKind::Custom) {
            m.insert(QStringLiteral("textStyle"), item.textStyleNo);
            textNos.insert(item.textStyleNo);
            if (!item.extra.isEmpty()) {
                QCborMap x; // QVariantMap is ordered by key, so this order is fixed too
                for (auto it = item.extra.constBegin(); it != item.extra.constEnd(); ++it)
                    x.insert(it.key(), QCborValue::fromVariant(it.value()));
                m.insert(QStringLiteral("extra"), x);
            }
        }
        if (QTextTable* table = items.Table(i)) {
            CheckWritable(table, tableDepth);
            ++tableDepth;
            const auto out = qScopeGuard([&] { --tableDepth; });
            m.insert(QStringLiteral("rows"), table->rows());
            m.insert(QStringLiteral("columns"), table->columns());
            QCborArray cells, spans;
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    if (cell.row() != r || cell.column() != c) {
                        cells.append(QCborValue(nullptr)); // covered by a merged cell
                        continue;
                    }
                    if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                        spans.append(QCborArray{r, c, cell.rowSpan(), cell.columnSpan()});
                    cells.append(Items(RichData::Cell(table, r, c)));
                }
            m.insert(QStringLiteral("cells"), cells);
            if (!spans.isEmpty())
                m.insert(QStringLiteral("spans"), spans);
            const QCborMap props = TableMap(item.table);
            if (!props.isEmpty())
                m.insert(QStringLiteral("table"), props);
            if (std::any_of(item.table.rows.begin(), item.table.rows.end(), [](const RichRowProps& r) { return !(r == RichRowProps{}); })) {
                QCborArray rows;
                for (const RichRowProps& r : item.table.rows) {
                    QCborMap rm;
                    if (r.pageBreakBefore)
                        rm.insert(QStringLiteral("pageBreak"), true);
                    if (!r.maySplit)
                        rm.insert(QStringLiteral("keep"), true);
                    rows.append(rm);
                }
                m.insert(QStringLiteral("rowProps"), rows);
            }
            QCborArray cellProps;
            bool anyCell = false;
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    if (cell.row() != r || cell.column() != c) {
                        cellProps.append(QCborValue(nullptr));
                        continue;
                    }
                    const QCborMap cm = CellMap(item.table.cells[static_cast<size_t>(r * table->columns() + c)]);
                    anyCell = anyCell || !cm.isEmpty();
                    cellProps.append(cm);
                }
            if (anyCell)
                m.insert(QStringLiteral("cellProps"), cellProps);
        }
        return m;
    }
};

// ---- reading --------------------------------------------------------------------------

// What a stream holds, read once: every value in the order of the bytes, each with where
// its children and its bytes are. Strings stay bytes until they are asked for. The parse
// below reads it through views with QCborValue's reading names (a tree of QCborValue
// objects, or building one item by item through QCborStreamReader, was most of loading a
// topic: a merged document of an html build loads every topic's stream).
struct StreamItem {
    enum Kind : quint8 { kUndefined, kInteger, kBytes, kText, kArray, kMap, kTag, kFalse, kTrue, kNull, kDouble };
    Kind kind = kUndefined;
    // What the kind has, one at a time: an item is written for every value of every
    // topic's stream, and a smaller one is that much less memory to fill.
    union {
        qint64 integer = 0; // an integer's value, a tag's number
        double number;      // a float's
        qsizetype first;    // an array's first entry in the children; a string's first byte
    };
    qsizetype count = 0; // an array's values, a map's pairs, a string's bytes
    qsizetype end = 0;   // the index after the value and everything in it
    qsizetype from = 0;  // where the value's encoded bytes start; they end where the item at `end` starts
};

struct StreamTree {
    const QByteArray* bytes = nullptr;
    std::vector<StreamItem> items;
    std::vector<qsizetype> children; // each array's values, one array after another
};

class StreamArray;
class StreamMap;

class StreamValue {
public:
    StreamValue() = default;
    StreamValue(const StreamTree* tree, qsizetype index) : m_tree(tree), m_index(index) {}

    bool isUndefined() const { return Kind() == StreamItem::kUndefined; }
    bool isInteger() const { return Kind() == StreamItem::kInteger; }
    bool isDouble() const { return Kind() == StreamItem::kDouble; }
    bool isString() const { return Kind() == StreamItem::kText; }
    bool isByteArray() const { return Kind() == StreamItem::kBytes; }
    bool isBool() const { return Kind() == StreamItem::kFalse || Kind() == StreamItem::kTrue; }
    bool isNull() const { return Kind() == StreamItem::kNull; }
    bool isArray() const { return Kind() == StreamItem::kArray; }
    bool isMap() const { return Kind() == StreamItem::kMap; }
    bool isTag() const { return Kind() == StreamItem::kTag; }

    qint64 toInteger() const { return isInteger() ? Item().integer : 0; }
    double toDouble() const { return isDouble() ? Item().number : 0; }
    bool toBool() const { return Kind() == StreamItem::kTrue; }
    QString toString() const { return isString() ? QString::fromUtf8(Data(), Item().count) : QString(); }
    QByteArray toByteArray() const { return isByteArray() ? QByteArray(Data(), Item().count) : QByteArray(); }
    quint64 tag() const { return isTag() ? static_cast<quint64>(Item().integer) : 0; }
    StreamValue taggedValue() const { return isTag() ? StreamValue(m_tree, m_index + 1) : StreamValue(); }
    StreamArray toArray() const;
    StreamMap toMap() const;
    // A map key's text against a name of the format (all ASCII).
    bool Is(QLatin1String name) const
    {
        return isString() && Item().count == name.size() && std::memcmp(Data(), name.data(), static_cast<size_t>(name.size())) == 0;
    }
    // The value as Qt decodes it: for the few values kept as they are (a custom item's
    // extra properties).
    QCborValue Decoded() const
    {
        if (!m_tree)
            return {};
        return QCborValue::fromCbor(Encoded().toByteArray());
    }
    // The bytes the value (with all in it) was read from.
    QByteArrayView Encoded() const
    {
        if (!m_tree)
            return {};
        const StreamItem& item = Item();
        const qsizetype to = item.end < static_cast<qsizetype>(m_tree->items.size()) ? m_tree->items[static_cast<size_t>(item.end)].from
                                                                                     : m_tree->bytes->size();
        return QByteArrayView(*m_tree->bytes).sliced(item.from, to - item.from);
    }

    const StreamTree* Tree() const { return m_tree; }
    qsizetype Index() const { return m_index; }
    const StreamItem& Item() const { return m_tree->items[static_cast<size_t>(m_index)]; }

private:
    StreamItem::Kind Kind() const { return m_tree ? Item().kind : StreamItem::kUndefined; }
    const char* Data() const { return m_tree->bytes->constData() + Item().first; }
    const StreamTree* m_tree = nullptr;
    qsizetype m_index = 0;
};

class StreamArray {
public:
    StreamArray() = default;
    explicit StreamArray(const StreamValue& v) : m_v(v) {}
    qsizetype size() const { return m_v.Tree() ? m_v.Item().count : 0; }
    StreamValue operator[](qsizetype i) const
    {
        if (i < 0 || i >= size())
            return {};
        return {m_v.Tree(), m_v.Tree()->children[static_cast<size_t>(m_v.Item().first + i)]};
    }
    class Iterator {
    public:
        Iterator(const StreamArray* a, qsizetype i) : m_a(a), m_i(i) {}
        StreamValue operator*() const { return (*m_a)[m_i]; }
        Iterator& operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return m_i != o.m_i; }

    private:
        const StreamArray* m_a;
        qsizetype m_i;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

private:
    StreamValue m_v;
};

class StreamMap {
public:
    StreamMap() = default;
    explicit StreamMap(const StreamValue& v) : m_v(v) {}
    bool isEmpty() const { return !m_v.Tree() || m_v.Item().count == 0; }
    class Iterator {
    public:
        Iterator(const StreamTree* tree, qsizetype key) : m_tree(tree), m_key(key) {}
        StreamValue key() const { return {m_tree, m_key}; }
        StreamValue value() const { return {m_tree, m_key + 1}; } // a key is a text: one item
        Iterator& operator++()
        {
            m_key = m_tree->items[static_cast<size_t>(m_key + 1)].end;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return m_key != o.m_key; }

    private:
        const StreamTree* m_tree;
        qsizetype m_key;
    };
    Iterator constBegin() const { return isEmpty() ? Iterator(nullptr, 0) : Iterator(m_v.Tree(), m_v.Index() + 1); }
    Iterator constEnd() const { return isEmpty() ? Iterator(nullptr, 0) : Iterator(m_v.Tree(), m_v.Item().end); }
    StreamValue value(QLatin1String key) const
    {
        for (auto it = constBegin(); it != constEnd(); ++it)
            if (it.key().Is(key))
                return it.value();
        return {};
    }
    bool contains(QLatin1String key) const { return !value(key).isUndefined(); }
    QVariantMap toVariantMap() const { return m_v.Decoded().toMap().toVariantMap(); }

private:
    StreamValue m_v;
};

StreamArray StreamValue::toArray() const { return isArray() ? StreamArray(*this) : StreamArray(); }
StreamMap StreamValue::toMap() const { return isMap() ? StreamMap(*this) : StreamMap(); }

// Whether bytes are UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing
// past U+10FFFF, no sequence cut short.
bool IsUtf8(const uchar* p, const uchar* end)
{
    while (p != end) {
        // Blocks of ASCII pass in one test (without branches, so done side by side).
        constexpr qsizetype kBlock = 16;
        if (end - p >= kBlock) {
            uchar high = 0;
            for (qsizetype i = 0; i < kBlock; ++i)
                high |= p[i];
            if (!(high & 0x80)) {
                p += kBlock;
                continue;
            }
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int follow = 0;
        char32_t c = 0, least = 0;
        if ((*p & 0xE0) == 0xC0) {
            follow = 1, c = *p & 0x1F, least = 0x80;
        } else if ((*p & 0xF0) == 0xE0) {
            follow = 2, c = *p & 0x0F, least = 0x800;
        } else if ((*p & 0xF8) == 0xF0) {
            follow = 3, c = *p & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (end - p <= follow)
            return false;
        for (int k = 1; k <= follow; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (p[k] & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        p += follow + 1;
    }
    return true;
}

// Reads the stream with every length checked against the bytes left and nesting capped.
// Only what the writer writes is accepted: definite lengths, no tags but the outer one,
// map keys that are texts and not repeated, texts in UTF-8.
class BoundedReader {
public:
    explicit BoundedReader(const QByteArray& bytes)
        : m_p(reinterpret_cast<const uchar*>(bytes.constData())), m_begin(m_p), m_end(m_p + bytes.size())
    {
        m_tree.bytes = &bytes;
    }

    StreamTree ReadDocument()
    {
        if (m_p == m_end)
            Fail(QStringLiteral("empty stream"));
        m_tree.items.reserve(static_cast<size_t>((m_end - m_p) / 8 + 4));
        Read(0);
        if (m_p != m_end)
            Fail(QStringLiteral("bytes after the document"));
        return std::move(m_tree);
    }

private:
    enum Major { kUnsigned, kNegative, kBytes, kText, kArray, kMap, kTag, kSimple };
    // An item's first byte and what follows it: the major type and the argument, a length,
    // a count or a value.
    struct Head {
        int major = 0;
        int info = 0;
        quint64 argument = 0;
    };

    quint64 Left() const { return static_cast<quint64>(m_end - m_p); }
    qint64 Offset() const { return m_p - m_begin; }

    Head ReadHead()
    {
        if (m_p == m_end)
            Fail(QStringLiteral("the stream ends within a value"));
        Head h;
        h.major = *m_p >> 5;
        h.info = *m_p & 0x1F;
        ++m_p;
        if (h.info < 24) {
            h.argument = static_cast<quint64>(h.info);
            return h;
        }
        if (h.info == 31) {
            if (h.major == kSimple)
                Fail(QStringLiteral("an unexpected value at %1").arg(Offset() - 1));
            Fail(QStringLiteral("a length that isn't given"));
        }
        if (h.info > 27)
            Fail(QStringLiteral("damaged CBOR at %1: a reserved value").arg(Offset() - 1));
        const quint64 size = quint64(1) << (h.info - 24);
        if (Left() < size)
            Fail(QStringLiteral("the stream ends within a value"));
        for (quint64 i = 0; i < size; ++i)
            h.argument = (h.argument << 8) | *m_p++;
        return h;
    }

    // A length or count of items that each take at least `unit` bytes.
    void CheckLength(quint64 length, quint64 unit)
    {
        if (length > Left() / unit)
            Fail(QStringLiteral("a length of %1 with %2 bytes left").arg(length).arg(Left()));
    }

    static void CheckDepth(int depth)
    {
        if (depth > kMaxCborDepth)
            Fail(QStringLiteral("nested too deeply"));
    }

    // Reads one value into the tree, after the values before it.
    void Read(int depth)
    {
        CheckDepth(depth);
        const size_t index = m_tree.items.size();
        StreamItem item; // stored at its place when its children are in
        item.from = Offset();
        m_tree.items.emplace_back();
        const Head h = ReadHead();
        switch (h.major) {
        case kUnsigned:
            if (h.argument > static_cast<quint64>(std::numeric_limits<qint64>::max()))
                Fail(QStringLiteral("an integer out of range"));
            item.kind = StreamItem::kInteger;
            item.integer = static_cast<qint64>(h.argument);
            break;
        case kNegative:
            // The value is -1 - argument.
            if (h.argument >= static_cast<quint64>(std::numeric_limits<qint64>::max()))
                Fail(QStringLiteral("an integer out of range"));
            item.kind = StreamItem::kInteger;
            item.integer = -1 - static_cast<qint64>(h.argument);
            break;
        case kBytes:
        case kText:
            item.kind = h.major == kText ? StreamItem::kText : StreamItem::kBytes;
            ReadString(item, h);
            break;
        case kArray: {
            CheckLength(h.argument, 1);
            item.kind = StreamItem::kArray;
            item.count = static_cast<qsizetype>(h.argument);
            // The entries wait on the stack of all open arrays' until the nested arrays in
            // them have put theirs into the children.
            const size_t base = m_values.size();
            for (quint64 i = 0; i < h.argument; ++i) {
                m_values.push_back(static_cast<qsizetype>(m_tree.items.size()));
                Read(depth + 1);
            }
            item.first = static_cast<qsizetype>(m_tree.children.size());
            m_tree.children.insert(m_tree.children.end(), m_values.begin() + static_cast<std::ptrdiff_t>(base), m_values.end());
            m_values.resize(base);
            break;
        }
        case kMap: {
            CheckLength(h.argument, 2);
            item.kind = StreamItem::kMap;
            item.count = static_cast<qsizetype>(h.argument);
            const size_t base = m_keys.size(); // this map's keys on the stack of all open maps'
            for (quint64 i = 0; i < h.argument; ++i) {
                CheckDepth(depth + 1);
                StreamItem key;
                key.from = Offset();
                const Head k = ReadHead();
                if (k.major != kText)
                    Fail(QStringLiteral("a map key that isn't a text"));
                key.kind = StreamItem::kText;
                const std::string_view name(reinterpret_cast<const char*>(m_p), static_cast<size_t>(std::min(k.argument, Left())));
                ReadString(key, k);
                if (std::find(m_keys.begin() + static_cast<std::ptrdiff_t>(base), m_keys.end(), name) != m_keys.end())
                    Fail(QStringLiteral("the key \"%1\" twice").arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))));
                m_keys.push_back(name);
                key.end = static_cast<qsizetype>(m_tree.items.size()) + 1;
                m_tree.items.push_back(key);
                Read(depth + 1);
            }
            m_keys.resize(base);
            break;
        }
        case kTag:
            if (depth != 0 || h.argument != kSelfDescribeTag)
                Fail(QStringLiteral("an unexpected tag"));
            item.kind = StreamItem::kTag;
            item.integer = static_cast<qint64>(h.argument);
            Read(depth + 1);
            break;
        default:
            // Simple values: false, true and null; half, single and double floats (their
            // bytes came with the head).
            switch (h.info) {
            case 20: item.kind = StreamItem::kFalse; break;
            case 21: item.kind = StreamItem::kTrue; break;
            case 22: item.kind = StreamItem::kNull; break;
            case 25: {
                item.kind = StreamItem::kDouble;
                item.number = double(std::bit_cast<qfloat16>(static_cast<quint16>(h.argument)));
                break;
            }
            case 26:
                item.kind = StreamItem::kDouble;
                item.number = double(std::bit_cast<float>(static_cast<quint32>(h.argument)));
                break;
            case 27:
                item.kind = StreamItem::kDouble;
                item.number = std::bit_cast<double>(h.argument);
                break;
            default:
                Fail(QStringLiteral("an unexpected simple value"));
            }
        }
        item.end = static_cast<qsizetype>(m_tree.items.size());
        m_tree.items[index] = item;
    }

    // A string's bytes, passed over; a text's checked as UTF-8.
    void ReadString(StreamItem& item, const Head& h)
    {
        CheckLength(h.argument, 1);
        if (item.kind == StreamItem::kText && !IsUtf8(m_p, m_p + h.argument))
            Fail(QStringLiteral("damaged CBOR at %1: a text that isn't UTF-8").arg(Offset()));
        item.first = Offset();
        item.count = static_cast<qsizetype>(h.argument);
        m_p += h.argument;
    }

    StreamTree m_tree;
    std::vector<qsizetype> m_values;
    std::vector<std::string_view> m_keys;
    const uchar* m_p;
    const uchar* m_begin;
    const uchar* m_end;
};

// Typed access to a map that refuses keys it wasn't told about.
class Fields {
public:
    Fields(const StreamValue& v, const char* what, std::initializer_list<const char*> keys) : m_what(what)
    {
        if (!v.isMap())
            Fail(QStringLiteral("%1 isn't a map").arg(QLatin1String(what)));
        m_map = v.toMap();
        for (auto it = m_map.constBegin(); it != m_map.constEnd(); ++it) {
            bool known = false;
            for (const char* k : keys)
                known = known || it.key().Is(QLatin1String(k));
            if (!known)
                Fail(QStringLiteral("%1 has an unknown key \"%2\"").arg(QLatin1String(what), it.key().toString()));
        }
    }

    bool Has(const char* key) const { return m_map.contains(QLatin1String(key)); }
    StreamValue Value(const char* key) const { return m_map.value(QLatin1String(key)); }

    QString String(const char* key) const
    {
        return Typed<QString>(key, {}, &StreamValue::isString, [](const StreamValue& v) { return v.toString(); });
    }
    qint64 Int(const char* key, qint64 min, qint64 max, qint64 fallback = 0) const
    {
        const auto inRange = [&](const StreamValue& v) { return v.isInteger() && v.toInteger() >= min && v.toInteger() <= max; };
        return Typed<qint64>(key, fallback, inRange, [](const StreamValue& v) { return v.toInteger(); });
    }
    int Int(const char* key) const
    {
        return static_cast<int>(Int(key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    bool Bool(const char* key) const
    {
        return Typed<bool>(key, false, &StreamValue::isBool, [](const StreamValue& v) { return v.toBool(); });
    }
    // An 0xRRGGBB integer, or the style files' text "#RRGGBB" that outside writers give.
    RichColor Color(const char* key) const
    {
        if (!Has(key))
            return std::nullopt;
        if (const StreamValue v = Value(key); v.isString()) {
            const QString text = v.toString();
            bool ok = text.size() == 7 && text.startsWith(QLatin1Char('#'));
            const uint rgb = ok ? text.mid(1).toUInt(&ok, 16) : 0;
            if (!ok)
                Wrong(key);
            return rgb;
        }
        return static_cast<quint32>(Int(key, 0, 0xFFFFFF));
    }
    // A colour whose default is a colour: null stands for "no colour".
    RichColor Color(const char* key, RichColor fallback) const
    {
        if (!Has(key))
            return fallback;
        if (Value(key).isNull())
            return std::nullopt;
        return Color(key);
    }
    double Number(const char* key, double min, double max, double fallback) const
    {
        const StreamValue v = Value(key);
        if (v.isUndefined())
            return fallback;
        const double d = v.isInteger() ? double(v.toInteger()) : v.isDouble() ? v.toDouble() : min - 1;
        if (!(d >= min && d <= max))
            Wrong(key);
        return d;
    }
    // The index of a name in one of the name lists, the fallback when the key is absent.
    template <size_t N>
    int Name(const char* key, const char* const (&names)[N], int fallback = 0) const
    {
        if (!Has(key))
            return fallback;
        const int i = IndexOf(names, String(key));
        if (i < 0)
            Wrong(key);
        return i;
    }
    StreamArray Array(const char* key) const
    {
        return Typed<StreamArray>(key, {}, &StreamValue::isArray, [](const StreamValue& v) { return v.toArray(); });
    }
    const StreamMap& Map() const { return m_map; }

private:
    // The value of a key that is there, of the right type; the fallback when it isn't there.
    template <class T, class Is, class To>
    T Typed(const char* key, T fallback, Is is, To to) const
    {
        const StreamValue v = Value(key);
        if (v.isUndefined())
            return fallback;
        if (!std::invoke(is, v))
            Wrong(key);
        return to(v);
    }

    [[noreturn]] void Wrong(const char* key) const
    {
        Fail(QStringLiteral("%1 has a bad \"%2\"").arg(QLatin1String(m_what), QLatin1String(key)));
    }
    const char* m_what;
    StreamMap m_map;
};

// The property of each style key, made once: a style map is read per stream, and a merged
// document reads one stream per topic.
const QHash<QString, RichProp>& PropOfKey()
{
    static const QHash<QString, RichProp> keys = [] {
        QHash<QString, RichProp> all;
        for (int p = 0; p < kPropCount; ++p)
            all.insert(PropKey(RichProp(p)), RichProp(p));
        return all;
    }();
    return keys;
}

bool IsColorProp(RichProp p) { return p == RichProp::TextColor || p == RichProp::TextBackColor || p == RichProp::ParaBackColor; }

// The text form of a style value. Outside writers give the natural CBOR types as well as
// the style files' texts: a colour as an 0xRRGGBB integer (null for none), a number as an
// integer, a flag as a boolean or 0/1.
std::optional<QString> PropText(RichProp p, const StreamValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (IsColorProp(p) && v.isNull())
        return QStringLiteral("none");
    if (!v.isInteger())
        return std::nullopt;
    const qint64 n = v.toInteger();
    if (IsColorProp(p))
        return n >= 0 && n <= 0xFFFFFF ? std::optional(QStringLiteral("#%1").arg(n, 6, 16, QLatin1Char('0'))) : std::nullopt;
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return std::nullopt;
    return QString::number(n);
}

// A flag beside the style properties, in the same forms as theirs.
bool StyleFlag(const StreamValue& v, const char* key)
{
    TextStyle probe;
    ParaStyle unused;
    const std::optional<QString> form = PropText(RichProp::Bold, v);
    if (!form || !ReadProp(probe, unused, RichProp::Bold, *form))
        Fail(QStringLiteral("the key \"%1\" has a value it can't take").arg(QLatin1String(key)));
    return probe.bold;
}

template <class S>
void ReadStyleProps(const StreamMap& m, S& entry, RichProps which)
{
    TextStyle text;
    ParaStyle para;
    if constexpr (std::is_same_v<S, TextStyle>)
        text = entry;
    else
        para = entry;
    // One pass over the map gathers the values, read then in property order.
    std::array<StreamValue, kPropCount> values;
    const QHash<QString, RichProp>& keys = PropOfKey();
    for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
        const auto found = keys.constFind(it.key().toString());
        if (found != keys.constEnd() && (PropBit(*found) & which))
            values[static_cast<size_t>(*found)] = it.value();
    }
    for (int p = 0; p < kPropCount; ++p) {
        const StreamValue& v = values[static_cast<size_t>(p)];
        if (v.isUndefined())
            continue;
        const std::optional<QString> form = PropText(RichProp(p), v);
        if (!form || !ReadProp(text, para, RichProp(p), *form))
            Fail(QStringLiteral("the key \"%1\" has a value it can't take").arg(PropKey(RichProp(p))));
    }
    if constexpr (std::is_same_v<S, TextStyle>)
        entry = text;
    else
        entry = para;
}

// A map whose keys are the style properties and the given others.
void CheckStyleKeys(const StreamMap& m, RichProps which, std::initializer_list<const char*> others)
{
    const QHash<QString, RichProp>& keys = PropOfKey();
    for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
        const QString key = it.key().toString();
        const auto found = keys.constFind(key);
        bool known = found != keys.constEnd() && (PropBit(*found) & which);
        for (const char* k : others)
            known = known || key == QLatin1String(k);
        if (!known)
            Fail(QStringLiteral("an unknown key \"%1\"").arg(key));
    }
}

struct Node {
    RichItem item; // a table's properties included
    int rows = 0, columns = 0;
    std::vector<std::vector<Node>> cells; // row by row; a cell covered by a merged one is empty
    std::vector<std::array<int, 4>> spans; // row, column, rows, columns of each merged cell
};

struct Parsed {
    RichDocParams params;
    std::vector<std::pair<int, TextStyle>> text;
    std::vector<std::pair<int, ParaStyle>> para;
    std::vector<std::pair<int, ListStyle>> lists;
    StyleTemplateSet templates;
    std::vector<Node> items;
};

// The keys of an entry beside its style properties.
template <class S>
void ReadStyleExtras(const StreamMap& m, S& entry)
{
    const auto intOf = [&](const char* key, qint64 fallback) {
        const StreamValue v = m.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isInteger() || v.toInteger() < std::numeric_limits<int>::min() || v.toInteger() > std::numeric_limits<quint32>::max())
            Fail(QStringLiteral("the key \"%1\" has a value it can't take").arg(QLatin1String(key)));
        return v.toInteger();
    };
    const auto boolOf = [&](const char* key) {
        const StreamValue v = m.value(QLatin1String(key));
        return !v.isUndefined() && StyleFlag(v, key);
    };
    entry.styleTemplateId = static_cast<int>(intOf("Template", -1));
    entry.localProps = static_cast<RichProps>(intOf("Local", 0));
    entry.standard.value = boolOf("Standard");
    if constexpr (std::is_same_v<S, TextStyle>) {
        entry.paraStyleTemplateId = static_cast<int>(intOf("ParaTemplate", -1));
        entry.jump = boolOf("Jump");
        entry.isProtected = boolOf("Protected");
    }
}

template <class S>
std::vector<std::pair<int, S>> ParseStyles(const StreamArray& list, const char* what)
{
    std::vector<std::pair<int, S>> out;
    std::set<int> seen;
    for (const StreamValue& e : list) {
        const StreamArray pair = e.toArray();
        if (!e.isArray() || pair.size() != 2 || !pair[0].isInteger() || pair[0].toInteger() < 0 ||
            pair[0].toInteger() >= kMaxStyleNo || !pair[1].isMap())
            Fail(QStringLiteral("a bad entry of %1").arg(QLatin1String(what)));
        const int no = static_cast<int>(pair[0].toInteger());
        if (!seen.insert(no).second)
            Fail(QStringLiteral("style %1 twice in %2").arg(no).arg(QLatin1String(what)));
        S entry;
        At([&] { return QStringLiteral("style %1 of %2").arg(no).arg(QLatin1String(what)); }, [&] {
            if constexpr (std::is_same_v<S, TextStyle>) {
                CheckStyleKeys(pair[1].toMap(), kTextProps, {"Jump", "Protected", "Template", "ParaTemplate", "Local", "Standard"});
                ReadStyleProps(pair[1].toMap(), entry, kTextProps);
            } else {
                CheckStyleKeys(pair[1].toMap(), kParaProps, {"Template", "Local", "Standard"});
                ReadStyleProps(pair[1].toMap(), entry, kParaProps);
            }
            ReadStyleExtras(pair[1].toMap(), entry);
        });
        out.emplace_back(no, entry);
    }
    return out;
}

std::vector<Node> ParseItems(const StreamArray& list, int tableDepth);

Node ParseItem(const StreamValue& v, int tableDepth)
{
    const Fields f(v, "an item",
                   {"kind", "style", "para", "checkpoint", "text", "tag", "name", "link", "width", "height", "placement",
                    "hSpacing", "vSpacing", "padding", "borderWidth", "borderColor", "backColor", "alt", "class", "data", "textStyle",
                    "extra", "rows", "columns", "cells", "spans", "table", "rowProps", "cellProps", "lineColor", "lineWidth"});
    Node node;
    RichItem& item = node.item;
    const QString kind = f.String("kind");
    const int kindIndex = IndexOf(kKinds, kind);
    if (kindIndex < 0)
        Fail(QStringLiteral("an item of the unknown kind \"%1\"").arg(kind));
    item.kind = static_cast<RichItemKind>(kindIndex);

    item.text = f.String("text");
    item.tag = f.String("tag");
    item.name = f.String("name");
    item.linkTarget = f.String("link");
    if (f.Has("para")) {
        const Fields p(f.Value("para"), "a paragraph", {"style", "pageBreak", "clearFloats", "list"});
        item.newParagraph = true;
        item.paraStyleNo = p.Int("style");
        item.pageBreakBefore = p.Bool("pageBreak");
        item.clearFloats = p.Bool("clearFloats");
        if (p.Has("list")) {
            const Fields l(p.Value("list"), "a list paragraph", {"no", "level", "start", "marker"});
            item.list.listNo = static_cast<int>(l.Int("no", 0, kMaxStyleNo, -1));
            item.list.level = static_cast<int>(l.Int("level", 0, kMaxListLevel));
            item.list.startFrom = static_cast<int>(l.Int("start", 0, std::numeric_limits<int>::max(), -1));
            item.list.marker = !l.Has("marker") || l.Bool("marker");
        }
    }
    if (f.Has("checkpoint")) {
        const Fields c(f.Value("checkpoint"), "a checkpoint", {"name", "tag", "raise"});
        item.checkpoint = RichCheckpoint{c.String("name"), c.String("tag"), c.Bool("raise")};
    }
    switch (item.kind) {
    case RichItemKind::Text:
        item.styleNo = f.Int("style");
        if (BreaksRun(item.text))
            Fail(QStringLiteral("a run with a paragraph end or object character in it"));
        break;
    case RichItemKind::Picture: {
        item.styleNo = kPictureStyleNo;
        RichPicture& p = item.picture;
        p.width = static_cast<int>(f.Int("width", 0, kMaxStyleNo * 16));
        p.height = static_cast<int>(f.Int("height", 0, kMaxStyleNo * 16));
        const QString placement = f.Has("placement") ? f.String("placement") : QStringLiteral("baseline");
        const int placementIndex = IndexOf(kPlacements, placement);
        if (placementIndex < 0)
            Fail(QStringLiteral("a picture placed \"%1\"").arg(placement));
        p.placement = static_cast<PicturePlacement>(placementIndex);
        p.hSpacing = static_cast<int>(f.Int("hSpacing", 0, 10000));
        p.vSpacing = static_cast<int>(f.Int("vSpacing", 0, 10000));
        p.padding = static_cast<int>(f.Int("padding", 0, 10000));
        p.borderWidth = static_cast<int>(f.Int("borderWidth", 0, 10000));
        p.borderColor = f.Color("borderColor");
        p.backColor = f.Color("backColor");
        p.altText = f.String("alt");
        p.graphicClass = CanonicalGraphicClass(f.String("class"));
        const StreamValue data = f.Value("data");
        if (!data.isUndefined() && !data.isByteArray())
            Fail(QStringLiteral("a picture with bad data"));
        p.data = data.toByteArray();
        break;
    }
    case RichItemKind::Line:
        item.styleNo = kLineStyleNo;
        item.line.color = f.Color("lineColor", RichLine{}.color);
        item.line.width = static_cast<int>(f.Int("lineWidth", 1, 100, 1));
        break;
    case RichItemKind::Custom: {
        const int stored = f.Int("style");
        const std::optional<int> no = RichItemRegistry::Global().Resolve(stored);
        if (!no)
            Fail(QStringLiteral("an item of style %1, which no class is registered for").arg(stored));
        item.styleNo = *no;
        item.textStyleNo = f.Int("textStyle");
        const StreamValue extra = f.Value("extra");
        if (!extra.isUndefined()) {
            if (!extra.isMap())
                Fail(QStringLiteral("an item with bad extra properties"));
            item.extra = extra.toMap().toVariantMap();
        }
        break;
    }
    case RichItemKind::Table: {
        item.styleNo = kTableStyleNo;
        item.newParagraph = true;
        if (tableDepth >= kMaxTableNesting)
            Fail(QStringLiteral("tables nested more than %1 deep").arg(kMaxTableNesting));
        node.rows = static_cast<int>(f.Int("rows", 1, kMaxTableRows, -1));
        node.columns = static_cast<int>(f.Int("columns", 1, kMaxTableColumns, -1));
        const StreamArray cells = f.Array("cells");
        if (cells.size() != qint64(node.rows) * node.columns)
            Fail(QStringLiteral("a table whose cells don't match its size"));
        // Which merged cell covers each position; -1 none, -2 the merged cell's own.
        std::vector<int> cover(static_cast<size_t>(cells.size()), -1);
        for (const StreamValue& span : f.Array("spans")) {
            const StreamArray a = span.toArray();
            const auto at = [&](int i) { return a[i].isInteger() ? a[i].toInteger() : -1; };
            if (!span.isArray() || a.size() != 4 || at(0) < 0 || at(1) < 0 || at(2) < 1 || at(3) < 1 ||
                at(0) + at(2) > node.rows || at(1) + at(3) > node.columns)
                Fail(QStringLiteral("a merged cell outside its table"));
            const std::array<int, 4> cell{int(at(0)), int(at(1)), int(at(2)), int(at(3))};
            for (int r = cell[0]; r < cell[0] + cell[2]; ++r)
                for (int c = cell[1]; c < cell[1] + cell[3]; ++c) {
                    int& owner = cover[static_cast<size_t>(r * node.columns + c)];
                    if (owner != -1)
                        Fail(QStringLiteral("merged cells that overlap"));
                    owner = r == cell[0] && c == cell[1] ? -2 : static_cast<int>(node.spans.size());
                }
            node.spans.push_back(cell);
        }
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const bool covered = cover[static_cast<size_t>(i)] >= 0;
            if (covered != cells[i].isNull() || (!covered && !cells[i].isArray()))
                Fail(QStringLiteral("a table cell that isn't a list, or a covered cell that isn't empty"));
            const auto place = [&] { return QStringLiteral("row %1, column %2").arg(i / node.columns).arg(i % node.columns); };
            node.cells.push_back(covered ? std::vector<Node>{} : At(place, [&] { return ParseItems(cells[i].toArray(), tableDepth + 1); }));
        }
        RichTableProps& t = item.table;
        if (f.Has("table")) {
            const Fields tf(f.Value("table"), "a table's properties",
                            {"bestWidth", "borderWidth", "borderColor", "cellBorderWidth", "cellBorderColor", "cellPadding",
                             "cellSpacing", "backColor", "headerRows"});
            t.bestWidth = static_cast<int>(tf.Int("bestWidth", -100, 100000));
            t.borderWidth = static_cast<int>(tf.Int("borderWidth", 0, 1000, t.borderWidth));
            t.borderColor = tf.Color("borderColor", t.borderColor);
            t.cellBorderWidth = static_cast<int>(tf.Int("cellBorderWidth", 0, 1000, t.cellBorderWidth));
            t.cellBorderColor = tf.Color("cellBorderColor", t.cellBorderColor);
            t.cellPadding = static_cast<int>(tf.Int("cellPadding", 0, 1000, t.cellPadding));
            t.cellSpacing = static_cast<int>(tf.Int("cellSpacing", 0, 1000));
            t.backColor = tf.Color("backColor");
            t.headerRows = static_cast<int>(tf.Int("headerRows", 0, node.rows));
        }
        t.rows.assign(static_cast<size_t>(node.rows), RichRowProps{});
        t.cells.assign(static_cast<size_t>(cells.size()), RichCellProps{});
        if (f.Has("rowProps")) {
            const StreamArray rows = f.Array("rowProps");
            if (rows.size() != node.rows)
                Fail(QStringLiteral("a table whose row properties don't match its rows"));
            for (qsizetype r = 0; r < rows.size(); ++r) {
                const Fields rf(rows[r], "a row's properties", {"pageBreak", "keep"});
                t.rows[static_cast<size_t>(r)] = {rf.Bool("pageBreak"), !rf.Bool("keep")};
            }
        }
        if (f.Has("cellProps")) {
            const StreamArray props = f.Array("cellProps");
            if (props.size() != cells.size())
                Fail(QStringLiteral("a table whose cell properties don't match its cells"));
            for (qsizetype i = 0; i < props.size(); ++i) {
                if (props[i].isNull() != cells[i].isNull())
                    Fail(QStringLiteral("cell properties of a covered cell"));
                if (props[i].isNull())
                    continue;
                const Fields cf(props[i], "a cell's properties", {"color", "borderColor", "sides", "vAlign", "bestWidth"});
                RichCellProps& c = t.cells[static_cast<size_t>(i)];
                c.color = cf.Color("color");
                c.borderColor = cf.Color("borderColor");
                const int sides = static_cast<int>(cf.Int("sides", 0, 0xF, 0xF));
                c.left = sides & 1;
                c.top = sides & 2;
                c.right = sides & 4;
                c.bottom = sides & 8;
                c.vAlign = static_cast<CellVAlign>(cf.Name("vAlign", kCellVAligns));
                c.bestWidth = static_cast<int>(cf.Int("bestWidth", -100, 100000));
            }
        }
        break;
    }
    }
    return node;
}

std::vector<Node> ParseItems(const StreamArray& list, int tableDepth)
{
    std::vector<Node> nodes;
    nodes.reserve(static_cast<size_t>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        mlr::CheckInterrupt();
        nodes.push_back(At([i] { return QStringLiteral("item %1").arg(i); }, [&] { return ParseItem(list[i], tableDepth); }));
    }
    return nodes;
}

std::vector<std::pair<int, ListStyle>> ParseListStyles(const StreamArray& list)
{
    std::vector<std::pair<int, ListStyle>> out;
    std::set<int> seen;
    for (const StreamValue& e : list) {
        const StreamArray pair = e.toArray();
        if (!e.isArray() || pair.size() != 2 || !pair[0].isInteger() || pair[0].toInteger() < 0 ||
            pair[0].toInteger() >= kMaxStyleNo)
            Fail(QStringLiteral("a bad entry of the list styles"));
        const int no = static_cast<int>(pair[0].toInteger());
        if (!seen.insert(no).second)
            Fail(QStringLiteral("list style %1 twice").arg(no));
        out.emplace_back(no, At([no] { return QStringLiteral("list style %1").arg(no); }, [&] {
            const Fields f(pair[1], "a list style", {"numbered", "levels", "Standard"});
            ListStyle list;
            list.numbered = f.Bool("numbered");
            list.standard.value = f.Bool("Standard");
            const StreamArray levels = f.Array("levels");
            if (levels.size() > kMaxListLevel + 1)
                Fail(QStringLiteral("a list style of %1 levels").arg(levels.size()));
            for (qsizetype i = 0; i < levels.size(); ++i)
                list.levels.push_back(At([i] { return QStringLiteral("level %1").arg(i); }, [&] {
                    const Fields l(levels[i], "a list level",
                                   {"type", "format", "font", "size", "leftIndent", "markerIndent", "firstIndent", "start"});
                    ListLevel level;
                    level.type = static_cast<ListType>(l.Name("type", kListTypes));
                    level.format = l.String("format");
                    level.markerFontFamily = l.String("font");
                    level.markerSizeHalfPoints = static_cast<int>(l.Int("size", 1, 3276, level.markerSizeHalfPoints));
                    level.leftIndent = static_cast<int>(l.Int("leftIndent", -100000, 100000));
                    level.markerIndent = static_cast<int>(l.Int("markerIndent", -100000, 100000));
                    level.firstIndent = static_cast<int>(l.Int("firstIndent", -100000, 100000));
                    level.start = static_cast<int>(l.Int("start", 0, std::numeric_limits<int>::max(), 1));
                    return level;
                }));
            return list;
        }));
    }
    return out;
}

StyleTemplateSet ParseTemplates(const StreamArray& list)
{
    StyleTemplateSet set;
    for (const StreamValue& v : list) {
        const Fields f(v, "a style template", {"id", "name", "kind", "parent", "next", "quick", "props"});
        StyleTemplate t;
        t.id = static_cast<int>(f.Int("id", 0, std::numeric_limits<int>::max(), -1));
        t.name = f.String("name");
        if (t.id < 0 || t.name.isEmpty() || set.FindById(t.id) || set.FindByName(t.name))
            Fail(QStringLiteral("a style template without its own id and name"));
        t.kind = static_cast<TemplateKind>(f.Name("kind", kTemplateKinds, -1));
        if (static_cast<int>(t.kind) < 0)
            Fail(QStringLiteral("a style template of no kind"));
        t.parentName = f.String("parent");
        t.nextName = f.String("next");
        t.quickAccess = f.Bool("quick");
        if (f.Has("props") && !f.Value("props").isMap())
            Fail(QStringLiteral("a style template with bad properties"));
        const StreamMap pm = f.Value("props").toMap();
        for (auto it = pm.constBegin(); it != pm.constEnd(); ++it) {
            const QString key = it.key().toString();
            int prop = -1;
            for (int p = 0; p < kPropCount && prop < 0; ++p)
                if (PropKey(RichProp(p)) == key)
                    prop = p;
            if (prop < 0 || !it.value().isString() || !ReadProp(t.text, t.para, RichProp(prop), it.value().toString()))
                Fail(QStringLiteral("a style template with a bad \"%1\"").arg(key));
            t.definedProps |= PropBit(RichProp(prop));
        }
        set.Add(t);
    }
    return set;
}

RichDocParams ParseParams(const Fields& doc)
{
    RichDocParams params;
    params.title = doc.String("title");
    params.author = doc.String("author");
    if (!doc.Has("page"))
        return params;
    const Fields f(doc.Value("page"), "the page",
                   {"width", "height", "orientation", "left", "top", "right", "bottom", "header", "footer", "titlePage",
                    "facingPages"});
    constexpr double kMax = 100000;
    params.pageWidth = f.Number("width", 1, kMax, params.pageWidth);
    params.pageHeight = f.Number("height", 1, kMax, params.pageHeight);
    params.orientation = static_cast<PageOrientation>(f.Name("orientation", kOrientations));
    params.leftMargin = f.Number("left", 0, kMax, params.leftMargin);
    params.topMargin = f.Number("top", 0, kMax, params.topMargin);
    params.rightMargin = f.Number("right", 0, kMax, params.rightMargin);
    params.bottomMargin = f.Number("bottom", 0, kMax, params.bottomMargin);
    params.headerY = f.Number("header", 0, kMax, params.headerY);
    params.footerY = f.Number("footer", 0, kMax, params.footerY);
    params.titlePage = f.Bool("titlePage");
    params.facingPages = f.Bool("facingPages");
    return params;
}

// The styles of the last stream read, by the bytes they were read from: every topic of a
// project carries the project's styles, and a merged document reads one stream per topic.
// The same bytes read the same way, so a list met again is taken from here.
template <class S>
std::vector<std::pair<int, S>> ParseStylesOf(const Fields& f, const char* key, const char* what)
{
    struct Last {
        QByteArray bytes;
        std::vector<std::pair<int, S>> styles;
    };
    thread_local Last last;
    const QByteArrayView bytes = f.Value(key).Encoded();
    if (!bytes.isEmpty() && !last.bytes.isEmpty() && bytes == QByteArrayView(last.bytes))
        return last.styles;
    std::vector<std::pair<int, S>> styles = ParseStyles<S>(f.Array(key), what);
    last.bytes = bytes.toByteArray();
    last.styles = styles;
    return styles;
}

Parsed Parse(const QByteArray& bytes)
{
    const StreamTree tree = BoundedReader(bytes).ReadDocument();
    const StreamValue top(&tree, 0);
    if (!top.isTag() || quint64(top.tag()) != kSelfDescribeTag || !top.taggedValue().isMap())
        Fail(QStringLiteral("not a Manulore document"));
    const StreamMap map = top.taggedValue().toMap();
    const StreamValue version = map.value(QLatin1String("mlrdoc"));
    if (!version.isInteger())
        Fail(QStringLiteral("not a Manulore document"));
    if (version.toInteger() != kStreamVersion)
        Fail(QStringLiteral("a document of version %1").arg(version.toInteger()));
    const Fields f(top.taggedValue(), "the document",
                   {"mlrdoc", "title", "author", "page", "styleTemplates", "textStyles", "paraStyles", "listStyles", "items"});
    Parsed parsed;
    parsed.params = ParseParams(f);
    parsed.templates = ParseTemplates(f.Array("styleTemplates"));
    parsed.text = ParseStylesOf<TextStyle>(f, "textStyles", "the text styles");
    parsed.para = ParseStylesOf<ParaStyle>(f, "paraStyles", "the paragraph styles");
    parsed.lists = ParseListStyles(f.Array("listStyles"));
    parsed.items = ParseItems(f.Array("items"), 0);
    return parsed;
}

template <class S>
std::vector<S> TableOf(const std::vector<std::pair<int, S>>& entries)
{
    int size = 1;
    for (const auto& [no, entry] : entries)
        size = std::max(size, no + 1);
    std::vector<S> table(static_cast<size_t>(size));
    table[0].standard.value = true;
    for (const auto& [no, entry] : entries)
        table[static_cast<size_t>(no)] = entry;
    return table;
}

void Build(const RichStyle& style, QTextCursor cursor, const std::vector<Node>& nodes)
{
    bool fresh = true; // the cursor is in a paragraph no item has used yet
    for (const Node& node : nodes) {
        mlr::CheckInterrupt();
        RichItem item = node.item;
        item.styleNo = item.kind == RichItemKind::Text ? style.ValidTextNo(item.styleNo) : item.styleNo;
        item.paraStyleNo = style.ValidParaNo(item.paraStyleNo);
        item.textStyleNo = style.ValidTextNo(item.textStyleNo);
        if (item.kind == RichItemKind::Table) {
            QTextTable* table = InsertItem(style, cursor, item, false, node.rows, node.columns);
            for (const auto& [r, c, rows, columns] : node.spans)
                table->mergeCells(r, c, rows, columns);
            for (int r = 0; r < node.rows; ++r)
                for (int c = 0; c < node.columns; ++c)
                    if (const QTextTableCell cell = table->cellAt(r, c); cell.row() == r && cell.column() == c)
                        Build(style, table->cellAt(r, c).firstCursorPosition(),
                          node.cells[static_cast<size_t>(r * node.columns + c)]);
            cursor.setPosition(table->lastPosition() + 1);
            fresh = true;
            continue;
        }
        InsertItem(style, cursor, item, item.newParagraph && !fresh);
        // Qt draws a list marker in its paragraph's own character format: a paragraph
        // opened here takes that of the previous paragraph's end, and the one at the start
        // of the document the document's default, so the first item of a list opening a
        // topic came back with a bigger marker pushed further out. The paragraph's first
        // run gives it instead, as typing does; merged, since a cell's first paragraph
        // carries the cell's own properties in that format.
        if (item.newParagraph && item.kind == RichItemKind::Text && !item.text.isEmpty())
            cursor.mergeBlockCharFormat(CharFormatOf(style, item.styleNo));
        fresh = false;
    }
}

// Replaces the style tables by the parsed entries at their numbers; numbers in between
// that the stream doesn't use get default entries.
void AdoptStyles(RichStyle& style, const Parsed& parsed)
{
    style.SetTables(TableOf(parsed.text), TableOf(parsed.para));
    std::vector<ListStyle> lists;
    for (const auto& [no, list] : parsed.lists) {
        if (static_cast<size_t>(no) >= lists.size())
            lists.resize(static_cast<size_t>(no) + 1);
        lists[static_cast<size_t>(no)] = list;
    }
    style.SetListStyles(std::move(lists));
    style.AssignStyleTemplates(parsed.templates);
}

// Gives the stream's entries numbers in the target's tables: templates by name (an entry
// whose template the target lacks keeps its look as local changes), equal entries reused,
// numbered lists always appended.
struct Renumbering {
    std::map<int, int> text, para, list;

    int TemplateIn(const RichStyle& target, const StyleTemplateSet& from, int id) const
    {
        const StyleTemplate* t = from.FindById(id);
        const StyleTemplate* there = t ? target.StyleTemplates().FindByName(t->name) : nullptr;
        return there ? there->id : -1;
    }
    template <class S>
    void Remap(const RichStyle& target, const StyleTemplateSet& from, S& entry, RichProps props) const
    {
        const int id = TemplateIn(target, from, entry.styleTemplateId);
        if (id < 0 && entry.styleTemplateId >= 0)
            entry.localProps |= props;
        entry.styleTemplateId = id;
        if constexpr (std::is_same_v<S, TextStyle>) {
            const int paraId = TemplateIn(target, from, entry.paraStyleTemplateId);
            if (paraId < 0 && entry.paraStyleTemplateId >= 0)
                entry.localProps |= props;
            entry.paraStyleTemplateId = paraId;
        }
    }

    Renumbering(RichStyle& target, const Parsed& parsed)
    {
        for (auto [no, entry] : parsed.text) {
            Remap(target, parsed.templates, entry, kTextProps);
            text[no] = target.FindOrAddText(entry);
        }
        for (auto [no, entry] : parsed.para) {
            Remap(target, parsed.templates, entry, kParaProps);
            para[no] = target.FindOrAddPara(entry);
        }
        for (const auto& [no, entry] : parsed.lists)
            list[no] = entry.numbered ? target.AppendList(entry) : target.FindOrAddList(entry);
    }

    static int Of(const std::map<int, int>& map, int no, int fallback)
    {
        const auto it = map.find(no);
        return it == map.end() ? fallback : it->second;
    }
    void Apply(std::vector<Node>& nodes) const
    {
        for (Node& node : nodes) {
            RichItem& item = node.item;
            if (item.kind == RichItemKind::Text)
                item.styleNo = Of(text, item.styleNo, 0);
            item.textStyleNo = Of(text, item.textStyleNo, 0);
            item.paraStyleNo = Of(para, item.paraStyleNo, 0);
            if (item.list.InList())
                item.list.listNo = Of(list, item.list.listNo, -1);
            for (std::vector<Node>& cell : node.cells)
                Apply(cell);
        }
    }
};

// Custom items get their after-loading hook with their final state in the document; only
// those in [from, to) when a stream was inserted.
void AfterLoading(const RichStyle& style, QTextDocument& doc, int from, int to)
{
    IterateItems(style, RichData::Of(doc), [&](RichItems& items, int i) {
        const auto [start, end] = items.Range(i);
        if (start < from || end > to)
            return true;
        const RichItem item = items.Item(i);
        if (item.kind != RichItemKind::Custom)
            return true;
        if (auto object = RichItemRegistry::Global().Create(item)) {
            object->AfterLoading();
            if (!(object->item == item))
                items.SetItem(i, object->item);
        }
        return true;
    });
}

// The same hook for items about to be inserted, on their state before they go in: an
// insertion then costs what it inserts, not a walk over the whole document it joins.
void AfterLoading(std::vector<Node>& nodes)
{
    for (Node& node : nodes) {
        if (node.item.kind == RichItemKind::Custom)
            if (auto object = RichItemRegistry::Global().Create(node.item)) {
                object->AfterLoading();
                node.item = object->item;
            }
        for (std::vector<Node>& cell : node.cells)
            AfterLoading(cell);
    }
}

// ---- content without its stream ------------------------------------------------------
// What Parse gives back from a document's stream (written with the pictures' data), taken
// from the document itself: a reader that builds into a scratch document inserts it
// without writing the stream and reading it back. Each item holds what the stream carries
// of it (no paragraph flags of an item that opens no paragraph, a picture's class by its
// canonical name) and the file a picture came from, which a stream doesn't carry and a
// reader would otherwise have to put back; the styles are the entries the items use, with
// the templates they refer to.
struct Taker {
    const RichStyle& style;
    std::set<int> textNos, paraNos, listNos;
    int tableDepth = 0; // of the items being taken

    std::vector<Node> Items(RichData data)
    {
        RichItems items(style, data);
        std::vector<Node> out;
        const int n = items.Count();
        out.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            out.push_back(ItemNode(items, i));
        return out;
    }

    Node ItemNode(RichItems& items, int i)
    {
        const RichItem in = items.Item(i);
        Node node;
        RichItem& item = node.item;
        item.kind = in.kind;
        item.text = in.text;
        item.tag = in.tag;
        item.name = in.name;
        item.linkTarget = in.linkTarget;
        item.checkpoint = in.checkpoint;
        if (in.newParagraph) {
            item.newParagraph = true;
            if (in.kind != RichItemKind::Table) {
                item.paraStyleNo = in.paraStyleNo;
                paraNos.insert(in.paraStyleNo);
            }
            item.pageBreakBefore = in.pageBreakBefore;
            item.clearFloats = in.clearFloats;
            if (in.list.InList()) {
                item.list = {in.list.listNo, in.list.level, std::max(in.list.startFrom, -1), in.list.marker};
                listNos.insert(in.list.listNo);
            }
        }
        switch (in.kind) {
        case RichItemKind::Text:
            item.styleNo = in.styleNo;
            textNos.insert(in.styleNo);
            break;
        case RichItemKind::Picture:
            item.styleNo = kPictureStyleNo;
            item.picture = in.picture;
            item.picture.graphicClass = CanonicalGraphicClass(in.picture.graphicClass);
            break;
        case RichItemKind::Line:
            item.styleNo = kLineStyleNo;
            item.line = in.line;
            break;
        case RichItemKind::Custom: {
            const std::optional<int> no = RichItemRegistry::Global().Resolve(in.styleNo);
            if (!no)
                Fail(QStringLiteral("an item of style %1, which no class is registered for").arg(in.styleNo));
            item.styleNo = *no;
            item.textStyleNo = in.textStyleNo;
            textNos.insert(in.textStyleNo);
            // The values as a stream gives them back (CBOR has fewer types than QVariant).
            if (!in.extra.isEmpty())
                item.extra = QCborValue::fromCbor(QCborValue(QCborMap::fromVariantMap(in.extra)).toCbor()).toMap().toVariantMap();
            break;
        }
        case RichItemKind::Table:
            item.styleNo = kTableStyleNo;
            item.newParagraph = true;
            Table(items.Table(i), in.table, node);
            break;
        }
        return node;
    }

    void Table(QTextTable* table, const RichTableProps& props, Node& node)
    {
        CheckWritable(table, tableDepth);
        ++tableDepth;
        const auto out = qScopeGuard([&] { --tableDepth; });
        node.rows = table->rows();
        node.columns = table->columns();
        RichTableProps& t = node.item.table;
        t = props;
        t.rows.resize(static_cast<size_t>(node.rows));
        t.cells.assign(static_cast<size_t>(node.rows * node.columns), RichCellProps{});
        for (int r = 0; r < node.rows; ++r)
            for (int c = 0; c < node.columns; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() != r || cell.column() != c) {
                    node.cells.emplace_back(); // covered by a merged cell
                    continue;
                }
                if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                    node.spans.push_back({r, c, cell.rowSpan(), cell.columnSpan()});
                const size_t at = static_cast<size_t>(r * node.columns + c);
                if (at < props.cells.size())
                    t.cells[at] = props.cells[at];
                node.cells.push_back(Items(RichData::Cell(table, r, c)));
            }
    }

    Parsed Take(QTextDocument& doc)
    {
        Parsed parsed;
        parsed.items = Items(RichData::Of(doc));
        std::set<int> templateIds;
        for (int no : textNos) {
            const TextStyle& s = style.Text(no);
            parsed.text.emplace_back(no, s);
            templateIds.insert({s.styleTemplateId, s.paraStyleTemplateId});
        }
        for (int no : paraNos) {
            parsed.para.emplace_back(no, style.Para(no));
            templateIds.insert(style.Para(no).styleTemplateId);
        }
        for (int no : listNos)
            parsed.lists.emplace_back(no, static_cast<size_t>(no) < style.ListStyles().size()
                                              ? style.ListStyles()[static_cast<size_t>(no)]
                                              : ListStyle{});
        for (const StyleTemplate* t : UsedTemplates(style.StyleTemplates(), templateIds))
            parsed.templates.Add(*t);
        return parsed;
    }
};

// Inserts what a stream held at the cursor (InsertStream's work once the stream is read).
void InsertParsed(Parsed parsed, QTextCursor& cursor, RichStyle& style)
{
    Renumbering(style, parsed).Apply(parsed.items);
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    QTextDocument& doc = *cursor.document();
    const int from = cursor.position();
    const int before = doc.characterCount();
    cursor.beginEditBlock();
    // The first item continues the paragraph at the cursor, unless that paragraph is
    // empty: then it takes the first paragraph's flags. Later paragraphs open their own.
    if (!parsed.items.empty() && parsed.items.front().item.kind != RichItemKind::Table && cursor.block().length() > 1)
        parsed.items.front().item.newParagraph = false;
    AfterLoading(parsed.items);
    // Ending the edit lays out all that came in, one long call: an insertion that is to
    // stop takes out what it put in first, so there is nothing to lay out, and the
    // document is as it was.
    const auto takeBack = [&] {
        QTextCursor range(&doc);
        range.setPosition(from);
        range.setPosition(from + doc.characterCount() - before, QTextCursor::KeepAnchor);
        range.removeSelectedText();
        cursor.endEditBlock();
        throw mlr::Interrupted{};
    };
    try {
        Build(style, cursor, parsed.items);
    } catch (const mlr::Interrupted&) {
        takeBack();
    }
    if (mlr::InterruptRequested())
        takeBack();
    const int to = from + doc.characterCount() - before;
    cursor.endEditBlock();
    cursor.setPosition(to);
}

// ---- the text of a stream ---------------------------------------------------------------
// What a document loaded from a stream holds as characters, read straight off the bytes
// (StreamText): a search over every topic of a project wants no more. It follows Build and
// InsertItem above: a run's text as it stands, one object character for each picture, line
// and custom item, a paragraph end where an item opens a paragraph that isn't the first of
// its document or cell, and for a table the marks Qt gives it, one before each cell a merged
// cell doesn't cover (mergeCells, done while the cells are empty, drops the covered cells'
// marks) and one after the last. Nothing else is read or checked: a stream that can't be
// walked gives nothing.
class StreamTextWalk {
public:
    explicit StreamTextWalk(const QByteArray& bytes)
        : m_p(reinterpret_cast<const uchar*>(bytes.constData())), m_end(m_p + bytes.size()),
          // Each text decoded on its own, a leading U+FEFF dropped: as QString::fromUtf8
          // decodes the reader's texts.
          m_decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)
    {
        // Each character of the text takes at least a byte of the stream, so this seldom
        // grows; a stream of large pictures' bytes doesn't start with room for as many.
        m_text.resize(std::min<qsizetype>(bytes.size(), qsizetype(1) << 20));
        m_out = m_text.data();
    }

    std::optional<QString> Walk()
    {
        Head h;
        if (!ReadHead(h) || h.major != kTagMajor || h.argument != kSelfDescribeTag || !ReadHead(h) || h.major != kMapMajor)
            return std::nullopt;
        for (quint64 i = 0; i < h.argument; ++i) {
            std::string_view key;
            if (!ReadKey(key))
                return std::nullopt;
            if (!(key == "items" ? Items(1) : Skip(1)))
                return std::nullopt;
        }
        m_text.truncate(m_out - m_text.constData());
        return std::move(m_text);
    }

private:
    static constexpr int kBytesMajor = 2, kTextMajor = 3, kArrayMajor = 4, kMapMajor = 5, kTagMajor = 6;
    static constexpr uchar kNullByte = 0xF6;
    // Qt's marks of a frame's start and end (QTextBeginningOfFrame, QTextEndOfFrame).
    static constexpr char16_t kFrameStart = 0xFDD0, kFrameEnd = 0xFDD1;
    struct Head {
        int major = 0;
        quint64 argument = 0;
    };

    quint64 Left() const { return static_cast<quint64>(m_end - m_p); }

    bool ReadHead(Head& h)
    {
        if (m_p == m_end)
            return false;
        h.major = *m_p >> 5;
        const int info = *m_p++ & 0x1F;
        h.argument = static_cast<quint64>(info);
        if (info < 24)
            return true;
        if (info > 27)
            return false;
        const quint64 size = quint64(1) << (info - 24);
        if (Left() < size)
            return false;
        h.argument = 0;
        for (quint64 i = 0; i < size; ++i)
            h.argument = (h.argument << 8) | *m_p++;
        return true;
    }

    bool ReadString(const Head& h, std::string_view& s)
    {
        if (h.argument > Left())
            return false;
        s = std::string_view(reinterpret_cast<const char*>(m_p), static_cast<size_t>(h.argument));
        m_p += h.argument;
        return true;
    }

    bool ReadKey(std::string_view& key)
    {
        Head h;
        return ReadHead(h) && h.major == kTextMajor && ReadString(h, key);
    }

    // A text value, or (when it is something else) the value passed over and no text.
    bool ReadText(int depth, std::optional<std::string_view>& text)
    {
        const uchar* at = m_p;
        Head h;
        if (!ReadHead(h))
            return false;
        if (h.major == kTextMajor) {
            std::string_view s;
            if (!ReadString(h, s))
                return false;
            text = s;
            return true;
        }
        m_p = at;
        return Skip(depth);
    }

    bool Skip(int depth)
    {
        Head h;
        if (depth > kMaxCborDepth || !ReadHead(h))
            return false;
        switch (h.major) {
        case kBytesMajor:
        case kTextMajor: {
            std::string_view s;
            return ReadString(h, s);
        }
        case kArrayMajor:
        case kMapMajor:
            for (quint64 i = 0, n = h.major == kMapMajor ? 2 * h.argument : h.argument; i < n; ++i)
                if (!Skip(depth + 1))
                    return false;
            return true;
        case kTagMajor:
            return Skip(depth + 1);
        default:
            return true; // integers and simple values: their bytes came with the head
        }
    }

    void Put(char16_t c)
    {
        Reserve(1);
        *m_out++ = QChar(c);
    }

    // Room for `more` characters past the written ones (a stream that isn't what it seems
    // may give more characters than bytes).
    void Reserve(qsizetype more)
    {
        const qsizetype written = m_out - m_text.constData();
        if (written + more > m_text.size()) {
            m_text.resize(std::max(m_text.size() * 2, written + more));
            m_out = m_text.data() + written;
        }
    }

    // An array of items: a document's or a cell's.
    bool Items(int depth)
    {
        Head h;
        if (depth > kMaxCborDepth || !ReadHead(h) || h.major != kArrayMajor)
            return false;
        bool fresh = true; // no item has used the paragraph the items start in
        for (quint64 i = 0; i < h.argument; ++i)
            if (!Item(depth + 1, fresh))
                return false;
        return true;
    }

    bool Item(int depth, bool& fresh)
    {
        Head h;
        if (depth > kMaxCborDepth || !ReadHead(h) || h.major != kMapMajor)
            return false;
        int kind = -1;
        bool paragraph = false;
        std::optional<std::string_view> text;
        const uchar* cells = nullptr;
        for (quint64 i = 0; i < h.argument; ++i) {
            std::string_view key;
            if (!ReadKey(key))
                return false;
            bool read = true;
            if (key == "kind") {
                std::optional<std::string_view> name;
                read = ReadText(depth + 1, name);
                if (name)
                    for (size_t k = 0; k < std::size(kKinds); ++k)
                        if (*name == kKinds[k])
                            kind = static_cast<int>(k);
            } else if (key == "text") {
                read = ReadText(depth + 1, text);
            } else {
                paragraph = paragraph || key == "para";
                if (key == "cells")
                    cells = m_p;
                read = Skip(depth + 1);
            }
            if (!read)
                return false;
        }
        if (kind < 0)
            return false;
        if (static_cast<RichItemKind>(kind) == RichItemKind::Table) {
            fresh = true;
            return cells && Cells(cells, depth + 1);
        }
        if (paragraph && !fresh)
            Put(QChar::ParagraphSeparator);
        fresh = false;
        if (static_cast<RichItemKind>(kind) != RichItemKind::Text) {
            Put(QChar::ObjectReplacementCharacter);
        } else if (text && !text->empty()) {
            const QByteArrayView bytes(text->data(), static_cast<qsizetype>(text->size()));
            Reserve(m_decoder.requiredSpace(bytes.size()));
            m_out = m_decoder.appendToBuffer(m_out, bytes);
        }
        return true;
    }

    // A table's cells, read from where they start; the walk goes on where it was.
    bool Cells(const uchar* at, int depth)
    {
        const uchar* const back = m_p;
        m_p = at;
        Head h;
        if (!ReadHead(h) || h.major != kArrayMajor)
            return false;
        for (quint64 i = 0; i < h.argument; ++i) {
            if (m_p != m_end && *m_p == kNullByte) {
                ++m_p; // covered by a merged cell
                continue;
            }
            Put(kFrameStart);
            if (!Items(depth + 1))
                return false;
        }
        Put(kFrameEnd);
        m_p = back;
        return true;
    }

    const uchar* m_p;
    const uchar* m_end;
    QStringDecoder m_decoder;
    QString m_text;
    QChar* m_out;
};

} // namespace

RichStreamError::RichStreamError(QString detail)
    : std::runtime_error("This content was saved in a format this version can't read"), m_detail(std::move(detail))
{
}

RichDocParams ParamsOf(const QTextDocument& doc)
{
    RichDocParams params = doc.property(kParamsProperty).value<RichDocParams>();
    params.title = doc.metaInformation(QTextDocument::DocumentTitle);
    return params;
}

void SetParams(QTextDocument& doc, const RichDocParams& params)
{
    doc.setMetaInformation(QTextDocument::DocumentTitle, params.title);
    doc.setProperty(kParamsProperty, QVariant::fromValue(params));
}

QByteArray SaveStream(QTextDocument& doc, const RichStyle& style, RichStreamOptions options)
{
    Writer writer{style, options, {}, {}, {}};
    const QCborArray items = writer.Items(RichData::Of(doc));
    QCborArray textStyles, paraStyles, listStyles, templates;
    std::set<int> templateIds;
    for (int no : writer.textNos) {
        const TextStyle& s = style.Text(no);
        textStyles.append(QCborArray{no, TextStyleMap(s)});
        templateIds.insert({s.styleTemplateId, s.paraStyleTemplateId});
    }
    for (int no : writer.paraNos) {
        paraStyles.append(QCborArray{no, ParaStyleMap(style.Para(no))});
        templateIds.insert(style.Para(no).styleTemplateId);
    }
    for (int no : writer.listNos)
        listStyles.append(QCborArray{no, ListStyleMap(style.ListStyles()[static_cast<size_t>(no)])});
    for (const StyleTemplate* t : UsedTemplates(style.StyleTemplates(), templateIds))
        templates.append(TemplateMap(*t));

    QCborMap map;
    map.insert(QStringLiteral("mlrdoc"), kStreamVersion);
    const RichDocParams params = ParamsOf(doc);
    const RichDocParams d;
    Writer::PutString(map, "title", params.title);
    Writer::PutString(map, "author", params.author);
    QCborMap page;
    Writer::PutNumber(page, "width", params.pageWidth, d.pageWidth);
    Writer::PutNumber(page, "height", params.pageHeight, d.pageHeight);
    if (params.orientation != d.orientation)
        page.insert(QStringLiteral("orientation"), QLatin1String(kOrientations[static_cast<int>(params.orientation)]));
    Writer::PutNumber(page, "left", params.leftMargin, d.leftMargin);
    Writer::PutNumber(page, "top", params.topMargin, d.topMargin);
    Writer::PutNumber(page, "right", params.rightMargin, d.rightMargin);
    Writer::PutNumber(page, "bottom", params.bottomMargin, d.bottomMargin);
    Writer::PutNumber(page, "header", params.headerY, d.headerY);
    Writer::PutNumber(page, "footer", params.footerY, d.footerY);
    if (params.titlePage)
        page.insert(QStringLiteral("titlePage"), true);
    if (params.facingPages)
        page.insert(QStringLiteral("facingPages"), true);
    if (!page.isEmpty())
        map.insert(QStringLiteral("page"), page);
    if (!templates.isEmpty())
        map.insert(QStringLiteral("styleTemplates"), templates);
    map.insert(QStringLiteral("textStyles"), textStyles);
    map.insert(QStringLiteral("paraStyles"), paraStyles);
    if (!listStyles.isEmpty())
        map.insert(QStringLiteral("listStyles"), listStyles);
    map.insert(QStringLiteral("items"), items);
    return QCborValue(QCborTag(kSelfDescribeTag), map).toCbor();
}

void LoadStream(const QByteArray& bytes, QTextDocument& doc, RichStyle& style)
{
    const auto empty = [&] {
        doc.clear();
        SetParams(doc, {});
        style.ResetStyles();
    };
    Parsed parsed;
    try {
        parsed = Parse(bytes);
    } catch (const RichStreamError&) {
        empty();
        throw;
    }
    // A loaded document starts with nothing to undo.
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    empty();
    AdoptStyles(style, parsed);
    SetParams(doc, parsed.params);
    // One edit block: the layout (and Qt's frame scan) runs once at its end, not after
    // every insertion, which would make loading a large document quadratic.
    QTextCursor block(&doc);
    block.beginEditBlock();
    Build(style, QTextCursor(&doc), parsed.items);
    AfterLoading(style, doc, 0, doc.characterCount());
    block.endEditBlock();
    doc.setUndoRedoEnabled(undo);
}

void InsertStream(const QByteArray& bytes, QTextCursor& cursor, RichStyle& style)
{
    InsertParsed(Parse(bytes), cursor, style);
}

// What the header sees of a content; what it holds is this file's own.
struct RichContent::Data {
    virtual ~Data() = default;
};

namespace {
struct ContentData : RichContent::Data {
    explicit ContentData(Parsed p) : parsed(std::move(p)) {}
    Parsed parsed;
};
} // namespace

RichContent TakeContent(QTextDocument& doc, const RichStyle& style)
{
    RichContent content;
    content.m_data = std::make_shared<const ContentData>(Taker{style, {}, {}, {}}.Take(doc));
    return content;
}

void InsertContent(const RichContent& content, QTextCursor& cursor, RichStyle& style)
{
    InsertParsed(content.m_data ? static_cast<const ContentData&>(*content.m_data).parsed : Parsed{}, cursor, style);
}

std::optional<QString> StreamText(const QByteArray& bytes) { return StreamTextWalk(bytes).Walk(); }

bool StreamReadable(const QByteArray& bytes)
{
    try {
        Parse(bytes);
        return true;
    } catch (const RichStreamError&) {
        return false;
    }
}

namespace {

// Qt's marks of a frame's start and end: inside a run they end its block.
bool HoldsFrameMark(const QString& text)
{
    // Qt's own search, which looks through many characters at once: every run of every
    // topic of a merged document is looked through.
    return text.contains(QChar(0xFDD0)) || text.contains(QChar(0xFDD1));
}

// Content the document holds as it stands: paragraphs of runs outside lists, the first
// opening its own paragraph.
bool IsPlain(const std::vector<Node>& nodes)
{
    if (nodes.empty() || !nodes.front().item.newParagraph)
        return false;
    return std::all_of(nodes.begin(), nodes.end(), [](const Node& node) {
        const RichItem& item = node.item;
        return item.kind == RichItemKind::Text && node.cells.empty() && !item.list.InList() && !HoldsFrameMark(item.text);
    });
}

// What a character format of a run carries besides its style: runs alike in all of it
// are one run in the document.
bool SameRunFormat(const RichItem& a, const RichItem& b)
{
    return a.styleNo == b.styleNo && a.tag == b.tag && a.name == b.name && a.linkTarget == b.linkTarget && a.checkpoint == b.checkpoint;
}

// A run as the document gives it back: its text and what its character format carries
// (the reader refuses a run with a paragraph end or an object character in it, so the text
// goes in as it stands).
RichItem RunOf(const RichItem& from)
{
    RichItem run;
    run.styleNo = from.styleNo;
    run.text = from.text;
    run.tag = from.tag;
    run.name = from.name;
    run.linkTarget = from.linkTarget;
    run.checkpoint = from.checkpoint;
    return run;
}

// The items of a plain content, its styles merged into `style`.
std::vector<RichItem> PlainItemsOf(Parsed parsed, RichStyle& style)
{
    Renumbering(style, parsed).Apply(parsed.items);
    // As the document gives the runs back (RichItems): one item for runs of one format in
    // a row, none for an empty run beside text, and an empty paragraph as one empty run in
    // the format set last on it; the paragraph's flags are those of its first item.
    std::vector<RichItem> items;
    items.reserve(parsed.items.size());
    size_t paragraphAt = 0; // of the paragraph's first item in `items`
    const Node* opened = nullptr;
    const Node* last = nullptr;
    bool holdsText = false;
    const auto close = [&] {
        if (!opened)
            return;
        if (!holdsText)
            items.push_back(RunOf(last->item));
        RichItem& first = items[paragraphAt];
        first.newParagraph = true;
        first.paraStyleNo = style.ValidParaNo(opened->item.paraStyleNo);
        first.pageBreakBefore = opened->item.pageBreakBefore;
        first.clearFloats = opened->item.clearFloats;
    };
    for (Node& node : parsed.items) {
        RichItem& from = node.item;
        from.styleNo = style.ValidTextNo(from.styleNo);
        if (from.newParagraph) {
            close();
            opened = &node;
            paragraphAt = items.size();
            holdsText = false;
        }
        last = &node;
        if (from.text.isEmpty())
            continue;
        if (holdsText && SameRunFormat(items.back(), from))
            items.back().text += from.text;
        else
            items.push_back(RunOf(from));
        holdsText = true;
    }
    close();
    return items;
}

} // namespace

StreamForExport ReadStreamForExport(const QByteArray& bytes, RichStyle& style)
{
    Parsed parsed = Parse(bytes);
    StreamForExport out;
    if (IsPlain(parsed.items))
        out.plain = PlainItemsOf(std::move(parsed), style);
    else
        out.content.m_data = std::make_shared<const ContentData>(std::move(parsed));
    return out;
}

} // namespace mlr::richtext
