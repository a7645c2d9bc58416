#pragma once
// The "html" build: a web site whose pages the template's scripts make from the topic
// pieces and the style sheet of the HTML export.
#include "libs/generation/html/TMlrGeneratorBaseScriptHtml.h"

class TMlrGeneratorHtml : public TMlrGeneratorBaseScriptHtml {
public:
    TMlrGeneratorHtml() { FKind = QStringLiteral("html"); }

protected:
    // Warns when the output file's name (without folder and extension) is a topic's help
    // id: that topic's page would have the same name.
    bool DoBeforeCompile() override;
};

// Gives the generator base the HTML-based classes of this library for their build kinds.
void RegisterHtmlGeneratorClasses();
