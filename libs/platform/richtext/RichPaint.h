#pragma once
// What Qt's layout of a rich-text document doesn't draw: paragraph borders, the shading
// of a bordered paragraph out to its border, and tab leaders. One pass for every place that
// shows a document (the editing view, report pages), so they all look alike.
//
// Geometry, in the document's own coordinates (the caller's painter transform maps them to
// the device; style lengths are 96-dpi pixels, as the document is laid out):
// - A block's text rect is the union of its lines (their full width, so margins and
//   indents are outside it); that is where Qt shades a block with a background.
// - A bordered block (border style other than None) has the box of its text rect grown by
//   the four border offsets. The box is shaded with the paragraph's background, and the
//   border lies outside it, `width` pixels wide, on the chosen sides only, so that the
//   offset is the free space between the text and the border.
// - Double is two lines of `width` with a gap of `width`; Dotted is squares of `width`
//   with a gap of `width`; Dashed is dashes of 3 * `width` with a gap of 2 * `width`.
// - A tab character whose stop has a leader is followed, from the end of the text before
//   it to the start of the text after it, by the leader: an underline ("_") as one line
//   at the font's underline position, any other character repeated in the tab's font and
//   colour on the line's baseline, on a grid of the character's width from the block's
//   left edge (leaders of consecutive lines line up), whole characters only.
// A block without a border and without a leader tab draws nothing here. A pass with a clip
// rect walks only the blocks near it (found by a binary search over the flow's tops), so a
// page of a long report costs what is on it; without a clip it walks every block once;
// only those with a border or a leader cost more than a style look-up.

#include "libs/platform/richtext/RichStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QRectF>
#include <QTextBlock>
#include <utility>
#include <vector>

class QPainter;
class QTextDocument;

namespace mlr::richtext {

struct LeaderSpan {
    int tabPosition = 0;    // of the tab character, in the document
    qreal left = 0;         // end of the text before the tab
    qreal right = 0;        // start of the text after it
    qreal baseline = 0;
    QString leader;
};

class RichPaint {
public:
    RichPaint(const QTextDocument& document, const RichStyle& style);

    // Backgrounds and borders of the bordered blocks that reach the clip rect (an empty
    // rect for all); before the text.
    void PaintBorders(QPainter& painter, const QRectF& clip = {}) const;
    // Leaders of the tabs in the blocks that reach the clip rect, and the numbers of lists
    // that don't count from 1 (Qt can't draw those); after the text.
    void PaintLeaders(QPainter& painter, const QRectF& clip = {}) const;
    // Both around Qt's own drawing of the document with the context (palette, selections,
    // cursor; its clip rect for all three).
    void Paint(QPainter& painter, const QAbstractTextDocumentLayout::PaintContext& context = {}) const;

    // The union of a block's lines, empty for a hidden block. These three lay the document
    // out up to the block when it isn't yet.
    QRectF TextRect(const QTextBlock& block) const;
    // The shaded box of a block (its text rect when it has no border).
    QRectF BorderBox(const QTextBlock& block) const;
    std::vector<LeaderSpan> Leaders(const QTextBlock& block) const;

private:
    const ParaStyle& ParaOf(const QTextBlock& block) const;
    // The number of a list paragraph whose number Qt doesn't draw (ListMarkerText).
    void PaintListMarker(QPainter& painter, const QRectF& clip, const QTextBlock& block) const;
    // The blocks [first, end) that may draw inside the clip (all for an empty clip; an
    // invalid end: to the document's end).
    std::pair<QTextBlock, QTextBlock> BlocksNear(const QRectF& clip) const;
    // The document position of the block's layout origin.
    QPointF Origin(const QTextBlock& block) const;

    const QTextDocument& m_doc;
    const RichStyle& m_style;
};

} // namespace mlr::richtext
