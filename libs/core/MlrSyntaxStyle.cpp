/*
 * Turns lexed code into coloured HTML or RTF and keeps the looks used for it. The constructor maps
 * each lexer element to an attribute name and gives the attribute its built-in look; a settings
 * file may then change looks but adds no attribute. Construction with elements therefore has to
 * come before loading, as a file read into an empty style changes nothing. Both writers split each
 * line with Runs, which finds the attribute of every token; HTML then refers to the look by a
 * class name, while RTF writes it out at each run.
 */
#include "libs/core/MlrSyntaxStyle.h"
#include "libs/common/MlrException.h"

#include "libs/platform/ini/MlrIniFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The built-in look of an attribute, by its name; names not listed are plain.
struct Look {
    const char* name;
    QRgb foreground;  // 0: none
    bool bold, italic, underline;
};

// The names must match the attribute names of the two tables below letter for letter. Attributes
// without a row, such as "Identifier", "Symbol" and "Typewriter", start plain.
const Look kLooks[] = {
    {"Comment", qRgb(0x00, 0x80, 0x00), false, true, false},
    {"Reserved Word", qRgb(0x00, 0x00, 0x80), true, false, false},
    {"Type", qRgb(0x80, 0x00, 0x80), false, false, false},
    {"String", qRgb(0xA3, 0x15, 0x15), false, false, false},
    {"Number", qRgb(0x00, 0x00, 0xFF), false, false, false},
    {"Preprocessor", qRgb(0x80, 0x80, 0x00), false, false, false},
    {"Function", qRgb(0x00, 0x60, 0x80), false, false, false},
    {"Variable", qRgb(0x80, 0x40, 0x00), false, false, false},
    {"Label", qRgb(0x80, 0x00, 0x00), false, false, false},
    {"Regular Expression", qRgb(0x80, 0x00, 0x40), false, false, false},
    {"Path", qRgb(0x00, 0x80, 0x80), false, false, false},
    {"Selector", qRgb(0x80, 0x00, 0x00), false, false, false},
    {"Property", qRgb(0xFF, 0x00, 0x00), false, false, false},
    {"Value", qRgb(0x00, 0x00, 0xFF), false, false, false},
    {"Tag", qRgb(0x00, 0x00, 0x80), true, false, false},
    {"Attribute Name", qRgb(0xFF, 0x00, 0x00), false, false, false},
    {"Attribute Value", qRgb(0x00, 0x00, 0xFF), false, false, false},
    {"Entity and Declaration", qRgb(0x80, 0x80, 0x00), false, false, false},
    {"Key", qRgb(0x00, 0x00, 0x80), false, false, false},
    {"Command", qRgb(0x00, 0x00, 0x80), true, false, false},
    {"Math", qRgb(0x00, 0x80, 0x80), false, false, false},
    {"Argument", qRgb(0x80, 0x40, 0x00), false, false, false},
    {"Optional Argument", qRgb(0x80, 0x80, 0x00), false, false, false},
    {"Italic", 0, false, true, false},
    {"Bold", 0, true, false, false},
    {"Underline", 0, false, false, true},
    {"Removed Line", qRgb(0xA3, 0x15, 0x15), false, false, false},
    {"Added Line", qRgb(0x00, 0x80, 0x00), false, false, false},
    {"Line Range", qRgb(0x80, 0x00, 0x80), true, false, false},
};

struct ElementName {
    const char* element;
    const char* attribute;
};

// What the language definitions mean by their element names, for programming languages.
// Links and to-do marks only occur inside comments; brackets are symbols.
const ElementName kGenericNames[] = {
    {"normal", "Identifier"},       {"comment", "Comment"},           {"todo", "Comment"},
    {"url", "Comment"},             {"keyword", "Reserved Word"},     {"keyword1", "Reserved Word"},
    {"keyword2", "Reserved Word"},  {"keyword3", "Reserved Word"},    {"type", "Type"},
    {"usertype", "Type"},           {"classname", "Type"},            {"string", "String"},
    {"specialchar", "String"},      {"regexp", "Regular Expression"}, {"regex", "Regular Expression"},
    {"number", "Number"},           {"preproc", "Preprocessor"},      {"symbol", "Symbol"},
    {"cbracket", "Symbol"},         {"function", "Function"},         {"predef_func", "Function"},
    {"variable", "Variable"},       {"predef_var", "Variable"},       {"label", "Label"},
    {"path", "Path"},               {"selector", "Selector"},         {"property", "Property"},
    {"attribute", "Property"},      {"value", "Value"},               {"tag", "Tag"},
};

// Markup and data languages name their tokens otherwise: in HTML and XML the definitions'
// keywords are tags, their types attribute names and their strings attribute values.
struct LanguageName {
    const char* language;
    const char* element;
    const char* attribute;
};
// These rows are searched before the generic ones, so a language lists just the elements that
// differ: XML has no "specialchar" row and gets the generic "String", where HTML gets "Attribute
// Value".
const LanguageName kLanguageNames[] = {
    {"HTML", "normal", "Text"},
    {"HTML", "keyword", "Tag"},
    {"HTML", "type", "Attribute Name"},
    {"HTML", "string", "Attribute Value"},
    {"HTML", "specialchar", "Attribute Value"},
    {"HTML", "preproc", "Entity and Declaration"},
    {"XML", "normal", "Text"},
    {"XML", "keyword", "Tag"},
    {"XML", "type", "Attribute Name"},
    {"XML", "string", "Attribute Value"},
    {"XML", "preproc", "Entity and Declaration"},
    {"JSON", "normal", "Text"},
    {"JSON", "key", "Key"},
    {"JSON", "keyquote", "Key"},
    {"JSON", "colon", "Symbol"},
    {"JSON", "valquote", "String"},
    {"LaTeX", "normal", "Text"},
    {"LaTeX", "keyword", "Command"},
    {"LaTeX", "math", "Math"},
    {"LaTeX", "italics", "Italic"},
    {"LaTeX", "bold", "Bold"},
    {"LaTeX", "underline", "Underline"},
    {"LaTeX", "fixed", "Typewriter"},
    {"LaTeX", "argument", "Argument"},
    {"LaTeX", "optionalargument", "Optional Argument"},
    {"Diff", "normal", "Text"},
    {"Diff", "oldfile", "Removed Line"},
    {"Diff", "newfile", "Added Line"},
    {"Diff", "difflines", "Line Range"},
};

// A number as the files have it: decimal, or hexadecimal after "$" or "0x" (a leading
// zero is no octal mark: "010" is ten).
bool ReadNumber(const QString& text, qint64& value)
{
    // On text that is no number the result is false and value is still overwritten with 0, so
    // callers must test the result before using value. "$1F" and "0x1F" both give 31.
    const QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(QLatin1Char('$')))
        value = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toLongLong(&ok, 16);
    else
        value = t.toLongLong(&ok, 10);
    return ok;
}

const QString kBackground = QStringLiteral("Background");
const QString kForeground = QStringLiteral("Foreground");
const QString kStyle = QStringLiteral("Style");

// Makes a class name from an attribute name by dropping all but letters and digits: "Reserved
// Word" becomes "ReservedWord". ToHtml uses it for the style rules and for the spans, which must
// agree or the code loses its colours.
QString CssClass(const QString& attribute)
{
    QString cls;
    for (QChar c : attribute)
        if (c.isLetterOrNumber())
            cls += c;
    return cls;
}

// Braces and backslashes are RTF syntax and get a backslash; control characters other than the tab
// are dropped. Anything from 0x80 up becomes a signed 16-bit number, so U+20AC is written as 8364
// and U+FF01 (65281) as -255. The question mark is the one replacement character that "uc1" in
// ToRtf's header tells readers to skip. A character outside the basic plane is written as its two
// surrogates.
QString RtfEscape(const QString& text)
{
    QString out;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
            out += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\tab ");
        else if (u < 0x20)
            continue;
        else if (u < 0x80)
            out += c;
        else
            out += QStringLiteral("\\u%1?").arg(static_cast<short>(u));
    }
    return out;
}

} // namespace

// The alpha part is dropped. The built-in string colour, red 0xA3 with green and blue 0x15,
// becomes 0x1515A3, which is 1381795.
int SyntaxColorValue(const QColor& aColor)
{
    if (!aColor.isValid())
        return kSyntaxColorNone;
    return aColor.red() | (aColor.green() << 8) | (aColor.blue() << 16);
}

QColor SyntaxColorFromValue(qint64 aValue)
{
    // System colours (high byte set) and "none" leave the colour unset.
    if (aValue < 0 || aValue == kSyntaxColorNone || (aValue & 0xFF000000))
        return QColor();
    // Undoes SyntaxColorValue: 32768 is 0x008000, so red is 0, green 128 and blue 0.
    return QColor(int(aValue & 0xFF), int((aValue >> 8) & 0xFF), int((aValue >> 16) & 0xFF));
}

TMlrSyntaxStyle::TMlrSyntaxStyle(const QString& languageName, const QStringList& elements)
{
    for (const QString& element : elements) {
        const QString name = AttributeName(languageName, element);
        FElements.insert(element, name);
        // Several elements may share an attribute, as "key" and "keyquote" of JSON both give
        // "Key"; the first one adds it and fixes its place in the order, later ones only enter the
        // element map.
        const bool known = std::any_of(FAttributes.begin(), FAttributes.end(), [&](const auto& a) { return a.first == name; });
        if (known)
            continue;
        TMlrSyntaxAttribute a;
        for (const Look& look : kLooks)
            if (name == QLatin1String(look.name)) {
                // Zero can stand for no colour because qRgb sets the alpha byte to 0xFF, so even
                // black is not zero.
                if (look.foreground)
                    a.Foreground = QColor::fromRgb(look.foreground);
                a.Bold = look.bold;
                a.Italic = look.italic;
                a.Underline = look.underline;
            }
        FAttributes.append({name, a});
    }
}

// Looks for the language's own row, then for a generic one, and last makes a name from the element
// itself. Language and element names are compared with regard to case.
QString TMlrSyntaxStyle::AttributeName(const QString& languageName, const QString& element)
{
    for (const LanguageName& n : kLanguageNames)
        if (languageName == QLatin1String(n.language) && element == QLatin1String(n.element))
            return QString::fromLatin1(n.attribute);
    for (const ElementName& n : kGenericNames)
        if (element == QLatin1String(n.element))
            return QString::fromLatin1(n.attribute);
    // An element of a newer definition: its own name, as a word.
    QString name = element;
    // Only the first letter is raised: "my_token" becomes "My token". An empty element keeps an
    // empty name.
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

QString TMlrSyntaxStyle::AttributeFor(const QString& element) const
{
    const auto it = FElements.constFind(element);
    if (it != FElements.constEnd())
        return *it;
    // If the style has no "normal" element either, the name is empty, and Attribute then answers
    // with the plain look.
    return FElements.value(QStringLiteral("normal"));
}

// The reference points into the style's own list, or to a shared plain attribute when the name is
// unknown, so don't keep it beyond a change to the style or the style's life.
const TMlrSyntaxAttribute& TMlrSyntaxStyle::Attribute(const QString& name) const
{
    static const TMlrSyntaxAttribute kPlain;
    for (const auto& [n, a] : FAttributes)
        if (n == name)
            return a;
    return kPlain;
}

void TMlrSyntaxStyle::SetAttribute(const QString& name, const TMlrSyntaxAttribute& attribute)
{
    for (auto& [n, a] : FAttributes)
        if (n == name)
            a = attribute;
}

QStringList TMlrSyntaxStyle::AttributeNames() const
{
    QStringList names;
    for (const auto& entry : FAttributes)
        names << entry.first;
    return names;
}

// The whole file is read before the first attribute is touched, so a file that can't be read
// leaves the style as it was.
void TMlrSyntaxStyle::LoadFromFile(const QString& fileName)
{
    mlr::ini::IniFile ini;
    try {
        // A missing file would read as empty: here it is an error as any unreadable one.
        if (!QFileInfo(fileName).isFile())
            throw mlr::ini::EIniError(QStringLiteral("no such file"));
        ini.LoadFromFile(fileName);
    } catch (const mlr::ini::EIniError& e) {
        throw mlr::EFileError(QStringLiteral("Cannot read the syntax settings file \"%1\": %2").arg(fileName, e.Message()));
    }
    // Section and key names are matched without regard to case, as INI files are written
    // by hand as well as by the style editor.
    for (auto& [name, attribute] : FAttributes) {
        if (!ini.HasSection(name))
            continue;
        qint64 value = 0;
        // A missing key or a text that is no number keeps the present colour, while a valid number
        // meaning "none" clears it.
        if (ini.HasKey(name, kForeground) && ReadNumber(ini.Value(name, kForeground), value))
            attribute.Foreground = SyntaxColorFromValue(value);
        if (ini.HasKey(name, kBackground) && ReadNumber(ini.Value(name, kBackground), value))
            attribute.Background = SyntaxColorFromValue(value);
        if (ini.HasKey(name, kStyle) && ReadNumber(ini.Value(name, kStyle), value)) {
            // The number sets all four styles at once: 5 turns bold and underline on and also
            // turns italic and strike-out off.
            attribute.Bold = value & 1;
            attribute.Italic = value & 2;
            attribute.Underline = value & 4;
            attribute.StrikeOut = value & 8;
        }
    }
}

// Starts from an empty INI object and writes all three keys for every attribute, so colours that
// are unset are written as the "none" number and clear a built-in colour when the file is loaded
// again.
void TMlrSyntaxStyle::SaveToFile(const QString& fileName) const
{
    mlr::ini::IniFile ini;
    for (const auto& [name, a] : FAttributes) {
        ini.SetValue(name, kBackground, QString::number(SyntaxColorValue(a.Background)));
        ini.SetValue(name, kForeground, QString::number(SyntaxColorValue(a.Foreground)));
        const int style = (a.Bold ? 1 : 0) | (a.Italic ? 2 : 0) | (a.Underline ? 4 : 0) | (a.StrikeOut ? 8 : 0);
        ini.SetValue(name, kStyle, QString::number(style));
    }
    try {
        ini.SaveToFile(fileName);
    } catch (const mlr::ini::EIniError& e) {
        throw mlr::EFileError(e.Message());
    }
}

// Earlier folders win, and files are not combined: the search ends at the first one that exists.
// If that one can't be read the error goes to the caller and later folders are not tried. With no
// file found the style stays as it is.
void TMlrSyntaxStyle::LoadFromFolders(const QString& languageName, const QStringList& folders)
{
    const QString fileName = languageName + QStringLiteral(".ini");
    for (const QString& dir : folders) {
        if (dir.isEmpty())
            continue;
        const QString path = QDir(dir).filePath(fileName);
        if (QFileInfo::exists(path)) {
            LoadFromFile(path);
            return;
        }
    }
}

// Only neighbouring tokens are joined, and no text is lost or reordered. In JSON a quote, the key
// a and the closing quote make one "Key" run, and the colon after them starts a "Symbol" run.
QList<std::pair<QString, QString>> TMlrSyntaxStyle::Runs(const mlr::highlight::Line& line) const
{
    // Elements that share an attribute (a key and its quotes) make one run.
    QList<std::pair<QString, QString>> runs;
    for (const auto& token : line) {
        const QString attribute = AttributeFor(token.element);
        if (!runs.isEmpty() && runs.last().first == attribute)
            runs.last().second += token.text;
        else
            runs.append({attribute, token.text});
    }
    return runs;
}

QByteArray TMlrSyntaxStyle::ToHtml(const std::vector<mlr::highlight::Line>& lines, const QString& title) const
{
    // The look of "normal" goes on the pre element, so spans whose attribute has no colour of its
    // own inherit it.
    const TMlrSyntaxAttribute& plain = Attribute(AttributeFor(QStringLiteral("normal")));
    QString css = QStringLiteral("body { margin: 0; }\npre { font-family: 'Courier New'; font-size: 10pt; margin: 0;");
    if (plain.Foreground.isValid())
        css += QStringLiteral(" color: %1;").arg(plain.Foreground.name());
    if (plain.Background.isValid())
        css += QStringLiteral(" background-color: %1;").arg(plain.Background.name());
    css += QStringLiteral(" }\n");
    for (const auto& [name, a] : FAttributes) {
        css += QLatin1Char('.') + CssClass(name) + QStringLiteral(" {");
        if (a.Foreground.isValid())
            css += QStringLiteral(" color: %1;").arg(a.Foreground.name());
        if (a.Background.isValid())
            css += QStringLiteral(" background-color: %1;").arg(a.Background.name());
        if (a.Bold)
            css += QStringLiteral(" font-weight: bold;");
        if (a.Italic)
            css += QStringLiteral(" font-style: italic;");
        // Both decorations must go into one declaration, since a second text-decoration in the
        // same rule would replace the first.
        if (a.Underline || a.StrikeOut)
            css += QStringLiteral(" text-decoration:%1%2;")
                       .arg(a.Underline ? QStringLiteral(" underline") : QString(),
                            a.StrikeOut ? QStringLiteral(" line-through") : QString());
        css += QStringLiteral(" }\n");
    }
    QString body;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Line breaks go between lines only, because a line feed inside pre shows as a break.
        if (i)
            body += QLatin1Char('\n');
        for (const auto& [attribute, text] : Runs(lines[i]))
            body += QStringLiteral("<span class=\"%1\">%2</span>").arg(CssClass(attribute), text.toHtmlEscaped());
    }
    // One arg call with all three texts fills the marks in a single pass, so a "%1" within the
    // title or the code is left as text; chained calls would replace it.
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
                                        "<style type=\"text/css\">\n%2</style>\n</head>\n<body>\n<pre><code>%3</code></pre>\n"
                                        "</body>\n</html>\n")
                             .arg(title.toHtmlEscaped(), css, body);
    return html.toUtf8();
}

// Writes the text first and collects the colours on the way, as the colour table stands before the
// text in the file but is complete only after the last run.
QByteArray TMlrSyntaxStyle::ToRtf(const std::vector<mlr::highlight::Line>& lines) const
{
    // Colour table entry 0 is the reader's default ("auto").
    QList<QColor> colors;
    // Gives a colour's number in the table, adding it on first use: the first colour gets 1, the
    // next new one 2, and a repeated one its old number.
    auto index = [&](const QColor& c) -> int {
        if (!c.isValid())
            return 0;
        const qsizetype i = colors.indexOf(c);
        if (i >= 0)
            return int(i) + 1;
        colors.append(c);
        return int(colors.size());
    };
    QString text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += QStringLiteral("\\par\n");
        for (const auto& [attribute, tokenText] : Runs(lines[i])) {
            const TMlrSyntaxAttribute& a = Attribute(attribute);
            const int fg = index(a.Foreground), bg = index(a.Background);
            // Each run sits in its own braces, so its colours and font styles end with it and
            // needn't be switched off.
            text += QStringLiteral("{\\cf%1").arg(fg);
            // The single arg call fills both "%1" marks with the same colour number.
            if (bg)
                text += QStringLiteral("\\cb%1\\highlight%1").arg(bg);
            if (a.Bold)
                text += QStringLiteral("\\b");
            if (a.Italic)
                text += QStringLiteral("\\i");
            if (a.Underline)
                text += QStringLiteral("\\ul");
            if (a.StrikeOut)
                text += QStringLiteral("\\strike");
            // The space ends the last control word and is not shown. Without it, code starting
            // with a digit would run into the number before it: "cf1" followed by 5 would read as
            // colour 15.
            text += QLatin1Char(' ') + RtfEscape(tokenText) + QLatin1Char('}');
        }
    }
    // The lone semicolon is the empty entry 0, which is why index counts from 1.
    QString table = QStringLiteral("{\\colortbl ;");
    for (const QColor& c : colors)
        table += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(c.red()).arg(c.green()).arg(c.blue());
    table += QLatin1Char('}');
    // RTF gives font sizes in half points, so "fs20" is the same 10 points as in ToHtml.
    const QString rtf = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fmodern\\fcharset0 Courier New;}}\n"
                                       "%1\n\\pard\\plain\\f0\\fs20 %2\\par\n}\n")
                            .arg(table, text);
    // Nothing is lost here, since RtfEscape leaves only ASCII characters in the code's text.
    return rtf.toLatin1();
}
