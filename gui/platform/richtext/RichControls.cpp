/*
 * Shows a rich text document in a QTextEdit and turns the user's keys, mouse and clipboard into
 * changes of it. The view creates a document model and keeps references to that model's document,
 * style and hooks; the model calls back into the view when content is replaced or a scroll offset
 * is needed. Painting puts borders beneath Qt's own text and leaders, marks and spelling above it,
 * all in document coordinates shifted by the scroll offset. Key presses pass through undo, the
 * owner's handlers, and list and table handling before plain typing. Copying offers the selection
 * in several formats, and pasting tries them from the richest to plain text.
 */
#include "gui/platform/richtext/RichControls.h"

#include "gui/platform/richtext/RichLiveSpell.h"
#include "libs/platform/richtext/RichHtml.h"
#include "libs/platform/richtext/RichHtmlReader.h"
#include "libs/platform/richtext/RichPaint.h"
#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichRtfReader.h"
#include "libs/platform/richtext/RichRtfWriter.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QAbstractUndoItem>
#include <QContextMenuEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QUrl>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QToolTip>
#include <algorithm>
#include <stdexcept>

namespace mlr::richtext {

// The model is created first because the references after it are bound to its members. The order
// of declaration in the class decides the order of initialization, so m_model has to stay declared
// ahead of them.
MlrRichView::MlrRichView(QWidget* parent)
    : QTextEdit(parent), m_model(new MlrRichDocument(this)), hooks(m_model->hooks), itemResize(m_model->itemResize),
      m_doc(&m_model->Document()), m_style(m_model->Style())
{
    setDocument(m_doc);
    m_model->AttachView(this);
    connect(m_doc, &QTextDocument::contentsChanged, this, &MlrRichView::OnContentsChanged);
    connect(m_model, &MlrRichDocument::Changed, this, &MlrRichView::Changed);
    connect(this, &QTextEdit::selectionChanged, this, &MlrRichView::OnSelectionChanged);
    // Without tracking, Qt sends mouse moves only while a button is down, and the item under the
    // pointer couldn't be followed.
    viewport()->setMouseTracking(true);
    ApplyReadOnly();
    m_liveSpell = new RichLiveSpell(*this);
}

// The selection is kept as a property of the document, packed into a point: characters 5 to 9
// become (5, 9). The signal can come without a change of range, and then nothing is stored or
// repainted. A property not set yet reads as (0, 0), the same as a caret at the start.
void MlrRichView::OnSelectionChanged()
{
    const QTextCursor c = textCursor();
    const QPoint selection(c.selectionStart(), c.selectionEnd());
    if (m_doc->property(kSelectionProperty).toPoint() == selection)
        return;
    m_doc->setProperty(kSelectionProperty, selection);
    viewport()->update();
}

// Records the start position of the custom item under the pointer as a document property. A
// negative x, as viewportEvent passes when the mouse leaves, means that no item is hot.
void MlrRichView::SetHotItem(const QPoint& viewportPoint)
{
    int hot = -1;
    // Only a point on an object is worth finding its item for: the mouse moves a lot.
    const int hit = viewportPoint.x() >= 0
                        ? m_doc->documentLayout()->hitTest(QPointF(viewportPoint) + Offset(), Qt::ExactHit)
                        : -1;
    // A hit test answers with a caret position, which lies after the object when the point is on
    // its right half. That is why the character before the hit is tested too.
    const auto isObject = [&](int at) { return at >= 0 && m_doc->characterAt(at) == QChar::ObjectReplacementCharacter; };
    if (isObject(hit) || isObject(hit - 1)) {
        const RichItemRef ref = ItemAt(viewportPoint);
        if (ref.IsValid() && Item(ref).kind == RichItemKind::Custom)
            hot = Items(ref.data).Range(ref.index).first;
    }
    // No hot item is an invalid variant, not a number, and is compared as -1, because 0 is a valid
    // position for an item at the start of the document. Leaving early here avoids a repaint for
    // each mouse move.
    const QVariant was = m_doc->property(kHotItemProperty);
    if ((was.isValid() ? was.toInt() : -1) == hot)
        return;
    m_doc->setProperty(kHotItemProperty, hot < 0 ? QVariant() : QVariant(hot));
    viewport()->update();
}

MlrRichView::~MlrRichView()
{
    // The document outlives the widget part of this object (it is a child of it): it must
    // not ask a view that is going for its caret.
    m_model->AttachView(nullptr);
}

// ---------------------------------------------------------------- items

RichItemRef MlrRichView::ItemAt(const QPoint& viewportPoint)
{
    // Layout positions count from the top left of the document, so the scroll offset is added
    // before the hit test.
    const QPointF point = QPointF(viewportPoint) + Offset();
    QAbstractTextDocumentLayout* layout = m_doc->documentLayout();
    const int hit = layout->hitTest(point, Qt::ExactHit);
    if (hit < 0)
        return {};
    const QTextBlock block = m_doc->findBlock(hit);
    const QPointF local = point - layout->blockBoundingRect(block).topLeft();
    const QTextLayout* lines = block.layout();
    for (int i = 0; lines && i < lines->lineCount(); ++i) {
        const QTextLine line = lines->lineAt(i);
        // The line's lower edge is excluded: with lines of height 20, a y of exactly 20 belongs to
        // the second line and not to both.
        if (local.y() < line.y() || local.y() >= line.y() + line.height())
            continue;
        // The hit test can answer for a point beside the text. A point left of the line or past
        // its natural width is on no item, even when an item is the nearest thing.
        if (local.x() < line.x() || local.x() >= line.x() + line.naturalTextWidth())
            return {};
        // CursorOnCharacter gives the character under the point. The nearest gap between
        // characters would, on the right half of a picture, already belong to whatever follows it.
        return m_model->ItemAtPosition(block.position() + line.xToCursor(local.x(), QTextLine::CursorOnCharacter));
    }
    return {};
}

// ---------------------------------------------------------------- layout, updates, changes

void MlrRichView::Format()
{
    ApplyTextWidth();
    // A document left without a page size lays nothing out (a hidden control that appends
    // a whole manual defers its layout so): formatting gives it its width back.
    if (m_doc->pageSize().isNull())
        m_doc->setTextWidth(lineWrapMode() == QTextEdit::FixedPixelWidth ? lineWrapColumnOrWidth() : viewport()->width());
    // Marks the whole document as changed so that all of it is laid out again, not just the parts
    // edited last.
    m_doc->markContentsDirty(0, m_doc->characterCount());
    if (m_options & RichOption::ScrollToEnd) {
        m_doc->documentLayout()->documentSize(); // lays the document out, so the range is known
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
    viewport()->update();
}

void MlrRichView::SuspendViewUpdates(bool suspended)
{
    // The state isn't counted. After two calls with true, a single call with false turns painting
    // on again, so nested users must arrange this among themselves.
    viewport()->setUpdatesEnabled(!suspended);
    if (!suspended)
        viewport()->update();
}

void MlrRichView::ViewContentReplaced()
{
    // Whether the model refuses editing may differ for the new content, so the read-only state is
    // worked out again before the layout.
    ApplyReadOnly();
    Format();
}

void MlrRichView::OnContentsChanged()
{
    // A change of one list paragraph renumbers the ones after it, which Qt doesn't repaint.
    if (isVisible() && DocumentHasLists(m_style, *m_doc))
        viewport()->update();
}

// ---------------------------------------------------------------- options and settings

void MlrRichView::SetOptions(RichOptions options)
{
    // Selection rights and the wrap width both depend on the options, so they are derived again
    // here. Setting m_options alone would leave the old behaviour in force.
    m_options = options;
    ApplyInteraction();
    ApplyTextWidth();
    viewport()->update();
}

void MlrRichView::SetTextWidths(int minWidth, int maxWidth)
{
    // Zero means no limit, and negative values are brought to it.
    m_minTextWidth = std::max(0, minWidth);
    m_maxTextWidth = std::max(0, maxWidth);
    ApplyTextWidth();
}

void MlrRichView::ApplyTextWidth()
{
    if ((m_options & RichOption::ClientTextWidth) || (m_minTextWidth == 0 && m_maxTextWidth == 0)) {
        setLineWrapMode(QTextEdit::WidgetWidth);
        return;
    }
    // The maximum is applied last and so wins over the minimum. With a viewport of 500, limits 600
    // and 800 give 600; limits 600 and 400 give 400.
    int width = viewport()->width();
    if (m_minTextWidth > 0)
        width = std::max(width, m_minTextWidth);
    if (m_maxTextWidth > 0)
        width = std::min(width, m_maxTextWidth);
    // This runs on each resize, and setting the wrap width lays the document out again, so an
    // unchanged width is left alone.
    if (lineWrapMode() != QTextEdit::FixedPixelWidth || lineWrapColumnOrWidth() != width) {
        setLineWrapMode(QTextEdit::FixedPixelWidth);
        setLineWrapColumnOrWidth(width);
    }
}

void MlrRichView::SetEditable(bool editable)
{
    m_editable = editable;
    ApplyReadOnly();
}

void MlrRichView::ApplyReadOnly()
{
    // Being editable isn't enough: content the model refuses keeps the control read-only.
    // setReadOnly also puts Qt's own interaction flags in place, so ApplyInteraction has to come
    // after it.
    setReadOnly(!m_editable || m_model->ContentRefused());
    ApplyInteraction();
}

void MlrRichView::ApplyInteraction()
{
    if (!isReadOnly())
        setTextInteractionFlags(Qt::TextEditorInteraction);
    else if (m_options & RichOption::AllowSelection)
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    else
        setTextInteractionFlags(Qt::NoTextInteraction);
}

// ---------------------------------------------------------------- painting

QPointF MlrRichView::Offset() const
{
    // In a right-to-left layout the horizontal bar counts from the other end. At value 100 of a
    // maximum of 300 the document is shifted by 200.
    const QScrollBar* h = horizontalScrollBar();
    return {qreal(isRightToLeft() ? h->maximum() - h->value() : h->value()), qreal(verticalScrollBar()->value())};
}

void MlrRichView::paintEvent(QPaintEvent* event)
{
    const QPointF offset = Offset();
    // The area to repaint, moved into document coordinates, which the painting code below compares
    // with layout boxes.
    const QRectF clip = QRectF(event->rect()).translated(offset);
    const RichPaint paint(*m_doc, m_style);
    {
        // This painter lives in its own block so that it has ended before QTextEdit opens one on
        // the same viewport; two can't be active there at once. Borders are drawn now because the
        // text must cover them.
        QPainter p(viewport());
        p.translate(-offset);
        paint.PaintBorders(p, clip);
    }
    QTextEdit::paintEvent(event);
    // Everything from here on lies over the text that Qt has just drawn.
    QPainter p(viewport());
    p.translate(-offset);
    paint.PaintLeaders(p, clip);
    PaintMarks(p, clip);
    m_liveSpell->Paint(p, clip);
}

void MlrRichView::PaintGrid(QPainter& painter, QTextTable* table) const
{
    // Qt has no public cell geometry: a cell's box is taken from the lines of its blocks,
    // grown by the table's cell padding and stretched to the rows and columns it spans.
    QAbstractTextDocumentLayout* layout = m_doc->documentLayout();
    const int rows = table->rows(), columns = table->columns();
    const qreal pad = table->format().cellPadding();
    // The extreme start values let the first cell measured set each edge. Rows and columns collect
    // the outermost edges of their cells, so neighbouring boxes line up even when their contents
    // differ in size.
    std::vector<qreal> top(rows, 1e9), bottom(rows, -1e9), left(columns, 1e9), right(columns, -1e9);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // For a position covered by a merged cell, cellAt returns the cell that covers it.
            // Comparing with the cell's own row and column handles each cell once, at its origin.
            if (cell.row() != r || cell.column() != c)
                continue;
            const QRectF first = layout->blockBoundingRect(cell.firstCursorPosition().block());
            const QRectF last = layout->blockBoundingRect(cell.lastCursorPosition().block());
            top[r] = std::min(top[r], first.top() - pad);
            left[c] = std::min(left[c], first.left() - pad);
            // A spanning cell reaches the edges of the last row and column it covers. One that
            // starts in row 1 and spans two rows counts towards bottom[2], not bottom[1].
            const int lastRow = r + cell.rowSpan() - 1, lastColumn = c + cell.columnSpan() - 1;
            bottom[lastRow] = std::max(bottom[lastRow], last.bottom() + pad);
            right[lastColumn] = std::max(right[lastColumn], first.right() + pad);
        }
    painter.save();
    // A pen of width 0 is cosmetic: it stays one pixel wide whatever the painter's scale.
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A second pass is needed because a box uses the edges of its whole row and column, and these
    // aren't final until all cells have been measured.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;
            const QRectF box(QPointF(left[c], top[r]),
                             QPointF(right[c + cell.columnSpan() - 1], bottom[r + cell.rowSpan() - 1]));
            if (box.isValid())
                painter.drawRect(box);
        }
    painter.restore();
}

void MlrRichView::PaintMarks(QPainter& painter, const QRectF& clip) const
{
    QAbstractTextDocumentLayout* layout = m_doc->documentLayout();
    const bool grid = m_options & RichOption::ShowGridLines;
    const bool breaks = m_options & RichOption::ShowPageBreaks;
    const bool anchors = m_options & RichOption::ShowAnchors;
    // The wider of document and viewport, so that a break line crosses the whole visible page even
    // when the text is narrow.
    const qreal width = std::max<qreal>(m_doc->size().width(), viewport()->width());
    const auto breakLine = [&](qreal y) {
        painter.save();
        painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 1, Qt::DashLine));
        painter.drawLine(QPointF(0, y), QPointF(width, y));
        painter.restore();
    };
    if (grid || breaks) {
        // Tables can sit inside other frames and inside the cells of other tables, so the walk
        // calls itself for each child. It is a std::function because a plain lambda has no name to
        // call itself by.
        const std::function<void(QTextFrame*)> walk = [&](QTextFrame* frame) {
            for (QTextFrame* child : frame->childFrames()) {
                auto* table = qobject_cast<QTextTable*>(child);
                const QRectF box = layout->frameBoundingRect(child);
                // An empty clip means that everything is drawn. The test covers just this frame's
                // own marks; the walk goes on into its children either way.
                if (table && (clip.isEmpty() || box.intersects(clip))) {
                    const QTextTableFormat f = table->format();
                    // Tables that draw a border show their cells already.
                    if (grid && (f.border() <= 0 || f.borderStyle() == QTextFrameFormat::BorderStyle_None))
                        PaintGrid(painter, table);
                    if (breaks && (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore))
                        breakLine(box.top() - 1);
                }
                walk(child);
            }
        };
        walk(m_doc->rootFrame());
    }
    // Grid lines are finished after the frame walk, so the pass over all paragraphs is skipped
    // when neither breaks nor checkpoints are shown.
    if (!breaks && !anchors)
        return;
    for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
        // Hidden paragraphs have no place on the page, so they get no marks.
        if (!b.isVisible())
            continue;
        const QRectF box = layout->blockBoundingRect(b);
        if (!clip.isEmpty() && !box.intersects(clip))
            continue;
        if (breaks && (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore))
            breakLine(box.top() - 1);
        if (!anchors)
            continue;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.charFormat().hasProperty(kCheckpointNameProperty))
                continue;
            // The mark is a square of four pixels that straddles the checkpoint's x position, from
            // x - 2 to x + 2, starting at the top of its line.
            const QPointF at = m_model->LineTopAt(frag.position());
            painter.fillRect(QRectF(at.x() - 2, at.y(), 4, 4), QColor(0x00, 0x40, 0xC0));
        }
    }
}

// ---------------------------------------------------------------- input

void MlrRichView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // A width limit is worked out against the viewport, so each resize has to apply it anew.
    ApplyTextWidth();
}

// The order of the stages matters: each one that uses the key accepts the event and returns, so
// the later ones don't see it. What no stage uses goes to QTextEdit, for example the arrow keys.
void MlrRichView::keyPressEvent(QKeyEvent* event)
{
    // Comes before the test for changes, so both keys go to this class's own Undo and Redo in any
    // state and don't reach QTextEdit's handling.
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        event->matches(QKeySequence::Undo) ? Undo() : Redo();
        event->accept();
        return;
    }
    // In a control that can't be changed the owner's key handlers aren't called; QTextEdit still
    // gets the key for scrolling, selecting and copying.
    if (!CanChange()) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    // The mask drops flags such as the one for the numeric keypad. Its Enter key would otherwise
    // fail the tests below for no modifier.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier);
    if (keyDown && keyDown(*event)) {
        event->accept();
        return;
    }
    QString text = event->text();
    if (keyPress) {
        // Ctrl+Space and Shift+Tab type nothing of their own, but the handler wants them.
        QChar typed = text.isEmpty() ? QChar() : text[0];
        if (event->key() == Qt::Key_Space)
            typed = u' ';
        else if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
            typed = u'\t';
        // Keys that stand for no character, such as the arrows, leave typed null and aren't
        // offered to the handler.
        if (!typed.isNull() && keyPress(typed, mods)) {
            event->accept();
            return;
        }
    }
    const int key = event->key();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(mods & (Qt::AltModifier | Qt::MetaModifier))) {
        const bool back = key == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        // Ctrl+Tab types the tab that Tab doesn't in a table; Shift+Tab, wherever it goes
        // nowhere, stays here: the focus never leaves with the author's next keys.
        if (mods & Qt::ControlModifier) {
            if (!back)
                Edit([&](QTextCursor& c) { InsertTypedText(c, QStringLiteral("\t"), &m_style); });
        } else if (!StepListLevel(!back) && !MoveToCell(!back) && !back) {
            // Reached when neither the list nor the table used a plain Tab; the list is asked
            // first, so Tab in a list item within a cell may change its level. In overwrite mode
            // the tab replaces the next character, but at the end of a paragraph nothing is
            // deleted, since that would join it to the next one.
            Edit([&](QTextCursor& c) {
                if (overwriteMode() && !c.hasSelection() && !c.atBlockEnd())
                    c.deleteChar();
                InsertTypedText(c, QStringLiteral("\t"), &m_style);
            });
        }
        ensureCursorVisible();
        event->accept();
        return;
    }
    // With one of these modifiers held the key is a command and not typing. The empty text lets it
    // pass the typing branch and reach QTextEdit.
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        text.clear();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Both helpers answer false when the caret isn't in their situation, and the key then takes
    // its normal course below: Enter opens a paragraph and Backspace goes to QTextEdit.
    if ((enter && !mods && EndEmptyListItem()) || (key == Qt::Key_Backspace && !mods && RemoveListMarker())) {
        ensureCursorVisible();
        event->accept();
        return;
    }
    // Text typed next to a checkpoint, picture or custom item takes the format without
    // their identity; a new paragraph doesn't inherit the page break or float clearing, nor
    // its list paragraph's new start.
    if (enter && !(mods & ~Qt::ShiftModifier)) {
        Edit([&](QTextCursor& c) {
            if (mods & Qt::ShiftModifier) {
                InsertTypedText(c, QString(QChar::LineSeparator), &m_style);
                return;
            }
            QTextBlockFormat block = c.blockFormat();
            block.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
            block.clearProperty(kClearFloatsProperty);
            block.clearProperty(kListStartProperty);
            c.insertBlock(block, TypingFormat(c, &m_style));
        });
    } else if (!text.isEmpty() && text[0].isPrint()) {
        // textCursor() returns a copy, so the caret on screen doesn't follow until the cursor is
        // set back after the insertion.
        QTextCursor c = textCursor();
        if (overwriteMode() && !c.hasSelection() && !c.atBlockEnd())
            c.deleteChar();
        InsertTypedText(c, text, &m_style);
        setTextCursor(c);
    } else {
        QTextEdit::keyPressEvent(event);
        return;
    }
    ensureCursorVisible();
    event->accept();
}

void MlrRichView::inputMethodEvent(QInputMethodEvent* event)
{
    // Only a finished commit takes this path, so that it gets the same format as typed text. While
    // characters are still being composed, or when the input method replaces existing text,
    // QTextEdit handles the event.
    if (CanChange() && !event->commitString().isEmpty() && event->preeditString().isEmpty() &&
        event->replacementLength() == 0) {
        QTextCursor c = textCursor();
        InsertTypedText(c, event->commitString(), &m_style);
        setTextCursor(c);
        event->accept();
        return;
    }
    QTextEdit::inputMethodEvent(event);
}

void MlrRichView::mousePressEvent(QMouseEvent* event)
{
    // The selection is cleared before QTextEdit sees the press.
    if (event->button() == Qt::RightButton && (m_options & RichOption::RightClickDeselects)) {
        QTextCursor c = textCursor();
        c.clearSelection();
        setTextCursor(c);
    }
    QTextEdit::mousePressEvent(event);
}

void MlrRichView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Without the option a double click leaves the caret where the first click put it.
    if (event->button() == Qt::LeftButton && (m_options & RichOption::DoubleClickSelectsWord) &&
        (m_options & RichOption::AllowSelection || CanChange())) {
        // The selection runs from the word's start to its end, which leaves the caret at the end.
        // QTextEdit's handler isn't called at all, so its own word selection doesn't interfere.
        const auto [start, end] = m_model->WordBounds(cursorForPosition(event->position().toPoint()).position());
        QTextCursor c(m_doc);
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        setTextCursor(c);
    }
    event->accept();
}

void MlrRichView::contextMenuEvent(QContextMenuEvent* event)
{
    // Qt's menu is created for this one call and belongs to the caller, hence the delete after
    // exec. Just its undo and redo entries are changed, found by their object names, as the
    // visible texts are translated.
    QMenu* menu = createStandardContextMenu(event->pos());
    if (!menu)
        return;
    for (QAction* a : menu->actions()) {
        const bool undo = a->objectName() == QLatin1String("edit-undo");
        if (!undo && a->objectName() != QLatin1String("edit-redo"))
            continue;
        // Qt has connected these entries to its own undo. Unless that is cut first, one click
        // would run both, and the enabled state would also follow Qt's history and not this
        // class's.
        disconnect(a, &QAction::triggered, nullptr, nullptr);
        connect(a, &QAction::triggered, this, undo ? &MlrRichView::Undo : &MlrRichView::Redo);
        a->setEnabled(undo ? CanUndo() : CanRedo());
    }
    menu->exec(event->globalPos());
    delete menu;
}

bool MlrRichView::viewportEvent(QEvent* event)
{
    // Moves and leaves are only observed here: the event still goes on to QTextEdit at the end.
    if (event->type() == QEvent::MouseMove)
        SetHotItem(static_cast<QMouseEvent*>(event)->position().toPoint());
    else if (event->type() == QEvent::Leave)
        SetHotItem(QPoint(-1, -1));
    if (event->type() == QEvent::ToolTip && (m_options & RichOption::ShowItemHints)) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const RichItemRef ref = ItemAt(help->pos());
        QString hint;
        // When the owner has set itemHint its answer is final, even an empty one. Otherwise an
        // item shows its link target, or the picture's alternative text if it has no link.
        if (ref.IsValid() && itemHint) {
            hint = itemHint(ref);
        } else if (ref.IsValid()) {
            const RichItem item = Item(ref);
            hint = !item.linkTarget.isEmpty() ? item.linkTarget : item.picture.altText;
        }
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, viewport());
        // Returning true ends the event here, so no other tooltip is looked for once this option
        // is on.
        return true;
    }
    return QTextEdit::viewportEvent(event);
}

QString MlrRichView::ClipboardHtml(QTextDocument& part) const
{
    // Works on a copy of the hooks: the progress callback and the link writer are changed for the
    // clipboard alone, and the view's own hooks stay as they are.
    RichHooks own = hooks;
    own.progress = {};
    if (clipboardLink)
        own.writeHyperlink = clipboardLink;
    // Outside a build the picture hooks leave every picture to the writer's data: URL.
    HtmlWriter writer(part, m_style, own);
    const QString body = writer.Html();
    // A page of its own, its style sheet in its head: what reads it (a browser, a web editor,
    // a word processor) has no sheet of ours. The fragment marks are what Windows' and
    // browsers' clipboard pages carry around the copied part.
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<style>\n") + writer.Css() +
           QStringLiteral("</style>\n</head>\n<body>\n<!--StartFragment-->") + body +
           QStringLiteral("<!--EndFragment-->\n</body>\n</html>\n");
}

// Each option adds one more format to the same object, which passes to the caller. A program that
// pastes picks the format it understands.
QMimeData* MlrRichView::createMimeDataFromSelection() const
{
    auto* mime = new QMimeData;
    const QTextCursor c = textCursor();
    const QTextDocumentFragment fragment = c.selection();
    if (m_options & RichOption::CopyUnicodeText)
        mime->setText(fragment.toPlainText());
    if (m_options & (RichOption::CopyNative | RichOption::CopyRtf)) {
        // The selection is put into a document of its own because the stream, RTF and HTML writers
        // take whole documents. It is thrown away at the end of the block, so it keeps no undo
        // history.
        QTextDocument part;
        part.setUndoRedoEnabled(false);
        QTextCursor(&part).insertFragment(fragment);
        // A picture known by name is looked up through the source document, which the temporary
        // one can't do. Its bytes are therefore put into the copy, and the writers below find them
        // there.
        EmbedPictureData(part, m_style, [this](const RichItem& item) { return GraphicOf(*m_doc, item); });
        if (m_options & RichOption::CopyNative) {
            RichStreamOptions options;
            options.savePictureData = true;
            mime->setData(QString::fromLatin1(kNativeMimeType), SaveStream(part, m_style, options));
        }
        if (m_options & RichOption::CopyRtf) {
            const QByteArray rtf = RtfWriter(part, m_style, hooks).Write();
            // The same bytes go out under both names in use for RTF, since readers differ in which
            // one they ask for. PasteFrom looks for both as well.
            mime->setData(QStringLiteral("text/rtf"), rtf);
            mime->setData(QStringLiteral("application/rtf"), rtf);
            mime->setHtml(ClipboardHtml(part));
        }
    }
    // A bitmap is offered only when the selection is exactly one character and that character is a
    // picture.
    if ((m_options & RichOption::CopyPictures) && c.selectionEnd() - c.selectionStart() == 1) {
        QTextCursor one(m_doc);
        // charFormat() describes the character before the cursor, so the cursor goes to the end of
        // the selection to read the selected one.
        one.setPosition(c.selectionEnd());
        const QTextCharFormat f = one.charFormat();
        if (f.intProperty(kItemStyleNoProperty) == kPictureStyleNo) {
            QImage image = QImage::fromData(f.property(kPictureDataProperty).toByteArray());
            if (image.isNull()) {
                // A picture known by name: the graphic its document supplies.
                RichItems items(m_style, DataAtCursor(one));
                const int index = FirstItemStartingAt(items, c.selectionStart());
                // An index equal to the count means that no item starts at the selection.
                if (index < items.Count()) {
                    try {
                        if (const RichGraphicPtr g = GraphicOf(*m_doc, items.Item(index)))
                            image = QImage::fromData(g->Bytes());
                    } catch (...) {
                    }
                }
            }
            if (!image.isNull())
                mime->setImageData(image);
        }
    }
    return mime;
}

namespace {

// Plain text as the author would have typed it: each line a paragraph of its own, opened
// as Enter opens one (no page break, float clearing or list restart taken along).
void InsertLines(QTextCursor& c, const QString& text, const RichStyle& style)
{
    // Pasted text replaces the selection, as typing would.
    if (c.hasSelection())
        c.removeSelectedText();
    // The pair \r\n stands first so that it counts as one line end: "a\r\nb" gives two lines, not
    // three with an empty one between.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n|\u2029"));
    const QStringList lines = text.split(lineEnd);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The first line continues the paragraph at the caret and each later one opens its own.
        // Text that ends in a line break therefore leaves a new empty paragraph behind it.
        if (i > 0) {
            QTextBlockFormat block = c.blockFormat();
            block.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
            block.clearProperty(kClearFloatsProperty);
            block.clearProperty(kListStartProperty);
            c.insertBlock(block, TypingFormat(c, &style));
        }
        if (!lines[i].isEmpty())
            InsertTypedText(c, lines[i], &style);
    }
}

// The source a picture on the clipboard names: the first address of its list, or the src
// of the page the clipboard also holds.
QString ClipboardPictureSource(const QMimeData& source, const std::optional<RichPictureLeftOut>& fromPage)
{
    // The source named by the page takes precedence over the clipboard's list of addresses. From
    // the list, a local file gives its path and anything else its full address; an empty result
    // means that no source is known.
    if (fromPage)
        return fromPage->source;
    for (const QUrl& url : source.urls())
        if (url.isValid())
            return url.isLocalFile() ? url.toLocalFile() : url.toString();
    return {};
}

} // namespace

// Tries the native stream, RTF, HTML, a bitmap and plain text in this order and returns true with
// the first that goes in. A format that is present but can't be used doesn't end the paste; the
// next one gets its turn.
bool MlrRichView::PasteFrom(const QMimeData& source)
{
    // Emptied first so that what an earlier paste left out isn't reported for this one.
    m_pasteLeftOut.clear();
    const QString native = QString::fromLatin1(kNativeMimeType);
    if (source.hasFormat(native)) {
        try {
            if (InsertStreamAtCaret(source.data(native)))
                return true;
        } catch (const RichStreamError&) {
            // a stream we can't read: the next format that is there
        }
    }
    for (const char* type : {"text/rtf", "application/rtf"}) {
        const QString rtfType = QString::fromLatin1(type);
        if (!source.hasFormat(rtfType))
            continue;
        // Set inside the edit, so it stays false unless the reader has run and accepted the data.
        // The loop then goes on to the other RTF type, and after that to HTML.
        bool read = false;
        Edit([&](QTextCursor& c) {
            RtfReader reader(m_style, hooks);
            read = reader.Insert(source.data(rtfType), c);
        });
        if (read)
            return true;
    }
    // A page whose only content is a picture that couldn't be had, beside that picture's
    // bytes (a browser's "copy image"): the bytes go in, named as the page names them.
    std::optional<RichPictureLeftOut> pagePicture;
    if (source.hasHtml() && CanChange()) {
        // The page is read before the document is touched: fetching its pictures takes time.
        HtmlReadOptions options;
        options.fileUrls = true;
        HtmlReader reader(hooks, options);
        // The clipboard's page is text already: a byte-order mark keeps a charset its meta
        // element names from decoding it a second time.
        const std::optional<HtmlReadPage> page = reader.Read("\xEF\xBB\xBF" + source.html().toUtf8(), m_style);
        // All conditions have to hold: the page has nothing else in it, exactly one picture was
        // left out, and the clipboard has an image. A page with text and a missing picture is
        // still inserted as a page.
        if (page && page->empty && reader.LeftOut().size() == 1 && source.hasImage()) {
            pagePicture = reader.LeftOut().front();
        } else if (page) {
            bool read = false;
            try {
                read = Edit([&](QTextCursor& c) { HtmlReader::Insert(*page, c, m_style); });
            } catch (const std::exception& e) {
                // A failed insertion is logged and not passed on, so the bitmap or the plain text
                // can still be pasted.
                qWarning().noquote() << "The pasted page couldn't be inserted:" << e.what();
            }
            if (read) {
                // Taken over only once the page is in. If the paste ends up using another format,
                // the page's missing pictures don't concern it.
                m_pasteLeftOut = reader.LeftOut();
                return true;
            }
        }
    }
    if (source.hasImage()) {
        const QImage image = qvariant_cast<QImage>(source.imageData());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The bitmap is encoded as PNG in memory. A null image or a failed save inserts nothing
        // and lets the paste go on to plain text.
        if (!image.isNull() && image.save(&buffer, "PNG")) {
            RichItem picture;
            picture.kind = RichItemKind::Picture;
            picture.styleNo = kPictureStyleNo;
            picture.picture.data = png;
            picture.picture.graphicClass = QStringLiteral("PNG");
            // Only a name: the picture holds its bytes.
            picture.picture.imageFileName = ClipboardPictureSource(source, pagePicture);
            if (InsertItemAtCaret(picture))
                return true;
        }
    }
    // Reached only if the bitmap didn't go in either, so now the page's picture really is left out
    // and is recorded, even when the text below is inserted.
    if (pagePicture)
        m_pasteLeftOut = {*pagePicture};
    if (source.hasText())
        return Edit([&](QTextCursor& c) { InsertLines(c, source.text(), m_style); });
    return false;
}

void MlrRichView::insertFromMimeData(const QMimeData* source)
{
    // AfterPaste is emitted whether or not anything was inserted, so a listener can't take it as a
    // sign of success.
    if (source)
        PasteFrom(*source);
    emit AfterPaste();
}

QPointF MlrRichView::ViewScrollOffset() const { return Offset(); }

void MlrRichView::ViewTakeFocus()
{
    // A control that isn't visible, or whose policy refuses focus, is left alone.
    if (focusPolicy() != Qt::NoFocus && isVisible())
        setFocus();
}

// Spelling, widths, options and the clipboard link are taken over from the setup whatever they
// were before. The key handlers move as a pair, and only to an editable control.
void MlrRichView::ViewSetUp(const RichViewSetup& setup)
{
    liveSpelling = setup.liveSpelling;
    SetTextWidths(setup.minTextWidth, setup.maxTextWidth);
    SetOptions(setup.options);
    clipboardLink = setup.clipboardLink;
    // A control that has key handlers of its own keeps them.
    if (m_editable && !keyPress && setup.keyPress) {
        keyDown = setup.keyDown;
        keyPress = setup.keyPress;
    }
}

MlrRichEdit::MlrRichEdit(QWidget* parent) : MlrRichView(parent)
{
    // The base constructor has already worked out the read-only state, so SetEditable applies it
    // again; setting the flag alone wouldn't change how the control behaves.
    SetEditable(true);
}

} // namespace mlr::richtext
