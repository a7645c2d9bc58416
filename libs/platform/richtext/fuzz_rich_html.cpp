// Fuzz target of the HTML reader: a page from a file or the clipboard inserted into a
// document with text, its pictures looked up in a folder that holds one ("pic.png").
#include "fuzz/FuzzRichText.h"
#include "libs/platform/richtext/RichHtmlReader.h"
#include "libs/platform/richtext/RichStream.h"

#include <QImage>

using namespace mlr::richtext;

namespace {
QString g_base;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    mlr::fuzz::StartRichText();
    g_base = mlr::fuzz::EmptyFolder(QStringLiteral("page"));
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    picture.save(g_base + QStringLiteral("/pic.png"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = mlr::fuzz::Bytes(data, size);
    QTextCursor& cursor = mlr::fuzz::TextToInsertInto();
    SetParams(*cursor.document(), {});
    HtmlReadOptions options;
    options.baseFolder = g_base;
    HtmlReader reader({}, options);
    reader.Insert(bytes, cursor, mlr::fuzz::Reused(&RichStyle::ResetStyles));
    return 0;
}
