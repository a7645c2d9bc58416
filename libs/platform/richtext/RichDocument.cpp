#include "libs/platform/richtext/RichDocument.h"

#include "libs/common/MlrInterrupt.h"

#include "libs/platform/richtext/RichPager.h"

#include "libs/platform/richtext/RichFormatProps.h"
#include "libs/platform/richtext/RichGraphic.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <QAbstractTextDocumentLayout>
#include <algorithm>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <stdexcept>

namespace mlr::richtext {

namespace {

// The longest block whose whole text a run's text is cut from.
constexpr int kWholeBlockText = 2048;

constexpr QChar kObjectChar = QChar::ObjectReplacementCharacter;

using props::SetColor;
using props::SetInt;
using props::SetString;
RichColor ColorProp(const QTextFormat& f, int p) { return props::Color(f, p); }
QString StringProp(const QTextFormat& f, int p) { return props::String(f, p); }
int IntProp(const QTextFormat& f, int p) { return props::Int(f, p); }

void ReadIdentity(const QTextFormat& f, RichItem& item)
{
    item.tag = StringProp(f, kItemTagProperty);
    item.name = StringProp(f, kItemNameProperty);
    item.linkTarget = StringProp(f, kItemLinkProperty);
    if (f.hasProperty(kCheckpointNameProperty))
        item.checkpoint = RichCheckpoint{StringProp(f, kCheckpointNameProperty), StringProp(f, kCheckpointTagProperty),
                                         f.boolProperty(kCheckpointRaiseProperty)};
}

void WriteIdentity(QTextFormat& f, const RichItem& item)
{
    SetString(f, kItemTagProperty, item.tag);
    SetString(f, kItemNameProperty, item.name);
    SetString(f, kItemLinkProperty, item.linkTarget);
    if (item.checkpoint) {
        f.setProperty(kCheckpointNameProperty, item.checkpoint->name);
        SetString(f, kCheckpointTagProperty, item.checkpoint->tag);
        f.setProperty(kCheckpointRaiseProperty, item.checkpoint->raiseEvent);
    } else {
        f.clearProperty(kCheckpointNameProperty);
        f.clearProperty(kCheckpointTagProperty);
        f.clearProperty(kCheckpointRaiseProperty);
    }
}

// An object's item as its format holds it; style numbers are as stored (unchecked).
RichItem ObjectItem(const QTextFormat& f)
{
    RichItem item;
    item.styleNo = IntProp(f, kItemStyleNoProperty);
    ReadIdentity(f, item);
    if (item.styleNo == kPictureStyleNo) {
        item.kind = RichItemKind::Picture;
        RichPicture& p = item.picture;
        p.width = IntProp(f, kPictureWidthProperty);
        p.height = IntProp(f, kPictureHeightProperty);
        p.placement = static_cast<PicturePlacement>(IntProp(f, kPicturePlacementProperty));
        p.hSpacing = IntProp(f, kPictureSpacingProperty);
        p.vSpacing = IntProp(f, kPictureVSpacingProperty);
        p.padding = IntProp(f, kPicturePaddingProperty);
        p.borderWidth = IntProp(f, kPictureBorderWidthProperty);
        p.borderColor = ColorProp(f, kPictureBorderColorProperty);
        p.backColor = ColorProp(f, kPictureBackColorProperty);
        p.altText = StringProp(f, kPictureAltTextProperty);
        p.graphicClass = StringProp(f, kPictureClassProperty);
        p.data = f.property(kPictureDataProperty).toByteArray();
        p.imageFileName = StringProp(f, kPictureFileNameProperty);
        return item;
    }
    if (item.styleNo == kLineStyleNo) {
        item.kind = RichItemKind::Line;
        item.line.color = props::Color(f, kLineColorProperty, 0x000000);
        item.line.width = props::Int(f, kLineWidthProperty, 1);
        return item;
    }
    item.kind = RichItemKind::Custom;
    item.text = StringProp(f, kCustomLabelProperty);
    item.textStyleNo = IntProp(f, kTextStyleNoProperty);
    item.extra = f.property(kCustomExtraProperty).toMap();
    return item;
}

bool IsObject(const QTextFormat& f) { return f.objectType() == kRichObjectType; }

QTextCharFormat::VerticalAlignment VerticalAlignmentOf(PicturePlacement placement)
{
    switch (placement) {
    case PicturePlacement::Middle: // Qt has nothing for the middle on the base line
    case PicturePlacement::AbsMiddle:
        return QTextCharFormat::AlignMiddle;
    case PicturePlacement::AbsTop:
        return QTextCharFormat::AlignTop;
    case PicturePlacement::AbsBottom:
        return QTextCharFormat::AlignBottom;
    case PicturePlacement::Baseline:
    case PicturePlacement::Left:
    case PicturePlacement::Right:
        break;
    }
    return QTextCharFormat::AlignNormal;
}

// Text typed or stored into a run stays one run: paragraph ends become line breaks and an
// object character can't pass for an object.
QString RunText(QString text)
{
    // Most runs hold none: they go on without a copy of their text.
    if (!BreaksRun(text))
        return text;
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator)
            c = QChar::LineSeparator;
        else if (c == kObjectChar)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

QTextCharFormat FormatOf(const RichStyle& style, const RichItem& item)
{
    QTextCharFormat f;
    if (item.kind == RichItemKind::Text) {
        f = CharFormatOf(style, item.styleNo);
        WriteIdentity(f, item);
        return f;
    }
    if (item.kind == RichItemKind::Custom) {
        f = CharFormatOf(style, item.textStyleNo);
        f.setProperty(kCustomLabelProperty, item.text);
        if (!item.extra.isEmpty())
            f.setProperty(kCustomExtraProperty, item.extra);
    } else if (item.kind == RichItemKind::Line) {
        props::SetColor(f, kLineColorProperty, item.line.color, 0x000000);
        SetInt(f, kLineWidthProperty, std::clamp(item.line.width, 1, 100), 1);
    } else {
        const RichPicture& p = item.picture;
        f.setVerticalAlignment(VerticalAlignmentOf(p.placement));
        SetInt(f, kPictureWidthProperty, p.width);
        SetInt(f, kPictureHeightProperty, p.height);
        SetInt(f, kPicturePlacementProperty, static_cast<int>(p.placement));
        SetInt(f, kPictureSpacingProperty, p.hSpacing);
        SetInt(f, kPictureVSpacingProperty, p.vSpacing);
        SetInt(f, kPicturePaddingProperty, p.padding);
        SetInt(f, kPictureBorderWidthProperty, p.borderWidth);
        SetColor(f, kPictureBorderColorProperty, p.borderColor);
        SetColor(f, kPictureBackColorProperty, p.backColor);
        SetString(f, kPictureAltTextProperty, p.altText);
        SetString(f, kPictureClassProperty, p.graphicClass);
        if (!p.data.isEmpty())
            f.setProperty(kPictureDataProperty, p.data);
        SetString(f, kPictureFileNameProperty, p.imageFileName);
    }
    f.setObjectType(kRichObjectType);
    f.setProperty(kItemStyleNoProperty, item.kind == RichItemKind::Picture ? kPictureStyleNo
                                         : item.kind == RichItemKind::Line  ? kLineStyleNo
                                                                            : item.styleNo);
    WriteIdentity(f, item);
    return f;
}

bool Floats(const RichItem& item)
{
    return item.kind == RichItemKind::Picture &&
           (item.picture.placement == PicturePlacement::Left || item.picture.placement == PicturePlacement::Right);
}

// Replaces the cursor's selection with the object. A floating picture's character refers
// to a frame of its own that Qt's layout floats; the frame holds no characters, so the
// walks of the items never meet it, and it goes when the character does.
void InsertObject(QTextCursor& c, const RichItem& item, const QTextCharFormat& f)
{
    if (Floats(item))
        c.insertImage(f.toImageFormat(), item.picture.placement == PicturePlacement::Left ? QTextFrameFormat::FloatLeft
                                                                                          : QTextFrameFormat::FloatRight);
    else
        c.insertText(QString(kObjectChar), f);
}

// The block format of a paragraph an item starts, before any list mark.
QTextBlockFormat ParagraphFormat(const RichStyle& style, const RichItem& item)
{
    QTextBlockFormat b = BlockFormatOf(style, item.paraStyleNo);
    b.setPageBreakPolicy(item.pageBreakBefore ? QTextFormat::PageBreak_AlwaysBefore : QTextFormat::PageBreak_Auto);
    if (item.clearFloats)
        b.setProperty(kClearFloatsProperty, true);
    return b;
}

bool Listed(const RichStyle& style, const RichItem& item)
{
    return item.list.InList() && item.list.listNo < static_cast<int>(style.ListStyles().size());
}

void SetParagraph(const RichStyle& style, QTextCursor& c, const RichItem& item)
{
    // A paragraph outside any list that stays outside: the list mark would only set the same
    // format again, a good part of appending many paragraphs.
    const bool listed = Listed(style, item);
    const bool wasListed = c.block().blockFormat().hasProperty(kListNoProperty);
    c.setBlockFormat(ParagraphFormat(style, item));
    if (listed || wasListed)
        SetListMark(style, c, item.list);
}

void SetTableFlags(QTextTable* table, const RichItem& item)
{
    SetTableProps(table, item.table);
    QTextTableFormat f = table->format();
    f.setPageBreakPolicy(item.pageBreakBefore ? QTextFormat::PageBreak_AlwaysBefore : QTextFormat::PageBreak_Auto);
    SetString(f, kItemTagProperty, item.tag);
    if (item.clearFloats)
        f.setProperty(kClearFloatsProperty, true);
    else
        f.clearProperty(kClearFloatsProperty);
    table->setFormat(f);
}

QTextCharFormat CharFormatAt(QTextDocument* doc, int pos)
{
    // The format of the character at pos, as a cursor just after it answers. Read from the
    // block's fragments: placing a cursor lays its block out (outside an edit block), which
    // costs a walk over a whole document more than everything else it reads.
    const QTextBlock block = doc->findBlock(pos);
    if (block.isValid() && pos >= block.position() && pos + 1 < block.position() + block.length()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.contains(pos)) {
                QTextCharFormat format = f.charFormat();
                format.clearProperty(QTextFormat::ObjectIndex);
                return format;
            }
        }
    }
    QTextCursor c(doc);
    c.setPosition(pos + 1);
    return c.charFormat();
}

} // namespace

QString CanonicalGraphicClass(const QString& className)
{
    for (const char* png : {"TPNGObject", "TPNGImage", "TdxPNGImage", "PNG"})
        if (className.compare(QLatin1String(png), Qt::CaseInsensitive) == 0)
            return QStringLiteral("PNG");
    for (const char* gif : {"TJvGifImage", "TGIFImage", "GIF"})
        if (className.compare(QLatin1String(gif), Qt::CaseInsensitive) == 0)
            return QStringLiteral("GIF");
    return className;
}

RichData RichData::Of(QTextDocument& doc) { return {doc.rootFrame(), -1, -1}; }
RichData RichData::Cell(QTextTable* table, int row, int column) { return {table, row, column}; }

RichItems::RichItems(const RichStyle& style, RichData data) : m_style(style), m_data(data) {}

void RichItems::Rebuild()
{
    m_entries.clear();
    const auto walkBlock = [&](const QTextBlock& b) {
        bool first = true;
        if (b.length() == 1) {
            m_entries.push_back({b.position(), b.position(), RichItemKind::Text, nullptr, true});
            return;
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const bool object = IsObject(frag.charFormat());
            if (!object) {
                // Plain text is one item whatever it holds: copying it out of the document
                // only to scan it was a good part of walking a large merged document.
                m_entries.push_back({frag.position(), frag.position() + frag.length(), RichItemKind::Text, nullptr, first});
                first = false;
                continue;
            }
            const QString text = frag.text();
            int runStart = 0;
            for (int i = 0; i <= text.size(); ++i) {
                const bool cut = i == text.size() || (object && text[i] == kObjectChar);
                if (!cut)
                    continue;
                if (i > runStart) {
                    m_entries.push_back({frag.position() + runStart, frag.position() + i, RichItemKind::Text, nullptr, first});
                    first = false;
                }
                if (i < text.size()) {
                    const int objectStyle = IntProp(frag.charFormat(), kItemStyleNoProperty);
                    const RichItemKind kind = objectStyle == kPictureStyleNo ? RichItemKind::Picture
                                              : objectStyle == kLineStyleNo  ? RichItemKind::Line
                                                                             : RichItemKind::Custom;
                    m_entries.push_back({frag.position() + i, frag.position() + i + 1, kind, nullptr, first});
                    first = false;
                }
                runStart = i + 1;
            }
        }
    };
    std::function<void(QTextFrame::iterator)> walk = [&](QTextFrame::iterator it) {
        for (; !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                if (auto* table = qobject_cast<QTextTable*>(child))
                    m_entries.push_back({table->firstPosition() - 1, table->lastPosition() + 1, RichItemKind::Table, table, true});
                else
                    walk(child->begin());
            } else {
                walkBlock(it.currentBlock());
            }
        }
    };
    if (auto* table = qobject_cast<QTextTable*>(m_data.frame); table && m_data.row >= 0)
        walk(table->cellAt(m_data.row, m_data.column).begin());
    else
        walk(m_data.frame->begin());
    m_stale = false;
    m_validBefore = static_cast<int>(m_entries.size());
}

const RichItems::Entry& RichItems::At(int index)
{
    if (m_stale || index >= m_validBefore)
        Rebuild();
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
        throw std::out_of_range("no rich-text item at this index");
    return m_entries[static_cast<size_t>(index)];
}

int RichItems::Count()
{
    if (m_stale || m_validBefore < static_cast<int>(m_entries.size()))
        Rebuild();
    return static_cast<int>(m_entries.size());
}

std::pair<int, int> RichItems::Range(int index)
{
    const Entry& e = At(index);
    return {e.start, e.end};
}

QTextTable* RichItems::Table(int index) { return At(index).table; }

RichItemKind RichItems::Kind(int index) { return At(index).kind; }

RichItem RichItems::Item(int index)
{
    const Entry e = At(index);
    QTextDocument* doc = m_data.frame->document();
    RichItem item;
    if (e.kind == RichItemKind::Table) {
        item.kind = RichItemKind::Table;
        item.styleNo = kTableStyleNo;
        const QTextTableFormat f = e.table->format();
        item.tag = StringProp(f, kItemTagProperty);
        item.newParagraph = true;
        item.pageBreakBefore = f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
        item.clearFloats = f.boolProperty(kClearFloatsProperty);
        item.table = TablePropsOf(e.table);
        return item;
    }
    const QTextBlock block = doc->findBlock(e.start);
    if (e.kind == RichItemKind::Text) {
        const QTextCharFormat f = e.start == e.end ? block.charFormat() : CharFormatAt(doc, e.start);
        item.styleNo = TextStyleNoOf(m_style, f);
        // Text typed after an object through a plain cursor takes the object's format
        // without its object type: what it carries is the object's identity, not its own.
        if (!f.hasProperty(kItemStyleNoProperty))
            ReadIdentity(f, item);
        // Only the run's own characters: a block's whole text per run would make long
        // paragraphs quadratic, so only a short block is read whole. A cursor lays its
        // block out to know where it stands, which costs a document of many paragraphs
        // more than all the rest of reading it.
        if (block.length() <= kWholeBlockText) {
            item.text = block.text().mid(e.start - block.position(), e.end - e.start);
        } else {
            QTextCursor c(doc);
            c.setPosition(e.start);
            c.setPosition(e.end, QTextCursor::KeepAnchor);
            item.text = c.selectedText();
        }
    } else {
        item = ObjectItem(CharFormatAt(doc, e.start));
        if (item.kind == RichItemKind::Custom)
            item.textStyleNo = m_style.ValidTextNo(item.textStyleNo);
    }
    if (e.newParagraph) {
        const QTextBlockFormat b = block.blockFormat();
        item.newParagraph = true;
        item.paraStyleNo = ParaStyleNoOf(m_style, b);
        item.pageBreakBefore = b.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
        item.clearFloats = b.boolProperty(kClearFloatsProperty);
        item.list = ListMarkOf(block);
    }
    return item;
}

void RichItems::SetItem(int index, const RichItem& item)
{
    const Entry e = At(index);
    QTextCursor c(m_data.frame->document());
    if (e.kind == RichItemKind::Table) {
        SetTableFlags(e.table, item);
        return;
    }
    if (item.kind == RichItemKind::Table)
        throw std::invalid_argument("a run or object can't become a table in place");
    c.setPosition(e.start);
    if (e.newParagraph)
        SetParagraph(m_style, c, item);
    const QTextCharFormat f = FormatOf(m_style, item);
    c.setPosition(e.end, QTextCursor::KeepAnchor);
    if (item.kind == RichItemKind::Text) {
        const QString text = RunText(item.text);
        if (text.isEmpty()) {
            c.removeSelectedText();
            SetBlockCharFormatKeepingCell(c, f);
        } else {
            c.insertText(text, f);
        }
    } else {
        InsertObject(c, item, f);
    }
    m_validBefore = std::min(m_validBefore, index);
}

void RichItems::DeleteItem(int index)
{
    const Entry e = At(index);
    QTextCursor c(m_data.frame->document());
    c.setPosition(e.start);
    c.setPosition(e.end, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    m_validBefore = std::min(m_validBefore, index);
}

bool IterateItems(const RichStyle& style, RichData data, const std::function<bool(RichItems& items, int index)>& visit)
{
    RichItems items(style, data);
    for (int i = items.Count() - 1; i >= 0; --i) {
        if (QTextTable* table = items.Table(i)) {
            for (int r = 0; r < table->rows(); ++r)
                for (int col = 0; col < table->columns(); ++col) {
                    const QTextTableCell cell = table->cellAt(r, col);
                    if (cell.row() != r || cell.column() != col)
                        continue; // covered by a merged cell
                    if (!IterateItems(style, RichData::Cell(table, r, col), visit))
                        return false;
                }
        }
        mlr::CheckInterrupt();
        if (!visit(items, i))
            return false;
    }
    return true;
}

bool BreaksRun(QStringView text)
{
    // Characters from U+000E to U+2028 (nearly all text) can't be any of them. A block
    // passes when its largest distance above U+000E (wrapping below it) stays under that
    // range's: a loop without branches that the compiler does eight characters at a time.
    // Only a block with another character is looked at closely. Every run of every loaded
    // topic passes here.
    constexpr char16_t kLow = 0x0E, kHigh = 0x2029;
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    const auto special = [](char16_t c) { return c == u'\n' || c == u'\r' || c == kHigh || c == kObjectChar.unicode(); };
    constexpr qsizetype kBlock = 32;
    for (; end - p >= kBlock; p += kBlock) {
        char16_t largest = 0;
        for (qsizetype i = 0; i < kBlock; ++i) {
            const char16_t distance = char16_t(p[i] - kLow);
            largest = distance > largest ? distance : largest;
        }
        if (largest >= char16_t(kHigh - kLow) && std::any_of(p, p + kBlock, special))
            return true;
    }
    return std::any_of(p, end, special);
}

QTextTable* InsertItem(const RichStyle& style, QTextCursor& cursor, const RichItem& item, bool openParagraph, int rows, int columns)
{
    if (item.kind == RichItemKind::Table) {
        QTextTable* table = cursor.insertTable(std::max(1, rows), std::max(1, columns));
        SetTableFlags(table, item);
        return table;
    }
    if (openParagraph && item.newParagraph && !Listed(style, item) && !cursor.block().blockFormat().hasProperty(kListNoProperty)) {
        // Outside lists the new paragraph gets its format as it opens: opening it with the
        // format before it and setting its own then costs a second change of the document.
        cursor.insertBlock(ParagraphFormat(style, item));
    } else {
        if (openParagraph)
            cursor.insertBlock();
        if (item.newParagraph)
            SetParagraph(style, cursor, item);
    }
    const QTextCharFormat f = FormatOf(style, item);
    if (item.kind == RichItemKind::Text) {
        const QString text = RunText(item.text);
        if (text.isEmpty())
            SetBlockCharFormatKeepingCell(cursor, f);
        else
            cursor.insertText(text, f);
    } else {
        InsertObject(cursor, item, f);
    }
    return nullptr;
}

namespace {

bool IsLinkFormat(const RichStyle& style, const QTextCharFormat& f)
{
    return f.hasProperty(kItemLinkProperty) || f.isAnchor() || style.Text(TextStyleNoOf(style, f)).jump;
}

// The format typing goes on in after a link ending at the cursor: the text's before the
// link, else after the cursor, else the plain text style.
QTextCharFormat FormatAroundLink(const RichStyle& style, const QTextCursor& cursor)
{
    const QTextBlock block = cursor.block();
    const int at = cursor.position();
    QTextCharFormat before, after;
    bool haveBefore = false, haveAfter = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        const QTextCharFormat f = frag.charFormat();
        if (IsObject(f) || IsLinkFormat(style, f))
            continue;
        if (frag.position() + frag.length() <= at) {
            before = f;
            haveBefore = true;
        } else if (frag.position() >= at && !haveAfter) {
            after = f;
            haveAfter = true;
        }
    }
    if (haveBefore)
        return before;
    if (haveAfter)
        return after;
    return CharFormatOf(style, 0);
}

} // namespace

QTextCharFormat TypingFormat(const QTextCursor& cursor, const RichStyle* style)
{
    QTextCharFormat f = cursor.charFormat();
    if (!IsObject(f)) {
        // Inside a run the typed text joins it: a link or a tagged run extends, and its
        // checkpoint stays the one before its first character. At its end the text starts
        // an item of its own, without the run's identity.
        QTextCursor next(cursor);
        next.clearSelection();
        const bool inside = !next.atBlockEnd() && next.movePosition(QTextCursor::NextCharacter) && next.charFormat() == f;
        if (!inside) {
            if (style && IsLinkFormat(*style, f))
                f = FormatAroundLink(*style, cursor);
            for (int p : {int(kItemTagProperty), int(kItemNameProperty), int(kItemLinkProperty), int(kCheckpointNameProperty),
                          int(kCheckpointTagProperty), int(kCheckpointRaiseProperty)})
                f.clearProperty(p);
        }
        return f;
    }
    // A picture's vertical alignment places the picture, not text after it.
    if (IntProp(f, kItemStyleNoProperty) == kPictureStyleNo)
        f.clearProperty(QTextFormat::TextVerticalAlignment);
    f.clearProperty(QTextFormat::ObjectType);
    f.clearProperty(QTextFormat::ObjectIndex);
    for (int p = kItemStyleNoProperty; p < kItemPropertyEnd; ++p)
        f.clearProperty(p);
    return f;
}

void InsertTypedText(QTextCursor& cursor, const QString& text, const RichStyle* style)
{
    cursor.insertText(RunText(text), TypingFormat(cursor, style));
}

QSizeF RichCustomItem::Size(const QFont& font) const
{
    const QFontMetricsF m(font);
    return {m.horizontalAdvance(Text()) + 4, m.height()};
}

void RichCustomItem::Draw(QPainter& painter, const QRectF& rect, const QFont& font) const
{
    painter.save();
    painter.setFont(font);
    painter.drawText(rect, Qt::AlignCenter, Text());
    painter.restore();
}

namespace {

// A note as the RTF reader keeps it when asked to: a mark in the text whose item text is
// the note's text, read by the importers that cut documents at their notes.
class RichFootnoteItem : public RichCustomItem {
public:
    QSizeF Size(const QFont& font) const override
    {
        const QFontMetricsF m(font);
        return {m.horizontalAdvance(QStringLiteral("*")) + 2, m.height()};
    }
    void Draw(QPainter& painter, const QRectF& rect, const QFont& font) const override
    {
        painter.save();
        painter.setFont(font);
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("*"));
        painter.restore();
    }
};

} // namespace

RichItemRegistry& RichItemRegistry::Global()
{
    static RichItemRegistry registry = [] {
        RichItemRegistry r;
        r.Register(kFootnoteStyleNo, [] { return std::make_unique<RichFootnoteItem>(); });
        return r;
    }();
    return registry;
}

void RichItemRegistry::Register(int styleNo, RichCustomFactory factory) { m_factories[styleNo] = std::move(factory); }
void RichItemRegistry::RegisterAlias(int alias, int styleNo) { m_aliases[alias] = styleNo; }

std::optional<int> RichItemRegistry::Resolve(int styleNo) const
{
    const auto alias = m_aliases.find(styleNo);
    if (alias != m_aliases.end())
        styleNo = alias->second;
    if (m_factories.count(styleNo) == 0)
        return std::nullopt;
    return styleNo;
}

std::unique_ptr<RichCustomItem> RichItemRegistry::Create(const RichItem& item) const
{
    const std::optional<int> no = Resolve(item.styleNo);
    if (!no)
        return nullptr;
    std::unique_ptr<RichCustomItem> object = m_factories.at(*no)();
    object->item = item;
    object->item.styleNo = *no;
    return object;
}

namespace {

// The graphic of a picture during layout and painting: a failing picture-needed hook must
// not unwind through Qt's layout, so it shows as the placeholder.
RichGraphicPtr LaidOutGraphic(QTextDocument* doc, const RichItem& item)
{
    try {
        return doc ? GraphicOf(*doc, item) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

void FillFrame(QPainter& painter, const QRectF& outer, qreal width, const QColor& color)
{
    painter.fillRect(QRectF(outer.left(), outer.top(), outer.width(), width), color);
    painter.fillRect(QRectF(outer.left(), outer.bottom() - width, outer.width(), width), color);
    painter.fillRect(QRectF(outer.left(), outer.top() + width, width, outer.height() - 2 * width), color);
    painter.fillRect(QRectF(outer.right() - width, outer.top() + width, width, outer.height() - 2 * width), color);
}

void DrawPicture(QPainter& painter, const QRectF& rect, const RichPicture& p, const RichGraphic* graphic)
{
    // From the outside in: spacing (free), border, padding (shaded), the picture.
    const QRectF box = rect.adjusted(p.hSpacing, p.vSpacing, -p.hSpacing, -p.vSpacing);
    const qreal bw = p.borderWidth;
    const QRectF inside = box.adjusted(bw, bw, -bw, -bw);
    const QRectF content = inside.adjusted(p.padding, p.padding, -p.padding, -p.padding);
    if (p.backColor)
        painter.fillRect(inside, QColor(QRgb(*p.backColor)));
    if (bw > 0)
        FillFrame(painter, box, bw, p.borderColor ? QColor(QRgb(*p.borderColor)) : QColor(Qt::black));
    if (!graphic || graphic->Size().isEmpty())
        FillFrame(painter, content, 1, Qt::gray);
    if (graphic)
        graphic->Draw(painter, content);
}

class RichObjectHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit RichObjectHandler(QObject* parent) : QObject(parent) {}

    // Qt's layout and painting call these; nothing may unwind through them, so a graphic or
    // custom item that fails is laid out as the placeholder box and drawn as nothing.
    QSizeF intrinsicSize(QTextDocument* doc, int position, const QTextFormat& format) override
    {
        try {
            if (IntProp(format, kItemStyleNoProperty) == kLineStyleNo)
                return LineSize(doc, position, format);
            return Size(doc, format);
        } catch (...) {
            return {kPlaceholderSize, kPlaceholderSize};
        }
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int position, const QTextFormat& format) override
    {
        try {
            painter->save();
            Draw(*painter, rect, doc, format, position);
        } catch (...) {
        }
        painter->restore();
    }

private:
    // A line spans what its paragraph has of the text width; inside a table cell, whose
    // width comes from its content, it is a short rule that doesn't widen the cell.
    static QSizeF LineSize(QTextDocument* doc, int position, const QTextFormat& format)
    {
        constexpr qreal kCellRule = 24, kGap = 4;
        const qreal height = props::Int(format, kLineWidthProperty, 1) + 2 * kGap;
        const QTextBlock block = doc->findBlock(position);
        QTextFrame* frame = doc->frameAt(position);
        if (qobject_cast<QTextTable*>(frame))
            return {kCellRule, height};
        qreal width = doc->textWidth() > 0 ? doc->textWidth() : doc->pageSize().width();
        if (width <= 0)
            return {kCellRule, height};
        const QTextBlockFormat b = block.blockFormat();
        width -= 2 * doc->documentMargin() + b.leftMargin() + b.rightMargin() + std::max<qreal>(0, b.textIndent()) + 1;
        return {std::max<qreal>(1, width), height};
    }

    static QSizeF Size(QTextDocument* doc, const QTextFormat& format)
    {
        const RichItem item = ObjectItem(format);
        if (item.kind == RichItemKind::Picture) {
            const RichPicture& p = item.picture;
            const RichGraphicPtr graphic = LaidOutGraphic(doc, item);
            const int in = 2 * (p.padding + p.borderWidth);
            return PictureContentSize(p, graphic.get()) + QSizeF(in + 2 * p.hSpacing, in + 2 * p.vSpacing);
        }
        const QFont font = format.toCharFormat().font();
        const RichCustomItem fallback;
        const auto object = RichItemRegistry::Global().Create(item);
        const RichCustomItem& custom = object ? *object : fallback;
        QSizeF size = custom.Size(font);
        // Qt puts an object's bottom on the base line; a label's text has its descent below
        // it, as the text around it has, so only its ascent counts above the line.
        if (custom.IsLabel() && size.height() > 0)
            size.setHeight(std::max<qreal>(0, size.height() - QFontMetricsF(font).descent()));
        return size;
    }

    static RichItemState StateAt(const QTextDocument* doc, int position)
    {
        if (!doc)
            return RichItemState::Normal;
        const QPoint selection = doc->property(kSelectionProperty).toPoint();
        if (selection.x() <= position && position < selection.y())
            return RichItemState::Selected;
        const QVariant hot = doc->property(kHotItemProperty);
        return hot.isValid() && hot.toInt() == position ? RichItemState::Hot : RichItemState::Normal;
    }

    static void Draw(QPainter& painter, const QRectF& rect, QTextDocument* doc, const QTextFormat& format, int position)
    {
        const RichItem item = ObjectItem(format);
        if (item.kind == RichItemKind::Picture) {
            DrawPicture(painter, rect, item.picture, LaidOutGraphic(doc, item).get());
            return;
        }
        if (item.kind == RichItemKind::Line) {
            if (item.line.color) {
                const qreal w = item.line.width;
                painter.fillRect(QRectF(rect.left(), rect.center().y() - w / 2, rect.width(), w), QColor(QRgb(*item.line.color)));
            }
            return;
        }
        QFont font = format.toCharFormat().font();
        const bool paged = doc && doc->property(kReportViewProperty).toBool();
        if (paged && font.pointSizeF() > 0) {
            // A report page's painter is scaled from the 96-dpi layout to its device, and a
            // painter resolves point sizes at its device's resolution: in layout pixels the
            // item's text comes out as large as the text around it.
            const QPaintDevice* layout = doc->documentLayout()->paintDevice();
            font.setPixelSize(qRound(font.pointSizeF() * (layout ? layout->logicalDpiY() : 96) / 72.0));
        }
        const auto object = RichItemRegistry::Global().Create(item);
        RichCustomItem fallback;
        RichCustomItem& drawn = object ? *object : fallback;
        drawn.state = StateAt(doc, position);
        QRectF box = rect;
        if (drawn.IsLabel() && rect.height() > 0)
            box.setHeight(rect.height() + QFontMetricsF(font).descent());
        if (paged)
            drawn.Print(painter, box, font);
        else
            drawn.Draw(painter, box, font);
    }
};

} // namespace

QString LinkTargetOf(const RichStyle& style, const RichItem& item)
{
    if (!item.linkTarget.isEmpty())
        return item.linkTarget;
    if (item.kind == RichItemKind::Text && style.Text(item.styleNo).jump)
        return item.tag;
    return {};
}

void InstallObjectHandler(QTextDocument& doc)
{
    doc.documentLayout()->registerHandler(kRichObjectType, new RichObjectHandler(&doc));
}

} // namespace mlr::richtext

#include "RichDocument.moc"
