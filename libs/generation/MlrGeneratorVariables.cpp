/*
 * Puts together the settings that an HTML-based output kind adds to its templates, as records with
 * an id, a value kind, a default kept as text, and a translated name and description. A private
 * list is built first: the shared export settings, then those of the compiled-help or book kinds,
 * where the book step also changes shared defaults already in the list. Only then is it merged
 * into the caller's list, where an id already present wins. Looking up a default takes the same
 * path with an empty list, so it doesn't see what a template declares.
 */
#include "libs/generation/MlrGeneratorVariables.h"
#include "libs/common/MlrUtils.h"
#include "libs/generation/MlrHelpCompilerVariables.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

// The context must equal the one in the QT_TRANSLATE_NOOP marks below: translate finds a text by
// context and source together and returns the source text when nothing matches.
QString Tr(const char* aText) { return QCoreApplication::translate("TMlrGeneratorBaseScriptHtml", aText); }

TMlrTemplateVariableInfo Bool(const char* anId, const char* aDefault, const char* aName, const char* aDescription)
{
    TMlrTemplateVariableInfo v;
    v.id = QLatin1String(anId);
    v.kind = QStringLiteral("bool");
    v.default_ = QLatin1String(aDefault);
    v.name = Tr(aName);
    v.description = Tr(aDescription);
    return v;
}

// This is the gate for the whole table: a kind missing here gets no variables, even if a later
// step has a branch for it. "CHM" passes, "pdf" doesn't.
bool IsHtmlKind(const QString& aKind)
{
    for (const char* kind : {"chm", "epub", "html", "mobi", "qthelp"})
        if (mlr::SameTextAscii(aKind, QLatin1String(kind)))
            return true;
    return false;
}

} // namespace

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
    // The export's three must come first, since the book step changes two of their defaults in
    // place. The finished list holds 3 entries for html, 5 for chm, 16 for qthelp, 6 for epub and
    // 7 for mobi.
    AddHtmlExportVariables(own);
    if (mlr::SameTextAscii(aKind, QLatin1String("chm")))
        AddChmVariables(own);
    if (mlr::SameTextAscii(aKind, QLatin1String("qthelp")))
        AddQtHelpVariables(own);
    AddBookVariables(aKind, own);
    // Merging after the defaults are settled keeps the book step away from the template's own
    // entries. An epub template that declares "bookid" gets the other five.
    for (TMlrTemplateVariableInfo& v : own)
        if (std::none_of(aVariables.begin(), aVariables.end(), [&](const TMlrTemplateVariableInfo& x) { return mlr::SameTextAscii(x.id, v.id); }))
            aVariables.push_back(std::move(v));
}

// For example, "EPUB" with "fontsizeaspercent" gives "1", and "html" gives "0". BookId has no
// default, so its result is empty too and doesn't tell whether the id exists.
QString GeneratorVariableDefault(const QString& aKind, const QString& anId)
{
    TMlrTemplateVariableInfoArray own;
    AddGeneratorCustomVariables(aKind, own);
    for (const TMlrTemplateVariableInfo& v : own)
        if (mlr::SameTextAscii(v.id, anId))
            return v.default_;
    return QString();
}

void AddBookVariables(const QString& aKind, TMlrTemplateVariableInfoArray& aVariables)
{
    const bool mobi = mlr::SameTextAscii(aKind, QLatin1String("mobi"));
    if (!mobi && !mlr::SameTextAscii(aKind, QLatin1String("epub")))
        return;
    const auto tr = [](const char* aText) { return QCoreApplication::translate("TMlrGeneratorEPub", aText); };
    // Ids are matched exactly because AddHtmlExportVariables writes them in this spelling. Without
    // those entries in the list nothing is changed here, and the book variables are still
    // appended.
    for (TMlrTemplateVariableInfo& v : aVariables) {
        if (v.id == QLatin1String("NormalStyleExport"))
            v.default_ = QStringLiteral("0");
        else if (v.id == QLatin1String("FontSizeAsPercent"))
            v.default_ = QStringLiteral("1");
    }
    // The returned pointer is for completing the new entry at once; the next add may move the
    // list's entries and leave it dangling.
    const auto add = [&](const char* anId, const char* aKindName, const char* aName, const char* aDescription) {
        TMlrTemplateVariableInfo v;
        v.id = QLatin1String(anId);
        v.kind = QLatin1String(aKindName);
        v.name = tr(aName);
        v.description = tr(aDescription);
        aVariables.push_back(v);
        return &aVariables.back();
    };
    add("KeepTemporaryFiles", "bool", QT_TRANSLATE_NOOP("TMlrGeneratorEPub", "Keep temporary files"),
        QT_TRANSLATE_NOOP("TMlrGeneratorEPub", "Temporary files created to generate the documentation are kept if checked."))
        ->default_ = QStringLiteral("0");
    add("BookId", "string", QT_TRANSLATE_NOOP("TMlrGeneratorEPub", "Book ID"),
        QT_TRANSLATE_NOOP("TMlrGeneratorEPub", "Specify the unique book ID or ISBN."));
    add("CoverPicture", "libpicture", QT_TRANSLATE_NOOP("TMlrGeneratorEPub", "Cover picture"),
        QT_TRANSLATE_NOOP("TMlrGeneratorEPub", "Specify the picture library item used as the cover picture for the book. Recommended "
                                               "formats are JPEG or PNG and size are 600x800 or 300x400."));
    if (!mobi)
        return;
    const auto mobiTr = [](const char* aText) { return QCoreApplication::translate("TMlrGeneratorMobi", aText); };
    TMlrTemplateVariableInfo* level = add("MobiCompressionLvl", "enum", QT_TRANSLATE_NOOP("TMlrGeneratorEPub", "Compression level"),
                                          QT_TRANSLATE_NOOP("TMlrGeneratorEPub", "Specify the compression level for the final documentation."));
    // The arg call with three texts fills all places in one pass, so a "%1" inside a translation
    // stays as it is.
    level->values = QStringLiteral("%1|%2|%3").arg(mobiTr(QT_TRANSLATE_NOOP("TMlrGeneratorMobi", "No compression")),
                                                   mobiTr(QT_TRANSLATE_NOOP("TMlrGeneratorMobi", "Standard compression")),
                                                   mobiTr(QT_TRANSLATE_NOOP("TMlrGeneratorMobi", "Kindle huffdic compression")));
    // The default is the choice's translated text, not its position, so it has to come from the
    // same lookup as the second value above to equal it in every language.
    level->default_ = mobiTr("Standard compression");
    level->extra = QStringLiteral("notsorted");
}
