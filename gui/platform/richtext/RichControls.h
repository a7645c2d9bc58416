#pragma once
// The rich-text controls: MlrRichView shows a document (MlrRichDocument, RichEditing.h)
// read-only, MlrRichEdit edits one. Each owns its document, paints through RichPaint, so
// borders, shading and tab leaders look as on report pages, and hands the document's
// operations on: changes, undo, streams and the rest behave as RichEditing.h says, the
// view's cursor being the document's caret. Between BeginUpdate and the outermost EndUpdate
// nothing is repainted.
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

#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichEditing.h"
#include "libs/platform/richtext/RichGraphic.h"
#include "libs/platform/richtext/RichHooks.h"
#include "libs/platform/richtext/RichHtmlReader.h"
#include "libs/platform/richtext/RichStream.h"
#include "libs/platform/richtext/RichStyle.h"

#include <QFlags>
#include <QTextDocument>
#include <QTextEdit>
#include <functional>
#include <optional>
#include <vector>

namespace mlr::richtext {

class RichLiveSpell;


// The clipboard type of the native stream.
inline constexpr const char* kNativeMimeType = "application/x-manulore-richtext";

class MlrRichView : public QTextEdit, private RichDocumentView {
    Q_OBJECT
    // First of the members: the references below are into it.
    MlrRichDocument* m_model;

public:
    explicit MlrRichView(QWidget* parent = nullptr);
    ~MlrRichView() override;

    // The document shown; the operations below that take no view coordinates are its own.
    MlrRichDocument& Model() { return *m_model; }
    QTextDocument& Document() { return *m_doc; }
    RichStyle& Style() { return m_style; }

    // --- items
    RichItems Items(RichData data) { return m_model->Items(data); }
    RichItems Items() { return m_model->Items(); }
    RichItem Item(const RichItemRef& ref) { return m_model->Item(ref); }
    void SetItem(const RichItemRef& ref, const RichItem& item) { m_model->SetItem(ref, item); }
    void DeleteItems(RichData data, int first, int count) { m_model->DeleteItems(data, first, count); }
    bool IterateItems(const std::function<bool(RichItems& items, int index)>& visit) { return m_model->IterateItems(visit); }
    bool InsertItemAtCaret(const RichItem& item, int rows = 1, int columns = 1) { return m_model->InsertItemAtCaret(item, rows, columns); }
    bool ChangeCurrentItem(const std::function<void(RichItem& item)>& change) { return m_model->ChangeCurrentItem(change); }
    void SelectItem(const RichItemRef& ref) { m_model->SelectItem(ref); }
    using ListMarkChange = MlrRichDocument::ListMarkChange;
    bool ChangeListMarks(const ListMarkChange& change, bool wholeDocument = false) { return m_model->ChangeListMarks(change, wholeDocument); }
    // Word-processor keys (the program's key handlers see them first): Tab and Shift+Tab at
    // a list item's start change its level; in a table they go to the next and previous cell
    // (the next past the last cell is a new row) and select its text; Enter on an empty list
    // item ends the list (one level up at a deeper level); Backspace at an item's start
    // removes its marker, and at the start of one without a marker takes it out of the list.
    bool MoveToCell(bool forward) { return m_model->MoveToCell(forward); }
    bool StepListLevel(bool deeper) { return m_model->StepListLevel(deeper); }
    bool EndEmptyListItem() { return m_model->EndEmptyListItem(); }
    bool RemoveListMarker() { return m_model->RemoveListMarker(); }

    std::optional<RichData> InnermostCell() const { return m_model->InnermostCell(); }
    RichItemRef CurrentItem() { return m_model->CurrentItem(); }
    // The item under a point of the viewport; index -1 where there is none.
    RichItemRef ItemAt(const QPoint& viewportPoint);
    qreal ItemTop(const RichItemRef& ref) { return m_model->ItemTop(ref); }

    QString Delimiters() const { return m_model->Delimiters(); }
    void SetDelimiters(const QString& delimiters) { m_model->SetDelimiters(delimiters); }
    QString WordAtCaret() const { return m_model->WordAtCaret(); }
    QTextCursor WordCursorAtCaret() const { return m_model->WordCursorAtCaret(); }
    bool Search(const QString& text, RichSearch how) { return m_model->Search(text, how); }

    // --- layout, updates, changes
    void Format();
    void BeginUpdate() { m_model->BeginUpdate(); }
    void EndUpdate() { m_model->EndUpdate(); }
    bool IsUpdating() const { return m_model->IsUpdating(); }
    bool CanChange() const { return m_model->CanChange(); }
    bool ContentRefused() const { return m_model->ContentRefused(); }

    void BeginUndoGroup() { m_model->BeginUndoGroup(); }
    void EndUndoGroup() { m_model->EndUndoGroup(); }
    int UndoLimit() const { return m_model->UndoLimit(); }
    void SetUndoLimit(int limit) { m_model->SetUndoLimit(limit); }
    bool CanUndo() const { return m_model->CanUndo(); }
    bool CanRedo() const { return m_model->CanRedo(); }
    void Undo() { m_model->Undo(); }
    void Redo() { m_model->Redo(); }
    void RestyleKeepingHistory(const std::function<void()>& restyle) { m_model->RestyleKeepingHistory(restyle); }

    void ApplyStyleConversion(int userValue) { m_model->ApplyStyleConversion(userValue); }
    void ApplyParaStyleConversion(int userValue) { m_model->ApplyParaStyleConversion(userValue); }

    void LoadFromStream(const QByteArray& bytes) { m_model->LoadFromStream(bytes); }
    QByteArray SaveToStream(RichStreamOptions options = {}) { return m_model->SaveToStream(options); }
    bool InsertStreamAtCaret(const QByteArray& bytes) { return m_model->InsertStreamAtCaret(bytes); }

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

    // --- hooks: the document's (the format readers and writers take this set; the
    // picture-needed hook is set through SetPictureNeededHook, which hands it to the document).
    RichHooks& hooks;
    // The program's key handlers; each answers true when it consumed the key. keyDown sees
    // every key first; keyPress then sees the character a key would type (a space also
    // with Ctrl held, a Tab also with Shift) before the control inserts it.
    std::function<bool(QKeyEvent& event)> keyDown;
    std::function<bool(QChar typed, Qt::KeyboardModifiers modifiers)> keyPress;
    // The item hint the program shows for an item (with ShowItemHints); unset, a link's
    // target or a picture's alternative text.
    std::function<QString(const RichItemRef& ref)> itemHint;
    // The document's: a picture's displayed size changed through ChangeCurrentItem.
    std::function<void(const RichItemRef& ref)>& itemResize;
    void SetPictureNeededHook(PictureNeededHook hook) { m_model->SetPictureNeededHook(std::move(hook)); }
    const PictureNeededHook& PictureNeeded() const { return m_model->PictureNeeded(); }
    // What a link of the selection becomes in the HTML put on the clipboard, where the
    // program's own link targets lead nowhere; unset, the write-hyperlink hook's answer.
    std::function<void(RichHyperlinkWrite& link)> clipboardLink;
    // The pictures of a page that the last paste left out, and why.
    const std::vector<RichPictureLeftOut>& PasteLeftOut() const { return m_pasteLeftOut; }

signals:
    // The document's Changed(), once per change the user can see.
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
    // What the document asks of its view.
    QTextCursor ViewCaret() const override { return textCursor(); }
    void SetViewCaret(const QTextCursor& caret) override { setTextCursor(caret); }
    bool ViewReadOnly() const override { return isReadOnly(); }
    void SuspendViewUpdates(bool suspended) override;
    void ViewContentReplaced() override;
    void ViewFormat() override { Format(); }
    bool ViewEdits() const override { return m_editable; }
    QPointF ViewScrollOffset() const override;
    void ViewTakeFocus() override;
    void ViewRepaint() override { viewport()->update(); }
    void ViewSetUp(const RichViewSetup& setup) override;

    void OnContentsChanged();
    // Tell the object handler what is selected and which own item the mouse is over.
    void OnSelectionChanged();
    void SetHotItem(const QPoint& viewportPoint);
    void ApplyTextWidth();
    void ApplyReadOnly();
    void ApplyInteraction();
    bool Edit(const std::function<void(QTextCursor& cursor)>& change) { return m_model->Edit(change); }
    void PaintMarks(QPainter& painter, const QRectF& clip) const;
    void PaintGrid(QPainter& painter, QTextTable* table) const;
    QPointF Offset() const;

    QTextDocument* m_doc;
    RichStyle& m_style;
    RichOptions m_options = RichOption::AllowSelection;
    int m_minTextWidth = 0, m_maxTextWidth = 0;
    bool m_editable = false;
    RichLiveSpell* m_liveSpell = nullptr;
    std::vector<RichPictureLeftOut> m_pasteLeftOut;
};

class MlrRichEdit : public MlrRichView {
    Q_OBJECT
public:
    explicit MlrRichEdit(QWidget* parent = nullptr);
};

} // namespace mlr::richtext
