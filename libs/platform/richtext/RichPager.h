#pragma once
// The report view: a document cut into pages for the report generators, which draw the
// pages on a PDF canvas, collect where links and checkpoints landed, and hand the
// document (with its header and footer parts) to the RTF and DOCX writers.
//
// Units: everything is laid out at 96 logical dpi whatever device is drawn on, so every
// pass paginates alike; widths, heights, offsets and the rectangles the events report are
// 96-dpi pixels. DrawPage scales the painter from 96 dpi to its device, so text reaches
// a PDF painter as text.
//
// Pagination rules, applied over the one layout of the document at the text width:
// - a line is never split (nor a line of a table cell);
// - a paragraph, a table or a table row that asks for a page break starts a page;
// - keep with next holds a paragraph's last line on the page of the next paragraph's
//   first line, keep lines together holds a paragraph's lines on one page;
// - a table row that may not split moves whole to the next page; the others break
//   between the lines of their cells;
// - a floating picture stays with the lines beside it;
// - these holds give way, in that order, when what they hold is taller than a page; a
//   line taller than a page (a large picture) gets a page of its own, clipped to the
//   page's height, so pagination always moves on;
// - a paragraph that clears floats starts below the floating pictures before it that
//   reach down beside it, on both sides (Qt's layout has no clearing: the pager gives
//   such a paragraph the extra top margin itself, and takes it off before the next
//   pagination), so a page it starts begins below them.
//
// Events: while a page is drawn, onDrawHyperlink is called for each piece (one per line)
// of a link drawn on it (an item with a target as the writers read it, LinkTargetOf: its
// own, or the tag of a run in a hyperlink text style) and onDrawCheckpoint for each checkpoint on it, every checkpoint
// included (anchors without tag or event flag too), in document order; rectangles and
// points are relative to the page's top-left corner as DrawPage was given it. A link that
// goes on over a page's foot has its pieces on each page. RaiseDrawEvents gives the same
// events from the layout alone, without drawing. Either costs what is on the page, not
// what the document holds.
//
// Tables whose cells touch (no cell spacing) are drawn with one line on each cell edge,
// as word processors draw them, not Qt's table border beside each cell's own.
//
// Pictures: the document keeps no graphics (RichGraphic.h); each is asked for when it is
// measured or drawn and let go afterwards.
//
// A part view (header or footer) is laid out as one page of unlimited height; each
// pagination first lets the custom items measure themselves again, so page-number fields
// show the page that is being drawn.

#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichStream.h"

#include <QImage>
#include <QRectF>
#include <QTextDocument>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QPaintDevice;
class QPainter;

namespace mlr::richtext {

// The document property that makes a document a report view's; the program's items ask
// for it to know they are inside a report.
inline constexpr const char* kReportViewProperty = "mlrReportView";

enum class RichPagePart { Header, Footer };
// Which header or footer of a section: of most pages, of the first page, of even pages.
enum class RichPartKind { Default = 0, First = 1, Even = 2 };

struct ReportCheckpoint {
    QString name;
    QString tag;
    bool raiseEvent = false;
    RichData data;
    int item = 0;
    int page = 0; // from 1, as GetPageNo gives it; 0 when it isn't paginated
};

class ReportHelper {
public:
    ReportHelper();
    ~ReportHelper();
    ReportHelper(const ReportHelper&) = delete;
    ReportHelper& operator=(const ReportHelper&) = delete;

    QTextDocument& Document() { return m_doc; }
    RichStyle& Style() { return m_style; }
    const RichStyle& Style() const { return m_style; }
    // The page geometry the writers write; the document's own parameters.
    RichDocParams Params() const { return ParamsOf(m_doc); }
    void SetParams(const RichDocParams& params);
    // Inserts a native stream at the start of the document (RichStream.h: it refuses a
    // stream it can't read and then inserts nothing). Clears the pagination.
    void InsertStream(const QByteArray& bytes);

    // Where pages will be drawn (kept for the caller; layout stays at 96 dpi) and the
    // width text is laid out to. Clears the pagination.
    void Init(QPaintDevice* device, int textWidth);
    // Lays out one more page of this height (0 or less: unlimited); false when the whole
    // document is on pages already.
    bool FormatNextPage(int pageHeight);
    int PagesCount() const { return static_cast<int>(m_pages.size()); }
    // Draws page pageNo (from 1) at (left, top) of the painter's 96-dpi coordinates,
    // clipped to the height (and to the page's own height). Nothing for a page that
    // isn't there.
    void DrawPage(int pageNo, QPainter& painter, int left, int top, int height);
    // The drawing events of that page, as DrawPage raises them, without drawing.
    void RaiseDrawEvents(int pageNo, int height);
    // Drops the pagination (the document stays).
    void Clear();
    // The page (from 1) holding the start of an item; 0 when it isn't paginated.
    int GetPageNo(RichData data, int item);
    // Every checkpoint of the document and of its tables, in document order.
    std::vector<ReportCheckpoint> Checkpoints();

    std::function<void(RichData data, int item, const QRectF& rect)> onDrawHyperlink;
    std::function<void(RichData data, int item, int x, int y)> onDrawCheckpoint;

    // Set by the generators; the view itself never paints a background or anchors.
    bool transparentBackground = true;
    bool showAnchors = false;
    bool metafileCompatibility = true;

    // The header and footer views of the section, created when first asked for.
    ReportHelper& Part(RichPagePart part, RichPartKind kind);
    bool HasPart(RichPagePart part, RichPartKind kind) const;

    // The top and bottom of a page in the document's layout (for tests and the writers).
    std::pair<double, double> PageSpan(int pageNo) const;

private:
    struct Mark {
        RichData data;
        int item = 0;
        bool checkpoint = false;
        RichCheckpoint cp;
        QPointF point;        // a checkpoint's place
        std::vector<QRectF> rects; // a link's pieces
    };
    // A checkpoint (piece -1) or a link's piece, by its top; marks are in document order.
    struct Event {
        double y = 0;
        int mark = 0;
        int piece = -1;
    };
    void Paginate();
    void CollectMarks();
    void RefreshCustomItems();
    void ClearFloats();
    double ItemY(RichData data, int item);
    int PageOfY(double y) const;

    QTextDocument m_doc;
    RichStyle m_style;
    QImage m_layoutDevice;
    QPaintDevice* m_device = nullptr;
    int m_textWidth = 0;
    bool m_analysed = false;
    // Break candidates, sorted, with what forbids them.
    std::vector<double> m_candidates;
    std::vector<unsigned char> m_blocked; // bit 1: a line or nothing fits, bit 2: a hold
    std::vector<double> m_forced;
    double m_end = 0;
    std::vector<std::pair<double, double>> m_pages;
    std::vector<Mark> m_marks;
    std::vector<Event> m_events; // sorted by y
    bool m_marksValid = false;
    std::array<std::unique_ptr<ReportHelper>, 6> m_parts;
};

} // namespace mlr::richtext
