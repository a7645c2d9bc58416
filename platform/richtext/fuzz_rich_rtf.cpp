// Fuzz target of the RTF reader: RTF from a file or the clipboard, read with and without
// hidden text and notes, into an empty document and into one with text.
#include "fuzz/FuzzRichText.h"
#include "platform/richtext/RichRtfReader.h"
#include "platform/richtext/RichStream.h"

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
        QTextDocument& doc = mlr::fuzz::EmptyDocument();
        SetParams(doc, {});
        RtfReader(mlr::fuzz::Reused(&RichStyle::ResetStyles), {}, options).Load(bytes, doc);
    }
    {
        QTextCursor& cursor = mlr::fuzz::TextToInsertInto();
        SetParams(*cursor.document(), {});
        RtfReader(mlr::fuzz::Reused(&RichStyle::ResetStyles), {}, options).Insert(bytes, cursor);
    }
    return 0;
}
