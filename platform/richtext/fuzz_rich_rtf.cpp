// Fuzz target of the RTF reader: RTF from a file or the clipboard, read with and without
// hidden text and notes, into an empty document and into one with text.
#include "fuzz/FuzzRichText.h"
#include "platform/richtext/RichRtfReader.h"

using namespace mlr::richtext;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return mlr::fuzz::StartRichText(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = mlr::fuzz::Bytes(data, size);
    // The last byte chooses the options, so both ways are reached from every seed.
    const bool keep = size > 0 && (data[size - 1] & 1);
    RtfReadOptions options;
    options.keepHidden = keep;
    options.keepFootnotes = keep;
    {
        RichStyle style;
        QTextDocument doc;
        RtfReader(style, {}, options).Load(bytes, doc);
    }
    {
        RichStyle style;
        mlr::fuzz::TextToInsertInto target;
        RtfReader(style, {}, options).Insert(bytes, target.cursor);
    }
    return 0;
}
