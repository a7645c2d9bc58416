#pragma once
// DOCX (WordprocessingML) output of a rich-text document, for the Word report: one
// package with [Content_Types].xml, the relationships, word/document.xml, styles.xml
// (defaults, the "heading 1" to "heading 9" styles outline levels use, and the style
// templates the paragraphs and runs use, by name; their properties stay written on the
// paragraphs and runs themselves), numbering.xml
// (an abstract numbering for each list instance of WordListNumbering; a paragraph without
// its marker is outside the numbering, at its level's text indent),
// settings.xml, the header and footer parts, word/media, docProps/core.xml (title and
// author from the document's parameters) and docProps/app.xml. All text is UTF-8.
//
// What it writes: runs with font, size, bold, italic, underline, strike, colours, super-
// and subscript, hidden; paragraphs with alignment, indents, spacing, line spacing,
// shading, borders, tab stops with leaders, keep with next, keep lines together, page
// break before, outline level and list; links ("#name" as w:anchor, others through a
// relationship); checkpoints as bookmarks (WordBookmarkName; a name met again is written
// once, the first, and links go there); tables with merged cells (gridSpan, vMerge),
// borders, backgrounds, vertical alignment, rows that may not split (cantSplit) and a
// row's page break; pictures as drawings whose bytes go to word/media under names the
// writer makes (PNG, JPEG and GIF as they are, any other as BMP; every one as PNG when
// asked), inline or, for pictures floating left or right, anchored at that side of the
// column with the text wrapping around; line breaks
// and tabs; the section with page size, orientation, margins, header and footer
// distances and references, w:titlePg from the title-page flag; w:evenAndOddHeaders in
// the settings from the facing-pages flag.
//
// Custom items write what their Docx() gives: `before` and `after` as WordprocessingML
// around a run of the item's text style whose text is `run` (a field's begin, instruction
// and separate runs before, its end after); without Docx() their label as a run.
//
// Hooks (RichHooks.h): itemSave, writeHyperlink and progress (start, each tenth of the
// body, end), as the RTF writer has them. Writing goes through libs/platform/zip: the package
// replaces the target only once it is whole; Write is false (with ErrorString) when it
// can't be written or anything failed on the way, a hook's exception included.

#include "libs/platform/richtext/RichHooks.h"
#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichStream.h"

#include <QSet>
#include <QDateTime>
#include <QString>
#include <QTextCursor>
#include <array>
#include <functional>
#include <map>
#include <vector>

class QTextDocument;
class QTextTable;

namespace mlr::richtext {

class ReportHelper;

// The name a checkpoint has in Word documents (DOCX and a report's RTF), the same for
// the bookmark, for links to it and for fields that name it: every character other than
// a letter, a digit or "_" made "_"; a name longer than Word's 40 characters keeps its
// start and ends in a digest of the whole name.
inline constexpr int kWordBookmarkMax = 40;
QString WordBookmarkName(const QString& name);
// The name of Word's highlight colour of that RGB value; null for a colour Word's highlight
// doesn't know (a shading then).
const char* WordHighlightName(quint32 rgb);
// The checkpoints of a document and of its tables, in Word's form: links to any other
// place are written as plain text.
QSet<QString> WordBookmarksOf(QTextDocument& doc, const RichStyle& style);
// A page dimension in twips. A paper defined in whole millimetres (A4: 210 x 297) keeps
// them, though the inches it is stored in were cut to four decimals.
long long PaperTwips(double pixels);

// The widths (twips) of the columns of a table without a width of its own as the
// document's layout gave them, fitted to their content, for a word processor's autofit
// table (with a little room: word processors measure text a few percent wider); empty
// when the document isn't a report view's laid out to a width, the table has a width, or
// a column has no cell of its own to measure.
std::vector<int> LaidOutColumnTwips(QTextDocument& doc, QTextTable* table, const RichTableProps& props);

// The list instances of a Word document (DOCX w:num, RTF \ls) that its list paragraphs go
// in, so that Word and LibreOffice number them as ListCounter does. Word and LibreOffice
// start every level of a new instance afresh, and LibreOffice counts the levels above an
// instance's first paragraph as if each had had one (a list that begins at its second
// level would go on with "2." at the first): an instance serves only paragraphs at the level
// of its first one or deeper. A list style is one instance while it counts on at that level
// or deeper; a paragraph above it goes back to the instance it was in before, which counts
// on where the list had got to, or starts an instance of its own. A paragraph that counts
// anew starts one too. A new instance holds where each level had got to, the paragraph's own
// start and the deeper levels' starts.
class WordListNumbering {
public:
    explicit WordListNumbering(const RichStyle& style) : m_style(style), m_counter(style) {}
    struct Instance {
        int listNo;
        std::array<int, kMaxListLevel + 1> start; // each level's first number
    };
    // Call for every paragraph in reading order: the instance (from 1) a list paragraph with
    // its marker goes in, 0 for any other.
    int Next(const RichListMark& mark);
    const std::vector<Instance>& Instances() const { return m_instances; }

private:
    const RichStyle& m_style;
    ListCounter m_counter;
    // For each list style the instances its next paragraphs may go in, each with the level
    // of its first paragraph; from the top level down.
    std::map<int, std::vector<std::pair<int, int>>> m_open;
    std::vector<Instance> m_instances;
};

// Holds an edit block open on a document that is only read. A cursor set outside one
// lays out the line it stands on, which asks for the line's pictures again: reading every
// item of a laid-out report would decode its pictures once per item.
class RichReadingBlock {
public:
    explicit RichReadingBlock(QTextDocument& doc) : m_cursor(&doc) { m_cursor.beginEditBlock(); }
    ~RichReadingBlock() { m_cursor.endEditBlock(); }
    RichReadingBlock(const RichReadingBlock&) = delete;
    RichReadingBlock& operator=(const RichReadingBlock&) = delete;

private:
    QTextCursor m_cursor;
};

struct DocxWriteOptions {
    bool picturesAsPng = false;
    // Core properties beside the document's title and author; an empty one is left out.
    // The language (a tag such as "en-US") is also the text's language.
    QString subject, language;
    QDateTime created, modified; // invalid: the time of writing
    // Header and footer documents by RichPartKind (default, first page, even pages).
    std::array<RichPartDocument, 3> headers;
    std::array<RichPartDocument, 3> footers;
    // Told before the body (kind -1) and before each header or footer part is written
    // (kind: its index in headers or footers), so that the fields of a part can show the
    // page it first stands on.
    std::function<void(bool header, int kind)> partStarting;
};

// The options with the header and footer views a report view has.
DocxWriteOptions DocxOptionsOf(ReportHelper& report, bool picturesAsPng = false);

class DocxWriter {
public:
    DocxWriter(QTextDocument& doc, const RichStyle& style, const RichHooks& hooks, DocxWriteOptions options = {});
    bool Write(const QString& fileName);
    const QString& ErrorString() const { return m_error; }

private:
    QTextDocument& m_doc;
    const RichStyle& m_style;
    const RichHooks& m_hooks;
    DocxWriteOptions m_options;
    QString m_error;
};

} // namespace mlr::richtext
