// Fuzz target of the WinHelp decoder: any file decoded as a help file (internal file system,
// |SYSTEM, |TOPIC with LZ77 and phrases, keywords, pictures) and written as a help project;
// the same bytes also go straight to the picture decoder and the two decompressors, which a
// whole file reaches only behind its directory.
#include "fuzz/FuzzSupport.h"
#include "libs/platform/winhelp/HlpPicture.h"
#include "libs/platform/winhelp/WinHelp.h"

using namespace mlr::winhelp;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    mlr::fuzz::StartQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = mlr::fuzz::Bytes(data, size);
    const QString where = QStringLiteral("input");
    try {
        const HlpDocument doc = DecodeHelpFile(bytes);
        WriteHelpProject(doc, mlr::fuzz::EmptyFolder(QStringLiteral("out")), QStringLiteral("input"),
                         [](const QByteArray& wmf) { return wmf.left(64); });
    } catch (const HlpError&) {
    }
    try {
        DecodePicture(bytes, where);
    } catch (const HlpError&) {
    }
    try {
        Lz77Decompress(bytes, 64 * 1024, where);
    } catch (const HlpError&) {
    }
    try {
        RunLenDecompress(bytes, 64 * 1024, where);
    } catch (const HlpError&) {
    }
    return 0;
}
