/*
 * Checks what users type in the template duplication and variable dialogs and returns the message
 * that refuses it, or an empty string. The checks run in a fixed order and stop at the first
 * refusal, so a user sees one message at a time. Template names go through one shared filter, both
 * when they are checked and when they are handed back.
 */
#include "gui/generation/TMlrTemplateDialogRules.h"

#include "libs/core/IMlrCliServiceStrings.h"
#include "libs/platform/container/MlrContainer.h"

#include <algorithm>

namespace mlr::templatedialogs {

namespace {

QString Filter(const QString& aName, bool aKeepSpaces)
{
    auto strings = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceStrings>();
    // Without the strings service the name is only trimmed, not filtered.
    return (strings ? strings->FilterAlphaNumericString(aName, aKeepSpaces, true, false) : aName).trimmed();
}

const char* const kEnterId = "Please enter a valid ID for this variable.";

} // namespace

bool DuplicateOffersKind(const TMlrTemplateInfo& aTemplate) { return GetTemplateGroup(aTemplate) == TMlrTemplateGroup::tgReport; }

QString DuplicateError(const TMlrTemplateInfo& aTemplate, const QString& aName, const QString& aKind)
{
    if (Filter(aName, false).isEmpty())
        return QStringLiteral("The new template name is empty. Please specify a new template name.");
    if (DuplicateOffersKind(aTemplate) && aKind.isEmpty())
        return QStringLiteral("The new template kind is empty. Please specify a new template kind.");
    return QString();
}

QString DuplicateName(const QString& aName) { return Filter(aName, true); }

QStringList VariableKinds()
{
    return {QStringLiteral("bool"), QStringLiteral("color"), QStringLiteral("enum"),
            QStringLiteral("int"),  QStringLiteral("libpicture"), QStringLiteral("string")};
}

QString VariableError(const TMlrHtmlBasedTemplateVariableList& aList, const QString& anId, const QString& aName, bool isNew)
{
    const QString enter = QString::fromUtf8(kEnterId);
    if (anId.trimmed().isEmpty())
        return QStringLiteral("Variable's ID field is empty.") + QLatin1Char(' ') + enter;
    // An existing variable skips these checks: its id is already in the list, so FindById would
    // report the variable itself as a duplicate.
    if (isNew) {
        static const QString forbidden = QStringLiteral("[]=|\r\n");
        const bool badChar = std::any_of(anId.begin(), anId.end(), [](QChar c) { return forbidden.contains(c); });
        // The comparison with the trimmed id refuses blanks at the ends only: " size" is refused,
        // "my size" passes.
        if (badChar || anId != anId.trimmed())
            return QStringLiteral("Variable's ID field contains characters that can't be used.") + QLatin1Char(' ') + enter;
        if (aList.FindById(anId) >= 0)
            return QStringLiteral("Variable's ID field is already used by another variable.") + QLatin1Char(' ') + enter;
    }
    if (aName.trimmed().isEmpty())
        return QStringLiteral("Variable's Name field is empty. Please enter a valid Name for this variable.");
    return QString();
}

} // namespace mlr::templatedialogs
