// Fuzz target of the INI reader (template descriptions, HTML template models, style files):
// any file read, written and read again must give the same text; the style file's reading
// of its templates runs on the same file.
#include "fuzz/FuzzSupport.h"
#include "libs/platform/ini/MlrIniFile.h"
#include "libs/platform/richtext/RichStyleTemplates.h"

#include <cstdio>

using namespace mlr::ini;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    mlr::fuzz::StartQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = mlr::fuzz::InputFile(mlr::fuzz::Bytes(data, size), QStringLiteral("input.ini"));
    try {
        IniFile ini;
        ini.LoadFromFile(file);
        for (const QString& section : ini.Sections())
            for (const QString& key : ini.Keys(section))
                (void)ini.Value(section, key);
        const QString text = ini.ToText();
        IniFile again;
        again.SetText(text);
        if (again.ToText() != text) {
            std::fputs("ini: what was written reads back differently\n", stderr);
            std::abort();
        }
    } catch (const EIniError&) {
    }
    try {
        mlr::richtext::StyleTemplateSet styles;
        styles.LoadFromFile(file);
    } catch (const EIniError&) {
    }
    return 0;
}
