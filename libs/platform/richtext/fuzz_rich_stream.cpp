// Fuzz target of the native stream reader: a stream from a file or the clipboard is loaded
// into an empty document and inserted into one with text; what loads is saved again, and
// its text read without a document (what Find All reads) must be the document's, and so
// must the items of plain paragraphs read without one (what a build's export writes).
#include "fuzz/FuzzRichText.h"
#include "libs/platform/richtext/RichStream.h"

#include <cstdlib>

using namespace mlr::richtext;

namespace {

// Every block's end as one character: a run's frame mark loads as a paragraph end.
QString Blocks(QString text)
{
    for (QChar& c : text)
        if (c == QChar(0xFDD0) || c == QChar(0xFDD1))
            c = QChar::ParagraphSeparator;
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return mlr::fuzz::StartRichText(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = mlr::fuzz::Bytes(data, size);
    try {
        RichStyle& style = mlr::fuzz::Reused(&RichStyle::ResetStyles);
        QTextDocument& doc = mlr::fuzz::EmptyDocument();
        SetParams(doc, {});
        const std::optional<QString> text = StreamText(bytes);
        LoadStream(bytes, doc, style);
        SaveStream(doc, style);
        QString characters;
        for (int i = 0; i + 1 < doc.characterCount(); ++i)
            characters += doc.characterAt(i);
        if (!text || Blocks(*text) != Blocks(characters) || !StreamReadable(bytes))
            std::abort();
    } catch (const RichStreamError&) {
        if (StreamReadable(bytes))
            std::abort();
    }
    try {
        RichStyle viaDocument, direct;
        QTextCursor& cursor = mlr::fuzz::EmptyParagraphAfterText();
        const std::optional<std::vector<RichItem>> plain = ReadStreamForExport(bytes, direct).plain;
        InsertStream(bytes, cursor, viaDocument);
        if (plain) {
            RichItems items(viaDocument, RichData::Of(*cursor.document()));
            if (items.Count() != static_cast<int>(plain->size()) + 1 || direct.TextStyles() != viaDocument.TextStyles() ||
                direct.ParaStyles() != viaDocument.ParaStyles())
                std::abort();
            for (size_t i = 0; i < plain->size(); ++i)
                if (!(items.Item(static_cast<int>(i) + 1) == (*plain)[i]))
                    std::abort();
        }
    } catch (const RichStreamError&) {
    }
    try {
        QTextCursor& cursor = mlr::fuzz::TextToInsertInto();
        SetParams(*cursor.document(), {});
        InsertStream(bytes, cursor, mlr::fuzz::Reused(&RichStyle::ResetStyles));
    } catch (const RichStreamError&) {
    }
    return 0;
}
