#pragma once
// Plain text in and out of a rich-text document.

#include "libs/platform/richtext/RichStyle.h"

#include <QByteArray>
#include <QString>

class QTextCursor;
class QTextDocument;

namespace mlr::richtext {

// Inserts UTF-8 text at the cursor (replacing its selection) as one edit: CR LF, LF or CR
// start a new paragraph, which keeps the paragraph format of the one it splits; the text
// takes the format typed text would take there. Bytes that are no UTF-8 become U+FFFD.
void InsertText(QTextCursor& cursor, const QByteArray& utf8);
void InsertText(QTextCursor& cursor, const QString& text);

// The document's text: paragraphs (and line breaks) end with CR LF except the last, a
// table's cells are separated by a tab and its rows end with CR LF; custom items give
// their Text(), pictures nothing; hidden text is left out, as in the HTML.
QString TextOf(QTextDocument& doc, const RichStyle& style);

} // namespace mlr::richtext
