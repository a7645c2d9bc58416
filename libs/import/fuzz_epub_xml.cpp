// Fuzz target of the XML reader under the ePub import's container, package (OPF) and
// navigation (NCX) documents: any file read as the first two are (no document type) and as
// the NCX is (a document type allowed), and the tree walked as the importer walks it.
#include "fuzz/FuzzSupport.h"
#include "libs/import/MlrImportXml.h"

#include <cstdio>

namespace {

int Walk(const TMlrXmlElement& anElement, int aDepth)
{
    int n = 1;
    (void)anElement.Child(QStringLiteral("rootfiles"));
    (void)anElement.Attribute(QStringLiteral("full-path"));
    (void)anElement.HasAttribute(QStringLiteral("src"));
    for (const auto& child : anElement.children)
        n += Walk(*child, aDepth + 1);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    mlr::fuzz::StartQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = mlr::fuzz::InputFile(mlr::fuzz::Bytes(data, size), QStringLiteral("input.xml"));
    for (const bool allowDocumentType : {false, true}) {
        QString reason;
        const auto root = MlrImportReadXml(file, allowDocumentType, reason);
        if (!root && reason.isEmpty()) {
            std::fputs("xml: refused without a reason\n", stderr);
            std::abort();
        }
        if (root)
            Walk(*root, 0);
    }
    return 0;
}
