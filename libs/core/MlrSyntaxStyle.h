#pragma once
// Colours of highlighted code and the two writers that use them.
//
// A style is one language's highlighter: its attributes ("Identifier", "Comment",
// "Reserved Word" for most languages; "Text", "Tag", "Attribute Name", "Attribute Value"
// for HTML and XML; ...) in the highlighter's order, each with a foreground, a background
// and font styles, and which lexer elements each attribute colours. The attributes of a
// language are those its definition can produce, so the style editor offers only what
// can show up in that language's code.
//
// A settings file is an INI file with one section per attribute and the keys Background and
// Foreground (a colour as the decimal 0x00BBGGRR integer; 536870911 or any value with a
// high byte means "none") and Style (1 bold, 2 italic, 4 underline, 8 strike-out, added
// up). Reading and writing go through libs/platform/ini, so a section such as "Reserved Word"
// is written as it is named and a hand-written file reads the same way. Attributes and
// keys that the file does not name keep their values.

#include "libs/platform/highlight/SourceLexer.h"
#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

struct TMlrSyntaxAttribute {
    QColor Foreground;   // invalid: the text's default
    QColor Background;   // invalid: none
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
};

// A colour as the settings files and the Windows colour value have it: red in the lowest
// byte; kSyntaxColorNone for none.
inline constexpr int kSyntaxColorNone = 0x1FFFFFFF;
int SyntaxColorValue(const QColor& aColor);
QColor SyntaxColorFromValue(qint64 aValue);

class TMlrSyntaxStyle {
public:
    // No attributes: all code is plain text.
    TMlrSyntaxStyle() = default;
    // The highlighter of a language with its built-in colours: the lexer elements its
    // definition uses (in the definition's order) grouped under the language's attribute
    // names, in the order of their first element.
    TMlrSyntaxStyle(const QString& languageName, const QStringList& elements);

    // The attribute that colours a lexer element; an element the definition didn't name
    // is plain text ("normal").
    QString AttributeFor(const QString& element) const;
    // The name an element's attribute has in a language.
    static QString AttributeName(const QString& languageName, const QString& element);
    // A name that isn't one of the style's gives a plain attribute.
    const TMlrSyntaxAttribute& Attribute(const QString& name) const;
    // Nothing for a name that isn't one of the style's.
    void SetAttribute(const QString& name, const TMlrSyntaxAttribute& attribute);
    // In the highlighter's order.
    QStringList AttributeNames() const;

    // Applies a settings file; raises mlr::EFileError when it can't be read.
    void LoadFromFile(const QString& fileName);
    // Every attribute, in order, into a temporary file that then replaces fileName: a
    // failed write leaves the old file as it was. Raises mlr::EFileError.
    void SaveToFile(const QString& fileName) const;
    // Applies the first of the folders' files "<languageName>.ini" that exists (an empty
    // folder is skipped); raises as LoadFromFile.
    void LoadFromFolders(const QString& languageName, const QStringList& folders);

    QByteArray ToHtml(const std::vector<mlr::highlight::Line>& lines, const QString& title) const;
    QByteArray ToRtf(const std::vector<mlr::highlight::Line>& lines) const;

private:
    // A line's text as runs of one attribute each: (attribute name, text).
    QList<std::pair<QString, QString>> Runs(const mlr::highlight::Line& line) const;

    QList<std::pair<QString, TMlrSyntaxAttribute>> FAttributes;
    QHash<QString, QString> FElements; // lexer element -> attribute name
};
