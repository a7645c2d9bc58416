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
        RichStyle style;
        QTextDocument doc;
        LoadStream(bytes, doc, style);
        SaveStream(doc, style);
    } catch (const RichStreamError&) {
    }
    try {
        RichStyle style;
        mlr::fuzz::TextToInsertInto target;
        InsertStream(bytes, target.cursor, style);
    } catch (const RichStreamError&) {
    }
    return 0;
}
