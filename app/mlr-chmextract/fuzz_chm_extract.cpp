// Fuzz target of the CHM extractor: its own reading of the directory's listing chunks and
// the objects fetched through chmlib, on any file, into an empty folder. The extractor is
// a program; its code is taken in whole, with its entry point renamed.
#include "fuzz/FuzzSupport.h"

#define main mlr_chmextract_main
#include "app/mlr-chmextract/main.cpp"
#undef main

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    mlr::fuzz::StartQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = mlr::fuzz::InputFile(mlr::fuzz::Bytes(data, size), QStringLiteral("input.chm"));
    const QString folder = mlr::fuzz::EmptyFolder(QStringLiteral("out"));
    try {
        ExtractAll(file, folder);
    } catch (const Failure&) {
    } catch (const std::exception&) {
    }
    return 0;
}
