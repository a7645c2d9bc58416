/*
 * Lays a QTextDocument out as one tall strip at 96 dpi, cuts the strip into vertical spans, and
 * draws or reports one span at a time. Init sets the width; each FormatNextPage call then appends
 * a span to m_pages, and the first one runs Paginate, which turns line, table and float geometry
 * into sorted break candidates, the bits that block them, and forced breaks. DrawPage and
 * RaiseDrawEvents work from those spans, with the links and checkpoints that CollectMarks gathers
 * when they are first needed. Clear drops the spans and both valid flags, so a change made
 * directly to the document has to be followed by it before pages are formatted again.
 */
#include "libs/platform/richtext/RichPager.h"

#include "libs/common/MlrInterrupt.h"

#include "libs/platform/richtext/RichPaint.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace mlr::richtext {

namespace {

// In 96-dpi pixels. Positions are sums of doubles, so tops meant to be equal may differ slightly:
// candidates at 100.000 and 100.005 count as one.
constexpr double kEps = 0.01;
// These are bits because a candidate can lie inside a line and inside a hold at once.
// FormatNextPage gives up the soft bit when nothing else fits, but still respects the hard one
// when it picks a candidate.
constexpr unsigned char kHardBlock = 1; // inside a line
constexpr unsigned char kSoftBlock = 2; // inside a hold (keep, unsplit row, float)
// 96 dpi in dots per metre, as QImage rounds it back to 96 logical dpi.
constexpr int kLayoutDotsPerMeter = 3780;
// A block the pager moved below floats: its own top margin, put back before the next
// pagination. Only in the report view's document, whose writers take spacing from the
// paragraph styles.
constexpr int kClearBaseMarginProperty = QTextFormat::UserProperty + 0x181;

// A vertical stretch no page should end inside. Only candidates strictly between top and bottom
// get the bit, so a break right before or right after the stretch stays possible.
struct Hold {
    double top, bottom;
    unsigned char bit;
};

// Whether the item at [start, end) may be a checkpoint or a link (its own target, or a
// tag in a hyperlink text style), from its format alone.
bool MayMark(const RichStyle& style, const QTextDocument& doc, int start, int end)
{
    const QTextBlock block = doc.findBlock(start);
    // An empty item has no fragment to read, so the block's own character format stands in;
    // otherwise the fragment holding start decides.
    QTextCharFormat f = block.charFormat();
    if (start < end)
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (start >= fragment.position() && start < fragment.position() + fragment.length()) {
                f = fragment.charFormat();
                break;
            }
        }
    // True is only a maybe, since CollectMarks reads the item and checks again. False skips the
    // item for good, so a new way of marking an item has to be added here too.
    return f.hasProperty(kCheckpointNameProperty) || f.hasProperty(kItemLinkProperty) ||
           (f.hasProperty(kItemTagProperty) && style.Text(TextStyleNoOf(style, f)).jump);
}

// A line's y is relative to its block, so the block's top is added to get a document position, the
// scale that candidates, holds and spans share.
double LineTop(QAbstractTextDocumentLayout* layout, const QTextBlock& block, int line)
{
    return layout->blockBoundingRect(block).top() + block.layout()->lineAt(line).y();
}

// Every frame below the root (tables, floats), at every depth.
std::vector<QTextFrame*> AllFrames(QTextDocument& doc)
{
    // The root only seeds the stack and isn't returned. Frames are taken from the back, so the
    // result isn't in document order; callers sort or compare positions instead.
    std::vector<QTextFrame*> all, open{doc.rootFrame()};
    while (!open.empty()) {
        QTextFrame* frame = open.back();
        open.pop_back();
        for (QTextFrame* child : frame->childFrames()) {
            open.push_back(child);
            all.push_back(child);
        }
    }
    return all;
}

// Qt draws a table's border and each cell's own side by side, a double line on every
// edge; word processors draw one line per cell edge. A report's tables whose cells touch
// (no cell spacing) collapse them, so the pages show what the DOCX and RTF show.
void CollapseTableBorders(QTextFrame* frame)
{
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            QTextTableFormat format = table->format();
            // Setting a format makes Qt lay the table out again, so a table that is already
            // collapsed is left alone and a repeated Init costs nothing here.
            if (!format.borderCollapse() && format.cellSpacing() == 0) {
                format.setBorderCollapse(true);
                table->setFormat(format);
            }
        }
        // Frames that aren't tables are entered too, so a table inside a floating frame is
        // reached.
        CollapseTableBorders(child);
    }
}

} // namespace

// The one-pixel image is never painted on; the document's layout takes its dpi from it instead of
// from the screen.
ReportHelper::ReportHelper() : m_layoutDevice(1, 1, QImage::Format_RGB32)
{
    m_layoutDevice.setDotsPerMeterX(kLayoutDotsPerMeter);
    m_layoutDevice.setDotsPerMeterY(kLayoutDotsPerMeter);
    // The pager itself edits margins and table formats; with undo off, those edits aren't
    // recorded.
    m_doc.setUndoRedoEnabled(false);
    // Without a margin the layout starts at y 0, where the first page's span begins.
    m_doc.setDocumentMargin(0);
    m_doc.setProperty(kReportViewProperty, true);
    m_doc.documentLayout()->setPaintDevice(&m_layoutDevice);
    InstallObjectHandler(m_doc);
}

ReportHelper::~ReportHelper() = default;

// The namespace is spelled out because the member hides the free function of the same name;
// InsertStream does the same.
void ReportHelper::SetParams(const RichDocParams& params) { mlr::richtext::SetParams(m_doc, params); }

void ReportHelper::InsertStream(const QByteArray& bytes)
{
    QTextCursor cursor(&m_doc);
    cursor.movePosition(QTextCursor::Start);
    mlr::richtext::InsertStream(bytes, cursor, m_style);
    Clear();
}

// Call it after the content is inserted: a table added later keeps its separate borders until the
// next Init. Pages are only dropped here; FormatNextPage builds them again.
void ReportHelper::Init(QPaintDevice* device, int textWidth)
{
    CollapseTableBorders(m_doc.rootFrame());
    m_device = device;
    m_textWidth = textWidth;
    m_doc.setTextWidth(textWidth);
    Clear();
}

// Candidates, forced breaks and marks keep their old values, but the two flags make Paginate and
// CollectMarks rebuild them before use. Header and footer parts aren't touched.
void ReportHelper::Clear()
{
    m_pages.clear();
    m_analysed = false;
    m_marksValid = false;
}

void ReportHelper::RefreshCustomItems()
{
    // Qt asks an object for its size only when its block is laid out again. One range over
    // all of them: each call lays the document out again, so one per item is quadratic.
    int from = -1, to = -1;
    for (QTextBlock b = m_doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            if (f.objectType() != kRichObjectType)
                continue;
            const int styleNo = f.intProperty(kItemStyleNoProperty);
            // An object without the style property reads as 0 and is skipped, as pictures are.
            // With items at 10 and 500 the dirty range runs from 10 to 501 and takes in the text
            // between them.
            if (styleNo < 0 && styleNo != kPictureStyleNo) {
                if (from < 0)
                    from = fragment.position();
                to = fragment.position() + fragment.length();
            }
        }
    if (from >= 0)
        m_doc.markContentsDirty(from, to - from);
}

void ReportHelper::ClearFloats()
{
    std::vector<QTextBlock> clearing;
    for (QTextBlock b = m_doc.begin(); b.isValid(); b = b.next()) {
        // The margin added by the last pagination comes off first, whether or not the block still
        // clears floats. Otherwise the enlarged margin would be saved as the paragraph's own and
        // grow with every pagination.
        QTextBlockFormat f = b.blockFormat();
        if (f.hasProperty(kClearBaseMarginProperty)) {
            f.setTopMargin(f.doubleProperty(kClearBaseMarginProperty));
            f.clearProperty(kClearBaseMarginProperty);
            QTextCursor(b).setBlockFormat(f);
        }
        if (f.boolProperty(kClearFloatsProperty))
            clearing.push_back(b);
    }
    if (clearing.empty())
        return;
    // Positions can be stored once, because the loop below changes only margins and never text.
    struct Float {
        QTextFrame* frame;
        QTextFrame* parent;
        int position;
    };
    std::vector<Float> floats;
    for (QTextFrame* child : AllFrames(m_doc))
        if (child->frameFormat().position() != QTextFrameFormat::InFlow)
            floats.push_back({child, child->parentFrame(), child->firstPosition()});
    if (floats.empty())
        return;
    // In document order: a shift moves what follows, so each block is measured after the
    // shifts before it.
    QAbstractTextDocumentLayout* layout = m_doc.documentLayout();
    // A block without lines has no first line to measure, so its top plus its top margin stands
    // in.
    auto lineTopOf = [&](const QTextBlock& b) {
        const QTextLayout* tl = b.layout();
        return tl && tl->lineCount() > 0 ? LineTop(layout, b, 0)
                                         : layout->blockBoundingRect(b).top() + b.blockFormat().topMargin();
    };
    for (const QTextBlock& b : clearing) {
        QTextFrame* frame = QTextCursor(b).currentFrame();
        const double lineTop = lineTopOf(b);
        double bottom = lineTop;
        for (const Float& fl : floats) {
            // Only floats of the same frame that start before the block count, so a float inside a
            // table doesn't push down text outside it.
            if (fl.parent != frame || fl.position >= b.position())
                continue;
            const QRectF box = layout->frameBoundingRect(fl.frame);
            // A float that starts below the line isn't beside it. With the line at 100, a float
            // from 40 to 180 counts and gives bottom 180, while one from 150 to 300 is passed
            // over.
            if (box.top() <= lineTop + kEps)
                bottom = std::max(bottom, box.bottom());
        }
        if (bottom <= lineTop + kEps)
            continue;
        QTextBlockFormat f = b.blockFormat();
        // Saved before the loop, since f's top margin grows from here on.
        f.setProperty(kClearBaseMarginProperty, f.topMargin());
        // Qt's layout doesn't move a block by just the margin it gains (it measured the
        // block beside the float at first), so the margin grows until the line is below.
        // A line that starts where a float ends still counts as beside it.
        for (int tries = 0; tries < 4; ++tries) {
            // With bottom 180 and the line at 100, the first round adds 81. If the new layout puts
            // the line at 150 only, the next round adds the missing 31. After four rounds the
            // block stays where it is.
            const double missing = bottom + 1 - lineTopOf(b);
            if (missing <= kEps)
                break;
            f.setTopMargin(f.topMargin() + missing);
            QTextCursor(b).setBlockFormat(f);
        }
    }
}

void ReportHelper::Paginate()
{
    // Item sizes come first, then float clearing, then measuring: the first two change heights,
    // and every position read below must come from the final layout.
    RefreshCustomItems();
    ClearFloats();
    QAbstractTextDocumentLayout* layout = m_doc.documentLayout();
    m_end = layout->documentSize().height(); // lays the whole document out
    std::vector<double> candidates{0, m_end};
    std::vector<Hold> holds;
    m_forced.clear();

    double keepTop = -1; // the last line of a keep-with-next paragraph
    for (QTextBlock b = m_doc.begin(); b.isValid(); b = b.next()) {
        const QTextLayout* tl = b.layout();
        // keepTop survives a skipped block, so a keep-with-next paragraph is held to the next
        // block that has visible lines.
        if (!b.isVisible() || !tl || tl->lineCount() == 0)
            continue;
        const int lines = tl->lineCount();
        const double first = LineTop(layout, b, 0);
        const double last = LineTop(layout, b, lines - 1);
        const double lastBottom = last + tl->lineAt(lines - 1).height();
        if (keepTop >= 0) {
            // With a last line at 480 to 500 and the next paragraph's first line at 510 to 530,
            // the hold blocks 500 and 510, so the break falls back to 480 or earlier.
            holds.push_back({keepTop, first + tl->lineAt(0).height(), kSoftBlock});
            keepTop = -1;
        }
        for (int i = 0; i < lines; ++i) {
            const double top = LineTop(layout, b, i);
            const double bottom = top + tl->lineAt(i).height();
            holds.push_back({top, bottom, kHardBlock});
            candidates.push_back(top);
            candidates.push_back(bottom);
        }
        const QTextBlockFormat f = b.blockFormat();
        // A break asked for by a paragraph in a cell is ignored; tables break by their own format
        // and their rows' properties.
        const bool inTable = QTextCursor(b).currentTable() != nullptr;
        if (!inTable && (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore))
            m_forced.push_back(first);
        const ParaStyle& para = m_style.Para(ParaStyleNoOf(m_style, f));
        if (para.keepLinesTogether || f.nonBreakableLines())
            holds.push_back({first, lastBottom, kSoftBlock});
        if (para.keepWithNext)
            keepTop = last;
    }

    // Tables and floats, at every depth.
    for (QTextFrame* child : AllFrames(m_doc)) {
        const QRectF box = layout->frameBoundingRect(child);
        auto* table = qobject_cast<QTextTable*>(child);
        // Other frames add no candidates of their own; the lines inside them already did. Only
        // floating ones are held together.
        if (!table) {
            if (child->frameFormat().position() != QTextFrameFormat::InFlow)
                holds.push_back({box.top(), box.bottom(), kSoftBlock});
            continue;
        }
        candidates.push_back(box.top());
        candidates.push_back(box.bottom());
        if (table->format().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            m_forced.push_back(box.top());
        const RichTableProps props = TablePropsOf(table);
        const int rows = table->rows();
        const double padding = table->format().cellPadding();
        // Infinity marks a row in which no cell starts, because cells spanning down from above
        // cover it; such a row gets no candidate and no hold.
        std::vector<double> rowTop(static_cast<size_t>(rows), std::numeric_limits<double>::infinity());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // cellAt gives a merged cell for every grid place it covers, so it is counted only
                // at the place where it starts.
                if (cell.row() != r || cell.column() != c)
                    continue;
                const QTextBlock fb = cell.firstCursorPosition().block();
                // The highest cell content sets the row's top: first blocks at 204 and 210 with a
                // padding of 4 give 200.
                rowTop[static_cast<size_t>(r)] = std::min(rowTop[static_cast<size_t>(r)],
                                                          layout->blockBoundingRect(fb).top() - padding);
            }
        for (int r = 0; r < rows; ++r) {
            const double top = std::max(rowTop[static_cast<size_t>(r)], box.top());
            if (!std::isfinite(top))
                continue;
            // A row reaches down to the next row that has a top of its own, and the last such row
            // to the foot of the table.
            double bottom = box.bottom();
            for (int n = r + 1; n < rows; ++n)
                if (std::isfinite(rowTop[static_cast<size_t>(n)])) {
                    bottom = rowTop[static_cast<size_t>(n)];
                    break;
                }
            candidates.push_back(top);
            // The properties may list fewer rows than the table has; rows past the list get
            // neither a forced break nor a hold.
            if (r < static_cast<int>(props.rows.size())) {
                const RichRowProps& row = props.rows[static_cast<size_t>(r)];
                // A break before the first row moves to the table's top, so what the table draws
                // above that row goes along with it.
                if (row.pageBreakBefore)
                    m_forced.push_back(r == 0 ? box.top() : top);
                if (!row.maySplit)
                    holds.push_back({top, bottom, kSoftBlock});
            }
        }
    }

    std::sort(candidates.begin(), candidates.end());
    m_candidates.clear();
    // Merging has to come before blocking, because m_blocked runs parallel to m_candidates by
    // index.
    for (double c : candidates)
        if (m_candidates.empty() || c - m_candidates.back() > kEps)
            m_candidates.push_back(c);
    m_blocked.assign(m_candidates.size(), 0);
    for (const Hold& h : holds) {
        // The search starts past the hold's top and stops short of its bottom. A line from 100 to
        // 120 blocks a candidate at 110, taken from a cell beside it, but not 100 or 120.
        auto it = std::upper_bound(m_candidates.begin(), m_candidates.end(), h.top + kEps);
        for (; it != m_candidates.end() && *it < h.bottom - kEps; ++it)
            m_blocked[static_cast<size_t>(it - m_candidates.begin())] |= h.bit;
    }
    std::sort(m_forced.begin(), m_forced.end());
    m_analysed = true;
}

bool ReportHelper::FormatNextPage(int pageHeight)
{
    if (!m_analysed)
        Paginate();
    const double top = m_pages.empty() ? 0 : m_pages.back().second;
    // The check needs a page to exist already, so even an empty document gets one page before
    // false is returned.
    if (!m_pages.empty() && top >= m_end - kEps)
        return false;
    // An unlimited page takes all that is left, forced breaks included.
    if (pageHeight <= 0) {
        m_pages.emplace_back(top, m_end);
        return true;
    }
    const double limit = top + pageHeight;
    double end = m_end;
    // Searching past top keeps the break that started this page from ending it at once with no
    // height.
    const auto forced = std::upper_bound(m_forced.begin(), m_forced.end(), top + kEps);
    if (forced != m_forced.end() && *forced <= limit + kEps)
        end = *forced;
    else if (m_end > limit + kEps) {
        const auto first = std::upper_bound(m_candidates.begin(), m_candidates.end(), top + kEps);
        const auto past = std::upper_bound(m_candidates.begin(), m_candidates.end(), limit + kEps);
        // Walks back from the last candidate that fits to the first one below the page's top, so
        // the fullest allowed page wins.
        auto find = [&](unsigned char forbidden) -> std::optional<double> {
            for (auto it = past; it != first;) {
                --it;
                if (!(m_blocked[static_cast<size_t>(it - m_candidates.begin())] & forbidden))
                    return *it;
            }
            return std::nullopt;
        };
        // An unheld break is preferred even when it leaves the page nearly empty; holds are broken
        // only when no free candidate lies on the page.
        if (auto c = find(kHardBlock | kSoftBlock))
            end = *c;
        else if (auto h = find(kHardBlock))
            end = *h;
        else {
            // Nothing fits: the first place past the line (or picture) taller than a page.
            for (auto it = first; it != m_candidates.end(); ++it)
                if (!(m_blocked[static_cast<size_t>(it - m_candidates.begin())] & kHardBlock)) {
                    // A picture line from 0 to 1400 on pages of 1000 gives a span of 0 to 1400,
                    // which DrawPage clips to the height it is given.
                    end = *it;
                    break;
                }
        }
    }
    // The next page starts at this end, so the spans join without gaps or overlap.
    m_pages.emplace_back(top, end);
    return true;
}

std::pair<double, double> ReportHelper::PageSpan(int pageNo) const
{
    if (pageNo < 1 || pageNo > PagesCount())
        return {0, 0};
    return m_pages[static_cast<size_t>(pageNo - 1)];
}

int ReportHelper::PageOfY(double y) const
{
    // A position on a boundary belongs to the later page: with spans 0 to 960 and 960 to 1500, y
    // 960 gives page 2, and y 1600 gives 0.
    auto it = std::upper_bound(m_pages.begin(), m_pages.end(), y + kEps,
                               [](double v, const std::pair<double, double>& p) { return v < p.first; });
    if (it == m_pages.begin())
        return 0;
    --it;
    if (y > it->second + kEps)
        return 0;
    return static_cast<int>(it - m_pages.begin()) + 1;
}

void ReportHelper::CollectMarks()
{
    m_marks.clear();
    QAbstractTextDocumentLayout* layout = m_doc.documentLayout();
    // Asking for the size makes Qt finish the layout, so the positions read below are there.
    layout->documentSize();
    auto pointAt = [&](int pos) {
        const QTextBlock block = m_doc.findBlock(pos);
        const QTextLayout* tl = block.layout();
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        if (!tl || tl->lineCount() == 0)
            return origin;
        const QTextLine line = tl->lineForTextPosition(pos - block.position());
        if (!line.isValid())
            return origin;
        return origin + QPointF(line.cursorToX(pos - block.position()), line.y());
    };
    std::vector<std::pair<int, Mark>> found;
    // A std::function, because the lambda calls itself for each table cell and so needs a name it
    // can capture.
    std::function<void(RichData)> walk = [&](RichData data) {
        RichItems items(m_style, data);
        for (int i = 0; i < items.Count(); ++i) {
            mlr::CheckInterrupt();
            if (QTextTable* table = items.Table(i))
                for (int r = 0; r < table->rows(); ++r)
                    for (int c = 0; c < table->columns(); ++c) {
                        const QTextTableCell cell = table->cellAt(r, c);
                        if (cell.row() == r && cell.column() == c)
                            walk(RichData::Cell(table, r, c));
                    }
            if (items.Table(i))
                continue;
            const auto [start, end] = items.Range(i);
            // Most items are neither; reading an item whole costs a layout of its block.
            if (!MayMark(m_style, m_doc, start, end))
                continue;
            const RichItem item = items.Item(i);
            const QString target = LinkTargetOf(m_style, item);
            if (!item.checkpoint && target.isEmpty())
                continue;
            Mark mark;
            mark.data = data;
            mark.item = i;
            mark.point = pointAt(start);
            // An item can be both. The checkpoint is stored as a copy without rectangles; then the
            // flag is cleared and the same mark goes on as the link, so each is reported once.
            if (item.checkpoint) {
                mark.checkpoint = true;
                mark.cp = *item.checkpoint;
                found.emplace_back(start, mark);
                mark.checkpoint = false;
            }
            if (target.isEmpty())
                continue;
            for (QTextBlock b = m_doc.findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
                const QTextLayout* tl = b.layout();
                if (!tl)
                    continue;
                const QPointF origin = layout->blockBoundingRect(b).topLeft();
                for (int l = 0; l < tl->lineCount(); ++l) {
                    const QTextLine line = tl->lineAt(l);
                    const int ls = b.position() + line.textStart();
                    // Cuts the item to this line: an item from 20 to 50 on a line holding 30 to 42
                    // gives 30 to 42, and an empty cut adds no piece.
                    const int a = std::max(start, ls), z = std::min(end, ls + line.textLength());
                    if (a >= z)
                        continue;
                    // In right-to-left text the end can lie left of the start, hence the minimum
                    // and the absolute width.
                    const double x1 = line.cursorToX(a - b.position()), x2 = line.cursorToX(z - b.position());
                    mark.rects.emplace_back(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1),
                                            line.height());
                }
            }
            if (!mark.rects.empty())
                found.emplace_back(start, mark);
        }
    };
    walk(RichData::Of(m_doc));
    // Stable, so a checkpoint stays before the link of the same item.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& f : found)
        m_marks.push_back(std::move(f.second));
    m_events.clear();
    // Events refer to marks by index, so m_marks must keep its order from here on.
    for (size_t i = 0; i < m_marks.size(); ++i) {
        const Mark& m = m_marks[i];
        if (m.checkpoint)
            m_events.push_back({m.point.y(), static_cast<int>(i), -1});
        for (size_t r = 0; r < m.rects.size(); ++r)
            m_events.push_back({m.rects[r].top(), static_cast<int>(i), static_cast<int>(r)});
    }
    std::stable_sort(m_events.begin(), m_events.end(), [](const Event& a, const Event& b) { return a.y < b.y; });
    // Set last, so a pass left early is run again at the next request.
    m_marksValid = true;
}

std::vector<ReportCheckpoint> ReportHelper::Checkpoints()
{
    if (!m_marksValid)
        CollectMarks();
    std::vector<ReportCheckpoint> result;
    for (const Mark& m : m_marks)
        if (m.checkpoint)
            result.push_back({m.cp.name, m.cp.tag, m.cp.raiseEvent, m.data, m.item, PageOfY(m.point.y())});
    return result;
}

int ReportHelper::GetPageNo(RichData data, int item)
{
    RichItems items(m_style, data);
    if (item < 0 || item >= items.Count())
        return 0;
    // Only the line with the item's first character counts, so an item that runs over a page's
    // foot belongs to the page it starts on.
    const int pos = items.Range(item).first;
    const QTextBlock block = m_doc.findBlock(pos);
    const QTextLayout* tl = block.layout();
    double y = m_doc.documentLayout()->blockBoundingRect(block).top();
    if (tl && tl->lineCount() > 0) {
        const QTextLine line = tl->lineForTextPosition(pos - block.position());
        if (line.isValid())
            y += line.y();
    }
    return PageOfY(y);
}

void ReportHelper::DrawPage(int pageNo, QPainter& painter, int left, int top, int height)
{
    if (pageNo < 1 || pageNo > PagesCount())
        return;
    const auto [pageTop, pageBottom] = m_pages[static_cast<size_t>(pageNo - 1)];
    double shown = height > 0 ? std::min(pageBottom - pageTop, double(height)) : pageBottom - pageTop;
    // Below the last page's text only what reaches out of it is left: a border under the
    // last paragraph (a header's rule) is drawn in the room the page is given.
    if (pageNo == PagesCount() && height > 0)
        shown = height;
    // A table can be wider than the text width; the document's own width keeps it from being cut
    // off.
    const double width = std::max<double>(m_textWidth, m_doc.documentLayout()->documentSize().width());

    painter.save();
    const QPaintDevice* device = painter.device();
    // A 300-dpi device gives 3.125, after which all coordinates below are 96-dpi pixels.
    const double scale = device ? device->logicalDpiX() / 96.0 : 1.0;
    painter.scale(scale, scale);
    painter.translate(left, top);
    // The clip takes in the left margin and as much again on the right: left 50 and width 600 give
    // -50 to 650, so content hanging out of the text area is still drawn. IntersectClip keeps any
    // clip the caller has set.
    const QRectF clip(-left, 0, width + 2 * left, shown);
    painter.setClipRect(clip, Qt::IntersectClip);
    // Done after the clip is set, so the clip stays on the page while the document slides up
    // beneath it.
    painter.translate(0, -pageTop);
    // This clip selects what the layout draws, in document coordinates: 960.5 to 1499.5 for a full
    // page from 960 to 1500.
    QAbstractTextDocumentLayout::PaintContext context;
    // Qt draws every line that touches the clip; a line that only touches the page's edge
    // belongs to the page beside it, and a PDF would carry its text (hidden) twice.
    context.clip = clip.translated(0, pageTop).adjusted(0, 0.5, 0, -0.5);
    RichPaint(m_doc, m_style).Paint(painter, context);
    painter.restore();

    RaiseDrawEvents(pageNo, height);
}

void ReportHelper::RaiseDrawEvents(int pageNo, int height)
{
    // Without a handler it returns before CollectMarks, so plain drawing doesn't pay for gathering
    // marks.
    if (pageNo < 1 || pageNo > PagesCount() || (!onDrawHyperlink && !onDrawCheckpoint))
        return;
    const auto [pageTop, pageBottom] = m_pages[static_cast<size_t>(pageNo - 1)];
    const double shown = height > 0 ? std::min(pageBottom - pageTop, double(height)) : pageBottom - pageTop;
    if (!m_marksValid)
        CollectMarks();
    auto it = std::lower_bound(m_events.begin(), m_events.end(), pageTop - kEps,
                               [](const Event& e, double y) { return e.y < y; });
    // A copy, because m_events has to stay sorted by y for the search above.
    std::vector<Event> page;
    // The lower bound takes in a mark lying on the page's top and the upper one leaves out a mark
    // on its foot, so a mark at a boundary is raised on the later page only.
    for (; it != m_events.end() && it->y < pageTop + shown - kEps; ++it)
        page.push_back(*it);
    // In document order, as the marks are.
    std::sort(page.begin(), page.end(),
              [](const Event& a, const Event& b) { return std::pair(a.mark, a.piece) < std::pair(b.mark, b.piece); });
    for (const Event& e : page) {
        const Mark& m = m_marks[static_cast<size_t>(e.mark)];
        if (e.piece < 0) {
            if (onDrawCheckpoint)
                onDrawCheckpoint(m.data, m.item, qRound(m.point.x()), qRound(m.point.y() - pageTop));
        } else if (onDrawHyperlink) {
            onDrawHyperlink(m.data, m.item, m.rects[static_cast<size_t>(e.piece)].translated(0, -pageTop));
        }
    }
}

ReportHelper& ReportHelper::Part(RichPagePart part, RichPartKind kind)
{
    // Three kinds for each part: an even-page footer is 1 * 3 + 2 = 5, the last of the six slots.
    // The view is owned here and has no text width until its own Init.
    auto& slot = m_parts[static_cast<size_t>(part) * 3 + static_cast<size_t>(kind)];
    if (!slot)
        slot = std::make_unique<ReportHelper>();
    return *slot;
}

bool ReportHelper::HasPart(RichPagePart part, RichPartKind kind) const
{
    // Asks without creating; calling Part to find out would make the view and turn this answer
    // true.
    return m_parts[static_cast<size_t>(part) * 3 + static_cast<size_t>(kind)] != nullptr;
}

} // namespace mlr::richtext
