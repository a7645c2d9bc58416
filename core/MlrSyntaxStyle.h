#pragma once
// Colours of highlighted code and the two writers that use them.
//
// A style holds its attributes ("Identifier", "Comment", "Reserved Word", ...) in the
// highlighter's order, each with a foreground, a background and font styles. A settings
// file is an INI file with one section per attribute and the keys Background and
// Foreground (a colour as the decimal 0x00BBGGRR integer; 536870911 or any value with a
// high byte means "none") and Style (1 bold, 2 italic, 4 underline, 8 strike-out, added
// up). Reading and writing go through platform/ini, so a section such as "Reserved Word"
// is written as it is named and a hand-written file reads the same way. Attributes and
// keys that the file does not name keep their values.

#include "platform/highlight/SourceLexer.h"
#include <QColor>
#include <QList>
#include <QString>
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
    // The built-in colours.
    TMlrSyntaxStyle();

    // The attribute that colours a lexer element.
    static QString AttributeFor(const QString& element);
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
    // The style of a language: the built-in colours, then the first of the folders' files
    // "<languageName>.ini" that exists (an empty folder is skipped).
    static TMlrSyntaxStyle ForLanguage(const QString& languageName, const QStringList& folders);

    QByteArray ToHtml(const std::vector<mlr::highlight::Line>& lines, const QString& title) const;
    QByteArray ToRtf(const std::vector<mlr::highlight::Line>& lines) const;

private:
    QList<std::pair<QString, TMlrSyntaxAttribute>> FAttributes;
};
