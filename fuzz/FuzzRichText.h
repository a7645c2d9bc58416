#pragma once
// What the fuzz targets of the rich-text readers share: the GUI application object (fonts
// and pictures need it) and a document with text to insert into, the cursor inside a word.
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

struct TextToInsertInto {
    QTextDocument doc;
    QTextCursor cursor{&doc};
    TextToInsertInto()
    {
        cursor.insertText(QStringLiteral("before after"));
        cursor.setPosition(6);
    }
};

} // namespace mlr::fuzz
