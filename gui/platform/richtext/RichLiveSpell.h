#pragma once
// Live spelling of a rich-text control: the misspelled words get a red wavy underline that
// is painted over the layout, never put into the document's formats (so nothing of it is
// saved, copied, undone or counted as a change).
//
// Start checks the paragraphs in view at once and the rest in small slices while the
// program is idle; an edit re-checks the paragraphs it touched, a scroll those that come
// into view. Words are split as the spell layer splits them (SplitWords, with its
// process-wide apostrophe switch). A control whose "Tag" property, or that of one of its
// parents, is negative is never checked. GUI thread only.
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>
#include <functional>

class QPainter;
class QRectF;
class QTextBlock;
class QWidget;

namespace mlr::richtext {

class MlrRichView;

// True when the widget or a parent carries a negative "Tag" property.
bool IsSpellCheckExcluded(const QWidget* aWidget);

class RichLiveSpell : public QObject {
    Q_OBJECT
public:
    explicit RichLiveSpell(MlrRichView& aView);

    // The control's spelling check: true for a misspelled word. Unset, nothing is.
    std::function<bool(const QString& aWord)> isMisspelled;

    // Starts (or restarts, forgetting earlier answers) live spelling.
    void Start();
    // Drops every mark and stops.
    void Clear();
    bool IsActive() const { return m_active; }
    // Asks again about one word (after it was added to a dictionary or ignored): its marks
    // go where it is now spelled right.
    void Revalidate(const QString& aWord);
    // Every paragraph has been checked since the last start or edit.
    bool IsComplete() const;

    struct Mark {
        int position = 0; // document position of the word's first character
        int length = 0;
        QString word;
    };
    // The marks in document order.
    QVector<Mark> Marks() const;
    // How many paragraphs one idle slice checks at most (tests lower it).
    int sliceParagraphs = 200;

    // Paints the marks of the paragraphs that meet the clip (document coordinates; the
    // painter is translated to them).
    void Paint(QPainter& aPainter, const QRectF& aClip) const;

private:
    struct BlockMarks {
        QVector<int> starts, lengths;
    };
    void OnContentsChange(int aPosition, int aRemoved, int anAdded);
    void CheckBlock(const QTextBlock& aBlock);
    void CheckVisible();
    void Slice();
    bool Misspelled(const QString& aWord);
    void Schedule();

    MlrRichView& m_view;
    bool m_active = false;
    // Checked paragraphs by their block's fragment, which stays while the block lives.
    QHash<int, BlockMarks> m_checked;
    QHash<QString, bool> m_answers;
    QTimer m_idle;
    int m_nextPosition = 0;
};

} // namespace mlr::richtext
