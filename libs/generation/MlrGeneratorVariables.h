#pragma once
// The template variables the generator classes add to the templates of their kind, kept as
// a table here so template discovery lists them without making a generator (which would
// build a script host). Every HTML-based kind (chm, epub, html, mobi, qthelp) has the HTML
// export's three: NumberingAsText "0", NormalStyleExport "1", FontSizeAsPercent "0".

#include "libs/content/TMlrTemplates.h"

// Appends the variables of the kind's generator class (kinds compared A to Z without
// regard to case) that the list doesn't declare yet; nothing for a kind that adds none.
void AddGeneratorCustomVariables(const QString& aKind, TMlrTemplateVariableInfoArray& aVariables);
// The HTML export's variables.
void AddHtmlExportVariables(TMlrTemplateVariableInfoArray& aVariables);
// The default a generator class gives one of its variables; empty when it has none of
// that id.
QString GeneratorVariableDefault(const QString& aKind, const QString& anId);
// The books' (epub, mobi) own: the export's three with the defaults "0", "0", "1", then
// KeepTemporaryFiles, BookId, CoverPicture and, for mobi, MobiCompressionLvl. Nothing for
// another kind.
void AddBookVariables(const QString& aKind, TMlrTemplateVariableInfoArray& aVariables);
