#pragma once
// The rich-text controls: MlrRichView shows a document read-only, MlrRichEdit edits one.
// Each owns its QTextDocument (with the object handler installed) and its RichStyle, and
// paints through RichPaint, so borders, shading and tab leaders look as on report pages.
//
// Changes come in two kinds:
// - Direct changes (SetItem, DeleteItems) are not undoable. They empty the undo stack,
//   since steps recorded before them would replay at positions they moved.
// - Edits (InsertItemAtCaret, ChangeCurrentItem, typing, conversions, inserting a stream,
//   what an IterateItems visitor changes) are one undo step each, or part of the open undo
//   group; they do nothing when CanChange() is false.
// Both run in one edit block, so a shown control lays the document out once per call,
// never once per item. Loading replaces the content with neither an undo step nor a
// notification.
//
// Changed() is emitted once per change the user can see; between BeginUpdate and the
// outermost EndUpdate nothing is repainted and changes are collected into one Changed().
//
// Undo and redo go through Undo() and Redo() (the keys and the context menu too), which
// keep the undo limit; QTextEdit's own undo() slot doesn't know it.
//
// Positions of items (ItemTop, ItemAt) are in document coordinates, as the layout has
// them; ItemAt takes viewport coordinates and adds the scroll offsets.
//
// Clipboard: copying puts on it, as the options ask, the plain text, the native stream with
// the pictures' bytes (kNativeMimeType), RTF ("text/rtf" and "application/rtf") and with it
// HTML ("text/html": a page of its own whose style sheet is in its head, pictures as data:
// URLs, links as clipboardLink makes them), and, for a selection of one picture, its image.
// Pasting takes the first it can read of the native stream, RTF, HTML, an image (a picture
// holding its own bytes) and text, then emits AfterPaste:
// - HTML is read with no folder of its own: pictures come from data: URLs, from the web
//   through the remotePicture hook and from the files file: addresses name; the ones that
//   can't be had are in PasteLeftOut(). Headings take the "heading n" templates (see
//   RichHtmlReader.h). A page that is only a picture that can't be had, beside that
//   picture's bytes (a browser's "copy image"), pastes the bytes.
// - A picture from the bytes records where the clipboard says they came from (its list of
//   addresses, or the page's src) as image file name, which names it; it is not read again.
// - Text goes in as typed, each line a paragraph of its own.
//
// Own items are painted hot while the mouse is over them and selected while the selection
// holds them (RichCustomItem::state).

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichGraphic.h"
#include "platform/richtext/RichHooks.h"
#include "platform/richtext/RichHtmlReader.h"
#include "platform/richtext/RichStream.h"
#include "platform/richtext/RichStyle.h"

#include <QFlags>
#include <QTextDocument>
#include <QTextEdit>
#include <functional>
#include <optional>
#include <vector>

namespace mlr::richtext {

class RichLiveSpell;

enum class RichOption : quint32 {
    AllowSelection = 1u << 0,     // a view without it takes no selection (an edit always does)
    ScrollToEnd = 1u << 1,        // Format() ends with the view scrolled to the end
    ClientTextWidth = 1u << 2,    // lines wrap at the viewport's width, whatever min/max say
    ShowAnchors = 1u << 3,        // a small marker where a checkpoint sits
    ShowPageBreaks = 1u << 4,     // a dashed line above a paragraph or table that breaks the page
    CopyUnicodeText = 1u << 5,    // what copying puts on the clipboard
    CopyNative = 1u << 6,         //   the native stream (kNativeMimeType)
    CopyPictures = 1u << 7,       //   the picture when the selection is one picture
    CopyRtf = 1u << 8,            //   RTF, as "text/rtf" and "application/rtf"
    DoubleClickSelectsWord = 1u << 9, // by the control's delimiters
    RightClickDeselects = 1u << 10,
    ShowItemHints = 1u << 11,     // a tool tip with a link's target or a picture's alt text
    ShowGridLines = 1u << 12,     // dotted cell lines of tables that draw no border
    FastFormatting = 1u << 13,    // kept only: Qt lays out incrementally anyway
    AssignImageFileNames = 1u << 14, // kept for the HTML writer
};
Q_DECLARE_FLAGS(RichOptions, RichOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(RichOptions)

enum class LiveSpelling { Manual, Automatic };

// An item of a data; index -1 for none.
struct RichItemRef {
    RichData data;
    int index = -1;
    bool IsValid() const { return index >= 0 && data.frame; }
};

struct RichSearch {
    bool backward = false;
    bool matchCase = false;
    bool wholeWords = false; // a match must have delimiters (or its paragraph's ends) on both sides
};

// The clipboard type of the native stream.
inline constexpr const char* kNativeMimeType = "application/x-manulore-richtext";

// Gives every picture of the document (table cells included) that is known by name only
// the bytes of the graphic graphicOf supplies, so a stream saved with picture data carries
// them to a document that can't look the name up. Not undoable.
void EmbedPictureData(QTextDocument& doc, const RichStyle& style,
                      const std::function<RichGraphicPtr(const RichItem& item)>& graphicOf);

class MlrRichView : public QTextEdit {
    Q_OBJECT
public:
    explicit MlrRichView(QWidget* parent = nullptr);
    ~MlrRichView() override;

    QTextDocument& Document() { return *m_doc; }
    RichStyle& Style() { return m_style; }

    // --- items
    RichItems Items(RichData data);
    RichItems Items() { return Items(RichData::Of(*m_doc)); }
    RichItem Item(const RichItemRef& ref);
    // Direct changes (no undo).
    void SetItem(const RichItemRef& ref, const RichItem& item);
    // Deletes `count` items from `first` on, the last one first.
    void DeleteItems(RichData data, int first, int count);
    // Calls visit for every item, from the last to the first, each table's cells before
    // the table (the namespace's IterateItems); what visit changes is one undo step and one
    // change, laid out once at the end.
    bool IterateItems(const std::function<bool(RichItems& items, int index)>& visit);
    // Edits: one undo step each; false when the control can't change. A table item becomes
    // an empty table of rows x columns with the caret in its first cell.
    bool InsertItemAtCaret(const RichItem& item, int rows = 1, int columns = 1);
    bool ChangeCurrentItem(const std::function<void(RichItem& item)>& change);
    void SelectItem(const RichItemRef& ref);
    // Gives every paragraph the selection touches (or the caret's), or with wholeDocument
    // every paragraph, the list mark `change` makes of its own (told whether the paragraph is
    // one the selection touches), as one undo step, the caret staying where it was; false
    // when the control can't change.
    using ListMarkChange = std::function<RichListMark(const RichListMark& mark, bool selected)>;
    bool ChangeListMarks(const ListMarkChange& change, bool wholeDocument = false);
    // Word-processor keys (the program's key handlers see them first): Tab and Shift+Tab at
    // a list item's start change its level; in a table they go to the next and previous cell
    // (the next past the last cell is a new row) and select its text; Enter on an empty list
    // item ends the list (one level up at a deeper level); Backspace at an item's start
    // removes its marker, and at the start of one without a marker takes it out of the list.
    // Each answers whether it handled the key.
    bool MoveToCell(bool forward);
    // Tab and Shift+Tab at the very start of a list item: a level down while its list has
    // one, a level up, and out of the list from the top level (the text kept).
    bool StepListLevel(bool deeper);
    bool EndEmptyListItem();
    bool RemoveListMarker();

    // The innermost table cell that holds the caret, nullopt outside tables.
    std::optional<RichData> InnermostCell() const;
    // The item at the caret in the innermost cell (or the document): the one before the
    // caret, or at the start of a paragraph the one that starts it.
    RichItemRef CurrentItem();
    // The item under a point of the viewport; index -1 where there is none.
    RichItemRef ItemAt(const QPoint& viewportPoint);
    // The top of the line that holds the item's start (of a table: its top), in document
    // coordinates.
    qreal ItemTop(const RichItemRef& ref);

    // Characters that end a word, besides white space and paragraph ends.
    QString Delimiters() const { return m_delimiters; }
    void SetDelimiters(const QString& delimiters) { m_delimiters = delimiters; }
    QString WordAtCaret() const;
    // A cursor over the word at the caret (collapsed at the caret between words), so a
    // spelling suggestion replaces exactly what the checker looked at.
    QTextCursor WordCursorAtCaret() const;
    // Searches from the caret (the selection's end, backward its start) and selects the
    // match; false, the selection unchanged, when there is none.
    bool Search(const QString& text, RichSearch how);

    // --- layout, updates, changes
    void Format();
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return m_updateDepth > 0; }
    // Whether an edit may go ahead: false when read-only or the content was refused.
    bool CanChange() const;
    bool ContentRefused() const { return m_refused; }

    // One undo step of everything until the matching end (nested groups join the outer).
    void BeginUndoGroup();
    void EndUndoGroup();
    // 0: no undo; -1: unlimited; n: the last n steps.
    int UndoLimit() const { return m_undoLimit; }
    void SetUndoLimit(int limit);
    bool CanUndo() const;
    bool CanRedo() const;
    void Undo();
    void Redo();
    // Re-derives the text's look (restyle) after the style set changed, keeping the history:
    // the change is a step that Undo and Redo pass through, and the look a step brings back
    // is derived again from the styles of the moment.
    void RestyleKeepingHistory(const std::function<void()>& restyle);

    // --- conversions of the selection (the typing format at a caret) through the hooks
    void ApplyStyleConversion(int userValue);
    void ApplyParaStyleConversion(int userValue);

    // --- native stream
    // Replaces the content. A stream it can't read leaves the control empty, read-only and
    // refusing to save (so nothing overwrites the stored bytes), and throws RichStreamError.
    void LoadFromStream(const QByteArray& bytes);
    QByteArray SaveToStream(RichStreamOptions options = {});
    // Inserts at the caret as one undo step; false when the control can't change.
    bool InsertStreamAtCaret(const QByteArray& bytes);

    // --- options and settings
    RichOptions Options() const { return m_options; }
    void SetOptions(RichOptions options);
    LiveSpelling liveSpelling = LiveSpelling::Manual;
    // The control's live spelling (its wavy underlines).
    RichLiveSpell& LiveSpell() { return *m_liveSpell; }
    int MinTextWidth() const { return m_minTextWidth; }
    int MaxTextWidth() const { return m_maxTextWidth; }
    // 0: none. Without the client text width option the lines wrap at the viewport's
    // width kept within these.
    void SetTextWidths(int minWidth, int maxWidth);

    // --- hooks: the format readers and writers take this set; the picture-needed hook
    // is set through SetPictureNeededHook, which hands it to the document.
    RichHooks hooks;
    // The program's key handlers; each answers true when it consumed the key. keyDown sees
    // every key first; keyPress then sees the character a key would type (a space also
    // with Ctrl held, a Tab also with Shift) before the control inserts it.
    std::function<bool(QKeyEvent& event)> keyDown;
    std::function<bool(QChar typed, Qt::KeyboardModifiers modifiers)> keyPress;
    // The item hint the program shows for an item (with ShowItemHints); unset, a link's
    // target or a picture's alternative text.
    std::function<QString(const RichItemRef& ref)> itemHint;
    // A picture's displayed size changed through ChangeCurrentItem (the picture commands,
    // the scripts' setters); told after the change.
    std::function<void(const RichItemRef& ref)> itemResize;
    void SetPictureNeededHook(PictureNeededHook hook);
    const PictureNeededHook& PictureNeeded() const { return hooks.pictureNeeded; }
    // What a link of the selection becomes in the HTML put on the clipboard, where the
    // program's own link targets lead nowhere; unset, the write-hyperlink hook's answer.
    std::function<void(RichHyperlinkWrite& link)> clipboardLink;
    // The pictures of a page that the last paste left out, and why.
    const std::vector<RichPictureLeftOut>& PasteLeftOut() const { return m_pasteLeftOut; }

signals:
    void Changed();
    void AfterPaste();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    // Inserts the first format of the clipboard data it can read; false when none.
    bool PasteFrom(const QMimeData& source);
    // The copied part as a page of its own.
    QString ClipboardHtml(QTextDocument& part) const;
    // The edit's own read-only wish; the refused state overrides it.
    void SetEditable(bool editable);

private:
    void OnContentsChanged();
    // Tell the object handler what is selected and which own item the mouse is over.
    void OnSelectionChanged();
    void SetHotItem(const QPoint& viewportPoint);
    void OnUndoCommandAdded();
    void ApplyTextWidth();
    void ApplyReadOnly();
    void ApplyInteraction();
    // The word around a position by the delimiters: its start and end.
    std::pair<int, int> WordBounds(int position) const;
    // Runs changes as one: one notification, one layout, and one undo step or (without
    // recordUndo) none, the stack emptied.
    void Batch(bool recordUndo, const std::function<void()>& change);
    // Runs an edit as one undo step.
    bool Edit(const std::function<void(QTextCursor& cursor)>& change);
    void PaintMarks(QPainter& painter, const QRectF& clip) const;
    void PaintGrid(QPainter& painter, QTextTable* table) const;
    // The document point of the top of the line at a position, x at the position.
    QPointF LineTopAt(int position) const;
    bool IsDelimiter(QChar c) const;
    struct UndoPause;
    QPointF Offset() const;
    void Report(int percent) const;

    QTextDocument* m_doc;
    RichStyle m_style;
    RichOptions m_options = RichOption::AllowSelection;
    QString m_delimiters = QStringLiteral(" .;,:(){}\"/\\<>!?[]");
    int m_minTextWidth = 0, m_maxTextWidth = 0;
    int m_updateDepth = 0;
    bool m_changePending = false;
    int m_undoGroupDepth = 0;
    int m_undoLimit = -1;
    // With a limit: how many of the document's undo steps may still be undone.
    int m_undoSteps = 0;
    // Set when the step just undone or redone was a restyle.
    bool m_passedRestyle = false;
    bool m_editable = false;
    bool m_refused = false;
    RichLiveSpell* m_liveSpell = nullptr;
    std::vector<RichPictureLeftOut> m_pasteLeftOut;
};

class MlrRichEdit : public MlrRichView {
    Q_OBJECT
public:
    explicit MlrRichEdit(QWidget* parent = nullptr);
};

} // namespace mlr::richtext
