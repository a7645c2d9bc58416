/*
 * Holds the text attributes for highlighted source code and writes highlighted lines as HTML or
 * RTF. The constructor fills the attribute table from the built-in list, and LoadFromFile changes
 * entries of it, so a file must be loaded before the export it is meant to affect. Both exports
 * take each token's element name, map it to an attribute name and look that up in the table. HTML
 * refers to the attributes through style sheet classes, while RTF repeats the formatting at each
 * token and gathers its colours in a table.
 */
#include "core/MlrSyntaxStyle.h"
#include "core/common/MlrException.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

constexpr qint64 kColorNone = 0x1FFFFFFF;

// 0 can mean "none" because qRgb sets the alpha byte to 255: even black is 0xFF000000 and not 0.
struct Builtin {
    const char* name;
    QRgb foreground;  // 0: none
    QRgb background;  // 0: none
    bool bold, italic;
};

// The names are the keys of the attribute table. AttributeFor returns these same texts and the
// sections of a settings file are matched against them, so a name changed here must be changed
// there too.
const Builtin kBuiltins[] = {
    {"Identifier", 0, 0, false, false},
    {"Comment", qRgb(0x00, 0x80, 0x00), 0, false, true},
    {"Reserved Word", qRgb(0x00, 0x00, 0x80), 0, true, false},
    {"Type", qRgb(0x80, 0x00, 0x80), 0, false, false},
    {"String", qRgb(0xA3, 0x15, 0x15), 0, false, false},
    {"Number", qRgb(0x00, 0x00, 0xFF), 0, false, false},
    {"Preprocessor", qRgb(0x80, 0x80, 0x00), 0, false, false},
    {"Symbol", 0, 0, false, false},
    {"Function", qRgb(0x00, 0x60, 0x80), 0, false, false},
    {"Variable", qRgb(0x80, 0x40, 0x00), 0, false, false},
    {"Label", qRgb(0x80, 0x00, 0x00), 0, false, false},
};

// The lowest byte is red and the third is blue, the reverse of QRgb: 255 gives pure red and
// 0xFF0000 pure blue.
QColor FromColorRef(qint64 value)
{
    // System colours (high byte set) and "none" leave the colour unset.
    if (value < 0 || value == kColorNone || (value & 0xFF000000))
        return QColor();
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// Drops what is not a letter or digit, so "Reserved Word" becomes "ReservedWord". The style rules
// and the spans both take their class from here, which keeps them matching.
QString CssClass(const QString& attribute)
{
    QString cls;
    for (QChar c : attribute)
        if (c.isLetterOrNumber())
            cls += c;
    return cls;
}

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

TMlrSyntaxStyle::TMlrSyntaxStyle()
{
    for (const Builtin& b : kBuiltins) {
        TMlrSyntaxAttribute a;
        if (b.foreground)
            a.Foreground = QColor::fromRgb(b.foreground);
        if (b.background)
            a.Background = QColor::fromRgb(b.background);
        a.Bold = b.bold;
        a.Italic = b.italic;
        FAttributes.insert(QString::fromLatin1(b.name), a);
    }
}

// The element names are matched exactly, case included; an unknown one counts as "Identifier". The
// map is built once, on the first call.
QString TMlrSyntaxStyle::AttributeFor(const QString& element)
{
    static const QMap<QString, QString> kMap = [] {
        QMap<QString, QString> m;
        auto add = [&](const char* attribute, std::initializer_list<const char*> elements) {
            for (const char* e : elements)
                m.insert(QString::fromLatin1(e), QString::fromLatin1(attribute));
        };
        add("Comment", {"comment", "todo"});
        add("Reserved Word", {"keyword", "keyword1", "keyword2", "keyword3"});
        add("Type", {"type", "usertype", "classname"});
        add("String", {"string", "regexp", "specialchar", "value"});
        add("Number", {"number"});
        add("Preprocessor", {"preproc"});
        add("Symbol", {"symbol", "cbracket"});
        add("Function", {"function", "predef_func"});
        add("Variable", {"variable", "predef_var", "attribute", "property"});
        add("Label", {"label", "section", "tag", "selector"});
        return m;
    }();
    return kMap.value(element, QStringLiteral("Identifier"));
}

// An unknown name yields a shared default attribute, so callers need no check.
const TMlrSyntaxAttribute& TMlrSyntaxStyle::Attribute(const QString& name) const
{
    static const TMlrSyntaxAttribute kPlain;
    const auto it = FAttributes.constFind(name);
    return it == FAttributes.constEnd() ? kPlain : *it;
}

void TMlrSyntaxStyle::LoadFromFile(const QString& fileName)
{
    // QSettings takes a missing file for an empty one without an error, so whether the file can be
    // read is tested here first.
    QFile file(fileName);
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::ReadOnly))
        throw mlr::EFileError(QStringLiteral("Cannot read the syntax settings file \"%1\".").arg(fileName));
    file.close();
    QSettings ini(fileName, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw mlr::EFileError(QStringLiteral("The syntax settings file \"%1\" is not a valid INI file.").arg(fileName));
    // Section and key names are matched without regard to case, as INI files are written
    // by hand as well as by the style editor.
    for (const QString& group : ini.childGroups()) {
        // Sections that match no attribute are skipped: a file can change the known attributes but
        // not add new ones.
        auto it = FAttributes.end();
        for (auto a = FAttributes.begin(); a != FAttributes.end(); ++a)
            if (a.key().compare(group, Qt::CaseInsensitive) == 0)
                it = a;
        if (it == FAttributes.end())
            continue;
        ini.beginGroup(group);
        for (const QString& key : ini.childKeys()) {
            bool ok = false;
            // Base 0 accepts decimal and 0x-prefixed hexadecimal numbers, and reads a leading 0 as
            // octal. A value that is not a number leaves the attribute as it was.
            const qint64 value = ini.value(key).toString().trimmed().toLongLong(&ok, 0);
            if (!ok)
                continue;
            if (key.compare(QLatin1String("Foreground"), Qt::CaseInsensitive) == 0)
                it->Foreground = FromColorRef(value);
            else if (key.compare(QLatin1String("Background"), Qt::CaseInsensitive) == 0)
                it->Background = FromColorRef(value);
            else if (key.compare(QLatin1String("Style"), Qt::CaseInsensitive) == 0) {
                // Style is a set of bits that replaces all four flags together: 5 gives bold and
                // underline, and 0 also clears a built-in bold.
                it->Bold = value & 1;
                it->Italic = value & 2;
                it->Underline = value & 4;
                it->StrikeOut = value & 8;
            }
        }
        ini.endGroup();
    }
}

QByteArray TMlrSyntaxStyle::ToHtml(const std::vector<mlr::highlight::Line>& lines, const QString& title) const
{
    // The colours of "Identifier" go on the pre element, so that they also hold for the area
    // around the tokens.
    const TMlrSyntaxAttribute& plain = Attribute(QStringLiteral("Identifier"));
    QString css = QStringLiteral("body { margin: 0; }\npre { font-family: 'Courier New'; font-size: 10pt; margin: 0;");
    if (plain.Foreground.isValid())
        css += QStringLiteral(" color: %1;").arg(plain.Foreground.name());
    if (plain.Background.isValid())
        css += QStringLiteral(" background-color: %1;").arg(plain.Background.name());
    css += QStringLiteral(" }\n");
    for (auto it = FAttributes.cbegin(); it != FAttributes.cend(); ++it) {
        const TMlrSyntaxAttribute& a = *it;
        css += QLatin1Char('.') + CssClass(it.key()) + QStringLiteral(" {");
        if (a.Foreground.isValid())
            css += QStringLiteral(" color: %1;").arg(a.Foreground.name());
        if (a.Background.isValid())
            css += QStringLiteral(" background-color: %1;").arg(a.Background.name());
        if (a.Bold)
            css += QStringLiteral(" font-weight: bold;");
        if (a.Italic)
            css += QStringLiteral(" font-style: italic;");
        // Both decorations go into one declaration, since a second text-decoration would override
        // the first.
        if (a.Underline || a.StrikeOut)
            css += QStringLiteral(" text-decoration:%1%2;")
                       .arg(a.Underline ? QStringLiteral(" underline") : QString(),
                            a.StrikeOut ? QStringLiteral(" line-through") : QString());
        css += QStringLiteral(" }\n");
    }
    QString body;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The breaks stand between lines, not after the last one; the pre element makes them
        // visible.
        if (i)
            body += QLatin1Char('\n');
        for (const auto& token : lines[i]) {
            const QString attribute = AttributeFor(token.element);
            body += QStringLiteral("<span class=\"%1\">%2</span>").arg(CssClass(attribute), token.text.toHtmlEscaped());
        }
    }
    // The three texts are filled in by one arg call. With chained calls, a "%2" or "%3" in the
    // title or the source code would be taken for a placeholder.
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
                                        "<style type=\"text/css\">\n%2</style>\n</head>\n<body>\n<pre><code>%3</code></pre>\n"
                                        "</body>\n</html>\n")
                             .arg(title.toHtmlEscaped(), css, body);
    return html.toUtf8();
}

QByteArray TMlrSyntaxStyle::ToRtf(const std::vector<mlr::highlight::Line>& lines) const
{
    // Colour table entry 0 is the reader's default ("auto").
    QList<QColor> colors;
    // Gives a colour's place in the table, adding it on first use. Places count from 1, as 0 is
    // the default: green, blue, green yields 1, 2, 1.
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
        for (const auto& token : lines[i]) {
            const TMlrSyntaxAttribute& a = Attribute(AttributeFor(token.element));
            const int fg = index(a.Foreground), bg = index(a.Background);
            // Each token is a group of its own, so its formatting ends at the closing brace and
            // nothing has to be switched off.
            text += QStringLiteral("{\\cf%1").arg(fg);
            // The background is written in two ways because readers differ in which of them they
            // honour.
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
            // The blank ends the last control word and is not shown; without it, the token's first
            // letters or digits would be read as part of that word.
            text += QLatin1Char(' ') + RtfEscape(token.text) + QLatin1Char('}');
        }
    }
    // Built after the text, because the colours are known only once all tokens have been seen,
    // although the table stands before them in the file.
    QString table = QStringLiteral("{\\colortbl ;");
    for (const QColor& c : colors)
        table += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(c.red()).arg(c.green()).arg(c.blue());
    table += QLatin1Char('}');
    const QString rtf = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fmodern\\fcharset0 Courier New;}}\n"
                                       "%1\n\\pard\\plain\\f0\\fs20 %2\\par\n}\n")
                            .arg(table, text);
    // Nothing is lost here, as RtfEscape has already turned everything beyond ASCII into escapes.
    return rtf.toLatin1();
}
