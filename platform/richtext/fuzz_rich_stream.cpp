// Fuzz target of the native stream reader: a stream from a file or the clipboard is loaded
// into an empty document and inserted into one with text; what loads is saved again.
#include "fuzz/FuzzRichText.h"
#include "platform/richtext/RichStream.h"


using namespace mlr::richtext;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return mlr::fuzz::StartRichText(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = mlr::fuzz::Bytes(data, size);
    try {
        RichStyle& style = mlr::fuzz::Reused(&RichStyle::ResetStyles);
        QTextDocument& doc = mlr::fuzz::EmptyDocument();
        SetParams(doc, {});
        LoadStream(bytes, doc, style);
        SaveStream(doc, style);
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
