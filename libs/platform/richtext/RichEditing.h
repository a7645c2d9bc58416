#pragma once
// The document an author edits, a generator fills and an importer writes, without a widget:
// a QTextDocument with the object handler installed, its RichStyle and hooks, a caret, and
// the changes made to it. MlrRichView (RichControls.h) shows one and adds only what a view
// needs: layout width, painting, keys, the mouse and the clipboard. Without a view the
// document keeps a caret of its own; with one, the view's cursor is the caret.
//
// Changes come in two kinds:
// - Direct changes (SetItem, DeleteItems) are not undoable. They empty the undo stack,
//   since steps recorded before them would replay at positions they moved.
// - Edits (InsertItemAtCaret, ChangeCurrentItem, conversions, inserting a stream, what an
//   IterateItems visitor changes, list marks) are one undo step each, or part of the open
//   undo group; they do nothing when CanChange() is false.
// Both run in one edit block, so a shown document is laid out once per call, never once per
// item. Loading replaces the content with neither an undo step nor a notification.
//
// Changed() is emitted once per change; between BeginUpdate and the outermost EndUpdate
// changes are collected into one Changed().

#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichGraphic.h"
#include "libs/platform/richtext/RichHooks.h"
#include "libs/platform/richtext/RichStream.h"
#include "libs/platform/richtext/RichStyle.h"

#include <QFlags>
#include <QObject>
#include <QTextCursor>
#include <functional>
#include <optional>

class QKeyEvent;
class QTextDocument;

namespace mlr::richtext {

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

// The first item whose start is at or after the position (after: past it; Count() when none).
int FirstItemStartingAt(RichItems& items, int position, bool after = false);
// The data (innermost cell or the root) that holds the cursor's position.
RichData DataAtCursor(const QTextCursor& cursor);

// What a view does with a document (RichControls.h applies them).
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

// What a program gives each view of its documents: the options, text widths and live
// spelling, the link the clipboard's HTML carries, and the key handlers an edit control
// takes when it has none of its own (see MlrRichView's keyDown and keyPress).
struct RichViewSetup {
    RichOptions options = RichOption::AllowSelection;
    int minTextWidth = 0, maxTextWidth = 0;
    LiveSpelling liveSpelling = LiveSpelling::Manual;
    std::function<void(RichHyperlinkWrite& link)> clipboardLink;
    std::function<bool(QKeyEvent& event)> keyDown;
    std::function<bool(QChar typed, Qt::KeyboardModifiers modifiers)> keyPress;
};

// What a document asks of the view that shows it, and what the program's services ask of a
// view through its document without knowing the widget.
class RichDocumentView {
public:
    virtual ~RichDocumentView() = default;
    // An edit control, as opposed to a view that only shows the document.
    virtual bool ViewEdits() const = 0;
    // The document point at the viewport's top left corner (the scroll offsets).
    virtual QPointF ViewScrollOffset() const = 0;
    // Takes the keyboard focus, when the view takes focus at all and is shown.
    virtual void ViewTakeFocus() = 0;
    // Repaints what is shown.
    virtual void ViewRepaint() = 0;
    virtual void ViewSetUp(const RichViewSetup& setup) = 0;
    virtual QTextCursor ViewCaret() const = 0;
    virtual void SetViewCaret(const QTextCursor& caret) = 0;
    virtual bool ViewReadOnly() const = 0;
    // Repainting held from the outermost BeginUpdate to its EndUpdate.
    virtual void SuspendViewUpdates(bool suspended) = 0;
    // The content was replaced (a load, refused or not): its read-only state and layout.
    virtual void ViewContentReplaced() = 0;
    // Lays the document out again at the view's width.
    virtual void ViewFormat() = 0;
};

class MlrRichDocument : public QObject {
    Q_OBJECT
public:
    explicit MlrRichDocument(QObject* parent = nullptr);
    ~MlrRichDocument() override;

    QTextDocument& Document() { return *m_doc; }
    const QTextDocument& Document() const { return *m_doc; }
    RichStyle& Style() { return m_style; }
    // The view that shows the document, or null; it must outlive its attachment.
    void AttachView(RichDocumentView* view) { m_view = view; }
    RichDocumentView* View() const { return m_view; }

    // --- the caret: the view's cursor when one is attached
    QTextCursor Caret() const;
    void SetCaret(const QTextCursor& caret);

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
    // Edits: one undo step each; false when the document can't change. A table item
    // becomes an empty table of rows x columns with the caret in its first cell.
    bool InsertItemAtCaret(const RichItem& item, int rows = 1, int columns = 1);
    bool ChangeCurrentItem(const std::function<void(RichItem& item)>& change);
    void SelectItem(const RichItemRef& ref);
    // Gives every paragraph the selection touches (or the caret's), or with wholeDocument
    // every paragraph, the list mark `change` makes of its own (told whether the paragraph is
    // one the selection touches), as one undo step, the caret staying where it was; false
    // when the document can't change.
    using ListMarkChange = std::function<RichListMark(const RichListMark& mark, bool selected)>;
    bool ChangeListMarks(const ListMarkChange& change, bool wholeDocument = false);
    // A word processor's list and table moves (the view's Tab, Enter and Backspace): to the
    // next or previous cell (a new row past the last) with its text selected; a level down
    // or up at a list item's start (out of the list from the top level); an empty item
    // ending its list (a level up at a deeper level); the marker, then the list, taken off
    // at an item's start. Each answers whether it applied.
    bool MoveToCell(bool forward);
    bool StepListLevel(bool deeper);
    bool EndEmptyListItem();
    bool RemoveListMarker();

    // The innermost table cell that holds the caret, nullopt outside tables.
    std::optional<RichData> InnermostCell() const;
    // The item at the caret in the innermost cell (or the document): the one before the
    // caret, or at the start of a paragraph the one that starts it.
    RichItemRef CurrentItem();
    // The item whose character holds a document position (from a hit test); index -1 where
    // there is none.
    RichItemRef ItemAtPosition(int position);
    // The top of the line that holds the item's start (of a table: its top), in document
    // coordinates; the point of the top of the line at a position, x at the position.
    qreal ItemTop(const RichItemRef& ref);
    QPointF LineTopAt(int position) const;

    // Characters that end a word, besides white space and paragraph ends.
    QString Delimiters() const { return m_delimiters; }
    void SetDelimiters(const QString& delimiters) { m_delimiters = delimiters; }
    bool IsDelimiter(QChar c) const;
    // The word around a position by the delimiters: its start and end.
    std::pair<int, int> WordBounds(int position) const;
    QString WordAtCaret() const;
    // A cursor over the word at the caret (collapsed at the caret between words), so a
    // spelling suggestion replaces exactly what the checker looked at.
    QTextCursor WordCursorAtCaret() const;
    // Searches from the caret (the selection's end, backward its start) and selects the
    // match; false, the selection unchanged, when there is none.
    bool Search(const QString& text, RichSearch how);

    // --- layout, updates, changes
    // Lays the document out again (at its view's width when one shows it).
    void Format();
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return m_updateDepth > 0; }
    // Whether an edit may go ahead: false when read-only or the content was refused.
    bool CanChange() const;
    bool ContentRefused() const { return m_refused; }
    // The document's own wish to be changed (a view adds its own read-only state).
    bool Editable() const { return m_editable; }
    void SetEditable(bool editable);
    // Runs changes as one: one notification, one layout, and one undo step or (without
    // recordUndo) none, the stack emptied.
    void Batch(bool recordUndo, const std::function<void()>& change);
    // Runs an edit at the caret as one undo step; false when the document can't change.
    bool Edit(const std::function<void(QTextCursor& cursor)>& change);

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
    // Replaces the content. A stream it can't read leaves the document empty, read-only and
    // refusing to save (so nothing overwrites the stored bytes), and throws RichStreamError.
    void LoadFromStream(const QByteArray& bytes);
    QByteArray SaveToStream(RichStreamOptions options = {});
    // Inserts at the caret as one undo step; false when the document can't change.
    bool InsertStreamAtCaret(const QByteArray& bytes);

    // --- hooks: the format readers and writers take this set; the picture-needed hook
    // is set through SetPictureNeededHook, which hands it to the document.
    RichHooks hooks;
    // A picture's displayed size changed through ChangeCurrentItem (the picture commands,
    // the scripts' setters); told after the change.
    std::function<void(const RichItemRef& ref)> itemResize;
    void SetPictureNeededHook(PictureNeededHook hook);
    const PictureNeededHook& PictureNeeded() const { return hooks.pictureNeeded; }

signals:
    void Changed();

private:
    struct UndoPause;
    void OnContentsChanged();
    void OnUndoCommandAdded();
    void Report(int percent) const;
    // The document's own undo and redo, the caret moved where the step was.
    void UndoStep();
    void RedoStep();

    QTextDocument* m_doc;
    RichStyle m_style;
    RichDocumentView* m_view = nullptr;
    QTextCursor m_caret;
    QString m_delimiters = QStringLiteral(" .;,:(){}\"/\\<>!?[]");
    int m_updateDepth = 0;
    bool m_changePending = false;
    int m_undoGroupDepth = 0;
    int m_undoLimit = -1;
    // With a limit: how many of the document's undo steps may still be undone.
    int m_undoSteps = 0;
    // Set when the step just undone or redone was a restyle.
    bool m_passedRestyle = false;
    bool m_editable = true;
    bool m_refused = false;
};

// The document a view shows (its own, the child it attached to), or the object itself when
// it is a document; null otherwise.
MlrRichDocument* DocumentOf(QObject* object);
// The view an object is, as its document knows it; null for a document itself and for any
// other object.
RichDocumentView* ViewOf(QObject* object);

// Gives every picture of the document (table cells included) that is known by name only
// the bytes of the graphic graphicOf supplies, so a stream saved with picture data carries
// them to a document that can't look the name up. Not undoable.
void EmbedPictureData(QTextDocument& doc, const RichStyle& style,
                      const std::function<RichGraphicPtr(const RichItem& item)>& graphicOf);

} // namespace mlr::richtext
