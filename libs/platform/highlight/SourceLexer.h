#pragma once
// Splits source code into tokens with GNU source-highlight's language definitions
// (the ".lang" files in its data folder): each token has the element name the definition
// gives it ("keyword", "comment", "string", "type", "number", "preproc", "symbol", ...,
// "normal" for the rest). Colours and output formats are not this layer's business.

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace mlr::highlight {

struct Token {
    QString element;
    QString text;
};
using Line = std::vector<Token>;

class LexerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder holding the language definitions.
QString DataFolder();
// True when the definition file exists in the data folder.
bool HasLanguage(const QString& langFile);
// The element names the definition (with what it includes) gives tokens, each once, in
// the order the definition first uses them; the default element "normal" comes first.
// Raises LexerError for a missing or broken definition.
QStringList Elements(const QString& langFile);
// The code's lines (split at CR LF, LF or CR), each as its tokens; state such as an open
// comment runs on across lines. Raises LexerError for a missing or broken definition.
std::vector<Line> Lex(const QString& langFile, const QStringList& lines);

} // namespace mlr::highlight
