#pragma once
// Colours of highlighted code and the two writers that use them.
//
// A style maps attribute names ("Comment", "Reserved Word", "String", ...) to a
// foreground, a background and font styles. A settings file is an INI file with one
// section per attribute and the keys Foreground and Background (a colour as the
// 0x00BBGGRR integer; 536870911 or any value with a high byte means "none") and Style
// (1 bold, 2 italic, 4 underline, 8 strike-out, added up). Attributes that the file does
// not name keep their colours.

#include "platform/highlight/SourceLexer.h"
#include <QColor>
#include <QMap>
#include <QString>

struct TMlrSyntaxAttribute {
    QColor Foreground;   // invalid: the text's default
    QColor Background;   // invalid: none
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
};

class TMlrSyntaxStyle {
public:
    // The built-in colours.
    TMlrSyntaxStyle();

    // The attribute that colours a lexer element.
    static QString AttributeFor(const QString& element);
    const TMlrSyntaxAttribute& Attribute(const QString& name) const;
    QStringList AttributeNames() const { return FAttributes.keys(); }

    // Applies a settings file; raises mlr::EFileError when it can't be read.
    void LoadFromFile(const QString& fileName);

    QByteArray ToHtml(const std::vector<mlr::highlight::Line>& lines, const QString& title) const;
    QByteArray ToRtf(const std::vector<mlr::highlight::Line>& lines) const;

private:
    QMap<QString, TMlrSyntaxAttribute> FAttributes;
};
