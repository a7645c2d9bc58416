/*
 * Holds the extra template settings of the two compiled-help kinds as tables in code: each call
 * appends one record per setting, with the default as text and the name and description translated
 * at that moment. Neither table looks at what the list already holds, so a second call would
 * append the same ids again, and keeping a template's own declaration is left to the merge in
 * AddGeneratorCustomVariables. The setting for keeping temporary files is common to both kinds and
 * shares one pair of texts.
 */
#include "libs/generation/MlrHelpCompilerVariables.h"

#include <QCoreApplication>

namespace {

// Here aKind is the type of the variable's value, such as "bool", "memo" or "libpicture", not the
// output kind. The name and description are source texts that serve as lookup keys within
// aContext: if the context differs from the one they are marked with, or the wording changes
// without the translations, the source text comes back untranslated.
TMlrTemplateVariableInfo Var(const char* aContext, const char* anId, const char* aKind, const char* aDefault, const char* aName,
                             const char* aDescription)
{
    TMlrTemplateVariableInfo v;
    // The id, kind and default are read as Latin-1, one character per byte, so they should stay
    // plain ASCII; the default is also never translated.
    v.id = QLatin1String(anId);
    v.kind = QLatin1String(aKind);
    v.default_ = QLatin1String(aDefault);
    v.name = QCoreApplication::translate(aContext, aName);
    v.description = QCoreApplication::translate(aContext, aDescription);
    return v;
}

// The macro only marks these texts and leaves the plain literals, so they can be constants set up
// before any translator is installed. Var looks them up on each call, which lets the result follow
// the current language.
const char* const kKeepName = QT_TRANSLATE_NOOP("TMlrGeneratorHelpCompiler", "Keep temporary files");
const char* const kKeepDescription =
    QT_TRANSLATE_NOOP("TMlrGeneratorHelpCompiler", "Temporary files created to generate the documentation are kept if checked.");

} // namespace

// The two records are marked in different contexts, the shared one and the one for chm, so the
// first argument of each call has to follow its texts.
void AddChmVariables(TMlrTemplateVariableInfoArray& aVariables)
{
    aVariables.push_back(Var("TMlrGeneratorHelpCompiler", "KeepTemporaryFiles", "bool", "0", kKeepName, kKeepDescription));
    aVariables.push_back(Var("TMlrGeneratorChm", "SaveImgSizeAsInches", "bool", "0",
                             QT_TRANSLATE_NOOP("TMlrGeneratorChm", "Force image sizes as Inches"),
                             QT_TRANSLATE_NOOP("TMlrGeneratorChm", "Force image sizes and convert them from Pixels to Inches. This can "
                                                                   "produce better results for high resolution screens.")));
}

void AddQtHelpVariables(TMlrTemplateVariableInfoArray& aVariables)
{
    // This serves the lookup at run time only. The marks below repeat the context as a literal
    // because the translation tools read it from the source, so a new context has to be changed in
    // both places.
    const char* c = "TMlrGeneratorQtHelp";
    aVariables.push_back(Var(c, "AboutText", "memo", "", QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "About text"),
                             QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "Specify the text to replace the normal Qt Assistant about dialog text.")));
    aVariables.push_back(Var(c, "AboutIcon", "libpicture", "", QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "About icon"),
                             QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "Specify the library item to use as an icon to replace the normal Qt "
                                                                      "Assistant about dialog icon.")));
    aVariables.push_back(Var(c, "AboutMenuText", "string", "", QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "About menu text"),
                             QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "Specify the text to replace the normal Qt Assistant about item text in "
                                                                      "the Help menu.")));
    // The switch for changing the address bar and the one for showing it are separate records, as
    // with the filter below. By their descriptions, both at "0" means a bar that starts hidden and
    // that users can't bring up.
    aVariables.push_back(Var(c, "AddressBarEnabled", "bool", "0", QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "Address bar enabled"),
                             QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "If disabled, users can't change the address bar visibility in Qt "
                                                                      "Assistant.")));
    aVariables.push_back(Var(c, "AddressBarVisible", "bool", "0", QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "Address bar visible"),
                             QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "Specify if the address bar should be shown by default.")));
    aVariables.push_back(Var(c, "ApplicationIcon", "libpicture", "", QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "Application icon"),
                             QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "Specify the library item to use as an icon to replace the normal Qt "
                                                                      "Assistant application icon.")));
    aVariables.push_back(Var(c, "DocumentationManagerEnabled", "bool", "0",
                             QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "Documentation manager enabled"),
                             QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "If disabled, the documentation manager is not shown in Qt Assistant "
                                                                      "preference dialog.")));
    aVariables.push_back(Var(c, "FilterEnabled", "bool", "0", QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "Filter enabled"),
                             QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "If disabled, users can't change any filter when running Qt Assistant.")));
    aVariables.push_back(Var(c, "FilterVisible", "bool", "0", QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "Filter visible"),
                             QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "Specify if the filter toolbar should be shown by default.")));
    // This is the one switch in the table that starts as "1"; the other bool settings start as
    // "0".
    aVariables.push_back(Var(c, "FullTextSearchFallback", "bool", "1", QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "Full text search fallback"),
                             QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "If enabled, Qt Assistant will use full text search if a keyword can't "
                                                                      "be found in the index.")));
    // The shared texts need the shared context here, so c would not find their translation.
    aVariables.push_back(Var("TMlrGeneratorHelpCompiler", "KeepTemporaryFiles", "bool", "0", kKeepName, kKeepDescription));
    aVariables.push_back(Var(c, "Namespace", "string", "", QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "Namespace"),
                             QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "Specity the unique documentation namespace.")));
    // Of the text settings only this one has a default: GeneratorVariableDefault gives "doc" for
    // "qthelp" and "VirtualFolder", but an empty string for "Namespace".
    aVariables.push_back(Var(c, "VirtualFolder", "string", "doc", QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "Virtual folder"),
                             QT_TRANSLATE_NOOP("TMlrGeneratorQtHelp", "Specify the virtual directory name in the specified namespace.")));
}
