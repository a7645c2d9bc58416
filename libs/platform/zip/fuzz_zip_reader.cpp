// Fuzz target of checked extraction: any archive either extracts into its folder as plain
// files and folders, or fails with a reason and leaves the folder empty. The caps are
// lowered so that an input can't make the fuzzer write gigabytes.
#include "fuzz/FuzzSupport.h"
#include "libs/platform/zip/ZipReader.h"

#include <QDirIterator>
#include <QFileInfo>
#include <cstdio>

using namespace mlr::zip;

namespace {

[[noreturn]] void Fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "extraction: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = mlr::fuzz::Bytes(data, size);
    // The bytes as an entry name too.
    QString why;
    const QString checked = CheckedEntryName(QString::fromUtf8(bytes), why);
    if (checked.isEmpty() == why.isEmpty())
        Fail("a name is neither checked nor refused", why);

    const QString archive = mlr::fuzz::InputFile(bytes, QStringLiteral("input.zip"));
    const QString target = mlr::fuzz::EmptyFolder(QStringLiteral("out"));
    ExtractLimits limits;
    limits.maxEntries = 500;
    limits.maxEntryBytes = 1024 * 1024;
    limits.maxTotalBytes = 4 * 1024 * 1024;
    QString error;
    const bool ok = ExtractAll(archive, target, error, limits);
    if (!ok && error.isEmpty())
        Fail("a failure without a reason", archive);
    QDirIterator it(target, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!ok && info.isFile())
            Fail("a failed extraction left a file", info.filePath());
        if (info.isSymLink() || !(info.isFile() || info.isDir()))
            Fail("extraction made something that is no file or folder", info.filePath());
    }
    return 0;
}
