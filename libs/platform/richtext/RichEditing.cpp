/*
 * Puts an editing layer over a QTextDocument: items addressed by index, a caret, search, limited
 * undo, loading and saving, and list and table commands. Commands at the caret run through Edit,
 * which asks CanChange, wraps the change in one edit block and stores the caret again; changes
 * addressed by item run through Batch, which doesn't ask and can switch undo recording off. The
 * caret lives in the attached view if there is one, otherwise in this object. Updates nest, and a
 * change signalled within them is announced once, when the outermost ends. A load that fails with
 * a stream error blocks editing, undo and saving until a later load succeeds.
 */
#include "libs/platform/richtext/RichEditing.h"

#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <QAbstractTextDocumentLayout>
#include <QAbstractUndoItem>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <algorithm>
#include <stdexcept>

namespace mlr::richtext {

// Binary search, so the items must stand in ascending order of their starts. The result runs from
// 0 to Count(), which means no such item. With starts 0, 5 and 9 and position 5 it is 1, or 2 when
// `after` asks for a start beyond the position.
int FirstItemStartingAt(RichItems& items, int position, bool after)
{
    int lo = 0, hi = items.Count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const int start = items.Range(mid).first;
        if (after ? start > position : start >= position)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// In a merged cell row() and column() name its top left square, so any position within the cell
// gives the same data. A cursor outside tables gives the whole document.
RichData DataAtCursor(const QTextCursor& cursor)
{
    if (QTextTable* table = cursor.currentTable()) {
        const QTextTableCell cell = table->cellAt(cursor);
        return RichData::Cell(table, cell.row(), cell.column());
    }
    return RichData::Of(*cursor.document());
}

// Undo steps are not recorded while it lives; the stack is empty afterwards, since the
// steps before would replay at positions the change moved.
struct MlrRichDocument::UndoPause {
    MlrRichDocument& doc;
    explicit UndoPause(MlrRichDocument& d) : doc(d) { doc.m_doc->setUndoRedoEnabled(false); }
    ~UndoPause()
    {
        // A limit of 0 leaves recording off for good; a negative or positive one turns it on
        // again.
        doc.m_doc->setUndoRedoEnabled(doc.m_undoLimit != 0);
        doc.m_undoSteps = 0;
    }
};

// m_caret is built from m_doc, so the class must declare m_doc before it.
MlrRichDocument::MlrRichDocument(QObject* parent) : QObject(parent), m_doc(new QTextDocument(this)), m_caret(m_doc)
{
    InstallObjectHandler(*m_doc);
    connect(m_doc, &QTextDocument::contentsChanged, this, &MlrRichDocument::OnContentsChanged);
    connect(m_doc, &QTextDocument::undoCommandAdded, this, &MlrRichDocument::OnUndoCommandAdded);
}

MlrRichDocument::~MlrRichDocument() = default;

// The result is a copy: moving it has no effect until it is handed to SetCaret.
QTextCursor MlrRichDocument::Caret() const { return m_view ? m_view->ViewCaret() : m_caret; }

void MlrRichDocument::SetCaret(const QTextCursor& caret)
{
    if (m_view)
        m_view->SetViewCaret(caret);
    else
        m_caret = caret;
}

// ---------------------------------------------------------------- items

RichItems MlrRichDocument::Items(RichData data) { return RichItems(m_style, data); }

RichItem MlrRichDocument::Item(const RichItemRef& ref) { return Items(ref.data).Item(ref.index); }

// Not recorded for undo, so the history is empty afterwards; ChangeCurrentItem is the counterpart
// that can be undone.
void MlrRichDocument::SetItem(const RichItemRef& ref, const RichItem& item)
{
    Batch(false, [&] { Items(ref.data).SetItem(ref.index, item); });
}

void MlrRichDocument::DeleteItems(RichData data, int first, int count)
{
    RichItems items = Items(data);
    // Checked before the first deletion, so a bad range throws with the document unchanged.
    if (first < 0 || count < 0 || first + count > items.Count())
        throw std::out_of_range("no rich-text items in this range");
    // From the last: each deletion leaves the items before it valid, so the list is built once.
    Batch(false, [&] {
        for (int i = first + count - 1; i >= first; --i)
            items.DeleteItem(i);
    });
}

// Recording stays on: what visit changes can be undone, and Batch's edit block makes it one step.
bool MlrRichDocument::IterateItems(const std::function<bool(RichItems& items, int index)>& visit)
{
    bool result = true;
    Batch(true, [&] { result = richtext::IterateItems(m_style, RichData::Of(*m_doc), visit); });
    return result;
}

bool MlrRichDocument::InsertItemAtCaret(const RichItem& item, int rows, int columns)
{
    return Edit([&](QTextCursor& c) {
        if (c.hasSelection())
            c.removeSelectedText();
        // At a block's start the item already begins a paragraph, and opening another would leave
        // an empty one before it.
        const bool open = item.kind != RichItemKind::Table && item.newParagraph && !c.atBlockStart();
        // A new table takes the caret into its first cell; Edit stores `c` as the caret once the
        // block is closed.
        if (QTextTable* table = InsertItem(m_style, c, item, open, rows, columns))
            c = table->cellAt(0, 0).firstCursorPosition();
    });
}

bool MlrRichDocument::ChangeCurrentItem(const std::function<void(RichItem& item)>& change)
{
    const RichItemRef ref = CurrentItem();
    if (!ref.IsValid())
        return false;
    bool resized = false;
    const bool changed = Edit([&](QTextCursor&) {
        RichItems items = Items(ref.data);
        RichItem item = items.Item(ref.index);
        const RichPicture before = item.picture;
        change(item);
        // Compared with the copy taken before the change, because `change` works on the item in
        // place.
        resized = item.kind == RichItemKind::Picture && (item.picture.width != before.width || item.picture.height != before.height);
        items.SetItem(ref.index, item);
    });
    // Called only after Edit has closed its block, so the hook meets the finished document.
    if (changed && resized && itemResize)
        itemResize(ref);
    return changed;
}

void MlrRichDocument::SelectItem(const RichItemRef& ref)
{
    const auto [start, end] = Items(ref.data).Range(ref.index);
    QTextCursor c(m_doc);
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    SetCaret(c);
}

std::optional<RichData> MlrRichDocument::InnermostCell() const
{
    const QTextCursor c = Caret();
    if (!c.currentTable())
        return std::nullopt;
    return DataAtCursor(c);
}

// Between two items on a line the left one is current; at a paragraph's start it is the one that
// begins there. With items at 0 to 5 and 5 to 9 and the caret at 5 within a paragraph, the search
// gives 1 and the result is item 0.
RichItemRef MlrRichDocument::CurrentItem()
{
    const QTextCursor c = Caret();
    const RichData data = DataAtCursor(c);
    RichItems items = Items(data);
    const int pos = c.position();
    const int k = FirstItemStartingAt(items, pos);
    if (k < items.Count() && c.atBlockStart() && items.Range(k).first == pos)
        return {data, k};
    if (k > 0)
        return {data, k - 1};
    // No item starts before the caret here, so the first one is taken; the index is -1 when there
    // are none.
    return {data, items.Count() > 0 ? 0 : -1};
}

RichItemRef MlrRichDocument::ItemAtPosition(int position)
{
    QTextCursor c(m_doc);
    c.setPosition(position);
    const RichData data = DataAtCursor(c);
    RichItems items = Items(data);
    // One before the first item that starts beyond the position is the last that starts at or
    // before it. Its end is exclusive, so a position outside every item gives an empty reference,
    // unlike CurrentItem, which falls back on a neighbour.
    const int k = FirstItemStartingAt(items, position, true) - 1;
    if (k >= 0 && position < items.Range(k).second)
        return {data, k};
    return {};
}

// In document coordinates: the line's place is relative to its block, hence the block's origin is
// added.
QPointF MlrRichDocument::LineTopAt(int position) const
{
    const QTextBlock block = m_doc->findBlock(position);
    const QPointF origin = m_doc->documentLayout()->blockBoundingRect(block).topLeft();
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    // The layout has no line for the position, as in a block not laid out yet: the block's corner
    // stands in.
    if (!line.isValid())
        return origin;
    return origin + QPointF(line.cursorToX(position - block.position()), line.y());
}

qreal MlrRichDocument::ItemTop(const RichItemRef& ref)
{
    RichItems items = Items(ref.data);
    // A table is measured by its frame, since the first line of its text can lie lower, below
    // border and padding.
    if (QTextTable* table = items.Table(ref.index))
        return m_doc->documentLayout()->frameBoundingRect(table).top();
    return LineTopAt(items.Range(ref.index).first).y();
}

// The object replacement character stands for pictures and other inline objects, so these end a
// word too.
bool MlrRichDocument::IsDelimiter(QChar c) const
{
    return c.isSpace() || c == QChar::ObjectReplacementCharacter || c == QChar::ParagraphSeparator ||
           c == QChar::LineSeparator || m_delimiters.contains(c);
}

// Grows both ways from the position but never leaves the paragraph. In "ab cd" offset 2 gives
// "ab", as the character before it belongs to a word, and offset 3 gives "cd". Between two
// delimiters the range is empty.
std::pair<int, int> MlrRichDocument::WordBounds(int position) const
{
    const QTextBlock block = m_doc->findBlock(position);
    const QString text = block.text();
    int start = position - block.position(), end = start;
    while (start > 0 && !IsDelimiter(text[start - 1]))
        --start;
    while (end < text.size() && !IsDelimiter(text[end]))
        ++end;
    return {block.position() + start, block.position() + end};
}

QString MlrRichDocument::WordAtCaret() const { return WordCursorAtCaret().selectedText(); }

QTextCursor MlrRichDocument::WordCursorAtCaret() const
{
    const auto [start, end] = WordBounds(Caret().position());
    QTextCursor c(m_doc);
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    return c;
}

// Starts at the caret and doesn't wrap around. A hit becomes the selection, so the same call again
// finds the next one; without a hit the caret stays where it was.
bool MlrRichDocument::Search(const QString& text, RichSearch how)
{
    if (text.isEmpty())
        return false;
    QTextDocument::FindFlags flags;
    if (how.backward)
        flags |= QTextDocument::FindBackward;
    if (how.matchCase)
        flags |= QTextDocument::FindCaseSensitively;
    // Qt's whole-word search knows its own word boundaries only: ours are the delimiters.
    const auto whole = [&](const QTextCursor& found) {
        const int start = found.selectionStart(), end = found.selectionEnd();
        // characterCount() includes the final paragraph separator, so an end at one less is the
        // end of the text. Both ends of the document count as word boundaries.
        return (start == 0 || IsDelimiter(m_doc->characterAt(start - 1))) &&
               (end >= m_doc->characterCount() - 1 || IsDelimiter(m_doc->characterAt(end)));
    };
    QTextCursor from = Caret();
    for (;;) {
        const QTextCursor found = m_doc->find(text, from, flags);
        if (found.isNull())
            return false;
        if (!how.wholeWords || whole(found)) {
            SetCaret(found);
            return true;
        }
        // Searching on from the rejected match moves past it, which is what lets the loop end.
        from = found;
    }
}

// ---------------------------------------------------------------- updates, changes

void MlrRichDocument::Format()
{
    if (m_view)
        m_view->ViewFormat();
    else
        m_doc->markContentsDirty(0, m_doc->characterCount());
}

void MlrRichDocument::BeginUpdate()
{
    // Only the outermost call reaches the view; nested ones just count.
    if (m_updateDepth++ == 0 && m_view)
        m_view->SuspendViewUpdates(true);
}

void MlrRichDocument::EndUpdate()
{
    // A call without its BeginUpdate is ignored, and an inner one ends nothing.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    if (m_view)
        m_view->SuspendViewUpdates(false);
    if (m_changePending) {
        // Cleared before the signal, so a slot that begins and ends an update of its own doesn't
        // announce the same change again.
        m_changePending = false;
        emit Changed();
    }
}

void MlrRichDocument::OnContentsChanged()
{
    if (m_updateDepth > 0)
        m_changePending = true;
    else
        emit Changed();
}

bool MlrRichDocument::CanChange() const { return !m_refused && m_editable && !(m_view && m_view->ViewReadOnly()); }

void MlrRichDocument::SetEditable(bool editable) { m_editable = editable; }

// The guards run in reverse order, also when `change` throws. The edit block closes first, while
// recording is still off and updates still held, so the change leaves no undo step and its signal
// only sets the pending flag. Then recording returns, and last the update ends.
void MlrRichDocument::Batch(bool recordUndo, const std::function<void()>& change)
{
    BeginUpdate();
    const auto end = qScopeGuard([this] { EndUpdate(); });
    std::optional<UndoPause> pause;
    if (!recordUndo)
        pause.emplace(*this);
    // Within one edit block the layout hears of the changes once, at its end: otherwise a
    // shown document relayouts after each item and a walk over n items costs n layouts.
    QTextCursor block(m_doc);
    block.beginEditBlock();
    const auto close = qScopeGuard([&block] { block.endEditBlock(); });
    change();
}

// True means that `change` was run, not that it altered anything. If it throws, the block is still
// closed but the caret isn't stored.
bool MlrRichDocument::Edit(const std::function<void(QTextCursor& cursor)>& change)
{
    if (!CanChange())
        return false;
    QTextCursor c = Caret();
    {
        // The inner scope closes the block before SetCaret, so a view gets the caret only when the
        // change is complete.
        c.beginEditBlock();
        const auto end = qScopeGuard([&c] { c.endEditBlock(); });
        change(c);
    }
    SetCaret(c);
    return true;
}

void MlrRichDocument::BeginUndoGroup()
{
    ++m_undoGroupDepth;
    // The document counts open edit blocks, not the cursor, so a temporary one may open a block
    // that another closes.
    QTextCursor(m_doc).beginEditBlock();
}

void MlrRichDocument::EndUndoGroup()
{
    // An end without a begin must not close a block that someone else has open.
    if (m_undoGroupDepth == 0)
        return;
    --m_undoGroupDepth;
    QTextCursor(m_doc).endEditBlock();
}

// QTextDocument keeps every step and offers no way to drop the oldest ones alone, so a
// limit n is kept by counting: only the last n steps may be undone, older ones stay in the
// document unreachable until the stack is emptied (a load, a direct change, a new limit).
// Undo and redo from a view's keys and context menu come through Undo() and Redo().
void MlrRichDocument::SetUndoLimit(int limit)
{
    // Any negative limit means no limit and is kept as -1.
    m_undoLimit = limit < 0 ? -1 : limit;
    // The pause lasts only to the end of this function: it empties the stack, then sets recording
    // by the limit just stored, which is why that comes first.
    UndoPause pause(*this);
}

void MlrRichDocument::OnUndoCommandAdded()
{
    if (m_undoLimit > 0)
        m_undoSteps = std::min(m_undoSteps + 1, m_undoLimit);
}

// With limit 3 and five recorded steps m_undoSteps stays at 3, so after three undos this is false
// although Qt still holds two. Without a limit the count isn't used.
bool MlrRichDocument::CanUndo() const { return m_doc->isUndoAvailable() && (m_undoLimit < 0 || m_undoSteps > 0); }

bool MlrRichDocument::CanRedo() const { return m_doc->isRedoAvailable(); }

// Qt moves the cursor it is given to where the step took effect, so it is stored as the caret
// afterwards.
void MlrRichDocument::UndoStep()
{
    QTextCursor c = Caret();
    m_doc->undo(&c);
    SetCaret(c);
}

void MlrRichDocument::RedoStep()
{
    QTextCursor c = Caret();
    m_doc->redo(&c);
    SetCaret(c);
}

// The flag is cleared before each step and raised by a RestyleUndoItem the step runs. After an
// edit A, a restyle R and an edit B, the first call takes back B, the second R and A together.
void MlrRichDocument::Undo()
{
    if (!CanUndo() || !CanChange())
        return;
    m_passedRestyle = false;
    UndoStep();
    m_undoSteps = std::max(0, m_undoSteps - 1);
    // A restyle shows nothing to undo: the author's step before it goes with it.
    if (std::exchange(m_passedRestyle, false) && CanUndo()) {
        UndoStep();
        m_undoSteps = std::max(0, m_undoSteps - 1);
        m_passedRestyle = false;
    }
}

// The mirror of Undo. With A, the restyle R and B all undone, the first call replays A, tries R,
// finds the flag raised and keeps it; the second replays B. A step tried this way that is no
// restyle is taken back, and the count is restored.
void MlrRichDocument::Redo()
{
    if (!CanRedo() || !CanChange())
        return;
    m_passedRestyle = false;
    RedoStep();
    if (m_undoLimit > 0)
        m_undoSteps = std::min(m_undoSteps + 1, m_undoLimit);
    const auto step = [this] {
        RedoStep();
        if (m_undoLimit > 0)
            m_undoSteps = std::min(m_undoSteps + 1, m_undoLimit);
    };
    if (std::exchange(m_passedRestyle, false) && CanRedo())
        step();
    // A restyle after the step redone comes with it, or the step's text would keep the
    // look of its time; the document can't tell what comes next but by redoing it.
    if (CanRedo()) {
        m_passedRestyle = false;
        const int steps = m_undoSteps;
        const QTextCursor caret = Caret();
        RedoStep();
        if (!std::exchange(m_passedRestyle, false)) {
            UndoStep();
            m_undoSteps = steps;
            // Where the step redone left the caret, not where taking the next one back did.
            QTextCursor back(m_doc);
            back.setPosition(caret.anchor());
            back.setPosition(caret.position(), QTextCursor::KeepAnchor);
            SetCaret(back);
        } else if (m_undoLimit > 0)
            m_undoSteps = std::min(m_undoSteps + 1, m_undoLimit);
    }
}

namespace {

// One end of a restyle step: the start derives the look again after an undo has put back
// the formats of before (edits made while the document undoes are not recorded), the end
// after a redo has put back the formats of the time.
class RestyleUndoItem : public QAbstractUndoItem {
public:
    // One item works in one direction only: with onUndo it acts in undo() and is idle in redo(),
    // without it the reverse. `passed` points to the flag of the document that Undo() and Redo()
    // read.
    RestyleUndoItem(std::function<void()> restyle, bool onUndo, bool* passed) : m_restyle(std::move(restyle)), m_onUndo(onUndo), m_passed(passed) {}
    void undo() override { Run(m_onUndo); }
    void redo() override { Run(!m_onUndo); }

private:
    void Run(bool now)
    {
        if (!now)
            return;
        m_restyle();
        *m_passed = true;
    }
    std::function<void()> m_restyle;
    bool m_onUndo;
    bool* m_passed;
};

} // namespace

// Undo walks a block backwards and redo forwards, so the two items must enclose the restyle: the
// first is then the last to run on undo, the second the last on redo, each after the recorded
// formats are back. Both keep a copy of `restyle` and call it much later, so whatever it refers to
// must live as long as the undo stack.
void MlrRichDocument::RestyleKeepingHistory(const std::function<void()>& restyle)
{
    // Nothing is being recorded, so there is no history to keep in step.
    if (!m_doc->isUndoRedoEnabled()) {
        restyle();
        return;
    }
    QTextCursor block(m_doc);
    block.beginEditBlock();
    m_doc->appendUndoItem(new RestyleUndoItem(restyle, true, &m_passedRestyle));
    restyle();
    m_doc->appendUndoItem(new RestyleUndoItem(restyle, false, &m_passedRestyle));
    block.endEditBlock();
}

// ---------------------------------------------------------------- conversions

void MlrRichDocument::ApplyStyleConversion(int userValue)
{
    // Without a hook no edit is begun, so the caret and the undo stack stay untouched.
    if (hooks.textConversion)
        Edit([&](QTextCursor& c) { richtext::ApplyStyleConversion(m_style, c, hooks.textConversion, userValue); });
}

void MlrRichDocument::ApplyParaStyleConversion(int userValue)
{
    if (hooks.paraConversion)
        Edit([&](QTextCursor& c) { richtext::ApplyParaStyleConversion(m_style, c, hooks.paraConversion, userValue); });
}

// ---------------------------------------------------------------- native stream

void MlrRichDocument::Report(int percent) const
{
    if (hooks.progress)
        hooks.progress(percent == 0 ? RichProgressStage::Starting : percent >= 100 ? RichProgressStage::Ending : RichProgressStage::Running,
                       percent);
}

void MlrRichDocument::LoadFromStream(const QByteArray& bytes)
{
    Report(0);
    // Loading is no change of the user's: no notification, as after an edit.
    BeginUpdate();
    // Dropping the flag first keeps this EndUpdate from emitting Changed. By then Batch has closed
    // its block, so the signals of the load have already come in.
    const auto end = qScopeGuard([this] {
        m_changePending = false;
        EndUpdate();
    });
    try {
        // Earlier undo steps belong to the content being replaced, so they are dropped with it.
        Batch(false, [&] { LoadStream(bytes, *m_doc, m_style); });
    } catch (const RichStreamError&) {
        // The stored bytes stay the only copy: nothing may be edited and saved over them.
        m_refused = true;
        // The view is told after a failed load too, before the error goes on to the caller; the
        // closing progress report is then left out.
        if (m_view)
            m_view->ViewContentReplaced();
        throw;
    }
    // Only a load that succeeds lifts an earlier refusal.
    m_refused = false;
    if (m_view)
        m_view->ViewContentReplaced();
    Report(100);
}

QByteArray MlrRichDocument::SaveToStream(RichStreamOptions options)
{
    if (m_refused)
        throw RichStreamError(QStringLiteral("the control holds content it refused to load"));
    Report(0);
    QByteArray bytes = SaveStream(*m_doc, m_style, options);
    Report(100);
    return bytes;
}

// False when the document may not be changed; the closing progress report comes in that case too.
bool MlrRichDocument::InsertStreamAtCaret(const QByteArray& bytes)
{
    Report(0);
    const bool done = Edit([&](QTextCursor& c) { InsertStream(bytes, c, m_style); });
    Report(100);
    return done;
}

void MlrRichDocument::SetPictureNeededHook(PictureNeededHook hook)
{
    // Copied first and moved second: the other way round the stored hook would be what the move
    // left behind.
    hooks.pictureNeeded = hook;
    SetPictureNeeded(*m_doc, std::move(hook));
}

// ---------------------------------------------------------------- lists and tables

bool MlrRichDocument::ChangeListMarks(const ListMarkChange& change, bool wholeDocument)
{
    return Edit([&](QTextCursor& c) {
        // Both ends are inclusive: the paragraph the selection ends in counts even when it ends at
        // its very start.
        const int first = m_doc->findBlock(c.selectionStart()).blockNumber();
        const int last = m_doc->findBlock(c.selectionEnd()).blockNumber();
        QTextBlock b = wholeDocument ? m_doc->begin() : m_doc->findBlockByNumber(first);
        for (; b.isValid(); b = b.next()) {
            const int n = b.blockNumber();
            if (!wholeDocument && n > last)
                break;
            const RichListMark old = ListMarkOf(b);
            // With the whole document walked, the second argument tells `change` whether the
            // paragraph is in the selection, so it can treat the others differently.
            const RichListMark wanted = change(old, n >= first && n <= last);
            // Paragraphs whose mark stays the same aren't written, so they add nothing to the undo
            // step.
            if (!(wanted == old)) {
                QTextCursor bc(b);
                SetListMark(m_style, bc, wanted);
            }
        }
    });
}

// False means the caret isn't in a table and the caller may handle the key itself; true comes back
// even where there is no cell to go to.
bool MlrRichDocument::MoveToCell(bool forward)
{
    QTextCursor c = Caret();
    QTextTable* table = c.currentTable();
    if (!table)
        return false;
    const QTextTableCell cell = table->cellAt(c);
    if (!cell.isValid())
        return false;
    QTextTableCell target;
    if (forward) {
        int row = cell.row(), column = cell.column() + cell.columnSpan();
        for (;;) {
            if (column >= table->columns()) {
                ++row;
                column = 0;
            }
            if (row >= table->rows())
                break;
            const QTextTableCell next = table->cellAt(row, column);
            // A square covered by a span gives the merged cell, whose own row and column differ
            // from the square's. From a cell of 2 by 2 at the top left of three columns the walk
            // goes to (0,2); from there it passes (1,0) and (1,1) and stops at (1,2).
            if (next.row() == row && next.column() == column) {
                target = next;
                break;
            }
            ++column; // covered by a span
        }
        if (!target.isValid()) {
            // Past the last cell a word processor adds a row.
            const int rows = table->rows();
            // Edit does nothing when the document may not be changed, and the row count shows
            // whether a row came. Without one the caret stays.
            if (!Edit([&](QTextCursor&) { table->appendRows(1); }) || table->rows() == rows)
                return true;
            // The old row count is the index of the row just added.
            target = table->cellAt(rows, 0);
        }
    } else {
        int row = cell.row(), column = cell.column();
        for (;;) {
            // Goes left, then on from the last column of the row above.
            if (--column < 0) {
                if (--row < 0)
                    return true; // the first cell: nowhere to go, and the focus stays
                column = table->columns() - 1;
            }
            const QTextTableCell previous = table->cellAt(row, column);
            if (previous.isValid() && !(previous.row() == cell.row() && previous.column() == cell.column())) {
                target = previous;
                break;
            }
        }
    }
    // The cell's text selected, as word processors do.
    QTextCursor select = target.firstCursorPosition();
    select.setPosition(target.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    SetCaret(select);
    return true;
}

// Acts only with the caret at the start of a list paragraph and nothing selected; otherwise, and
// at the deepest level when going deeper, it is false and the document unchanged. A step up from
// the top level leaves the list.
bool MlrRichDocument::StepListLevel(bool deeper)
{
    const QTextCursor c = Caret();
    const RichListMark mark = ListMarkOf(c.block());
    if (c.hasSelection() || !c.atBlockStart() || !mark.InList() || !CanChange())
        return false;
    RichListMark wanted = mark;
    if (deeper) {
        if (!HasLevelBelow(m_style, mark))
            return false;
        ++wanted.level;
    } else if (mark.level > 0) {
        --wanted.level;
    } else {
        wanted = {};
    }
    // A start number set for the former level isn't taken along to the new one.
    wanted.startFrom = -1;
    return ChangeListMarks([&](const RichListMark&, bool) { return wanted; });
}

bool MlrRichDocument::EndEmptyListItem()
{
    const QTextCursor c = Caret();
    RichListMark mark = ListMarkOf(c.block());
    // A block's length includes its separator, so 1 is an empty paragraph.
    if (c.hasSelection() || !mark.InList() || c.block().length() > 1)
        return false;
    // Enter on an empty item ends the list there, or at a deeper level goes one level up.
    if (mark.level > 0) {
        // One level for each call: an empty item at level 2 goes to 1, then to 0, and the third
        // call takes it out of the list.
        --mark.level;
        // An item that had lost its marker gets one again at the level it moves to.
        mark.marker = true;
        mark.startFrom = -1;
    } else {
        mark = {};
    }
    return ChangeListMarks([&](const RichListMark&, bool) { return mark; });
}

// Takes two calls to leave the list, one for the marker and one for the indent; a paragraph
// already without its marker needs only the second.
bool MlrRichDocument::RemoveListMarker()
{
    const QTextCursor c = Caret();
    RichListMark mark = ListMarkOf(c.block());
    if (c.hasSelection() || !c.atBlockStart() || !mark.InList())
        return false;
    // The marker goes first, the paragraph staying at the list's indent; then the list.
    if (mark.marker) {
        mark.marker = false;
        mark.startFrom = -1;
    } else {
        mark = {};
    }
    return ChangeListMarks([&](const RichListMark&, bool) { return mark; });
}

MlrRichDocument* DocumentOf(QObject* object)
{
    if (!object)
        return nullptr;
    if (auto* doc = qobject_cast<MlrRichDocument*>(object))
        return doc;
    // A view's document is its child and knows it as its view; a document that some other
    // object merely owns has no view.
    for (auto* doc : object->findChildren<MlrRichDocument*>(Qt::FindDirectChildrenOnly))
        if (doc->View())
            return doc;
    return nullptr;
}

RichDocumentView* ViewOf(QObject* object)
{
    // A document passed in gives null even when it has a view: only the view's side of the pair is
    // answered here, whereas DocumentOf takes either.
    if (!object || qobject_cast<MlrRichDocument*>(object))
        return nullptr;
    MlrRichDocument* doc = DocumentOf(object);
    return doc ? doc->View() : nullptr;
}

// Fills in only pictures that have no bytes of their own, so pictures filled by an earlier call
// are not asked for again.
void EmbedPictureData(QTextDocument& doc, const RichStyle& style,
                      const std::function<RichGraphicPtr(const RichItem& item)>& graphicOf)
{
    // One edit block around the walk, so the layout hears of all the pictures at once.
    QTextCursor block(&doc);
    block.beginEditBlock();
    IterateItems(style, RichData::Of(doc), [&](RichItems& items, int index) {
        RichItem item = items.Item(index);
        if (item.kind != RichItemKind::Picture || !item.picture.data.isEmpty())
            return true;
        RichGraphicPtr graphic;
        try {
            graphic = graphicOf(item);
        } catch (...) {
            return true; // a picture that can't be supplied travels by its name alone
        }
        // No graphic, or one without bytes, leaves the item as it was. The item is a copy, so the
        // bytes reach the document only through SetItem.
        if (graphic && !graphic->Bytes().isEmpty()) {
            item.picture.data = graphic->Bytes();
            items.SetItem(index, item);
        }
        return true;
    });
    block.endEditBlock();
}

} // namespace mlr::richtext
