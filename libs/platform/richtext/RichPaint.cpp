#include "libs/platform/richtext/RichPaint.h"

#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <cmath>
#include <limits>

namespace mlr::richtext {

namespace {

bool HasBorder(const ParaStyle& s) { return s.border.style != BorderStyle::None; }

bool HasLeader(const ParaStyle& s)
{
    for (const TabStop& t : s.tabs)
        if (!t.leader.isEmpty())
            return true;
    return false;
}

bool Reaches(const QRectF& area, const QRectF& clip) { return clip.isEmpty() || area.intersects(clip); }

QColor ColorOf(const RichColor& c) { return c ? QColor(QRgb(*c)) : QColor(Qt::black); }

// One side of a border line: a band filled whole (Single, Double) or in pieces along its
// length (Dotted, Dashed), the pattern starting at the band's start.
void FillBand(QPainter& p, const QRectF& band, bool horizontal, qreal on, qreal off, const QColor& color)
{
    if (band.isEmpty())
        return;
    if (off <= 0) {
        p.fillRect(band, color);
        return;
    }
    const qreal length = horizontal ? band.width() : band.height();
    for (qreal at = 0; at < length; at += on + off) {
        const qreal piece = std::min(on, length - at);
        p.fillRect(horizontal ? QRectF(band.left() + at, band.top(), piece, band.height())
                              : QRectF(band.left(), band.top() + at, band.width(), piece),
                   color);
    }
}

void DrawBorder(QPainter& p, const QRectF& box, const ParaBorder& b)
{
    const qreal w = std::max(1, b.width);
    qreal on = 0, off = 0;
    std::vector<qreal> rings{0};
    switch (b.style) {
    case BorderStyle::Double:
        rings.push_back(2 * w);
        break;
    case BorderStyle::Dotted:
        on = w, off = w;
        break;
    case BorderStyle::Dashed:
        on = 3 * w, off = 2 * w;
        break;
    case BorderStyle::Single:
    case BorderStyle::None:
        break;
    }
    const QColor color = ColorOf(b.color);
    for (const qreal d : rings) {
        const QRectF r = box.adjusted(-d, -d, d, d);
        // The horizontal sides own the corners, so that a solid corner is filled once and
        // a side not chosen leaves no stub of its neighbours behind.
        const qreal x0 = b.left ? r.left() - w : box.left();
        const qreal x1 = b.right ? r.right() + w : box.right();
        const qreal y0 = b.top ? r.top() : box.top();
        const qreal y1 = b.bottom ? r.bottom() : box.bottom();
        if (b.top)
            FillBand(p, QRectF(x0, r.top() - w, x1 - x0, w), true, on, off, color);
        if (b.bottom)
            FillBand(p, QRectF(x0, r.bottom(), x1 - x0, w), true, on, off, color);
        if (b.left)
            FillBand(p, QRectF(r.left() - w, y0, w, y1 - y0), false, on, off, color);
        if (b.right)
            FillBand(p, QRectF(r.right(), y0, w, y1 - y0), false, on, off, color);
    }
}

// How far a border reaches out of its box.
qreal BorderReach(const ParaBorder& b) { return (b.style == BorderStyle::Double ? 3 : 1) * std::max(1, b.width); }

// The character format in effect at a position of a block.
QTextCharFormat FormatAt(const QTextBlock& block, int position)
{
    // Fragments know their document positions; position is within the block.
    const int at = block.position() + position;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (at >= f.position() && at < f.position() + f.length())
            return f.charFormat();
    }
    return block.charFormat();
}

// The stop a tab that starts x pixels after the start of its line reaches, as Qt's layout
// chooses it: the first one beyond x. Qt measures stops from the line's start, first-line
// indent included, not from the block's edge.
const TabStop* StopAfter(const ParaStyle& s, qreal x)
{
    for (const TabStop& t : s.tabs)
        if (t.position > x)
            return &t;
    return nullptr;
}

// Where a block lies in the flow of the root frame: its own top, or for a block of a table
// the top of its row in the outermost table (a cell may start lower in its row). These
// grow with the block number, so a binary search finds the blocks near a height. A hidden
// block takes the place of the next visible one.
qreal FlowTop(const QTextDocument& doc, QTextBlock block)
{
    while (block.isValid() && !block.isVisible())
        block = block.next();
    if (!block.isValid())
        return std::numeric_limits<qreal>::infinity();
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    QTextFrame* root = doc.rootFrame();
    QTextFrame* frame = doc.frameAt(block.position());
    while (frame && frame != root && frame->parentFrame() != root)
        frame = frame->parentFrame();
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table)
        return frame && frame != root ? layout->frameBoundingRect(frame).top() : layout->blockBoundingRect(block).top();
    const int row = table->cellAt(block.position()).row();
    qreal top = std::numeric_limits<qreal>::infinity();
    for (int c = 0; c < table->columns(); ++c)
        top = std::min(top, layout->blockBoundingRect(table->cellAt(row, c).firstCursorPosition().block()).top());
    return top;
}

// The number of the first block whose flow top is below y, or at y too when `orAt` (the
// block count for none).
int FirstBlockPast(const QTextDocument& doc, qreal y, bool orAt)
{
    int lo = 0, hi = doc.blockCount();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const qreal top = FlowTop(doc, doc.findBlockByNumber(mid));
        if (orAt ? top < y : top <= y)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace

RichPaint::RichPaint(const QTextDocument& document, const RichStyle& style) : m_doc(document), m_style(style) {}

const ParaStyle& RichPaint::ParaOf(const QTextBlock& block) const
{
    return m_style.Para(ParaStyleNoOf(m_style, block.blockFormat()));
}

QPointF RichPaint::Origin(const QTextBlock& block) const
{
    // Qt gives a block's bounding rect the top-left of the layout's origin in the document
    // (frames and table cells included), not that of its lines: they are offset from it by
    // the margins and indents.
    return m_doc.documentLayout()->blockBoundingRect(block).topLeft();
}

QRectF RichPaint::TextRect(const QTextBlock& block) const
{
    if (!block.isValid() || !block.isVisible())
        return {};
    // First, as it has the block laid out.
    const QPointF origin = Origin(block);
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return {};
    QRectF r;
    for (int i = 0; i < layout->lineCount(); ++i)
        r |= layout->lineAt(i).rect();
    return r.translated(origin);
}

QRectF RichPaint::BorderBox(const QTextBlock& block) const
{
    const QRectF text = TextRect(block);
    const ParaStyle& s = ParaOf(block);
    if (text.isEmpty() || !HasBorder(s))
        return text;
    const ParaBorder& b = s.border;
    return text.adjusted(-b.offsetLeft, -b.offsetTop, b.offsetRight, b.offsetBottom);
}

std::vector<LeaderSpan> RichPaint::Leaders(const QTextBlock& block) const
{
    std::vector<LeaderSpan> spans;
    const ParaStyle& s = ParaOf(block);
    if (!HasLeader(s) || !block.isVisible())
        return spans;
    const QPointF origin = Origin(block);
    const QTextLayout* layout = block.layout();
    const QString text = block.text();
    for (int i = text.indexOf(QLatin1Char('\t')); i >= 0; i = text.indexOf(QLatin1Char('\t'), i + 1)) {
        const QTextLine line = layout->lineForTextPosition(i);
        if (!line.isValid())
            continue;
        const qreal left = line.cursorToX(i);
        const qreal right = line.cursorToX(i + 1);
        const TabStop* stop = StopAfter(s, left - line.x());
        if (!stop || stop->leader.isEmpty() || right <= left)
            continue;
        spans.push_back({block.position() + i, origin.x() + left, origin.x() + right,
                         origin.y() + line.y() + line.ascent(), stop->leader});
    }
    return spans;
}

std::pair<QTextBlock, QTextBlock> RichPaint::BlocksNear(const QRectF& clip) const
{
    if (clip.isEmpty())
        return {m_doc.begin(), QTextBlock()};
    // A page of a long document draws only what is near it: a border reaches this far
    // out of its block's text.
    qreal reach = 0;
    for (const ParaStyle& s : m_style.ParaStyles())
        if (HasBorder(s))
            reach = std::max(reach, std::max({s.border.offsetTop, s.border.offsetBottom, 0}) + BorderReach(s.border));
    // From the start of what reaches down into the clip (all blocks of a table row share
    // its top, and a row may be taller than a page).
    int first = FirstBlockPast(m_doc, clip.top() - reach, false) - 1;
    first = first < 0 ? 0 : FirstBlockPast(m_doc, FlowTop(m_doc, m_doc.findBlockByNumber(first)), true);
    const int end = FirstBlockPast(m_doc, clip.bottom() + reach, false);
    return {m_doc.findBlockByNumber(first), end < m_doc.blockCount() ? m_doc.findBlockByNumber(end) : QTextBlock()};
}

void RichPaint::PaintBorders(QPainter& painter, const QRectF& clip) const
{
    const auto [from, to] = BlocksNear(clip);
    for (QTextBlock b = from; b.isValid() && b != to; b = b.next()) {
        const ParaStyle& s = ParaOf(b);
        if (!HasBorder(s))
            continue;
        const QRectF box = BorderBox(b);
        const qreal reach = BorderReach(s.border);
        if (box.isEmpty() || !Reaches(box.adjusted(-reach, -reach, reach, reach), clip))
            continue;
        if (s.backColor)
            painter.fillRect(box, ColorOf(s.backColor));
        DrawBorder(painter, box, s.border);
    }
}

void RichPaint::PaintLeaders(QPainter& painter, const QRectF& clip) const
{
    QPaintDevice* device = m_doc.documentLayout()->paintDevice();
    const auto [from, to] = BlocksNear(clip);
    for (QTextBlock b = from; b.isValid() && b != to; b = b.next()) {
        PaintListMarker(painter, clip, b);
        if (!HasLeader(ParaOf(b)))
            continue;
        const QRectF text = TextRect(b);
        if (text.isEmpty() || !Reaches(text, clip))
            continue;
        const qreal blockLeft = text.left();
        for (const LeaderSpan& span : Leaders(b)) {
            const QTextCharFormat format = FormatAt(b, span.tabPosition - b.position());
            // As Qt lays the text out: the run's font over the document's, for the layout's
            // device, so that the leader matches the text whatever the painter's device.
            const QFont font = device ? QFont(format.font().resolve(m_doc.defaultFont()), device)
                                      : format.font().resolve(m_doc.defaultFont());
            const QColor color = format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color()
                                                                                   : QColor(Qt::black);
            const QFontMetricsF metrics(font, device);
            if (span.leader == QLatin1String("_")) {
                const qreal thickness = std::max<qreal>(1, metrics.lineWidth());
                painter.fillRect(QRectF(span.left, span.baseline + metrics.underlinePos() - thickness / 2,
                                        span.right - span.left, thickness),
                                 color);
                continue;
            }
            const qreal step = metrics.horizontalAdvance(span.leader);
            if (step <= 0)
                continue;
            const qreal first = blockLeft + std::ceil((span.left - blockLeft) / step) * step;
            const int count = static_cast<int>(std::floor((span.right - first) / step));
            if (count <= 0)
                continue;
            QTextLayout leader(span.leader.repeated(count), font, device);
            leader.beginLayout();
            QTextLine line = leader.createLine();
            line.setLeadingIncluded(false);
            leader.endLayout();
            painter.save();
            painter.setPen(color);
            leader.draw(&painter, QPointF(first, span.baseline - line.ascent()));
            painter.restore();
        }
    }
}

void RichPaint::PaintListMarker(QPainter& painter, const QRectF& clip, const QTextBlock& block) const
{
    if (!block.blockFormat().hasProperty(kListNoProperty))
        return;
    const QString text = ListMarkerText(m_style, block);
    const QTextLayout* layout = text.isEmpty() || !block.isVisible() ? nullptr : block.layout();
    if (!layout || layout->lineCount() == 0)
        return;
    // In the block's font, at the level's marker indent; a marker too wide for the room
    // before the text ends a space before it, as Qt placed its own.
    QPaintDevice* device = m_doc.documentLayout()->paintDevice();
    const QTextCharFormat format = block.charFormat();
    const QFont font = device ? QFont(format.font().resolve(m_doc.defaultFont()), device) : format.font().resolve(m_doc.defaultFont());
    const QFontMetrics metrics(font);
    const QTextLine first = layout->lineAt(0);
    const bool leftToRight = block.textDirection() == Qt::LeftToRight;
    const QPointF origin = Origin(block);
    QPoint at = origin.toPoint() + first.naturalTextRect().topLeft().toPoint();
    if (!leftToRight)
        at.rx() += qRound(first.naturalTextWidth());
    const int width = metrics.horizontalAdvance(text);
    const int space = metrics.horizontalAdvance(QLatin1Char(' '));
    qreal left = leftToRight ? at.x() - space - width : at.x() + space;
    if (const ListLevel* level = ListLevelOf(m_style, ListMarkOf(block)); level && leftToRight)
        left = std::min<qreal>(left, std::max<qreal>(origin.x() + level->markerIndent, origin.x()));
    const QRectF box(left, at.y(), width, metrics.height());
    if (!Reaches(box, clip))
        return;
    QTextLayout marker(text, font, device);
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(block.textDirection());
    marker.setTextOption(option);
    marker.beginLayout();
    QTextLine line = marker.createLine();
    if (line.isValid())
        line.setLeadingIncluded(true);
    marker.endLayout();
    painter.save();
    painter.setPen(format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor(Qt::black));
    marker.draw(&painter, QPointF(box.left(), at.y()));
    painter.restore();
}

void RichPaint::Paint(QPainter& painter, const QAbstractTextDocumentLayout::PaintContext& context) const
{
    PaintBorders(painter, context.clip);
    m_doc.documentLayout()->draw(&painter, context);
    PaintLeaders(painter, context.clip);
}

} // namespace mlr::richtext
