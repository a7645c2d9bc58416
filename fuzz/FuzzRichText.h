#pragma once
// What the fuzz targets of the rich-text readers share: the GUI application object (fonts
// and pictures need it) and documents made once and emptied before every input, so that an
// input costs its reading and not the making of documents.
#include "fuzz/FuzzSupport.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

namespace mlr::fuzz {

inline int StartRichText()
{
    StartQt<QGuiApplication>();
    return 0;
}

// An empty document, the same for every input: no content, resources, title or undo steps
// of the last one. What a reader keeps elsewhere (its style tables, the document's
// parameters) the target resets as well.
inline QTextDocument& EmptyDocument()
{
    static QTextDocument* doc = new QTextDocument;
    doc->clear();
    doc->clearUndoRedoStacks();
    doc->setMetaInformation(QTextDocument::DocumentTitle, QString());
    return *doc;
}

// A document made once that holds only `text` again, the cursor after it.
inline QTextCursor& HoldingOnly(QTextDocument& doc, QTextCursor& cursor, const QString& text)
{
    doc.clear();
    cursor.setPosition(0);
    cursor.insertText(text);
    doc.clearUndoRedoStacks();
    doc.setMetaInformation(QTextDocument::DocumentTitle, QString());
    return cursor;
}

// A document with text to insert into, the cursor inside a word.
inline QTextCursor& TextToInsertInto()
{
    static QTextDocument* doc = new QTextDocument;
    static QTextCursor* cursor = new QTextCursor(doc);
    HoldingOnly(*doc, *cursor, QStringLiteral("before after")).setPosition(6);
    return *cursor;
}

// A document ending in a paragraph of text and then an empty one, the cursor in it: where
// a topic's content goes in a build's export.
inline QTextCursor& EmptyParagraphAfterText()
{
    static QTextDocument* doc = new QTextDocument;
    static QTextCursor* cursor = new QTextCursor(doc);
    HoldingOnly(*doc, *cursor, QStringLiteral("before")).insertBlock();
    return *cursor;
}

} // namespace mlr::fuzz
