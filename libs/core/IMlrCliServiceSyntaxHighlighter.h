#pragma once
#include "libs/core/MlrService.h"
#include "libs/core/MlrSyntaxStyle.h"
#include <QList>
#include <QString>

class QIODevice;

// One available highlighter: its definition (ClassType), display name and the language
// name by which callers ask for it.
struct TMlrSyntaxHighlighterClass {
    QString ClassType;
    QString FriendlyName;
    QString Name;
};
using TMlrSyntaxHighlighterClassArray = QList<TMlrSyntaxHighlighterClass>;

// Turns source code of a named language into coloured HTML or RTF. Colours come from the
// language's settings file "<Name>.ini" in the user syntax folder, else in the program's
// syntax folder, else the built-in ones.
class IMlrCliServiceSyntaxHighlighter : public virtual IMlrService {
public:
    // Sorted by FriendlyName without regard to case; built on first use.
    virtual const TMlrSyntaxHighlighterClassArray& GetAvailableHighlighters() = 0;
    // A complete HTML document in 10 pt 'Courier New' with background colours. False for
    // empty code or a language no highlighter has (names match exactly); raises when a
    // settings file can't be read.
    virtual bool HighlightCodeToHTMLStream(const QString& code, const QString& languageCode, QIODevice& stream) = 0;
    // The same as an RTF document.
    virtual bool HighlightCodeToRTFStream(const QString& code, const QString& languageCode, QIODevice& stream) = 0;
    // A highlighter of the language (names match exactly) with its built-in colours: the
    // attributes its code can show, in its order; no settings file is read. A style
    // without attributes for a language no highlighter has; raises when the language's
    // definition can't be read.
    virtual TMlrSyntaxStyle CreateHighlighter(const QString& languageName) = 0;
};
