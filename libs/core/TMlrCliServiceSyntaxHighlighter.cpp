/*
 * Turns source code into coloured HTML or RTF and lists the languages it can colour. Both stream
 * methods go through Highlight, which finds the language in the list, builds its style, runs the
 * lexer over the lines and lets the style write the result that replaces the stream's content. The
 * language list and the element names are static and shared by all instances, while the folder
 * functions belong to the instance.
 */
#include "libs/core/TMlrCliServiceSyntaxHighlighter.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/common/MlrException.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/highlight/SourceLexer.h"

#include <QBuffer>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace {

// The highlighters offered: language name, display name and definition file. Only those
// whose definition is installed are listed.
const struct { const char* name; const char* friendlyName; const char* langFile; } kHighlighters[] = {
    {"Batch", "MS-DOS Batch", "bat.lang"},
    {"C#", "C#", "csharp.lang"},
    {"C++", "C/C++", "cpp.lang"},
    {"CSS", "Cascading Style Sheets", "css.lang"},
    {"Diff", "Diff", "diff.lang"},
    {"Fortran", "Fortran", "fortran.lang"},
    {"Go", "Go", "go.lang"},
    {"Haskell", "Haskell", "haskell.lang"},
    {"HTML", "HTML", "html.lang"},
    {"Java", "Java", "java.lang"},
    {"JavaScript", "JavaScript", "javascript.lang"},
    {"JSON", "JSON", "json.lang"},
    {"LaTeX", "LaTeX", "latex.lang"},
    {"Lua", "Lua", "lua.lang"},
    {"Makefile", "Makefile", "makefile.lang"},
    {"ObjectPascal", "Object Pascal", "pascal.lang"},
    {"Perl", "Perl", "perl.lang"},
    {"PHP", "PHP", "php.lang"},
    {"Python", "Python", "python.lang"},
    {"Ruby", "Ruby", "ruby.lang"},
    {"Rust", "Rust", "rust.lang"},
    {"SQL", "SQL", "sql.lang"},
    {"Tcl", "Tcl/Tk", "tcl.lang"},
    {"UNIXShell", "UNIX Shell Script", "sh.lang"},
    {"VBScript", "VBScript", "vbscript.lang"},
    {"XML", "XML", "xml.lang"},
};

// Built once per process; left empty (and tried again) while no definitions are found.
TMlrSyntaxHighlighterClassArray& Highlighters()
{
    static TMlrSyntaxHighlighterClassArray list;
    return list;
}

// The elements of each definition, read once per process: the style editor creates every
// language's highlighter each time it opens.
QStringList DefinitionElements(const QString& langFile)
{
    // Only a successful read is stored: when Elements raises, insert is never reached, so the next
    // call for that file tries again.
    static QHash<QString, QStringList> cache;
    auto it = cache.constFind(langFile);
    if (it == cache.constEnd()) {
        try {
            it = cache.insert(langFile, mlr::highlight::Elements(langFile));
        } catch (const mlr::highlight::LexerError& e) {
            throw mlr::Exception(QString::fromUtf8(e.what()));
        }
    }
    return *it;
}

QStringList SplitLines(const QString& code)
{
    // The two-character break comes first in the pattern, so "a\r\nb" gives two lines; with \r
    // tried first it would give three, the middle one empty.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|\\n|\\r"));
    QStringList lines = code.split(breaks);
    // A final line break ends the last line rather than starting an empty one.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Replaces the device's content: a shorter result must not leave old bytes behind.
bool WriteAll(QIODevice& stream, const QByteArray& bytes)
{
    if (auto* buffer = qobject_cast<QBuffer*>(&stream))
        buffer->buffer().clear();
    else if (auto* file = qobject_cast<QFileDevice*>(&stream))
        file->resize(0);
    // Clearing a buffer's byte array leaves the device position where it was, so without the seek
    // the new bytes would start at the old offset. Sequential devices such as sockets can't seek
    // and just receive the bytes.
    if (!stream.isSequential() && !stream.seek(0))
        return false;
    if (stream.write(bytes) != bytes.size())
        return false;
    if (!stream.isSequential())
        stream.seek(0);
    return true;
}

} // namespace

TMlrCliServiceSyntaxHighlighter::TMlrCliServiceSyntaxHighlighter(FolderFunc userFolder, FolderFunc systemFolder)
    : FUserFolder(std::move(userFolder)), FSystemFolder(std::move(systemFolder))
{
}

const TMlrSyntaxHighlighterClassArray& TMlrCliServiceSyntaxHighlighter::GetAvailableHighlighters()
{
    auto& list = Highlighters();
    if (list.isEmpty()) {
        for (const auto& h : kHighlighters)
            if (mlr::highlight::HasLanguage(QString::fromLatin1(h.langFile)))
                list.append({QString::fromLatin1(h.langFile), QString::fromUtf8(h.friendlyName),
                             QString::fromUtf8(h.name)});
        // Sorted by display name, not by language name: Batch is shown as "MS-DOS Batch" and so
        // comes after Makefile.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.FriendlyName.compare(b.FriendlyName, Qt::CaseInsensitive) < 0;
        });
    }
    return list;
}

// Matches the language name exactly, case included, so "c#" does not find "C#". An unlisted
// language gives a default-constructed style rather than an error. ClassType holds the definition
// file from which the elements are read.
TMlrSyntaxStyle TMlrCliServiceSyntaxHighlighter::CreateHighlighter(const QString& languageName)
{
    const auto& list = GetAvailableHighlighters();
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& h) { return h.Name == languageName; });
    if (it == list.end())
        return TMlrSyntaxStyle();
    return TMlrSyntaxStyle(it->Name, DefinitionElements(it->ClassType));
}

TMlrSyntaxStyle TMlrCliServiceSyntaxHighlighter::StyleFor(const QString& languageName)
{
    TMlrSyntaxStyle style = CreateHighlighter(languageName);
    // An unset folder function stands for an empty path, since calling an empty std::function
    // would raise std::bad_function_call.
    style.LoadFromFolders(languageName, {FUserFolder ? FUserFolder() : QString(), FSystemFolder ? FSystemFolder() : QString()});
    return style;
}

// Returns false with the stream untouched for empty code or an unlisted language, and raises
// mlr::Exception when the lexer reports an error.
bool TMlrCliServiceSyntaxHighlighter::Highlight(Format format, const QString& code, const QString& languageCode,
                                                QIODevice& stream)
{
    if (code.isEmpty())
        return false;
    const auto& list = GetAvailableHighlighters();
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& h) { return h.Name == languageCode; });
    if (it == list.end())
        return false;
    // StyleFor looks the language up again, but the list is already filled and is not rebuilt, so
    // the iterator stays valid.
    const TMlrSyntaxStyle style = StyleFor(it->Name);
    std::vector<mlr::highlight::Line> lines;
    try {
        lines = mlr::highlight::Lex(it->ClassType, SplitLines(code));
    } catch (const mlr::highlight::LexerError& e) {
        throw mlr::Exception(QString::fromUtf8(e.what()));
    }
    // The whole output is built in memory before the stream is emptied, so a lexer error leaves
    // the old content in place.
    const QByteArray out = format == Format::Html ? style.ToHtml(lines, it->FriendlyName) : style.ToRtf(lines);
    return WriteAll(stream, out);
}

bool TMlrCliServiceSyntaxHighlighter::HighlightCodeToHTMLStream(const QString& code, const QString& languageCode,
                                                                QIODevice& stream)
{
    return Highlight(Format::Html, code, languageCode, stream);
}

bool TMlrCliServiceSyntaxHighlighter::HighlightCodeToRTFStream(const QString& code, const QString& languageCode,
                                                               QIODevice& stream)
{
    return Highlight(Format::Rtf, code, languageCode, stream);
}

void RegisterMlrCliServiceSyntaxHighlighter(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceSyntaxHighlighter>(mlr::di::Lifetime::Singleton, [](mlr::di::Container& c) {
        // Both lambdas share ownership of the settings, which keeps them alive as long as the
        // service may ask for a path.
        std::shared_ptr<IMlrCliOptionsSettings> settings = c.Resolve<IMlrCliOptionsSettings>();
        return std::make_shared<TMlrCliServiceSyntaxHighlighter>(
            [settings] { return settings->GetSyntaxHighlightersUserPath(); },
            [settings] { return settings->GetSyntaxHighlightersSystemPath(); });
    });
}
