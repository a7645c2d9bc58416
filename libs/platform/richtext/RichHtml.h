#pragma once
// HTML and CSS export of a rich-text document.
//
// The HTML is the body content only, in UTF-8 text (QString here; the caller encodes),
// either HTML or XHTML (a well-formed fragment with void elements closed, for EPUB and
// Kindle). The style sheet holds one rule per text and paragraph style the document uses:
//
//   body        text style 0 (first, so its font-size is the sheet's first size)
//   p           paragraph style 0
//   .mlrtsN     text style N (N > 0), on the span, link or label of a run
//   .mlrpsN     paragraph style N (N > 0), on the p, hN or li of a paragraph
//
// A paragraph whose style has an outline level is a heading: <h1> to <h6> (levels 7 to 9
// as <h6>), its rule inheriting the font size and weight so that its runs' styles give its
// look. Tables are <table>s with their rows, cell spans, widths, borders, padding, vertical
// alignment and backgrounds; the table's header rows (RichTableProps::headerRows) go in a
// <thead> of <th> cells, the others in a <tbody>; a cell's items are written as a document
// of their own, tables included.
//
// Runs of text style 0 are bare text and paragraphs of paragraph style 0 bare <p>s, so
// that a paragraph holding only an item whose own HTML is "<br .../>" comes out as
// "<p><br .../></p>" with nothing between the tags: a cut of the HTML at such items that
// drops a trailing "<p>" and a leading "</p>" leaves whole paragraphs.
//
// Lengths are written in px (the style tables' 96-dpi pixels), font sizes in pt, colours
// as #RRGGBB. Hidden text is left out; a paragraph whose items all write nothing (hidden
// runs, items with an empty HTML of their own) is left out as a whole, an empty paragraph
// is "<p><br></p>". Tabs become four no-break spaces, a space after a space (or at the
// start of a paragraph) a no-break space, so that the text keeps its blanks.

#include "libs/platform/richtext/RichHooks.h"
#include "libs/platform/richtext/RichLists.h"

#include <QString>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class QTextDocument;
class QTextTable;

namespace mlr::richtext {

struct HtmlWriteOptions {
    bool xhtml = false;
    // List paragraphs as <p>s that start with their marker's text ("1.", "•") instead of
    // <ol>/<ul> with their type and start.
    bool markersAsText = false;
    // Text style 0 is the reader's default style: no rule for it (not even body).
    bool textStyle0AsDefault = false;
    // The folder the HTML goes to, handed to the picture hooks.
    QString path;
};

// Numbers a style sheet and its HTML give text and paragraph styles where they differ from
// the style table's: entry n of a list is the number written for table number n; numbers
// past a list's end are written as they are.
struct StyleClassNumbers {
    std::vector<int> text, para;
    bool IsEmpty() const { return text.empty() && para.empty(); }
};

class HtmlWriter {
public:
    HtmlWriter(QTextDocument& doc, const RichStyle& style, const RichHooks& hooks, HtmlWriteOptions options = {});
    ~HtmlWriter();

    // The body content. Pictures go through the HTML-picture hook, then the other-picture
    // hook, else inline as a data: URL; links through the write-hyperlink hook; custom
    // items through their own Html(). Progress: Starting, Running (percent of the
    // top-level items), Ending.
    QString Html();
    // The document as it is now, written as the continuation of what the calls before
    // wrote of it since the last Html(): for a document that is emptied and filled again,
    // part by part, the result of the calls joined is what Html() gives for the parts
    // joined in one document. The used styles (and so Css()), the pictures' save numbers
    // and the top-level list counters carry on; no progress is reported.
    QString Continue();
    // The same for a document whose top-level items are `items` (runs and paragraphs, no
    // tables), without the document.
    QString ContinueItems(const std::vector<RichItem>& items);
    // The style sheet of the styles the document uses (with Continue: every part's).
    QString Css(const StyleClassNumbers& numbers = {});

private:
    struct Paragraph;
    struct ListState;
    void ScanUsedStyles();
    void NoteStyles(const RichItem& item);
    void StartContinuation();
    // The document's items, or `items` as the top-level items of one.
    QString Write(bool withProgress, const std::vector<RichItem>* items = nullptr);
    void WriteData(RichData data, bool topLevel);
    void WriteItems(int count, const std::function<RichItem(int)>& itemAt, const std::function<QTextTable*(int)>& tableAt,
                    ListState& lists, bool topLevel);
    void WriteItem(const RichItem& item, Paragraph& para);
    void WriteRun(const RichItem& item, Paragraph& para);
    void WritePicture(const RichItem& item, Paragraph& para);
    void WriteTable(QTextTable* table, const RichItem& item);
    void EmitParagraph(Paragraph& para, ListState& lists);
    QString LinkStart(const RichItem& item, const QString& classAttr);
    QString Void(const QString& tag) const;
    QString Nbsp() const;

    QTextDocument& m_doc;
    const RichStyle& m_style;
    RichHooks m_hooks;
    HtmlWriteOptions m_options;
    QString m_out;
    int m_saveNo = 0;
    int m_lastPercent = -1;
    bool m_progress = false;
    bool m_scanned = false;
    std::set<int> m_textNos, m_paraNos;
    std::unique_ptr<ListState> m_lists; // of the top level
    std::unique_ptr<ListCounter> m_counter; // the numbers, through cells and continuations
};

// The HTML with the style classes the writer gave it renumbered.
QString RenumberStyleClasses(const QString& html, const StyleClassNumbers& numbers);

// The CSS of a colour, "#RRGGBB".
QString CssColor(quint32 rgb);

} // namespace mlr::richtext
