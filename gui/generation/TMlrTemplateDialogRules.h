#pragma once
// The rules of the template editor's small dialogs, without widgets: what the duplication
// dialog accepts and hands back, and what the variable dialog refuses.
#include "libs/content/TMlrTemplates.h"
#include "libs/generation/templates/TMlrHtmlBasedTemplates.h"

#include <QString>

namespace mlr::templatedialogs {

// Report templates ("word", "pdf") may be duplicated into the other report kind.
bool DuplicateOffersKind(const TMlrTemplateInfo& aTemplate);
// The refusal of the entered name and chosen kind (aKind empty: none chosen), empty when
// accepted. The name must keep a letter, digit or underscore once filtered.
QString DuplicateError(const TMlrTemplateInfo& aTemplate, const QString& aName, const QString& aKind);
// The name handed back: filtered with spaces kept and trimmed.
QString DuplicateName(const QString& aName);

// The kinds the variable dialog offers, in its order.
QStringList VariableKinds();
// The refusal of the dialog's id and name, empty when accepted. A new variable's id becomes
// a "var_" section name of template.info and a key of the build's meta data: it must not
// hold "[", "]", "=", "|" or a line break, nor begin or end with a blank, and no other
// variable of the list may have it (compared without regard to case).
QString VariableError(const TMlrHtmlBasedTemplateVariableList& aList, const QString& anId, const QString& aName, bool isNew);

} // namespace mlr::templatedialogs
