// Fuzz target of the RTF reader: RTF from a file or the clipboard, read with and without
// hidden text and notes, into an empty document or into one with text.
#include "fuzz/FuzzRichText.h"
#include "libs/platform/richtext/RichRtfReader.h"
#include "libs/platform/richtext/RichStream.h"

using namespace mlr::richtext;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return mlr::fuzz::StartRichText(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = mlr::fuzz::Bytes(data, size);
    // The last byte chooses the options, so both ways are reached from every seed. Whether
    // the input is loaded or inserted goes by its size (one reading per input, twice the
    // inputs a second): a mutation that adds or takes a byte takes the other way.
    const bool keep = size > 0 && (data[size - 1] & 1);
    RtfReadOptions options;
    options.keepHidden = keep;
    options.keepFootnotes = keep;
    // The reader keeps a reference to its hooks.
    const RichHooks hooks;
    RtfReader reader(mlr::fuzz::Reused(&RichStyle::ResetStyles), hooks, options);
    if (size & 1) {
        QTextDocument& doc = mlr::fuzz::EmptyDocument();
        SetParams(doc, {});
        reader.Load(bytes, doc);
    } else {
        QTextCursor& cursor = mlr::fuzz::TextToInsertInto();
        SetParams(*cursor.document(), {});
        reader.Insert(bytes, cursor);
    }
    return 0;
}
