/*
 * Puts plain text into a document at a cursor and flattens a document back into plain text.
 * Inserting cuts the text at its line ends and adds each piece as typed text, with a new block
 * between pieces. Reading walks the items in order and calls itself for every table cell, so
 * nested tables are flattened into the same string.
 */
#include "libs/platform/richtext/RichText.h"

#include "libs/platform/richtext/RichDocument.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace mlr::richtext {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

void AppendData(const RichStyle& style, RichData data, QString& out)
{
    RichItems items(style, data);
    const int count = items.Count();
    for (int i = 0; i < count; ++i) {
        const RichItem item = items.Item(i);
        // Written before the item's kind is looked at, so a paragraph holding only hidden text or
        // a picture still counts as a line.
        if (item.newParagraph && i > 0)
            out += kLineEnd;
        switch (item.kind) {
        case RichItemKind::Text:
            if (!style.Text(item.styleNo).hidden) {
                QString text = item.text;
                out += text.replace(QChar::LineSeparator, kLineEnd);
            }
            break;
        case RichItemKind::Custom:
            if (const auto object = RichItemRegistry::Global().Create(item))
                out += object->Text();
            else
                out += item.text;
            break;
        case RichItemKind::Picture:
        case RichItemKind::Line:
            break;
        case RichItemKind::Table: {
            QTextTable* table = items.Table(i);
            for (int r = 0; r < table->rows(); ++r) {
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    if (cell.row() != r || cell.column() != c)
                        continue;
                    // Covered positions add no tab of their own: a cell over columns 0 and 1
                    // followed by C gives "A\tC".
                    if (c > 0)
                        out += QLatin1Char('\t');
                    AppendData(style, RichData::Cell(table, r, c), out);
                }
                // The last row gets no line end; a following item that starts a paragraph brings
                // its own.
                if (r + 1 < table->rows())
                    out += kLineEnd;
            }
            break;
        }
        }
    }
}

} // namespace

void InsertText(QTextCursor& cursor, const QByteArray& utf8) { InsertText(cursor, QString::fromUtf8(utf8)); }

void InsertText(QTextCursor& cursor, const QString& text)
{
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Runs one step past the end to flush the last piece. "a\r\n\r\nb" gives three paragraphs, the
    // middle one empty.
    for (qsizetype i = 0; i <= n; ++i) {
        const bool end = i == n;
        if (!end && text[i] != u'\r' && text[i] != u'\n')
            continue;
        if (i > start)
            InsertTypedText(cursor, text.mid(start, i - start));
        if (end)
            break;
        if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        // The new paragraph keeps the block format and the typing format of the split one.
        const QTextCharFormat typing = TypingFormat(cursor);
        cursor.insertBlock(cursor.blockFormat(), typing);
        start = i + 1;
    }
    cursor.endEditBlock();
}

QString TextOf(QTextDocument& doc, const RichStyle& style)
{
    QString out;
    AppendData(style, RichData::Of(doc), out);
    return out;
}

} // namespace mlr::richtext
