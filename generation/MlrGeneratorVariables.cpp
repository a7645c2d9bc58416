/*
 * Supplies the variables that the program itself adds to a template's own for the HTML-based build
 * kinds. AddGeneratorCustomVariables collects them in a local list and merges that into the
 * caller's, while GeneratorVariableDefault runs the same merge on an empty list to look up one
 * default. Kinds and ids are compared without regard to ASCII case.
 */
#include "generation/MlrGeneratorVariables.h"
#include "core/common/MlrUtils.h"
#include "generation/MlrHelpCompilerVariables.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

// The context must equal the one in the QT_TRANSLATE_NOOP marks below; otherwise no translation is
// found and the English text comes back.
QString Tr(const char* aText) { return QCoreApplication::translate("TMlrGeneratorBaseScriptHtml", aText); }

TMlrTemplateVariableInfo Bool(const char* anId, const char* aDefault, const char* aName, const char* aDescription)
{
    // Id and default are stored untranslated; name and description are translated now, so they
    // keep the language in force at this call.
    TMlrTemplateVariableInfo v;
    v.id = QLatin1String(anId);
    v.kind = QStringLiteral("bool");
    v.default_ = QLatin1String(aDefault);
    v.name = Tr(aName);
    v.description = Tr(aDescription);
    return v;
}

bool IsHtmlKind(const QString& aKind)
{
    for (const char* kind : {"chm", "epub", "html", "mobi", "qthelp"})
        if (mlr::SameTextAscii(aKind, QLatin1String(kind)))
            return true;
    return false;
}

} // namespace

// Appends without looking for duplicates, so a second call on the same list adds the three
// variables again. AddGeneratorCustomVariables does the check.
void AddHtmlExportVariables(TMlrTemplateVariableInfoArray& aVariables)
{
    aVariables.push_back(Bool("NumberingAsText", "0", QT_TRANSLATE_NOOP("TMlrGeneratorBaseScriptHtml", "Numbering as text"),
                              QT_TRANSLATE_NOOP("TMlrGeneratorBaseScriptHtml",
                                                "Generate text for the numbered lists instead of default HTML numbering. Usually "
                                                "looks closer to original.")));
    aVariables.push_back(Bool("NormalStyleExport", "1", QT_TRANSLATE_NOOP("TMlrGeneratorBaseScriptHtml", "Export normal style"),
                              QT_TRANSLATE_NOOP("TMlrGeneratorBaseScriptHtml",
                                                "Exports the normal style as the CSS base style if checked. Rely on browser's "
                                                "default style if not.")));
    aVariables.push_back(Bool("FontSizeAsPercent", "0", QT_TRANSLATE_NOOP("TMlrGeneratorBaseScriptHtml", "Font size as percent"),
                              QT_TRANSLATE_NOOP("TMlrGeneratorBaseScriptHtml",
                                                "Use percentage for the font size instead of points. Font size will be relative to "
                                                "either normal style or web-browser's default font.")));
}

void AddGeneratorCustomVariables(const QString& aKind, TMlrTemplateVariableInfoArray& aVariables)
{
    if (!IsHtmlKind(aKind))
        return;
    // A variable the template declares itself keeps the template's declaration.
    TMlrTemplateVariableInfoArray own;
    AddHtmlExportVariables(own);
    if (mlr::SameTextAscii(aKind, QLatin1String("chm")))
        AddChmVariables(own);
    if (mlr::SameTextAscii(aKind, QLatin1String("qthelp")))
        AddQtHelpVariables(own);
    // If the template declares "fontsizeaspercent", the built-in FontSizeAsPercent is skipped. The
    // list searched grows as the loop runs, so an id that occurs twice in own is also added just
    // once.
    for (TMlrTemplateVariableInfo& v : own)
        if (std::none_of(aVariables.begin(), aVariables.end(), [&](const TMlrTemplateVariableInfo& x) { return mlr::SameTextAscii(x.id, v.id); }))
            aVariables.push_back(std::move(v));
}

QString GeneratorVariableDefault(const QString& aKind, const QString& anId)
{
    TMlrTemplateVariableInfoArray own;
    // Starting from an empty list gives the built-in default, whatever a template declares: kind
    // "html" with id "numberingastext" gives "0". Kind "pdf" adds nothing, so the result is a null
    // string, as for an unknown id.
    AddGeneratorCustomVariables(aKind, own);
    for (const TMlrTemplateVariableInfo& v : own)
        if (mlr::SameTextAscii(v.id, anId))
            return v.default_;
    return QString();
}
