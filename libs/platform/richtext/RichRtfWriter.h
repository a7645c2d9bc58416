#pragma once
// RTF output of a rich-text document: the whole document as one RTF file, in ASCII with
// every other character as \uN followed by "?" for readers that don't know \u.
//
// What it writes: font and colour tables; character properties (font, size, bold,
// italic, underline, strike, colours, super- and subscript, hidden text, protection) and
// paragraph properties (alignment, indents, spacing, line spacing, shading, borders,
// tab stops with their leaders, keep with next, keep together, outline level); lists as
// \listtable and \listoverridetable with \ls and \ilvl per paragraph (numbered as
// WordListNumbering has it; a paragraph without its marker has neither, only its level's
// text indent); tables as \trowd rows with \cellx, merged
// cells (columns as one wider cell, rows with \clvmgf and \clvmrg), a row that may not
// split as \trkeep, a row's page break as \pagebb on its first paragraph, and tables inside
// cells with \itap, \nestcell and \nestrow; pictures with their bytes, PNG and JPEG as
// they are (\pngblip, \jpegblip), EMF and WMF as metafiles, any other bitmap turned into
// PNG; links as HYPERLINK fields ("#name" targets with \l); checkpoints as bookmarks;
// page breaks as \page, line breaks as \line, tabs as \tab; kept footnotes as \footnote.
//
// Hooks (RichHooks.h): itemSave may leave an item out; writeHyperlink gives a link's
// target; pictureSave is asked for a picture without a library item, and a location it
// gives is written as an INCLUDEPICTURE field instead of the bytes; progress is told of
// the start, of each tenth and of the end. Custom items write what their Rtf() gives, or
// their label as a run of their text style.

#include "libs/platform/richtext/RichHooks.h"

#include <QByteArray>
#include <array>
#include <functional>

class QTextDocument;

namespace mlr::richtext {

struct RtfWriteOptions {
    // Picture bytes as \binN (the RTF of the program's own documents); hex digits when
    // false, for readers that can't take binary data.
    bool binaryPictures = true;
    // Bitmaps other than PNG and JPEG as device-independent bitmaps (\dibitmap0) instead
    // of PNG.
    bool bitmapsAsDib = false;
    // A report's RTF: the document's page geometry (\paperw, \paperh, the margins,
    // \landscape, \headery, \footery, \titlepg from the title-page flag, \facingp from the
    // facing-pages flag), \info with title and author, bookmarks and "#" links in Word's
    // form (WordBookmarkName, each bookmark once), and the header and footer groups
    // of these parts by RichPartKind: {\header} (with facing pages {\headerr}) of the
    // default one, {\headerf} of the first page's, {\headerl} of the even pages' (with
    // facing pages only); the footers the same. A part's lists are not written as lists.
    bool section = false;
    std::array<RichPartDocument, 3> headers;
    std::array<RichPartDocument, 3> footers;
    // Told before the body (kind -1) and before each header or footer part is written
    // (kind: its index in headers or footers), so that the fields of a part can show the
    // page it first stands on.
    std::function<void(bool header, int kind)> partStarting;
};

class RtfWriter {
public:
    RtfWriter(QTextDocument& doc, const RichStyle& style, const RichHooks& hooks, RtfWriteOptions options = {});
    QByteArray Write();

private:
    QTextDocument& m_doc;
    const RichStyle& m_style;
    const RichHooks& m_hooks;
    RtfWriteOptions m_options;
};

} // namespace mlr::richtext
