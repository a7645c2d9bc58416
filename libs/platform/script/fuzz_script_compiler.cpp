// Fuzz target of the template script lexer and compiler: any text compiled as a program and
// as a template page against the built-in library; nothing is run. A failed compile must
// say why.
#include "fuzz/FuzzSupport.h"
#include "libs/platform/script/Script.h"

#include <cstdio>

using namespace mlr::script;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString source = QString::fromUtf8(mlr::fuzz::Bytes(data, size));
    for (const auto kind : {Program::SourceKind::Program, Program::SourceKind::TemplatePage}) {
        Program program(Library::global());
        if (!program.compile(QStringLiteral("fuzz"), source, kind) && program.compileErrors().empty()) {
            std::fputs("script: a failed compile without an error\n", stderr);
            std::abort();
        }
    }
    return 0;
}
