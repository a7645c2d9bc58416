#pragma once
// RTF input into a rich-text document.
//
// Reads what RtfWriter writes and what word processors write: font, colour and style
// tables (a style whose name is one of the document's style templates, compared without
// regard to case, refers to it); character and paragraph properties; lists from
// \listtable and \listoverridetable and the older \pn paragraphs; tables with merged and
// nested cells; pictures (PNG, JPEG, EMF, WMF, device-independent bitmaps; hex or \bin;
// \picwgoal and \picscalex give the size shown; Windows device bitmaps of 1, 24 and 32
// bits a pixel become PNG; Macintosh PICT is left out with a warning); HYPERLINK fields, which the read-hyperlink
// hook turns into the link's tag; bookmarks as checkpoints; \page as a page break before
// the next paragraph. Text in a code page (\ansicpg, a font's \fcharset or \cpg) is
// decoded through ICU. Headers, footers, the \listtext and \pntext that old readers show,
// and destinations marked \* that it doesn't know are skipped.
//
// Hidden text (\v) and notes (\footnote) are dropped unless the options keep them: hidden
// text then reads as runs of a hidden text style, a note as a footnote item
// (kFootnoteStyleNo) whose text is the note's text. A note marked by a character of its
// own (the "#", "$" and "K" notes of help files: "#{\footnote # id}") loses the mark in the
// text before it either way, as the note starts with it.
//
// Reading is bounded: binary and hex picture data are checked against what is left and
// capped at 64 MiB a picture, groups nest 512 deep at most, tables 64. The document is
// read into a scratch document and style first and inserted only when complete, its
// styles merged into the target's as InsertStream merges them, so input that isn't RTF (it
// doesn't start with "{\rtf") or is broken beyond repair (unbalanced braces, data running
// past the end, nesting too deep) changes nothing and gives false with Error() saying why.

#include "libs/platform/richtext/RichHooks.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QTextCursor;
class QTextDocument;

namespace mlr::richtext {

struct RtfReadOptions {
    bool keepHidden = false;
    bool keepFootnotes = false;
};

constexpr qint64 kMaxRtfPictureBytes = 64LL * 1024 * 1024;
constexpr int kMaxRtfGroupNesting = 512;

class RtfReader {
public:
    // The read-hyperlink hook gets each link with target (a "\l" bookmark as "#name"),
    // extras (the frame as target="..."), the tag (the target) and styleNo -1; a number
    // it sets becomes the text style of the link's runs.
    RtfReader(RichStyle& style, const RichHooks& hooks, RtfReadOptions options = {});

    // Inserts at the cursor (replacing its selection) as one edit block.
    bool Insert(const QByteArray& rtf, QTextCursor& cursor);
    // Replaces the document's content; the document's styles are kept, the read ones
    // merged in.
    bool Load(const QByteArray& rtf, QTextDocument& doc);
    const QString& Error() const { return m_error; }
    // What the last read left out though it read the rest (a picture of a format it can't
    // decode: a Macintosh PICT, a device bitmap of a depth it doesn't know), one sentence
    // each; empty when it kept everything.
    const QStringList& Warnings() const { return m_warnings; }

private:
    RichStyle& m_style;
    const RichHooks& m_hooks;
    RtfReadOptions m_options;
    QString m_error;
    QStringList m_warnings;
};

} // namespace mlr::richtext
