#pragma once
// The one door through which the program reads, writes, converts and changes rich text:
// topic contents, library documents and snippets, the merged documents of the generators.
// Stateless: every operation takes the control or document it works on first. An object of
// the wrong class (or null) gets nothing and the empty result (False, '', 0, an invalid item).
// "View" means any rich-text control (MlrRichView) or document (MlrRichDocument), "editor"
// an editable one (MlrRichEdit, or a document that may be edited). What only a control has
// (a point of its viewport, focus, the rich-text actions) is done for controls alone.
//
// Temporary documents have no widget, so they format and measure in any run, a console
// build's too. The caller owns each and frees it with DestroyTemporaryDocument.
//
// Layout is Qt's: the document lays itself out when a position is asked for, so appending,
// conditional processing and library-item replacement never lay out per item or per topic;
// only the operations that report or use a position (anchor positions, moving the caret to
// a point) lay the document out.
//
// Text files and text items are decoded by their byte-order mark, else as UTF-8 when the
// bytes are valid UTF-8, else as windows-1252 (DecodeTextFile).
//
// Every public operation writes a failure to the debug log ("TMlrEditor.Method(OBJECT,
// ...)") and raises it again, unless its description says it absorbs it.
//
// One global instance, MlrEditor, made by the global object loader before the editor
// helper and freed after it.

// The temporary controls' types, which their callers use; the rest needs documents alone.
#include "libs/platform/richtext/RichEditing.h"
#include "libs/platform/richtext/RichHtml.h"
#include "libs/platform/richtext/RichPager.h"
#include "libs/platform/richtext/RichStream.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

struct TMlrTopicContent;

class IMlrCliServiceDebugLogging;
class IMlrCliServiceGraphics;
class IMlrCliServiceUtils;
class QTextCursor;

// Vertical alignment of a picture; one to one with mlr::richtext::PicturePlacement.
enum TMlrVAlign { mlrVaBaseline, mlrVaMiddle, mlrVaAbsTop, mlrVaAbsBottom, mlrVaAbsMiddle, mlrVaLeft, mlrVaRight };
// Alignment of table cells: vertical part first in the name, then the horizontal one.
enum TMlrHVAlignment {
    mlrHVaTopLeft,
    mlrHVaTopCenter,
    mlrHVaTopRight,
    mlrHVaCenterLeft,
    mlrHVaCenter,
    mlrHVaCenterRight,
    mlrHVaBottomLeft,
    mlrHVaBottomCenter,
    mlrHVaBottomRight
};

class TMlrEditor {
public:
    TMlrEditor();
    ~TMlrEditor();
    TMlrEditor(const TMlrEditor&) = delete;
    TMlrEditor& operator=(const TMlrEditor&) = delete;

    // --- temporary documents
    // A document without a control, with the hooks an editor gets (SetupEditorProperties)
    // and the project's style templates copied: no widget is made, nothing is laid out that
    // isn't measured. Freed with DestroyTemporaryDocument.
    mlr::richtext::MlrRichDocument* CreateTemporaryDocument();
    // A report helper whose documents get the picture handler; anchors not shown.
    mlr::richtext::ReportHelper* CreateTemporaryReportHelper();
    // Null is ignored.
    void DestroyTemporaryDocument(mlr::richtext::MlrRichDocument* aDocument);
    void DestroyTemporaryReportHelper(mlr::richtext::ReportHelper* aReportHelper);

    // --- whole documents
    // Empties the view.
    void Clear(QObject* anEditor);
    // Loads a native stream, replacing the document; False for an empty stream and for one
    // the control refuses (it then stays empty and refuses to save).
    bool SetContent(QObject* anEditor, const QByteArray& aContentStream);
    // The whole document as a native stream (the style templates copied first); raises for
    // a control whose load was refused.
    void GetContentAsStream(QObject* anEditor, QByteArray& aStream);
    // Hands the document to the topic content store as the topic's new content; raises for
    // a control whose load was refused.
    void SetAsTopicContent(QObject* anEditor, const QString& aTopicId);
    // The body HTML and the style sheet. While a generator runs: list markers as text when
    // its NumberingAsText is True, text style 0 as the default style when its
    // NormalStyleExport is False, XHTML for XHTML outputs (EPUB, Kindle), and its progress
    // handler attached for the export (detached afterwards, also on failure).
    QString GetContentAsHtml(QObject* anEditor, QString& aCssContent);
    // A writer of the view's document with the options GetContentAsHtml takes from the
    // running generator, for a document exported part by part (HtmlWriter::Continue), which
    // reports no progress of its own; null for no view. It holds the view's document and
    // style: it goes before the view does.
    std::unique_ptr<mlr::richtext::HtmlWriter> CreateHtmlWriter(QObject* anEditor);
    // Paragraphs and line breaks end with CR LF, cells are tab-separated, variables give
    // their label, markers and placeholders nothing.
    QString GetContentAsText(QObject* anEditor);
    // Text is always Unicode here: nothing to convert, kept for its callers.
    void ConvertToUnicode(QObject* aView);
    // Replaces the view's style templates by a copy of the project's (ids kept); nothing
    // when the action module's components aren't there.
    void UpdateStylesFromTemplate(QObject* aView);
    void ApplyStyleToSelection(QObject* anEditor, int aStyleId);
    // Turns the paragraph starts of the selection (of the whole document without one) into
    // line breaks, except the document's first paragraph, list paragraphs and paragraphs
    // after a table or line; one undo step.
    void ConvertParagraphBreaksToLineBreaks(QObject* anEditor, bool doProcessSelectionOnly);

    // --- inserting at the caret (editors only)
    // A file by its extension: pictures become library items, .rtf, .rvf, .txt and HTML are
    // read, other types go through the office converter, else in as text. A name that
    // doesn't exist is taken relative to the project file's folder (blanks trimmed).
    bool InsertFile(QObject* anEditor, const QString& aFile);
    // The content of a document or snippet library item.
    bool InsertFileFromLibraryItem(QObject* anEditor, const QString& aLibraryItem);
    // HTML import of a file (when it exists) or else of the bytes given (null: none).
    bool InsertFileFromLibraryItem(QObject* anEditor, const QString& aFileName, const QByteArray* aStream);
    // A native stream; False for an empty stream or one that can't be read.
    bool InsertStream(QObject* anEditor, const QByteArray& aStream);
    // Appends a topic's content at the end (not at the caret, not undoable); a file topic
    // brings its file's content. A content that can't be read adds nothing and, while a
    // generator runs, logs an error naming the topic.
    void InsertTopicContent(QObject* anEditor, const QString& aTopicId);
    // The same with the topic's content as already read (by a reader of many at once), for a
    // normal topic: only a file topic's content is read here then.
    void InsertReadTopicContent(QObject* anEditor, const QString& aTopicId, const TMlrTopicContent& aContent);
    // The same with the content as ReadTopicForExport read it.
    void InsertReadTopicContent(QObject* anEditor, const QString& aTopicId, const TMlrTopicContent& aContent,
                                const mlr::richtext::RichContent& aParsed);
    void InsertLibraryItem(QObject* anEditor, const QString& aLibraryItem, bool OnlyReplaceContent);
    void InsertHyperLinkToTopicId(QObject* anEditor, const QString& aText, const QString& aLinkedTopicId);
    void InsertHyperLinkToUrl(QObject* anEditor, const QString& aText, const QString& anUrl);
    void InsertAnchorBeforeCurrentItem(QObject* anEditor, const QString& aName);
    void InsertPageBreakBeforeCurrentItem(QObject* anEditor);
    void InsertCondition(QObject* anEditor, const QString& anOperation, const QString& aCondition);
    void SyntaxHighlightSelection(QObject* anEditor, const QString& aLanguageCode);

    // --- anchors, caret and current item
    // Anchor names in document order, table cells included.
    QStringList GetAnchorList(QObject* anEditor);
    // The document y of the anchor of that exact name; 0 when there is none.
    int GetAnchorPosY(QObject* anEditor, const QString& anAnchorName);
    QString GetCurrentAnchorName(QObject* anEditor);
    void RemoveCurrentAnchor(QObject* anEditor);
    mlr::richtext::RichItemRef GetCurrentItem(QObject* anEditor);
    // Places the caret at the item under a point of the viewport.
    void MoveCaretTo(QObject* anEditor, int X, int Y);
    void MoveCarretToEnd(QObject* anEditor);
    void TogglePageBreak(QObject* anEditor);
    void SetCurrentCellsAlignment(QObject* anEditor, TMlrHVAlignment anHVAlignment);

    // --- the picture at the caret (editors only; 0 or '' when the current item isn't one).
    // Setters are one undo step each.
    QString GetCurrentPictureAltText(QObject* anEditor);
    void SetCurrentPictureAltText(QObject* anEditor, const QString& anAltText);
    mlr::richtext::RichColor GetCurrentPictureBackColor(QObject* anEditor);
    void SetCurrentPictureBackColor(QObject* anEditor, mlr::richtext::RichColor aColor);
    // The displayed size; with doConstrainProportions the other side follows (integer
    // arithmetic, set only when above 0).
    int GetCurrentPictureWidth(QObject* anEditor);
    void SetCurrentPictureWidth(QObject* anEditor, int aNewWidth, bool doConstrainProportions);
    int GetCurrentPictureHeight(QObject* anEditor);
    void SetCurrentPictureHeight(QObject* anEditor, int aNewHeight, bool doConstrainProportions);
    int GetCurrentPictureMarginLeftRight(QObject* anEditor);
    void SetCurrentPictureMarginLeftRight(QObject* anEditor, int aNewMargin);
    int GetCurrentPictureMarginTopBottom(QObject* anEditor);
    void SetCurrentPictureMarginTopBottom(QObject* anEditor, int aNewMargin);
    int GetCurrentPicturePadding(QObject* anEditor);
    void SetCurrentPicturePadding(QObject* anEditor, int aNewSpacing);
    TMlrVAlign GetCurrentPictureVAlign(QObject* anEditor);
    void SetCurrentPictureVAlign(QObject* anEditor, TMlrVAlign aNewVAlign);

    // --- library items in the document
    // Refreshes every occurrence of a library item (matched by its id, a hyperlink tail
    // ignored): pictures and image maps get their graphic again, variables their caption.
    void UpdateLibraryItem(QObject* anEditor, const QString& anItemId);
    // Before export: variables become their value (page and page-count variables number
    // items, a linked variable a hyperlink), documents and snippets their content. False
    // when an item couldn't be replaced or the walk failed; True for a non-editor.
    bool ReplaceLibraryItems(QObject* anEditor);
    // Deletes the conditional sections the running build excludes; nothing without one.
    void ProcessConditionalsForCurrentBuild(QObject* anEditor);
    // Whether the running build keeps the text outside any conditional section (it does
    // when it has one of the project's tags, its kind counting as one); True without a build.
    bool KeepsTextOutsideConditions();
    // A normal topic's read content, read once for the export: where it is plain
    // paragraphs of runs, the items it would add at the end of the document
    // (InsertReadTopicContent, its styles merged alike) as the document gives them back, so
    // that the topic is exported without a document; else the content to insert with the
    // InsertReadTopicContent that takes it. std::nullopt, nothing merged or logged, for any
    // other topic or a content that can't be read.
    std::optional<mlr::richtext::StreamForExport> ReadTopicForExport(QObject* anEditor, const QString& aTopicId,
                                                                     const TMlrTopicContent& aContent);

private:
    // aRead: the content already read, or nullptr to read it.
    // aParsed: the content's stream as already read, or nullptr to read it.
    void InsertTopicContentRead(QObject* anEditor, const QString& aTopicId, const TMlrTopicContent* aRead,
                                const mlr::richtext::RichContent* aParsed = nullptr);
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::shared_ptr<IMlrCliServiceGraphics> FSvcGraphics;
    std::shared_ptr<IMlrCliServiceUtils> FSvcUtils;

    struct Impl;
    friend struct Impl;
};

extern TMlrEditor* MlrEditor;
