/*
 * Finds misspelled words paragraph by paragraph and draws a wavy line under them. Each checked
 * paragraph leaves an entry in m_checked, and everything else works from that: CheckVisible and
 * Slice fill the gaps, OnContentsChange removes entries of edited paragraphs, and Marks and Paint
 * read what is there. The visible paragraphs go first, then a zero-interval timer runs Slice until
 * no paragraph lacks an entry. Answers per word are kept in m_answers, so a repeated word is asked
 * about once until Start, Clear or Revalidate drops the answer. Set isMisspelled before Start,
 * which otherwise leaves checking off.
 */
#include "gui/platform/richtext/RichLiveSpell.h"

#include "gui/platform/richtext/RichControls.h"
#include "libs/platform/spell/SpellWords.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

namespace mlr::richtext {

// Walks from the widget up through its parents, so one negative tag on a container covers
// everything inside it. A tag that does not convert to a number counts as 0 and excludes nothing.
bool IsSpellCheckExcluded(const QWidget* aWidget)
{
    for (const QWidget* w = aWidget; w; w = w->parentWidget()) {
        const QVariant tag = w->property("Tag");
        if (tag.isValid() && tag.toInt() < 0)
            return true;
    }
    return false;
}

RichLiveSpell::RichLiveSpell(MlrRichView& aView) : QObject(&aView), m_view(aView)
{
    m_idle.setSingleShot(true);
    // An interval of 0 fires as soon as the event loop has handled its waiting events, so input
    // gets its turn between two slices.
    m_idle.setInterval(0);
    connect(&m_idle, &QTimer::timeout, this, &RichLiveSpell::Slice);
    connect(&aView.Document(), &QTextDocument::contentsChange, this, &RichLiveSpell::OnContentsChange);
    connect(aView.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_active && !IsComplete())
            CheckVisible();
    });
}

void RichLiveSpell::Start()
{
    // Clearing first also empties m_answers, so a restart asks about every word afresh. It happens
    // before the exclusion test, so a control that has become excluded loses its old marks.
    Clear();
    if (IsSpellCheckExcluded(&m_view) || !isMisspelled)
        return;
    m_active = true;
    CheckVisible();
    Schedule();
}

void RichLiveSpell::Clear()
{
    // Taken before the table is emptied, since afterwards nothing tells whether a repaint is
    // needed to wipe old underlines.
    const bool hadMarks = !m_checked.isEmpty();
    m_active = false;
    m_idle.stop();
    m_checked.clear();
    m_answers.clear();
    m_nextPosition = 0;
    if (hadMarks)
        m_view.viewport()->update();
}

bool RichLiveSpell::Misspelled(const QString& aWord)
{
    const auto it = m_answers.constFind(aWord);
    if (it != m_answers.constEnd())
        return it.value();
    // With no function set the answer is false, and it is stored like any other.
    const bool wrong = isMisspelled && isMisspelled(aWord);
    m_answers.insert(aWord, wrong);
    return wrong;
}

void RichLiveSpell::CheckBlock(const QTextBlock& aBlock)
{
    BlockMarks marks;
    const QString text = aBlock.text();
    for (const spell::WordRange& r : spell::SplitWords(text))
        if (Misspelled(text.mid(r.start, r.length))) {
            marks.starts << r.start;
            marks.lengths << r.length;
        }
    // The entry is stored even when the paragraph has no mistakes: an empty one means checked and
    // correct, a missing one means still to be checked. Inserting replaces an earlier entry.
    m_checked.insert(aBlock.fragmentIndex(), marks);
}

void RichLiveSpell::CheckVisible()
{
    const QRect area = m_view.viewport()->rect();
    QTextBlock block = m_view.cursorForPosition(area.topLeft()).block();
    const QTextBlock last = m_view.cursorForPosition(area.bottomRight()).block();
    bool changed = false;
    // Paragraphs that already have an entry are passed over, so scrolling back over checked text
    // costs no new check.
    for (; block.isValid(); block = block.next()) {
        if (!m_checked.contains(block.fragmentIndex())) {
            CheckBlock(block);
            changed = true;
        }
        if (block == last)
            break;
    }
    if (changed)
        m_view.viewport()->update();
}

void RichLiveSpell::Slice()
{
    if (!m_active)
        return;
    QTextDocument& doc = m_view.Document();
    // The place to go on from is kept as a text position, not as a block, because edits may remove
    // blocks between slices. A position past the end finds no block, and the slice begins at the
    // top.
    QTextBlock block = doc.findBlock(m_nextPosition);
    if (!block.isValid())
        block = doc.begin();
    int checked = 0;
    bool wrapped = false;
    // From where the last slice stopped to the end, then once more from the start for
    // paragraphs edited behind it.
    while (checked < sliceParagraphs) {
        if (!block.isValid()) {
            if (wrapped)
                break;
            wrapped = true;
            block = doc.begin();
            continue;
        }
        // Only paragraphs really checked count against the limit. With 450 unchecked paragraphs
        // and a limit of 200, three slices check 200, 200 and 50; the third then wraps, finds
        // nothing more and stops at the second end.
        if (!m_checked.contains(block.fragmentIndex())) {
            CheckBlock(block);
            ++checked;
        }
        block = block.next();
    }
    m_nextPosition = block.isValid() ? block.position() : 0;
    if (checked > 0)
        m_view.viewport()->update();
    if (!IsComplete())
        Schedule();
}

void RichLiveSpell::Schedule()
{
    // A timer already waiting is left alone, so repeated edits do not keep pushing the next slice
    // back.
    if (m_active && !m_idle.isActive())
        m_idle.start();
}

bool RichLiveSpell::IsComplete() const
{
    for (QTextBlock b = m_view.Document().begin(); b.isValid(); b = b.next())
        if (!m_checked.contains(b.fragmentIndex()))
            return false;
    return true;
}

void RichLiveSpell::OnContentsChange(int aPosition, int aRemoved, int anAdded)
{
    (void)aRemoved;
    if (m_checked.isEmpty() && !m_active)
        return;
    QTextDocument& doc = m_view.Document();
    QTextBlock block = doc.findBlock(aPosition);
    // If the end of the change lies past the last paragraph, this block is invalid, matches none
    // in the loop, and all entries down to the end of the document are dropped.
    const QTextBlock last = doc.findBlock(aPosition + anAdded);
    for (; block.isValid(); block = block.next()) {
        m_checked.remove(block.fragmentIndex());
        if (block == last)
            break;
    }
    if (m_active) {
        // The edited paragraphs are in view as a rule: they come first, after the edit.
        QTimer::singleShot(0, this, [this] {
            // Clear may have run between the edit and this call, so the state is tested again.
            if (m_active)
                CheckVisible();
        });
        Schedule();
    }
}

// Forgets the stored answer, then checks again only those paragraphs that carry a mark for this
// very word. The other words in them are answered from m_answers.
void RichLiveSpell::Revalidate(const QString& aWord)
{
    m_answers.remove(aWord);
    bool changed = false;
    for (QTextBlock b = m_view.Document().begin(); b.isValid(); b = b.next()) {
        const auto it = m_checked.find(b.fragmentIndex());
        if (it == m_checked.end())
            continue;
        // The stored offsets still fit this text, because an edit removes the entry of the
        // paragraph it touches.
        const QString text = b.text();
        for (int i = 0; i < it->starts.size(); ++i)
            if (text.mid(it->starts[i], it->lengths[i]) == aWord) {
                CheckBlock(b);
                changed = true;
                // One check renews all marks of the paragraph. The loop must end here, as
                // CheckBlock has just replaced the entry it was reading.
                break;
            }
    }
    if (changed)
        m_view.viewport()->update();
}

QVector<RichLiveSpell::Mark> RichLiveSpell::Marks() const
{
    QVector<Mark> out;
    for (QTextBlock b = m_view.Document().begin(); b.isValid(); b = b.next()) {
        const auto it = m_checked.constFind(b.fragmentIndex());
        if (it == m_checked.constEnd())
            continue;
        const QString text = b.text();
        for (int i = 0; i < it->starts.size(); ++i)
            out.push_back({b.position() + it->starts[i], it->lengths[i], text.mid(it->starts[i], it->lengths[i])});
    }
    return out;
}

namespace {

// Draws a zigzag in steps of 2, alternating between 1.5 above aY and aY itself. From 10 to 16 it
// passes x = 12 (up), 14 (down) and 16 (up). The 0.01 in the loop keeps a last point that rounding
// would lose.
void WavyLine(QPainter& aPainter, qreal aLeft, qreal aRight, qreal aY)
{
    if (aRight - aLeft < 1)
        return;
    QPainterPath path(QPointF(aLeft, aY));
    const qreal step = 2;
    bool up = true;
    for (qreal x = aLeft + step; x <= aRight + 0.01; x += step, up = !up)
        path.lineTo(x, aY + (up ? -1.5 : 0));
    aPainter.drawPath(path);
}

} // namespace

void RichLiveSpell::Paint(QPainter& aPainter, const QRectF& aClip) const
{
    if (m_checked.isEmpty())
        return;
    // The view answers in viewport coordinates while the painter works in document coordinates, so
    // the scroll offset is taken off the clip and added to each cursor rectangle. Scrolled down by
    // 300, document y 340 is viewport y 40.
    const QPointF offset(m_view.horizontalScrollBar()->value(), m_view.verticalScrollBar()->value());
    const QRect viewportClip = aClip.translated(-offset).toAlignedRect();
    QTextBlock block = m_view.cursorForPosition(viewportClip.topLeft()).block();
    const QTextBlock last = m_view.cursorForPosition(viewportClip.bottomRight()).block();
    aPainter.save();
    aPainter.setRenderHint(QPainter::Antialiasing, true);
    aPainter.setPen(QPen(QColor(Qt::red), 1));
    aPainter.setBrush(Qt::NoBrush);
    // A cursor of its own, so measuring does not move the user's cursor or selection.
    QTextCursor c(&m_view.Document());
    auto rectAt = [&](int aPosition) {
        c.setPosition(aPosition);
        return QRectF(m_view.cursorRect(c)).translated(offset);
    };
    for (; block.isValid(); block = block.next()) {
        const auto it = m_checked.constFind(block.fragmentIndex());
        if (it != m_checked.constEnd())
            for (int i = 0; i < it->starts.size(); ++i) {
                const int start = block.position() + it->starts[i];
                const int end = start + it->lengths[i];
                const QRectF a = rectAt(start), b = rectAt(end);
                // Equal tops mean that the word starts and ends on the same line, and one stroke
                // is enough.
                if (qAbs(a.top() - b.top()) < 0.5) {
                    WavyLine(aPainter, a.left(), b.left(), a.bottom() - 1);
                    continue;
                }
                // A word wrapped over lines (only a very long one is) is underlined
                // character by character.
                for (int p = start; p < end; ++p) {
                    const QRectF from = rectAt(p), to = rectAt(p + 1);
                    // For the last character on a line the next position already lies on the
                    // following line, so its left edge is no use as a right end. The average
                    // character width stands in for it.
                    const qreal right = qAbs(to.top() - from.top()) < 0.5 ? to.left() : from.left() + m_view.fontMetrics().averageCharWidth();
                    WavyLine(aPainter, from.left(), right, from.bottom() - 1);
                }
            }
        if (block == last)
            break;
    }
    aPainter.restore();
}

} // namespace mlr::richtext
