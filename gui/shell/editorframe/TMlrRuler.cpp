/*
 * Shows the indents, tab stops and table column borders at the caret and lets the mouse change
 * them. ReadMarks takes them from the editor's layout into FMarks, painting and hit testing read
 * them there, and a release of the mouse sends the new place to the matching setter. Three
 * measures of x are in use: indents and tabs count from the paragraph's edge, column borders from
 * the document's left edge, and FDragX from the ruler's. Origin and ParagraphOrigin convert
 * between them. Paragraph changes go through ChangeParagraph, column changes through
 * MoveColumnBorder.
 */
#include "gui/shell/editorframe/TMlrRuler.h"

#include "gui/platform/richtext/RichControls.h"
#include "libs/platform/richtext/RichStyleEntries.h"
#include "libs/platform/richtext/RichTables.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>
#include <algorithm>

using namespace mlr::richtext;

namespace {

constexpr int kHeight = 24;
constexpr int kGrab = 5;         // how near a marker a press grabs it
constexpr int kOffDistance = 20; // a tab dragged this far below or above leaves the ruler
// The conversion number the ruler hands its paragraph changes through.
constexpr int kRulerConversion = 0x52554C; // "RUL"

} // namespace

TMlrRuler::TMlrRuler(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RVRuler"));
    setFixedHeight(kHeight);
    // Without tracking, moves with no button down wouldn't arrive and the cursor couldn't change
    // over a marker.
    setMouseTracking(true);
    // Promises Qt that paintEvent covers the whole widget, which its first fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize TMlrRuler::sizeHint() const { return {400, kHeight}; }

void TMlrRuler::SetEditor(MlrRichView* anEditor)
{
    // Otherwise the former editor's signals would go on refreshing a ruler that now reads another
    // one.
    if (FEditor)
        disconnect(FEditor, nullptr, this, nullptr);
    FEditor = anEditor;
    if (anEditor) {
        connect(anEditor, &QTextEdit::cursorPositionChanged, this, &TMlrRuler::UpdateRulerIndents);
        connect(anEditor, &MlrRichView::Changed, this, &TMlrRuler::UpdateRulerIndents);
        // A scroll moves no mark within the document, so a repaint is enough; Origin takes in the
        // new scroll position.
        connect(anEditor->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }
    UpdateRulerIndents();
}

void TMlrRuler::UpdateRulerIndents()
{
    ReadMarks();
    update();
}

void TMlrRuler::ReadMarks()
{
    FMarks = Marks();
    FParagraphX = 0;
    if (!FEditor)
        return;
    const QTextCursor caret = FEditor->textCursor();
    const QTextBlock block = caret.block();
    const QTextBlockFormat f = block.blockFormat();
    FMarks.left = qRound(f.leftMargin());
    // Kept as a distance from the paragraph's edge, not from the left indent: a left margin of 40
    // with a text indent of -20 gives 20. The setters convert it back.
    FMarks.first = qRound(f.leftMargin() + f.textIndent());
    for (const QTextOption::Tab& t : f.tabPositions())
        FMarks.tabs.push_back(qRound(t.position));
    // cursorRect answers in viewport pixels; adding the scroll position makes them document
    // pixels.
    const int hscroll = FEditor->horizontalScrollBar()->value();
    const QTextLayout* layout = block.layout();
    if (layout && layout->lineCount() > 0) {
        const QTextLine line0 = layout->lineAt(0);
        QTextCursor start(block);
        // The layout's left edge, in document pixels.
        FParagraphX = FEditor->cursorRect(start).x() + hscroll - qRound(line0.cursorToX(0));
    } else
        FParagraphX = qRound(FEditor->document()->documentMargin());
    // The width the paragraph lays out in: the document's text width inside its margins,
    // in a table the caret's cell (filled in below).
    const QTextDocument* doc = FEditor->document();
    // textWidth is negative when the document has no set width, and the viewport's width stands
    // in. A width of 600 with a margin of 4 leaves 592.
    const qreal textWidth = doc->textWidth() > 0 ? doc->textWidth() : FEditor->viewport()->width();
    FMarks.width = qMax(0, qRound(textWidth - 2 * doc->documentMargin()));
    if (QTextTable* table = caret.currentTable()) {
        FMarks.inTable = true;
        const int columns = table->columns();
        for (int c = 0; c < columns; ++c) {
            QTextCursor cellStart = table->cellAt(0, c).firstCursorPosition();
            const QTextBlock b = cellStart.block();
            const qreal inner = b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineAt(0).cursorToX(0) : 0;
            const int padding = qRound(table->format().cellPadding() + table->format().border() / 2);
            // Steps back from the text through the cell's padding and half the border to the
            // column's edge. Row 0 stands for the whole column.
            FMarks.columns.push_back(FEditor->cursorRect(cellStart).x() + hscroll - qRound(inner) - padding);
        }
        // The right edge: the last column's start plus its width as laid out.
        QTextCursor last = table->cellAt(0, columns - 1).lastCursorPosition();
        const QTextBlock lb = last.block();
        const qreal lastWidth = lb.layout() && lb.layout()->lineCount() > 0 ? lb.layout()->lineAt(0).x() + lb.layout()->lineAt(0).width() : 0;
        const int padding = qRound(table->format().cellPadding() + table->format().border() / 2);
        // One entry more than there are columns, so column c lies between entries c and c + 1. A
        // last column starting at 200 with a laid-out width of 90 and a padding of 3 ends at 296.
        FMarks.columns.push_back(FMarks.columns.back() + qRound(lastWidth) + 2 * padding);
        const int column = table->cellAt(caret).column();
        if (column >= 0 && column + 1 < int(FMarks.columns.size()))
            FMarks.width = qMax(0, FMarks.columns[size_t(column + 1)] - FMarks.columns[size_t(column)] - 2 * padding);
    }
    // Has to follow the table part, which may have narrowed the width to a cell. With a width of
    // 592 and a right margin of 20 the mark is at 572.
    FMarks.right = FMarks.width - qRound(f.rightMargin());
}

int TMlrRuler::Origin() const
{
    if (!FEditor)
        return 0;
    const QPoint viewport = FEditor->viewport()->mapTo(FEditor->window(), QPoint(0, 0));
    // The ruler x of document x 0. Both widgets are mapped to their window, so the sum needs them
    // in the same one: a viewport at 30, the ruler at 10 and a scroll of 15 give 5.
    return viewport.x() - mapTo(window(), QPoint(0, 0)).x() - FEditor->horizontalScrollBar()->value();
}

int TMlrRuler::ParagraphOrigin() const { return Origin() + FParagraphX; }

// While a marker is dragged, painting doesn't read the marks anew: FDragIndex points into the
// lists in FMarks, and the guide line is drawn at the mouse.
void TMlrRuler::paintEvent(QPaintEvent*)
{
    // The layout may have changed since (a resize of the editor re-wraps its document).
    if (FDrag == Drag::None)
        ReadMarks();
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const int o = ParagraphOrigin();
    const int textLeft = o, textRight = o + FMarks.width;
    // The scale: white where the paragraph's text goes.
    const QRect scale(0, 4, width(), height() - 8);
    p.fillRect(scale, QColor(0xE0, 0xE0, 0xE0));
    p.fillRect(QRect(QPoint(textLeft, scale.top()), QPoint(textRight, scale.bottom())), Qt::white);
    p.setPen(QColor(0x70, 0x70, 0x70));
    QFont small = font();
    small.setPixelSize(9);
    p.setFont(small);
    const int o0 = Origin() + FParagraphX;
    // A tick falls every 12 pixels, a taller one every 48, and every 96 a number to the right of
    // zero replaces it. The count starts left of the ruler: with the paragraph's edge at 30, i
    // begins at -3, x is -6 and is skipped, and the first tick drawn is at 6.
    for (int i = -((o0 / 12) + 1); o0 + i * 12 < width(); ++i) {
        const int x = o0 + i * 12;
        if (x < 0)
            continue;
        if (i % 8 == 0) {
            if (i > 0)
                p.drawText(QRect(x - 10, scale.top(), 20, scale.height()), Qt::AlignCenter, QString::number(i / 8));
        } else
            p.drawLine(x, scale.center().y() - (i % 4 == 0 ? 3 : 1), x, scale.center().y() + (i % 4 == 0 ? 3 : 1));
    }
    // Column borders of the caret's table.
    p.setPen(QColor(0x50, 0x50, 0x50));
    for (size_t i = 0; i < FMarks.columns.size(); ++i) {
        const int x = (FDrag == Drag::Column && int(i) == FDragIndex ? FDragX : Origin() + FMarks.columns[i]);
        p.fillRect(QRect(x - 2, scale.top(), 5, scale.height()), QColor(0x9A, 0x9A, 0x9A));
    }
    // Tab stops: a small L.
    p.setPen(QPen(Qt::black, 1.5));
    for (size_t i = 0; i < FMarks.tabs.size(); ++i) {
        // A tab dragged off disappears at once, which shows what letting go will do.
        if (FDrag == Drag::Tab && int(i) == FDragIndex && FDragOff)
            continue;
        const int x = FDrag == Drag::Tab && int(i) == FDragIndex ? FDragX : o + FMarks.tabs[i];
        p.drawLine(x, scale.bottom() - 6, x, scale.bottom() - 1);
        p.drawLine(x, scale.bottom() - 1, x + 5, scale.bottom() - 1);
    }
    // Indent markers: first line on top (pointing down), left and right at the bottom.
    auto triangle = [&](int x, bool down) {
        QPainterPath path;
        const int y = down ? 0 : height() - 1;
        const int d = down ? 7 : -7;
        path.moveTo(x - 5, y);
        path.lineTo(x + 5, y);
        path.lineTo(x, y + d);
        path.closeSubpath();
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(QColor(0xC8, 0xD8, 0xF0));
        p.drawPath(path);
    };
    // The marker being dragged follows the mouse; the others stay at their marks.
    auto xOf = [&](Drag d, int value) { return FDrag == d ? FDragX : o + value; };
    triangle(xOf(Drag::First, FMarks.first), true);
    triangle(xOf(Drag::Left, FMarks.left), false);
    triangle(xOf(Drag::Right, FMarks.right), false);
    p.setPen(QColor(0xB0, 0xB0, 0xB0));
    p.drawLine(0, height() - 1, width(), height() - 1);
    if (FDrag != Drag::None && FEditor) {
        // The guide line where the marker would drop.
        p.setPen(QPen(QColor(0x3D, 0x7E, 0xC6), 1, Qt::DotLine));
        p.drawLine(FDragX, 0, FDragX, height());
    }
}

// The order decides where markers overlap: first the indents, then tabs, then column borders. The
// first-line marker answers only in the upper half and the other two only in the lower, so they
// can be told apart at the same x. The index is -1 for anything but a tab or a border.
TMlrRuler::Drag TMlrRuler::HitTest(const QPoint& pt, int& anIndex) const
{
    anIndex = -1;
    const int o = ParagraphOrigin();
    const bool top = pt.y() < height() / 2;
    if (top && qAbs(pt.x() - (o + FMarks.first)) <= kGrab)
        return Drag::First;
    if (!top && qAbs(pt.x() - (o + FMarks.left)) <= kGrab)
        return Drag::Left;
    if (!top && qAbs(pt.x() - (o + FMarks.right)) <= kGrab)
        return Drag::Right;
    // The grab range is centred two pixels to the right, as the L extends that way: a tab at 100
    // answers from 97 to 107.
    for (size_t i = 0; i < FMarks.tabs.size(); ++i)
        if (qAbs(pt.x() - (o + FMarks.tabs[i] + 2)) <= kGrab) {
            anIndex = int(i);
            return Drag::Tab;
        }
    for (size_t i = 0; i < FMarks.columns.size(); ++i)
        if (qAbs(pt.x() - (Origin() + FMarks.columns[i])) <= kGrab) {
            anIndex = int(i);
            return Drag::Column;
        }
    return Drag::None;
}

void TMlrRuler::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !FEditor)
        return;
    FDrag = HitTest(event->position().toPoint(), FDragIndex);
    FDragX = event->position().toPoint().x();
    FDragOff = false;
    if (FDrag == Drag::None) {
        // An empty place of the text area: a new tab stop there.
        const int x = FDragX - ParagraphOrigin();
        // The tab is added on the press itself and FDrag stays None, so moving on with the button
        // down doesn't drag it.
        if (x > 0 && x < FMarks.width)
            AddTab(x);
    }
    update();
}

void TMlrRuler::mouseMoveEvent(QMouseEvent* event)
{
    int index = -1;
    if (FDrag == Drag::None) {
        const Drag over = HitTest(event->position().toPoint(), index);
        setCursor(over == Drag::Column ? Qt::SplitHCursor : over == Drag::None ? Qt::ArrowCursor : Qt::SizeHorCursor);
        return;
    }
    FDragX = event->position().toPoint().x();
    const int y = event->position().toPoint().y();
    // Only a tab can leave the ruler: with a height of 24 that is above -20 or below 44. Moving
    // back before the release keeps it.
    FDragOff = FDrag == Drag::Tab && (y < -kOffDistance || y > height() + kOffDistance);
    update();
}

void TMlrRuler::mouseReleaseEvent(QMouseEvent* event)
{
    if (FDrag == Drag::None)
        return;
    const Drag drag = FDrag;
    const int index = FDragIndex;
    const int x = event->position().toPoint().x() - ParagraphOrigin();
    const bool off = FDragOff;
    // The drag ends before the change is applied, so a refresh or repaint it sets off shows the
    // marks and not the drag. The switch therefore works on the copies taken above.
    FDrag = Drag::None;
    FDragIndex = -1;
    switch (drag) {
    case Drag::Left: SetLeftIndent(x); break;
    case Drag::First: SetFirstIndent(x); break;
    // The right indent is measured from the other side: a release at 572 in a width of 592 gives
    // 20.
    case Drag::Right: SetRightIndent(FMarks.width - x); break;
    case Drag::Tab: MoveTab(index, off ? -1 : x); break;
    // Borders are document positions, so this takes Origin and not the paragraph's edge.
    case Drag::Column: MoveColumnBorder(index, event->position().toPoint().x() - Origin()); break;
    case Drag::None: break;
    }
    update();
}

void TMlrRuler::ChangeParagraph(const std::function<void(ParaStyle&)>& aChange)
{
    if (!FEditor || !FEditor->CanChange())
        return;
    // The paragraph-style conversion is the editor's one undoable way to change paragraphs:
    // the ruler's own conversion number rides on it, every other one goes to the handler
    // installed before.
    const ParaConversion saved = FEditor->hooks.paraConversion;
    // The lambda holds aChange and saved by reference, so it must not outlive this call; that is
    // why the former hook is put back on the exception path too.
    FEditor->hooks.paraConversion = [&](ParaStyle& s, int userValue) {
        if (userValue == kRulerConversion)
            aChange(s);
        else if (saved)
            saved(s, userValue);
    };
    try {
        FEditor->ApplyParaStyleConversion(kRulerConversion);
    } catch (...) {
        FEditor->hooks.paraConversion = saved;
        throw;
    }
    FEditor->hooks.paraConversion = saved;
    UpdateRulerIndents();
}

void TMlrRuler::SetLeftIndent(int aPixels)
{
    // The first line stays where it is.
    const int firstAbs = FMarks.first;
    // Leaves at least 8 pixels before the right mark. The inner qMax keeps the upper bound from
    // falling below 0 in a narrow cell, as std::clamp needs ordered bounds.
    const int left = std::clamp(aPixels, 0, qMax(0, FMarks.right - 8));
    ChangeParagraph([&](ParaStyle& s) {
        s.leftIndent = left;
        // With the first line at 20, a left indent moved from 40 to 60 gives a first indent of
        // -40, and 60 - 40 is 20 again.
        s.firstIndent = firstAbs - left;
    });
}

void TMlrRuler::SetFirstIndent(int aPixels)
{
    const int first = std::clamp(aPixels, 0, qMax(0, FMarks.right - 8));
    // The stored value is relative to the style's own left indent: 50 on the ruler with a left
    // indent of 40 is stored as 10.
    ChangeParagraph([&](ParaStyle& s) { s.firstIndent = first - s.leftIndent; });
}

void TMlrRuler::SetRightIndent(int aPixels)
{
    // With a width of 592 and a left indent of 40 the right indent can reach 544.
    const int right = std::clamp(aPixels, 0, qMax(0, FMarks.width - FMarks.left - 8));
    ChangeParagraph([&](ParaStyle& s) { s.rightIndent = right; });
}

void TMlrRuler::MoveTab(int anIndex, int aPixels)
{
    if (anIndex < 0 || anIndex >= int(FMarks.tabs.size()))
        return;
    const int old = FMarks.tabs[size_t(anIndex)];
    ChangeParagraph([&](ParaStyle& s) {
        // The tab is found by its old position, not its index, so a style handed in without a tab
        // there stays unchanged.
        auto it = std::find_if(s.tabs.begin(), s.tabs.end(), [&](const TabStop& t) { return t.position == old; });
        if (it == s.tabs.end())
            return;
        // Moving a copy keeps the tab's other properties. A negative aPixels stops after the
        // erase, which is how a tab is removed.
        TabStop moved = *it;
        s.tabs.erase(it);
        if (aPixels >= 0) {
            moved.position = aPixels;
            s.tabs.push_back(moved);
        }
        std::sort(s.tabs.begin(), s.tabs.end(), [](const TabStop& a, const TabStop& b) { return a.position < b.position; });
    });
}

void TMlrRuler::AddTab(int aPixels)
{
    ChangeParagraph([&](ParaStyle& s) {
        // A tab already at this position is left as it is, and no second one is added.
        for (const TabStop& t : s.tabs)
            if (t.position == aPixels)
                return;
        TabStop t;
        t.position = aPixels;
        s.tabs.push_back(t);
        std::sort(s.tabs.begin(), s.tabs.end(), [](const TabStop& a, const TabStop& b) { return a.position < b.position; });
    });
}

void TMlrRuler::MoveColumnBorder(int anIndex, int aDocumentX)
{
    if (!FEditor || !FEditor->CanChange())
        return;
    QTextCursor caret = FEditor->textCursor();
    QTextTable* table = caret.currentTable();
    const std::vector<int> borders = FMarks.columns;
    // The table's left edge doesn't move, and a border stays between its neighbours.
    if (!table || anIndex <= 0 || anIndex >= int(borders.size()))
        return;
    const int minWidth = 8;
    const int lo = borders[size_t(anIndex - 1)] + minWidth;
    // The table's right edge has no neighbour to stop it, so it may go as far as the mouse. An
    // inner border stays 8 pixels away from the next one.
    const int hi = anIndex + 1 < int(borders.size()) ? borders[size_t(anIndex + 1)] - minWidth : aDocumentX;
    // If the neighbours are less than 16 pixels apart, hi falls below lo; qMax then pins the
    // border at lo. With borders 100, 200 and 300, dragging the middle one to 95 stops at 108.
    const int x = std::clamp(aDocumentX, lo, qMax(lo, hi));
    if (x == borders[size_t(anIndex)])
        return;
    RichTableProps props = TablePropsOf(table);
    const int rows = table->rows(), columns = table->columns();
    // The cells are addressed row by row as r * columns + column, which holds only for a full
    // grid; with any other count nothing is changed.
    if (props.cells.size() != size_t(rows * columns))
        return;
    auto setWidth = [&](int column, int w) {
        for (int r = 0; r < rows; ++r)
            props.cells[size_t(r * columns + column)].bestWidth = w;
    };
    // Every column gets its laid-out width, so only the two at the border change.
    for (int c = 0; c < columns; ++c)
        setWidth(c, borders[size_t(c + 1)] - borders[size_t(c)]);
    // Moving the middle of 100, 200 and 300 to 240 gives widths of 140 and 60, and the total stays
    // 200. At the right edge there is no column beyond, so only the last one changes and the table
    // grows or shrinks.
    setWidth(anIndex - 1, x - borders[size_t(anIndex - 1)]);
    if (anIndex < columns)
        setWidth(anIndex, borders[size_t(anIndex + 1)] - x);
    // One edit block: one undo step for the table and all its cells.
    QTextCursor edit(FEditor->document());
    edit.beginEditBlock();
    SetTableProps(table, props);
    edit.endEditBlock();
    UpdateRulerIndents();
}
